/* Date format models: the element lexer, the model and node records, the
 * semantic check of to_date models and the admissibility of a model for output. */
#include <string.h>

#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xqtime_priv.h"

namespace {

// Turns the text of a date format model into a list of element nodes and answers questions about
// that list. The public parse entry points funnel into parse_low, which builds a scratch context
// and a model on the caller's heap, then has dfm_parse read the leading separators and loop over
// the elements. Each element is matched by the lexer, adjusted for precision and function kind,
// and linked with the separators that follow it. To_date kinds then go through a duplicate and
// conflict check. The rest decides whether a model suits an output type, and supplies starting
// field values and fraction scaling for to_date.
constexpr uint16_t kNoPrec = 0xffff;

// Folds ASCII letters only; bytes of multi-byte characters fall outside a..z and pass through
// unchanged.
inline char
up(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c;
}

/* Case-insensitive match of word at p with left bytes available. */
bool
word_at(const char* p, uint32_t left, const char* word)
{
    // The word must be given in capitals, since only the text side is folded. The length test
    // comes first so that the loop never reads past the model text.
    uint32_t n = (uint32_t)strlen(word);
    if (left < n) {
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        if (up(p[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// DFM_FUN_MY_TO_DATE is not in this list. The conflict table bars the MySQL codes by
// self-reference, so sending that kind through the semantic check would refuse its own elements.
bool
is_to_date_kind(int16_t fun)
{
    return fun == DFM_FUN_TO_DATE || fun == DFM_FUN_TIMESTAMP || fun == DFM_FUN_TIMESTAMP_TZ ||
           fun == DFM_FUN_TIME || fun == DFM_FUN_TIME_TZ;
}

/* Codes that may not stand in one to_date model with the row's own code; a row
 * naming its own code bars the element from to_date models. Rows end at a 0 or
 * after eleven entries. */
const int32_t global_dfm_conflict_elem_arr[DFM_ELEM_MAX][11] = {
    /* 1 AD */ {2, 3, 4, 48},
    /* 2 A.D. */ {1, 3, 4, 48},
    /* 3 BC */ {1, 2, 4, 48},
    /* 4 B.C. */ {1, 2, 3, 48},
    /* 5 CC */ {5},
    /* 6 SCC */ {6},
    /* 7 D */ {8, 11, 53},
    /* 8 DAY */ {7, 11},
    /* 9 DD */ {},
    /* 10 DDD */ {},
    /* 11 DY */ {7, 8, 53},
    /* 12 FF1 */ {57, 13, 14, 15, 16, 17, 18, 19, 20, 54},
    /* 13 FF2 */ {57, 12, 14, 15, 16, 17, 18, 19, 20, 54},
    /* 14 FF3 */ {57, 12, 13, 15, 16, 17, 18, 19, 20, 54},
    /* 15 FF4 */ {57, 12, 13, 14, 16, 17, 18, 19, 20, 54},
    /* 16 FF5 */ {57, 12, 13, 14, 15, 17, 18, 19, 20, 54},
    /* 17 FF6 */ {57, 12, 13, 14, 15, 16, 18, 19, 20, 54},
    /* 18 FF7 */ {57, 12, 13, 14, 15, 16, 17, 19, 20, 54},
    /* 19 FF8 */ {57, 12, 13, 14, 15, 16, 17, 18, 20, 54},
    /* 20 FF9 */ {57, 12, 13, 14, 15, 16, 17, 18, 19, 54},
    /* 21 HH */ {22, 23},
    /* 22 HH24 */ {21, 23, 33, 34, 35, 36},
    /* 23 HH12 */ {22, 21},
    /* 24 IW */ {24},
    /* 25 I */ {25},
    /* 26 IY */ {26},
    /* 27 IYY */ {27},
    /* 28 IYYY */ {28},
    /* 29 MI */ {},
    /* 30 MM */ {31, 32},
    /* 31 MONTH */ {30, 32},
    /* 32 MON */ {30, 31},
    /* 33 AM */ {34, 35, 36, 22},
    /* 34 A.M. */ {33, 35, 36, 22},
    /* 35 PM */ {33, 34, 36, 22},
    /* 36 P.M. */ {33, 34, 35, 22},
    /* 37 Q */ {37},
    /* 38 RR */ {39, 48, 49, 50, 51},
    /* 39 RRRR */ {38, 48, 49, 50, 51},
    /* 40 SS */ {},
    /* 41 SSSSS */ {},
    /* 42 WW */ {42},
    /* 43 W */ {43},
    /* 44 Y,YYY */ {48, 47, 49, 50, 51, 38, 39, 53},
    /* 45 YEAR */ {45},
    /* 46 SYEAR */ {46},
    /* 47 YYYY */ {48, 49, 50, 51, 38, 39},
    /* 48 SYYYY */ {47, 49, 50, 51, 38, 39, 1, 2, 3, 4, 53},
    /* 49 YYY */ {47, 48, 50, 51, 38, 39, 53},
    /* 50 YY */ {47, 48, 49, 51, 38, 39, 53},
    /* 51 Y */ {47, 48, 49, 50, 38, 39, 53},
    /* 52 DS */ {9, 31, 32, 30, 39, 53},
    /* 53 DL */ {8, 9, 31, 32, 30, 47, 52},
    /* 54 * */ {57, 12, 13, 14, 15, 16, 17, 18, 19, 20},
    /* 55 TZH */ {},
    /* 56 TZM */ {},
    /* 57 */ {12, 13, 14, 15, 16, 17, 18, 19, 20, 54},
    /* 58 FF */ {57, 12, 13, 14, 15, 16, 17, 18, 19, 54},
    /* 59 DDTH */ {},
    /* 60 FM */ {},
    /* 61 J */ {},
    /* 62 FX */ {},
    /* 63 W1 */ {63},
    /* 64 W2 */ {64},
    /* 65 D2 */ {65},
    /* 66 MM2 */ {66},
    /* 67 DD3 */ {67},
    /* 68 HHK */ {68},
    /* 69 HHL */ {69},
    /* 70 DD4 */ {70},
    /* 71 Y2 */ {71},
    /* 72 Y3 */ {72},
    /* 73 W3 */ {73},
    /* 74 W4 */ {74},
    /* 75 jsp */ {75, 76, 77},
    /* 76 Jsp */ {76, 75, 77},
    /* 77 JSP */ {77, 75, 76},
    /* 78 MON2 */ {78},
    /* 79 MONTH2 */ {79},
    /* 80 DY2 */ {80},
    /* 81 DAY2 */ {81},
};

}  // namespace

extern "C" {

/* Internal steps, kept with C names. */
int dfm_ctx_create(xqenv* env, mem_heap* heap, int32_t prec, int16_t fun_type, dfm_ctx** out);
int dfm_create(xqenv* env, mem_heap* heap, int16_t fun_type, uint8_t model_kind, dfm** out);
int dfm_parse(xqenv* env, dfm_ctx* ctx, dfm* model);
int dfm_elem_parse(xqenv* env, dfm_ctx* ctx, dfm* model);
uint16_t dfm_elem_match_low(xqenv* env, const char* p, uint32_t left, uint32_t* len);
uint16_t dfm_elem_match_new(xqenv* env, dfm_ctx* ctx, uint32_t* len);
int dfm_elem_get(xqenv* env, dfm_ctx* ctx, dfm* model, uint16_t code, int16_t written);
int dfm_node_create(xqenv* env, mem_heap* heap, dfm_node** out);
int dfm_semantic_check(xqenv* env, const dfm* model);
int dfm_semantic_conflict(int32_t a, int32_t b);

// Picks the function kind that governs how a model is parsed for a column type; unlisted types are
// treated as to_date.
int16_t
xqtime_get_fun_type_by_dtype(int32_t dtype, int32_t prec_word)
{
    switch (dtype) {
    case XQ_TYPE_DATE:
        return DFM_FUN_TO_DATE;
    case XQ_TYPE_TIME:
        return DFM_FUN_TIME;
    case XQ_TYPE_DATETIME:
        // Both "no precision" values are excluded before the flag test. -1 has every bit set, so
        // without this it would look as if XQTIME_PREC_NO_FRAC had been asked for.
        if ((uint32_t)prec_word != 0xffffu && prec_word != -1 &&
            ((uint32_t)prec_word & XQTIME_PREC_NO_FRAC) != 0) {
            return DFM_FUN_TO_DATE;
        }
        return DFM_FUN_TIMESTAMP;
    case XQ_TYPE_TIME_TZ:
        return DFM_FUN_TIME_TZ;
    case XQ_TYPE_DATETIME_TZ:
        return DFM_FUN_TIMESTAMP_TZ;
    default:
        return DFM_FUN_TO_DATE;
    }
}

// The index is a position in this small table, not a DFM_FUN value: 3 gives DFM_FUN_TIMESTAMP_TZ.
// An index outside 0..4 falls back to to_date instead of reading past the table.
int16_t
xqtime_get_fun_type_by_idx(int32_t idx)
{
    static const int16_t kinds[5] = {DFM_FUN_TO_DATE, DFM_FUN_TIME, DFM_FUN_TIMESTAMP,
                                     DFM_FUN_TIMESTAMP_TZ, DFM_FUN_TIME_TZ};
    if (idx < 0 || idx > 4) {
        return DFM_FUN_TO_DATE;
    }
    return kinds[idx];
}

int
xqtime_is_mysql_fmt(uint16_t code)
{
    // Two ranges are needed because the three JSP codes, 75 to 77, lie between them and are not
    // MySQL elements.
    return (code >= DFM_W1 && code <= DFM_W4) || (code >= DFM_MON2 && code <= DFM_DAY2);
}

// Relies on the numbering of the codes: the first range, 12 to 23, takes in FF1 to FF9 and the
// three hour forms, and 33 to 36 are the meridian marks. A new code placed inside a range becomes
// a time element without any edit here.
int
dfm_type_is_time(uint16_t code)
{
    return (code >= DFM_FF1 && code <= DFM_HH12) || code == DFM_MI ||
           (code >= DFM_AM && code <= DFM_P_M) || code == DFM_SS || code == DFM_FF;
}

// The codes refused here also name themselves in global_dfm_conflict_elem_arr, which is what makes
// dfm_semantic_check reject them. A change to one list needs the same change in the other.
int
dfm_to_date_support(uint16_t code)
{
    switch (code) {
    case DFM_CC:
    case DFM_SCC:
    case DFM_IW:
    case DFM_I:
    case DFM_IY:
    case DFM_IYY:
    case DFM_IYYY:
    case DFM_Q:
    case DFM_WW:
    case DFM_W:
    case DFM_YEAR:
    case DFM_SYEAR:
        return 0;
    default:
        return 1;
    }
}

void
dfm_set_lang(dfm* model, uint32_t lang, uint32_t charset)
{
    // DFM_LANG_TCN is folded into the local language, so a model set through here never holds
    // DFM_LANG_TCN itself.
    model->lang = lang == DFM_LANG_TCN ? (uint32_t)DFM_LANG_LOCAL : lang;
    model->charset = charset;
}

// Sets the owner's digit count for a plain FF element. Until then it is the -1 from dfm_create,
// which dfm_result_get_ff_type, given it, turns into nine digits.
void
dfm_set_msec(dfm* model, int16_t prec)
{
    model->out_prec = prec;
}

int
dfm_ctx_create(xqenv* env, mem_heap* heap, int32_t prec, int16_t fun_type, dfm_ctx** out)
{
    uint16_t p = kNoPrec;
    // Both -1 and 0xffff mean that no precision was given, and leave kNoPrec in the context so
    // that a plain FF stays unresolved.
    if (prec != -1 && (uint32_t)prec != 0xffffu) {
        /* Callers pass -1 or 0..9; a larger count is refused rather than halting. */
        p = (uint16_t)((uint32_t)prec & 0xfffu);
        if (p >= 10) {
            return DFM_ERR_FORMAT;
        }
    }
    auto* ctx = (dfm_ctx*)mem_heap_alloc_low(env, heap, sizeof(dfm_ctx), 0, __FILE__, __LINE__);
    if (ctx == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    // Clearing the context starts the read position at 0 and leaves fx_on off, which the first
    // separator parse depends on.
    memset(ctx, 0, sizeof *ctx);
    ctx->heap = heap;
    ctx->prec = p;
    ctx->fun_type = fun_type;
    *out = ctx;
    return 0;
}

int
dfm_create(xqenv* env, mem_heap* heap, int16_t fun_type, uint8_t model_kind, dfm** out)
{
    auto* m = (dfm*)mem_heap_alloc_low(env, heap, sizeof(dfm), 0, __FILE__, __LINE__);
    if (m == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    // Zeroing gives an empty element list; the lines after it set just the fields whose starting
    // value is not zero.
    memset(m, 0, sizeof *m);
    m->fast_kind = -1;
    dfm_split_info_init(&m->prefix);
    m->lang = DFM_LANG_EN;
    m->charset = DFM_CS_GB18030;
    m->out_prec = -1;
    m->radix = '.';
    // The compatibility mode is read once and stored, so later checks of this model use the mode
    // in force when it was created, even if the session's mode changes.
    m->comp_mode = (uint32_t)xqt_mode(env);
    m->fun_type = fun_type;
    m->model_kind = model_kind;
    m->multi_byte = (model_kind == 1 || model_kind == 2) ? 1 : 0;
    *out = m;
    return 0;
}

// Returns a zeroed node that is not yet linked; dfm_elem_get fills it in and attaches it to the
// model.
int
dfm_node_create(xqenv* env, mem_heap* heap, dfm_node** out)
{
    auto* n = (dfm_node*)mem_heap_alloc_low(env, heap, sizeof(dfm_node), 0, __FILE__, __LINE__);
    if (n == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    memset(n, 0, sizeof *n);
    dfm_split_info_init(&n->split);
    *out = n;
    return 0;
}

// Finds the element at p by its first letter and returns its code with its length in len, or 0
// with length 0 when nothing matches. Where one element is the start of another, the longer is
// tested first: YYYY before YYY before YY, or DAY2 before DAY. Reversing such a pair would split
// one element into two.
uint16_t
dfm_elem_match_low(xqenv* env, const char* p, uint32_t left, uint32_t* len)
{
    *len = 0;
    if (left == 0) {
        return 0;
    }
    auto hit = [len](uint16_t code, uint32_t n) {
        *len = n;
        return code;
    };
    // Missing bytes are replaced by NUL, which equals no letter or digit tested below, so short
    // text falls through to a shorter element or to no match.
    char c1 = left >= 2 ? up(p[1]) : '\0';
    char c2 = left >= 3 ? up(p[2]) : '\0';
    switch (up(p[0])) {
    case '*':
        return hit(DFM_STAR, 1);
    case 'A':
        if (left >= 4 && p[1] == '.' && p[3] == '.' && (c2 == 'D' || c2 == 'M')) {
            return hit(c2 == 'D' ? DFM_A_D : DFM_A_M, 4);
        }
        if (c1 == 'D') {
            return hit(DFM_AD, 2);
        }
        if (c1 == 'M') {
            return hit(DFM_AM, 2);
        }
        return 0;
    case 'B':
        if (word_at(p, left, "B.C.")) {
            return hit(DFM_B_C, 4);
        }
        if (c1 == 'C') {
            return hit(DFM_BC, 2);
        }
        return 0;
    case 'C':
        return c1 == 'C' ? hit(DFM_CC, 2) : 0;
    case 'D':
        if (left == 1) {
            return hit(DFM_D, 1);
        }
        switch (c1) {
        case '2':
            return hit(DFM_D2, 2);
        case 'A':
            if (left >= 4 && c2 == 'Y' && p[3] == '2') {
                return hit(DFM_DAY2, 4);
            }
            if (c2 == 'Y') {
                return hit(DFM_DAY, 3);
            }
            // A D followed by A but not by AY is still the one-letter element; the A is left for
            // the next step of the parse.
            return hit(DFM_D, 1);
        case 'D':
            if (c2 == 'D') {
                return hit(DFM_DDD, 3);
            }
            if (c2 == '3') {
                return hit(DFM_DD3, 3);
            }
            if (c2 == '4') {
                return hit(DFM_DD4, 3);
            }
            if (word_at(p, left, "DDTH")) {
                return hit(DFM_DDTH, 4);
            }
            return hit(DFM_DD, 2);
        case 'L':
            return hit(DFM_DL, 2);
        case 'S':
            return hit(DFM_DS, 2);
        case 'Y':
            return c2 == '2' ? hit(DFM_DY2, 3) : hit(DFM_DY, 2);
        default:
            return hit(DFM_D, 1);
        }
    case 'F':
        if (c1 == 'M') {
            return hit(DFM_FM, 2);
        }
        if (c1 == 'X') {
            return hit(DFM_FX, 2);
        }
        if (c1 == 'F') {
            if (c2 >= '1' && c2 <= '9') {
                // FF1 is code 12, so 11 plus the digit gives the code: FF6 becomes 17. FF without
                // a digit from 1 to 9 is left generic and resolved in dfm_elem_parse.
                return hit((uint16_t)(11 + (c2 - '0')), 3);
            }
            return hit(DFM_FF, 2);
        }
        return 0;
    case 'H':
        if (c1 != 'H') {
            return 0;
        }
        if (left >= 3 && p[2] == 'K') {
            return hit(DFM_HHK, 3);
        }
        if (left >= 3 && p[2] == 'L') {
            return hit(DFM_HHL, 3);
        }
        if (word_at(p, left, "HH24")) {
            return hit(DFM_HH24, 4);
        }
        if (word_at(p, left, "HH12")) {
            return hit(DFM_HH12, 4);
        }
        // A bare HH can mean the 24-hour form, depending on a session setting. It then carries the
        // HH24 code, so the conflict rules for HH24 apply and a to_date model pairing it with AM
        // or PM is refused.
        return hit(calc_var_get_xq6_todate_fmt(env) == 1 ? DFM_HH24 : DFM_HH, 2);
    case 'I':
        if (c1 == 'W') {
            return hit(DFM_IW, 2);
        }
        if (word_at(p, left, "IYYY")) {
            return hit(DFM_IYYY, 4);
        }
        if (word_at(p, left, "IYY")) {
            return hit(DFM_IYY, 3);
        }
        if (c1 == 'Y') {
            return hit(DFM_IY, 2);
        }
        return hit(DFM_I, 1);
    case 'J':
        if (left >= 3 && c1 == 'S' && c2 == 'P') {
            // The letter case is significant here, unlike in the other elements: a small j gives
            // the lower form, "Jsp" the capitalised one, and "JSP" the upper one. A small first
            // letter decides the matter whatever follows.
            if (p[0] == 'j') {
                return hit(DFM_JSP_LOWER, 3);
            }
            return hit(p[1] == 's' ? DFM_JSP_CAP : DFM_JSP_UPPER, 3);
        }
        return hit(DFM_J, 1);
    case 'M':
        if (left == 1) {
            return 0;
        }
        switch (c1) {
        case 'I':
            return hit(DFM_MI, 2);
        case 'M':
            return c2 == '2' ? hit(DFM_MM2, 3) : hit(DFM_MM, 2);
        case 'O':
            if (c2 != 'N') {
                return 0;
            }
            // MON2 and MONTH2 must be tried before MONTH and MON, or the trailing 2 would be left
            // behind as text of its own.
            if (left >= 4 && p[3] == '2') {
                return hit(DFM_MON2, 4);
            }
            if (word_at(p, left, "MONTH2")) {
                return hit(DFM_MONTH2, 6);
            }
            if (word_at(p, left, "MONTH")) {
                return hit(DFM_MONTH, 5);
            }
            return hit(DFM_MON, 3);
        case 'S':
            // MS is the same element as FF3: 12 + 2 is code 14, three fractional digits.
            return hit(DFM_FF1 + 2, 2);
        default:
            return 0;
        }
    case 'P':
        if (word_at(p, left, "P.M.")) {
            return hit(DFM_P_M, 4);
        }
        return c1 == 'M' ? hit(DFM_PM, 2) : 0;
    case 'Q':
        return hit(DFM_Q, 1);
    case 'R':
        if (c1 != 'R') {
            return 0;
        }
        return word_at(p, left, "RRRR") ? hit(DFM_RRRR, 4) : hit(DFM_RR, 2);
    case 'S':
        switch (c1) {
        case 'C':
            return c2 == 'C' ? hit(DFM_SCC, 3) : 0;
        case 'S':
            // Five letters in a row are needed for seconds of the day. Four are read as SS twice,
            // which a to_date model refuses as a duplicate.
            return word_at(p, left, "SSSSS") ? hit(DFM_SSSSS, 5) : hit(DFM_SS, 2);
        case 'Y':
            if (word_at(p, left, "SYEAR")) {
                return hit(DFM_SYEAR, 5);
            }
            if (word_at(p, left, "SYYYY")) {
                return hit(DFM_SYYYY, 5);
            }
            return 0;
        default:
            return 0;
        }
    case 'T':
        if (word_at(p, left, "TZH")) {
            return hit(DFM_TZH, 3);
        }
        if (word_at(p, left, "TZM")) {
            return hit(DFM_TZM, 3);
        }
        return 0;
    case 'W':
        switch (c1) {
        case 'W':
            return hit(DFM_WW, 2);
        case '1':
            return hit(DFM_W1, 2);
        case '2':
            return hit(DFM_W2, 2);
        case '3':
            return hit(DFM_W3, 2);
        case '4':
            return hit(DFM_W4, 2);
        default:
            return hit(DFM_W, 1);
        }
    case 'Y':
        // Y,YYY contains a comma, so it has to be matched whole here; otherwise it would be read
        // as Y, a separator and YYY.
        if (word_at(p, left, "Y,YYY")) {
            return hit(DFM_Y_YYY, 5);
        }
        if (c1 == '2') {
            return hit(DFM_Y2, 2);
        }
        if (c1 == '3') {
            return hit(DFM_Y3, 2);
        }
        if (word_at(p, left, "YEAR")) {
            return hit(DFM_YEAR, 4);
        }
        if (word_at(p, left, "YYYY")) {
            return hit(DFM_YYYY, 4);
        }
        if (word_at(p, left, "YYY")) {
            return hit(DFM_YYY, 3);
        }
        if (c1 == 'Y') {
            return hit(DFM_YY, 2);
        }
        return hit(DFM_Y, 1);
    default:
        return 0;
    }
}

uint16_t
dfm_elem_match_new(xqenv* env, dfm_ctx* ctx, uint32_t* len)
{
    return dfm_elem_match_low(env, ctx->text + ctx->pos, ctx->len - ctx->pos, len);
}

// Makes the node for an element, reads the separators behind it and appends it to the model. The
// read position must already be past the element. A node whose separators fail to parse is never
// linked, so the list keeps only complete nodes.
int
dfm_elem_get(xqenv* env, dfm_ctx* ctx, dfm* model, uint16_t code, int16_t written)
{
    dfm_node* node;
    int rc = dfm_node_create(env, ctx->heap, &node);
    if (rc != 0) {
        return rc;
    }
    node->code = code;
    node->written = written;
    // The radix is passed down with the separators, so model->radix must hold its final value
    // before parsing starts.
    rc = dfm_split_parse_low(env, ctx, model, &node->split, &ctx->fx_on, (char)model->radix);
    if (rc != 0) {
        xqerr_stk_push(env, rc, "dfm_elem_get", XQ_SRC_TAG);
        return rc;
    }
    if (ctx->fx_on) {
        // Records that FX is on once this element's separators are read. The element itself is not
        // yet affected; the next one picks it up as fx_in_force.
        node->fx_after = 1;
    }

    dfm_node* prev = model->last;
    if (code == DFM_FM) {
        node->fill_mode = 1;
    } else {
        // An RR with no separator behind it is marked here; whether another element follows is
        // known only when that element arrives and sets rr_followed on its predecessor.
        if (code == DFM_RR && node->split.seg_len == 0) {
            node->rr_bare = 1;
        }
        if (prev != nullptr) {
            if (prev->code == DFM_RR) {
                prev->rr_followed = 1;
            }
            // Fill mode spreads by copying from node to node: once FM has been seen, every later
            // element carries it.
            node->fill_mode = prev->fill_mode;
            node->fx_in_force = (prev->fx_in_force || prev->fx_after) ? 1 : 0;
        } else {
            // The first element has no predecessor, so it takes its FX state from the separators
            // at the head of the model.
            node->fx_in_force = model->prefix_fx ? 1 : 0;
        }
    }
    node->prev = prev;
    if (prev != nullptr) {
        prev->next = node;
    } else {
        model->first = node;
    }
    model->last = node;
    model->n_elems++;
    return 0;
}

// Reads one element at the current position, settles its final code and hands it to dfm_elem_get.
// When nothing matches, the length is 0 and the position does not move, so the error return is
// what ends the loop in dfm_parse.
int
dfm_elem_parse(xqenv* env, dfm_ctx* ctx, dfm* model)
{
    uint32_t len;
    uint16_t code = dfm_elem_match_new(env, ctx, &len);
    ctx->pos += len;
    // The code as typed is kept in the node, because the code itself may be changed below, as when
    // FF becomes FF3 or JSP becomes J.
    int16_t written = (int16_t)code;
    if (code == DFM_FF) {
        if (ctx->prec == kNoPrec) {
            code = DFM_FF;
        } else if (ctx->prec == 0) {
            code = DFM_FF0;
        } else {
            // Same numbering as in the lexer: with precision 3, FF becomes code 14, FF3. Since
            // this happens before the semantic check, FF and FF3 together then count as a
            // duplicate.
            code = (uint16_t)(11 + ctx->prec);
        }
    }
    // MySQL elements are valid only for the two MySQL function kinds; elsewhere they count as
    // unknown.
    if (code == 0 || (xqtime_is_mysql_fmt(code) && ctx->fun_type != DFM_FUN_MY_TO_CHAR &&
                      ctx->fun_type != DFM_FUN_MY_TO_DATE)) {
        xqerr_stk_push(env, DFM_ERR_FORMAT, "dfm_elem_parse", XQ_SRC_TAG);
        return DFM_ERR_FORMAT;
    }
    // The spelled-out forms differ only in how output is written, so for reading they collapse to
    // J. This must come before the semantic check, where rows 75 to 77 bar themselves.
    if (is_to_date_kind(ctx->fun_type) && code >= DFM_JSP_LOWER && code <= DFM_JSP_UPPER) {
        code = DFM_J;
    }
    return dfm_elem_get(env, ctx, model, code, written);
}

int
dfm_semantic_conflict(int32_t a, int32_t b)
{
    // The pair arrives in model order, so it is sorted first. HH24 is code 22 and the meridian
    // marks are 33 to 36, hence HH24 can only be the lower one.
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    if (lo == DFM_HH24 && hi >= DFM_AM && hi <= DFM_P_M) {
        return DFM_ERR_HH24_MERIDIAN;
    }
    return DFM_ERR_FORMAT;
}

// Works in two passes: the first marks the codes in use and refuses repeats, the second looks up
// each code's row. Marking everything first makes the result independent of element order.
int
dfm_semantic_check(xqenv* env, const dfm* model)
{
    (void)env;
    bool present[DFM_ELEM_MAX + 1] = {};
    for (const dfm_node* n = model->first; n != nullptr; n = n->next) {
        // The range test must stay ahead of the array lookup, and it also guards the row index
        // code - 1 in the second pass.
        if (n->code == 0 || n->code > DFM_ELEM_MAX || present[n->code]) {
            return DFM_ERR_FORMAT;
        }
        present[n->code] = true;
    }
    for (const dfm_node* n = model->first; n != nullptr; n = n->next) {
        const int32_t* row = global_dfm_conflict_elem_arr[n->code - 1];
        // The count limit is needed besides the 0 test: the row for SYYYY uses all eleven places
        // and has no terminator.
        for (int i = 0; i < 11 && row[i] != 0; i++) {
            // A rule written in one row is enough. D lists DL while DL does not list D, yet the
            // pair is caught when the walk reaches D. A row naming its own code always matches
            // here.
            if (present[row[i]]) {
                return dfm_semantic_conflict(n->code, row[i]);
            }
        }
    }
    return 0;
}

// Drives the whole parse: leading separators, elements until the text is used up, then the checks
// that need the complete list. An empty text gives a model with no elements and still goes through
// the checks.
int
dfm_parse(xqenv* env, dfm_ctx* ctx, dfm* model)
{
    int rc =
        dfm_split_parse_low(env, ctx, model, &model->prefix, &model->prefix_fx, (char)model->radix);
    // FX found before the first element must be carried into the context, as dfm_elem_get looks
    // only there when it marks its nodes.
    if (rc == 0 && model->prefix_fx) {
        ctx->fx_on = 1;
    }
    while (rc == 0 && ctx->pos < ctx->len) {
        rc = dfm_elem_parse(env, ctx, model);
    }
    if (rc == 0 && is_to_date_kind(model->fun_type)) {
        rc = dfm_semantic_check(env, model);
        // The fast form is considered only after a model has passed the semantic check, in Oracle
        // mode, and only if no separator text precedes the first element.
        if (rc == 0 && model->comp_mode == CALC_MODE_ORACLE && model->prefix.seg_len == 0) {
            dfm_check_fast(model);
        }
    }
    if (rc != 0) {
        xqerr_stk_push(env, rc, "dfm_parse", XQ_SRC_TAG);
        return rc;
    }
    if (!dfm_to_date_check_format(env, model)) {
        return DFM_ERR_FORMAT;
    }
    return 0;
}

// Shared body of the parse entry points. Context, model and nodes all come from the caller's heap
// and no error path frees them, so their memory belongs to that heap. The out pointer is written
// only on success.
static int
parse_low(xqenv* env, const char* text, uint32_t len, mem_heap* heap, bool set_lang, uint32_t lang,
          uint32_t charset, int32_t prec, char radix, int16_t fun_type, uint8_t model_kind,
          dfm** out)
{
    // A null text is accepted when its length is 0 and then parses as an empty model. The length
    // limit is tested before the copy into the context's buffer.
    if (len > DFM_TEXT_MAX || (text == nullptr && len != 0) || heap == nullptr || out == nullptr) {
        return DFM_ERR_FORMAT;
    }
    dfm_ctx* ctx;
    int rc = dfm_ctx_create(env, heap, prec, fun_type, &ctx);
    if (rc != 0) {
        return rc;
    }
    if (len != 0) {
        memcpy(ctx->text, text, len);
    }
    ctx->text[len] = '\0';
    ctx->len = len;
    dfm* model;
    rc = dfm_create(env, heap, fun_type, model_kind, &model);
    if (rc != 0) {
        return rc;
    }
    // The caller's radix replaces the default before dfm_parse runs, because the separator parse
    // reads it from the model.
    model->radix = (uint8_t)radix;
    // Without a language from the caller, the model keeps the English and GB18030 defaults from
    // dfm_create.
    if (set_lang) {
        dfm_set_lang(model, lang, charset);
    }
    rc = dfm_parse(env, ctx, model);
    if (rc != 0) {
        return rc;
    }
    *out = model;
    return 0;
}

int
parse_date_fmt_with_len(xqenv* env, const char* text, uint32_t len, mem_heap* heap, int32_t prec,
                        char radix, int16_t fun_type, uint8_t model_kind, dfm** out)
{
    int rc = parse_low(env, text, len, heap, false, 0, 0, prec, radix, fun_type, model_kind, out);
    if (rc != 0) {
        xqerr_stk_push(env, rc, "parse_date_fmt_with_len", XQ_SRC_TAG);
    }
    return rc;
}

int
parse_date_fmt_lang_with_len(xqenv* env, const char* text, uint32_t len, mem_heap* heap,
                             uint32_t lang, uint32_t charset, int32_t prec, char radix,
                             uint32_t kinds, dfm** out)
{
    // One word carries two values: the low 16 bits are the function kind and the next 8 the model
    // kind, so 0x00020001 means function 1 and model kind 2.
    int rc = parse_low(env, text, len, heap, true, lang, charset, prec, radix,
                       (int16_t)(kinds & 0xffffu), (uint8_t)(kinds >> 16), out);
    if (rc != 0) {
        xqerr_stk_push(env, rc, "parse_date_fmt_lang_with_len", XQ_SRC_TAG);
    }
    return rc;
}

int
parse_date_fmt_prec_lang(xqenv* env, const char* text, mem_heap* heap, dfm** out, uint32_t lang,
                         uint32_t charset, int32_t prec, char radix, uint32_t kinds)
{
    // Looks one byte past the limit on purpose: an overlong text yields DFM_TEXT_MAX + 1 and is
    // refused by parse_low, where stopping at the limit would silently cut it short.
    size_t n = text == nullptr ? 0 : strnlen(text, DFM_TEXT_MAX + 1);
    return parse_date_fmt_lang_with_len(env, text, (uint32_t)n, heap, lang, charset, prec, radix,
                                        kinds, out);
}

int
parse_date_fmt(xqenv* env, const char* text, mem_heap* heap, int32_t dtype, int32_t prec_word,
               uint8_t model_kind, dfm** out)
{
    size_t n = text == nullptr ? 0 : strnlen(text, DFM_TEXT_MAX + 1);
    // The precision word serves twice: here its flag helps choose the function kind, and later its
    // low bits give the digit count for FF.
    int16_t fun = xqtime_get_fun_type_by_dtype(dtype, prec_word);
    return parse_date_fmt_with_len(env, text, (uint32_t)n, heap, prec_word, '.', fun, model_kind,
                                   out);
}

/* ---- output admissibility ---- */

uint16_t
dfm_result_get_ff_type(int16_t out_prec, const dfm_node* node)
{
    if (node->code != DFM_FF) {
        return node->code;
    }
    // The unsigned cast turns a negative count such as -1 into a large number, so a single upper
    // test covers it. A count of 3 gives code 14, FF3.
    uint16_t p = (uint16_t)out_prec;
    if (p == 0) {
        return DFM_FF0;
    }
    /* Neither the parse nor the owner gave a digit count: all nine digits. */
    if (p > 9) {
        return DFM_FF9;
    }
    return (uint16_t)(11 + p);
}

// Tells whether one element can be printed from a value of the given type. The zone test comes
// first because zone elements are not time elements, and the next test would refuse them for a
// time with zone.
int
dfm_to_char_check_node_format(const dfm_node* node, int32_t dtype, int32_t strict)
{
    uint16_t c = node->code;
    if (c == DFM_TZH || c == DFM_TZM) {
        return dtype == XQ_TYPE_TIME_TZ || dtype == XQ_TYPE_DATETIME_TZ ||
               dtype == XQ_TYPE_DATETIME2_TZ;
    }
    if ((dtype == XQ_TYPE_TIME || dtype == XQ_TYPE_TIME_TZ) && !dfm_type_is_time(c)) {
        return 0;
    }
    // In strict mode a date has no fraction to show, so the fractional elements are refused.
    if (strict && ((c >= DFM_FF1 && c <= DFM_FF9) || c == DFM_FF)) {
        return 0;
    }
    return 1;
}

int
dfm_to_char_check_format(xqenv* env, const dfm* model, const xqtime_info* info)
{
    (void)env;
    // Only output models are examined; for other kinds the answer is yes without looking at the
    // elements.
    if (model->fun_type != DFM_FUN_TO_CHAR && model->fun_type != DFM_FUN_MY_TO_CHAR) {
        return 1;
    }
    int32_t strict = 0;
    if (info->comp_mode == CALC_MODE_ORACLE) {
        // Strictness applies only to DATE values in Oracle mode with ora_date_fmt set. In the
        // other modes an SQL model is accepted unchecked.
        strict = (info->dtype == XQ_TYPE_DATE && info->ora_date_fmt == 1) ? 1 : 0;
    } else if (model->model_kind == DFM_MODEL_SQL) {
        return 1;
    }
    for (const dfm_node* n = model->first; n != nullptr; n = n->next) {
        if (!dfm_to_char_check_node_format(n, info->dtype, strict)) {
            return 0;
        }
    }
    return 1;
}

/* ---- to_date defaults ---- */

uint32_t
xqtime_dfm_calc_sec_of_day(const dfm_date_fields* f)
{
    return f->hour * 3600u + f->minute * 60u + f->second;
}

// Takes 3723 apart as hour 1, then 123 left over giving minute 2, and second 3. The hour is not
// wrapped, so 86400 gives 24.
void
xqtime_dfm_calc_time_by_sec_of_day(uint32_t sec, uint32_t* hour, uint32_t* minute, uint32_t* second)
{
    *hour = sec / 3600u;
    *minute = sec % 3600u / 60u;
    *second = sec % 60u;
}

// Fills the fields with the values that stand for whatever a model leaves out: year and month from
// a fixed base date in MSSQL and PG modes, from the current time otherwise, always with day 1 and
// time zero.
int
xqtime_dfm_default(xqenv* env, dfm_date_fields* f, const xqtime_info* info)
{
    int32_t mode = info->comp_mode;
    xqtime base;
    if (mode == CALC_MODE_MSSQL || mode == CALC_MODE_PG) {
        xqtime_fill_default_19000101(&base);
    } else {
        base = xqtime_now(env, 6);
    }
    memset(f, 0, sizeof *f);
    f->year = xqtime_get_year(&base);
    f->month = (uint32_t)xqtime_get_month(&base);
    f->day = 1;
    f->tz_sign = 2;
    xqtime d;
    // A real date value is built for the first of that month because weekday and day of year are
    // computed from an encoded date, not from the fields.
    int rc = xqtime_encode_by_comp_mode(mode, &d, f->year, (int32_t)f->month, 1, 0, 0, 0, 0,
                                        XQTIME_NO_ZONE);
    if (rc != 0) {
        return rc;
    }
    f->day_of_week = (uint32_t)xqtime_day_of_week_by_comp_mode(mode, &d) + 1;
    f->day_of_year = (uint32_t)xqtime_day_of_year_by_comp_mode(mode, &d);
    // Hour, minute and second are still zero from the memset, so this comes out as 0; the call
    // keeps the field tied to the same formula.
    f->sec_of_day = xqtime_dfm_calc_sec_of_day(f);
    return 0;
}

// Scales the fraction digits read to nine places, cutting those beyond what the element allows.
// Value 123456 with 6 digits under FF3 loses three digits to become 123, then is multiplied by ten
// six times to 123000000. Digits are cut, not rounded.
int
xqtime_fractional_seconds(int32_t value, int32_t digits_read, uint16_t kind, int32_t* out)
{
    *out = 0;
    if (value == 0 || kind == DFM_STAR) {
        return 0;
    }
    // FF1 to FF9 limit the digits kept, code 14 giving 3; any other kind keeps up to nine.
    int32_t n = (kind >= DFM_FF1 && kind <= DFM_FF9) ? kind - 11 : 9;
    if (digits_read > 9) {
        digits_read = 9;
    }
    int64_t v = value;
    int32_t cut = 0;
    // Counts by digits read, not by the size of the value, so leading zeros keep their place:
    // "007" arrives as 7 with 3 digits and ends as 7000000.
    while (digits_read - cut > n) {
        v /= 10;
        cut++;
    }
    if (v == 0) {
        return 0;
    }
    // Puts back the places that were cut and adds those never read, so the result is always in
    // units of the ninth decimal.
    for (int32_t i = 0; i < cut + (9 - digits_read); i++) {
        v *= 10;
    }
    *out = (int32_t)v;
    return 0;
}

}  // extern "C"
