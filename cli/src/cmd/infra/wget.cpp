// `vesk infra wget`: the server's answer, an error, and the size and name of the saved file,
// read from wget's log.
#include <re2/re2.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/infra/http_body.hpp"
#include "cmd/infra/infra_entries.hpp"
#include "cmd/infra/infra_parsers.hpp"
#include "transform/lines.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr InfraTool WGET{"wget", "Install wget via your package manager"};
constexpr std::string_view FETCH_HINT = "to read it all, save it with wget -O FILE and read the file";

std::optional<InfraResult> wget_structured(std::string_view text) {
  static const RE2 response(R"(HTTP request sent.*?(\d{3})\s+(.+))");
  static const RE2 error(R"(ERROR\s+(\d+):\s+(.+))");
  // wget writes no bracketed size for a body under 1024 bytes: "Length: 12 [text/plain]".
  static const RE2 length(R"(Length:\s+(\d+)(?:\s+\(([^)]+)\))?)");
  // In a UTF-8 locale the file name stands between typographic quotes.
  static const RE2 saving_to(R"(Saving to:\s+(?:'([^']+)'|‘([^’]+)’))");
  static const RE2 saved(R"((?:'(.+)'|‘(.+)’) saved \[(\d+)/(\d+)\])");
  // -nv writes one line per file: "DATE TIME URL:ADDRESS [12/12] -> "NAME" [1]".
  static const RE2 quiet_saved(R"re(URL:\s*\S+\s+\[(\d+)(?:/\d+)?\]\s+->\s+"([^"\n]*)")re");
  // wget gives up on a redirect chain past --max-redirect (20 by default) after a 3xx answer.
  static const RE2 too_many_redirects(R"((?m)^(\d+) redirections exceeded\.)");
  std::vector<InfraItem> items;
  re2::StringPiece a, b;
  // Every answer of a redirect chain, as curl's are shown; the last is the one that counts.
  re2::StringPiece rest(text.data(), text.size());
  std::vector<std::string> statuses;
  while (RE2::FindAndConsume(&rest, response, &a, &b)) statuses.push_back(fmt::format("{} {}", std::string_view(a), trim_white_space(b)));
  if (!statuses.empty()) items.push_back({"status", fmt::format("{}", fmt::join(statuses, " -> "))});
  if (RE2::PartialMatch(text, error, &a, &b)) {
    items.push_back({"error", fmt::format("{} {}", std::string_view(a), trim_white_space(b))});
    return build_infra_result("wget", "download", fmt::format("ERROR {}", std::string_view(a)),
                              std::move(items));
  }
  if (RE2::PartialMatch(text, too_many_redirects, &a)) {
    items.push_back({"error", fmt::format("{} redirections exceeded", std::string_view(a))});
    return build_infra_result("wget", "download", "redirections exceeded", std::move(items));
  }
  if (RE2::PartialMatch(text, length, &a, &b))
    items.push_back({"size", b.empty() ? fmt::format("{} bytes", std::string_view(a)) : std::string(b)});
  if (RE2::PartialMatch(text, saving_to, &a, &b) || RE2::PartialMatch(text, saved, &a, &b)) {
    items.push_back({"file", std::string(a.empty() ? b : a)});
  } else if (RE2::PartialMatch(text, quiet_saved, &a, &b)) {
    items.push_back({"size", fmt::format("{} bytes", std::string_view(a))});
    items.push_back({"file", std::string(b)});
  }
  if (items.empty()) return std::nullopt;
  std::string summary = !statuses.empty() ? statuses.back() : "download complete";
  return build_infra_result("wget", "download", std::move(summary), std::move(items));
}

}  // namespace

InfraParse parse_wget_output(std::string_view stdout_text, std::string_view stderr_text) {
  // "-O -": the body on standard output, the log on standard error.
  if (!stderr_text.empty() && !trim_white_space(stdout_text).empty()) {
    if (wget_structured(stderr_text)) return parse_wget_body(stdout_text, stderr_text);
  }
  std::string text = stderr_text.empty() ? std::string(stdout_text)
                                         : fmt::format("{}\n{}", stdout_text, stderr_text);
  if (text.find("HTTP request") != std::string::npos || text.find("ERROR") != std::string::npos ||
      text.find("redirections exceeded") != std::string::npos ||
      text.find(" URL:") != std::string::npos) {
    if (auto result = wget_structured(text)) return InfraParse::full(std::move(*result));
  }
  static const RE2 status_code(R"((?i)(?:HTTP|response|status)[^\n]*?\b([1-5]\d{2})\b)");
  // An address is no status: "http://127.0.0.1/" would read as HTTP 127.
  static const RE2 address(R"((?i)\b[a-z][a-z0-9+.-]*://\S*)");
  for (std::string_view line : split_lines(text)) {
    std::string without_addresses(line);
    RE2::GlobalReplace(&without_addresses, address, "");
    re2::StringPiece code;
    if (RE2::PartialMatch(without_addresses, status_code, &code)) {
      return InfraParse::degraded(
          build_infra_result("wget", "download", fmt::format("HTTP {}", std::string_view(code)),
                             {{"status", std::string(code)}}),
          {"wget: structured parse failed, using regex"});
    }
  }
  return InfraParse::passthrough(std::move(text));
}

bool writes_body_to_stdout(ToolArgs args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") break;
    const bool next_is_dash = i + 1 < args.size() && args[i + 1] == "-";
    if (arg == "--output-document=-" || (arg == "--output-document" && next_is_dash)) return true;
    if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') continue;
    const std::size_t letter = arg.find('O');  // a cluster: "-qO-", "-qO -", "-O-"
    if (letter == std::string_view::npos) continue;
    const std::string_view value = arg.substr(letter + 1);
    if (value == "-" || (value.empty() && next_is_dash)) return true;
  }
  return false;
}

InfraParse parse_wget_body(std::string_view stdout_text, std::string_view stderr_text, const OutputGap& gap) {
  std::optional<InfraResult> log = stderr_text.empty() ? std::nullopt : wget_structured(stderr_text);
  std::string summary = log ? std::move(log->summary) : "response received";
  std::vector<InfraItem> items = log ? std::move(log->items) : std::vector<InfraItem>{};
  return InfraParse::full(http_result("wget", "download", std::move(summary), std::move(items),
                                      describe_http_body(stdout_text, FETCH_HINT, gap.bytes, gap.lines)));
}

Result<int> run_wget(ToolArgs args, const ToolFlags& flags) {
  // A body written to standard output is shown as curl's is, with or without wget's log, its
  // size counting what the capture read and did not keep.
  if (writes_body_to_stdout(args)) {
    InfraGapParser parse = [](std::string_view out, std::string_view err, const OutputGap& gap) {
      return out.empty() && gap.bytes == 0 ? parse_wget_output(out, err) : parse_wget_body(out, err, gap);
    };
    return run_infra_tool(WGET, std::vector<std::string>(args.begin(), args.end()), args.empty(), flags,
                          std::move(parse));
  }
  return run_infra_tool(WGET, std::vector<std::string>(args.begin(), args.end()), args.empty(),
                        flags, InfraParser(parse_wget_output));
}

}  // namespace vesk
