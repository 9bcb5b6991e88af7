// vesk git diff: git's diff rendered by syntax node, or passed through for summary forms.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <future>
#include <optional>
#include <variant>

#include "analytics/recording.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/git/diff_ahead.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/new_source.hpp"
#include "cmd/git/rendered_files.hpp"
#include "output/colour.hpp"
#include "output/guardrail.hpp"
#include "output/stream_write.hpp"
#include "tokens/count_ahead.hpp"
#include "tokens/tokenizer.hpp"
#include "util/debug.hpp"
#include "util/threads_ahead.hpp"

namespace vesk {
namespace {

// Below this much of git's text a thread counting it beside the rendering finishes first; above
// it the counts of the files, taken where they render, save counting the texts twice.
constexpr std::size_t COUNT_EACH_FILE_FROM = std::size_t{256} << 10;

constexpr std::string_view MODES_HINT = "Valid modes: structure, full (default: changed-only)";

constexpr std::string_view DIFF_HELP =
    "vesk git diff — AST-aware diff compression\n"
    "\n"
    "USAGE:\n"
    "    vesk git diff [OPTIONS] [<commit>..] [-- <path>...]\n"
    "\n"
    "VESK OPTIONS:\n"
    "    --mode <MODE>    Diff rendering mode (no short flag; -m conflicts with git):\n"
    "                       (default)    Changed functions with boundaries\n"
    "                       structure    + unchanged functions as signatures\n"
    "                       full         Entire files with change markers\n"
    "    --json           Machine-readable JSON output\n"
    "    --show-stats     Show token savings statistics\n"
    "\n"
    "GIT OPTIONS:\n"
    "    --staged, --cached    Diff staged changes\n"
    "    --stat, --shortstat   Passthrough to git (no AST processing)\n"
    "    --name-only           Passthrough to git\n"
    "\n"
    "EXAMPLES:\n"
    "    vesk git diff                    Working tree changes\n"
    "    vesk git diff --staged           Staged changes\n"
    "    vesk git diff HEAD~3             Last 3 commits\n"
    "    vesk git diff main..feature      Branch comparison\n"
    "    vesk git diff --mode structure   With context signatures\n"
    "    vesk git diff --json             JSON output\n";


constexpr std::array<std::string_view, 6> SUMMARY_FLAGS = {"--stat",      "--numstat",     "--shortstat",
                                                     "--name-only", "--name-status", "--check"};

struct CleanedArgs {
  std::vector<std::string> args;
  DiffMode mode = DiffMode::ChangedOnly;
  bool json = false;
};

Result<DiffMode> mode_named(std::string_view value) {
  if (value == "structure" || value == "signatures") return DiffMode::Structure;
  if (value == "full") return DiffMode::Full;
  return fail(fmt::format("unknown diff mode: '{}'\n{}", value, MODES_HINT));
}

// git diff's options whose value may be the next word ("-S --mode" looks for "--mode").
constexpr std::array<std::string_view, 28> GIT_VALUE_OPTIONS = {
    "-S", "-G", "-O", "-I", "-U", "-l", "--unified", "--output", "--src-prefix", "--dst-prefix",
    "--line-prefix", "--diff-filter", "--word-diff-regex", "--anchored", "--ignore-matching-lines",
    "--find-object", "--inter-hunk-context", "--diff-algorithm", "--rotate-to", "--skip-to",
    "--output-indicator-new", "--output-indicator-old", "--output-indicator-context",
    "--ws-error-highlight", "--color-moved-ws", "--stat-width", "--stat-name-width",
    "--stat-graph-width"};

bool takes_next_word(std::string_view word) {
  return std::ranges::find(GIT_VALUE_OPTIONS, word) != GIT_VALUE_OPTIONS.end();
}

// vesk's own words ("--mode", "--json") are read only where git would not take them: before a
// "--" and not as the value of one of git's options.
Result<CleanedArgs> clean_args(std::span<const std::string> args) {
  CleanedArgs cleaned;
  std::vector<std::string>& kept = cleaned.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::optional<std::string_view> value;
    if (args[i] == "--") {
      kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (takes_next_word(args[i]) && i + 1 < args.size()) {
      kept.push_back(args[i]);
      kept.push_back(args[++i]);
      continue;
    }
    if (args[i] == "--json") {
      cleaned.json = true;
      continue;
    }
    if (args[i] == "--mode") {
      if (i + 1 == args.size()) return fail(fmt::format("--mode requires a value\n{}", MODES_HINT));
      value = args[++i];
    } else if (args[i].starts_with("--mode=")) {
      value = std::string_view(args[i]).substr(7);
    } else {
      kept.push_back(args[i]);
      continue;
    }
    auto mode = mode_named(*value);
    if (!mode) return std::unexpected(std::move(mode.error()));
    cleaned.mode = *mode;
  }
  return cleaned;
}


Result<std::string> diff_json(const std::vector<RenderedFile>& files, const std::string& rendered) {
  try {
    nlohmann::ordered_json object;
    object["files_changed"] = files.size();
    object["files"] = files_json(files);
    object["rendered"] = rendered;
    return object.dump(2);
  } catch (const nlohmann::json::exception& error) {
    return fail(fmt::format("failed to serialize diff result: {}", error.what()));
  }
}

// git prints nothing for an empty diff, and so does vesk: an agent reads standard error too.
void say_no_changes() {
  if (debug_enabled()) (void)write_all(stderr, "[vesk:debug] git diff: no changes\n");
}

}  // namespace

void print_git_diff_help() { (void)write_all(stdout, DIFF_HELP); }

Result<int> run_git_diff(GitGlobalFlags global_flags, ToolArgs args, const ToolFlags& flags) {
  if (std::ranges::any_of(args, [](std::string_view a) { return a == "-h" || a == "--help"; })) {
    print_git_diff_help();
    return 0;
  }
  auto cleaned = clean_args(args);
  if (!cleaned) return std::unexpected(std::move(cleaned.error()));
  // Every path below records the run: its row is readied while git works and written on this
  // thread once the output is printed. git's own summary forms are git's text; vesk's words
  // never reach git.
  if (any_flag_among(cleaned->args, SUMMARY_FLAGS) || asks_unread_patch_form(cleaned->args)) {
    return run_git_passthrough(global_flags, "diff", cleaned->args, flags, row_ahead_step(flags.analytics_enabled));
  }
  // git's default prefixes and paths from the top of the work tree, whatever the configuration
  // says (diff.mnemonicPrefix, diff.noprefix, diff.relative): the files are read by those paths.
  // The user's own flags still come after.
  std::vector<std::string> git_args{"--no-color", "--src-prefix=a/", "--dst-prefix=b/", "--no-relative"};
  git_args.insert(git_args.end(), cleaned->args.begin(), cleaned->args.end());
  // Where the new sides come from is worked out while git computes the diff when git must be
  // asked too; found by looking at the arguments and folders, it costs less than a thread.
  std::optional<NewSide> known_side = new_side_without_git(global_flags, cleaned->args);
  std::future<NewSide> asked_side;
  if (!known_side) {
    asked_side = std::async(std::launch::async, [&] { return new_side_of_diff(global_flags, cleaned->args); });
  }
  // The work that needs nothing of git's text is done while git computes the diff.
  bool store_may_hold_sides = !known_side || !std::holds_alternative<FromWorkTree>(*known_side);
  // The counts of git's text and of vesk's, for the statistics, the row or the default view's
  // guardrail, are taken beside the rendering: counted after it, they held up the output.
  bool wants_counts = flags.show_stats || flags.analytics_enabled || (cleaned->mode == DiffMode::ChangedOnly && !cleaned->json);
  auto ahead = diff_ahead_step(DiffAhead{global_flags, store_may_hold_sides, flags.analytics_enabled, wants_counts});
  auto output = run_git(global_flags, "diff", git_args, OutputDecoding::Bytes, ahead);
  std::optional<ObjectStore> store = take_store_ahead();
  if (!output) return std::unexpected(std::move(output.error()));
  std::string command_line = git_command_line("diff", args, flags);
  if (output->exit_code != 0) return echo_failed_git(std::move(*output), std::move(command_line), flags);
  // Lines in another encoding keep their bytes: git's text, never one with bytes replaced.
  if (cleaned->json) {
    make_utf8_for_json(output->stdout_text, "diff");
  } else if (auto printed = print_when_not_utf8(*output, command_line, flags)) {
    return std::move(*printed);
  }

  if (!output->stderr_text.empty()) {
    (void)write_all(stderr, terminal_error_text(fmt::format("[vesk] git diff notice: {}\n", trim_space(output->stderr_text))));
  }
  if (trim_space(output->stdout_text).empty()) {
    say_no_changes();
    report_git_passthrough(std::move(output->stdout_text), std::move(command_line), flags,
                           output->duration, "full");
    return 0;
  }
  std::vector<FileDiff> files = parse_unified_diff(output->stdout_text);
  // The guardrail and the run's record take the counts of git's text and of vesk's, so once
  // the output is printed only the record's write is left. A large diff's files are counted on
  // the workers that render them, each after its rendering, and their counts summed: git's
  // text and vesk's are each counted once, with the per-file guardrail's counts found again in
  // the count memo. A smaller diff's text is counted on a thread of its own while its files
  // render, and each worker counts the rendering it made.
  bool count_each = wants_counts && files.size() >= PARALLEL_RENDER_FROM &&
                    output->stdout_text.size() >= COUNT_EACH_FILE_FROM;
  CountEachFile per_file_count = !wants_counts ? CountEachFile::No
                                 : count_each  ? CountEachFile::Yes
                                               : CountEachFile::Rendered;
  std::optional<CountAhead> raw_count;
  if (wants_counts && !count_each && !files.empty()) raw_count.emplace(output->stdout_text);
  if (files.empty()) {
    // Text that is not a patch (an external diff tool's form): git's own, unchanged.
    if (auto written = write_terminal_text(output->stdout_text); !written) {
      return std::unexpected(std::move(written.error()));
    }
    std::fflush(stdout);
    report_git_passthrough(std::move(output->stdout_text), std::move(command_line), flags,
                           output->duration, "degraded");
    return 0;
  }
  auto rendered = render_files(files, global_flags, known_side ? *known_side : asked_side.get(), cleaned->mode,
                               std::nullopt, std::move(store), per_file_count);
  if (!rendered) return std::unexpected(std::move(rendered.error()));
  // The thread started for a long text's count, when the count is the caller's.
  release_threads_ahead();
  std::string text = concatenated(*rendered);
  std::string printed;
  TokenPair counts;
  std::optional<std::uint64_t> text_tokens;
  if (auto summed = count_each ? summed_counts(output->stdout_text, files, *rendered) : std::nullopt) {
    counts.original = summed->original;
    text_tokens = summed->output;
  } else if (raw_count) {
    counts.original = raw_count->count();
    text_tokens = summed_rendered_tokens(*rendered);
  } else if (wants_counts) {
    counts.original = count_tokens(output->stdout_text);
  }
  if (cleaned->json) {
    auto json = diff_json(*rendered, text);
    if (!json) return std::unexpected(std::move(json.error()));
    printed = std::move(*json);
    if (auto written = write_all(stdout, printed + "\n"); !written) return std::unexpected(std::move(written.error()));
  } else {
    // Never more than git's own text: the per-file views are bounded, and this bounds the whole.
    auto chosen = cleaned->mode == DiffMode::ChangedOnly
                      ? apply_guardrail(output->stdout_text, std::move(text), counts.original, text_tokens)
                      : Result<GuardrailOutcome>(GuardrailOutcome{std::move(text), false, text_tokens});
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    printed = std::move(chosen->text);
    counts.output = chosen->tokens;
    if (auto written = write_terminal_text(printed); !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  std::fflush(stdout);
  report_git_result(std::move(output->stdout_text), std::move(printed), std::move(command_line),
                    flags, output->duration, "full", counts);
  return 0;
}

}  // namespace vesk
