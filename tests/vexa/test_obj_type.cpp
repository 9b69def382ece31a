// Type trees of composite types: reading the server's descriptions, copies,
// equality, field lookup, the client's description and the compact descriptor of
// class data.
#include <gtest/gtest.h>

#include <vector>

#include "os/os_heap.h"
#include "test_obj_util.h"
#include "vexa/vexa_init.h"
#include "xq/cpu.h"
#include "xq/imem.h"

namespace {

using namespace xqobj;

std::vector<uint8_t>
packed(const vexa_type_desc& td, int16_t ver = 22)
{
    // The first call has no buffer and returns only the size; the second writes. Both must get the
    // same version, since the layout depends on it.
    std::vector<uint8_t> b(vexa_type_pack_bytes(ver, &td, nullptr));
    vexa_type_pack_bytes(ver, &td, b.data());
    return b;
}

// pack_len is the size of the description the client sends at version 22, and compact_len the size
// of the descriptor stored in front of class data.
struct TreeCase {
    const char* what;
    TypeNode type;
    uint32_t pack_len;
    uint32_t compact_len;
};

std::vector<TreeCase>
tree_cases()
{
    // The expected sizes add up from parts. The packed record R takes 16 fixed bytes, 1 for its
    // name and 12 per scalar, 41 in all. In compact form the class PT takes 5, its INT 6, the
    // nested class 5 + 6 and the array 2 + 6, which gives 30.
    TypeNode i = scalar(7, 4);
    return {
        {"record of INT and VARCHAR(10)", record("R", {i, scalar(2, 10)}), 41, 16},
        {"class with nested class and array fields", cls("PT", {i, cls("IN", {i}), array("AR", i)}),
         16, 30},
        {"varray", cltn("VA", 1, {i}, 10), 26, 15},
        {"index-by table of classes", cltn("IB", 3, {scalar(2, 20), cls("E", {i})}), 26, 26},
        {"nested table of records", cltn("NT", 2, {record("NR", {i, scalar(9, 10, 2)})}), 26, 25},
        {"static array", sarray("SA", 3, scalar(9, 10, 2)), 32, 12},
        {"array of records", array("A", record("R2", {i})), 49, 12},
    };
}

TEST(ObjType, ReadCopiedComparedAndSent)
{
    for (const TreeCase& c : tree_cases()) {
        SCOPED_TRACE(c.what);
        Tree src(c.type);
        ASSERT_EQ(src.rc, 70000);
        std::vector<uint8_t> before = packed(src.td);
        EXPECT_EQ(before.size(), c.pack_len);
        EXPECT_EQ(cpu_read_4bytes(before.data()), c.type.code);
        EXPECT_EQ(vexa_calc_type_desc_len(&src.td), c.compact_len);
        std::vector<uint8_t> compact(c.compact_len);
        // The buffer has exactly the calculated size, so the length calculation and the writer
        // must agree or the write would run past the end.
        EXPECT_EQ(vexa_get_type_desc(&src.td, compact.data()), c.compact_len);

        vexa_type_desc copy{};
        ASSERT_EQ(vexa_copy_dtype_with_new_desc(&copy, &src.td), 70000);
        // The copy must own its own tree. A shared pointer would be released twice, once through
        // the copy and once by the Tree holder.
        EXPECT_NE(copy.comp, src.td.comp);
        EXPECT_EQ(vexa_type_is_same(&copy, &src.td), 1);
        EXPECT_EQ(packed(copy), before);
        vexa_free_type_desc(&copy);
        // Releasing also resets the pointer, so the descriptor does not keep an address that is
        // gone.
        EXPECT_EQ(copy.comp, nullptr);
        // The source is intact after its copy is gone.
        EXPECT_EQ(packed(src.td), before);
    }
}

TEST(ObjType, ClientDescriptionLayout)
{
    // A record: name, two zero words, the declared count, then each field.
    Tree rec(record("RC", {scalar(9, 0, 129), cltn("V", 1, {scalar(7, 4)})}));
    std::vector<uint8_t> b = packed(rec.td, 1);
    // 16 fixed bytes, 2 for the name "RC", 12 for the scalar and 25 for the collection, which is
    // 24 plus its one-letter name.
    ASSERT_EQ(b.size(), 16u + 2u + 12u + 25u);
    // The name length follows the 4-byte code. The name takes bytes 6 and 7 and the two zero words
    // bytes 8 to 15, so the field count stands at 16 and the first field at 18.
    EXPECT_EQ(cpu_read_2bytes(b.data() + 4), 2u);
    EXPECT_EQ(cpu_read_2bytes(b.data() + 16), 2u);
    // Below message version 2 a FLOAT-style DEC goes as DEC(20, 0).
    EXPECT_EQ(cpu_read_4bytes(b.data() + 18), 9u);
    EXPECT_EQ(cpu_read_4bytes(b.data() + 22), 20u);
    EXPECT_EQ(cpu_read_4bytes(b.data() + 26), 0u);
    // A collection class carries its kind words and collection words, no element.
    EXPECT_EQ(cpu_read_4bytes(b.data() + 30), 119u);
    // Offsets inside the collection start at 30. Code (4), name length (2) and name (1) put the
    // class kind at 7; the collection words start at 15, and the third is sent as just two bytes
    // at 23.
    EXPECT_EQ(cpu_read_4bytes(b.data() + 30 + 7), 4u);
    EXPECT_EQ(cpu_read_4bytes(b.data() + 30 + 15), 11u);
    EXPECT_EQ(cpu_read_2bytes(b.data() + 30 + 23), 33u);
    std::vector<uint8_t> v2 = packed(rec.td, 2);
    // From version 2 on the declared precision 0 and scale 129 are sent unchanged, at the same
    // offsets where version 1 had 20 and 0.
    EXPECT_EQ(cpu_read_4bytes(v2.data() + 22), 0u);
    EXPECT_EQ(cpu_read_4bytes(v2.data() + 26), 129u);
}

TEST(ObjType, ServerDescriptionFields)
{
    Tree t(cls("C",
               {scalar(2, 10), scalar(2, 512, 6), cltn("IB", 3, {scalar(7, 4), scalar(1, 5)}, 77)},
               321));
    // comp is untyped; the code of the descriptor, 119 here, decides which structure it may be
    // cast to.
    auto* c = static_cast<vexa_cls_info*>(t.td.comp);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "C");
    EXPECT_EQ(c->schema_id, 321u);
    EXPECT_EQ(c->kind2, 9);
    EXPECT_EQ(c->n_fields, 3);
    EXPECT_EQ(c->flds.count, 3);
    EXPECT_EQ(vexa_type_char_len(vexa_get_obj_nth_fld_type(&t.td, 0)), 10);
    // The BFILE column form keeps no character length.
    EXPECT_EQ(vexa_type_char_len(vexa_get_obj_nth_fld_type(&t.td, 1)), 0);
    const vexa_type_desc* ib = vexa_get_obj_nth_fld_type(&t.td, 2);
    const vexa_cltn_info* cl = vexa_type_cltn(ib);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->kind, 3);
    EXPECT_EQ(cl->limit, 77u);
    // For an index-by table the first child in the description is the key and the second the
    // element, so swapping them in the reader would exchange 7 and 1 here.
    EXPECT_EQ(cl->key.dtype, 7);
    EXPECT_EQ(cl->elem.dtype, 1);
    // Positions count from 0, so with three fields 3 is the first one outside and gives null.
    EXPECT_EQ(vexa_get_obj_nth_fld_type(&t.td, 3), nullptr);
    // Field lookup of collections and scalars.
    EXPECT_EQ(vexa_get_obj_nth_fld_type(ib, 9), &cl->elem);
    const vexa_type_desc* f0 = vexa_get_obj_nth_fld_type(&t.td, 0);
    EXPECT_EQ(vexa_get_obj_nth_fld_type(f0, 0), f0);
    EXPECT_EQ(vexa_get_obj_nth_fld_type(f0, 1), nullptr);
}

TEST(ObjType, DeclaredCountBeyondTheLinkedFields)
{
    Tree t(record("R", {scalar(7, 4), scalar(7, 4)}));
    auto* r = static_cast<vexa_record_info*>(t.td.comp);
    // The declared count is raised to 5 while two fields are linked. Lookup and copy have to go by
    // the list, or they would follow a null link at position 2.
    r->n_fields = 5;
    EXPECT_EQ(vexa_get_obj_nth_fld_type(&t.td, 1), &r->flds.last->type);
    EXPECT_EQ(vexa_get_obj_nth_fld_type(&t.td, 2), nullptr);
    vexa_type_desc copy{};
    ASSERT_EQ(vexa_copy_dtype_with_new_desc(&copy, &t.td), 70000);
    // The copy counts the fields it really linked, 2, and does not take over the declared 5.
    EXPECT_EQ(static_cast<vexa_record_info*>(copy.comp)->flds.count, 2);
    vexa_free_type_desc(&copy);
}

TEST(ObjType, Equality)
{
    TypeNode i = scalar(7, 4);
    struct Case {
        const char* what;
        TypeNode a;
        TypeNode b;
        int32_t same;
    };
    // Structure decides equality: names, schema ids, VARCHAR lengths and collection limits do not
    // count, while the kind of composite, the field count, field types, collection kind and static
    // array count do. Index keys compare by family, so the string codes 2 and 0 match but a string
    // and a BIGINT do not.
    const Case cases[] = {
        {"classes of other names, same fields", cls("A", {i, i}), cls("B", {i, i}, 7), 1},
        {"record and class", record("A", {i, i}), cls("A", {i, i}), 0},
        {"field count", cls("A", {i, i}), cls("A", {i}), 0},
        {"field type", cls("A", {i, scalar(8, 8)}), cls("A", {i, i}), 0},
        {"VARCHAR lengths", record("A", {scalar(2, 10)}), record("A", {scalar(2, 20)}), 1},
        {"index-by string keys", cltn("T", 3, {scalar(2, 10), i}), cltn("T", 3, {scalar(0, 4), i}),
         1},
        {"index-by string and integer keys", cltn("T", 3, {scalar(2, 10), i}),
         cltn("T", 3, {scalar(8, 8), i}), 0},
        {"collection kinds", cltn("T", 1, {i}), cltn("T", 2, {i}), 0},
        {"collection limit words", cltn("T", 1, {i}, 5), cltn("T", 1, {i}, 6), 1},
        {"static array counts", sarray("S", 3, i), sarray("S", 4, i), 0},
        {"array elements", array("X", i), array("X", scalar(2, 1)), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree a(c.a);
        Tree b(c.b);
        EXPECT_EQ(vexa_type_is_same(&a.td, &b.td), c.same);
        // The comparison must be symmetric, so each pair is also run with its sides exchanged.
        EXPECT_EQ(vexa_type_is_same(&b.td, &a.td), c.same);
    }
    // A class held as a BLOB equals a CLASS of the same part; BLOBs equal by code.
    Tree c1(cls("A", {i}));
    Tree c2(cls("B", {i}));
    // The BLOB descriptor borrows the class part of c2. It must not be released on its own,
    // because c2 frees that part.
    vexa_type_desc blob5{12, 0, 5, c2.td.comp};
    EXPECT_EQ(vexa_type_is_same(&blob5, &c1.td), 1);
    vexa_type_desc blob{12, 100, 0, nullptr};
    // Two BLOBs are equal although precision, scale and class part all differ here.
    EXPECT_EQ(vexa_type_is_same(&blob, &blob5), 1);
    // A BLOB with a class part is described like the class itself: 5 bytes for the class and 6 for
    // its one INT.
    EXPECT_EQ(vexa_calc_type_desc_len(&blob5), 5u + 6u);
}

TEST(ObjType, BadDescriptionsAreRefused)
{
    // Every cut of a well-formed description runs short, never past its end.
    xqpeer::Bytes whole =
        xqpeer::type_form(cls("C", {record("R", {scalar(2, 10)}),
                                    cltn("IB", 3, {scalar(2, 4), sarray("S", 2, scalar(7, 4))})}));
    for (size_t n = 0; n < whole.size(); n++) {
        SCOPED_TRACE(n);
        // The cut is copied into a vector of exactly n bytes, so a read past the end would leave
        // the allocation instead of landing on the rest of the description.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        vexa_type_desc td{};
        uint32_t pos = 0;
        EXPECT_EQ(vexa_type_unpack(cut.data(), static_cast<uint32_t>(n), &pos, &td), -70101);
        // A failed read can leave a partly built tree in td, and the caller has to release it.
        vexa_free_type_desc(&td);
    }
    struct Case {
        const char* what;
        TypeNode t;
        int32_t rc;
    };
    // Nested arrays measure the depth limit: 255 levels around the INT must be read, and 45 more,
    // 300 in all, must be refused. The exact limit between the two is not fixed by this test.
    TypeNode deep = scalar(7, 4);
    for (int k = 0; k < 255; k++) {
        deep = array("A", deep);
    }
    TypeNode deeper = deep;
    for (int k = 0; k < 45; k++) {
        deeper = array("A", deeper);
    }
    // An unsupported type code has its own result, -70099, while an oversized name and excessive
    // depth count as malformed, -70101. The 128-byte name is the longest accepted one.
    const Case cases[] = {
        {"scalar code 4", record("R", {scalar(4, 4)}), -70099},
        {"name of 129 bytes", cls(std::string(129, 'N'), {}), -70101},
        {"name of 128 bytes", cls(std::string(128, 'N'), {}), 70000},
        {"255 levels", deep, 70000},
        {"300 levels", deeper, -70101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader is called directly because the Tree helper expects success and would report
        // each refused description as a failure.
        xqpeer::Bytes b = xqpeer::type_form(c.t);
        vexa_type_desc td{};
        uint32_t pos = 0;
        EXPECT_EQ(vexa_type_unpack(b.data(), static_cast<uint32_t>(b.size()), &pos, &td), c.rc);
        vexa_free_type_desc(&td);
    }
}

// The heap hook is a plain function without a context argument, so its state sits in globals. The
// counter starts at 0, which means -1 matches no allocation.
int32_t g_refuse_at = -1;
int32_t g_seen = 0;

int32_t
refuse_nth(size_t)
{
    // Exactly one allocation is refused: with g_refuse_at 2 the calls see 0, 1, 2 and the third
    // returns 1, after which later ones pass again.
    return g_seen++ == g_refuse_at ? 1 : 0;
}

TEST(ObjType, RefusedMemoryLeavesNothingBehind)
{
    xqpeer::Bytes b =
        xqpeer::type_form(cls("C", {record("R", {scalar(7, 4), array("A", scalar(2, 3))}),
                                    cltn("IB", 3, {scalar(2, 4), cls("E", {scalar(7, 4)})})}));
    vexa_type_desc src{};
    uint32_t pos = 0;
    ASSERT_EQ(vexa_type_unpack(b.data(), static_cast<uint32_t>(b.size()), &pos, &src), 70000);
    int32_t copy_fails = 0;
    int32_t read_fails = 0;
    // Each round refuses a later allocation, so every step of copying and reading fails once. When
    // n exceeds the number of allocations, the call succeeds and the other branch is checked.
    for (int32_t n = 0; n < 40; n++) {
        vexa_type_desc copy{};
        g_seen = 0;
        g_refuse_at = n;
        os_heap_set_fault(refuse_nth);
        int32_t rc = vexa_copy_dtype_with_new_desc(&copy, &src);
        // The hook is removed before anything is checked or released, so the refusal hits only the
        // call under test.
        os_heap_set_fault(nullptr);
        if (rc != 70000) {
            EXPECT_EQ(rc, -70017);
            // A failed copy cleans up after itself and leaves no tree, unlike the reader below,
            // which leaves its partial tree to the caller.
            EXPECT_EQ(copy.comp, nullptr);
            copy_fails++;
        } else {
            EXPECT_EQ(vexa_type_is_same(&copy, &src), 1);
        }
        vexa_free_type_desc(&copy);

        vexa_type_desc td{};
        uint32_t p = 0;
        // The counter must start again at 0 for the reader; the copy above has already used it up,
        // and g_refuse_at still holds n.
        g_seen = 0;
        os_heap_set_fault(refuse_nth);
        rc = vexa_type_unpack(b.data(), static_cast<uint32_t>(b.size()), &p, &td);
        os_heap_set_fault(nullptr);
        if (rc != 70000) {
            EXPECT_EQ(rc, -70017);
            read_fails++;
        }
        // What was read before the refusal is the caller's to release.
        vexa_free_type_desc(&td);
    }
    // The counts prove that the hook was reached and that several different allocations were
    // refused; without them the loop would also pass if no refusal took place.
    EXPECT_GT(copy_fails, 5);
    EXPECT_GT(read_fails, 5);
    vexa_free_type_desc(&src);
}

TEST(ObjType, ClassDataAgainstTheExpectedType)
{
    Tree t(cls("C", {scalar(7, 4), scalar(2, 10)}));
    uint32_t l = vexa_calc_type_desc_len(&t.td);
    // The layout is a 4-byte mark, a 4-byte descriptor length, the descriptor and the value, here
    // three filler bytes. With two scalar fields l is 5 + 2 * 6 = 17, so the data has 28 bytes.
    std::vector<uint8_t> data(8 + l + 3, 0xAB);
    cpu_write_4bytes(data.data(), 78111999u);
    cpu_write_4bytes(data.data() + 4, l);
    vexa_get_type_desc(&t.td, data.data() + 8);
    struct Case {
        const char* what;
        size_t len;
        int at;  // byte changed, -1 none
        uint8_t to;
        int32_t rc;
    };
    // At least one value byte must follow the descriptor, so 8 + l is refused and 9 + l accepted.
    // The last case changes the INT's length at descriptor offset 7 from 4 to 8: the frame is
    // still valid but the type differs, which gives 2 rather than 0.
    const Case cases[] = {
        {"matching", data.size(), -1, 0, 1},
        {"no value byte", 8 + l, -1, 0, 0},
        {"one value byte", 9 + l, -1, 0, 1},
        {"other mark", data.size(), 0, 0, 0},
        {"other descriptor length", data.size(), 4, static_cast<uint8_t>(l + 1), 0},
        {"other descriptor bytes", data.size(), 8 + 7, 8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> d = data;
        if (c.at >= 0) {
            d[static_cast<size_t>(c.at)] = c.to;
        }
        uint8_t* desc = nullptr;
        uint32_t dl = 0;
        EXPECT_EQ(vexa_is_valid_cls_data(d.data(), c.len, &t.td, &desc, &dl), c.rc);
        EXPECT_EQ(dl, l);
        // Ownership depends on the result. With 1 the pointer leads into the caller's data and
        // must not be freed; otherwise it is an allocated descriptor of the expected type that the
        // caller has to free.
        if (c.rc == 1) {
            EXPECT_EQ(desc, d.data() + 8);
        } else {
            ASSERT_NE(desc, nullptr);
            EXPECT_EQ(memcmp(desc, data.data() + 8, l), 0);
            di_free(&vexa_mem_mgmt, desc);
        }
    }
}

TEST(ObjType, AdjustWalk)
{
    // Builds the compact descriptor of a flat class: code 119, a zero byte, the field count, then
    // code, length and scale of two bytes each per field. One code applies to all fields.
    auto stored = [](std::vector<std::pair<uint16_t, uint16_t>> fields, uint16_t code) {
        std::vector<uint8_t> d(5 + 6 * fields.size());
        cpu_write_2bytes(d.data(), 119);
        d[2] = 0;
        cpu_write_2bytes(d.data() + 3, static_cast<uint16_t>(fields.size()));
        size_t at = 5;
        for (auto [len, scale] : fields) {
            cpu_write_2bytes(d.data() + at, code);
            cpu_write_2bytes(d.data() + at + 2, len);
            cpu_write_2bytes(d.data() + at + 4, scale);
            at += 6;
        }
        return d;
    };
    struct Case {
        const char* what;
        TypeNode expected;
        std::vector<uint8_t> desc;
        int32_t code_page;
        int32_t ok;
    };
    // A VARCHAR length is multiplied by the bytes per character: 100 becomes 400 for code page 1
    // and 200 for 10, while 9000 * 4 = 36000 is capped at 32767. Scales 7 and 8 leave the 30 as it
    // is. In the last case the low 16 bits of the scale match the stored 0xA200, yet the field
    // must still be refused.
    const Case cases[] = {
        {"VARCHAR(100) under UTF-8", cls("C", {scalar(2, 100)}), stored({{400, 0}}, 2), 1, 1},
        {"VARCHAR(100) elsewhere", cls("C", {scalar(2, 100)}), stored({{200, 0}}, 2), 10, 1},
        {"VARCHAR(100) wrong factor", cls("C", {scalar(2, 100)}), stored({{200, 0}}, 2), 1, 0},
        {"VARCHAR(9000) under UTF-8", cls("C", {scalar(2, 9000)}), stored({{32767, 0}}, 0), 1, 1},
        {"VARCHAR scale 7", cls("C", {scalar(2, 30, 7)}), stored({{30, 0}}, 2), 1, 1},
        {"VARCHAR scale 8 from CHAR", cls("C", {scalar(2, 30, 8)}), stored({{30, 0}}, 1), 1, 1},
        {"INT", cls("C", {scalar(7, 4)}), stored({{4, 0}}, 7), 1, 1},
        {"INT as BIGINT", cls("C", {scalar(7, 4)}), stored({{4, 0}}, 8), 1, 0},
        {"field count", cls("C", {scalar(7, 4), scalar(7, 4)}), stored({{4, 0}}, 7), 1, 0},
        {"VARCHAR of a wrapped precision", cls("C", {scalar(2, 0xA2000000u, 0xFFFFA200u)}),
         stored({{1, 0xA200}}, 2), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t(c.expected);
        uint32_t pos = 0;
        EXPECT_EQ(vexa_can_adjust_obj_data(c.desc.data(), static_cast<uint32_t>(c.desc.size()),
                                           &pos, &t.td, c.code_page),
                  c.ok);
        // The walk never reads past the length the class data gives.
        for (size_t n = 0; n < c.desc.size(); n++) {
            // Each cut starts from position 0 again, because the walk advances the position it is
            // given. A cut descriptor must give 0 even when the full one is accepted.
            uint32_t p = 0;
            EXPECT_EQ(vexa_can_adjust_obj_data(c.desc.data(), static_cast<uint32_t>(n), &p, &t.td,
                                               c.code_page),
                      0);
        }
    }
}

}  // namespace
