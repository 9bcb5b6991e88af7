"""How many of the names ctags finds in this checkout's sources the signatures view names too.

Per language: the functions, methods, prototypes and classes ctags names, how many of them
stand as a whole word in `vesk FILE -m signatures`, and how many lines of those views are
body statements. A measure to read, never a test.
"""

import collections
import pathlib
import re
import subprocess
import sys

# ctags' language name for each extension vesk reads.
CTAGS_LANGUAGE = {
    ".c": "C", ".h": "C++", ".cc": "C++", ".cpp": "C++", ".hpp": "C++", ".hh": "C++",
    ".cxx": "C++", ".hxx": "C++", ".py": "Python", ".go": "Go", ".rs": "Rust",
    ".js": "JavaScript", ".jsx": "JavaScript", ".ts": "TypeScript", ".tsx": "TypeScript",
    ".java": "Java", ".cs": "C#", ".rb": "Ruby", ".kt": "Kotlin", ".swift": "Swift",
}
KINDS = {"function", "method", "prototype", "class", "func", "generator", "singletonMethod",
         "constructor"}
STATEMENT = re.compile(
    r"^\s*(return\b|if\s*\(|else\b|for\s*\(|while\s*\(|switch\s*\(|case\b|break;|\}|throw\b)")


def ctags_names(path, language):
    kinds = ["--kinds-C++=+p"] if language == "C++" else []
    out = subprocess.run(["ctags", "-x", f"--language-force={language}", *kinds, "-o", "-",
                          str(path)], capture_output=True, text=True, check=False).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1] in KINDS and not fields[0].startswith(
                ("AnonymousFunction", "__anon")):
            names.add(fields[0])
    return names


def names_word(text, name):
    return re.search(r"(?<![A-Za-z0-9_$])" + re.escape(name) + r"(?![A-Za-z0-9_$])", text)


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    vesk = sys.argv[1] if len(sys.argv) > 1 else str(root / "build/release/cli/vesk")
    files = subprocess.run(["git", "-C", str(root), "ls-files"], capture_output=True, text=True,
                           check=True).stdout.splitlines()
    table = collections.defaultdict(lambda: [0, 0, 0, 0, 0])  # files, names, named, lines, statements
    for name in files:
        path = root / name
        language = CTAGS_LANGUAGE.get(path.suffix)
        if language is None or name.startswith("tests/fixtures/") or not path.is_file():
            continue
        names = ctags_names(path, language)
        view = subprocess.run([vesk, str(path), "-m", "signatures", "--no-cache"],
                              capture_output=True, text=True, check=False).stdout
        row = table[language]
        row[0] += 1
        row[1] += len(names)
        row[2] += sum(1 for n in names if names_word(view, n))
        lines = view.splitlines()
        row[3] += len(lines)
        if language in ("C", "C++", "JavaScript", "TypeScript", "Java", "C#"):
            row[4] += sum(1 for line in lines if STATEMENT.match(line))
    print(f"{'language':<12}{'files':>7}{'ctags names':>13}{'named':>8}{'coverage':>10}"
          f"{'view lines':>12}{'statements':>12}")
    for language, (count, names, named, lines, statements) in sorted(table.items()):
        coverage = f"{100 * named / names:.1f}%" if names else "-"
        print(f"{language:<12}{count:>7}{names:>13}{named:>8}{coverage:>10}{lines:>12}"
              f"{statements:>12}")


if __name__ == "__main__":
    main()
