#include "output/failure_line.hpp"

#include <re2/re2.h>

#include <fmt/format.h>

#include "util/text_lines.hpp"
#include "util/unsigned_decimal.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

bool is_pip(std::string_view program) { return program == "pip" || program == "pip3"; }

// rg 13 names a path it cannot read without its own name in front: "nothere: No such file or
// directory (os error 2)". A match line ("src/a.rs:3:…") is never one.
bool is_rg_path_error(std::string_view line) {
  static const RE2 path_error(R"(^[^:]+: .* \(os error \d+\)$)");
  static const RE2 match_line(R"(^[^:]*:\d+[:-])");
  return RE2::FullMatch(line, path_error) && !RE2::PartialMatch(line, match_line);
}

// The recognisers: a program's own diagnostic lines, as each tool writes them.
bool names_failure(std::string_view program, std::string_view line) {
  if (program == "npm") return line.starts_with("npm error code ") || line.starts_with("npm ERR! code ");
  if (program == "pnpm") return line.find("ERR_PNPM_") != std::string_view::npos;
  if (is_pip(program)) {
    // "error: metadata-generation-failed" is pip's conclusion of a build that failed.
    // Its note that the installed packages' requirements conflict ends an install that worked.
    if (line.starts_with("ERROR: pip's dependency resolver does not currently take into account")) return false;
    return line.starts_with("ERROR: ") || line.starts_with("no such option: ") || line.starts_with("error: ");
  }
  // cargo's own refusal ("error: no such command: `audit`") and cargo-audit's.
  if (program == "cargo") return line.starts_with("error: ");
  if (program == "curl") {
    static const RE2 curl_error(R"(^curl: \(\d+\) )");
    return RE2::PartialMatch(line, curl_error);
  }
  if (program == "wget") {
    static const RE2 wget_error(
        R"((?:^|\s)ERROR \d+: |failed: |^wget: unable to resolve|^\d+ redirections exceeded\.)");
    return RE2::PartialMatch(line, wget_error);
  }
  if (program == "rg") {
    return line.starts_with("regex parse error:") || line.starts_with("rg: ") || is_rg_path_error(line);
  }
  if (program == "tree") return line.ends_with("[error opening dir]");
  // ls, find and grep name themselves first on every diagnostic; grep's note of a binary file
  // that matches is a match.
  return line.starts_with(fmt::format("{}: ", program)) && !line.ends_with(": binary file matches");
}

// wget dates its server errors ("2026-12-18 05:48:28 ERROR 404: Not Found."): the failure is
// what follows the date.
std::string_view without_time_stamp(std::string_view program, std::string_view line) {
  if (program != "wget") return line;
  std::size_t error = line.find(" ERROR ");
  return error == std::string_view::npos ? line : line.substr(error + 1);
}

// `each` is the line `line` was taken from (the whole of it or its end).
bool is_line_of(std::string_view each, std::string_view line) {
  return line.data() >= each.data() && line.data() + line.size() <= each.data() + each.size();
}

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

// A JSON document (npm's and pnpm's "--json" error report) is kept whole: a line taken out of
// it would leave text no reader parses.
bool is_json_document(std::string_view text) {
  std::string_view trimmed = trim_white_space(text);
  return (trimmed.starts_with('{') && trimmed.ends_with('}')) || (trimmed.starts_with('[') && trimmed.ends_with(']'));
}

// The text without the line at `line`'s place, its blank lines at the start and end left out:
// the body's first line keeps its indentation.
std::string without_line(std::string_view text, std::string_view line) {
  std::string rest;
  LineCursor cursor(text);
  std::string_view each;
  while (cursor.next(each)) {
    if (is_line_of(each, line)) continue;
    rest += each;
    rest += '\n';
  }
  std::size_t start = rest.find_first_not_of('\n');
  if (start == std::string::npos || trim_white_space(rest).empty()) return {};
  return rest.substr(start, rest.find_last_not_of(" \t\n") + 1 - start) + '\n';
}

// The summary without its lines that say only the failure line again ("  error: curl: (7) …").
std::string without_repeats(std::string_view summary, std::string_view line) {
  std::string kept;
  LineCursor cursor(summary);
  std::string_view each;
  while (cursor.next(each)) {
    if (!line.empty() && trim_end_white_space(each).ends_with(line)) continue;
    kept += each;
    kept += '\n';
  }
  if (!summary.ends_with('\n') && !kept.empty()) kept.pop_back();
  kept.erase(0, kept.find_first_not_of('\n'));  // npos: all blank, all gone
  return kept;
}

}  // namespace

std::optional<std::string_view> tool_failure_line(std::string_view program, std::string_view text) {
  // pip ends on its conclusion ("No matching distribution found"): the last ERROR line names
  // the failure the first ones lead to. Every other tool's first diagnostic is the cause.
  const bool last = is_pip(program);
  std::optional<std::string_view> found;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    std::string_view trimmed = trim_end_white_space(line);
    if (!names_failure(program, trimmed)) continue;
    found = without_time_stamp(program, trimmed);
    if (!last) break;
  }
  return found;
}

int tool_failure_status(std::string_view program, std::string_view line) {
  if (program == "curl") {
    static const RE2 code(R"(^curl: \((\d+)\) )");
    re2::StringPiece digits;
    if (RE2::PartialMatch(line, code, &digits)) {
      auto number = parse_unsigned_decimal(std::string_view(digits.data(), digits.size()));
      if (number && *number >= 1 && *number <= 255) return static_cast<int>(*number);
    }
    return 1;
  }
  // wget: 8 for an error response of the server (a redirect chain too long among them), 4 for
  // a network failure.
  if (program == "wget") {
    static const RE2 server_error(R"((?:^|\s)ERROR \d+: |^\d+ redirections exceeded\.)");
    return RE2::PartialMatch(line, server_error) ? 8 : 4;
  }
  if (program == "cargo") return line.starts_with("error: no such command") ? 101 : 1;
  if (is_pip(program)) return line.starts_with("no such option: ") ? 2 : 1;
  if (program == "ls" || program == "grep" || program == "rg" || program == "tree") return 2;
  return 1;
}

std::string with_line_first(std::string_view text, std::string_view line) {
  std::string out(line);
  out += '\n';
  out += without_line(text, line);
  return out;
}

std::string failure_verdict_head(std::string_view command) {
  std::string head;
  for (char c : command) head += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return head + " FAILED: ";
}

std::string failure_verdict_first(std::string printed, std::string_view text, std::string_view line,
                                  std::string_view head) {
  std::string verdict = fmt::format("{}{}\n", head, line);
  std::string_view shown_head = trim_end_white_space(first_line(trim_start_white_space(printed)));
  // Said already by the verdict. A summary's head that names the failure its own way ("INFRA:
  // wget download | ERROR 404") still gets it: every failure is named the same way.
  if (shown_head.starts_with(head)) return printed;
  std::string body;
  if (printed == text) {
    body = is_json_document(text) ? std::string(text) : without_line(text, line);
  } else {
    body = without_repeats(printed, line);
  }
  if (!body.empty() && !body.ends_with('\n') && printed.ends_with('\n')) body += '\n';
  return verdict + body;
}

namespace {

// The line says `said` again: the same, or after a date or a prefix of the tool's own.
bool repeats(std::string_view line, std::string_view said) {
  if (line == said) return true;
  return said.size() >= 8 && line.size() > said.size() && line.ends_with(said) &&
         line[line.size() - said.size() - 1] == ' ';
}

}  // namespace

std::string verdict_above_text(std::string_view verdict, std::string_view text) {
  std::string_view said = trim_end_white_space(verdict);
  std::size_t colon = said.find(": ");
  said = colon == std::string_view::npos ? std::string_view() : trim_white_space(said.substr(colon + 2));
  std::string out(verdict);
  bool kept_whole = said.empty() || (is_json_document(text) && trim_white_space(text) != said);
  if (kept_whole) {
    out += text;
    return out;
  }
  LineCursor cursor(text);
  std::string_view each;
  bool ended = text.ends_with('\n');
  while (cursor.next(each)) {
    if (repeats(trim_white_space(each), said)) continue;
    out += each;
    out += '\n';
  }
  if (!ended && out.size() > verdict.size()) out.pop_back();
  return out;
}

}  // namespace vesk
