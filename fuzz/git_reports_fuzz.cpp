// git's status, fetch, log and show reports and its quoted paths: a result and its JSON form, never a
// crash. The first byte picks the reader; the rest is the report.

#include <cstdint>
#include <string>
#include <string_view>

#include "cmd/git/commit_text.hpp"
#include "cmd/git/git_fetch.hpp"
#include "cmd/git/git_frame.hpp"
#include "cmd/git/git_log.hpp"
#include "cmd/git/git_path.hpp"
#include "cmd/git/git_status.hpp"
#include "util/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // git's output reaches the readers through the runner, which makes it valid UTF-8.
  if (!vesk::is_valid_utf8(text)) return 0;
  switch (data[0] % 5) {
    case 0:
      (void)vesk::git_result_json(vesk::parse_git_status(text));
      (void)vesk::long_status_text(text);
      break;
    case 3:
      for (const vesk::LogCommit& commit : vesk::read_log_records(text)) (void)vesk::first_paragraph(commit.body);
      (void)vesk::log_default_form(vesk::read_log_records(text));
      (void)vesk::read_commit_text(text);
      break;
    case 1: (void)vesk::git_result_json(vesk::parse_git_fetch(text)); break;
    case 2:
      for (std::string_view line : vesk::git_output_lines(text)) {
        (void)vesk::split_porcelain_record(line);
        (void)vesk::ref_after_arrow_without_note(line);
      }
      break;
    default: (void)vesk::unquote_git_path(text); break;
  }
  return 0;
}
