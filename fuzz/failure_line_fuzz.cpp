// The failure line of every tool's report on arbitrary text, and the report under its verdict
// line: a line of the text or none, a text never longer than the report and the verdict line,
// a status the shell can give, never a crash. The first byte picks the tool.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/failure_line.hpp"

namespace {

constexpr std::array<std::string_view, 11> TOOLS = {"npm", "pnpm", "pip", "curl", "wget", "rg",
                                                      "grep", "ls", "find", "tree", "cargo"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view tool = TOOLS[data[0] % TOOLS.size()];
  auto line = vesk::tool_failure_line(tool, text);
  if (!line) return 0;
  if (line->data() < text.data() || line->data() + line->size() > text.data() + text.size()) std::abort();
  int status = vesk::tool_failure_status(tool, *line);
  if (status < 1 || status > 255) std::abort();
  std::string head = vesk::failure_verdict_head("pkg");
  std::string first = vesk::failure_verdict_first(std::string(text), text, *line, head);
  // The verdict line and a final line end at most are added.
  if (first.size() > text.size() + head.size() + line->size() + 2) std::abort();
  return 0;
}
