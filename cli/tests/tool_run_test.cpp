#include "runner/tool_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "output/json_forms.hpp"
#include "output/records.hpp"
#include "read_oracles.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Puts `fd` on standard input for the life of the object.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(::dup(STDIN_FILENO)) {
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
  ~StdinFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

int dev_null() { return ::open("/dev/null", O_RDONLY); }

// A pipe holding `data` whose write end is already closed.
int pipe_with(const std::string& data) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_LT(data.size(), 60000u);
  if (!data.empty()) {
    EXPECT_EQ(::write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  ::close(fds[1]);
  return fds[0];
}

int file_with(const std::string& name, std::size_t size, char fill) {
  std::string path = ::testing::TempDir() + name;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, fill);
    for (std::size_t left = size; left > 0;) {
      std::size_t n = std::min(left, block.size());
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  return ::open(path.c_str(), O_RDONLY);
}

ToolInvocation shell_tool(const std::string& script) {
  ToolInvocation invocation;
  invocation.program = "sh";
  invocation.args = {"-c", script};
  invocation.install_hint = "install a shell";
  invocation.label = "file";
  invocation.command_type = CommandType::FileOps;
  return invocation;
}

// A file-listing parser: one entry per line of standard output.
ParseResult<FileListResult> parse_lines(std::string_view out, std::string_view,
                                        std::optional<int>) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string_view::npos) end = out.size();
    entries.emplace_back(out.substr(start, end - start));
    start = end + 1;
  }
  auto count = entries.size();
  return ParseResult<FileListResult>::full(
      build_file_list_result("ls", count, count, std::move(entries), std::nullopt));
}

// A summary shorter than any listing of a few words a line: the count of lines only.
ParseResult<FileListResult> count_lines(std::string_view out, std::string_view, std::optional<int>) {
  auto count = static_cast<std::size_t>(std::ranges::count(out, '\n'));
  return ParseResult<FileListResult>::full(build_file_list_result("ls", count, 0, {}, std::nullopt));
}

// Lines of a few distinct words each, so that their count is the shorter text.
constexpr std::string_view kWordyLines =
    "src/checkout/cart_total.py\nsrc/checkout/shipping_fee.py\nsrc/catalog/retired_items.py\n"
    "src/catalog/price_rules.py\ntests/test_cart_total.py\ntests/test_shipping_fee.py\n";

// A parser that understands nothing and passes both streams through.
ParseResult<FileListResult> pass_joined(std::string_view out, std::string_view err,
                                        std::optional<int>) {
  return ParseResult<FileListResult>::passthrough(join_tool_streams(out, err));
}

struct Run {
  Result<int> code;
  std::string out;
  std::string err;
};

template <class Parse>
Run run(const ToolInvocation& invocation, Parse parse) {
  CaptureStdout();
  CaptureStderr();
  Result<int> code = run_parsed_command(invocation, parse, file_list_result_json);
  std::string err = GetCapturedStderr();
  std::string out = GetCapturedStdout();
  return {std::move(code), std::move(out), std::move(err)};
}

TEST(ToolRun, MissingProgramPrintsNotFoundAndHint) {
  ToolInvocation invocation = shell_tool("");
  invocation.program = "vesk-missing-tool";
  invocation.install_hint = "Install vesk-missing-tool via your package manager";
  bool parsed = false;
  auto result = run(invocation, [&](auto out, auto err, auto code) {
    parsed = true;
    return parse_lines(out, err, code);
  });
  ASSERT_TRUE(result.code);
  EXPECT_EQ(*result.code, 127);  // what the shell answers for a missing program
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "error: 'vesk-missing-tool' not found\n"
            "hint: Install vesk-missing-tool via your package manager\n");
  EXPECT_FALSE(parsed);
}

TEST(ToolRun, PrintsTheRenderedResultAndReturnsTheToolsExitCode) {
  auto result = run(shell_tool(fmt::format("printf '\\033[1;34m%s\\033[0m' '{}'; exit 2", kWordyLines)),
                    count_lines);
  ASSERT_TRUE(result.code) << result.code.error().chain_text();
  EXPECT_EQ(*result.code, 2);
  EXPECT_EQ(result.out, "LS: ls | 6 entries (showing 0)\n");

  // A summary larger than a tiny output prints that output, and nothing for no output.
  auto tiny = run(shell_tool("printf '\\033[1;34ma\\033[0m\\nb\\n'; exit 2"), parse_lines);
  ASSERT_TRUE(tiny.code);
  EXPECT_EQ(*tiny.code, 2);
  EXPECT_EQ(tiny.out, "a\nb\n");
  auto silent = run(shell_tool("exit 3"), parse_lines);
  ASSERT_TRUE(silent.code);
  EXPECT_EQ(*silent.code, 3);
  EXPECT_EQ(silent.out, "");

  // A signal ends vesk's command with the status the shell reports for it: 128 + N.
  for (auto [signal, status] : {std::pair{"KILL", 137}, {"TERM", 143}, {"SEGV", 139}}) {
    auto killed = run(shell_tool(std::string("echo x; kill -") + signal + " $$"), parse_lines);
    ASSERT_TRUE(killed.code) << signal;
    EXPECT_EQ(*killed.code, status) << signal;
  }
}

TEST(ToolRun, ParserSeesExitCodeAndStrippedStreams) {
  std::optional<int> seen_code;
  std::string seen_err;
  auto result = run(shell_tool("printf '\\033[31mboom\\033[0m' >&2; exit 7"),
                    [&](std::string_view out, std::string_view err, std::optional<int> code) {
                      seen_code = code;
                      seen_err = err;
                      return parse_lines(out, err, code);
                    });
  ASSERT_TRUE(result.code);
  EXPECT_EQ(seen_code, 7);
  EXPECT_EQ(seen_err, "boom");
}

TEST(ToolRun, PassthroughPrintsTheJoinedStreams) {
  struct Case {
    const char* script;
    const char* printed;
  };
  const Case cases[] = {
      {"printf out; printf err >&2", "out\nerr\n"},
      {"printf 'out\\n'; printf err >&2", "out\nerr\n"},  // no blank line between them
      {"printf err >&2", "err\n"},                          // only standard error
      {"printf 'out\\n'; printf '\\033[0m' >&2", "out\n"},  // stderr empty once stripped
      {"true", ""},                                         // nothing at all, not even "\n"
  };
  for (const Case& c : cases) {
    auto result = run(shell_tool(c.script), pass_joined);
    ASSERT_TRUE(result.code) << c.script;
    EXPECT_EQ(result.out, c.printed) << c.script;
  }
}

// The raw side is what the user's command would have printed: both streams as the tool wrote
// them, or the entry's rebuild of them when vesk asked the tool for another form.
TEST(ToolRun, StatisticsCountWhatTheUsersCommandPrinted) {
  ToolInvocation invocation = shell_tool("printf 'a\\nb\\n'; printf 'warning: one two three four five six seven eight nine ten\\n' >&2");
  invocation.show_stats = true;
  auto result = run(invocation, count_lines);
  ASSERT_TRUE(result.code);
  std::string printed = "LS: ls | 2 entries (showing 0)";
  EXPECT_EQ(result.err, testing::stats_line(count_tokens("a\nb\nwarning: one two three four five six seven eight nine ten\n"),
                                            count_tokens(printed)));

  invocation.plain_text = [](std::string_view out, std::string_view err) {
    return fmt::format("rebuilt from {} bytes of output and {} bytes of errors, as the user's own "
                       "command line would have printed them", out.size(), err.size());
  };
  auto rebuilt = run(invocation, count_lines);
  EXPECT_EQ(rebuilt.err, testing::stats_line(count_tokens("rebuilt from 4 bytes of output and 58 bytes of errors, as the user's own "
                                                         "command line would have printed them"), count_tokens(printed)));
}

// A summary with more tokens than the plain text prints the plain text (said under --debug
// only); a JSON form asked for by name is printed whatever its size.
TEST(ToolRun, SummaryLargerThanThePlainTextPrintsThePlainText) {
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += "x\n";
  ToolInvocation invocation = shell_tool("for i in $(seq 150); do echo x; done");
  auto result = run(invocation, parse_lines);
  ASSERT_TRUE(result.code);
  EXPECT_EQ(result.out, lines);
  EXPECT_EQ(result.err, "");

  invocation.plain_text = [](std::string_view, std::string_view) {
    std::string text;
    for (int i = 0; i < 140; ++i) text += "y\n";
    return text;
  };
  EXPECT_EQ(run(invocation, parse_lines).out.substr(0, 4), "y\ny\n");

  invocation.json = true;
  EXPECT_TRUE(run(invocation, parse_lines).out.starts_with("{\"tool\":\"ls\""));
}

TEST(ToolRun, JsonFormIsOneLine) {
  ToolInvocation invocation = shell_tool("echo a");
  invocation.json = true;
  auto result = run(invocation, parse_lines);
  ASSERT_TRUE(result.code);
  EXPECT_EQ(result.out,
            "{\"tool\":\"ls\",\"total_count\":1,\"shown_count\":1,\"entries\":[\"a\"],"
            "\"rendered\":\"LS: ls | 1 entries (showing 1)\\n  a\"}\n");

  auto empty = run(invocation, [](auto, auto, auto) {
    return ParseResult<FileListResult>::passthrough("");
  });
  EXPECT_EQ(empty.out, "{\"raw\":\"\",\"tier\":\"passthrough\"}\n");
}

TEST(ToolRun, FailingJsonWriterEndsTheRunBeforeOutput) {
  ToolInvocation invocation = shell_tool("echo a");
  invocation.json = true;
  CaptureStdout();
  auto code = run_parsed_command(invocation, parse_lines, NoJsonForm{});
  EXPECT_EQ(GetCapturedStdout(), "");
  ASSERT_FALSE(code);
}

TEST(ToolRun, EmptyOrClosedStandardInputRunsTheTool) {
  // Agents hand commands /dev/null or an empty pipe: the tool must run, not be skipped. After a
  // pipe that closed without a byte the output says whose run it was.
  ToolInvocation invocation = shell_tool("echo ran");
  invocation.read_stdin = true;
  for (auto [fd, out] : {std::pair{dev_null(), "ran\n"},
                         std::pair{pipe_with(""), "ran\nstandard input brought no report, so vesk ran sh itself\n"}}) {
    StdinFrom stdin_from(fd);
    auto result = run(invocation, parse_lines);
    ASSERT_TRUE(result.code);
    EXPECT_EQ(result.out, out);  // the listing would be longer than the tool's line
  }
}

TEST(ToolRun, PipedOrRedirectedInputIsParsedInsteadOfRunning) {
  ToolInvocation invocation = shell_tool("exit 5");
  invocation.program = "vesk-missing-tool";  // would print "not found" if it ran
  invocation.read_stdin = true;
  struct Case {
    int fd;
    const char* printed;
  };
  // Listings of such short inputs are longer than them: the inputs, stripped, are printed.
  for (const Case& c : {Case{pipe_with("x\n\033[32my\033[0m\n"), "x\ny\n"},
                        Case{file_with("vesk_piped_small", 2, 'x'), "xx\n"}}) {
    StdinFrom stdin_from(c.fd);
    auto result = run(invocation, parse_lines);
    ASSERT_TRUE(result.code) << result.code.error().chain_text();
    EXPECT_EQ(*result.code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.printed);
  }
}

TEST(ToolRun, WithoutReadStdinTheToolReadsStandardInput) {
  StdinFrom stdin_from(pipe_with("piped\n"));
  auto result = run(shell_tool("cat"), count_lines);
  ASSERT_TRUE(result.code);
  EXPECT_EQ(result.out, "piped\n");
}

TEST(ToolRun, PipedInputLimits) {
  ToolInvocation invocation = shell_tool("exit 5");
  invocation.read_stdin = true;
  auto size_of = [](std::string_view out, std::string_view, std::optional<int>) {
    return ParseResult<FileListResult>::full(
        build_file_list_result("size", out.size(), 0, {}, std::nullopt));
  };
  {
    StdinFrom stdin_from(file_with("vesk_piped_max", 67108863, 'a'));
    auto result = run(invocation, size_of);
    ASSERT_TRUE(result.code) << result.code.error().chain_text();
    EXPECT_EQ(result.out, "SIZE: size | 67108863 entries (showing 0)\n");
  }
  {
    StdinFrom stdin_from(file_with("vesk_piped_over", 67108864, 'a'));
    auto result = run(invocation, size_of);
    ASSERT_FALSE(result.code);
    EXPECT_EQ(result.code.error().chain_text(), "stdin input exceeded 64 MiB limit");
    EXPECT_EQ(result.out, "");
  }
  {
    StdinFrom stdin_from(pipe_with("ok \xff\n"));
    auto result = run(invocation, size_of);
    ASSERT_FALSE(result.code);
    EXPECT_EQ(result.code.error().chain_text(), "stream did not contain valid UTF-8");
  }
}

}  // namespace
}  // namespace vesk
