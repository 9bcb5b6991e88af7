// `vesk agents`: the status of each coding agent, as text or JSON.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "secrets/secret_mask.hpp"
#include "cmd/agents/agent_status.hpp"
#include "cmd/dispatch/dispatcher.hpp"
#include "cmd/dispatch/handlers.hpp"
#include "output/colour.hpp"
#include "util/program_on_path.hpp"
#include "util/usage_error.hpp"

namespace vesk {
using nlohmann::json;

namespace {

// Printed as is for -h or --help.
constexpr std::string_view HELP =
    "vesk agents\n"
    "\n"
    "  Display detected AI agents and their integration status\n"
    "\n"
    "Usage: vesk agents [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  --json    Output as JSON\n"
    "  --help    Print this help message\n";

// The version read from the script is passed through mask_secrets before it is shown.
std::string hook_text(const HookStatus& hook) {
  switch (hook.state) {
    case HookStatus::State::Installed:
      return fmt::format("installed (integrity: {}{})", hook.integrity,
                         hook.version ? fmt::format(", v{}", mask_secrets(*hook.version)) : "");
    case HookStatus::State::NotInstalled: return "not installed";
    case HookStatus::State::NotSupported: return fmt::format("not supported ({})", hook.note);
  }
  // Reached only for a value outside the enum.
  return {};
}

void print_text(const std::vector<AgentStatus>& statuses) {
  fmt::print("Detected agents:\n");
  for (const AgentStatus& status : statuses) {
    std::string_view name = agent_display_name(status.kind);
    fmt::print("\n");
    // Detail lines line up under the text after the name: two spaces, the name, three spaces; for
    // "Codex" that is 10 spaces.
    std::string indent(2 + name.size() + 3, ' ');
    auto print_guidance = [&] {
      for (const GuidanceInfo& guidance : status.guidance) {
        fmt::print("{}guidance: {} ({})\n", indent, guidance.path, guidance.current ? "current" : "outdated, run `vesk init`");
      }
    };
    if (!status.detected) {
      // Guidance written for an agent not seen here is still there, and still read.
      fmt::print("  {}   not detected\n", name);
      print_guidance();
      continue;
    }
    // Only a detected agent shows sessions, hooks, rewrites, policy and rules.
    fmt::print("  {}   detected\n", name);
    if (status.sessions) {
      fmt::print("{}sessions: {} ({})\n", indent, status.sessions->path, status.sessions->detail);
    }
    fmt::print("{}hooks: {}\n", indent, hook_text(status.hook));
    fmt::print("{}rewrites: {}{}\n", indent, reach_words(status.rewrites.reach),
               status.rewrites.why.empty() ? "" : fmt::format(" ({})", status.rewrites.why));
    if (status.policy) {
      const PolicyInfo& policy = *status.policy;
      // loadable is set only for a present file, so value_or covers an absent value only.
      fmt::print("{}policy: {} ({})\n", indent, policy.path,
                 !policy.present ? "missing"
                                 : fmt::format("present, {}, {}", policy.unchanged ? "unchanged" : "changed",
                                               policy.loadable.value_or(false) ? "loadable" : "not loadable by Gemini CLI"));
    }
    // With no guidance the "none" line stands alone, since print_guidance then prints nothing.
    if (status.guidance.empty()) fmt::print("{}guidance: none\n", indent);
    print_guidance();
    if (status.rules) {
      fmt::print("{}rules: {} ({})\n", indent, status.rules->path,
                 status.rules->exists ? "found" : "not found");
    }
  }
}

// The JSON hook object carries status plus integrity and masked version when installed, or the
// note when not supported.
json hook_json(const HookStatus& hook) {
  switch (hook.state) {
    case HookStatus::State::Installed:
      return json{{"status", "installed"},
                  {"integrity", hook.integrity},
                  {"version", hook.version ? json(mask_secrets(*hook.version)) : json(nullptr)}};
    case HookStatus::State::NotInstalled: return json{{"status", "not_installed"}};
    case HookStatus::State::NotSupported:
      return json{{"status", "not_supported"}, {"note", hook.note}};
  }
  return nullptr;
}

// Absent sessions, rules and policy become JSON null, so every agent object has the same keys.
void print_json(const std::vector<AgentStatus>& statuses) {
  json agents = json::array();
  for (const AgentStatus& status : statuses) {
    json sessions = nullptr;
    if (status.sessions) sessions = {{"detail", status.sessions->detail}, {"path", status.sessions->path}};
    json rules = nullptr;
    if (status.rules) rules = {{"exists", status.rules->exists}, {"path", status.rules->path}};
    json guidance = json::array();
    for (const GuidanceInfo& file : status.guidance) guidance.push_back({{"current", file.current}, {"path", file.path}});
    json policy = nullptr;
    if (status.policy) {
      policy = {{"loadable", status.policy->loadable ? json(*status.policy->loadable) : json(nullptr)},
                {"path", status.policy->path},
                {"present", status.policy->present},
                {"unchanged", status.policy->unchanged}};
    }
    agents.push_back({{"cli_name", agent_cli_name(status.kind)},
                      {"detected", status.detected},
                      {"guidance", guidance},
                      {"hook", hook_json(status.hook)},
                      {"name", agent_display_name(status.kind)},
                      {"policy", policy},
                      {"rewrites", {{"what", reach_key(status.rewrites.reach)}, {"why", status.rewrites.why}}},
                      {"rules", rules},
                      {"sessions", sessions}});
  }
  // The replace error handler substitutes invalid UTF-8, such as odd bytes in a path, instead of
  // throwing while dumping.
  fmt::print("{}\n", terminal_json(json{{"agents", agents}, {"vesk_on_path", program_on_path("vesk")}}
                                       .dump(2, ' ', false, json::error_handler_t::replace)));
}

}  // namespace

// Arguments are read left to right; the first help flag or unknown flag ends the loop, so an
// unknown flag before --help is reported as an error.
Result<int> run_agents(SubcommandArgs args) {
  bool as_json = false;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      fmt::print("{}", HELP);
      return 0;
    }
    if (arg == "--json") {
      as_json = true;
    } else if (!is_global_switch(arg)) {
      // The argument is sanitized before being echoed in the error.
      return report_usage_error(Error(fmt::format(
          "unknown flag: '{}' (see 'vesk agents --help')", sanitize_for_display(arg))), "agents");
    }
  }
  auto statuses = collect_agent_statuses();
  if (as_json) {
    print_json(statuses);
  } else {
    // The PATH warning appears in text mode only; JSON reports the same lookup as vesk_on_path.
    print_text(statuses);
    // The hooks of projects and the guidance run `vesk` by name.
    if (!program_on_path("vesk")) fmt::print("\nwarning: `vesk` is not on your PATH: hooks and guidance that run it by name fail\n");
  }
  return 0;
}

}  // namespace vesk
