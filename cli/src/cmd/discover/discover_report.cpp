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

constexpr std::size_t TOP_FILES = 10;

std::uint64_t code_read_count(const DiscoverTallies& tallies) {
  return static_cast<std::uint64_t>(std::ranges::count_if(tallies.code_reads, &CodeRead::code));
}

std::uint64_t rewritten_count(const DiscoverTallies& tallies) {
  return static_cast<std::uint64_t>(
      std::ranges::count_if(tallies.commands, [](const ObservedCommand& command) { return command.rewritten.has_value(); }));
}

std::string kind_names(const std::vector<RewriteCategory>& kinds) {
  std::string names;
  for (RewriteCategory kind : kinds) {
    if (!names.empty()) names += ", ";
    names += rewrite_category_name(kind);
  }
  return names;
}

// One code file's reads together: a file read three times is one line of the top files.
struct FileTotal {
  std::string_view path;
  std::uint64_t tokens = 0;
  std::uint64_t reads = 0;
};

// The code files by the tokens their reads cost, most first, at most TOP_FILES; files of
// equal cost in the order of their first read.
std::vector<FileTotal> top_files(const DiscoverTallies& tallies) {
  std::vector<FileTotal> files;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const CodeRead& read : tallies.code_reads) {
    if (!read.code) continue;
    auto [at, added] = index.try_emplace(read.path, files.size());
    if (added) files.push_back({read.path});
    files[at->second].tokens += read.tokens;
    ++files[at->second].reads;
  }
  std::ranges::stable_sort(files, std::ranges::greater{}, &FileTotal::tokens);
  if (files.size() > TOP_FILES) files.resize(TOP_FILES);
  return files;
}

// The hook never rewrites an agent's own file reads: they are counted, with no savings claimed.
void append_code_reads(std::string& out, const DiscoverTallies& tallies) {
  std::uint64_t reads = tallies.code_reads.size();
  std::uint64_t code = code_read_count(tallies);
  out += fmt::format("Code Reads: {} total ({} code, {} other)\n", reads, code, reads - code);
  if (code == 0) return;
  out += fmt::format("  Tokens consumed: {}\n", tallies.total_tokens);
  out += "\n  Top files by token count:\n";
  for (const FileTotal& file : top_files(tallies)) {
    out += fmt::format("    {} ({} tokens", display_name(file.path), file.tokens);
    out += file.reads > 1 ? fmt::format(", {} reads)\n", file.reads) : ")\n";
  }
}

void append_savings(std::string& out, const SavingsEstimate& savings) {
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

void append_commands(std::string& out, const DiscoverTallies& tallies) {
  std::uint64_t rewritable = rewritten_count(tallies);
  out += fmt::format("\nCommands: {} total ({} rewritable)\n", tallies.commands.size(), rewritable);
  if (rewritable == 0) return;
  out += "\n  Rewritable commands:\n";
  std::unordered_set<std::string> shown;
  for (const ObservedCommand& command : tallies.commands) {
    if (!command.rewritten) continue;
    std::string prefix = command_prefix(command.original);
    if (!shown.insert(prefix).second) continue;
    out += fmt::format("    {} -> {}\n", display_name(prefix), display_name(*command.rewritten));
  }
  append_savings(out, tallies.savings);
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
  json files = json::array();
  for (const FileTotal& file : top_files(tallies)) {
    files.push_back({{"path", file.path}, {"tokens", file.tokens}});
  }
  json unmeasured = json::array();
  for (RewriteCategory kind : tallies.savings.unmeasured) unmeasured.push_back(rewrite_category_name(kind));
  json commands = {
      {"total", tallies.commands.size()},
      {"rewritable", rewritten_count(tallies)},
      {"rewrites", rewrite_suggestions_json(tallies.commands)},
      {"estimated_savings_tokens", tallies.savings.estimated_tokens},
      {"measured_output_tokens", tallies.savings.measured_output_tokens},
      {"unmeasured_kinds", std::move(unmeasured)},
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
        {"code", code_read_count(tallies)},
        {"total_tokens", tallies.total_tokens},
        {"top_files", std::move(files)}}},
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
