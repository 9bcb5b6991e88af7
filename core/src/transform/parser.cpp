#include "transform/parser.hpp"

#include <fmt/format.h>

extern "C" {
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_rust(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_java(void);
const TSLanguage* tree_sitter_markdown(void);
const TSLanguage* tree_sitter_c(void);
const TSLanguage* tree_sitter_cpp(void);
const TSLanguage* tree_sitter_c_sharp(void);
const TSLanguage* tree_sitter_ruby(void);
const TSLanguage* tree_sitter_sql(void);
const TSLanguage* tree_sitter_kotlin(void);
const TSLanguage* tree_sitter_swift(void);
}

namespace vesk {

const TSLanguage* grammar_for(Language language) {
  switch (language) {
    case Language::TypeScript: return tree_sitter_typescript();
    case Language::JavaScript: return tree_sitter_javascript();
    case Language::Python: return tree_sitter_python();
    case Language::Rust: return tree_sitter_rust();
    case Language::Go: return tree_sitter_go();
    case Language::Java: return tree_sitter_java();
    case Language::Markdown: return tree_sitter_markdown();
    case Language::C: return tree_sitter_c();
    case Language::Cpp: return tree_sitter_cpp();
    case Language::CSharp: return tree_sitter_c_sharp();
    case Language::Ruby: return tree_sitter_ruby();
    case Language::Sql: return tree_sitter_sql();
    case Language::Kotlin: return tree_sitter_kotlin();
    case Language::Swift: return tree_sitter_swift();
    case Language::Json:
    case Language::Yaml:
    case Language::Toml: return nullptr;
  }
  return nullptr;
}

std::expected<void, CoreError> check_grammar_abi(std::uint32_t abi_version) {
  if (abi_version < kMinGrammarAbi || abi_version > kMaxGrammarAbi) {
    return std::unexpected(CoreError::tree_sitter_error(abi_version));
  }
  return {};
}

std::expected<ParserHandle, CoreError> create_language_parser(Language language) {
  const TSLanguage* grammar = grammar_for(language);
  if (grammar == nullptr) {
    return std::unexpected(CoreError::config_error(
        fmt::format("{} does not use tree-sitter parser", language_display_name(language))));
  }
  if (auto ok = check_grammar_abi(ts_language_abi_version(grammar)); !ok) {
    return std::unexpected(ok.error());
  }
  ParserHandle parser(ts_parser_new());
  if (!parser || !ts_parser_set_language(parser.get(), grammar)) {
    return std::unexpected(CoreError::tree_sitter_error(ts_language_abi_version(grammar)));
  }
  return parser;
}

std::expected<TreeHandle, CoreError> parse_source(TSParser& parser, std::string_view source,
                                                  Language language) {
  TreeHandle tree(ts_parser_parse_string(&parser, nullptr, source.data(),
                                         static_cast<std::uint32_t>(source.size())));
  if (!tree) {
    return std::unexpected(CoreError::parse_error(
        fmt::format("Failed to parse {} source", language_display_name(language))));
  }
  return tree;
}

}  // namespace vesk
