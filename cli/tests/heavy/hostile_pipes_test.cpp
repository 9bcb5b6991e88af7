// Hostile standard input through every command that reads it, run as the built binary: each
// command and input ends with a result or a clear error with the right exit status, within a
// time bound, with bounded output and no terminal control bytes. Standard output is treated as
// a terminal (CLICOLOR_FORCE), and no tool is on the PATH, so an input that does not count as
// piped output asks for a tool that is not there.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t MIB = 1024 * 1024;

// The inputs, in the order of the expectation columns below.
enum Input : std::size_t {
  Empty,
  OverLimit,     // 64 MiB + 1 byte
  LongLine,      // one line of 10 MB
  InvalidUtf8,
  NulBytes,
  Brackets,      // 200000 "["
  NestedObject,  // {"a":{"a":... 200000 deep
  Escapes,       // CSI, OSC (title, clipboard), bare BEL and an eight-bit CSI
  INPUT_COUNT,
};

constexpr std::array<const char*, INPUT_COUNT> INPUT_NAMES = {
    "empty", "64MiB+1", "10MB line", "invalid UTF-8", "NUL bytes", "[ x200000", "{\"a\": x200000",
    "ANSI/OSC"};

void write_repeated(std::ofstream& out, std::string_view piece, std::size_t count) {
  std::string block;
  const std::size_t per_block = std::max<std::size_t>(1, MIB / piece.size());
  for (std::size_t i = 0; i < per_block; ++i) block += piece;
  for (std::size_t left = count; left > 0;) {
    const std::size_t now = std::min(left, per_block);
    out.write(block.data(), static_cast<std::streamsize>(now * piece.size()));
    left -= now;
  }
}

// Each input is written once to a file; every run reads it through its own descriptor.
void write_input(Input input, const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  switch (input) {
    case Empty: break;
    case OverLimit:
      // Log-like lines, so that a reader that took it all would have work to do.
    {
      constexpr std::string_view line = "2024-01-01 ERROR something failed at step 1234567\n";
      constexpr std::size_t lines = (64 * MIB + 1) / line.size();
      write_repeated(out, line, lines);
      write_repeated(out, "x", 64 * MIB + 1 - lines * line.size());
      break;
    }
    case LongLine:
      out << "ERROR ";
      write_repeated(out, "a", 10'000'000 - 7);
      out << '\n';
      break;
    case InvalidUtf8: out << "error: file \xff\xfe.txt\nok \xc3\n"; break;
    case NulBytes: out << std::string("src/a.c:1:int x;\0\0\nERROR \0 failed\n", 36); break;
    case Brackets: write_repeated(out, "[", 200000); break;
    case NestedObject:
      write_repeated(out, "{\"a\":", 200000);
      out << '1';
      write_repeated(out, "}", 200000);
      out << '\n';
      break;
    case Escapes:
      out << "\x1b]0;title\x07src/a.c:1:\x1b[31merror\x1b[0m here\n"
             "\x1b[2J\x1b[H\x1b]52;c;ZWNobyBwd25lZA==\x07build failed\a\n"
             "\xc2\x9b" "31mred\n";
      break;
    case INPUT_COUNT: break;
  }
}

struct Outcome {
  int status = -1;          // exit status; -1 when a signal ended it
  int signal = 0;
  bool timed_out = false;
  std::chrono::milliseconds took{};
  fs::path out;
  fs::path err;
};

// A bound for hangs, not a speed test: a whole 64 MiB log on a 2-core machine busy with
// other tests takes tens of seconds (speed is measured by bench/huge_output_bench).
constexpr auto RUN_BOUND = 120s;

// vesk reads a FIFO that has no writer as refused, so the writer must already be waiting in
// its open() when vesk starts; on a busy machine a freshly forked child may not be there yet.
void wait_until_opening(pid_t writer) {
  const std::string proc = "/proc/" + std::to_string(writer) + "/syscall";
  const std::string opening = std::to_string(SYS_openat) + " ";
  for (int tries = 0; tries < 10000; ++tries) {
    std::ifstream in(proc);
    std::string line;
    if (!std::getline(in, line) || line.starts_with(opening)) return;
    std::this_thread::sleep_for(1ms);
  }
}

// Runs vesk with `args` ("{fifo}" stands for a FIFO a writer fills with the input) and the
// input file as standard input, killing it after RUN_BOUND.
Outcome run_on(const std::vector<std::string>& args, const fs::path& input, const fs::path& dir,
               const fs::path& empty_path) {
  Outcome outcome{.out = dir / "out", .err = dir / "err"};
  const fs::path fifo = dir / "fifo";
  pid_t writer = -1;
  std::vector<std::string> words{VESK_BINARY};
  for (const std::string& arg : args) {
    if (arg != "{fifo}") {
      words.push_back(arg);
      continue;
    }
    fs::remove(fifo);
    ::mkfifo(fifo.c_str(), 0600);
    words.push_back(fifo.string());
    const int from = ::open(input.c_str(), O_RDONLY);
    writer = ::fork();
    if (writer == 0) {
      int to = ::open(fifo.c_str(), O_WRONLY);
      char chunk[65536];
      for (ssize_t n; (n = ::read(from, chunk, sizeof chunk)) > 0;) {
        if (::write(to, chunk, static_cast<std::size_t>(n)) != n) break;
      }
      ::_exit(0);
    }
    ::close(from);
    wait_until_opening(writer);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const auto started = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    int in = ::open(input.c_str(), O_RDONLY);
    int out = ::open(outcome.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(outcome.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("PATH", empty_path.c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("CLICOLOR_FORCE", "1", 1);
    ::setenv("VESK_DISABLE_ANALYTICS", "1", 1);
    ::unsetenv("NO_COLOR");
    ::unsetenv("VESK_DEBUG");
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wait_status = 0;
  for (;;) {
    if (::waitpid(pid, &wait_status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() - started > RUN_BOUND) {
      outcome.timed_out = true;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &wait_status, 0);
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  outcome.took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (writer > 0) {
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
  if (WIFEXITED(wait_status)) outcome.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) outcome.signal = WTERMSIG(wait_status);
  return outcome;
}

// The first terminal control byte of a file (ESC, BEL, or a C1 control in UTF-8), if any.
std::optional<std::size_t> first_control_byte(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string chunk(MIB, '\0');
  std::size_t offset = 0;
  char previous = 0;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < got; ++i) {
      const auto c = static_cast<unsigned char>(chunk[i]);
      if (c == 0x1b || c == 0x07) return offset + i;
      if (previous == '\xc2' && c >= 0x80 && c <= 0x9f) return offset + i - 1;
      previous = chunk[i];
    }
    offset += got;
  }
  return std::nullopt;
}

std::string head_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(300, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// One command and its expected outcome per input, in the order of `Input`: '0' a result,
// '1' a refusal with a message on standard error, 'f' a result whose verdict is a failure
// (exit status 1: a report that cannot be read as the tool's is no passing run), '?' either a result or a refusal,
// 'n' the tool run for want of piped input and not found (exit status 127, as the shell's).
struct Command {
  std::vector<std::string> args;
  std::string_view expected;  // INPUT_COUNT characters
};

//                                            empty 64Mi+1 10MB bad-utf8 NUL [[[ {{{ ANSI
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      // A log past the limit is read to it (the rest counted); bad bytes are replaced.
      {{"log"}, "00000000"},
      {{"log", "--json"}, "00000000"},
      // A 10 MB line is past the parse limits; bytes that are not UTF-8 are replaced.
      {{"-", "-l", "javascript"}, "01100010"},
      {{"-", "-l", "json"}, "11111111"},
      // A writer that wrote nothing may have closed the FIFO before vesk reads it, and then
      // it is refused as having no writer.
      {{"{fifo}", "-l", "yaml"}, "?1001110"},
      {{"rewrite"}, "21111111"},
      {{"rewrite", "--suggest"}, "01110010"},
      {{"file", "find"}, "n1010000"},
      {{"file", "grep"}, "n1010000"},
      {{"file", "rg"}, "n1010000"},
      // rg's and gh's own "--json" follows their word: vesk's JSON form is asked for before it.
      {{"file", "--json", "rg"}, "n1010000"},
      {{"file", "ls"}, "n1010000"},
      {{"file", "tree", "--json"}, "n1010000"},
      {{"lint", "prettier"}, "n1f1ffff"},
      {{"lint", "golangci"}, "n1f1ffff"},
      {{"lint", "golangci", "--json"}, "n1f1ffff"},
      {{"pkg", "npm", "audit"}, "n1010000"},
      {{"pkg", "npm", "ls", "--json"}, "n1010000"},
      {{"pkg", "pnpm", "outdated"}, "n1010000"},
      {{"pkg", "pip", "list"}, "n1010000"},
      {{"pkg", "cargo", "audit"}, "n1010000"},
      {{"infra", "aws"}, "n1010000"},
      {{"infra", "curl"}, "n1010000"},
      {{"infra", "--json", "gh"}, "n1010000"},
      {{"infra", "wget"}, "n1010000"},
      {{"test", "cargo"}, "n1f1ffff"},
      {{"test", "go"}, "n1f1ffff"},
      {{"build", "cargo"}, "n1f1ffff"},
      {{"build", "clippy"}, "n1f1ffff"},
      {{"build", "tsc"}, "n1f1ffff"},
      {{"test", "vitest"}, "n1ffffff"},
      {{"test", "jest"}, "n1ffffff"},
      {{"test", "pytest"}, "n1ffffff"},
      // "--run", as every rewritten line has it: standard input is never read as a report.
      {{"test", "--run", "cargo"}, "nnnnnnnn"},
      {{"test", "--run", "pytest"}, "nnnnnnnn"},
      {{"test", "--run", "vitest"}, "nnnnnnnn"},
      {{"lint", "--run", "prettier"}, "nnnnnnnn"},
      {{"pkg", "--run", "npm", "audit"}, "nnnnnnnn"},
      {{"file", "--run", "rg"}, "nnnnnnnn"},
      {{"infra", "--run", "curl"}, "nnnnnnnn"},
      {{"rewrite", "--hook", "--agent", "claude-code"}, "00000000"},
      {{"rewrite", "--hook", "--agent", "codex"}, "00000000"},
      {{"rewrite", "--hook", "--agent", "gemini"}, "00000000"},
      {{"rewrite", "--hook", "--agent", "copilot"}, "00000000"},
      {{"rewrite", "--hook", "--agent", "cursor"}, "00000000"},
      {{"rewrite", "--hook", "--agent", "opencode"}, "00000000"},
  };
  return table;
}

std::string joined(const std::vector<std::string>& args) {
  std::string text = "vesk";
  for (const std::string& arg : args) text += " " + arg;
  return text;
}

// What is wrong with one run, as messages; none when it is sound.
std::vector<std::string> faults_of(const Command& command, Input input, const Outcome& run,
                                   std::uintmax_t input_size) {
  std::vector<std::string> faults;
  if (run.timed_out) return {"still running after " + std::to_string(RUN_BOUND.count()) + " s"};
  const std::string err = head_of(run.err);
  if (run.signal != 0) return {"ended by signal " + std::to_string(run.signal) + ": " + err};
  const char expected = command.expected[input];
  const bool status_fits = expected == '?'   ? (run.status == 0 || run.status == 1)
                           : expected == 'n' ? run.status == 127
                           : expected == '2' ? run.status == 2  // a usage error: no command
                                             : run.status == (expected == '0' ? 0 : 1);
  if (!status_fits) {
    faults.push_back("exit status " + std::to_string(run.status) + ", expected '" + expected +
                     "': " + err);
  }
  // A failure is never silent: a refusal says why, a verdict shows what it read. A rewrite's
  // 1 is its "no rewrite" answer.
  if (run.status != 0 && command.args.front() != "rewrite") {
    if ((expected == '1' || expected == 'n') && err.empty()) faults.emplace_back("a refusal without a message");
    if (err.empty() && fs::file_size(run.out) == 0) faults.emplace_back("a silent failure");
  }
  if (fs::file_size(run.out) > 4 * input_size + MIB) {
    faults.push_back("standard output of " + std::to_string(fs::file_size(run.out)) + " bytes");
  }
  if (fs::file_size(run.err) > 64 * 1024u) faults.emplace_back("standard error over 64 KiB");
  for (const fs::path& stream : {run.out, run.err}) {
    if (auto control = first_control_byte(stream)) {
      faults.push_back(stream.filename().string() + " holds a control byte at " +
                       std::to_string(*control) + ": " + head_of(stream).substr(0, 120));
    }
  }
  return faults;
}

std::string outcome_cell(const Outcome& run) {
  const std::string status = run.timed_out ? std::string("T")
                             : run.signal  ? "S" + std::to_string(run.signal)
                                           : std::to_string(run.status);
  return status + " " + std::to_string(run.took.count()) + "ms";
}

TEST(HostilePipes, EveryReaderOfStandardInputAnswersEveryHostileInput) {
  testing::TempDir dir;
  const fs::path empty_path = dir / "no-tools";
  fs::create_directories(empty_path);
  std::array<fs::path, INPUT_COUNT> inputs;
  for (std::size_t i = 0; i < INPUT_COUNT; ++i) {
    inputs[i] = dir / ("input-" + std::to_string(i));
    write_input(static_cast<Input>(i), inputs[i]);
  }
  const std::vector<Command>& table = commands();
  for (const Command& command : table) ASSERT_EQ(command.expected.size(), INPUT_COUNT);

  // Two runs at a time, each worker in a folder of its own; a run's faults are kept as text
  // and reported here, after the workers are done.
  const std::size_t cells = table.size() * INPUT_COUNT;
  std::vector<std::vector<std::string>> faults(cells);
  std::vector<std::string> outcomes(cells);
  std::atomic<std::size_t> next{0};
  auto work = [&](const fs::path& folder) {
    fs::create_directories(folder);
    for (std::size_t cell; (cell = next++) < cells;) {
      const Command& command = table[cell / INPUT_COUNT];
      const auto input = static_cast<Input>(cell % INPUT_COUNT);
      const Outcome run = run_on(command.args, inputs[input], folder, empty_path);
      outcomes[cell] = outcome_cell(run);
      faults[cell] = faults_of(command, input, run, fs::file_size(inputs[input]));
    }
  };
  std::thread second(work, dir / "work-2");
  work(dir / "work-1");
  second.join();

  // The outcome table (status, or S<signal>/T, and milliseconds) is printed for the record.
  std::string printed;
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const std::string name = joined(table[cell / INPUT_COUNT].args);
    if (cell % INPUT_COUNT == 0) printed += name;
    printed += " | " + outcomes[cell];
    if (cell % INPUT_COUNT == INPUT_COUNT - 1) printed += "\n";
    for (const std::string& fault : faults[cell]) {
      ADD_FAILURE() << name << " < " << INPUT_NAMES[cell % INPUT_COUNT] << ": " << fault;
    }
  }
  std::fputs(printed.c_str(), stdout);
}

}  // namespace
}  // namespace vesk
