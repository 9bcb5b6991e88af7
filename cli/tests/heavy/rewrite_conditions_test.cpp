// A rewrite never changes what a command does under the conditions agents run commands in:
// standard input a pipe held open and never written, the pipe a persistent shell reads its
// next commands from, a file with data; and a last option that takes a value, where a flag
// vesk added would become that value; and an interrupt sent while the tool runs, to the group
// or to the line's process alone. Each rule's command runs both ways with `bash -c`, the
// tools replaced by stand-ins that read options as the tools do (and, where installed, the
// real tools for the value-taking table). Each table prints its figures: cases run, cases
// that behave as the original.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/rewrite_rules.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A run that does not read its standard input ends at once; this only bounds a hang.
constexpr auto RUN_BOUND = 20s;

enum class Input { HeldOpenPipe, CommandPipe, FileWithData, Empty };

struct LineRun {
  int status = -1;  // -1 for a run killed at the bound
  std::string out;
  std::set<std::string> marks;  // the stand-ins that ran
};

using testing::single_quoted;

// The programs a line may name. A stand-in reads its options as the tool does (one that takes
// a value takes the next word, whatever it is, and is refused with status 2 when no word is
// left), leaves a mark, prints one line and exits 0. It uses no program but the shell, and
// never reads standard input.
class StandIns {
 public:
  StandIns() {
    fs::create_directories(bin());
    fs::create_directories(marks());
  }

  void add(const std::string& name, const std::string& value_options) {
    testing::write_file(bin() / name, "#!/bin/sh\ntakes=' " + value_options +
                                          " '\nname=${0##*/}\n"
                                          "while [ $# -gt 0 ]; do\n"
                                          "  word=$1; shift\n"
                                          "  case \"$takes\" in *\" $word \"*)\n"
                                          "    if [ $# -eq 0 ]; then echo \"$name: $word requires "
                                          "a value\" >&2; exit 2; fi\n"
                                          "    shift;;\n"
                                          "  esac\n"
                                          "done\n"
                                          ": > \"" + marks().string() + "/$name\"\n"
                                          "echo \"$name ran\"\n");
    fs::permissions(bin() / name, fs::perms::owner_all);
  }

  fs::path bin() const { return dir_.path() / "bin"; }
  fs::path marks() const { return dir_.path() / "marks"; }
  fs::path scratch() const { return dir_.path(); }

  std::set<std::string> take_marks() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(marks())) {
      names.insert(entry.path().filename().string());
      fs::remove(entry.path());
    }
    return names;
  }

 private:
  testing::TempDir dir_;
};

// Runs `bash -c LINE` (or, for a command pipe, bash reading LINE and "echo next" from its
// standard input) with `path` as PATH, killing it at the bound.
LineRun run_line(const StandIns& stand_ins, const std::string& line, Input input,
             const std::string& path) {
  int in_pipe[2] = {-1, -1};
  if (input == Input::HeldOpenPipe || input == Input::CommandPipe) {
    EXPECT_EQ(::pipe(in_pipe), 0);
  }
  fs::path data = stand_ins.scratch() / "data";
  testing::write_file(data, "some data the tool may read\n");
  fs::path out = stand_ins.scratch() / "out";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    int in = input == Input::FileWithData ? ::open(data.c_str(), O_RDONLY)
             : input == Input::Empty      ? ::open("/dev/null", O_RDONLY)
                                          : in_pipe[0];
    ::dup2(in, 0);
    if (in_pipe[1] >= 0) ::close(in_pipe[1]);
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
    ::setenv("HOME", stand_ins.scratch().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (stand_ins.scratch() / "cache").c_str(), 1);
    if (input == Input::CommandPipe) {
      ::execl("/bin/bash", "bash", nullptr);
    } else {
      ::execl("/bin/bash", "bash", "-c", line.c_str(), nullptr);
    }
    ::_exit(127);
  }
  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  if (input == Input::CommandPipe) {
    std::string commands = line + "\necho next\n";
    EXPECT_EQ(::write(in_pipe[1], commands.data(), commands.size()),
              static_cast<ssize_t>(commands.size()));
    ::close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  // A held-open pipe stays open, never written, until the run has ended.
  LineRun run;
  int wait_status = 0;
  const auto started = std::chrono::steady_clock::now();
  while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - started > RUN_BOUND) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      wait_status = -1;
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  if (in_pipe[1] >= 0) ::close(in_pipe[1]);
  if (wait_status != -1 && WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  run.out = testing::slurp(out);
  run.marks = stand_ins.take_marks();
  return run;
}

std::string search_path(const StandIns& stand_ins) {
  return stand_ins.bin().string() + ":" + fs::path(VESK_BINARY).parent_path().string();
}

// Each rule's command as an agent types it: the words alone, with one operand where the rule
// needs one.
std::vector<std::string> rule_commands() {
  std::vector<std::string> lines;
  for (const RuleTable& table : rewrite_rule_tables()) {
    if (table.category == RewriteCategory::Git) continue;  // git reads no report
    for (const RewriteRule& rule : table.rules) {
      lines.push_back(std::string(rule.prefix) + (rule.needs_argument ? " src" : ""));
    }
  }
  return lines;
}

std::string program_of(const std::string& line) { return line.substr(0, line.find(' ')); }

struct Figures {
  int run = 0;
  int same = 0;
};

void print_figures(const char* condition, const Figures& figures) {
  std::printf("%s: %d cases run, %d behave as the original\n", condition, figures.run,
              figures.same);
}

// Under each standard input, every rule's rewritten command ends, runs the tool as the
// original does, exits as it does and, from a command pipe, leaves the next command to run.
TEST(RewriteConditions, EveryRuleRunsTheToolWhateverStandardInputIs) {
  StandIns stand_ins;
  std::set<std::string> programs;
  for (const std::string& line : rule_commands()) programs.insert(program_of(line));
  for (const std::string& program : programs) stand_ins.add(program, "");
  const std::string path = search_path(stand_ins);

  const std::vector<std::pair<Input, const char*>> inputs = {
      {Input::HeldOpenPipe, "standard input held open, never written"},
      {Input::CommandPipe, "a command pipe (printf 'LINE\\necho next\\n' | bash)"},
      {Input::FileWithData, "standard input a file with data"},
  };
  for (const auto& [input, condition] : inputs) {
    Figures figures;
    for (const std::string& original : rule_commands()) {
      LineRewrite rewrite = rewrite_line(original);
      ASSERT_EQ(rewrite.kind, RewriteKind::Rewritten) << original;
      SCOPED_TRACE(condition + std::string(": ") + rewrite.text);
      LineRun before = run_line(stand_ins, original, input, path);
      LineRun after = run_line(stand_ins, rewrite.text, input, path);
      ++figures.run;
      bool same = after.status == before.status && after.marks == before.marks;
      if (input == Input::CommandPipe) {
        same = same && after.out.ends_with("next\n") && before.out.ends_with("next\n");
      }
      figures.same += same ? 1 : 0;
      EXPECT_NE(before.status, -1) << "the original did not end";
      EXPECT_EQ(after.status, before.status) << after.out;
      EXPECT_EQ(after.marks, before.marks) << after.out;
      if (input == Input::CommandPipe) {
        EXPECT_TRUE(after.out.ends_with("next\n")) << after.out;
      }
    }
    print_figures(condition, figures);
  }
}

// Runs `bash -c LINE` in a group of its own, sends `signal` once a stand-in says it is running
// (to the group as Ctrl-C does, or to the line's process alone as an agent host cancelling a
// command does: bash runs a lone command in its own process), and waits for the line's end.
LineRun run_interrupted(const StandIns& stand_ins, const std::string& line, const std::string& path,
                        int signal, bool whole_group) {
  fs::path ready = stand_ins.scratch() / "ready";
  fs::remove(ready);
  fs::path out = stand_ins.scratch() / "out";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
    ::setenv("HOME", stand_ins.scratch().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (stand_ins.scratch() / "cache").c_str(), 1);
    ::execl("/bin/bash", "bash", "-c", line.c_str(), nullptr);
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  LineRun run;
  const auto started = std::chrono::steady_clock::now();
  while (!fs::exists(ready) && std::chrono::steady_clock::now() - started < RUN_BOUND) {
    std::this_thread::sleep_for(2ms);
  }
  ::kill(whole_group ? -pid : pid, signal);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - started > 2 * RUN_BOUND) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      wait_status = -1;
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  if (wait_status != -1 && WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  if (wait_status != -1 && WIFSIGNALED(wait_status)) run.status = 128 + WTERMSIG(wait_status);
  run.out = testing::slurp(out);
  run.marks = stand_ins.take_marks();
  return run;
}

// Interrupted while the tool runs, every rule's rewritten command lets the tool finish its own
// way (here: a line saying how many signals it got, status 3), exits with the tool's status and
// shows what it printed, the interruption said first. The signal reaches the tool once, as it
// reaches the original, whether it was sent to the group or to the line's process alone.
TEST(RewriteConditions, AnInterruptReachesTheToolOnceAndItsReportIsShown) {
  StandIns stand_ins;
  std::set<std::string> programs;
  for (const std::string& line : rule_commands()) programs.insert(program_of(line));
  for (const std::string& program : programs) {
    testing::write_file(stand_ins.bin() / program,
                        "#!/bin/sh\nname=${0##*/}\n"
                        // A version probe before the run answers at once, as the tools do.
                        "[ \"$1\" = --version ] && { echo \"$name has version 2.1.6\"; exit 0; }\n"
                        "n=0\ntrap 'n=$((n+1))' INT TERM HUP\n"
                        "echo \"$name ran\"\n"
                        ": > \"" + stand_ins.marks().string() + "/$name\"\n"
                        ": > \"" + (stand_ins.scratch() / "ready").string() + "\"\n"
                        "while [ $n = 0 ]; do /bin/sleep 0.05; done\n"
                        "/bin/sleep 0.2\n"
                        "echo \"$name stopped by the interrupt ($n)\"; exit 3\n");
    fs::permissions(stand_ins.bin() / program, fs::perms::owner_all);
  }
  const std::string path = search_path(stand_ins);
  struct Aim {
    int signal;
    bool whole_group;
    const char* condition;
  };
  for (const Aim& aim : {Aim{SIGINT, true, "interrupted by SIGINT to the group while the tool runs"},
                         Aim{SIGTERM, false, "interrupted by SIGTERM to the line's process alone"}}) {
    Figures figures;
    int shown = 0;
    for (const std::string& original : rule_commands()) {
      LineRewrite rewrite = rewrite_line(original);
      ASSERT_EQ(rewrite.kind, RewriteKind::Rewritten) << original;
      SCOPED_TRACE(aim.condition + std::string(": ") + rewrite.text);
      LineRun before = run_interrupted(stand_ins, original, path, aim.signal, aim.whole_group);
      LineRun after = run_interrupted(stand_ins, rewrite.text, path, aim.signal, aim.whole_group);
      ++figures.run;
      bool once = after.out.find("stopped by the interrupt (1)") != std::string::npos;
      figures.same += after.status == before.status && after.marks == before.marks && once ? 1 : 0;
      EXPECT_EQ(before.status, 3) << before.out;
      EXPECT_NE(before.out.find("stopped by the interrupt (1)"), std::string::npos) << before.out;
      EXPECT_EQ(after.status, before.status) << after.out;
      EXPECT_EQ(after.marks, before.marks);
      EXPECT_TRUE(after.out.starts_with("INTERRUPTED")) << after.out;
      shown += once ? 1 : 0;
      EXPECT_TRUE(once) << after.out;
    }
    print_figures(aim.condition, figures);
    std::printf("%s: %d of %d rewritten lines show the tool's own last words, the signal got once\n",
                aim.condition, shown, figures.run);
  }
}

// The value-taking options of each tool whose rewrite adds flags, as the last word: the
// added flags must not become their value. The stand-ins take vesk's own value flags too
// ("-w FORMAT", "--json FIELDS", "--output json"), as the tools do.
struct ValueCase {
  std::string line;
  std::string program;
  std::string value_options;
};

const std::vector<ValueCase>& value_cases() {
  static const std::vector<ValueCase> cases = [] {
    std::vector<ValueCase> all;
    auto add = [&](const std::string& head, const std::string& program, const std::string& options) {
      for (std::size_t at = 0; at != std::string::npos;) {
        std::size_t blank = options.find(' ', at);
        std::string option = options.substr(at, blank == std::string::npos ? blank : blank - at);
        all.push_back({head + " " + option, program, options});
        at = blank == std::string::npos ? blank : blank + 1;
      }
    };
    add("curl -s http://127.0.0.1:9/a", "curl", "-d -H -u --data-raw -e -A -b");
    add("rg session", "rg", "-r -e -g -t -m -A");
    add("tree", "tree", "-I -P -L");
    add("pytest", "pytest", "-k -m -p -c");
    add("gh pr list", "gh", "-L -S -B -A");
    add("gh issue list", "gh", "-L -a -l");
    add("aws s3api list-buckets", "aws", "--region --profile --query");
    add("jest", "jest", "-t --testNamePattern -c");
    add("vitest run", "vitest", "-t --config");
    // Launcher forms: the launcher hands every word after the tool's name to the tool.
    add("npx jest", "npx", "-t --testNamePattern -c");
    add("python3 -m pytest", "python3", "-k -p -c");
    add("dprint check", "dprint", "--config --plugins");
    return all;
  }();
  return cases;
}

// vesk's own flags that take a value, as each tool reads them.
std::string added_value_flags(const std::string& program) {
  if (program == "curl") return " -w";
  if (program == "gh") return " --json";
  if (program == "aws") return " --output";
  return "";
}

TEST(RewriteConditions, AddedFlagsNeverBecomeTheValueOfTheLastOption) {
  StandIns stand_ins;
  std::map<std::string, std::string> options;  // a program's value options over all its cases
  for (const ValueCase& c : value_cases()) options[c.program] += " " + c.value_options;
  for (const auto& [program, taken] : options) {
    stand_ins.add(program, taken + added_value_flags(program));
  }
  const std::string stand_in_path = search_path(stand_ins);
  Figures figures;
  for (const ValueCase& c : value_cases()) {
    LineRewrite rewrite = rewrite_line(c.line);
    ASSERT_EQ(rewrite.kind, RewriteKind::Rewritten) << c.line;
    SCOPED_TRACE(rewrite.text);
    LineRun before = run_line(stand_ins, c.line, Input::Empty, stand_in_path);
    LineRun after = run_line(stand_ins, rewrite.text, Input::Empty, stand_in_path);
    ++figures.run;
    figures.same += after.status == before.status && after.marks == before.marks ? 1 : 0;
    EXPECT_EQ(before.status, 2);
    EXPECT_EQ(after.status, before.status) << after.out;
    EXPECT_EQ(after.marks, before.marks);
  }
  print_figures("stand-ins, a value-taking option last", figures);
}

// The same lines with the real tools that are installed: each refuses the missing value
// before doing anything, as written and rewritten alike.
TEST(RewriteConditions, RealToolsRefuseTheMissingValueAsWritten) {
  StandIns no_stand_ins;
  const std::string path = fs::path(VESK_BINARY).parent_path().string() + ":" +
                           std::string(VESK_NODE_MODULES) + "/.bin:" + std::getenv("PATH");
  Figures figures;
  std::set<std::string> missing;
  for (const ValueCase& c : value_cases()) {
    std::string found = "PATH=" + single_quoted(path) + " command -v " + c.program + " >/dev/null";
    if (std::system(found.c_str()) != 0) {
      missing.insert(c.program);
      continue;
    }
    LineRewrite rewrite = rewrite_line(c.line);
    ASSERT_EQ(rewrite.kind, RewriteKind::Rewritten) << c.line;
    SCOPED_TRACE(rewrite.text);
    LineRun before = run_line(no_stand_ins, c.line, Input::Empty, path);
    LineRun after = run_line(no_stand_ins, rewrite.text, Input::Empty, path);
    ++figures.run;
    figures.same += after.status == before.status ? 1 : 0;
    EXPECT_NE(before.status, 0);
    EXPECT_EQ(after.status, before.status) << after.out;
  }
  print_figures("real tools, a value-taking option last", figures);
  for (const std::string& program : missing) std::printf("not installed: %s\n", program.c_str());
}

}  // namespace
}  // namespace vesk
