#pragma once

// The parsers of the infrastructure tools' output.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/infra/infra_frame.hpp"

namespace vesk {

InfraParse parse_aws_output(std::string_view stdout_text, std::string_view stderr_text);
InfraParse parse_curl_output(std::string_view stdout_text, std::string_view stderr_text);
// The same, told what of standard output was read and not kept: the body's sizes count it.
InfraParse parse_curl_response(std::string_view stdout_text, std::string_view stderr_text,
                               const OutputGap& gap);
InfraParse parse_wget_output(std::string_view stdout_text, std::string_view stderr_text);
// The body wget wrote to standard output ("-O -", "-qO-"), shown under curl's body rule, under
// what wget's log says (a quiet run has none); its size counts what the capture did not keep.
InfraParse parse_wget_body(std::string_view stdout_text, std::string_view stderr_text,
                           const OutputGap& gap = {});

// gh: the general route and the structured and text readers of its views.
InfraParse parse_gh_output(std::string_view stdout_text, std::string_view raw_text);
InfraParse parse_gh_run_view_route(std::string_view stdout_text, std::string_view raw_text);
InfraParse parse_gh_issue_view_route(std::string_view stdout_text, std::string_view raw_text);
InfraParse parse_gh_pr_view_route(std::string_view stdout_text, std::string_view raw_text);
InfraParse parse_gh_pr_checks_route(std::string_view stdout_text, std::string_view raw_text);

std::optional<InfraResult> parse_gh_list_json(std::string_view trimmed);
std::optional<InfraResult> parse_gh_rows_text(std::string_view raw_text);
std::optional<InfraResult> parse_pr_checks_json(std::string_view trimmed);
std::optional<InfraResult> parse_pr_checks_text(std::string_view text);
std::optional<InfraResult> parse_gh_view_text(std::string_view raw_text, std::string_view operation);
std::optional<InfraResult> parse_gh_run_view_text(std::string_view raw_text);

std::optional<InfraResult> format_gh_issue_view(const nlohmann::json& value);
std::optional<InfraResult> format_gh_pr_view(const nlohmann::json& value);
std::optional<InfraResult> format_gh_run_view(const nlohmann::json& value);

}  // namespace vesk
