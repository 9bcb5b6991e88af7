#include "output/failure_line.hpp"

#include <re2/re2.h>

#include <fmt/format.h>

#include "util/text_lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// The recognisers: a program's own diagnostic lines, as each tool writes them.
bool names_failure(std::string_view program, std::string_view line) {
  if (program == "npm") return line.starts_with("npm error code ") || line.starts_with("npm ERR! code ");
  if (program == "pnpm") return line.find("ERR_PNPM_") != std::string_view::npos;
  if (program == "pip" || program == "pip3") {
    return line.starts_with("ERROR: ") || line.starts_with("no such option: ") ||
           line.starts_with("ERROR: unknown command");
  }
  if (program == "curl") {
    static const RE2 curl_error(R"(^curl: \(\d+\) )");
    return RE2::PartialMatch(line, curl_error);
  }
  if (program == "wget") {
    static const RE2 wget_error(R"((?:^|\s)ERROR \d+: |failed: |^wget: unable to resolve)");
    return RE2::PartialMatch(line, wget_error);
  }
  if (program == "rg") return line.starts_with("regex parse error:") || line.starts_with("rg: ");
  if (program == "tree") return line.ends_with("[error opening dir]");
  // ls, find and grep name themselves first on every diagnostic; grep's note of a binary file
  // that matches is a match.
  return line.starts_with(fmt::format("{}: ", program)) && !line.ends_with(": binary file matches");
}

bool says_it_failed(std::string_view line) {
  return line.find("ERROR") != std::string_view::npos || line.find("FAIL") != std::string_view::npos;
}

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::optional<std::string_view> tool_failure_line(std::string_view program, std::string_view text) {
  // pip ends on its conclusion ("No matching distribution found"): the last ERROR line names
  // the failure the first ones lead to. Every other tool's first diagnostic is the cause.
  const bool last = program == "pip" || program == "pip3";
  std::optional<std::string_view> found;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    std::string_view trimmed = trim_end_white_space(line);
    if (!names_failure(program, trimmed)) continue;
    found = trimmed;
    if (!last) break;
  }
  return found;
}

std::string with_line_first(std::string_view text, std::string_view line) {
  std::string out(line);
  LineCursor cursor(text);
  std::string_view each;
  std::string rest;
  bool skipped = false;
  while (cursor.next(each)) {
    if (!skipped && each.data() == line.data()) {
      skipped = true;
      continue;
    }
    rest += each;
    rest += '\n';
  }
  // Only blank lines are left out at the ends: the body's first line keeps its indentation.
  std::size_t start = rest.find_first_not_of('\n');
  if (start != std::string::npos && !trim_white_space(rest).empty()) {
    out += '\n';
    out += std::string_view(rest).substr(start, rest.find_last_not_of(" \t\n") + 1 - start);
  }
  out += '\n';
  return out;
}

std::string failure_named_first(std::string printed, std::string_view text, std::string_view line) {
  std::string_view head = trim_end_white_space(first_line(trim_start_white_space(printed)));
  if (head == line || says_it_failed(head)) return printed;
  if (printed == text) return with_line_first(text, line);
  return fmt::format("{}\n{}", line, printed);
}

}  // namespace vesk
