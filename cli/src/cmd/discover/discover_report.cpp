/*
 * Renders discover tallies as a plain-text report or as a version-1 JSON document, both written to
 * standard output. The text runs in a fixed order: invocation count, code reads with the heaviest
 * files, command counts with example rewrites, allow-rule cases and a savings estimate, then the
 * non-rewritable prefixes in debug view only, and finally the init hint when requested. The JSON
 * carries the same counts and examples under fixed keys, adding the non-rewritable list only in
 * debug view.
 */
#include "cmd/discover/discover_report.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "output/colour.hpp"
#include "output/stream_write.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace {

using nlohmann::json;

std::string kind_names(const std::vector<RewriteCategory>& kinds) {
  std::string names;
  for (RewriteCategory kind : kinds) {
    if (!names.empty()) names += ", ";
    names += rewrite_category_name(kind);
  }
  return names;
}

// The hook never rewrites an agent's own file reads: they are counted, with no savings claimed.
void append_code_reads(std::string& out, const DiscoverTallies& tallies) {
  std::uint64_t reads = tallies.read_count;
  std::uint64_t code = tallies.code_read_count;
  // Other reads are total minus code reads: 10 reads with 3 code give "10 total (3 code, 7
  // other)".
  out += fmt::format("Code Reads: {} total ({} code, {} other)\n", reads, code, reads - code);
  // Without code reads the token total and the file list are left out.
  if (code == 0) return;
  out += fmt::format("  Tokens consumed: {}\n", tallies.total_tokens);
  out += "\n  Top files by token count:\n";
  for (const FileTotal& file : tallies.top_files) {
    out += fmt::format("    {} ({} tokens", display_name(file.path), file.tokens);
    // A read count is shown only for a file read more than once.
    out += file.reads > 1 ? fmt::format(", {} reads)\n", file.reads) : ")\n";
  }
}

void append_savings(std::string& out, const SavingsEstimate& savings) {
  // With neither a measured total nor an unmeasured kind there is nothing to say, so not even the
  // blank line is written.
  if (savings.measured_output_tokens == 0 && savings.unmeasured.empty()) return;
  out += "\n";
  if (savings.measured_output_tokens > 0) {
    out += fmt::format("  Estimated savings with vesk: ~{} of {} output tokens (vesk's measured reduction per command kind)\n",
                       savings.estimated_tokens, savings.measured_output_tokens);
  }
  if (!savings.unmeasured.empty()) {
    out += fmt::format("  No measured reduction yet for: {} (no estimate made for them)\n", kind_names(savings.unmeasured));
  }
}

void append_examples(std::string& out, const std::vector<RewriteExample>& examples, std::uint64_t left_out) {
  for (const RewriteExample& example : examples) {
    out += fmt::format("    {} -> {}\n", display_name(example.original), display_name(example.target));
  }
  if (left_out > 0) {
    // Singular for exactly one: "1 more command", "2 more commands".
    out += fmt::format("    ... {} more command{} with other first words\n", left_out, left_out == 1 ? "" : "s");
  }
}

void append_commands(std::string& out, const DiscoverTallies& tallies) {
  out += fmt::format("\nCommands: {} total ({} rewritable)\n", tallies.command_count, tallies.rewritable);
  if (tallies.rewritable > 0) {
    out += "\n  Rewritable commands:\n";
    append_examples(out, tallies.prefix_examples, tallies.prefix_examples_left_out);
  }
  if (tallies.needs_allow_rule > 0) {
    // The hook approves a rewrite only where the agent would have run the original unasked.
    out += fmt::format("\n  {} more the hook leaves as written until an allow rule lets them run unasked:\n",
                       tallies.needs_allow_rule);
    append_examples(out, tallies.allow_rule_examples, tallies.allow_rule_examples_left_out);
  }
  // Savings are shown only when something is rewritable.
  if (tallies.rewritable > 0) append_savings(out, tallies.savings);
}

void append_non_rewritable(std::string& out, const DiscoverTallies& tallies) {
  if (tallies.non_rewritable.empty()) return;
  out += fmt::format("\n  Non-rewritable commands ({}):\n", tallies.non_rewritable.size());
  for (const PrefixCount& entry : tallies.non_rewritable) {
    out += fmt::format("    {} ({} occurrence{})\n", display_name(entry.prefix), entry.count,
                       entry.count == 1 ? "" : "s");
  }
  if (tallies.non_rewritable_left_out > 0) {
    out += fmt::format("    ... {} more with other first words\n", tallies.non_rewritable_left_out);
  }
}

}  // namespace

std::string discover_report_text(const DiscoverTallies& tallies, DebugView debug, HookHint hint) {
  std::string out = "vesk discover -- optimization opportunities\n\n";
  out += fmt::format("Sessions scanned: found {} tool invocations\n\n", tallies.total_invocations);
  append_code_reads(out, tallies);
  append_commands(out, tallies);
  // Non-rewritable prefixes appear only in debug view.
  if (debug == DebugView::On) append_non_rewritable(out, tallies);
  if (hint == HookHint::Show) {
    out += "\nhint: run `vesk init` to install the PreToolUse hook for automatic optimization\n";
  }
  return out;
}

// Each rewrite becomes an object with its original, target and count, in the given order.
json rewrite_suggestions_json(const std::vector<RewriteExample>& rewrites) {
  json out = json::array();
  for (const RewriteExample& rewrite : rewrites) {
    out.push_back({{"original", rewrite.original}, {"target", rewrite.target}, {"count", rewrite.count}});
  }
  return out;
}

namespace {

json allow_rule_json(const DiscoverTallies& tallies) {
  json out = json::array();
  for (const RewriteExample& example : tallies.allow_rule_examples) {
    // Allow-rule entries name their first field "prefix" instead of "original".
    out.push_back({{"prefix", example.original}, {"target", example.target}, {"count", example.count}});
  }
  return out;
}

}  // namespace

std::string discover_json_text(const DiscoverTallies& tallies, DebugView debug) {
  json files = json::array();
  for (const FileTotal& file : tallies.top_files) {
    files.push_back({{"path", file.path}, {"tokens", file.tokens}});
  }
  json unmeasured = json::array();
  for (RewriteCategory kind : tallies.savings.unmeasured) unmeasured.push_back(rewrite_category_name(kind));
  json commands = {
      {"total", tallies.command_count},
      {"rewritable", tallies.rewritable},
      {"rewrites", rewrite_suggestions_json(tallies.rewrites)},
      {"rewrites_left_out", tallies.rewrites_left_out},
      {"needs_allow_rule", tallies.needs_allow_rule},
      {"allow_rule_prefixes", allow_rule_json(tallies)},
      {"estimated_savings_tokens", tallies.savings.estimated_tokens},
      {"measured_output_tokens", tallies.savings.measured_output_tokens},
      {"unmeasured_kinds", std::move(unmeasured)},
  };
  // In debug view the non-rewritable list and its left-out count are added only when the list is
  // not empty.
  if (debug == DebugView::On && !tallies.non_rewritable.empty()) {
    json prefixes = json::array();
    for (const PrefixCount& entry : tallies.non_rewritable) {
      prefixes.push_back({{"prefix", entry.prefix}, {"count", entry.count}});
    }
    commands["non_rewritable_commands"] = std::move(prefixes);
    commands["non_rewritable_left_out"] = tallies.non_rewritable_left_out;
  }
  json report = {
      {"version", 1},
      {"total_invocations", tallies.total_invocations},
      {"code_reads",
       {{"total", tallies.read_count},
        {"code", tallies.code_read_count},
        {"total_tokens", tallies.total_tokens},
        {"top_files", std::move(files)}}},
      {"commands", std::move(commands)},
  };
  // A text an agent's store holds in another encoding must not end the report.
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<void> print_discover_report(const DiscoverTallies& tallies, DebugView debug, HookHint hint) {
  // The text is built in full before anything is written, so a write failure comes back as the
  // error.
  return write_all(stdout, discover_report_text(tallies, debug, hint));
}

Result<void> discover_json(const DiscoverTallies& tallies, DebugView debug) {
  return write_all(stdout, terminal_json(discover_json_text(tallies, debug)));
}

}  // namespace vesk
