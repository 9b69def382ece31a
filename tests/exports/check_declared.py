#!/usr/bin/env python3
"""The public headers and a library's dynamic table agree both ways.

  check_declared.py --lib <so> --cxx <compiler> --include <dir> [--exported-only]
                    [--allow REGEX] header...

Every function a header declares carries the export mark (XQ_API) and is exported
by the library, and every exported name is declared in one of the headers (a
static inline form counts: some accessors have an exported out-of-line copy).
--exported-only checks the second direction alone (libxqutl exports a part of the
utilities); --allow names exports declared elsewhere (the ODBC entry points).
Each header is read through the compiler's preprocessor (declarations made by
macros count), keeping the lines that come from the header itself."""
import argparse, os, re, subprocess, sys

SYSTEM = re.compile(r"^(_init|_fini|_edata|_end|__bss_start)$|^__odr_asan")
IDENT = r"[A-Za-z_][A-Za-z0-9_]*"


def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"\\\n", " ", text)
    text = re.sub(r"(?m)^[ \t]*#[^\n]*", " ", text)
    text = re.sub(r'"(?:[^"\\]|\\.)*"', '""', text)
    return text


def statements(text):
    """Top-level statements: (text, has_body)."""
    out, cur, depth, i = [], [], 0, 0
    while i < len(text):
        c = text[i]
        if depth == 0 and c == "{":
            head = "".join(cur)
            if re.search(r'extern\s*""\s*$', head):
                cur = []  # extern "C" { is transparent
                i += 1
                continue
            depth = 1
            cur.append(" {BODY} ")
        elif depth > 0:
            if c == "{":
                depth += 1
            elif c == "}":
                depth -= 1
                if depth == 0:
                    head = "".join(cur)
                    if "(" in head.split("{BODY}")[0] and not head.lstrip().startswith("typedef"):
                        out.append((head, True))
                        cur = []
        elif c == "}":
            cur = []  # closing brace of extern "C"
        elif c == ";":
            out.append(("".join(cur), False))
            cur = []
        else:
            cur.append(c)
        i += 1
    return out


def preprocess(cxx, inc, header):
    out = subprocess.run([cxx, "-E", "-x", "c++", "-std=c++20", "-D_GNU_SOURCE", "-I", inc, header],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("%s does not compile on its own:\n%s" % (header, out.stderr))
    keep, mine = [], False
    real = os.path.realpath(header)
    for line in out.stdout.splitlines():
        m = re.match(r'^# \d+ "([^"]+)"', line)
        if m:
            mine = os.path.realpath(m.group(1)) == real
            continue
        if mine:
            keep.append(line)
    text = "\n".join(keep)
    return text.replace('__attribute__((visibility("default")))', " XQ_API ")


def names(cxx, inc, headers):
    marked, unmarked, inline = set(), set(), set()
    for h in headers:
        for st, body in statements(strip(preprocess(cxx, inc, h))):
            st = " ".join(st.split())
            if not st or st.startswith(("typedef", "using", "template", "namespace")):
                continue
            head = st.split("{BODY}")[0]
            m = re.search(r"(%s)\s*\(" % IDENT, re.sub(r"__attribute__\s*\(\(.*?\)\)", "", head))
            if body:
                if m:
                    inline.add(m.group(1))
                continue
            if re.match(r"^(struct|union|enum)\b[^()]*$", st):
                continue
            pointer_var = re.match(r"[^(]*\(\s*\*\s*(%s)\s*\)" % IDENT, head)
            if pointer_var:
                name = pointer_var.group(1)
            elif m and not re.search(r"=", head[: m.start()]):
                name = m.group(1)
            else:
                v = re.search(r"(%s)\s*(\[[^\]]*\]\s*)*(=.*)?$" % IDENT, head)
                if not v:
                    continue
                name = v.group(1)
            is_api = re.search(r"\bXQ_API\b", head) is not None
            if is_api:
                marked.add(name)
            elif m and not pointer_var and not head.startswith(("static", "extern")):
                unmarked.add(name)
    return marked, unmarked, inline


def exported(lib):
    out = subprocess.run(["nm", "-D", "--defined-only", lib], capture_output=True, text=True,
                         check=True).stdout
    res = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            sym = parts[2].split("@")[0]
            if not SYSTEM.search(sym):
                res.add(sym)
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lib", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--include", required=True)
    ap.add_argument("--exported-only", action="store_true")
    ap.add_argument("--allow")
    ap.add_argument("headers", nargs="+")
    a = ap.parse_args()
    marked, unmarked, inline = names(a.cxx, a.include, a.headers)
    exp = exported(a.lib)
    errors = []
    if not a.exported_only:
        errors += ["declared without the export mark: %s" % n for n in sorted(unmarked)]
        errors += ["declared but not exported: %s" % n for n in sorted(marked - exp)]
    allow = re.compile(a.allow) if a.allow else None
    for n in sorted(exp - marked - inline):
        if not (allow and allow.search(n)):
            errors.append("exported but declared in no public header: %s" % n)
    if errors:
        print("%s:\n  %s" % (a.lib, "\n  ".join(errors)))
        sys.exit(1)
    print("%s: %d exported names, each declared in include/" % (a.lib, len(exp)))


if __name__ == "__main__":
    main()
