// Text from a hostile repository (file names, commit subjects and authors, file contents,
// tool output, stored commands) through every command that prints it, run under `script` so
// that standard output is a terminal: no control sequence reaches it, each is shown escaped.
// Into a pipe, text passed through keeps its bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_vesk.hpp"
#include "temp_tree.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "\x1b]0;PWN\x07";               // OSC: sets the window title
constexpr const char* kClipboard = "\x1b]52;c;cHduZWQ=\x07";   // OSC 52: writes the clipboard
constexpr const char* kClear = "\x1b[2J";                       // CSI: clears the screen
constexpr const char* kDcs = "\x1bP1$r\x1b\\";                  // DCS string
constexpr const char* kC1 = "\xc2\x9b" "6n";                    // C1 CSI: asks for the cursor

// The raw control bytes a terminal would act on; the pty itself adds "\r" before each "\n".
std::string first_control(const std::string& shown) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') continue;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return shown.substr(i, 12);
    if (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
      return shown.substr(i, 12);
    }
  }
  return {};
}

class TerminalText : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = fs::path(tree_.root()) / "repo";
    fs::create_directories(repo_);
    hostile_name_ = std::string("u") + kTitle + ".py";
    tree_.write("repo/" + hostile_name_, "def f():\n    return 1\n");
    tree_.write("repo/notes.md", std::string("plain ") + kClear + " and " + kDcs + "\n");
    const std::string subject = std::string("fix ") + kClipboard + " " + kC1 + " done";
    const std::string author = std::string("Mal") + kClear + "lory";
    tree_.write("msg", subject + "\n");
    ASSERT_EQ(tree_.run("repo", "git init -q && git add -A && git -c user.name='" + author +
                                    "' -c user.email=m@x commit -q -F ../msg"),
              "");
    tree_.write("repo/" + hostile_name_, "def f():\n    return 2\n");
    tree_.write("repo/n\xc2\x9b" "1.py", "x = 1\n");
    tree_.write("files/a.py", std::string("s = '") + kTitle + "'\n");
    tree_.write("files/b.py", std::string("t = '") + kClipboard + "'\n");
    tree_.write("search/hit.txt", "needle one\rforged line\n");
    tree_.write("app.log", std::string("ERROR boom ") + kTitle + " done\rforged\n");
  }

  std::string env_words() const {
    const std::string root = tree_.root();
    return "env HOME=" + root + "/home XDG_CACHE_HOME=" + root + "/cache VESK_ANALYTICS_DB=" +
           root + "/a.db VESK_DISABLE_ANALYTICS=0 NO_COLOR=1 GIT_CONFIG_NOSYSTEM=1 ";
  }

  // Standard output of `vesk ARGS` in `dir` as a terminal shows it.
  std::string on_terminal(const std::string& dir, const std::string& args) const {
    const fs::path out = fs::path(tree_.root()) / "terminal-out";
    const std::string inner = env_words() + VESK_BINARY + " " + args + " 2>/dev/null";
    const std::string line = "cd '" + tree_.path(dir) + "' && script -qec \"" + inner + "\" /dev/null > '" +
                             out.string() + "' < /dev/null";
    (void)std::system(line.c_str());
    return testing::slurp(out);
  }

  testing::RunResult in_pipe(const std::string& dir, std::vector<std::string> args) const {
    const std::string root = tree_.root();
    return testing::run_vesk(args, testing::with_env({{"HOME", root + "/home"},
                                                      {"XDG_CACHE_HOME", root + "/cache"},
                                                      {"VESK_ANALYTICS_DB", root + "/a.db"},
                                                      {"VESK_DISABLE_ANALYTICS", "0"},
                                                      {"GIT_CONFIG_NOSYSTEM", "1"}},
                                                     tree_.path(dir)));
  }

  testing::TempTree tree_;
  fs::path repo_;
  std::string hostile_name_;
};

TEST_F(TerminalText, NoCommandSendsAControlSequenceToATerminal) {
  // A stored command carrying an OSC sequence, for `stats` to show.
  in_pipe("repo", {"git", "log", "--", std::string(kTitle) + std::string(60, 'y')});
  struct Case {
    const char* dir;
    const char* args;
    const char* shown;  // the escaped form the terminal shows instead
  };
  const Case cases[] = {
      {"repo", "git status", "u\\x1b]0;PWN\\x07.py"},
      {"repo", "git diff", "u\\x1b]0;PWN\\x07.py"},
      {"repo", "git log -n 1", "fix \\x1b]52;c;cHduZWQ=\\x07 \\u{9b}6n done"},
      {"repo", "git show --stat HEAD", "\\x1b]52;c;cHduZWQ=\\x07"},
      {".", "--mode full files", "s = '\\x1b]0;PWN\\x07'"},
      {".", "--mode full 'files/*.py'", "t = '\\x1b]52;c;cHduZWQ=\\x07'"},
      {"repo", "--mode full notes.md", "plain \\x1b[2J and \\x1bP1$r\\x1b\\"},
      {".", "file rg needle search", "needle one\\rforged line"},
      {".", "log < app.log", "\\rforged"},
      {"repo", "stats", "vesk git log -- \\x1b]0;PWN..."},
  };
  for (const Case& c : cases) {
    const std::string shown = on_terminal(c.dir, c.args);
    EXPECT_EQ(first_control(shown), "") << c.args << ":\n" << shown;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.args << ":\n" << shown;
  }
}

TEST_F(TerminalText, APipeGetsTheBytesPassedThrough) {
  testing::RunResult full = in_pipe(".", {"--mode", "full", "files"});
  EXPECT_NE(full.out.find(std::string("s = '") + kTitle + "'"), std::string::npos) << full.out;
  EXPECT_NE(full.out.find(std::string("t = '") + kClipboard + "'"), std::string::npos) << full.out;
  testing::RunResult log = in_pipe("repo", {"git", "log", "--format=%s", "-n", "1"});
  EXPECT_NE(log.out.find(kClipboard), std::string::npos) << log.out;
}

}  // namespace
}  // namespace vesk
