// Row ids on a connection handle: built from their parts, to and from their text,
// with every refusal a record on the connection.
#include <string.h>

#include <string>
#include <vector>

#include "test_con_fixture.h"
#include "vexa/vexa_diag.h"
#include "xqvexa.h"

namespace {

using Bytes = std::vector<uint8_t>;

class RowId : public ConLib {
protected:
    int32_t code()
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&con_->diag, 1);
        return r != nullptr && con_->diag.count >= 1 ? r->code : 0;
    }
};

TEST_F(RowId, Build)
{
    struct Case {
        const char* what;
        int32_t node;
        int64_t table;
        uint64_t row;
        uint32_t cap;
        int32_t code;  // 0: built
        Bytes bytes;
    };
    const uint64_t max = (UINT64_C(1) << 48) - 1;
    const Case cases[] = {
        {"1/2/3", 1, 2, 3, 12, 0, {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3}},
        {"node and table -1", -1, -1, 7, 12, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}},
        {"largest parts",
         65535,
         65534,
         max,
         16,
         0,
         {0xFF, 0xFF, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"node 65536", 65536, 2, 3, 12, VEXA_E_ARGUMENT, {}},
        {"node -2", -2, 2, 3, 12, VEXA_E_ARGUMENT, {}},
        {"table 65535", 1, 65535, 3, 12, VEXA_E_ARGUMENT, {}},
        {"table -2", 1, -2, 3, 12, VEXA_E_ARGUMENT, {}},
        {"row 0", 1, 2, 0, 12, VEXA_E_ARGUMENT, {}},
        {"row 2^48", 1, 2, max + 1, 12, VEXA_E_ARGUMENT, {}},
        {"buffer of 11", 1, 2, 3, 11, VEXA_E_ARGUMENT, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        char buf[16] = {};
        uint32_t len = 99;
        const int32_t rc = vexa_build_rowid(con_, k.node, k.table, k.row, buf, k.cap, &len);
        if (k.code != 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(code(), k.code);
            EXPECT_EQ(len, 99u);
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(len, 12u);
        EXPECT_EQ(Bytes(buf, buf + 12), k.bytes);
    }
    char buf[12];
    EXPECT_EQ(vexa_build_rowid(con_, 1, 2, 3, buf, 12, nullptr), -1);
    EXPECT_EQ(vexa_build_rowid(nullptr, 1, 2, 3, buf, 12, nullptr), -2);
}

TEST_F(RowId, TextBothWays)
{
    char id[12];
    uint32_t len = 0;
    ASSERT_EQ(vexa_build_rowid(con_, 1, 2, 3, id, 12, &len), 0);
    char text[19];
    ASSERT_EQ(vexa_rowid_to_char(con_, id, 12, text, sizeof text, &len), 0);
    EXPECT_EQ(len, 18u);
    EXPECT_EQ(strlen(text), 18u);
    char back[12] = {};
    ASSERT_EQ(vexa_char_to_rowid(con_, text, 18, back, 12, &len), 0);
    EXPECT_EQ(len, 12u);
    EXPECT_EQ(memcmp(back, id, 12), 0);
    memset(back, 0, sizeof back);
    ASSERT_EQ(vexa_char_to_rowid(con_, text, static_cast<uint32_t>(-3), back, 12, &len), 0);
    EXPECT_EQ(memcmp(back, id, 12), 0);

    // Lengths alone.
    len = 0;
    EXPECT_EQ(vexa_rowid_to_char(con_, id, 12, nullptr, 0, &len), 0);
    EXPECT_EQ(len, 18u);
    EXPECT_EQ(vexa_char_to_rowid(con_, text, 18, nullptr, 0, &len), 0);
    EXPECT_EQ(len, 12u);

    // The zero and the undefined row id have the empty text.
    const char zero[12] = {};
    char undef[12];
    memset(undef, 0xFF, sizeof undef);
    for (const char* r : {zero, static_cast<const char*>(undef)}) {
        len = 9;
        EXPECT_EQ(vexa_rowid_to_char(con_, r, 12, nullptr, 0, &len), 0);
        EXPECT_EQ(len, 0u);
        EXPECT_EQ(vexa_rowid_to_char(con_, r, 12, text, sizeof text, &len), 0);
        EXPECT_STREQ(text, "");
        char small[10];
        EXPECT_EQ(vexa_rowid_to_char(con_, r, 12, small, sizeof small, &len), -1);
        EXPECT_EQ(code(), VEXA_E_LENGTH);
    }

    struct Refusal {
        const char* what;
        std::string text;
        uint32_t text_len;
        uint32_t cap;
        int32_t code;
    };
    std::string bad = text;
    bad[5] = '*';
    const Refusal refusals[] = {
        {"17 characters", std::string(text, 17), 17, 12, VEXA_E_ARGUMENT},
        {"17 characters, terminated", std::string(text, 17), static_cast<uint32_t>(-3), 12,
         VEXA_E_ARGUMENT},
        {"outside the alphabet", bad, 18, 12, VEXA_E_CONVERT_STRING},
        {"buffer of 11", text, 18, 11, VEXA_E_ARGUMENT},
    };
    for (const Refusal& k : refusals) {
        SCOPED_TRACE(k.what);
        char out[12];
        EXPECT_EQ(vexa_char_to_rowid(con_, k.text.c_str(), k.text_len, out, k.cap, &len), -1);
        EXPECT_EQ(code(), k.code);
    }
    EXPECT_EQ(vexa_rowid_to_char(con_, id, 11, text, sizeof text, &len), -1);
    EXPECT_EQ(code(), VEXA_E_ARGUMENT);
    EXPECT_EQ(vexa_rowid_to_char(con_, id, 12, text, 18, &len), -1);
    EXPECT_EQ(code(), VEXA_E_LENGTH);
    EXPECT_EQ(vexa_rowid_to_char(con_, id, 12, nullptr, 0, nullptr), -1);
    EXPECT_EQ(code(), VEXA_E_INDICATOR);
    EXPECT_EQ(vexa_char_to_rowid(con_, text, 18, nullptr, 0, nullptr), -1);
    EXPECT_EQ(code(), VEXA_E_INDICATOR);
    EXPECT_EQ(vexa_char_to_rowid(con_, nullptr, 18, back, 12, &len), -1);
    EXPECT_EQ(code(), VEXA_E_ARGUMENT);
}

}  // namespace
