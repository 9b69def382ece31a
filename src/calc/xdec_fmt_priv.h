/* Internal pieces of the number format models shared by the model parser, the
 * decimal-to-text writer, the text reader and the NLS parameter reader. */
#ifndef XQ_CALC_XDEC_FMT_PRIV_H
#define XQ_CALC_XDEC_FMT_PRIV_H

#include <stdint.h>

#include "xq/xdec.h"

/* Element bits of a model. */
enum fmt_element_flag : uint32_t {
    FMT_0 = 0x1,
    FMT_9 = 0x2,
    FMT_X = 0x4,
    FMT_V = 0x8,
    FMT_COMMA = 0x10,
    FMT_PERIOD = 0x20,
    FMT_G = 0x40,
    FMT_D = 0x80,
    FMT_FM = 0x100,
    FMT_DOLLAR = 0x200,
    FMT_B = 0x400,
    FMT_S = 0x800,
    FMT_TM9 = 0x1000,
    FMT_TME = 0x2000,
    FMT_EEEE = 0x4000,
    FMT_MI = 0x8000,
    FMT_PR = 0x10000,
    FMT_RN = 0x20000,
    FMT_RN_LOWER = 0x40000,
    FMT_C = 0x80000,
    FMT_L = 0x100000
};

/* Places an element may stand. */
enum fmt_element_pos : uint32_t { FMT_POS_PREFIX = 1, FMT_POS_BODY = 2, FMT_POS_POSTFIX = 4 };

enum {
    NUM_FMT_KIND_NONE = -1,
    NUM_FMT_KIND_COMMON = 1,
    NUM_FMT_KIND_TM = 2,
    NUM_FMT_KIND_V = 3,
    NUM_FMT_KIND_X = 4,
    NUM_FMT_KIND_RN = 5,
    NUM_FMT_KIND_RN_LOWER = 6
};

/* The significant decimal digits of a magnitude: d[0] is not '0' and stands at
 * decimal exponent exp10; no trailing zeros; len 0 for zero. */
typedef struct num_fmt_digits {
    int32_t neg;
    int32_t exp10;
    int32_t len;
    char d[48];
} num_fmt_digits;

XQ_EXTERN_C_BEGIN

void num_fmt_digits_of(const xdec* x, num_fmt_digits* out);
/* Rounds half away from zero so that no digit below exponent keep_exp remains. */
void num_fmt_digits_round(num_fmt_digits* dg, int keep_exp);
/* The digit at decimal exponent e ('0' outside the digits). */
char num_fmt_digit_at(const num_fmt_digits* dg, int e);

int fun_get_fmt_element_flag(const char* token, uint32_t* out_flag, uint32_t* out_pos);
num_to_char_fmt* num_to_char_fmt_create(xqenv* env, struct mem_heap* heap);
num_to_char_fmt_ctx* num_to_char_fmt_ctx_create(xqenv* env, struct mem_heap* heap);
num_to_char_fmt_grp* num_to_char_new_fmt_grp(xqenv* env, struct mem_heap* heap);
int num_to_char_fmt_str_parse(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt);
int num_to_char_prefix_fmt_restrict_check(uint32_t elem, uint32_t prefix_flags);
int num_to_char_postfix_fmt_prefix_restrict_check(uint32_t elem, uint32_t prefix_flags);
int num_to_char_postfix_fmt_postfix_restrict_check(uint32_t elem, uint32_t postfix_flags);
/* Creates context and model from heap, copies the model text and applies the NLS
 * character pair; 0, -6129 (text too long) or -503. */
int num_fmt_setup(xqenv* env, const char* fmt_text, uint32_t fmt_len, struct mem_heap* heap,
                  const char* nls_chars, num_to_char_fmt** out_fmt, num_to_char_fmt_ctx** out_ctx);
/* Parses the context's text and refuses a model of no kind. */
int num_fmt_parse_checked(xqenv* env, num_to_char_fmt_ctx* ctx, num_to_char_fmt* fmt);
/* Date language of an NLS value: 1 ENGLISH, 0 SIMPLIFIED CHINESE, AMERICAN 3 in
 * mode 2 else 1 (exact length, any case); else 1 with default_flag 1, or -1. */
int32_t xqtime_get_date_langid_by_nls_val(int32_t mode, const char* name, uint32_t len,
                                          int32_t default_flag);
/* The value of an NLS pair at text + off, to the zero byte: quoted (the quote at off,
 * a doubled quote is one) or bare (to a blank). The value ends zero-terminated in buf
 * (size bytes with the zero); the offset after it, or -1 on a missing closing quote,
 * a quote in a bare value or a value that does not fit. */
int nls_get_val_tok_with_quote(const char* text, uint32_t off, char* buf, uint32_t size);
int nls_get_val_tok_without_quote(const char* text, uint32_t off, char* buf, uint32_t size);
/* TO_NUMBER's reading: the sign step at *pos of text (up to *end) while the reading
 * is at its start, for a model not hexadecimal, with the sign undetermined and no
 * prefix element found: "<...>" under PR, a leading "+" or "-" (S), or a trailing
 * one (postfix S, else MI), which moves *end. 1 when the character at *pos was taken
 * (*pos moved past it), 0 when the reading goes on with it, or -6128. */
struct char_to_dec_read_state;
int char_to_dec_is_nls_sign(xqenv* env, struct char_to_dec_read_state* st, const char* text,
                            int* pos, int* end, const num_to_char_fmt* fmt);
/* TO_NUMBER's group check: char_to_dec_get_digit_group walks the integer digits and
 * group characters of copy (n bytes) from the right against the model's integer
 * groups, -6128 where they do not fit, and leaves the current group and its taken
 * positions in *cur and *used; char_to_dec_check_common_body_group adds the end
 * rule (a 0 of the model without a digit is -6128). */
int char_to_dec_get_digit_group(xqenv* env, const char* copy, int n, const num_to_char_fmt* fmt,
                                char grp_char, const num_to_char_fmt_grp** cur, int* used);
int char_to_dec_check_common_body_group(xqenv* env, const char* copy, int n,
                                        const num_to_char_fmt* fmt, char grp_char);
/* Positions (elements) of a group chain. */
int num_fmt_grp_chain_len(const num_to_char_fmt_grp* first);

XQ_EXTERN_C_END

#endif
