// The file-reading command through the built binary: standard input, limits and routing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "run_vesk.hpp"

namespace vesk {
namespace {

using testing::RunOptions;
using testing::run_vesk;
using testing::TempDir;

constexpr std::size_t kLimit = 52428800;

const std::string kNoLanguage =
    "Error: Language detection failed: reading from stdin requires --language or --filename\n"
    "Example: cat file.ts | vesk - --language=typescript\n"
    "Example: git show HEAD:main.rs | vesk - --filename=main.rs\n";

std::string unrecognized(const std::string& name) {
  return "Error: Language detection failed: unrecognized filename '" + name +
         "'\nSupported extensions: .ts, .tsx, .js, .jsx, .py, .rs, .go, .java, .c, .h, .cpp, "
         ".hpp, .cxx, .cc, .md, .json, .yaml, .yml, .toml\nHint: use --language to specify the "
         "language explicitly\nExample: cat file | vesk - --language=typescript\n";
}

TEST(ReadCommandCli, StandardInputTakesItsLanguageFromOptions) {
  const std::string source = "def f():\n    return 1\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::vector<Case> cases = {
      {{"-", "-m", "full", "--filename", "main.py"}, source, "", 0},
      {{"-", "-m", "full", "--lang=py"}, source, "", 0},
      {{"-", "-m", "full", "-l", "python", "--filename", "x.txt"}, source, "", 0},
      {{"-", "-m", "full"}, "", kNoLanguage, 1},
      {{"-", "-m", "full", "--filename", "notes.txt"}, "", unrecognized("notes.txt"), 1},
      {{"-", "-m", "full", "--filename", "../main.py"}, "", unrecognized("../main.py"), 1},
  };
  for (const Case& c : cases) {
    auto run = run_vesk(c.args, testing::with_stdin(source));
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
    EXPECT_EQ(run.status, c.status) << c.args.back();
  }
  auto invalid = run_vesk({"-", "-l", "py"}, testing::with_stdin("x = '\xff'\n"));
  EXPECT_EQ(invalid.err, "Error: stream did not contain valid UTF-8\n");
  EXPECT_EQ(invalid.status, 1);
}

// The limit is checked before UTF-8, so an oversized input cut inside a character still
// reports its size; reading stops one byte past the limit.
TEST(ReadCommandCli, InputsOverTheLimitAreRefusedBySize) {
  TempDir dir;
  std::string at_limit(kLimit, 'a');
  at_limit[kLimit - 1] = '\n';
  testing::write_file(dir / "exact.py", at_limit);
  auto exact = run_vesk({"-", "-m", "full", "-l", "py"},
                        testing::with_stdin_file((dir / "exact.py").string()));
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.out.size(), kLimit);

  std::string cut = std::string(kLimit, 'a') + "\xc3\xa9";  // "é" straddles the cut
  testing::write_file(dir / "over.py", cut);
  auto over = run_vesk({"-", "-m", "full", "-l", "py"},
                       testing::with_stdin_file((dir / "over.py").string()));
  EXPECT_EQ(over.err,
            "Error: Input too large: 52428801 bytes exceeds maximum of 52428800 bytes (50MB)\n");
  EXPECT_EQ(over.status, 1);

  auto file = run_vesk({(dir / "over.py").string(), "-m", "full", "--no-cache"});
  EXPECT_EQ(file.err,
            "Error: File too large: 52428802 bytes exceeds maximum of 52428800 bytes (50MB)\n");
  auto endless = run_vesk({"/dev/zero", "--no-cache"});
  EXPECT_EQ(endless.err,
            "Error: File too large: 52428801 bytes exceeds maximum of 52428800 bytes (50MB)\n");
  EXPECT_EQ(endless.status, 1);
}

TEST(ReadCommandCli, SingleFilesAndTheirErrors) {
  TempDir dir;
  testing::write_file(dir / "a.rs", "fn main() {}\n");
  testing::write_file(dir / "notes.txt", "hello\n");
  RunOptions env = testing::with_env({{"XDG_CACHE_HOME", (dir / "cache").string()}}, dir.path().string());

  auto rust = run_vesk({"a.rs", "-m", "full"}, env);
  EXPECT_EQ(rust.out, "fn main() {}\n");
  EXPECT_EQ(rust.status, 0);

  auto text = run_vesk({"notes.txt", "-m", "full"}, env);
  EXPECT_EQ(text.err, "Error: Unsupported language for file: notes.txt\n");
  EXPECT_EQ(text.status, 1);

  auto parent = run_vesk({"../" + dir.path().filename().string() + "/a.rs", "-m", "full", "--no-cache"}, env);
  EXPECT_EQ(parent.err, "Error: Unsupported language for file: ../" +
                            dir.path().filename().string() + "/a.rs\n");

  auto as_python = run_vesk({"notes.txt", "-m", "full", "-l", "python"}, env);
  EXPECT_EQ(as_python.out, "hello\n");

  auto missing = run_vesk({"missing.rs"}, env);
  EXPECT_EQ(missing.err, "Error: No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
}

TEST(ReadCommandCli, ClearCacheRemovesOnlyJsonFilesOfTheCacheDirectory) {
  TempDir dir;
  std::filesystem::path cache = dir / "cache" / "vesk";
  std::filesystem::create_directories(cache / "sub");
  for (const char* name : {"a.json", "b.json", "analytics.db", "c.txt", "sub/d.json", ".json"}) {
    testing::write_file(cache / name, "{}");
  }
  auto run = run_vesk({"--clear-cache", "ignored.rs"},
                      testing::with_env({{"XDG_CACHE_HOME", (dir / "cache").string()}}));
  EXPECT_EQ(run.out, "Cache cleared successfully\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(std::filesystem::exists(cache / "a.json"));
  EXPECT_FALSE(std::filesystem::exists(cache / "b.json"));
  for (const char* kept : {"analytics.db", "c.txt", "sub/d.json", ".json"}) {
    EXPECT_TRUE(std::filesystem::exists(cache / kept)) << kept;
  }

  auto homeless = run_vesk({"--clear-cache"}, testing::with_env({{"XDG_CACHE_HOME", ""}, {"HOME", ""}}));
  EXPECT_EQ(homeless.err, "Error: Failed to determine cache directory\n");
  EXPECT_EQ(homeless.status, 1);
}

}  // namespace
}  // namespace vesk
