"""Session stores at a heavy user's scale, read by `vesk discover` and `vesk learn`.

    session_stores.py [VESK] [--cursor-mb 1024] [--conversations 5000] [--messages 20000]
                      [--claude-days 365] [--claude-mb 500] [--runs 1] [--only cursor,opencode,claude]
                      [--keep DIR]

Writes to a temporary folder (or DIR, kept): a Cursor state.vscdb of `--conversations`
conversations saved in random order over a year (three of them today) and filled to
`--cursor-mb`; an OpenCode database whose newest session has `--messages` messages, beside 500
short ones; a year of Claude Code transcripts, a few a day, `--claude-mb` in all. Every call is a
shell call, so the calls a run finds can be checked against the calls written.

Each store is read by `vesk discover --json` (all of it with `--since 400d`, and `--since 7d`)
and `vesk learn --json --since 400d`, each timed with its peak memory, beside a reference that reads the same rows or bytes
and nothing more (`sqlite3` selecting the values, `cat` of the transcripts): the ratios are
printed. A measure to read, never a test.
"""

import argparse
import json
import os
import pathlib
import random
import sqlite3
import statistics
import subprocess
import tempfile
import time

DAY_MS = 86400000
TOOL_CALLS_PER_CONVERSATION = 5
BUBBLES_PER_CONVERSATION = 20
COMMANDS = ["npm test", "git status", "cargo build", "pytest -q", "ls -la", "git diff", "make", "go test ./..."]


def now_ms():
    return int(time.time() * 1000)


def iso(ms):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(ms / 1000)) + ".000Z"


def write_cursor(path, conversations, target_bytes, rng):
    """Returns (calls in all, calls saved within the last 7 days)."""
    db = sqlite3.connect(path)
    db.executescript("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
                     "CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);")
    now = now_ms()
    saved = [now - rng.randrange(1, 365 * DAY_MS) for _ in range(conversations - 3)] + [now - 60000 * k for k in (1, 2, 3)]
    pad_bytes = max(0, target_bytes // (conversations * BUBBLES_PER_CONVERSATION) - 600)
    padding = ("lorem ipsum dolor sit amet " * (pad_bytes // 27 + 1))[:pad_bytes]
    order = list(range(conversations))
    rng.shuffle(order)  # the table keeps the order of the last saves, not of age
    recent = 0
    for n in order:
        cid = f"c{n:05d}-0000-4000-8000-000000000000"
        rows, headers = [], []
        for b in range(BUBBLES_PER_CONVERSATION):
            bid = f"b{b:03d}-{n:05d}"
            headers.append({"bubbleId": bid, "type": 2 if b % 2 else 1})
            bubble = {"_v": 3, "type": 2, "bubbleId": bid, "text": padding, "createdAt": iso(saved[n])}
            if b < TOOL_CALLS_PER_CONVERSATION:
                command = f"{COMMANDS[(n + b) % len(COMMANDS)]} # {n}"
                bubble["text"] = ""
                bubble["toolFormerData"] = {
                    "tool": 15, "name": "run_terminal_command_v2", "status": "completed", "toolCallId": f"t{n}-{b}",
                    "params": json.dumps({"command": command}),
                    "result": json.dumps({"output": padding, "exitCode": 1 if b % 3 == 0 else 0}),
                }
            value = json.dumps(bubble)
            # Cursor keeps some values as BLOBs.
            rows.append((f"bubbleId:{cid}:{bid}", value.encode() if b % 4 == 3 else value))
        composer = {"_v": 10, "composerId": cid, "createdAt": saved[n] - 60000, "lastUpdatedAt": saved[n],
                    "fullConversationHeadersOnly": headers}
        rows.append((f"composerData:{cid}", json.dumps(composer)))
        db.executemany("INSERT INTO cursorDiskKV VALUES (?, ?)", rows)
        if saved[n] >= now - 7 * DAY_MS:
            recent += TOOL_CALLS_PER_CONVERSATION
    db.commit()
    db.close()
    return conversations * TOOL_CALLS_PER_CONVERSATION, recent


def write_opencode(path, messages, rng):
    db = sqlite3.connect(path)
    db.executescript(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
        "CREATE TABLE session (id TEXT PRIMARY KEY, directory TEXT NOT NULL, time_updated INTEGER NOT NULL);"
        "CREATE TABLE session_message (id TEXT PRIMARY KEY, session_id TEXT NOT NULL, type TEXT NOT NULL,"
        " seq INTEGER NOT NULL, time_created INTEGER NOT NULL, time_updated INTEGER NOT NULL, data TEXT NOT NULL);"
        "CREATE INDEX session_message_session ON session_message (session_id, seq);")
    now = now_ms()
    sessions = [(f"ses_{k:04d}", now - rng.randrange(DAY_MS, 365 * DAY_MS), 20) for k in range(500)]
    sessions.append(("ses_long", now - 60000, messages))
    rng.shuffle(sessions)
    calls = recent = 0
    for sid, updated, count in sessions:
        db.execute("INSERT INTO session VALUES (?, '/home/dev/proj', ?)", (sid, updated))
        rows = []
        for seq in range(count):
            created = updated - (count - seq) * 1000
            data = {"content": [{"type": "tool", "id": f"{sid}-{seq}", "name": "bash", "state": {
                "status": "completed", "input": {"command": f"{COMMANDS[seq % len(COMMANDS)]} # {seq}"},
                "content": [{"type": "text", "text": "ok\n" * 20}], "structured": {"exitCode": 1 if seq % 7 == 0 else 0}}}]}
            rows.append((f"evt_{sid}_{seq}", sid, "assistant", seq, created, created, json.dumps(data)))
        db.executemany("INSERT INTO session_message VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
        calls += count
        recent += count if updated >= now - 7 * DAY_MS else 0
    db.commit()
    db.close()
    return calls, recent


def write_claude(folder, days, target_bytes, rng):
    now = time.time()
    per_day = 4
    files = days * per_day
    calls_per_file = max(1, target_bytes // files // 1400)
    output = "x" * 900
    calls = recent = 0
    for day in range(days):
        for k in range(per_day):
            stamp = now - day * 86400 - k * 3600 - 60
            path = folder / f"-home-dev-proj{k}" / f"{day:03d}-{k}.jsonl"
            path.parent.mkdir(parents=True, exist_ok=True)
            lines = []
            for c in range(calls_per_file):
                at = iso((stamp - (calls_per_file - c)) * 1000)
                tid = f"toolu_{day}_{k}_{c}"
                command = f"{COMMANDS[(day + c) % len(COMMANDS)]} # {c}"
                lines.append(json.dumps({"type": "assistant", "timestamp": at, "message": {"role": "assistant", "content": [
                    {"type": "tool_use", "id": tid, "name": "Bash", "input": {"command": command}}]}}))
                lines.append(json.dumps({"type": "user", "timestamp": at, "message": {"role": "user", "content": [
                    {"type": "tool_result", "tool_use_id": tid, "content": output, "is_error": c % 9 == 0}]}}))
            path.write_text("\n".join(lines) + "\n")
            os.utime(path, (stamp, stamp))
            calls += calls_per_file
            recent += calls_per_file if day < 7 else 0
    return calls, recent


def measured(command, env=None, keep_output=True):
    """(wall seconds, peak MiB, standard output, standard error) of one child process."""
    start = time.perf_counter()
    run = subprocess.run(["/usr/bin/time", "-f", "%M", *command], env=env, check=False, text=True,
                         stdout=subprocess.PIPE if keep_output else subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    try:
        peak = int(run.stderr.strip().splitlines()[-1]) / 1024
    except (ValueError, IndexError):
        peak = float("nan")
    return wall, peak, run.stdout, run.stderr


def median_run(command, runs, env=None, keep_output=True):
    results = [measured(command, env, keep_output) for _ in range(runs)]
    wall = statistics.median(r[0] for r in results)
    peak = statistics.median(r[1] for r in results)
    return wall, peak, results[-1][2], results[-1][3]


def found_calls(stdout):
    try:
        return json.loads(stdout).get("total_invocations")
    except json.JSONDecodeError:
        return None


def report(store, vesk, agent, env, reference, expected, runs):
    ref_wall, ref_peak, _, _ = median_run(reference, runs, keep_output=False)
    print(f"\n{store}: reference `{' '.join(reference[:2])} …` {ref_wall:.2f} s, peak {ref_peak:.0f} MiB")
    for label, args, want in (("discover --since 400d", ["discover", "--json", "--since", "400d"], expected[0]),
                              ("discover --since 7d", ["discover", "--json", "--since", "7d"], expected[1]),
                              ("learn --since 400d", ["learn", "--json", "--since", "400d"], None)):
        wall, peak, out, err = median_run([vesk, *args, "--agent", agent], runs, env)
        found = found_calls(out) if label.startswith("discover") else None
        calls = "" if want is None else f", calls {found} of {want} written"
        warnings = [line for line in err.splitlines() if line.startswith("warning:")]
        print(f"  {label:<22} {wall:7.2f} s ({wall / ref_wall:5.1f}x)  peak {peak:6.0f} MiB "
              f"({peak / ref_peak:5.1f}x){calls}{f', {len(warnings)} warnings' if warnings else ''}")
        for line in warnings[:3]:
            print(f"    {line}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vesk", nargs="?", default="build/release/cli/vesk")
    parser.add_argument("--cursor-mb", type=int, default=1024)
    parser.add_argument("--conversations", type=int, default=5000)
    parser.add_argument("--messages", type=int, default=20000)
    parser.add_argument("--claude-days", type=int, default=365)
    parser.add_argument("--claude-mb", type=int, default=500)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--only", default="cursor,opencode,claude")
    parser.add_argument("--keep")
    args = parser.parse_args()
    vesk = str(pathlib.Path(args.vesk).resolve())
    rng = random.Random(1)
    only = set(args.only.split(","))
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(args.keep or scratch)
        root.mkdir(parents=True, exist_ok=True)
        base = {k: v for k, v in os.environ.items() if not k.startswith("VESK_")}
        base["HOME"] = str(root / "home")
        if "cursor" in only:
            db = root / "state.vscdb"
            start = time.perf_counter()
            expected = write_cursor(db, args.conversations, args.cursor_mb << 20, rng)
            print(f"cursor: {db.stat().st_size / 1048576:.0f} MiB, {args.conversations} conversations "
                  f"written in {time.perf_counter() - start:.0f} s")
            report("Cursor", vesk, "cursor", {**base, "VESK_CURSOR_DB_PATH": str(db)},
                   ["sqlite3", str(db), "SELECT key, value FROM cursorDiskKV"], expected, args.runs)
        if "opencode" in only:
            folder = root / "opencode"
            folder.mkdir(exist_ok=True)
            expected = write_opencode(folder / "opencode.db", args.messages, rng)
            report("OpenCode", vesk, "opencode", {**base, "VESK_OPENCODE_DIR": str(folder)},
                   ["sqlite3", str(folder / "opencode.db"), "SELECT data FROM session_message"], expected, args.runs)
        if "claude" in only:
            folder = root / "projects"
            folder.mkdir(exist_ok=True)
            expected = write_claude(folder, args.claude_days, args.claude_mb << 20, rng)
            report("Claude Code", vesk, "claude-code", {**base, "VESK_PROJECTS_DIR": str(folder)},
                   ["sh", "-c", "find \"$0\" -name '*.jsonl' -exec cat {} + > /dev/null", str(folder)], expected, args.runs)


if __name__ == "__main__":
    main()
