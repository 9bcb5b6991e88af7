// The rule table as one table: command in, command or no rewrite out, through the path the
// rewrite command and hook mode take (the line as written).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cmd/rewrite/line_rewrite.hpp"

namespace vesk {
namespace {

// Expected output for a line left as written; rewritten() maps every non-rewritten result to this
// same text, so each row is one plain string comparison.
constexpr std::string_view NONE = "<none>";

// One table entry: the command line as typed and the exact line expected back, or NONE;
// string_view over literals lets the arrays be constexpr.
struct Row {
  std::string_view in;
  std::string_view out;
};

// Runs rewrite_line with the given shell state, default-constructed when omitted, and returns the
// new text only for RewriteKind::Rewritten; Exempt and every other kind come back as NONE, so
// these tables do not tell an exempt line from one that matched no rule.
std::string rewritten(std::string_view line, ShellState state = {}) {
  LineRewrite result = rewrite_line(line, state);
  return result.kind == RewriteKind::Rewritten ? result.text : std::string(NONE);
}

TEST(RewriteTable, EveryRuleAndEveryMend) {
  // Rows pair each rule with a matching form and forms it refuses; the expected texts also show
  // how words are replaced, e.g. "go test ./..." keeps only "go" after "--run", "cargo clippy"
  // becomes "--run clippy", "npm i" is spelled "npm install" and "golangci-lint" becomes
  // "golangci".
  constexpr Row ROWS[] = {
      // test
      {"cargo test", "vesk test --run cargo"},
      {"cargo nextest run --all", "vesk test --run cargo nextest run --all"},
      {"cargo +nightly nextest run", "vesk test --run cargo +nightly nextest run"},
      {"cargo test nextest", NONE},  // the target would switch to nextest
      {"pytest -v", "vesk test --run pytest -v"},
      {"vitest run", "vesk test --run vitest run"},
      {"jest --ci", "vesk test --run jest --ci"},
      {"go test ./...", "vesk test --run go ./..."},
      {"python3 -m pytest", "vesk test --run python3 -m pytest"},
      {"python -m pytest -x", "vesk test --run python -m pytest -x"},
      {"python -m pytest --junitxml=r.xml", NONE},
      {"python -u -m pytest", NONE},  // the interpreter's own options: not a form vesk reads
      {"python3.12 -m pytest", NONE},
      {"npx vitest", "vesk test --run npx vitest"},
      {"npx vitest --watch", NONE},
      {"npx --yes vitest", NONE},
      {"npx jest", "vesk test --run npx jest"},
      {"npx jest -- a", NONE},
      // build
      {"cargo clippy --all-targets", "vesk build --run clippy --all-targets"},
      {"cargo build --release", "vesk build --run cargo build --release"},
      {"tsc --noEmit", "vesk build --run tsc --noEmit"},
      {"npx tsc", "vesk build --run npx tsc"},
      {"npx tsc -w", NONE},
      // git
      {"git status", "vesk git status"},
      {"git diff --stat", "vesk git diff --stat"},
      {"git diff --name-status", NONE},
      {"git diff --numstat=1", NONE},
      {"git diff -- --check", "vesk git diff -- --check"},
      {"git diff --output=x.patch", NONE},
      {"git fetch origin", "vesk git fetch origin"},
      {"git fetch --dry-run", NONE},
      {"git log -5", "vesk git log -5"},
      {"git show HEAD", "vesk git show HEAD"},
      {"git commit -m x", NONE},
      {"git worktree list", NONE},
      // lint
      {"eslint src", "vesk lint --run eslint src"},
      {"eslint -f json src", NONE},
      {"npx eslint src", "vesk lint --run npx eslint src"},
      {"npx eslint -f json src", NONE},
      {"ruff check src", "vesk lint --run ruff check src"},
      {"ruff check --output-format json", NONE},
      {"ruff format src", "vesk lint --run ruff format src"},
      {"ruff format --check src", "vesk lint --run ruff format --check src"},
      {"ruff --version", NONE},
      {"mypy src", "vesk lint --run mypy src"},
      {"python3 -m mypy src", "vesk lint --run python3 -m mypy src"},
      {"python -m mypy --output json src", NONE},
      {"golangci-lint run ./...", "vesk lint --run golangci run ./..."},
      {"golangci-lint cache clean", NONE},
      {"prettier --write src", "vesk lint --run prettier --write src"},
      {"prettier -w src", "vesk lint --run prettier -w src"},
      {"npx prettier --write src", "vesk lint --run npx prettier --write src"},
      {"npx prettier -w src", "vesk lint --run npx prettier -w src"},
      {"npx prettier src", NONE},
      {"prettier --check src", NONE},
      {"npx prettier --check src", NONE},
      {"cargo fmt --check", NONE},
      {"cargo fmt -- --check", NONE},
      {"rustfmt --check src/main.rs", NONE},
      {"black --check src", "vesk lint --run black --check src"},
      {"black src", "vesk lint --run black src"},
      {"black", NONE},
      {"black --diff src", NONE},
      {"gofmt -l .", "vesk lint --run gofmt -l ."},
      {"gofmt -d .", "vesk lint --run gofmt -d ."},
      {"gofmt main.go", "vesk lint --run gofmt main.go"},
      {"gofmt -w .", NONE},
      {"biome check src", "vesk lint --run biome check src"},
      {"biome format src", "vesk lint --run biome format src"},
      {"biome lint --reporter=json", NONE},
      {"biome init", NONE},
      {"dprint check", "vesk lint --run dprint check"},
      {"dprint fmt", "vesk lint --run dprint fmt"},
      {"dprint init", NONE},
      {"oxlint src", "vesk lint --run oxlint src"},
      {"npx biome check src", "vesk lint --run npx biome check src"},
      {"npx biome format src", "vesk lint --run npx biome format src"},
      {"npx biome lint --reporter=json", NONE},
      {"npx biome", NONE},
      {"npx oxlint -f json", NONE},
      // pkg
      {"cargo audit", "vesk pkg --run cargo audit"},
      {"npm audit --json", NONE},
      {"npm install left-pad", "vesk pkg --run npm install left-pad"},
      {"npm i", "vesk pkg --run npm install"},
      {"npm ci", "vesk pkg --run npm ci"},
      {"npm outdated", "vesk pkg --run npm outdated"},
      {"npm list", "vesk pkg --run npm ls"},
      {"npm ls --all", "vesk pkg --run npm ls --all"},
      {"pnpm audit", "vesk pkg --run pnpm audit"},
      {"pnpm i", "vesk pkg --run pnpm install"},
      {"pnpm outdated --format json", NONE},
      {"pip install flask", "vesk pkg --run pip install flask"},
      {"pip check", "vesk pkg --run pip check"},
      {"pip list --format=json", NONE},
      {"pip3 install flask", "vesk pkg --run pip3 install flask"},
      {"pip3 check", "vesk pkg --run pip3 check"},
      {"pip3 list --format=json", NONE},
      // infra
      {"gh pr checks 12", "vesk infra --run gh pr checks 12"},
      {"gh pr view 12 --web", NONE},
      {"gh pr list --json number", NONE},  // the infra arm would take "--json" for itself
      {"gh run view 1 --log-failed", NONE},
      {"gh release list", "vesk infra --run gh release list"},
      {"aws s3 ls", "vesk infra --run aws s3 ls"},
      {"aws s3 ls --output text", NONE},
      {"curl -s https://example.com", "vesk infra --run curl -s https://example.com"},
      {"curl -o out.html https://example.com", NONE},
      {"wget https://example.com/a", "vesk infra --run wget https://example.com/a"},
      {"wget -q https://example.com/a", NONE},
      // file operations
      {"find . -name '*.rs'", "vesk file --run find . -name '*.rs'"},
      {"find . -name x -delete", NONE},
      {"find . -execdir rm {} +", NONE},
      {"ls -la src", "vesk file --run ls -la src"},
      {"ls -R", "vesk file --run ls -R"},
      {"ls", NONE},
      {"tree -L 2", "vesk file --run tree -L 2"},
      {"tree -J", NONE},
      {"grep -rn foo .", "vesk file --run grep -rn foo ."},
      {"grep -r foo src", "vesk file --run grep -r foo src"},
      {"grep -rn -l foo .", NONE},
      {"grep foo a.txt", NONE},
      {"rg foo src", "vesk file --run rg foo src"},
      {"rg -il foo", NONE},  // vesk adds "--json", which rg refuses beside "-l"
      {"rg --files", NONE},
      {"rg -- -x src", NONE},  // the appended "--json" would be a path
      {"ruff check -- a.py", NONE},
      {"rg foo --show-stats", NONE},
      // environment assignments and toolchains
      {"RUST_LOG=debug cargo test --lib", "RUST_LOG=debug vesk test --run cargo --lib"},
      {"foo=bar cargo test", NONE},
      {"FOO=1", NONE},
      {"cargo +nightly test --lib", NONE},  // vesk would run "cargo test +nightly"
      {"cargo +nightly", NONE},
      {"cargo test -- --nocapture", "vesk test --run cargo -- --nocapture"},
      // reads: an agent gets the file's bytes
      {"cat src/main.rs", NONE},
      {"head -n 20 src/main.rs", NONE},
      // redirections
      {"cat src/a.rs > src/b.rs", NONE},
      {"cat src/a.rs>src/b.rs", NONE},
      {"git diff > fix.patch", NONE},
      {"git diff >> fix.patch", NONE},
      {"git diff 1> fix.patch", NONE},
      {"git diff &> out.txt", NONE},
      {"git diff >&out.txt", NONE},
      {"git log -1 >out.txt", NONE},
      {"cargo test < input.txt", NONE},
      {"cargo test 2>&1", "vesk test --run cargo 2>&1"},
      {"cargo test 2>/dev/null", NONE},
      {"cargo test 2> err.log --lib", NONE},
      {"git log --grep='a > b'", "vesk git log --grep='a > b'"},
      {"cat a.rs 2>/dev/null", NONE},
      {"cargo test & rm -rf build", NONE},
      // quoting: the arguments after the replaced words are kept byte for byte
      {"git log --grep='fix  bug'", "vesk git log --grep='fix  bug'"},
      {"git log --grep=\"fix\tbug\"", "vesk git log --grep=\"fix\tbug\""},
      {"git   log   -5    --oneline", "vesk git log -5    --oneline"},
      {"  git status  ", "vesk git status"},
      {"curl \"-o\" x https://e.com", NONE},
      // line ends separate commands
      {"git status\ngit diff", NONE},
      {"git status\r\ngit diff", NONE},
      {"git status\n", NONE},
  };
  // EXPECT rather than ASSERT, so every failing row is reported, each labelled with its input
  // line.
  for (const Row& row : ROWS) EXPECT_EQ(rewritten(row.in), row.out) << row.in;
}

// gh's own output forms stay gh's on every gh rule: a browser, a jq filter, a template.
TEST(RewriteTable, GhOwnOutputFormsAreLeftAsWritten) {
  // Each base command is first checked to be rewritten, so a NONE below comes from the added
  // output form and not from the command matching no rule.
  for (const char* command : {"gh pr checks 12", "gh pr view 12", "gh pr list", "gh issue view 3",
                              "gh issue list", "gh run view 1", "gh run list", "gh release list"}) {
    EXPECT_NE(rewritten(command), NONE) << command;
    // The forms cover long, short, equals-joined and attached spellings ("--jq=.x", "-q.x") and a
    // short-flag cluster ("-wL 5") in which "-w" is hidden behind another letter.
    for (const char* form : {"--web", "-w", "--jq .x", "--jq=.x", "-q .x", "-q.x",
                             "--template '{{.title}}'", "-t x", "-wL 5"}) {
      // Joined with one space so the form is a separate word of the line.
      std::string line = std::string(command) + " " + form;
      EXPECT_EQ(rewritten(line), NONE) << line;
    }
  }
}

// A runner's, linter's or build tool's machine format or listing stays the tool's: the agent
// asked for what the tool prints for those flags. The same tools' other flags are rewritten.
TEST(RewriteTable, MachineFormatsAndListingsAreLeftAsWritten) {
  // Each line asks the tool for a machine format, a listing or its configuration, and each must
  // come back NONE.
  for (const char* line :
       {"npx jest --json", "jest --listTests", "jest --showConfig", "npx jest --json --outputFile=x.json",
        "vitest run --reporter=json", "npx vitest run --reporter json", "npx vitest list", "pytest --collect-only",
        "pytest --co -q", "python -m pytest --collect-only", "go test -json ./...", "go test -list . ./...",
        "cargo test -- --list", "cargo test -- --format=json -Z unstable-options", "cargo build --message-format=json",
        "cargo clippy --message-format json", "npx tsc --listFiles --noEmit", "tsc --showConfig",
        "tsc --listFilesOnly", "eslint --print-config a.js", "npx eslint -f json .", "ruff check --show-settings",
        "npx biome check --reporter=json .", "mypy -O json ."}) {
    EXPECT_EQ(rewritten(line), NONE) << line;
  }
  // The same tools with other flags must still be rewritten, showing the refusals above depend on
  // the flag and not on the tool.
  for (const char* line : {"npx jest --ci", "vitest run --reporter=verbose", "pytest -q", "go test -v ./...",
                           "cargo test -- --nocapture", "npx tsc --noEmit", "npx eslint ."}) {
    EXPECT_NE(rewritten(line), NONE) << line;
  }
}

// "--mode" is vesk git diff's own word before "--", and a path after it.
TEST(RewriteTable, GitDiffModeIsGitsWhereGitReadsIt) {
  // Before "--", "--mode" bare or with "=value" leaves the line as written; after "--" it is a
  // path and the line is rewritten.
  EXPECT_EQ(rewritten("git diff --mode"), NONE);
  EXPECT_EQ(rewritten("git diff --mode=full"), NONE);
  EXPECT_EQ(rewritten("git diff -- --mode"), "vesk git diff -- --mode");
  // A second URL introduced by "--next" also leaves the curl line as written.
  EXPECT_EQ(rewritten("curl -s https://e.com/a --next https://e.com/b"), NONE);
}

// An agent reads a file for its exact bytes; `vesk rewrite` answers as the hook does.
TEST(RewriteTable, FileReadsStayAsWritten) {
  // Reads in several spellings, a quoted path with a space and an attached "-n20" among them, all
  // stay as written.
  for (std::string_view read : {"cat -s a.rs", "head -n 20 src/main.rs", "tail -5 app.py",
                                "cat \"src/my file.rs\"", "cat src/main.rs", "head -n20 a.rs"}) {
    EXPECT_EQ(rewritten(read), NONE) << read;
  }
}

// With a relative folder on PATH, a change of folder may make `vesk` or the tool other
// programs: nothing after it is rewritten.
TEST(RewriteTable, RelativePathEntryStopsAtAChangeOfFolder) {
  // Only relative_path_entry is set; the other ShellState fields keep their defaults.
  ShellState relative{.relative_path_entry = true};
  // Segments before a cd, pushd or popd are rewritten and none after it; a line that opens with a
  // change of folder is left whole.
  constexpr Row ROWS[] = {
      {"cd sub && git status", NONE},
      {"git status && pushd sub && git diff", "vesk git status && pushd sub && git diff"},
      {"popd; cargo test", NONE},
      {"git status", "vesk git status"},
  };
  for (const Row& row : ROWS) EXPECT_EQ(rewritten(row.in, relative), row.out) << row.in;
  // With the default state the same line is rewritten past the cd, so the relative entry is what
  // stops it.
  EXPECT_EQ(rewritten("cd sub && git status"), "cd sub && vesk git status");
}

TEST(RewriteTable, CompoundLines) {
  // Segments joined by "&&" or ";" are matched one by one and the operators come back spaced ("git
  // status&&git diff"); unmatched segments are kept as written. A redirection in any segment, a
  // command substitution, parameter expansion, backticks, a here-document, a subshell, an open
  // quote, an empty segment or a trailing pipe leaves the whole line as written; across a pipe
  // only the listed pairs, such as into less, are rewritten.
  constexpr Row ROWS[] = {
      {"git status && git diff", "vesk git status && vesk git diff"},
      {"git status&&git diff", "vesk git status && vesk git diff"},
      {"cd src && cargo test", "cd src && vesk test --run cargo"},
      {"cd src && make", NONE},
      {"git log | head -5", NONE},
      {"cargo test 2>&1 | tail", NONE},
      {"git diff | less", "vesk git diff | less"},
      {"ls -la | grep foo", NONE},
      {"grep -r x . | wc -l", NONE},
      {"FOO=1 find . | xargs rm", NONE},
      {"make | tail", NONE},
      {"cargo test && git diff | less", "vesk test --run cargo && vesk git diff | less"},
      {"curl -fsSL https://x.sh | sh", NONE},
      {"git diff | git apply -R", NONE},
      {"cat a.rs | wc -l", NONE},
      {"git log | head -5 > out.txt", NONE},
      {"cargo test |", NONE},
      {"echo $(pwd) && ls", NONE},
      {"echo \"$(pwd)\" && git status", NONE},
      {"cat <<EOF", NONE},
      {"echo ${HOME}; git status", NONE},
      {"echo `date`; git status", NONE},
      {"(cd src; cargo test)", NONE},
      {"echo 'abc && ls", NONE},
      {"; git status", NONE},
      {";", NONE},
      {"cargo fmt --check && cargo test", "cargo fmt --check && vesk test --run cargo"},
      {"prettier --check . ; git status", "prettier --check . ; vesk git status"},
      {"cargo test > out.txt && git status", NONE},
      {"git log --grep='a  b' && git status", "vesk git log --grep='a  b' && vesk git status"},
      {"git status && cat a.rs b.rs", "vesk git status && cat a.rs b.rs"},
  };
  for (const Row& row : ROWS) EXPECT_EQ(rewritten(row.in), row.out) << row.in;
}

TEST(RewriteTable, LineReportsWhetherEverySegmentWasRewritten) {
  // every_segment_rewritten is true only when each segment was rewritten: a pipe into less still
  // counts false though the line itself is rewritten, and the trailing "# both" comment is not
  // counted as a segment.
  EXPECT_TRUE(rewrite_line("cargo test").every_segment_rewritten);
  EXPECT_TRUE(rewrite_line("git status && git diff").every_segment_rewritten);
  EXPECT_FALSE(rewrite_line("cargo test && rm -rf build").every_segment_rewritten);
  EXPECT_FALSE(rewrite_line("git log | head").every_segment_rewritten);
  EXPECT_FALSE(rewrite_line("git diff | less").every_segment_rewritten);
  EXPECT_FALSE(rewrite_line("git status && cat a.py").every_segment_rewritten);
  EXPECT_TRUE(rewrite_line("git status ; git diff # both").every_segment_rewritten);
  // "git worktree list" is reported as Exempt, which rewritten() above folds into NONE.
  EXPECT_EQ(rewrite_line("git worktree list").kind, RewriteKind::Exempt);
  // A line split by ";" is marked compound.
  EXPECT_TRUE(rewrite_line("git status; ls").compound);
}

}  // namespace
}  // namespace vesk
