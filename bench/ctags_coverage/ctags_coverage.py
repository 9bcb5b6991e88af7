"""How many of the names ctags finds in source files the signatures view names too.

Per language: the functions, methods, prototypes and classes ctags names, how many of them
stand as a whole word in `vesk FILE -m signatures` (and in the signatures and types views
together), and how many lines of the signatures views are body statements or, in C and C++,
preprocessor lines. A measure to read, never a test.

    ctags_coverage.py [VESK] [--root DIR]

Without --root it reads this checkout's sources (git ls-files, fixtures left out); with it,
every file under DIR, such as ../shared/real-code.
"""

import argparse
import collections
import pathlib
import re
import subprocess

# ctags' language name for each extension vesk reads.
CTAGS_LANGUAGE = {
    ".c": "C", ".h": "C++", ".cc": "C++", ".cpp": "C++", ".hpp": "C++", ".hh": "C++",
    ".cxx": "C++", ".hxx": "C++", ".py": "Python", ".go": "Go", ".rs": "Rust",
    ".js": "JavaScript", ".jsx": "JavaScript", ".mjs": "JavaScript", ".cjs": "JavaScript",
    ".ts": "TypeScript", ".tsx": "TypeScript", ".java": "Java", ".cs": "C#", ".rb": "Ruby",
    ".kt": "Kotlin", ".swift": "Swift",
}
KINDS = {"function", "method", "prototype", "class", "func", "generator", "singletonMethod",
         "constructor"}
# Kinds of type and scope headers a view of declarations lists: their missing names are
# counted apart, per kind. Those declared inside a function are its locals, counted apart too:
# no view of what a file declares names them.
DECLARATION_KINDS = {"class", "struct", "union", "interface", "namespace", "module", "trait"}
FUNCTION_SCOPES = {"function", "method", "func"}
STATEMENT = re.compile(
    r"^\s*(return\b|if\s*\(|else\b|for\s*\(|while\s*\(|switch\s*\(|case\b|break;|\}|throw\b)")
PREPROCESSOR = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif|define|undef|include|pragma)\b")
BRACED = ("C", "C++", "JavaScript", "TypeScript", "Java", "C#")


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


def ctags_tags(path, language):
    """(name, kind, local) of every tag ctags prints, anonymous ones left out; local when it
    is declared inside a function."""
    kinds = ["--kinds-C++=+p"] if language == "C++" else []
    out = subprocess.run(["ctags", "--fields=+KZ", f"--language-force={language}", *kinds,
                          "-o", "-", str(path)], capture_output=True, text=True,
                         errors="replace", check=False).stdout
    tags = set()
    for line in out.splitlines():
        head, _, tail = line.partition(';"\t')
        name = head.split("\t", 1)[0]
        fields = tail.split("\t")
        if not tail or name.startswith(("AnonymousFunction", "__anon")):
            continue
        scope = next((f.split(":")[1] for f in fields[1:] if f.startswith("scope:")), "")
        tags.add((name, fields[0], scope in FUNCTION_SCOPES))
    return tags


def names_word(text, name):
    return re.search(r"(?<![A-Za-z0-9_$])" + re.escape(name) + r"(?![A-Za-z0-9_$])", text)


def view(vesk, path, mode):
    return subprocess.run([vesk, str(path), "-m", mode, "--no-cache"], capture_output=True,
                          text=True, errors="replace", check=False).stdout


def is_statement(line, language):
    if language not in BRACED:
        return False
    if STATEMENT.match(line):
        return True
    return language in ("C", "C++") and PREPROCESSOR.match(line)


def source_files(root, tree):
    if tree:
        return sorted(p for p in pathlib.Path(tree).resolve().rglob("*") if p.is_file())
    listed = subprocess.run(["git", "-C", str(root), "ls-files"], capture_output=True,
                            text=True, check=True).stdout.splitlines()
    return [root / name for name in listed if not name.startswith("tests/fixtures/")]


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser()
    parser.add_argument("vesk", nargs="?", default=str(root / "build/release/cli/vesk"))
    parser.add_argument("--root", help="read every file under this folder instead")
    parser.add_argument("--missing", action="store_true",
                        help="list each missing header name with its file")
    args = parser.parse_args()
    # files, names, named, named with types, lines, statements
    table = collections.defaultdict(lambda: [0, 0, 0, 0, 0, 0])
    # (language, kind): names, missing from signatures, missing from both views, locals
    by_kind = collections.defaultdict(lambda: [0, 0, 0, 0])
    missing = []
    for path in source_files(root, args.root):
        language = CTAGS_LANGUAGE.get(path.suffix)
        if language is None or not path.is_file():
            continue
        names = ctags_names(path, language)
        tags = ctags_tags(path, language)
        signatures = view(args.vesk, path, "signatures")
        both = signatures + "\n" + view(args.vesk, path, "types")
        for name, kind, local in sorted(tags):
            if kind not in DECLARATION_KINDS:
                continue
            counts = by_kind[(language, kind)]
            if local:
                counts[3] += 1
                continue
            counts[0] += 1
            if not names_word(signatures, name):
                counts[1] += 1
                missing.append(f"{language} {kind} {name} {path}")
            if not names_word(both, name):
                counts[2] += 1
        row = table[language]
        row[0] += 1
        row[1] += len(names)
        row[2] += sum(1 for n in names if names_word(signatures, n))
        row[3] += sum(1 for n in names if names_word(both, n))
        lines = signatures.splitlines()
        row[4] += len(lines)
        row[5] += sum(1 for line in lines if is_statement(line, language))
    print(f"{'language':<12}{'files':>7}{'ctags names':>13}{'named':>8}{'coverage':>10}"
          f"{'with types':>12}{'view lines':>12}{'statements':>12}")
    for language, (count, names, named, typed, lines, statements) in sorted(table.items()):
        coverage = f"{100 * named / names:.1f}%" if names else "-"
        with_types = f"{100 * typed / names:.1f}%" if names else "-"
        print(f"{language:<12}{count:>7}{names:>13}{named:>8}{coverage:>10}{with_types:>12}"
              f"{lines:>12}{statements:>12}")
    print()
    print(f"{'language':<12}{'kind':<12}{'ctags names':>13}{'missing':>9}{'with types':>12}"
          f"{'locals':>8}")
    for (language, kind), (names, absent, absent_both, local) in sorted(by_kind.items()):
        print(f"{language:<12}{kind:<12}{names:>13}{absent:>9}{absent_both:>12}{local:>8}")
    if args.missing:
        print()
        print("\n".join(missing))


if __name__ == "__main__":
    main()
