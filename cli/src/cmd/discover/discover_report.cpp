#include "cmd/discover/discover_report.hpp"

#include <algorithm>
#include <ranges>
#include <unordered_set>

#include <fmt/format.h>

#include "output/colour.hpp"
#include "output/stream_write.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace {

using nlohmann::json;

constexpr std::size_t TOP_FILES = 10;

std::uint64_t rewritable_count(const DiscoverTallies& tallies) {
  return static_cast<std::uint64_t>(std::ranges::count_if(tallies.code_reads, &CodeRead::rewritable));
}

double savings_percent(const DiscoverTallies& tallies) {
  if (tallies.total_tokens == 0) return 0;
  return static_cast<double>(tallies.potential_savings_tokens) / static_cast<double>(tallies.total_tokens) *
         100.0;
}

void append_code_reads(std::string& out, const DiscoverTallies& tallies) {
  std::uint64_t reads = tallies.code_reads.size();
  std::uint64_t rewritable = rewritable_count(tallies);
  out += fmt::format("Code Reads: {} total ({} rewritable, {} non-code)\n", reads, rewritable, reads - rewritable);
  if (rewritable == 0) return;
  out += fmt::format("  Tokens consumed: {}\n", tallies.total_tokens);
  out += fmt::format("  Estimated savings with vesk: ~{} tokens (~{:.0f}%)\n", tallies.potential_savings_tokens,
                     savings_percent(tallies));
  out += "\n  Top files by token count:\n";
  std::vector<const CodeRead*> code;
  for (const CodeRead& read : tallies.code_reads) {
    if (read.rewritable) code.push_back(&read);
  }
  std::ranges::stable_sort(code, std::ranges::greater{}, &CodeRead::tokens);
  for (const CodeRead* read : code | std::views::take(TOP_FILES)) {
    out += fmt::format("    {} ({} tokens)\n", display_name(read->path), read->tokens);
  }
}

void append_commands(std::string& out, const DiscoverTallies& tallies) {
  std::uint64_t rewritable = static_cast<std::uint64_t>(std::ranges::count_if(tallies.commands, &ObservedCommand::matched));
  out += fmt::format("\nCommands: {} total ({} rewritable)\n", tallies.commands.size(), rewritable);
  if (rewritable == 0) return;
  out += "\n  Rewritable commands:\n";
  std::unordered_set<std::string> shown;
  for (const ObservedCommand& command : tallies.commands) {
    if (!command.matched) continue;
    std::string prefix = command_prefix(command.original);
    if (!shown.insert(prefix).second) continue;
    out += fmt::format("    {} -> {}\n", display_name(prefix),
                       command.rewritten ? display_name(*command.rewritten) : "vesk equivalent");
  }
}

void append_non_rewritable(std::string& out, const DiscoverTallies& tallies) {
  if (tallies.non_rewritable.empty()) return;
  out += fmt::format("\n  Non-rewritable commands ({}):\n", tallies.non_rewritable.size());
  for (const PrefixCount& entry : tallies.non_rewritable) {
    out += fmt::format("    {} ({} occurrence{})\n", display_name(entry.prefix), entry.count,
                       entry.count == 1 ? "" : "s");
  }
}

}  // namespace

std::string discover_report_text(const DiscoverTallies& tallies, DebugView debug, HookHint hint) {
  std::string out = "vesk discover -- optimization opportunities\n\n";
  out += fmt::format("Sessions scanned: found {} tool invocations\n\n", tallies.total_invocations);
  append_code_reads(out, tallies);
  append_commands(out, tallies);
  if (debug == DebugView::On) append_non_rewritable(out, tallies);
  if (hint == HookHint::Show) {
    out += "\nhint: run `vesk init` to install the PreToolUse hook for automatic optimization\n";
  }
  return out;
}

json rewrite_suggestions_json(const std::vector<ObservedCommand>& commands) {
  json out = json::array();
  for (const ObservedCommand& command : commands) {
    if (command.rewritten) out.push_back({{"original", command.original}, {"target", *command.rewritten}});
  }
  return out;
}

std::string discover_json_text(const DiscoverTallies& tallies, DebugView debug) {
  json top_files = json::array();
  for (const CodeRead& read : tallies.code_reads) {
    if (top_files.size() == TOP_FILES) break;
    if (read.rewritable) top_files.push_back({{"path", read.path}, {"tokens", read.tokens}});
  }
  json commands = {
      {"total", tallies.commands.size()},
      {"rewritable", std::ranges::count_if(tallies.commands, &ObservedCommand::matched)},
      {"rewrites", rewrite_suggestions_json(tallies.commands)},
  };
  if (debug == DebugView::On && !tallies.non_rewritable.empty()) {
    json prefixes = json::array();
    for (const PrefixCount& entry : tallies.non_rewritable) {
      prefixes.push_back({{"prefix", entry.prefix}, {"count", entry.count}});
    }
    commands["non_rewritable_commands"] = std::move(prefixes);
  }
  json report = {
      {"version", 1},
      {"total_invocations", tallies.total_invocations},
      {"code_reads",
       {{"total", tallies.code_reads.size()},
        {"rewritable", rewritable_count(tallies)},
        {"total_tokens", tallies.total_tokens},
        {"potential_savings_tokens", tallies.potential_savings_tokens},
        {"top_files", std::move(top_files)}}},
      {"commands", std::move(commands)},
  };
  // A text an agent's store holds in another encoding must not end the report.
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Result<void> print_discover_report(const DiscoverTallies& tallies, DebugView debug, HookHint hint) {
  return write_all(stdout, discover_report_text(tallies, debug, hint));
}

Result<void> discover_json(const DiscoverTallies& tallies, DebugView debug) {
  return write_all(stdout, terminal_json(discover_json_text(tallies, debug)));
}

}  // namespace vesk
