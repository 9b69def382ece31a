// Column values brought to their declared form: one table per rule, with the
// modes that decide between cutting and refusing, then the column loops and both
// dispatchers over real blocks.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "test_bdta3_row_fixture.h"
#include "xq/bdta3.h"
#include "xq/calc.h"
#include "xq/ini.h"
#include "xq/mbs.h"
#include "xq/rec.h"
#include "xq/ucvt.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

using rowtest::RowFixture;

/* The fault-tolerance situation of a case. */
enum Mode {
    kStrict, /* no tolerance */
    kOracle, /* COMPATIBLE_MODE 2 */
    kFt, /* module tolerance on, the session allows it */
    kFtNoSess, /* module tolerance on, the running statement forbids it */
    kFtIni, /* only the running set's COMPATIBLE_MODE 4 */
};

// Picks the function that apply() calls for a case. The kBldr rules are the ones that cut under
// kFtIni, while the others look at the module tolerance.
enum Rule { kVarchar, kChar, kFixClen, kClen, kBfile, kBldrChar, kBldrBin, kBldrVarbin };

// One cell before and after a single rule. In the rows that expect a refusal, out_text and
// out_blanks repeat the input, so the table also checks that a refused cell is left as it was.
struct CellCase {
    const char* name;
    Rule rule;
    uint16_t len; /* declared bytes */
    uint16_t prec; /* 7, 8 or other */
    uint16_t char_len; /* declared characters */
    std::string text;
    // Trailing blanks are held as a count beside the text, not as bytes in it, so "ab" with 4
    // blanks is a value of 6 bytes.
    int32_t blanks;
    Mode mode;
    int32_t rc;
    std::string out_text;
    int32_t out_blanks;
    const char* pushed; /* top of the error stack afterwards, "" when nothing */
};

// Makes byte and character limits disagree: two of these are 6 bytes but 2 characters.
const std::string kZh = "\xE4\xB8\xAD"; /* one 3-byte character */

// Where a cut ends in blanks, they move into the count: "ab c" cut to 3 bytes is "ab ", kept as
// "ab" with 1 blank. Bytes of an incomplete character count one each, so "a\xE4\xB8" is 3
// characters and a limit of 2 keeps "a\xE4". Surplus that consists of blanks alone is cut without
// any tolerance, except under kOracle, which refuses it.
const CellCase kCellCases[] = {
    {"varchar surplus blanks cut", kVarchar, 5, 0, 0, "ab", 4, kStrict, 0, "ab", 3, ""},
    {"varchar surplus blanks oracle", kVarchar, 5, 0, 0, "ab", 4, kOracle, -6108, "ab", 4,
     "bdta3_adjust_varchar_value"},
    {"varchar fits", kVarchar, 5, 0, 0, "ab", 3, kOracle, 0, "ab", 3, ""},
    {"varchar too long", kVarchar, 3, 0, 0, "abcd", 0, kStrict, -6108, "abcd", 0,
     "bdta3_adjust_varchar_value"},
    {"varchar cut", kVarchar, 3, 0, 0, "abcd", 0, kFt, 0, "abc", 0, ""},
    {"varchar cut recounts blanks", kVarchar, 3, 0, 0, "ab c", 0, kFt, 0, "ab", 1, ""},
    {"varchar statement forbids", kVarchar, 3, 0, 0, "abcd", 0, kFtNoSess, -6108, "abcd", 0,
     "bdta3_adjust_varchar_value"},
    {"varchar ini tolerance is not enough", kVarchar, 3, 0, 0, "abcd", 0, kFtIni, -6108, "abcd", 0,
     "bdta3_adjust_varchar_value"},

    {"char padded", kChar, 5, 0, 0, "ab", 0, kStrict, 0, "ab", 3, ""},
    {"char surplus blanks cut", kChar, 5, 0, 0, "ab", 6, kStrict, 0, "ab", 3, ""},
    {"char surplus blanks oracle", kChar, 5, 0, 0, "ab", 6, kOracle, -6108, "ab", 6, ""},
    {"char too long", kChar, 3, 0, 0, "abcd", 0, kStrict, -6108, "abcd", 0, ""},
    {"char cut by module tolerance", kChar, 3, 0, 0, "abcd", 0, kFtNoSess, 0, "abc", 0, ""},

    {"fixed chars padded", kFixClen, 20, 8, 4, "ab", 0, kStrict, 0, "ab", 2, ""},
    {"fixed chars counted", kFixClen, 20, 8, 4, kZh + kZh, 0, kStrict, 0, kZh + kZh, 2, ""},
    {"fixed chars too many", kFixClen, 20, 8, 2, kZh + kZh + kZh, 0, kStrict, -6108,
     kZh + kZh + kZh, 0, ""},
    {"fixed chars cut", kFixClen, 20, 8, 2, kZh + kZh + kZh, 0, kFtNoSess, 0, kZh + kZh, 0, ""},
    {"fixed chars oracle blanks", kFixClen, 20, 8, 4, "ab", 5, kOracle, -6108, "ab", 5, ""},

    {"chars fit counting bytes", kClen, 10, 7, 10, kZh + kZh + kZh, 0, kStrict, 0, kZh + kZh + kZh,
     0, ""},
    {"chars too many", kClen, 12, 7, 2, kZh + kZh + kZh, 0, kStrict, -6108, kZh + kZh + kZh, 0,
     "bdta3_adjust_clen_value"},
    {"chars cut", kClen, 12, 7, 2, kZh + kZh + kZh, 0, kFt, 0, kZh + kZh, 0, ""},
    {"chars incomplete tail cut", kClen, 10, 7, 2, "a\xE4\xB8", 0, kFt, 0, "a\xE4", 0, ""},
    {"chars incomplete tail refused", kClen, 10, 7, 2, "a\xE4\xB8", 0, kStrict, -6108, "a\xE4\xB8",
     0, "bdta3_adjust_clen_value"},
    {"chars only blanks too many", kClen, 10, 7, 3, "ab", 3, kStrict, 0, "ab", 1, ""},
    {"chars only blanks oracle", kClen, 10, 7, 3, "ab", 3, kOracle, -6108, "ab", 3,
     "bdta3_adjust_clen_value"},
    {"chars bytes rule first", kClen, 3, 7, 10, "abcd", 0, kStrict, -6108, "abcd", 0,
     "bdta3_adjust_varchar_value"},

    {"bfile plain", kBfile, 512, 6, 0, "dir:file", 0, kStrict, 0, "dir:file", 0, ""},
    {"bfile id cut", kBfile, 512, 6, 0, "dir:file:0000000001", 0, kStrict, 0, "dir:file", 0, ""},
    {"bfile blanks dropped", kBfile, 512, 6, 0, "dir:file", 3, kStrict, 0, "dir:file", 0, ""},
    {"bfile bad", kBfile, 512, 6, 0, "nodir", 0, kStrict, -2255, "nodir", 0,
     "bdta3_adjust_bfile_value"},

    {"builder char padded", kBldrChar, 4, 0, 0, "ab", 0, kOracle, 0, "ab", 2, ""},
    {"builder char too long", kBldrChar, 2, 0, 0, "abcd", 0, kFt, -6108, "abcd", 0, ""},
    {"builder char cut", kBldrChar, 3, 0, 0, "ab cd", 0, kFtIni, 0, "ab", 1, ""},
    {"builder chars cut", kBldrChar, 20, 8, 2, kZh + kZh + kZh, 0, kFtIni, 0, kZh + kZh, 0, ""},
    {"builder chars padded", kBldrChar, 20, 8, 3, "ab", 0, kStrict, 0, "ab", 1, ""},
    {"builder binary not padded", kBldrBin, 4, 0, 0, "ab", 0, kStrict, 0, "ab", 0, ""},
    {"builder binary too long", kBldrBin, 2, 0, 0, "abcd", 0, kFt, -6108, "abcd", 0, ""},
    {"builder binary cut", kBldrBin, 2, 0, 0, "abcd", 0, kFtIni, 0, "ab", 0, ""},
    {"builder varbinary cut", kBldrVarbin, 2, 0, 0, "abcd", 0, kFtIni, 0, "ab", 0, ""},
    {"builder varbinary too long", kBldrVarbin, 2, 0, 0, "abcd", 0, kStrict, -6108, "abcd", 0, ""},
};

class Adjust : public RowFixture {
protected:
    // The code page and COMPATIBLE_MODE are process-wide, so both are saved before anything
    // changes. The multi-byte functions are set up again after code_page is assigned, because the
    // character rules in the table count in UTF-8.
    void SetUp() override
    {
        RowFixture::SetUp();
        saved_cp_ = global_calc_var.code_page;
        saved_ini_mode_ = ini_get_value2(nullptr, INI_PARA_COMPATIBLE_MODE);
        global_calc_var.code_page = PG_UTF8;
        xq_init_mb_char_fun(nullptr);
        xq_init_mb_char_fun_ex();
    }
    void TearDown() override
    {
        // Puts the saved COMPATIBLE_MODE back, since set_mode() writes it for every mode but
        // kFtIni, and takes the address of sess_ out of env_ before the fixture goes away.
        set_mode(kStrict);
        global_calc_var.code_page = saved_cp_;
        xq_init_mb_char_fun(nullptr);
        xq_init_mb_char_fun_ex();
        RowFixture::TearDown();
    }
    // Writes every setting on each call, so nothing carries over from the mode before. A test that
    // changes sess_ by hand has to do so after this call, which resets it.
    void set_mode(Mode mode)
    {
        global_dta_var.compatible_mode = mode == kOracle ? 2 : 0;
        global_dta_var.my_fault_tolerant = mode == kFt || mode == kFtNoSess ? 1 : 0;
        ini_set_value_low(INI_PARA_COMPATIBLE_MODE, mode == kFtIni ? 4 : saved_ini_mode_, 0);
        sess_ = sess4{};
        sess_.stmt_no_my_fault_tolerant = mode == kFtNoSess ? 1 : 0;
        // env_ is given the address of the member, not of a local, so it stays valid after this
        // returns. Modes other than kFtNoSess run with no session at all.
        xqenv_attr_set_ex(&env_, XQENV_ATTR_SESS, mode == kFtNoSess ? &sess_ : nullptr);
    }
    // Confirms that the settings really produce the intended situation before a rule is judged
    // under it. The first check also needs the saved COMPATIBLE_MODE to be a non-tolerant one, or
    // it fails for every mode except kFtIni.
    void expect_mode_sane(Mode mode)
    {
        EXPECT_EQ(ini_is_mysql_fault_tolerant(&env_), mode == kFtIni ? 1 : 0);
        EXPECT_EQ(dop_adjust_can_my_fault_tolerant(&env_), mode == kFt ? 1 : 0);
    }
    // Fields not passed stay zero. What len and prec mean depends on the type code: for type 9
    // they are precision and scale, for type 16 prec is the number of fraction digits.
    static ntype type_of(int16_t code, uint16_t len, uint16_t prec = 0, uint16_t chars = 0)
    {
        ntype t{};
        t.type = code;
        t.len = len;
        t.prec = prec;
        t.char_len = chars;
        return t;
    }

    uint32_t saved_cp_ = 0;
    int32_t saved_ini_mode_ = 0;
    // A member because env_ may keep pointing at it between set_mode() calls.
    sess4 sess_{};
};

// Runs the function for the rule of the case on the cell in place. The descriptor t matters just
// for kClen, kBfile and kBldrChar; the other rules take a bare length, which for kFixClen is in
// characters rather than bytes.
int32_t
apply(xqenv* env, const CellCase& c, bdta3_colstr* cell)
{
    ntype t{};
    t.type = c.rule == kBldrBin ? 17 : c.rule == kBldrVarbin ? 18 : c.rule == kBldrChar ? 1 : 2;
    t.len = c.len;
    t.prec = c.prec;
    t.char_len = c.char_len;
    switch (c.rule) {
    case kVarchar:
        return bdta3_adjust_varchar_value(env, cell, c.len);
    case kChar:
        return bdta3_adjust_char_value(env, cell, c.len);
    case kFixClen:
        return bdta3_adjust_fix_clen_value(env, cell, c.char_len);
    case kClen:
        return bdta3_adjust_clen_value(env, cell, &t);
    case kBfile:
        return bdta3_adjust_bfile_value(env, cell, &t);
    case kBldrChar:
        return bdta3_adjust_fix_char_value_for_bldr(env, cell, &t);
    case kBldrBin:
        return bdta3_adjust_fix_bin_value_for_bldr(env, cell, c.len);
    case kBldrVarbin:
        return bdta3_adjust_varbin_value_for_bldr(env, cell, c.len);
    }
    // Reached only by a rule without a case above. No table row expects 1, so such a rule fails
    // its test instead of passing unnoticed.
    return 1;
}

TEST_F(Adjust, CellRules)
{
    for (const CellCase& c : kCellCases) {
        SCOPED_TRACE(c.name);
        set_mode(c.mode);
        expect_mode_sane(c.mode);
        // Without this, a row that expects no pushed name would see the entry left by an earlier
        // row.
        xqerr_stk_clear(&env_);
        // The rules get a writable copy, so the constant table keeps its text whatever they do to
        // the bytes.
        std::string bytes = c.text;
        bdta3_colstr cell{(int32_t)bytes.size(), c.blanks, bytes.data()};
        EXPECT_EQ(apply(&env_, c, &cell), c.rc);
        // Built from cell.len, because a cut shows in the length and the bytes behind it may still
        // be there.
        EXPECT_EQ(std::string(cell.data, (size_t)cell.len), c.out_text);
        EXPECT_EQ(cell.n_blanks, c.out_blanks);
        EXPECT_EQ(top_func(), std::string(c.pushed));
        // Several refusals return -6108 without pushing anything, such as "char too long", so the
        // code on the stack is compared just where a name is expected.
        if (c.pushed[0] != 0) {
            EXPECT_EQ(top_code(), c.rc);
        }
    }
}

// Three characters take 9 of the 12 bytes allowed, so the byte rule passes and the limit of 2
// characters is what refuses. The inner function pushes first and the outer one on top, which is
// why the table above sees only the outer name.
TEST_F(Adjust, ClenErrorsArePushedUnderBothNames)
{
    std::string text = kZh + kZh + kZh;
    bdta3_colstr cell{(int32_t)text.size(), 0, text.data()};
    ntype t = type_of(2, 12, 7, 2);
    ASSERT_EQ(bdta3_adjust_clen_value(&env_, &cell, &t), -6108);
    ASSERT_EQ(env_.err_stk.n_ents, 2u);
    EXPECT_STREQ(env_.err_stk.ents[0].func, "bdta3_adjust_clen_value_low");
    EXPECT_STREQ(env_.err_stk.ents[1].func, "bdta3_adjust_clen_value");
}

struct TruncCase {
    std::string text;
    int32_t blanks;
    // Wider than 16 bits so that a cut length beyond 65535 can be passed.
    uint32_t cut;
    int32_t rc;
    int32_t len;
    int32_t out_blanks;
};

TEST_F(Adjust, TruncValueRecountsBlanks)
{
    // "a" with two real blanks and cut 3 loses nothing, yet the blanks still move to the count,
    // giving length 1 and 2 blanks. "ab" with 2 blanks and cut 9 stays as it is, so the function
    // does not pad. 65535 is the last length accepted; 70000 is refused and the cell is unchanged.
    const TruncCase cases[] = {
        {"ab c", 0, 3, 0, 2, 1},   {"ab", 3, 4, 0, 2, 2}, {"abc", 0, 0, 0, 0, 0},
        {"a  ", 0, 3, 0, 1, 2},    {"ab", 2, 9, 0, 2, 2}, {"ab", 0, 70000, -6108, 2, 0},
        {"ab", 0, 65535, 0, 2, 0},
    };
    for (const TruncCase& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.cut));
        std::string bytes = c.text;
        bdta3_colstr cell{(int32_t)bytes.size(), c.blanks, bytes.data()};
        EXPECT_EQ(bdta3_trunc_value(&cell, c.cut), c.rc);
        EXPECT_EQ(cell.len, c.len);
        EXPECT_EQ(cell.n_blanks, c.out_blanks);
    }
}

/* A VARCHAR column: the loop stops at the failing row and leaves later rows alone;
 * NULL rows are not looked at; rows come through the selector. */
TEST_F(Adjust, ColumnLoopStopsAtFirstError)
{
    bdta3* b = block({2}, 8);
    set_str(b, 0, 0, "ab", 2);
    set_str(b, 0, 1, std::nullopt);
    set_str(b, 0, 2, "abcd");
    set_str(b, 0, 3, "xy", 5);
    ntype t = type_of(2, 3);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[0], 4, &t), -6108);
    // Row 0 was 2 + 2 bytes against a limit of 3 and keeps its cut to 1 blank even though the call
    // failed: rows done before the error are not put back. Row 3 still has its 5 blanks, so it was
    // not reached.
    EXPECT_EQ(cell(b, 0, 0)->n_blanks, 1);
    EXPECT_EQ(cell(b, 0, 2)->len, 4);
    EXPECT_EQ(cell(b, 0, 3)->n_blanks, 5);

    // Positions 0 and 1 now mean rows 3 and 0, so the oversized row 2 is out of the way and the
    // call succeeds. Row 3 goes from 5 blanks to 1.
    uint16_t sel[2] = {3, 0};
    b->cols[0].row_sel = sel;
    EXPECT_EQ(bdta3_col_adjust_varchar_values(&env_, &b->cols[0], 2, 3), 0);
    EXPECT_EQ(cell(b, 0, 3)->n_blanks, 1);
    // The calls below address rows directly, and sel is a local array that the block must not
    // keep.
    b->cols[0].row_sel = nullptr;

    /* The (first, count) loops: count 0 visits nothing, first skips rows. */
    ntype chars = type_of(2, 20, 8, 5);
    // Precision 8 pads to 5 characters, so a visit to row 0 would raise its blanks from 1 to 3.
    // The unchanged 1 shows that it was not visited.
    EXPECT_EQ(bdta3_col_adjust_clen_values(&env_, &b->cols[0], 0, 0, &chars), 0);
    EXPECT_EQ(cell(b, 0, 0)->n_blanks, 1);
    EXPECT_EQ(bdta3_col_adjust_clen_values(&env_, &b->cols[0], 3, 1, &chars), 0);
    EXPECT_EQ(cell(b, 0, 0)->n_blanks, 1);
    EXPECT_EQ(cell(b, 0, 3)->n_blanks, 3);
}

TEST_F(Adjust, DispatchByType)
{
    /* CHAR(5), fixed characters, BFILE and BIT through the general entry point. */
    bdta3* b = block({1, 2, 2, 3, 14, 2}, 4);
    set_str(b, 0, 0, "ab");
    set_str(b, 1, 0, "ab");
    set_str(b, 2, 0, "nodir");
    set_int(b, 3, 0, 7);
    set_int(b, 3, 1, 0);
    set_int(b, 3, 2, std::nullopt);
    // State 0 marks row 2 as NULL, and the 7 goes straight into its 4-byte slot at offset 8. If a
    // loop normalised the NULL row too, that 7 would turn into 1.
    b->cols[3].data->states[2] = 0;
    memcpy((uint8_t*)b->cols[3].data->values + 8, "\x07\0\0\0", 4);
    set_str(b, 5, 0, "abcd");

    ntype t = type_of(1, 5);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[0], 1, &t), 0);
    EXPECT_EQ(cell(b, 0, 0)->n_blanks, 3);
    // Precision 8 selects padding by characters: "ab" gets 2 blanks to reach 4, not 18 to reach
    // the 20 bytes.
    t = type_of(2, 20, 8, 4);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[1], 1, &t), 0);
    EXPECT_EQ(cell(b, 1, 0)->n_blanks, 2);
    // Type 2 with length 512 and precision 6 is sent to the BFILE rule, which refuses text without
    // a colon.
    t = type_of(2, 512, 6);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[2], 1, &t), -2255);
    t = type_of(3, 1);
    /* The builder form leaves BIT alone, the general form makes it 0 or 1. */
    EXPECT_EQ(bdta3_col_adjust_values_for_bldr(&env_, &b->cols[3], 3, &t), 0);
    EXPECT_EQ(get_int(b, 3, 0), 7);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[3], 3, &t), 0);
    EXPECT_EQ(get_int(b, 3, 0), 1);
    EXPECT_EQ(get_int(b, 3, 1), 0);
    EXPECT_EQ(get_int(b, 3, 2), 7);
    t = type_of(14, 0);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[4], 4, &t), 0);
    /* Builder loops push under their own names. */
    xqerr_stk_clear(&env_);
    // The descriptor passed in picks the loop, not the type the block was made with, so one
    // VARCHAR column serves all three. Each refusal leaves "abcd" whole for the next call, and the
    // checks read the top of the stack, so earlier entries may stay.
    t = type_of(17, 2);
    EXPECT_EQ(bdta3_col_adjust_values_for_bldr(&env_, &b->cols[5], 1, &t), -6108);
    EXPECT_EQ(top_func(), "bdta3_col_adjust_fix_bin_values_for_bldr");
    t = type_of(18, 2);
    EXPECT_EQ(bdta3_col_adjust_values_for_bldr(&env_, &b->cols[5], 1, &t), -6108);
    EXPECT_EQ(top_func(), "bdta3_col_adjust_varbin_values_for_bldr");
    t = type_of(1, 2);
    EXPECT_EQ(bdta3_col_adjust_values_for_bldr(&env_, &b->cols[5], 1, &t), -6108);
    EXPECT_EQ(top_func(), "bdta3_col_adjust_fix_char_values_for_bldr");
}

TEST_F(Adjust, StatementStrictFlagRefusesVarbinaryCut)
{
    set_mode(kFtIni);
    // Set after set_mode(), which clears sess_ and detaches it. COMPATIBLE_MODE 4 alone would
    // allow this cut, as the table shows; the statement's flag overrides it.
    sess_.stmt_no_my_fault_tolerant = 1;
    xqenv_attr_set_ex(&env_, XQENV_ATTR_SESS, &sess_);
    std::string bytes = "abcd";
    bdta3_colstr cell{4, 0, bytes.data()};
    EXPECT_EQ(bdta3_adjust_varbin_value_for_bldr(&env_, &cell, 2), -6108);
    EXPECT_EQ(top_func(), "bdta3_adjust_varbin_value_for_bldr");
    // The refused cell still has 4 bytes, so the BINARY call below starts from the same value.
    EXPECT_EQ(cell.len, 4);
    /* BINARY has no such test. */
    EXPECT_EQ(bdta3_adjust_fix_bin_value_for_bldr(&env_, &cell, 2), 0);
    EXPECT_EQ(cell.len, 2);
}

TEST_F(Adjust, DecimalsAndTimesRounded)
{
    bdta3* b = block({9, 16, 16}, 2);
    xdec x{};
    // Read with scale 3, so 123.456 is held exactly and the rounding happens in the column call.
    ASSERT_EQ(xdec_from_char_with_len_prec(&env_, "123.456", 7, 10, 3, '.', &x), 0);
    memcpy(b->cols[0].data->values, &x, sizeof x);
    set_state(b, 0, 0, 1);
    // DEC(5,2): the length carries the precision and prec the scale, so 123.456 becomes 123.46.
    ntype t = type_of(9, 5, 2);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[0], 1, &t), 0);
    xdec want{};
    ASSERT_EQ(xdec_from_char_with_len_prec(&env_, "123.46", 6, 5, 2, '.', &want), 0);
    xdec got;
    memcpy(&got, b->cols[0].data->values, sizeof got);
    EXPECT_EQ(xdec_cmp(&got, &want), 0);
    /* Too many integer digits for DEC(3,2): the rounding's code comes back. */
    t = type_of(9, 3, 2);
    EXPECT_LT(bdta3_col_adjust_values(&env_, &b->cols[0], 1, &t), 0);

    xqtime v{};
    xqtime_encode_low(&v, 2024, 5, 17, 10, 11, 12, 345678000, 1000);
    // Both columns start from the same time, one to be rounded and one to be kept.
    for (uint16_t c = 1; c <= 2; c++) {
        memcpy(b->cols[c].data->values, &v, sizeof v);
        set_state(b, c, 0, 1);
    }
    // Three fraction digits turn .345678 into .346, while nine digits in the next call leave the
    // value untouched.
    t = type_of(16, 0, 3);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[1], 1, &t), 0);
    t = type_of(16, 0, 9);
    EXPECT_EQ(bdta3_col_adjust_values(&env_, &b->cols[2], 1, &t), 0);
    xqtime r3{};
    xqtime_encode_low(&r3, 2024, 5, 17, 10, 11, 12, 346000000, 1000);
    // Comparing bytes works because the expected value comes from the same encoder with the same
    // arguments apart from the fraction.
    EXPECT_EQ(memcmp(b->cols[1].data->values, &r3, sizeof r3), 0);
    EXPECT_EQ(memcmp(b->cols[2].data->values, &v, sizeof v), 0);
}

}  // namespace
