/*
 * Turns the argument list into Args, or into a ParserExit that carries help, version or a usage
 * error. Parser::run walks the words once and sends each to set_positional, long_option or
 * short_cluster. Option words are looked up in the root_options table, and their values go to
 * ArgsBuilder, which accepts each ArgField at most once and writes the matching Args field. The
 * first exit produced stops the walk and is returned, so later words are never checked.
 * parse_root_args_or_exit prints such an exit through exit_with, which ends the process.
 */
#include "main/root_parser.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "main/root_help.hpp"
#include "output/colour.hpp"
#include "util/utf8.hpp"

namespace vesk {

// For example, message "unexpected argument 'x' found" with no context gives "Error: unexpected
// argument 'x' found (see 'vesk --help')" and a line feed, for standard error with status 2. A
// context such as a possible-values list goes after one space, before the pointer to the help.
ParserExit usage_error(std::string_view message, std::string_view context) {
  std::string text = fmt::format("Error: {}", message);
  if (!context.empty()) text += fmt::format(" {}", context);
  text += " (see 'vesk --help')\n";
  return {std::move(text), true, 2};
}

namespace {

ParserExit unexpected_argument(std::string_view word) {
  return usage_error(fmt::format("unexpected argument '{}' found", to_lossy_utf8(word)));
}

// Refuses a value attached with '=' to an option that takes none, such as "--no-cache=1".
ParserExit unneeded_value(std::string_view value, std::string_view option) {
  return usage_error(fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                 to_lossy_utf8(value), option));
}

// Linear scan that compares the long name before the aliases, so "lang" finds the language option;
// the pointer refers into the static table.
const OptionSpec* find_long(std::string_view name) {
  for (const OptionSpec& option : root_options()) {
    if (option.long_name == name) return &option;
    for (std::string_view alias : option.aliases) {
      if (alias == name) return &option;
    }
  }
  return nullptr;
}

// Options without a letter hold '\0', so a printable letter can only find -m, -l or -j.
const OptionSpec* find_short(char letter) {
  for (const OptionSpec& option : root_options()) {
    if (option.short_name == letter) return &option;
  }
  return nullptr;
}

// Collects options one by one into Args, refusing repeats.
class ArgsBuilder {
 public:
  // Marks the field before setting it, so a second "--no-cache" is refused as used multiple times.
  // Fields of other kinds fall to the default and change nothing.
  std::optional<ParserExit> set_flag(const OptionSpec& option) {
    if (auto repeat = mark(option)) return repeat;
    switch (option.field) {
      case ArgField::Force: args_._force = true; break;
      case ArgField::NoHeader: args_.no_header = true; break;
      case ArgField::NoIgnore: args_.no_ignore = true; break;
      case ArgField::NoCache: args_.no_cache = true; break;
      case ArgField::ClearCache: args_.clear_cache = true; break;
      case ArgField::ShowStats: args_.show_stats = true; break;
      case ArgField::DisableAnalytics: args_.disable_analytics = true; break;
      case ArgField::Debug: args_.debug = true; break;
      default: break;
    }
    return std::nullopt;
  }

  // Mode and language values go through the exact-name lookups and are refused with the
  // possible-values list. Counts go to set_count. Any other kind is stored as the filename, which
  // works because Filename is the table's only Text option.
  std::optional<ParserExit> set_value(const OptionSpec& option, std::string_view value) {
    if (auto repeat = mark(option)) return repeat;
    switch (option.kind) {
      case ValueKind::ModeName: {
        std::optional<Mode> mode = parse_mode_name(value);
        if (!mode) return invalid_choice(option, value);
        args_.mode = *mode;
        return std::nullopt;
      }
      case ValueKind::LanguageName: {
        std::optional<Language> language = parse_language_name(value);
        if (!language) return invalid_choice(option, value);
        args_.language = *language;
        return std::nullopt;
      }
      case ValueKind::Count: return set_count(option, value);
      default: args_.filename = std::string(value); return std::nullopt;
    }
  }

  // FILE's seen_ slot is never marked; a second positional is found by args_.file already holding
  // a word. second_positional lets a caller tell this case from other errors.
  std::optional<ParserExit> set_positional(std::string_view word) {
    if (args_.file) {
      ParserExit exit = unexpected_argument(word);
      exit.second_positional = true;
      return exit;
    }
    args_.file = std::string(word);
    return std::nullopt;
  }

  Args take() && { return std::move(args_); }

 private:
  // seen_ has one slot per ArgField, indexed by the enum's numeric value. Aliases share their
  // option's field, so "--lang ts --language py" is a repeat. Marking comes before the value is
  // checked, but any failed check ends parsing anyway.
  std::optional<ParserExit> mark(const OptionSpec& option) {
    bool& seen = seen_[static_cast<std::size_t>(option.field)];
    if (seen) {
      return usage_error(
          fmt::format("the argument '{}' cannot be used multiple times", option_display(option)));
    }
    seen = true;
    return std::nullopt;
  }

  static ParserExit invalid_choice(const OptionSpec& option, std::string_view value) {
    return usage_error(fmt::format("invalid value '{}' for '{}'", to_lossy_utf8(value),
                                   option_display(option)),
                       possible_values_list(option.possible_values));
  }

  // Only the syntax is checked here; zero and values above the CountLimit pass and are left to the
  // later range check. For example, "--jobs abc" is refused with the reason "invalid digit found
  // in string" after the message.
  std::optional<ParserExit> set_count(const OptionSpec& option, std::string_view value) {
    auto parsed = parse_count(value);
    if (const auto* reason = std::get_if<std::string_view>(&parsed)) {
      return usage_error(fmt::format("invalid value '{}' for '{}': {}", to_lossy_utf8(value),
                                     option_display(option), *reason));
    }
    std::uint64_t count = std::get<std::uint64_t>(parsed);
    switch (option.field) {
      case ArgField::Jobs: args_.jobs = count; break;
      case ArgField::MaxLines: args_.max_lines = count; break;
      case ArgField::LastLines: args_.last_lines = count; break;
      case ArgField::Tokens: args_.tokens = count; break;
      default: break;
    }
    return std::nullopt;
  }

  Args args_;
  std::array<bool, 16> seen_{};
};

// Context is added only for options with possible values: "-m" at the end lists the modes, while
// "--jobs" at the end adds nothing.
ParserExit missing_value(const OptionSpec& option) {
  std::string context;
  if (!option.possible_values.empty()) context = possible_values_list(option.possible_values);
  return usage_error(fmt::format("a value is required for '{}' but none was supplied",
                                 option_display(option)),
                     context);
}

// Help goes to standard output with status 0; long_form picks the --help text over the -h text.
ParserExit help_exit(bool long_form) {
  return {long_form ? render_long_help() : render_short_help(), false, 0};
}

ParserExit version_exit() { return {fmt::format("{} {}\n", kRootName, kRootVersion), false, 0}; }

// A following argument serves as a value unless it looks like an option; a count takes
// "-5" as its value, so that the value is refused as invalid rather than said to be missing.
bool usable_as_value(std::string_view next, ValueKind kind) {
  if (next == "-" || !next.starts_with('-')) return true;
  // After --jobs, "-5" is taken as the value; after --mode it is not, so the mode is reported as
  // missing. A lone "-", the stdin marker, is always a value.
  return kind == ValueKind::Count && next.size() > 1 && next[1] >= '0' && next[1] <= '9';
}

class Parser {
 public:
  explicit Parser(std::span<const std::string> words) : words_(words) {}

  // After "--", every word is a positional, even another "--". A lone "-" and an empty word are
  // positionals too. The loop stops at the first exit, so "vesk --bogus --help" reports the
  // unknown option, while "vesk --help --bogus" prints help.
  ParseOutcome run() && {
    bool positional_only = false;
    while (index_ < words_.size()) {
      std::string_view word = words_[index_++];
      std::optional<ParserExit> exit;
      if (positional_only || word == "-" || !word.starts_with('-')) {
        exit = builder_.set_positional(word);
      } else if (word == "--") {
        positional_only = true;
      } else if (word.starts_with("--")) {
        exit = long_option(word);
      } else {
        exit = short_cluster(word);
      }
      if (exit) return std::move(*exit);
    }
    return std::move(builder_).take();
  }

 private:
  // Consumes the next word only when it can serve as a value; otherwise index_ stays put, and the
  // word is parsed as an argument of its own on the next pass.
  std::optional<std::string_view> next_value(ValueKind kind) {
    if (index_ < words_.size() && usable_as_value(words_[index_], kind)) return words_[index_++];
    return std::nullopt;
  }

  // Splits at the first '=', so "--filename=a=b" has the value "a=b". "--mode=" has an empty
  // value, which is refused as invalid rather than missing. An unknown name is reported without
  // its "=value".
  std::optional<ParserExit> long_option(std::string_view word) {
    std::string_view body = word.substr(2);
    std::optional<std::string_view> inline_value;
    if (std::size_t eq = body.find('='); eq != std::string_view::npos) {
      inline_value = body.substr(eq + 1);
      body = body.substr(0, eq);
    }
    // Help and version take no value, like every other flag.
    if (body == "help" || body == "version") {
      if (inline_value) return unneeded_value(*inline_value, fmt::format("--{}", body));
      return body == "help" ? help_exit(true) : version_exit();
    }
    const OptionSpec* option = find_long(body);
    if (option == nullptr) return unexpected_argument(fmt::format("--{}", body));
    if (option->kind == ValueKind::Flag) {
      if (inline_value) return unneeded_value(*inline_value, option_display(*option));
      return builder_.set_flag(*option);
    }
    if (!inline_value) inline_value = next_value(option->kind);
    if (!inline_value) return missing_value(*option);
    return builder_.set_value(*option, *inline_value);
  }

  // Every lettered option takes a value, so each path returns at the first letter. The rest of the
  // word, after one optional '=', is the value ("-mfull", "-m=full", "-j8"); only a bare letter
  // reads the next word.
  std::optional<ParserExit> short_cluster(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      char letter = word[i];
      if (letter == 'h' || letter == 'V') {
        // Help and version take no value: a letter after them is refused ("-Vx").
        if (i + 1 < word.size()) return unexpected_argument(fmt::format("-{}", word.substr(i + 1, 1)));
        return letter == 'h' ? help_exit(false) : version_exit();
      }
      const OptionSpec* option = find_short(letter);
      if (option == nullptr) {
        // Name the whole character, not its first byte.
        std::size_t end = i + 1;
        while (!is_char_boundary(word, end)) ++end;
        return unexpected_argument(fmt::format("-{}", word.substr(i, end - i)));
      }
      std::string_view rest = word.substr(i + 1);
      if (rest.starts_with('=')) rest.remove_prefix(1);
      std::optional<std::string_view> value =
          i + 1 < word.size() ? std::optional(rest) : next_value(option->kind);
      if (!value) return missing_value(*option);
      return builder_.set_value(*option, *value);
    }
    return std::nullopt;
  }

  std::span<const std::string> words_;
  std::size_t index_ = 0;
  ArgsBuilder builder_;
};

}  // namespace

// Leading zeros pass ("007" is 7), and any sign other than a single leading '+' is refused as an
// invalid digit. The overflow test checks that value*10+digit fits before computing it.
// 18446744073709551615 is accepted, while ...616 fails at its last digit, because
// 1844674407370955161 exceeds (UINT64_MAX-6)/10 = 1844674407370955160.
std::variant<std::uint64_t, std::string_view> parse_count(std::string_view text) {
  if (text.empty()) return std::string_view("cannot parse integer from empty string");
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  if (digits.empty()) return std::string_view("invalid digit found in string");
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::string_view("invalid digit found in string");
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) {
      return std::string_view("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

// An empty list gives default Args. Otherwise the first word, the program name, is skipped, so a
// lone program name also gives defaults.
ParseOutcome parse_root_args(std::span<const std::string> argv) {
  if (argv.empty()) return Args{};
  return Parser(argv.subspan(1)).run();
}

Args parse_root_args_or_exit(std::span<const std::string> argv) {
  ParseOutcome outcome = parse_root_args(argv);
  if (Args* args = std::get_if<Args>(&outcome)) return std::move(*args);
  // exit_with never returns, so nothing follows it.
  exit_with(std::get<ParserExit>(outcome));
}

void exit_with(const ParserExit& exit) {
  std::FILE* stream = exit.to_stderr ? stderr : stdout;
  // An error quotes the user's argument: a terminal is shown its controls escaped.
  const std::string text = exit.to_stderr ? terminal_error_text(exit.text) : exit.text;
  // fwrite with an explicit size writes the whole text, even when a quoted argument holds a NUL
  // byte.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
  std::exit(exit.status);
}

}  // namespace vesk
