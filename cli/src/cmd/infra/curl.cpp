// `vesk infra curl`: the status of every response, the headers when asked for (-i, -I), and
// the body: whole up to a bound, else its shape and first part. curl's progress meter and
// verbose log are never taken for a body; its error messages are kept.
#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cmd/infra/http_body.hpp"
#include "cmd/infra/infra_entries.hpp"
#include "cmd/infra/infra_parsers.hpp"
#include "runner/added_flags.hpp"
#include "runner/tool_run.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr InfraTool CURL{"curl", "Install curl: https://curl.se/"};
constexpr std::string_view FETCH_HINT = "to read it all, save it with curl -o FILE and read the file";

// Asked of curl unless the user has a --write-out of their own: the status of each transfer,
// on a line of its own after the body, which the parser takes out again.
constexpr std::string_view STATUS_MARK = "vesk-http-status:";
// curl reads the "\n" escapes itself, so the command line holds no line break.
constexpr std::string_view STATUS_WRITE_OUT = R"(\nvesk-http-status:%{http_code}\n)";

const RE2& verbose_status_line() {
  static const RE2 pattern(R"(^< HTTP/[\d.]+ (\d{3})\s*(.*))");
  return pattern;
}

const RE2& header_status_line() {
  static const RE2 pattern(R"(^HTTP/[\d.]+ (\d{3})[ \t]*(.*?)\r?$)");
  return pattern;
}

std::string status_text(std::string_view code, std::string_view reason) {
  std::string_view why = trim_white_space(reason);
  return why.empty() ? std::string(code) : fmt::format("{} {}", code, why);
}

struct CurlOutput {
  std::vector<std::string> statuses;     // in order: redirects first
  std::vector<std::string> header_lines;  // of the last response, when curl printed them
  std::string_view body;                 // into the tool's output, or into the caller's storage
  std::vector<std::string> messages;  // curl's own errors and warnings
};

// The text without the status lines that STATUS_WRITE_OUT added, as the pieces between them
// (views into `text`: a body of the whole capture is not copied to take out its last line),
// and their codes in order.
struct MarkedText {
  std::vector<std::string_view> pieces;
  std::vector<std::string> codes;
};

MarkedText take_status_marks(std::string_view text) {
  MarkedText marked;
  std::size_t at = 0;
  std::size_t search = 0;
  while (search < text.size()) {
    std::size_t mark = text.find(STATUS_MARK, search);
    if (mark == std::string_view::npos) break;
    bool starts_line = mark == 0 || text[mark - 1] == '\n';
    std::size_t code_end = mark + STATUS_MARK.size() + 3;
    bool digits = code_end <= text.size() &&
                  std::all_of(text.begin() + static_cast<std::ptrdiff_t>(mark + STATUS_MARK.size()),
                              text.begin() + static_cast<std::ptrdiff_t>(code_end),
                              [](char c) { return c >= '0' && c <= '9'; });
    if (!starts_line || !digits || (code_end < text.size() && text[code_end] != '\n')) {
      search = mark + 1;
      continue;
    }
    // The newline written in front of the mark is curl's addition, not the body's.
    std::size_t cut = mark > at && text[mark - 1] == '\n' ? mark - 1 : mark;
    if (cut > at) marked.pieces.push_back(text.substr(at, cut - at));
    marked.codes.emplace_back(text.substr(mark + STATUS_MARK.size(), 3));
    at = search = std::min(code_end + 1, text.size());
  }
  if (at < text.size()) marked.pieces.push_back(text.substr(at));
  return marked;
}

// The pieces as one text: a view of the only one, else joined into `storage`.
std::string_view joined_pieces(const std::vector<std::string_view>& pieces, std::string& storage) {
  if (pieces.empty()) return {};
  if (pieces.size() == 1) return pieces.front();
  for (std::string_view piece : pieces) storage += piece;
  return storage;
}

// The text without those status lines, in place: the pieces between them moved down.
void erase_status_marks(std::string& text) {
  std::size_t to = 0;
  for (std::string_view piece : take_status_marks(text).pieces) {
    if (piece.data() != text.data() + to) std::memmove(text.data() + to, piece.data(), piece.size());
    to += piece.size();
  }
  text.resize(to);
}

// -i, -I and "-D -" write each response's head before its body: "HTTP/1.1 200 OK", header
// lines, a blank line.
void take_header_blocks(std::string_view& body, CurlOutput& output) {
  while (body.starts_with("HTTP/")) {
    std::size_t end = body.find("\n\r\n");
    std::size_t skip = 3;
    std::size_t bare = body.find("\n\n");
    if (end == std::string_view::npos || (bare != std::string_view::npos && bare < end)) {
      end = bare;
      skip = 2;
    }
    std::string_view block = end == std::string_view::npos ? body : body.substr(0, end);
    output.header_lines.clear();
    for (std::string_view line : split_lines(block)) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      re2::StringPiece code, reason;
      if (RE2::FullMatch(line, header_status_line(), &code, &reason)) {
        output.statuses.push_back(status_text(code, reason));
      } else if (!trim_white_space(line).empty()) {
        output.header_lines.emplace_back(line);
      }
    }
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + skip);
  }
}

// curl's standard error: the verbose log (statuses read from it), the progress meter (its
// lines are redrawn with carriage returns), and its messages.
void read_standard_error(std::string_view err, CurlOutput& output, bool statuses_known) {
  for (std::string_view line : split_lines(err)) {
    std::string_view last = line.substr(line.rfind('\r') == std::string_view::npos ? 0 : line.rfind('\r') + 1);
    re2::StringPiece code, reason;
    if (RE2::PartialMatch(line, verbose_status_line(), &code, &reason)) {
      if (!statuses_known) output.statuses.push_back(status_text(code, reason));
      continue;
    }
    if (last.starts_with("curl: ") || last.starts_with("Warning: ")) output.messages.emplace_back(last);
  }
}

// A row of curl's progress meter: twelve fields of digits, sizes, times and "--:--:--".
bool is_meter_row(std::string_view segment) {
  std::size_t fields = 0;
  bool in_field = false;
  for (char c : segment) {
    bool blank = c == ' ' || c == '\t';
    if (!blank && std::string_view("0123456789.:-kMGTP").find(c) == std::string_view::npos) return false;
    if (!blank && !in_field) ++fields;
    in_field = !blank;
  }
  return fields == 12;
}

bool is_meter_line(std::string_view line) {
  if (line.starts_with("  % Total    % Received") || trim_white_space(line).starts_with("Dload  Upload")) return true;
  bool row = false;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find('\r', start);
    std::string_view segment = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!trim_white_space(segment).empty()) {
      if (!is_meter_row(segment)) return false;
      row = true;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return row;
}

// A report piped with "2>&1" holds curl's own lines among the body's: its messages ("curl:
// (7) …") and its progress meter are curl's, not the server's. They are taken out of the
// body and the messages kept; none when the text holds none of them.
std::optional<std::string> without_curl_lines(std::string_view text, std::vector<std::string>& messages) {
  static const RE2 message(R"(^curl: \(\d+\) )");
  bool meter = text.starts_with("  % Total    % Received");
  bool any = meter;
  for (std::string_view line : split_lines(text)) {
    std::string_view last = line.substr(line.rfind('\r') == std::string_view::npos ? 0 : line.rfind('\r') + 1);
    if (RE2::PartialMatch(last, message)) any = true;
  }
  if (!any) return std::nullopt;
  std::string kept;
  for (std::string_view line : split_lines(text)) {
    std::string_view last = line.substr(line.rfind('\r') == std::string_view::npos ? 0 : line.rfind('\r') + 1);
    if (RE2::PartialMatch(last, message) || last.starts_with("Warning: ")) {
      messages.emplace_back(last);
      continue;
    }
    if (meter && is_meter_line(line)) continue;
    kept += line;
    kept += '\n';
  }
  if (!text.ends_with('\n') && !kept.empty()) kept.pop_back();
  return kept;
}

// `storage` holds the body when it had to be put together from pieces; it outlives the result.
CurlOutput read_curl_output(std::string_view out, std::string_view err, std::string& storage) {
  CurlOutput output;
  MarkedText marked = take_status_marks(out);
  std::string_view rest = joined_pieces(marked.pieces, storage);
  if (err.empty()) {
    if (auto body = without_curl_lines(rest, output.messages)) {
      storage = std::move(*body);
      rest = storage;
    }
  }
  take_header_blocks(rest, output);
  read_standard_error(err, output, !output.statuses.empty());
  if (output.statuses.empty()) {
    for (const std::string& code : marked.codes) {
      if (code != "000") output.statuses.push_back(code);
    }
  }
  output.body = rest;
  return output;
}

std::string json_summary(std::string_view body) {
  std::string_view trimmed = trim_white_space(body);
  if (trimmed.empty() || trimmed.size() > INFRA_JSON_LIMIT) return {};
  auto value = parse_bounded_json(trimmed);
  if (!value) return {};
  std::size_t n = value->size();
  if (value->is_object()) return fmt::format("object with {} key{}", n, n == 1 ? "" : "s");
  if (value->is_array()) return fmt::format("array with {} element{}", n, n == 1 ? "" : "s");
  return {};
}

}  // namespace

InfraParse parse_curl_output(std::string_view stdout_text, std::string_view stderr_text) {
  return parse_curl_response(stdout_text, stderr_text, OutputGap{});
}

InfraParse parse_curl_response(std::string_view stdout_text, std::string_view stderr_text,
                               const OutputGap& gap) {
  std::string storage;
  CurlOutput output = read_curl_output(stdout_text, stderr_text, storage);
  std::vector<InfraItem> items;
  std::string chain = fmt::format("{}", fmt::join(output.statuses, " -> "));
  if (!chain.empty()) items.push_back({"status", chain});
  for (const std::string& message : output.messages) items.push_back({"error", message});
  for (const std::string& line : output.header_lines) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      items.push_back({"header", line});
    } else {
      items.push_back({line.substr(0, colon), std::string(trim_white_space(std::string_view(line).substr(colon + 1)))});
    }
  }
  HttpBody body = describe_http_body(output.body, FETCH_HINT, gap.bytes, gap.lines);
  if (items.empty() && body.items.empty() && body.shown.empty()) {
    return InfraParse::passthrough(join_tool_streams(output.body, stderr_text));
  }
  std::string summary = chain;
  if (summary.empty()) summary = json_summary(output.body);
  if (summary.empty()) summary = output.messages.empty() ? "response received" : "request failed";
  return InfraParse::full(http_result("curl", "response", std::move(summary), std::move(items), std::move(body)));
}

std::vector<std::string> curl_arguments(ToolArgs args) {
  bool own_write_out = std::ranges::any_of(words_before_double_dash(args), [](std::string_view arg) {
    bool short_cluster = arg.size() > 1 && arg[0] == '-' && arg[1] != '-';
    return arg == "--write-out" || (short_cluster && arg.find('w') != std::string_view::npos);
  });
  if (args.empty() || own_write_out) return {args.begin(), args.end()};
  return with_flags_after(args, 0, {"-w", STATUS_WRITE_OUT});
}

Result<int> run_curl(ToolArgs args, const ToolFlags& flags) {
  std::vector<std::string> argv = curl_arguments(args);
  StdoutTrim trim;
  if (argv.size() != args.size()) trim = erase_status_marks;  // the lines vesk asked for are not the user's
  return run_infra_tool(CURL, std::move(argv), args.empty(), flags, InfraGapParser(parse_curl_response),
                        std::move(trim));
}

}  // namespace vesk
