/*
 * Checks types that are described by linked descriptors: records, classes, collections, arrays and
 * spatial classes. The tests build descriptors as local objects and hang them on an ntype through
 * its complex pointer, then ask for string offsets, super-class levels, array elements or
 * sameness. The Slots tests also need an environment and a memory object from the string fixture,
 * whose set of live blocks shows whether string storage was given back. The remaining tests need
 * no environment and pass null where one is asked for.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../op/nstr_test_util.h"
#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/mem.h"
#include "xq/ntype.h"

namespace {

// Stores the pointer without copying, so the descriptor must outlive the type and later changes to
// it show through.
ntype
cls(ntype_cls_desc* d)
{
    ntype t = T(NTYPE_CLASS);
    t.complex = d;
    return t;
}

/* A record of an INT, a VARCHAR and a class, as a routine layer would build it. */
struct Record {
    // The chain runs from type to rec, then f1, f2, f3 and null. The links point into this very
    // object, so a copied Record would still refer to the members of the one it was copied from.
    ntype_cls_desc c{0x200, 0, "C", "C", nullptr, nullptr, nullptr, 7};
    ntype_field f3{"c", {}, 0, {}, nullptr, nullptr, nullptr};
    ntype_field f2{"v", {}, 0, {}, nullptr, nullptr, &f3};
    ntype_field f1{"i", {}, 0, {}, nullptr, nullptr, &f2};
    ntype_rec_desc rec{"R", 3, 3, &f1};
    ntype type = T(NTYPE_RECORD);
    Record()
    {
        f1.type = T(7, 4);
        f2.type = T(2, 20);
        f3.type = cls(&c);
        type.complex = &rec;
    }
};

// Owns a heap for the offset-list nodes and frees it at scope end; the lists filled from it must
// not be read after that, and the environment has to live longer.
struct Heap {
    xqenv* env;
    mem_heap* h;
    explicit Heap(xqenv* e)
        : env(e), h(mem_heap_create_low2(e, nullptr, nullptr, 1024, nullptr, __FILE__, __LINE__, 0,
                                         MEM_HEAP_FLAG_DEFAULT))
    {}
    ~Heap() { mem_heap_free(env, h); }
};

using Slots = NstrTest;

TEST_F(Slots, StringAndObjectOffsetsOfARecord)
{
    Record r;
    Heap heap(env);
    ntype_off_list objs{}, strs{};
    // A running slot counter that the call advances. INT takes slot 0, the VARCHAR slots 1 to 10
    // and the class slot 11, so it ends at 12 with the string listed at 1 and the object at 11.
    uint32_t off = 0;
    ASSERT_EQ(ntype_get_obj_off(env, &r.type, &off, &objs, &strs, heap.h), 0);
    EXPECT_EQ(off, 12u);
    ASSERT_EQ(strs.count, 1);
    EXPECT_EQ(strs.first->off, 1u);
    ASSERT_EQ(objs.count, 1);
    EXPECT_EQ(objs.first->off, 11u);

    ntype_off_list args{};
    off = 0;
    // Tags the nodes it adds with argument number 4 and lists strings alone.
    ASSERT_EQ(ntype_get_arg_str_off(env, &r.type, 4, &off, &args, heap.h), 0);
    ASSERT_EQ(args.count, 1);
    EXPECT_EQ(args.first->arg_no, 4u);
    EXPECT_EQ(off, 12u); /* the class takes its one slot without being listed */

    /* a list already holding NTYPE_MAX_OBJ_NUM nodes refuses the next slot of its kind */
    SettingsGuard g;
    // The list args still holds its one node from the call above, which is exactly the limit set
    // here.
    g.para(INI_PARA_NTYPE_MAX_OBJ_NUM, 1);
    off = 0;
    // Clears earlier entries so that the count of 1 below belongs to this failure.
    xqerr_stk_clear(env);
    EXPECT_EQ(ntype_get_arg_str_off(env, &r.type, 0, &off, &args, heap.h), -3524);
    ASSERT_EQ(env->err_stk.n_ents, 1u); /* the record level repeats the same entry */
    EXPECT_EQ(env->err_stk.ents[0].code, -3524);
    EXPECT_STREQ(env->err_stk.ents[0].func, "ntype_get_arg_str_off");
}

TEST_F(Slots, StaticComponentsAreReleasedAndPrepared)
{
    Record r;
    /* 12 slots: the string value of the VARCHAR sits at slot 1 */
    alignas(8) unsigned char slots[12 * 8] = {};
    // Offsets count 8-byte slots, not bytes: 1 means byte 8, where the value is read below.
    uint32_t offsets[1] = {1};
    ntype_static_comp_init_data(nullptr, &mem.mo, 1, offsets, slots, 1);
    nstr* v = reinterpret_cast<nstr*>(slots + 8);
    // An empty value points at the buffer inside itself, so preparing it takes no memory from the
    // memory object.
    EXPECT_EQ(v->data, v->buf);
    EXPECT_EQ(v->memobj, &mem.mo);
    // The string value spans ten slots, 80 bytes, so 100 characters cannot fit inside it and must
    // take one block from the memory object.
    std::string big(100, 'q');
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, v, 100, big.data(), __FILE__, __LINE__), 0);
    EXPECT_EQ(mem.live.size(), 1u);
    // Finds the string by walking the record's type, whereas the _2 form below is handed the
    // offsets.
    ntype_static_comp_clear_data(env, &mem.mo, &r.type, slots);
    EXPECT_TRUE(mem.live.empty());

    // Assigning again right after the clear also shows that a released value can be reused without
    // preparing it anew.
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, v, 100, big.data(), __FILE__, __LINE__), 0);
    v->memobj = &mem.mo;
    ntype_static_comp_clear_data_2(env, nullptr, 1, offsets, slots);
    EXPECT_TRUE(mem.live.empty()); /* the value's own memory object takes it back */
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, v, 100, big.data(), __FILE__, __LINE__), 0);
    v->memobj = nullptr;
    ntype_static_comp_clear_data_2(env, &mem.mo, 1, offsets, slots);
    EXPECT_TRUE(mem.live.empty()); /* without one, the caller's */
    // Null storage has to be tolerated.
    ntype_static_comp_clear_data(env, &mem.mo, &r.type, nullptr);
}

TEST(ClassTypes, KindsLevelsAndArrays)
{
    // The bounds in this part make the collection a varray and not a nested table, as the
    // predicates below show.
    ntype_cltn_part part{nullptr, nullptr, 1, 10};
    ntype unknown = T(NTYPE_UNKNOWN);
    part.elem_type = &unknown;
    ntype_cls_desc coll{NTYPE_CLSID_COLLECTION, 0, "L", "L", nullptr, nullptr, &part, 9};
    ntype c = cls(&coll);
    EXPECT_TRUE(ntype_is_collection(&c));
    EXPECT_TRUE(ntype_is_varray(&c));
    EXPECT_FALSE(ntype_is_nsttab(&c));
    EXPECT_TRUE(ntype_is_any_cltn(&c));
    EXPECT_EQ(ntype_get_pltype_schid(&c), 9u);
    // A class type without a descriptor is still a class, but its kind is unsure and its schema id
    // reads as 0xFFFFFFFF.
    ntype bare = T(NTYPE_CLASS);
    EXPECT_TRUE(ntype_is_unsure_pltype(&bare));
    EXPECT_EQ(ntype_get_pltype_schid(&bare), 0xFFFFFFFFu);
    ntype b = ClassBlob(0x300);
    EXPECT_TRUE(ntype_is_class(&b));
    EXPECT_FALSE(ntype_is_cursor(&b)); /* the kind predicates need code 119 */

    /* root <- mid <- leaf through super-type entries */
    ntype_cls_desc root{0x10, 0, "ROOT", "ROOT", nullptr, nullptr, nullptr, 0};
    ntype_field root_entry{"", {}, 0, cls(&root), nullptr, nullptr, nullptr};
    ntype_cls_desc mid{0x11, 0, "MID", "MID", &root, &root_entry, nullptr, 0};
    ntype_field mid_entry{"", {}, 0, cls(&mid), nullptr, nullptr, nullptr};
    ntype_cls_desc leaf{0x12, 0, "LEAF", "LEAF", &mid, &mid_entry, nullptr, 0};
    ntype tl = cls(&leaf), tm = cls(&mid), tr = cls(&root);
    // The level counts steps up the super_entry links: leaf to mid is 1, leaf to root 2. A result
    // of 0 means the second type is not an ancestor, as when root is asked about leaf.
    EXPECT_EQ(ntype_get_super_class_level(&tl, &tm), 1);
    EXPECT_EQ(ntype_get_super_class_level(&tl, &tr), 2);
    EXPECT_EQ(ntype_get_super_class_level(&tr, &tl), 0);
    /* an entry that leads back to the class itself ends the walk */
    ntype_field self_entry{"", {}, 0, cls(&root), nullptr, nullptr, nullptr};
    root.super_entry = &self_entry;
    EXPECT_EQ(ntype_get_super_class_level(&tr, &tl), 0);

    ntype_arr_desc inner{"A1", cls(&leaf), 0, 0};
    // The element type is given first and linked to inner afterwards, which makes a chain of
    // outer, inner and the leaf class.
    ntype_arr_desc outer{"A2", T(NTYPE_ARR, 1), 0, 0};
    outer.elem.complex = &inner;
    ntype arr = T(NTYPE_ARR, 1);
    arr.complex = &outer;
    ntype i = T(7, 4);
    // Two array levels plus the class at the end count as 3. A plain type and a null pointer give
    // 0.
    EXPECT_EQ(ntype_get_array_dimension(&arr), 3);
    EXPECT_EQ(ntype_get_array_dimension(&i), 0);
    EXPECT_EQ(ntype_get_array_dimension(nullptr), 0);
    ntype e;
    // Depth 1 would be the inner array, depth 2 is the class; depth 3 goes past the end and
    // returns -1.
    ASSERT_EQ(ntype_get_array_element_ntype(&arr, &e, 2), 0);
    EXPECT_EQ(e.type, NTYPE_CLASS);
    EXPECT_EQ(ntype_get_array_element_ntype(&arr, &e, 3), -1);
}

/* A made array is read by the same readers as a described one: its dimension, its
 * element at each depth, and sameness with another made over the same element. */
TEST(ClassTypes, MadeArraysReadBackThroughTheirDescriptors)
{
    ntype made;
    ntype d = T(9, 10, 2);
    // Wraps the element in two array levels. The length then holds the number of levels, 2, and
    // the precision holds the element's type code, 9 for DEC.
    ntype_set_array_ntype(&made, &d, 2);
    EXPECT_EQ(made.type, NTYPE_ARR);
    EXPECT_EQ(made.len, 2);
    EXPECT_EQ(made.prec, 9);
    EXPECT_EQ(ntype_get_array_dimension(&made), 2);
    ntype e;
    ASSERT_EQ(ntype_get_array_element_ntype(&made, &e, 1), 0);
    EXPECT_EQ(e.type, NTYPE_ARR);
    EXPECT_EQ(e.len, 1);
    ASSERT_EQ(ntype_get_array_element_ntype(&made, &e, 2), 0);
    // A byte comparison, so the element must come back with its length, scale and unused fields
    // exactly as given.
    EXPECT_EQ(memcmp(&e, &d, sizeof e), 0);
    EXPECT_EQ(ntype_get_array_element_ntype(&made, &e, 3), -1);

    ntype again, other, flat;
    ntype_set_array_ntype(&again, &d, 2);
    ntype i = T(7, 4);
    ntype_set_array_ntype(&other, &i, 2);
    ntype_set_array_ntype(&flat, &d, 1);
    EXPECT_EQ(ntype_is_same(nullptr, &made, &again), 1);
    EXPECT_EQ(ntype_is_same(nullptr, &made, &other), 0);
    EXPECT_EQ(ntype_is_same(nullptr, &made, &flat), 0);
    EXPECT_EQ(ntype_get_array_dimension(&other), 2);

    /* an array of a class counts the class as one more dimension */
    ntype_cls_desc pt{0x21, 0, "PT", "PT", nullptr, nullptr, nullptr, 0};
    ntype c = cls(&pt);
    ntype_set_array_ntype(&made, &c, 1);
    EXPECT_EQ(made.prec, NTYPE_CLASS);
    EXPECT_EQ(ntype_get_array_dimension(&made), 2);
    ASSERT_EQ(ntype_get_array_element_ntype(&made, &e, 1), 0);
    // The element still points at the same class descriptor: the array shares it, so pt has to
    // outlive the array.
    EXPECT_EQ(e.complex, &pt);
    /* the element may be the destination itself */
    ntype_set_array_ntype(&made, &made, 1);
    // The former 2 dimensions, one array level and the class, gain one more. The call must read
    // the element before it overwrites the destination.
    EXPECT_EQ(ntype_get_array_dimension(&made), 3);
}

TEST(ClassTypes, ExactSamenessComparesFieldsWhole)
{
    // Covers both the server parameter and the direct write to global_dta_var further down.
    SettingsGuard g;
    // Two separately built records have different descriptor addresses, so equality must come from
    // comparing their contents.
    Record a, b;
    EXPECT_TRUE(ntype_is_same_complete_ex(nullptr, &a.type, &b.type));
    b.f2.name = "V"; /* names compare without case unless strings are case-sensitive */
    EXPECT_TRUE(ntype_is_same_complete_ex(nullptr, &a.type, &b.type));
    g.para(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, 1);
    EXPECT_FALSE(ntype_is_same_complete_ex(nullptr, &a.type, &b.type));
    b.f2.name = nullptr; /* a missing name is not compared */
    EXPECT_TRUE(ntype_is_same_complete_ex(nullptr, &a.type, &b.type));
    b.f2.attr[3] = 1;
    EXPECT_FALSE(ntype_is_same_complete_ex(nullptr, &a.type, &b.type));
    // Each difference is undone before the next is tried, so a later failure has one cause. The
    // name of f2 stays null from here on.
    b.f2.attr[3] = 0;
    b.f2.type.len = 21; /* the lenient test ignores the length, the exact one does not */
    EXPECT_FALSE(ntype_is_same_complete_ex(nullptr, &a.type, &b.type));
    EXPECT_TRUE(ntype_is_same(nullptr, &a.type, &b.type));
    b.f2.type.len = 20;
    // Its address serves as a non-null default expression on one side, against null on the other.
    int marker = 0;
    b.f1.default_expr = &marker;
    EXPECT_FALSE(ntype_is_same_complete_ex(nullptr, &a.type, &b.type));

    /* strict character sameness under SPACE_COMPARE_MODE */
    ntype ch = T(0, 5), vc = T(2, 5);
    // With this mode on, CHAR(5) and VARCHAR(5) differ when the last argument is 0 and still match
    // when it is 1.
    global_dta_var.space_compare_mode = 1;
    EXPECT_FALSE(ntype_is_same_low(nullptr, &ch, &vc, 0));
    EXPECT_TRUE(ntype_is_same_low(nullptr, &ch, &vc, 1));
}

TEST(SpatialTypes, NamesRangesAndPredicates)
{
    SettingsGuard g;
    // The name families are looked up separately: the same ST_POINT is 0xE000072 here and
    // 0xE000065 in the next call. Case is ignored until the parameter below is set, after which
    // the lower-case name is not found. An unknown or null name gives -1.
    EXPECT_EQ(ntype_get_geo2_clsid_by_name("st_point"), 0xE000072);
    EXPECT_EQ(ntype_get_geo_clsid_by_name("ST_POINT"), 0xE000065);
    EXPECT_EQ(ntype_get_sdo_clsid_by_name("SDOAGGRTYPE"), 0xE000095);
    EXPECT_EQ(ntype_get_pointcloud_clsid_by_name("pcpatch"), 0xE000088);
    EXPECT_EQ(ntype_get_geo2_clsid_by_name("ST_NOTHING"), -1);
    EXPECT_EQ(ntype_get_geo2_clsid_by_name(nullptr), -1);
    g.para(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, 1);
    EXPECT_EQ(ntype_get_geo2_clsid_by_name("st_point"), -1);

    ntype box = ClassBlob(0xE000082), geo = ClassBlob(0xE000072), plain = ClassBlob(0x300);
    EXPECT_TRUE(ndct_is_geo2_clsid(0xE000082));
    // The box id counts as non-spatial here although ntype_is_spatial accepts it, so the two
    // predicates are not opposites.
    EXPECT_TRUE(ntype_is_nonspatial_blob(&box));
    EXPECT_FALSE(ntype_is_nonspatial_blob(&geo));
    EXPECT_TRUE(ntype_is_class_nonspatial_blob(&plain));
    EXPECT_TRUE(ntype_is_geo2_blob(&box));
    EXPECT_TRUE(ntype_is_geo2_box_cls(&box));
    EXPECT_TRUE(ntype_is_geo2_geometry_blob(&geo));
    EXPECT_FALSE(ntype_is_geo2_geography_blob(&geo));
    // Adjacent ids can fall on different sides: 0xE000078 belongs to the collections, 0xE000079
    // does not.
    EXPECT_TRUE(ntype_belong_collection(0xE000078));
    EXPECT_FALSE(ntype_belong_collection(0xE000079));

    ntype_cls_desc geog{0xE000081, 0, "G", "G", nullptr, nullptr, nullptr, 0};
    ntype_cls_desc bx{0xE000083, 0, "B", "B", nullptr, nullptr, nullptr, 0};
    ntype tg = cls(&geog), tb = cls(&bx);
    EXPECT_TRUE(ntype_is_geo2_cls(&tg));
    EXPECT_TRUE(ntype_is_geo2_geography_cls(&tg));
    EXPECT_FALSE(ntype_is_geo2_cls(&tb)); /* boxes are left out of the class test */
    EXPECT_TRUE(ntype_is_geo2_box_cls(&tb));
}

TEST(ClassTypes, FixedCharacterLengthBecomesVarchar)
{
    ntype t = T(0, 10, NTYPE_PREC_FIX_CLEN), v = T(2, 10);
    // Returns 1 after rewriting the type in place: it becomes VARCHAR and loses the fixed-length
    // mark in its precision. A type that is already VARCHAR gives 0.
    EXPECT_EQ(ntype_fix_clen_to_vchar(nullptr, &t), 1);
    EXPECT_EQ(t.type, NTYPE_VARCHAR);
    EXPECT_EQ(t.prec, 0);
    EXPECT_EQ(ntype_fix_clen_to_vchar(nullptr, &v), 0);
}

}  // namespace
