// The whole text of `vesk git diff` and `vesk git show` on two fixture repositories, compared
// with a recording: a change meant to make the diff faster must leave every byte as it was.
// One repository covers a dozen languages and every kind of file change (built by
// tests/fixtures/git/make_diff_output_repo.sh), the other is real history (CPython library
// files across releases). VESK_RECORD_DIFF_OUTPUTS=1 writes the recording instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "git/git_sandbox.hpp"
#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::GitSandbox;
using testing::run_vesk;

const std::string RECORDING = VESK_FIXTURES_DIR "/git/diff_outputs.txt";
constexpr std::string_view SECTION_MARK = "════ vesk ";

struct Case {
  std::string repo;
  std::vector<std::string> args;  // after "vesk git -C <repo>"
};

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

std::vector<Case> cases(GitSandbox& box) {
  std::vector<Case> all = {
      {"r", {"diff"}},
      {"r", {"diff", "--staged"}},
      {"r", {"diff", "HEAD"}},
      {"r", {"diff", "HEAD~2", "HEAD~1"}},
      {"r", {"diff", "HEAD~2", "HEAD~1", "--mode", "structure"}},
      {"r", {"diff", "HEAD~2", "HEAD~1", "--mode", "full"}},
      {"r", {"diff", "HEAD~2", "HEAD", "--json"}},
      {"r", {"diff", "-R", "HEAD~1", "HEAD"}},
      {"r", {"diff", "HEAD~1", "HEAD", "--", "src/shapes.py"}},
      {"r", {"show", "HEAD~1"}},
      {"r", {"show", "HEAD", "--json"}},
      {"h", {"diff", "HEAD~4", "HEAD"}},
      {"h", {"diff", "HEAD~6", "HEAD~5", "--mode", "structure"}},
      {"h", {"show", "HEAD~2"}},
  };
  // Every commit of the real history that modifies files, against its parent (a file added
  // whole takes no syntax pass).
  std::string commits = box.sh(
      "h", "for c in $(git rev-list --min-parents=1 --max-parents=1 HEAD); do git diff --quiet --diff-filter=M $c~1 $c || echo $c; done");
  for (std::size_t start = 0; start < commits.size(); start = commits.find('\n', start) + 1) {
    std::string commit = commits.substr(start, 7);
    all.push_back({"h", {"diff", commit + "~1", commit}});
  }
  return all;
}

std::string section(const Case& c, const testing::RunResult& run) {
  std::string text = std::string(SECTION_MARK) + "git " + joined(c.args) + " (" + c.repo + ")\n";
  text += "status " + std::to_string(run.status) + "\n" + run.out;
  if (!run.err.empty()) text += "──── stderr\n" + run.err;
  return text;
}

// The recording cut at its section marks, each section with its mark.
std::vector<std::string> recorded_sections(const std::string& text) {
  std::vector<std::string> sections;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = text.find("\n" + std::string(SECTION_MARK), start);
    std::size_t end = next == std::string::npos ? text.size() : next + 1;
    sections.push_back(text.substr(start, end - start));
    start = end;
  }
  return sections;
}

TEST(GitDiffOutputs, EveryByteAsRecorded) {
  GitSandbox box;
  box.init("r");
  box.sh("r", "rm -rf .git && sh '" VESK_FIXTURES_DIR "/git/make_diff_output_repo.sh' .");
  box.sh("", "git clone -q '" VESK_FIXTURES_DIR "/git/stdlib-history.bundle' h");
  std::vector<std::string> actual;
  for (const Case& c : cases(box)) {
    std::vector<std::string> args{"git", "-C", box.path(c.repo).string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string text = section(c, run_vesk(args));
    // The paths of the sandbox differ from run to run.
    for (std::size_t at; (at = text.find(box.root().string())) != std::string::npos;) {
      text.replace(at, box.root().string().size(), "<sandbox>");
    }
    actual.push_back(std::move(text));
  }
  if (std::getenv("VESK_RECORD_DIFF_OUTPUTS") != nullptr) {
    std::string all;
    for (const std::string& text : actual) all += text;
    testing::write_file(RECORDING, all);
    GTEST_SKIP() << "recorded " << RECORDING;
  }
  std::vector<std::string> expected = recorded_sections(testing::slurp(RECORDING));
  ASSERT_EQ(expected.size(), actual.size()) << "the recording has another set of commands";
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(expected[i], actual[i]) << actual[i].substr(0, actual[i].find('\n'));
  }
}

}  // namespace
}  // namespace vesk
