/*
 * Holds the root command's static tables (the FILE positional, the fifteen option specs, the MODE
 * and LANGUAGE value lists and the after-help rows) and the lookups over them. The span and
 * reference accessors point into these constexpr arrays, so callers never own the tables. Mode and
 * language values are found by position: the enum's numeric value indexes the table, and a parsed
 * name becomes an enum by taking the entry at the same index in kAllModes or kAllLanguages.
 * root_after_help lays the example and subcommand rows out in two aligned columns.
 */
#include "main/root_options.hpp"

#include <array>

#include <fmt/format.h>

namespace vesk {
namespace {

// Shared by every entry with no aliases; its empty span makes the alias loops here and in the
// parser's long-name lookup do nothing.
constexpr std::array<std::string_view, 0> kNoAliases{};
// Hidden long alias of --language, so --lang=ts and --language=ts fill the same field, and giving
// both counts as a repeat.
constexpr std::array<std::string_view, 1> kLanguageOptionAliases{"lang"};

// Listed in Mode's variant order: mode_possible_value indexes this array by the enum's numeric
// value, and parse_mode_name maps a hit at index i to kAllModes[i]. Only pseudo carries its own
// help text; an empty help means none.
constexpr std::array<PossibleValue, 6> kModeValues{{
    {"structure", kNoAliases, ""},
    {"signatures", kNoAliases, ""},
    {"types", kNoAliases, ""},
    {"full", kNoAliases, ""},
    {"minimal", kNoAliases, ""},
    {"pseudo", kNoAliases,
     "Pseudo mode \u2014 strips syntactic noise (types, visibility, decorators) while "
     "preserving logic"},
}};

// Alias lists for the language table, accepted wherever the name is (--lang=ts selects typescript)
// but never shown in a possible-values list.
constexpr std::array<std::string_view, 1> kTs{"ts"};
constexpr std::array<std::string_view, 1> kJs{"js"};
constexpr std::array<std::string_view, 1> kPy{"py"};
constexpr std::array<std::string_view, 1> kRs{"rs"};
constexpr std::array<std::string_view, 1> kMd{"md"};
constexpr std::array<std::string_view, 1> kYml{"yml"};
constexpr std::array<std::string_view, 2> kCpp{"c++", "cxx"};
constexpr std::array<std::string_view, 2> kCs{"cs", "c#"};
constexpr std::array<std::string_view, 1> kRb{"rb"};
constexpr std::array<std::string_view, 1> kKt{"kt"};

// Sized by kLanguageCount and listed in Language's variant order, which language_possible_value
// and parse_language_name rely on when indexing; more initializers than kLanguageCount would not
// compile.
constexpr std::array<PossibleValue, kLanguageCount> kLanguageValues{{
    {"typescript", kTs, ""},  {"javascript", kJs, ""}, {"python", kPy, ""},
    {"rust", kRs, ""},        {"go", kNoAliases, ""},  {"java", kNoAliases, ""},
    {"markdown", kMd, ""},    {"json", kNoAliases, ""}, {"yaml", kYml, ""},
    {"c", kNoAliases, ""},    {"cpp", kCpp, ""},        {"toml", kNoAliases, ""},
    {"csharp", kCs, ""},      {"ruby", kRb, ""},        {"sql", kNoAliases, ""},
    {"kotlin", kKt, ""},      {"swift", kNoAliases, ""},
}};

// Filled by the first non-option word; a lone '-' also reaches it, since the parser treats it as a
// positional.
constexpr PositionalSpec kFile{ArgField::File, "file", "FILE",
                               "File, directory, or glob pattern to process (use '-' for stdin)"};

// Each entry follows OptionSpec's field order: field, id, long name, short letter, aliases, value
// name, kind, possible values, default, help, long help, hidden, global, limit. The parser writes
// Args through field, so each entry's ArgField must match its id. Only -m, -l and -j have letters,
// and all three take values. Force is the one hidden entry and Debug the one global one. The count
// limits (128 jobs, a million lines, ten million tokens) are upper bounds checked after parsing;
// the parser itself accepts any 64-bit count.
constexpr std::array<OptionSpec, 15> kOptions{{
    {ArgField::Mode, "mode", "mode", 'm', kNoAliases, "MODE", ValueKind::ModeName, kModeValues,
     "structure", "Transformation mode: structure, signatures, types, full, minimal, or pseudo",
     "", false, false, std::nullopt},
    {ArgField::Language, "language", "language", 'l', kLanguageOptionAliases, "LANGUAGE",
     ValueKind::LanguageName, kLanguageValues, "",
     "Programming language: typescript, javascript, python, rust, go, java, c, cpp, csharp, "
     "ruby, sql, kotlin, swift, markdown, json, yaml, toml (or use --filename for "
     "auto-detection from stdin)",
     "", false, false, std::nullopt},
    {ArgField::Filename, "filename", "filename", '\0', kNoAliases, "NAME", ValueKind::Text, {},
     "", "Filename hint for stdin language detection (e.g., main.rs)", "", false, false,
     std::nullopt},
    {ArgField::Force, "_force", "force", '\0', kNoAliases, "", ValueKind::Flag, {}, "",
     "Deprecated: accepted for backward compatibility but has no effect",
     "Deprecated: accepted for backward compatibility but has no effect.\n\nThis flag was dead "
     "code (never referenced in logic) and will be removed in a future major version. Hidden "
     "from --help output.",
     true, false, std::nullopt},
    {ArgField::NoHeader, "no_header", "no-header", '\0', kNoAliases, "", ValueKind::Flag, {}, "",
     "Don't print file path headers for multi-file output", "", false, false, std::nullopt},
    {ArgField::Jobs, "jobs", "jobs", 'j', kNoAliases, "JOBS", ValueKind::Count, {}, "",
     "Number of parallel jobs for multi-file processing", "", false, false,
     CountLimit{128}},
    {ArgField::NoIgnore, "no_ignore", "no-ignore", '\0', kNoAliases, "", ValueKind::Flag, {}, "",
     "Don't respect .gitignore rules (include all files, including hidden/dotfiles)", "", false,
     false, std::nullopt},
    {ArgField::NoCache, "no_cache", "no-cache", '\0', kNoAliases, "", ValueKind::Flag, {}, "",
     "Disable caching of transformed output", "", false, false, std::nullopt},
    {ArgField::ClearCache, "clear_cache", "clear-cache", '\0', kNoAliases, "", ValueKind::Flag,
     {}, "", "Clear all cached files and exit", "", false, false, std::nullopt},
    {ArgField::ShowStats, "show_stats", "show-stats", '\0', kNoAliases, "", ValueKind::Flag, {},
     "", "Show token reduction statistics", "", false, false, std::nullopt},
    {ArgField::MaxLines, "max_lines", "max-lines", '\0', kNoAliases, "N", ValueKind::Count, {},
     "", "Truncate output to at most N lines (AST-aware, per file)",
     "Maximum output lines (AST-aware truncation)\n\nTruncates output to at most N lines, "
     "whole declarations first and the smallest first (a class's header and each of its "
     "methods count one by one), then imports and other lines; a declaration that does not fit "
     "whole shows its first lines before a truncation marker. More lines never show fewer "
     "declarations. Where the view names no more declarations than the file's own first N "
     "lines, none they lack, and those cost fewer tokens, they are printed instead; either way "
     "a marker such as \"// ... (5 lines truncated)\" counts the lines it stands for (a single "
     "line is shown in its place). In a directory or glob read the limit applies to each file.",
     false, false,
     CountLimit{1000000}},
    {ArgField::LastLines, "last_lines", "last-lines", '\0', kNoAliases, "N", ValueKind::Count, {},
     "", "Keep only the last N lines of output (per file)",
     "Keep only the last N lines of output\n\nKeeps the last N lines of output, under a "
     "language-appropriate truncation marker line that counts the lines left out above them. "
     "In a directory or glob read the limit applies to each file. Mutually exclusive with "
     "--max-lines.",
     false, false,
     CountLimit{1000000}},
    {ArgField::Tokens, "tokens", "tokens", '\0', kNoAliases, "N", ValueKind::Count, {}, "",
     "Cascade through modes until output fits within N tokens (per file)",
     "Token budget - cascade through modes until output fits within N tokens\n\nStarts at "
     "the requested mode (--mode, structure by default) and steps to more compact ones until "
     "the output fits: structure -> signatures -> types, or full -> minimal -> pseudo -> "
     "structure -> signatures -> types. An empty view never fits. When none fits, the smallest "
     "view with content is cut to the lines that fit, ending in a truncation marker (which is "
     "printed even where it takes the output past N, as standard error then says). Never "
     "prints more than the file itself. In a directory or glob read the budget applies to each "
     "file.",
     false, false,
     CountLimit{10000000}},
    {ArgField::DisableAnalytics, "disable_analytics", "disable-analytics", '\0', kNoAliases, "",
     ValueKind::Flag, {}, "", "Disable analytics recording", "", false, false, std::nullopt},
    {ArgField::Debug, "debug", "debug", '\0', kNoAliases, "", ValueKind::Flag, {}, "",
     "Enable debug output (warnings/notices on stderr)", "", false, true, std::nullopt},
}};

// One two-column after-help row; both views point at string literals.
struct AfterHelpRow {
  std::string_view left;
  std::string_view right;
};

constexpr std::array<AfterHelpRow, 12> kExampleRows{{
    {"vesk file.ts", "Read TypeScript with structure mode (cached)"},
    {"vesk file.py --mode signatures", "Extract Python signatures"},
    {"vesk file.rs | bat -l rust", "Read Rust compactly and highlight it"},
    {"cat code.ts | vesk - --lang=ts", "Read from stdin with --lang alias"},
    {"vesk - -l python < script.py", "Short form language flag"},
    {"vesk - --filename=main.rs < main.rs", "Detect language from filename hint"},
    {"vesk src/", "Process all files in directory recursively"},
    {"vesk 'src/**/*.ts'", "Process all TypeScript files (glob pattern)"},
    {"vesk '*.{js,ts}' --no-header", "Process multiple files without headers"},
    {"vesk . --jobs 8", "Process current directory with 8 threads"},
    {"vesk file.ts --no-cache", "Disable caching for pure transformation"},
    {"vesk --clear-cache", "Clear all cached files"},
}};

constexpr std::array<AfterHelpRow, 16> kSubcommandRows{{
    {"agents", "Show detected AI agents and hook/session status"},
    {"build", "Build with output parsing"},
    {"completions <SHELL>", "Generate shell completions (bash, zsh, fish, ...)"},
    {"discover", "Identify missed optimization opportunities"},
    {"file", "Search output compression (find, grep, rg, ls, tree); read a file with: vesk FILE"},
    {"git", "Git helpers (AST-aware diff, status, log)"},
    {"help [COMMAND]", "Print this help, or a command's"},
    {"infra", "Cloud and HTTP client output compression (aws, curl, wget, gh)"},
    {"init", "Initialize vesk configuration"},
    {"learn", "Detect CLI error patterns and generate correction rules"},
    {"lint", "Lint output compression (eslint, ruff, mypy, ...)"},
    {"log", "Log output compression (JSON + regex)"},
    {"pkg", "Package manager output compression (npm, pip, cargo)"},
    {"rewrite [--suggest] <COMMAND>...", "Rewrite commands into vesk equivalents"},
    {"stats [--since N] [--format json]", "Show token analytics dashboard"},
    {"test", "Run test with output parsing"},
}};

// The right column starts at the 44th character of every row.
constexpr std::size_t kAfterHelpLeftWidth = 41;
// Appended last by root_after_help after "For more info: ", with no line feed after it.
constexpr std::string_view kProjectAddress = "https://github.com/vesk-dev/vesk";

// Each row is two spaces, then row.left padded on the right to kAfterHelpLeftWidth, then
// row.right. For example, "vesk file.ts" (12 characters) gets 29 spaces of padding. A longer left
// text is not cut, so its right text would follow with no gap; every row here fits.
void append_rows(std::string& out, std::span<const AfterHelpRow> rows) {
  for (const AfterHelpRow& row : rows) {
    out += fmt::format("  {:<{}}{}\n", row.left, kAfterHelpLeftWidth, row.right);
  }
}

// Returns the variant at the index of the first entry whose name or alias equals text exactly.
// Requires variants to hold at least as many elements as values, in the same order, since
// variants[i] is read without a bounds check. A name is compared before its aliases, and earlier
// entries before later ones, so the first match in table order wins. Empty text matches nothing,
// since every name and alias here is non-empty.
template <class Value>
std::optional<Value> match_possible_value(std::span<const PossibleValue> values,
                                          std::string_view text, std::span<const Value> variants) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i].name == text) return variants[i];
    for (std::string_view alias : values[i].aliases) {
      if (alias == text) return variants[i];
    }
  }
  return std::nullopt;
}

// Only primary names, in table order; aliases are left out, so the lists built from this never
// show them.
std::vector<std::string> names_of(std::span<const PossibleValue> values) {
  std::vector<std::string> names;
  names.reserve(values.size());
  for (const PossibleValue& value : values) names.emplace_back(value.name);
  return names;
}

}  // namespace

// Both return references into static tables, so they stay valid for the whole run.
const PositionalSpec& root_positional() { return kFile; }
std::span<const OptionSpec> root_options() { return kOptions; }

std::span<const PossibleValue> mode_possible_values() { return kModeValues; }
std::span<const PossibleValue> language_possible_values() { return kLanguageValues; }

// The cast uses Mode's numeric value as the row index, with no bounds check, so kModeValues must
// follow Mode's order.
const PossibleValue& mode_possible_value(Mode mode) {
  return kModeValues[static_cast<std::size_t>(mode)];
}
const PossibleValue& language_possible_value(Language language) {
  return kLanguageValues[static_cast<std::size_t>(language)];
}

std::optional<Mode> parse_mode_name(std::string_view value) {
  return match_possible_value<Mode>(kModeValues, value, kAllModes);
}
// Case-sensitive: "ts" and "typescript" give typescript, while "TS" gives nullopt.
std::optional<Language> parse_language_name(std::string_view value) {
  return match_possible_value<Language>(kLanguageValues, value, kAllLanguages);
}

std::vector<std::string> mode_value_names() { return names_of(kModeValues); }
std::vector<std::string> language_value_names() { return names_of(kLanguageValues); }

// Builds EXAMPLES, a blank line, SUBCOMMANDS, another blank line and the project line. The text
// ends without a line feed, so the caller decides the final line break.
std::string root_after_help() {
  std::string out = "EXAMPLES:\n";
  append_rows(out, kExampleRows);
  out += "\nSUBCOMMANDS:\n";
  append_rows(out, kSubcommandRows);
  out += "\nFor more info: ";
  out += kProjectAddress;
  return out;
}

}  // namespace vesk
