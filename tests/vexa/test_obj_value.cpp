// Object values on the wire: packing application values, reading server values
// into handles (shared class values included), class data in BLOBs, and the
// converters into and out of the binary types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_con_fixture.h"
#include "test_cvt_util.h"
#include "test_obj_util.h"
#include "vexa/vexa_d2c_int.h"
#include "xq/cpu.h"
#include "xq/xqtime.h"

namespace {

using namespace xqobj;
using Bytes = std::vector<uint8_t>;

// Fixture for the object value tests. Each descriptor, handle and type tree a test makes through
// desc() and obj() is recorded here, so a test may stop at a failed ASSERT and TearDown still
// frees everything.
class ObjValue : public ConLib {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because con_ is used right after it.
        ConLib::SetUp();
        // As after STARTUP: the server's text is UTF-8 like the application's.
        con_->svr_code = PG_UTF8;
        zi_ = cvt_ctx();
    }
    void TearDown() override
    {
        // Freed in the reverse of the order of creation: handles before the descriptors they are
        // bound to, descriptors before the trees they were built from, and the connection last,
        // since both were made on it.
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
        // The tree is allocated on its own, so the address of its td stays the same when the
        // vector grows and moves its pointers.
        trees_.push_back(new Tree(t));
        vhobjdesc_t* d = nullptr;
        // EXPECT rather than ASSERT, here and in obj(), because gtest's ASSERT macros return
        // without a value and do not compile in a function that returns one.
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
    // Packs o into a buffer of exactly room bytes. Without rc the call must succeed; with rc the
    // code is handed to the test instead. The result is empty unless the code is 70000, so a
    // half-written buffer never reaches a comparison.
    Bytes pack(const vhobj_t* o, int32_t* rc = nullptr, uint64_t room = 4096)
    {
        Bytes out(room);
        uint64_t pos = 0;
        int32_t r = vexa_comp_data_to_byte(out.data(), room, &zi_, o, &pos);
        if (rc != nullptr) {
            *rc = r;
        } else {
            EXPECT_EQ(r, 70000);
        }
        out.resize(r == 70000 ? pos : 0);
        return out;
    }
    // Reads bytes into a fresh handle of d as a converter does.
    vhobj_t* unpack(vhobjdesc_t* d, const Bytes& b, int32_t* rc)
    {
        vhobj_t* o = obj(d);
        // State 2 marks a handle filled from the server, as opposed to 1 after vexa_set_obj_val.
        // The old values go first, and slots are generated only where the handle has none after
        // the clear.
        vexa_clear_obj_val(o);
        o->state = 2;
        if (o->n_slots == 0) {
            vexa_gen_obj_val_fld(o);
        }
        *rc = vexa_comp_data_from_byte(b.data(), b.size(), o);
        // A failed read may have filled some slots already, so they are dropped. The handle itself
        // stays in objs_ and is still returned.
        if (*rc != 70000) {
            vexa_clear_obj_val(o);
        }
        return o;
    }
    // Conversion context shared by the pack and convert calls; SetUp fills it after the connection
    // exists.
    vexa_zone_info zi_{};
    // These three vectors own what they point to, and only TearDown frees it. A test must not free
    // an entry itself.
    std::vector<vhobj> objs_;
    std::vector<vhobjdesc_t*> descs_;
    std::vector<Tree*> trees_;
};

// Pins the exact bytes of small values, so a change of layout shows up here even if packing and
// reading were changed together and still agreed with each other.
TEST_F(ObjValue, EdgeBytesOfTheWireForm)
{
    vhobj_t* r = obj(desc(record("R", {scalar(7, 4), scalar(2, 10)})));
    char ab[] = "ab";
    ASSERT_EQ(vexa_set_obj_val(r, 1, VSQL_C_SLONG, nullptr, -1), 0);
    ASSERT_EQ(vexa_set_obj_val(r, 2, VSQL_C_NCHAR, ab, 2), 0);
    // The record starts with its total length in 4 bytes, 12 here. The NULL INTEGER follows as 0
    // 0, then the text as 0 1, a 2-byte length 2 and its characters: 4 + 2 + 6 = 12.
    EXPECT_EQ(pack(r), (Bytes{12, 0, 0, 0, 0, 0, 0, 1, 2, 0, 'a', 'b'}));
    uint64_t est = 0;
    EXPECT_EQ(vexa_calc_comp_data_pack_len(r, &est), 70000);
    EXPECT_EQ(est, 12u);

    vhobj_t* a = obj(desc(array("A", scalar(7, 4))));
    int32_t v[3] = {1, 2, 3};
    for (uint32_t k = 0; k < 3; k++) {
        ASSERT_EQ(vexa_set_obj_val(a, k + 1, VSQL_C_SLONG, &v[k], 4), 0);
    }
    Bytes b = pack(a);
    // An array has a 20-byte head: total length, element count and 12 zero bytes. Each INTEGER
    // element takes 8 bytes, namely 0 1, the 2-byte length 4 and the value, so three elements give
    // 20 + 24 = 44.
    ASSERT_EQ(b.size(), 20u + 3 * 8u);
    EXPECT_EQ(cpu_read_4bytes(b.data()), b.size());
    EXPECT_EQ(cpu_read_4bytes(b.data() + 4), 3u);
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 20), Bytes(12, 0));
    EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 28), (Bytes{0, 1, 4, 0, 1, 0, 0, 0}));

    // BOOLEAN: NULL is 0 2, a set value its one converted byte.
    vhobj_t* bo = obj(desc(record("B", {scalar(13, 1), scalar(13, 1)})));
    uint8_t one = 1;
    // The fields are set in the order 2, 1, yet the bytes come out in field order: 0 2 for the
    // NULL, then 0 1 for true.
    ASSERT_EQ(vexa_set_obj_val(bo, 2, VSQL_C_BIT, &one, 1), 0);
    ASSERT_EQ(vexa_set_obj_val(bo, 1, VSQL_C_BIT, nullptr, -1), 0);
    EXPECT_EQ(pack(bo), (Bytes{8, 0, 0, 0, 0, 2, 0, 1}));

    // A collection of a kind the layer does not transfer packs only its kind.
    vhobj_t* k4 = obj(desc(cltn("K", 4, {scalar(7, 4)})));
    // The bytes are a leading 0, the 4-byte length 7 and the 2-byte kind 4. The kind 2 value below
    // goes on with the element type 7 and a 4-byte count of 0, which makes 13.
    EXPECT_EQ(pack(k4), (Bytes{0, 7, 0, 0, 0, 4, 0}));
    vhobj_t* nt = obj(desc(cltn("N", 2, {scalar(7, 4)})));
    EXPECT_EQ(pack(nt), (Bytes{0, 13, 0, 0, 0, 2, 0, 7, 0, 0, 0, 0, 0}));
}

// Packs the same record into every buffer size that is too small. Since pack() allocates exactly
// room bytes, a write made before its check would land outside the vector.
TEST_F(ObjValue, RoomIsCheckedBeforeEachWrite)
{
    vhobj_t* r = obj(desc(record("R", {scalar(7, 4), scalar(2, 10)})));
    int32_t seven = 7;
    char text[] = "abcdefghij";
    ASSERT_EQ(vexa_set_obj_val(r, 1, VSQL_C_SLONG, &seven, 4), 0);
    ASSERT_EQ(vexa_set_obj_val(r, 2, VSQL_C_NCHAR, text, 10), 0);
    Bytes whole = pack(r);
    // The whole value is 4 + 8 + 14 = 26 bytes, so rooms 0 to 25 are tried. Each must give 70002,
    // the code that asks for more room, wherever in the value the space runs out.
    for (uint64_t room = 0; room < whole.size(); room++) {
        SCOPED_TRACE(room);
        int32_t rc = 0;
        EXPECT_TRUE(pack(r, &rc, room).empty());
        EXPECT_EQ(rc, 70002);
    }
}

// One field at a time, written after bytes already in the buffer and read back
// from there: the field's bytes, the position moved past them, and the slot.
TEST_F(ObjValue, OneFieldAtATime)
{
    vhobjdesc_t* fd = desc(record("F", {scalar(7, 4), scalar(13, 1), scalar(2, 10), scalar(12, 0),
                                        record("IN", {scalar(7, 4)})}));
    std::vector<const vexa_type_desc*> ft;
    const auto* info = static_cast<const vexa_record_info*>(fd->type->comp);
    // Collects the type of each field from the descriptor's linked list. The pointers lead into
    // fd's own type, so they hold only while fd lives, which is until TearDown.
    for (const vexa_field_rec* f = info->flds.first; f != nullptr; f = f->next) {
        ft.push_back(&f->type);
    }
    ASSERT_EQ(ft.size(), 5u);
    vhobj_t* in = obj(desc(record("IN", {scalar(7, 4)})));
    int32_t seven = 7;
    ASSERT_EQ(vexa_set_obj_val(in, 1, VSQL_C_SLONG, &seven, 4), 0);
    uint8_t one = 1;
    char ab[] = "ab";
    uint8_t xy[] = {'x', 'y'};
    char empty[] = "";
    const vexa_app_val v_int{VSQL_C_SLONG, &seven, 4};
    const vexa_app_val v_true{VSQL_C_BIT, &one, 1};
    const vexa_app_val v_ab{VSQL_C_NCHAR, ab, 2};
    const vexa_app_val v_xy{VSQL_C_BINARY, xy, 2};
    const vexa_app_val v_empty{VSQL_C_NCHAR, empty, 0};
    const vexa_app_val v_in{VSQL_C_RECORD, in, 0};
    // The same handle as v_in, offered under another C type. A RECORD field takes it only as
    // VSQL_C_RECORD and answers -70004 here, although the handle itself would fit.
    const vexa_app_val v_in_as_class{VSQL_C_CLASS, in, 0};
    struct Case {
        const char* what;
        size_t field;
        const vexa_app_val* entry;
        int32_t rc;
        Bytes bytes;
        Bytes value;  // the server bytes read back into the slot; none for NULL
    };
    const Case cases[] = {
        {"NULL INTEGER", 0, nullptr, 70000, {0, 0}, {}},
        {"INTEGER 7", 0, &v_int, 70000, {0, 1, 4, 0, 7, 0, 0, 0}, {7, 0, 0, 0}},
        {"NULL BOOLEAN", 1, nullptr, 70000, {0, 2}, {}},
        {"true BOOLEAN", 1, &v_true, 70000, {0, 1}, {1}},
        {"VARCHAR ab", 2, &v_ab, 70000, {0, 1, 2, 0, 'a', 'b'}, {'a', 'b'}},
        {"BLOB xy", 3, &v_xy, 70000, {0, 1, 2, 0, 0, 0, 'x', 'y'}, {'x', 'y'}},
        {"empty text into INTEGER", 0, &v_empty, 70000, {0, 0}, {}},
        {"RECORD", 4, &v_in, 70000, {0, 1, 12, 0, 0, 0, 0, 1, 4, 0, 7, 0, 0, 0}, {7, 0, 0, 0}},
        {"RECORD entry of another C type", 4, &v_in_as_class, -70004, {}, {}},
    };
    // Three known bytes before the field make the start position 3 instead of 0. Code that ignored
    // the position and wrote at the start of the buffer would overwrite them.
    const Bytes lead = {0xA1, 0xA2, 0xA3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(lead);
        out.resize(64, 0xEE);
        uint64_t pos = lead.size();
        ASSERT_EQ(
            vexa_obj_fld_data_to_byte(out.data(), out.size(), ft[c.field], c.entry, &zi_, &pos),
            c.rc);
        if (c.rc != 70000) {
            // A refused entry leaves no bytes to compare or read back.
            continue;
        }
        ASSERT_EQ(pos, lead.size() + c.bytes.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pos)), [&] {
            Bytes w(lead);
            w.insert(w.end(), c.bytes.begin(), c.bytes.end());
            return w;
        }());

        // Read back from the same place into a slot of a handle being read.
        vhobj_t* o = obj(fd);
        // The same preparation as in unpack(), done by hand because only one field is read. The
        // check on n_slots guards the direct index into slots below.
        vexa_clear_obj_val(o);
        o->state = 2;
        ASSERT_EQ(o->n_slots, 5u);
        // Each read gets its own zeroed table, and the table is released after the read whether it
        // succeeded or not.
        vexa_unpack_objs tbl{};
        uint64_t at = lead.size();
        void** slot = &o->slots[c.field];
        EXPECT_EQ(vexa_obj_fld_data_from_byte(out.data(), pos, o, ft[c.field], &tbl, slot, &at),
                  70000);
        EXPECT_EQ(at, pos);
        // An empty expected value stands for NULL, which is an empty slot and not a value of
        // length 0. Empty text sent into an INTEGER ends up here too, since it packs as 0 0.
        if (c.value.empty()) {
            EXPECT_EQ(*slot, nullptr);
        } else {
            ASSERT_NE(*slot, nullptr);
            const vexa_svr_val* sv = static_cast<const vexa_svr_val*>(*slot);
            // The slot of a RECORD field holds a nested handle instead of a server value, so sv
            // has to be pointed at that handle's first slot before it is dereferenced.
            if (c.field == 4) {
                const auto* nested = static_cast<const vhobj_t*>(*slot);
                EXPECT_EQ(nested->nested, 1);
                ASSERT_EQ(nested->n_slots, 1u);
                sv = static_cast<const vexa_svr_val*>(nested->slots[0]);
                ASSERT_NE(sv, nullptr);
            }
            const auto* b = static_cast<const uint8_t*>(sv->data);
            EXPECT_EQ(Bytes(b, b + sv->len), c.value);
        }
        vexa_unpack_free_obj(&tbl);
        vexa_clear_obj_val(o);

        // A field cut short anywhere is refused.
        for (uint64_t end = lead.size(); end < pos; end++) {
            // The buffer still holds the whole field and only the stated end is shortened, so the
            // reader must go by the end it is given. INTEGER 7 takes 8 bytes from position 3, so
            // ends 3 to 10 must all be refused.
            SCOPED_TRACE(end);
            vhobj_t* cut = obj(fd);
            vexa_clear_obj_val(cut);
            cut->state = 2;
            vexa_unpack_objs t2{};
            uint64_t from = lead.size();
            EXPECT_EQ(vexa_obj_fld_data_from_byte(out.data(), end, cut, ft[c.field], &t2,
                                                  &cut->slots[c.field], &from),
                      -70101);
            vexa_unpack_free_obj(&t2);
            vexa_clear_obj_val(cut);
        }
    }
}

// A handle that holds itself would nest without end: packing and the estimate
// refuse it, and the next value packs as usual.
TEST_F(ObjValue, HandleInsideItselfIsRefused)
{
    vhobj_t* r = obj(desc(record("R", {scalar(7, 4), record("IN", {scalar(7, 4)})})));
    // Setting the handle into its own field succeeds; the loop is only found when the value is
    // walked.
    ASSERT_EQ(vexa_set_obj_val(r, 2, VSQL_C_RECORD, r, 0), 0);
    int32_t rc = 0;
    // Each level writes 8 bytes before the next one: the length, a NULL INTEGER and 0 1. The
    // default 4096 bytes would be full after 512 levels and could give 70002 first, so the room is
    // 1 MiB.
    EXPECT_TRUE(pack(r, &rc, 1 << 20).empty());
    EXPECT_EQ(rc, -70021);
    uint64_t est = 0;
    EXPECT_EQ(vexa_calc_comp_data_pack_len(r, &est), -70021);
    // Setting NULL breaks the loop. Field 1 was never set and packs just like an explicit NULL: 4
    // length bytes and twice 0 0 make 8.
    ASSERT_EQ(vexa_set_obj_val(r, 2, VSQL_C_RECORD, nullptr, -1), 0);
    EXPECT_EQ(pack(r), (Bytes{8, 0, 0, 0, 0, 0, 0, 0}));
}

// Packs a class with a nested record and a collection, reads the bytes into a second handle and
// compares field by field. Field 5 is never set, to show that an unset BOOLEAN arrives as NULL.
TEST_F(ObjValue, RoundTripThroughAFreshHandle)
{
    TypeNode i = scalar(7, 4);
    vhobjdesc_t* d = desc(cls("C", {i, scalar(2, 20), record("R", {i, scalar(9, 10, 2)}),
                                    cltn("V", 1, {scalar(2, 5)}), scalar(13, 1)}));
    vhobjdesc_t* rd = nullptr;
    vhobjdesc_t* vd = nullptr;
    // The descriptors of fields 3 and 4 are obtained from d and are not added to descs_, so
    // TearDown does not free them separately.
    ASSERT_EQ(vexa_get_obj_desc_attr(d, 3, 4, &rd, 8, nullptr), 0);
    ASSERT_EQ(vexa_get_obj_desc_attr(d, 4, 4, &vd, 8, nullptr), 0);
    vhobj_t* top = obj(d);
    vhobj_t* rec = obj(rd);
    vhobj_t* va = obj(vd);
    int32_t n = -42;
    char name[] = "hello world";
    char dec[] = "12.5";
    char e1[] = "x";
    ASSERT_EQ(vexa_set_obj_val(top, 1, VSQL_C_SLONG, &n, 4), 0);
    ASSERT_EQ(vexa_set_obj_val(top, 2, VSQL_C_NCHAR, name, 11), 0);
    // The nested handles are put into top while still empty and filled afterwards. Packing reads
    // them at the time of the call, so the later values are included.
    ASSERT_EQ(vexa_set_obj_val(top, 3, VSQL_C_RECORD, rec, 8), 0);
    ASSERT_EQ(vexa_set_obj_val(top, 4, VSQL_C_CLASS, va, 8), 0);
    ASSERT_EQ(vexa_set_obj_val(rec, 1, VSQL_C_SLONG, &n, 4), 0);
    ASSERT_EQ(vexa_set_obj_val(rec, 2, VSQL_C_NCHAR, dec, 4), 0);
    ASSERT_EQ(vexa_set_obj_val(va, 1, VSQL_C_NCHAR, e1, 1), 0);
    ASSERT_EQ(vexa_set_obj_val(va, 2, VSQL_C_NCHAR, nullptr, -1), 0);
    Bytes b = pack(top);
    uint64_t est = 0;
    ASSERT_EQ(vexa_calc_comp_data_pack_len(top, &est), 70000);
    // The estimate is allowed to fall short of the packed size, but by no more than 1024 bytes.
    EXPECT_GE(est + 1024, b.size());

    int32_t rc = 0;
    vhobj_t* back = unpack(d, b, &rc);
    ASSERT_EQ(rc, 70000);
    int32_t got = 0;
    int64_t len = 0;
    EXPECT_EQ(vexa_get_obj_val(back, 1, VSQL_C_SLONG, &got, 4, &len), 0);
    EXPECT_EQ(got, -42);
    char text[32] = {};
    EXPECT_EQ(vexa_get_obj_val(back, 2, VSQL_C_NCHAR, text, sizeof(text), &len), 0);
    EXPECT_EQ(len, 11);
    EXPECT_STREQ(text, "hello world");
    vhobj_t* nrec = nullptr;
    ASSERT_EQ(vexa_get_obj_val(back, 3, VSQL_C_RECORD, &nrec, 8, &len), 0);
    EXPECT_EQ(nrec->nested, 1);
    EXPECT_EQ(vexa_get_obj_val(nrec, 2, VSQL_C_NCHAR, text, sizeof(text), &len), 0);
    EXPECT_STREQ(text, "12.5");
    // A nested handle belongs to the handle it was read from, so freeing it directly is refused
    // with -2, the code for an invalid handle.
    EXPECT_EQ(vexa_free_obj(nrec), -2);
    vhobj_t* nva = nullptr;
    ASSERT_EQ(vexa_get_obj_val(back, 4, VSQL_C_ARRAY, &nva, 8, &len), 0);
    int32_t count = 0;
    EXPECT_EQ(vexa_get_obj_attr(nva, 0, VSQL_ATTR_OBJ_VAL_COUNT, &count, 4, &len), 0);
    // The count comes from the stream: elements 1 and 2 were set, and the NULL one counts as well.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(vexa_get_obj_val(nva, 2, VSQL_C_NCHAR, text, sizeof(text), &len), 0);
    // A NULL is read successfully, with return code 0, and is told apart only by the length -1.
    EXPECT_EQ(len, -1);
    // A NULL BOOLEAN reads back as NULL.
    EXPECT_EQ(vexa_get_obj_val(back, 5, VSQL_C_BIT, &got, 1, &len), 0);
    EXPECT_EQ(len, -1);
    // Setting a value drops everything read from the server.
    EXPECT_EQ(vexa_set_obj_val(back, 1, VSQL_C_SLONG, &n, 4), 0);
    EXPECT_EQ(back->state, 1);
}

// Hand-built server values: T is a class of two P fields, P a class of one INT.
Bytes
inline_p(int32_t v)
{
    // The leading 0 marks a value given in place, where ref() has 1. After the 4 length bytes
    // comes one INTEGER field: 0 1 and the 2-byte length 4.
    Bytes b = {0, 0, 0, 0, 0, 0, 1, 4, 0};
    // The length 13 already counts the 4 value bytes appended below, low byte first: 5 becomes 5 0
    // 0 0.
    cpu_write_4bytes(b.data() + 1, 13);
    for (int k = 0; k < 4; k++) {
        b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    return b;
}

Bytes
t_value(const Bytes& f1, const Bytes& f2)
{
    Bytes b = {0, 0, 0, 0, 0};
    for (const Bytes* f : {&f1, &f2}) {
        b.push_back(0);
        b.push_back(1);
        b.insert(b.end(), f->begin(), f->end());
    }
    // The total is known only once both fields are in, so it is written last over the zeros left
    // for it. With inline_p(5) and ref(1) it is 5 + 15 + 7 = 27.
    cpu_write_4bytes(b.data() + 1, static_cast<uint32_t>(b.size()));
    return b;
}

Bytes
ref(uint32_t k)
{
    // A reference is the tag 1 and the number of a class value met earlier in the same stream. The
    // outer T value is number 0 and its first P value number 1.
    Bytes b = {1, 0, 0, 0, 0};
    cpu_write_4bytes(b.data() + 1, k);
    return b;
}

// Feeds hand-built bytes to the reader: first a valid stream whose second field refers to the
// first, then streams that must each be refused with the right code.
TEST_F(ObjValue, SharedValuesAndBadStreams)
{
    TypeNode p = cls("P", {scalar(7, 4)});
    vhobjdesc_t* d = desc(cls("T", {p, p}));
    int32_t rc = 0;
    vhobj_t* o = unpack(d, t_value(inline_p(5), ref(1)), &rc);
    ASSERT_EQ(rc, 70000);
    auto* first = static_cast<vhobj_t*>(o->slots[0]);
    auto* second = static_cast<vhobj_t*>(o->slots[1]);
    EXPECT_EQ(first->shared, 0);
    EXPECT_EQ(second->shared, 1);
    // The second handle is separate but points at the very same server value as the first; its
    // shared mark of 1 records that.
    EXPECT_EQ(second->slots[0], first->slots[0]);
    int32_t got = 0;
    int64_t len = 0;
    EXPECT_EQ(vexa_get_obj_val(second, 1, VSQL_C_SLONG, &got, 4, &len), 0);
    EXPECT_EQ(got, 5);

    struct Case {
        const char* what;
        Bytes data;
    };
    // ref(7) names a number no value received, and ref(0) names the outer T where a P is expected.
    // The last case announces 200 bytes for an INTEGER and ends there.
    const Case cases[] = {
        {"reference never registered", t_value(inline_p(5), ref(7))},
        {"reference to a value of another type", t_value(inline_p(5), ref(0))},
        {"field length past the end", t_value(inline_p(5), Bytes{0, 0, 0, 0, 0, 0, 1, 200, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unpack(d, c.data, &rc);
        EXPECT_EQ(rc, -70101);
    }
    Bytes whole = t_value(inline_p(5), inline_p(6));
    // The value is 5 + 15 + 15 = 35 bytes long, and every shorter prefix from 0 to 34 bytes must
    // be refused. Each prefix is a copy, so its storage ends where the data does.
    for (size_t n = 0; n < whole.size(); n++) {
        SCOPED_TRACE(n);
        unpack(d, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), &rc);
        EXPECT_EQ(rc, -70101);
    }

    // Arrays skip a + b extra words; counts beyond the data or the type are refused.
    vhobjdesc_t* ad = desc(array("A", scalar(7, 4)));
    Bytes arr = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    // The last two words of the head are 1 and 2, so 3 words, 12 bytes, lie between the head and
    // the first element. They are filled with 0xEE so that reading the element from the wrong
    // place gives something other than 9.
    arr.insert(arr.end(), 12, 0xEE);
    Bytes elem = {0, 1, 4, 0, 9, 0, 0, 0};
    arr.insert(arr.end(), elem.begin(), elem.end());
    for (size_t n = 0; n < arr.size(); n++) {
        SCOPED_TRACE(n);
        unpack(ad, Bytes(arr.begin(), arr.begin() + static_cast<std::ptrdiff_t>(n)), &rc);
        EXPECT_EQ(rc, -70101);
    }
    vhobj_t* a = unpack(ad, arr, &rc);
    ASSERT_EQ(rc, 70000);
    EXPECT_EQ(vexa_get_obj_val(a, 1, VSQL_C_SLONG, &got, 4, &len), 0);
    EXPECT_EQ(got, 9);
    // The count now claims 2147483647 elements while the data still holds one.
    cpu_write_4bytes(arr.data() + 4, 0x7FFFFFFF);
    unpack(ad, arr, &rc);
    EXPECT_EQ(rc, -70101);
    vhobjdesc_t* sd = desc(sarray("S", 2, scalar(7, 4)));
    Bytes sa = {0, 0, 0, 0, 3, 0, 0, 0};
    // All three elements are really present, so the data is long enough; it is the type's bound of
    // 2 that the count of 3 breaks.
    for (int k = 0; k < 3; k++) {
        sa.insert(sa.end(), elem.begin(), elem.end());
    }
    unpack(sd, sa, &rc);
    EXPECT_EQ(rc, -70101);
    // A collection value of another kind than its type's is refused.
    vhobjdesc_t* ibd = desc(cltn("IB", 3, {scalar(2, 10), scalar(7, 4)}));
    // The stream names kind 2 after its length, while the type was declared with kind 3.
    Bytes wrong = {0, 17, 0, 0, 0, 2, 0, 7, 0, 1, 0, 0, 0};
    wrong.insert(wrong.end(), elem.begin(), elem.end());
    unpack(ibd, wrong, &rc);
    EXPECT_EQ(rc, -70101);
    // Classes of kinds 6 to 8 cannot be read.
    TypeNode k6 = cls("K6", {scalar(7, 4)});
    // This refusal has its own code, -70003, which keeps a class kind that cannot be read apart
    // from a damaged stream, -70101.
    k6.cls_kind = 6;
    unpack(desc(k6), t_value(inline_p(1), inline_p(2)), &rc);
    EXPECT_EQ(rc, -70003);
}

// Converts a class handle into a BLOB that carries a class type, then sends the resulting bytes
// back in as plain binary, and checks the sources and targets that must be refused.
TEST_F(ObjValue, ClassDataInABlob)
{
    TypeNode c = cls("C", {scalar(7, 4), scalar(2, 10)});
    vhobjdesc_t* d = desc(c);
    vhobj_t* o = obj(d);
    int32_t seven = 7;
    ASSERT_EQ(vexa_set_obj_val(o, 1, VSQL_C_SLONG, &seven, 4), 0);
    // What makes this a class BLOB is the scale 5 together with the class in comp. The plain BLOB
    // further down has neither and refuses the same handle with -70008.
    vexa_type_desc blob5{12, 0, 5, d->type->comp};
    std::vector<uint8_t> dst(256);
    uint64_t w = 0, cs = 0, tot = 0;
    // The source is the address of the handle variable, not the handle itself, and the length 8 is
    // the size of that pointer.
    vhobj h = o;
    ASSERT_EQ(
        vexa_ctype2dtype(&h, 8, VSQL_C_CLASS, dst.data(), dst.size(), &blob5, &zi_, &w, &cs, &tot),
        70000);
    uint8_t* desc_out = nullptr;
    uint32_t dl = 0;
    EXPECT_EQ(vexa_is_valid_cls_data(dst.data(), w, &blob5, &desc_out, &dl), 1);
    // The same bytes through the BINARY source are taken as they are.
    std::vector<uint8_t> copy(256);
    uint64_t w2 = 0;
    EXPECT_EQ(vexa_ctype2dtype(dst.data(), static_cast<int64_t>(w), VSQL_C_BINARY, copy.data(),
                               copy.size(), &blob5, &zi_, &w2, &cs, &tot),
              70000);
    EXPECT_EQ(w2, w);
    // Too small a destination asks for more room; a nested or fetched object is no source.
    EXPECT_EQ(vexa_ctype2dtype(&h, 8, VSQL_C_CLASS, dst.data(), 12, &blob5, &zi_, &w, &cs, &tot),
              70002);
    vexa_type_desc plain{12, 0, 0, nullptr};
    EXPECT_EQ(
        vexa_ctype2dtype(&h, 8, VSQL_C_CLASS, dst.data(), dst.size(), &plain, &zi_, &w, &cs, &tot),
        -70008);
    // The state is set by hand just to look like a fetched object, although the slots hold
    // application values. It is put back to 1 below, before TearDown frees the handle.
    o->state = 2;
    EXPECT_EQ(
        vexa_ctype2dtype(&h, 8, VSQL_C_CLASS, dst.data(), dst.size(), &blob5, &zi_, &w, &cs, &tot),
        -70001);
    o->state = 1;
    // Binary input for a class BLOB is checked before it is taken: 40 bytes that form no class
    // data give -70013.
    std::vector<uint8_t> junk(40, 1);
    EXPECT_EQ(vexa_ctype2dtype(junk.data(), 40, VSQL_C_BINARY, copy.data(), copy.size(), &blob5,
                               &zi_, &w2, &cs, &tot),
              -70013);
}

// Table of text and byte sources against BINARY, VARBINARY, BLOB and CLOB targets, where prec is
// the declared length and dst the room given. Bytes too long for a VARBINARY are an error, -70005,
// while a BLOB or CLOB that runs out of room answers 70002.
TEST(BinaryTargets, FromTextAndBytes)
{
    vexa_zone_info zi = cvt_ctx();
    struct Case {
        const char* what;
        std::string src;
        int16_t ctype;
        int32_t dtype;
        int32_t prec;
        uint64_t dst;
        int32_t rc;
        std::string out;
    };
    // The length is given because the string starts with a zero byte, which would otherwise end
    // it. An odd number of hex digits is padded in front: after the prefix, 0A1 is read as 00 A1.
    const std::string z2("\0\xA1", 2);
    const Case cases[] = {
        {"hex into VARBINARY", "0x0A1", VSQL_C_NCHAR, 18, 4, 64, 70000, z2},
        {"empty text into BINARY(0) without room", "", VSQL_C_NCHAR, 17, 0, 0, 70000, ""},
        {"hex into BINARY is zero-filled", "0x0A1", VSQL_C_NCHAR, 17, 4, 64, 70000,
         std::string("\0\xA1\0\0", 4)},
        {"a bare prefix is no hex", "0x", VSQL_C_NCHAR, 17, 4, 64, -70013, ""},
        {"not hex", "0G", VSQL_C_NCHAR, 18, 4, 64, -70013, ""},
        {"hex longer than declared", "AABBCC", VSQL_C_NCHAR, 18, 2, 64, -70005, ""},
        {"hex past the destination", "AABBCC", VSQL_C_NCHAR, 18, 8, 2, -70005, ""},
        {"bytes over BINARY(4)", "12345", VSQL_C_BINARY, 17, 4, 64, -70005, ""},
        {"bytes into VARBINARY(5)", "12345", VSQL_C_BINARY, 18, 5, 64, 70000, "12345"},
        {"bytes past the destination", "12345", VSQL_C_BINARY, 18, 5, 3, -70005, ""},
        {"hex into a 1-byte BLOB", "FFFF", VSQL_C_NCHAR, 12, 0, 1, -70013, ""},
        {"hex into a 0-byte BLOB", "FFFF", VSQL_C_NCHAR, 12, 0, 0, 70000, ""},
        {"hex into a BLOB", "0xffA0", VSQL_C_NCHAR, 12, 0, 8, 70000, "\xff\xa0"},
        {"bytes into a short BLOB", "12345", VSQL_C_BINARY, 12, 0, 4, 70002, ""},
        {"text into a CLOB", "abc", VSQL_C_NCHAR, 19, 0, 8, 70000, "abc"},
        {"a cut character into a CLOB without room", "\xc3", VSQL_C_NCHAR, 19, 0, 0, 70000, ""},
        {"bytes into a CLOB", "abc", VSQL_C_BINARY, 19, 0, 8, 70000, "abc"},
        {"a cut keeps whole characters", "a\xc3\xa9\xc3\xa9", VSQL_C_NCHAR, 19, 0, 4, 70002, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvtOut o = cvt_run(c.src.data(), static_cast<int64_t>(c.src.size()), c.ctype, c.dtype,
                           c.prec, zi, c.dst);
        EXPECT_EQ(o.rc, c.rc);
        if (c.rc == 70000) {
            EXPECT_EQ(o.text, c.out);
        }
        // Only whole characters are written: a takes 1 byte and the first accented letter 2, so 3
        // of the 4 bytes are used and the second letter is not split.
        if (c.rc == 70002 && c.dtype == 19) {
            EXPECT_EQ(o.written, 3u);
        }
    }
}

TEST(BinaryTargets, NumbersIntoClob)
{
    vexa_zone_info zi = cvt_ctx();
    int16_t s = -5;
    uint64_t u = UINT64_MAX;
    int32_t l = INT32_MIN;
    // Any value other than 0 prints as 1. With a length of 0 the value is not looked at and 0 is
    // printed.
    uint8_t bit = 7;
    vexa_interval_struct iv{};
    iv.interval_type = 10;
    iv.interval_sign = 1;
    // The fraction counts nanoseconds and is printed with six digits, so 5000000 becomes .005000.
    iv.intval.day_second = {1, 2, 3, 4, 5000000};
    struct Case {
        const char* what;
        const void* src;
        int64_t len;
        int16_t ctype;
        std::string out;
    };
    const Case cases[] = {
        {"SSHORT", &s, 2, VSQL_C_SSHORT, "-5"},
        {"UBIGINT", &u, 8, VSQL_C_UBIGINT, "18446744073709551615"},
        {"SLONG", &l, 4, VSQL_C_SLONG, "-2147483648"},
        {"BIT", &bit, 1, VSQL_C_BIT, "1"},
        {"BIT of no length", &bit, 0, VSQL_C_BIT, "0"},
        {"day to second", &iv, sizeof(iv), VSQL_C_INTERVAL_DAY_TO_SECOND,
         "interval -'1 02:03:04.005000' day to second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CvtOut o = cvt_run(c.src, c.len, c.ctype, 19, 0, zi, 64);
        EXPECT_EQ(o.rc, 70000);
        EXPECT_EQ(o.text, c.out);
        // The same conversion with a single byte of room: the two BIT texts fit exactly and
        // succeed, and the longer ones ask for more room.
        EXPECT_EQ(cvt_run(c.src, c.len, c.ctype, 19, 0, zi, 1).rc,
                  c.out.size() > 1 ? 70002 : 70000);
    }
}

// A VARBINARY may be cut and reports its full length, while the fixed-size types are refused with
// -70018 if even one byte is missing.
TEST(BinaryTargets, ServerValuesIntoCBinary)
{
    vexa_zone_info zi = cvt_ctx();
    struct Case {
        const char* what;
        int32_t dtype;
        int32_t scale;
        std::string src;
        int64_t dst;
        int32_t rc;
        std::string out;
        int64_t full;
    };
    const Case cases[] = {
        {"VARBINARY cut", 18, 0, "0123456789", 4, 70004, "0123", 10},
        {"INT into 3 bytes", 7, 0, std::string("\1\0\0\0", 4), 3, -70018, "", 0},
        {"INT into 4 bytes", 7, 0, std::string("\1\0\0\0", 4), 4, 70000, std::string("\1\0\0\0", 4),
         4},
        {"TINYINT -1", 5, 0, "\xff", 1, 70000, "\xff", 1},
        {"ROWID into 11 bytes", 28, 0, std::string(12, '\1'), 11, -70018, "", 0},
        {"ROWID into 12 bytes", 28, 0, std::string(12, '\1'), 12, 70000, std::string(12, '\1'), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One byte more than the converter is told about, holding a mark that must survive; a
        // write past the stated size would change it.
        std::vector<char> dst(static_cast<size_t>(c.dst) + 1, '#');
        vexa_type_desc td{c.dtype, 0, c.scale, nullptr};
        int32_t cons = 0;
        int64_t w = 0, full = 0;
        int32_t rc = vexa_dtype2ctype(&td, c.src.data(), static_cast<int32_t>(c.src.size()),
                                      VSQL_C_BINARY, dst.data(), c.dst, &zi, &cons, &w, &full);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(dst[static_cast<size_t>(c.dst)], '#');
        // The codes for success and for a cut value are both positive, so a cut value is compared
        // too: 4 bytes written, full length 10.
        if (rc >= 0) {
            EXPECT_EQ(std::string(dst.data(), static_cast<size_t>(w)), c.out);
            EXPECT_EQ(full, c.full);
        }
    }
    // Intervals: the structure is cleared, the kind follows the qualifier.
    uint8_t rec[24];
    // The negative parts come out as sign 1 with the plain amounts 1 and 2.
    ivym ym{-1, -2, 1};
    xq_interval_ym_write_to_rec(&ym, rec);
    vexa_interval_struct s;
    // Filled with a pattern first, so that the zero expected in a field this kind of interval does
    // not use proves that the structure was cleared.
    memset(&s, 0x5A, sizeof(s));
    // The qualifier sits in the second byte of the scale: 1 gives interval type 7, 6 gives type
    // 10, and 13 is refused with -70010.
    vexa_type_desc ytd{20, 12, 1 << 8, nullptr};
    int32_t cons = 0;
    int64_t w = 0, full = 0;
    ASSERT_EQ(vexa_dtype2ctype(&ytd, rec, 12, VSQL_C_BINARY, &s, sizeof(s), &zi, &cons, &w, &full),
              70000);
    EXPECT_EQ(s.interval_type, 7);
    EXPECT_EQ(s.interval_sign, 1);
    EXPECT_EQ(s.intval.year_month.year, 1u);
    EXPECT_EQ(s.intval.year_month.month, 2u);
    EXPECT_EQ(s.intval.day_second.minute, 0u);
    ivdt dt{0, 0, 0, 1, 500, 6};
    xq_interval_dt_write_to_rec(&dt, rec);
    vexa_type_desc dtd{21, 24, 6 << 8, nullptr};
    ASSERT_EQ(vexa_dtype2ctype(&dtd, rec, 24, VSQL_C_BINARY, &s, sizeof(s), &zi, &cons, &w, &full),
              70000);
    EXPECT_EQ(s.interval_type, 10);
    // The server's 500 microseconds become 500000 nanoseconds in the structure.
    EXPECT_EQ(s.intval.day_second.fraction, 500000u);
    vexa_type_desc bad{21, 24, 13 << 8, nullptr};
    memset(&s, 0x5A, sizeof(s));
    EXPECT_EQ(vexa_dtype2ctype(&bad, rec, 24, VSQL_C_BINARY, &s, sizeof(s), &zi, &cons, &w, &full),
              -70010);
}

// Wraps a class value together with its type description for a binary target, in the usual two
// steps: ask for the size, then convert into a buffer of that size.
TEST_F(ObjValue, ClassEnvelopeIntoCBinary)
{
    vhobjdesc_t* d = desc(cls("C", {scalar(7, 4)}));
    const vexa_type_desc* t = d->type;
    uint8_t value[] = {0, 11, 0, 0, 0, 0, 1, 4, 0, 3, 0, 0, 0};
    int32_t cons = 0;
    int64_t w = 0, full = 0;
    int64_t need = 8 + vexa_calc_type_desc_len(t) + sizeof(value);
    // With no destination and a length of 0 the call only reports the size needed, under the code
    // for a cut value.
    EXPECT_EQ(vexa_dcls2cbin(value, sizeof(value), t, nullptr, 0, &zi_, &cons, &w, &full), 70004);
    EXPECT_EQ(full, need);
    std::vector<uint8_t> out(static_cast<size_t>(need));
    // Once there is a buffer, one byte too few is an error and not a cut, since part of the class
    // data could not be read back.
    EXPECT_EQ(vexa_dcls2cbin(value, sizeof(value), t, out.data(), need - 1, &zi_, &cons, &w, &full),
              -70018);
    ASSERT_EQ(vexa_dcls2cbin(value, sizeof(value), t, out.data(), need, &zi_, &cons, &w, &full),
              70000);
    uint8_t* dd = nullptr;
    uint32_t dl = 0;
    EXPECT_EQ(vexa_is_valid_cls_data(out.data(), out.size(), t, &dd, &dl), 1);
}

}  // namespace
