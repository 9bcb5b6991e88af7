// Hook payloads from agents: the first byte picks the agent, the rest is the JSON input.
// Extraction and the reply never crash, whatever the nesting or the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/hook/agent_hook.hpp"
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
  std::optional<std::string> command = vesk::extract_hook_command(agent, *payload);
  if (!command) return 0;
  vesk::LineRewrite rewrite = vesk::rewrite_line(*command);
  if (rewrite.kind == vesk::RewriteKind::Rewritten) {
    (void)vesk::format_hook_response(agent, rewrite.text, vesk::LineCoverage::SomeCommandUnchanged);
  }
  return 0;
}
