// Encoding ids, character-length rules, table selection and search, and the
// GB18030 / UTF-8 arithmetic shared by every converter.
#include <string.h>

#include "ucvt_priv.h"

extern "C" {

// Indexed by encoding id, so the order of the names must follow the ids; slot 0 also serves ids
// out of range.
static const char* const k_code_names[13] = {
    "UNKNOWN",    "PG_UTF8",        "PG_GBK",   "PG_BIG5",       "PG_ISO_8859_9",
    "PG_EUC_JP",  "PG_EUC_KR",      "PG_KOI8R", "PG_ISO_8859_1", "PG_SQL_ASCII",
    "PG_GB18030", "PG_ISO_8859_11", "PG_UTF16"};

// 1 marks a code page whose characters are one byte long, 0 one that needs a length rule. Ids 0 to
// 11 have a slot and PG_UTF16 does not, so an index must be checked first.
const int32_t pg_mblen_arr[12] = {0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 1};

int32_t
pg_check_encoding(pg_encoding id)
{
    // The unsigned subtraction folds both bounds into one test: id 0 and negative ids wrap to huge
    // values and fail, while 1 to 12 become 0 to 11 and pass.
    return (uint32_t)id - 1u < 12u ? 1 : 0;
}

const char*
xq_get_code_str_by_id(pg_encoding id)
{
    return pg_check_encoding(id) ? k_code_names[id] : k_code_names[0];
}

// Judges by the lead byte alone; the bytes after it are neither read nor checked. Stray
// continuation bytes (0x80 to 0xBF) and 0xF8 upward count as one byte, so a walk over broken text
// still advances.
int32_t
utf8_mblen(const uint8_t* s)
{
    uint8_t b = s[0];
    if (b < 0x80) {
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        return 2;
    }
    if ((b & 0xF0) == 0xE0) {
        return 3;
    }
    if ((b & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

// 0x80 and 0xFF are not lead bytes here and stand alone; 0x81 to 0xFE start a pair.
int32_t
pg_gbk_mblen(const uint8_t* s)
{
    return (s[0] <= 0x80 || s[0] == 0xFF) ? 1 : 2;
}

int32_t
pg_big5_mblen(const uint8_t* s)
{
    return s[0] <= 0x7F ? 1 : 2;
}

int32_t
pg_latin1_mblen(const uint8_t*)
{
    return 1;
}

// 0x8F introduces a three-byte code; the other bytes above 0x80 start a pair.
int32_t
pg_eucjp_mblen(const uint8_t* s)
{
    if (s[0] <= 0x80) {
        return 1;
    }
    return s[0] == 0x8F ? 3 : 2;
}

int32_t
pg_euckr_mblen(const uint8_t* s)
{
    return s[0] <= 0x80 ? 1 : 2;
}

int32_t
pg_ascii_mblen(const uint8_t*)
{
    return 1;
}

// For a byte in 0x81 to 0xFE the second byte decides, so it must be readable. 0xB0 0xA1 is 2 bytes
// long, while 0x81 0x30 is 4 because 0x30 lies below 0x40. Callers that may be at the end of the
// text use the _ex form.
int32_t
xq_gb18030_chr_blen_lax(const uint8_t* s)
{
    if (s[0] <= 0x80 || s[0] == 0xFF) {
        return 1;
    }
    return (s[1] >= 0x40 && s[1] <= 0xFE && s[1] != 0x7F) ? 2 : 4;
}

int32_t
pg_gb18030_mblen(const uint8_t* s)
{
    return xq_gb18030_chr_blen_lax(s);
}

int32_t
pg_iso_8859_11_mblen(const uint8_t*)
{
    return 1;
}

int32_t
pg_utf16_mblen(const uint8_t*)
{
    return 2;
}

// Returns 0 for an unknown id, so a loop that adds the result must check the id first or it will
// not advance. The text length is not known here, and the result may reach past its end.
int32_t
encoding_mblen(pg_encoding id, const void* text, uint64_t pos)
{
    const uint8_t* s = (const uint8_t*)text + pos;
    switch (id) {
    case PG_UTF8:
        return utf8_mblen(s);
    case PG_GBK:
        return pg_gbk_mblen(s);
    case PG_BIG5:
        return pg_big5_mblen(s);
    case PG_ISO_8859_9:
    case PG_KOI8R:
    case PG_ISO_8859_1:
        return pg_latin1_mblen(s);
    case PG_EUC_JP:
        return pg_eucjp_mblen(s);
    case PG_EUC_KR:
        return pg_euckr_mblen(s);
    case PG_SQL_ASCII:
        return pg_ascii_mblen(s);
    case PG_GB18030:
        return pg_gb18030_mblen(s);
    case PG_ISO_8859_11:
        return pg_iso_8859_11_mblen(s);
    case PG_UTF16:
        return pg_utf16_mblen(s);
    default:
        return 0;
    }
}

int32_t
ucvt_char_len(pg_encoding id, const uint8_t* s, uint64_t remaining)
{
    // A GB18030 lead byte as the last byte is a cut character: the second byte,
    // which would decide between 2 and 4, does not exist.
    return ucvt_char_len_inl(id, s, remaining);
}

// Returns -1 when the character does not fit in the remaining bytes. remaining counts from pos,
// not from s.
int32_t
utf8_mblen_ex(const uint8_t* s, uint64_t pos, uint64_t remaining)
{
    if (remaining == 0) {
        return -1;
    }
    int32_t n = utf8_mblen(s + pos);
    return (uint64_t)n <= remaining ? n : -1;
}

// The same length rule as the plain form, but it looks at a byte only once remaining shows that it
// exists. A lead byte at the very end gives -1, as does a four-byte code with fewer than four
// bytes left.
int32_t
xq_gb18030_chr_blen_lax_ex(const uint8_t* s, uint64_t remaining)
{
    if (remaining == 0) {
        return -1;
    }
    if (s[0] < 0x81 || s[0] == 0xFF) {
        return 1;
    }
    if (remaining == 1) {
        return -1;
    }
    if (s[1] > 0x3F && s[1] != 0xFF && s[1] != 0x7F) {
        return 2;
    }
    return remaining > 3 ? 4 : -1;
}

int32_t
xq_korean_chr_blen_lax_ex(const uint8_t* s, uint64_t remaining)
{
    if (remaining == 0) {
        return -1;
    }
    if (s[0] <= 0x80) {
        return 1;
    }
    return remaining > 1 ? 2 : -1;
}

// Counts whole characters and the bytes they take. A character cut off by the end stops the walk
// with XQ_UCVT_NOT_INTEGRATED, and the counts then cover what came before it. Null text or an
// unknown id gives 0 with both counts zero.
int32_t
xq_get_valid_chars(const void* text, uint32_t len, pg_encoding id, uint32_t* chars, uint32_t* bytes)
{
    if (chars) {
        *chars = 0;
    }
    if (bytes) {
        *bytes = 0;
    }
    if (text == nullptr || !pg_check_encoding(id)) {
        return 0;
    }
    const uint8_t* s = (const uint8_t*)text;
    uint32_t pos = 0;
    uint32_t n = 0;
    int32_t rc = 0;
    while (pos < len) {
        // A length beyond the rest marks a cut character. The cast to unsigned sends a negative
        // length into the same branch.
        uint32_t clen = (uint32_t)ucvt_char_len(id, s + pos, len - pos);
        if (clen > len - pos) {
            rc = XQ_UCVT_NOT_INTEGRATED;
            break;
        }
        pos += clen;
        n++;
    }
    if (chars) {
        *chars = n;
    }
    if (bytes) {
        *bytes = pos;
    }
    return rc;
}

// For the UTF-8 bytes E4 B8 80 E4 it reports one character and 3 bytes, with
// XQ_UCVT_NOT_INTEGRATED for the cut second one. Null text counts as empty.
int32_t
xq_utf8_char_number(const void* text, uint64_t len, uint64_t* chars, uint64_t* bytes)
{
    uint64_t pos = 0;
    uint64_t n = 0;
    int32_t rc = 0;
    if (text != nullptr) {
        const uint8_t* s = (const uint8_t*)text;
        while (pos < len) {
            uint64_t clen = (uint64_t)utf8_mblen(s + pos);
            if (clen > len - pos) {
                rc = XQ_UCVT_NOT_INTEGRATED;
                break;
            }
            pos += clen;
            n++;
        }
    }
    if (chars) {
        *chars = n;
    }
    if (bytes) {
        *bytes = pos;
    }
    return rc;
}

// Tests for the full-width space U+3000: E3 80 80 in UTF-8, A1 A1 in the GB and Korean code pages.
// char_len is set once enough bytes are present, before they are compared, so the return value is
// what tells whether the space is there.
int32_t
xq_is_space_SBC_case(const void* text, uint64_t len, int32_t* char_len, pg_encoding id)
{
    const uint8_t* s = (const uint8_t*)text;
    if (s == nullptr) {
        return 0;
    }
    if (id == PG_UTF8) {
        if (len < 3) {
            return 0;
        }
        if (char_len) {
            *char_len = 3;
        }
        return (s[0] == 0xE3 && s[1] == 0x80 && s[2] == 0x80) ? 1 : 0;
    }
    if (id == PG_GBK || id == PG_EUC_KR || id == PG_GB18030) {
        if (len < 2) {
            return 0;
        }
        if (char_len) {
            *char_len = 2;
        }
        return (s[0] == 0xA1 && s[1] == 0xA1) ? 1 : 0;
    }
    return 0;
}

// Tells which ids go to the table-driven UTF-8 workers. PG_UTF8 and PG_SQL_ASCII are among them
// although ucvt_pick has no table for them; the workers treat them apart. PG_ISO_8859_1 is left
// out because its conversion is plain bit arithmetic.
int32_t
convert_need_map(pg_encoding id)
{
    return (id >= 1 && id <= 11 && id != PG_ISO_8859_1) ? 1 : 0;
}

int32_t
convert_need_map2(pg_encoding id)
{
    return (id == PG_GBK || id == PG_ISO_8859_9 || id == PG_EUC_KR || id == PG_GB18030) ? 1 : 0;
}

// Returns 0 for ids that can be converted to and from UTF-16 and an error code otherwise, so 0
// means yes here, unlike in the two functions above.
int32_t
utf16_support_coding(pg_encoding id)
{
    switch (id) {
    case PG_UTF8:
    case PG_GBK:
    case PG_ISO_8859_9:
    case PG_EUC_KR:
    case PG_ISO_8859_1:
    case PG_GB18030:
    case PG_ISO_8859_11:
        return 0;
    default:
        return XQ_UCVT_CODE_ERROR;
    }
}

// Selects the table for one direction; from and to are not interchangeable. Null means no table
// for the pair, which includes UTF-8 to UTF-8.
const ucvt_table*
ucvt_pick(pg_encoding from, pg_encoding to)
{
    if (from == PG_UTF8) {
        switch (to) {
        case PG_GBK:
            return &ULmapGBK_t;
        case PG_BIG5:
            return &ULmapBIG5_t;
        case PG_ISO_8859_9:
            return &ULmapISO8859_9_t;
        case PG_EUC_JP:
            return &ULmapEUC_JP_t;
        case PG_EUC_KR:
            return &ULmapEUC_KR_t;
        case PG_KOI8R:
            return &ULmap_KOI8R_t;
        case PG_GB18030:
            return &ULmapGB18030_2022_t;
        case PG_ISO_8859_11:
            return &ULmapISO8859_11_t;
        default:
            return nullptr;
        }
    }
    if (to == PG_UTF8) {
        switch (from) {
        case PG_GBK:
            return &LUmapGBK_t;
        case PG_BIG5:
            return &LUmapBIG5_t;
        case PG_ISO_8859_9:
            return &LUmapISO8859_9_t;
        case PG_EUC_JP:
            return &LUmapEUC_JP_t;
        case PG_EUC_KR:
            return &LUmapEUC_KR_t;
        case PG_KOI8R:
            return &LUmapKOI8R_t;
        case PG_GB18030:
            return &LUmapGB18030_2022_t;
        case PG_ISO_8859_11:
            return &LUmapISO8859_11_t;
        default:
            return nullptr;
        }
    }
    if (from == PG_GBK && to == PG_GB18030) {
        return &GBKmapGB18030_t;
    }
    if (from == PG_GB18030 && to == PG_GBK) {
        return &GB18030mapGBK_t;
    }
    return nullptr;
}

// The counterpart of ucvt_pick for pairs with UTF-16 on one side. The ids it knows are those
// accepted by convert_need_map2, and a new one must be added in both places.
const ucvt_table*
ucvt_pick2(pg_encoding from, pg_encoding to)
{
    if (to == PG_UTF16) {
        switch (from) {
        case PG_GBK:
            return &LU16mapGBK_t;
        case PG_ISO_8859_9:
            return &LU16mapISO8859_9_t;
        case PG_EUC_KR:
            return &LU16mapEUCKR_t;
        case PG_GB18030:
            return &LU16mapGB18030_2022_t;
        default:
            return nullptr;
        }
    }
    if (from == PG_UTF16) {
        switch (to) {
        case PG_GBK:
            return &U16LmapGBK_t;
        case PG_ISO_8859_9:
            return &U16LmapISO8859_9_t;
        case PG_EUC_KR:
            return &U16LmapEUCKR_t;
        case PG_GB18030:
            return &U16LmapGB18030_2022_t;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

void
choose_map(pg_encoding from, pg_encoding to, const code_map_pair** map, int32_t* rows)
{
    const ucvt_table* t = ucvt_pick(from, to);
    *map = t ? t->map : nullptr;
    *rows = t ? t->rows : 0;
}

void
choose_map2(pg_encoding from, pg_encoding to, const code_map_pair** map, int32_t* rows)
{
    const ucvt_table* t = ucvt_pick2(from, to);
    *map = t ? t->map : nullptr;
    *rows = t ? t->rows : 0;
}

// Buckets of 16 codes; keys of 3 and 4 bytes in classes after the 2-byte ones.
// The table generator computes the same buckets.
static const int32_t k_bucket_shift = 4;
// 0x10000 >> 4 = 4096 buckets for each class of keys.
static const int32_t k_bucket_class = 0x10000 >> k_bucket_shift;

// Maps a key to its bucket. The result must stay equal to what the table generator computes, or
// lookups would search the wrong rows. UTF-8 keys are first turned into code points, so that
// neighbouring characters share buckets: 0xE4B880 becomes U+4E00 and lands in bucket 0x4E0.
int32_t
ucvt_bucket(int32_t kind, uint32_t key)
{
    uint32_t n = key > 0xFFFFFFu ? 4 : key > 0xFFFFu ? 3 : key > 0xFFu ? 2 : 1;
    if (kind == UCVT_KEY_UNI) {
        return (int32_t)(key >> k_bucket_shift);
    }
    if (kind == UCVT_KEY_UTF8) {
        uint32_t cp;
        if (n == 1) {
            cp = key;
        } else if (n == 2) {
            cp = ((key >> 8) & 0x1F) << 6 | (key & 0x3F);
        } else if (n == 3) {
            cp = ((key >> 16) & 0x0F) << 12 | ((key >> 8) & 0x3F) << 6 | (key & 0x3F);
        } else {
            cp = xq_utf82unicode(key);
        }
        return (int32_t)(cp >> k_bucket_shift);
    }
    if (n <= 2) {
        return (int32_t)(key >> k_bucket_shift);
    }
    if (n == 3) {
        // Three-byte keys use their low 16 bits after the first class: 0x8FB0A1 gives 4096 + 0xB0A
        // = 6922.
        return k_bucket_class + (int32_t)((key & 0xFFFF) >> k_bucket_shift);
    }
    // Four-byte GB18030 codes are numbered consecutively, with 10, 126 and 10 values in the last
    // three bytes, hence the weights 1260 and 12600. 0x81308130 is number 0 in bucket 8192, and
    // 0x81308A30 is number 90 in bucket 8197. A negative number has no bucket.
    int32_t lin = ((int32_t)(key >> 24) - 0x81) * 12600 +
                  ((int32_t)((key >> 16) & 0xFF) - 0x30) * 1260 +
                  ((int32_t)((key >> 8) & 0xFF) - 0x81) * 10 + ((int32_t)(key & 0xFF) - 0x30);
    return lin >= 0 ? 2 * k_bucket_class + (lin >> k_bucket_shift) : -1;
}

int32_t
ucvt_find(const ucvt_table* t, uint32_t key, uint32_t* to)
{
    return ucvt_find_inl(t, key, to);
}

// Needs rows sorted by ascending from. When the key is absent it returns the last row probed, not
// -1, so the caller must compare that row's from with the key. In rows 10, 20, 30 a search for 25
// returns index 2. -1 means a null map or no rows.
int32_t
bin_search2(uint32_t key, const code_map_pair* map, int32_t rows)
{
    int32_t lo = 0;
    int32_t hi = rows - 1;
    int32_t mid = -1;
    if (map == nullptr) {
        return -1;
    }
    while (lo <= hi) {
        mid = lo + (hi - lo) / 2;
        uint32_t from = map[mid].from;
        if (from == key) {
            return mid;
        }
        if (key < from) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return mid;
}

// Linear arithmetic for the codes from 0x90308130, which is U+10000. 0x90308232 is 10 + 2 steps
// further, so U+1000C. Nothing is checked; smaller codes wrap, so callers run ucvt_gb18030_four_ok
// first.
uint32_t
xq_gb18030_to_unicode(uint32_t code)
{
    uint32_t b0 = code >> 24;
    uint32_t b1 = (code >> 16) & 0xFF;
    uint32_t b2 = (code >> 8) & 0xFF;
    uint32_t b3 = code & 0xFF;
    return (b0 - 0x90) * 12600u + 0x10000u + (b1 - 0x30) * 1260u + (b2 - 0x81) * 10u + (b3 - 0x30);
}

// The inverse, for cp from 0x10000 up. U+1F600 gives v = 62976 and the digits 4, 9, 123 and 6,
// which make 0x9439FC36.
uint32_t
xq_unicode_to_gb18030(uint32_t cp)
{
    uint32_t v = cp - 0x10000u;
    return ((v / 12600u + 0x90) << 24) | (((v % 12600u) / 1260u + 0x30) << 16) |
           (((v % 1260u) / 10u + 0x81) << 8) | (v % 10u + 0x30);
}

int32_t
ucvt_gb18030_four_ok(uint32_t code)
{
    uint32_t b0 = code >> 24;
    uint32_t b1 = (code >> 16) & 0xFF;
    uint32_t b2 = (code >> 8) & 0xFF;
    uint32_t b3 = code & 0xFF;
    // 0x90308130 (U+10000) .. 0xE3329A35 (U+10FFFF), every byte in its range.
    if (b0 < 0x90 || b0 > 0xE3 || b1 < 0x30 || b1 > 0x39 || b2 < 0x81 || b2 > 0xFE || b3 < 0x30 ||
        b3 > 0x39) {
        return 0;
    }
    // The byte ranges alone still admit codes past the end of Unicode: 0xE3329A36 passes them but
    // would be U+110000.
    return xq_gb18030_to_unicode(code) <= 0x10FFFFu ? 1 : 0;
}

// Returns the UTF-8 bytes packed into one number, first byte highest: U+20AC gives 0xE282AC. A
// value above 0x10FFFF gives the packed form of U+FF1F, the full-width question mark.
uint32_t
xq_unicode2utf8(uint32_t cp)
{
    if (cp < 0x80) {
        return cp;
    }
    if (cp < 0x800) {
        return ((0xC0 | (cp >> 6)) << 8) | (0x80 | (cp & 0x3F));
    }
    if (cp < 0x10000) {
        return ((0xE0 | (cp >> 12)) << 16) | ((0x80 | ((cp >> 6) & 0x3F)) << 8) |
               (0x80 | (cp & 0x3F));
    }
    if (cp <= 0x10FFFF) {
        return ((0xF0 | (cp >> 18)) << 24) | ((0x80 | ((cp >> 12) & 0x3F)) << 16) |
               ((0x80 | ((cp >> 6) & 0x3F)) << 8) | (0x80 | (cp & 0x3F));
    }
    return 0xEFBC9Fu;
}

uint32_t
xq_gb18030_utf8_ex(uint32_t code)
{
    return xq_unicode2utf8(xq_gb18030_to_unicode(code));
}

// Decodes a packed four-byte sequence, and no other length, without checking it: 0xF09F9880 gives
// U+1F600.
uint32_t
xq_utf82unicode(uint32_t packed)
{
    return ((packed >> 24) & 7) << 18 | ((packed >> 16) & 0x3F) << 12 |
           ((packed >> 8) & 0x3F) << 6 | (packed & 0x3F);
}

// The first test wants a lead byte of the form 11110xxx and three continuation bytes. The range
// test then refuses overlong forms, which decode below 0x10000, and values above 0x10FFFF.
int32_t
ucvt_utf8_four_ok(uint32_t packed)
{
    if ((packed >> 27) != 0x1E || (packed & 0xC0C0C0) != 0x808080) {
        return 0;
    }
    uint32_t cp = xq_utf82unicode(packed);
    return (cp >= 0x10000 && cp <= 0x10FFFF) ? 1 : 0;
}

uint32_t
xq_utf8_gb18030_ex(uint32_t packed)
{
    return xq_unicode_to_gb18030(xq_utf82unicode(packed));
}

// Puts the first byte highest, the layout of the table keys. Beyond four bytes the first ones
// would be shifted out.
static uint32_t
pack_bytes(const uint8_t* s, int32_t n)
{
    uint32_t v = 0;
    for (int32_t i = 0; i < n; i++) {
        v = (v << 8) | s[i];
    }
    return v;
}

// Decodes text to one code point per character. vals needs room for as many entries as there are
// characters, at most len; with null vals it only counts. A cut character ends the walk with an
// error, and the values before it stay valid and counted.
int32_t
xq_get_char_unicode_vals(const void* text, uint64_t len, pg_encoding id, uint32_t* vals,
                         uint64_t* count)
{
    const uint8_t* s = (const uint8_t*)text;
    uint64_t pos = 0;
    uint64_t n = 0;
    int32_t rc = 0;
    if (count) {
        *count = 0;
    }
    if (id != PG_UTF8 && id != PG_ISO_8859_1 && !convert_need_map2(id)) {
        return XQ_UCVT_CODE_ERROR;
    }
    // Null for PG_UTF8 and PG_ISO_8859_1, whose characters are decoded below without reaching the
    // lookup.
    const ucvt_table* map = ucvt_pick2(id, PG_UTF16);
    uint32_t subst = (id == PG_GBK || id == PG_GB18030) ? 0xFF1Fu : 0x3Fu;
    while (s != nullptr && pos < len) {
        int32_t clen;
        uint64_t remaining = len - pos;
        if (id == PG_UTF8) {
            clen = utf8_mblen_ex(s, pos, remaining);
        } else if (id == PG_GB18030) {
            clen = xq_gb18030_chr_blen_lax_ex(s + pos, remaining);
        } else if (id == PG_GBK || id == PG_EUC_KR) {
            clen = xq_korean_chr_blen_lax_ex(s + pos, remaining);
        } else {
            clen = 1;
        }
        if (clen < 0) {
            rc = XQ_UCVT_NOT_INTEGRATED;
            break;
        }
        const uint8_t* c = s + pos;
        uint32_t v;
        // ASCII, and for these two ids a single byte of any value, is its own code point. The
        // upper half of PG_ISO_8859_9 still goes through the table.
        if (clen == 1 && (c[0] < 0x80 || id == PG_ISO_8859_1 || id == PG_UTF8)) {
            v = c[0];
        } else if (id == PG_UTF8) {
            if (clen == 2) {
                v = (uint32_t)(c[0] & 0x1F) << 6 | (c[1] & 0x3F);
            } else if (clen == 3) {
                v = (uint32_t)(c[0] & 0x0F) << 12 | (uint32_t)(c[1] & 0x3F) << 6 | (c[2] & 0x3F);
            } else {
                v = xq_utf82unicode(pack_bytes(c, 4));
            }
        } else {
            uint32_t key = pack_bytes(c, clen);
            if (!ucvt_find(map, key, &v)) {
                // The table comes first; arithmetic covers well-formed GB18030 codes beyond U+FFFF
                // that it lacks. What is left becomes the question mark, full-width for the GB
                // code pages.
                if (id == PG_GB18030 && clen == 4 && ucvt_gb18030_four_ok(key)) {
                    v = xq_gb18030_to_unicode(key);
                } else {
                    v = subst;
                }
            }
        }
        if (vals) {
            vals[n] = v;
        }
        n++;
        pos += (uint64_t)clen;
    }
    if (count) {
        *count = n;
    }
    return rc;
}

// The order matters: local to UTF-8 first, then UTF-8 to local.
static const ucvt_funs g_ucvt_space = {xq_LocalToUtf, xq_UtfToLocal};

// A data symbol of its own section: the address sanitizer leaves such globals
// uninstrumented, so no sanitizer alias joins the library's exported names.
__attribute__((section(".data.xq_ucvt"))) const ucvt_funs* g_ucvt = &g_ucvt_space;
}
