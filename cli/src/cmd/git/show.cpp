// vesk git show: a commit as its header, message and syntax-aware patch; a file at a revision
// as its bytes; summary forms and several revisions passed through.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/git/commit_text.hpp"
#include "cmd/git/diff_ahead.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/named_object.hpp"
#include "cmd/git/rendered_files.hpp"
#include "output/colour.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"
#include "analytics/recording.hpp"
#include "runner/run_command.hpp"
#include "tokens/count_ahead.hpp"
#include "tokens/token_stats.hpp"
#include "tokens/tokenizer.hpp"
#include "util/display_name.hpp"
#include "util/threads_ahead.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr std::string_view SHOW_HELP =
    "vesk git show — commit and file-content compression\n"
    "\n"
    "USAGE:\n"
    "    vesk git show [OPTIONS] [<commit>]\n"
    "    vesk git show [OPTIONS] <ref>:<path>\n"
    "\n"
    "MODES:\n"
    "    Commit mode   : show commit header + AST-aware diff\n"
    "    File mode     : show the file's bytes at a ref, unchanged\n"
    "\n"
    "OPTIONS:\n"
    "    --json           Machine-readable JSON output (commit mode only)\n"
    "    --show-stats     Show token savings statistics\n"
    "\n"
    "PASSTHROUGH FLAGS (no compression):\n"
    "    --stat, --shortstat, --numstat, --name-only, --name-status\n"
    "    --raw, --check, --format, --pretty\n"
    "\n"
    "NOTES:\n"
    "    --json is not supported in file-content mode (<ref>:<path>).\n"
    "    Passing --json with a file-content ref exits with code 2.\n"
    "\n"
    "EXAMPLES:\n"
    "    vesk git show HEAD\n"
    "    vesk git show HEAD:src/main.rs\n"
    "    vesk git show HEAD:README.md      # a file at a revision: its bytes, unchanged\n"
    "    vesk git show abc123 --json\n"
    "    vesk git show v1.0.0              # annotated tag → passthrough\n"
    "    vesk git show --stat HEAD         # passthrough to git\n";


constexpr std::array<std::string_view, 9> SUMMARY_FLAGS = {
      "--stat", "--shortstat", "--numstat", "--name-only", "--name-status",
      "--raw",  "--check",     "--format",  "--pretty"};


Result<void> print(std::string_view text) {
  auto written = write_terminal_text(text);
  std::fflush(stdout);
  return written;
}

// The compressed text, or git's own output when that is smaller; recorded as "full" with
// git's text's count when it is known (`raw_tokens`).
Result<int> print_guarded(CommandOutput output, std::string compressed, std::string command_line,
                          const ToolFlags& flags, std::optional<std::uint64_t> raw_tokens) {
  auto chosen = apply_guardrail(output.stdout_text, std::move(compressed), raw_tokens);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  if (auto written = print(chosen->text); !written) return std::unexpected(std::move(written.error()));
  report_git_result(std::move(output.stdout_text), std::move(chosen->text), std::move(command_line),
                    flags, output.duration, "full", {raw_tokens, chosen->tokens});
  return 0;
}

// What of a streamed file is kept to count its tokens: all of a small one; of a larger one
// this first part, its count scaled to the whole by bytes.
constexpr std::size_t COUNTED_PART_BYTES = std::size_t{1} << 20;

// Writes git's bytes as they come: unchanged into a pipe or a file; on a terminal with its
// controls escaped, a character cut between two pieces held back for the next.
class BlobWriter {
 public:
  Result<void> write(std::string_view bytes) {
    total_ += bytes.size();
    if (counted_.size() < COUNTED_PART_BYTES) {
      counted_.append(bytes.substr(0, COUNTED_PART_BYTES - counted_.size()));
    }
    if (!terminal_) return write_all(stdout, bytes);
    held_.append(bytes);
    std::size_t whole = whole_characters(held_);
    auto written = write_all(stdout, display_text(std::string_view(held_).substr(0, whole)));
    held_.erase(0, whole);
    return written;
  }

  Result<void> finish() {
    if (!held_.empty()) {
      auto written = write_all(stdout, display_text(held_));
      if (!written) return written;
    }
    if (std::fflush(stdout) != 0) return std::unexpected(Error::from_errno(errno));
    return {};
  }

  std::size_t total() const { return total_; }
  std::string& counted() { return counted_; }

 private:
  bool terminal_ = stdout_is_terminal();
  std::string held_;
  std::string counted_;
  std::size_t total_ = 0;
};

// A passthrough's record: raw and printed are the same bytes, counted whole when small.
void report_streamed_file(BlobWriter& writer, std::string command_line, const ToolFlags& flags,
                          std::chrono::nanoseconds duration) {
  if (writer.total() == writer.counted().size()) {
    report_git_passthrough(std::move(writer.counted()), std::move(command_line), flags, duration, "passthrough");
    return;
  }
  if (!flags.show_stats && !flags.analytics_enabled) return;
  std::string part = std::move(writer.counted());
  part.resize(whole_characters(part));
  if (!is_valid_utf8(part)) part = to_lossy_utf8(std::move(part));
  double per_byte = part.empty() ? 0.0 : static_cast<double>(count_tokens(part)) / static_cast<double>(part.size());
  auto tokens = static_cast<std::uint64_t>(per_byte * static_cast<double>(writer.total()) + 0.5);
  if (flags.show_stats) print_token_stats(tokens, tokens, "");
  record_counted_command_in_background(flags.analytics_enabled, tokens, tokens, std::move(command_line),
                                       CommandType::Git, duration, "passthrough");
}

// A file asked for at a revision is its bytes: whatever reads it (an agent about to edit, a
// script) gets what git has, unchanged, at any size, streamed through without being held.
Result<int> show_file_content(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  if (std::ranges::any_of(args, [](std::string_view a) { return is_flag_or_assignment(a, "--json"); })) {
    (void)write_all(stderr,
                    "Error: --json is not supported for `git show <ref>:<path>` (file-content mode); "
                    "the output is already the compressed artifact\n");
    return 2;
  }
  std::vector<std::string> argv(global_flags.begin(), global_flags.end());
  argv.emplace_back("show");
  argv.emplace_back("--no-color");
  argv.insert(argv.end(), args.begin(), args.end());
  BlobWriter writer;
  // While git works, the pages of the tables the count reaches are read on a thread of their
  // own and the run's row is readied here, to be written on this thread once the bytes are
  // through: a file of a few lines otherwise waited 0.9 ms more for a writer thread.
  if (flags.show_stats || flags.analytics_enabled) start_threads_ahead(1, touch_count_tables);
  auto sink = [&writer](std::string_view bytes) { return writer.write(bytes); };
  auto output = run_command_streaming("git", argv, sink, row_ahead_step(flags.analytics_enabled));
  release_threads_ahead();
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto finished = writer.finish(); !finished) return std::unexpected(std::move(finished.error()));
  std::string command_line = git_command_line("show", args, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);
  report_streamed_file(writer, std::move(command_line), flags, output->duration);
  return 0;
}

Result<std::string> show_json(const CommitHeader& header, const std::vector<RenderedFile>& files,
                              const std::string& rendered) {
  try {
    nlohmann::ordered_json object;
    object["hash"] = header.hash;
    object["author"] = header.author;
    object["date"] = header.date;
    object["subject"] = header.subject;
    object["body"] = header.body;
    object["parents"] = header.parents ? nlohmann::ordered_json(*header.parents) : nlohmann::ordered_json();
    object["files_changed"] = files.size();
    object["files"] = files_json(files);
    object["rendered"] = rendered;
    return object.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return fail(fmt::format("failed to serialize show result: {}", error.what()));
  }
}

Result<int> run_git_show_commit(GitGlobalFlags global_flags, std::span<const std::string> show_args,
                                ToolArgs args_as_written, bool json, const ToolFlags& flags) {
  // git's default prefixes and top-level paths whatever the configuration says: the files are
  // read by the paths in the headers.
  std::vector<std::string> git_args{"--no-color", "--src-prefix=a/", "--dst-prefix=b/", "--no-relative"};
  git_args.insert(git_args.end(), show_args.begin(), show_args.end());
  // The patch's new sides are the commit's own, in its object store.
  auto ahead = diff_ahead_step(
      DiffAhead{global_flags, true, flags.analytics_enabled, flags.show_stats || flags.analytics_enabled});
  auto output = run_git(global_flags, "show", git_args, OutputDecoding::Bytes, ahead);
  std::optional<ObjectStore> store = take_store_ahead();
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("show", args_as_written, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);
  // git's warnings (an ambiguous name, a missing textconv program) are the user's to read.
  if (!output->stderr_text.empty()) (void)write_all(stderr, terminal_error_text(output->stderr_text));
  // Lines in another encoding keep their bytes: git's text, never one with bytes replaced.
  if (json) {
    make_utf8_for_json(output->stdout_text, "show");
  } else if (auto printed = print_when_not_utf8(*output, command_line, flags)) {
    return std::move(*printed);
  }

  const std::string& text = output->stdout_text;
  CommitText commit;
  if (text.starts_with("commit ")) commit = read_commit_text(text);
  const CommitHeader& header = commit.header;
  if (header.hash.empty()) {
    (void)print(text);
    report_git_passthrough(std::move(output->stdout_text), std::move(command_line), flags,
                           output->duration, "passthrough");
    return 0;
  }
  // What follows the message is read as a patch from its first "diff --git " line on; what
  // comes before (notes, a merge's combined diff "diff --cc") is printed as git printed it,
  // byte for byte.
  std::string_view rest = commit.after_message;
  std::size_t patch_at = rest.starts_with("diff --git ") ? 0 : rest.find("\ndiff --git ");
  if (patch_at != 0 && patch_at != std::string_view::npos) ++patch_at;
  std::string_view patch = patch_at == std::string_view::npos ? std::string_view() : rest.substr(patch_at);
  std::string_view before_patch = rest.substr(0, std::min(patch_at, rest.size()));
  // The patch's new side is the commit itself, never today's work tree.
  NewSide new_side = AtRevision{header.hash};
  // git's text is counted while its files render, for the guardrail and the run's record.
  std::optional<CountAhead> raw_count;
  if (flags.show_stats || flags.analytics_enabled) raw_count.emplace(text);
  auto rendered = render_files(parse_unified_diff(patch), global_flags, new_side, DiffMode::ChangedOnly,
                               std::nullopt, std::move(store));
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  // The thread started for a long text's count, when the count is the caller's.
  release_threads_ahead();
  std::optional<std::uint64_t> raw_tokens;
  if (raw_count) raw_tokens = raw_count->count();
  std::string files_text = std::string(before_patch) + concatenated(*rendered);

  std::string shown;
  if (header.parents) shown += fmt::format("Merge: {}\n", *header.parents);
  shown += fmt::format("{} {} ({}) — {}\n", std::string_view(header.hash).substr(0, 7), header.author, header.date,
                       header.subject);
  if (!header.indented_body.empty()) shown += fmt::format("\n{}\n", header.indented_body);
  if (!files_text.empty()) shown += fmt::format("\n{}", files_text);

  if (json) {
    auto json_text = show_json(header, *rendered, shown);
    if (!json_text) return std::unexpected(std::move(json_text.error()));
    if (auto written = print(*json_text + "\n"); !written) return std::unexpected(std::move(written.error()));
    report_git_result(std::move(output->stdout_text), std::move(*json_text), std::move(command_line),
                      flags, output->duration, "full", {raw_tokens, std::nullopt});
    return 0;
  }
  return print_guarded(std::move(*output), std::move(shown), std::move(command_line), flags, raw_tokens);
}

// Whether the one revision given is an object id that names a blob (`git show <blob id>`),
// whose bytes pass through as a file's do. Only a word of hex digits is asked about.
bool names_a_blob(GitGlobalFlags global_flags, ToolArgs args) {
  std::optional<std::string_view> revision;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.starts_with('-')) return false;  // options given: git's own reading of them
    if (revision) return false;
    revision = arg;
  }
  if (!revision || revision->size() < 4 || revision->size() > 64 ||
      !std::ranges::all_of(*revision, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    return false;
  }
  // Most words are answered from the repository's files; git is asked the rest.
  if (auto kind = kind_of_object_named(global_flags, *revision)) return *kind == ObjectKind::Blob;
  std::vector<std::string> probe{"-t", std::string(*revision)};
  auto kind = run_git_probe(global_flags, "cat-file", probe);
  return kind && kind->exit_code == 0 && kind->stdout_text == "blob\n";
}

}  // namespace

void print_git_show_help() { (void)write_all(stdout, SHOW_HELP); }

Result<int> run_git_show(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  if (std::ranges::any_of(args, [](std::string_view a) { return a == "-h" || a == "--help"; })) {
    print_git_show_help();
    std::fflush(stdout);
    return 0;
  }
  // git's own forms are recorded too: the row is readied while git works.
  void (*ready_row)() = row_ahead_step(flags.analytics_enabled);
  if (any_flag_among(args, SUMMARY_FLAGS) || asks_unread_patch_form(args)) {
    return run_git_passthrough(global_flags, "show", args, flags, ready_row);
  }
  std::size_t positional = 0;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.starts_with('-')) continue;
    if (arg.find(':') != std::string::npos) return show_file_content(global_flags, args, flags);
    ++positional;
  }
  if (positional >= 2) return run_git_passthrough(global_flags, "show", args, flags, ready_row);
  if (names_a_blob(global_flags, args)) return show_file_content(global_flags, args, flags);
  auto [show_args, json] = extract_json_flag(args);
  return run_git_show_commit(global_flags, show_args, args, json, flags);
}

}  // namespace vesk
