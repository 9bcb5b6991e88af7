// A rewrite never changes what a command does: the original and the rewritten line, each
// run with `bash -c` in a fresh copy of one fixture at the same place, must leave the same
// files, write to standard output or not alike, and end with the same status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "line_cases.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Build folders and tool caches hold times and hashes of their own: only that they exist is
// compared. Git's folder is compared by file names.
std::optional<std::string> opaque_folder(const fs::path& relative) {
  // Any path component with one of these names turns the whole path into one key for that folder:
  // "target/debug/x.d" and "src/__pycache__/app.pyc" become "target/" and "__pycache__/", so only
  // whether the folder holds files is compared.
  for (const fs::path& part : relative) {
    std::string name = part.string();
    if (name == "target" || name == "__pycache__" || name == ".mypy_cache" ||
        name == ".pytest_cache" || name == "node_modules") {
      return name + "/";
    }
  }
  return std::nullopt;
}

// Maps each regular file's path relative to root to its contents; empty folders leave no entry.
std::map<std::string, std::string> files_under(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    fs::path relative = fs::relative(entry.path(), root);
    if (std::optional<std::string> folder = opaque_folder(relative)) {
      files[*folder] = "";
    } else {
      // Files whose first component is .git are recorded with empty contents, so git's own files
      // are compared by name only.
      files[relative.string()] = *relative.begin() == ".git" ? "" : testing::slurp(entry.path());
    }
  }
  return files;
}

using testing::single_quoted;

// vesk's build folder comes first, then the checkout's node_modules/.bin, then the test's own
// PATH, so both lines find the same tools.
std::string search_path() {
  return fs::path(VESK_BINARY).parent_path().string() + ":" + std::string(VESK_NODE_MODULES) +
         "/.bin:" + std::getenv("PATH");
}

// wrote_stdout records only whether anything was written, since the rewrite may print a summary in
// place of the tool's output.
struct Outcome {
  int status = -1;
  bool wrote_stdout = false;
  std::string err;
  std::map<std::string, std::string> files;
};

// A shell ended by a signal is reported as -1 rather than a status.
int shell(const std::string& line) {
  int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A fixture repository with one commit and one change since.
void prepare(const fs::path& work) {
  // Fixed author, committer and dates give the same commit in both runs, and the appended line
  // leaves one uncommitted change for git status and diff to show.
  fs::copy(fs::path(VESK_FIXTURES_DIR) / "rewrite" / "effects", work,
           fs::copy_options::recursive);
  std::string git = "cd " + single_quoted(work.string()) +
                    " && export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t GIT_COMMITTER_NAME=t"
                    " GIT_COMMITTER_EMAIL=t@t GIT_AUTHOR_DATE=2020-01-01T00:00:00Z"
                    " GIT_COMMITTER_DATE=2020-01-01T00:00:00Z"
                    " && git init -q -b main && git add -A && git commit -qm init"
                    " && echo '# changed' >> src/app.py";
  ASSERT_EQ(shell(git), 0);
}

// Both runs happen in scratch/work, so each line sees the same absolute path; the folder is then
// renamed to keep_as, freeing "work" for the next run and keeping the result for inspection.
Outcome run_line(const fs::path& scratch, const std::string& line, const std::string& keep_as) {
  fs::path work = scratch / "work";
  prepare(work);
  fs::path out = scratch / (keep_as + ".out");
  fs::path err = scratch / (keep_as + ".err");
  Outcome outcome;
  outcome.status = shell("cd " + single_quoted(work.string()) + " && PATH=" +
                         single_quoted(search_path()) +
                         " VESK_DISABLE_ANALYTICS=1 CARGO_INCREMENTAL=0 bash -c " +
                         single_quoted(line) + " >" + single_quoted(out.string()) + " 2>" +
                         single_quoted(err.string()) + " </dev/null");
  // The redirection creates the output file even when nothing is written, so its size is readable.
  outcome.wrote_stdout = fs::file_size(out) > 0;
  outcome.err = testing::slurp(err);
  outcome.files = files_under(work);
  fs::rename(work, scratch / keep_as);
  return outcome;
}

// The first command's program, as the shell reads it.
std::string program_of(std::string_view line) {
  std::optional<ShellLine> read = read_shell_line(trim_ascii_blanks(line));
  if (!read || read->commands.empty()) return {};
  for (const ShellWord& word : read->commands.front().words) {
    if (!word.redirection && word.text.find('=') == std::string::npos) return word.text;
  }
  return {};
}

bool on_path(const std::string& program) {
  return shell("PATH=" + single_quoted(search_path()) + " command -v " + single_quoted(program) +
               " >/dev/null 2>&1") == 0;
}

// The case table's rewritten rows, plus lines that change files (formatters in write mode), exit
// nonzero in check mode, or find nothing (grep's status 1), so those effects and statuses are
// compared too.
std::vector<std::string> rewritten_lines() {
  std::vector<std::string> lines;
  for (const testing::LineCase& row : testing::LINE_CASES) {
    if (row.out != testing::NONE) lines.emplace_back(row.in);
  }
  for (const char* line : {"black --check src", "black src", "prettier --write src",
                           "prettier -w src", "ruff format src", "ruff format --check src",
                           "npm ci --offline", "grep -r absent src"}) {
    lines.emplace_back(line);
  }
  return lines;
}

// The files only one side has, or holds differently.
std::string differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto other = b.find(name);
    if (other == b.end()) out += "only in the original's run: " + name + "\n";
    else if (other->second != bytes) out += "differs: " + name + "\n";
  }
  for (const auto& [name, bytes] : b) {
    if (!a.contains(name)) out += "only in the rewrite's run: " + name + "\n";
  }
  return out;
}

class RewriteEffects : public ::testing::TestWithParam<std::string> {};

TEST_P(RewriteEffects, SameFilesOutputAndStatus) {
  std::string original = GetParam();
  std::string program = program_of(original);
  // A line whose program is not installed cannot be run either way, so the case is skipped rather
  // than failed.
  if (!on_path(program)) GTEST_SKIP() << program << " is not installed";
  LineRewrite rewrite = rewrite_line(original);
  if (rewrite.kind != RewriteKind::Rewritten) GTEST_SKIP() << "not rewritten";

  TempDir scratch;
  Outcome before = run_line(scratch.path(), original, "a");
  Outcome after = run_line(scratch.path(), rewrite.text, "b");
  // A rewrite to a vesk command left out of this build fails for that reason alone, so the case is
  // skipped.
  if (after.err.find("is not available in this build") != std::string::npos) {
    GTEST_SKIP() << "the vesk command of " << rewrite.text << " is not built";
  }
  EXPECT_EQ(before.status, after.status) << rewrite.text << "\n" << before.err << "\n" << after.err;
  // A summary may stand where the tool printed nothing; output must not move elsewhere.
  EXPECT_TRUE(!before.wrote_stdout || after.wrote_stdout) << rewrite.text;
  EXPECT_EQ(differences(before.files, after.files), "") << rewrite.text;
}

// One test per line from rewritten_lines, built once when the suite is registered.
INSTANTIATE_TEST_SUITE_P(CaseTable, RewriteEffects, ::testing::ValuesIn(rewritten_lines()));

// Every option of the installed curl that names a file or folder, on a line vesk rewrites,
// leaves the files the original leaves: no flag vesk adds reaches a file curl writes.
std::vector<std::string> curl_file_option_lines() {
  std::vector<std::string> lines;
  if (!on_path("curl")) return lines;
  TempDir scratch;
  fs::path help = scratch.path() / "help.txt";
  if (shell("curl --help all >" + single_quoted(help.string()) + " 2>/dev/null") != 0) return lines;
  std::string text = testing::slurp(help);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::string_view line = std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    std::size_t name = line.find("--");
    std::size_t value = line.find(" <");
    // Skips lines without a long option or whose "<" comes before the "--", which would not be the
    // option's value.
    if (name == std::string_view::npos || value == std::string_view::npos || value < name) continue;
    std::string_view kind = line.substr(value + 2, line.find('>', value) - value - 2);
    // Keeps only values whose kind mentions "file" or is exactly "dir"; a dir option gets "outdir"
    // as its value.
    if (kind.find("file") == std::string_view::npos && kind != "dir") continue;
    std::string option(line.substr(name, line.find(' ', name) - name));
    lines.push_back("curl -s " + option + (kind == "dir" ? " outdir" : " out.txt") + " http://127.0.0.1:9/");
  }
  return lines;
}

// Shares the parameter type of RewriteEffects but runs its own test, which skips the
// installed-program check because the list is empty without curl, and does not compare standard
// output.
class CurlFileOptions : public RewriteEffects {};

TEST_P(CurlFileOptions, SameFilesOutputAndStatus) {
  std::string original = GetParam();
  LineRewrite rewrite = rewrite_line(original);
  if (rewrite.kind != RewriteKind::Rewritten) GTEST_SKIP() << "left as written";
  TempDir scratch;
  Outcome before = run_line(scratch.path(), original, "a");
  Outcome after = run_line(scratch.path(), rewrite.text, "b");
  EXPECT_EQ(before.status, after.status) << rewrite.text << "\n" << before.err << "\n" << after.err;
  EXPECT_EQ(differences(before.files, after.files), "") << rewrite.text;
}

INSTANTIATE_TEST_SUITE_P(InstalledCurl, CurlFileOptions, ::testing::ValuesIn(curl_file_option_lines()));
// Without curl the list is empty, and this keeps gtest from reporting the suite as uninstantiated.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CurlFileOptions);

}  // namespace
}  // namespace vesk
