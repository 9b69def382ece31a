// The unloader dump line and the prints: golden lines of the documented cases, LOB items
// through scripted host slots 16 and 17, and print files in a temp directory.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/dta_test_host.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/tuple4.h"

namespace {

// Only its address matters: lob_open returns it as the LOB handle and lob_read accepts no other,
// so a dump that gets LOB bytes must have carried the handle from one hook to the other. The tests
// build a Row, dump or print it and compare the text.
int g_handle;

void*
lob_open(xqenv*, rt_memobj*, const uint8_t*, const void*, int32_t* st)
{
    *st = 0;
    return &g_handle;
}

// Fills the whole request with letters counted from A, so 10 bytes read ABCDEFGHIJ. The position
// within the LOB is not looked at: a second call would start at A again.
int32_t
lob_read(xqenv*, const dop_data*, uint8_t* buf, uint32_t len, uint64_t, uint32_t, uint32_t* got,
         void* handle)
{
    if (handle != &g_handle) {
        return -1;
    }
    for (uint32_t i = 0; i < len; i++) {
        buf[i] = (uint8_t)('A' + i);
    }
    *got = len;
    return 0;
}

// Holds a table description and a tuple whose raw pointers lead into its own vectors. The vectors
// must not be resized after construction, and a copy would still point into the source object.
struct Row {
    std::vector<ndct_column> cols;
    std::vector<dop_data> vals;
    std::vector<dop_data*> ptrs;
    ndct_table d{};
    tuple4 t{};
    explicit Row(std::vector<ntype> types)
    {
        cols.resize(types.size());
        // Two more operands than columns, which is why PrintFiles expects 4 fields for a
        // two-column row while the dump lines show only the columns.
        vals.resize(types.size() + 2);
        for (size_t i = 0; i < types.size(); i++) {
            cols[i].type = types[i];
        }
        // Zeroed operands have state 0, so a column the test leaves alone prints as null. The data
        // pointer is set only now that the operands are at their final address.
        for (auto& v : vals) {
            memset(&v, 0, sizeof v);
            v.s.data = v.s.buf;
        }
        for (auto& v : vals) {
            ptrs.push_back(&v);
        }
        d.n_cols = (uint16_t)types.size();
        d.n_rec_pos = d.n_cols;
        d.cols = cols.data();
        t.n_flds = (uint16_t)vals.size();
        t.flds = ptrs.data();
    }
};

ntype
ty(int16_t c, uint16_t len = 0, uint16_t prec = 0)
{
    ntype t{};
    t.type = c;
    t.len = len;
    t.prec = prec;
    return t;
}

// Writes straight into the inline buffer that the Row constructor made s.data point to, so the
// bytes must fit there; state 1 marks the operand as a value.
void
set_bytes(dop_data& d, const std::string& b)
{
    d.state = 1;
    memcpy(d.s.buf, b.data(), b.size());
    d.s.len = (uint32_t)b.size();
}

// Builds a 47-byte LOB header with the kind in byte 0 and the length in bytes 9 to 12, in host
// byte order. No content follows, so the bytes of an in-row LOB in a dump can only come from
// lob_read.
std::string
lob(uint8_t kind, uint32_t len)
{
    std::string h(47, '\0');
    h[0] = (char)kind;
    memcpy(&h[9], &len, 4);
    return h;
}

class TuplePrint : public ::testing::Test {
protected:
    dta_test::HookGuard guard;
    dta_test::Session ses;
    xqenv* env = ses.env.get();
    void SetUp() override
    {
        // The table stores one generic function type, so the cast hides any mismatch: the
        // parameters of both hooks have to be kept in step with the library by hand.
        global_dta_hook[DTA_HOOK_LOB_OPEN] = (dta_hook_fn)lob_open;
        global_dta_hook[DTA_HOOK_LOB_READ] = (dta_hook_fn)lob_read;
    }
    std::string dump(Row& r, int32_t* rc = nullptr, int64_t* off = nullptr,
                     std::string* lobs = nullptr)
    {
        std::vector<char> text(4096, 0);
        std::vector<uint8_t> lob_buf(4096, 0);
        uint32_t pos = 0, lpos = 0;
        // The offset goes in and comes out: the caller's value is where the next LOB starts in the
        // LOB file, and it is handed back advanced. The text is returned on failure too, so a test
        // can see how far the line got.
        int64_t o = off != nullptr ? *off : 0;
        int32_t got = tuple4_print_xqdul_file(env, nullptr, &r.t, &r.d, text.data(), &pos, "f",
                                              lob_buf.data(), &lpos, &o);
        if (rc != nullptr) {
            *rc = got;
        }
        if (off != nullptr) {
            *off = o;
        }
        if (lobs != nullptr) {
            lobs->assign((char*)lob_buf.data(), lpos);
        }
        return std::string(text.data(), pos);
    }
};

TEST_F(TuplePrint, DumpLines)
{
    Row a({ty(7), ty(2, 10), ty(8)});
    a.vals[0].state = 1;
    a.vals[0].i.value = 5;
    a.vals[2].state = 1;
    // 2 to the 40th is 1099511627776, which does not fit in 32 bits, so a cut to INTEGER width
    // would show in the line.
    a.vals[2].l.value = 1ll << 40;
    EXPECT_EQ(dump(a), "5|null|1099511627776\n");

    Row b({ty(12), ty(12), ty(19), ty(11)});
    set_bytes(b.vals[0], lob(1, 0));
    set_bytes(b.vals[1], lob(2, 500));
    std::string inrow = lob(1, 10);
    set_bytes(b.vals[2], inrow);
    b.vals[3].state = 1;
    b.vals[3].d.value = 1.5;
    // The in-row LOB is printed as file name, start offset and length, f:100:10, and its 10 bytes
    // move the offset to 110. The empty LOB and the out-of-row one add nothing to it.
    int64_t off = 100;
    std::string lobs;
    int32_t rc = 0;
    EXPECT_EQ(dump(b, &rc, &off, &lobs), "null|OUT_BLOB|f:100:10|1.500000\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(off, 110);
    EXPECT_EQ(lobs, "ABCDEFGHIJ");

    /* A day-time interval with a year-month qualifier ends the dump. */
    Row c({ty(7), ty(21)});
    c.vals[0].state = 1;
    c.vals[1].state = 1;
    c.vals[1].ds.value.qua = 2 << 8;
    EXPECT_EQ(dump(c, &rc), "0|");
    EXPECT_EQ(rc, -1);

    /* The bounded writer stops at either buffer's end. */
    std::vector<char> text(8, 0);
    std::vector<uint8_t> lob_buf(4, 0);
    uint32_t pos = 0, lpos = 0;
    int64_t o = 0;
    EXPECT_EQ(tuple4_print_xqdul_file_low(env, nullptr, &a.t, &a.d, text.data(), &pos, 8, "f",
                                          lob_buf.data(), &lpos, 4, &o),
              -1);
    EXPECT_EQ(std::string(text.data(), pos), "5|null|");
    // The position is carried between calls, so it is put back for a new line. Here "null|" and
    // "OUT_BLOB|" need 14 bytes against 8, and the text runs out before the in-row LOB is reached.
    pos = 0;
    EXPECT_EQ(tuple4_print_xqdul_file_low(env, nullptr, &b.t, &b.d, text.data(), &pos, 8, "f",
                                          lob_buf.data(), &lpos, 4, &o),
              -1);
    EXPECT_EQ(lpos, 0u);
    /* The LOB fits its buffer but its item does not fit the text: both are taken back. */
    std::vector<char> text20(20, 0);
    std::vector<uint8_t> lob64(64, 0);
    pos = 0;
    lpos = 0;
    o = 100;
    EXPECT_EQ(tuple4_print_xqdul_file_low(env, nullptr, &b.t, &b.d, text20.data(), &pos, 20, "f",
                                          lob64.data(), &lpos, 64, &o),
              -1);
    EXPECT_EQ(std::string(text20.data(), pos), "null|OUT_BLOB|");
    EXPECT_EQ(lpos, 0u);
    EXPECT_EQ(o, 100);
}

TEST_F(TuplePrint, OperandPrints)
{
    struct Case {
        uint16_t type;
        int32_t state;
        double d;
        std::string out;
    };
    const Case cases[] = {
        {11, 1, 1.5, "1.500000  "},
        {7, 5, 0, "SQL_MIN "},
        {7, 6, 0, "SQL_MAX "},
        {2, 0, 0, "NULL "},
        {7, 3, 0, "NULL2 "},
        {12, 1, 0, "--  "},
        {2, 1, 0, "- "},
    };
    for (const Case& c : cases) {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
        // The state decides before the type does: states 0, 3, 5 and 6 print as words, and only
        // state 1 goes on to the value.
        d.state = c.state;
        d.d.value = c.d;
        if (c.type == 2) {
            d.s.len = 0;
        }
        /* Console output is off unless the program switches it on. */
        int32_t saved = aq_print_get_enable();
        aq_print_set_enable(1);
        testing::internal::CaptureStdout();
        tuple4_dop_data_print(&d, c.type);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        // The switch is shared by the whole program, so it is put back in each pass. The
        // comparison above is an EXPECT, which lets this line run after a mismatch.
        aq_print_set_enable(saved);
    }
}

TEST_F(TuplePrint, PrintFiles)
{
    // A writable array, not a string literal, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/tuple_print_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/p.txt";
    Row a({ty(7), ty(12)});
    a.vals[0].state = 1;
    a.vals[0].i.value = -3;
    set_bytes(a.vals[1], lob(1, 7));
    tuple4_print(env, &a.t, &a.d, 1, path.c_str());
    // Read right after the call, so tuple4_print must have written everything out by the time it
    // returns.
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    EXPECT_NE(text.find("----tuple has 4 fields-----\n"), std::string::npos);
    EXPECT_NE(text.find("value:  -3-------\n"), std::string::npos);
    EXPECT_NE(text.find("row_flag: 1-------\n-----inrow lob, len: 7-------\n"), std::string::npos);
    // A match that starts 30 characters before the end makes the separator line the last thing in
    // the file.
    EXPECT_EQ(text.rfind("=============================\n"), text.size() - 30);
    /* An unwritable path prints nothing. */
    std::string bad = std::string(dir) + "/no/such/dir/p.txt";
    tuple4_print(env, &a.t, &a.d, 1, bad.c_str());
    EXPECT_NE(access(bad.c_str(), F_OK), 0);
    // The file goes first because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
