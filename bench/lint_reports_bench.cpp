// Large reports of linters and builds piped to vesk, each in the folder where the files it names
// exist (vesk may read them to rebuild the tool's own text): wall time and peak memory of the
// whole process, next to the report's size. Every reading should grow in proportion to its
// input; the oxlint rows compare minified one-line files present and absent, where a cost per
// warning times the length of its line would show as the gap between them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Zero seconds and zero peak mean the child was never started, because run_vesk_in fills both only
// after a successful spawn.
struct Measure {
  double seconds = 0;
  double peak_mb = 0;
};

// `vesk WORDS < report` run in `dir`, its output thrown away.
Measure run_vesk_in(const fs::path& dir, const std::vector<std::string>& words, const fs::path& report) {
  // The child's argv is VESK_BINARY followed by the given words. posix_spawn does no PATH search,
  // so VESK_BINARY has to be a usable path.
  std::vector<std::string> args{VESK_BINARY};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts in `dir`, so a report's relative file names resolve there. That is all that
  // separates the present and absent rows, which share one report.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, report.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  Measure measure;
  // The environ passed here carries the variables main sets, so every child writes analytics to
  // the scratch store.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. Example: 51200 KB
    // reads as 50.0 MB.
    measure.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  posix_spawn_file_actions_destroy(&actions);
  return measure;
}

// The stream is opened without app mode, so writing a path again truncates what was there.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// `files` minified one-line sources of about `bytes` each, and oxlint's JSON report of
// `warnings` unused variables spread over them, every one on line 1.
std::string oxlint_minified(const fs::path& dir, int files, std::size_t bytes, int warnings) {
  // Each line grows by whole fragments until it reaches `bytes`, so it ends slightly past that
  // size. The first fragment, for v0, is 33 characters; the doubled braces are fmt escapes for
  // literal ones.
  for (int f = 0; f < files; ++f) {
    std::string line;
    for (int i = 0; line.size() < bytes; ++i) line += fmt::format("var v{}=function(a,b){{return a+b}};", i);
    write_file(dir / fmt::format("dist{}.min.js", f), line + "\n");
  }
  std::string report = "{ \"diagnostics\": [";
  for (int w = 0; w < warnings; ++w) {
    report += fmt::format(
        "{}{{\"message\": \"Variable 'v{}' is declared but never used.\",\"code\": \"eslint(no-unused-vars)\","
        "\"severity\": \"warning\",\"help\": \"Consider removing this declaration.\",\"filename\": \"dist{}.min.js\","
        "\"labels\": [{{\"label\": \"'v{}' is declared here\",\"span\": {{\"offset\": {},\"length\": 3,\"line\": 1,"
        "\"column\": {}}}}}]}}\n",
        w == 0 ? "" : ",", w, w % files, w, w * 30, w * 30 + 1);
  }
  report += fmt::format("], \"number_of_files\": {}, \"number_of_rules\": 96, \"threads_count\": 8 }}\n", files);
  return report;
}

// The report holds files × per_file messages, so 500 × 100 gives the 50,000 of its row label.
// Message m sits on line m+1 of its file.
std::string eslint_json(int files, int per_file) {
  std::string report = "[";
  for (int f = 0; f < files; ++f) {
    report += fmt::format("{}{{\"filePath\":\"/repo/src/m{}.js\",\"messages\":[", f == 0 ? "" : ",", f);
    for (int m = 0; m < per_file; ++m) {
      report += fmt::format("{}{{\"ruleId\":\"no-unused-vars\",\"severity\":2,\"message\":\"'x{}' is assigned a value "
                            "but never used.\",\"line\":{},\"column\":7}}",
                            m == 0 ? "" : ",", m, m + 1);
    }
    report += fmt::format("],\"errorCount\":{},\"warningCount\":0}}", per_file);
  }
  return report + "]\n";
}

// Each error takes four lines: the message wrapped over two, the source line, and the caret
// marker. Errors cycle over 50 files with e % 50, and error e sits on line e+1.
std::string mypy_pretty(int errors) {
  std::string text;
  for (int e = 0; e < errors; ++e) {
    text += fmt::format("src/m{}.py:{}: error: Incompatible return value type (got \"str\",\nexpected \"int\")  "
                        "[return-value]\n        return \"value\"\n               ^~~~~~~\n",
                        e % 50, e + 1);
  }
  return text + fmt::format("Found {} errors in 50 files (checked 50 source files)\n", errors);
}

// Each error is a location line, then the source line prefixed by its number e+1, then a tilde
// marker, each followed by a blank line.
std::string tsc_pretty(int errors) {
  std::string text;
  for (int e = 0; e < errors; ++e) {
    text += fmt::format("src/m{}.ts:{}:7 - error TS2322: Type 'string' is not assignable to type 'number'.\n\n"
                        "{} const n: number = \"text\";\n        ~\n\n",
                        e % 50, e + 1, e + 1);
  }
  return text + fmt::format("\nFound {} errors in 50 files.\n", errors);
}

// Each warning is one block of location, source line and help. The count printed in the closing
// summary does not depend on `warnings`.
std::string cargo_human(int warnings) {
  std::string text = "   Compiling big v0.1.0 (/repo)\n";
  for (int w = 0; w < warnings; ++w) {
    text += fmt::format("warning: unused variable: `x{}`\n --> src/lib.rs:{}:9\n  |\n{} |     let x{} = 1;\n  |         "
                        "^^ help: if this is intentional, prefix it with an underscore: `_x{}`\n  |\n\n",
                        w, w + 1, w + 1, w, w);
  }
  return text + "warning: `big` (lib) generated many warnings\n    Finished `dev` profile [unoptimized + debuginfo] "
                "target(s) in 3.21s\n";
}

void row(const std::string& label, const fs::path& dir, const std::vector<std::string>& words, const fs::path& report) {
  // The report's size is taken before the run and shown in decimal megabytes (1e6 bytes).
  const double mb = static_cast<double>(fs::file_size(report)) / 1e6;
  const Measure measure = run_vesk_in(dir, words, report);
  fmt::print("{:<58} {:>7.1f} MB in {:>7.2f} s {:>8.1f} MB peak\n", label, mb, measure.seconds, measure.peak_mb);
}

}  // namespace

int main() {
  char dir_pattern[] = "/tmp/vesk-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX in dir_pattern in place and returns that same buffer.
  const fs::path dir = mkdtemp(dir_pattern);
  // Only `present` receives the minified sources; `absent` stays empty. The same oxlint report
  // therefore runs once with its files readable and once without.
  const fs::path present = dir / "present";
  const fs::path absent = dir / "absent";
  fs::create_directories(present);
  fs::create_directories(absent);
  // The runs record into a scratch store, not the user's.
  ::setenv("VESK_ANALYTICS_DB", (dir / "analytics.db").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);

  // The large report has ten times the warnings of the small one over 10 files instead of 3. Its
  // time should grow by about that factor if the cost follows the input.
  write_file(dir / "oxlint_small.json", oxlint_minified(present, 3, 1'000'000, 1'200));
  write_file(dir / "oxlint_large.json", oxlint_minified(present, 10, 1'000'000, 12'000));
  write_file(dir / "eslint.json", eslint_json(500, 100));
  write_file(dir / "mypy_pretty.txt", mypy_pretty(40'000));
  write_file(dir / "tsc_pretty.txt", tsc_pretty(40'000));
  write_file(dir / "cargo_warnings.txt", cargo_human(20'000));

  for (const char* name : {"oxlint_small.json", "oxlint_large.json"}) {
    row(fmt::format("oxlint {} over minified files, files present", name), present, {"lint", "oxlint"}, dir / name);
    row(fmt::format("oxlint {} over minified files, files absent", name), absent, {"lint", "oxlint"}, dir / name);
  }
  row("eslint JSON, 50,000 errors", present, {"lint", "eslint"}, dir / "eslint.json");
  row("mypy --pretty, 40,000 wrapped errors", present, {"lint", "mypy"}, dir / "mypy_pretty.txt");
  row("tsc --pretty, 40,000 errors", present, {"build", "tsc"}, dir / "tsc_pretty.txt");
  row("cargo build text, 20,000 warnings", present, {"build", "cargo"}, dir / "cargo_warnings.txt");
  fs::remove_all(dir);
  return 0;
}
