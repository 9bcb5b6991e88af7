#include "cmd/dispatch/arm_frame.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/dispatch/dispatcher.hpp"

namespace vesk {

std::variant<ArmUsage, ArmTool> read_arm_args(SubcommandArgs args, JsonFlag json,
                                              bool analytics_enabled) {
  ToolFlags flags{.show_stats = false, .json = false, .analytics_enabled = analytics_enabled};
  std::vector<std::string> kept;
  std::tie(kept, flags.show_stats) = extract_show_stats_flag(args);
  if (json == JsonFlag::Removed) std::tie(kept, flags.json) = extract_json_flag(kept);
  if (kept.empty() || kept.front() == "-h" || kept.front() == "--help") return ArmUsage{};
  ArmTool tool{.word = std::move(kept.front()), .args = {}, .flags = flags};
  tool.args.assign(std::make_move_iterator(kept.begin() + 1), std::make_move_iterator(kept.end()));
  return tool;
}

std::string unknown_tool_lines(std::string_view arm, std::string_view noun, std::string_view word,
                               std::span<const std::string_view> known) {
  return fmt::format(
      "vesk {}: unknown {} '{}'\nAvailable {}s: {}\nRun 'vesk {} --help' for usage information\n",
      arm, noun, sanitize_for_display(word), noun, fmt::join(known, ", "), arm);
}

}  // namespace vesk
