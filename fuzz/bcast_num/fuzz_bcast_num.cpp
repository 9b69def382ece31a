// Decimal and floating columns printed as text: every text the casts write reads
// back as the value rounded the way the cast promises.
//   first byte even: decimals built from the input's digits, with a random format
//   word and target length; the text must read back as the value rounded to the
//   format's scale (or exactly, for the format (0, 0)).
//   first byte odd: doubles and floats from raw bytes; the text must read back as
//   the value rounded to 16 (double) or 8 (float) significant digits.
//   first byte 0xF8 and above: the decimal text parser of the floating-to-decimal
//   routines over any bytes with a random precision and scale; a plain decimal text
//   must give its value truncated at the scale, or the overflow code.
//   first byte 0xF0 to 0xF7: floating values of any bit pattern into the integer
//   columns, checked against rounding in long double.
#include <math.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../byte_reader.h"
#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xdec.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

bdta3_col*
column(xqenv* env, rt_memobj* m, uint16_t type, uint32_t rows)
{
    bdta3* b = bdta3_create_with_col_data_ex(env, m, 1, &type, rows, __FILE__, __LINE__);
    return b != nullptr ? &b->cols[0] : nullptr;
}

// Copies the stored bytes only. Blanks that a cell merely counts are not part of the result.
std::string
cell_text(const bdta3_col* c, uint32_t r)
{
    const bdta3_colstr* s = (const bdta3_colstr*)c->data->values + r;
    return std::string(s->data, (size_t)s->len);
}

// Each row's text is parsed into vals, cast to text and parsed again, so the comparison is between
// decimals and does not depend on how the cast lays out its digits.
void
decimals(xqenv* env, rt_memobj* m, FuzzReader& in)
{
    const int rows = 4;
    bdta3_col* src = column(env, m, 9, rows);
    bdta3_col* dst = column(env, m, 2, rows);
    if (src == nullptr || dst == nullptr) {
        return;
    }
    src->all_not_null = 1;
    xdec vals[rows];
    for (int r = 0; r < rows; r++) {
        std::string t = in.byte() % 2 ? "-" : "";
        int nd = 1 + in.byte() % 38;
        // A point position of 0 or nd leaves the number without a point. With nd 4 and position 2
        // the text has the form 12.34.
        int point = in.byte() % (nd + 1);
        for (int k = 0; k < nd; k++) {
            if (k == point && k != 0) {
                t += '.';
            }
            t += (char)('0' + in.byte() % 10);
        }
        check(xdec_from_char(&vals[r], t.data(), (uint32_t)t.size()) >= 0);
        ((xdec*)src->data->values)[r] = vals[r];
        src->data->states[r] = 1;
    }
    uint8_t p = in.byte() % 39;
    uint8_t s = in.byte() % 3 == 0 ? 129 : (uint8_t)(in.byte() % 39);
    uint16_t len = in.byte();
    bool expl = in.byte() % 2 != 0;
    // The word packs precision, scale and length from the top down: 10, 2 and 20 give 0x0A020014.
    int32_t word = (int32_t)((uint32_t)p << 24 | (uint32_t)s << 16 | len);
    int32_t errs[rows] = {};
    int32_t rc = (expl ? bcast_dec_to_varchar_explicit
                       : bcast_dec_to_varchar)(env, m, src, word, dst, rows, errs, nullptr);
    check(rc <= 0);
    // Scale 129 and the pair (0, 0) both ask for the unrounded value, so no rounding is applied to
    // the expected decimal.
    bool plain_format = s == 129 || (p == 0 && s == 0);
    for (int r = 0; r < rows; r++) {
        // A failing row is acceptable, for instance when the text does not fit, but it must be
        // NULL.
        if (errs[r] != 0) {
            check(dst->data->states[r] == 0);
            continue;
        }
        std::string t = cell_text(dst, r);
        check(len == 0 || t.size() <= len);
        xdec back;
        // Reading back must return exactly 0. The first parse of the random digits also accepted
        // positive codes.
        check(xdec_from_char(&back, t.data(), (uint32_t)t.size()) == 0);
        if (expl) {
            continue; /* fitted: rounded to whatever fits the length */
        }
        xdec want = vals[r];
        if (!plain_format) {
            // The expected value is rounded by the library's own format routine, so a row the cast
            // accepted must be accepted there too.
            check(xdec_format(env, &want, p, s) == 0);
        }
        check(xdec_cmp(&want, &back) == 0);
    }
}

void
floating(xqenv* env, rt_memobj* m, FuzzReader& in)
{
    const int rows = 2;
    bdta3_col* ds = column(env, m, 11, rows);
    bdta3_col* fs = column(env, m, 10, rows);
    bdta3_col* dt = column(env, m, 2, rows);
    bdta3_col* ft = column(env, m, 2, rows);
    if (ds == nullptr || fs == nullptr || dt == nullptr || ft == nullptr) {
        return;
    }
    int32_t float_mode = in.byte() % 2;
    // Changes process-wide settings that the two casts below read. The entry function puts the
    // earlier ones back.
    bcast_dll_var_init(0, 0, float_mode, 1);
    double d[rows];
    float f[rows];
    for (int r = 0; r < rows; r++) {
        uint64_t bits = 0;
        for (int k = 0; k < 8; k++) {
            bits = bits << 8 | in.byte();
        }
        memcpy(&d[r], &bits, 8);
        // The float takes the low 32 bits of the same pattern, so one draw of 8 bytes supplies
        // both columns.
        uint32_t fb = (uint32_t)bits;
        memcpy(&f[r], &fb, 4);
        ((double*)ds->data->values)[r] = d[r];
        ((float*)fs->data->values)[r] = f[r];
        ds->data->states[r] = fs->data->states[r] = 1;
    }
    ds->all_not_null = fs->all_not_null = 1;
    int32_t de[rows] = {}, fe[rows] = {};
    // The return codes are dropped, and the rows are judged by their own codes in de and fe.
    bcast_double_to_varchar(env, m, ds, 0, dt, rows, de, nullptr);
    bcast_float_to_varchar(env, m, fs, 0, ft, rows, fe, nullptr);
    for (int r = 0; r < rows; r++) {
        for (int which = 0; which < 2; which++) {
            double v = which == 0 ? d[r] : (double)f[r];
            int32_t e = which == 0 ? de[r] : fe[r];
            const bdta3_col* t = which == 0 ? dt : ft;
            if (isinf(v)) {
                // Under float_mode 0 an infinity must fail with -6102, and under float_mode 1 it
                // must be written as Inf or -Inf.
                check(float_mode == 0 ? e == -6102 : cell_text(t, r) == (v > 0 ? "Inf" : "-Inf"));
                continue;
            }
            check(e == 0);
            std::string text = cell_text(t, r);
            if (isnan(v)) {
                // NaN is no error in either mode, and only its spelling differs.
                check(text == (float_mode == 0 ? "nan" : "Nan"));
                continue;
            }
            char want[64];
            // One digit before the point plus 15 or 7 after it makes the 16 or 8 significant
            // digits.
            snprintf(want, sizeof want, which == 0 ? "%.15e" : "%.7e", v);
            check(text.find('+') == std::string::npos);
            // Both texts are read back before comparing, so 1.5 matches 1.500000000000000e+00. A
            // plus sign in the exponent is ruled out separately just above.
            check(strtod(text.c_str(), nullptr) == strtod(want, nullptr));
        }
    }
}

/* A plain decimal text ([blanks][sign]digits[.digits][blanks]) as sign, integer
 * digits without leading zeros and fraction digits; false for any other text. */
bool
plain_decimal(const std::string& t, bool* neg, std::string* ip, std::string* fp)
{
    size_t i = 0, e = t.size();
    while (i < e && t[i] == ' ') {
        i++;
    }
    while (e > i && t[e - 1] == ' ') {
        e--;
    }
    *neg = false;
    if (i < e && (t[i] == '+' || t[i] == '-')) {
        *neg = t[i++] == '-';
    }
    ip->clear();
    fp->clear();
    while (i < e && t[i] >= '0' && t[i] <= '9') {
        ip->push_back(t[i++]);
    }
    if (i < e && t[i] == '.') {
        i++;
        while (i < e && t[i] >= '0' && t[i] <= '9') {
            fp->push_back(t[i++]);
        }
    }
    // Digits on one side of the point are enough, so .5 and 5. pass, while a lone point, an
    // exponent or an inner blank is refused.
    if (i != e || (ip->empty() && fp->empty())) {
        return false;
    }
    // 007.50 becomes 7 and 50, and 0.5 leaves the integer part empty. The range test in parser
    // relies on that to tell fractions from larger values.
    size_t z = 0;
    while (z < ip->size() && (*ip)[z] == '0') {
        z++;
    }
    ip->erase(0, z);
    return true;
}

// Runs the parser on text it may refuse, then predicts the outcome digit by digit for plain
// decimals. Other texts are checked only for a known code and, on failure, an unchanged output.
void
parser(FuzzReader& in)
{
    const int32_t p = in.byte() % 39, s = in.byte() % 39;
    std::string text;
    while (in.n != 0 && text.size() < 80) {
        text.push_back((char)in.byte());
    }
    // A recognizable starting value shows whether a refused text has altered the output.
    xdec marker{};
    check(xdec_from_char(&marker, "777", 3) == 0);
    xdec out = marker;
    int32_t rc =
        bcast_double_to_dec_directly_by_char(text.data(), (int32_t)text.size(), p, s, &out);
    check(rc == 0 || rc == 109 || rc == 114 || rc == -6128 || rc == -6164 || rc == -6165);
    if (rc < 0) {
        check(xdec_cmp(&out, &marker) == 0);
    }
    bool neg;
    std::string ip, fp;
    if (!plain_decimal(text, &neg, &ip, &fp)) {
        return;
    }
    /* A sign after zeros is refused; leading zeros before a sign are no plain text. */
    if (ip.empty() && fp.find_first_not_of('0') == std::string::npos) {
        // Zero is settled first because the place computation below needs a nonzero digit. It must
        // succeed under any precision and scale, also with a minus sign.
        check(rc == 0);
        xdec zero{};
        xdec_fill_zero(&zero);
        check(xdec_cmp(&out, &zero) == 0);
        return;
    }
    const bool free_dec = p == 0 && s == 0;
    const int32_t lim = free_dec ? (neg ? 124 : 126) : p;
    /* The place of the first significant digit counts, so a scale above the
     * precision still admits fractions small enough. */
    const int32_t places = !ip.empty() ? (int32_t)ip.size() : -(int32_t)fp.find_first_not_of('0');
    // With precision 2 and scale 4, 0.0012 has place -2, equal to the limit, and fits. 0.012 has
    // place -1 and overflows, with the code depending on the sign.
    if (places > lim - s) {
        check(rc == (neg ? -6165 : -6164));
        return;
    }
    // Beyond 38 digits the outcome is not predicted here, so only the earlier checks apply.
    if (free_dec && ip.size() + fp.size() > 38) {
        return;
    }
    check(rc >= 0);
    std::string kept = free_dec ? fp : fp.substr(0, (size_t)s < fp.size() ? (size_t)s : fp.size());
    bool cut = false;
    // Dropped digits count only if one is nonzero: at scale 1, 1.250 is cut, and at scale 2 it is
    // not.
    for (size_t k = kept.size(); k < fp.size(); k++) {
        cut = cut || fp[k] != '0';
    }
    // The closing 0 leaves the value unchanged and gives the point a digit after it when no
    // fraction digits were kept.
    std::string want = (neg ? "-" : "") + (ip.empty() ? std::string("0") : ip) + "." + kept + "0";
    xdec w{};
    check(xdec_from_char(&w, want.data(), (uint32_t)want.size()) >= 0);
    check(xdec_cmp(&out, &w) == 0);
    check(rc == (cut ? 114 : 0) || (rc == 109 && ip.empty() && fp.empty()));
}

// Computes the expected integer and the expected success in long double, then requires the cast to
// agree on both for four target widths.
void
floating_to_int(xqenv* env, rt_memobj* m, FuzzReader& in)
{
    const int32_t mode = in.byte() % 4;
    bcast_dll_var_init(mode, 0, in.byte() % 2, 1);
    uint64_t bits = 0;
    for (int k = 0; k < 8; k++) {
        bits = bits << 8 | in.byte();
    }
    // The lowest bit picks float or double. The float comes from the upper half, so this choice
    // does not restrict its pattern.
    const bool single = (bits & 1) != 0;
    double x;
    float f;
    memcpy(&x, &bits, 8);
    uint32_t b32 = (uint32_t)(bits >> 32);
    memcpy(&f, &b32, 4);
    if (single) {
        x = (double)f;
    }
    // The target types with their inclusive ranges, which are tested against the rounded value.
    const struct {
        uint16_t type;
        long double lo, hi;
    } targets[] = {{5, -128, 127},
                   {6, -32768, 32767},
                   {7, -2147483648.0L, 2147483647.0L},
                   {8, -9223372036854775808.0L, 9223372036854775807.0L}};
    // New columns are made for each target, so no state or value of the previous cast can pass for
    // a result.
    for (const auto& t : targets) {
        bdta3_col* src = column(env, m, single ? 10 : 11, 1);
        bdta3_col* dst = column(env, m, t.type, 1);
        if (src == nullptr || dst == nullptr) {
            return;
        }
        src->all_not_null = 1;
        src->data->states[0] = 1;
        if (single) {
            ((float*)src->data->values)[0] = f;
        } else {
            ((double*)src->data->values)[0] = x;
        }
        int32_t err = 0;
        int32_t rc;
        switch (t.type) {
        case 5:
            rc = (single ? bcast_float_to_tinyint : bcast_double_to_tinyint)(env, m, src, dst, 1,
                                                                             &err, nullptr);
            break;
        case 6:
            rc = (single ? bcast_float_to_smallint : bcast_double_to_smallint)(env, m, src, dst, 1,
                                                                               &err, nullptr);
            break;
        case 7:
            rc = (single ? bcast_float_to_int : bcast_double_to_int)(env, m, src, dst, 1, &err,
                                                                     nullptr);
            break;
        default:
            rc = (single ? bcast_float_to_int64 : bcast_double_to_int64)(env, m, src, dst, 1, &err,
                                                                         nullptr);
            break;
        }
        const long double lx = (long double)x;
        bool ok = isfinite(x) != 0;
        long double r = 0;
        if (ok) {
            // Rounds half away from zero: 2.5 has difference 0.5 and becomes 3, and -2.5 becomes
            // -3. Mode 3 keeps the truncated value.
            long double c = truncl(lx);
            r = c;
            if (mode != 3) {
                /* Float members take the difference in single precision. */
                long double d = single ? (long double)(float)(f - (float)c) : lx - c;
                if (d >= 0.5L) {
                    r = c + 1;
                } else if (d <= -0.5L) {
                    r = c - 1;
                }
            }
            ok = r >= t.lo && r <= t.hi;
            if (t.type == 8) {
                // The upper limit is exclusive because 2^63 is itself a double while 2^63 - 1 is
                // not.
                ok = lx >= -9223372036854775808.0L && lx < 9223372036854775808.0L && ok;
            } else if (mode == 0) {
                // Mode 0 also needs the unrounded value in range: 127.3 rounds to 127 but is
                // refused for target 5, while the other modes accept it.
                ok = ok && lx >= t.lo && lx <= t.hi;
            }
        }
        // Checked both ways, so a wrongly accepted value aborts as surely as a wrongly refused
        // one.
        check((rc == 0) == ok);
        check(rc == 0 || rc == -6102);
        if (ok) {
            // Targets 5, 6 and 7 all store 4-byte integers, and only target 8 stores 8 bytes.
            long double got = t.type == 8 ? (long double)((int64_t*)dst->data->values)[0]
                                          : (long double)((int32_t*)dst->data->values)[0];
            check(got == r);
        } else {
            check(dst->data->states[0] == 0);
        }
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    FuzzReader in{data, size};
    xqenv env;
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 14, __FILE__, __LINE__);
    if (m == nullptr) {
        return 0;
    }
    // Two of the routines below change these settings. Restoring them keeps each input's result
    // independent of the inputs run before it.
    bcast_var saved = global_bcast_var;
    const uint8_t which = in.byte();
    // The high ranges are tested before the parity, so even and odd choose a routine only for
    // first bytes below 0xF0.
    if (which >= 0xF8) {
        parser(in);
    } else if (which >= 0xF0) {
        floating_to_int(&env, m, in);
    } else if (which % 2 == 0) {
        decimals(&env, m, in);
    } else {
        floating(&env, m, in);
    }
    global_bcast_var = saved;
    rt_memobj_destroy(&env, m);
    return 0;
}
