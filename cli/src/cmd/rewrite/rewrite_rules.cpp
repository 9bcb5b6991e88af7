#include "cmd/rewrite/rewrite_rules.hpp"

#include <array>

namespace vesk {
namespace {

// Launcher forms ("npx X", "python -m X", "pip3") are absent: the vesk command would run
// the tool found on PATH, which may be another program or version than the one named.
constexpr std::array TEST_RULES{
    RewriteRule{"cargo nextest run", "vesk test cargo nextest run", {}, {}, {}, 3},
    RewriteRule{"cargo test", "vesk test cargo", {}, "nextest"},
    // vesk asks for short tracebacks, which these reports would hold in place of the user's.
    RewriteRule{"pytest", "vesk test pytest", "--junitxml --junit-xml --report-log --resultlog"},
    // With the report vesk asks for, an output file gets written that the user's run leaves
    // alone ("--outputFile.json=..." names the JSON reporter's). A watching run never ends,
    // and vesk prints its summary only at the end.
    RewriteRule{"vitest", "vesk test vitest", "--outputFile --output-file --watch -w", "-- watch dev"},
    RewriteRule{"jest", "vesk test jest", "--outputFile --output-file --watch --watchAll", "--"},
    RewriteRule{"go test", "vesk test go"},
};

constexpr std::array BUILD_RULES{
    RewriteRule{"cargo clippy", "vesk build clippy"},
    // The subcommand word stays, so a first argument named like one of cargo's build words
    // ("cargo build check") stays an argument.
    RewriteRule{"cargo build", "vesk build cargo build"},
    RewriteRule{"tsc", "vesk build tsc", "--watch -w"},
};

constexpr std::array GIT_RULES{
    RewriteRule{"git status", "vesk git status"},
    RewriteRule{"git diff", "vesk git diff", "--shortstat --numstat --name-status --check --output"},
    RewriteRule{"git fetch", "vesk git fetch", "--dry-run -q --quiet"},
    RewriteRule{"git log", "vesk git log", "--output"},
    RewriteRule{"git show", "vesk git show", "--output", {}, {}, 0, false, true},
};

// A "--" refuses the rules whose vesk command appends its own flags at the end, where the
// tool would read them as operands.
// Mode flags stay on the line: "black --check" must not become a run that formats.
constexpr std::array LINT_RULES{
    RewriteRule{"eslint", "vesk lint eslint", "--format -f -o --output-file"},
    RewriteRule{"ruff format --check", "vesk lint ruff format --check"},
    RewriteRule{"ruff format", "vesk lint ruff format"},
    RewriteRule{"ruff check", "vesk lint ruff check", "--output-format -o --output-file", "--"},
    RewriteRule{"mypy", "vesk lint mypy", "--output"},
    RewriteRule{"golangci-lint run", "vesk lint golangci run", "--out-format", "--"},
    RewriteRule{"prettier --write", "vesk lint prettier --write"},
    RewriteRule{"prettier -w", "vesk lint prettier -w"},
    RewriteRule{"black --check", "vesk lint black --check", "--diff"},
    RewriteRule{"black", "vesk lint black", "--diff", {}, {}, 0, true},
    RewriteRule{"gofmt -l", "vesk lint gofmt -l"},
    RewriteRule{"gofmt -d", "vesk lint gofmt -d"},
    RewriteRule{"gofmt", "vesk lint gofmt", "-w", {}, {}, 0, true},
    RewriteRule{"biome check", "vesk lint biome check", "--reporter", "--"},
    RewriteRule{"biome format", "vesk lint biome format"},
    RewriteRule{"biome lint", "vesk lint biome lint", "--reporter", "--"},
    RewriteRule{"dprint check", "vesk lint dprint check", {}, "--"},
    RewriteRule{"dprint fmt", "vesk lint dprint fmt"},
    RewriteRule{"oxlint", "vesk lint oxlint", "--format -f", "--"},
};

constexpr std::array PKG_RULES{
    RewriteRule{"cargo audit", "vesk pkg cargo audit", "--json"},
    RewriteRule{"npm audit", "vesk pkg npm audit", "--json"},
    RewriteRule{"npm install", "vesk pkg npm install", "--json"},
    RewriteRule{"npm i", "vesk pkg npm install", "--json"},
    RewriteRule{"npm ci", "vesk pkg npm ci", "--json"},
    RewriteRule{"npm outdated", "vesk pkg npm outdated", "--json"},
    RewriteRule{"npm list", "vesk pkg npm ls", "--json"},
    RewriteRule{"npm ls", "vesk pkg npm ls", "--json"},
    RewriteRule{"pnpm audit", "vesk pkg pnpm audit", "--json"},
    RewriteRule{"pnpm install", "vesk pkg pnpm install"},
    RewriteRule{"pnpm i", "vesk pkg pnpm install"},
    RewriteRule{"pnpm outdated", "vesk pkg pnpm outdated", "--format"},
    RewriteRule{"pip install", "vesk pkg pip install"},
    RewriteRule{"pip check", "vesk pkg pip check"},
    RewriteRule{"pip list", "vesk pkg pip list", "--format"},
};

constexpr std::array INFRA_RULES{
    RewriteRule{"gh pr checks", "vesk infra gh pr checks", "--web --watch --jq --template"},
    RewriteRule{"gh pr view", "vesk infra gh pr view", "--web --jq --template"},
    RewriteRule{"gh pr list", "vesk infra gh pr list"},
    RewriteRule{"gh issue view", "vesk infra gh issue view", "--web --jq --template"},
    RewriteRule{"gh issue list", "vesk infra gh issue list"},
    RewriteRule{"gh run view", "vesk infra gh run view",
                "--web --log --log-failed --jq --template"},
    RewriteRule{"gh run list", "vesk infra gh run list"},
    RewriteRule{"gh release list", "vesk infra gh release list"},
    // "aws s3 cp s3://bucket/key -" writes the object's bytes to standard output.
    RewriteRule{"aws", "vesk infra aws", "--output - /dev/stdout"},
    // Clusters count too: "-sLo FILE" writes a file, "-qO-" sends the body to standard output.
    RewriteRule{"curl", "vesk infra curl",
                "-o --output -O --remote-name --remote-name-all --output-dir -X --request -F "
                "--upload-file -T",
                {}, "oOXFT"},
    RewriteRule{"wget", "vesk infra wget", "-O --output-document -q --quiet", {}, "Oq"},
};

// The flags of ls and grep stay: "ls -la" shows hidden files in the long form, and a
// plain grep of a directory fails where "grep -r" searches it.
constexpr std::array FILE_RULES{
    RewriteRule{"find", "vesk file find",
                "-exec -execdir -ok -okdir -delete -printf -print0 -fprint -fprint0 -fprintf -fls"},
    RewriteRule{"ls -la", "vesk file ls -la"},
    RewriteRule{"ls -R", "vesk file ls -R"},
    // In a cluster too ("-aJ", "-ao FILE"); "-R" and "-H" write 00Tree.html files, "-X"
    // is another machine format.
    RewriteRule{"tree", "vesk file tree", "-J --json -o", "--", "JoHXR"},
    RewriteRule{"grep -rn", "vesk file grep -rn", "-c --count -l"},
    RewriteRule{"grep -r", "vesk file grep -r", "-c --count -l"},
    // vesk adds "--json", which rg refuses beside counts and file lists.
    RewriteRule{"rg", "vesk file rg",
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

}  // namespace

std::span<const std::string_view> harmless_assignment_names() { return HARMLESS_ASSIGNMENTS; }

std::span<const RuleTable> rewrite_rule_tables() { return TABLES; }

std::span<const std::string_view> exempt_prefixes() { return EXEMPT; }

}  // namespace vesk
