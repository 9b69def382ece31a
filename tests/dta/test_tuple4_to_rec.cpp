// Tuples written as stored records: the same bytes as the block-row writer for the
// same row, read back into tuples through the field walker, appended fields with the
// trailing ones left out, the maximum record length, encrypted and manually keyed
// columns, inner records and sizes computed in advance.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "../crypto/cyt_test_util.h"
#include "test_key_rec_fixture.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/dta_cyt.h"

namespace {

using keyrec::Bytes;
using keyrec::Kind;
using keyrec::make_type;
using keyrec::Table;

// Adds no state of its own; the environment, tables, blocks, tuples and the write helper come from
// the shared fixture.
class ToRec : public keyrec::Fixture {};

/* A cluster row written from a tuple and from a block row: byte for byte the same. */
TEST_F(ToRec, SameBytesAsTheBlockRowWriter)
{
    // The last column is declared with 200 so that the 150-byte text fits. That text is also too
    // long for a single prefix byte with its top bit set, which can hold 127 at most.
    Table& tab =
        table({make_type(7), make_type(8), make_type(2, 20), make_type(2, 200)}, Kind::cluster);
    // The block's types stand in the same order as the table's columns, because one column number
    // addresses both sides in the loop below.
    bdta3* b = block({7, 8, 2, 2}, 3);
    const struct {
        std::optional<int32_t> i;
        std::optional<int64_t> l;
        std::optional<std::string> s1, s2;
    } rows[] = {
        {-42, 1ll << 40, "first text", std::nullopt},
        {std::nullopt, 7, std::nullopt, std::string(150, 'z')},
        {0, std::nullopt, "", "x"},
    };
    // The rows move the NULLs from column to column. The last row adds 0 and an empty string,
    // which must be stored as values and not be mixed up with NULL.
    for (uint32_t r = 0; r < 3; r++) {
        SCOPED_TRACE(r);
        set_int(b, 0, r, rows[r].i);
        set_int64(b, 1, r, rows[r].l);
        set_str(b, 2, r, rows[r].s1);
        set_str(b, 3, r, rows[r].s2);
        tuple4* t = tuple(&tab.d());
        put_int(t, 0, rows[r].i);
        put_i64(t, 1, rows[r].l);
        put_text(t, 2, rows[r].s1);
        put_text(t, 3, rows[r].s2);
        // Both ids go into the trailer, so they must equal the 100 + r and 900 + r handed to the
        // block-row writer, or the records differ in their last bytes.
        tuple4_set_rowid(t, 100 + r);
        tuple4_set_trxid(t, 900 + r, &tab.d());
        Bytes from_block(4096);
        int32_t status = 1;
        ASSERT_NE(bdta3_convert_to_nrec(&env_, m(), b, r, 0, &tab.d(), from_block.data(), nullptr,
                                        100 + r, &status, 900 + r, 0, 1, 0, nullptr),
                  nullptr);
        // A record carries its own length. Cutting the 4096-byte buffer to it is needed because
        // the vector comparison below also compares sizes.
        from_block.resize(nrec_get_len_low(from_block.data()));
        // Starts at 1 so that a 0 afterwards proves the writer set it.
        int32_t code = 1;
        Bytes from_tuple = write(t, &tab.d(), &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(from_tuple, from_block);
        EXPECT_EQ(tuple4_get_size_for_nrec(t, &tab.d(), &code), from_tuple.size());
    }
}

/* Each record kind read back: every column, the row id, the transaction id and the
 * hidden clustered-record address of a secondary record. */
TEST_F(ToRec, RoundTripsThroughTheReader)
{
    // The tails add up from parts: a secondary record has 12 bytes, the roll address adds 7 and
    // the hidden cluster address 8, which makes 27.
    const struct {
        const char* name;
        Kind kind;
        uint16_t tail;
    } kinds[] = {
        {"cluster", Kind::cluster, 19},
        {"secondary", Kind::secondary, 12},
        {"secondary with roll address and cluster address", Kind::secondary_addr, 27},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        Table& tab =
            table({make_type(7), make_type(8), make_type(2, 40), make_type(2, 10)}, k.kind);
        // Columns 0 and 3 stay NULL to cover both rules: a NULL of fixed width keeps its place, a
        // NULL of variable width takes no bytes.
        tuple4* t = tuple(&tab.d());
        put_int(t, 0, std::nullopt);
        put_i64(t, 1, -5);
        put_text(t, 2, "variable");
        put_text(t, 3, std::nullopt);
        // Each byte of the ids differs and the values need more than 32 bits, so a swapped byte or
        // a cut to four bytes shows up when they are read back.
        tuple4_set_rowid(t, 0x0102030405ull);
        tuple4_set_trxid(t, 0x0A0B0C0D0Eull, &tab.d());
        if (tab.d().cluster_addr) {
            tuple4_set_clu_rec_addr(t, 0x1122334455667788ull);
        }
        Bytes rec = write(t, &tab.d());
        ASSERT_FALSE(rec.empty());
        /* Header 3, the NULL INT's 4 cleared bytes, BIGINT 8, "variable" with its
         * prefix, nothing for the NULL VARCHAR, the trailer. */
        EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec.data(), 0), 3);
        // Control value 3 marks a NULL column. For the VARCHAR it is the sole trace of the NULL,
        // as no bytes are written for it.
        EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec.data(), 3), 3);
        EXPECT_EQ(Bytes(rec.data() + 3, rec.data() + 7), (Bytes{0, 0, 0, 0}));
        // For the cluster record this is 3 + 4 + 8 + 9 + 19 = 43 bytes, where 9 is one prefix byte
        // and the eight letters of "variable".
        EXPECT_EQ(rec.size(), 3u + 4 + 8 + 9 + k.tail);
        EXPECT_EQ(tuple4_get_size_for_nrec(t, &tab.d(), nullptr), rec.size());
        if (k.kind == Kind::secondary_addr) {
            /* The all-ones roll address before the row id, the page's top bit clear. */
            const uint8_t* roll = rec.data() + rec.size() - 12 - 7;
            // With 51 bytes in all, the roll address starts at 51 - 12 - 7 = 32. The fields end at
            // 24, so the 8-byte cluster address lies between them and the roll address.
            EXPECT_EQ(Bytes(roll, roll + 7), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}));
        }
        int32_t code = 1;
        tuple4* back = tuple4_from_nrec(&env_, m(), rec.data(), &tab.d(), &code);
        ASSERT_NE(back, nullptr) << code;
        for (uint16_t c = 0; c < 4; c++) {
            SCOPED_TRACE(c);
            // Compared by column type and not by raw memory. Two NULLs must count as the same too,
            // which columns 0 and 3 rely on.
            EXPECT_EQ(
                dop_is_same(&env_, (uint16_t)tab.desc.cols[c].type.type, t->flds[c], back->flds[c]),
                1);
        }
        EXPECT_EQ(tuple4_ptr_xqrd(back)->row, 0x0102030405ull);
        EXPECT_EQ(tuple4_get_trxid(back, &tab.d()), 0x0A0B0C0D0Eull);
        if (tab.d().cluster_addr) {
            EXPECT_EQ(tuple4_get_clu_rec_addr(back), 0x1122334455667788ull);
        }
        // The reader allocated this tuple from the fixture's memory, so it is given back here with
        // the descriptor it was built from.
        tuple4_free(&env_, m(), back, &tab.d());
    }
}

/* Appended positions 2 and 3 behind two ordinary INTs; the bytes after the ordinary
 * fields, before the trailer. */
TEST_F(ToRec, AppendedFields)
{
    // The value 9 as a stored INT, low byte first. The column descriptor keeps just a pointer to
    // these bytes, so they must outlive the writes.
    static const uint8_t kDefault[4] = {9, 0, 0, 0};
    // An appended field starts with its own byte: 0x80 plus the length, or 0xE0 for NULL. So NULL
    // followed by 5 becomes E0, then 84 05 00 00 00. Fields can be left out at the end but not in
    // the middle, since the fields are told apart by their order. With a default defined, a
    // trailing NULL has to be written, because a missing field could then also mean the default.
    const struct {
        const char* name;
        Kind kind;
        std::optional<int32_t> a, b;
        bool b_default;
        Bytes appended;
    } cases[] = {
        {"both NULL without defaults: nothing",
         Kind::cluster,
         std::nullopt,
         std::nullopt,
         false,
         {}},
        {"NULL in the middle", Kind::cluster, std::nullopt, 5, false, {0xE0, 0x84, 5, 0, 0, 0}},
        {"last equal to its default in a cluster record: dropped",
         Kind::cluster,
         4,
         9,
         true,
         {0x84, 4, 0, 0, 0}},
        {"the same in a secondary record: written",
         Kind::secondary,
         4,
         9,
         true,
         {0x84, 4, 0, 0, 0, 0x84, 9, 0, 0, 0}},
        {"last differing from its default: written",
         Kind::cluster,
         std::nullopt,
         8,
         true,
         {0xE0, 0x84, 8, 0, 0, 0}},
        {"last NULL with a default: kept",
         Kind::cluster,
         std::nullopt,
         std::nullopt,
         true,
         {0xE0, 0xE0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table& tab = table({make_type(7), make_type(7), make_type(7), make_type(7)}, c.kind);
        // Positions from 2 on become appended fields. This has to be set before the tuple is built
        // and written, or the last two INTs would be laid out as ordinary fixed fields.
        tab.d().n_rec_pos = 2;
        if (c.b_default) {
            tab.desc.cols[3].default_len = 4;
            tab.desc.cols[3].default_value = kDefault;
        }
        tuple4* t = tuple(&tab.d());
        put_int(t, 0, 1);
        put_int(t, 1, 2);
        put_int(t, 2, c.a);
        put_int(t, 3, c.b);
        Bytes rec = write(t, &tab.d());
        ASSERT_FALSE(rec.empty());
        uint32_t tail = tab.d().cluster ? 19 : 12;
        // Guards the slice below: on a shorter record its start would lie behind its end, and
        // building the vector would be undefined.
        ASSERT_GE(rec.size(), 3u + 8 + tail);
        // The start is 3 header bytes plus two INTs, 11. For "NULL in the middle" the record has
        // 11 + 6 + 19 = 36 bytes and the slice covers 11 to 16.
        Bytes app(rec.begin() + 11, rec.end() - tail);
        EXPECT_EQ(app, c.appended);
        // An upper bound is enough here, unlike in the other tests: the size in advance may count
        // trailing fields that the writer then leaves out.
        EXPECT_GE(tuple4_get_size_for_nrec(t, &tab.d(), nullptr), rec.size());
    }
}

// The limit is inclusive: 3 + 1 + 77 + 19 = 100 passes and one more byte fails. With 96 characters
// the limit is already used up before the trailer is added, and that case must end in the same
// code and the same function name on the error stack.
TEST_F(ToRec, MaximumRecordLength)
{
    /* Cluster record: header 3, one VARCHAR (prefix 1), trailer 19. */
    const struct {
        size_t len;
        int32_t code;
    } cases[] = {
        {77, 0}, /* 100 bytes in all: accepted */
        {78, -2665}, /* 101 in all */
        {96, -2665}, /* the fields alone reach 100 */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        Table& tab = table({make_type(2, 200)}, Kind::cluster);
        // The column allows 200 bytes, so the record limit is what refuses these values and not
        // the column's own length check.
        tab.d().max_rec_len = 100;
        tuple4* t = tuple(&tab.d());
        put_text(t, 0, std::string(c.len, 'q'));
        int32_t code = 1;
        Bytes rec = write(t, &tab.d(), &code);
        EXPECT_EQ(code, c.code);
        // The write helper returns an empty buffer when the writer refuses the tuple.
        EXPECT_EQ(rec.empty(), c.code != 0);
        if (c.code != 0) {
            EXPECT_EQ(top_code(), -2665);
            EXPECT_EQ(top_func(), "tuple4_convert_to_nrec");
        }
    }
}

// One table and one tuple serve three refusals in turn. Each step first removes the cause of the
// previous one, so the code that comes back belongs to a single cause.
TEST_F(ToRec, RefusedValues)
{
    Table& tab = table({make_type(2, 5), make_type(7)}, Kind::cluster);
    tuple4* t = tuple(&tab.d());
    put_text(t, 0, "too long");
    put_int(t, 1, 1);
    // Starts at 0 this time, since a failure code is what must be seen to arrive.
    int32_t code = 0;
    EXPECT_TRUE(write(t, &tab.d(), &code).empty());
    EXPECT_EQ(code, -6108);
    EXPECT_EQ(top_func(), "tuple4_convert_to_nrec");

    /* An encrypted column without its encryption record cannot be sealed. */
    put_text(t, 0, "ok");
    tab.desc.cols[1].encrypted = 1;
    EXPECT_TRUE(write(t, &tab.d(), &code).empty());
    EXPECT_EQ(code, -6148);

    /* Object pseudo fields asked of a descriptor whose tuples have none. */
    tab.desc.cols[1].encrypted = 0;
    // The encryption flag is cleared first; left set, it could refuse the tuple with its own code
    // before this case is reached.
    tab.d().pseudo_fields = 1;
    EXPECT_TRUE(write(t, &tab.d(), &code).empty());
    EXPECT_EQ(code, -6119);
}

/* Encrypted fixed and variable columns (NULL and not), read back through the real
 * field decryption; a manually keyed column writes its side slot. */
TEST_F(ToRec, EncryptedAndManualColumns)
{
    // Must come first: the sealed size asked for below and the writes both use the cipher.
    cyt_test::ensure_loaded();
    // The columns keep a pointer to this local record, so it has to live until the last write and
    // decryption of the test.
    cyt_fld_encinfo enc;
    memset(&enc, 0, sizeof enc);
    enc.cache.id = 514;
    enc.cache.mode = 'A';
    enc.cache.hash_id = 2304;
    enc.digest_len = 32;
    memcpy(enc.cache.key, "fedcba9876543210", 16);
    enc.cache.key_len = 16;
    Table& tab = table({make_type(7), make_type(2, 40), make_type(2, 40)}, Kind::cluster);
    // Column 2 is left out on purpose: it takes the manual path through the tuple's side slot.
    for (uint16_t c = 0; c < 2; c++) {
        tab.desc.cols[c].encrypted = 1;
        tab.desc.cols[c].fld_encinfo = &enc;
    }
    // A sealed INT takes this many bytes in place of 4. The ids and the mode must match those in
    // the encryption record, or the offsets walked below are wrong.
    const uint32_t sealed_int = (uint32_t)cyt_get_cipher_hash_col_size(514, 2304, 4, 'A');
    for (bool null_row : {false, true}) {
        SCOPED_TRACE(null_row);
        tuple4* t = tuple(&tab.d());
        put_int(t, 0, null_row ? std::nullopt : std::optional<int32_t>(0x01020304));
        put_text(t, 1, null_row ? std::nullopt : std::optional<std::string>("secret"));
        put_text(t, 2, "plain");
        // Creates the array of side slots; it has to exist before slot 2 is assigned.
        ASSERT_EQ(tuple4_cyt_manual_create(&env_, m(), t), 0);
        dop_data* side = tuple4_fld_data_alloc_low(&env_, m(), 18);
        ASSERT_NE(side, nullptr);
        ASSERT_EQ(binary_assign_const_ex_fl(&env_, m(), &side->s, 4, "\x01\x02\x03\x04", __FILE__,
                                            __LINE__),
                  0);
        // The state is set by hand so that the slot counts as a value and not as NULL.
        side->s.state = DOP_STATE_VALUE;
        t->cyt_flds[2] = side;
        Bytes rec = write(t, &tab.d());
        ASSERT_FALSE(rec.empty());
        const uint8_t* p = rec.data() + 3;
        if (null_row) {
            /* The sealed size stays occupied and cleared. */
            EXPECT_EQ(Bytes(p, p + sealed_int), Bytes(sealed_int, 0));
            EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec.data(), 0), 3);
            EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec.data(), 1), 3);
            // Column 1 is NULL and of variable width, so it takes no bytes and the manual column
            // follows directly.
            p += sealed_int;
        } else {
            uint8_t plain[256];
            // Goes in as the room in the output buffer and comes back as the plain length, which
            // is why it is set again before the second call.
            uint16_t pl = sizeof plain;
            ASSERT_EQ(nrec_decrypt_it_with_length(&env_, &enc, nullptr, p, sealed_int, &pl, plain),
                      0);
            EXPECT_EQ(cpu_read_4bytes(plain), 0x01020304u);
            p += sealed_int;
            uint16_t pre = 0;
            // This is the length of the sealed text, not the six letters of "secret"; the size of
            // the prefix comes back through the second argument.
            uint16_t n = nrec_get_var_alen(p, &pre);
            pl = sizeof plain;
            ASSERT_EQ(nrec_decrypt_it_with_length(&env_, &enc, nullptr, p + pre, n, &pl, plain), 0);
            EXPECT_EQ(std::string((char*)plain, pl), "secret");
            p += pre + n;
        }
        // These are the side slot's four bytes behind 0x84, which is 0x80 plus 4. The ordinary
        // field's text "plain" must not appear.
        EXPECT_EQ(Bytes(p, p + 5), (Bytes{0x84, 1, 2, 3, 4}));
        EXPECT_EQ(tuple4_get_size_for_nrec(t, &tab.d(), nullptr), rec.size());
        // The slot is emptied before the value is freed, so the tuple is not left with a pointer
        // to released memory. The type number 18 must be the one it was allocated with.
        t->cyt_flds[2] = nullptr;
        dop_data_free(&env_, m(), side, 18);
    }
}

// The row change number lengthens the cluster trailer by 6, from 19 to 25, but not when the row id
// is given by the host. For the 25-byte case the total is 2 + 1 + 4 + 4 + 25 = 36.
TEST_F(ToRec, TrailerSizesInAdvance)
{
    const struct {
        const char* name;
        Kind kind;
        bool by_host, change_no;
        uint32_t tail;
    } cases[] = {
        {"cluster", Kind::cluster, false, false, 19},
        {"cluster, row id by host, row change number", Kind::cluster, true, true, 19},
        {"cluster with row change number", Kind::cluster, false, true, 25},
        {"secondary", Kind::secondary, false, false, 12},
        {"secondary with both addresses", Kind::secondary_addr, false, false, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Table& tab = table({make_type(7), make_type(2, 30)}, c.kind);
        tab.d().rowid_by_host = c.by_host;
        tab.d().row_change_no = c.change_no;
        tuple4* t = tuple(&tab.d());
        put_int(t, 0, 3);
        put_text(t, 1, "abc");
        // The header takes 3 bytes, the INT 4, and "abc" with its prefix 4. No ids are set on the
        // tuple, as the trailer's length follows from the descriptor.
        EXPECT_EQ(tuple4_get_size_for_nrec(t, &tab.d(), nullptr), 2 + 1 + 4 + 4 + c.tail);
        Bytes rec = write(t, &tab.d());
        EXPECT_EQ(rec.size(), 2 + 1 + 4 + 4 + c.tail);
    }
}

/* The size computed in advance holds what the writer writes for every combination
 * of the flags a secondary record's trailer reads: the address is there when the
 * hidden 64-bit flag says so, whatever the tuple's cluster-address flag. The buffer
 * is exactly that size, so a longer write is an overrun. */
TEST_F(ToRec, SecondaryTrailerFitsItsSizeWithEveryFlag)
{
    // The tail is 12, plus 8 with the hidden 64-bit flag, plus 7 with the roll address. The first
    // flag never changes it: {1, 0, 1} gives 19, just like {0, 0, 1}.
    const struct {
        uint8_t cluster_addr, hidden64, roll;
        uint32_t tail;
    } cases[] = {
        {0, 0, 0, 12}, {0, 1, 0, 20}, {1, 0, 0, 12}, {1, 1, 0, 20},
        {0, 0, 1, 19}, {0, 1, 1, 27}, {1, 0, 1, 19}, {1, 1, 1, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cluster_addr) + std::to_string(c.hidden64) +
                     std::to_string(c.roll));
        Table& tab = table({make_type(7), make_type(2, 30)},
                           c.cluster_addr ? Kind::secondary_addr : Kind::secondary);
        // The flags are set before the tuple is created, so that the tuple, its size and the
        // writer all work from the same descriptor.
        tab.d().cluster_addr = c.cluster_addr;
        tab.d().hidden64 = c.hidden64;
        tab.d().sec_roll_addr = c.roll;
        tuple4* t = tuple(&tab.d());
        put_int(t, 0, 3);
        put_text(t, 1, "abc");
        tuple4_set_rowid(t, 77);
        const uint32_t size = tuple4_get_size_for_nrec(t, &tab.d(), nullptr);
        EXPECT_EQ(size, 2 + 1 + 4 + 4 + c.tail);
        std::unique_ptr<uint8_t[]> rec(new uint8_t[size]);
        int32_t code = 1;
        ASSERT_NE(tuple4_convert_to_nrec(&env_, m(), t, &tab.d(), rec.get(), &code), nullptr);
        EXPECT_EQ(code, 0);
        // The length stored in the record must agree as well, which catches a longer or shorter
        // write without the help of a memory checker.
        EXPECT_EQ(nrec_get_len_low(rec.get()), size);
    }
}

// The slots follow the order of the id list and not that of the columns: slot 0 belongs to column
// 2 and slot 1 to column 1. Each entry of the variable list pairs a column with its slot in the
// same way.
TEST_F(ToRec, FillInformationFields)
{
    Table& tab = table({make_type(7), make_type(2, 30), make_type(2, 30)}, Kind::cluster);
    uint16_t ids[2] = {2, 1};
    tuple4_fillinfo* f = tuple4_fillinfo_space_create_low(&env_, m(), &tab.d(), ids, 2, 1);
    ASSERT_NE(f, nullptr);
    put_text(f->slots[0], "third");
    put_text(f->slots[1], std::nullopt);
    const tuple4_var_ent ents[2] = {{2, 0}, {1, 1}};
    const tuple4_var_list list{2, 0, ents};
    // "third" needs one prefix byte and five letters; the NULL adds nothing.
    EXPECT_EQ(tuple4_fillinfo_get_unfixed_size_for_nrec(f, &list, &tab.d()), 6u);
    uint8_t rec[64] = {};
    // Starts behind the 3 header bytes. Each write moves it past what it stored, so the calls must
    // share this one cursor.
    uint8_t* cur = rec + 3;
    ASSERT_EQ(tuple4_fillinfo_write_data_to_nrec(&env_, m(), f, 0, &tab.d(), rec, &cur), 0);
    ASSERT_EQ(tuple4_fillinfo_write_data_to_nrec(&env_, m(), f, 1, &tab.d(), rec, &cur), 0);
    EXPECT_EQ(Bytes(rec + 3, cur), (Bytes{0x85, 't', 'h', 'i', 'r', 'd'}));
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec, 2), 0);
    // The NULL left the cursor where it was and is recorded in the header alone, under its column
    // number and not its slot number.
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(rec, 1), 3);
    tuple4_fillinfo_free(&env_, m(), f, &tab.d());
}

}  // namespace
