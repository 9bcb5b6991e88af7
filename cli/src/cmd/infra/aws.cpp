// `vesk infra aws`: the AWS CLI asked for JSON, summarised as the response's main member and
// its entries; table output read cell by cell; anything else passed through.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/infra/infra_entries.hpp"
#include "cmd/infra/infra_parsers.hpp"
#include "runner/added_flags.hpp"
#include "runner/tool_run.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

using nlohmann::json;

constexpr InfraTool AWS{"aws", "Install AWS CLI: https://aws.amazon.com/cli/"};
// Paging and request bookkeeping, not content: skipped both when choosing a response's main member
// and when listing an object's fields.
constexpr std::array<std::string_view, 3> METADATA_KEYS = {"ResponseMetadata", "NextToken",
                                                           "RequestId"};
// Tried in this order for an entry's label; the first that json_text yields wins, so an object
// with both Name and Id is labelled by its Name.
constexpr std::array<std::string_view, 5> LABEL_KEYS = {"Name", "Id", "Arn", "InstanceId",
                                                        "BucketName"};
// Caps the entries taken from a JSON array and from table cells; the summary from JSON still
// counts the array's full size.
constexpr std::size_t MAX_ITEMS = 100;

bool is_metadata(std::string_view key) { return std::ranges::find(METADATA_KEYS, key) != METADATA_KEYS.end(); }

// Strings are shown without quotes, anything else as compact JSON, e.g. 3 gives "3".
std::string value_text(const json& value) {
  return value.is_string() ? value.get<std::string>() : json_compact(value);
}

// Up to three non-metadata fields, in nlohmann::json's object order, which is by key, so a large
// object shows its alphabetically first fields.
std::vector<std::string> aws_object_items(const json& object) {
  std::vector<std::string> items;
  for (const auto& [key, value] : object.items()) {
    if (items.size() == 3) break;
    if (!is_metadata(key)) items.push_back(fmt::format("{}: {}", key, value_text(value)));
  }
  return items;
}

std::vector<InfraItem> aws_array_items(const json& array) {
  std::vector<InfraItem> items;
  std::size_t number = 0;
  for (const json& element : array) {
    if (items.size() == MAX_ITEMS) break;
    // The number counts every element, labelled or not, so "item-3" is always the third element
    // even when earlier ones took a Name.
    ++number;
    std::string label = fmt::format("item-{}", number);
    if (element.is_object()) {
      for (std::string_view key : LABEL_KEYS) {
        if (auto text = json_text(element, key)) {
          label = std::string(*text);
          break;
        }
      }
    }
    std::string value;
    if (element.is_object()) value = fmt::format("{}", fmt::join(aws_object_items(element), ", "));
    else value = value_text(element);
    items.push_back({std::move(label), std::move(value)});
  }
  return items;
}

// Only text opening with { or [ and within INFRA_JSON_LIMIT is parsed. An object is decided by its
// first non-metadata member in key order: an array member becomes its entries, any other value one
// entry. An object holding only metadata gives nothing, so the caller falls back to reading a
// table.
std::optional<InfraResult> aws_from_json(std::string_view trimmed) {
  if (trimmed.empty() || (trimmed.front() != '{' && trimmed.front() != '[') ||
      trimmed.size() > INFRA_JSON_LIMIT)
    return std::nullopt;
  auto response = parse_bounded_json(trimmed);
  if (!response) return std::nullopt;
  if (response->is_array()) {
    return build_infra_result("aws", "result", count_items(response->size()),
                              aws_array_items(*response));
  }
  if (!response->is_object()) return std::nullopt;
  for (const auto& [key, value] : response->items()) {
    if (is_metadata(key)) continue;
    if (value.is_array())
      return build_infra_result("aws", key, count_items(value.size()), aws_array_items(value));
    return build_infra_result("aws", key, count_items(1), {{key, value_text(value)}});
  }
  return std::nullopt;
}

// Every cell of AWS table output, nested tables included: the texts between "|" marks, at
// least three characters long, each once.
std::vector<InfraItem> aws_table_cells(std::string_view text) {
  std::vector<InfraItem> items;
  std::unordered_set<std::string_view> seen;
  for (std::string_view line : split_lines(text)) {
    std::string_view row = trim_white_space(line);
    if (!row.starts_with('|')) continue;
    while (!row.empty()) {
      std::size_t bar = row.find('|');
      std::string_view cell = trim_white_space(row.substr(0, bar));
      // With no bar left the rest is the row's last cell and the row empties, ending the loop; for
      // "| ab | xyz |" the cells are "", "ab", "xyz" and "".
      row = bar == std::string_view::npos ? std::string_view() : row.substr(bar + 1);
      bool rule = std::ranges::all_of(cell, [](char c) { return c == '-' || c == '+'; });
      bool long_enough = first_chars(cell, 2).size() < cell.size();  // three characters or more
      // `seen` holds views into `text`, which lives through the whole call; a value repeated
      // across rows or nested tables is kept once.
      if (!long_enough || rule || seen.contains(cell)) continue;
      if (items.size() == MAX_ITEMS) return items;
      seen.insert(cell);
      items.push_back({fmt::format("item-{}", items.size() + 1), std::string(cell)});
    }
  }
  return items;
}

}  // namespace

// JSON on stdout alone is tried first; otherwise both streams are joined and read as a table, and
// a text with no cells passes through unchanged.
InfraParse parse_aws_output(std::string_view stdout_text, std::string_view stderr_text) {
  if (auto result = aws_from_json(trim_white_space(stdout_text))) return InfraParse::full(std::move(*result));
  std::string text = join_tool_streams(stdout_text, stderr_text);
  std::vector<InfraItem> cells = aws_table_cells(text);
  if (cells.empty()) return InfraParse::passthrough(std::move(text));
  std::string summary = count_items(cells.size());
  return InfraParse::degraded(build_infra_result("aws", "result", summary, std::move(cells)),
                              {"aws: JSON parse failed, using regex"});
}

Result<int> run_aws(ToolArgs args, const ToolFlags& flags) {
  std::vector<std::string> final_args(args.begin(), args.end());
  // aws reads its global options before the service name too, where no option takes them.
  bool has_output = std::ranges::any_of(args, [](std::string_view word) {
    // Matches "--output" and "--output=…" but not "--outputs"; the size check keeps word[8] in
    // range.
    return word == "--output" || (word.size() > 8 && word.starts_with("--output") && word[8] == '=');
  });
  bool s3 = !args.empty() && args.front() == "s3";
  if (!has_output && !s3) final_args = with_flags_after(args, 0, {"--output", "json"});
  return run_infra_tool(AWS, std::move(final_args), args.empty(), flags, parse_aws_output);
}

}  // namespace vesk
