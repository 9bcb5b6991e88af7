#!/usr/bin/env python3
"""Packs a target's sources into unity batches in which no file can see another's names.

Each source is read for the names it defines at namespace scope (functions, variables, types
and aliases written from the first column, as this tree writes them, anonymous namespaces
included). Two files share a batch only when neither defines a name the other one, or a
header of this tree that it includes, so much as mentions: in one translation unit such a
name would be a redefinition, or worse, an overload or a hiding name that changes which
function a call picks. A file that defines a macro or opens a namespace for the files after
it (`using namespace`) is compiled alone.

    unity_groups.py BATCH_SIZE INCLUDE_DIRS FILE...
        INCLUDE_DIRS: the tree's include folders, separated by ":"
        prints "GROUP FILE" per batched file; a file left out is compiled on its own
"""
import os
import re
import sys

DEFINITION_PATTERNS = [
    # A function: return type, name, then an opening parenthesis (not a function pointer).
    re.compile(r"^(?:template\s*<.*>\s*)?(?:\[\[[^\]]*\]\]\s*)?(?:(?:static|inline|constexpr|consteval|const|unsigned)\s+)*"
               r"[A-Za-z_][\w:<>,\s*&]*?[\s*&]+(?P<name>[A-Za-z_]\w*)\s*\((?!\s*\*)"),
    # A variable or constant.
    re.compile(r"^(?:(?:static|inline|constexpr|const|thread_local)\s+)+[\w:<>,\s*&\[\]]*?[\s*&]+"
               r"(?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*(?:=|\{|;)"),
    # A type that is defined here, not only declared.
    re.compile(r"^(?:struct|class|enum class|enum|union)\s+(?P<name>[A-Za-z_]\w*)\b(?!\s*;)"),
    re.compile(r"^using\s+(?P<name>[A-Za-z_]\w*)\s*="),
]
NOT_NAMES = {"main", "operator", "if", "for", "while", "switch", "return", "sizeof", "decltype",
             "TEST", "TEST_F", "TEST_P", "TYPED_TEST", "INSTANTIATE_TEST_SUITE_P"}
LEAKS = re.compile(r"^\s*#\s*define\s|^using namespace (?!std::\w*literals)")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
WORD = re.compile(r"[A-Za-z_]\w*")


def defined_names(text):
    names = set()
    for line in text.splitlines():
        if not line or line[0] in " \t#/{}":
            continue
        for pattern in DEFINITION_PATTERNS:
            match = pattern.match(line)
            if match:
                name = match.group("name")
                # A member defined out of its class (`Type::name(`) belongs to that class.
                if name not in NOT_NAMES and "::" + name not in line.split("(")[0]:
                    names.add(name)
                break
    return names


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            return source.read()
    except OSError:
        return None


NAMESPACE = re.compile(r"^(?:inline\s+)?namespace\s+([\w:]+)\s*\{", re.M)


class Source:
    """What a file brings into a batch and what it reads there.

    seen: each name the file, or a header of the tree it includes, defines, with the file that
    defines it, and the namespaces they open; words: every word of the file and those headers.
    """

    def __init__(self, path, text, headers):
        self.path = path
        self.seen = {(name, path) for name in defined_names(text)} | namespaces(text)
        self.words = set(WORD.findall(text))
        for header in headers.included(text, os.path.dirname(path)):
            self.seen |= headers.seen(header)
            self.words |= headers.words(header)

    def clashes(self, other):
        # A definition one file sees that the other does not, of a name the other reads: in one
        # translation unit it would be a redefinition, an overload or a hiding name there.
        return (any(name in other.words for name, _ in self.seen - other.seen) or
                any(name in self.words for name, _ in other.seen - self.seen))


def namespaces(text):
    # A namespace is one whichever file opens it.
    return {(part, "namespace") for name in NAMESPACE.findall(text) for part in name.split("::")}


class Headers:
    """The tree's headers a file includes, directly or through other headers, and what each
    defines and mentions."""

    def __init__(self, include_dirs):
        self.include_dirs = include_dirs
        self.texts = {}

    def text(self, path):
        if path not in self.texts:
            self.texts[path] = read(path) or ""
        return self.texts[path]

    def resolve(self, name, beside):
        for folder in [beside] + self.include_dirs:
            path = os.path.normpath(os.path.join(folder, name))
            if os.path.isfile(path):
                return path
        return None  # a system header

    def included(self, text, beside):
        found = []
        pending = [(name, beside) for name in INCLUDE.findall(text)]
        while pending:
            name, folder = pending.pop()
            path = self.resolve(name, folder)
            if path is None or path in found:
                continue
            found.append(path)
            pending += [(inner, os.path.dirname(path)) for inner in INCLUDE.findall(self.text(path))]
        return found

    def seen(self, path):
        text = self.text(path)
        return {(name, path) for name in defined_names(text)} | namespaces(text)

    def words(self, path):
        return set(WORD.findall(self.text(path)))


def main():
    batch_size = int(sys.argv[1])
    headers = Headers([folder for folder in sys.argv[2].split(":") if folder])
    groups = []
    for path in sys.argv[3:]:
        text = read(path)
        if text is None or any(LEAKS.match(line) for line in text.splitlines()):
            continue  # generated at build time, or leaks into the files after it
        source = Source(path, text, headers)
        for group in groups:
            if len(group) < batch_size and not any(source.clashes(member) for member in group):
                group.append(source)
                break
        else:
            groups.append([source])
    for index, group in enumerate(groups):
        if len(group) > 1:
            for source in group:
                print(f"{index} {source.path}")


if __name__ == "__main__":
    main()
