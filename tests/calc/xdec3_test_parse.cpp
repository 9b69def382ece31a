// Model parsing: element flags, kinds, the integer and fraction chains, the body
// rules and the three restriction tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xq/mem.h"
#include "xdec3_test_util.h"

namespace {

// Parses number models and checks the resulting record: its flags, its kind and the digit groups.
// Parse builds the record on a heap over a local buffer, turns each group list into text with
// GrpText and frees the heap, so the tests work on this copy. One test examines whole records,
// another hexadecimal models, and a long table sorts models into accepted ones with their kind and
// refused ones with -6129.
struct Parsed {
    int rc = 0;
    num_to_char_fmt fmt{};
    std::vector<std::string> int_grps;
    std::string dec_grp;
    std::string zero_grp;
    std::string x_grp;
};

// Writes one character per element flag, so a group compares as a plain string. A null group gives
// an empty text, the same as a group without elements, and a flag outside the list shows up as
// '?'.
std::string
GrpText(const num_to_char_fmt_grp* g)
{
    std::string s;
    for (int i = 0; g != nullptr && i < g->elem_num; ++i) {
        switch (g->elems[i]) {
        case 0x1:
            s += '0';
            break;
        case 0x2:
            s += '9';
            break;
        case 0x4:
            s += 'X';
            break;
        case 0x10:
            s += ',';
            break;
        case 0x40:
            s += 'G';
            break;
        default:
            s += '?';
            break;
        }
    }
    return s;
}

Parsed
Parse(const std::string& m)
{
    Parsed p;
    alignas(16) unsigned char area[NUM_FMT_AREA_SIZE];
    mem_heap* heap = mem_heap_create_low2(nullptr, nullptr, nullptr, sizeof(area), area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    num_to_char_fmt* f = nullptr;
    num_to_char_fmt_ctx* c = nullptr;
    p.rc = xdec_to_char_fmt_parse(nullptr, m.data(), (uint32_t)m.size(), &f, &c, heap, nullptr);
    // After a refusal the other fields keep their empty defaults, so a caller checks rc first.
    if (p.rc == 0) {
        p.fmt = *f;
        // The lists are walked while the heap still exists. After the return, group pointers
        // inside p.fmt must not be followed; the texts stand in for them.
        for (const num_to_char_fmt_grp* g = f->int_grp_first; g != nullptr; g = g->next) {
            p.int_grps.push_back(GrpText(g));
        }
        p.dec_grp = GrpText(f->dec_grp);
        p.zero_grp = GrpText(f->zero_grp);
        p.x_grp = GrpText(f->x_grp);
    }
    mem_heap_free(nullptr, heap);
    return p;
}

TEST(NumFmtParse, FullModelRecord)
{
    // Elements before the digits go to prefix_flags and MI behind them to postfix_flags. A comma
    // forms a group of its own, so 9,990 counts as three groups: 9, the comma and 990.
    Parsed p = Parse("FM$9,990.00MI");
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.fmt.prefix_flags, 0x300u);
    EXPECT_EQ(p.fmt.postfix_flags, 0x8000u);
    EXPECT_EQ(p.fmt.kind, 1);
    EXPECT_EQ(p.int_grps, (std::vector<std::string>{"9", ",", "990"}));
    EXPECT_EQ(p.fmt.int_grp_num, 3);
    EXPECT_EQ(p.dec_grp, "00");
    EXPECT_EQ(p.fmt.grp_kind, 1);
    EXPECT_EQ(p.fmt.dec_kind, 1);
    EXPECT_STREQ(p.fmt.iso_currency, "CNY");

    Parsed q = Parse("9,999.99");
    ASSERT_EQ(q.rc, 0);
    EXPECT_EQ(q.int_grps, (std::vector<std::string>{"9", ",", "999"}));
    EXPECT_EQ(q.dec_grp, "99");

    // V splits the digits like a decimal point, with those behind it in dec_grp, but gives the
    // model a kind of its own.
    Parsed v = Parse("99V99");
    ASSERT_EQ(v.rc, 0);
    EXPECT_EQ(v.fmt.kind, 3);
    EXPECT_EQ(v.dec_grp, "99");
    EXPECT_EQ(v.int_grps, (std::vector<std::string>{"99"}));
}

TEST(NumFmtParse, HexBodies)
{
    // The leading 0 and the X run are kept in separate groups.
    Parsed p = Parse("0XXX");
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.fmt.kind, 4);
    EXPECT_EQ(p.zero_grp, "0");
    EXPECT_EQ(p.x_grp, "XXX");
    EXPECT_EQ(p.fmt.x_upper, 1);
    struct {
        const char* model;
        int x_upper;
    } cases[] = {{"XX", 1}, {"xX", 0}, {"Xx", 0}, {"xx", 0}, {"FMXX", 1}};
    for (const auto& c : cases) {
        Parsed q = Parse(c.model);
        ASSERT_EQ(q.rc, 0) << c.model;
        EXPECT_EQ(q.fmt.x_upper, c.x_upper) << c.model;
    }
}

TEST(NumFmtParse, AcceptedAndRefused)
{
    // A model needs a body, so FM, $ or S alone fails, and TM needs its 9 or E. G pairs with D and
    // the comma with the point, never crosswise. Sign and currency may each appear once, FM comes
    // before $, and EEEE before MI. Kind 1 is a digit model, 2 is TM, 4 is hexadecimal, and 5 or 6
    // is Roman, where the first letter decides: Rn gives 5 and rN gives 6.
    struct {
        const char* model;
        int rc;
        int kind;
    } cases[] = {
        {"FM", -6129, 0},
        {"$", -6129, 0},
        {"S", -6129, 0},
        {"TM", -6129, 0},
        {"EE", -6129, 0},
        {"", -6129, 0},
        {"TM9", 0, 2},
        {"FMTM9", 0, 2},
        {"tme", 0, 2},
        {"TM99", -6129, 0},
        {",999", -6129, 0},
        {"9G999D99", 0, 1},
        {"9G999.99", -6129, 0},
        {"9,999D99", -6129, 0},
        {"9.9.9", -6129, 0},
        {"99.9V9", -6129, 0},
        {"9V9V9", -6129, 0},
        {"9XX", -6129, 0},
        {"$XX", -6129, 0},
        {"XX9", -6129, 0},
        {"XXMI", -6129, 0},
        {"9$99", 0, 1},
        {"99$", 0, 1},
        {"S999MI", -6129, 0},
        {"999MIS", -6129, 0},
        {"S999S", -6129, 0},
        {"9.9EEEEMI", 0, 1},
        {"9.9MIEEEE", -6129, 0},
        {"L999C", -6129, 0},
        {"$999L", -6129, 0},
        {"C999", 0, 1},
        {"999C", 0, 1},
        {"$FM999", -6129, 0},
        {"FM$999", 0, 1},
        {"SRN", 0, 5},
        {"FMRN", 0, 5},
        {"$RN", -6129, 0},
        {"RN9", -6129, 0},
        {"rn", 0, 6},
        {"rN", 0, 6},
        {"Rn", 0, 5},
        {"fm9g999d99", 0, 1},
        {"9", 0, 1},
        {"B9B", -6129, 0},
        {"9Q", -6129, 0},
        {"9EEEX", -6129, 0},
        {"XXXX", 0, 4},
        {"0X0", -6129, 0},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.model);
        EXPECT_EQ(p.rc, c.rc) << c.model;
        // The kind is compared only when both codes are 0, so a wrong code is reported once and
        // not followed by a second failure.
        if (c.rc == 0 && p.rc == 0) {
            EXPECT_EQ(p.fmt.kind, c.kind) << c.model;
        }
    }
}

TEST(NumFmtParse, LongModelAndNlsPair)
{
    // 75 characters are the longest model taken; one more is refused.
    std::string longest(75, '9');
    EXPECT_EQ(Parse(longest).rc, 0);
    EXPECT_EQ(Parse(longest + "9").rc, -6129);

    alignas(16) unsigned char area[NUM_FMT_AREA_SIZE];
    mem_heap* heap = mem_heap_create_low2(nullptr, nullptr, nullptr, sizeof(area), area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    num_to_char_fmt* f = nullptr;
    num_to_char_fmt_ctx* c = nullptr;
    // The last argument gives the decimal and the group character, in that order, without any NLS
    // text.
    ASSERT_EQ(xdec_to_char_fmt_parse(nullptr, "9G9D9", 5, &f, &c, heap, ",."), 0);
    EXPECT_EQ(f->dec_char, ',');
    EXPECT_EQ(f->grp_char, '.');
    mem_heap_free(nullptr, heap);
}

}  // namespace
