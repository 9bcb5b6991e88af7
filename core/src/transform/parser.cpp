#include "transform/parser.hpp"

#include "transform/keyword_led_names.hpp"
#include "transform/kotlin_semicolons.hpp"
#include "transform/macro_lines.hpp"
#include "transform/parse_limits.hpp"
#include "transform/sql_statements.hpp"
#include "transform/swift_directives.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

extern "C" {
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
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

const TSLanguage* grammar_for(Language language, Dialect dialect) {
  switch (language) {
    case Language::TypeScript:
      return dialect == Dialect::Jsx ? tree_sitter_tsx() : tree_sitter_typescript();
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

std::expected<ParserHandle, CoreError> create_language_parser(Language language,
                                                              Dialect dialect) {
  const TSLanguage* grammar = grammar_for(language, dialect);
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

namespace {

// Sound sources, and even fuzzed garbage, take under 5 parser operations per byte and their
// lexers read each byte about once. Error recovery (a few hundred bytes of broken Kotlin took
// minutes) and scanners that look ahead over a whole line for every token (Markdown lists
// nested on one line) can run away on hostile texts, so a parse that needs far more work than
// that is given up like any parse that yields no tree.
constexpr std::uint64_t kParseOperationsPerByte = 50;
constexpr std::uint64_t kParseOperationsBase = 50000;
constexpr std::uint64_t kLexedBytesPerByte = 50;
constexpr std::uint64_t kLexedBytesBase = 1 << 20;
// The runtime reports progress once per this many operations.
constexpr std::uint64_t kOperationsPerProgressReport = 100;
// The lexer asks for text a chunk at a time and again whenever it steps back out of its
// chunk, so the chunks it asks for measure how far it has read.
constexpr std::uint32_t kChunkBytes = 1024;

struct ParseBudget {
  std::string_view source;
  std::uint64_t reports_left;
  std::uint64_t lexed_bytes_left;
};

const char* read_source(void* payload, std::uint32_t byte, TSPoint, std::uint32_t* bytes_read) {
  auto& budget = *static_cast<ParseBudget*>(payload);
  if (byte >= budget.source.size()) {
    *bytes_read = 0;
    return "";
  }
  *bytes_read = static_cast<std::uint32_t>(
      std::min<std::size_t>(kChunkBytes, budget.source.size() - byte));
  budget.lexed_bytes_left -= std::min<std::uint64_t>(budget.lexed_bytes_left, *bytes_read);
  return budget.source.data() + byte;
}

// Returning true stops the parse.
bool budget_spent(TSParseState* state) {
  auto& budget = *static_cast<ParseBudget*>(state->payload);
  if (budget.reports_left == 0 || budget.lexed_bytes_left == 0) return true;
  --budget.reports_left;
  return false;
}

}  // namespace

std::optional<std::string> text_to_parse(std::string_view source, Language language) {
  if (language == Language::Sql) return blank_unread_sql_statements(source);
  if (language == Language::Kotlin) {
    std::optional<std::string> renamed = rename_names_led_by_keywords(source, language);
    std::optional<std::string> ended =
        end_members_before_braces(renamed ? std::string_view(*renamed) : source);
    return ended ? ended : renamed;
  }
  if (language == Language::JavaScript || language == Language::TypeScript) {
    return rename_names_led_by_keywords(source, language);
  }
  if (language == Language::Swift) return blank_conditional_directives(source);
  if (language != Language::C && language != Language::Cpp) return std::nullopt;
  return blank_macros(source, language == Language::Cpp);
}

namespace {

std::expected<TreeHandle, CoreError> parse_within_budget(TSParser& parser, std::string_view text,
                                                         Language language, std::size_t bytes) {
  ParseBudget budget{
      text,
      (kParseOperationsBase + kParseOperationsPerByte * bytes) / kOperationsPerProgressReport,
      kLexedBytesBase + kLexedBytesPerByte * bytes,
  };
  TSInput input{&budget, read_source, TSInputEncodingUTF8, nullptr};
  TSParseOptions options{&budget, budget_spent};
  TreeHandle tree(ts_parser_parse_with_options(&parser, nullptr, input, options));
  if (!tree) {
    // A stopped parse leaves the parser mid-way; the next parse must start afresh.
    ts_parser_reset(&parser);
    return std::unexpected(CoreError::parse_error(
        fmt::format("Failed to parse {} source", language_display_name(language))));
  }
  return tree;
}

}  // namespace

std::expected<TreeHandle, CoreError> parse_source(TSParser& parser, std::string_view source,
                                                  Language language) {
  if (auto within = check_parse_limits(language, source); !within) {
    return std::unexpected(std::move(within.error()));
  }
  // The parser reads the text with macro lines blanked; offsets are those of the source.
  std::optional<std::string> blanked = text_to_parse(source, language);
  return parse_within_budget(parser, blanked ? std::string_view(*blanked) : source, language,
                             source.size());
}

std::expected<TreeHandle, CoreError> parse_ranges(TSParser& parser, std::string_view text,
                                                  Language language,
                                                  std::span<const TSRange> ranges,
                                                  std::size_t bytes) {
  if (!ts_parser_set_included_ranges(&parser, ranges.data(),
                                     static_cast<std::uint32_t>(ranges.size()))) {
    return std::unexpected(CoreError::parse_error("Invalid ranges to parse"));
  }
  auto tree = parse_within_budget(parser, text, language, bytes);
  // The parser reads whole texts again after.
  ts_parser_set_included_ranges(&parser, nullptr, 0);
  return tree;
}

std::expected<TreeHandle, CoreError> parse_ranges(TSParser& parser, std::string_view text,
                                                  Language language, std::span<const TSRange> ranges) {
  std::size_t bytes = 0;
  for (const TSRange& range : ranges) bytes += range.end_byte - range.start_byte;
  return parse_ranges(parser, text, language, ranges, bytes);
}

}  // namespace vesk
