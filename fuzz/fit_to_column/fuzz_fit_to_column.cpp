// Values fitted to a column's declared type, as a load or an insert stores them.
// The first input byte picks the road:
//   0 one string cell through a cell rule (VARCHAR, CHAR, characters, builder
//     CHAR, BINARY, VARBINARY, a plain cut) with a declared length and blanks
//     from the input; the cell's bytes are a heap copy of exactly their length.
//     What a rule keeps is a prefix of the value, within the declared length where
//     the rule counts bytes, and a second pass over its result changes nothing.
//   1 a four-row CHAR, VARCHAR, BINARY or VARBINARY column fitted as a whole, as
//     stored or by the loader's builder: every row as its cell rule alone leaves
//     it; a BIT column holds 0 or 1 by the value's truth.
//   2 one operand fitted by the operand rule: BINARY padded with zeros to its
//     length, VARBINARY and VARCHAR within theirs, TINYINT and SMALLINT within
//     range, BIT 0 or 1, decimals stable under a second pass.
//   3 decimals cast to BINARY (storage bytes, zero padded), VARBINARY (storage
//     bytes), BOOLEAN and BIT (the same truth).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../byte_reader.h"
#include "../fuzz_check.h"
#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/ntype.h"
#include "xq/rec.h"
#include "xq/xdec.h"

namespace {

ntype
type_of(int16_t code, uint16_t len, uint16_t prec = 0, uint16_t char_len = 0)
{
    ntype t{};
    t.type = code;
    t.len = len;
    t.prec = prec;
    t.char_len = char_len;
    return t;
}

enum Rule { kVarchar, kChar, kFixClen, kClen, kBldrChar, kBldrBin, kBldrVarbin, kTrunc, kRules };

int32_t
apply(xqenv* env, Rule r, bdta3_colstr* c, const ntype& t)
{
    switch (r) {
    case kVarchar:
        return bdta3_adjust_varchar_value(env, c, t.len);
    case kChar:
        return bdta3_adjust_char_value(env, c, t.len);
    case kFixClen:
        return bdta3_adjust_fix_clen_value(env, c, t.char_len);
    case kClen:
        return bdta3_adjust_clen_value(env, c, &t);
    case kBldrChar:
        return bdta3_adjust_fix_char_value_for_bldr(env, c, &t);
    case kBldrBin:
        return bdta3_adjust_fix_bin_value_for_bldr(env, c, t.len);
    case kBldrVarbin:
        return bdta3_adjust_varbin_value_for_bldr(env, c, t.len);
    default:
        return bdta3_trunc_value(c, t.len);
    }
}

// The rules that measure the value in bytes against the declared length.
bool
counts_bytes(Rule r, const ntype& t)
{
    return r == kVarchar || r == kChar || r == kClen || r == kTrunc ||
           (r == kBldrChar && t.prec != 8);
}

void
cell_rules(xqenv* env, FuzzReader& in)
{
    const Rule r = static_cast<Rule>(in.byte() % kRules);
    const uint16_t len = in.u16() % 600;
    const uint16_t prec = (in.byte() & 1) ? 8 : 0;
    const uint16_t chars = in.u16() % 600;
    const int32_t blanks = in.byte() % 16;
    const ntype t = type_of(r == kBldrBin ? 17 : r == kBldrVarbin ? 18 : 2, len, prec, chars);
    const std::string text = in.rest(1024);
    // The cell's bytes alone in a block of their size: a rule reading past them is
    // a fault.
    std::unique_ptr<char[]> own(new char[text.size() + 1]);
    memcpy(own.get(), text.data(), text.size());
    bdta3_colstr c{(int32_t)text.size(), blanks, own.get()};
    if (apply(env, r, &c, t) < 0) {
        return;
    }
    fuzz_check(c.data == own.get() && c.len >= 0 && (size_t)c.len <= text.size() &&
               c.n_blanks >= 0);
    fuzz_check(memcmp(c.data, text.data(), (size_t)c.len) == 0);
    if (counts_bytes(r, t)) {
        fuzz_check((uint64_t)c.len + (uint64_t)c.n_blanks <= len);
    }
    if ((r == kChar || (r == kBldrChar && prec != 8)) && text.size() <= len) {
        fuzz_check((uint64_t)c.len + (uint64_t)c.n_blanks == len);
    }
    if (r == kBldrBin || r == kBldrVarbin) {
        fuzz_check((uint32_t)c.len <= len || (size_t)c.len == text.size());
    }
    const bdta3_colstr once = c;
    fuzz_check(apply(env, r, &c, t) == 0);
    fuzz_check(c.len == once.len && c.n_blanks == once.n_blanks && c.data == once.data);
}

bdta3_col*
column(xqenv* env, rt_memobj* m, uint16_t type, uint32_t rows)
{
    bdta3* b = bdta3_create_with_col_data_ex(env, m, 1, &type, rows, __FILE__, __LINE__);
    return b != nullptr ? &b->cols[0] : nullptr;
}

void
whole_column(xqenv* env, rt_memobj* m, FuzzReader& in)
{
    constexpr uint32_t kRows = 4;
    // The column's type and road: CHAR and VARCHAR fitted as stored, or CHAR,
    // VARCHAR, BINARY and VARBINARY as the loader's builder fits them; a BIT
    // column apart.
    static const int16_t kCodes[] = {1, 2, 1, 2, 17, 18, 3, 3};
    const uint8_t pick = in.byte() % 8;
    const int16_t code = kCodes[pick];
    const bool bldr = pick >= 2 && pick <= 5;
    const uint16_t len = in.u16() % 300;
    const ntype t = type_of(code, len);
    bdta3_col* col = column(env, m, t.type, kRows);
    if (col == nullptr) {
        return;
    }
    col->all_not_null = 1;
    if (code == 3) {
        int32_t* bits = static_cast<int32_t*>(col->data->values);
        int32_t was[kRows];
        for (uint32_t r = 0; r < kRows; r++) {
            col->data->states[r] = DOP_STATE_VALUE;
            bits[r] = was[r] = (int32_t)(in.u16() | (uint32_t)in.u16() << 16);
        }
        fuzz_check(bdta3_col_adjust_values(env, col, kRows, &t) == 0);
        for (uint32_t r = 0; r < kRows; r++) {
            fuzz_check(bits[r] == (was[r] != 0 ? 1 : 0));
        }
        return;
    }
    for (uint32_t r = 0; r < kRows; r++) {
        const int32_t blanks = in.byte() % 8;
        const std::string text = in.rest(in.byte() % 64);
        // The row present, as a reader marks it before it stores the bytes.
        col->data->states[r] = DOP_STATE_VALUE;
        const int32_t arc =
            code >= 17
                ? bdta3_col_assign_bin(env, m, col, r, text.data(), (uint32_t)text.size())
                : bdta3_col_assign_str(env, m, col, r, text.data(), (int32_t)text.size(), blanks);
        if (arc < 0) {
            return;
        }
    }
    // Each cell as stored (its trailing blanks counted, not kept), before the fit.
    auto* cells = static_cast<bdta3_colstr*>(col->data->values);
    std::string texts[kRows];
    bdta3_colstr before[kRows];
    for (uint32_t r = 0; r < kRows; r++) {
        texts[r].assign(cells[r].data != nullptr ? cells[r].data : "",
                        cells[r].len > 0 ? (size_t)cells[r].len : 0);
        before[r] = cells[r];
    }
    const int32_t rc = bldr ? bdta3_col_adjust_values_for_bldr(env, col, kRows, &t)
                            : bdta3_col_adjust_values(env, col, kRows, &t);
    const Rule rule = code == 17   ? kBldrBin
                      : code == 18 ? kBldrVarbin
                      : code == 2  ? kVarchar
                      : bldr       ? kBldrChar
                                   : kChar;
    for (uint32_t r = 0; r < kRows; r++) {
        if (col->data->states[r] == 0) {
            fuzz_check(cells[r].len == before[r].len && cells[r].n_blanks == before[r].n_blanks);
            continue;
        }
        bdta3_colstr alone{before[r].len, before[r].n_blanks, texts[r].data()};
        int32_t one = apply(env, rule, &alone, t);
        if (one < 0) {
            // The column stops at its first failing row, with that row's code.
            fuzz_check(rc < 0);
            return;
        }
        fuzz_check(cells[r].len == alone.len && cells[r].n_blanks == alone.n_blanks);
        fuzz_check(memcmp(cells[r].data, texts[r].data(), (size_t)alone.len) == 0);
    }
    fuzz_check(rc == 0);
}

bool
decimal(FuzzReader& in, xdec* x)
{
    std::string t = in.byte() % 2 ? "-" : "";
    int nd = 1 + in.byte() % 40;
    int point = in.byte() % (nd + 1);
    for (int k = 0; k < nd; k++) {
        if (k == point && k != 0) {
            t += '.';
        }
        t += (char)('0' + in.byte() % 10);
    }
    return xdec_from_char(x, t.data(), (uint32_t)t.size()) >= 0;
}

void
operand(xqenv* env, rt_memobj* m, FuzzReader& in)
{
    static const int16_t kTypes[] = {1, 2, 3, 5, 6, 9, 17, 18};
    const int16_t code = kTypes[in.byte() % 8];
    const uint16_t len = in.u16() % 300;
    const uint16_t prec = in.byte() % 40;
    const ntype t = type_of(code, code == 9 ? (uint16_t)(1 + len % 38) : len, prec);
    dop_data d;
    memset(&d, 0, sizeof d);
    std::string text;
    if (code == 9) {
        if (!decimal(in, &d.dec.value)) {
            return;
        }
        d.dec.state = DOP_STATE_VALUE;
    } else if (code == 3 || code == 5 || code == 6) {
        d.i.state = DOP_STATE_VALUE;
        d.i.value = (int32_t)(in.u16() | in.u16() << 16);
    } else {
        text = in.rest(512);
        // Binaries keep their trailing blanks as bytes; strings count them apart.
        auto assign =
            code == 17 || code == 18 ? binary_assign_const_ex_fl : nstr_assign_const_ex_fl;
        if (assign(env, m, &d.s, (uint32_t)text.size(), text.data(), __FILE__, __LINE__) < 0) {
            return;
        }
    }
    if (dop_adjust_value(env, m, &t, &d) < 0) {
        return;
    }
    switch (code) {
    case 3:
        fuzz_check(d.i.value == 0 || d.i.value == 1);
        return;
    case 5:
        fuzz_check(d.i.value >= -128 && d.i.value <= 127);
        return;
    case 6:
        fuzz_check(d.i.value >= -32768 && d.i.value <= 32767);
        return;
    case 9: {
        const xdec once = d.dec.value;
        fuzz_check(dop_adjust_value(env, m, &t, &d) == 0);
        fuzz_check(memcmp(&once, &d.dec.value, sizeof once) == 0);
        return;
    }
    default:
        break;
    }
    const char* bytes = nstr_get_bytes(&d.s);
    const uint32_t keep = d.s.len < text.size() ? d.s.len : (uint32_t)text.size();
    fuzz_check(memcmp(bytes, text.data(), keep) == 0);
    if (code == 17) {
        fuzz_check(d.s.len == len);
        for (uint32_t k = keep; k < d.s.len; k++) {
            fuzz_check(bytes[k] == 0);
        }
    } else {
        fuzz_check(d.s.len <= text.size());
    }
    if (code == 18) {
        fuzz_check(d.s.len <= len);
    }
    if (code == 2) {
        fuzz_check(d.s.len + (uint32_t)d.s.n_blanks <= len);
    }
}

void
dec_casts(xqenv* env, rt_memobj* m, FuzzReader& in)
{
    constexpr uint16_t kRows = 4;
    bdta3_col* src = column(env, m, 9, kRows);
    bdta3_col* bin = column(env, m, 17, kRows);
    bdta3_col* vbin = column(env, m, 18, kRows);
    bdta3_col* boo = column(env, m, 7, kRows);
    bdta3_col* bit = column(env, m, 3, kRows);
    if (src == nullptr || bin == nullptr || vbin == nullptr || boo == nullptr || bit == nullptr) {
        return;
    }
    // Every row present, in its state as well as by the flag: casts that copy the
    // states read them.
    src->all_not_null = 1;
    xdec* vals = static_cast<xdec*>(src->data->values);
    for (uint16_t r = 0; r < kRows; r++) {
        if (!decimal(in, &vals[r])) {
            return;
        }
        src->data->states[r] = DOP_STATE_VALUE;
    }
    const int32_t len = in.byte() % 24;
    if (bcast_dec_to_binary(env, m, src, len, bin, kRows, nullptr, nullptr) >= 0) {
        const auto* cells = static_cast<const bdta3_colstr*>(bin->data->values);
        for (uint16_t r = 0; r < kRows; r++) {
            fuzz_check(cells[r].len == len && cells[r].len >= vals[r].len);
            fuzz_check(memcmp(cells[r].data, vals[r].value, vals[r].len) == 0);
            for (int32_t k = vals[r].len; k < len; k++) {
                fuzz_check(cells[r].data[k] == 0);
            }
        }
    }
    if (bcast_dec_to_varbinary(env, m, src, len, vbin, kRows, nullptr, nullptr) >= 0) {
        const auto* cells = static_cast<const bdta3_colstr*>(vbin->data->values);
        for (uint16_t r = 0; r < kRows; r++) {
            fuzz_check(cells[r].len == vals[r].len);
            fuzz_check(memcmp(cells[r].data, vals[r].value, vals[r].len) == 0);
        }
    }
    if (bcast_dec_to_boolean(env, m, src, boo, kRows, nullptr, nullptr) >= 0 &&
        bcast_dec_to_bit(env, m, src, bit, kRows, nullptr, nullptr) >= 0) {
        const auto* b1 = static_cast<const int32_t*>(boo->data->values);
        const auto* b2 = static_cast<const int32_t*>(bit->data->values);
        for (uint16_t r = 0; r < kRows; r++) {
            char text[64];
            uint32_t n = 0;
            fuzz_check(xdec_to_char(&vals[r], text, sizeof text, &n) >= 0);
            const bool zero = strspn(text, "-0.") == n;
            fuzz_check(b1[r] == (zero ? 0 : 1) && b2[r] == b1[r]);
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
    switch (in.byte() % 4) {
    case 0:
        cell_rules(&env, in);
        break;
    case 1:
        whole_column(&env, m, in);
        break;
    case 2:
        operand(&env, m, in);
        break;
    default:
        dec_casts(&env, m, in);
        break;
    }
    rt_memobj_destroy(&env, m);
    return 0;
}
