/* Format models: elements of a model text, separator records, flags, fast shapes,
 * the semantic and admissibility checks, and refusals of malformed texts. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "xqtime3_test_util.h"

using namespace xqt3_test;
using xqt_test::ModeGuard;

namespace {

constexpr int kFmt = -6127;

struct ElemCase {
    const char* text;
    int16_t fun;
    int32_t prec;
    int rc;
    std::vector<int> codes;
};

// The function kind decides what is allowed: a repeated YYYY passes in kind 0 and is refused in
// kind 1, and HH24 with AM has its own error code there. A bare FF takes its code from the
// precision: 3 gives 14, the same as FF3, while 0 and -1 give 57 and 58, and 10 is refused. The
// case of Jsp counts in kind 0 (75, 76, 77), but kind 1 turns it into 61, the code of J. Letters
// that form no element need quotes, as the two rows with T show.
const ElemCase kElemCases[] = {
    {"yyyy-mm-dd hh24:mi:ss", 0, -1, 0, {47, 30, 9, 22, 29, 40}},
    {"YYYY-MM-DD HH24:MI:SS", 0, -1, 0, {47, 30, 9, 22, 29, 40}},
    {"", 1, -1, 0, {}},
    {"HHk", 0, -1, kFmt, {}},
    {"HH12 HHK", 0, -1, kFmt, {}},
    {"HHK HHL", 2, -1, 0, {68, 69}},
    {"DDTH ddth", 0, -1, 0, {59, 59}},
    {"DDTX", 0, -1, kFmt, {}},
    {"DAX", 0, -1, kFmt, {}},
    {"DAY DY D", 0, -1, 0, {8, 11, 7}},
    {"DDD DD3 DD4 D2 DAY2 DY2", 2, -1, 0, {10, 67, 70, 65, 81, 80}},
    {"FF", 0, 3, 0, {14}},
    {"FF", 0, 0, 0, {57}},
    {"FF", 0, -1, 0, {58}},
    {"FF", 0, 0x1003, 0, {14}},
    {"FF", 0, 10, kFmt, {}},
    {"FF1 FF9", 0, -1, 0, {12, 20}},
    {"MS", 0, -1, 0, {14}},
    {"jsp Jsp JSP JSp", 0, -1, 0, {75, 76, 77, 77}},
    {"Jsp", 1, -1, 0, {61}},
    {"J", 1, -1, 0, {61}},
    {"W1", 0, -1, kFmt, {}},
    {"W1 W2 W3 W4 Y2 Y3 MM2 MON2 MONTH2", 2, -1, 0, {63, 64, 73, 74, 71, 72, 66, 78, 79}},
    {"MON2", 0, -1, kFmt, {}},
    {"MONTH MON MM MI", 0, -1, 0, {31, 32, 30, 29}},
    {"M", 0, -1, kFmt, {}},
    {"YYYY T HH24", 0, -1, kFmt, {}},
    {"YYYY\"T\"HH24", 0, -1, 0, {47, 22}},
    {"HH24 AM", 1, -1, -6182, {}},
    {"HH24 AM", 0, -1, 0, {22, 33}},
    {"AM HH24", 1, -1, -6182, {}},
    {"HH AM", 1, -1, 0, {21, 33}},
    {"YYYY YYYY", 1, -1, kFmt, {}},
    {"YYYY YYYY", 0, -1, 0, {47, 47}},
    {"CC", 1, -1, kFmt, {}},
    {"Q", 1, -1, kFmt, {}},
    {"YEAR", 1, -1, kFmt, {}},
    {"IW", 4, -1, kFmt, {}},
    {"FF FF9", 4, -1, 0, {58, 20}},
    {"FF FF8", 4, -1, kFmt, {}},
    {"FM FM", 1, -1, kFmt, {}},
    {"FM FM", 0, -1, 0, {60, 60}},
    {"RR YYYY", 1, -1, kFmt, {}},
    {"SYYYY AD", 1, -1, kFmt, {}},
    {"SYYYY DL", 1, -1, kFmt, {}},
    {"DS DD", 1, -1, kFmt, {}},
    {"MM MON", 1, -1, kFmt, {}},
    {"A.D. a.m. B.C. P.M. AD BC AM PM", 0, -1, 0, {2, 34, 4, 36, 1, 3, 33, 35}},
    {"Y,YYY SYEAR SSSSS SCC CC", 0, -1, 0, {44, 46, 41, 6, 5}},
    {"IYYY IYY IY I Q WW W", 0, -1, 0, {28, 27, 26, 25, 37, 42, 43}},
    {"RRRR RR YYY YY Y", 0, -1, 0, {39, 38, 49, 50, 51}},
    {"TZH:TZM", 0, -1, 0, {55, 56}},
    {"DS DL J", 0, -1, 0, {52, 53, 61}},
    {"HH24:MI:SSXFF3", 0, -1, 0, {22, 29, 40, 14}},
    {"SS.*", 4, -1, 0, {40, 54}},
    {"SS*", 4, -1, 0, {40}},
    {"YYYY\"-", 0, -1, kFmt, {}},
    {"YYYY\xe5", 0, -1, kFmt, {}},
    {"SX", 0, -1, kFmt, {}},
    {"SC", 0, -1, kFmt, {}},
    {"RX", 0, -1, kFmt, {}},
    {"TZX", 0, -1, kFmt, {}},
    {"Z", 0, -1, kFmt, {}},
};

TEST(DfmParse, ElementsOfModelTexts)
{
    ModeGuard mode(CALC_MODE_ORACLE);
    for (const auto& c : kElemCases) {
        SCOPED_TRACE(std::string(c.text) + " fun " + std::to_string(c.fun));
        Parsed p = parse(c.text, c.fun, DFM_MODEL_NLS, c.prec);
        ASSERT_EQ(p.rc, c.rc);
        // Refused texts leave no element list to compare, so those rows hold an empty one.
        if (c.rc == 0) {
            EXPECT_EQ(p.codes(), c.codes);
        }
    }
}

TEST(DfmParse, HhFollowsTodateSetting)
{
    // The setting is global to the process and other cases depend on it, such as the HH AM row
    // that expects code 21, so it is put back at the end. The checks in between use EXPECT, which
    // lets the test reach that line after a failure.
    int32_t saved = global_calc_var.xq6_todate_fmt;
    global_calc_var.xq6_todate_fmt = 0;
    EXPECT_EQ(parse("HH", 0).codes(), std::vector<int>{21});
    global_calc_var.xq6_todate_fmt = 1;
    EXPECT_EQ(parse("HH", 0).codes(), std::vector<int>{22});
    global_calc_var.xq6_todate_fmt = saved;
}

TEST(DfmParse, WrittenCodeKeepsUnresolvedForms)
{
    Parsed p = parse("FF3 FF Jsp", 1, DFM_MODEL_NLS, 3);
    ASSERT_EQ(p.rc, kFmt); /* FF3 twice after resolution */
    p = parse("SS FF Jsp", 1, DFM_MODEL_NLS, 3);
    // In each node, code is the form after the precision and function kind have been applied, and
    // written is the form found in the text. FF with precision 3 goes from 58 to 14, and Jsp in
    // kind 1 from 76 to 61. The refusal above shows that duplicates are looked for among the
    // resolved codes.
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.node(1)->code, 14);
    EXPECT_EQ(p.node(1)->written, 58);
    EXPECT_EQ(p.node(2)->code, 61);
    EXPECT_EQ(p.node(2)->written, 76);
}

TEST(DfmParse, LongTextsAndErrorsArePushed)
{
    xqenv env;
    init_once();
    xqenv_init(&env);
    std::string y75(75, 'Y');
    EXPECT_EQ(parse(y75, 0, DFM_MODEL_NLS, -1, &env).rc, 0);
    std::string y76(76, 'Y');
    EXPECT_EQ(parse(y76, 0, DFM_MODEL_NLS, -1, &env).rc, kFmt);
    // This must stop the test when it fails, because n_ents - 1 would wrap round for an empty
    // stack and index far outside the array.
    ASSERT_GT(env.err_stk.n_ents, 0u);
    const xqerr_stk_ent& top = env.err_stk.ents[env.err_stk.n_ents - 1];
    EXPECT_EQ(top.code, kFmt);
    EXPECT_STREQ(top.func, "parse_date_fmt_with_len");
    EXPECT_EQ(top.src_tag, XQ_SRC_TAG);

    // The entries of the refused long text have to go first, as the list below is compared in
    // full. Errors are pushed from the innermost function outwards, so the entry point ends up on
    // top.
    xqerr_stk_clear(&env);
    EXPECT_EQ(parse("YYYY Z", 0, DFM_MODEL_NLS, -1, &env).rc, kFmt);
    std::vector<std::string> funcs;
    for (uint32_t i = 0; i < env.err_stk.n_ents; i++) {
        funcs.push_back(env.err_stk.ents[i].func);
    }
    EXPECT_EQ(funcs,
              (std::vector<std::string>{"dfm_elem_parse", "dfm_parse", "parse_date_fmt_with_len"}));
}

TEST(DfmParse, EntryPointsAgree)
{
    init_once();
    Heap heap = make_heap();
    dfm* m = nullptr;
    // The function kind and the model kind travel in one packed argument, here 1 and 6, and are
    // stored apart in the model.
    ASSERT_EQ(parse_date_fmt_lang_with_len(nullptr, "DD-MON-YY", 9, heap.get(), 2, 1000, -1, ',',
                                           DFM_KINDS(1, 6), &m),
              0);
    EXPECT_EQ(m->lang, 0u); /* Traditional Chinese is stored as local */
    EXPECT_EQ(m->charset, 1000u);
    EXPECT_EQ(m->fun_type, 1);
    EXPECT_EQ(m->model_kind, 6);
    EXPECT_EQ(m->radix, ',');
    EXPECT_EQ(m->n_elems, 3);
    ASSERT_EQ(parse_date_fmt_prec_lang(nullptr, "HH24:MI", heap.get(), &m, 1, 0, -1, '.',
                                       DFM_KINDS(0, 1)),
              0);
    EXPECT_EQ(m->multi_byte, 1);
    // This entry point derives the function kind from the data type, which gives 4. The precision
    // of 6 resolves the bare FF to 17, the code between those of FF1 (12) and FF9 (20).
    ASSERT_EQ(parse_date_fmt(nullptr, "HH24:MI:SS.FF", heap.get(), XQ_TYPE_DATETIME, 6, 5, &m), 0);
    EXPECT_EQ(m->fun_type, 4);
    EXPECT_EQ(m->last->code, 17);
    dfm_set_msec(m, 3);
    EXPECT_EQ(m->out_prec, 3);
}

TEST(DfmParse, FunctionKinds)
{
    struct Case {
        int32_t dtype, prec;
        int16_t fun;
    };
    // For type 16 the plain precisions -1, 0xffff and 6 give kind 4, while 0x2006 gives 1, so the
    // bits above the digit count take part in the choice.
    const Case cases[] = {
        {14, -1, 1}, {15, -1, 6}, {16, -1, 4}, {16, 0xffff, 4}, {16, 0x2006, 1},
        {16, 6, 4},  {22, -1, 7}, {23, -1, 5}, {26, -1, 1},     {27, -1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xqtime_get_fun_type_by_dtype(c.dtype, c.prec), c.fun) << c.dtype;
    }
    const int16_t by_idx[] = {1, 6, 4, 5, 7, 1};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(xqtime_get_fun_type_by_idx(i), by_idx[i]) << i;
    }
    EXPECT_EQ(xqtime_get_fun_type_by_idx(-1), 1);
}

/* ---- separator records ---- */

struct SplitCase {
    const char* text;
    int16_t fun;
    int32_t mode;
    int node; /* -1: the prefix */
    // The record keeps the separator as it stands in the text, and next to it the part left after
    // leading blanks are dropped.
    const char* whole;
    const char* seg;
    const char* kinds;
    int jump_ff, jump_x;
};

// Kind 1 in mode 2 drops a blank before other separator text, so " -" keeps "-" as its segment;
// mode 7 and function kind 0 leave it in. A separator made of blanks alone stays whole. In kinds,
// 1 marks plain text and 2 marks quoted text or the X, so a blank, then "ab" in quotes, then a
// blank gives 21. A dot before FF sets jump_ff in mode 2 but not in mode 3, and X sets jump_x.
const SplitCase kSplitCases[] = {
    {"YYYY\"-\"MM", 4, 2, 0, "-", "-", "2", 0, 0},
    {"YYYY-MM", 4, 2, 0, "-", "-", "1", 0, 0},
    {"YYYY -MM", 1, 2, 0, " -", "-", "1", 0, 0},
    {"YYYY -MM", 1, 7, 0, " -", " -", "1", 0, 0},
    {"YYYY -MM", 0, 2, 0, " -", " -", "1", 0, 0},
    {"HH24:MI:SSXFF3", 4, 2, 2, ".", ".", "2", 0, 1},
    {"HH24:MI:SS.FF3", 4, 2, 2, ".", ".", "1", 1, 0},
    {"HH24:MI:SS.FF3", 4, 3, 2, ".", ".", "1", 0, 0},
    {"HH24:MI:SSXFF3", 0, 2, 2, ".", ".", "2", 0, 1},
    {"YYYY MM", 1, 2, 0, " ", " ", "1", 0, 0},
    {"YYYY  MM", 4, 2, 0, "  ", "  ", "1", 0, 0},
    {"YYYY \"ab\" MM", 4, 2, 0, " ab ", "ab ", "21", 0, 0},
    {"  YYYY", 1, 2, -1, "  ", "  ", "1", 0, 0},
    {"FX-YYYY", 1, 2, -1, "-", "-", "1", 0, 0},
    {"YYYY-FXMM", 1, 2, 0, "-", "-", "1", 0, 0},
    {"MM\"\"DD", 0, 2, 0, "", "", "", 0, 0},
};

TEST(DfmSplit, SeparatorRecords)
{
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(std::string(c.text) + " fun " + std::to_string(c.fun) + " mode " +
                     std::to_string(c.mode));
        ModeGuard mode(c.mode);
        Parsed p = parse(c.text, c.fun);
        ASSERT_EQ(p.rc, 0);
        const dfm_split_info& s = c.node < 0 ? p.model->prefix : p.node(c.node)->split;
        EXPECT_EQ(std::string(s.whole, s.whole_len), c.whole);
        EXPECT_EQ(std::string(s.seg, s.seg_len), c.seg);
        // The lengths do not count the terminator, and both buffers can be read as C strings.
        EXPECT_EQ(s.whole[s.whole_len], '\0');
        EXPECT_EQ(s.seg[s.seg_len], '\0');
        EXPECT_EQ(seg_kinds(s), c.kinds);
        EXPECT_EQ(s.jump_ff, c.jump_ff);
        EXPECT_EQ(s.jump_x, c.jump_x);
    }
}

TEST(DfmSplit, RadixSwitchRefusals)
{
    // X is refused in kinds 1 and 3. Kind 4 takes one X but not two in this mode, while kind 0, or
    // kind 4 under the other mode set below, takes both.
    ModeGuard mode(CALC_MODE_ORACLE);
    EXPECT_EQ(parse("SSXFF", 1).rc, kFmt);
    EXPECT_EQ(parse("SSXFF", 3).rc, kFmt);
    EXPECT_EQ(parse("SSXFF", 4).rc, 0);
    EXPECT_EQ(parse("HH24XMIXSS", 4).rc, kFmt);
    EXPECT_EQ(parse("HH24XMIXSS", 0).rc, 0);
    ModeGuard other(CALC_MODE_NONE);
    EXPECT_EQ(parse("HH24XMIXSS", 4).rc, 0);
    Parsed p = parse("SSXFF", 0);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.model->x_seen, 1u);
}

TEST(DfmSplit, RadixCharacterStandsForX)
{
    init_once();
    Heap heap = make_heap();
    dfm* m = nullptr;
    ASSERT_EQ(parse_date_fmt_with_len(nullptr, "SSXFF3", 6, heap.get(), -1, ',', 0, 5, &m), 0);
    EXPECT_STREQ(m->first->split.whole, ",");
    EXPECT_STREQ(m->first->split.seg, ",");
}

TEST(DfmSplit, MultibyteOnlyInsideQuotes)
{
    ModeGuard mode(CALC_MODE_ORACLE);
    Parsed p = parse("YYYY\"\xe5\xb9\xb4\"MM", 0, DFM_MODEL_SQL);
    ASSERT_EQ(p.rc, 0);
    const dfm_split_info& s = p.node(0)->split;
    // The quoted text is one UTF-8 character of three bytes, so the byte and character counts must
    // differ. Code that used one for the other would cut the character.
    EXPECT_EQ(s.seg_len, 3);
    EXPECT_EQ(s.seg_chars, 1);
    ASSERT_EQ(s.seg_cnt, 1);
    EXPECT_EQ(s.segs[0].chars, 1);
    EXPECT_EQ(parse("YYYY\xe5\xb9\xb4MM", 0, DFM_MODEL_SQL).rc, kFmt);
    /* A character cut by the end of the text. */
    EXPECT_EQ(parse("YYYY\"\xe5\xb9", 0, DFM_MODEL_SQL).rc, kFmt);
    /* A model kind that is not multi-byte aware keeps such bytes as plain text. */
    EXPECT_EQ(parse("YYYY\"\xff\"MM", 0, DFM_MODEL_NLS).rc, 0);
}

TEST(DfmFlags, FxFillModeAndRr)
{
    ModeGuard mode(CALC_MODE_ORACLE);
    Parsed p = parse("FX-YYYY-MM", 1);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.model->prefix_fx, 1u);
    EXPECT_EQ(p.node(0)->fx_in_force, 1u);
    EXPECT_EQ(p.node(1)->fx_in_force, 1u);

    // FX acts from the place where it stands: the element before it has just fx_after, the later
    // ones have it in force. The second FX does not switch it off again.
    p = parse("YYYY-FXMM-FXDD", 1);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.node(0)->fx_in_force, 0u);
    EXPECT_EQ(p.node(0)->fx_after, 1u);
    EXPECT_EQ(p.node(1)->fx_in_force, 1u);
    EXPECT_EQ(p.node(2)->fx_in_force, 1u);

    // FM is an element with a node of its own, so this text yields six. Fill mode begins at the
    // first FM and the second does not end it, hence one 0 followed by 1s.
    p = parse("DD-FMMM-YY FM HH", 0);
    ASSERT_EQ(p.rc, 0);
    std::vector<uint32_t> fill;
    for (const dfm_node* n = p.model->first; n; n = n->next) {
        fill.push_back(n->fill_mode);
    }
    EXPECT_EQ(fill, (std::vector<uint32_t>{0, 1, 1, 1, 1, 1}));

    p = parse("RR-MM RRFM", 0);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.node(0)->rr_followed, 1u);
    EXPECT_EQ(p.node(0)->rr_bare, 0u);
    EXPECT_EQ(p.node(2)->rr_bare, 1u);
    EXPECT_EQ(p.node(2)->rr_followed, 0u); /* only FM follows */
}

struct FastCase {
    const char* text;
    int16_t fun;
    int32_t prec;
    int32_t mode;
    int16_t kind;
};

// A kind of -1 means that the model is valid but has no fast shape. That happens when the
// separators stray from the pattern (a blank between date parts, a missing or doubled one, text at
// either end), when a bare FF has no precision or precision 0, and for the same date model in mode
// 3 or function kind 0. Precision 6 makes the bare FF as good as FF3 and gives kind 10.
const FastCase kFastCases[] = {
    {"YYYY-MM-DD", 1, -1, 2, 1},
    {"SYYYY/DD/MM", 1, -1, 2, 2},
    {"MM/DD/YYYY", 1, -1, 2, 3},
    {"MM.YYYY.DD", 1, -1, 2, 4},
    {"DD/MM/YYYY", 1, -1, 2, 5},
    {"DD-YYYY-MM", 1, -1, 2, 6},
    {"HH24:MI:SS", 4, -1, 2, 7},
    {"SS:MI:HH12", 4, -1, 2, 8},
    {"YYYYMMDD", 1, -1, 2, 11},
    {"YYYY-MM-DD HH24:MI:SS", 4, -1, 2, 9},
    {"YYYYMMDD HH24:MI:SS", 4, -1, 2, 12},
    {"YYYY-MM-DD HH24:MI:SS.FF3", 4, -1, 2, 10},
    {"YYYY-MM-DD HH24:MI:SS.FF", 4, 6, 2, 10},
    {"YYYY-MM-DD HH24:MI:SS.FF", 4, -1, 2, -1},
    {"YYYY-MM-DD HH24:MI:SS.FF", 4, 0, 2, -1},
    {"YYYY MM DD", 1, -1, 2, -1},
    {"YYYY-MMDD", 1, -1, 2, -1},
    {"YYYY-MM-DD-", 1, -1, 2, -1},
    {"-YYYY-MM-DD", 1, -1, 2, -1},
    {"YYYY-MM-DD", 1, -1, 3, -1},
    {"YYYY-MM-DD", 0, -1, 2, -1},
    {"YYYY-MM-DD HH24:MI SS", 4, -1, 2, -1},
    {"YYYY--MM-DD", 1, -1, 2, -1},
};

TEST(DfmFast, Shapes)
{
    for (const auto& c : kFastCases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
        ModeGuard mode(c.mode);
        Parsed p = parse(c.text, c.fun, DFM_MODEL_NLS, c.prec);
        ASSERT_EQ(p.rc, 0);
        EXPECT_EQ(p.model->fast_kind, c.kind);
    }
}

TEST(DfmCheck, ToDateAdmissibility)
{
    ModeGuard mode(CALC_MODE_ORACLE);
    // The elements must suit the target of the function kind: a zone element is refused in kind 1
    // but taken in kinds 5 and 7, and kind 6 has no place for a year. Setting ora_date_fmt to 1
    // also takes fractional seconds away from kind 1, but not from kind 4.
    EXPECT_EQ(parse("YYYY TZH", 1).rc, kFmt);
    EXPECT_EQ(parse("YYYY TZH", 5).rc, 0);
    EXPECT_EQ(parse("HH24:MI TZH", 7).rc, 0);
    EXPECT_EQ(parse("YYYY HH24", 6).rc, kFmt);
    EXPECT_EQ(parse("HH12.MI.SS.FF AM", 6).rc, 0);
    int32_t saved = global_calc_var.ora_date_fmt;
    global_calc_var.ora_date_fmt = 1;
    EXPECT_EQ(parse("YYYY FF3", 1).rc, kFmt);
    EXPECT_EQ(parse("YYYY FF3", 4).rc, 0);
    global_calc_var.ora_date_fmt = saved;
    ModeGuard other(CALC_MODE_NONE);
    /* Outside mode 2 the SQL functions' models are not checked. */
    EXPECT_EQ(parse("YYYY TZH", 1, DFM_MODEL_SQL).rc, 0);
    EXPECT_EQ(parse("YYYY TZH", 1, DFM_MODEL_NLS).rc, kFmt);
}

TEST(DfmCheck, ToCharAdmissibility)
{
    ModeGuard mode(CALC_MODE_ORACLE);
    // One parsed model is checked against several types by overwriting its model kind and the info
    // fields per row. Because of TZH, types 23 and 27 pass under model kind 5 and type 16 does
    // not, while model kind 1 in mode 0 lets type 16 through.
    Parsed p = parse("YYYY HH24 TZH FF FM", 0);
    ASSERT_EQ(p.rc, 0);
    struct Case {
        int32_t mode, dtype, ora;
        uint8_t kind;
        int ok;
    };
    const Case cases[] = {
        {2, 16, 0, 5, 0}, {2, 23, 0, 5, 1}, {2, 27, 0, 5, 1}, {2, 15, 0, 5, 0},
        {0, 16, 0, 1, 1}, {0, 16, 0, 5, 0}, {2, 14, 1, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dtype);
        xqtime_info info;
        xqtime_info_set(nullptr, &info, c.dtype);
        info.comp_mode = c.mode;
        info.ora_date_fmt = c.ora;
        p.model->model_kind = c.kind;
        EXPECT_EQ(dfm_to_char_check_format(nullptr, p.model, &info), c.ok) << c.mode;
    }
    Parsed t = parse("HH24:MI:SS.FF3 AM", 0);
    xqtime_info info;
    xqtime_info_set(nullptr, &info, 22);
    info.comp_mode = 2;
    EXPECT_EQ(dfm_to_char_check_format(nullptr, t.model, &info), 1);
    t = parse("SSSSS", 0);
    EXPECT_EQ(dfm_to_char_check_format(nullptr, t.model, &info), 0);
}

TEST(DfmDefault, DateFields)
{
    init_once();
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATE);
    info.comp_mode = CALC_MODE_MSSQL;
    dfm_date_fields f;
    ASSERT_EQ(xqtime_dfm_default(nullptr, &f, &info), 0);
    EXPECT_EQ(f.year, 1900);
    EXPECT_EQ(f.month, 1u);
    EXPECT_EQ(f.day, 1u);
    EXPECT_EQ(f.tz_sign, 2);
    EXPECT_EQ(f.day_of_week, 2u); /* 1900-01-01 was a Monday */
    EXPECT_EQ(f.day_of_year, 1u);
    EXPECT_EQ(f.sec_of_day, 0u);

    // In this mode the year comes from the current date instead of 1900, while the day is still 1.
    info.comp_mode = CALC_MODE_ORACLE;
    ASSERT_EQ(xqtime_dfm_default(nullptr, &f, &info), 0);
    xqtime now = xqtime_now(nullptr, 0);
    EXPECT_EQ(f.year, xqtime_get_year(&now));
    EXPECT_EQ(f.day, 1u);

    uint32_t h, m, s;
    // 86399 is the last second of a day: 23 * 3600 + 59 * 60 + 59. Packing the parts into one
    // number checks all three at once.
    xqtime_dfm_calc_time_by_sec_of_day(86399, &h, &m, &s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 235959u);
}

TEST(DfmDefault, FractionalSeconds)
{
    struct Case {
        int32_t value, digits;
        uint16_t kind;
        int32_t out;
    };
    // The value is read as a fraction with the given number of digits, cut to the digits of the
    // element, and returned in nanoseconds. 12345 with five digits is .12345, which code 14 cuts
    // to .123 or 123000000. Leading zeros count: 5000 with nine digits is .000005, and code 17
    // keeps it as 5000. Code 54 gives 0 whatever was read.
    const Case cases[] = {
        {12345, 5, 14, 123000000},
        {5, 1, 12, 500000000},
        {0, 3, 14, 0},
        {123, 3, 54, 0},
        {9, 9, 14, 0},
        {5000, 9, 17, 5000},
        {999999999, 9, 20, 999999999},
    };
    for (const auto& c : cases) {
        int32_t out = -1;
        EXPECT_EQ(xqtime_fractional_seconds(c.value, c.digits, c.kind, &out), 0);
        EXPECT_EQ(out, c.out) << c.value << " " << c.digits;
    }
}

}  // namespace
