// Multibyte character functions: the process-wide entries, their selection by the
// code-page family, and the character-level primitives built on them.
#include <string.h>

#include "mbs_priv.h"
#include "xq/calc.h"
#include "xq/mbs.h"

extern "C" {

// A zero-filled settings record selects the GB18030 family, and the call interface
// upper-cases names before any selection ran: the entries start with that family.
xq_mb_char_len_fn xq_mb_char_len_f = xq_gb18030_char_len;
// The bounded length entry is switched by xq_init_mb_char_fun_ex, not by xq_init_mb_char_fun, so a
// change of code page needs both calls.
xq_mb_char_len_ex_fn xq_mb_char_len_f_ex = xq_gb18030_char_len_ex;
xq_mbstrlen_end_fn xq_mbstrlen_end_f = xq_gb18030_mbstrlen_end;
xq_mbstrlen_ex_fn xq_mbstrlen_ex_f = xq_gb18030_mbstrlen_ex;
char_get_alen_reverse_fn char_get_alen_reverse_f = char_none_unicode_get_alen_reverse;
char_get_alen_reverse2_fn char_get_alen_reverse2_f = char_none_unicode_get_alen_reverse2;
char_get_alen_reverse2_fn char_get_alen_reverse3_f = char_none_unicode_get_alen_reverse3;
// Until a selection has run, texts compare by their bytes, case included.
xq_mbsncmp_fn xq_mbsncmp_fun = xq_mbs_memcmp;

// The family behind the pointers above, for code that branches on it instead of calling through
// them.
int32_t mbs_family = MBS_FAM_GB18030;
// While this is 0, xq_mbstrlen_cflag_arr takes each byte as a character.
int32_t mbs_selected = 0;
// The same kind of mark for xq_init_mb_char_fun_ex; xq_mbget_valid_chars and the NLS symbol check
// read it.
int32_t mbs_selected_ex = 0;

// 1 gives UTF-8 and 0 gives GB18030; any other value, negative ones included, gives the Korean
// family.
int32_t
mbs_family_of(int32_t selector)
{
    if (selector == 1) {
        return MBS_FAM_UTF8;
    }
    return selector == 0 ? MBS_FAM_GB18030 : MBS_FAM_KOREAN;
}

// Points the entries at one family according to the code page in global_calc_var. It can be called
// again after the code page changes, as each case assigns the same full set of pointers.
void
xq_init_mb_char_fun(xqenv* env)
{
    int32_t fam = mbs_family_of(global_calc_var.code_page);
    switch (fam) {
    case MBS_FAM_UTF8:
        xq_mb_char_len_f = xq_utf8_char_len;
        xq_mbstrlen_end_f = xq_utf8_mbstrlen_end;
        xq_mbstrlen_ex_f = xq_utf8_mbstrlen_ex;
        char_get_alen_reverse_f = char_utf8_get_alen_reverse;
        char_get_alen_reverse2_f = char_utf8_get_alen_reverse2;
        char_get_alen_reverse3_f = char_utf8_get_alen_reverse3;
        break;
    case MBS_FAM_GB18030:
        xq_mb_char_len_f = xq_gb18030_char_len;
        xq_mbstrlen_end_f = xq_gb18030_mbstrlen_end;
        xq_mbstrlen_ex_f = xq_gb18030_mbstrlen_ex;
        char_get_alen_reverse_f = char_none_unicode_get_alen_reverse;
        char_get_alen_reverse2_f = char_none_unicode_get_alen_reverse2;
        char_get_alen_reverse3_f = char_none_unicode_get_alen_reverse3;
        break;
    default:
        xq_mb_char_len_f = xq_korean_char_len;
        xq_mbstrlen_end_f = xq_korean_mbstrlen_end;
        xq_mbstrlen_ex_f = xq_korean_mbstrlen_ex;
        char_get_alen_reverse_f = char_none_unicode_get_alen_reverse;
        char_get_alen_reverse2_f = char_none_unicode_get_alen_reverse2;
        char_get_alen_reverse3_f = char_none_unicode_get_alen_reverse3;
        break;
    }
    // Must come before mbs_choose_cmp, which reads mbs_family; in the other order the comparison
    // would be picked for the previous family.
    mbs_family = fam;
    xq_mbsncmp_fun = mbs_choose_cmp(env);
    xq_mbs_ncs_map_init();
    mbs_selected = 1;
}

// Switches only the bounded length entry and leaves mbs_family alone.
void
xq_init_mb_char_fun_ex(void)
{
    switch (mbs_family_of(global_calc_var.code_page)) {
    case MBS_FAM_UTF8:
        xq_mb_char_len_f_ex = xq_utf8_char_len_ex;
        break;
    case MBS_FAM_GB18030:
        xq_mb_char_len_f_ex = xq_gb18030_char_len_ex;
        break;
    default:
        xq_mb_char_len_f_ex = xq_korean_char_len_ex;
        break;
    }
    mbs_selected_ex = 1;
}

// ------------------------------------------------------------------ dispatchers

int32_t
xq_mb_char_get_len(const char* s)
{
    return xq_mb_char_len_f(s);
}
int32_t
nlike_get_movelen(const char* s)
{
    return xq_mb_char_len_f(s);
}
int32_t
xq_mb_char_get_len_ex(const char* s, uint32_t avail)
{
    return xq_mb_char_len_f_ex(s, avail);
}

// Counts the complete characters and stores in *cut the bytes left over from the first one that
// cannot be measured.
uint32_t
xq_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut)
{
    return xq_mbstrlen_end_f(s, len, cut);
}

uint32_t
xq_mbstrlen_ex(const char* s, uint32_t len)
{
    return xq_mbstrlen_ex_f(s, len);
}
uint32_t
char_get_alen_reverse(const char* s, uint32_t len)
{
    return char_get_alen_reverse_f(s, len);
}

// starts holds 1-based character positions, as xq_mbstrlen_cposition_ex fills them. The UTF-8
// versions ignore them.
uint32_t
char_get_alen_reverse2(const char* s, uint32_t len, const int32_t* starts, uint32_t count)
{
    return char_get_alen_reverse2_f(s, len, starts, count);
}

uint32_t
char_get_alen_reverse3(const char* s, uint32_t len, const int32_t* starts, uint32_t count)
{
    return char_get_alen_reverse3_f(s, len, starts, count);
}

// ------------------------------------------------------------ family lengths

int32_t
xq_utf8_char_len(const char* s)
{
    return mbs_utf8_len((uint8_t)s[0]);
}
int32_t
xq_utf8_char_len_ex(const char* s, uint32_t avail)
{
    return mbs_utf8_len_ex((const uint8_t*)s, avail);
}
// GB18030 tells two-byte from four-byte characters by the second byte, so the helper gets the
// pointer and not just the lead byte.
int32_t
xq_gb18030_char_len(const char* s)
{
    return mbs_gb_len((const uint8_t*)s);
}
int32_t
xq_gb18030_char_len_ex(const char* s, uint32_t avail)
{
    return mbs_gb_len_ex((const uint8_t*)s, avail);
}
// Judges by the lead byte alone: 0xB0 gives 2, 0x80 itself gives 1. The second byte is neither
// checked nor known to exist.
int32_t
xq_korean_chr_blen_lax(const char* s)
{
    return (uint8_t)s[0] > 0x80 ? 2 : 1;
}
int32_t
xq_korean_char_len(const char* s)
{
    return xq_korean_chr_blen_lax(s);
}
int32_t
xq_korean_char_len_ex(const char* s, uint32_t avail)
{
    return mbs_kr_len_ex((const uint8_t*)s, avail);
}

// ------------------------------------------------------------- family counts

}  // extern "C"

// ASCII runs are counted eight bytes at a time: most database text is ASCII.
static inline uint32_t
mbs_ascii_run(const uint8_t* s, uint32_t len)
{
    uint32_t i = 0;
    while (i + 8 <= len) {
        uint64_t w;
        // Copying into w avoids an unaligned read, since s + i can be any address.
        memcpy(&w, s + i, 8);
        // The mask picks the top bit of each of the eight bytes, so any byte from 0x80 up stops
        // the fast loop.
        if ((w & 0x8080808080808080ull) != 0) {
            break;
        }
        i += 8;
    }
    // Finishes the last bytes one at a time, or finds the exact end inside the word that failed:
    // with 5 ASCII bytes before a multibyte character, the word test fails at once and this loop
    // returns 5.
    while (i < len && s[i] < 0x80) {
        i++;
    }
    return i;
}

// Taking the length rule as a template argument gives each family its own loop with a direct call,
// not one through a pointer. The count covers complete characters only. For two ASCII bytes
// followed by two bytes of an unfinished character, it returns 2 and sets *cut to 2.
template <int32_t (*RULE)(const uint8_t*, uint32_t)>
static inline uint32_t
mbs_count(const char* text, uint32_t len, uint32_t* cut)
{
    const uint8_t* s = (const uint8_t*)text;
    uint32_t count = 0;
    uint32_t pos = 0;
    if (cut != nullptr) {
        *cut = 0;
    }
    while (pos < len) {
        // This test is made only where a character starts. Inside a GB18030 character a byte below
        // 0x80 can be a trailing byte, so the ASCII run must not be looked for there.
        if (s[pos] < 0x80) {
            uint32_t run = mbs_ascii_run(s + pos, len - pos);
            count += run;
            pos += run;
            continue;
        }
        int32_t l = RULE(s + pos, len - pos);
        if (l < 0) {
            if (cut != nullptr) {
                *cut = len - pos;
            }
            break;
        }
        count++;
        pos += (uint32_t)l;
    }
    return count;
}

extern "C" {

uint32_t
xq_utf8_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut)
{
    return mbs_count<mbs_utf8_len_ex>(s, len, cut);
}
uint32_t
xq_gb18030_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut)
{
    return mbs_count<mbs_gb_len_ex>(s, len, cut);
}
uint32_t
xq_korean_mbstrlen_end(const char* s, uint32_t len, uint32_t* cut)
{
    return mbs_count<mbs_kr_len_ex>(s, len, cut);
}
// Without a place for the cut, an unfinished tail is left out of the count and the caller is not
// told.
uint32_t
xq_utf8_mbstrlen_ex(const char* s, uint32_t len)
{
    return mbs_count<mbs_utf8_len_ex>(s, len, nullptr);
}
uint32_t
xq_gb18030_mbstrlen_ex(const char* s, uint32_t len)
{
    return mbs_count<mbs_gb_len_ex>(s, len, nullptr);
}
uint32_t
xq_korean_mbstrlen_ex(const char* s, uint32_t len)
{
    return mbs_count<mbs_kr_len_ex>(s, len, nullptr);
}

// ------------------------------------------------------- last-character length

uint32_t
char_utf8_get_alen_reverse(const char* s, uint32_t len)
{
    if (len <= 1) {
        return len;
    }
    // Looks back over at most six bytes, which bounds the work on text made up of continuation
    // bytes.
    uint32_t lim = len < 6 ? len : 6;
    for (uint32_t k = 1; k <= lim; k++) {
        // Continuation bytes have the form 10xxxxxx, so the first byte from the end without it
        // starts the last character. For E4 B8 AD the scan passes AD and B8 and returns 3 at E4.
        if (((uint8_t)s[len - k] & 0xC0) != 0x80) {
            return k;
        }
    }
    return lim;
}

// The starts need not be kept: the last one is all that is asked, so the walk
// needs no array and no allocation at any length.
uint32_t
char_none_unicode_get_alen_reverse(const char* s, uint32_t len)
{
    if (len <= 1) {
        return len;
    }
    // Unlike UTF-8, a trailing byte here can look like a lead byte, so the walk has to begin at
    // the start of the text. With characters at 0, 1 and 3 in 5 bytes, last ends as 3 and the
    // result is 2.
    uint32_t pos = 0;
    uint32_t last = 0;
    while (pos < len) {
        last = pos;
        pos += (uint32_t)mbs_clen(s + pos, len - pos);
    }
    return len - last;
}

// UTF-8 finds the last character from the end of the text, so the positions are not needed.
uint32_t
char_utf8_get_alen_reverse2(const char* s, uint32_t len, const int32_t* starts, uint32_t count)
{
    (void)starts;
    (void)count;
    return char_utf8_get_alen_reverse(s, len);
}

uint32_t
char_utf8_get_alen_reverse3(const char* s, uint32_t len, const int32_t* starts, uint32_t count)
{
    (void)starts;
    (void)count;
    return char_utf8_get_alen_reverse(s, len);
}

// Saves the walk by using the last recorded position, which must come from the same text and
// length.
uint32_t
char_none_unicode_get_alen_reverse2(const char* s, uint32_t len, const int32_t* starts,
                                    uint32_t count)
{
    (void)s;
    if (len <= 1 || count == 0) {
        return len <= 1 ? len : 1;
    }
    // Positions count from 1, hence the + 1: len 5 with a last start of 4 gives 2 bytes.
    return len - (uint32_t)starts[count - 1] + 1;
}

uint32_t
char_none_unicode_get_alen_reverse3(const char* s, uint32_t len, const int32_t* starts,
                                    uint32_t count)
{
    return char_none_unicode_get_alen_reverse2(s, len, starts, count);
}

// ------------------------------------------------------- counts on whole texts

uint32_t
xq_mbstrlen(const char* s)
{
    // Null counts as an empty text.
    if (s == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    uint32_t pos = 0;
    while (s[pos] != '\0') {
        count++;
        int32_t l = xq_mb_char_len_f(s + pos);
        // A cut last character must not carry the walk over the terminator.
        int32_t k = 1;
        while (k < l && s[pos + (uint32_t)k] != '\0') {
            k++;
        }
        pos += (uint32_t)k;
    }
    return count;
}

// Ends at len or at a terminator, whichever comes first. A cut last character is counted, because
// the count goes up before the length is measured; xq_mbstrlen_end leaves it out.
uint32_t
xq_mbsnccnt(const char* s, uint32_t len)
{
    uint32_t count = 0;
    uint32_t pos = 0;
    while (pos < len && s[pos] != '\0') {
        count++;
        pos += (uint32_t)mbs_clen(s + pos, len - pos);
    }
    return count;
}

// Sets flags[i] to 1 where a character starts and to 0 elsewhere, and returns the number of
// starts. flags needs len entries. Characters of 1, 2 and 1 bytes give 1 1 0 1 and the result 3.
uint32_t
xq_mbstrlen_cflag_arr(const char* s, uint32_t len, uint8_t* flags)
{
    if (!mbs_selected) {
        memset(flags, 1, len);
        return len;
    }
    memset(flags, 0, len);
    uint32_t count = 0;
    uint32_t pos = 0;
    while (pos < len) {
        flags[pos] = 1;
        count++;
        pos += (uint32_t)mbs_clen(s + pos, len - pos);
    }
    return count;
}

// Records where each character starts. starts needs room for len entries, the case where every
// character is one byte.
uint32_t
xq_mbstrlen_cposition_ex(const char* s, uint32_t len, int32_t* starts, uint32_t* count)
{
    uint32_t n = 0;
    uint32_t pos = 0;
    while (pos < len) {
        // Positions count from 1: characters of 1, 2 and 1 bytes are stored as 1, 2 and 4.
        starts[n++] = (int32_t)(pos + 1);
        pos += (uint32_t)mbs_clen(s + pos, len - pos);
    }
    if (count != nullptr) {
        *count = n;
    }
    return n;
}

uint32_t
xq_mbstrlen_cposition_ex2(const char* s, uint32_t len, int32_t* starts, uint32_t* count)
{
    return xq_mbstrlen_cposition_ex(s, len, starts, count);
}

int32_t
xq_mbget_valid_chars(const char* s, uint32_t len, uint32_t* chars, uint32_t* bytes)
{
    if (chars != nullptr) {
        *chars = 0;
    }
    if (bytes != nullptr) {
        *bytes = 0;
    }
    if (s == nullptr || len == 0) {
        return 0;
    }
    // Before the bounded length entry has been selected, each byte is taken as a valid character.
    if (!mbs_selected_ex) {
        if (chars != nullptr) {
            *chars = len;
        }
        if (bytes != nullptr) {
            *bytes = len;
        }
        return 0;
    }
    uint32_t n = 0;
    uint32_t pos = 0;
    int32_t rc = 0;
    while (pos < len) {
        int32_t l = mbs_clen_ex(s + pos, len - pos);
        if (l < 0) {
            // The outputs still describe the valid part before the bad character, so a caller can
            // cut the text there.
            rc = MBS_ERR_NOT_INTEGRATED;
            break;
        }
        n++;
        pos += (uint32_t)l;
    }
    if (chars != nullptr) {
        *chars = n;
    }
    if (bytes != nullptr) {
        *bytes = pos;
    }
    return rc;
}

int32_t
xq_translate_from_str_has_mb(const char* s, uint32_t len)
{
    uint32_t pos = 0;
    while (pos < len) {
        int32_t l = mbs_clen_ex(s + pos, len - pos);
        // A negative length counts as multibyte as well, so a lone or broken lead byte also gives
        // 1.
        if (l != 1) {
            return 1;
        }
        pos++;
    }
    return 0;
}

// ------------------------------------------------------------ character starts

static int32_t
mbs_char_start_low(const char* s, uint32_t len, uint32_t offset, uint32_t* base, uint32_t* n_ch)
{
    // An offset at or past the end moves *base by the whole length and leaves *n_ch alone. *base
    // is added to and not set, so the caller must initialise it and can carry it from piece to
    // piece.
    if (offset >= len) {
        *base += len;
        return 0;
    }
    uint32_t pos = 0;
    uint32_t n = 0;
    for (;;) {
        // A hit leaves *base unchanged. With characters of 1, 3 and 1 bytes, offset 1 returns 1
        // and adds one character to *n_ch.
        if (pos == offset) {
            if (n_ch != nullptr) {
                *n_ch += n;
            }
            return 1;
        }
        if (pos > offset) {
            break;
        }
        uint32_t l = (uint32_t)mbs_clen(s + pos, len - pos);
        // The offset falls within a cut last character, whose end is taken to be the end of the
        // text.
        if (l > len - pos) {
            *base += len;
            return 0;
        }
        pos += l;
        n++;
    }
    // The offset lies inside the character before pos.
    *base += pos;
    // The count includes the character that holds the offset: in the 1, 3, 1 example, offset 2
    // ends with pos 4, so *base grows by 4 and *n_ch by 2.
    if (n_ch != nullptr) {
        *n_ch += n;
    }
    return 0;
}

int32_t
xq_char_start(const char* s, uint32_t len, uint32_t offset, uint32_t* base)
{
    return mbs_char_start_low(s, len, offset, base, nullptr);
}

int32_t
xq_char_start_with_n_ch(const char* s, uint32_t len, uint32_t offset, uint32_t* base,
                        uint32_t* n_ch)
{
    return mbs_char_start_low(s, len, offset, base, n_ch);
}

// Looks for a character end at or after offset and sets *end to it, returning 1 only on an exact
// hit. Characters of 1 and 3 bytes with offset 2 give 4 and 0. Offset 0 gives the end of the first
// character and 0, since pos moves before it is tested.
int32_t
xq_next_char_start_ex(const char* s, uint32_t len, uint32_t offset, uint32_t* end)
{
    uint32_t pos = 0;
    while (pos < len) {
        int32_t l = mbs_clen_ex(s + pos, len - pos);
        if (l < 0) {
            break;
        }
        pos += (uint32_t)l;
        if (pos == offset) {
            *end = offset;
            return 1;
        }
        if (pos > offset) {
            *end = pos;
            return 0;
        }
    }
    *end = len;
    return 0;
}

// Finds how many blanks complete the cut character in tail by trying it with three. If it takes k
// of them, the count is the character plus 3 - k blanks, and 4 minus that count is k. A character
// needing 2 leaves one blank, so the count is 2 and the result 2.
int32_t
xq_mbstr_get_pad_blank(const char* tail, uint32_t n)
{
    char buf[10];
    // Keeps the tail and its three blanks within the 10 bytes of buf.
    if (n > 7) {
        n = 7;
    }
    memcpy(buf, tail, n);
    memset(buf + n, ' ', 3);
    uint32_t cut = 0;
    return 4 - (int32_t)xq_mbstrlen_end(buf, n + 3, &cut);
}
}
