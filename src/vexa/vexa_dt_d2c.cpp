// Server text and date-time values into the application's DATE, TIME and
// TIMESTAMP structures, one value at a time and column-wise.
#include <string.h>

#include "xq/dfm.h"
#include "vexa_dt_cvt_int.h"
#include "xq/xqtime.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// A non-negative parser result that still means failure. text_parse has to name it because its
// other test, rc < 0, would let 109 through as success.
constexpr int32_t kParseEmpty = 109;

// Target structure of a conversion. struct_size tests for kTs while parse_type, slot_of and
// put_struct fall through to the timestamp case, so an enumerator added here would be sized as 6
// bytes yet written as 16.
enum class Want { kDate, kTime, kTs };

// Must equal the size of what put_struct copies: three 16-bit fields make 6, six 16-bit fields and
// a 32-bit fraction make 16.
int32_t
struct_size(Want w)
{
    return w == Want::kTs ? 16 : 6;
}

int32_t
parse_type(Want w)
{
    return w == Want::kDate ? 14 : w == Want::kTime ? 15 : 16;
}

int32_t
slot_of(Want w)
{
    return w == Want::kDate   ? VEXA_ZONE_DATE
           : w == Want::kTime ? VEXA_ZONE_TIME
                              : VEXA_ZONE_TIMESTAMP;
}

// Fills a local structure and copies it out bytewise, so dst needs no particular alignment. With a
// null dst nothing is stored, and callers still check the value and report its length. A time
// target drops the fraction.
void
put_struct(Want w, const xqtime& v, void* dst)
{
    if (dst == nullptr) {
        return;
    }
    if (w == Want::kDate) {
        vexa_date_struct d{static_cast<int16_t>(xqtime_get_year(&v)),
                           static_cast<uint16_t>(xqtime_get_month(&v)),
                           static_cast<uint16_t>(xqtime_get_day(&v))};
        memcpy(dst, &d, sizeof(d));
    } else if (w == Want::kTime) {
        vexa_time_struct t{static_cast<uint16_t>(xqtime_get_hour(&v)),
                           static_cast<uint16_t>(xqtime_get_min(&v)),
                           static_cast<uint16_t>(xqtime_get_sec(&v))};
        memcpy(dst, &t, sizeof(t));
    } else {
        vexa_timestamp_struct ts;
        vexa_ddt_set_cdt_val(&v, &ts);
        memcpy(dst, &ts, sizeof(ts));
    }
}

// Parse-info record and format of one pass; the column-wise members make it once.
struct TextParse {
    xqtime_info info;
    // Null when no format is set, which sends text_parse to the default parser. Otherwise it
    // points into the vexa_zone_info, which must outlive this record.
    const dfm* fmt;
};

// Holds the work that is the same for a whole pass, so column_text runs it once ahead of its loop.
// The callers differ in code_page: single_text passes local_code, column_text svr_code.
TextParse
text_parse_prepare(Want w, vexa_zone_info* ctx, int32_t code_page)
{
    TextParse p;
    xqtime_info_set(vexa_mdl_get_env(), &p.info, parse_type(w));
    xqtime_info_adjust_comp_mode(&p.info, ctx->svr_comp_mode);
    p.fmt = nullptr;
    vexa_zone_fmt* f = &ctx->fmts[slot_of(w)];
    if (f->present == 1) {
        vexa_set_dfm_info(&f->fmt, ctx->code.dt_lang, code_page, -1, ctx->num_chars[0]);
        p.fmt = &f->fmt;
    }
    return p;
}

// Parses one text into out and reduces the parser's result to two codes. work must hold
// VEXA_DT_WORK_BUF bytes and is overwritten on each call, so column_text can reuse one buffer. A
// negative len counts as empty.
int32_t
text_parse(const TextParse& p, const char* text, int32_t len, char* work, xqtime* out)
{
    // The work buffer keeps its terminator: a longer text is cut.
    uint32_t n = len < 0 ? 0u : static_cast<uint32_t>(len);
    if (n > VEXA_DT_WORK_BUF - 1) {
        n = VEXA_DT_WORK_BUF - 1;
    }
    // memcpy must not get a null pointer even for zero bytes, so empty text skips it and work
    // becomes an empty string.
    if (n > 0) {
        memcpy(work, text, n);
    }
    work[n] = '\0';
    xqenv* env = vexa_mdl_get_env();
    memset(out, 0, sizeof(*out));
    // The parsers take a writable info pointer. Working on a copy keeps p as prepared, so one row
    // cannot alter how the next is read.
    xqtime_info info = p.info;
    int rc;
    if (p.fmt != nullptr) {
        rc = char_to_date_simple_with_alen(env, work, n, p.fmt, &info, out);
    } else {
        int32_t prec = 0;
        rc = xqtime_from_char_ex2_with_info(env, work, n, &info, out, &prec);
    }
    // Other positive codes count as success: rc 3 passes, while -1 and 109 become
    // VEXA_DT_BAD_DATE_STR.
    return rc < 0 || rc == kParseEmpty ? VEXA_DT_BAD_DATE_STR : VEXA_W_SUCCESS;
}

// Body of the single-value text members. A parse failure returns before put_struct, leaving dst
// and the three length outputs untouched. On success the whole src_len is reported as consumed,
// even if text_parse cut the text to its buffer.
int32_t
single_text(Want w, const void* src, int32_t src_len, void* dst, vexa_zone_info* ctx,
            int32_t* consumed, int64_t* written, int64_t* full_len)
{
    TextParse p = text_parse_prepare(w, ctx, ctx->code.local_code);
    char work[VEXA_DT_WORK_BUF];
    xqtime v;
    if (text_parse(p, static_cast<const char*>(src), src_len, work, &v) != VEXA_W_SUCCESS) {
        return VEXA_DT_BAD_DATE_STR;
    }
    put_struct(w, v, dst);
    *consumed = src_len;
    *written = struct_size(w);
    *full_len = struct_size(w);
    return VEXA_W_SUCCESS;
}

bool
is_ltz(const vexa_type_desc* type)
{
    return (type->dtype == 16 || type->dtype == 26) &&
           (static_cast<uint32_t>(type->scale) & XQTIME_PREC_LTZ) != 0;
}

// Body of the single-value date-time members. shift says whether a local-time-zone value is to be
// moved into the session's zone; members passing false request no move. Failures return before dst
// or the length outputs are touched.
int32_t
single_value(Want w, bool shift, const void* src, int32_t src_len, const vexa_type_desc* type,
             void* dst, vexa_zone_info* ctx, int32_t* consumed, int64_t* written, int64_t* full_len)
{
    int32_t need = xqtime_rec_len(type->dtype);
    if (src == nullptr || need <= 0 || src_len < need) {
        return VEXA_DT_CONVERT;
    }
    bool ltz = shift && is_ltz(type);
    if (w == Want::kTs && !ltz &&
        (type->dtype == XQ_TYPE_DATETIME || type->dtype == XQ_TYPE_DATETIME2)) {
        // A timestamp that stays in its zone: the record's fields go straight into
        // the structure, with no date-time value between (every fetched row pays it).
        if (dst != nullptr) {
            // Decoded in the order year, month, day, hour, minute, second, fraction, which the
            // initializer below relies on.
            int32_t f[7];
            xqdt_decode_fields(static_cast<const uint8_t*>(src),
                               type->dtype == XQ_TYPE_DATETIME2 ? 1 : 0, f);
            const vexa_timestamp_struct ts{static_cast<int16_t>(f[0]),  static_cast<uint16_t>(f[1]),
                                           static_cast<uint16_t>(f[2]), static_cast<uint16_t>(f[3]),
                                           static_cast<uint16_t>(f[4]), static_cast<uint16_t>(f[5]),
                                           static_cast<uint32_t>(f[6])};
            memcpy(dst, &ts, sizeof(ts));
        }
        *consumed = src_len;
        *written = struct_size(w);
        *full_len = struct_size(w);
        return VEXA_W_SUCCESS;
    }
    int st = 0;
    // Distance between the two zones in minutes, passed on for local-time-zone values only: tz 480
    // and tz2 60 give 420.
    int16_t diff = static_cast<int16_t>(ctx->tz - ctx->tz2);
    xqtime v = xqtime_from_rec4(vexa_mdl_get_env(), static_cast<const uint8_t*>(src), type->dtype,
                                ltz ? 1 : 0, ltz ? diff : 0, &st);
    if (st < 0) {
        return VEXA_DT_CONVERT;
    }
    put_struct(w, v, dst);
    *consumed = src_len;
    *written = struct_size(w);
    *full_len = struct_size(w);
    return VEXA_W_SUCCESS;
}

// Reports one converted row. The loops skip it for invalid or failed rows, whose consumed and
// written entries therefore keep their old contents.
void
row_done(Want w, uint32_t i, int32_t cons, int32_t* consumed, int64_t* written,
         const vexa_fill_info* fill)
{
    int32_t n = struct_size(w);
    vexa_set_ind_oct_len_ex(n, n, fill->ind, fill->oct_len, fill->written, i);
    if (consumed != nullptr) {
        consumed[i] = cons;
    }
    if (written != nullptr) {
        written[i] = n;
    }
}

// Output address of row i, counted from the start of the application's array whatever first is:
// with elem_size 16, row 3 lies 48 bytes in. Null data stays null, which put_struct recognises.
void*
row_dst(const vexa_fill_info* fill, uint32_t i)
{
    return fill->data == nullptr ? nullptr : static_cast<char*>(fill->data) + fill->elem_size * i;
}

// Converts count cells from logical row first on. A bad cell is recorded in err under its output
// index i and the loop goes on, so the result is success even when rows failed; callers have to
// look at err.
int32_t
column_text(Want w, const bdta3_col* col, uint32_t first, uint32_t count, vexa_zone_info* ctx,
            int32_t* consumed, int64_t* written, const vexa_fill_info* fill, vexa_row_err_info* err)
{
    TextParse p = text_parse_prepare(w, ctx, ctx->code.svr_code);
    char work[VEXA_DT_WORK_BUF];
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    const int32_t cons = w == Want::kDate ? 3 : w == Want::kTime ? 5 : 8;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        bdta3_colstr cs;
        // r is a logical row that vexa_d2c_phys_row turns into the index of the stored cell. With
        // first 10, output row 3 reads logical row 13.
        memcpy(&cs, base + static_cast<size_t>(vexa_d2c_phys_row(col, r)) * BDTA3_STR_CELL,
               sizeof(cs));
        xqtime v;
        if (text_parse(p, cs.data, cs.len, work, &v) != VEXA_W_SUCCESS) {
            vexa_set_err_info_code(err, VEXA_DT_BAD_DATE_STR, i);
            continue;
        }
        put_struct(w, v, row_dst(fill, i));
        row_done(w, i, cons, consumed, written, fill);
    }
    return VEXA_W_SUCCESS;
}

// Date-time cells are xqtime values already; a local-time-zone column is moved
// into the session's zone as the single-value members do.
int32_t
column_value(Want w, const bdta3_col* col, uint32_t first, uint32_t count,
             const vexa_type_desc* type, vexa_zone_info* ctx, int32_t* consumed, int64_t* written,
             const vexa_fill_info* fill, vexa_row_err_info* err, int32_t cons)
{
    // A stride below the structure size would make neighbouring rows overlap. It is refused before
    // the first row, so nothing is written, and the test applies even when fill->data is null.
    if (fill->elem_size < struct_size(w)) {
        return VEXA_DT_BUF_NOT_ENOUGH;
    }
    bool ltz = is_ltz(type);
    int64_t diff = static_cast<int64_t>(ctx->tz) - ctx->tz2;
    const auto* base = static_cast<const uint8_t*>(col->data->values);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t r = first + i;
        if (!vexa_check_data_valid(col, r, err, fill->ind, i)) {
            continue;
        }
        xqtime v;
        memcpy(&v, base + static_cast<size_t>(vexa_d2c_phys_row(col, r)) * XQTIME_SIZE, sizeof(v));
        // The add works in place and is skipped when the zones agree. With tz 480 and tz2 60 the
        // value moves 420 minutes forward, which can change the date as well, so it has to come
        // before put_struct. A failed add marks the row and leaves its slot unwritten.
        if (ltz && diff != 0 &&
            xqtime_add_by_fmt(vexa_mdl_get_env(), &v, XQTIME_UNIT_MINUTE, diff, &v) != 0) {
            vexa_set_err_info_code(err, VEXA_DT_CONVERT, i);
            continue;
        }
        put_struct(w, v, row_dst(fill, i));
        row_done(w, i, cons, consumed, written, fill);
    }
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

// Also serves put_struct for timestamp targets. The decoded zone is dropped, as the value's fields
// are stored without it, and the fraction is passed on unscaled. Both pointers must be valid.
void
vexa_ddt_set_cdt_val(const xqtime* v, vexa_timestamp_struct* ts)
{
    int32_t y, mo, d, h, mi, s, frac, zone;
    xqtime_decode(v, &y, &mo, &d, &h, &mi, &s, &frac, &zone);
    ts->year = static_cast<int16_t>(y);
    ts->month = static_cast<uint16_t>(mo);
    ts->day = static_cast<uint16_t>(d);
    ts->hour = static_cast<uint16_t>(h);
    ts->minute = static_cast<uint16_t>(mi);
    ts->second = static_cast<uint16_t>(s);
    ts->fraction = static_cast<uint32_t>(frac);
}

// The unused parameters come with the shared signature; the size written follows from the target
// kind alone.
#define VEXA_DT_D2C_TEXT(name, want)                                                               \
    VEXA_D2C_DECL(name)                                                                            \
    {                                                                                              \
        (void)type;                                                                                \
        (void)dst_size;                                                                            \
        return single_text(want, src, src_len, dst, ctx, consumed, written, full_len);             \
    }
VEXA_DT_D2C_TEXT(vexa_dchr2cdate, Want::kDate)
VEXA_DT_D2C_TEXT(vexa_dchr2ctm, Want::kTime)
VEXA_DT_D2C_TEXT(vexa_dchr2ctmsp, Want::kTs)
#undef VEXA_DT_D2C_TEXT

#define VEXA_DT_D2C_VALUE(name, want, shift)                                                       \
    VEXA_D2C_DECL(name)                                                                            \
    {                                                                                              \
        (void)dst_size;                                                                            \
        return single_value(want, shift, src, src_len, type, dst, ctx, consumed, written,          \
                            full_len);                                                             \
    }
VEXA_DT_D2C_VALUE(vexa_ddate2cdate, Want::kDate, false)
VEXA_DT_D2C_VALUE(vexa_ddt2cdate, Want::kDate, true)
VEXA_DT_D2C_VALUE(vexa_dtm2ctm, Want::kTime, false)
VEXA_DT_D2C_VALUE(vexa_ddt2ctm, Want::kTime, true)
VEXA_DT_D2C_VALUE(vexa_ddt2ctmsp, Want::kTs, true)
VEXA_DT_D2C_VALUE(vexa_dtstz2ctmsp, Want::kTs, false)
#undef VEXA_DT_D2C_VALUE

#define VEXA_DT_D2C_TEXT_EX(name, want)                                                            \
    VEXA_D2C_EX_DECL(name)                                                                         \
    {                                                                                              \
        (void)type;                                                                                \
        return column_text(want, col, first, count, ctx, consumed, written, fill, err);            \
    }
VEXA_DT_D2C_TEXT_EX(vexa_dchr2cdate_ex, Want::kDate)
VEXA_DT_D2C_TEXT_EX(vexa_dchr2ctm_ex, Want::kTime)
VEXA_DT_D2C_TEXT_EX(vexa_dchr2ctmsp_ex, Want::kTs)
#undef VEXA_DT_D2C_TEXT_EX

VEXA_D2C_EX_DECL(vexa_ddate2cdate_ex)
{
    return column_value(Want::kDate, col, first, count, type, ctx, consumed, written, fill, err,
                        type->prec);
}

VEXA_D2C_EX_DECL(vexa_dtm2ctm_ex)
{
    return column_value(Want::kTime, col, first, count, type, ctx, consumed, written, fill, err,
                        type->prec);
}

VEXA_D2C_EX_DECL(vexa_ddt2cdt_ex)
{
    // Reports a constant 9 as consumed, where the date and time column members report type->prec.
    return column_value(Want::kTs, col, first, count, type, ctx, consumed, written, fill, err, 9);
}

}  // extern "C"
