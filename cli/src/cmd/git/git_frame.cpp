/*
 * Runs git for the `vesk git` entries and carries its output to the user and to the token
 * counters. Each git run is built as global flags, then the subcommand, then the arguments.
 * Passthrough paths print git's bytes as they are and count the raw text against itself, while
 * print_and_report_git_result prints a summary or JSON and counts git's raw text against what was
 * printed. Text that is not valid UTF-8 is made lossy before it is counted, recorded or put into
 * JSON, but not before it is printed. Small helpers scan flags, trim space and split git's output
 * into lines.
 */
#include "cmd/git/git_frame.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>

#include "analytics/invocation.hpp"
#include "analytics/recording.hpp"
#include "output/colour.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"
#include "runner/tool_run.hpp"
#include "tokens/token_stats.hpp"
#include "tokens/tokenizer.hpp"
#include "util/newlines.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

// Names, subjects and authors come from the repository: a terminal is shown their control
// characters escaped, a pipe gets git's bytes.
Result<void> print_stdout(std::string_view text) {
  // The flush runs only after a successful write, and a failed flush becomes the error from errno,
  // so a write that fails late is not reported as success.
  auto written = write_terminal_text(text);
  if (written && std::fflush(stdout) != 0) return std::unexpected(Error::from_errno(errno));
  return written;
}

int git_exit_code(const CommandOutput& output) { return tool_exit_status(output); }

// A run whose counts are known in part: the rest counted here, each text once.
void report_counted_git_result(std::string_view raw, std::string_view compressed,
                               std::string command_line, const ToolFlags& flags,
                               std::chrono::nanoseconds duration, std::string_view tier,
                               TokenPair known) {
  // With neither stats nor analytics nothing reads the counts, so it returns before any
  // tokenizing.
  if (!flags.show_stats && !flags.analytics_enabled) return;
  // A known count skips tokenizing, and when the compressed text equals the raw one the raw count
  // is reused; for example known.original 120, no known output and compressed == raw gives 120 for
  // both with no count_tokens call.
  std::uint64_t raw_tokens = known.original ? *known.original : count_tokens(raw);
  std::uint64_t output_tokens = known.output         ? *known.output
                                : compressed == raw ? raw_tokens
                                                    : count_tokens(compressed);
  if (flags.show_stats) print_token_stats(raw_tokens, output_tokens, "");
  record_counted_command_in_background(flags.analytics_enabled, raw_tokens, output_tokens,
                                       std::move(command_line), CommandType::Git, duration, tier);
}

}  // namespace

Result<CommandOutput> run_git(GitGlobalFlags global_flags, std::string_view subcommand,
                              std::span<const std::string> args, OutputDecoding decoding,
                              void (*while_git_runs)()) {
  // Global flags come before the subcommand, as git needs for flags such as -C: {"-C","repo"},
  // "diff", {"--stat"} runs `git -C repo diff --stat`.
  std::vector<std::string> argv(global_flags.begin(), global_flags.end());
  argv.emplace_back(subcommand);
  argv.insert(argv.end(), args.begin(), args.end());
  // The child inherits standard input, unlike run_git_probe, and while_git_runs is handed on to
  // run_command.
  return run_command("git", argv, {}, std::nullopt, ChildInput::Inherited, decoding, while_git_runs);
}

std::optional<Result<int>> print_when_not_utf8(CommandOutput& output, std::string& command_line,
                                               const ToolFlags& flags) {
  // Valid UTF-8 gives none, so the caller goes on to parse; otherwise git's bytes are printed
  // unchanged, reported as passthrough, and the result is 0.
  if (is_valid_utf8(output.stdout_text)) return std::nullopt;
  if (auto printed = print_stdout(output.stdout_text); !printed) {
    return std::unexpected(std::move(printed.error()));
  }
  report_git_passthrough(std::move(output.stdout_text), std::move(command_line), flags,
                         output.duration, "passthrough");
  return 0;
}

void make_utf8_for_json(std::string& text, std::string_view label) {
  if (is_valid_utf8(text)) return;
  // The invalid bytes become U+FFFD and a note goes to standard error; a failure to write that
  // note is ignored.
  text = to_lossy_utf8(std::move(text));
  (void)write_all(stderr, fmt::format("vesk: git {} printed bytes that are not UTF-8; the JSON shows "
                                      "them as U+FFFD (without --json, git's bytes are kept)\n",
                                      label));
}

Result<CommandOutput> run_git_probe(GitGlobalFlags global_flags, std::string_view subcommand,
                                    std::span<const std::string> args) {
  std::vector<std::string> argv(global_flags.begin(), global_flags.end());
  argv.emplace_back(subcommand);
  argv.insert(argv.end(), args.begin(), args.end());
  // The probe gets no input and run_command's default decoding.
  return run_command("git", argv, {}, std::nullopt, ChildInput::Nothing);
}

std::string git_command_line(std::string_view label, std::span<const std::string> args,
                             const ToolFlags& flags) {
  // An empty command line when neither stats nor analytics will use it.
  if (!flags.show_stats && !flags.analytics_enabled) return {};
  // The user's own command line is preferred to the one rebuilt from the label and arguments.
  if (!invocation_command_line().empty()) return invocation_command_line();  // what the user ran
  return fmt::format("vesk git {} {}", label, fmt::join(args, " "));
}

Result<int> run_git_passthrough(GitGlobalFlags global_flags, std::string_view label,
                                std::span<const std::string> args, const ToolFlags& flags,
                                void (*while_git_runs)()) {
  // Output is decoded lossily, so the printed text and the counts see the same string.
  auto output = run_git(global_flags, label, args, OutputDecoding::LossyUtf8, while_git_runs);
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto printed = print_stdout(output->stdout_text); !printed) {
    return std::unexpected(std::move(printed.error()));
  }
  // Git's standard error is echoed after its standard output has been printed and flushed.
  if (!output->stderr_text.empty()) (void)write_all(stderr, terminal_error_text(output->stderr_text));
  report_git_passthrough(std::move(output->stdout_text), git_command_line(label, args, flags),
                         flags, output->duration, "passthrough");
  return git_exit_code(*output);
}

void report_git_result(std::string raw, std::string compressed, std::string command_line,
                       const ToolFlags& flags, std::chrono::nanoseconds duration,
                       std::string_view tier, TokenPair known) {
  // The counts and the record are of text: git's bytes may be of any encoding.
  if (!is_valid_utf8(raw)) {
    // The known original count was of the bytes before this replacement, so it is dropped and
    // counted again from the lossy text.
    raw = to_lossy_utf8(std::move(raw));
    known.original.reset();
  }
  // With either count known, only the missing one is tokenized; with neither, both are counted
  // together below.
  if (known.original || known.output) {
    report_counted_git_result(raw, compressed, std::move(command_line), flags, duration, tier, known);
    return;
  }
  if (flags.show_stats) {
    TokenPair counts = count_token_pair(raw, compressed);
    print_token_stats(counts.original, counts.output, "");
  }
  record_command_in_background(flags.analytics_enabled, std::move(raw), std::move(compressed),
                               std::move(command_line), CommandType::Git, duration, tier);
}

void report_git_passthrough(std::string raw, std::string command_line, const ToolFlags& flags,
                            std::chrono::nanoseconds duration, std::string_view tier) {
  if (!is_valid_utf8(raw)) raw = to_lossy_utf8(std::move(raw));
  if (flags.show_stats) {
    TokenPair counts = count_token_pair(raw, raw);
    print_token_stats(counts.original, counts.output, "");
  }
  if (!flags.analytics_enabled) return;
  // Both texts are moved into the record, so the raw text is copied to serve as the output side
  // too.
  std::string copy = raw;
  record_command_in_background(true, std::move(raw), std::move(copy), std::move(command_line),
                               CommandType::Git, duration, tier);
}

int echo_failed_git(CommandOutput output, std::string command_line, const ToolFlags& flags) {
  // Standard error goes out before standard output, and the exit status still comes from git's
  // output.
  if (!output.stderr_text.empty()) (void)write_all(stderr, terminal_error_text(output.stderr_text));
  if (!output.stdout_text.empty()) (void)print_stdout(output.stdout_text);
  report_git_passthrough(std::move(output.stdout_text), std::move(command_line), flags,
                         output.duration, "passthrough");
  return tool_exit_status(output, true);
}

Error serialize_result_error(std::string_view cause) {
  return Error(fmt::format("failed to serialize result: {}", cause));
}

Result<std::string> git_result_json(const GitResult& result) {
  try {
    // ordered_json keeps the keys in insertion order, and dump(2) indents by two spaces; a
    // nlohmann exception during building or dumping becomes a failure with its message.
    nlohmann::ordered_json object;
    object["operation"] = result.operation;
    object["summary"] = result.summary;
    object["details"] = result.details;
    object["rendered"] = result.rendered;
    return object.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
}

Result<int> print_and_report_git_result(const GitResult& result, bool json, std::string raw,
                                        std::string command_line, const ToolFlags& flags,
                                        std::chrono::nanoseconds duration) {
  std::string printed;
  if (json) {
    auto json_text = git_result_json(result);
    // The failure is wrapped so the message says that serializing the result failed.
    if (!json_text) return std::unexpected(serialize_result_error(json_text.error().message()));
    printed = std::move(*json_text) + "\n";
  } else {
    // The summary never costs more than git's own text; an empty text stays empty.
    auto guarded = apply_guardrail(raw, result.rendered + "\n");
    if (!guarded) return std::unexpected(std::move(guarded.error()));
    printed = std::move(guarded->text);
  }
  // JSON goes through terminal_json and the plain summary through print_stdout, each followed by
  // the same flush check.
  auto written = json ? write_all(stdout, terminal_json(printed)) : print_stdout(printed);
  if (written && std::fflush(stdout) != 0) written = std::unexpected(Error::from_errno(errno));
  if (!written) return std::unexpected(std::move(written.error()));
  // The "\n" added for printing is dropped before the record, so the recorded output is the
  // rendered text or the JSON without it.
  if (printed.ends_with('\n')) printed.pop_back();
  report_git_result(std::move(raw), std::move(printed), std::move(command_line), flags, duration,
                    "full");
  return 0;
}

bool is_flag_or_assignment(std::string_view arg, std::string_view flag) {
  // "--color" and "--color=always" match the flag "--color", but "--colors" does not, because the
  // text after the flag must start with "=".
  return arg == flag || (arg.starts_with(flag) && arg.substr(flag.size()).starts_with('='));
}

bool any_flag_among(std::span<const std::string> args, std::span<const std::string_view> flags) {
  return std::ranges::any_of(args, [&](std::string_view arg) {
    return std::ranges::any_of(flags, [&](std::string_view f) { return is_flag_or_assignment(arg, f); });
  });
}

bool asks_unread_patch_form(std::span<const std::string> args) {
  constexpr std::array<std::string_view, 13> forms = {
      "--word-diff", "--word-diff-regex", "--color-words",    "--binary",           "--ext-diff",
      "--raw",       "--summary",         "--compact-summary", "--dirstat",          "--dirstat-by-file",
      "--cumulative", "--patch-with-stat", "--patch-with-raw"};
  // Any colour request but "--color=never" counts, so "--color=auto" and a bare "--color" both
  // return true.
  bool colour = std::ranges::any_of(args, [](std::string_view a) {
    return is_flag_or_assignment(a, "--color") && a != "--color=never";
  });
  return colour || any_flag_among(args, forms);
}

std::string_view trim_space(std::string_view text) {
  constexpr std::string_view spaces = " \t\n\r\f\v";
  std::size_t first = text.find_first_not_of(spaces);
  if (first == std::string_view::npos) return {};
  // For example "  ab \n" gives "ab", and a text of spaces only gives an empty view.
  return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

std::vector<std::string_view> git_output_lines(std::string_view text) {
  // Sized once: grown by doubling, the list of a large diff's lines is copied and fresh memory
  // faulted in again and again.
  std::vector<std::string_view> lines;
  // One line per newline plus one, so "a\nb" reserves two.
  lines.reserve(count_newlines(text) + 1);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A CR before the newline is cut, so CRLF output splits like LF output.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // A last line without a newline is kept, and a trailing newline adds no empty line: "a\nb\n"
    // gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace vesk
