#!/usr/bin/env python3
"""A year of one heavy user's Claude Code transcripts, for measuring the memory discover and
learn need.

    claude_year.py OUT_DIR [--calls N] [--sessions S] [--seed K]

Writes OUT_DIR/projects/<project>/<session>.jsonl: S sessions holding N tool calls between
them (shell commands, code reads with their file's text, edits, todo lists, searches), each
call answered, about 4.5 KiB per call as real transcripts run. Commands differ from call to
call (paths, numbers, branch names), some fail and are run again fixed, so every part of the
scan has work to do. The same seed gives the same store.
"""
import argparse
import json
import os
import random

PROGRAMS = [
    "git status", "git log --oneline -n {n}", "git diff src/mod{n}.rs", "cargo test parser_{n}",
    "cargo build --release", "npm run build", "npm test -- --grep case{n}", "ls -la src/dir{n}",
    "grep -rn needle{n} src", "cat src/file{n}.py", "pytest tests/test_{n}.py -x",
    "docker compose logs web{n}", "curl -s https://api.example.com/items/{n}", "make target{n}",
]
TYPOS = [("git stauts", "git status"), ("npm rn dev", "npm run dev"), ("cargo tset", "cargo test"),
         ("git brnach -D b{n}", "git branch -D b{n}"), ("gti log -n {n}", "git log -n {n}")]
OUTPUT_LINES = [
    "   Compiling serde v1.0.210", "test parser::tests::reads_nested ... ok",
    "src/lib.rs:120:    pub fn parse(&self) -> Result<()> {", "drwxr-xr-x  5 dev dev  4096 Jun  1 10:00 src",
    "warning: unused variable: `x`", "    Finished `release` profile [optimized] target(s) in 2.31s",
]


def text_block(rng, lines):
    return "\n".join(rng.choice(OUTPUT_LINES) + f" {rng.randrange(10**6)}" for _ in range(lines))


class Session:
    def __init__(self, rng, project, sid, day):
        self.rng, self.project, self.sid, self.day = rng, project, sid, day
        self.lines, self.count, self.second = [], 0, 0

    def stamp(self):
        self.second += 7
        return f"2026-{1 + self.day // 28:02d}-{1 + self.day % 28:02d}T{self.second // 3600 % 24:02d}:" \
               f"{self.second // 60 % 60:02d}:{self.second % 60:02d}.000Z"

    def envelope(self, kind, content):
        return {"type": kind, "uuid": f"u{self.sid}-{len(self.lines)}", "sessionId": self.sid, "cwd": self.project,
                "version": "2.1.300", "gitBranch": "main", "timestamp": self.stamp(),
                "message": {"role": kind, "content": content}}

    def call(self, name, tool_input, output, is_error=False):
        self.count += 1
        tid = f"toolu_{self.sid[:8]}_{self.count}"
        self.lines.append(self.envelope("assistant", [{"type": "text", "text": "Let me check that."},
                                                      {"type": "tool_use", "id": tid, "name": name,
                                                       "input": tool_input}]))
        result = {"type": "tool_result", "tool_use_id": tid, "content": output}
        if is_error:
            result["is_error"] = True
        line = self.envelope("user", [result])
        line["toolUseResult"] = {"stdout": output[:2000], "stderr": "", "interrupted": False}
        self.lines.append(line)

    def add_random_call(self):
        rng, n = self.rng, self.rng.randrange(100000)
        pick = rng.random()
        if pick < 0.40:
            command = rng.choice(PROGRAMS).format(n=n)
            self.call("Bash", {"command": command, "description": "Run it", "timeout": 120000},
                      text_block(rng, rng.randrange(5, 40)))
        elif pick < 0.45:
            typo, fixed = rng.choice(TYPOS)
            self.call("Bash", {"command": typo.format(n=n)}, f"Exit code 127\nbash: command not found ({n})", True)
            self.call("Bash", {"command": fixed.format(n=n)}, text_block(rng, 5))
        elif pick < 0.70:
            path = f"{self.project}/src/module{n % 3000}/file{n}.{rng.choice(['rs', 'py', 'ts', 'md'])}"
            self.call("Read", {"file_path": path}, text_block(rng, rng.randrange(20, 80)))
        elif pick < 0.85:
            path = f"{self.project}/src/module{n % 3000}/file{n}.rs"
            self.call("Edit", {"file_path": path, "old_string": text_block(rng, 6), "new_string": text_block(rng, 8)},
                      "The file has been updated.")
        elif pick < 0.93:
            todos = [{"content": f"Step {i} of task {n}: " + text_block(rng, 1), "status": "pending",
                      "activeForm": f"Working on step {i}"} for i in range(rng.randrange(3, 9))]
            self.call("TodoWrite", {"todos": todos}, "Todos have been modified successfully.")
        else:
            self.call("Grep", {"pattern": f"fn name_{n}", "path": "src"}, text_block(rng, rng.randrange(2, 20)))

    def write(self, root):
        folder = os.path.join(root, "projects", self.project.replace("/", "-"))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, self.sid + ".jsonl"), "w") as out:
            for line in self.lines:
                out.write(json.dumps(line, separators=(",", ":")) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--calls", type=int, default=100000)
    parser.add_argument("--sessions", type=int, default=500)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    per_session = max(1, args.calls // args.sessions)
    for s in range(args.sessions):
        sid = f"{rng.getrandbits(128):032x}"
        session = Session(rng, f"/home/dev/project{s % 12}", sid, s * 365 // args.sessions)
        while session.count < per_session:
            session.add_random_call()
        session.write(args.out)


if __name__ == "__main__":
    main()
