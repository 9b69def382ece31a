/* Printing of a row, a block and an operand: golden texts. */
#include "test_bdta3_row_fixture.h"

#include <stdio.h>

#include <functional>

#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

using rowtest::RowFixture;

// Compares whole printed texts. Values that go through a library's text form are converted a
// second time by the test, so the expectation pins the layout and not the library's format.
class BdtaPrint : public RowFixture {
protected:
    // Runs the writer on a temporary file and returns what it wrote. The rewind is needed because
    // reading would otherwise start at the end, and the length-based append keeps zero bytes too.
    std::string stream_text(const std::function<void(FILE*)>& write)
    {
        FILE* f = tmpfile();
        EXPECT_NE(f, nullptr);
        if (f == nullptr) {
            return "";
        }
        write(f);
        fflush(f);
        std::string out;
        rewind(f);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
            out.append(buf, n);
        }
        fclose(f);
        return out;
    }
    // The width is both the size copied and the distance between rows, so it has to be the
    // column's own value width: 30 for a decimal, 13 for a date-time, 12 for an interval.
    void set_raw(bdta3* b, uint16_t c, uint32_t r, const void* v, uint32_t w)
    {
        memcpy((uint8_t*)b->cols[c].data->values + (size_t)r * w, v, w);
        b->cols[c].data->states[r] = 1;
    }
};

TEST_F(BdtaPrint, SingleRowLine)
{
    bdta3* b = block({7, 7, 2}, 2);
    set_int(b, 0, 0, 5);
    set_int(b, 1, 0, std::nullopt);
    // 60 bytes is over the limit of 48, so the line shows the fixed words in place of the text.
    set_str(b, 2, 0, std::string(60, 'x'));
    b->n_rows = 1;
    char buf[BDTA3_ROW_TEXT_MAX];
    bdta3_print_single_row(&env_, buf, b, 0);
    EXPECT_STREQ(buf, "5|NULL|too long to show\n");

    /* 48 bytes still show; the stored text is shown without its counted blanks. */
    set_str(b, 2, 1, std::string(48, 'y'), 3);
    set_int(b, 0, 1, -7);
    set_int(b, 1, 1, 0);
    bdta3_print_single_row(&env_, buf, b, 1);
    EXPECT_EQ(std::string(buf), "-7|0|" + std::string(48, 'y') + "\n");

    /* A short buffer gets the line cut, terminated. */
    char small[8];
    // Filled with a non-zero byte so that the terminator can only come from the call. The seven
    // characters of 5|NULL| and the zero fill the eight bytes exactly.
    memset(small, 0x7F, sizeof small);
    bdta3_print_single_row_low(&env_, small, sizeof small, b, 0);
    EXPECT_STREQ(small, "5|NULL|");
}

TEST_F(BdtaPrint, SingleRowKinds)
{
    /* BIGINT, DOUBLE, BLOB, class 29 (not shown), DECIMAL, ROWID, DATE */
    bdta3* b = block({8, 11, 12, 29, 9, 28, 14}, 1);
    // Needs more than 32 bits, so a value cut to an INTEGER would show.
    int64_t big = -9000000000LL;
    set_raw(b, 0, 0, &big, 8);
    double d = 2.5;
    set_raw(b, 1, 0, &d, 8);
    // Only the state is set: the dash for a BLOB does not depend on the value bytes.
    b->cols[2].data->states[0] = 1;
    // Class 29 gets a real value, which shows that its dash comes from the type and not from a
    // NULL.
    int32_t i = 3;
    set_raw(b, 3, 0, &i, 4);
    xdec x;
    ASSERT_EQ(xdec_from_char(&x, "125", 3), 0);
    set_raw(b, 4, 0, &x, 30);
    xqrd rd = xqrd_zero_create();
    set_raw(b, 5, 0, &rd, 16);
    xqtime t;
    // The empty date-time is not a NULL; it prints as 1900-01-01.
    xqtime_fill_empty(&env_, &t);
    set_raw(b, 6, 0, &t, 13);
    b->n_rows = 1;

    char dec_text[128];
    uint32_t dlen = 0;
    ASSERT_EQ(xdec_to_char(&x, dec_text, 100, &dlen), 0);
    char rd_text[32] = {0};
    ASSERT_EQ(xqrd_base64_from_xqrd(&rd, rd_text, sizeof rd_text), 18);

    char buf[BDTA3_ROW_TEXT_MAX];
    bdta3_print_single_row(&env_, buf, b, 0);
    EXPECT_EQ(std::string(buf), std::string("-9000000000|2.500000|-|-|") + dec_text + "|" +
                                    std::string(rd_text, 18) + "|1900-01-01\n");
}

TEST_F(BdtaPrint, BlockLabelsAndFormats)
{
    bdta3* b = block({7, 2, 11}, 2);
    set_int(b, 0, 0, 1);
    set_int(b, 0, 1, std::nullopt);
    // The block print has no length limit here: the same 60 bytes that a row line replaces come
    // out whole.
    set_str(b, 1, 0, std::string(60, 'z'));
    set_str(b, 1, 1, std::string("ab"));
    // Only row 0 gets a double. Row 1 keeps the state 0 that block() wrote and prints as NULL.
    double d = 0.5;
    memcpy(b->cols[2].data->values, &d, 8);
    b->cols[2].data->states[0] = 1;
    b->n_rows = 2;
    // The last argument numbers the first row, so the two rows are labelled 10 and 11.
    std::string out = stream_text([&](FILE* f) { bdta3_print_ex(f, b, 10); });
    char dbl[128];
    snprintf(dbl, sizeof dbl, "%63.52lf", 0.5);
    EXPECT_EQ(out, "rows: 2, cols: 3\n"
                   " 10  1\t" +
                       std::string(60, 'z') + "\t" + dbl +
                       "\t\n"
                       " 11  NULL\tab\tNULL\t\n");
    // The header line takes 17 characters with its newline, so the five after it are the first
    // row's label, which starts from 0 in this form.
    EXPECT_EQ(stream_text([&](FILE* f) { bdta3_print(f, b); }).substr(17, 5), "  0  ");
}

TEST_F(BdtaPrint, BlockValueTexts)
{
    /* Decimals, row ids, date-times (made without an environment) and intervals go
     * through their text forms; a BLOB shows "-". */
    bdta3* b = block({9, 28, 14, 20, 12}, 1);
    xdec x;
    ASSERT_EQ(xdec_from_char(&x, "-3.25", 5), 0);
    set_raw(b, 0, 0, &x, 30);
    xqrd rd = xqrd_zero_create();
    // A row id other than zero, so that a print that ignored the value would differ from the
    // expected text.
    rd.row = 99;
    set_raw(b, 1, 0, &rd, 16);
    xqtime t;
    xqtime_fill_empty(&env_, &t);
    set_raw(b, 2, 0, &t, 13);
    ivym ym{3, 4, 1 * 256 + 9 * 16}; /* YEAR(9) TO MONTH */
    set_raw(b, 3, 0, &ym, 12);
    b->cols[4].data->states[0] = 1;
    b->n_rows = 1;
    char dec_text[128], rd_text[32] = {0}, ym_text[XQ_INTERVAL_TEXT_MAX];
    uint32_t dlen = 0;
    ASSERT_EQ(xdec_to_char(&x, dec_text, 100, &dlen), 0);
    xqrd_base64_from_xqrd(&rd, rd_text, sizeof rd_text);
    xq_interval_ym_to_char(&ym, ym_text, 0);
    // An empty interval text would let the comparisons below pass with nothing printed for that
    // column.
    ASSERT_GT(strlen(ym_text), 0u);
    std::string out = stream_text([&](FILE* f) { bdta3_print_ex(f, b, 0); });
    // Each value is followed by a tab, the last one too, whereas the row line below puts bars only
    // between values.
    EXPECT_EQ(out, "rows: 1, cols: 5\n  0  " + std::string(dec_text) + "\t" +
                       std::string(rd_text, 18) + "\t1900-01-01\t" + ym_text + "\t-\t\n");
    char line[BDTA3_ROW_TEXT_MAX];
    bdta3_print_single_row(&env_, line, b, 0);
    EXPECT_EQ(std::string(line), std::string(dec_text) + "|" + std::string(rd_text, 18) +
                                     "|1900-01-01|" + ym_text + "|-\n");
}

TEST_F(BdtaPrint, Operand)
{
    dop_data v;
    memset(&v, 0, sizeof v);
    // The state stays 0 from the memset and 42 is still printed, so this print goes by the type
    // and does not treat state 0 as NULL.
    v.i.value = 42;
    EXPECT_EQ(stream_text([&](FILE* f) { dop_data_print(f, 7, &v); }), "42 ");
    v.l.value = 1LL << 40;
    EXPECT_EQ(stream_text([&](FILE* f) { dop_data_print(f, 8, &v); }), "1099511627776 ");
    EXPECT_EQ(stream_text([&](FILE* f) { dop_data_print(f, 12, &v); }), "- ");
    EXPECT_EQ(stream_text([&](FILE* f) { dop_data_print(f, 30, &v); }), "- ");
    // Cleared before another member is filled, so that nothing of the BIGINT is left in the
    // operand.
    memset(&v, 0, sizeof v);
    v.s.state = 1;
    v.s.len = 3;
    memcpy(v.s.buf, "abc", 3);
    v.s.data = v.s.buf;
    EXPECT_EQ(stream_text([&](FILE* f) { dop_data_print(f, 2, &v); }), "abc ");
    memset(&v, 0, sizeof v);
    v.d.value = 1.0;
    char dbl[128];
    snprintf(dbl, sizeof dbl, "%63.52lf ", 1.0);
    EXPECT_EQ(stream_text([&](FILE* f) { dop_data_print(f, 11, &v); }), dbl);
}

}  // namespace
