#pragma once

// The root command's declaration: one table of options that drives parsing, help texts
// and the shell completion scripts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transform/language.hpp"
#include "transform/mode.hpp"

namespace vesk {

// The parsed root options, in declaration order.
struct Args {
  std::optional<std::string> file;
  Mode mode = Mode::Structure;
  std::optional<Language> language;
  std::optional<std::string> filename;
  bool _force = false;
  bool no_header = false;
  std::optional<std::uint64_t> jobs;
  bool no_ignore = false;
  bool no_cache = false;
  bool clear_cache = false;
  bool show_stats = false;
  std::optional<std::uint64_t> max_lines;
  std::optional<std::uint64_t> last_lines;
  std::optional<std::uint64_t> tokens;
  bool disable_analytics = false;
  bool debug = false;
};

// Which field of Args an option fills.
enum class ArgField : std::uint8_t {
  File,
  Mode,
  Language,
  Filename,
  Force,
  NoHeader,
  Jobs,
  NoIgnore,
  NoCache,
  ClearCache,
  ShowStats,
  MaxLines,
  LastLines,
  Tokens,
  DisableAnalytics,
  Debug,
};

// How an option's value is read.
enum class ValueKind : std::uint8_t { Flag, Text, Count, ModeName, LanguageName };

// One accepted value of MODE or LANGUAGE; aliases are accepted but never listed.
struct PossibleValue {
  std::string_view name;
  std::span<const std::string_view> aliases;
  std::string_view help;  // empty: none
};

// The accepted range of a count (1 to `maximum`), checked after parsing.
struct CountLimit {
  std::uint64_t maximum = 0;
};

struct OptionSpec {
  ArgField field;
  std::string_view id;         // identifier, equal to the Args field name
  std::string_view long_name;  // without the leading "--"
  char short_name;             // '\0': none
  std::span<const std::string_view> aliases;  // hidden long aliases, without "--"
  std::string_view value_name;                 // empty for flags
  ValueKind kind;
  std::span<const PossibleValue> possible_values;
  std::string_view default_value;  // empty: none
  std::string_view help;
  std::string_view long_help;  // empty: same as help
  bool hidden;
  bool global;
  std::optional<CountLimit> limit;
};

struct PositionalSpec {
  ArgField field;
  std::string_view id;
  std::string_view value_name;
  std::string_view help;
};

inline constexpr std::string_view kRootName = "vesk";
inline constexpr std::string_view kRootVersion = VESK_VERSION;
inline constexpr std::string_view kRootAbout =
    "The most intelligent context optimization engine for coding agents. Code-aware AST "
    "parsing, command rewriting, output compression.";
// What the long help adds below the tagline both help forms begin with.
inline constexpr std::string_view kRootLongAbout =
    "Transform source code by stripping implementation details while preserving structure, "
    "signatures, and types.";

// The positional FILE, then the fifteen options, in declaration order.
const PositionalSpec& root_positional();
std::span<const OptionSpec> root_options();

// MODE and LANGUAGE values in variant order.
std::span<const PossibleValue> mode_possible_values();
std::span<const PossibleValue> language_possible_values();
const PossibleValue& mode_possible_value(Mode mode);
const PossibleValue& language_possible_value(Language language);

// Exact, case-sensitive match of a name or alias.
std::optional<Mode> parse_mode_name(std::string_view value);
std::optional<Language> parse_language_name(std::string_view value);
std::vector<std::string> mode_value_names();
std::vector<std::string> language_value_names();

// The after-help text shown below both help forms (32 lines, no final line feed).
std::string root_after_help();

}  // namespace vesk
