/*
 * Feeds hand-made server answers to the text conversion and to the decoder of table descriptions.
 * Body writes an answer piece by piece, LoadInst prepares an instance and passes the body to the
 * decoder with a head that gives the counts and the message version. The tests then read the
 * decoded table, covering plain, horizontally and vertically divided ones and interval steps.
 * Damaged bodies must end in an error code rather than in a read past their end.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

// One conversion from the server's code to the local one. The case names tell the numbers apart: 1
// is UTF-8, 2 GBK, 10 GB18030.
struct CvtCase {
    const char* name;
    uint32_t svr;
    int32_t local;
    std::string src;
    // Also the index of the guard byte checked below, so it must stay under the 130 bytes of dst.
    uint32_t cap;
    int32_t rc;
    std::string out;
};

// "表" is E8 A1 A8 in UTF-8, B1 ED in GB18030 and GBK.
const CvtCase kCvt[] = {
    {"utf8 to gb18030", 1, 10, "T\xe8\xa1\xa8", 128, 0, "T\xb1\xed"},
    {"gb18030 to utf8", 10, 1, "T\xb1\xed", 128, 0, "T\xe8\xa1\xa8"},
    {"gb18030 to gbk", 10, 2, "T\xb1\xed", 128, 0, "T\xb1\xed"},
    {"same code copied", 1, 1, "T\xe8\xa1\xa8", 128, 0, "T\xe8\xa1\xa8"},
    {"other pair copied", 3, 6, "ab", 128, 0, "ab"},
    {"cut by capacity", 1, 1, "abcdef", 4, -1, ""},
    {"does not fit", 1, 10, "T\xe8\xa1\xa8", 2, -1, ""},
    {"broken source", 1, 10, "T\xe8\xa1", 128, -1, ""},
};

// Text that does not fit is refused, never shortened: "abcdef" with room for 4 gives -1, and so
// does "T表", which needs 3 bytes in GB18030, with room for 2.
TEST(FldrTabInfo, ServerTextIsConvertedWholeOrRefused)
{
    for (const auto& c : kCvt) {
        SCOPED_TRACE(c.name);
        Inst inst;
        inst->opts.silent = 1;
        inst->server_code = c.svr;
        inst->opts.local_code = c.local;
        char dst[130];
        memset(dst, 0x7E, sizeof(dst));
        // A value no case produces; finding it again after a failure shows that the length was
        // left untouched.
        uint32_t len = 999;
        EXPECT_EQ(fldr_cvt_data_from_svr(inst.get(), c.src.data(),
                                         static_cast<uint32_t>(c.src.size()), c.cap, dst, &len),
                  c.rc);
        EXPECT_EQ(static_cast<uint8_t>(dst[c.cap]), 0x7E);  // nothing past the capacity
        if (c.rc == 0) {
            // The result is taken by its length, so the check does not rely on a terminator.
            EXPECT_EQ(std::string(dst, len), c.out);
        } else {
            EXPECT_EQ(len, 999u);
            EXPECT_EQ(inst->diag.first.recs[0].code, -65043);
        }
    }
}

}  // namespace

namespace {

// Little-endian body pieces of a table-description answer.
struct Body {
    std::vector<uint8_t> b;
    Body& u8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Body& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Body& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    // Low half first, like the smaller sizes: 5 becomes 05 and seven zero bytes.
    Body& i64(int64_t v)
    {
        return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32));
    }
    Body& name(const std::string& n)
    {
        u16(static_cast<uint32_t>(n.size()));
        b.insert(b.end(), n.begin(), n.end());
        return *this;
    }
    // A negative nullable leaves the byte out, as messages below version 11 do. Column "ID" then
    // takes 12 bytes, otherwise 13. The choice has to agree with the version in the head, or each
    // field after it is read one byte off.
    Body& col(const char* n, uint16_t type, uint16_t prec, uint16_t scale, int nullable)
    {
        name(n).u16(0).u16(type);
        if (nullable >= 0) {
            u8(static_cast<uint32_t>(nullable));
        }
        return u16(prec).u16(scale);
    }
    // The same 21 bytes that end a table description from version 9 on.
    Body& stamp() { return u32(0x11111111).u32(0x22222222).bytes(13, 0x33); }
    Body& bytes(size_t n, uint8_t v)
    {
        b.insert(b.end(), n, v);
        return *this;
    }
};

struct LoadInst : Inst {
    LoadInst()
    {
        get()->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "test", nullptr, 1 << 20,
                                                    1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        get()->opts.silent = 1;
        get()->server_code = 1;
        get()->opts.local_code = 1;
        // Names that no body contains, so a test can tell when the decoder fell back on the
        // caller's names.
        strcpy(get()->table.schema, "CALLER_S");
        strcpy(get()->table.name, "CALLER_T");
    }
    // The body's exact size goes along as the limit the decoder has to respect.
    int32_t decode(const fldr_tab_head& head, const Body& body)
    {
        return fldr_decode_tab_info(get(), &get()->table, &head, body.b.data(),
                                    static_cast<uint32_t>(body.b.size()));
    }
};

TEST(FldrTabInfo, PlainTablesByMessageVersion)
{
    // Which optional parts a version carries: the stamp from 9 on, the nullable byte from 11 on.
    struct Case {
        uint16_t version;
        bool nullable_byte;
        bool stamp;
    };
    const Case cases[] = {{6, false, false}, {8, false, false}, {9, false, true},
                          {10, false, true}, {11, true, true},  {12, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        LoadInst inst;
        Body body;
        // After the columns come the identity column's index, three 64-bit numbers of which the
        // last two are read back as the next value 5 and the increment 2, then 0xFFFF for no
        // interval step, and the names.
        body.col("ID", 7, 4, 0, c.nullable_byte ? 0 : -1)
            .col("OBJ", 12, 10, 5, c.nullable_byte ? 1 : -1)
            .u16(1)
            .i64(1)
            .i64(5)
            .i64(2)
            .u16(0xFFFF)
            .name("SYSDBA")
            .name("T1");
        if (c.stamp) {
            body.stamp();
        }
        // The head starts with the number of columns and ends with the message version.
        fldr_tab_head head{2, 0, 0, 0, 0, 0, c.version};
        ASSERT_EQ(inst.decode(head, body), 0) << inst->diag.first.recs[0].text;
        const fldr_table& t = inst->table;
        EXPECT_EQ(t.part_type, 3);
        EXPECT_STREQ(t.cols[0].name, "ID");
        EXPECT_EQ(t.cols[0].type, 7);
        // Without the byte on the wire a column counts as nullable.
        EXPECT_EQ(t.cols[0].nullable, c.nullable_byte ? 0 : 1);
        EXPECT_EQ(t.cols[1].scale, 5);
        EXPECT_EQ(t.class_type, 1);
        EXPECT_EQ(t.identity_col, 1);
        EXPECT_EQ(t.identity_next, 5);
        EXPECT_EQ(t.identity_inc, 2);
        EXPECT_STREQ(t.svr_schema, "SYSDBA");
        EXPECT_STREQ(t.svr_name, "T1");
        EXPECT_EQ(t.stamp1, c.stamp ? 0x11111111u : 0u);
    }
}

TEST(FldrTabInfo, HorizontalSubTablesAndAShortTail)
{
    LoadInst inst;
    Body body;
    body.col("A", 7, 4, 0, -1).col("B", 2, 20, 0, -1);
    // Range sub-table with two hash targets, then an interval-kind one.
    body.name("P1").u32(101).u32(7).u32(0x10006).u16(3).u16(2).u32(201).u32(202).u16(1).u16(1).u32(
        0);
    // P2 has no hash targets, no key columns and an empty block, yet each zero count must still be
    // present.
    body.name("P2").u32(102).u32(0).u32(7).u16(0).u16(0).u16(0).u32(0);
    // Two columns, two horizontal sub-tables and a count of 5 vertical ones for which the body
    // holds nothing; reading them would fail.
    fldr_tab_head head{2, 2, 5, 1, 2, 0, 8};  // horizontal wins over vertical
    ASSERT_EQ(inst.decode(head, body), 0) << inst->diag.first.recs[0].code;
    const fldr_table& t = inst->table;
    EXPECT_EQ(t.part_type, 2);
    EXPECT_EQ(t.huge_type, 1);
    ASSERT_NE(t.hp_info, nullptr);
    const fldr_sub_table* p1 = t.hp_info->subs[0];
    EXPECT_STREQ(p1->name, "P1");
    EXPECT_EQ(p1->sub_id, 101u);
    // Only the low 16 bits of the word 0x10006 give the kind, here 6.
    EXPECT_EQ(p1->kind, 6);
    EXPECT_EQ(p1->n_hash, 2);
    EXPECT_EQ(p1->hash_targets[1], 202u);
    EXPECT_EQ(p1->hash_kind, 2);
    EXPECT_EQ(p1->interval_type, 0xFFFF);
    // The sub-table's key list names column 1, and the decoder marks that column in the table
    // itself.
    EXPECT_EQ(t.cols[1].part_key, 1);
    EXPECT_EQ(t.cols[0].part_key, 0);
    // P2, whose kind is 7, is the one counted.
    EXPECT_EQ(t.hp_info->n_interval_sub, 1);
    // The body ended after the sub-tables: no identity, the caller's names.
    EXPECT_EQ(t.identity_col, -1);
    EXPECT_STREQ(t.svr_schema, "CALLER_S");
    EXPECT_STREQ(t.svr_name, "CALLER_T");
}

TEST(FldrTabInfo, VerticalSubTablesWithDistribution)
{
    LoadInst inst;
    Body body;
    body.col("A", 7, 4, 0, -1).col("B", 7, 4, 0, -1);
    // Each vertical sub-table lists its columns by index: V1 has column 0, V2 has columns 0 and 1.
    body.name("V1").u16(1).u16(0).name("V2").u16(2).u16(0).u16(1);
    // The distribution part ends with a map of 3 entries: 4, 5 and 6.
    body.u16(1).u16(1).u16(0).u32(0).u32(3).u16(4).u16(5).u16(6);
    // No identity column. The body stops here, and the missing rest is accepted.
    body.u16(0xFFFF);
    fldr_tab_head head{2, 0, 2, 0, 0, 0, 8};
    ASSERT_EQ(inst.decode(head, body), 0) << inst->diag.first.recs[0].code;
    const fldr_vtab_info* v = inst->table.vp_info;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(inst->table.part_type, 1);
    EXPECT_STREQ(v->entries[1].name, "V2");
    EXPECT_EQ(v->entries[1].n_cols, 2);
    EXPECT_EQ(v->entries[1].cols[1], 1);
    EXPECT_EQ(v->dist_flag, 1);
    EXPECT_EQ(v->hash_map_size, 3);
    EXPECT_EQ(v->hash_map[2], 6);
    EXPECT_EQ(inst->table.identity_col, -1);
}

TEST(FldrTabInfo, BrokenBodiesAreRefusedWithoutReadingPastThem)
{
    Body good;
    good.col("ID", 7, 4, 0, 1).col("NAME", 2, 20, 0, 1);
    struct Case {
        const char* name;
        fldr_tab_head head;
        Body body;
        int32_t code;
    };
    // One byte over the longest name allowed.
    Body long_name;
    long_name.col(std::string(129, 'n').c_str(), 7, 4, 0, 1);
    // The key list names column 9 of a table with a single column.
    Body bad_key;
    bad_key.col("A", 7, 4, 0, 1).name("P").u32(1).u32(0).u32(6).u16(0).u16(0).u16(1).u16(9).u32(0);
    // Announces a block of 1000 bytes and then ends.
    Body big_block;
    big_block.col("A", 7, 4, 0, 1).name("P").u32(1).u32(0).u32(6).u16(0).u16(0).u16(0).u32(1000);
    // 60000 targets of 4 bytes would need 240000 bytes, so the count has to be checked against
    // what is left of the body before it is used.
    Body many_hash;
    many_hash.col("A", 7, 4, 0, 1).name("P").u32(1).u32(0).u32(6).u16(0).u16(60000);
    // The section itself is well formed, type 5 with its 4-byte step; it is refused because the
    // table has no sub-tables.
    Body interval_plain = good;
    interval_plain.u16(0xFFFF).u16(5).u32(1).u16(0);
    Body bad_identity = good;
    bad_identity.u16(7).i64(0).i64(0).i64(0);
    // Only 4 of the stamp's 21 bytes are there.
    Body short_stamp = good;
    short_stamp.u16(0xFFFF).u16(0xFFFF).name("S").name("T").u32(1);
    const Case cases[] = {
        {"more columns than the body", {3, 0, 0, 0, 0, 0, 11}, good, -65038},
        {"name over 128 bytes", {1, 0, 0, 0, 0, 0, 11}, long_name, -65043},
        {"key column past the table", {1, 1, 0, 0, 0, 0, 11}, bad_key, -65038},
        {"block past the body", {1, 1, 0, 0, 0, 0, 11}, big_block, -65038},
        {"hash targets past the body", {1, 1, 0, 0, 0, 0, 11}, many_hash, -65038},
        {"interval step on a plain table", {2, 0, 0, 0, 0, 0, 11}, interval_plain, -65038},
        {"identity column past the table", {2, 0, 0, 0, 0, 0, 11}, bad_identity, -65038},
        {"stamp cut short", {2, 0, 0, 0, 0, 0, 11}, short_stamp, -65038},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadInst inst;
        // The body on the heap at its exact size: a read past it is caught.
        EXPECT_EQ(inst.decode(c.head, c.body), FLDR_ERROR);
        ASSERT_GE(inst->diag.count, 1u);
        // The reason has to be the first record, whatever may follow it.
        EXPECT_EQ(inst->diag.first.recs[0].code, c.code);
    }
    // Every cut of a body fails or stops cleanly.
    Body full = good;
    full.u16(0).i64(1).i64(2).i64(3).u16(0xFFFF).name("S").name("T").stamp();
    for (size_t cut = 0; cut < full.b.size(); cut++) {
        SCOPED_TRACE(cut);
        LoadInst inst;
        Body part;
        part.b.assign(full.b.begin(), full.b.begin() + static_cast<long>(cut));
        int32_t rc = inst.decode({2, 0, 0, 0, 0, 0, 11}, part);
        // The two columns take 13 + 15 = 28 bytes. A shorter body is an error and one of exactly
        // 28 is a complete answer. Beyond that either result is accepted, and what counts is that
        // the decoder stays inside the body.
        const size_t columns_end = good.b.size();
        if (cut < columns_end) {
            EXPECT_EQ(rc, FLDR_ERROR);
        } else if (cut == columns_end) {
            EXPECT_EQ(rc, 0);
        }
    }
}

}  // namespace

namespace {

TEST(FldrTabInfo, IntervalSectionStepsByType)
{
    struct Case {
        uint16_t type;
        size_t step_len;
    };
    // The type alone decides the step's width, since the message does not state it: 30 bytes for
    // type 9, none for type 3. A new type needs its width here and in the decoder.
    const Case cases[] = {{5, 4}, {8, 8}, {9, 30}, {10, 4}, {11, 8}, {20, 12}, {21, 24}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        LoadInst inst;
        Body body;
        body.col("A", 7, 4, 0, -1);
        // Kind 7 with column 0 as key, the kind of sub-table that receives the interval step.
        body.name("P1").u32(1).u32(0).u32(7).u16(0).u16(0).u16(1).u16(0).u32(0);
        body.u16(0xFFFF).u16(c.type).bytes(c.step_len, 0x5A).u16(0);
        body.name("S").name("T");
        fldr_tab_head head{1, 1, 0, 0, 0, 0, 8};
        ASSERT_EQ(inst.decode(head, body), 0) << inst->diag.first.recs[0].code;
        const fldr_sub_table* p1 = inst->table.hp_info->subs[0];
        EXPECT_EQ(p1->interval_type, c.type);
        ASSERT_NE(p1->interval_rec, nullptr);
        EXPECT_EQ(static_cast<const uint8_t*>(p1->interval_rec)[0], 1);
        if (c.step_len > 0) {
            // The step's bytes start at offset 4 of the record.
            EXPECT_EQ(static_cast<const uint8_t*>(p1->interval_rec)[4], 0x5A);
        }
        EXPECT_NE(inst->table.hp_info->pages, nullptr);
        // The names after the section are where the step's width says.
        EXPECT_STREQ(inst->table.svr_name, "T");
    }
}

}  // namespace
