#pragma once

// A commit as `git show` prints it in its default form: the header fields, the message, and
// what follows the message. Never fails: lines it does not know are skipped.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

struct CommitHeader {
  std::string hash;
  std::optional<std::string> parents;
  std::string author, date, subject;
  std::string body;           // the message after its subject, unindented (JSON)
  std::string indented_body;  // the same lines as git prints them, four spaces in front
};

// A commit as `git show` prints it: the header and message, then whatever follows the
// message (the patch, a merge's combined diff, notes) as git's own bytes.
struct CommitText {
  CommitHeader header;
  std::string_view after_message;
};

// `after_message` is a view into `text`; no hash when `text` holds no commit header.
CommitText read_commit_text(std::string_view text);

}  // namespace vesk
