// The file-reading command through the built binary: standard input, limits and routing.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "read_oracles.hpp"
#include "run_vesk.hpp"
#include "transform/transform.hpp"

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
      {{"-", "-m", "full", "--filename", "../main.py"}, source, "", 0},
  };
  for (const Case& c : cases) {
    auto run = run_vesk(c.args, testing::with_stdin(source));
    EXPECT_EQ(run.out, c.out) << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args.back();
    EXPECT_EQ(run.status, c.status) << c.args.back();
  }
}

// The static binary leaves out start-up work its libraries do for nothing; its YAML views
// (documents, anchors, block and flow forms, nesting) are still the engine's own.
TEST(ReadCommandCli, YamlViewsOfTheBinaryAreTheEngines) {
  const std::string source =
      "name: demo\nbase: &base\n  image: nginx\n  ports: [80, 443]\nservices:\n  web:\n    <<: *base\n"
      "    command: |\n      run --fast\n      --quiet\n    env: {A: 1, B: \"two\"}\n  jobs:\n    - name: a\n"
      "      steps:\n        - uses: x\n        - run: >\n            folded text\n---\nsecond: [1, {k: v}]\n";
  std::expected<std::string, CoreError> engine = transform_default(source, Language::Yaml);
  ASSERT_TRUE(engine.has_value());
  auto run = run_vesk({"-", "-l", "yaml", "-m", "structure"}, testing::with_stdin(source));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, *engine);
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
  EXPECT_EQ(file.err, "Error: " + (dir / "over.py").string() +
                          ": File too large: 52428802 bytes exceeds maximum of 52428800 bytes (50MB)\n");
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


  auto as_python = run_vesk({"notes.txt", "-m", "full", "-l", "python"}, env);
  EXPECT_EQ(as_python.out, "hello\n");

  auto missing = run_vesk({"missing.rs"}, env);
  EXPECT_EQ(missing.err, "Error: unknown command or file 'missing.rs' (see 'vesk --help')\n");
  EXPECT_EQ(missing.status, 2);
}

// A path names its file however it is spelled: the view through ".." is the view through
// the plain path, from the cache or not.
TEST(ReadCommandCli, APathThroughItsParentReadsTheSameFile) {
  TempDir dir;
  testing::write_file(dir / "m.py", "def f(a):\n    return a\n\n\nclass K:\n    pass\n");
  testing::write_file(dir / "m.go", "package m\n\nfunc F() int {\n\treturn 1\n}\n");
  std::filesystem::create_directories(dir / "a" / "b");
  const std::string inner = (dir / "a" / "b").string();
  const std::string top = dir.path().string();
  for (const char* cache : {"--no-cache", "--show-stats"}) {
    RunOptions env = testing::with_env({{"XDG_CACHE_HOME", (dir / "cache").string()}}, inner);
    for (const std::string name : {"m.py", "m.go"}) {
      const std::string plain = run_vesk({top + "/" + name, "-m", "signatures", cache}, env).out;
      ASSERT_FALSE(plain.empty()) << name;
      for (const std::string& spelled : {"../../" + name, "./../../" + name, "../../a/../" + name,
                                         inner + "/../../" + name}) {
        auto read = run_vesk({spelled, "-m", "signatures", cache}, env);
        EXPECT_EQ(read.status, 0) << spelled << ": " << read.err;
        EXPECT_EQ(read.out, plain) << spelled;
      }
    }
  }
}

// In a folder's read a data file that does not parse is skipped and named; the code views
// are all there, so the run succeeds. Read alone, the same file is an error.
TEST(ReadCommandCli, AFolderReadSkipsDataFilesThatDoNotParse) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src");
  testing::write_file(dir / "src" / "a.py", "def f():\n    return 1\n");
  testing::write_file(dir / "src" / "events.json", "{\"a\": 1}\n{\"a\": 2}\n");
  testing::write_file(dir / "src" / "good.json", "{\"a\": 1}\n");
  RunOptions env = testing::with_env(
      {{"VESK_DISABLE_ANALYTICS", "1"}, {"XDG_CACHE_HOME", (dir / "cache").string()}}, dir.path().string());
  auto folder = run_vesk({"src", "--no-cache", "-m", "signatures"}, env);
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_NE(folder.out.find("def f()"), std::string::npos);
  EXPECT_NE(folder.out.find("// === src/good.json ==="), std::string::npos);
  EXPECT_TRUE(folder.err.starts_with("Skipped data file src/events.json: ")) << folder.err;
  EXPECT_TRUE(folder.err.ends_with(
      "\nProcessed 2 file(s); 1 data file(s) could not be parsed and were skipped\n"))
      << folder.err;
  auto alone = run_vesk({"src/events.json", "--no-cache"}, env);
  EXPECT_EQ(alone.status, 1);
}

// A minified script no view can make smaller is printed as it is, and standard error says
// what it is, in every mode that would have said it in its first line.
TEST(ReadCommandCli, AMinifiedFileShownAsItIsSaysSo) {
  TempDir dir;
  std::string line = "var t=[";
  for (int i = 0; line.size() < 13700; ++i) line += std::to_string(i * 7919 % 100003) + ",";
  line += "0];\n";
  testing::write_file(dir / "data.min.js", line);
  RunOptions env = testing::with_env(
      {{"VESK_DISABLE_ANALYTICS", "1"}, {"XDG_CACHE_HOME", (dir / "cache").string()}}, dir.path().string());
  const std::string said = fmt::format(
      "[vesk] 'data.min.js' minified: 1 line, the longest {} bytes; no view of it is smaller, "
      "so it is shown as it is\n", line.size() - 1);
  for (const char* mode : {"structure", "minimal", "pseudo"}) {
    for (int read = 0; read < 2; ++read) {  // the second read would be the cache's
      auto shown = run_vesk({"data.min.js", "-m", mode}, env);
      EXPECT_EQ(shown.status, 0) << mode;
      EXPECT_EQ(shown.out, line) << mode;
      EXPECT_EQ(shown.err, said) << mode;
    }
  }
  EXPECT_EQ(run_vesk({"data.min.js", "-m", "full"}, env).err, "");
}

// A view of a file the grammar could not read in full says so on standard error, with the
// lines, every time it is read (never answered from the cache without it) and from standard
// input too; a sound file, the full text and a file shown as it is say nothing.
TEST(ReadCommandCli, AViewOfAFileThatDidNotParseSaysWhere) {
  TempDir dir;
  const std::string broken = "class A {\n  int f() { return 1 +; }\n};\nint g(int x);\n";
  testing::write_file(dir / "broken.cpp", broken);
  testing::write_file(dir / "sound.cpp", "int g(int x);\n");
  RunOptions env = testing::with_env(
      {{"VESK_DISABLE_ANALYTICS", "1"}, {"XDG_CACHE_HOME", (dir / "cache").string()}}, dir.path().string());
  const std::string said =
      "[vesk] warning: part of 'broken.cpp' did not parse (line 2); its view may leave out "
      "declarations there\n";
  for (int read = 0; read < 2; ++read) {
    auto shown = run_vesk({"broken.cpp", "-m", "signatures"}, env);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("int g(int x);"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.err, said);
  }
  EXPECT_EQ(run_vesk({"sound.cpp", "-m", "signatures"}, env).err, "");
  EXPECT_EQ(run_vesk({"broken.cpp", "-m", "full"}, env).err, "");
  RunOptions piped = env;
  piped.stdin_text = broken;
  auto from_stdin = run_vesk({"-", "-l", "cpp", "-m", "signatures"}, piped);
  EXPECT_EQ(from_stdin.err,
            "[vesk] warning: part of standard input did not parse (line 2); its view may leave "
            "out declarations there\n");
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

namespace vesk {
namespace {

TEST(ReadCommandCli, BudgetRoadDefaultsUnknownFilesToTypeScript) {
  TempDir dir;
  testing::write_file(dir / "notes.txt", "let a = 1;\n");
  testing::wait_until_cacheable(dir / "notes.txt");
  RunOptions env = testing::with_env({{"XDG_CACHE_HOME", (dir / "cache").string()}}, dir.path().string());
  auto run = run_vesk({"notes.txt", "-m", "full", "--tokens", "1000"}, env);
  EXPECT_EQ(run.out, "let a = 1;\n");
  EXPECT_EQ(run.err,
            "[vesk] warning: language detection failed for 'notes.txt', defaulting to TypeScript\n");
  EXPECT_EQ(run.status, 0);
  std::string entry;
  for (const auto& item : std::filesystem::directory_iterator(dir / "cache" / "vesk")) {
    if (item.path().extension() == ".json") entry = testing::slurp(item.path());
  }
  EXPECT_NE(entry.find(R"("parse_tier":"passthrough")"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("effective_mode"), std::string::npos) << entry;

  auto piped = run_vesk({"-", "-l", "rust", "-m", "full", "--tokens", "1000"},
                        testing::with_stdin("fn a() {}\n"));
  EXPECT_EQ(piped.out, "fn a() {}\n");
  EXPECT_EQ(piped.err, "");
}

// A closed standard output is output lost: as cat's, the run fails and says so (on standard
// error, where that is open), for a read and for a tool vesk runs, whose own run succeeded.
// A write into a closed pipe ends the run once its work is done, with the status a shell gives
// a program SIGPIPE ended.
TEST(ReadCommandCli, ClosedStreamsAndPipesEndTheProcessAsSigpipeDoes) {
  TempDir dir;
  testing::write_file(dir / "big.rs", std::string(1 << 20, 'a') + "\n");
  std::string binary = VESK_BINARY;
  const std::string quoted = "\"" + binary + "\" ";
  struct Case {
    std::string line;
    std::string err;
  };
  const std::vector<Case> cases = {
      {quoted + "\"" + (dir / "big.rs").string() + "\" -m full --no-cache <&- >&- 2>&-", ""},
      {quoted + "\"" + (dir / "big.rs").string() + "\" -m full --no-cache >&- 2>\"" + (dir / "err").string() + "\"",
       "Error: Bad file descriptor\n"},
      {"cd \"" + dir.path().string() + "\" && " + quoted + "file --run ls -la >&- 2>\"" + (dir / "err").string() + "\"",
       "Error: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "err");
    int status = std::system(("bash -c '" + c.line + "'").c_str());
    EXPECT_TRUE(WIFEXITED(status)) << c.line;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.line;
    if (!c.err.empty()) EXPECT_EQ(testing::slurp(dir / "err"), c.err) << c.line;
  }
  int status = 0;

  std::string piped = "\"" + binary + "\" \"" + (dir / "big.rs").string() +
                      "\" -m full --no-cache 2>/dev/null | true; exit ${PIPESTATUS[0]}";
  status = std::system(("bash -c '" + piped + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

using testing::ReadSandbox;

// Functions with bodies: a structure view much shorter than the source, over 1,000 tokens.
std::string python_module(int functions) {
  std::string text = "import os\n\n";
  for (int i = 0; i < functions; ++i) {
    text += fmt::format(
        "def handler_{0}(request, retries={0}):\n"
        "    path = os.path.join(request.root, 'item_{0}')\n"
        "    for attempt in range(retries):\n"
        "        if os.path.exists(path):\n"
        "            return path\n"
        "    return None\n\n",
        i);
  }
  return text;
}

// The statistics line counts the source and what was printed, with the tokenizer's counts.
TEST(ReadCommandCli, StatisticsLineOfASingleRead) {
  ReadSandbox box;
  const std::string source = python_module(40);
  box.write("m.py", source);
  auto plain = box.read({"m.py", "--no-cache"});
  auto stats = box.read({"m.py", "--no-cache", "--show-stats"});
  ASSERT_EQ(stats.status, 0) << stats.err;
  EXPECT_EQ(stats.out, plain.out);
  ASSERT_GT(count_tokens(source), 1000U);
  EXPECT_EQ(stats.err, testing::stats_line_of(source, stats.out));

  auto piped = box.read({"-", "-l", "python", "--show-stats"});  // empty input: 0 and 0
  EXPECT_EQ(piped.out, "");
  EXPECT_EQ(piped.err, "\n[vesk] 0 tokens \u2192 0 tokens (0.0% reduction)\n");
}

// Runs vesk with standard output on a pipe whose reading end is already closed.
testing::RunResult run_into_closed_pipe(const std::vector<std::string>& args,
                                        const testing::RunOptions& options) {
  TempDir io;
  std::filesystem::path in_path = io / "stdin";
  testing::write_file(in_path, options.stdin_text);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  std::vector<std::string> words{VESK_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::filesystem::path err_path = io / "stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open(in_path.c_str(), O_RDONLY);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(fds[1], 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  testing::RunResult result;
  result.err = testing::slurp(err_path);
  // As a shell reports it: 128 and the signal for a process the signal ended.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A reader that goes away ends the read quietly, by SIGPIPE as other tools end: no message,
// no statistics line and no analytics row.
TEST(ReadCommandCli, ClosedPipeEndsTheReadQuietly) {
  ReadSandbox box;
  box.write("m.py", python_module(3));
  box.read({"m.py", "--show-stats", "--disable-analytics"});  // an entry with counts
  const std::vector<std::vector<std::string>> reads = {
      {"m.py", "--show-stats", "--no-cache"}, {"m.py", "--show-stats"}};  // a miss, then a hit
  for (const auto& args : reads) {
    auto run = run_into_closed_pipe(args, box.env());
    EXPECT_EQ(run.err, "") << args.size();
    EXPECT_EQ(run.status, 128 + SIGPIPE) << args.size();
  }
  testing::RunOptions with_input = box.env();
  with_input.stdin_text = python_module(3);
  auto piped = run_into_closed_pipe({"-", "-l", "python", "--show-stats"}, with_input);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.status, 128 + SIGPIPE);
  EXPECT_EQ(box.rows("original_cmd"), "");
}

// Whatever the source's size, a view with more tokens is replaced by the source, and a view
// with more bytes but fewer tokens is kept.
TEST(ReadCommandCli, GuardrailOnTheReadRoad) {
  ReadSandbox box;
  const std::string empty_bodies = [] {
    std::string text;
    for (int i = 0; i < 27; ++i) text += "fn a(){}\n";
    return text;
  }();
  const std::string notice = "[vesk:guardrail] compressed output larger than raw; emitting raw\n";
  std::string crabs;
  for (int i = 0; i < 20; ++i) crabs += "fn a(){\"\U0001F980\U0001F980\"}\n";

  struct Case {
    const char* name;
    std::string source;
    bool triggered;
  };
  const std::vector<Case> cases = {
      {"t255.rs", empty_bodies + "fn abcd(){}\n", true},
      {"tiny.rs", "fn a(){}\n", true},
      {"t256.rs", empty_bodies + "fn abcde(){}\n", true},
      {"crabs.rs", crabs, false},
  };
  for (const Case& c : cases) {
    box.write(c.name, c.source);
    auto run = box.read({c.name, "--no-cache"});
    EXPECT_EQ(run.status, 0) << c.name;
    if (c.triggered) {
      EXPECT_EQ(run.out, c.source) << c.name;
      EXPECT_EQ(run.err, "") << c.name;  // said under --debug only
      EXPECT_EQ(box.read({c.name, "--no-cache", "--debug"}).err, notice) << c.name;
      continue;
    }
    EXPECT_EQ(run.err, "") << c.name;
    EXPECT_NE(run.out, c.source) << c.name;
    // The structure view is longer in bytes: its token count keeps it.
    EXPECT_GT(run.out.size(), c.source.size()) << c.name;
    EXPECT_LE(count_tokens(run.out), count_tokens(c.source)) << c.name;
  }
  for (const Case& c : cases) {
    auto piped = run_vesk({"-", "-l", "rust"}, testing::with_stdin(c.source));
    EXPECT_EQ(piped.out == c.source, c.triggered) << c.name;
    EXPECT_EQ(piped.err, "");
  }
}

// A line limit is what the reader asked for: the view, or the guardrail's raw text in its
// place, never holds more lines than that, read from a file or from standard input.
TEST(ReadCommandCli, LineLimitsHoldWhateverTheGuardrailChooses) {
  ReadSandbox box;
  std::string long_file;
  for (int i = 0; i < 12; ++i) long_file += "def f" + std::to_string(i) + "():\n    return " + std::to_string(i) + "\n";
  box.write("a.py", "a = 1\nb = 2\n");
  box.write("long.py", long_file);
  struct Case {
    const char* file;
    const char* limit;
    std::size_t lines;
    std::string expected;  // empty: only the count of lines is checked
  };
  const std::vector<Case> cases = {
      // One line asked for of two: the marker says the rest was cut, never a bare line. The
      // last N lines are N lines of the file under the marker, as tail shows them.
      {"a.py", "--last-lines", 1, "# ... (1 lines above)\nb = 2\n"},
      {"a.py", "--max-lines", 1, "# ... (2 lines truncated)\n"},
      {"a.py", "--last-lines", 2, "a = 1\nb = 2\n"},
      {"long.py", "--max-lines", 3, ""},
      {"long.py", "--last-lines", 5, ""},
  };
  for (const Case& c : cases) {
    std::string count = std::to_string(c.lines);
    auto from_file = box.read({c.file, c.limit, count, "--no-cache"});
    auto from_stdin = run_vesk({"-", "-l", "python", c.limit, count}, testing::with_stdin(testing::slurp(box.work() / c.file)));
    for (const auto& run : {from_file, from_stdin}) {
      EXPECT_EQ(run.status, 0) << c.file << " " << c.limit << " " << c.lines;
      const std::size_t marker = std::string_view(c.limit) == "--last-lines" ? 1 : 0;
      EXPECT_LE(static_cast<std::size_t>(std::ranges::count(run.out, '\n')), c.lines + marker)
          << c.file << " " << c.limit << "\n" << run.out;
      if (!c.expected.empty()) {
        EXPECT_EQ(run.out, c.expected) << c.file << " " << c.limit;
      }
    }
  }
}

// The row's language is the one the view was made in: a header is C or C++ by its text, a
// cache hit included; a language the user names wins.
TEST(ReadCommandCli, HeaderRowsRecordTheLanguageOfTheView) {
  ReadSandbox box;
  box.write("shape.h", "namespace geo {\nclass Shape {\n public:\n  virtual double area() const = 0;\n};\n}\n");
  box.write("point.h", "struct point {\n  int x;\n  int y;\n};\nint norm(struct point p);\n");
  box.read({"shape.h"});
  box.read({"shape.h"});  // answered by the cache
  box.read({"point.h", "--no-cache"});
  box.read({"shape.h", "-l", "c", "--no-cache"});
  EXPECT_EQ(box.rows("original_cmd, language"),
            "vesk shape.h|cpp\nvesk shape.h|cpp\nvesk point.h|c\nvesk shape.h|c\n");
}

// A cut is always marked, and it cuts the view, never the file: the view's first lines, or its
// last ones under a marker counting the view's lines above them.
TEST(ReadCommandCli, LineLimitedReadsMarkTheirCut) {
  ReadSandbox box;
  box.write("m.rs", "fn a() {\n    1\n}\n\nfn b() {\n    2\n}\n");
  std::string notes = "# Notes\n\n";
  for (int i = 1; i <= 18; ++i) notes += "line " + std::to_string(i) + "\n";
  box.write("notes.md", notes);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"m.rs", "--max-lines", "3"}, "fn a()  { /* ... */ }\n\nfn b()  { /* ... */ }\n"},
      {{"m.rs", "--max-lines", "2"}, "fn a()  { /* ... */ }\n// ... (2 lines truncated)\n"},
      {{"m.rs", "--last-lines", "2"}, "// ... (1 lines above)\n\nfn b()  { /* ... */ }\n"},
      {{"m.rs", "--last-lines", "3"}, "fn a()  { /* ... */ }\n\nfn b()  { /* ... */ }\n"},
      {{"m.rs", "--max-lines", "3", "-m", "signatures"}, "fn a()\nfn b()"},
      {{"notes.md", "--max-lines", "3", "-m", "minimal"},
       "# Notes\n\n<!-- ... (18 lines truncated) -->\n"},
      {{"m.rs", "--max-lines", "3", "--tokens", "1000"},
       "fn a() {\n    1\n// ... (5 lines truncated)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--no-cache");
    auto run = box.read(args);
    EXPECT_EQ(run.status, 0) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
  }
  // Standard input is cut as the file is.
  auto piped = testing::run_vesk({"-", "-l", "rust", "--last-lines", "2"},
                                 testing::with_stdin("fn a() {\n    1\n}\n\nfn b() {\n    2\n}\n"));
  EXPECT_EQ(piped.out, "// ... (1 lines above)\n\nfn b()  { /* ... */ }\n");
}

// As the line limit grows, a read never loses a declaration it showed: a data array before the
// only function, a Go file of types before a method. Every marker counts what it stands for.
TEST(ReadCommandCli, MoreLinesNeverLoseADeclaration) {
  ReadSandbox box;
  struct Case {
    const char* file;
    std::vector<std::string> declarations;
  };
  const std::vector<Case> cases = {
      {"data_then_function.js", {"exports.list = function"}},
      {"types_then_method.go", {"type ID int", "type Point struct", "func (p Point) Norm()"}},
  };
  for (const Case& c : cases) {
    box.write(c.file, testing::slurp(std::filesystem::path(VESK_FIXTURES_DIR) / "views/limits" / c.file));
    std::vector<std::string> shown;
    for (int lines = 2; lines <= 20; ++lines) {
      auto run = box.read({c.file, "--max-lines", std::to_string(lines), "--no-cache"});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out.find("(truncated)"), std::string::npos) << c.file << " " << lines << "\n" << run.out;
      // Never a marker alone: some line of the file is shown.
      EXPECT_NE(run.out.substr(0, run.out.find('\n')).starts_with("// ...") ? run.out.find("\n", 0) : 0,
                std::string::npos)
          << c.file << " " << lines << "\n" << run.out;
      for (const std::string& name : shown) {
        EXPECT_NE(run.out.find(name), std::string::npos) << c.file << " lost " << name << " at " << lines << "\n" << run.out;
      }
      for (const std::string& name : c.declarations) {
        if (run.out.find(name) != std::string::npos && std::ranges::find(shown, name) == shown.end()) shown.push_back(name);
      }
    }
    EXPECT_EQ(shown.size(), c.declarations.size()) << c.file;
  }
}

// Bytes that are not UTF-8 never make a source unreadable: they are shown as U+FFFD in every
// mode, from a file, a folder or standard input, with one line that says how many.
TEST(ReadCommandCli, BytesThatAreNotUtf8AreReplacedAndCounted) {
  ReadSandbox box;
  const std::string latin1 = "/* Auteur: Ren\xe9 \xc0 */\nint f(int a) {\n  return a;\n}\n";
  box.write("legacy/old.c", latin1);
  for (const char* mode : {"structure", "signatures", "types", "full", "minimal", "pseudo"}) {
    auto run = box.read({"legacy/old.c", "-m", mode, "--no-cache"});
    EXPECT_EQ(run.status, 0) << mode << run.err;
    EXPECT_EQ(run.err, "[vesk] 'legacy/old.c': 2 bytes are not UTF-8, shown as U+FFFD\n") << mode;
  }
  EXPECT_EQ(box.read({"legacy/old.c", "-m", "full", "--no-cache"}).out,
            "/* Auteur: Ren\uFFFD \uFFFD */\nint f(int a) {\n  return a;\n}\n");
  // The cache never answers for such a file: every read says what it replaced.
  box.read({"legacy/old.c"});
  EXPECT_NE(box.read({"legacy/old.c"}).err, "");

  auto folder = run_vesk({"legacy", "-m", "signatures", "--no-header"}, box.env());
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_EQ(folder.out, "int f(int a)");
  EXPECT_NE(folder.err.find("2 bytes are not UTF-8"), std::string::npos) << folder.err;

  auto piped = run_vesk({"-", "-l", "py"}, testing::with_stdin("x = '\xff'\n"));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, "x = '\uFFFD'\n");
  EXPECT_EQ(piped.err, "[vesk] standard input: 1 byte is not UTF-8, shown as U+FFFD\n");
}

// Every single read records one row: with the counts the read made ("--show-stats", or a
// cache entry that holds them), else counted on the writer thread. The raw side of a read with
// a line limit is the lines of the source asked for; a view larger than its source is recorded
// as growth.
TEST(ReadCommandCli, SingleReadAnalyticsRows) {
  ReadSandbox box;
  const std::string source = python_module(5);
  box.write("m.py", source);
  const std::string columns =
      "command_type, original_cmd, raw_tokens, compressed_tokens, printf('%.3f', savings_pct), "
      "duration_ms, project_path, quote(mode), quote(language), quote(parse_tier)";
  std::uint64_t raw = count_tokens(source);

  auto miss = box.read({"m.py", "-m", "signatures"});  // no counts asked for: still a row
  ASSERT_EQ(miss.status, 0) << miss.err;
  std::uint64_t signatures = count_tokens(miss.out);
  EXPECT_EQ(box.rows(columns), fmt::format("file|vesk m.py|{}|{}|{}|0|{}|'signatures'|'python'|'full'\n",
                                           raw, signatures, testing::percent_text(raw, signatures),
                                           box.work().string()));

  auto counted = box.read({"./m.py", "-m", "signatures", "-l", "py", "--show-stats", "--no-cache"});
  std::uint64_t shown = count_tokens(counted.out);
  EXPECT_EQ(box.rows(columns, "id = 2"),
            fmt::format("file|vesk ./m.py|{}|{}|{}|0|{}|'signatures'|'python'|'full'\n", raw, shown,
                        testing::percent_text(raw, shown), box.work().string()));

  // A view with more tokens than its source is replaced by the source: no saving, no growth.
  box.write("tiny.rs", "fn a(){}\n");
  auto tiny = box.read({"tiny.rs", "--show-stats", "--no-cache"});
  // The entry written with counts answers later reads with them, even without "--show-stats".
  auto stored = box.read({"m.py", "--show-stats"});
  auto hit = box.read({"m.py"});
  EXPECT_EQ(hit.out, stored.out);
  EXPECT_EQ(hit.err, "");
  std::uint64_t tiny_raw = count_tokens("fn a(){}\n");
  std::uint64_t tiny_view = count_tokens(tiny.out);
  ASSERT_EQ(tiny_view, tiny_raw);
  std::uint64_t structure = count_tokens(stored.out);
  std::string percent = testing::percent_text(raw, structure);
  EXPECT_EQ(box.rows("original_cmd, raw_tokens, compressed_tokens, printf('%.3f', savings_pct), "
                     "quote(mode), quote(language), quote(parse_tier)",
                     "id > 2"),
            fmt::format("vesk tiny.rs|{}|{}|{}|'structure'|'rust'|'full'\n"
                        "vesk m.py|{}|{}|{}|'structure'|'python'|'full'\n"
                        "vesk m.py|{}|{}|{}|'structure'|'python'|NULL\n",
                        tiny_raw, tiny_view, testing::percent_text(tiny_raw, tiny_view), raw,
                        structure, percent, raw, structure, percent));

  // `head -n 3` and `tail -n 2` of the file would have printed those lines only.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < source.size();) {
    std::size_t end = source.find('\n', at);
    lines.push_back(source.substr(at, end - at + 1));
    at = end + 1;
  }
  auto head = box.read({"m.py", "--mode=full", "--max-lines", "3", "--no-cache"});
  auto tail = box.read({"m.py", "--mode=full", "--last-lines", "2", "--no-cache"});
  EXPECT_EQ(box.rows("raw_tokens, compressed_tokens", "id > 5"),
            fmt::format("{}|{}\n{}|{}\n", count_tokens(lines[0] + lines[1] + lines[2]),
                        count_tokens(head.out), count_tokens(lines[lines.size() - 2] + lines.back()),
                        count_tokens(tail.out)));

  for (auto extra : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"VESK_DISABLE_ANALYTICS", "1"}}, {}}) {
    std::vector<std::string> args{"m.py", "--show-stats"};
    if (extra.empty()) args.push_back("--disable-analytics");
    box.read(args, extra);
  }
  EXPECT_EQ(box.rows("COUNT(*)"), "7\n");
}

}  // namespace
}  // namespace vesk
