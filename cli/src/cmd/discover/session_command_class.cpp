/*
 * Decides whether discover treats a shell command as one the hook rewrites, passing over blank
 * lines and vesk's own commands.
 */
#include "cmd/discover/session_command_class.hpp"

#include "cmd/hook/hook_line.hpp"
#include "util/white_space.hpp"

namespace vesk {

bool is_vesk_command(std::string_view command) { return command.starts_with("vesk "); }

std::optional<HookRewrite> hook_rewrite_of(std::string_view command) {
  std::string_view line = trim_white_space(command);
  if (line.empty() || is_vesk_command(line)) return std::nullopt;
  // The same decision the hook makes on the agent's command.
  LineRewrite rewrite = rewrite_for_hook(command);
  if (rewrite.kind != RewriteKind::Rewritten) return std::nullopt;
  return HookRewrite{.line = std::move(rewrite.text), .category = rewrite.category,
                     .every_segment_rewritten = rewrite.every_segment_rewritten};
}

}  // namespace vesk
