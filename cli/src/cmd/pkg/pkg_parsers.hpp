#pragma once

// The parsers of the package tools' output, each from the ANSI-free standard output and the
// run's text (standard output, plus "\n" and standard error when that is not empty).

#include <optional>
#include <string_view>

#include "cmd/pkg/pkg_frame.hpp"

namespace vesk {

PkgParse parse_npm_install(std::string_view stdout_text, std::string_view run_text);
PkgParse parse_npm_audit(std::string_view stdout_text, std::string_view run_text);
PkgParse parse_npm_outdated(std::string_view stdout_text, std::string_view run_text);
PkgParse parse_npm_ls(std::string_view stdout_text, std::string_view run_text);

PkgParse parse_pnpm_install(std::string_view stdout_text, std::string_view run_text);
PkgParse parse_pnpm_audit(std::string_view stdout_text, std::string_view run_text);
PkgParse parse_pnpm_outdated(std::string_view stdout_text, std::string_view run_text);

PkgParse parse_pip_install(std::string_view stdout_text, std::string_view run_text);
PkgParse parse_pip_check(std::string_view stdout_text, std::string_view run_text);
PkgParse parse_pip_list(std::string_view stdout_text, std::string_view run_text);

PkgParse parse_cargo_audit(std::string_view stdout_text, std::string_view run_text);

// The severity word of a CVSS 3.x vector ("critical", "high", "medium", "low", "none"), or
// none when the vector is not one.
std::optional<std::string_view> cvss_severity(std::string_view vector);

}  // namespace vesk
