// Object descriptors over a statement's type and object handles bound to them:
// attributes, child descriptors, values set and read back, index-by pairs, and
// the release rules.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "test_con_fixture.h"
#include "test_obj_util.h"

namespace {

using namespace xqobj;

// Builds type trees in memory, wraps them in object descriptors on a live connection and drives
// object handles through binding, setting, reading and release. A test describes a type with the
// helper functions, passes it to desc() and then, where it needs values, passes the descriptor to
// obj(). Composite fields are reached through child descriptors that belong to their parent. Calls
// return 0, 1 with a warning, -1 with a diagnostic that code() reads, or -2 with no diagnostic
// looked at. Objects should be freed or unbound before their descriptor, unless the whole
// connection is freed.
class ObjHandle : public ConLib {
protected:
    void TearDown() override
    {
        // The fixture owns the trees that desc() made; descriptors and objects are released
        // through the library instead.
        for (Tree* t : trees_) {
            delete t;
        }
        ConLib::TearDown();
    }
    // A top-level descriptor with its own copy of t's tree.
    vhobjdesc_t* desc(const TypeNode& t)
    {
        // Allocated on the heap so that the address of td stays the same when the vector grows.
        trees_.push_back(new Tree(t));
        vhobjdesc_t* d = nullptr;
        EXPECT_EQ(vexa_get_obj_desc_with_new_desc(&con_->diag, con_, &trees_.back()->td, &d), 0);
        return d;
    }
    // Returns an object already bound to d. The binding blocks the release of d's top-level
    // descriptor until the object is freed or unbound.
    vhobj obj(vhobjdesc_t* d)
    {
        vhobj o = nullptr;
        EXPECT_EQ(vexa_alloc_obj(con_, &o), 0);
        EXPECT_EQ(vexa_bind_obj_desc(o, d), 0);
        return o;
    }
    // Reads the newest diagnostic code, or 0 when there is no record. The kind must match the
    // handle, since it selects how the handle's diagnostics are found.
    static int32_t code(void* h, int16_t kind)
    {
        vexa_diag* d = vexa_get_hndl_diag(kind, h);
        vexa_diag_rec* r = d != nullptr ? vexa_get_diag_nth_rec(d, d->count) : nullptr;
        return r != nullptr ? r->code : 0;
    }
    std::vector<Tree*> trees_;
};

TEST_F(ObjHandle, DescriptorAttributes)
{
    TypeNode i = scalar(7, 4);
    // Four fields that cover the interesting shapes: a plain integer, a decimal with precision 10
    // and scale 2, a nested record of three fields, and an index-by collection with a VARCHAR key
    // and a limit of 40.
    vhobjdesc_t* d = desc(cls("PT", {i, scalar(9, 10, 2), record("R", {i, i, i}),
                                     cltn("IB", 3, {scalar(2, 10), i}, 40)}));
    struct Case {
        const char* what;
        uint32_t field;
        uint16_t id;
        int32_t rc;
        int64_t len;
        int32_t value;  // i16 or i32 read back
        int32_t code;  // diagnostic of a failure
    };
    // Field 0 means the described type itself and fields count from 1. The collection is built
    // from two types but reports one field, because its key is not counted. Asking an ordinary
    // class for collection facts succeeds with neutral values, whereas asking for a field that
    // does not exist, or for a child where there is none, is an error.
    const Case cases[] = {
        {"class type", 0, 1, 0, 2, 24, 0},
        {"field type", 1, 1, 0, 2, 7, 0},
        {"DEC precision", 2, 2, 0, 2, 10, 0},
        {"DEC scale", 2, 3, 0, 2, 2, 0},
        {"record type", 3, 1, 0, 2, 25, 0},
        {"collection class type", 4, 1, 0, 2, 26, 0},
        {"class field count", 0, 5, 0, 4, 4, 0},
        {"record field count", 3, 5, 0, 4, 3, 0},
        {"collection field count", 4, 5, 0, 4, 1, 0},
        {"key type of an ordinary class", 0, 8, 0, 2, -1000, 0},
        {"collection kind of a class", 0, 9, 0, 2, 0, 0},
        {"scale word", 2, 10, 0, 4, 2, 0},
        {"limit word of a class", 0, 11, 0, 4, 0, 0},
        {"missing field", 5, 1, -1, 0, 0, -70045},
        {"child of field 0", 0, 4, -1, 0, 0, -70045},
        {"child of a scalar field", 1, 4, -1, 0, 0, -70045},
        {"name of a scalar field", 1, 6, -1, 0, 0, -70041},
        {"attribute 12", 0, 12, -1, 0, 0, -70041},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t buf[16] = {};
        // An impossible length, so a call that forgets to report one cannot pass by luck.
        int64_t len = -5;
        EXPECT_EQ(vexa_get_obj_desc_attr(d, c.field, c.id, buf, sizeof(buf), &len), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(len, c.len);
            // The reported length decides how wide the value is read: 2 bytes as int16_t,
            // otherwise 4 as int32_t.
            int32_t v =
                c.len == 2 ? *reinterpret_cast<int16_t*>(buf) : *reinterpret_cast<int32_t*>(buf);
            EXPECT_EQ(v, c.value);
        } else {
            EXPECT_EQ(code(d, VSQL_HANDLE_OBJDESC), c.code);
        }
    }
    EXPECT_EQ(vexa_get_obj_desc_attr(d, 0, 1, nullptr, 0, nullptr), -1);
    EXPECT_EQ(code(d, VSQL_HANDLE_OBJDESC), -70001);

    // The collection's own attributes through its child descriptor.
    vhobjdesc_t* ib = nullptr;
    // Attribute 4 writes a descriptor pointer into the buffer, hence the length of 8.
    ASSERT_EQ(vexa_get_obj_desc_attr(d, 4, 4, &ib, 8, nullptr), 0);
    vhobjdesc_t* again = nullptr;
    ASSERT_EQ(vexa_get_obj_desc_attr(d, 4, 4, &again, 8, nullptr), 0);
    // The child is created once and kept by its parent, so a repeated request must give the same
    // pointer and not a second descriptor.
    EXPECT_EQ(again, ib);
    int16_t v16 = 0;
    int32_t v32 = 0;
    // Here field 0 is the collection itself, so the key type, kind and limit are the values passed
    // to cltn() above. The parent's field 0 gave neutral values for the same attributes.
    EXPECT_EQ(vexa_get_obj_desc_attr(ib, 0, 8, &v16, 2, nullptr), 0);
    EXPECT_EQ(v16, 2);  // VARCHAR
    EXPECT_EQ(vexa_get_obj_desc_attr(ib, 0, 9, &v16, 2, nullptr), 0);
    EXPECT_EQ(v16, 3);
    EXPECT_EQ(vexa_get_obj_desc_attr(ib, 0, 11, &v32, 4, nullptr), 0);
    EXPECT_EQ(v32, 40);
    // A record's schema is empty; a child cannot be freed alone.
    vhobjdesc_t* rec = nullptr;
    ASSERT_EQ(vexa_get_obj_desc_attr(d, 3, 4, &rec, 8, nullptr), 0);
    char text[8] = "x";
    int64_t len = -1;
    EXPECT_EQ(vexa_get_obj_desc_attr(rec, 0, 7, text, sizeof(text), &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(vexa_free_obj_desc(rec), -1);
    EXPECT_EQ(code(rec, VSQL_HANDLE_OBJDESC), -70075);
    EXPECT_EQ(vexa_free_obj_desc(d), 0);
    // A freed descriptor is no longer recognised as a handle, so the second free gets -2, as an
    // object of the wrong kind does.
    EXPECT_EQ(vexa_free_obj_desc(d), -2);
}

// A name is copied with its terminator, so the 7-byte name needs 8 bytes. The reported length
// stays at the full 7 even when the text is cut, which lets a caller size a second attempt.
TEST_F(ObjHandle, NameAttributeIsCutToTheBuffer)
{
    vhobjdesc_t* d = desc(record("RECNAME", {scalar(7, 4)}));
    struct Case {
        uint32_t buf_len;
        int32_t rc;
        const char* text;
    };
    // With 7 bytes, six characters and the terminator fit and the result is warning 1. With 1 byte
    // there is room for the terminator alone.
    const Case cases[] = {{20, 0, "RECNAME"}, {8, 0, "RECNAME"}, {7, 1, "RECNAM"}, {1, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buf_len);
        char buf[20];
        // Filled with a visible byte so that a missing terminator makes the string comparison
        // fail.
        memset(buf, 'z', sizeof(buf));
        int64_t len = 0;
        EXPECT_EQ(vexa_get_obj_desc_attr(d, 0, 6, buf, c.buf_len, &len), c.rc);
        EXPECT_EQ(len, 7);
        EXPECT_STREQ(buf, c.text);
        if (c.rc == 1) {
            EXPECT_EQ(code(d, VSQL_HANDLE_OBJDESC), 70004);
        }
    }
}

// Covers the value rules by container: a record has fixed positions, an array grows at its end,
// and a static array has its full size from the start.
TEST_F(ObjHandle, ValuesSetAndReadBack)
{
    TypeNode i = scalar(7, 4);
    vhobjdesc_t* rd = desc(record("R", {i, scalar(2, 10)}));
    vhobj r = obj(rd);
    int32_t seven = 7;
    char text[] = "hello";
    char out[16] = {};
    int64_t len = 0;
    // Nothing set yet: no values to read.
    EXPECT_EQ(vexa_get_obj_val(r, 1, VSQL_C_SLONG, &seven, 4, &len), -2);
    // The record has two fields, so position 3 does not exist.
    EXPECT_EQ(vexa_set_obj_val(r, 3, VSQL_C_SLONG, &seven, 4), -1);
    EXPECT_EQ(code(r, VSQL_HANDLE_OBJECT), -70045);
    EXPECT_EQ(vexa_set_obj_val(r, 1, VSQL_C_SLONG, &seven, 4), 0);
    EXPECT_EQ(vexa_set_obj_val(r, 2, VSQL_C_NCHAR, text, 5), 0);
    int32_t got = 0;
    EXPECT_EQ(vexa_get_obj_val(r, 1, VSQL_C_SLONG, &got, 4, &len), 0);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(vexa_get_obj_val(r, 2, VSQL_C_NCHAR, out, sizeof(out), &len), 0);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(std::string(out, 5), "hello");
    // No buffer: the stored length and a warning.
    EXPECT_EQ(vexa_get_obj_val(r, 2, VSQL_C_NCHAR, out, 0, &len), 1);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(code(r, VSQL_HANDLE_OBJECT), 70004);
    // The stored data itself as the buffer, and a short buffer.
    EXPECT_EQ(vexa_get_obj_val(r, 2, VSQL_C_NCHAR, text, 16, &len), -2);
    EXPECT_EQ(vexa_get_obj_val(r, 2, VSQL_C_NCHAR, out, 3, &len), -2);
    // NULL: length -1 empties the slot; without an out length that is -70032.
    EXPECT_EQ(vexa_set_obj_val(r, 2, VSQL_C_NCHAR, nullptr, -1), 0);
    EXPECT_EQ(vexa_get_obj_val(r, 2, VSQL_C_NCHAR, out, sizeof(out), &len), 0);
    EXPECT_EQ(len, -1);
    // A null value is reported through the length alone. With no place to write -1 the read has to
    // fail.
    EXPECT_EQ(vexa_get_obj_val(r, 2, VSQL_C_NCHAR, out, sizeof(out), nullptr), -1);
    EXPECT_EQ(code(r, VSQL_HANDLE_OBJECT), -70032);
    // Values have no position 0, unlike descriptor attributes, where 0 names the type itself.
    EXPECT_EQ(vexa_get_obj_val(r, 0, VSQL_C_NCHAR, out, sizeof(out), &len), -1);
    EXPECT_EQ(code(r, VSQL_HANDLE_OBJECT), -70045);

    // An array grows one value at a time; a NULL element counts.
    vhobjdesc_t* ad = desc(array("A", i));
    vhobj a = obj(ad);
    EXPECT_EQ(vexa_set_obj_val(a, 1, VSQL_C_SLONG, &seven, 4), 0);
    EXPECT_EQ(vexa_set_obj_val(a, 2, VSQL_C_SLONG, nullptr, -1), 0);
    // The array holds two elements, so position 3 is the next that may be written. Position 4
    // would leave a gap and is refused, and the count afterwards is 3.
    EXPECT_EQ(vexa_set_obj_val(a, 4, VSQL_C_SLONG, &seven, 4), -1);
    EXPECT_EQ(vexa_set_obj_val(a, 3, VSQL_C_SLONG, &seven, 4), 0);
    int32_t count = 0;
    EXPECT_EQ(vexa_get_obj_attr(a, 0, VSQL_ATTR_OBJ_VAL_COUNT, &count, 4, &len), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(vexa_get_obj_attr(a, 0, 2, &count, 4, &len), -1);
    EXPECT_EQ(code(a, VSQL_HANDLE_OBJECT), -70041);
    vhobjdesc_t* sd = desc(sarray("S", 5, i));
    vhobj s = obj(sd);
    // Position 2 can be set first, because a static array of 5 has its slots already. The count is
    // 5 although one value was set.
    EXPECT_EQ(vexa_set_obj_val(s, 2, VSQL_C_SLONG, &seven, 4), 0);
    EXPECT_EQ(vexa_get_obj_attr(s, 0, VSQL_ATTR_OBJ_VAL_COUNT, &count, 4, &len), 0);
    EXPECT_EQ(count, 5);
    // Key and value pairs belong to index-by collections; a record refuses them.
    EXPECT_EQ(vexa_set_indtab_node(r, VSQL_C_NCHAR, text, 1, VSQL_C_SLONG, &seven, 4), -1);
    EXPECT_EQ(code(r, VSQL_HANDLE_OBJECT), -70044);
    EXPECT_EQ(vexa_free_obj(r), 0);
    EXPECT_EQ(vexa_free_obj(a), 0);
    EXPECT_EQ(vexa_free_obj(s), 0);
}

// A composite field stores the handle of another object, which must be bound to the child
// descriptor for that field. It also pins down the order in which bound objects and descriptors
// may be released.
TEST_F(ObjHandle, CompositeFieldsHoldObjectHandles)
{
    TypeNode i = scalar(7, 4);
    vhobjdesc_t* d = desc(cls("OUT", {i, cls("IN", {i}), cltn("V", 1, {i})}));
    vhobjdesc_t* in_d = nullptr;
    ASSERT_EQ(vexa_get_obj_desc_attr(d, 2, 4, &in_d, 8, nullptr), 0);
    vhobj outer = obj(d);
    vhobj inner = obj(in_d);
    // The handle itself is passed as the value, not its address, with the pointer size as length.
    // Reading goes the other way and writes the handle into got.
    EXPECT_EQ(vexa_set_obj_val(outer, 2, VSQL_C_CLASS, inner, 8), 0);
    vhobj got = nullptr;
    int64_t len = 0;
    // The requested C type must agree with the field, so a class field read as a record is
    // refused.
    EXPECT_EQ(vexa_get_obj_val(outer, 2, VSQL_C_RECORD, &got, 8, &len), -1);
    EXPECT_EQ(code(outer, VSQL_HANDLE_OBJECT), -70004);
    EXPECT_EQ(vexa_get_obj_val(outer, 2, VSQL_C_CLASS, &got, 8, &len), 0);
    EXPECT_EQ(got, inner);
    EXPECT_EQ(len, 8);
    // A collection-class field is read as an ARRAY.
    EXPECT_EQ(vexa_get_obj_val(outer, 3, VSQL_C_ARRAY, &got, 8, &len), 0);
    EXPECT_EQ(len, -1);
    // Bound to a child: neither the top-level descriptor nor the child may go.
    EXPECT_EQ(vexa_free_obj_desc(d), -1);
    vexa_diag_rec* rec = vexa_get_diag_nth_rec(&d->diag, 1);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->code, -70076);
    // inner is still bound to in_d. An object has to be unbound before it can take another
    // descriptor.
    EXPECT_EQ(vexa_bind_obj_desc(inner, d), -1);
    EXPECT_EQ(code(inner, VSQL_HANDLE_OBJECT), -70077);
    // An object handle is passed where a descriptor belongs. The code is -70075 and not the -70077
    // of the refused bind above, although outer is bound as well.
    EXPECT_EQ(vexa_bind_obj_desc(outer, inner), -1);
    EXPECT_EQ(code(outer, VSQL_HANDLE_OBJECT), -70075);
    EXPECT_EQ(vexa_unbind_obj_desc(inner), 0);
    // Unbinding an object that has no descriptor is accepted, so cleanup code need not track the
    // state.
    EXPECT_EQ(vexa_unbind_obj_desc(inner), 0);
    EXPECT_EQ(vexa_set_obj_val(inner, 1, VSQL_C_SLONG, &len, 4), -1);
    EXPECT_EQ(code(inner, VSQL_HANDLE_OBJECT), -70074);
    EXPECT_EQ(vexa_free_obj_desc(d), -1);  // outer is still bound
    EXPECT_EQ(vexa_free_obj(outer), 0);
    EXPECT_EQ(vexa_free_obj_desc(d), 0);
    // inner outlives both outer, which held it as a field value, and the descriptors. Storing a
    // handle in a field does not hand over its release.
    EXPECT_EQ(vexa_free_obj(inner), 0);
}

// Values in an index-by collection are added by key and can then be read by position. Setting
// position 1 of the empty collection fails, since a position carries no key.
TEST_F(ObjHandle, IndexByPairs)
{
    TypeNode i = scalar(7, 4);
    vhobjdesc_t* sd = desc(cltn("IB", 3, {scalar(2, 10), i}));
    vhobj s = obj(sd);
    int32_t one = 1;
    int32_t two = 2;
    char k1[] = "Key";
    char k2[] = "KEY";
    char k11[] = "elevenbytes";
    EXPECT_EQ(vexa_set_obj_val(s, 1, VSQL_C_SLONG, &one, 4), -1);
    EXPECT_EQ(code(s, VSQL_HANDLE_OBJECT), -70021);
    // The key type is VARCHAR of length 10, and this key has 11 bytes.
    EXPECT_EQ(vexa_set_indtab_node(s, VSQL_C_NCHAR, k11, 11, VSQL_C_SLONG, &one, 4), -1);
    EXPECT_EQ(code(s, VSQL_HANDLE_OBJECT), -70002);
    EXPECT_EQ(vexa_set_indtab_node(s, VSQL_C_NCHAR, k1, 3, VSQL_C_SLONG, &one, 4), 0);
    // "KEY" meets the entry made for "Key": the count stays 1 and the value becomes 2, so the keys
    // are matched here without regard to case.
    EXPECT_EQ(vexa_set_indtab_node(s, VSQL_C_NCHAR, k2, 3, VSQL_C_SLONG, &two, 4), 0);
    int32_t count = 0;
    int64_t len = 0;
    EXPECT_EQ(vexa_get_obj_attr(s, 0, VSQL_ATTR_OBJ_VAL_COUNT, &count, 4, &len), 0);
    EXPECT_EQ(count, 1);
    int32_t got = 0;
    EXPECT_EQ(vexa_get_obj_val(s, 1, VSQL_C_SLONG, &got, 4, &len), 0);
    EXPECT_EQ(got, 2);

    // Integer keys: the value travels in 32 bits, so a wider one is refused.
    vhobjdesc_t* bd = desc(cltn("IB8", 3, {scalar(8, 8), i}));
    vhobj b = obj(bd);
    struct Case {
        int64_t key;
        int32_t rc;
    };
    // The fourth key is 4294967301, whose low 32 bits are 5. Cut to 32 bits it would silently hit
    // the entry for key 5. The last key lies one below the 32-bit minimum.
    const Case cases[] = {
        {5, 0}, {-5, 0}, {INT32_MAX, 0}, {INT64_C(1) << 32 | 5, -1}, {INT32_MIN - INT64_C(1), -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // An integer key is passed by value inside the pointer argument, with -1 as its length;
        // there is no memory behind it to read.
        EXPECT_EQ(vexa_set_indtab_node(b, VSQL_C_SBIGINT, reinterpret_cast<void*>(c.key), -1,
                                       VSQL_C_SLONG, &one, 4),
                  c.rc);
    }
    EXPECT_EQ(vexa_get_obj_attr(b, 0, VSQL_ATTR_OBJ_VAL_COUNT, &count, 4, &len), 0);
    // Three keys were accepted, and the two refused ones left no entry behind.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(vexa_free_obj(s), 0);
    EXPECT_EQ(vexa_free_obj(b), 0);
}

// Separates two failures: -2 when the handle is null or of another kind, such as a connection, and
// -1 when the handle is good but an argument or its state is not.
TEST_F(ObjHandle, InvalidHandles)
{
    int32_t v = 0;
    int64_t len = 0;
    EXPECT_EQ(vexa_alloc_obj(nullptr, nullptr), -2);
    EXPECT_EQ(vexa_alloc_obj(con_, nullptr), -1);
    EXPECT_EQ(vexa_free_obj(nullptr), -2);
    EXPECT_EQ(vexa_free_obj(con_), -2);
    EXPECT_EQ(vexa_set_obj_val(con_, 1, VSQL_C_SLONG, &v, 4), -2);
    EXPECT_EQ(vexa_get_obj_val(nullptr, 1, VSQL_C_SLONG, &v, 4, &len), -2);
    EXPECT_EQ(vexa_get_obj_attr(nullptr, 0, 1, &v, 4, &len), -2);
    EXPECT_EQ(vexa_get_obj_desc_attr(con_, 0, 1, &v, 4, &len), -2);
    EXPECT_EQ(vexa_free_obj_desc(nullptr), -2);
    vhobj o = nullptr;
    ASSERT_EQ(vexa_alloc_handle(VSQL_HANDLE_OBJECT, con_, &o), 0);
    EXPECT_EQ(vexa_get_obj_attr(o, 0, 1, &v, 4, &len), -1);
    // A handle from the generic allocator starts without a descriptor, so even its attributes
    // cannot be read.
    EXPECT_EQ(code(o, VSQL_HANDLE_OBJECT), -70074);
    EXPECT_EQ(vexa_free_handle(VSQL_HANDLE_OBJECT, o), 0);
}

// Children are created on first request, so two threads may both find one absent. Equal pointers
// and a child count of 16, not 32, show that a single child per field was made.
TEST_F(ObjHandle, TwoThreadsAskForTheSameChild)
{
    TypeNode i = scalar(7, 4);
    std::vector<TypeNode> fields;
    for (int k = 0; k < 16; k++) {
        fields.push_back(record("F" + std::to_string(k), {i}));
    }
    vhobjdesc_t* d = desc(cls("WIDE", fields));
    std::vector<vhobjdesc_t*> seen[2];
    auto ask = [&](int t) {
        for (int round = 0; round < 50; round++) {
            for (uint32_t f = 1; f <= 16; f++) {
                vhobjdesc_t* c = nullptr;
                EXPECT_EQ(vexa_get_obj_desc_attr_inner(d, f, 4, &c, 8, nullptr), 0);
                // The first round is enough for the comparison. Each thread appends to its own
                // vector, and the vectors are read after both joins, so the test itself needs no
                // lock.
                if (round == 0) {
                    seen[t].push_back(c);
                }
            }
        }
    };
    std::thread a(ask, 0);
    std::thread b(ask, 1);
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(d->children.count, 16);
}

TEST_F(ObjHandle, FreeingTheConnectionReleasesEverything)
{
    // Descriptors with children and bound objects holding values go with their
    // connection; LeakSanitizer checks nothing is left.
    TypeNode i = scalar(7, 4);
    vhobjdesc_t* d = desc(cls("C", {i, record("R", {i})}));
    vhobjdesc_t* child = nullptr;
    ASSERT_EQ(vexa_get_obj_desc_attr(d, 2, 4, &child, 8, nullptr), 0);
    vhobj o = obj(d);
    vhobj r = obj(child);
    int32_t v = 3;
    EXPECT_EQ(vexa_set_obj_val(o, 1, VSQL_C_SLONG, &v, 4), 0);
    EXPECT_EQ(vexa_set_obj_val(o, 2, VSQL_C_RECORD, r, 8), 0);
    EXPECT_EQ(vexa_set_obj_val(r, 1, VSQL_C_SLONG, &v, 4), 0);
    vexa_free_con_inner(con_);
    // The fixture's connection is gone, so the pointer is cleared before TearDown runs.
    con_ = nullptr;
    // The handles went with their connection, and using them now gives -2.
    EXPECT_EQ(vexa_free_obj(o), -2);
    EXPECT_EQ(vexa_free_obj_desc(d), -2);
}

}  // namespace
