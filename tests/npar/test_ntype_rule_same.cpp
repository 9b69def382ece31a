/*
 * Compares type descriptors under several notions of sameness: lenient, complete, strict, and fit
 * for assignment. The plain cases are tables, while records, classes and collection BLOBs are
 * built by hand from descriptors on the stack that are linked through the complex pointer. These
 * links are borrowed, so the pieces must outlive the calls that compare them. Some answers also
 * depend on process-wide state: settings, global_dta_var, and a hook that is installed for one
 * test.
 */
#include <gtest/gtest.h>

#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

// A pair of descriptors with the expected results of ntype_is_same and ntype_is_same_complete.
struct SameCase {
    const char* what;
    ntype a, b;
    int same, complete;
};

TEST(NtypeSame, LenientAndComplete)
{
    // Lenient sameness looks past lengths: CHAR(5) and CHAR(10) are the same but not completely
    // so. It also accepts some neighbouring codes, 7 with 6 but not 7 with 8. Precision is ignored
    // or decisive depending on its value: VARCHAR with 0 and 7 is completely the same, while 6
    // marks a BFILE and separates the two.
    const SameCase cases[] = {
        {"CHAR lengths", T(0, 5), T(0, 10), 1, 0},
        {"CHAR equal", T(0, 5), T(0, 5), 1, 1},
        {"VARCHAR prec 0 and 7", T(2, 10, 0), T(2, 10, 7), 1, 1},
        {"VARCHAR and BFILE", T(2, 10), T(2, 512, 6), 0, 0},
        {"VARCHAR and CHAR", T(2, 10), T(0, 10), 1, 0},
        {"INT and SMALLINT", T(7), T(6), 1, 0},
        {"INT and BIGINT", T(7), T(8), 0, 0},
        {"DEC and DEC4", T(9, 10), T(24, 10), 1, 0},
        {"DEC lengths", T(9, 10, 2), T(9, 10, 3), 1, 0},
        {"TIMESTAMP and 26", T(16, 8, 6), T(26, 9, 9), 1, 0},
        {"DATE and TIMESTAMP", T(14), T(16), 0, 0},
        {"intervals", T(21, 0, 0x0606), T(21, 0, 0x0696), 0, 0},
        {"unknown", T(54), T(19), 1, 0},
        {"class BLOB words", ClassBlob(0xE000071), ClassBlob(0xE000072), 0, 0},
        {"class BLOB same word", ClassBlob(0xE000071), ClassBlob(0xE000071), 1, 1},
        {"collection BLOBs without descriptors", ClassBlob(4), ClassBlob(4), 0, 0},
        {"BLOB prec", T(12, 0, 0), T(12, 0, NTYPE_PREC_JSONB), 0, 0},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ntype_is_same(nullptr, &c.a, &c.b), c.same);
        // Lenient sameness must not depend on the order of its arguments; the complete check is
        // run in one order only.
        EXPECT_EQ(ntype_is_same(nullptr, &c.b, &c.a), c.same);
        EXPECT_EQ(ntype_is_same_complete(nullptr, &c.a, &c.b), c.complete);
    }
}

TEST(NtypeSame, StrictHonoursSpaceCompareMode)
{
    ntype ch = T(0, 10), vc = T(2, 10);
    EXPECT_EQ(ntype_is_same_low(nullptr, &ch, &vc, 0), 1);
    SettingsGuard g;
    global_dta_var.space_compare_mode = 1;
    // The last argument 0 asks for the strict answer, which tells CHAR from VARCHAR once
    // space_compare_mode is 1. Passing 1 ignores that mode, and a VARCHAR marked
    // NTYPE_PREC_FIX_CLEN still counts as CHAR.
    EXPECT_EQ(ntype_is_same_low(nullptr, &ch, &vc, 0), 0);
    EXPECT_EQ(ntype_is_same_low(nullptr, &ch, &vc, 1), 1);
    ntype fix = T(2, 10, NTYPE_PREC_FIX_CLEN);
    EXPECT_EQ(ntype_is_same_low(nullptr, &ch, &fix, 0), 1);
}

TEST(NtypeSame, Vectors)
{
    // The low byte 0x15 marks a vector and the high byte its kind. a and b differ only in
    // char_len, and that is enough to separate them. The descriptor with length 0 and kind 0
    // matches a concrete vector.
    ntype a = T(12, 3, 0x215), b = T(12, 3, 0x215), any = T(12, 0, 0x015);
    a.char_len = 3;
    b.char_len = 4;
    EXPECT_EQ(ntype_is_same(nullptr, &a, &b), 0);
    EXPECT_EQ(ntype_is_same(nullptr, &a, &any), 1);
    ntype other_kind = a;
    other_kind.prec = 0x315;
    EXPECT_EQ(ntype_is_same(nullptr, &a, &other_kind), 0);
}

ntype_field
Field(const ntype& t, ntype_field* next = nullptr)
{
    // The braces zero the members not set below. next is stored as given, so the field it points
    // to must stay alive as long as the list is used.
    ntype_field f{};
    f.type = t;
    f.next = next;
    return f;
}

TEST(NtypeSame, RecordsAndClasses)
{
    // The tail is declared before the head so that its address can be taken; the record
    // descriptors below then hold the field count and the head.
    ntype_field a2 = Field(T(2, 10)), a1 = Field(T(7), &a2);
    ntype_field b2 = Field(T(2, 20)), b1 = Field(T(7), &b2);
    ntype_field c1 = Field(T(7));
    ntype_rec_desc ra{"A", 0, 2, &a1}, rb{"B", 0, 2, &b1}, rc{"C", 0, 1, &c1};
    ntype ta = T(NTYPE_RECORD), tb = T(NTYPE_RECORD), tc = T(NTYPE_RECORD);
    ta.complex = &ra;
    tb.complex = &rb;
    tc.complex = &rc;
    // By default VARCHAR(10) and VARCHAR(20) fields do not keep two records apart, but a different
    // number of fields does.
    EXPECT_EQ(ntype_is_same(nullptr, &ta, &tb), 1);
    EXPECT_EQ(ntype_is_same(nullptr, &ta, &tc), 0);
    {
        SettingsGuard g;
        g.para(INI_PARA_RECORD_COMPARE_MODE, 1);
        /* Fields now compare with their lengths. */
        EXPECT_EQ(ntype_is_same(nullptr, &ta, &tb), 0);
        // The record reaches its fields through pointers, so changing b2 in place changes what tb
        // describes without rebuilding anything.
        b2.type = T(2, 10);
        EXPECT_EQ(ntype_is_same(nullptr, &ta, &tb), 1);
        b1.type = T(7, 4); /* an INT's len is not compared */
        EXPECT_EQ(ntype_is_same(nullptr, &ta, &tb), 1);
        b2.type = T(0, 10);
        EXPECT_EQ(ntype_is_same(nullptr, &ta, &tb), 0);
    }

    // The fifth initializer is the parent class. Only derived has one; the others stand alone.
    ntype_cls_desc root{NTYPE_CLSID_OBJECT, 0, "OBJ", "OBJ", nullptr, nullptr, nullptr, 0};
    ntype_cls_desc base{0x100, 0, "BASE", "BASE", nullptr, nullptr, nullptr, 0};
    ntype_cls_desc derived{0x101, 0, "D", "D", &base, nullptr, nullptr, 0};
    ntype_cls_desc geo{0xE000071, 0, "ST_GEOMETRY", "ST_GEOMETRY", nullptr, nullptr, nullptr, 0};
    auto cls = [](ntype_cls_desc* d) {
        ntype t = T(NTYPE_CLASS);
        t.complex = d;
        return t;
    };
    ntype troot = cls(&root), tbase = cls(&base), tder = cls(&derived), tgeo = cls(&geo);
    EXPECT_EQ(ntype_cls_is_super_cls(&tbase, &tder), 1);
    EXPECT_EQ(ntype_cls_is_super_cls(&tder, &tbase), 0);
    // Neither geo nor base has a parent pointer, yet root counts as a superclass of geo and not of
    // base. The answer therefore does not come from the parent chain alone.
    EXPECT_EQ(ntype_cls_is_super_cls(&troot, &tgeo), 1);
    EXPECT_EQ(ntype_cls_is_super_cls(&troot, &tbase), 0);
    EXPECT_EQ(ntype_is_same(nullptr, &tbase, &tder), 0);
    EXPECT_EQ(ntype_is_same(nullptr, &tder, &tder), 1);
    // A class BLOB carries the class id as a word in its descriptor, so it matches the class with
    // the id 0xE000071 and not base with 0x100.
    ntype blob = ClassBlob(0xE000071);
    EXPECT_EQ(ntype_is_same_class_blob(&tgeo, &blob), 1);
    EXPECT_EQ(ntype_is_same_class_blob(&tbase, &blob), 0);
}

int32_t
AttrHook(void* cls, int32_t code)
{
    auto* d = static_cast<ntype_cls_desc*>(cls);
    if (code == 4) {
        return (int32_t)d->schid; /* the test keeps the attribute in schid */
    }
    return -1;
}

TEST(NtypeSame, CollectionBlobsAskTheHook)
{
    // c1 and c2 are distinct descriptors sharing attribute 77, and c3 has 78. w has no descriptor,
    // only the word 77.
    ntype_cls_desc c1{4, 0, "C1", "C1", nullptr, nullptr, nullptr, 77};
    ntype_cls_desc c2{4, 0, "C2", "C2", nullptr, nullptr, nullptr, 77};
    ntype_cls_desc c3{4, 0, "C3", "C3", nullptr, nullptr, nullptr, 78};
    ntype a = ClassBlob(4, &c1), b = ClassBlob(4, &c2), c = ClassBlob(4, &c3), w = ClassBlob(77);
    // One and the same descriptor is recognised without a hook; two different ones need the hook
    // to supply the attribute that is compared.
    EXPECT_EQ(ntype_is_same(nullptr, &a, &a), 1);
    EXPECT_EQ(ntype_is_same(nullptr, &a, &b), 0); /* no hook */
    SettingsGuard g;
    // The table is global, so the old hook is kept and put back at the end. The checks in between
    // are EXPECT and not ASSERT, because a failing ASSERT would return before the restore.
    dta_hook_fn saved = global_dta_hook[DTA_HOOK_CLASS_ATTR];
    global_dta_hook[DTA_HOOK_CLASS_ATTR] = reinterpret_cast<dta_hook_fn>(&AttrHook);
    EXPECT_EQ(ntype_is_same(nullptr, &a, &b), 1);
    EXPECT_EQ(ntype_is_same(nullptr, &a, &c), 0);
    // The hook gives 77 for c1, which equals the bare word in w; c3 gives 78 and fails against the
    // same word.
    EXPECT_EQ(ntype_is_same(nullptr, &a, &w), 1);
    EXPECT_EQ(ntype_is_same(nullptr, &w, &c), 0);
    global_dta_hook[DTA_HOOK_CLASS_ATTR] = saved;
}

// t is the target and s the source, so the two cannot be swapped.
struct AssignCase {
    const char* what;
    ntype t, s;
    int ok;
};

TEST(NtypeSame, ForAssign)
{
    ntype clen10 = T(2, 40, NTYPE_PREC_CLEN), clen5 = T(2, 20, NTYPE_PREC_CLEN);
    clen10.char_len = 10;
    clen5.char_len = 5;
    // 24 and 25 binary digits are worth about 7.2 and 7.5 decimal ones, but 30 are worth about
    // 9.0, which no longer fits the 24-bit target.
    ntype f24 = T(9, 24, NTYPE_PREC_FLOAT), f25 = T(9, 25, NTYPE_PREC_FLOAT),
          f30 = T(9, 30, NTYPE_PREC_FLOAT);
    // A decimal source must fit on both sides of the point: DEC(11,2) has 9 integer digits where
    // DEC(10,2) has room for 8, and DEC(10,3) has a scale too large. CHAR needs the exact length,
    // so even the shorter CHAR(4) is refused, while VARCHAR takes anything up to its own length.
    const AssignCase cases[] = {
        {"INT <- SMALLINT", T(7), T(6), 1},
        {"SMALLINT <- INT", T(6), T(7), 0},
        {"TINYINT <- BIT", T(5), T(3), 1},
        {"DEC(10,2) <- DEC(8,2)", T(9, 10, 2), T(9, 8, 2), 1},
        {"DEC(10,2) <- DEC(10,3)", T(9, 10, 2), T(9, 10, 3), 0},
        {"DEC(10,2) <- DEC(11,2)", T(9, 10, 2), T(9, 11, 2), 0},
        {"DEC <- DEC(0,0)", T(9, 10, 2), T(9, 0, 0), 0},
        {"DEC(0,0) <- DEC", T(9, 0, 0), T(9, 30, 5), 1},
        {"FLOAT(24) <- FLOAT(25)", f24, f25, 1}, /* both 7 decimal digits */
        {"FLOAT(24) <- FLOAT(30)", f24, f30, 0},
        {"FLOAT <- DEC", f24, T(9, 7, 0), 0},
        {"CHAR(5) <- CHAR(5)", T(0, 5), T(0, 5), 1},
        {"CHAR(5) <- CHAR(4)", T(0, 5), T(0, 4), 0},
        {"VARCHAR(10) <- VARCHAR(10)", T(2, 10), T(2, 10), 1},
        {"VARCHAR(10) <- VARCHAR(11)", T(2, 10), T(2, 11), 0},
        {"VARCHAR(10 CHAR) <- VARCHAR(5 CHAR)", clen10, clen5, 1},
        {"VARCHAR(5 CHAR) <- VARCHAR(10 CHAR)", clen5, clen10, 0},
        {"VARCHAR(10 CHAR) <- VARCHAR(11)", clen10, T(2, 11), 0},
        {"TIMESTAMP(3) <- TIMESTAMP(6)", T(16, 8, 3), T(16, 8, 6), 0},
        {"TIMESTAMP(6) <- TIMESTAMP(3)", T(16, 8, 6), T(16, 8, 3), 1},
        {"BOOLEAN <- INT", T(13), T(7), 0},
        {"INT <- DATE", T(7), T(14), 0},
    };
    for (const AssignCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ntype_is_same_for_assign(nullptr, &c.t, &c.s), c.ok);
    }
    ntype ch = T(0, 5), vc = T(2, 5);
    EXPECT_EQ(ntype_is_same_for_pln_param(nullptr, &vc, &ch), 0);
    // A null source is answered with 0 and not dereferenced.
    EXPECT_EQ(ntype_is_same_for_pln_param(nullptr, &vc, nullptr), 0);
    EXPECT_EQ(ntype_is_same_for_pln_param(nullptr, &vc, &vc), 1);
}

TEST(NtypeSame, CodesAndPseudoColumns)
{
    // Two ARR codes are not the same by code alone, although UNKNOWN matches ARR.
    EXPECT_EQ(ntype_is_same_ex(NTYPE_ARR, NTYPE_ARR), 0);
    EXPECT_EQ(ntype_is_same_ex(NTYPE_INT, NTYPE_INT), 1);
    EXPECT_EQ(ntype_is_same_ex(NTYPE_TIMESTAMP, NTYPE_TIMESTAMP2), 1);
    EXPECT_EQ(ntype_is_same_ex(NTYPE_BIGINT, NTYPE_INT), 0);
    EXPECT_EQ(ntype_is_same_ex(NTYPE_UNKNOWN, NTYPE_ARR), 1);

    /* Usable without init. */
    const ntype* t = ntype_get_oid_or_rowinfo_tp(0xFFF1, 0);
    EXPECT_EQ(t->type, NTYPE_BLOB);
    EXPECT_EQ(t->len, 32768);
    EXPECT_EQ(ntype_get_oid_or_rowinfo_tp(0xFFF2, 0)->len, 16);
    // The second argument selects the wider form of the same pseudo column, 1024 bytes in place of
    // 16.
    EXPECT_EQ(ntype_get_oid_or_rowinfo_tp(0xFFF2, 1)->len, 1024);
    EXPECT_EQ(ntype_get_oid_or_rowinfo_tp(0xFFF2, 1)->type, NTYPE_VARBINARY);
    EXPECT_EQ(ntype_get_oid_or_rowinfo_tp(0xFFFF, 0)->type, NTYPE_ROWID);
    EXPECT_EQ(ntype_get_oid_or_rowinfo_tp(0xFFFF, 0)->len, 12);
}

}  // namespace
