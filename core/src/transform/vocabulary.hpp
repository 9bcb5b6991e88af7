#pragma once

#include <array>
#include <string_view>

#include "transform/language.hpp"

namespace vesk {

// Which node kinds are function-like declarations whose bodies the structure view
// collapses and whose headers the signatures view lists.
struct DeclarationKinds {
  std::string_view function_kind;
  std::string_view method_kind;
  std::array<std::string_view, 5> extra_kinds{};  // unused slots stay empty

  constexpr bool is_declaration(std::string_view kind) const {
    if (kind == function_kind || kind == method_kind || kind == "function_expression" ||
        kind == "arrow_function") {
      return true;
    }
    for (std::string_view extra : extra_kinds) {
      if (!extra.empty() && kind == extra) return true;
    }
    return false;
  }
};

// The node kinds the types view lists. An empty slot matches nothing; class_kind is cut at its
// body, and so is an extra kind that has one (a record, an object).
struct TypeDefinitionKinds {
  std::string_view alias_kind;
  std::string_view interface_kind;
  std::string_view enum_kind;
  std::string_view class_kind;
  std::string_view struct_kind;
  std::array<std::string_view, 2> extra_kinds{};  // unused slots stay empty
  std::string_view union_kind{};  // shown whole, as a struct is

  constexpr bool is_type_definition(std::string_view kind) const {
    for (std::string_view slot : {alias_kind, interface_kind, enum_kind, class_kind, struct_kind,
                                  extra_kinds[0], extra_kinds[1], union_kind}) {
      if (!slot.empty() && kind == slot) return true;
    }
    return false;
  }
  constexpr bool is_extra(std::string_view kind) const {
    return !kind.empty() && (kind == extra_kinds[0] || kind == extra_kinds[1]);
  }
};

namespace vocabulary_detail {

using DeclarationTable = std::array<DeclarationKinds, kLanguageCount>;

// Generators are functions too, declared or written as an expression.
constexpr DeclarationKinds kEcmaScript{
    "function_declaration", "method_definition",
    {"generator_function_declaration", "generator_function"}};
constexpr DeclarationKinds kFunctionDefinition{"function_definition", "function_definition"};
constexpr DeclarationKinds kNone{};

// In Language order: TypeScript, JavaScript, Python, Rust, Go, Java, Markdown, Json, Yaml,
// C, Cpp, Toml, CSharp, Ruby, Sql, Kotlin, Swift.
constexpr DeclarationTable kStructure = {{
    kEcmaScript,
    kEcmaScript,
    kFunctionDefinition,
    {"function_item", "function_item"},
    {"function_declaration", "method_declaration"},
    {"method_declaration", "method_declaration"},
    kNone,
    kNone,
    kNone,
    kFunctionDefinition,
    kFunctionDefinition,
    kNone,
    {"method_declaration", "constructor_declaration"},
    {"method", "singleton_method"},
    {"statement", "statement"},
    {"function_declaration",
     "function_declaration",
     {"secondary_constructor", "anonymous_initializer"}},
    {"function_declaration", "function_declaration", {"init_declaration", "deinit_declaration"}},
}};

// Declarations without a body are what an implementer or a caller needs too: a trait's
// required methods, abstract methods, overloads and interface methods.
constexpr DeclarationKinds kEcmaScriptSignatures{
    "function_declaration",
    "method_definition",
    {"generator_function_declaration", "generator_function", "function_signature",
     "abstract_method_signature", "method_signature"}};

constexpr DeclarationTable with_signature_rows(DeclarationTable table) {
  table[static_cast<std::size_t>(Language::TypeScript)] = kEcmaScriptSignatures;
  // A constructor is what a caller calls first; an annotation type's elements are set as an
  // annotation's arguments.
  table[static_cast<std::size_t>(Language::Java)] = {
      "method_declaration",
      "constructor_declaration",
      {"compact_constructor_declaration", "annotation_type_element_declaration"}};
  table[static_cast<std::size_t>(Language::Rust)] = {
      "function_item", "function_item", {"function_signature_item"}};
  // An interface's methods and the types it embeds are what an implementer provides.
  table[static_cast<std::size_t>(Language::Go)] = {
      "function_declaration", "method_declaration", {"method_elem", "type_elem"}};
  table[static_cast<std::size_t>(Language::Sql)] = {
      "create_table",
      "create_index",
      {"create_function", "create_view", "create_materialized_view", "create_trigger",
       "create_type"}};
  table[static_cast<std::size_t>(Language::Kotlin)] = {
      "function_declaration", "function_declaration", {"secondary_constructor"}};
  // Subscripts, operators, protocol requirements and delegates are what a caller calls too.
  table[static_cast<std::size_t>(Language::Swift)] = {
      "function_declaration",
      "function_declaration",
      {"init_declaration", "subscript_declaration", "protocol_function_declaration",
       "operator_declaration"}};
  table[static_cast<std::size_t>(Language::CSharp)] = {
      "method_declaration",
      "constructor_declaration",
      {"delegate_declaration", "operator_declaration", "conversion_operator_declaration",
       "indexer_declaration"}};
  return table;
}

constexpr DeclarationTable kSignatures = with_signature_rows(kStructure);

constexpr std::array<TypeDefinitionKinds, kLanguageCount> kTypes = {{
    {"type_alias_declaration", "interface_declaration", "enum_declaration", "class_declaration",
     "", {"abstract_class_declaration"}},
    {"", "", "", "class_declaration", ""},
    {"type_alias_statement", "", "", "class_definition", ""},
    {"type_item", "trait_item", "enum_item", "", "struct_item", {}, "union_item"},
    // Go's named types are type declarations; a struct or interface type elsewhere is unnamed
    // ("testRoutes := []struct{ ... }{ ... }", "var config struct{ ... }").
    {"type_declaration", "", "", "", ""},
    {"", "interface_declaration", "enum_declaration", "class_declaration", "",
     {"annotation_type_declaration"}},
    {},
    {},
    {},
    {"type_definition", "", "enum_specifier", "", "struct_specifier", {}, "union_specifier"},
    {"type_definition", "", "enum_specifier", "class_specifier", "struct_specifier",
     {"alias_declaration"}, "union_specifier"},
    {},
    {"", "interface_declaration", "enum_declaration", "class_declaration", "struct_declaration",
     {"record_declaration", "delegate_declaration"}},
    {"", "module", "", "class", ""},
    {"", "", "", "", "create_table"},
    {"type_alias", "class_declaration", "", "class_declaration", "", {"object_declaration"}},
    {"typealias_declaration", "protocol_declaration", "class_declaration", "class_declaration", ""},
}};

}  // namespace vocabulary_detail

// Declaration kinds of the structure view; empty for languages without that view.
constexpr const DeclarationKinds& structure_declaration_kinds(Language language) {
  return vocabulary_detail::kStructure[static_cast<std::size_t>(language)];
}

// As the structure kinds, except for TypeScript, Rust and Go (declarations without a body too),
// Sql (tables, indexes, and the headers of functions, views, triggers and types), Kotlin and
// Swift (no initialiser blocks, no deinitialisers; Swift's subscripts, operators and protocol
// requirements) and C# (delegates, operators, indexers).
constexpr const DeclarationKinds& signature_declaration_kinds(Language language) {
  return vocabulary_detail::kSignatures[static_cast<std::size_t>(language)];
}

constexpr const TypeDefinitionKinds& type_definition_kinds(Language language) {
  return vocabulary_detail::kTypes[static_cast<std::size_t>(language)];
}

// The tables follow the Language order; a misplaced row shows up here.
static_assert(structure_declaration_kinds(Language::Ruby).function_kind == "method");
static_assert(structure_declaration_kinds(Language::Swift).extra_kinds[1] == "deinit_declaration");
static_assert(signature_declaration_kinds(Language::Sql).method_kind == "create_index");
static_assert(type_definition_kinds(Language::Cpp).class_kind == "class_specifier");
static_assert(type_definition_kinds(Language::Swift).enum_kind == "class_declaration");

}  // namespace vesk
