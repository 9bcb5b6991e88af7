// Every rebuild of a tool's plain text from its machine output: the first byte picks the
// rebuild; the rest is standard output, then after a NUL byte standard error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/file/rg_plain.hpp"
#include "cmd/lint/eslint_plain.hpp"
#include "cmd/lint/lint_plain.hpp"
#include "cmd/test/cargo_plain.hpp"
#include "cmd/test/go_test_plain.hpp"
#include "cmd/test/vitest_plain.hpp"
#include "util/utf8.hpp"

namespace {

using Rebuild = std::string (*)(std::string_view, std::string_view);

std::string rg_numbered(std::string_view out, std::string_view err) {
  static const vesk::RgPlainForm form = vesk::rg_plain_form(std::vector<std::string>{"-n", "x", "a"});
  return vesk::rg_plain_text(form, out, err);
}
std::string ruff_here(std::string_view out, std::string_view err) {
  return vesk::ruff_plain_text("/p", out, err);
}
// The sources it reads are below a directory that does not exist.
std::string oxlint_nowhere(std::string_view out, std::string_view err) {
  return vesk::oxlint_plain_text("/nonexistent-vesk-fuzz", out, err);
}

std::string vitest_nowhere(std::string_view out, std::string_view err) {
  return vesk::vitest_plain_text("/nonexistent-vesk-fuzz", out, err);
}

constexpr std::array<Rebuild, 10> REBUILDS = {
    rg_numbered,          vesk::go_test_plain_text, vesk::cargo_plain_text,
    vesk::eslint_plain_text, vesk::mypy_plain_text, ruff_here,
    vesk::golangci_plain_text, oxlint_nowhere,     vesk::jest_plain_text,
    vitest_nowhere};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Rebuild rebuild = REBUILDS[data[0] % REBUILDS.size()];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!vesk::is_valid_utf8(rest)) return 0;
  std::size_t split = rest.find('\0');
  std::string_view out = rest.substr(0, split);
  std::string_view err = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
  (void)rebuild(out, err);
  return 0;
}
