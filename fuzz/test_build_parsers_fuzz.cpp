// The test-runner and build-tool parsers over any text; the first byte picks the parser.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cmd/build/build_parsers.hpp"
#include "cmd/test/test_parsers.hpp"
#include "util/utf8.hpp"

// Fuzz entry for the test and build parsers: the first byte chooses the parser and its flags, and
// the rest is valid UTF-8 text cut at its first "\x1f" into two streams.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Every parser reads text that the runner already made valid UTF-8.
  if (!vesk::is_valid_utf8(text)) return 0;
  // With no "\x1f", first is the whole text and second is empty.
  std::size_t split = text.find('\x1f');
  std::string_view first = split == std::string_view::npos ? text : text.substr(0, split);
  std::string_view second = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
  std::optional<int> exit_code = (data[0] & 0x40) ? std::optional<int>(data[0] & 3) : std::nullopt;
  // Only the low three bits pick the case, so bits 0x20, 0x40 and 0x80 vary freely; e.g. 0xC6
  // gives case 6 with exit code 2 and the flag set.
  switch (data[0] % 8) {
    case 0: (void)vesk::parse_cargo_test_output(first, second, vesk::CargoReporter::Libtest); break;
    case 1: (void)vesk::parse_cargo_test_output(first, second, vesk::CargoReporter::Nextest); break;
    case 2:
      // The piped report reads the whole text, separator included.
      if (data[0] & 0x20) {
        (void)vesk::parse_piped_go_test_report(text, "/project");
      } else {
        (void)vesk::parse_go_test_output(first, second, data[0] & 0x80, "/project");
      }
      break;
    case 3: (void)vesk::parse_pytest_output(text); break;
    case 4:
      // A result is built only when the JSON parses.
      if (auto report = vesk::parse_vitest_json(text)) (void)vesk::vitest_report_result(*report, "/project");
      break;
    case 5: (void)vesk::parse_vitest_summary(text); break;
    case 6: (void)vesk::parse_cargo_build_output({first, second, exit_code, (data[0] & 0x80) != 0}); break;
    default: (void)vesk::parse_tsc_output({first, second, exit_code}); break;
  }
  return 0;
}
