#!/usr/bin/env python3
"""Checks every #include of a source tree against a table of which folder may include what.

    include_layering.py TABLE ROOT

Every target of the build sees the project root, so the compiler accepts any include; this check is
what keeps the layers apart. Each source file under ROOT (build/ and hidden folders aside) falls
under the deepest folder of TABLE that holds it; each include of a file of the tree must lie under one
of that folder's allowed prefixes. Folders whose rule is "any" hold test code: they may include anything, and
nothing else may include them. Prints one line per fault and exits 1 when there is any.

The table, one rule a line ('#' starts a comment):
    FOLDER   ALLOWED...      e.g.  tray/   tray/ platform/* wire/ devlib/include/
    FOLDER   any                   test code
    FILE     ALLOWED...            one file's exception (say why in a comment)
A pattern is a path of segments: "*" matches one segment, "**" any number of them; a pattern ending
in "/" covers everything below it, and "platform/*" the files directly in platform/.
"""

import fnmatch
import os
import re
import sys
from dataclasses import dataclass

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


@dataclass
class Rule:
    folder: str
    allowed: list  # patterns; empty when test code
    any: bool


def split_pattern(pattern):
    """('a', 'b'), True for "a/b/" (everything below); ('a', '*'), False for "a/*"."""
    below = pattern.endswith("/")
    return tuple(part for part in pattern.strip("/").split("/") if part), below


def match_segments(pattern, path):
    if not pattern:
        return not path
    if pattern[0] == "**":
        return any(match_segments(pattern[1:], path[i:]) for i in range(len(path) + 1))
    return bool(path) and fnmatch.fnmatchcase(path[0], pattern[0]) and match_segments(pattern[1:], path[1:])


def match_depth(pattern, path):
    """How many segments of the tree path ("tray/Main.h") the pattern covers, or None. A folder
    pattern covers the deepest folder of the path it matches; a file pattern the whole path."""
    parts, below = split_pattern(pattern)
    segments = tuple(path.split("/"))
    if not below:
        return len(segments) if match_segments(parts, segments) else None
    depths = [depth for depth in range(len(segments)) if match_segments(parts, segments[:depth])]
    return max(depths, default=None)


def covers(pattern, path):
    return match_depth(pattern, path) is not None


def literal_segments(pattern):
    parts, _ = split_pattern(pattern)
    return sum(part not in ("*", "**") for part in parts)


def read_table(path):
    rules, faults = [], []
    with open(path, encoding="utf-8") as table:
        for number, text in enumerate(table, 1):
            words = text.split("#", 1)[0].split()
            if not words:
                continue
            if len(words) < 2:
                faults.append(f"{path}:{number}: a rule is a folder (or a file) and what it may include")
                continue
            is_any = words[1:] == ["any"]
            rules.append(Rule(words[0], [] if is_any else words[1:], is_any))
    return rules, faults


def rule_for(rules, path):
    """The rule of the deepest folder that holds the path; of two as deep, the more literal one
    ("tray/tests/" before "**/tests/")."""
    matching = [(match_depth(rule.folder, path), rule) for rule in rules]
    matching = [(depth, rule) for depth, rule in matching if depth is not None]
    best = max(matching, key=lambda pair: (pair[0], literal_segments(pair[1].folder)), default=None)
    return best[1] if best else None


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = sorted(
            name for name in subfolders if not name.startswith(".") and not (relative == "." and name == "build")
        )
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/")


def resolve(root, source, kind, name):
    """The tree path an include names, or None for a header from outside the tree. A quoted name is
    looked up beside the file first, as the compiler does, then from the root."""
    candidates = [os.path.join(os.path.dirname(source), name)] if kind == '"' else []
    candidates.append(name)
    for candidate in candidates:
        path = os.path.normpath(candidate).replace(os.sep, "/")
        if not path.startswith("../") and os.path.isfile(os.path.join(root, path)):
            return path
    return None


def include_fault(root, rules, rule, source, kind, name):
    """Why the source may not include the name, or None when it may."""
    target = resolve(root, source, kind, name)
    if target is None:
        if kind == '"':
            return f'includes "{name}", which is no file of the tree (name it from the project root)'
        return None
    target_rule = rule_for(rules, target)
    if target_rule is not None and target_rule.any:
        return f"includes {target}: test code, which {rule.folder} may not use"
    if not any(covers(pattern, target) for pattern in rule.allowed):
        return f"includes {target}, outside what {rule.folder} may include ({' '.join(rule.allowed)})"
    return None


def check(table, root):
    """Every fault of the tree under root against the table, as "file:line: why"."""
    rules, faults = read_table(table)
    for source in source_files(root):
        rule = rule_for(rules, source)
        if rule is None:
            faults.append(f"{source}: no rule in {table} covers its folder")
            continue
        if rule.any:
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                found = INCLUDE.match(line)
                fault = found and include_fault(root, rules, rule, source, *found.groups())
                if fault:
                    faults.append(f"{source}:{number}: {fault}")
    return faults


def main(arguments):
    if len(arguments) != 2:
        print("usage: include_layering.py TABLE ROOT", file=sys.stderr)
        return 2
    faults = check(*arguments)
    for fault in faults:
        print(fault)
    if faults:
        print(f"include_layering: {len(faults)} include(s) break the layering; the rules are in {arguments[0]}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
