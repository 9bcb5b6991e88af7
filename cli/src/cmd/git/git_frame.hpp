#pragma once

// What every `vesk git` subcommand shares: running git behind the user's global flags,
// passthrough, the statistics line and analytics row of a run, and the GitResult JSON form.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/git/git_entries.hpp"
#include "output/records.hpp"
#include "runner/run_command.hpp"
#include "tokens/token_stats.hpp"
#include "util/error.hpp"

namespace vesk {

// Runs git with the global flags, the subcommand word and `args`; no environment overrides
// and no time limit. Runner errors (git missing) come back unchanged. `decoding` Bytes keeps
// git's bytes as they are (file contents, diff lines in any encoding). `while_git_runs` as
// run_command's `while_child_runs`.
Result<CommandOutput> run_git(GitGlobalFlags global_flags, std::string_view subcommand,
                              std::span<const std::string> args,
                              OutputDecoding decoding = OutputDecoding::LossyUtf8,
                              void (*while_git_runs)() = nullptr);

// git's output, read as bytes, that is not all UTF-8: a summary would have to replace those
// bytes, so git's own text is printed byte for byte (escaped on a terminal) and recorded as a
// passthrough; returns 0. None when the text is UTF-8 and may be summarised.
std::optional<Result<int>> print_when_not_utf8(CommandOutput& output, std::string& command_line,
                                               const ToolFlags& flags);

// For a JSON form, which holds only UTF-8: bytes that are not are replaced by U+FFFD, and one
// line on standard error says so.
void make_utf8_for_json(std::string& text, std::string_view label);

// The same for a probe of vesk's own (where a file's new side is, a blob): it reads nothing
// from standard input, which belongs to the user's git run, even while that run goes on.
Result<CommandOutput> run_git_probe(GitGlobalFlags global_flags, std::string_view subcommand,
                                    std::span<const std::string> args);

// "vesk git {label} {args joined by blanks}" when statistics or analytics need it, else empty.
std::string git_command_line(std::string_view label, std::span<const std::string> args,
                             const ToolFlags& flags);

// Runs git unchanged and prints what it printed; 0 when git exited with 0, else 1.
Result<int> run_git_passthrough(GitGlobalFlags global_flags, std::string_view label,
                                std::span<const std::string> args, const ToolFlags& flags,
                                void (*while_git_runs)() = nullptr);

// After a compressed result was printed: statistics line and analytics row. `known` holds
// the counts the run has already (git's text counted while the files rendered, the printed
// text by the guardrail); the others are counted here.
void report_git_result(std::string raw, std::string compressed, std::string command_line,
                       const ToolFlags& flags, std::chrono::nanoseconds duration,
                       std::string_view tier, TokenPair known = {});

// After output printed unchanged: statistics line (0% reduction) and analytics row.
void report_git_passthrough(std::string raw, std::string command_line, const ToolFlags& flags,
                            std::chrono::nanoseconds duration, std::string_view tier);

// git failed: its standard error, then its standard output, echoed as captured, the run
// recorded as passthrough; returns exit code 1.
int echo_failed_git(CommandOutput output, std::string command_line, const ToolFlags& flags);

// The pretty JSON form of a GitResult (two-space indentation, keys in field order).
Result<std::string> git_result_json(const GitResult& result);

// "failed to serialize result: {cause}".
Error serialize_result_error(std::string_view cause);

// Prints the rendered text or, with `json`, the JSON form, followed by one line feed; records
// the run with tier "full" against `raw`; returns 0.
Result<int> print_and_report_git_result(const GitResult& result, bool json, std::string raw,
                                        std::string command_line, const ToolFlags& flags,
                                        std::chrono::nanoseconds duration);

// True when `arg` is `flag` or `flag` followed by "=" and a value.
bool is_flag_or_assignment(std::string_view arg, std::string_view flag);

// True when some argument is one of `flags` (or one of them with "=" and a value).
bool any_flag_among(std::span<const std::string> args, std::span<const std::string_view> flags);

// True when an argument makes git's patch a form vesk does not read as a unified diff (word
// diffs, colour, binary patches, an external diff tool) or adds summary lines to it (--raw,
// --summary, --dirstat, --patch-with-stat): such output is printed as git prints it.
bool asks_unread_patch_form(std::span<const std::string> args);

// The text without white space at either end.
std::string_view trim_space(std::string_view text);

// Lines of git output: split at "\n", one "\r" before it removed; no empty last piece.
std::vector<std::string_view> git_output_lines(std::string_view text);

}  // namespace vesk
