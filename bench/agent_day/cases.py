"""The commands of an agent's day and the facts the agent needs from each.

A fact is a substring of the output, a regular expression after "re:", or a Fact (a regular
expression with a readable label) for totals and places that tools print in several forms. Every fact is
present in the plain command's output; the benchmark reports any that is not.
`cwd` is a folder of the scratch projects; `{url}` is the loopback server.
"""
import re
from dataclasses import dataclass


@dataclass(frozen=True)
class Case:
    name: str
    cwd: str
    command: str
    facts: tuple = ()


@dataclass(frozen=True)
class Fact:
    label: str
    pattern: str


AHEAD_2 = Fact("ahead 2", r"(?i)ahead[^0-9\n]{0,40}\b2\b")


def count_of(number, word):
    """A total as tools and summaries print it: "2 failed", "FAIL: 2", "failures: 2"."""
    return Fact(f"{number} {word}", rf"(?i)\b{number} {word}|\b{word}\w*\W{{1,3}}{number}\b")
GUARDRAIL_CPP = "cli/src/output/guardrail.cpp"


def line_of(file, line):
    """A finding's place as tools print it: "file:14", "file(14,", or the line under its file's
    heading ("  14:10" in eslint's stylish form, "    :14:" in a grouped search)."""
    name = re.escape(file)
    return Fact(f"{file}:{line}", rf"{name}[:(]{line}\b|{name}\n(?:[ \t]+[^\n]*\n)*?[ \t]+:?{line}[:\s]")

CASES = [
    # --- the repository clone: two commits ahead of upstream, work in progress ---
    Case("git-status", "repo", "git status",
         (AHEAD_2, "ARCHITECTURE.md", "cli/src/output/guardrail.hpp", "notes/")),
    Case("git-status-short", "repo", "git status -s", ("ARCHITECTURE.md", "guardrail.hpp", "notes/")),
    Case("git-status-sb", "repo", "git status -sb", (AHEAD_2, "ARCHITECTURE.md", "notes/")),
    Case("git-diff", "repo", "git diff",
         ("ARCHITECTURE.md", "bench/agent_day/", "guardrail.hpp", "never lets a summary outgrow")),
    Case("git-diff-stat", "repo", "git diff --stat", ("ARCHITECTURE.md", "guardrail.hpp", "re:2 files? changed")),
    Case("git-diff-head2", "repo", "git diff HEAD~2",
         ("README.md", "retried twice", GUARDRAIL_CPP, "kGuardrailMinRawBytes = 512")),
    Case("git-diff-cached", "repo", "git diff --cached", ()),
    Case("git-log-oneline", "repo", "git log --oneline -5",
         ("Raise the guardrail minimum raw size", "Document fetch retries", "Merge branch 'init'")),
    Case("git-log-3", "repo", "git log -3",
         ("Raise the guardrail minimum raw size", "Document fetch retries", "Dana Agent")),
    Case("git-log-ahead", "repo", "git log --oneline origin/main..HEAD",
         ("Raise the guardrail minimum raw size", "Document fetch retries")),
    Case("git-log-stat", "repo", "git log --stat -2", (GUARDRAIL_CPP, "README.md", "Document fetch retries")),
    Case("git-log-pipe", "repo", "git log --oneline | head -3", ("Raise the guardrail minimum raw size",)),
    Case("git-show-head", "repo", "git show HEAD",
         ("Raise the guardrail minimum raw size", GUARDRAIL_CPP, "kGuardrailMinRawBytes = 512")),
    Case("git-show-stat", "repo", "git show --stat HEAD~1", ("Document fetch retries", "README.md")),
    Case("git-show-file", "repo", "git show HEAD:cli/src/output/guardrail.cpp",
         ("kGuardrailMinRawBytes = 512", "Result<GuardrailOutcome> apply_guardrail(std::string raw, std::string compressed)",
          "if (compressed_tokens <= raw_tokens)")),
    Case("git-branch-vv", "repo", "git branch -vv", (AHEAD_2, "origin/main")),
    Case("git-status-and-diff", "repo", "git status && git diff --stat", (AHEAD_2, "ARCHITECTURE.md", "guardrail.hpp")),
    Case("cat-guardrail", "repo", "cat cli/src/output/guardrail.cpp",
         ("kGuardrailMinRawBytes = 512", "[vesk:guardrail] compressed output larger than raw; emitting raw",
          "raw.size() < kGuardrailMinRawBytes || compressed.size() <= raw.size()")),
    Case("cat-header", "repo", "cat cli/src/output/guardrail.hpp",
         ("#pragma once", "apply_guardrail(std::string raw, std::string compressed);")),
    Case("head-readme", "repo", "head -20 README.md",
         ("vesk sits between AI coding agents and what they read.", "## Two commands")),
    Case("tail-architecture", "repo", "tail -5 ARCHITECTURE.md", ("| `bench/agent_day/` | an agent's day of commands. |",)),
    Case("head-n-cmake", "repo", "head -n 30 CMakeLists.txt", ("re:cmake_minimum_required\\(VERSION",)),
    Case("cat-grep", "repo", "cat cli/src/output/guardrail.cpp | grep -n kGuardrail",
         ("re:12:constexpr std::size_t kGuardrailMinRawBytes = 512;",)),
    Case("wc-readme", "repo", "wc -l README.md", ("README.md",)),
    Case("rg-guardrail", "repo", 'rg -n "apply_guardrail" cli/src',
         (line_of("cli/src/cmd/git/show.cpp", 67), line_of("cli/src/main/process_file.cpp", 127),
          line_of("cli/src/output/guardrail.cpp", 19))),
    Case("rg-files", "repo", "rg -l mask_secrets cli/src",
         ("cli/src/analytics/secret_mask.cpp", "cli/src/cmd/learn/correction_scan.cpp")),
    Case("rg-std-string", "repo", 'rg -n "std::string" cli/src/output', (line_of("cli/src/output/guardrail.cpp", 19),)),
    Case("rg-count", "repo", "rg -c TEST cli/tests/git", ("re:cli/tests/git/\\S+:\\d+",)),
    Case("grep-rn", "repo", 'grep -rn "kGuardrailNotice" cli/src',
         (line_of("cli/src/output/guardrail.cpp", 14), line_of("cli/src/output/guardrail.cpp", 28))),
    Case("grep-l", "repo", 'grep -rl "apply_guardrail" cli/src', ("cli/src/main/read_command.cpp",)),
    Case("find-hpp", "repo", "find cli/src/cmd/git -name '*.hpp'",
         ("cli/src/cmd/git/git_status.hpp", "cli/src/cmd/git/unified_diff.hpp")),
    Case("find-cmake", "repo", "find . -name CMakeLists.txt -not -path './node_modules/*'",
         ("./cli/CMakeLists.txt", "./bench/CMakeLists.txt")),
    Case("ls-la", "repo", "ls -la cli/src/output", ("guardrail.cpp", "guardrail.hpp", "colour.cpp")),
    Case("ls", "repo", "ls cli/src/cmd", ("git", "stats", "rewrite")),
    Case("tree", "repo", "tree -L 2 cli/src/cmd/git", ("show.cpp", "status.cpp")),

    # --- Python: two failing tests, type errors, an unformatted file ---
    Case("pytest", "py", "pytest",
         ("test_discount_is_a_percentage", "test_bulk_discount_caps_at_half", "10% off 200 should be 180",
          count_of(2, "fail"), count_of(4, "pass"))),
    Case("pytest-q", "py", "pytest -q",
         ("test_discount_is_a_percentage", "test_bulk_discount_caps_at_half", count_of(2, "fail"), count_of(4, "pass"))),
    Case("pytest-one", "py", "pytest -q test_calc.py::test_bulk_discount_caps_at_half",
         ("test_bulk_discount_caps_at_half", "re:30\\.0 == 50\\.0", count_of(1, "fail"))),
    Case("pytest-x", "py", "pytest -x -q", ("test_discount_is_a_percentage", "10% off 200 should be 180")),
    Case("pytest-tail", "py", "pytest -v 2>&1 | tail -8", (count_of(2, "fail"), count_of(4, "pass"),)),
    Case("mypy", "py", "mypy calc.py",
         (line_of("calc.py", 26), line_of("calc.py", 34), "Unsupported operand types", "Incompatible types in assignment", "[operator]",
          "[assignment]", count_of(2, "error"))),
    Case("mypy-dot", "py", "mypy .", (line_of("calc.py", 26), line_of("calc.py", 34), "Unsupported operand types", count_of(2, "error"))),
    Case("black-check", "py", "black --check .", ("fmt_me.py", "1 file would be reformatted")),
    Case("black-diff", "py", "black --check --diff fmt_me.py", ("fmt_me.py", "def report(orders, limit=10):")),
    Case("cat-py", "py", "cat calc.py", ("def discount(total: float, percent: float) -> float:",
                                          "return total - total * percent")),
    Case("head-test", "py", "head -12 test_calc.py", ('assert discount(200.0, 10) == 180.0, "10% off 200 should be 180"',)),
    Case("grep-def", "py", 'grep -n "def " calc.py', ("16:def discount", "25:def label")),
    Case("pip-list", "py", "pip list", ("re:pip\\s+\\d+\\.\\d",)),
    Case("pip-show", "py", "pip show pip", ("Name: pip", "re:Version: \\d")),

    # --- Go: a failing test, a panic, a vet finding, a module that does not build ---
    Case("go-test", "go", "go test ./...",
         ("TestTotal", line_of("cart_test.go", 8), "Total() = 550, want 700", "TestLeftPastTheEnd",
          "index out of range [5] with length 3", line_of("fmtx/fmtx.go", 8))),
    Case("go-test-pkg", "go", "go test ./cart/", ("TestTotal", "Total() = 550, want 700")),
    Case("go-test-v", "go", "go test -v ./cart/...", ("TestTotal", "Total() = 550, want 700", "TestCount")),
    Case("go-test-run", "go", "go test -run TestLeft ./stock", ("TestLeftPastTheEnd", "index out of range [5] with length 3")),
    Case("go-vet", "go", "go vet ./...", (line_of("fmtx/fmtx.go", 8), "wrong type string")),
    Case("gofmt", "go", "gofmt -l .", ("fmtx/fmtx.go",)),
    Case("go-build-broken", "gobroken", "go build ./...",
         (line_of("main.go", 10), "undefined: totl", line_of("main.go", 11), line_of("main.go", 9))),
    Case("go-build-and-test", "go", "go build ./... && go test ./cart", ("Total() = 550, want 700",)),
    Case("cat-go", "go", "cat cart/cart.go", ("total += line.Price", "func Count(lines []Line) int {")),

    # --- Rust: a warning, clippy findings, a failed assertion, a panic, a crate that does not build ---
    Case("cargo-build", "rs", "cargo build", ("unused variable: `fee`", line_of("src/lib.rs", 9))),
    Case("cargo-test", "rs", "cargo test",
         ("transfer_charges_a_fee", "owner_past_the_end", "sender pays 1% on top", "left: 300",
          "right: 298", "index out of bounds", count_of(2, "pass"), count_of(2, "fail"))),
    Case("cargo-test-filter", "rs", "cargo test transfer",
         ("transfer_charges_a_fee", "sender pays 1% on top", count_of(1, "pass"), count_of(1, "fail"))),
    Case("cargo-clippy", "rs", "cargo clippy",
         (line_of("src/lib.rs", 19), "length comparison to zero", line_of("src/lib.rs", 30), "equality checks against true")),
    Case("cargo-build-broken", "rsbroken", "cargo build",
         ("E0308", "E0277", line_of("src/main.rs", 3), line_of("src/main.rs", 8), "cannot divide `i32` by `usize`")),
    Case("cargo-check-broken", "rsbroken", "cargo check", ("E0308", line_of("src/main.rs", 8))),
    Case("cargo-test-tail", "rs", "cargo test 2>&1 | tail -15", (count_of(2, "pass"), count_of(2, "fail"),)),
    Case("cargo-fmt-check", "rs", "cargo fmt --check", ("src/lib.rs",)),
    Case("cat-rs", "rs", "cat src/lib.rs", ("let fee = amount / 100;", "&accounts[index].owner")),

    # --- JavaScript and TypeScript: lint findings, an unformatted file, type errors, npm trouble ---
    Case("eslint", "web", "eslint src",
         ("src/cart.js", "no-unused-vars", "no-undef", "eqeqeq", "prefer-const", line_of("cart.js", 2),
          line_of("cart.js", 14), "re:5 problems|3 errors")),
    Case("eslint-dot", "web", "eslint .", ("no-unused-vars", "no-undef", line_of("cart.js", 14))),
    Case("eslint-max-warnings", "web", "eslint src --max-warnings 0", ("no-undef", "eqeqeq")),
    Case("prettier-check", "web", "prettier --check src", ("src/ugly.js",)),
    Case("prettier-dot", "web", "prettier --check .", ("src/ugly.js",)),
    Case("tsc", "web", "tsc --noEmit",
         (line_of("src/main.ts", 6), "TS2322", line_of("src/main.ts", 12), line_of("src/main.ts", 13), "TS2740",
          "missing the following properties")),
    Case("tsc-project", "web", "tsc --noEmit -p .", (line_of("src/main.ts", 6), "TS2740")),
    Case("vitest", "web", "vitest run test",
         ("adds a second item", "length of 3", line_of("test/cart.test.js", 9), count_of(1, "fail"))),
    Case("npm-ls", "web", "npm ls", ("beta@1.9.0", "delta@0.1.0", "extraneous", "gamma@^1.0.0")),
    Case("npm-ls-depth", "web", "npm ls --depth=0", ("invalid", "beta", "gamma")),
    Case("npm-audit", "web", "npm audit", ("ENOLOCK", "requires an existing lockfile")),
    Case("cat-package", "web", "cat package.json", ('"gamma": "^1.0.0"', '"type": "module"')),
    Case("cat-ts", "web", "cat src/main.ts", ('const pen: Product = { sku: "pen", price: "1.50" };',)),
    Case("find-src", "web", "find src -type f", ("src/main.ts", "src/cart.js", "src/ugly.js")),

    # --- HTTP on the loopback server ---
    Case("curl-json", "http", "curl -s {url}/catalog.json",
         ("1.4.2", "SKU-1015", "highlighter")),
    Case("curl-404", "http", "curl -i {url}/retired.json", ("404",)),
    Case("curl-status", "http", "curl -s -o /dev/null -w '%{http_code}\\n' {url}/retired.json", ("404",)),
    Case("curl-fail", "http", "curl -sf {url}/retired.json", ()),
    Case("curl-jq", "http", "curl -s {url}/catalog.json | jq -r .version", ("1.4.2",)),
    Case("curl-python", "http",
         "curl -s {url}/catalog.json | python3 -c 'import json,sys; print(json.load(sys.stdin)[\"total\"])'",
         ("16",)),
    Case("curl-text", "http", "curl -s {url}/notes.txt", ("double-charges the shipping fee", "answers 404 for retired SKUs")),
    Case("wget-text", "http", "wget -qO- {url}/notes.txt", ("double-charges the shipping fee",)),
    Case("wget-404", "http", "wget {url}/retired.json", ("404",)),
    Case("wget-save-cat", "http", "wget -q -O saved.json {url}/catalog.json && cat saved.json",
         ("1.4.2", "eu-west", "SKU-1015")),

    # --- compound lines across projects ---
    Case("compound-tests", ".", "cd py && pytest -q; cd ../go && go test ./cart",
         ("test_bulk_discount_caps_at_half", "Total() = 550, want 700")),
    Case("compound-lint", "web", "eslint src && tsc --noEmit", ("no-undef",)),
    Case("compound-or", "rs", "cargo build 2>&1 | tail -3 || echo build failed", ()),
]
