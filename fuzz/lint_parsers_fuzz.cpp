// Every linter's output parser: the first byte picks the parser, the second the exit status
// (255: ended by a signal); the rest is standard output, then after a NUL byte standard error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cmd/lint/lint_parsers.hpp"
#include "output/json_forms.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto& parser = vesk::LINT_PARSERS[data[0] % vesk::LINT_PARSERS.size()];
  std::optional<int> exit_code;
  if (data[1] != 255) exit_code = data[1] % 4;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  // Tool output reaches the parsers as UTF-8: the runner and the stdin reader see to it.
  if (!vesk::is_valid_utf8(rest)) return 0;
  std::size_t split = rest.find('\0');
  std::string_view out = rest.substr(0, split);
  std::string_view err = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  auto result = vesk::read_lint_output(parser.parse, out, err, exit_code);
  (void)vesk::lint_result_json(result);
  return 0;
}
