/* Batch data blocks: diagnostic text of a row, a whole block and a data operand. */
#include <stdio.h>
#include <string.h>

#include "xq/bdta3.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Turns the cells of a batch block, or a single data operand, into diagnostic text, choosing the
// format from the numeric type code. The row form builds each cell in a work buffer with cell_text
// and joins the pieces through Line, which cuts at the caller's capacity; the block and operand
// forms write to a stream as they go. Types with no direct printf format end in value_text, which
// all three share. The type tests run in a fixed order with not_shown first, so value_text sees
// only the decimal, interval, row id and time codes.
constexpr uint32_t kWork = 8192; /* working text of one cell */
constexpr int32_t kShortText = 48; /* longest string a row line shows */
constexpr uint32_t kDecLimit = 100; /* decimal text limit */

/* Kinds a line does not show. */
inline bool
not_shown(int32_t type)
{
    // Codes outside 0 to 28 are caught here too, so every code that gets past this test has a
    // branch in the printers, either a direct format or value_text.
    return type == 4 || type == 12 || type == 19 || type > 28 || type < 0;
}

inline bool
is_text_type(int32_t type)
{
    return type == 0 || type == 1 || type == 2 || type == 17 || type == 18;
}

inline bool
is_int_type(int32_t type)
{
    return type == 3 || type == 5 || type == 6 || type == 7 || type == 13;
}

inline bool
is_time_type(int32_t type)
{
    return type == 14 || type == 15 || type == 16 || type == 22 || type == 23 || type == 26 ||
           type == 27;
}

inline bool
is_dec_type(int32_t type)
{
    return type == 9 || type == 24 || type == 25;
}

/* The value texts that every printer shares: decimals, intervals, row ids and
 * date-times, into buf of kWork bytes. */
void
value_text(xqenv* env, int32_t type, const void* cell, char* buf)
{
    // A code that matches no branch below still leaves a terminated, empty string for the caller's
    // %s.
    buf[0] = '\0';
    if (is_dec_type(type)) {
        uint32_t len = 0;
        // On a nonzero result whatever was written is dropped, so the cell prints as empty rather
        // than as part of a number.
        if (xdec_to_char((const xdec*)cell, buf, kDecLimit, &len) != 0) {
            buf[0] = '\0';
        }
    } else if (type == 20) {
        ivym v;
        // The cell arrives as an untyped address; copying it to a local means the code does not
        // depend on its alignment.
        memcpy(&v, cell, sizeof v);
        xq_interval_ym_to_char(&v, buf, 0);
    } else if (type == 21) {
        ivdt v;
        memcpy(&v, cell, sizeof v);
        xq_interval_dt_to_char(&v, buf, 0);
    } else if (type == 28) {
        xqrd rd;
        memcpy(&rd, cell, sizeof rd);
        char text[100];
        // The text is not taken to be terminated: only a result of exactly XQRD_TEXT_LEN is
        // accepted, and the precision holds the copy to that count.
        if (xqrd_base64_from_xqrd(&rd, text, sizeof text) == XQRD_TEXT_LEN) {
            snprintf(buf, kWork, "%.*s", (int)XQRD_TEXT_LEN, text);
        } else {
            snprintf(buf, kWork, "ROWID data error");
        }
    } else if (is_time_type(type)) {
        xqtime v;
        memcpy(&v, cell, sizeof v);
        // env is null when the call comes from bdta3_print_ex or dop_data_print; only the row form
        // passes the one it was given.
        xqtime_to_char(env, &v, type, -1, buf);
    }
}

/* Appends to a bounded line; what does not fit is cut. */
struct Line {
    char* buf;
    uint32_t cap;
    // Text bytes so far, without the terminator; it stays at or below cap - 1, so buf[len] can
    // take the terminator.
    uint32_t len;
    void add(const char* text)
    {
        size_t n = strlen(text);
        // This test keeps the unsigned subtraction below from wrapping. With cap 10, a len of 9 is
        // full and the text is dropped, while a len of 7 still takes 2 bytes.
        if (len + 1 >= cap) {
            return;
        }
        size_t fit = cap - 1 - len;
        if (n > fit) {
            n = fit;
        }
        memcpy(buf + len, text, n);
        len += (uint32_t)n;
        buf[len] = '\0';
    }
};

void
cell_text(xqenv* env, const bdta3_col* col, int32_t type, uint32_t row, char* work)
{
    // A column without data or without its function table shows as "-", which keeps it apart from
    // a cell that is NULL.
    if (col->data == nullptr || col->data->funs == nullptr) {
        snprintf(work, kWork, "-");
        return;
    }
    const void* cell = col->data->funs->cell_ptr(col, row);
    if (cell == nullptr) {
        snprintf(work, kWork, "NULL");
        return;
    }
    // The null test has already run, so a NULL cell of a kind that is not shown still reads NULL
    // and not "-".
    if (not_shown(type)) {
        snprintf(work, kWork, "-");
    } else if (is_text_type(type)) {
        const bdta3_colstr* s = (const bdta3_colstr*)cell;
        // A string of 48 bytes is printed whole and one of 49 is replaced by the fixed text; it is
        // not cut.
        if (s->len > kShortText) {
            snprintf(work, kWork, "too long to show");
        } else {
            snprintf(work, kWork, "%.*s", s->len > 0 ? (int)s->len : 0,
                     s->data != nullptr ? s->data : "");
        }
    } else if (is_int_type(type)) {
        int32_t v;
        // Each code that is_int_type accepts is read as 4 stored bytes, so a code of another width
        // must not be added to that test.
        memcpy(&v, cell, 4);
        snprintf(work, kWork, "%d", v);
    } else if (type == 8) {
        int64_t v;
        memcpy(&v, cell, 8);
        snprintf(work, kWork, "%lld", (long long)v);
    } else if (type == 10) {
        float v;
        memcpy(&v, cell, 4);
        snprintf(work, kWork, "%f", (double)v);
    } else if (type == 11) {
        double v;
        memcpy(&v, cell, 8);
        snprintf(work, kWork, "%f", v);
    } else {
        value_text(env, type, cell, work);
    }
}

}  // namespace

void
bdta3_print_single_row_low(xqenv* env, char* buf, uint32_t cap, const bdta3* b, uint32_t row)
{
    // With no capacity there is no room even for the terminator, so buf stays untouched.
    if (cap == 0) {
        return;
    }
    buf[0] = '\0';
    Line line{buf, cap, 0};
    char work[kWork];
    for (uint16_t c = 0; c < b->n_cols; c++) {
        cell_text(env, &b->cols[c], b->types[c], row, work);
        line.add(work);
        if (c + 1 < b->n_cols) {
            line.add("|");
        }
    }
    // The line break goes through the same bounded add, so a row that fills the buffer ends
    // without one.
    line.add("\n");
}

void
bdta3_print_single_row(xqenv* env, char* buf, const bdta3* b, uint32_t row)
{
    // No size is passed, so buf must have room for BDTA3_ROW_TEXT_MAX bytes.
    bdta3_print_single_row_low(env, buf, BDTA3_ROW_TEXT_MAX, b, row);
}

void
bdta3_print_ex(FILE* stream, const bdta3* b, uint32_t first)
{
    aq_fprintf_inner(stream, "rows: %d, cols: %d\n", (int)b->n_rows, (int)b->n_cols);
    char work[kWork];
    for (uint32_t r = 0; r < b->n_rows; r++) {
        // first shifts only the printed number: with first 100, row 0 is labelled 100 but its
        // cells are still fetched with r.
        aq_fprintf_inner(stream, "%3d  ", (int)(first + r));
        for (uint16_t c = 0; c < b->n_cols; c++) {
            const bdta3_col* col = &b->cols[c];
            int32_t type = b->types[c];
            const void* cell = col->data != nullptr && col->data->funs != nullptr
                                   ? col->data->funs->cell_ptr(col, r)
                                   : nullptr;
            // A null cell has two causes. Here the column was asked and the cell is NULL; a column
            // without data was not asked and falls to the "-" below.
            if (cell == nullptr && col->data != nullptr && col->data->funs != nullptr) {
                aq_fprintf_inner(stream, "NULL\t");
                continue;
            }
            if (cell == nullptr || not_shown(type)) {
                aq_fprintf_inner(stream, "-\t");
            } else if (is_text_type(type)) {
                const bdta3_colstr* s = (const bdta3_colstr*)cell;
                // The string goes straight to the stream, so neither kShortText nor kWork limits
                // it.
                aq_fprintf_inner(stream, "%.*s\t", s->len > 0 ? (int)s->len : 0,
                                 s->data != nullptr ? s->data : "");
            } else if (is_int_type(type)) {
                int32_t v;
                memcpy(&v, cell, 4);
                aq_fprintf_inner(stream, "%d\t", v);
            } else if (type == 8) {
                int64_t v;
                memcpy(&v, cell, 8);
                aq_fprintf_inner(stream, "%lld\t", (long long)v);
            } else if (type == 10) {
                float v;
                memcpy(&v, cell, 4);
                aq_fprintf_inner(stream, "%f\t", (double)v);
            } else if (type == 11) {
                double v;
                memcpy(&v, cell, 8);
                // The row form prints this type with plain %f, so the texts differ: 0.5 is
                // 0.500000 there, and here has 52 decimals, padded on the left to 63 characters.
                aq_fprintf_inner(stream, "%63.52lf\t", v);
            } else {
                value_text(nullptr, type, cell, work);
                aq_fprintf_inner(stream, "%s\t", work);
            }
        }
        aq_fprintf_inner(stream, "\n");
    }
}

void
bdta3_print(FILE* stream, const bdta3* b)
{
    bdta3_print_ex(stream, b, 0);
}

void
dop_data_print(FILE* stream, uint16_t type, const dop_data* v)
{
    int32_t t = type;
    if (not_shown(t)) {
        aq_fprintf_inner(stream, "-");
    } else if (is_text_type(t)) {
        const char* data = v->s.data != nullptr ? v->s.data : v->s.buf;
        aq_fprintf_inner(stream, "%.*s", (int)v->s.len, data);
    } else if (is_int_type(t)) {
        aq_fprintf_inner(stream, "%d", v->i.value);
    } else if (t == 8) {
        aq_fprintf_inner(stream, "%lld", (long long)v->l.value);
    } else if (t == 10) {
        aq_fprintf_inner(stream, "%f", (double)v->f.value);
    } else if (t == 11) {
        aq_fprintf_inner(stream, "%63.52lf", v->d.value);
    } else {
        char work[kWork];
        // value_text wants the address of the bare value, as in a block cell. The last arm takes
        // the time codes, the only ones left after the tests above.
        const void* cell = is_dec_type(t) ? (const void*)&v->dec.value
                           : t == 20      ? (const void*)&v->ym.value
                           : t == 21      ? (const void*)&v->ds.value
                           : t == 28      ? (const void*)&v->rd.value
                                          : (const void*)&v->dt.value;
        value_text(nullptr, t, cell, work);
        aq_fprintf_inner(stream, "%s", work);
    }
    // The blank follows the "-" of a kind not shown as well, so operands printed in a row stay
    // apart.
    aq_fprintf_inner(stream, " ");
}
