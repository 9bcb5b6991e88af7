// vesk git show: a commit as its header, message and syntax-aware patch; a file at a revision
// as its bytes; summary forms and several revisions passed through.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/rendered_files.hpp"
#include "output/colour.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"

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
  auto written = write_all(stdout, terminal_text(text));
  std::fflush(stdout);
  return written;
}

// The compressed text, or git's own output when that is smaller; recorded as "full".
Result<int> print_guarded(CommandOutput output, std::string compressed, std::string command_line,
                          const ToolFlags& flags) {
  auto chosen = apply_guardrail(output.stdout_text, std::move(compressed));
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  if (auto written = print(chosen->text); !written) return std::unexpected(std::move(written.error()));
  report_git_result(std::move(output.stdout_text), std::move(chosen->text), std::move(command_line),
                    flags, output.duration, "full");
  return 0;
}

struct CommitHeader {
  std::string hash;
  std::optional<std::string> parents;
  std::string author, date, subject;
  std::string body;           // the message after its subject, unindented (JSON)
  std::string indented_body;  // the same lines as git prints them, four spaces in front
};

// A commit as `git show` prints it: the header and message, then whatever follows the
// message (the patch, a merge's combined diff, notes) as git's own bytes.
struct CommitText {
  CommitHeader header;
  std::string_view after_message;
};

constexpr std::string_view MESSAGE_INDENT = "    ";

std::string_view without_indent(std::string_view line) {
  return line.starts_with(MESSAGE_INDENT) ? line.substr(MESSAGE_INDENT.size()) : line;
}

bool blank(std::string_view line) { return trim_space(line).empty(); }

void read_header_field(std::string_view line, CommitHeader& header) {
  auto field = [&](std::string_view prefix) -> std::optional<std::string> {
    if (!line.starts_with(prefix)) return std::nullopt;
    return std::string(trim_space(line.substr(prefix.size())));
  };
  // "commit {hash} (HEAD -> main)" where log.decorate asks for ref names.
  if (auto v = field("commit ")) header.hash = v->substr(0, v->find(' '));
  else if (auto m = field("Merge: ")) header.parents = *m;
  else if (auto a = field("Author: ")) header.author = *a;
  else if (auto d = field("Date: ")) header.date = *d;
}

// The message's lines after the subject, from the first to the last one that is not blank.
void keep_body(std::span<const std::string_view> lines, CommitHeader& header) {
  auto first = std::ranges::find_if(lines, [](std::string_view l) { return !blank(l); });
  auto last = std::ranges::find_if(lines.rbegin(), lines.rend(), [](std::string_view l) { return !blank(l); });
  for (auto it = first; it < last.base(); ++it) {
    if (it != first) {
      header.body += '\n';
      header.indented_body += '\n';
    }
    header.body += without_indent(*it);
    header.indented_body += *it;
  }
}

// git indents every message line, blank ones included, by four spaces: the message ends at
// the first line without them, and a message that quotes a patch stays part of the message.
CommitText read_commit_text(std::string_view text) {
  CommitText commit;
  CommitHeader& header = commit.header;
  std::size_t at = 0;
  auto next_line = [&]() -> std::optional<std::string_view> {
    if (at >= text.size()) return std::nullopt;
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  while (auto line = next_line()) {
    if (line->empty()) break;
    read_header_field(*line, header);
  }
  std::vector<std::string_view> message;
  std::size_t message_end = at;
  while (auto line = next_line()) {
    if (!line->starts_with(MESSAGE_INDENT)) {
      // The blank line git prints after the message belongs to neither side.
      if (!line->empty()) at = message_end;
      break;
    }
    message.push_back(*line);
    message_end = at;
  }
  auto subject = std::ranges::find_if(message, [](std::string_view l) { return !blank(l); });
  if (subject != message.end()) {
    header.subject = std::string(without_indent(*subject));
    keep_body(std::span(subject + 1, message.end()), header);
  }
  commit.after_message = text.substr(std::min(at, text.size()));
  return commit;
}

// A file asked for at a revision is its bytes: whatever reads it (an agent about to edit, a
// script) gets what git has, unchanged.
Result<int> show_file_content(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  if (std::ranges::any_of(args, [](std::string_view a) { return is_flag_or_assignment(a, "--json"); })) {
    (void)write_all(stderr,
                    "Error: --json is not supported for `git show <ref>:<path>` (file-content mode); "
                    "the output is already the compressed artifact\n");
    return 2;
  }
  std::vector<std::string> git_args{"--no-color"};
  git_args.insert(git_args.end(), args.begin(), args.end());
  auto output = run_git(global_flags, "show", git_args);
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("show", args, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);
  if (auto written = print(output->stdout_text); !written) return std::unexpected(std::move(written.error()));
  report_git_passthrough(std::move(output->stdout_text), std::move(command_line), flags, output->duration,
                         "passthrough");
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
  auto output = run_git(global_flags, "show", git_args);
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("show", args_as_written, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);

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
  auto rendered = render_files(parse_unified_diff(patch), global_flags, new_side, DiffMode::ChangedOnly);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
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
                      flags, output->duration, "full");
    return 0;
  }
  return print_guarded(std::move(*output), std::move(shown), std::move(command_line), flags);
}

}  // namespace

void print_git_show_help() { (void)write_all(stdout, SHOW_HELP); }

Result<int> run_git_show(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  if (std::ranges::any_of(args, [](std::string_view a) { return a == "-h" || a == "--help"; })) {
    print_git_show_help();
    std::fflush(stdout);
    return 0;
  }
  if (any_flag_among(args, SUMMARY_FLAGS) || asks_unread_patch_form(args)) {
    return run_git_passthrough(global_flags, "show", args, flags);
  }
  std::size_t positional = 0;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg.starts_with('-')) continue;
    if (arg.find(':') != std::string::npos) return show_file_content(global_flags, args, flags);
    ++positional;
  }
  if (positional >= 2) return run_git_passthrough(global_flags, "show", args, flags);
  auto [show_args, json] = extract_json_flag(args);
  return run_git_show_commit(global_flags, show_args, args, json, flags);
}

}  // namespace vesk
