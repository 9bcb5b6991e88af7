/*
 * Rebuilds a plain-text report, laid out like each tool's usual text, from the structured report
 * vesk asked the tool for. mypy's report is read as JSON per line, ruff's as one array,
 * golangci-lint's as its first JSON line, and oxlint's as one object. A report that does not parse
 * leaves both streams joined unchanged. Each rebuild appends standard error after its text through
 * finish. oxlint's rebuild also reads the quoted source files under `base`: each file is read at
 * most once, and files over 4 MiB are skipped.
 */
#include "cmd/lint/lint_plain.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

// Files a rebuild reads for source lines: larger ones are left out.
constexpr std::uintmax_t MAX_SOURCE_BYTES = 4 * 1024 * 1024;
// oxlint quotes no line this long: it says the file is too long to fit on the screen, once.
constexpr std::size_t OXLINT_SCREEN_LINE_BYTES = 1195;

// Missing key, non-object or non-string value: an empty string, so an absent field prints as
// nothing.
std::string text_of(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only values nlohmann::json holds as unsigned integers count. A negative, fractional or quoted
// number reads as 0.
std::uint64_t count_of(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// Returns a reference to a static null, so lookups can be chained (member_of(member_of(…)))
// without null checks.
const nlohmann::json& member_of(const nlohmann::json& object, const char* key) {
  static const nlohmann::json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(key);
  return it != object.end() ? *it : null_value;
}

// Example: 1 gives "1 file", 0 gives "0 files".
std::string plural(std::uint64_t count, std::string_view word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

std::string finish(std::string out, std::string_view stderr_text) {
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return join_tool_streams(out, stderr_text);
}

// The lines oxlint would quote for a label on `line` (it and the next) are short enough.
bool fits_on_screen(const std::vector<std::string>& lines, std::uint64_t line) {
  for (std::uint64_t n = line; n >= 1 && n <= lines.size() && n <= line + 1; ++n) {
    if (lines[n - 1].size() >= OXLINT_SCREEN_LINE_BYTES) return false;
  }
  return true;
}

std::string relative_to(std::string_view base, std::string path) {
  // Strips `base` and its '/' only at a path boundary. Base "/a/b" turns "/a/b/c.py" into "c.py",
  // while "/a/bc/d.py" and "/a/b" itself stay whole.
  if (base.empty() || !path.starts_with(base)) return path;
  std::string_view rest = std::string_view(path).substr(base.size());
  if (!rest.starts_with('/')) return path;
  return std::string(rest.substr(1));
}

}  // namespace

std::optional<std::vector<std::string>> source_file_lines(const std::filesystem::path& path) {
  std::error_code error;
  // A size error (missing file, no regular file) or more than 4 MiB gives nullopt before any read.
  // The contents are read in binary.
  auto size = std::filesystem::file_size(path, error);
  if (error || size > MAX_SOURCE_BYTES) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(line);
  return lines;
}


std::string working_directory_text() {
  std::error_code error;
  auto dir = std::filesystem::current_path(error);
  // Empty on failure, and relative_to then returns every path unchanged.
  return error ? std::string() : dir.string();
}

std::string mypy_plain_text(std::string_view stdout_text, std::string_view stderr_text) {
  std::string out;
  for (std::string_view line : split_lines(stdout_text)) {
    std::optional<nlohmann::json> record;
    // Only lines starting with '{' are parsed. Any other line, or one that is not a JSON object,
    // is copied as it stands.
    if (line.starts_with('{')) record = parse_bounded_json(line);
    if (!record || !record->is_object()) {
      out.append(line).push_back('\n');
      continue;
    }
    std::string file = text_of(*record, "file");
    std::string severity = text_of(*record, "severity");
    std::string code = text_of(*record, "code");
    out += fmt::format("{}:{}: {}: {}", file, count_of(*record, "line"), severity,
                       text_of(*record, "message"));
    // Notes get no "[code]" suffix.
    if (!code.empty() && severity != "note") out += fmt::format("  [{}]", code);
    out += '\n';
    std::string hint = text_of(*record, "hint");
    // A hint becomes its own note at the same file and line.
    if (!hint.empty()) out += fmt::format("{}:{}: note: {}\n", file, count_of(*record, "line"), hint);
  }
  // mypy's "Found N errors in M files (checked K source files)" is printed by mypy or not at
  // all: K is in no report, and "--no-error-summary" leaves the line out.
  return finish(std::move(out), stderr_text);
}

std::string ruff_plain_text(std::string_view base, std::string_view stdout_text,
                            std::string_view stderr_text) {
  auto report = parse_bounded_json(trim_white_space(stdout_text));
  // The whole of standard output must be one JSON array; anything else passes both streams
  // through.
  if (!report || !report->is_array()) return join_tool_streams(stdout_text, stderr_text);
  std::string out;
  std::uint64_t fixable = 0;
  for (const nlohmann::json& finding : *report) {
    const nlohmann::json& location = member_of(finding, "location");
    // Only a fix whose applicability is "safe" counts as fixable and gets the "[*] " mark.
    bool can_fix = member_of(finding, "fix").is_object() &&
                   text_of(member_of(finding, "fix"), "applicability") == "safe";
    if (can_fix) ++fixable;
    out += fmt::format("{}:{}:{}: {} {}{}\n", relative_to(base, text_of(finding, "filename")),
                       count_of(location, "row"), count_of(location, "column"),
                       text_of(finding, "code"), can_fix ? "[*] " : "", text_of(finding, "message"));
  }
  // An empty array gives "All checks passed!". Three findings, one safely fixable, give "Found 3
  // errors." and "[*] 1 fixable with the `--fix` option.".
  if (report->empty()) {
    out = "All checks passed!\n";
  } else {
    out += fmt::format("Found {}.\n", plural(report->size(), "error"));
    if (fixable > 0) out += fmt::format("[*] {} fixable with the `--fix` option.\n", fixable);
  }
  return finish(std::move(out), stderr_text);
}

std::string golangci_plain_text(std::string_view stdout_text, std::string_view stderr_text) {
  // The report is the first line that parses; 2.x may print more text after it.
  std::string out;
  std::optional<nlohmann::json> report;
  for (std::string_view line : split_lines(stdout_text)) {
    // Only the first line that parses is taken as the report. Later JSON-like lines, and every
    // line before it, are kept as text.
    if (!report && line.starts_with('{')) {
      report = parse_bounded_json(line);
      if (report) continue;
    }
    out.append(line).push_back('\n');
  }
  // A report whose "Issues" is no list (or null) is not one golangci-lint writes: its text stands.
  const nlohmann::json* listed = report && report->is_object() && report->contains("Issues")
                                     ? &member_of(*report, "Issues")
                                     : nullptr;
  // "Issues": null is a report without findings. A missing "Issues", or one of another type,
  // leaves the raw streams.
  if (listed == nullptr || !(listed->is_array() || listed->is_null())) {
    return join_tool_streams(stdout_text, stderr_text);
  }
  std::string issues_text;
  std::map<std::string, std::uint64_t> per_linter;
  const nlohmann::json& issues = *listed;
  std::size_t count = 0;
  if (issues.is_array()) {
    for (const nlohmann::json& issue : issues) {
      const nlohmann::json& pos = member_of(issue, "Pos");
      std::uint64_t column = count_of(pos, "Column");
      std::string linter = text_of(issue, "FromLinter");
      // The per-linter counts are kept in a map, so the summary lists linters sorted by name.
      ++per_linter[linter];
      ++count;
      issues_text += fmt::format("{}:{}{}: {} ({})\n", text_of(pos, "Filename"), count_of(pos, "Line"),
                                 column > 0 ? fmt::format(":{}", column) : "", text_of(issue, "Text"),
                                 linter);
      const nlohmann::json& lines = member_of(issue, "SourceLines");
      if (!lines.is_array() || lines.empty()) continue;
      for (const nlohmann::json& source : lines) {
        // Non-string source lines are skipped.
        if (source.is_string()) issues_text += source.get<std::string>() + "\n";
      }
      if (column > 0 && lines.front().is_string()) {
        std::string first = lines.front().get<std::string>();
        std::string caret;
        // Column is 1-based: column - 1 characters of padding are written, copying tabs, so the
        // caret lines up under tab-indented code. The padding stops at the line's end. Example:
        // column 3 on "\tx = 1" gives "\t ^".
        for (std::size_t i = 0; i + 1 < column && i < first.size(); ++i) caret += first[i] == '\t' ? '\t' : ' ';
        issues_text += caret + "^\n";
      }
    }
  }
  // Example: two findings give "2 issues:" and one "* <linter>: N" line per linter; none gives "0
  // issues.".
  if (count > 0) {
    issues_text += fmt::format("{} issues:\n", count);
    for (const auto& [linter, n] : per_linter) issues_text += fmt::format("* {}: {}\n", linter, n);
  } else {
    issues_text += "0 issues.\n";
  }
  // Order: the findings and their summary, then the other stdout lines, then standard error.
  return finish(issues_text + out, stderr_text);
}

std::string oxlint_plain_text(std::string_view base, std::string_view stdout_text,
                              std::string_view stderr_text) {
  auto report = parse_bounded_json(trim_white_space(stdout_text));
  // The whole of standard output must be one JSON object.
  if (!report || !report->is_object()) return join_tool_streams(stdout_text, stderr_text);
  const nlohmann::json& diagnostics = member_of(*report, "diagnostics");
  std::string out;
  std::uint64_t warnings = 0, errors = 0;
  // Source lines per file, nullopt when the file could not be read. It serves as a cache across
  // diagnostics.
  std::map<std::string, std::optional<std::vector<std::string>>> files;
  std::set<std::string> too_long;  // files said once to be too long to fit on the screen
  if (diagnostics.is_array()) {
    for (const nlohmann::json& diagnostic : diagnostics) {
      bool error = text_of(diagnostic, "severity") == "error";
      // Any severity other than "error" counts as a warning. Counts are taken before any skip, so
      // the summary includes diagnostics later hidden in a too-long file.
      ++(error ? errors : warnings);
      std::string code = text_of(diagnostic, "code");
      std::string file = text_of(diagnostic, "filename");
      const nlohmann::json& labels = member_of(diagnostic, "labels");
      const bool quotes = labels.is_array() && !labels.empty();
      const nlohmann::json& span = quotes ? member_of(labels.front(), "span") : member_of(diagnostic, "");
      // Without labels nothing is quoted, no file is read, and line is 0 unless the diagnostic
      // holds a member under the empty key.
      std::uint64_t line = count_of(span, "line");
      const std::optional<std::vector<std::string>>* lines = nullptr;
      if (quotes) {
        // Each file is read once, whatever the count of its diagnostics.
        auto [slot, inserted] = files.try_emplace(file);
        // std::filesystem's operator/ lets an absolute `file` replace `base`; an empty base leaves
        // `file` relative to the working directory.
        if (inserted) slot->second = source_file_lines(std::filesystem::path(base) / file);
        lines = &slot->second;
      }
      // A minified file: its lines are never copied per diagnostic, as oxlint never prints them.
      if (lines != nullptr && *lines && !fits_on_screen(**lines, line)) {
        // insert reports true only the first time, so the notice is printed once per file; every
        // diagnostic in that file is skipped.
        if (too_long.insert(file).second) {
          out += fmt::format("\n  ! File is too long to fit on the screen\n  help: {} seems like a minified file\n", file);
        }
        continue;
      }
      out += fmt::format("\n  {} {}{}\n", error ? 'x' : '!', code.empty() ? "" : code + ": ",
                         text_of(diagnostic, "message"));
      if (quotes) {
        out += fmt::format("   ,-[{}:{}:{}]\n", file, line, count_of(span, "column"));
        const auto& lines_read = *lines;
        // The label's line and the one after it, the carets under the span and its label.
        for (std::uint64_t n = line; lines_read && n >= 1 && n <= lines_read->size() && n <= line + 1; ++n) {
          out += fmt::format(" {} | {}\n", n, (*lines_read)[n - 1]);
          if (n != line) continue;
          // Column and length come from the report: never wider than the line they mark.
          std::size_t width = (*lines_read)[n - 1].size();
          // Column and length are clamped to the line. For a 10-byte line, column 40 becomes 11
          // (10 spaces), and length 0 becomes a single caret.
          std::size_t column = std::min<std::uint64_t>(count_of(span, "column"), width + 1);
          std::size_t length = std::clamp<std::uint64_t>(count_of(span, "length"), 1, width + 1);
          out += fmt::format("   : {}{}\n", std::string(column > 0 ? column - 1 : 0, ' '),
                             std::string(length, '^'));
          std::string label = text_of(labels.front(), "label");
          if (!label.empty()) out += fmt::format("   :    `-- {}\n", label);
        }
        out += "   `----\n";
      }
      std::string help = text_of(diagnostic, "help");
      if (!help.empty()) out += fmt::format("  help: {}\n", help);
    }
  }
  // A blank line separates the diagnostics from the summary only when some were printed.
  if (!out.empty()) out += '\n';
  out += fmt::format("Found {} and {}.\n", plural(warnings, "warning"), plural(errors, "error"));
  // The time is a fixed "1ms", not measured. Missing counts read as 0, giving "0 files".
  out += fmt::format("Finished in 1ms on {} with {} using {}.\n",
                     plural(count_of(*report, "number_of_files"), "file"),
                     plural(count_of(*report, "number_of_rules"), "rule"),
                     plural(count_of(*report, "threads_count"), "thread"));
  return finish(std::move(out), stderr_text);
}

}  // namespace vesk
