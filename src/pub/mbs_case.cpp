// Case conversion of multibyte text and the multibyte comparisons.
#include <string.h>

#include <initializer_list>

#include "mbs_priv.h"
#include "xq/calc.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/utl.h"

extern "C" {

// Converts the case of multibyte text in place and compares multibyte texts with or without regard
// to case. Conversion walks the text one character at a time and hands each to upper_char or
// lower_char, which rewrite bytes but keep the length, so offsets stay valid. The caseless
// comparison starts on a cheap path using the single-byte map, and changes to a comparison of
// upper-cased byte streams when it meets a character whose case form spans several bytes. Both
// depend on the process-wide mbs_family and on the host setting for enhanced conversion. The
// lookup tables are filled at load and again at each family selection.
uint8_t mbs_ncs_map[256];
// Lead bytes of two-byte GB18030 characters that upper_char or lower_char can change. It must list
// the same lead bytes as their switch statements, or the caseless comparison would compare such
// pairs unfolded.
uint8_t mbs_ul_mark_gb18030[256];
uint8_t mbs_upper_mark_utf8[256];
uint8_t mbs_lower_mark_utf8[256];

// Sets every entry before marking the lead bytes, so a repeated call gives the same tables. The
// contents do not depend on the selected family.
void
xq_mbs_ncs_map_init(void)
{
    for (int i = 0; i < 256; i++) {
        // Folds towards lower case: 'A' (0x41) becomes 0x61, and bytes outside 'A' to 'Z' map to
        // themselves, including those from 0x80 up.
        mbs_ncs_map[i] = (uint8_t)((i >= 'A' && i <= 'Z') ? i + 0x20 : i);
        mbs_ul_mark_gb18030[i] = 0;
        mbs_upper_mark_utf8[i] = 0;
        mbs_lower_mark_utf8[i] = 0;
    }
    for (int b : {0xA2, 0xA3, 0xA6, 0xA7}) {
        mbs_ul_mark_gb18030[b] = 1;
    }
    for (int b : {0xCE, 0xCF, 0xD0, 0xD1, 0xE2}) {
        mbs_upper_mark_utf8[b] = 1;
    }
    for (int b : {0xCE, 0xD0, 0xE2}) {
        mbs_lower_mark_utf8[b] = 1;
    }
}

}  // extern "C"

namespace {

// The tables are read by comparisons that may run before any selection.
struct mbs_tables_at_load {
    mbs_tables_at_load() { xq_mbs_ncs_map_init(); }
} mbs_tables_at_load_v;

// Both bounds are inclusive.
inline bool
in(uint8_t b, uint8_t lo, uint8_t hi)
{
    return b >= lo && b <= hi;
}

// Upper-cases the character p[0..l) in place; enh is CASE_CONVERSION_ENHANCED.
inline void
upper_char(int32_t fam, int32_t enh, uint8_t* p, int32_t l)
{
    // Single bytes are settled before enh is looked at, so ASCII letters change whatever the
    // setting is.
    if (l == 1) {
        if (in(p[0], 'a', 'z')) {
            p[0] = (uint8_t)(p[0] - 0x20);
        }
        return;
    }
    if (!enh) {
        return;
    }
    if (fam == MBS_FAM_GB18030 && l == 2) {
        switch (p[0]) {
        case 0xA2:
            // The upper forms lie above the lower ones in this row, hence the addition: A2 A1
            // becomes A2 F1, and A2 AA becomes A2 FA.
            if (in(p[1], 0xA1, 0xAA)) {
                p[1] = (uint8_t)(p[1] + 0x50);
            }
            break;
        case 0xA3:
            if (in(p[1], 0xE1, 0xFA)) {
                p[1] = (uint8_t)(p[1] - 0x20);
            }
            break;
        case 0xA6:
            if (in(p[1], 0xC1, 0xD8)) {
                p[1] = (uint8_t)(p[1] - 0x20);
            }
            break;
        case 0xA7:
            // The distance in this row is 0x30, not 0x20: A7 D1 becomes A7 A1, and A7 F1 becomes
            // A7 C1.
            if (in(p[1], 0xD1, 0xF1)) {
                p[1] = (uint8_t)(p[1] - 0x30);
            }
            break;
        default:
            break;
        }
        // Leaves here so that a GB18030 pair is never tested against the UTF-8 rules below, where
        // the same bytes mean other characters.
        return;
    }
    // Any remaining family, such as the Korean one, has only its ASCII letters converted.
    if (fam != MBS_FAM_UTF8) {
        return;
    }
    if (l == 2) {
        switch (p[0]) {
        case 0xCE:
            if (in(p[1], 0xB1, 0xBF)) {
                p[1] = (uint8_t)(p[1] - 0x20);
            }
            break;
        case 0xCF:
            // The upper form is 0x20 code points lower, which crosses into the previous lead byte.
            // A continuation byte holds six bits, so one lead byte less is 0x40 less, and adding
            // 0x20 to the second byte leaves a net move of 0x20: CF 80 becomes CE A0.
            if (in(p[1], 0x80, 0x89)) {
                p[0] = 0xCE;
                p[1] = (uint8_t)(p[1] + 0x20);
            }
            break;
        case 0xD0:
            if (in(p[1], 0xB0, 0xBF)) {
                p[1] = (uint8_t)(p[1] - 0x20);
            }
            break;
        case 0xD1:
            // Same carry over the lead byte as for CF: D1 80 becomes D0 A0, and D1 8F becomes D0
            // AF.
            if (in(p[1], 0x80, 0x8F)) {
                p[0] = 0xD0;
                p[1] = (uint8_t)(p[1] + 0x20);
            } else if (p[1] == 0x91) {
                // This letter does not follow the 0x20 distance of its neighbours, so its pair D1
                // 91 to D0 81 is written out.
                p[0] = 0xD0;
                p[1] = 0x81;
            }
            break;
        default:
            break;
        }
    } else if (l == 3) {
        // Full-width letters. The carry falls on the middle byte here: EF BD 81 becomes EF BC A1,
        // and the last one, EF BD 9A, becomes EF BC BA.
        if (p[0] == 0xEF && p[1] == 0xBD && in(p[2], 0x81, 0x9A)) {
            p[1] = 0xBC;
            p[2] = (uint8_t)(p[2] + 0x20);
        } else if (p[0] == 0xE2 && p[1] == 0x85 && in(p[2], 0xB0, 0xB9)) {
            // The distance is 0x10 in this block: E2 85 B0 becomes E2 85 A0.
            p[2] = (uint8_t)(p[2] - 0x10);
        }
    }
}

// Lower-cases the character p[0..l) in place, undoing the mappings of upper_char. The two must be
// changed together: a range present in one only would no longer convert back. Lengths are kept
// here as well.
inline void
lower_char(int32_t fam, int32_t enh, uint8_t* p, int32_t l)
{
    if (l == 1) {
        if (in(p[0], 'A', 'Z')) {
            p[0] = (uint8_t)(p[0] + 0x20);
        }
        return;
    }
    if (!enh) {
        return;
    }
    if (fam == MBS_FAM_GB18030 && l == 2) {
        switch (p[0]) {
        case 0xA2:
            // Reverse of the row in upper_char, so lower case is reached by subtracting: A2 F1
            // becomes A2 A1.
            if (in(p[1], 0xF1, 0xFA)) {
                p[1] = (uint8_t)(p[1] - 0x50);
            }
            break;
        case 0xA3:
            if (in(p[1], 0xC1, 0xDA)) {
                p[1] = (uint8_t)(p[1] + 0x20);
            }
            break;
        case 0xA6:
            if (in(p[1], 0xA1, 0xB8)) {
                p[1] = (uint8_t)(p[1] + 0x20);
            }
            break;
        case 0xA7:
            if (in(p[1], 0xA1, 0xC1)) {
                p[1] = (uint8_t)(p[1] + 0x30);
            }
            break;
        default:
            break;
        }
        return;
    }
    if (fam != MBS_FAM_UTF8) {
        return;
    }
    if (l == 2) {
        switch (p[0]) {
        case 0xCE:
            // The upper-case range is split by where the result lands. CE 91 to CE 9F stay under
            // the same lead byte, while from CE A0 on the sum would leave the continuation range,
            // so the lead byte moves up: CE A0 becomes CF 80.
            if (in(p[1], 0x91, 0x9F)) {
                p[1] = (uint8_t)(p[1] + 0x20);
            } else if (in(p[1], 0xA0, 0xA9)) {
                p[0] = 0xCF;
                p[1] = (uint8_t)(p[1] - 0x20);
            }
            break;
        case 0xD0:
            // Split in the same way as CE: D0 90 becomes D0 B0, D0 A0 becomes D1 80, and D0 81 is
            // the lone pair with D1 91.
            if (in(p[1], 0x90, 0x9F)) {
                p[1] = (uint8_t)(p[1] + 0x20);
            } else if (in(p[1], 0xA0, 0xAF)) {
                p[0] = 0xD1;
                p[1] = (uint8_t)(p[1] - 0x20);
            } else if (p[1] == 0x81) {
                p[0] = 0xD1;
                p[1] = 0x91;
            }
            break;
        default:
            break;
        }
    } else if (l == 3) {
        // EF BC A1 becomes EF BD 81: one more in the middle byte is 0x40 code points up, and 0x20
        // less in the last byte brings the move back to 0x20.
        if (p[0] == 0xEF && p[1] == 0xBC && in(p[2], 0xA1, 0xBA)) {
            p[1] = 0xBD;
            p[2] = (uint8_t)(p[2] - 0x20);
        } else if (p[0] == 0xE2 && p[1] == 0x85 && in(p[2], 0xA0, 0xA9)) {
            p[2] = (uint8_t)(p[2] + 0x10);
        }
    }
}

// An implementation must keep the character's length, because case_convert advances by the l it
// measured before the call.
typedef void (*case_char_fn)(int32_t fam, int32_t enh, uint8_t* p, int32_t l);

// The setting is read once, at the first multibyte character: ASCII text never
// asks the host.
int32_t
case_convert(xqenv* env, char* text, uint32_t len, uint32_t* converted, case_char_fn fn)
{
    uint8_t* s = (uint8_t*)text;
    int32_t fam = mbs_family;
    // -1 means the setting has not been asked for yet; afterwards it is 0 or 1.
    int32_t enh = -1;
    uint32_t pos = 0;
    while (pos < len) {
        if (s[pos] < 0x80) {
            // Passing 0 for enh is enough, since the one-byte branch of both functions never looks
            // at it.
            fn(fam, 0, s + pos, 1);
            pos++;
            continue;
        }
        int32_t l = mbs_clen_ex(text + pos, len - pos);
        // The walk ends at a character that cannot be measured, for example one cut off by the end
        // of the text. Bytes from pos on stay as they were.
        if (l < 0) {
            break;
        }
        // A byte from 0x80 up that counts as a character of its own does not trigger the question
        // either.
        if (l > 1 && enh < 0) {
            enh = calc_var_get_case_conversion_enhanced(env) != 0 ? 1 : 0;
        }
        fn(fam, enh > 0 ? 1 : 0, s + pos, l);
        pos += (uint32_t)l;
    }
    if (converted != nullptr) {
        *converted = pos;
    }
    // The result is 0 even when the walk stopped early. Only *converted, when it is less than len,
    // tells the caller so.
    return 0;
}

// Converts s and then settles an unconverted tail against the blanks that logically follow the
// text. If enough blanks exist to complete the cut character, the length and blanks are kept as
// given; otherwise the tail and all blanks are dropped, or mode 2 reports an error.
int32_t
case_with_blank(xqenv* env, int32_t mode, char* s, uint32_t len, uint32_t blanks,
                uint32_t* converted, uint32_t* out_len, uint32_t* out_blanks, case_char_fn fn)
{
    uint32_t conv = 0;
    case_convert(env, s, len, &conv, fn);
    if (converted != nullptr) {
        *converted = conv;
    }
    if (conv < len) {
        int32_t need = xq_mbstr_get_pad_blank(s + conv, len - conv);
        // With one byte left over that needs 2 blanks, blanks = 1 drops the tail and blanks = 2
        // keeps it.
        if ((uint32_t)need > blanks) {
            if (mode == 2) {
                // The output lengths are not written on this path, although the text before the
                // tail has already been converted in place and *converted is set.
                return MBS_ERR_NOT_INTEGRATED;
            }
            *out_len = conv;
            *out_blanks = 0;
            return 0;
        }
    }
    *out_len = len;
    *out_blanks = blanks;
    return 0;
}

// The upper-case form of a text, produced byte by byte as xq_mbsupper_ex would
// write it into a copy: the comparison needs no copy and no allocation.
struct upper_cursor {
    const uint8_t* s;
    uint32_t len;
    uint32_t pos;
    int32_t fam;
    int32_t enh;
    // Set once a character cannot be measured. From then on raw bytes are handed out, as
    // conversion would leave them untouched.
    bool cut;
    // Holds the one character being handed out, already converted: n is its length and i the next
    // byte to give. The measured length must not exceed 4.
    uint8_t buf[4];
    uint32_t n;
    uint32_t i;

    // Has no end check: the caller may ask for at most len bytes in all.
    uint8_t next()
    {
        if (i < n) {
            return buf[i++];
        }
        if (!cut) {
            int32_t l = mbs_clen_ex((const char*)s + pos, len - pos);
            if (l >= 0) {
                memcpy(buf, s + pos, (size_t)l);
                upper_char(fam, enh, buf, l);
                pos += (uint32_t)l;
                n = (uint32_t)l;
                // buf[0] is returned right away, so the next call continues at index 1.
                i = 1;
                return buf[0];
            }
            cut = true;
        }
        return s[pos++];
    }
};

// Has the signature of xq_mbsncmp_fn, so mbs_choose_cmp can return it as the selected comparison.
int32_t
strncmp_ncs_entry(xqenv* env, const char* left, const char* right, uint32_t len)
{
    return xq_strncmp_ncs(env, left, right, len);
}

}  // namespace

extern "C" {

// Stores in *converted how many bytes were processed; a value below len marks the start of a tail
// that could not be measured.
int32_t
xq_mbsupper_low(xqenv* env, char* s, uint32_t len, uint32_t* converted)
{
    return case_convert(env, s, len, converted, upper_char);
}
// Passes no place for the stop position, so a caller cannot tell a text converted in part from a
// complete one.
int32_t
xq_mbsupper_ex(xqenv* env, char* s, uint32_t len)
{
    return case_convert(env, s, len, nullptr, upper_char);
}
int32_t
xq_mbslower_low(xqenv* env, char* s, uint32_t len, uint32_t* converted)
{
    return case_convert(env, s, len, converted, lower_char);
}
int32_t
xq_mbslower_ex(xqenv* env, char* s, uint32_t len)
{
    return case_convert(env, s, len, nullptr, lower_char);
}

// Works in place up to the terminator and returns the same pointer; null comes back as null.
char*
xq_mbsupr(xqenv* env, char* s)
{
    if (s != nullptr) {
        case_convert(env, s, (uint32_t)strlen(s), nullptr, upper_char);
    }
    return s;
}

char*
xq_mbslwr(xqenv* env, char* s)
{
    if (s != nullptr) {
        case_convert(env, s, (uint32_t)strlen(s), nullptr, lower_char);
    }
    return s;
}

int32_t
xq_mbsupper_with_blank(xqenv* env, int32_t mode, char* s, uint32_t len, uint32_t blanks,
                       uint32_t* out_len, uint32_t* out_blanks)
{
    return case_with_blank(env, mode, s, len, blanks, nullptr, out_len, out_blanks, upper_char);
}

// The other two lower-case entries with blanks forward to this one, so a change here reaches them
// too.
int32_t
xq_mbslower_with_blank_low(xqenv* env, int32_t mode, char* s, uint32_t len, uint32_t blanks,
                           uint32_t* converted, uint32_t* out_len, uint32_t* out_blanks)
{
    return case_with_blank(env, mode, s, len, blanks, converted, out_len, out_blanks, lower_char);
}

int32_t
xq_mbslower_with_blank(xqenv* env, int32_t mode, char* s, uint32_t len, uint32_t blanks,
                       uint32_t* out_len, uint32_t* out_blanks)
{
    return xq_mbslower_with_blank_low(env, mode, s, len, blanks, nullptr, out_len, out_blanks);
}

int32_t
xq_mbslower_with_blank_ex(xqenv* env, int32_t mode, char* s, uint32_t len, uint32_t blanks,
                          uint32_t* converted, uint32_t* out_len, uint32_t* out_blanks)
{
    return xq_mbslower_with_blank_low(env, mode, s, len, blanks, converted, out_len, out_blanks);
}

// Answers 1 for a character that upper_char would change under the same setting, and also for the
// ASCII digits. The ranges repeat those of upper_char and must be kept in step with them.
int32_t
xq_is_mbsupper_charactor(xqenv* env, const char* ch, uint32_t ch_len)
{
    const uint8_t* p = (const uint8_t*)ch;
    if (ch_len == 1) {
        return (in(p[0], 'a', 'z') || in(p[0], '0', '9')) ? 1 : 0;
    }
    if (ch_len != 2 && ch_len != 3) {
        return 0;
    }
    // The family is tested first, so the host is not asked for the setting when the answer is 0
    // anyway.
    if (mbs_family == MBS_FAM_KOREAN || calc_var_get_case_conversion_enhanced(env) == 0) {
        return 0;
    }
    if (ch_len == 2 && mbs_family == MBS_FAM_GB18030) {
        switch (p[0]) {
        case 0xA2:
            return in(p[1], 0xA1, 0xAA);
        case 0xA3:
            return in(p[1], 0xE1, 0xFA);
        case 0xA6:
            return in(p[1], 0xC1, 0xD8);
        case 0xA7:
            return in(p[1], 0xD1, 0xF1);
        default:
            return 0;
        }
    }
    if (mbs_family != MBS_FAM_UTF8) {
        return 0;
    }
    if (ch_len == 2) {
        switch (p[0]) {
        case 0xCE:
            return in(p[1], 0xB1, 0xBF);
        case 0xCF:
            return in(p[1], 0x80, 0x89);
        case 0xD0:
            return in(p[1], 0xB0, 0xBF);
        case 0xD1:
            return in(p[1], 0x80, 0x8F) || p[1] == 0x91;
        default:
            return 0;
        }
    }
    // Only three-byte UTF-8 characters get this far.
    return ((p[0] == 0xEF && p[1] == 0xBD && in(p[2], 0x81, 0x9A)) ||
            (p[0] == 0xE2 && p[1] == 0x85 && in(p[2], 0xB0, 0xB9)))
               ? 1
               : 0;
}

// ------------------------------------------------------------------ comparisons

int32_t
xq_mbs_memcmp(xqenv* env, const char* left, const char* right, uint32_t len)
{
    (void)env;
    // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    int r = memcmp(left, right, len);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Goes through the selected pointer, which is the plain byte comparison until xq_init_mb_char_fun
// has run.
int32_t
xq_mbsncmp_f(xqenv* env, const char* left, const char* right, uint32_t len)
{
    return xq_mbsncmp_fun(env, left, right, len);
}

int32_t
xq_mbsncmp_with_flag_f(xqenv* env, const char* left, const char* right, uint32_t len,
                       uint16_t flags)
{
    // Exact comparison wins over MBS_CMP_IGNORE_CASE when both are asked for. With neither flag,
    // the process-wide choice at the end applies.
    if ((flags & MBS_CMP_CASE_SENSITIVE) != 0 ||
        xqenv_attr_flag2_check(env, XQENV_FLAG2_EXACT_BYTES) != 0) {
        return xq_mbs_memcmp(env, left, right, len);
    }
    if ((flags & MBS_CMP_IGNORE_CASE) != 0) {
        if (mbs_family == MBS_FAM_GB18030 || calc_var_get_case_conversion_enhanced(env) != 0) {
            return xq_mbsncmp_ncs(env, left, right, len);
        }
        return xq_strncmp_ncs(env, left, right, len);
    }
    return xq_mbsncmp_f(env, left, right, len);
}

// Reads mbs_family, so the family must be set before the call. The caller stores the result, hence
// a later change of these settings takes effect only at the next selection.
xq_mbsncmp_fn
mbs_choose_cmp(xqenv* env)
{
    if (global_calc_var.str_case_sensitive != 0) {
        return xq_mbs_memcmp;
    }
    if (mbs_family == MBS_FAM_GB18030 || calc_var_get_case_conversion_enhanced(env) != 0) {
        return xq_mbsncmp_ncs;
    }
    return strncmp_ncs_entry;
}

// Returns only a meaningful sign, not a fixed magnitude. Characters are stepped by the lengths
// found in left and applied to both texts; this holds because everything before pos has already
// compared equal under the fold.
int32_t
xq_mbsncmp_ncs(xqenv* env, const char* left, const char* right, uint32_t len)
{
    int32_t enh = calc_var_get_case_conversion_enhanced(env);
    if (memcmp(left, right, len) == 0) {
        return 0;
    }
    const uint8_t* l = (const uint8_t*)left;
    const uint8_t* r = (const uint8_t*)right;
    int32_t fam = mbs_family;
    const uint8_t* mark = fam == MBS_FAM_UTF8 ? mbs_upper_mark_utf8 : mbs_ul_mark_gb18030;
    uint32_t pos = 0;
    while (pos < len) {
        uint32_t cl = (uint32_t)mbs_clen(left + pos, len - pos);
        // A last character may claim more bytes than remain, so the step is capped to stay within
        // len.
        if (cl > len - pos) {
            cl = len - pos;
        }
        if (enh) {
            // One marked lead byte on either side is enough, since the other side may hold the
            // other case under a different lead byte. The comparison then restarts from the
            // beginning, which costs time but cannot change the result for the equal prefix.
            if (cl == 2 && fam != MBS_FAM_KOREAN && (mark[l[pos]] || mark[r[pos]])) {
                return xq_mbsncmp_ncs_ex(env, left, right, len);
            }
            if (cl == 3 && fam == MBS_FAM_UTF8) {
                for (const uint8_t* p : {l + pos, r + pos}) {
                    if (p[0] == 0xEF && p[1] == 0xBD && in(p[2], 0x81, 0x9A)) {
                        return xq_mbsncmp_ncs_ex(env, left, right, len);
                    }
                }
            }
        }
        if (cl == 1) {
            // 'B' against 'a' gives 0x62 - 0x61 = 1, and 'B' against 'b' gives 0 and goes on.
            int32_t a = mbs_ncs_map[l[pos]];
            int32_t b = mbs_ncs_map[r[pos]];
            if (a != b) {
                return a - b;
            }
        } else {
            for (uint32_t k = 0; k < cl; k++) {
                if (l[pos + k] != r[pos + k]) {
                    return (int32_t)l[pos + k] - (int32_t)r[pos + k];
                }
            }
        }
        pos += cl;
    }
    return 0;
}

// Compares the upper-cased forms byte by byte. With the setting on in UTF-8, CF 80 against CE A0
// is equal, because the left cursor yields CE A0. With it off, only ASCII letters are folded.
int32_t
xq_mbsncmp_ncs_ex(xqenv* env, const char* left, const char* right, uint32_t len)
{
    int32_t enh = calc_var_get_case_conversion_enhanced(env) != 0 ? 1 : 0;
    upper_cursor a = {(const uint8_t*)left, len, 0, mbs_family, enh, false, {}, 0, 0};
    upper_cursor b = {(const uint8_t*)right, len, 0, mbs_family, enh, false, {}, 0, 0};
    // Case conversion keeps lengths, so each cursor yields exactly len bytes and this bound keeps
    // both inside their texts.
    for (uint32_t k = 0; k < len; k++) {
        uint8_t x = a.next();
        uint8_t y = b.next();
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

// count is in characters, measured on left alone. Neither a terminator nor a byte length is
// checked, so both texts must be long enough for count characters unless they differ earlier.
int32_t
xq_mbsncmp(const char* left, const char* right, uint32_t count)
{
    const uint8_t* l = (const uint8_t*)left;
    const uint8_t* r = (const uint8_t*)right;
    uint32_t pos = 0;
    for (uint32_t c = 0; c < count; c++) {
        int32_t cl = xq_mb_char_len_f(left + pos);
        for (int32_t k = 0; k < cl; k++, pos++) {
            if (l[pos] != r[pos]) {
                return (int32_t)l[pos] - (int32_t)r[pos];
            }
        }
    }
    return 0;
}

// Stops without a difference as soon as either text is used up, so "ab" against "abc" with count 5
// gives 0. Callers that care about length must compare it themselves.
int32_t
xq_mbsncmp_ex(const char* left, int32_t left_len, const char* right, int32_t right_len,
              uint32_t count)
{
    const uint8_t* l = (const uint8_t*)left;
    const uint8_t* r = (const uint8_t*)right;
    uint32_t pos = 0;
    for (uint32_t c = 0; c < count && left_len > 0 && right_len > 0; c++) {
        int32_t cl = mbs_clen(left + pos, (uint32_t)left_len);
        for (int32_t k = 0; k < cl && k < left_len && k < right_len; k++) {
            if (l[pos + (uint32_t)k] != r[pos + (uint32_t)k]) {
                return (int32_t)l[pos + (uint32_t)k] - (int32_t)r[pos + (uint32_t)k];
            }
        }
        pos += (uint32_t)cl;
        // The lengths are signed because a cut last character can take them below zero: 2 bytes
        // left minus a length of 3 gives -1, which ends the loop.
        left_len -= cl;
        right_len -= cl;
    }
    return 0;
}

// Compares pattern with the last plen bytes of text: tlen 5 and plen 2 start at offset 3. plen
// must not exceed tlen, as the unsigned subtraction would wrap.
int32_t
xq_memrcmp(const char* text, const char* pattern, uint32_t plen, uint32_t tlen)
{
    int r = memcmp(text + (tlen - plen), pattern, plen);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
}
