// `vesk log`: piped log text condensed; see log_parse and log_summary for the reading.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "analytics/invocation.hpp"
#include "analytics/recording.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "cmd/log/log_input.hpp"
#include "cmd/log/log_parse.hpp"
#include "main/bounded_read.hpp"
#include "output/colour.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"
#include "runner/ansi.hpp"
#include "runner/piped_input.hpp"
#include "tokens/token_stats.hpp"
#include "util/display_name.hpp"
#include "util/usage_error.hpp"

namespace vesk {
namespace {

constexpr std::string_view LOG_USAGE =
    "vesk log [flags]\n"
    "\n"
    "  Compress log output from stdin for AI context windows.\n"
    "  Deduplicates messages, strips debug lines, collapses stack traces.\n"
    "\n"
    "Usage:\n"
    "  kubectl logs deploy/foo | vesk log\n"
    "  cat app.log | vesk log\n"
    "\n"
    "Flags:\n"
    "  --no-dedup          Disable message deduplication\n"
    "  --keep-timestamps   Preserve timestamp prefixes\n"
    "  --keep-debug        Show all levels including DEBUG/TRACE\n"
    "  --debug-only        Show ONLY DEBUG/TRACE lines\n"
    "  --json              Emit structured JSON output\n"
    "  --show-stats        Show token statistics\n";

constexpr std::string_view TERMINAL_INPUT_ERROR =
    "error: 'vesk log' reads from stdin. Pipe log output to it:\n"
    "  kubectl logs deploy/foo | vesk log\n"
    "  cat app.log | vesk log\n";

struct FlagWord {
  std::string_view word;
  bool LogFlags::*field;
};

constexpr std::array<FlagWord, 6> FLAG_WORDS = {{
    {"--no-dedup", &LogFlags::no_dedup},
    {"--keep-timestamps", &LogFlags::keep_timestamps},
    {"--keep-debug", &LogFlags::keep_debug},
    {"--debug-only", &LogFlags::debug_only},
    {"--show-stats", &LogFlags::show_stats},
    {"--json", &LogFlags::json},
}};

// The first word that is none of log's flags: `vesk log` reads standard input and takes no
// other words.
std::optional<std::string_view> unknown_word(SubcommandArgs args) {
  for (const std::string& arg : args) {
    bool known = std::ranges::find(FLAG_WORDS, std::string_view(arg), &FlagWord::word) != FLAG_WORDS.end();
    if (!known && !is_global_switch(arg)) return arg;
  }
  return std::nullopt;
}

LogFlags read_flags(SubcommandArgs args) {
  LogFlags flags;
  for (const std::string& arg : args) {
    auto known = std::ranges::find(FLAG_WORDS, std::string_view(arg), &FlagWord::word);
    if (known != FLAG_WORDS.end()) flags.*(known->field) = true;
  }
  return flags;
}

// A log is outside text: a terminal is shown its control characters escaped.
Result<void> print(std::string_view printed, bool json) {
  std::string shown;
  if (stdout_is_terminal()) printed = shown = json ? display_json(printed) : display_text(printed);
  flockfile(stdout);
  auto written = write_all(stdout, printed);
  if (written && !printed.empty() && printed.back() != '\n') written = write_all(stdout, "\n");
  if (written && std::fflush(stdout) != 0) written = std::unexpected(Error::from_errno(errno));
  funlockfile(stdout);
  return written;
}

// Coloured logs (containers, test runners) carry escape sequences before their levels; they
// are read without them, and a log passed through is passed as it was read.
ParseResult<LogSummary> parse_without_colours(const std::string& input, const LogFlags& flags) {
  if (input.find('\x1b') == std::string::npos) return parse_log_text(input, flags);
  ParseResult<LogSummary> result = parse_log_text(strip_ansi(input), flags);
  if (result.tier() == ParseTier::Passthrough) return ParseResult<LogSummary>::passthrough(cut_long_lines(input));
  return result;
}

// The text form, moved out: a passthrough can be the whole 64 MiB input.
std::string take_text(ParseResult<LogSummary>& result) {
  return std::visit(
      [](auto& value) -> std::string {
        if constexpr (requires { value.raw; }) {
          return std::move(value.raw);
        } else {
          return std::move(value.record.rendered);
        }
      },
      result.value);
}

}  // namespace

Result<int> run_log(SubcommandArgs args, bool analytics_enabled) {
  if (std::ranges::any_of(args, [](const std::string& a) { return a == "-h" || a == "--help"; })) {
    if (auto written = write_all(stdout, LOG_USAGE); !written) return std::unexpected(std::move(written.error()));
    std::fflush(stdout);
    return 0;
  }
  if (std::optional<std::string_view> unknown = unknown_word(args)) {
    return report_usage_error(Error(fmt::format("unknown flag: '{}' (see 'vesk log --help')",
                                                sanitize_for_display(*unknown))), "log");
  }
  if (::isatty(STDIN_FILENO)) {
    (void)write_all(stderr, TERMINAL_INPUT_ERROR);
    return 1;
  }
  LogFlags flags = read_flags(args);
  auto started = std::chrono::steady_clock::now();

  auto read = read_log_input(STDIN_FILENO, STDIN_INPUT_LIMIT);
  if (!read) return std::unexpected(std::move(read.error()));
  std::string* input = &read->text;
  ParseResult<LogSummary> result = parse_without_colours(*input, flags);

  std::string printed = flags.json ? log_result_json(result) : take_text(result);
  if (!flags.json) {
    // A summary never costs more than the log it stands for.
    auto guarded = apply_guardrail(*input, std::move(printed));
    if (!guarded) return std::unexpected(std::move(guarded.error()));
    printed = std::move(guarded->text);
  }
  // A passthrough is the input as read; a terminal is shown it without its escapes.
  if (!flags.json && stdout_is_terminal()) printed = strip_ansi(printed);
  if (flags.json) printed += '\n';
  // What was not read is said first: on the first line, or beside the JSON on standard error.
  const std::string notice = unread_notice(*read);
  if (!notice.empty() && flags.json) (void)write_all(stderr, notice);
  if (!notice.empty() && !flags.json) printed.insert(0, notice);
  if (auto written = print(printed, flags.json); !written) return std::unexpected(std::move(written.error()));
  if (flags.json) printed.pop_back();

  auto duration = std::chrono::steady_clock::now() - started;
  if (flags.show_stats) {
    TokenPair counts = count_token_pair(*input, printed);
    print_token_stats(counts.original, counts.output, "");
  }
  record_command_in_background(analytics_enabled, std::move(*input), std::move(printed),
                               invocation_command_line().empty() ? "vesk log" : invocation_command_line(),
                               CommandType::Log,
                               std::chrono::duration_cast<std::chrono::nanoseconds>(duration),
                               parse_tier_name(result.tier()));
  return 0;
}

}  // namespace vesk
