/* Internal state and inline character rules of the multibyte string library. */
#ifndef XQ_MBS_PRIV_H
#define XQ_MBS_PRIV_H

#include <stdint.h>

#include "xq/mbs.h"

/* Families, as the selector picks them. */
#define MBS_FAM_GB18030 0
#define MBS_FAM_UTF8 1
#define MBS_FAM_KOREAN 2

XQ_EXTERN_C_BEGIN

/* The family of the last xq_init_mb_char_fun (GB18030 before it). */
extern int32_t mbs_family;
/* Set once xq_init_mb_char_fun / xq_init_mb_char_fun_ex have run: the documented
 * fall-backs of xq_mbstrlen_cflag_arr and xq_mbget_valid_chars apply before. */
extern int32_t mbs_selected;
extern int32_t mbs_selected_ex;

/* The family a selector value picks. */
int32_t mbs_family_of(int32_t selector);

/* The comparison the selection installs (mbs_case.cpp). */
xq_mbsncmp_fn mbs_choose_cmp(xqenv* env);

XQ_EXTERN_C_END

/* The character-length rules, inline for the walkers. They agree with the rules of
 * the character-set converters; the tests hold them side by side. */
static inline int32_t
mbs_utf8_len(uint8_t b)
{
    if (b < 0xC0) {
        return 1;
    }
    if (b < 0xE0) {
        return 2;
    }
    if (b < 0xF0) {
        return 3;
    }
    return b < 0xF8 ? 4 : 1;
}

static inline int32_t
mbs_utf8_len_ex(const uint8_t* s, uint32_t avail)
{
    if (avail == 0) {
        return -1;
    }
    int32_t n = mbs_utf8_len(s[0]);
    return (uint32_t)n <= avail ? n : -1;
}

static inline int32_t
mbs_gb_len(const uint8_t* s)
{
    if (s[0] <= 0x80 || s[0] == 0xFF) {
        return 1;
    }
    return (s[1] > 0x3F && s[1] != 0xFF && s[1] != 0x7F) ? 2 : 4;
}

static inline int32_t
mbs_gb_len_ex(const uint8_t* s, uint32_t avail)
{
    if (avail == 0) {
        return -1;
    }
    if (s[0] <= 0x80 || s[0] == 0xFF) {
        return 1;
    }
    if (avail == 1) {
        return -1;
    }
    if (s[1] > 0x3F && s[1] != 0xFF && s[1] != 0x7F) {
        return 2;
    }
    return avail > 3 ? 4 : -1;
}

static inline int32_t
mbs_kr_len_ex(const uint8_t* s, uint32_t avail)
{
    if (avail == 0) {
        return -1;
    }
    if (s[0] <= 0x80) {
        return 1;
    }
    return avail > 1 ? 2 : -1;
}

/* Length of the character at s by the unbounded entry, reading nothing at or past
 * s + rem (rem >= 1): a GB18030 lead byte as the last byte reads as 2, a character
 * that runs past the end. */
static inline int32_t
mbs_clen(const char* s, uint32_t rem)
{
    // Below 0x80 every family has a one-byte character: no call for ASCII.
    if ((uint8_t)s[0] < 0x80) {
        return 1;
    }
    if (rem >= 2 || mbs_family != MBS_FAM_GB18030) {
        return xq_mb_char_len_f(s);
    }
    uint8_t b = (uint8_t)s[0];
    return (b <= 0x80 || b == 0xFF) ? 1 : 2;
}

/* Bounded entry. */
static inline int32_t
mbs_clen_ex(const char* s, uint32_t rem)
{
    if (rem > 0 && (uint8_t)s[0] < 0x80) {
        return 1;
    }
    return xq_mb_char_len_f_ex(s, rem);
}

#endif
