// Every rule's command line run twice with `bash -c`, as written and as the hook rewrites it,
// where each tool is a stub that logs the arguments and standard input it was given and ends
// as told (a status or a signal). The rewrite must run the same tools with every word the user
// wrote in its place (vesk may add flags of its own), hand them the same standard input, and
// end with the same status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/rewrite_rules.hpp"
#include "run_vesk.hpp"
#include "scratch.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::single_quoted;

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for_each_rule_word(text, [&](std::string_view word) { words.emplace_back(word); });
  return words;
}

// One tool run as its stub logged it.
struct ToolCall {
  std::string program;
  std::vector<std::string> args;
  std::string input;
};

// Logs "run NAME", one "arg WORD" per argument and "in BYTES" (octal dump of standard input),
// then ends with STUB_END: a status, or TERM to be killed by that signal. The record is
// written at once: tools vesk runs side by side log side by side.
constexpr std::string_view STUB =
    "#!/bin/sh\n"
    "nl='\n'; r=\"run ${0##*/}$nl\"; for a in \"$@\"; do r=\"${r}arg $a$nl\"; done\n"
    "r=\"${r}in $(od -An -c | tr -d ' \\n')$nl\"; printf '%s' \"$r\" >> \"$STUB_LOG\"\n"
    "case \"$STUB_END\" in TERM) kill -TERM $$ ;; *) exit \"$STUB_END\" ;; esac\n";

std::vector<ToolCall> read_log(const fs::path& log) {
  std::vector<ToolCall> calls;
  std::string text = testing::slurp(log);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end == std::string::npos ? text.size() : end + 1;
    if (line.starts_with("run ")) calls.push_back({line.substr(4), {}, {}});
    else if (line.starts_with("arg ") && !calls.empty()) calls.back().args.push_back(line.substr(4));
    else if (line.starts_with("in ") && !calls.empty()) calls.back().input = line.substr(3);
  }
  return calls;
}

class StubWorld {
 public:
  StubWorld() {
    fs::create_directories(stubs_.path());
    for (const RuleTable& table : rewrite_rule_tables()) {
      for (const RewriteRule& rule : table.rules) add_stub(words_of(rule.prefix).front());
    }
  }

  struct Run {
    int status = -1;
    std::vector<ToolCall> calls;
  };

  Run run(const std::string& line, const std::string& input, const std::string& end) const {
    TempDir work;
    fs::create_directories(work / "src");
    fs::path log = work.path() / ".stub-log";
    fs::path in = work.path() / ".stub-in";
    testing::write_file(in, input);
    std::string path = stubs_.path().string() + ":" + fs::path(VESK_BINARY).parent_path().string() +
                       ":/usr/bin:/bin";
    std::string command = "cd " + single_quoted(work.path().string()) + " && env PATH=" +
                          single_quoted(path) + " STUB_LOG=" + single_quoted(log.string()) +
                          " STUB_END=" + end +
                          " VESK_DISABLE_ANALYTICS=1 bash -c " + single_quoted(line) +
                          " <" + single_quoted(in.string()) + " >/dev/null 2>&1";
    int raw = std::system(command.c_str());
    return Run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_log(log)};
  }

 private:
  void add_stub(const std::string& program) const {
    fs::path file = stubs_.path() / program;
    testing::write_file(file, std::string(STUB));
    fs::permissions(file, fs::perms::owner_all);
  }

  TempDir stubs_;
};

// Words a rule writes in another spelling the tool reads the same way.
std::string canonical(const std::string& program, const std::string& word) {
  if ((program == "npm" || program == "pnpm") && word == "i") return "install";
  if (program == "npm" && word == "list") return "ls";
  if (program == "prettier" && word == "-w") return "--write";
  return word;
}

// The tool a call runs: npx's is the word after it.
std::string tool_of(const ToolCall& call) {
  return call.program == "npx" && !call.args.empty() ? call.args.front() : call.program;
}

// `inner` in order inside `outer`, other words between them allowed.
bool in_order_within(const ToolCall& inner, const ToolCall& outer) {
  std::size_t at = 0;
  for (const std::string& word : outer.args) {
    if (at < inner.args.size() &&
        canonical(tool_of(outer), word) == canonical(tool_of(inner), inner.args[at])) {
      ++at;
    }
  }
  return at == inner.args.size();
}

// Empty when the rewrite ran every call of the original with its words and input.
std::string call_differences(const std::vector<ToolCall>& original,
                             const std::vector<ToolCall>& rewritten) {
  std::string out;
  for (const ToolCall& call : original) {
    bool found = std::any_of(rewritten.begin(), rewritten.end(), [&](const ToolCall& other) {
      return other.program == call.program && other.input == call.input &&
             in_order_within(call, other);
    });
    if (!found) out += "no call of " + call.program + " with its words and input; ";
  }
  if (original.empty() && !rewritten.empty()) out += "a tool ran that the original did not run; ";
  return out;
}

struct Case {
  std::string line;
  std::string input;
  std::string end;  // the tool's status, or TERM
};

// For each rule: its words alone (ending with 0, 3 and SIGTERM), its last word again as a
// path argument, and a path, each of the last two with nothing and with data on standard
// input. Given no tool arguments, vesk reads a report from data on standard input in place
// of running the tool (documented); the hook never rewrites a command its line feeds.
std::vector<Case> generated_cases() {
  std::vector<Case> cases;
  for (const RuleTable& table : rewrite_rule_tables()) {
    for (const RewriteRule& rule : table.rules) {
      std::vector<std::string> prefix = words_of(rule.prefix);
      std::string text(rule.prefix);
      for (const char* end : {"0", "3", "TERM"}) cases.push_back({text, "", end});
      std::vector<std::string> with_arguments{text + " src"};
      if (prefix.size() > 1 && !prefix.back().starts_with('-')) {
        with_arguments.push_back(text + " " + prefix.back());
      }
      for (const std::string& line : with_arguments) {
        cases.push_back({line, "", "0"});
        cases.push_back({line, "y\n", "0"});
      }
    }
  }
  return cases;
}

// The runners' status from an empty report is judged by their own tests.
bool status_judged_here(const std::string& line, const Case& run) {
  bool runner = line.starts_with("jest") || line.starts_with("vitest");
  return !(runner && run.end == "0");
}

TEST(RewriteStubRuns, SameToolsWordsInputAndStatus) {
  StubWorld world;
  std::vector<Case> cases;
  std::vector<std::string> rewrites;
  for (Case& row : generated_cases()) {
    LineRewrite rewrite = rewrite_line(row.line);
    if (rewrite.kind != RewriteKind::Rewritten) continue;
    cases.push_back(std::move(row));
    rewrites.push_back(std::move(rewrite.text));
  }
  // Runs on a few threads at once: each pair is two shells, vesk and the stubs.
  std::vector<std::string> verdicts(cases.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < cases.size(); i = next++) {
      const Case& row = cases[i];
      StubWorld::Run before = world.run(row.line, row.input, row.end);
      StubWorld::Run after = world.run(rewrites[i], row.input, row.end);
      std::string why = call_differences(before.calls, after.calls);
      if (before.status != after.status && status_judged_here(row.line, row)) {
        why += "status " + std::to_string(before.status) + " became " + std::to_string(after.status);
      }
      if (!why.empty()) {
        verdicts[i] = row.line + " [input " + (row.input.empty() ? "empty" : "data") + ", end " +
                      row.end + "]: " + why + "\n";
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();

  std::string listed;
  std::size_t differing = 0;
  for (const std::string& verdict : verdicts) {
    if (verdict.empty()) continue;
    ++differing;
    listed += verdict;
  }
  EXPECT_GT(cases.size(), 100u);
  EXPECT_EQ(differing, 0u) << differing << " of " << cases.size() << " lines differ:\n" << listed;
  std::printf("%zu generated lines run both ways, %zu differ\n", cases.size(), differing);
}

}  // namespace
}  // namespace vesk
