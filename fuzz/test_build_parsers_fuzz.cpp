// The test-runner and build-tool parsers over any text; the first byte picks the parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/test/test_parsers.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Every parser reads text that the runner already made valid UTF-8.
  if (!vesk::is_valid_utf8(text)) return 0;
  std::size_t split = text.find('\x1f');
  std::string_view first = split == std::string_view::npos ? text : text.substr(0, split);
  std::string_view second = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
  switch (data[0] % 7) {
    case 0: (void)vesk::parse_cargo_test_output(first, second, vesk::CargoReporter::Libtest); break;
    case 1: (void)vesk::parse_cargo_test_output(first, second, vesk::CargoReporter::Nextest); break;
    case 2: (void)vesk::parse_go_test_output(first, second, data[0] & 0x80); break;
    case 3: (void)vesk::parse_pytest_output(text); break;
    case 4:
      if (auto report = vesk::parse_vitest_json(text)) (void)vesk::vitest_report_result(*report);
      break;
    case 5: (void)vesk::parse_vitest_summary(text); break;
    default: break;
  }
  return 0;
}
