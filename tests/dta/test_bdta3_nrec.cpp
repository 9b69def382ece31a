// Block rows to stored records: field forms and control values of the edge cases as
// one table, and whole rows (packed, encrypted, appended, trailer) read back through
// a field walker of the record layout.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "../crypto/cyt_test_util.h"
#include "cfg/ini_info.h"
#include "test_bdta3_row_fixture.h"
#include "xq/bdta3.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/dta_cpr.h"
#include "xq/dta_cyt.h"
#include "xq/ini.h"
#include "xq/rec.h"
#include "xq/xqtime.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rowtest::RowFixture;

// Writes block cells into stored records and checks the resulting bytes. Small builders make
// types, columns and a table descriptor, the fixture fills a block, and then either one field is
// written at a given position or a whole row is converted. A field adds its bytes at pos and,
// unless it is appended, sets a control value in the record header that tells a reader how to take
// them. Packed and encrypted fields are turned back before comparing, and separately computed
// field lengths are held against what the writer used.
ntype
ty(int16_t code, uint16_t len = 0, uint16_t prec = 0)
{
    ntype t{};
    t.type = code;
    t.len = len;
    t.prec = prec;
    return t;
}

/* A one-column-per-case descriptor. */
struct Desc {
    // d holds bare pointers into cols and map, so a Desc must outlive every use of d and must not
    // be copied: the copy's d would still point at the first one's vectors.
    std::vector<ndct_column> cols;
    std::vector<uint16_t> map;
    ndct_table d{};
    Desc(std::vector<ndct_column> c, uint16_t first_var, uint16_t n_rec_pos) : cols(std::move(c))
    {
        for (uint16_t i = 0; i < cols.size(); i++) {
            map.push_back(i);
        }
        d.n_cols = (uint16_t)cols.size();
        d.n_rec_pos = n_rec_pos;
        d.cols = cols.data();
        d.first_var_pos = first_var;
        d.pos_map = map.data();
        d.cluster = 1;
    }
};

// info is kept as a bare pointer, so the encryption settings must live as long as the column is in
// use.
ndct_column
col(ntype t, bool packed = false, bool enc = false, void* info = nullptr)
{
    ndct_column c{};
    c.type = t;
    c.packed = packed ? 1 : 0;
    c.encrypted = enc ? 1 : 0;
    c.fld_encinfo = info;
    c.default_len = -2;
    return c;
}

// The using lines make the setters public because the case table calls them through an Nrec
// pointer, and the class of a test body, being derived from Nrec, cannot reach protected members
// that way.
class Nrec : public RowFixture {
public:
    using RowFixture::set_int;
    using RowFixture::set_str;

protected:
    void SetUp() override
    {
        RowFixture::SetUp();
        ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB), 0);
        /* The server's page size; a client's running set has none. */
        saved_page_ = ini_global_ini_info_get()->global_page_size;
        ini_global_ini_info_get()->global_page_size = 8192;
    }
    void TearDown() override
    {
        // The page size is a global setting and would otherwise carry over into other tests.
        ini_global_ini_info_get()->global_page_size = saved_page_;
        RowFixture::TearDown();
    }
    int32_t saved_page_ = 0;
};

// One field to write and what must come out. With trunc_err 1 a text over its declared length is
// refused, with 0 it is cut. ctl is -1 for appended fields, where no control value is checked;
// bytes and ctl are ignored when rc is negative.
struct FieldCase {
    const char* name;
    ntype type;
    bool packed;
    bool app;
    std::function<void(Nrec*, bdta3*)> fill; /* writes row 0 of column 0, or nothing */
    int32_t trunc_err;
    int32_t rc;
    Bytes bytes;
    int ctl;
};

TEST_F(Nrec, FieldForms)
{
    auto i32 = [](int32_t v) { return [v](Nrec* f, bdta3* b) { f->set_int(b, 0, 0, v); }; };
    auto txt = [](std::string s, int32_t blanks) {
        return [s, blanks](Nrec* f, bdta3* b) { f->set_str(b, 0, 0, s, blanks); };
    };
    std::function<void(Nrec*, bdta3*)> none = [](Nrec* f, bdta3* b) {
        f->set_int(b, 0, 0, std::nullopt);
    };
    std::function<void(Nrec*, bdta3*)> null_str = [](Nrec* f, bdta3* b) {
        f->set_str(b, 0, 0, std::nullopt);
    };
    // Control value 3 is NULL, 0 the plain form, 1 and 2 the short forms. 300 is 0x012C and takes
    // two bytes, low byte first; -1 has all 32 bits set and stays at four. A varchar starts with
    // 0x80 plus its length, so 0x85 means five characters, while a fixed char has no prefix.
    // Appended fields have one even for an INT, 0x84, and a NULL there is the single byte 0xE0.
    const FieldCase cases[] = {
        {"unpacked NULL int", ty(7), false, false, none, 0, 0, {0, 0, 0, 0}, 3},
        {"unpacked NULL varchar", ty(2, 10), false, false, null_str, 0, 0, {}, 3},
        {"packed NULL", ty(7), true, false, none, 0, 0, {}, 3},
        {"packed int 0", ty(7), true, false, i32(0), 0, 0, {0}, 1},
        {"packed int 300", ty(7), true, false, i32(300), 0, 0, {0x2C, 0x01}, 2},
        {"packed int -1", ty(7), true, false, i32(-1), 0, 0, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"unpacked int", ty(7), false, false, i32(5), 0, 0, {5, 0, 0, 0}, 0},
        {"varchar blanks cut to length",
         ty(2, 5),
         false,
         false,
         txt("ab", 10),
         0,
         0,
         {0x85, 'a', 'b', ' ', ' ', ' '},
         0},
        {"varchar too long refused", ty(2, 3), false, false, txt("abcd", 0), 1, -6108, {}, 0},
        {"varchar too long cut",
         ty(2, 3),
         false,
         false,
         txt("abcd", 0),
         0,
         0,
         {0x83, 'a', 'b', 'c'},
         0},
        {"char padded", ty(0, 4), false, false, txt("ab", 0), 0, 0, {'a', 'b', ' ', ' '}, 0},
        {"packed char that does not shrink",
         ty(0, 10),
         true,
         false,
         txt("~!@#$%^&*(", 0),
         0,
         0,
         {'~', '!', '@', '#', '$', '%', '^', '&', '*', '('},
         0},
        {"smallint out of range", ty(6), false, false, i32(40000), 0, -6102, {}, 0},
        {"appended NULL", ty(7), false, true, none, 0, 0, {0xE0}, -1},
        {"appended int", ty(7), false, true, i32(7), 0, 0, {0x84, 7, 0, 0, 0}, -1},
        {"appended varchar too long", ty(2, 3), false, true, txt("abcd", 0), 1, -6108, {}, -1},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused case leaves its error on the stack, which must not reach the next case.
        xqerr_stk_clear(&env_);
        uint16_t code = (uint16_t)c.type.type;
        bdta3* b = block({code}, 1);
        c.fill(this, b);
        /* Appended columns sit at or above the record-position count. */
        Desc d({col(c.type, c.packed)}, 0, c.app ? 0 : 1);
        uint8_t rec[256];
        // A filler other than zero shows that the writer really stores the zero bytes of an
        // unpacked NULL.
        memset(rec, 0xCC, sizeof rec);
        rec[2] = 0;
        uint32_t pos = 3;
        void* cell = bdta3_get_fld_ptr(b, 0, 0);
        int32_t rc = bdta3_write_data_to_nrec(&env_, m(), cell, &d.d, rec, &pos, 0, nullptr,
                                              c.trunc_err, 0, 0);
        EXPECT_EQ(rc, c.rc);
        if (rc < 0) {
            continue;
        }
        EXPECT_EQ(Bytes(rec + 3, rec + pos), c.bytes);
        if (c.ctl >= 0) {
            EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec, 0), c.ctl);
        }
    }
}

// Three packed fields share one running pos. The BIGINT takes one byte, the DOUBLE four and the
// date two, so the date begins at 3 + 1 + 4 = 8, where it is read back.
TEST_F(Nrec, PackedBigintAndDouble)
{
    bdta3* b = block({8, 11, 14}, 1);
    set_int64(b, 0, 0, 5);
    set_double(b, 1, 0, 200.0);
    xqtime d{};
    xqtime_encode_date_low(&d, 2024, 2, 29);
    // The date is copied in as raw bytes, past the setters, so its state has to be set separately.
    memcpy(b->cols[2].data->values, &d, sizeof d);
    set_state(b, 2, 0, 1);
    Desc desc({col(ty(8), true), col(ty(11), true), col(ty(14), true)}, 0, 3);
    uint8_t rec[64] = {};
    uint32_t pos = 3;
    for (uint16_t i = 0; i < 3; i++) {
        ASSERT_EQ(bdta3_write_data_to_nrec(&env_, m(), bdta3_get_fld_ptr(b, 0, i), &desc.d, rec,
                                           &pos, i, nullptr, 0, 0, 0),
                  0);
    }
    EXPECT_EQ(Bytes(rec + 3, rec + pos), (Bytes{5, 0, 0x20, 0x4E, 0x00, 54, 0xE9}));
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec, 0), 1);
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec, 1), 2);
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec, 2), 1);
    uint8_t date[3];
    dta_decompress_date(rec + 8, date);
    uint8_t want[3];
    xqdt_date_encode_fast(&d, want);
    EXPECT_EQ(Bytes(date, date + 3), Bytes(want, want + 3));
}

/* A cluster row: INT, packed VARCHAR, encrypted VARCHAR, an appended INT, then the
 * trailer; read back field by field. */
TEST_F(Nrec, WholeRowRoundTrip)
{
    cyt_test::ensure_loaded();
    cyt_fld_encinfo enc;
    memset(&enc, 0, sizeof enc);
    enc.cache.id = 514;
    enc.cache.mode = 'A';
    enc.cache.hash_id = 2304;
    enc.digest_len = 32;
    memcpy(enc.cache.key, "fedcba9876543210", 16);
    enc.cache.key_len = 16;

    bdta3* b = block({7, 2, 2, 7}, 2);
    set_int(b, 0, 0, 42);
    set_str(b, 1, 0, "hello world hello world");
    set_str(b, 2, 0, "secret text");
    set_int(b, 3, 0, 9);
    // Column 1 is the first variable field. Only three columns have record positions, which makes
    // the fourth, an INT, an appended field.
    Desc d({col(ty(7)), col(ty(2, 40), true), col(ty(2, 40), false, true, &enc), col(ty(7))}, 1, 3);
    std::vector<uint8_t> rec((size_t)ini_get_global_page_size());
    int32_t status = 1;
    // Success returns the buffer that was passed in; a refusal returns null and puts the code in
    // status.
    ASSERT_EQ(bdta3_convert_to_nrec(&env_, m(), b, 0, 0, &d.d, rec.data(), nullptr, 0x010203,
                                    &status, 0x0A0B0C, 0, 1, 0, nullptr),
              rec.data());
    ASSERT_EQ(status, 0);
    uint16_t len = nrec_get_len_low(rec.data());
    EXPECT_EQ(nrec_get_trx_id(rec.data()), 0x0A0B0Cu);
    EXPECT_EQ(nrec_get_clu_rowid(rec.data()), 0x010203u);
    /* Walk: header of 3 bytes (3 positions), INT 4 bytes, packed VARCHAR, encrypted. */
    const uint8_t* p = rec.data() + 3;
    EXPECT_EQ(cpu_read_4bytes(p), 42u);
    p += 4;
    ASSERT_EQ(nrec_get_nth_ctl_bit_value(rec.data(), 1), 1);
    uint16_t pre = 0;
    // Gives the length of the stored bytes and, in pre, the size of the prefix before them; the
    // step to the next field needs both.
    uint16_t n = nrec_get_var_alen(p, &pre);
    uint8_t text[DTA_CPR_OUT_MAX];
    uint32_t tl = 0;
    ASSERT_EQ(dta_decompress(p + pre, n, text, &tl, 1), 0);
    EXPECT_EQ(std::string((char*)text, tl), "hello world hello world");
    p += pre + n;
    n = nrec_get_var_alen(p, &pre);
    uint8_t plain[256];
    uint16_t pl = sizeof plain;
    ASSERT_EQ(nrec_decrypt_it_with_length(&env_, &enc, nullptr, p + pre, n, &pl, plain), 0);
    EXPECT_EQ(std::string((char*)plain, pl), "secret text");
    p += pre + n;
    /* The appended INT with its own prefix. */
    EXPECT_EQ(p[0], 0x84);
    EXPECT_EQ(cpu_read_4bytes(p + 1), 9u);
    p += 5;
    // Nineteen trailer bytes must remain after the last field. A wrong length in any field before
    // would make the walk end elsewhere.
    EXPECT_EQ(p + 19, rec.data() + len);

    /* A row over half a page: refused before its field is copied. */
    std::string big(6000, 'x');
    bdta3* wide = block({2}, 1);
    set_str(wide, 0, 0, big);
    Desc w({col(ty(2, 8000))}, 0, 1);
    // Room for 4096 + 64 = 4160 bytes, fewer than the 6000 of the text, so copying before the
    // length check would run past the buffer.
    std::vector<uint8_t> small((size_t)ini_get_global_page_size() / 2 + 64, 0xCC);
    EXPECT_EQ(bdta3_convert_to_nrec(&env_, m(), wide, 0, 0, &w.d, small.data(), nullptr, 1, &status,
                                    1, 0, 1, 0, nullptr),
              nullptr);
    EXPECT_EQ(status, -2665);
    EXPECT_EQ(top_func(), "bdta3_convert_to_nrec");

    /* A substitute cell takes the field and marks it. */
    bdta3_colstr sub{3, 0, (char*)"sub"};
    void* row_cells[2] = {&sub, nullptr};
    void** subst[1] = {row_cells};
    Desc s({col(ty(2, 10))}, 0, 1);
    ASSERT_NE(bdta3_convert_to_nrec(&env_, m(), wide, 0, 0, &s.d, rec.data(), nullptr, 1, &status,
                                    1, 0, 0, 0, subst),
              nullptr);
    // This column is not packed, so the 1 marks the substitute; in a packed column the same value
    // stands for a short form.
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec.data(), 0), 1);
    EXPECT_EQ(Bytes(rec.data() + 3, rec.data() + 7), (Bytes{0x83, 's', 'u', 'b'}));
}

}  // namespace

namespace {

// Field lengths are computed for several rows at once; then each field is written by itself and
// pos must move by the same amount. lens and offs hold one array for each column from 1 on, while
// the INT in column 0 has none because its length is fixed.
TEST_F(Nrec, FieldLengthsMatchTheWriter)
{
    cyt_test::ensure_loaded();
    cyt_fld_encinfo enc;
    memset(&enc, 0, sizeof enc);
    enc.cache.id = 514;
    enc.cache.mode = 'A';
    enc.cache.hash_id = 2304;
    enc.digest_len = 32;
    memcpy(enc.cache.key, "fedcba9876543210", 16);
    enc.cache.key_len = 16;
    /* INT (fixed), VARCHAR(10), packed VARCHAR(40), encrypted VARCHAR(300), appended
     * VARCHAR(10). */
    bdta3* b = block({7, 2, 2, 2, 2}, 3);
    const char* texts[3] = {"abcd", "hello", ""};
    for (uint32_t r = 0; r < 3; r++) {
        set_int(b, 0, r, (int32_t)r);
        // Row 0 gets 4 characters and 20 blanks in a VARCHAR(10). Blanks past the declared length
        // are cut, not refused, even though the writer runs with its truncation flag at 1.
        set_str(b, 1, r, std::string(texts[r]), r == 0 ? 20 : 0);
        set_str(b, 2, r, std::string(texts[r]) + " packed text 123");
        set_str(b, 3, r, std::string(200, (char)('a' + r)));
        if (r == 1) {
            set_str(b, 4, r, std::nullopt);
        } else {
            set_str(b, 4, r, std::string("app"));
        }
    }
    Desc d({col(ty(7)), col(ty(2, 10)), col(ty(2, 40), true), col(ty(2, 300), false, true, &enc),
            col(ty(2, 10))},
           1, 4);
    // The field lengths are added to what already stands here, so each total starts from 100.
    uint32_t rec_lens[3] = {100, 100, 100};
    uint16_t inner[3] = {0, 0, 0};
    uint8_t flags[5] = {0, 1, 0, 0, 0};
    uint16_t l0[3], l1[3], l2[3], l3[3], o0[3], o1[3], o2[3], o3[3];
    uint16_t* lens[4] = {l0, l1, l2, l3};
    uint16_t* offs[4] = {o0, o1, o2, o3};
    /* The stand-in system page knows no record length: every row is refused after
     * the lengths are in. */
    EXPECT_EQ(
        bdta3_calc_rec_len_arr(&env_, b, 0, 3, &d.d, rec_lens, inner, flags, lens, offs, 7, 0),
        -2665);
    EXPECT_EQ(l0[0], 11); /* 10 bytes of a VARCHAR(10) and its prefix */
    // The inner length counts the uncut text: 4 + 20 = 24 characters, plus 2.
    EXPECT_EQ(inner[0], 26);
    EXPECT_EQ(l3[1], 1); /* a NULL appended field is its prefix */
    EXPECT_EQ(l2[0], (uint16_t)(cyt_get_cipher_hash_col_size(514, 2304, 200, 'A') + 2));
    for (uint32_t r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        // The 3 header bytes and the 4 of the INT put the first variable field at 7; each later
        // one starts where the one before it ends.
        EXPECT_EQ(o0[r], 7);
        EXPECT_EQ(o1[r], o0[r] + l0[r]);
        EXPECT_EQ(o2[r], o1[r] + l1[r]);
        EXPECT_EQ(o3[r], o2[r] + l2[r]);
        EXPECT_EQ(rec_lens[r], 100u + l0[r] + l1[r] + l2[r] + l3[r]);
        /* The writer advances by the same lengths. */
        uint8_t rec[1024] = {};
        for (uint16_t i = 1; i < 5; i++) {
            // pos starts afresh for each column, so only the distance it moves matters.
            uint32_t pos = 10;
            ASSERT_EQ(bdta3_write_data_to_nrec(&env_, m(), bdta3_get_fld_ptr(b, r, i), &d.d, rec,
                                               &pos, i, nullptr, 1, 0, 0),
                      0);
            EXPECT_EQ(pos - 10, (uint32_t)lens[i - 1][r]) << i;
        }
    }
    /* A text over its declared length is refused whatever the truncation flag. */
    set_str(b, 1, 2, std::string("far too long text"));
    // The range 2 to 3 covers row 2 alone, and the inner lengths and their flags may be left null.
    EXPECT_EQ(
        bdta3_calc_rec_len_arr(&env_, b, 2, 3, &d.d, rec_lens, nullptr, nullptr, lens, offs, 7, 0),
        -6108);
    EXPECT_EQ(top_func(), "bdta3_calc_rec_len_arr");
}

}  // namespace

namespace {

/* A fixed-length encrypted field: the whole field is sealed, no prefix; a NULL one
 * seals its internal length of zero bytes. */
TEST_F(Nrec, FixedLengthEncryptedField)
{
    cyt_test::ensure_loaded();
    cyt_fld_encinfo enc;
    memset(&enc, 0, sizeof enc);
    enc.cache.id = 514;
    enc.cache.mode = 'A';
    // With hash_id -1 no digest is added: the field is just the cipher text of four bytes.
    enc.cache.hash_id = -1;
    memcpy(enc.cache.key, "fedcba9876543210", 16);
    enc.cache.key_len = 16;
    bdta3* b = block({7}, 2);
    set_int(b, 0, 0, 0x01020304);
    set_int(b, 0, 1, std::nullopt);
    Desc d({col(ty(7), false, true, &enc)}, 1, 1);
    const uint32_t fixed[1] = {1};
    for (uint32_t r = 0; r < 2; r++) {
        SCOPED_TRACE(r);
        uint8_t rec[256] = {};
        uint32_t pos = 3;
        ASSERT_EQ(bdta3_write_data_to_nrec(&env_, m(), bdta3_get_fld_ptr(b, r, 0), &d.d, rec, &pos,
                                           0, fixed, 1, 0, 0),
                  0);
        uint32_t n = pos - 3;
        EXPECT_EQ(n, (uint32_t)cyt_get_cipher_text_size(514, 4));
        uint8_t plain[64];
        uint16_t pl = sizeof plain;
        ASSERT_EQ(
            nrec_decrypt_it_with_length(&env_, &enc, nullptr, rec + 3, (uint16_t)n, &pl, plain), 0);
        ASSERT_EQ(pl, 4);
        EXPECT_EQ(cpu_read_4bytes(plain), r == 0 ? 0x01020304u : 0u);
        // A NULL decrypts to the same four zero bytes as a stored 0 would, so the control value 3
        // is what tells a reader that the field is NULL.
        EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec, 0), r == 0 ? 0 : 3);
    }
}

}  // namespace
