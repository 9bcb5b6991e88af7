#include "cmd/git/commit_text.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "cmd/git/git_frame.hpp"

namespace vesk {
namespace {

constexpr std::string_view MESSAGE_INDENT = "    ";

std::string_view without_indent(std::string_view line) {
  return line.starts_with(MESSAGE_INDENT) ? line.substr(MESSAGE_INDENT.size()) : line;
}

bool blank(std::string_view line) { return trim_space(line).empty(); }

void read_header_field(std::string_view line, CommitHeader& header) {
  auto field = [&](std::string_view prefix) -> std::optional<std::string> {
    if (!line.starts_with(prefix)) return std::nullopt;
    return std::string(trim_space(line.substr(prefix.size())));
  };
  // "commit {hash} (HEAD -> main)" where log.decorate asks for ref names.
  if (auto v = field("commit ")) header.hash = v->substr(0, v->find(' '));
  else if (auto m = field("Merge: ")) header.parents = *m;
  else if (auto a = field("Author: ")) header.author = *a;
  else if (auto d = field("Date: ")) header.date = *d;
}

// The message's lines after the subject, from the first to the last one that is not blank.
void keep_body(std::span<const std::string_view> lines, CommitHeader& header) {
  auto first = std::ranges::find_if(lines, [](std::string_view l) { return !blank(l); });
  auto last = std::ranges::find_if(lines.rbegin(), lines.rend(), [](std::string_view l) { return !blank(l); });
  for (auto it = first; it < last.base(); ++it) {
    if (it != first) {
      header.body += '\n';
      header.indented_body += '\n';
    }
    header.body += without_indent(*it);
    header.indented_body += *it;
  }
}

}  // namespace

// git indents every message line, blank ones included, by four spaces: the message ends at
// the first line without them, and a message that quotes a patch stays part of the message.
CommitText read_commit_text(std::string_view text) {
  CommitText commit;
  CommitHeader& header = commit.header;
  std::size_t at = 0;
  auto next_line = [&]() -> std::optional<std::string_view> {
    if (at >= text.size()) return std::nullopt;
    std::size_t end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  while (auto line = next_line()) {
    if (line->empty()) break;
    read_header_field(*line, header);
  }
  std::vector<std::string_view> message;
  std::size_t message_end = at;
  while (auto line = next_line()) {
    if (!line->starts_with(MESSAGE_INDENT)) {
      // The blank line git prints after the message belongs to neither side.
      if (!line->empty()) at = message_end;
      break;
    }
    message.push_back(*line);
    message_end = at;
  }
  auto subject = std::ranges::find_if(message, [](std::string_view l) { return !blank(l); });
  if (subject != message.end()) {
    header.subject = std::string(without_indent(*subject));
    keep_body(std::span(subject + 1, message.end()), header);
  }
  commit.after_message = text.substr(std::min(at, text.size()));
  return commit;
}

}  // namespace vesk
