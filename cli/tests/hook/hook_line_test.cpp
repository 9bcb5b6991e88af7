// The hook's decision on a line, shared with `vesk rewrite`: the state of PATH it reads.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "cmd/hook/hook_line.hpp"

namespace vesk {
namespace {

// Sets PATH for one scope and puts the saved value back on destruction; an unset PATH comes back
// as an empty one. Copying is deleted so the restore runs only once.
class PathSetting {
 public:
  explicit PathSetting(const char* value) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", value, 1);
  }
  ~PathSetting() { ::setenv("PATH", saved_.c_str(), 1); }
  PathSetting(const PathSetting&) = delete;
  PathSetting& operator=(const PathSetting&) = delete;

 private:
  std::string saved_;
};

TEST(HookLine, RelativePathEntriesStopRewritesAfterAChangeOfFolder) {
  struct Case {
    const char* path;
    bool relative;
  };
  // An empty entry, whether trailing or doubled, counts as relative just like '.' or a bare folder
  // name, since the shell then searches the current folder.
  for (Case row : {Case{"/usr/bin:/bin", false}, Case{".:/usr/bin", true},
                   Case{"/usr/bin:", true}, Case{"/usr/bin::/bin", true},
                   Case{"node_modules/.bin:/usr/bin", true}, Case{"/usr/bin:./bin", true}}) {
    PathSetting path(row.path);
    EXPECT_EQ(shell_state_of_environment().relative_path_entry, row.relative) << row.path;
    // With a relative entry, the cd could change which program the later git resolves to, so the
    // hook leaves the line alone and gives empty text.
    EXPECT_EQ(rewrite_for_hook("cd sub && git status").text,
              row.relative ? "" : "cd sub && vesk git status")
        << row.path;
  }
}

TEST(HookLine, LinesWithoutWordsOrWithVeskStayAsWritten) {
  // Blank lines and lines that already call vesk, by name or by path after a cd, come back as some
  // kind other than Rewritten.
  for (const char* line : {"", "  \t", "vesk git status", "cd a && /opt/vesk git diff"}) {
    EXPECT_NE(rewrite_for_hook(line).kind, RewriteKind::Rewritten) << line;
  }
  EXPECT_EQ(rewrite_for_hook("git status").text, "vesk git status");
}

}  // namespace
}  // namespace vesk
