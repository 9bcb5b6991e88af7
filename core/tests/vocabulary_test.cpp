/*
 * Checks that the per-language kind tables for structure declarations, signature declarations and
 * type definitions name only node kinds their tree-sitter grammar knows, and that empty slots
 * match nothing. Helpers flatten each table into a list of names so one loop can check them all.
 */
#include "transform/vocabulary.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "transform/parser.hpp"

namespace vesk {
namespace {

// Puts the function and method kinds first, then every extra kind, in table order.
std::vector<std::string_view> kinds_of(const DeclarationKinds& kinds) {
  std::vector<std::string_view> out{kinds.function_kind, kinds.method_kind};
  out.insert(out.end(), kinds.extra_kinds.begin(), kinds.extra_kinds.end());
  return out;
}

// Reads a fixed seven names, including the first two extra slots; unused slots come back empty.
std::vector<std::string_view> kinds_of(const TypeDefinitionKinds& kinds) {
  return {kinds.alias_kind,  kinds.interface_kind,  kinds.enum_kind,     kinds.class_kind,
          kinds.struct_kind, kinds.extra_kinds[0], kinds.extra_kinds[1]};
}

// A misspelt kind would silently match nothing; every table entry must name a node kind
// of its language's grammar.
TEST(Vocabulary, EveryKindIsANodeKindOfItsGrammar) {
  for (Language language : kAllLanguages) {
    // Data languages and Markdown are skipped, so their tables are not checked against a grammar.
    if (is_data_language(language) || language == Language::Markdown) continue;
    const TSLanguage* grammar = grammar_for(language);
    std::vector<std::string_view> kinds = kinds_of(structure_declaration_kinds(language));
    for (std::string_view kind : kinds_of(signature_declaration_kinds(language))) {
      kinds.push_back(kind);
    }
    for (std::string_view kind : kinds_of(type_definition_kinds(language))) kinds.push_back(kind);
    for (std::string_view kind : kinds) {
      // An empty name marks an unused slot and has no symbol, so it is skipped rather than
      // failing.
      if (kind.empty()) continue;
      SCOPED_TRACE(std::string(language_debug_name(language)) + " " + std::string(kind));
      // With the last argument true only named nodes are searched, and 0 means the grammar has no
      // node of that name.
      EXPECT_NE(ts_language_symbol_for_name(grammar, kind.data(),
                                            static_cast<std::uint32_t>(kind.size()), true),
                0);
    }
  }
}

// Also pins that Kotlin's anonymous_initializer counts as a structure declaration but not as a
// signature declaration.
TEST(Vocabulary, EmptySlotsMatchNothing) {
  EXPECT_FALSE(type_definition_kinds(Language::JavaScript).is_type_definition(""));
  EXPECT_FALSE(structure_declaration_kinds(Language::Rust).is_declaration(""));
  EXPECT_TRUE(structure_declaration_kinds(Language::Rust).is_declaration("arrow_function"));
  EXPECT_TRUE(structure_declaration_kinds(Language::Kotlin).is_declaration("anonymous_initializer"));
  EXPECT_FALSE(signature_declaration_kinds(Language::Kotlin).is_declaration("anonymous_initializer"));
}

}  // namespace
}  // namespace vesk
