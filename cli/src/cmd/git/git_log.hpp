#pragma once

// The records of `git log` in vesk's field-separated format, the first paragraph vesk keeps of
// each message, and the default form git would have printed for them.

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Records start with NUL, which no commit message holds (a message could forge a record of its
// own with any other separator); fields are split by US (0x1f), the body last. The parents
// (abbreviated, space-separated) tell a merge.
inline constexpr std::string_view GIT_LOG_FORMAT =
    "--format=%x00%H%x1f%h%x1f%an%x1f%ae%x1f%ad%x1f%cr%x1f%p%x1f%s%x1f%b";

struct LogCommit {
  std::string_view hash, short_hash, author, email, date, relative, parents, subject, body;
};

// A merge's parents, as git's default form shows them ("abc1234 def5678"); empty for a commit
// with one parent or none.
std::string_view merge_parents(const LogCommit& commit);

// Views into `output`; records with fewer fields are skipped.
std::vector<LogCommit> read_log_records(std::string_view output);

// The body's first paragraph, at most a few lines and bytes; "…" marks a cut line and
// "… +N lines" counts the body lines left out.
std::vector<std::string> first_paragraph(std::string_view body);

// What `git log` prints for these commits in its default (medium) form.
std::string log_default_form(const std::vector<LogCommit>& commits);

}  // namespace vesk
