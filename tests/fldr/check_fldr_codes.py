#!/usr/bin/env python3
"""Checks the loader's error names: each FLDR_E_ name is defined once in the
loader's sources and its public header, so that no source file reports another
code for it by what it happens to include; and each loader code (-65001 and
below) that a name stands for has its text in the message table.
Run: python3 check_fldr_codes.py <tree root>; exit 1 with the faults listed.
"""
import os
import re
import sys

DEFINE = re.compile(r"^\s*#\s*define\s+(FLDR_E_\w+)\s+\(?\s*(-?\d+)\s*\)?", re.M)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    src = os.path.join(root, "src", "fldr")
    files = [os.path.join(src, f) for f in sorted(os.listdir(src)) if f.endswith((".h", ".cpp"))]
    files.append(os.path.join(root, "include", "xqfldr.h"))
    seen = {}
    faults = []
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in DEFINE.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            seen.setdefault(m.group(1), []).append((int(m.group(2)), os.path.relpath(path, root), line))
    for name, defs in sorted(seen.items()):
        if len(defs) > 1:
            where = ", ".join("%s:%d = %d" % (p, l, v) for v, p, l in defs)
            faults.append("%s is defined %d times: %s" % (name, len(defs), where))
    codes = set()
    with open(os.path.join(src, "fldr_msg_tbl.tsv"), encoding="utf-8") as f:
        for row in f:
            cells = row.rstrip("\n").split("\t")
            if len(cells) > 1 and cells[0] == "err":
                codes.add(int(cells[1]))
    for name, defs in sorted(seen.items()):
        for value, path, line in defs:
            if -65999 <= value <= -65001 and value not in codes:
                faults.append("%s (%s:%d) = %d has no message" % (name, path, line, value))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
