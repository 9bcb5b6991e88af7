/*
 * Rebuilds ESLint's default stylish text from its JSON report. eslint_plain_text parses standard
 * output and passes it to stylish_of, which walks each file record. row_of turns each message
 * object into a Row, and table_of lays a file's rows out as an aligned table. The per-file error,
 * warning and fixable counts are summed into the closing summary. A file record that is not an
 * object, or has no messages array, makes stylish_of give up, and the raw output is kept. Column
 * widths are counted in code points rather than bytes.
 */
#include "cmd/lint/eslint_plain.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

using Row = std::array<std::string, 6>;  // "", line, column, severity, message, rule

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", two bytes long,
// counts as 1.
std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Gives an empty string when the key is missing or not a string.
std::string text_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Accepts only unsigned integers; a missing, negative or non-integer value reads as 0.
std::uint64_t count_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// 1 gives "1 error"; 0 and 2 give "0 errors" and "2 errors".
std::string plural(std::uint64_t count, std::string_view word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

// Row slot 0 is never printed; table_of writes its own two-blank indent. A fatal message, such as
// a parse failure, is shown as an error whatever its severity.
Row row_of(const nlohmann::json& message) {
  std::string text = text_member(message, "message");
  // stylish drops a closing period that follows a word
  if (text.size() >= 2 && text.back() == '.' && text[text.size() - 2] != ' ') text.pop_back();
  bool fatal = message.value("fatal", false);
  bool error = fatal || count_member(message, "severity") == 2;
  return {"", std::to_string(count_member(message, "line")),
          std::to_string(count_member(message, "column")), error ? "error" : "warning",
          std::move(text), text_member(message, "ruleId")};
}

// width must be at least the text's code-point count. table_of ensures this by taking each width
// as the maximum over the same rows.
std::string padded_right(const std::string& text, std::size_t width) {
  return text + std::string(width - code_points(text), ' ');
}

// The table as stylish lays it out: columns two blanks apart with the line number right-aligned
// and joined to the column by ":", trailing blanks cut.
std::string table_of(const std::vector<Row>& rows) {
  std::array<std::size_t, 6> widths{};
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], code_points(row[i]));
  }
  std::string table;
  for (const Row& row : rows) {
    // The line number is right-aligned to the widest one. For rows (3,10) and (12,1), widths 2 and
    // 2 give "   3:10  error…" and "  12:1   error…". Padding row[1] by its byte size is exact
    // because it holds only digits.
    std::string line = fmt::format("  {}{}:{}  {}  {}  {}", std::string(widths[1] - row[1].size(), ' '),
                                   row[1], padded_right(row[2], widths[2]), padded_right(row[3], widths[3]),
                                   padded_right(row[4], widths[4]), row[5]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    table += line;
    table += '\n';
  }
  return table;
}

// Returns nullopt for anything not shaped like a report, so the caller keeps the raw text. Returns
// an empty string when the summed errorCount and warningCount are zero. Files with no messages
// print nothing, but their counts still add up. The totals come from the per-file count fields,
// not from the number of rows.
std::optional<std::string> stylish_of(const nlohmann::json& report) {
  if (!report.is_array()) return std::nullopt;
  std::string out;
  std::uint64_t errors = 0, warnings = 0, fixable_errors = 0, fixable_warnings = 0;
  for (const nlohmann::json& file : report) {
    if (!file.is_object()) return std::nullopt;
    auto messages = file.find("messages");
    if (messages == file.end() || !messages->is_array()) return std::nullopt;
    errors += count_member(file, "errorCount");
    warnings += count_member(file, "warningCount");
    fixable_errors += count_member(file, "fixableErrorCount");
    fixable_warnings += count_member(file, "fixableWarningCount");
    if (messages->empty()) continue;
    std::vector<Row> rows;
    for (const nlohmann::json& message : *messages) {
      if (message.is_object()) rows.push_back(row_of(message));
    }
    // Each file block opens with a blank line, then the path, then its table.
    out += fmt::format("\n{}\n{}", text_member(file, "filePath"), table_of(rows));
  }
  std::uint64_t total = errors + warnings;
  if (total == 0) return std::string();
  out += fmt::format("\n\u2716 {} ({}, {})\n", plural(total, "problem"), plural(errors, "error"),
                     plural(warnings, "warning"));
  // The fixable line appears only when at least one error or warning is fixable.
  if (fixable_errors + fixable_warnings > 0) {
    out += fmt::format("  {} and {} potentially fixable with the `--fix` option.\n",
                       plural(fixable_errors, "error"), plural(fixable_warnings, "warning"));
  }
  return out;
}

}  // namespace

// Output that does not parse as JSON, or is not a report, is kept verbatim; standard error is
// appended by join_tool_streams.
std::string eslint_plain_text(std::string_view stdout_text, std::string_view stderr_text) {
  std::string out(stdout_text);
  if (auto report = parse_bounded_json(trim_white_space(stdout_text))) {
    if (auto stylish = stylish_of(*report)) out = std::move(*stylish);
  }
  return join_tool_streams(out, stderr_text);
}

}  // namespace vesk
