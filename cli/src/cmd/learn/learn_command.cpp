// `vesk learn`: failed shell commands of the agents' sessions paired with the similar command
// that succeeded next, reported as text or JSON or written as a rules file for the agent.

#include <cstdio>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "cmd/dispatch/handlers.hpp"
#include "cmd/learn/correction_scan.hpp"
#include "cmd/learn/learn_options.hpp"
#include "cmd/learn/learn_reports.hpp"
#include "cmd/learn/project_scope.hpp"
#include "cmd/learn/rules_file.hpp"
#include "cmd/sessions/provider_registry.hpp"
#include "output/colour.hpp"
#include "output/stream_write.hpp"
#include "util/clock.hpp"
#include "util/usage_error.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

Result<int> print_and_finish(std::string_view text) {
  if (auto written = write_all(stdout, text); !written) return std::unexpected(std::move(written.error()));
  return 0;
}

// With --json the output is always a JSON document: with nothing learnt, the empty report.
Result<int> report_nothing(const LearnOptions& options, std::string_view text) {
  return print_and_finish(options.json ? corrections_json({}) : std::string(text));
}

Result<std::string> corrections_output(const std::vector<LearnedCorrection>& corrections,
                                       const LearnOptions& options, const LeftOutFixes& held_back,
                                       const std::string& left_out) {
  AgentKind target = options.agent.value_or(AgentKind::ClaudeCode);
  if (options.json) return corrections_json(corrections, held_back.corrections);
  if (options.generate) {
    auto written = write_rules_file(".", render_corrections_markdown(corrections, target), target,
                                    options.dry_run ? RulesWriteMode::DryRun : RulesWriteMode::Write);
    if (written) *written += contradicted_note(outlined_rules(corrections).contradicted) + left_out;
    return written;
  }
  return corrections_report_text(corrections, target, left_out);
}

// With --generate and nothing learned, the file that was not written is still named.
std::string unwritten_rules_note(const LearnOptions& options) {
  if (!options.generate || options.json) return {};
  auto location = rules_file_location(options.agent.value_or(AgentKind::ClaudeCode));
  if (!location) return {};
  return fmt::format("{} {}\n", options.dry_run ? "Would write nothing to" : "Nothing written to",
                     location->path());
}

// Corrections seen fewer times than asked are still named by number, with the way to see them.
std::string nothing_learned_text(const CorrectionScanner& scanner, std::size_t min_occurrences) {
  std::size_t below = min_occurrences > 1 ? collect_corrections(scanner.table(), 1).size() : 0;
  if (below == 0) return "No CLI error patterns detected.\n";
  return fmt::format("No CLI error pattern seen {} times or more; {} correction{} seen fewer times "
                     "(add `--min-occurrences 1` to see {}).\n",
                     min_occurrences, below, below == 1 ? " was" : "s were", below == 1 ? "it" : "them");
}

// Corrections seen fewer times than asked are named by number beside those reported.
std::string below_minimum_note(const CorrectionScanner& scanner, std::size_t reported, std::size_t min_occurrences) {
  if (reported == 0 || min_occurrences <= 1) return {};
  const std::size_t all = collect_corrections(scanner.table(), 1).size();
  if (all <= reported) return {};
  const std::size_t below = all - reported;
  return fmt::format("{} more correction{} seen fewer than {} times (add `--min-occurrences 1` to see {}).\n", below,
                     below == 1 ? " was" : "s were", min_occurrences, below == 1 ? "it" : "them");
}

}  // namespace

Result<int> run_learn(SubcommandArgs args) {
  if (learn_help_requested(args)) return print_and_finish(LEARN_HELP);
  auto options = parse_learn_options(args, wall_clock_now());
  if (!options) return report_usage_error(options.error(), "learn");

  ProviderList providers = load_providers(options->agent);
  if (providers.empty()) {
    return report_nothing(*options, no_sessions_found("learn", options->agent) + unwritten_rules_note(*options));
  }
  // The rules file goes into the current project: only what its own sessions taught counts.
  std::optional<ProjectScope> scope;
  if (options->generate && !options->json) {
    std::error_code ec;
    fs::path project = fs::current_path(ec);
    if (ec) return std::unexpected(Error::from_error_code(ec));
    scope.emplace(std::move(project));
  }
  CorrectionScanner scanner;
  std::size_t calls = 0;
  auto visited = visit_tool_calls(providers, SessionFilter{.since = options->since, .latest_only = false},
                                  [&](std::vector<SessionToolCall>&& session_calls) {
                                    if (scope) scope->keep_project_calls(session_calls);
                                    calls += session_calls.size();
                                    scanner.add_session(std::move(session_calls));
                                  });
  if (!visited) return std::unexpected(std::move(visited.error()));
  scanner.finish();
  std::string scope_note = scope ? scope->note() : std::string();
  if (calls == 0) return report_nothing(*options, scope_note + "No tool invocations found in the specified time window.\n" + unwritten_rules_note(*options));
  if (scanner.shell_call_count() == 0) return report_nothing(*options, scope_note + "No Bash commands found in sessions.\n" + unwritten_rules_note(*options));

  std::vector<LearnedCorrection> corrections = collect_corrections(scanner.table(), options->min_occurrences);
  // The reports and the rules file's run name what they held back for safety, and why.
  const LeftOutFixes held_back = left_out_fixes(scanner.table(), options->min_occurrences);
  const std::string left_out =
      options->json ? std::string() : below_minimum_note(scanner, corrections.size(), options->min_occurrences) + left_out_note(held_back);
  if (corrections.empty() && options->json && held_back.total() > 0) {
    return print_and_finish(terminal_json(corrections_json({}, held_back.corrections)));
  }
  if (corrections.empty()) {
    std::string nothing = left_out.empty() ? nothing_learned_text(scanner, options->min_occurrences) : std::string();
    return report_nothing(*options, scope_note + nothing + left_out + unwritten_rules_note(*options));
  }
  // The rules file holds no value: corrections that need one are not written, and with none
  // left there is nothing to write.
  if (options->generate && !options->json) {
    const OutlinedRules rules = outlined_rules(corrections);
    if (rules.rules.empty()) {
      const std::string why = rules.contradicted > 0 ? contradicted_note(rules.contradicted)
                                                     : "No correction can be written without the values of its commands.\n";
      return report_nothing(*options, scope_note + why + left_out + unwritten_rules_note(*options));
    }
  }
  auto output = corrections_output(corrections, *options, held_back, left_out);
  if (!output) return std::unexpected(std::move(output.error()));
  // Session contents reach the terminal only escaped, in JSON as JSON escapes.
  return print_and_finish(options->json ? terminal_json(*output) : terminal_text(scope_note + *output));
}

}  // namespace vesk
