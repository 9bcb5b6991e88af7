// Token counting of one huge line against the same bytes cut into ordinary lines, in one run:
// 60 MB of base64 as a single line and wrapped at 76 columns, a minified-looking line of code
// and the same code with its line feeds, and single pieces of 100 KB to 4 MB. A line without a
// line feed should cost about what its wrapped form costs (ratio near 1), a second count of the
// same line next to nothing, and a piece time in proportion to its length. Then `vesk log` on the base64 line and on its wrapped
// form as whole processes.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tokens/tokenizer.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineBytes = 60'000'000;

std::string base64_line(std::size_t bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937_64 random(20261215);
  std::string text(bytes, '\0');
  for (std::size_t i = 0; i < bytes; i += 8) {
    std::uint64_t bits = random();
    for (std::size_t k = i; k < std::min(bytes, i + 8); ++k, bits >>= 6) text[k] = kAlphabet[bits & 63];
  }
  return text;
}

// The text with a line feed after every `width` bytes, the same size overall.
std::string wrapped(const std::string& line, std::size_t width) {
  std::string text = line;
  for (std::size_t i = width; i < text.size(); i += width + 1) text[i] = '\n';
  return text;
}

// Code-like text: identifiers, numbers, operators and spaces, as a minifier leaves it.
std::string code_line(std::size_t bytes) {
  static constexpr const char* kWords[] = {"function", "return", "var", "a", "b", "c", "this",
                                           "length", "push", "0", "1", "255", "i", "e", "null"};
  static constexpr const char* kJoints[] = {"(", ")", "{", "}", ";", ",", ".", "=", "+=", "&&",
                                            "===", " ", "[", "]", "!"};
  std::mt19937 random(7);
  std::string text;
  text.reserve(bytes + 16);
  while (text.size() < bytes) {
    text += kWords[random() % std::size(kWords)];
    text += kJoints[random() % std::size(kJoints)];
  }
  text.resize(bytes);
  return text;
}

// One count, timed: a second count of the same bytes is answered by the memo of large counts.
double seconds_to_count(const std::string& text, std::uint64_t& tokens) {
  const auto start = Clock::now();
  tokens = vesk::count_tokens(text);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void compare(const char* label, const std::string& line, const std::string& lines) {
  std::uint64_t line_tokens = 0, lines_tokens = 0, again_tokens = 0;
  const double line_seconds = seconds_to_count(line, line_tokens);
  const double again_seconds = seconds_to_count(line, again_tokens);
  const double lines_seconds = seconds_to_count(lines, lines_tokens);
  fmt::print("{}: one line {:.0f} ms ({} tokens), as lines {:.0f} ms ({} tokens); ratio {:.2f}; "
             "the line again {:.1f} ms\n",
             label, line_seconds * 1e3, line_tokens, lines_seconds * 1e3, lines_tokens,
             line_seconds / lines_seconds, again_seconds * 1e3);
}

// `vesk log` reading the file on standard input, output discarded; the wall time in seconds.
double vesk_log_seconds(const fs::path& input) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char binary[] = VESK_BINARY, word[] = "log";
  char* argv[] = {binary, word, nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  int status = -1;
  if (::posix_spawn(&pid, binary, &actions, nullptr, argv, environ) == 0) ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string line = base64_line(kLineBytes);
  compare("60 MB of base64", line, wrapped(line, 76));
  const std::string code = code_line(kLineBytes / 4);
  compare("15 MB of minified code", code, wrapped(code, 120));

  // One letter run, counted a window at a time: time per byte should stay flat.
  for (std::size_t bytes : {std::size_t{100'000}, std::size_t{1'000'000}, std::size_t{4'000'000}}) {
    std::string piece = base64_line(bytes);
    for (char& c : piece) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = 'q';
    }
    std::uint64_t tokens = 0;
    const double seconds = seconds_to_count(piece, tokens);
    fmt::print("one letter piece of {} bytes: {:.1f} ms, {:.1f} ns a byte ({} tokens)\n", bytes,
               seconds * 1e3, seconds * 1e9 / static_cast<double>(bytes), tokens);
  }

  char dir_pattern[] = "/tmp/vesk-bench-XXXXXX";
  const fs::path dir = mkdtemp(dir_pattern);
  // The runs record into a scratch store, not the user's.
  ::setenv("VESK_ANALYTICS_DB", (dir / "analytics.db").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  std::ofstream(dir / "line.txt", std::ios::binary) << line;
  std::ofstream(dir / "lines.txt", std::ios::binary) << wrapped(line, 76);
  const double line_seconds = vesk_log_seconds(dir / "line.txt");
  const double lines_seconds = vesk_log_seconds(dir / "lines.txt");
  fs::remove_all(dir);
  fmt::print("vesk log, 60 MB base64: one line {:.2f} s, wrapped {:.2f} s; ratio {:.2f}\n",
             line_seconds, lines_seconds, line_seconds / lines_seconds);
  return 0;
}
