#include "cmd/rewrite/rewrite_rules.hpp"

#include <array>

namespace vesk {
namespace {

// Every target but git's names "--run": a rewritten line runs the tool and never reads
// standard input as a report, since an agent's standard input may be a pipe held open and
// never written, or the pipe its shell reads the next commands from.

// A launcher form ("npx jest", "python3 -m pytest", "pip3 install") keeps its launcher words
// after "--run": the vesk command runs the tool through the same launcher (npx's local
// node_modules/.bin, that interpreter's module, that pip), never the one found on PATH, and
// takes the refusals of the tool's own rule.
constexpr std::string_view PYTEST_REFUSED = "--junitxml --junit-xml --report-log --resultlog";
constexpr std::string_view VITEST_REFUSED = "--outputFile --output-file --watch -w";
constexpr std::string_view VITEST_OWN_WORDS = "-- watch dev list";
constexpr std::string_view JEST_REFUSED = "--outputFile --output-file --watch --watchAll";
constexpr std::string_view TSC_REFUSED = "--watch -w";
constexpr std::string_view ESLINT_REFUSED = "--format -f -o --output-file";
// The JUnit report holds mypy's messages in the form "--output" asks for, vesk's JSON included.
constexpr std::string_view MYPY_REFUSED = "--output --junit-xml";
constexpr std::string_view OXLINT_REFUSED = "--format -f";

constexpr std::array TEST_RULES{
    RewriteRule{"cargo nextest run", "vesk test --run cargo nextest run", {}, {}, {}, 4},
    RewriteRule{"cargo test", "vesk test --run cargo", {}, "nextest"},
    // vesk asks for short tracebacks, which these reports would hold in place of the user's.
    RewriteRule{"python3 -m pytest", "vesk test --run python3 -m pytest", PYTEST_REFUSED},
    RewriteRule{"python -m pytest", "vesk test --run python -m pytest", PYTEST_REFUSED},
    RewriteRule{"pytest", "vesk test --run pytest", PYTEST_REFUSED},
    // With the report vesk asks for, an output file gets written that the user's run leaves
    // alone ("--outputFile.json=..." names the JSON reporter's). A watching run never ends,
    // and vesk prints its summary only at the end.
    RewriteRule{"npx vitest", "vesk test --run npx vitest", VITEST_REFUSED, VITEST_OWN_WORDS},
    RewriteRule{"npx jest", "vesk test --run npx jest", JEST_REFUSED, "--"},
    RewriteRule{"vitest", "vesk test --run vitest", VITEST_REFUSED, VITEST_OWN_WORDS},
    RewriteRule{"jest", "vesk test --run jest", JEST_REFUSED, "--"},
    RewriteRule{"go test", "vesk test --run go"},
};

constexpr std::array BUILD_RULES{
    RewriteRule{"cargo clippy", "vesk build --run clippy"},
    // The subcommand word stays, so a first argument named like one of cargo's build words
    // ("cargo build check") stays an argument.
    RewriteRule{"cargo build", "vesk build --run cargo build"},
    RewriteRule{"npx tsc", "vesk build --run npx tsc", TSC_REFUSED},
    RewriteRule{"tsc", "vesk build --run tsc", TSC_REFUSED},
};

constexpr std::array GIT_RULES{
    RewriteRule{"git status", "vesk git status"},
    // "--mode" is a word of vesk git diff's own.
    RewriteRule{"git diff", "vesk git diff",
                "--shortstat --numstat --name-status --check --output --mode"},
    RewriteRule{"git fetch", "vesk git fetch", "--dry-run -q --quiet"},
    RewriteRule{"git log", "vesk git log", "--output"},
    RewriteRule{"git show", "vesk git show", "--output", {}, {}, 0, false, true},
};

// A "--" refuses the rules whose vesk command appends its own flags at the end, where the
// tool would read them as operands.
// Mode flags stay on the line: "black --check" must not become a run that formats.
constexpr std::array LINT_RULES{
    RewriteRule{"npx eslint", "vesk lint --run npx eslint", ESLINT_REFUSED},
    RewriteRule{"eslint", "vesk lint --run eslint", ESLINT_REFUSED},
    RewriteRule{"ruff format --check", "vesk lint --run ruff format --check"},
    RewriteRule{"ruff format", "vesk lint --run ruff format"},
    RewriteRule{"ruff check", "vesk lint --run ruff check", "--output-format -o --output-file", "--"},
    RewriteRule{"python3 -m mypy", "vesk lint --run python3 -m mypy", MYPY_REFUSED},
    RewriteRule{"python -m mypy", "vesk lint --run python -m mypy", MYPY_REFUSED},
    RewriteRule{"mypy", "vesk lint --run mypy", MYPY_REFUSED},
    RewriteRule{"golangci-lint run", "vesk lint --run golangci run", "--out-format", "--"},
    RewriteRule{"npx prettier --write", "vesk lint --run npx prettier --write"},
    RewriteRule{"npx prettier -w", "vesk lint --run npx prettier -w"},
    RewriteRule{"prettier --write", "vesk lint --run prettier --write"},
    RewriteRule{"prettier -w", "vesk lint --run prettier -w"},
    RewriteRule{"black --check", "vesk lint --run black --check", "--diff"},
    RewriteRule{"black", "vesk lint --run black", "--diff", {}, {}, 0, true},
    RewriteRule{"gofmt -l", "vesk lint --run gofmt -l"},
    RewriteRule{"gofmt -d", "vesk lint --run gofmt -d"},
    RewriteRule{"gofmt", "vesk lint --run gofmt", "-w", {}, {}, 0, true},
    RewriteRule{"npx biome check", "vesk lint --run npx biome check", "--reporter", "--"},
    RewriteRule{"npx biome format", "vesk lint --run npx biome format"},
    RewriteRule{"npx biome lint", "vesk lint --run npx biome lint", "--reporter", "--"},
    RewriteRule{"biome check", "vesk lint --run biome check", "--reporter", "--"},
    RewriteRule{"biome format", "vesk lint --run biome format"},
    RewriteRule{"biome lint", "vesk lint --run biome lint", "--reporter", "--"},
    RewriteRule{"dprint check", "vesk lint --run dprint check", {}, "--"},
    RewriteRule{"dprint fmt", "vesk lint --run dprint fmt"},
    RewriteRule{"npx oxlint", "vesk lint --run npx oxlint", OXLINT_REFUSED, "--"},
    RewriteRule{"oxlint", "vesk lint --run oxlint", OXLINT_REFUSED, "--"},
};

constexpr std::array PKG_RULES{
    RewriteRule{"cargo audit", "vesk pkg --run cargo audit", "--json"},
    RewriteRule{"npm audit", "vesk pkg --run npm audit", "--json"},
    RewriteRule{"npm install", "vesk pkg --run npm install", "--json"},
    RewriteRule{"npm i", "vesk pkg --run npm install", "--json"},
    RewriteRule{"npm ci", "vesk pkg --run npm ci", "--json"},
    RewriteRule{"npm outdated", "vesk pkg --run npm outdated", "--json"},
    RewriteRule{"npm list", "vesk pkg --run npm ls", "--json"},
    RewriteRule{"npm ls", "vesk pkg --run npm ls", "--json"},
    RewriteRule{"pnpm audit", "vesk pkg --run pnpm audit", "--json"},
    RewriteRule{"pnpm install", "vesk pkg --run pnpm install"},
    RewriteRule{"pnpm i", "vesk pkg --run pnpm install"},
    RewriteRule{"pnpm outdated", "vesk pkg --run pnpm outdated", "--format"},
    RewriteRule{"pip install", "vesk pkg --run pip install"},
    RewriteRule{"pip check", "vesk pkg --run pip check"},
    RewriteRule{"pip list", "vesk pkg --run pip list", "--format"},
    RewriteRule{"pip3 install", "vesk pkg --run pip3 install"},
    RewriteRule{"pip3 check", "vesk pkg --run pip3 check"},
    RewriteRule{"pip3 list", "vesk pkg --run pip3 list", "--format"},
};

#define GH_OWN_FORMS "--web -w --jq -q --template -t"
#define GH_OWN_LETTERS "wqt"

constexpr std::array INFRA_RULES{
    // gh's own output forms (a browser, a jq filter, a template) are refused beside the
    // "--json" vesk adds, or read differently with it; "-w" is also "--workflow" of run list.
    RewriteRule{"gh pr checks", "vesk infra --run gh pr checks", GH_OWN_FORMS " --watch", {}, GH_OWN_LETTERS},
    RewriteRule{"gh pr view", "vesk infra --run gh pr view", GH_OWN_FORMS, {}, GH_OWN_LETTERS},
    RewriteRule{"gh pr list", "vesk infra --run gh pr list", GH_OWN_FORMS, {}, GH_OWN_LETTERS},
    RewriteRule{"gh issue view", "vesk infra --run gh issue view", GH_OWN_FORMS, {}, GH_OWN_LETTERS},
    RewriteRule{"gh issue list", "vesk infra --run gh issue list", GH_OWN_FORMS, {}, GH_OWN_LETTERS},
    RewriteRule{"gh run view", "vesk infra --run gh run view", GH_OWN_FORMS " --log --log-failed",
                {}, GH_OWN_LETTERS},
    RewriteRule{"gh run list", "vesk infra --run gh run list", GH_OWN_FORMS, {}, GH_OWN_LETTERS},
    RewriteRule{"gh release list", "vesk infra --run gh release list", GH_OWN_FORMS, {},
                GH_OWN_LETTERS},
    // "aws s3 cp s3://bucket/key -" writes the object's bytes to standard output.
    RewriteRule{"aws", "vesk infra --run aws", "--output - /dev/stdout"},
    // Clusters count too: "-sLo FILE" writes a file, "-qO-" sends the body to standard output.
    // After "--next" the options vesk adds before the first URL no longer hold. The "-w" vesk
    // adds must not reach a file curl writes about its own run: the C code of its command
    // line (--libcurl), its trace and its redirected diagnostics, which the certificate
    // details "-w" turns on add to; nor can vesk see what a config file (-K) asks for.
    RewriteRule{"curl", "vesk infra --run curl",
                "-o --output -O --remote-name --remote-name-all --output-dir -X --request -F "
                "--upload-file -T --next -: --libcurl --trace --trace-ascii --stderr -K --config",
                {}, "oOXFT:K"},
    RewriteRule{"wget", "vesk infra --run wget", "-O --output-document -q --quiet", {}, "Oq"},
};
#undef GH_OWN_FORMS
#undef GH_OWN_LETTERS

// The flags of ls and grep stay: "ls -la" shows hidden files in the long form, and a
// plain grep of a directory fails where "grep -r" searches it.
constexpr std::array FILE_RULES{
    RewriteRule{"find", "vesk file --run find",
                "-exec -execdir -ok -okdir -delete -printf -print0 -fprint -fprint0 -fprintf -fls"},
    RewriteRule{"ls -la", "vesk file --run ls -la"},
    RewriteRule{"ls -R", "vesk file --run ls -R"},
    // In a cluster too ("-aJ", "-ao FILE"); "-R" and "-H" write 00Tree.html files, "-X"
    // is another machine format.
    RewriteRule{"tree", "vesk file --run tree", "-J --json -o", "--", "JoHXR"},
    RewriteRule{"grep -rn", "vesk file --run grep -rn", "-c --count -l"},
    RewriteRule{"grep -r", "vesk file --run grep -r", "-c --count -l"},
    // vesk adds "--json", which rg refuses beside counts and file lists.
    RewriteRule{"rg", "vesk file --run rg",
                "--json -c --count -l --files --files-with-matches --files-without-match "
                "--count-matches",
                "--", "lc"},
};

constexpr std::array TABLES{
    RuleTable{RewriteCategory::Test, TEST_RULES},   RuleTable{RewriteCategory::Build, BUILD_RULES},
    RuleTable{RewriteCategory::Git, GIT_RULES},     RuleTable{RewriteCategory::Lint, LINT_RULES},
    RuleTable{RewriteCategory::Pkg, PKG_RULES},     RuleTable{RewriteCategory::Infra, INFRA_RULES},
    RuleTable{RewriteCategory::FileOps, FILE_RULES},
};

constexpr std::array<std::string_view, 6> EXEMPT{
    "git worktree list", "npx prettier --check", "prettier --check",
    "rustfmt --check",   "cargo fmt --check",    "cargo fmt -- --check",
};

constexpr std::array<std::string_view, 9> HARMLESS_ASSIGNMENTS{
    "RUST_BACKTRACE", "RUST_LOG",         "NO_COLOR",         "CI",
    "FORCE_COLOR",    "CLICOLOR",         "CARGO_TERM_COLOR", "PYTHONUNBUFFERED",
    "PYTHONDONTWRITEBYTECODE"};

// jest, pytest, go test, cargo test and its libtest, tsc, eslint, ruff, cargo's message form.
constexpr std::string_view MACHINE_FORM_FLAGS =
    "--json -json --listTests --showConfig --collect-only --co --list -list --listFiles --listFilesOnly "
    "--listEmittedFiles --explainFiles --print-config --show-settings --show-files --message-format "
    "--format-json --output-format --out-format --file-info --find-config-path";
constexpr std::string_view OUTPUT_FORM_OPTIONS = "--reporter --format -f -O";
constexpr std::string_view MACHINE_FORMAT_VALUES =
    "json jsonl ndjson json-with-metadata junit tap tap-flat checkstyle sarif teamcity github gitlab";

}  // namespace

std::string_view machine_form_flags() { return MACHINE_FORM_FLAGS; }
std::string_view output_form_options() { return OUTPUT_FORM_OPTIONS; }
std::string_view machine_format_values() { return MACHINE_FORMAT_VALUES; }

std::span<const std::string_view> harmless_assignment_names() { return HARMLESS_ASSIGNMENTS; }

std::span<const RuleTable> rewrite_rule_tables() { return TABLES; }

std::span<const std::string_view> exempt_prefixes() { return EXEMPT; }

}  // namespace vesk
