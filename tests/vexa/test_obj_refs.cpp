// Row ids, BFILE references and composite values through both conversion
// directions: parameters from text, BINARY, integers and handles; columns into
// object and BFILE handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_con_fixture.h"
#include "test_cvt_util.h"
#include "test_obj_util.h"
#include "vexa/vexa_d2c_int.h"
#include "xq/cpu.h"
#include "xq/nstr.h"

namespace {

using namespace xqobj;

// An old row-id layout: 4 node bits, 44 row bits, tables up to 2^20, nodes up to 15.
vexa_zone_info
rd_ctx(int16_t msg_ver)
{
    // Only the message version differs between callers. The layout limits stay the same, so a
    // change in the result size or in the acceptance of a node comes from msg_ver alone.
    vexa_zone_info zi = cvt_ctx();
    zi.msg_ver = msg_ver;
    zi.rowid_part1 = 1 << 20;
    zi.rowid_part2 = 4;
    zi.rowid_part3 = 44;
    zi.rowid_part4 = 15;
    return zi;
}

std::string
rowid_text(uint16_t node, uint32_t table, uint64_t row)
{
    // The encoder is given 19 bytes, but just the 18 characters of the id go into the string, so
    // tests can pass 18 as the source length.
    char t[19];
    xqrd_base64_encode(t, sizeof(t), node, table, row);
    return std::string(t, 18);
}

TEST(RefTargets, RowIds)
{
    std::string ok = rowid_text(1, 2, 3);
    // Node 20 is above the limit of 15 in rd_ctx and needs five bits where the old layout has
    // four. The version 8 case below therefore expects -70100 for it.
    std::string far = rowid_text(20, 2, 3);
    uint8_t bin[12];
    // These 12 bytes serve twice: as the source of the BINARY cases and as the expected output of
    // the version 9 text conversion.
    xqrd_base64_to_xqrd_bin(ok.data(), 18, bin, sizeof(bin));
    int64_t minus1 = -1;
    int32_t minus1_32 = -1;
    struct Case {
        const char* what;
        const void* src;
        int64_t len;
        int16_t ctype;
        int16_t ver;
        int32_t rc;
        uint64_t written;
    };
    // The version decides the stored size: 12 bytes for version 9 and 8 bytes for version 8,
    // whatever the source type. Sources of a wrong length, such as 17 or 12 characters or 11
    // bytes, give -70011 instead of being padded or cut.
    const Case cases[] = {
        {"text, version 9", ok.data(), 18, VSQL_C_NCHAR, 9, 70000, 12},
        {"text, version 8", ok.data(), 18, VSQL_C_NCHAR, 8, 70000, 8},
        {"text beyond the old layout", far.data(), 18, VSQL_C_NCHAR, 8, -70100, 0},
        {"17 characters", ok.data(), 17, VSQL_C_NCHAR, 9, -70011, 0},
        {"12 characters", ok.data(), 12, VSQL_C_NCHAR, 9, -70011, 0},
        {"bytes, version 9", bin, 12, VSQL_C_BINARY, 9, 70000, 12},
        {"bytes, version 8", bin, 12, VSQL_C_BINARY, 8, 70000, 8},
        {"11 bytes", bin, 11, VSQL_C_BINARY, 9, -70011, 0},
        {"SBIGINT, version 9", &minus1, 8, VSQL_C_SBIGINT, 9, 70000, 12},
        {"SLONG -1, version 8", &minus1_32, 4, VSQL_C_SLONG, 8, 70000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvtOut o = cvt_run(c.src, c.len, c.ctype, 28, 12, rd_ctx(c.ver), 64);
        EXPECT_EQ(o.rc, c.rc);
        // The byte count is compared on success only; what a refused conversion leaves in it is
        // not part of the contract tested here.
        if (c.rc == 70000) {
            EXPECT_EQ(o.written, c.written);
        }
    }
    CvtOut o = cvt_run(ok.data(), 18, VSQL_C_NCHAR, 28, 12, rd_ctx(9), 64);
    EXPECT_EQ(o.text, std::string(reinterpret_cast<char*>(bin), 12));
    // The 4-byte source must be sign-extended to the 8-byte id. Zero extension would leave four
    // bytes of 0x00 among the expected eight 0xff bytes.
    o = cvt_run(&minus1_32, 4, VSQL_C_SLONG, 28, 12, rd_ctx(8), 64);
    EXPECT_EQ(o.text, std::string(8, '\xff'));
    // The destination is held to its size.
    EXPECT_EQ(cvt_run(ok.data(), 18, VSQL_C_NCHAR, 28, 12, rd_ctx(9), 11).rc, -70005);
    // A version 8 id takes 8 bytes, so a capacity of 7 is one byte short, just as 11 is for the 12
    // bytes of version 9.
    EXPECT_EQ(cvt_run(&minus1, 8, VSQL_C_SBIGINT, 28, 12, rd_ctx(8), 7).rc, -70005);
}

TEST(RefTargets, BfileText)
{
    struct Case {
        const char* what;
        std::string text;
        int32_t rc;
        std::string out;
    };
    // An empty directory or file name around a single colon gives 70001, while a missing or second
    // colon is malformed and gives -70011. The directory limit is 128 bytes, tested on both sides,
    // and trailing blanks are dropped from the result.
    const Case cases[] = {
        {"trailing blanks", "DIR1:a.txt   ", 70000, "DIR1:a.txt"},
        {"no directory", ":a.txt", 70001, ""},
        {"no file", "DIR1:", 70001, ""},
        {"no colon", "DIR1", -70011, ""},
        {"two colons", "a:b:c", -70011, ""},
        {"directory of 129 bytes", std::string(129, 'd') + ":f", -70011, ""},
        {"directory of 128 bytes", std::string(128, 'd') + ":f", 70000,
         std::string(128, 'd') + ":f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvtOut o = cvt_run(c.text.data(), static_cast<int64_t>(c.text.size()), VSQL_C_NCHAR, 2, 512,
                           cvt_ctx(), 512, 6);
        EXPECT_EQ(o.rc, c.rc);
        if (c.rc == 70000) {
            EXPECT_EQ(o.text, c.out);
        }
        // With 70001 the conversion must report zero bytes, so that a caller does not send a
        // half-built reference.
        if (c.rc == 70001) {
            EXPECT_EQ(o.written, 0u);
        }
    }
}

class RefHandles : public ConLib {
protected:
    void SetUp() override
    {
        ConLib::SetUp();
        con_->svr_code = PG_UTF8;
        zi_ = cvt_ctx();
        // The conversions below must carry this side value into the BFILE and object handles they
        // fill; the tests look for the 1 there.
        zi_.svr_side = 1;
    }
    void TearDown() override
    {
        // The release runs against the order of construction: objects are bound to descriptors,
        // and descriptors are built from trees. The connection fixture goes last because the
        // handles were allocated on its connection.
        for (vhobj o : objs_) {
            vexa_free_obj(o);
        }
        for (vhobjdesc_t* d : descs_) {
            vexa_free_obj_desc(d);
        }
        for (Tree* t : trees_) {
            delete t;
        }
        ConLib::TearDown();
    }
    vhobjdesc_t* desc(const TypeNode& t)
    {
        // Trees are kept by pointer, so growth of the vector does not move a td whose address was
        // handed to the library.
        trees_.push_back(new Tree(t));
        vhobjdesc_t* d = nullptr;
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns a pointer.
        EXPECT_EQ(vexa_get_obj_desc_with_new_desc(&con_->diag, con_, &trees_.back()->td, &d), 0);
        descs_.push_back(d);
        return d;
    }
    vhobj_t* obj(vhobjdesc_t* d)
    {
        vhobj o = nullptr;
        EXPECT_EQ(vexa_alloc_obj(con_, &o), 0);
        EXPECT_EQ(vexa_bind_obj_desc(o, d), 0);
        objs_.push_back(o);
        return static_cast<vhobj_t*>(o);
    }
    vexa_zone_info zi_{};
    std::vector<vhobj> objs_;
    std::vector<vhobjdesc_t*> descs_;
    std::vector<Tree*> trees_;
};

TEST_F(RefHandles, BfileHandles)
{
    // BFILE handles need a logged-in connection; this one only looks logged in.
    con_->login = 1;
    vhbfile_t* bf = nullptr;
    ASSERT_EQ(vexa_alloc_bfile_low(con_, &bf), 0);
    // The flag is needed for the allocation only; the conversions below run with it cleared.
    con_->login = 0;
    // The conversion source is the variable that holds the handle, not the handle's target, hence
    // &h with a length of 8, the size of a pointer.
    vhbfile h = bf;
    strcpy(bf->dir, "DIR1");
    strcpy(bf->file, "a.txt");
    bf->state = 7;
    CvtOut o = cvt_run(&h, 8, VSQL_C_BFILE, 2, 512, zi_, 512, 6);
    EXPECT_EQ(o.rc, 70000);
    // The id follows the file name after a second colon, right-aligned in ten characters: nine
    // blanks and then 7.
    EXPECT_EQ(o.text, "DIR1:a.txt:         7");
    // 0x80000000 is 2147483648, one more than a signed 32-bit integer can hold, and the id is
    // refused with -70012.
    bf->state = 0x80000000u;
    EXPECT_EQ(cvt_run(&h, 8, VSQL_C_BFILE, 2, 512, zi_, 512, 6).rc, -70012);
    bf->file[0] = '\0';
    // The state is still out of range here, so 70001 also shows that the empty file name is
    // decided before the id is checked.
    EXPECT_EQ(cvt_run(&h, 8, VSQL_C_BFILE, 2, 512, zi_, 512, 6).rc, 70001);
    // A connection is a live handle of another kind, so its memory can be read and the kind check
    // itself has to turn it down.
    void* not_bfile = con_;
    EXPECT_EQ(cvt_run(&not_bfile, 8, VSQL_C_BFILE, 2, 512, zi_, 512, 6).rc, -70001);

    // A BFILE column into the handle.
    vexa_type_desc bft{2, 512, 6, nullptr};
    struct Case {
        const char* what;
        std::string text;
        int32_t rc;
        const char* dir;
        const char* file;
        uint32_t id;
    };
    // The cases share one handle and depend on each other's leftovers: the second must reset the
    // id from 42 to 0, and the third must empty both names. In the last case the directory is
    // already stored when the file name proves too long, so "D" stays while the file is empty.
    const Case cases[] = {
        {"with an id", "D:f.txt:0000000042", 70000, "D", "f.txt", 42},
        {"without an id", "D:f.txt", 70000, "D", "f.txt", 0},
        {"directory of 129 bytes", std::string(129, 'd') + ":f", 70004, "", "", 0},
        {"file of 257 bytes", "D:" + std::string(257, 'f'), 70004, "D", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t cons = 0;
        int64_t w = 0, full = 0;
        EXPECT_EQ(vexa_dtype2ctype(&bft, c.text.data(), static_cast<int32_t>(c.text.size()),
                                   VSQL_C_BFILE, &h, 8, &zi_, &cons, &w, &full),
                  c.rc);
        EXPECT_STREQ(bf->dir, c.dir);
        EXPECT_STREQ(bf->file, c.file);
        EXPECT_EQ(bf->state, c.id);
        EXPECT_EQ(bf->svr_side, 1);
    }
    int32_t cons = 0;
    int64_t w = 0, full = 0;
    EXPECT_EQ(vexa_dtype2ctype(&bft, "D:f", 3, VSQL_C_BFILE, &not_bfile, 8, &zi_, &cons, &w, &full),
              -70001);
    // This handle is not in any of the fixture's lists, so the test frees it itself, before
    // TearDown takes the connection down.
    EXPECT_EQ(vexa_free_bfile_low(bf), 0);
}

TEST_F(RefHandles, CompositeParametersAndColumns)
{
    TypeNode i = scalar(7, 4);
    vhobjdesc_t* d = desc(cls("C", {i, scalar(2, 10)}));
    vhobj_t* src = obj(d);
    int32_t seven = 7;
    char text[] = "xyz";
    ASSERT_EQ(vexa_set_obj_val(src, 1, VSQL_C_SLONG, &seven, 4), 0);
    ASSERT_EQ(vexa_set_obj_val(src, 2, VSQL_C_NCHAR, text, 3), 0);
    // The same type serves as parameter type and column type throughout, so a mismatch below can
    // only come from the handle.
    const vexa_type_desc* t = d->type;
    vhobj h = src;
    uint64_t est = 0;
    ASSERT_EQ(vexa_calc_comp_data_pack_len(src, &est), 70000);

    // A CLASS parameter needs the estimate plus 1,024 bytes of room.
    std::vector<uint8_t> out(est + 1024);
    uint64_t w = 0, cs = 0, tot = 0;
    // The conversion writes need_len into its context, so it gets a copy and zi_ keeps its initial
    // values for the column direction.
    vexa_zone_info zi = zi_;
    // One byte less than the estimate plus 1,024 must fail with 70002 and report the full
    // requirement, so a caller can enlarge its buffer and try again.
    EXPECT_EQ(vexa_ctype2dtype(&h, 8, VSQL_C_CLASS, out.data(), est + 1023, t, &zi, &w, &cs, &tot),
              70002);
    EXPECT_EQ(zi.need_len, static_cast<int32_t>(est + 1024));
    ASSERT_EQ(vexa_ctype2dtype(&h, 8, VSQL_C_CLASS, out.data(), out.size(), t, &zi, &w, &cs, &tot),
              70000);
    // The estimate is only an upper measure for the buffer; w holds the length really written, and
    // the bytes after it are not part of the value.
    std::vector<uint8_t> value(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(w));

    // The column back into a handle of the same type; the side is kept.
    vhobj_t* dst = obj(d);
    vhobj dh = dst;
    int32_t cons = 0;
    int64_t wr = 0, full = 0;
    ASSERT_EQ(vexa_dtype2ctype(t, value.data(), static_cast<int32_t>(value.size()), VSQL_C_CLASS,
                               &dh, 8, &zi_, &cons, &wr, &full),
              70000);
    // The length reported for a handle target is that of the handle, 8 bytes, not that of the
    // composite value behind it.
    EXPECT_EQ(wr, 8);
    // The states seen in this test are 0 for a cleared handle, 1 after a client set a field and 2
    // after a value was read from a column.
    EXPECT_EQ(dst->state, 2);
    EXPECT_EQ(dst->svr_side, 1);
    int32_t got = 0;
    int64_t len = 0;
    EXPECT_EQ(vexa_get_obj_val(dst, 1, VSQL_C_SLONG, &got, 4, &len), 0);
    EXPECT_EQ(got, 7);
    // A value read from the server is no parameter source.
    EXPECT_EQ(vexa_ctype2dtype(&dh, 8, VSQL_C_CLASS, out.data(), out.size(), t, &zi, &w, &cs, &tot),
              -70001);
    // A handle of another type keeps its value.
    vhobj_t* other = obj(desc(cls("O", {i})));
    // The handle needs a value of its own first; without it, state 1 after the refused conversion
    // could not show that the value was kept.
    ASSERT_EQ(vexa_set_obj_val(other, 1, VSQL_C_SLONG, &seven, 4), 0);
    vhobj oh = other;
    EXPECT_EQ(vexa_dtype2ctype(t, value.data(), static_cast<int32_t>(value.size()), VSQL_C_CLASS,
                               &oh, 8, &zi_, &cons, &wr, &full),
              -70001);
    EXPECT_EQ(other->state, 1);
    // A cut value clears the handle again.
    EXPECT_EQ(vexa_dtype2ctype(t, value.data(), 6, VSQL_C_CLASS, &dh, 8, &zi_, &cons, &wr, &full),
              -70101);
    EXPECT_EQ(dst->state, 0);

    // Class data in a BLOB, and BINARY class data into a CLASS parameter.
    std::vector<uint8_t> env(8 + vexa_calc_type_desc_len(t) + value.size());
    ASSERT_EQ(vexa_dcls2cbin(value.data(), static_cast<int32_t>(value.size()), t, env.data(),
                             static_cast<int64_t>(env.size()), &zi_, &cons, &wr, &full),
              70000);
    vexa_type_desc blob{12, 0, 0, nullptr};
    ASSERT_EQ(vexa_dtype2ctype(&blob, env.data(), static_cast<int32_t>(env.size()), VSQL_C_CLASS,
                               &dh, 8, &zi_, &cons, &wr, &full),
              70000);
    EXPECT_EQ(vexa_get_obj_val(dst, 1, VSQL_C_SLONG, &got, 4, &len), 0);
    EXPECT_EQ(got, 7);
    std::vector<uint8_t> back(value.size());
    // The way back strips header and descriptor, so the output must equal the bare value byte for
    // byte.
    EXPECT_EQ(vexa_ctype2dtype(env.data(), static_cast<int64_t>(env.size()), VSQL_C_BINARY,
                               back.data(), back.size(), t, &zi, &w, &cs, &tot),
              70000);
    EXPECT_EQ(back, value);
    // Unlike the handle source above, BINARY class data needs no extra 1,024 bytes: the required
    // length is exactly the value's size.
    EXPECT_EQ(vexa_ctype2dtype(env.data(), static_cast<int64_t>(env.size()), VSQL_C_BINARY,
                               back.data(), back.size() - 1, t, &zi, &w, &cs, &tot),
              70002);
    EXPECT_EQ(zi.need_len, static_cast<int32_t>(value.size()));
    // This length ends right after the descriptor. Header and type are intact, but no value byte
    // follows, which gives -70013.
    EXPECT_EQ(vexa_ctype2dtype(env.data(), static_cast<int64_t>(env.size() - value.size()),
                               VSQL_C_BINARY, back.data(), back.size(), t, &zi, &w, &cs, &tot),
              -70013);
}

}  // namespace
