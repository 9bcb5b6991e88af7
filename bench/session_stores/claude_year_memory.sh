#!/bin/sh
# Peak memory of `vesk discover` and `vesk learn` over a generated year of Claude Code
# transcripts (claude_year.py). Usage: claude_year_memory.sh VESK STORE_DIR
# Prints one line per command: its peak resident set (KiB) and wall time.
set -eu
vesk=$1
store=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
for command in "discover --since 52w" "discover --since 52w --json" "learn --since 52w"; do
  # shellcheck disable=SC2086
  env -i PATH="$PATH" HOME="$home" VESK_PROJECTS_DIR="$store/projects" VESK_NOW=2026-12-31T00:00:00Z \
    /usr/bin/time -f "%M %e" -o "$home/time" "$vesk" $command >/dev/null 2>"$home/err" || true
  read -r kib seconds <"$home/time"
  echo "$command: peak ${kib} KiB, ${seconds} s"
done
