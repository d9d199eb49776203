#!/usr/bin/env python3
"""Every name docs/design.md gives in backticks exists in the tree.

The design document points the reader at files, functions, classes, tests
and constants by name; a rename that leaves the document behind sends the
reader to nothing. Checked here:
- a path (it holds a "/" or ends in a source file's extension) exists, from
  the tree's root or from src/;
- a name of code (letters, digits, "_" and "::") occurs as a whole word in the
  tree's sources, tests, scripts or build files, each part of a qualified name;
- "`Name` in `path`": the name occurs in that very file;
- a file-name suffix (".damaged") occurs in the sources.
Texts with spaces or placeholders (`<host>`), modes and numbers are not names.
Usage: check_design_names.py <root of the tree>
"""
import pathlib
import re
import sys

SOURCE_SUFFIXES = (".h", ".cpp", ".py", ".cmake", ".txt", ".md", ".sh")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
NAME_IN_FILE = re.compile(r"`([^`]+)` in\s+`([^`]+)`")


def tree_files(root):
    files = [root / "CMakeLists.txt"]
    for folder in ("src", "tests", "cmake", "scripts", ".ci"):
        files += [p for p in (root / folder).rglob("*") if p.is_file()]
    return files


def read(path):
    try:
        return path.read_text(encoding="utf-8", errors="replace")
    except OSError:
        return ""


def is_path(name):
    # `$HOME/LogFiles` is a place on the user's machine, not in the tree.
    return not name.startswith("$") and ("/" in name or name.endswith(SOURCE_SUFFIXES))


def resolve(root, name):
    for base in (root, root / "src"):
        if (base / name).exists():
            return base / name
    return None


def has_word(text, word):
    return re.search(r"(?<![A-Za-z0-9_])" + re.escape(word) + r"(?![A-Za-z0-9_])", text) is not None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    design = read(root / "docs" / "design.md")
    if not design:
        print("docs/design.md cannot be read")
        return 1
    corpus = "\n".join(read(p) for p in tree_files(root))
    sources = "\n".join(read(p) for p in (root / "src").rglob("*") if p.is_file())
    missing = []

    names = sorted(set(re.findall(r"`([^`\n]+)`", design)))
    for name in names:
        if is_path(name):
            if resolve(root, name) is None:
                missing.append(f"`{name}`: no such file")
        elif IDENTIFIER.match(name) and not name.isdigit():
            for part in name.split("::"):
                if not has_word(corpus, part):
                    missing.append(f"`{name}`: `{part}` occurs nowhere in the tree")
        elif re.match(r"^\.[a-z]+(\.[0-9]+)?$", name):
            if name.split(".")[1] and ("." + name.split(".")[1]) not in sources:
                missing.append(f"`{name}`: no such suffix in the sources")

    for name, path in NAME_IN_FILE.findall(design):
        if not (IDENTIFIER.match(name) and is_path(path)):
            continue
        found = resolve(root, path)
        if found is None:
            continue  # told above
        if not has_word(read(found), name.split("::")[-1]):
            missing.append(f"`{name}` is not in `{path}`")

    for line in missing:
        print(line)
    print(f"{len(names)} names checked, {len(missing)} not found")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
