#!/usr/bin/env python3
"""Generates the constant mapping tables of the code-page converters.

    python3 src/unicode_cvt/gen_code_maps.py [output directory]
    python3 src/unicode_cvt/gen_code_maps.py --check   # fail when a kept table is
                                                       # not what the sources give

Writes code_map_tbl_*.cpp beside this script (or into the given directory). The
output depends only on the mapping data of the sources below, so two runs on the
same system give the same files. The build never runs this script: the generated
sources are kept in the repository.

Sources (Debian 12: glibc 2.36 iconv modules, Python 3.11 codecs):
  GBK          glibc CP936: the 21791 two-byte codes; plus 0x80 = U+20AC (code page
               936's euro sign) and the user-defined codes 0xFE50..0xFEA0 without
               0xFE7F, in order onto U+E815..U+E864 (the private-use values that
               GB18030 gives the same characters, see GBKmapGB18030).
  Big5         glibc BIG5-HKSCS (HKSCS-2008); the four codes that decode to a
               letter with a combining mark map to the UTF-8 bytes of both. The
               codes glibc refuses and Python's big5hkscs codec maps come from
               Python (A15A, A1C3, A1C5, A1FE, A240, A2CC, A2CE; see BIG5_SECOND):
               both directions for the three whose character no other code gives,
               reading only for the other four.
  ISO-8859-9   glibc ISO-8859-9, bytes 0x80..0xFF.
  EUC-JP       glibc EUC-JP-MS without its private-use area: JIS X 0208 with the
               NEC row 13 symbols, half-width katakana after 0x8E, JIS X 0212 with
               the IBM extensions after 0x8F. Every three-byte code is read, also
               where a two-byte code gives the same character (8FA2B7, 8FA2F1 and
               13 IBM extension codes); writing takes the code glibc writes.
               Python's euc_jp codec is the second source and maps no code that
               glibc refuses.
  EUC-KR       glibc UHC (code page 949, Unified Hangul Code).
  KOI8-R       glibc KOI8-R, bytes 0x80..0xFF.
  GB18030      GB 18030-2022: glibc GB18030 (which carries the 18 codes that the 2022
               edition changed), with the published private-use values of FE51,
               FE52, FE53, FE6C, FE76 and FE91 (glibc maps them to Extension B,
               Python's 2005-level codec has the published values), and the 18
               four-byte codes that the 2022 edition swapped with those codes
               taking the private-use values the two-byte codes gave up. Rows
               above U+FFFF: the CJK ideograph blocks of planes 2 and 3 up to
               U+323AF, by the linear four-byte mapping.
  ISO-8859-11  Python cp874 (Windows code page 874): 0x80, 0x85, 0x91..0x97, 0xA0,
               0xA1..0xDA, 0xDF..0xFB.
  GBK<->GB18030  built from the GBK and GB18030 tables above (see gbk_gb18030).

Where a source cannot give the row count that the converters were specified with,
the expected count is listed in KNOWN_COUNT_GAPS and the generator reports the gap;
any other count mismatch stops it.
"""

import ctypes
import ctypes.util
import filecmp
import os
import sys
import tempfile

# ---------------------------------------------------------------- glibc iconv

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t)]
_FAIL = ctypes.c_size_t(-1).value


class Iconv:
    def __init__(self, to, frm):
        self.cd = _libc.iconv_open(to.encode(), frm.encode())
        if self.cd is None or self.cd == ctypes.c_void_p(-1).value:
            sys.exit("iconv cannot convert %s to %s" % (frm, to))
        self.out = ctypes.create_string_buffer(64)

    def __call__(self, data):
        """Whole conversion of data, or None when iconv refuses any of it."""
        _libc.iconv(self.cd, None, None, None, None)
        src = ctypes.create_string_buffer(data, len(data))
        ip = ctypes.c_char_p(ctypes.addressof(src))
        il = ctypes.c_size_t(len(data))
        op = ctypes.c_char_p(ctypes.addressof(self.out))
        ol = ctypes.c_size_t(64)
        r = _libc.iconv(self.cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op),
                        ctypes.byref(ol))
        if r == _FAIL or il.value != 0:
            return None
        if _libc.iconv(self.cd, None, None, ctypes.byref(op), ctypes.byref(ol)) == _FAIL:
            return None
        return self.out.raw[:64 - ol.value]


def decode_one(conv, code):
    """Code points of one local code, or None."""
    r = conv(code)
    if r is None or len(r) == 0:
        return None
    return [int.from_bytes(r[i:i + 4], "big") for i in range(0, len(r), 4)]


def pack(bs):
    v = 0
    for b in bs:
        v = (v << 8) | b
    return v


def utf8_pack(cps):
    return pack("".join(chr(c) for c in cps).encode("utf-8"))


# ------------------------------------------------------------- local code sets

TRAILS = list(range(0x21, 0x7F)) + list(range(0x80, 0x100))


def two_byte_codes(conv, leads, trails=TRAILS):
    """{code bytes: [code points]} for every two-byte code of the lead bytes that
    are no character on their own."""
    out = {}
    for a in leads:
        if decode_one(conv, bytes([a])) is not None:
            continue
        for b in trails:
            cps = decode_one(conv, bytes([a, b]))
            if cps is not None and len(cps) <= 2:
                out[bytes([a, b])] = cps
    return out


def high_bytes(conv):
    out = {}
    for a in range(0x80, 0x100):
        cps = decode_one(conv, bytes([a]))
        if cps is not None and len(cps) == 1:
            out[bytes([a])] = cps
    return out


def gbk():
    conv = Iconv("UTF-32BE", "CP936")
    m = two_byte_codes(conv, range(0x81, 0xFF))
    m = {k: v for k, v in m.items() if len(v) == 1}
    check("CP936 two-byte codes", len(m), 21791)
    m[b"\x80"] = [0x20AC]
    pua = 0xE815
    for code in range(0xFE50, 0xFEA1):
        if code == 0xFE7F:
            continue
        key = bytes([code >> 8, code & 0xFF])
        if key in m:
            sys.exit("CP936 already maps %04X" % code)
        m[key] = [pua]
        pua += 1
    return m, Iconv("CP936", "UTF-32BE")


# Big5 codes that glibc refuses and Python's big5hkscs codec maps (the second
# source): the generator stops if the two sources disagree about this list.
BIG5_SECOND = [0xA15A, 0xA1C3, 0xA1C5, 0xA1FE, 0xA240, 0xA2CC, 0xA2CE]


def python_codes(codec, codes):
    """{code bytes: [code points]} of the codes the Python codec decodes to one or
    two characters."""
    out = {}
    for k in codes:
        try:
            u = k.decode(codec)
        except UnicodeDecodeError:
            continue
        if 1 <= len(u) <= 2:
            out[k] = [ord(c) for c in u]
    return out


def big5():
    conv = Iconv("UTF-32BE", "BIG5-HKSCS")
    m = two_byte_codes(conv, range(0x81, 0xFF))
    # Only the lead bytes glibc does not take as a character of their own.
    codes = [bytes([a, b]) for a in range(0x81, 0xFF) if decode_one(conv, bytes([a])) is None
             for b in TRAILS]
    second = {k: v for k, v in python_codes("big5hkscs", codes).items() if k not in m}
    if sorted(pack(k) for k in second) != BIG5_SECOND:
        sys.exit("big5hkscs adds %s" % " ".join("%04X" % pack(k) for k in sorted(second)))
    # The characters glibc reads from two codes (box-drawing characters Big5
    # encodes twice): writing keeps both rows.
    by = {}
    for k, cps in m.items():
        if len(cps) == 1:
            by.setdefault(cps[0], []).append(k)
    doubled = {cp for cp, codes in by.items() if len(codes) == 2}
    check("Big5 characters with two codes", len(doubled), 8)
    m.update(second)
    return m, Iconv("BIG5-HKSCS", "UTF-32BE"), doubled


def single_byte(name):
    return high_bytes(Iconv("UTF-32BE", name)), Iconv(name, "UTF-32BE")


def is_pua(cp):
    return 0xE000 <= cp <= 0xF8FF


def euc_jp():
    conv = Iconv("UTF-32BE", "EUC-JP-MS")
    m = {}
    for a in range(0xA1, 0xFF):
        for b in range(0xA1, 0xFF):
            cps = decode_one(conv, bytes([a, b]))
            if cps is not None and len(cps) == 1 and not is_pua(cps[0]):
                m[bytes([a, b])] = cps
    for b in range(0xA1, 0xE0):
        cps = decode_one(conv, bytes([0x8E, b]))
        if cps is not None and len(cps) == 1:
            m[bytes([0x8E, b])] = cps
    for b in range(0xA1, 0xFF):
        for d in range(0xA1, 0xFF):
            cps = decode_one(conv, bytes([0x8F, b, d]))
            if cps is None or len(cps) != 1 or is_pua(cps[0]):
                continue
            m[bytes([0x8F, b, d])] = cps
    codes = [bytes([a, b]) for a in range(0xA1, 0xFF) for b in range(0xA1, 0xFF)]
    codes += [bytes([0x8E, b]) for b in range(0xA1, 0xE0)]
    codes += [bytes([0x8F, b, d]) for b in range(0xA1, 0xFF) for d in range(0xA1, 0xFF)]
    extra = [k for k in python_codes("euc_jp", codes) if decode_one(conv, k) is None]
    if extra:
        sys.exit("euc_jp adds %s" % " ".join(k.hex() for k in extra))
    return m, Iconv("EUC-JP-MS", "UTF-32BE")


def euc_kr():
    conv = Iconv("UTF-32BE", "UHC")
    m = two_byte_codes(conv, range(0x81, 0xFF))
    return {k: v for k, v in m.items() if len(v) == 1}, Iconv("UHC", "UTF-32BE")


def iso8859_11():
    m = {}
    for a in range(0x80, 0x100):
        try:
            u = bytes([a]).decode("cp874")
        except UnicodeDecodeError:
            continue
        m[bytes([a])] = [ord(u)]
    return m, None


def gb_four(lin):
    b3 = lin % 10
    lin //= 10
    b2 = lin % 126
    lin //= 126
    b1 = lin % 10
    b0 = lin // 10
    return bytes([0x81 + b0, 0x30 + b1, 0x81 + b2, 0x30 + b3])


def gb_supp(cp):
    v = cp - 0x10000
    return bytes([v // 12600 + 0x90, (v % 12600) // 1260 + 0x30, (v % 1260) // 10 + 0x81,
                  v % 10 + 0x30])


# CJK ideograph blocks of planes 2 and 3 (Unicode 15): Extensions B to H and the
# compatibility supplement.
GB_SUPP_BLOCKS = [(0x20000, 0x2A6DF), (0x2A700, 0x2B739), (0x2B740, 0x2B81D),
                  (0x2B820, 0x2CEA1), (0x2CEB0, 0x2EBE0), (0x2F800, 0x2FA1D),
                  (0x30000, 0x3134A), (0x31350, 0x323AF)]


def gb18030():
    conv = Iconv("UTF-32BE", "GB18030")
    m = {}
    for a in range(0x81, 0xFF):
        for b in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            cps = decode_one(conv, bytes([a, b]))
            if cps is None or len(cps) != 1:
                sys.exit("GB18030 %02X%02X does not decode" % (a, b))
            m[bytes([a, b])] = cps
    published_pua = [0xFE51, 0xFE52, 0xFE53, 0xFE6C, 0xFE76, 0xFE91]
    for code in published_pua:
        key = bytes([code >> 8, code & 0xFF])
        cp = ord(key.decode("gb18030"))
        if not is_pua(cp) or m[key][0] <= 0xFFFF:
            sys.exit("unexpected source values for GB18030 %04X" % code)
        m[key] = [cp]
    # The 2022 edition gave 18 two-byte codes their standard characters; the
    # four-byte codes that held those characters take the private-use values.
    swapped = {}
    for key, cps in m.items():
        old = ord(key.decode("gb18030"))
        if old != cps[0] and is_pua(old):
            swapped[cps[0]] = old
    four = {}
    filled = 0
    for lin in range(39420):
        key = gb_four(lin)
        cps = decode_one(conv, key)
        if cps is None:
            old = ord(key.decode("gb18030"))
            if old not in swapped:
                sys.exit("GB18030 %s does not decode" % key.hex())
            cps = [swapped[old]]
            filled += 1
        four[key] = cps
    check("GB18030 four-byte codes changed in 2022", filled, 18)
    m.update(four)
    bmp = sorted(v[0] for v in m.values())
    want = [c for c in range(0x80, 0x10000) if not 0xD800 <= c <= 0xDFFF]
    if bmp != want:
        sys.exit("GB18030 BMP rows are not one-to-one")
    for lo, hi in GB_SUPP_BLOCKS:
        for cp in range(lo, hi + 1):
            m[gb_supp(cp)] = [cp]
    return m, None


# ------------------------------------------------------------------ table forms

def forward(m, value):
    return sorted((pack(k), value(v)) for k, v in m.items())


def reverse(m, encoder, value, doubled=()):
    """Rows {target form: local code}; where several codes give one character, the
    code the source's encoder chooses wins (else the lowest code). A character of
    doubled keeps a row for each of its codes, the winning code's row first."""
    by = {}
    for k, cps in m.items():
        if len(cps) != 1:
            continue
        by.setdefault(cps[0], []).append(k)
    rows = []
    for cp, codes in by.items():
        code = min(codes, key=pack)
        if len(codes) > 1 and encoder is not None:
            enc = encoder(cp.to_bytes(4, "big"))
            if enc in codes:
                code = enc
        rows.append((value([cp]), 0, pack(code)))
        if cp in doubled:
            rows.extend((value([cp]), 1, pack(k)) for k in sorted(codes, key=pack) if k != code)
    return [(k, v) for k, _, v in sorted(rows)]


def cp_value(cps):
    if len(cps) != 1:
        raise ValueError("UTF-16 tables take one code point per code")
    return cps[0]


# ------------------------------------------------------------------ row counts

EXPECTED = {
    "LUmapGBK": 21872, "ULmapGBK": 21872, "LU16mapGBK": 21872, "U16LmapGBK": 21872,
    "LUmapBIG5": 18479, "ULmapBIG5": 18483,
    "LUmapISO8859_9": 128, "ULmapISO8859_9": 128,
    "LU16mapISO8859_9": 128, "U16LmapISO8859_9": 128,
    "LUmapEUC_JP": 13175, "ULmapEUC_JP": 13175,
    "LUmapEUC_KR": 17048, "ULmapEUC_KR": 17048, "LU16mapEUCKR": 17048, "U16LmapEUCKR": 17048,
    "LUmapKOI8R": 128, "ULmap_KOI8R": 128,
    "LUmapGB18030_2022": 133617, "ULmapGB18030_2022": 133617,
    "LU16mapGB18030_2022": 133617, "U16LmapGB18030_2022": 133617,
    "LUmapISO8859_11": 97, "ULmapISO8859_11": 97,
    "GBKmapGB18030": 80, "GB18030mapGBK": 66,
}

# The published sources on this system cannot give these counts: Big5-HKSCS (glibc
# and Python's big5hkscs together give 18470 codes and 18454 characters, and writing
# doubles the 8 box-drawing characters: 18462 rows; the only further codes the
# sources know are outside HKSCS: A3E1, the euro of code page 950, and C6CF, C6D3,
# C6D5, C6D7, C6DE, C6DF, kana of Python's plain big5), EUC-JP (7025 two-byte codes
# match; the sources have 6173 three-byte codes: the 6067 of JIS X 0212 and 106 IBM
# extension codes, 23 of which are the roman numerals and No., Tel and (Kabu),
# whose leaving out would give 6150 but lose the small roman numerals, which no
# other code gives; reading has 13198 rows and writing 13174), and GB18030's rows above
# U+FFFF (their exact set is not published with the sources; they agree with the
# four-byte arithmetic and change no result).
KNOWN_COUNT_GAPS = {"LUmapBIG5", "ULmapBIG5", "LUmapEUC_JP", "ULmapEUC_JP",
                    "LUmapGB18030_2022", "ULmapGB18030_2022", "LU16mapGB18030_2022",
                    "U16LmapGB18030_2022"}


def check(what, got, want):
    if got != want:
        sys.exit("%s: %d rows, expected %d" % (what, got, want))


# ------------------------------------------------------------------ bucket index

# A sorted table of more than INDEX_MIN rows gets an index of buckets: bucket b
# holds rows idx[b] .. idx[b + 1] - 1, so a search probes one bucket of at most 16
# codes instead of the whole table. The bucket of a key must be computed exactly
# as ucvt_bucket() in code_map.cpp does.
INDEX_MIN = 1024
SHIFT = 4
KIND_LOCAL, KIND_UTF8, KIND_UNI = 0, 1, 2


def value_len(v):
    return 4 if v > 0xFFFFFF else 3 if v > 0xFFFF else 2 if v > 0xFF else 1


def bucket(kind, key):
    if kind == KIND_UNI:
        return key >> SHIFT
    if kind == KIND_UTF8:
        n = value_len(key)
        if n == 1:
            cp = key
        elif n == 2:
            cp = ((key >> 8) & 0x1F) << 6 | (key & 0x3F)
        elif n == 3:
            cp = ((key >> 16) & 0x0F) << 12 | ((key >> 8) & 0x3F) << 6 | (key & 0x3F)
        else:
            cp = ((key >> 24) & 0x07) << 18 | ((key >> 16) & 0x3F) << 12 | \
                ((key >> 8) & 0x3F) << 6 | (key & 0x3F)
        return cp >> SHIFT
    n = value_len(key)
    classes = 0x10000 >> SHIFT
    if n <= 2:
        return key >> SHIFT
    if n == 3:
        return classes + ((key & 0xFFFF) >> SHIFT)
    b0, b1, b2, b3 = key >> 24, (key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF
    lin = (b0 - 0x81) * 12600 + (b1 - 0x30) * 1260 + (b2 - 0x81) * 10 + (b3 - 0x30)
    return 2 * classes + (lin >> SHIFT) if lin >= 0 else -1


def index(kind, rows):
    bs = [bucket(kind, k) for k, _ in rows]
    for a, b in zip(bs, bs[1:]):
        if a > b or a < 0:
            sys.exit("bucket function is not monotone over the table")
    count = bs[-1] + 1
    idx = []
    r = 0
    for b in range(count + 1):
        while r < len(rows) and bs[r] < b:
            r += 1
        idx.append(r)
    return idx


# ------------------------------------------------------------------ direct index

# A table with a bucket index also gets a direct index for its keys of two bytes
# (local codes) or of one code point in the BMP (UTF-8 sequences of two or three
# bytes, UTF-16 units): the key splits into a row (high byte) and a column (low
# byte); row r holds columns lo .. lo + n - 1 at vals[off ..]. A value 0 is no
# row, and the converters then fall back to the bucket search, so a key the
# direct index leaves out still finds what the table holds. The split must be
# computed exactly as ucvt_direct_find() in ucvt_priv.h does.


def direct_key(kind, key):
    """(row, column) of a key in the direct index, or None."""
    if kind == KIND_LOCAL:
        return (key >> 8, key & 0xFF) if 0x8000 <= key <= 0xFFFF else None
    if kind == KIND_UNI:
        return (key >> 8, key & 0xFF) if 0x80 <= key <= 0xFFFF else None
    n = value_len(key)
    bs = key.to_bytes(n, "big")
    if n == 2 and 0xC2 <= bs[0] <= 0xDF and bs[1] & 0xC0 == 0x80:
        cp = (bs[0] & 0x1F) << 6 | (bs[1] & 0x3F)
    elif n == 3 and 0xE0 <= bs[0] <= 0xEF and bs[1] & 0xC0 == 0x80 and bs[2] & 0xC0 == 0x80:
        cp = (bs[0] & 0x0F) << 12 | (bs[1] & 0x3F) << 6 | (bs[2] & 0x3F)
        if cp < 0x800:
            return None
    else:
        return None
    return (cp >> 8, cp & 0xFF)


def direct(kind, rows):
    """(row records [(off, lo, n)] for rows 0..255, values)."""
    cells = {}
    keys = {}
    for k, v in rows:
        rc = direct_key(kind, k)
        if rc is None or v == 0:
            continue
        if rc in cells:
            if keys[rc] == k:
                continue  # a doubled key: its first row answers
            sys.exit("direct index: two keys at row %02X column %02X" % rc)
        cells[rc] = v
        keys[rc] = k
    recs, vals = [], []
    for r in range(256):
        cols = [c for c in range(256) if (r, c) in cells]
        if not cols:
            recs.append((0, 0, 0))
            continue
        lo, hi = cols[0], cols[-1]
        recs.append((len(vals), lo, hi - lo + 1))
        vals.extend(cells.get((r, c), 0) for c in range(lo, hi + 1))
    return recs, vals


# ------------------------------------------------------------------ output

HEADER = """// Generated by src/unicode_cvt/gen_code_maps.py; do not edit.
// {what}
#include "ucvt_priv.h"

extern "C" {{
"""


def table_kind(name):
    if name.startswith("UL"):
        return KIND_UTF8
    if name.startswith("U16L"):
        return KIND_UNI
    return KIND_LOCAL


def emit_table(out, name, rows):
    out.append("const code_map_pair %s[] = {\n" % name)
    for i in range(0, len(rows), 4):
        out.append("    " + " ".join("{0x%X, 0x%X}," % r for r in rows[i:i + 4]) + "\n")
    out.append("};\n")
    out.append("const int32_t %s_rows = %d;\n" % (name, len(rows)))
    kind = table_kind(name)
    if len(rows) > INDEX_MIN:
        idx = index(kind, rows)
        out.append("static const uint32_t %s_idx[] = {\n" % name)
        for i in range(0, len(idx), 10):
            out.append("    " + " ".join("%d," % v for v in idx[i:i + 10]) + "\n")
        out.append("};\n")
        recs, vals = direct(kind, rows)
        out.append("static const ucvt_direct_row %s_drow[256] = {\n" % name)
        for i in range(0, 256, 4):
            out.append("    " + " ".join("{%d, %d, %d}," % r for r in recs[i:i + 4]) + "\n")
        out.append("};\n")
        out.append("static const uint32_t %s_dval[] = {\n" % name)
        for i in range(0, len(vals), 8):
            out.append("    " + " ".join("0x%X," % v for v in vals[i:i + 8]) + "\n")
        out.append("};\n")
        out.append("static const ucvt_direct %s_d = {%s_drow, %s_dval};\n" % (name, name, name))
        out.append("const ucvt_table %s_t = {%s, %d, %s_idx, %d, %d, &%s_d};\n\n"
                   % (name, name, len(rows), name, len(idx) - 1, kind, name))
    else:
        out.append("const ucvt_table %s_t = {%s, %d, nullptr, 0, %d, nullptr};\n\n"
                   % (name, name, len(rows), kind))


def write(path, what, tables, gaps):
    out = [HEADER.format(what=what)]
    for name, rows in tables:
        for a, b in zip(rows, rows[1:]):
            if a[0] > b[0]:
                sys.exit("%s is not sorted" % name)
        if len(rows) != EXPECTED[name]:
            if name not in KNOWN_COUNT_GAPS:
                sys.exit("%s: %d rows, expected %d" % (name, len(rows), EXPECTED[name]))
            gaps.append("%s: %d rows (specified %d)" % (name, len(rows), EXPECTED[name]))
        emit_table(out, name, rows)
    out.append("}\n")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("".join(out))


def gb_linear(code):
    return (code[0] - 0x81) * 12600 + (code[1] - 0x30) * 1260 + (code[2] - 0x81) * 10 + \
        (code[3] - 0x30)


# GBK codes that keep their own two-byte code in GB18030.
GBK_GB18030_SAME = [0xFE51, 0xFE52, 0xFE53, 0xFE59, 0xFE61, 0xFE66, 0xFE67, 0xFE6C, 0xFE6D,
                    0xFE76, 0xFE7E, 0xFE90, 0xFE91, 0xFEA0]


def gbk_gb18030(gbk_map, gb_map):
    """GBK's user-defined codes 0xFE50..0xFEA0 (not 0xFE7F) toward GB18030: the 14
    codes that GB18030 keeps as two-byte codes map to themselves, the other 66 in
    order onto the four-byte codes from 0x8336C934 that carry the same private-use
    characters."""
    fwd = []
    lin = gb_linear(b"\x83\x36\xC9\x34")
    for code in range(0xFE50, 0xFEA1):
        if code == 0xFE7F:
            continue
        if code in GBK_GB18030_SAME:
            fwd.append((code, code))
            continue
        key = bytes([code >> 8, code & 0xFF])
        target = gb_four(lin)
        lin += 1
        if gb_map[target] != gbk_map[key]:
            sys.exit("GB18030 %s is not GBK %04X" % (target.hex(), code))
        fwd.append((code, pack(target)))
    if fwd[-1][1] != pack(b"\x83\x36\xCF\x39") and fwd[-2][1] != pack(b"\x83\x36\xCF\x39"):
        sys.exit("GBKmapGB18030 does not end at 8336CF39")
    back = sorted((v, k) for k, v in fwd if v > 0xFFFF)
    return sorted(fwd), back


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if "--check" in sys.argv[1:]:
        with tempfile.TemporaryDirectory() as tmp:
            generate(tmp)
            stale = [f for f in sorted(os.listdir(tmp))
                     if not filecmp.cmp(os.path.join(tmp, f), os.path.join(here, f), shallow=False)]
        if stale:
            sys.exit("not what gen_code_maps.py makes: " + " ".join(stale))
        return
    generate(sys.argv[1] if len(sys.argv) > 1 else here)


def generate(outdir):
    gaps = []
    utf8 = utf8_pack

    g, g_enc = gbk()
    write(os.path.join(outdir, "code_map_tbl_gbk.cpp"), "GBK (code page 936)",
          [("LUmapGBK", forward(g, utf8)), ("ULmapGBK", reverse(g, g_enc, utf8)),
           ("LU16mapGBK", forward(g, cp_value)), ("U16LmapGBK", reverse(g, g_enc, cp_value))],
          gaps)

    b, b_enc, b_doubled = big5()
    write(os.path.join(outdir, "code_map_tbl_big5.cpp"), "Big5 with HKSCS",
          [("LUmapBIG5", forward(b, utf8)), ("ULmapBIG5", reverse(b, b_enc, utf8, b_doubled))],
          gaps)

    j, j_enc = euc_jp()
    write(os.path.join(outdir, "code_map_tbl_eucjp.cpp"), "EUC-JP",
          [("LUmapEUC_JP", forward(j, utf8)), ("ULmapEUC_JP", reverse(j, j_enc, utf8))], gaps)

    k, k_enc = euc_kr()
    write(os.path.join(outdir, "code_map_tbl_euckr.cpp"), "EUC-KR (code page 949)",
          [("LUmapEUC_KR", forward(k, utf8)), ("ULmapEUC_KR", reverse(k, k_enc, utf8)),
           ("LU16mapEUCKR", forward(k, cp_value)), ("U16LmapEUCKR", reverse(k, k_enc, cp_value))],
          gaps)

    l9, l9_enc = single_byte("ISO-8859-9")
    kr, kr_enc = single_byte("KOI8-R")
    th, _ = iso8859_11()
    write(os.path.join(outdir, "code_map_tbl_sbcs.cpp"), "ISO-8859-9, KOI8-R, ISO-8859-11",
          [("LUmapISO8859_9", forward(l9, utf8)), ("ULmapISO8859_9", reverse(l9, l9_enc, utf8)),
           ("LU16mapISO8859_9", forward(l9, cp_value)),
           ("U16LmapISO8859_9", reverse(l9, l9_enc, cp_value)),
           ("LUmapKOI8R", forward(kr, utf8)), ("ULmap_KOI8R", reverse(kr, kr_enc, utf8)),
           ("LUmapISO8859_11", forward(th, utf8)), ("ULmapISO8859_11", reverse(th, None, utf8))],
          gaps)

    gb, _ = gb18030()
    write(os.path.join(outdir, "code_map_tbl_gb18030.cpp"), "GB 18030-2022",
          [("LUmapGB18030_2022", forward(gb, utf8)), ("ULmapGB18030_2022", reverse(gb, None, utf8)),
           ("LU16mapGB18030_2022", forward(gb, cp_value)),
           ("U16LmapGB18030_2022", reverse(gb, None, cp_value))],
          gaps)

    fwd, back = gbk_gb18030(g, gb)
    write(os.path.join(outdir, "code_map_tbl_gbk_gb18030.cpp"), "GBK <-> GB18030",
          [("GBKmapGB18030", fwd), ("GB18030mapGBK", back)], gaps)

    for line in gaps:
        print("row count gap: " + line)


if __name__ == "__main__":
    main()
