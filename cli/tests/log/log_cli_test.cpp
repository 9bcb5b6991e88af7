// vesk log as a program: its checks on standard input, its flags, and real logs of several
// shapes, with repeat counts checked against sort | uniq -c.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "run_vesk.hpp"
#include "temp_tree.hpp"

namespace vesk {
namespace {

using testing::run_vesk;
using testing::with_stdin;

// Path of a recorded log under the fixture root that VESK_FIXTURES_DIR names.
std::string log_fixture(const std::string& name) {
  return std::string(VESK_FIXTURES_DIR) + "/tools/log/" + name;
}

TEST(LogCli, HelpAndTerminalInput) {
  // A known flag placed before -h does not stop the help text, and the status is 0.
  auto help = run_vesk({"log", "--no-dedup", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("vesk log [flags]\n\n  Compress log output from stdin"));
  EXPECT_TRUE(help.out.ends_with("  --show-stats        Show token statistics\n"));

  // grantpt and unlockpt must succeed before the slave named by ptsname can be opened. The slave
  // becomes vesk's standard input, so vesk sees a terminal.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  auto tty = run_vesk({"log"}, testing::with_stdin_file(::ptsname(master)));
  ::close(master);
  // On a terminal, vesk refuses with status 1 and prints its usage hint on stderr only.
  EXPECT_EQ(tty.status, 1);
  EXPECT_EQ(tty.err,
            "error: 'vesk log' reads from stdin. Pipe log output to it:\n"
            "  kubectl logs deploy/foo | vesk log\n  cat app.log | vesk log\n");
  EXPECT_EQ(tty.out, "");
}

TEST(LogCli, UnknownWordsAreRefusedBeforeAnythingIsRead) {
  // "--\x01x" checks that a control byte in an unknown flag is not echoed raw. Every refusal has
  // status 2 and empty output, even though input was waiting.
  for (const char* word : {"--verbose", "-v", "foo", "--\x01x"}) {
    auto run = run_vesk({"log", word}, with_stdin("ERROR a\n"));
    EXPECT_EQ(run.status, 2) << word;
    EXPECT_TRUE(run.err.starts_with("Error: unknown flag: '")) << run.err;
    EXPECT_EQ(run.err.find('\x01'), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  // These two flags are accepted, and the run goes on to read the input.
  auto known = run_vesk({"log", "--no-dedup", "--debug"}, with_stdin("ERROR a\n"));
  EXPECT_EQ(known.status, 0) << known.err;
  EXPECT_EQ(known.out, "ERROR a\n");  // a one-line log is shorter than its summary
}

TEST(LogCli, EmptyUnleveledAndInvalidInput) {
  // With no input text the output is empty and the status is 0.
  auto empty = run_vesk({"log"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
  // An unterminated last line is given its newline on the way through.
  auto plain = run_vesk({"log"}, with_stdin("no level here\nnone here"));
  EXPECT_EQ(plain.out, "no level here\nnone here\n");
  auto json = run_vesk({"log", "--json"}, with_stdin("words\n"));
  EXPECT_EQ(json.out, "{\"raw\":\"words\\n\",\"tier\":\"passthrough\"}\n");
  // A byte that is not UTF-8 is replaced; the rest of the log is read.
  auto invalid = run_vesk({"log"}, with_stdin("ERROR \xff one\nERROR two\n"));
  EXPECT_EQ(invalid.status, 0);
  EXPECT_EQ(invalid.out, "ERROR \xEF\xBF\xBD one\nERROR two\n");
}

// A passthrough is the input exactly as read, except on a terminal (forced here), which is
// shown no control byte: a source's are shown escaped (colours too); JSON escapes C1
// controls either way.
TEST(LogCli, PassthroughShowsNoControlSequencesOnATerminal) {
  // The input holds an OSC title sequence ended by BEL, CSI colour codes, a bare BEL, and a C1 CSI
  // written as the UTF-8 bytes C2 9B.
  const std::string input = "\x1b]0;title\x07plain \x1b[31mred\x1b[0m\a\n\xc2\x9b" "2Jend\n";
  auto piped = run_vesk({"log"}, with_stdin(input));
  EXPECT_EQ(piped.out, input);
  // CLICOLOR_FORCE=1 makes vesk treat its output as a terminal.
  auto options = testing::with_env({{"CLICOLOR_FORCE", "1"}});
  options.stdin_text = input;
  auto terminal = run_vesk({"log"}, options);
  // The C1 CSI takes its "2J" parameters with it, leaving only "end".
  EXPECT_EQ(terminal.out, "plain red\nend\n");  // read without its escapes, nothing left to show
  EXPECT_EQ(terminal.status, 0);
  auto json = run_vesk({"log", "--json"}, with_stdin("a\xc2\x9b" "b\n"));
  EXPECT_EQ(json.out, "{\"raw\":\"a\\u009bb\\n\",\"tier\":\"passthrough\"}\n");
  auto source = run_vesk({"-", "-l", "python"}, options);
  EXPECT_EQ(source.out, "\\x1b]0;title\\x07plain \\x1b[31mred\\x1b[0m\\x07\n\\u{9b}2Jend\n");
}

TEST(LogCli, ShowStatsWritesTheTokenLine) {
  // Three identical lines, so deduplication has something to reduce. The stats go to stderr, after
  // a blank line.
  auto run = run_vesk({"log", "--show-stats"}, with_stdin("ERROR a\nERROR a\nERROR a\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.err.starts_with("\n[vesk] ")) << run.err;
  EXPECT_NE(run.err.find("% reduction)"), std::string::npos);
}

TEST(LogCli, RealLogsOfSeveralShapes) {
  struct Case {
    std::string file;
    std::string first_line;
    std::string contains;
  };
  // Each first_line is the summary header. The repeat marks "(×2)" and the elided-frame count show
  // how duplicates and stacks are folded.
  const std::vector<Case> cases = {
      {"java_app.log", "LOG: 14 lines → 5 unique (0 duplicates removed)",
       // The throw site: Java prints the innermost frame first.
       "\n  \tat com.example.shop.CheckoutService.checkout(CheckoutService.java:57)\n"},
      {"python_app.log", "LOG: 14 lines → 5 unique (1 duplicates removed)",
       "\n    File \"/app/handlers.py\", line 12, in resize\n      return image.resize(size)\n"},
      {"node_app.log", "LOG: 16 lines → 4 unique (2 duplicates removed)", "(×2)\n  [WARN] slow response 1203ms\n(+4 stack frames elided)"},
      {"pino.jsonl", "LOG: 8 lines → 5 unique (2 duplicates removed)", "  [WARNING] disk usage 91% logger=gcp\n"},
      {"ansi_colour.log", "LOG: 4 lines → 3 unique (1 duplicates removed)", "  [ERROR] connection refused: db:5432 (×2)\n"},
  };
  for (const Case& c : cases) {
    auto run = run_vesk({"log"}, testing::with_stdin_file(log_fixture(c.file)));
    EXPECT_EQ(run.status, 0) << c.file;
    EXPECT_TRUE(run.out.starts_with(c.first_line + "\n")) << c.file << "\n" << run.out;
    EXPECT_NE(run.out.find(c.contains), std::string::npos) << c.file << "\n" << run.out;
  }
}

// "count key" lines of uniq -c into a map.
std::map<std::string, std::uint64_t> uniq_counts(const std::string& text) {
  // Each uniq -c line is blanks, a count, one blank, then the key. For example, "   3 ERROR
  // request # failed" maps "ERROR request # failed" to 3.
  std::map<std::string, std::uint64_t> counts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t start = line.find_first_not_of(' ');
    std::size_t blank = line.find(' ', start);
    counts[line.substr(blank + 1)] = std::stoull(line.substr(start, blank - start));
  }
  return counts;
}

// Repeats that differ only by numbers are one message: digit runs read as "#", and so does
// vesk's account of what varied ("<37 distinct, e.g. 0, 1, 4>").
std::string without_numbers(std::string text) {
  // Each "<...>" span becomes "0", which the digit pass below then turns into "#".
  for (std::size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open + 1)) {
    text.replace(open, text.find('>', open) + 1 - open, "0");
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (!digit) out += text[i];
    else if (i == 0 || !(text[i - 1] >= '0' && text[i - 1] <= '9')) out += '#';
  }
  return out;
}

std::map<std::string, std::uint64_t> vesk_counts(const std::string& json_text) {
  auto j = nlohmann::json::parse(json_text);
  // The summary may sit under "result", or be the top level itself.
  const auto& summary = j.contains("result") ? j["result"] : j;
  std::map<std::string, std::uint64_t> counts;
  for (const auto& entry : summary["entries"]) {
    // Keys are built as "LEVEL message", the same shape as the shell pipelines produce.
    counts[without_numbers(entry["level"].get<std::string>() + " " + entry["message"].get<std::string>())] =
        entry["count"].get<std::uint64_t>();
  }
  return counts;
}

// Timestamps differ on every line, so only deduplication that ignores them can match the counts.
// cut -f2- drops that field before uniq. --keep-debug keeps DEBUG lines, which uniq counts too.
TEST(LogCli, RepeatCountsAgreeWithSortUniq) {
  testing::TempTree tree;
  std::string plain, json;
  const char* levels[] = {"ERROR", "WARN", "INFO", "DEBUG"};
  for (int i = 0; i < 3000; ++i) {
    // For example, i=1 gives DEBUG and message 1, and i=2 gives INFO and message 4.
    const char* level = levels[(i * 7) % 4];
    int message = (i * i) % 37;
    plain += fmt::format("2024-05-0{}T10:{:02}:{:02}.{:03}Z {} request {} failed\n", 1 + i % 9,
                         i % 60, (i * 13) % 60, i % 1000, level, message);
    json += fmt::format("{{\"ts\":{},\"level\":\"{}\",\"msg\":\"request {} failed\"}}\n", i, level, message);
  }
  tree.write("app.log", plain);
  tree.write("app.jsonl", json);

  auto text_run = run_vesk({"log", "--json", "--keep-debug"}, testing::with_stdin_file(tree.path("app.log")));
  EXPECT_EQ(vesk_counts(text_run.out),
            uniq_counts(tree.run("", "cut -d' ' -f2- app.log | sed 's/[0-9][0-9]*/#/g' | LC_ALL=C sort | uniq -c")));

  // The same comparison is made for JSON lines, with jq joining level and msg into the key.
  auto json_run = run_vesk({"log", "--json", "--keep-debug"}, testing::with_stdin_file(tree.path("app.jsonl")));
  EXPECT_EQ(vesk_counts(json_run.out),
            uniq_counts(tree.run("", "jq -r '.level + \" \" + .msg' app.jsonl | sed 's/[0-9][0-9]*/#/g' | LC_ALL=C sort | uniq -c")));
}

}  // namespace
}  // namespace vesk
