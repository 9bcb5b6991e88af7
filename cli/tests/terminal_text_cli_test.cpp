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
constexpr const char* kBidiName = "j\xe2\x80\xaeyp.py";          // "j", a right-to-left override, "yp.py"

// The raw control bytes a terminal would act on; the pty itself adds "\r" before each "\n".
std::string first_control(const std::string& shown) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto c = static_cast<unsigned char>(shown[i]);
    if (c == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') continue;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return shown.substr(i, 12);
    if (c == 0xC2 && i + 1 < shown.size() && static_cast<unsigned char>(shown[i + 1]) <= 0x9F) {
      return shown.substr(i, 12);
    }
    // U+202A..U+202E and U+2066..U+2069: bidirectional controls; U+200B: zero-width space.
    if (c == 0xE2 && i + 2 < shown.size()) {
      const auto b1 = static_cast<unsigned char>(shown[i + 1]);
      const auto b2 = static_cast<unsigned char>(shown[i + 2]);
      if ((b1 == 0x80 && ((b2 >= 0xAA && b2 <= 0xAE) || b2 == 0x8B)) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9))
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
    tree_.write(std::string("repo/") + kBidiName, "needle = 1\n");
    ASSERT_EQ(tree_.run("repo", "git init -q && git add -A && git -c user.name='" + author +
                                    "' -c user.email=m@x commit -q -F ../msg"),
              "");
    tree_.write("repo/" + hostile_name_, "def f():\n    return 2\n");
    tree_.write("repo/n\xc2\x9b" "1.py", "x = 1\n");
    tree_.write("files/a.py", std::string("s = '") + kTitle + "'\n");
    tree_.write("files/b.py", std::string("t = '") + kClipboard + "'\n");
    tree_.write("search/hit.txt", "needle one\rforged line\n");
    tree_.write("app.log", std::string("ERROR boom ") + kTitle + " done\rforged\n");
    write_session();
  }

  // A session whose failed command, its error and its fix carry a C1 control and a
  // bidirectional override, for discover and learn to report.
  void write_session() const {
    const std::string failed = "git comit -m \\u009b6n\\u202e";
    const std::string lines[] = {
        R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":")" +
            failed + R"("}}]},"timestamp":"2025-06-02T09:00:00.000Z"})",
        R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":"t1","type":"tool_result","content":"git: 'comit' is not a git command \u009b6n \u202e","is_error":true}]},"timestamp":"2025-06-02T09:00:01.000Z"})",
        R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"t2","name":"Bash","input":{"command":"git commit -m \u009b6n\u202e"}}]},"timestamp":"2025-06-02T09:00:02.000Z"})",
        R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":"t2","type":"tool_result","content":"ok","is_error":false}]},"timestamp":"2025-06-02T09:00:03.000Z"})",
        R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"tool_use","id":"t3","name":"Bash","input":{"command":"git log -n 3 -- 'a\u009b6n\u202e.py'"}}]},"timestamp":"2025-06-02T09:00:04.000Z"})",
        R"({"type":"user","message":{"role":"user","content":[{"tool_use_id":"t3","type":"tool_result","content":"ok","is_error":false}]},"timestamp":"2025-06-02T09:00:05.000Z"})",
    };
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    tree_.write("stores/repo/s.jsonl", text);
  }

  std::string env_words() const {
    const std::string root = tree_.root();
    return "env HOME=" + root + "/home XDG_CACHE_HOME=" + root + "/cache VESK_ANALYTICS_DB=" +
           root + "/a.db VESK_DISABLE_ANALYTICS=0 NO_COLOR=1 GIT_CONFIG_NOSYSTEM=1 CLAUDE_CONFIG_DIR=" + root +
           "/claude VESK_PROJECTS_DIR=" + root + "/stores ";
  }

  // Standard output of `vesk ARGS` in `dir` as a terminal shows it (with standard error when
  // `errors` is set).
  std::string on_terminal(const std::string& dir, const std::string& args, bool errors = false) const {
    const fs::path out = fs::path(tree_.root()) / "terminal-out";
    const std::string inner = env_words() + VESK_BINARY + " " + args + (errors ? " 2>&1" : " 2>/dev/null");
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
      // git's own quoting of names.
      {"repo", "git status", "\"u\\033]0;PWN\\a.py\""},
      {"repo", "git diff", "\"u\\033]0;PWN\\a.py\""},
      {"repo", "git log -n 1", "fix \\x1b]52;c;cHduZWQ=\\x07 \\u{9b}6n done"},
      {"repo", "git show --stat HEAD", "\\x1b]52;c;cHduZWQ=\\x07"},
      {".", "--mode full files", "s = '\\x1b]0;PWN\\x07'"},
      {".", "--mode full 'files/*.py'", "t = '\\x1b]52;c;cHduZWQ=\\x07'"},
      {"repo", "--mode full notes.md", "plain \\x1b[2J and \\x1bP1$r\\x1b\\"},
      {".", "file rg needle search", "needle one\\rforged line"},
      {".", "log < app.log", "\\rforged"},
      {"repo", "stats", "vesk git log -- '\\x1b]0;PWN..."},
      {"repo", "rewrite git log --grep 'a\x1b[2Jb'", "vesk git log --grep 'a\\x1b[2Jb'"},
      // Bidirectional overrides in file names, wherever a name is shown.
      {"repo", "file ls .", "j\\u{202e}yp.py"},
      {"repo", "file tree .", "j\\u{202e}yp.py"},
      {"repo", "file find . -name 'j*'", "j\\u{202e}yp.py"},
      {"repo", "file grep -r needle .", "j\\u{202e}yp.py"},
      {"repo", "file rg needle", "j\\u{202e}yp.py"},
      {"repo", "git -c core.quotePath=false show --stat HEAD", "j\\u{202e}yp.py"},
      {"repo", "--mode full '*.py'", "j\\u{202e}yp.py"},
      // Session contents in JSON: escaped as JSON.
      {"repo", "discover --since 5000d --json", "\\u009b6n\\u202e"},
      {"repo", "learn --json --min-occurrences 1 --since 5000d", "\\u009b6n"},
  };
  for (const Case& c : cases) {
    const std::string shown = on_terminal(c.dir, c.args);
    EXPECT_EQ(first_control(shown), "") << c.args << ":\n" << shown;
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.args << ":\n" << shown;
  }
}

TEST_F(TerminalText, ErrorsQuotingOutsideTextAreEscapedOnATerminal) {
  struct Case {
    const char* args;
    const char* shown;
  };
  const Case cases[] = {
      {"--mode 'x\xc2\x9b" "6n\xe2\x80\xae'", "x\\u{9b}6n\\u{202e}"},              // a usage error
      {"stats --since 'x\xe2\x80\xae'", "x\\u{202e}"},                          // a command's usage error
      {"git show 'HEAD\xc2\x9b" "6n'", "HEAD\\u{9b}6n"},                            // git's own error
  };
  for (const Case& c : cases) {
    const std::string shown = on_terminal("repo", c.args, true);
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
