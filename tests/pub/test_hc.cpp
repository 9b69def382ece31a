/* Operand folds: the fnv1 layouts, the states each fold tests, fold and comparer
 * selection, key combination and the LOB folds against the in-memory host. */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "test_bfd_host.h"
#include "xq/cpu.h"
#include "xq/hc.h"

using namespace bfd_test;

namespace {

// Calls a fold without an environment and returns its value. The code starts at 99, so a fold that
// never writes it fails the check for 0; a caller that passes a code pointer judges the code
// itself.
uint32_t
fold(hc_fold_fun f, const dop_data& op, int32_t* code = nullptr)
{
    int32_t c = 99;
    uint32_t h = f(nullptr, &op, &c);
    if (code != nullptr) {
        *code = c;
    } else {
        EXPECT_EQ(0, c);
    }
    return h;
}

dop_data
int_op(int32_t v, int32_t state = 1)
{
    dop_data op{};
    op.i.state = state;
    op.i.value = v;
    return op;
}

// Builds a string operand. Text longer than NSTR_INLINE_LEN isn't copied: the operand then points
// at the characters of s, which must outlive it.
dop_data
str_op(const std::string& s, int32_t state = 1)
{
    dop_data op{};
    op.s.state = state;
    op.s.len = (uint32_t)s.size();
    if (s.size() <= NSTR_INLINE_LEN) {
        memcpy(op.s.buf, s.data(), s.size());
    }
    op.s.data = op.s.len <= NSTR_INLINE_LEN ? op.s.buf : (char*)s.data();
    return op;
}

const uint8_t*
u8(const std::string& s)
{
    return (const uint8_t*)s.data();
}

}  // namespace

// Runs each fold over one operand and changes just the state. States 0 and 8 must give the fold's
// NULL value whatever bytes lie behind them; state 5 must do so for the folds whose row says
// markers.
TEST(HcFold, StatesAndNullValues)
{
    HostGuard g(false);
    /* Per fold: the NULL value, and whether key-range markers (5, 6) fold as NULL. */
    struct Case {
        hc_fold_fun f;
        uint32_t null_fold;
        bool markers;
    };
    const Case cases[] = {
        {hc_get_l4_fold, 0, true},
        {hc_get_int_fold, 0, true},
        {hc_get_int64_fold, 0, true},
        {hc_get_double_fold, 0, false},
        {hc_get_dec_fold, 0, true},
        {hc_get_datetime_fold, 0, true},
        {hc_get_time_fold, 0, false},
        {hc_get_ivym_fold, 0, false},
        {hc_get_ivdt_fold, 0, false},
        {hc_get_rowid_fold, 0, false},
        {hc_get_int_fnv1_fold, 0xFFFFE8F3u, true},
        {hc_get_int64_fnv1_fold, 0xFFFFE8F3u, true},
        {hc_get_double_fnv1_fold, 0xFFFFE8F3u, false},
        {hc_get_dec_fnv1_fold, 0xFFFFE8F3u, true},
        {hc_get_datetime_fnv1_fold, 0xFFFFE8F3u, true},
        {hc_get_time_fnv1_fold, 0xFFFFE8F3u, false},
        {hc_get_ivym_fnv1_fold, 0xFFFFE8F3u, false},
        {hc_get_ivdt_fnv1_fold, 0xFFFFE8F3u, false},
        {hc_get_rowid_fnv1_fold, 0xFFFFE8F3u, false},
        {hc_get_time_with_tz_fnv1_fold, 0xFFFFE8F3u, false},
        {hc_get_varlen_cs_fold_fnv1a, 0, false},
        {hc_get_varlen_ncs_fold, 0, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        dop_data op{};
        memset(&op, 0x41, sizeof op); /* values present behind every state */
        // The fill also overwrote the lengths and the pointer. They need usable values before a
        // fold follows them, or the string length would be 0x41414141.
        op.s.len = 3;
        op.s.data = op.s.buf;
        op.dec.value.len = 5;
        for (int32_t st : {0, 8}) {
            op.state = st;
            EXPECT_EQ(c.null_fold, fold(c.f, op));
        }
        op.state = 5;
        uint32_t marker = fold(c.f, op);
        op.state = 1;
        uint32_t value = fold(c.f, op);
        // For a marker row, state 5 must fold as NULL and also differ from the fold of the value;
        // without the second half, a value that happened to fold to the NULL value would prove
        // nothing.
        EXPECT_EQ(c.markers, marker == c.null_fold && marker != value);
    }
    /* A NULL INTEGER and a NULL VARCHAR in the fnv1 selection. */
    EXPECT_EQ(0xFFFFE8F3u, fold(hc_get_fold_fnv1_fun(nullptr, 7), int_op(5, 0)));
    // Strings keep 0 as their NULL fold even in the fnv1 selection, unlike the INTEGER above.
    EXPECT_EQ(0u, fold(hc_get_fold_fnv1_fun(nullptr, 2), str_op("x", 8)));
}

// Writes the expected bytes of each type into a buffer by hand and hashes them, so a fold that
// changes its field order or field width fails here. The classic folds of the same values are
// checked next to them.
TEST(HcFold, Fnv1Layouts)
{
    HostGuard g(false);
    /* Interval year-month: month, qualifier, year, in that order. */
    dop_data ym{};
    ym.ym.state = 1;
    ym.ym.value = ivym{2024, 5, 0x0210};
    uint8_t b[24];
    cpu_write_4bytes(b, 5);
    cpu_write_4bytes(b + 4, 0x0210);
    cpu_write_4bytes(b + 8, 2024);
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(b, 12), fold(hc_get_ivym_fnv1_fold, ym));
    // The month sits in the low four bits with the year above: 5 + 2024 * 16 = 32389. The
    // qualifier has no part in the classic fold.
    EXPECT_EQ(5u | 2024u << 4, fold(hc_get_ivym_fold, ym));
    dop_data ds{};
    ds.ds.state = 1;
    ds.ds.value = ivdt{1, 2, 3, 4, 5, 0x0C00};
    for (int i = 0; i < 6; i++) {
        cpu_write_4bytes(b + 4 * i, i < 5 ? (uint32_t)(i + 1) : 0x0C00u);
    }
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(b, 24), fold(hc_get_ivdt_fnv1_fold, ds));
    // The fields 4, 3, 2 and 1 start at bits 0, 6, 12 and 18, which gives 270532. The fifth field
    // and the qualifier leave no trace, so intervals that differ only there share a fold.
    EXPECT_EQ(4u | 3u << 6 | 2u << 12 | 1u << 18, fold(hc_get_ivdt_fold, ds));
    /* BIGINT and decimals. */
    dop_data l{};
    l.l.state = 1;
    l.l.value = -2;
    cpu_write_lint64(b, (uint64_t)-2);
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(b, 8), fold(hc_get_int64_fnv1_fold, l));
    // The classic fold of -2 is the low half of its 64 bits; an XOR of both halves would give 1.
    EXPECT_EQ(0xFFFFFFFEu, fold(hc_get_int64_fold, l));
    dop_data d{};
    d.dec.state = 1;
    d.dec.value.len = 3;
    d.dec.value.value[0] = 0xC1;
    d.dec.value.value[1] = 0x10;
    d.dec.value.value[2] = 0x20;
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(d.dec.value.value, 3), fold(hc_get_dec_fnv1_fold, d));
    // Bytes 0x10 and 0x20 are read low byte first as 0x2010, and the leading 0xC1 doesn't enter.
    EXPECT_EQ(0x2010u, fold(hc_get_dec_fold, d));
    /* REAL folds by bit pattern classically. */
    dop_data f{};
    f.f.state = 1;
    f.f.value = -0.0f;
    // Negative zero has only its sign bit set, so it folds apart from positive zero, whose bits
    // are all 0.
    EXPECT_EQ(0x80000000u, fold(hc_get_int_fold, f));
}

// Selection reads hash_kind, str_case_sensitive and compatible_mode from the global settings at
// the time of the call. The settings build up from step to step, so moving a block changes what
// the later expectations run under.
TEST(HcSelect, FoldsByTypeAndSettings)
{
    HostGuard g(false);
    global_dta_var.hash_kind = 0;
    global_dta_var.str_case_sensitive = 1;
    global_dta_var.compatible_mode = 0;
    EXPECT_EQ(hc_get_varlen_cs_fold, hc_get_fold_fun(nullptr, 2));
    EXPECT_EQ(hc_get_blob_cs_fold, hc_get_fold_fun(nullptr, 12));
    EXPECT_EQ(hc_get_ninv_clob_cs_fold, hc_get_ninv_fold_fun(nullptr, 19));
    EXPECT_EQ(hc_get_varlen_cs_fold, hc_get_fold_fun(nullptr, 17));
    global_dta_var.str_case_sensitive = 0;
    EXPECT_EQ(hc_get_varlen_ncs_fold, hc_get_fold_fun(nullptr, 0));
    EXPECT_EQ(hc_get_varlen_cs_fold, hc_get_fold_fun(nullptr, 18)); /* binaries stay cs */
    // The fnv1 selector returns fnv1a folds although hash_kind is still 0; that setting steers the
    // plain selectors.
    EXPECT_EQ(hc_get_varlen_ncs_fold_fnv1a, hc_get_fold_fnv1_fun(nullptr, 1));
    EXPECT_EQ(hc_get_clob_ncs_fold_fnv1a, hc_get_fold_fnv1_fun(nullptr, 19));
    global_dta_var.hash_kind = 1;
    EXPECT_EQ(hc_get_varlen_ncs_fold_fnv1a, hc_get_fold_fun(nullptr, 1));
    EXPECT_EQ(hc_get_varlen_cs_fold_fnv1a, hc_get_fold_fun(nullptr, 17));
    EXPECT_EQ(hc_get_blob_ncs_fold_fnv1a, hc_get_fold_fun(nullptr, 12));
    EXPECT_EQ(hc_get_ninv_blob_ncs_fold_fnv1a, hc_get_ninv_fold_fun(nullptr, 12));
    EXPECT_EQ(hc_get_int_fold, hc_get_fold_fun(nullptr, 7)); /* numbers stay classic */
    /* Binaries: only trailing blanks drop, and under COMPATIBLE_MODE 3 zero bytes too. */
    dop_data bz = str_op(std::string("AB\0", 3)), b0 = str_op("AB"), bb = str_op("AB  ");
    hc_fold_fun bin = hc_get_fold_fun(nullptr, 18);
    EXPECT_NE(fold(bin, bz), fold(bin, b0));
    EXPECT_EQ(fold(bin, bb), fold(bin, b0));
    global_dta_var.compatible_mode = 3;
    // The fold must be fetched again after the mode changes, since a pointer taken earlier still
    // names the function chosen for the old mode.
    bin = hc_get_fold_fun(nullptr, 18);
    EXPECT_EQ(fold(bin, bz), fold(bin, b0));
    EXPECT_EQ(fold(bin, bb), fold(bin, b0));
    EXPECT_EQ(hc_get_binary_fold_in_sqlserver_mode, hc_get_fold_fun(nullptr, 17));
    EXPECT_EQ(hc_get_binary_fold_in_sqlserver_mode, hc_get_fold_fnv1_fun(nullptr, 18));

    struct Row {
        uint16_t type;
        hc_fold_fun classic, fnv1;
    };
    const Row rows[] = {
        {3, hc_get_l4_fold, hc_get_int_fnv1_fold},
        {29, hc_get_l4_fold, hc_get_int_fnv1_fold},
        {10, hc_get_int_fold, hc_get_int_fnv1_fold},
        {8, hc_get_int64_fold, hc_get_int64_fnv1_fold},
        {24, hc_get_dec_fold, hc_get_dec_fnv1_fold},
        {11, hc_get_double_fold, hc_get_double_fnv1_fold},
        {14, hc_get_datetime_fold, hc_get_datetime_fnv1_fold},
        {15, hc_get_time_fold, hc_get_time_fnv1_fold},
        {26, hc_get_datetime_fold, hc_get_datetime_fnv1_fold},
        {20, hc_get_ivym_fold, hc_get_ivym_fnv1_fold},
        {21, hc_get_ivdt_fold, hc_get_ivdt_fnv1_fold},
        {22, hc_get_time_with_tz_fold, hc_get_time_with_tz_fnv1_fold},
        {27, hc_get_datetime_with_tz_fold, hc_get_datetime_with_tz_fnv1_fold},
        {28, hc_get_rowid_fold, hc_get_rowid_fnv1_fold},
    };
    // These rows run with hash_kind 1 and compatible_mode 3 still set, which shows that the listed
    // types ignore both. The ninv selector must agree with the plain one for them.
    for (const auto& r : rows) {
        EXPECT_EQ(r.classic, hc_get_fold_fun(nullptr, r.type)) << r.type;
        EXPECT_EQ(r.classic, hc_get_ninv_fold_fun(nullptr, r.type)) << r.type;
        EXPECT_EQ(r.fnv1, hc_get_fold_fnv1_fun(nullptr, r.type)) << r.type;
    }
    // Types without a fold give a null pointer, so a caller has to test the result before calling
    // it.
    for (uint16_t t : {4, 30, 52, 0xFFFF}) {
        EXPECT_EQ(nullptr, hc_get_fold_fun(nullptr, t)) << t;
        EXPECT_EQ(nullptr, hc_get_fold_fnv1_fun(nullptr, t)) << t;
    }
}

TEST(HcSelect, Comparers)
{
    HostGuard g(false);
    global_dta_var.blank_cmp_flag = 0;
    global_dta_var.space_compare_mode = 0;
    EXPECT_EQ(dta_cmp_str, hc_get_cmp_fun(nullptr, 17));
    // Type 52 has a comparer but no fold, the reverse of type 29 below, so one selector's answer
    // can't stand in for the other's.
    EXPECT_EQ(dta_cmp_str, hc_get_cmp_fun(nullptr, 52));
    EXPECT_EQ(dta_cmp_str, hc_get_cmp_fun(nullptr, 2));
    EXPECT_EQ(nullptr, hc_get_cmp_fun(nullptr, 29)); /* NULL type: a fold, no comparer */
    EXPECT_EQ(nullptr, hc_get_cmp_fun(nullptr, 4));
    EXPECT_EQ(nullptr, hc_get_cmp_fun(nullptr, 53));
    EXPECT_EQ(dta_cmp_float, hc_get_cmp_fun(nullptr, 10));
    EXPECT_EQ(dta_cmp_timestamp, hc_get_cmp_fun(nullptr, 26));
    EXPECT_EQ(dta_cmp_datetime_tz, hc_get_cmp_fun(nullptr, 27));
    EXPECT_EQ(dta_cmp_clob, hc_get_cmp_fun(nullptr, 19));
    global_dta_var.space_compare_mode = 1;
    EXPECT_EQ(dta_cmp_str_with_blank, hc_get_cmp_fun(nullptr, 2));
    EXPECT_EQ(dta_cmp_str, hc_get_cmp_fun(nullptr, 1));
    // The first setting goes back to 0 so that the next result can come only from blank_cmp_flag.
    global_dta_var.space_compare_mode = 0;
    global_dta_var.blank_cmp_flag = 1;
    EXPECT_EQ(dta_cmp_str_with_blank, hc_get_cmp_fun(nullptr, 2));
}

TEST(HcCombine, KeysFoldInOrderAndMarkersStop)
{
    HostGuard g(false);
    dop_data a = str_op("a"), b = str_op("a ");
    const dop_data* ops[2] = {&a, &b};
    const hc_fold_fun folds[2] = {hc_get_varlen_cs_fold, hc_get_varlen_cs_fold};
    int32_t code = 5;
    EXPECT_EQ(97u * 4 + 740u, hc_calc_fold_value(nullptr, 2, ops, folds, &code));
    EXPECT_EQ(0, code);
    // 97 * 4 + 740 is 1128, or 0x468. The repeated call must give the same value, so nothing
    // carries over between calls.
    EXPECT_EQ(0x468u, hc_calc_fold_value(nullptr, 2, ops, folds, &code));

    /* A marker stops before any later key is folded. */
    int calls = 0;
    static int* counter;
    // A lambda converts to a plain function pointer only without captures, so it reaches the count
    // through a static pointer. That pointer is set again on each run because calls is a local.
    counter = &calls;
    hc_fold_fun counting = [](xqenv*, const dop_data*, int32_t* c) -> uint32_t {
        (*counter)++;
        *c = 0;
        return 1;
    };
    dop_data m = int_op(0, 5), m6 = int_op(0, 6), n = int_op(0, 0);
    const dop_data* ops2[2] = {&m, &a};
    const hc_fold_fun f2[2] = {counting, counting};
    EXPECT_EQ(0u, hc_calc_fold_value(nullptr, 2, ops2, f2, &code));
    EXPECT_EQ(-2731, code);
    EXPECT_EQ(0, calls);
    ops2[0] = &a;
    ops2[1] = &m6;
    EXPECT_EQ(0u, hc_calc_fold_value(nullptr, 2, ops2, f2, &code));
    EXPECT_EQ(-2731, code);
    // The count goes from 0 to 1: the first key was folded before the marker in the second was
    // met. The result is still 0 and not the partial fold.
    EXPECT_EQ(1, calls);
    /* NULL keys contribute their fold's NULL value. */
    const dop_data* ops3[2] = {&n, &n};
    const hc_fold_fun f3[2] = {hc_get_int_fnv1_fold, hc_get_l4_fold};
    // The product wraps at 32 bits to 0xFFFFA3CC, and the second key adds its NULL value of 0.
    EXPECT_EQ(0xFFFFE8F3u * 4u, hc_calc_fold_value(nullptr, 2, ops3, f3, &code));
    EXPECT_EQ(0, code);
    EXPECT_EQ(0u, hc_calc_fold_value(nullptr, 0, ops3, f3, &code));

    /* Aggregation copies. */
    dop_data src = int_op(-3, 8), dst{};
    hc_int_put_int64(nullptr, &dst, &src);
    // The source state is 8, yet the widening copy marks its target as a value; hc_put_int below
    // carries the 8 over instead.
    EXPECT_EQ(1, dst.l.state);
    EXPECT_EQ(-3, dst.l.value);
    hc_put_int(nullptr, &dst, &src);
    EXPECT_EQ(8, dst.i.state);
    EXPECT_EQ(-3, dst.i.value);
}

namespace {

/* A LOB operand: the locator head, then in-row data for kind 1. */
struct LobOp {
    std::string bytes;
    dop_data op{};
    LobOp(uint64_t id, uint32_t len, uint8_t kind, const std::string& inrow = "")
    {
        // The bytes are stored in the member first, because op may point into them. A copied LobOp
        // could therefore refer to the original's bytes.
        bytes = locator(id, len, kind) + inrow;
        op = str_op(bytes);
    }
};

}  // namespace

TEST(HcLob, ContentFoldsReadThePrefix)
{
    HostGuard g;
    Arena a;
    std::string big(100000, 'b');
    g_host.lobs[1] = big;
    g_host.lobs[2] = "ab";
    LobOp big_op(1, 100000, 2), small(2, 2, 1, "ab"), empty(3, 0, 1);
    int32_t code = 9;
    uint32_t h = hc_get_blob_cs_fold(&a.env, &big_op.op, &code);
    EXPECT_EQ(0, code);
    // Of the 100,000 bytes just the first 32,767 are asked for, so LOBs that share this prefix
    // fold alike.
    EXPECT_EQ(32767u, g_host.last_want);
    EXPECT_EQ(16, g_host.last_slot);
    EXPECT_EQ(hc_get_varlen_fold_cs_low(u8(big), 32767), h);
    // Two bytes fold to their codes, low byte first: 'a' is 0x61 and 'b' is 0x62. The
    // case-insensitive fold below works on the upper-case letters, hence 0x4241.
    EXPECT_EQ(0x6261u, hc_get_clob_cs_fold(&a.env, &small.op, &code));
    EXPECT_EQ(35, g_host.last_slot);
    EXPECT_EQ(2u, g_host.last_want);
    EXPECT_EQ(0x4241u, hc_get_clob_ncs_fold_fnv1a(&a.env, &small.op, &code));
    EXPECT_EQ(0x6261u, hc_get_blob_cs_fold_fnv1a(&a.env, &small.op, &code));
    g_host.reads = 0;
    EXPECT_EQ(0u, hc_get_blob_ncs_fold(&a.env, &empty.op, &code));
    // A length of 0 in the locator is enough to fold the LOB, so no read is made.
    EXPECT_EQ(0, g_host.reads);
    /* The long form's 64-bit length. */
    LobOp longf(1, 70000, 4);
    // The locator names the same LOB with a length of 70,000. Both lengths pass the prefix limit,
    // so the fold equals the one for 100,000.
    EXPECT_EQ(h, hc_get_blob_cs_fold(&a.env, &longf.op, &code));
    EXPECT_EQ(32767u, g_host.last_want);
    /* NULL folds 0 without a hook. */
    dop_data null_lob = str_op("", 0);
    g_host.opens = 0;
    EXPECT_EQ(0u, hc_get_blob_cs_fold(&a.env, &null_lob, &code));
    EXPECT_EQ(0, g_host.opens);
}

// The ninv folds hash the locator bytes of an out-of-row LOB and never open it, while an in-row
// LOB is folded by its content. Equal contents behind different locators can therefore fold apart.
// Failures of open and read must come back as fold 0 with the host's code.
TEST(HcLob, OutOfRowShortcutAndFailures)
{
    HostGuard g;
    Arena a;
    g_host.lobs[7] = "payload";
    LobOp outrow(7, 7, 2), inrow(7, 7, 1, "payload");
    int32_t code = 9;
    g_host.opens = 0;
    EXPECT_EQ(hc_get_varlen_fold_cs_low(u8(outrow.bytes), (uint32_t)outrow.bytes.size()),
              hc_get_ninv_blob_cs_fold(&a.env, &outrow.op, &code));
    EXPECT_EQ(
        hc_get_varlen_fold_ncs_low_fnv1a(nullptr, u8(outrow.bytes), (int32_t)outrow.bytes.size()),
        hc_get_ninv_clob_ncs_fold_fnv1a(&a.env, &outrow.op, &code));
    EXPECT_EQ(0, g_host.opens);
    /* In row: the content fold. */
    EXPECT_EQ(hc_get_varlen_fold_cs_low_fnv1a(u8("payload"), 7),
              hc_get_ninv_blob_cs_fold_fnv1a(&a.env, &inrow.op, &code));
    EXPECT_EQ(1, g_host.opens);
    EXPECT_EQ(0, code);

    // The count of reads so far is the number of the next one, so the read made by the following
    // fold fails.
    g_host.fail_read_at = g_host.reads;
    EXPECT_EQ(0u, hc_get_blob_cs_fold(&a.env, &inrow.op, &code));
    EXPECT_EQ(-7001, code);
    g_host.fail_open = -7100;
    EXPECT_EQ(0u, hc_get_clob_ncs_fold(&a.env, &inrow.op, &code));
    EXPECT_EQ(-7100, code);
    /* The combination passes a LOB fold's code on. */
    const dop_data* ops[1] = {&inrow.op};
    const hc_fold_fun folds[1] = {hc_get_blob_cs_fold};
    // fail_open is still set, so the error arises inside the combination's own call to the fold.
    EXPECT_EQ(0u, hc_calc_fold_value(&a.env, 1, ops, folds, &code));
    EXPECT_EQ(-7100, code);
    /* A header too short for its length field folds as an empty LOB. */
    dop_data stub = str_op(std::string("\x01\x07", 2));
    // The open failure is still armed and would give -7100; code 0 shows that the short header is
    // settled without opening anything.
    EXPECT_EQ(0u, hc_get_blob_cs_fold(&a.env, &stub, &code));
    EXPECT_EQ(0, code);
}

TEST(HcLob, WithoutAHost)
{
    HostGuard g(false);
    Arena a;
    LobOp inrow(7, 7, 1, "payload"), outrow(7, 7, 2);
    int32_t code = 0;
    // Content can't be read without a host, so the fold is 0 and only the code tells this from an
    // empty LOB.
    EXPECT_EQ(0u, hc_get_blob_cs_fold(&a.env, &inrow.op, &code));
    EXPECT_EQ(-2004, code);
    /* The out-of-row shortcut needs no host. */
    EXPECT_EQ(hc_get_varlen_fold_cs_low(u8(outrow.bytes), (uint32_t)outrow.bytes.size()),
              hc_get_ninv_blob_cs_fold(&a.env, &outrow.op, &code));
    EXPECT_EQ(0, code);
}
