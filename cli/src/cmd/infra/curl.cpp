// `vesk infra curl`: the status from curl's verbose log, the shape of a JSON body or a short
// preview of any other body. Binary and very large bodies are described, never printed.
#include <re2/re2.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/infra/infra_entries.hpp"
#include "cmd/infra/infra_parsers.hpp"
#include "runner/tool_run.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

using nlohmann::json;

constexpr InfraTool CURL{"curl", "Install curl: https://curl.se/"};
constexpr std::size_t MAX_KEYS = 20;
constexpr std::size_t MAX_ARRAY = 100;
constexpr std::size_t PREVIEW_LINES = 3;
constexpr std::size_t PREVIEW_CHARS = 200;
// A body that no tier summarises is shown raw only up to this size.
constexpr std::size_t RAW_BODY_LIMIT = 16384;

const RE2& status_line() {
  static const RE2 pattern(R"(^< HTTP/[\d.]+ (\d{3})\s*(.*))");
  return pattern;
}

bool is_verbose_line(std::string_view line) {
  return !line.empty() && std::string_view("*><{} ").find(line.front()) != std::string_view::npos;
}

// A body that is not text: a NUL, a control character other than the usual white space, or
// bytes that were not UTF-8 (replaced by U+FFFD on capture).
bool is_binary(std::string_view body) {
  return std::ranges::any_of(body, [](char c) {
           auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v';
         }) ||
         body.find("\xEF\xBF\xBD") != std::string_view::npos;
}

std::vector<std::string_view> filter_curl_body_lines(std::string_view text) {
  std::vector<std::string_view> kept;
  for (std::string_view line : split_lines(text)) {
    if (kept.size() == PREVIEW_LINES) break;
    if (!line.empty() && !is_verbose_line(line)) kept.push_back(line);
  }
  return kept;
}

// A value shown in an item, cut to the preview's size so one long field cannot flood the output.
std::string capped(std::string text) {
  std::string_view cut = first_chars(text, PREVIEW_CHARS);
  if (cut.size() == text.size()) return text;
  return fmt::format("{}...", cut);
}

std::optional<InfraResult> curl_from_json(std::string_view body, const std::optional<std::string>& status) {
  std::string_view trimmed = trim_white_space(body);
  if (trimmed.empty() || trimmed.size() > INFRA_JSON_LIMIT) return std::nullopt;
  auto value = parse_bounded_json(trimmed);
  if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
  std::vector<InfraItem> items;
  if (status) items.push_back({"status", *status});
  std::size_t n = value->size();
  std::string summary;
  if (value->is_object()) {
    for (const auto& [key, member] : value->items()) {
      if (items.size() == MAX_KEYS + (status ? 1 : 0)) break;
      items.push_back({key, capped(member.is_string() ? member.get<std::string>() : json_compact(member))});
    }
    if (n > MAX_KEYS) items.push_back({"truncated", fmt::format("showing {} of {} keys", MAX_KEYS, n)});
    summary = fmt::format("object with {} key{}", n, n == 1 ? "" : "s");
  } else {
    items.push_back({"count", std::to_string(n)});
    if (n > MAX_ARRAY) items.push_back({"truncated", fmt::format("output capped at {} items", MAX_ARRAY)});
    summary = fmt::format("array with {} element{}", n, n == 1 ? "" : "s");
  }
  return build_infra_result("curl", "response", std::move(summary), std::move(items));
}

}  // namespace

InfraParse parse_curl_output(std::string_view stdout_text, std::string_view stderr_text) {
  std::optional<std::string> status;
  for (std::string_view line : split_lines(stderr_text)) {
    re2::StringPiece code, reason;
    if (RE2::PartialMatch(line, status_line(), &code, &reason)) {
      std::string_view why = trim_white_space(reason);
      status = why.empty() ? std::string(code) : fmt::format("{} {}", std::string_view(code), why);
      break;
    }
  }
  if (auto result = curl_from_json(stdout_text, status)) return InfraParse::full(std::move(*result));

  std::string text = join_tool_streams(stdout_text, stderr_text);
  std::vector<InfraItem> items;
  for (std::string_view line : split_lines(text)) {
    re2::StringPiece code, reason;
    if (RE2::PartialMatch(line, status_line(), &code, &reason))
      items.push_back({"status", fmt::format("{} {}", std::string_view(code), trim_white_space(reason))});
  }
  bool binary = is_binary(stdout_text);
  if (binary) items.push_back({"body", "binary (not shown)"});
  // The preview never shows a binary body: only curl's own messages then.
  std::vector<std::string_view> body_lines = filter_curl_body_lines(binary ? stderr_text : text);
  if (!body_lines.empty()) {
    std::string joined = fmt::format("{}", fmt::join(body_lines, " "));
    items.push_back({"body_preview", std::string(first_chars(joined, PREVIEW_CHARS))});
  }
  if (items.empty() && text.size() > RAW_BODY_LIMIT) {
    items.push_back({"body", fmt::format("{} bytes, {} lines (not shown)", stdout_text.size(),
                                         count_lines(stdout_text))});
  }
  if (items.empty()) return InfraParse::passthrough(std::move(text));
  auto first_status = std::ranges::find(items, std::string_view("status"), &InfraItem::label);
  std::string summary = first_status != items.end() ? first_status->value : "response received";
  return InfraParse::degraded(build_infra_result("curl", "response", std::move(summary), std::move(items)),
                              {"curl: structured parse failed, using regex"});
}

Result<int> run_curl(ToolArgs args, const ToolFlags& flags) {
  return run_infra_tool(CURL, std::vector<std::string>(args.begin(), args.end()), args.empty(),
                        flags, parse_curl_output);
}

}  // namespace vesk
