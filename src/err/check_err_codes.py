#!/usr/bin/env python3
"""Keeps err_codes_used.txt in step with the code base.

Collects the codes the sources push or return: literal codes passed to
xqerr_stk_push / xqerr_report_ex / xqerr_get_err_desc*, literal codes of three digits
and more that a function returns or stores as its result, and constants defined as a
negative literal in parentheses (names with ERR, or codes of three digits and more).
Codes with tables of their own (client, loader, driver, lexer) are left out. The list
only grows: codes already listed stay (rows may be used beyond what this scan sees).

    python3 check_err_codes.py           # add newly used codes to the list
    python3 check_err_codes.py --check   # fail when a used code is missing from the
                                         # list or from err_catalogue.tsv
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
LIST = os.path.join(HERE, "err_codes_used.txt")
TSV = os.path.join(HERE, "err_catalogue.tsv")

CALL = re.compile(r"\b(?:xqerr_stk_push|xqerr_get_err_desc(?:_with_langage)?)\s*\(\s*[^,()]*(?:\([^()]*\))?[^,()]*,\s*(-?\d+)\s*[,)]")
REPORT = re.compile(r"\bxqerr_report_ex\s*\([^,]*,[^,]*,\s*(-?\d+)\s*,")
# Literal codes of three digits and more that a function returns or stores as its
# result.
RESULT = re.compile(r"\b(?:return|rc\s*=|code\s*=|ret\s*=)\s*\(?(-\d{3,5})\)?\s*;")
DEFINE = re.compile(r"#\s*define\s+(\w+)\s+\(\s*(-\d+)\s*\)")

# Code families with tables of their own: the client messages (-70000 and below,
# 70000 and up), the loader (-65001 .. -65070), the driver (-71001 ..), and the
# lexer's own result codes.
OWN_TABLE_PREFIXES = ("CLEX_",)


def own_table(code):
    return abs(code) >= 65000


def scan():
    found = set()
    for top in ("src", "include"):
        for dirpath, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if not name.endswith((".cpp", ".h", ".c", ".hpp")) or name == "err_catalogue.cpp":
                    continue
                with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for rx in (CALL, REPORT, RESULT):
                    for m in rx.finditer(text):
                        found.add(int(m.group(1)))
                for m in DEFINE.finditer(text):
                    code = int(m.group(2))
                    named = re.search(r"ERR|XQ_E", m.group(1)) is not None
                    if (named or code <= -100) and not m.group(1).startswith(OWN_TABLE_PREFIXES):
                        found.add(code)
    found = {c for c in found if c != 0 and not own_table(c)}
    return found


def read_list():
    codes = set()
    if os.path.exists(LIST):
        with open(LIST) as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    codes.add(int(line))
    return codes


def catalogue_codes():
    codes = set()
    with open(TSV, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                codes.add(int(line.split("\t", 1)[0]))
    return codes


def main():
    listed = read_list()
    used = scan() | listed
    if "--check" in sys.argv:
        missing_list = sorted(used - listed)
        missing_rows = sorted(used - catalogue_codes())
        if missing_list:
            print("used but not listed:", " ".join(map(str, missing_list)))
        if missing_rows:
            print("used but without a catalogue row:", " ".join(map(str, missing_rows)))
        sys.exit(1 if missing_list or missing_rows else 0)
    with open(LIST, "w") as f:
        f.write("# Codes the code base returns or pushes; every one needs a catalogue row.\n")
        f.write("# Refreshed by check_err_codes.py (the list only grows).\n")
        for code in sorted(used, key=lambda c: (c > 0, -c if c < 0 else c)):
            f.write("%d\n" % code)


if __name__ == "__main__":
    main()
