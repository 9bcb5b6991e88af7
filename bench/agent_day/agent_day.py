#!/usr/bin/env python3
"""An agent's day with and without vesk.

Every command of cases.py goes through vesk's installed Claude Code hook the way an
agent's Bash call does (default mode), then runs both ways (as written, and as the hook rewrote it) in
two copies of the scratch projects. Prints, per case and in total, the tokens the agent
reads without and with vesk, the facts kept, the exit statuses changed, and the savings
`vesk stats` claims next to the measured ones. It measures; it never fails a build.

The hook rewrites only lines Claude Code would run unasked, so the scratch user is a configured
one: their Claude Code settings allow the programs of the case commands (`Bash(cargo:*)`, …),
as a user who runs them every day has allowed them. The rules are printed first.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

import cases as case_table
import scratch

COMMAND_TIMEOUT_S = 180
TOKEN_LINE = re.compile(r"\[vesk\] ([\d,]+) tokens")

# Goals the run is held to (printed, never enforced).
GOAL_CLAIM_GAP_PP = 3.0
GOAL_FACTS_KEPT = 0.98
GOAL_TOKEN_RATIO = 0.75


@dataclass
class Outcome:
    name: str
    command: str
    rewritten: str | None
    tokens_without: int = 0
    tokens_with: int = 0
    status_without: int = 0
    status_with: int = 0
    facts: int = 0
    facts_kept: int = 0
    lost: list = field(default_factory=list)
    absent_without: list = field(default_factory=list)


def allow_rules(cases):
    """A configured user's Claude Code allow rules for the programs of the case commands."""
    programs = set()
    for case in cases:
        lexer = shlex.shlex(case.command, posix=True, punctuation_chars=True)
        first = True
        for token in lexer:
            if token in ("&&", "||", "|", ";"):
                first = True
            elif first and "=" not in token and not set(token) <= set("<>&0123456789"):
                programs.add(token)
                first = False
    return [f"Bash({program}:*)" for program in sorted(programs)]


def write_claude_settings(home, rules):
    claude = home / ".claude"
    claude.mkdir(parents=True, exist_ok=True)
    (claude / "settings.json").write_text(json.dumps({"permissions": {"allow": rules}}, indent=2) + "\n")


def scratch_env(root, vesk_dir, node_bin):
    home = root / "home"
    for sub in ("", ".config", ".local/share", ".cache"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("VESK_", "XDG_", "RUST_BACKTRACE", "GIT_", "CLAUDE_"))}
    real_home = Path(os.environ.get("HOME", "/root"))
    env.update({
        "HOME": str(home),
        "CLAUDE_CONFIG_DIR": str(home / ".claude"),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "VESK_ANALYTICS_DB": str(root / "analytics.db"),
        "PATH": os.pathsep.join([str(vesk_dir), str(node_bin), env.get("PATH", "")]),
        # Toolchains stay where they are installed; their caches move to the scratch folder.
        "RUSTUP_HOME": os.environ.get("RUSTUP_HOME", str(real_home / ".rustup")),
        "CARGO_HOME": os.environ.get("CARGO_HOME", str(real_home / ".cargo")),
        "GOCACHE": str(root / "gocache"),
        "GOFLAGS": "-count=1",
        "GOTOOLCHAIN": "local",
        "GIT_CONFIG_NOSYSTEM": "1",
        "npm_config_update_notifier": "false",
        "npm_config_fund": "false",
        "npm_config_offline": "true",  # nothing is ever fetched from a registry
        "PIP_DISABLE_PIP_VERSION_CHECK": "1",
        "TERM": "dumb",
    })
    return env


def run_shell(command, cwd, env):
    try:
        done = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=COMMAND_TIMEOUT_S)
        return done.stdout.decode("utf-8", "replace"), done.returncode
    except subprocess.TimeoutExpired as expired:
        text = (expired.stdout or b"").decode("utf-8", "replace")
        return text + f"\n[agent_day: timed out after {COMMAND_TIMEOUT_S}s]\n", 124


def hook_rewrite(vesk, command, cwd, env):
    """What the installed hook hands the agent back: the rewritten command, or None."""
    payload = {
        "session_id": "agent-day",
        "transcript_path": str(Path(env["HOME"]) / "transcript.jsonl"),
        "cwd": str(cwd),
        "hook_event_name": "PreToolUse",
        "permission_mode": "default",
        "tool_name": "Bash",
        "tool_input": {"command": command, "description": "agent day"},
    }
    # Claude Code runs its hooks as its own children, and the hook approves only where it can
    # read the agent's command line: the hook runs under a stand-in Claude Code process (a link
    # named claude to /bin/sh, whose command line holds no flag).
    claude = Path(env["HOME"]) / "bin" / "claude"
    if not claude.is_symlink():
        claude.parent.mkdir(parents=True, exist_ok=True)
        claude.symlink_to("/bin/sh")
    line = " ".join(shlex.quote(word) for word in [vesk, "rewrite", "--hook", "--agent", "claude-code"])
    done = subprocess.run([str(claude), "-c", line + "; exit 0", "claude"],
                          input=json.dumps(payload).encode(), cwd=cwd, env=env,
                          capture_output=True, timeout=30)
    try:
        reply = json.loads(done.stdout or b"{}")
    except json.JSONDecodeError:
        return None
    rewritten = (reply.get("hookSpecificOutput", {}).get("updatedInput", {}) or {}).get("command")
    return rewritten if rewritten and rewritten != command else None


def count_tokens(vesk, text, env):
    """cl100k tokens of text, counted by vesk's own tokenizer."""
    if not text:
        return 0
    quiet = {**env, "VESK_DISABLE_ANALYTICS": "1"}
    done = subprocess.run([vesk, "-m", "full", "--show-stats", "--no-cache", "-l", "markdown", "-"],
                          input=text.encode(), env=quiet, capture_output=True, timeout=60)
    found = TOKEN_LINE.search(done.stderr.decode("utf-8", "replace"))
    if not found:
        raise RuntimeError("vesk printed no token count: " + done.stderr.decode()[:200])
    return int(found.group(1).replace(",", ""))


def fact_found(fact, text):
    if isinstance(fact, case_table.Fact):
        return re.search(fact.pattern, text, re.MULTILINE) is not None
    if fact.startswith("re:"):
        return re.search(fact[3:], text, re.MULTILINE) is not None
    return fact in text


def run_case(case, vesk, copies, env, url, dump):
    command = case.command.replace("{url}", url)
    without_dir, with_dir = (copy / case.cwd for copy in copies)
    rewritten = hook_rewrite(vesk, command, with_dir, env)
    text_without, status_without = run_shell(command, without_dir, env)
    text_with, status_with = run_shell(rewritten or command, with_dir, env)
    outcome = Outcome(case.name, command, rewritten,
                      tokens_without=count_tokens(vesk, text_without, env),
                      tokens_with=count_tokens(vesk, text_with, env),
                      status_without=status_without, status_with=status_with,
                      facts=len(case.facts))
    for fact in case.facts:
        if fact_found(fact, text_with):
            outcome.facts_kept += 1
        else:
            outcome.lost.append(fact)
        if not fact_found(fact, text_without):
            outcome.absent_without.append(fact)
    if dump:
        (dump / f"{case.name}.without.txt").write_text(f"$ {command}\n[exit {status_without}]\n{text_without}")
        (dump / f"{case.name}.with.txt").write_text(f"$ {rewritten or command}\n[exit {status_with}]\n{text_with}")
    return outcome


def claimed_savings(vesk, env):
    done = subprocess.run([vesk, "stats", "--format", "json"], env=env, capture_output=True, timeout=60)
    try:
        summary = json.loads(done.stdout).get("summary", {})
    except json.JSONDecodeError:
        return None
    return summary


def pct_saved(without, with_):
    return 100.0 * (without - with_) / without if without else 0.0


def describe(fact):
    return fact.label if isinstance(fact, case_table.Fact) else fact


def print_case(outcome):
    flag = "" if outcome.status_without == outcome.status_with else \
        f"  EXIT {outcome.status_without}->{outcome.status_with}"
    mark = "R" if outcome.rewritten else "-"
    print(f"{outcome.name:<28} {mark} {outcome.tokens_without:>7} {outcome.tokens_with:>7} "
          f"{pct_saved(outcome.tokens_without, outcome.tokens_with):>7.1f}% "
          f"{outcome.facts_kept:>2}/{outcome.facts:<2}{flag}")
    for fact in outcome.lost:
        print(f"{'':31}lost: {describe(fact)}")
    for fact in outcome.absent_without:
        print(f"{'':31}(not in the plain output either: {describe(fact)})")


def goal(ok):
    return "met" if ok else "NOT met"


def print_summary(outcomes, claim, elapsed):
    total_without = sum(o.tokens_without for o in outcomes)
    total_with = sum(o.tokens_with for o in outcomes)
    rewritten = [o for o in outcomes if o.rewritten]
    rw_without = sum(o.tokens_without for o in rewritten)
    rw_with = sum(o.tokens_with for o in rewritten)
    facts = sum(o.facts for o in outcomes)
    kept = sum(o.facts_kept for o in outcomes)
    changed = [o for o in outcomes if o.status_without != o.status_with]
    ratio = total_with / total_without if total_without else 0.0
    kept_share = kept / facts if facts else 1.0
    measured = pct_saved(rw_without, rw_with)

    print()
    print(f"agent day: {len(outcomes)} commands, {len(rewritten)} rewritten by the hook, {elapsed:.0f} s")
    print(f"tokens: {total_without} without vesk, {total_with} with vesk "
          f"(ratio {ratio:.3f}, {pct_saved(total_without, total_with):.1f}% saved)")
    print(f"rewritten commands: {rw_without} -> {rw_with} tokens, measured {measured:.1f}% saved")
    if claim:
        claimed = float(claim.get("weighted_savings_pct", 0.0))
        gap = claimed - measured
        print(f"vesk stats claims: {claimed:.1f}% saved ({claim.get('raw_tokens', 0)} -> "
              f"{claim.get('compressed_tokens', 0)} tokens, {claim.get('invocations', 0)} rows); "
              f"gap {gap:+.1f} pp")
    else:
        gap = None
        print("vesk stats claims: no report")
    print(f"facts kept: {kept}/{facts} ({100 * kept_share:.1f}%)")
    print(f"exit statuses changed: {len(changed)}"
          + (" (" + ", ".join(o.name for o in changed) + ")" if changed else ""))
    print("goals:")
    print(f"  claimed within {GOAL_CLAIM_GAP_PP:g} pp of measured: "
          + (goal(abs(gap) <= GOAL_CLAIM_GAP_PP) if gap is not None else "NOT met (no report)"))
    print(f"  no exit status changed: {goal(not changed)}")
    print(f"  facts kept >= {100 * GOAL_FACTS_KEPT:g}%: {goal(kept_share >= GOAL_FACTS_KEPT)}")
    print(f"  tokens with vesk <= {GOAL_TOKEN_RATIO:g} of without: {goal(ratio <= GOAL_TOKEN_RATIO)}")


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vesk", default=None, help="the vesk binary (default: build/release/cli/vesk)")
    parser.add_argument("--only", default=None, help="run only cases whose name matches this regex")
    parser.add_argument("--dump", default=None, help="write both outputs of every case to this folder")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    return parser.parse_args()


def main():
    args = parse_args()
    source_repo = Path(subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=scratch.HERE,
                                      capture_output=True, text=True, check=True).stdout.strip())
    vesk = Path(args.vesk or source_repo / "build/release/cli/vesk").resolve()
    if not vesk.is_file():
        sys.exit(f"agent_day: no vesk binary at {vesk}")
    node_bin = source_repo / "node_modules/.bin"
    dump = Path(args.dump).resolve() if args.dump else None
    if dump:
        dump.mkdir(parents=True, exist_ok=True)

    root = Path(tempfile.mkdtemp(prefix="vesk-agent-day-"))
    try:
        # The hook's rewrites call `vesk` by name: put this build first on PATH.
        vesk_dir = root / "bin"
        vesk_dir.mkdir()
        (vesk_dir / "vesk").symlink_to(vesk)
        env = scratch_env(root, vesk_dir, node_bin)
        copies = scratch.build(source_repo, root, env)
        selected = [c for c in case_table.CASES if not args.only or re.search(args.only, c.name)]
        rules = allow_rules(case_table.CASES)
        write_claude_settings(Path(env["HOME"]), rules)
        print(f"Claude Code allow rules of the scratch user ({len(rules)}): {', '.join(rules)}")
        started = time.monotonic()
        print(f"{'case':<28} R {'without':>7} {'with':>7} {'saved':>8} facts")
        outcomes = []
        with scratch.LoopbackServer(root / "template" / "http") as server:
            for case in selected:
                outcome = run_case(case, str(vesk), copies, env, server.url, dump)
                print_case(outcome)
                sys.stdout.flush()
                outcomes.append(outcome)
        print_summary(outcomes, claimed_savings(str(vesk), env), time.monotonic() - started)
    finally:
        if args.keep:
            print(f"scratch kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
