// Differential test against the C library's iconv over every code of each table
// encoding: 1- and 2-byte codes, EUC-JP's 3-byte codes and GB18030's four-byte
// codes of the BMP, in both directions, for UTF-8 and (where supported) UTF-16.
// The allow-lists name the documented places where the tables differ from iconv.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "ucvt_test_util.h"

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        EXPECT_NE(cd_, (iconv_t)-1) << from << " -> " << to;
    }
    ~Iconv()
    {
        if (cd_ != (iconv_t)-1) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // The whole conversion of in, or nothing when iconv refuses any byte of it.
    std::optional<Bytes> operator()(const Bytes& in)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char obuf[64];
        char* ip = (char*)in.data();
        size_t il = in.size();
        char* op = obuf;
        size_t ol = sizeof(obuf);
        if (iconv(cd_, &ip, &il, &op, &ol) == (size_t)-1 || il != 0 ||
            iconv(cd_, nullptr, nullptr, &op, &ol) == (size_t)-1) {
            return std::nullopt;
        }
        return Bytes(obuf, op);
    }

private:
    iconv_t cd_;
};

struct Enc {
    pg_encoding id;
    const char* iconv_name;
    bool utf16;
};

const Enc kEncodings[] = {
    {PG_GBK, "CP936", true},
    {PG_BIG5, "BIG5-HKSCS", false},
    {PG_ISO_8859_9, "ISO-8859-9", true},
    {PG_EUC_JP, "EUC-JP-MS", false},
    {PG_EUC_KR, "UHC", true},
    {PG_KOI8R, "KOI8-R", false},
    {PG_GB18030, "GB18030", true},
    {PG_ISO_8859_11, "CP874", false},
};

bool
GbFamily(pg_encoding id)
{
    return id == PG_GBK || id == PG_GB18030;
}

// Every local code the length rules of the id accept, in ascending order.
std::vector<Bytes>
AllCodes(pg_encoding id)
{
    std::vector<Bytes> codes;
    for (int b = 0x80; b <= 0xFF; b++) {
        if (encoding_mblen(id, Bytes{(uint8_t)b, 0x40}.data(), 0) == 1) {
            codes.push_back({(uint8_t)b});
        }
    }
    if (id == PG_ISO_8859_9 || id == PG_KOI8R || id == PG_ISO_8859_11) {
        return codes;
    }
    for (int a = 0x81; a <= 0xFE; a++) {
        for (int b = 0x40; b <= 0xFE; b++) {
            Bytes c{(uint8_t)a, (uint8_t)b};
            if (encoding_mblen(id, c.data(), 0) == 2) {
                codes.push_back(c);
            }
        }
    }
    if (id == PG_EUC_JP) {
        for (int a = 0xA1; a <= 0xFE; a++) {
            for (int b = 0xA1; b <= 0xFE; b++) {
                codes.push_back({0x8F, (uint8_t)a, (uint8_t)b});
            }
        }
    }
    if (id == PG_GB18030) {
        for (uint32_t lin = 0; lin < 39420; lin++) {
            codes.push_back({(uint8_t)(0x81 + lin / 12600), (uint8_t)(0x30 + lin / 1260 % 10),
                             (uint8_t)(0x81 + lin / 10 % 126), (uint8_t)(0x30 + lin % 10)});
        }
    }
    return codes;
}

bool
IsPua(const Bytes& utf8)
{
    // U+E000..U+F8FF in UTF-8: EE 80 80 .. EF A3 BF.
    return utf8.size() == 3 && (utf8[0] == 0xEE || (utf8[0] == 0xEF && utf8[1] <= 0xA3));
}

uint32_t
Pack(const Bytes& b)
{
    uint32_t v = 0;
    for (uint8_t c : b) {
        v = v << 8 | c;
    }
    return v;
}

const std::set<uint32_t> kBig5Second = {0xA15A, 0xA1C3, 0xA1C5, 0xA1FE, 0xA240, 0xA2CC, 0xA2CE};

// Local codes whose mapping differs from iconv on purpose (refused: iconv has no
// character for the code).
bool
AllowedLocal(pg_encoding id, const Bytes& code, bool refused)
{
    uint32_t v = Pack(code);
    switch (id) {
    case PG_GBK:
        // 0xFF has no character (U+FFFD), the user-defined codes have GB18030's
        // private-use values.
        return refused && (v == 0xFF || (v >= 0xFE50 && v <= 0xFEA0));
    case PG_GB18030: {
        // 0x80 and 0xFF pass as bytes; six codes keep the published private-use
        // values; the 18 four-byte codes that GB 18030-2022 swapped with two-byte
        // codes carry private-use values that iconv does not know.
        static const std::set<uint32_t> pua = {0xFE51, 0xFE52, 0xFE53, 0xFE6C, 0xFE76, 0xFE91};
        return v == 0x80 || v == 0xFF || pua.count(v) != 0 || (code.size() == 4 && refused);
    }
    case PG_EUC_JP:
    case PG_EUC_KR:
        // A byte below 0xA1 that is no lead byte passes unchanged.
        return code.size() == 1;
    case PG_BIG5:
        // Codes iconv refuses that the tables take from a second source
        // (SecondSourceFillsTheGaps checks their values).
        return refused && kBig5Second.count(v) != 0;
    default:
        return false;
    }
}

void
CheckLocalSide(const Enc& e, bool to_utf16)
{
    SCOPED_TRACE(testing::Message() << xq_get_code_str_by_id(e.id) << (to_utf16 ? " utf16" : ""));
    Iconv conv(to_utf16 ? "UTF-16LE" : "UTF-8", e.iconv_name);
    xq_ucvt_fn fn = to_utf16 ? xq_LocalToUtf16 : xq_LocalToUtf;
    Bytes subst = to_utf16 ? (GbFamily(e.id) ? U16({0xFF1F}) : U16({0x3F}))
                           : (GbFamily(e.id) ? Bytes{0xEF, 0xBC, 0x9F} : Bytes{'?'});
    int mismatches = 0;
    int allowed = 0;
    for (const Bytes& code : AllCodes(e.id)) {
        CvtResult ours = Convert(fn, code, e.id, 8);
        ASSERT_EQ(ours.rc, 0) << Hex(code);
        ASSERT_EQ(ours.consumed, code.size()) << Hex(code);
        std::optional<Bytes> ref = conv(code);
        if (ref && *ref == ours.out) {
            continue;
        }
        if (code.size() > 1 && conv(Bytes{code[0]}) && ours.out == subst) {
            // iconv takes the lead byte for a character of its own; the length
            // rule of the id makes a two-byte code of it that no table has.
            continue;
        }
        if (AllowedLocal(e.id, code, !ref)) {
            allowed++;
            continue;
        }
        if (ref && ours.out == subst) {
            // A character the table leaves out: private use, or one that another
            // code of the table already gives.
            Bytes ref8 = to_utf16 ? Bytes{} : *ref;
            if (!to_utf16 && IsPua(ref8)) {
                continue;
            }
            CvtResult again = Convert(to_utf16 ? xq_Utf16ToLocal : xq_UtfToLocal, *ref, e.id, 8);
            if (again.rc == 0 && again.out != code && Convert(fn, again.out, e.id, 8).out == *ref) {
                continue;
            }
        }
        if (!ref && ours.out == subst) {
            continue;
        }
        if (++mismatches <= 10) {
            ADD_FAILURE() << Hex(code) << ": ours " << Hex(ours.out) << ", iconv "
                          << (ref ? Hex(*ref) : std::string("refuses"));
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The allow-list stays as short as documented.
    if (e.id == PG_GBK) {
        EXPECT_EQ(allowed, 1 + 81);
    } else if (e.id == PG_GB18030) {
        EXPECT_EQ(allowed, 2 + 6 + 18);
    } else if (e.id == PG_BIG5 && !to_utf16) {
        EXPECT_EQ(allowed, (int)kBig5Second.size());
    }
}

Bytes
Utf8Of(uint32_t cp)
{
    Bytes b;
    if (cp < 0x800) {
        b = {(uint8_t)(0xC0 | cp >> 6), (uint8_t)(0x80 | (cp & 0x3F))};
    } else {
        b = {(uint8_t)(0xE0 | cp >> 12), (uint8_t)(0x80 | (cp >> 6 & 0x3F)),
             (uint8_t)(0x80 | (cp & 0x3F))};
    }
    return b;
}

// Characters whose local code differs from iconv's on purpose.
bool
AllowedUnicode(pg_encoding id, uint32_t cp)
{
    switch (id) {
    case PG_GBK:
        return cp >= 0xE815 && cp <= 0xE864;
    case PG_GB18030:
        return (cp >= 0xE78D && cp <= 0xE796) || (cp >= 0xE816 && cp <= 0xE864);
    case PG_EUC_JP:
        return (cp >= 0xE000 && cp <= 0xF8FF) || cp <= 0xA0;
    case PG_BIG5:
        // iconv writes the C1 controls as single bytes; these code pages pass
        // such bytes through as they stand and have no table rows for them. Three
        // characters come from the second source.
        return cp <= 0xA0 || cp == 0x2CD || cp == 0x2574 || cp == 0xFFE3;
    default:
        return false;
    }
}

void
CheckUnicodeSide(const Enc& e, bool from_utf16)
{
    SCOPED_TRACE(testing::Message() << xq_get_code_str_by_id(e.id) << (from_utf16 ? " utf16" : ""));
    Iconv conv(e.iconv_name, from_utf16 ? "UTF-16LE" : "UTF-8");
    Iconv back(from_utf16 ? "UTF-16LE" : "UTF-8", e.iconv_name);
    xq_ucvt_fn fn = from_utf16 ? xq_Utf16ToLocal : xq_UtfToLocal;
    Bytes subst = GbFamily(e.id) ? Bytes{0xA3, 0xBF} : Bytes{'?'};
    int mismatches = 0;
    for (uint32_t cp = 0x80; cp <= 0xFFFF; cp++) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        Bytes src = from_utf16 ? U16({(uint16_t)cp}) : Utf8Of(cp);
        CvtResult ours = Convert(fn, src, e.id, 8);
        ASSERT_EQ(ours.rc, 0) << std::hex << cp;
        std::optional<Bytes> ref = conv(src);
        if ((ref && *ref == ours.out) || (!ref && ours.out == subst) || AllowedUnicode(e.id, cp)) {
            continue;
        }
        if (ref && ours.out == subst && back(*ref) != src) {
            // A one-way fallback of iconv (its code reads back as another
            // character); the tables keep only mappings that go both ways.
            continue;
        }
        if (++mismatches <= 10) {
            ADD_FAILURE() << "U+" << std::hex << cp << ": ours " << Hex(ours.out) << ", iconv "
                          << (ref ? Hex(*ref) : std::string("refuses"));
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(UcvtIconv, LocalToUtf8)
{
    for (const Enc& e : kEncodings) {
        CheckLocalSide(e, false);
    }
}

TEST(UcvtIconv, Utf8ToLocal)
{
    for (const Enc& e : kEncodings) {
        CheckUnicodeSide(e, false);
    }
}

TEST(UcvtIconv, LocalToUtf16)
{
    for (const Enc& e : kEncodings) {
        if (e.utf16) {
            CheckLocalSide(e, true);
        }
    }
}

TEST(UcvtIconv, Utf16ToLocal)
{
    for (const Enc& e : kEncodings) {
        if (e.utf16) {
            CheckUnicodeSide(e, true);
        }
    }
}

// Beyond the BMP GB18030 is linear: every plane-1..16 character goes to its
// four-byte code and back, as iconv has it (sampled every 97 code points).
TEST(UcvtIconv, Gb18030Supplementary)
{
    Iconv to_gb("GB18030", "UTF-8");
    for (uint32_t cp = 0x10000; cp <= 0x10FFFF; cp += 97) {
        Bytes u8 = {(uint8_t)(0xF0 | cp >> 18), (uint8_t)(0x80 | (cp >> 12 & 0x3F)),
                    (uint8_t)(0x80 | (cp >> 6 & 0x3F)), (uint8_t)(0x80 | (cp & 0x3F))};
        CvtResult gb = Convert(xq_UtfToLocal, u8, PG_GB18030, 8);
        std::optional<Bytes> ref = to_gb(u8);
        ASSERT_TRUE(ref.has_value());
        ASSERT_EQ(Hex(gb.out), Hex(*ref)) << std::hex << cp;
        ASSERT_EQ(Hex(Convert(xq_LocalToUtf, gb.out, PG_GB18030, 8).out), Hex(u8));
        Bytes u16 = U16({(uint16_t)(0xD800 + ((cp - 0x10000) >> 10)),
                         (uint16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF))});
        ASSERT_EQ(Hex(Convert(xq_LocalToUtf16, gb.out, PG_GB18030, 8).out), Hex(u16));
        ASSERT_EQ(Hex(Convert(xq_Utf16ToLocal, u16, PG_GB18030, 8).out), Hex(gb.out));
    }
}

// Where iconv refuses a code, Python's codecs are the second source of the tables:
// every code of the pages that had gaps (Big5 rows A1 and A2; EUC-JP's JIS X 0212
// row 8F A2 and the IBM extension rows 8F F3 and 8F F4) reads as the first source
// that maps it gives, and every character read back from such a code writes as
// the code the tables choose for it, which reads as that character again.
TEST(UcvtIconv, SecondSourceFillsTheGaps)
{
    FILE* py = popen("python3 -c '"
                     "import sys\n"
                     "for codec, pages in ((\"big5hkscs\", (b\"\\xa1\", b\"\\xa2\")),"
                     " (\"euc_jp\", (b\"\\x8f\\xa2\", b\"\\x8f\\xf3\", b\"\\x8f\\xf4\"))):\n"
                     "  for p in pages:\n"
                     "    for t in list(range(0x40, 0x7f)) + list(range(0xa1, 0xff)):\n"
                     "      k = p + bytes([t])\n"
                     "      try: u = k.decode(codec).encode()\n"
                     "      except UnicodeDecodeError: u = b\"\"\n"
                     "      print(codec, k.hex(), u.hex())\n"
                     "'",
                     "r");
    ASSERT_NE(py, nullptr);
    Iconv big5("UTF-8", "BIG5-HKSCS");
    Iconv eucjp("UTF-8", "EUC-JP-MS");
    char codec[16], khex[16], uhex[32];
    int lines = 0;
    int from_second = 0;
    while (fscanf(py, "%15s %15s", codec, khex) == 2) {
        // The third field is empty for a code the codec refuses.
        int c = fgetc(py);
        uhex[0] = 0;
        if (c == ' ' && fscanf(py, "%31[0-9a-f]", uhex) != 1) {
            uhex[0] = 0;
        }
        lines++;
        auto unhex = [](const char* h) {
            Bytes b;
            for (size_t i = 0; h[i] && h[i + 1]; i += 2) {
                b.push_back((uint8_t)std::stoi(std::string(h + i, 2), nullptr, 16));
            }
            return b;
        };
        Bytes code = unhex(khex);
        Bytes second = unhex(uhex);
        bool is_big5 = std::string(codec) == "big5hkscs";
        pg_encoding id = is_big5 ? PG_BIG5 : PG_EUC_JP;
        if (!is_big5 && code[2] < 0xA1) {
            continue;
        }
        std::optional<Bytes> first = (is_big5 ? big5 : eucjp)(code);
        if (first && IsPua(*first)) {
            continue;
        }
        Bytes want = first ? *first : second;
        if (want.empty()) {
            want = {'?'};
        } else if (!first) {
            from_second++;
        }
        CvtResult ours = Convert(xq_LocalToUtf, code, id, 8);
        EXPECT_EQ(Hex(ours.out), Hex(want)) << codec << " " << khex;
        if (want != Bytes{'?'}) {
            CvtResult code_back = Convert(xq_UtfToLocal, want, id, 8);
            EXPECT_NE(code_back.out, Bytes{'?'}) << codec << " " << khex;
            EXPECT_EQ(Hex(Convert(xq_LocalToUtf, code_back.out, id, 8).out), Hex(want))
                << codec << " " << khex;
        }
    }
    EXPECT_EQ(pclose(py), 0);
    EXPECT_EQ(lines, 2 * 157 + 3 * 157);
    EXPECT_EQ(from_second, (int)kBig5Second.size());
}

}  // namespace

namespace {

// The arithmetic paths: ISO-8859-1 both ways for UTF-8 and UTF-16, TIS-620 for
// UTF-16, UTF-8 <-> UTF-16 over the BMP.
TEST(UcvtIconv, ArithmeticPaths)
{
    Iconv l1_u8("UTF-8", "ISO-8859-1"), l1_u16("UTF-16LE", "ISO-8859-1");
    Iconv th_u16("UTF-16LE", "TIS-620"), u16_th("TIS-620", "UTF-16LE");
    for (int b = 0; b <= 0xFF; b++) {
        Bytes one{(uint8_t)b};
        EXPECT_EQ(Hex(Convert(xq_LocalToUtf, one, PG_ISO_8859_1, 4).out), Hex(*l1_u8(one))) << b;
        EXPECT_EQ(Hex(Convert(xq_LocalToUtf16, one, PG_ISO_8859_1, 4).out), Hex(*l1_u16(one))) << b;
        std::optional<Bytes> th = th_u16(one);
        CvtResult ours = Convert(xq_LocalToUtf16, one, PG_ISO_8859_11, 4);
        if (th) {
            EXPECT_EQ(Hex(ours.out), Hex(*th)) << b;
        } else {
            EXPECT_EQ(ours.rc, XQ_UCVT_NOT_INTEGRATED) << b;
        }
    }
    Iconv u8_l1("ISO-8859-1", "UTF-8"), u8_u16("UTF-16LE", "UTF-8"), u16_u8("UTF-8", "UTF-16LE");
    for (uint32_t cp = 0; cp <= 0xFFFF; cp++) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        Bytes u8 = cp < 0x80 ? Bytes{(uint8_t)cp} : Utf8Of(cp);
        Bytes u16 = U16({(uint16_t)cp});
        ASSERT_EQ(Hex(Convert(xq_LocalToUtf16, u8, PG_UTF8, 4).out), Hex(*u8_u16(u8))) << cp;
        ASSERT_EQ(Hex(Convert(xq_Utf16ToLocal, u16, PG_UTF8, 4).out), Hex(*u16_u8(u16))) << cp;
        std::optional<Bytes> l1 = u8_l1(u8);
        ASSERT_EQ(Hex(Convert(xq_UtfToLocal, u8, PG_ISO_8859_1, 4).out), l1 ? Hex(*l1) : "3F")
            << cp;
        std::optional<Bytes> th = u16_th(u16);
        CvtResult ours = Convert(xq_Utf16ToLocal, u16, PG_ISO_8859_11, 4);
        if (th) {
            ASSERT_EQ(Hex(ours.out), Hex(*th)) << cp;
        } else {
            ASSERT_EQ(ours.rc, XQ_UCVT_NOT_INTEGRATED) << cp;
        }
    }
}

}  // namespace
