// The package and infrastructure parsers on arbitrary output: a result, never a crash or a
// deep recursion. The first byte picks the parser; the rest is standard output, and standard
// error after the first "\x01" when there is one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/infra/infra_parsers.hpp"
#include "cmd/pkg/pkg_parsers.hpp"
#include "runner/tool_run.hpp"
#include "util/utf8.hpp"

namespace {

constexpr std::array<vesk::PkgParser, 11> PKG_PARSERS = {
    vesk::parse_npm_install,  vesk::parse_npm_audit,   vesk::parse_npm_outdated,
    vesk::parse_npm_ls,       vesk::parse_pnpm_install, vesk::parse_pnpm_audit,
    vesk::parse_pnpm_outdated, vesk::parse_pip_install, vesk::parse_pip_check,
    vesk::parse_pip_list,     vesk::parse_cargo_audit,
};

using InfraRoute = vesk::InfraParse (*)(std::string_view, std::string_view);

constexpr std::array<InfraRoute, 8> INFRA_PARSERS = {
    vesk::parse_aws_output,          vesk::parse_curl_output,
    vesk::parse_wget_output,         vesk::parse_gh_output,
    vesk::parse_gh_run_view_route,   vesk::parse_gh_issue_view_route,
    vesk::parse_gh_pr_view_route,    vesk::parse_gh_pr_checks_route,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!vesk::is_valid_utf8(input)) return 0;
  std::size_t split = input.find('\x01');
  std::string_view out = input.substr(0, split);
  std::string_view err = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  std::size_t choice = data[0] % (PKG_PARSERS.size() + INFRA_PARSERS.size());
  if (choice < PKG_PARSERS.size()) {
    (void)PKG_PARSERS[choice](out, vesk::join_tool_streams(out, err)).text();
  } else {
    (void)INFRA_PARSERS[choice - PKG_PARSERS.size()](out, err).text();
  }
  (void)vesk::cvss_severity(out);
  return 0;
}
