"""Scratch projects for the agent-day benchmark, built fresh in a temporary folder.

One template is built (a clone of this repository with edits and a local upstream,
plus the small projects of projects/), then copied twice: commands run without vesk
in one copy and with vesk in the other, so neither run sees the other's files.
"""
import functools
import http.server
import os
import shutil
import subprocess
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
PROJECTS = HERE / "projects"

# The commit the repository clone starts from; its files are what the facts name.
FIXED_COMMIT = "769283e359e49ff637824490926fc97aacd5f2b6"

GIT_IDENTITY = {
    "GIT_AUTHOR_NAME": "Dana Agent",
    "GIT_AUTHOR_EMAIL": "dana@example.com",
    "GIT_COMMITTER_NAME": "Dana Agent",
    "GIT_COMMITTER_EMAIL": "dana@example.com",
    "GIT_AUTHOR_DATE": "2026-03-02T10:00:00+00:00",
    "GIT_COMMITTER_DATE": "2026-03-02T10:00:00+00:00",
}


def _git(cwd, *args, env=None):
    subprocess.run(["git", *args], cwd=cwd, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _edit(path, old, new):
    text = path.read_text()
    if old not in text:
        raise RuntimeError(f"{path}: expected text not found: {old!r}")
    path.write_text(text.replace(old, new, 1))


def _append(path, text):
    with path.open("a") as handle:
        handle.write(text)


def _build_repo(source_repo, root, env):
    upstream = root / "upstream.git"
    repo = root / "template" / "repo"
    _git(root, "clone", "-q", "--bare", "--no-local", str(source_repo), str(upstream), env=env)
    _git(upstream, "update-ref", "refs/heads/main", FIXED_COMMIT, env=env)
    _git(root, "clone", "-q", "--branch", "main", str(upstream), str(repo), env=env)
    _git(repo, "reset", "-q", "--hard", FIXED_COMMIT, env=env)

    _append(repo / "README.md",
            "\n## Retries\n\nA failed fetch is retried twice before vesk gives up.\n")
    _git(repo, "commit", "-q", "-am", "Document fetch retries in the README", env=env)
    _edit(repo / "cli/src/output/guardrail.cpp",
          "kGuardrailMinRawBytes = 256;", "kGuardrailMinRawBytes = 512;")
    _git(repo, "commit", "-q", "-am", "Raise the guardrail minimum raw size to 512 bytes", env=env)

    # Work in progress the agent has not committed yet.
    _append(repo / "ARCHITECTURE.md", "| `bench/agent_day/` | an agent's day of commands. |\n")
    _edit(repo / "cli/src/output/guardrail.hpp", "#pragma once",
          "#pragma once\n// The guardrail never lets a summary outgrow its source.")
    (repo / "notes").mkdir()
    (repo / "notes/todo.md").write_text("- measure the agent day\n- compare claimed savings\n")


def _build_projects(template):
    for name in ("py", "go", "gobroken", "rs", "rsbroken", "web", "http"):
        shutil.copytree(PROJECTS / name, template / name)
    # Installed packages of the web project: one wrong version, one extraneous, one missing.
    modules = template / "web" / "node_modules"
    for dep in ("alpha", "beta", "delta"):
        shutil.copytree(template / "web" / "deps" / dep, modules / dep)


def build(source_repo, root, env):
    """Builds the template under root and returns the two copies (without, with)."""
    git_env = {**env, **GIT_IDENTITY}
    (root / "template").mkdir(parents=True)
    _build_repo(source_repo, root, git_env)
    _build_projects(root / "template")
    # Names of equal token length, so paths in outputs weigh the same on both sides.
    copies = (root / "run-a", root / "run-b")
    for copy in copies:
        shutil.copytree(root / "template", copy, symlinks=True)
    return copies


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class LoopbackServer:
    """A file server on 127.0.0.1 only, serving the http/ fixtures until stopped."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=str(folder))
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)

    @property
    def url(self):
        return f"http://127.0.0.1:{self._server.server_address[1]}"

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=5)
