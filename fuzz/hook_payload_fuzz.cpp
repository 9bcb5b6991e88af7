// Hook payloads from agents: the first byte picks the agent, the rest is the JSON input.
// Extraction and the reply never crash, whatever the nesting or the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/hook/agent_hook.hpp"
#include "cmd/hook/permission_rules.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "util/bounded_json.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto agent = static_cast<vesk::AgentKind>(data[0] % vesk::ALL_AGENT_KINDS.size());
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!vesk::is_valid_utf8(text)) return 0;
  std::optional<nlohmann::json> payload = vesk::parse_bounded_json(text);
  if (!payload) return 0;
  std::optional<vesk::HookCall> call = vesk::read_hook_call(agent, *payload);
  if (!call) return 0;
  (void)vesk::judge_line(vesk::ShellPermissionRules{.deny = {"curl:*"}, .ask = {}, .allow = {"git *"}},
                         call->command);
  vesk::LineRewrite rewrite = vesk::rewrite_line(call->command);
  if (rewrite.kind != vesk::RewriteKind::Rewritten) return 0;
  for (auto decision : {vesk::HookDecision::Allow, vesk::HookDecision::None}) {
    (void)vesk::format_hook_response(agent, *call, rewrite.text, decision);
  }
  return 0;
}
