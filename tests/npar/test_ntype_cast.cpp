/*
 * Checks which casts between types are allowed, explicitly or implicitly, and what cost a
 * conversion is given when candidates are weighed. Table rows name a target and a source and run
 * through ntype_check_cast or ntype_get_cpt_value. Separate tests cover the spatial class ids,
 * where the direction of a cast matters, and the one BFILE rule that depends on the compatibility
 * mode.
 */
#include <gtest/gtest.h>

#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

// The target t stands before the source s, the reverse of labels such as "DATE to INT", which is
// T(7), T(14). The field ok is the exact return value expected.
struct CastCase {
    const char* what;
    ntype t, s;
    int implicit, ok;
};

class Cast : public ::testing::Test {
protected:
    void SetUp() override { ntype_priority_adjust(nullptr); }
};

TEST_F(Cast, Rules)
{
    const ntype vec = T(12, 3, 0x215), jsonb = T(12, 0, NTYPE_PREC_JSONB);
    const ntype bfile = T(2, 512, 6);
    // Permission is not symmetric: INT to DATE passes even implicitly, DATE to INT fails even
    // explicitly. Two pairs depend on the target more than on the source: INT to INTERVAL DAY
    // needs an explicit cast, and a VARCHAR reaches the 0xE000072 geometry implicitly but not the
    // SDO one.
    const CastCase cases[] = {
        {"INT to INTERVAL DAY explicit", T(21, 0, 0x0396), T(7), 0, 1},
        {"INT to INTERVAL DAY implicit", T(21, 0, 0x0396), T(7), 1, 0},
        {"TEXT to CHAR", T(0, 10), T(19), 1, 1},
        {"CHAR to TEXT", T(19), T(0, 10), 1, 1},
        {"BINARY to BLOB", T(12), T(17, 4), 1, 1},
        {"BINARY to class BLOB", ClassBlob(0x100), T(17, 4), 0, 0},
        {"BIT to interval", T(20, 0, 0x96), T(3), 0, 0},
        {"DATE to INT", T(7), T(14), 0, 0},
        {"INT to DATE", T(14), T(7), 1, 1},
        {"same type", T(18, 10), T(18, 20), 1, 1},
        {"NULL source", T(14), T(29), 1, 1},
        {"vector from VARCHAR", vec, T(2, 10), 1, 1},
        {"vector from INT", vec, T(7), 0, 0},
        {"vector from JSONB", vec, jsonb, 1, 1},
        {"JSONB to INT", T(7), jsonb, 1, 1},
        {"JSONB to VARBINARY", T(18, 10), jsonb, 0, 0},
        {"BFILE from BFILE", bfile, bfile, 1, 1},
        {"BFILE from VARCHAR", bfile, T(2, 10), 0, 0},
        {"VARCHAR from BFILE", T(2, 10), bfile, 0, 0},
        {"ARR", T(NTYPE_ARR), T(7), 0, 0},
        {"VARCHAR from class BLOB", T(2, 10), ClassBlob(0x100), 1, 1},
        {"geometry BLOB from VARCHAR", ClassBlob(0xE000072), T(2, 100), 1, 1},
        {"SDO geometry BLOB from VARCHAR", ClassBlob(0xE00008E), T(2, 100), 1, 0},
        {"VARCHAR from SDO geometry", T(2, 100), ClassBlob(0xE00008E), 1, 1},
    };
    for (const CastCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ntype_check_cast(nullptr, &c.t, &c.s, c.implicit), c.ok);
    }
    // Row 0 passes in the loop with the same operands, so the refusal here comes from the last
    // argument. The INTERVAL row has to stay first for this to hold.
    EXPECT_EQ(ntype_check_cast_ex(nullptr, &cases[0].t, &cases[0].s, 0, 1), 0);
}

TEST_F(Cast, BfileAcceptsEmptyStringOnlyInOracleMode)
{
    const ntype bfile = T(2, 512, 6), empty = T(0, 0, 0);
    EXPECT_EQ(ntype_check_cast(nullptr, &bfile, &empty, 0), 0);
    // Built before the write below, because its constructor saves the whole data-layer settings
    // block that its destructor puts back.
    SettingsGuard g;
    global_dta_var.compatible_mode = 2; /* the data layer's copy of COMPATIBLE_MODE */
    EXPECT_EQ(ntype_check_cast(nullptr, &bfile, &empty, 0), 1);
}

TEST(SpatialIds, Casts)
{
    EXPECT_EQ(ntype_can_cast_spatial_clsid(0xE000072, 0xE000072), 1);
    EXPECT_EQ(ntype_can_cast_spatial_clsid(0xE000072, 0xE000081), 1);
    EXPECT_EQ(ntype_can_cast_spatial_clsid(0xE000081, 0xE000073), 1);
    // One-way rule: 0xE000072 converts to 0xE000071, but the next check refuses the way back.
    EXPECT_EQ(ntype_can_cast_spatial_clsid(0xE000072, 0xE000071), 1);
    EXPECT_EQ(ntype_can_cast_spatial_clsid(0xE000071, 0xE000072), 0);
    EXPECT_EQ(ntype_can_cast_spatial_clsid(0xE000082, 0xE000071), 0);
    const ntype geo = ClassBlob(0xE000072), geog = ClassBlob(0xE000081), box = ClassBlob(0xE000082);
    EXPECT_EQ(ntype_is_spatial(&geo), 1);
    EXPECT_EQ(ntype_is_spatial(&box), 1);
    const ntype plain = ClassBlob(0x100);
    EXPECT_EQ(ntype_is_spatial(&plain), 0);
    EXPECT_EQ(ntype_need_cast4(&geo, &geog), 1);
    EXPECT_EQ(ntype_need_cast4(&geo, &geo), 0);
    const ntype vc = T(2, 10), i = T(7);
    EXPECT_EQ(ntype_need_cast4(&geo, &vc), 1);
    // INT from VARCHAR gives 0 although the types differ, so a 0 here does not mean that two types
    // are equal.
    EXPECT_EQ(ntype_need_cast4(&i, &vc), 0);
}

TEST_F(Cast, Costs)
{
    struct Case {
        const char* what;
        ntype t, s;
        int cost;
    };
    const ntype vec = T(12, 3, 0x215), jsonb = T(12, 0, NTYPE_PREC_JSONB),
                json = T(12, 0, NTYPE_PREC_JSON), bfile = T(2, 512, 6);
    // Smaller numbers are preferred: INT to DEC costs 10, DEC to INT 1000, and leaving the JSONB
    // or vector kind 1000000. Identical types and a NULL source cost 0. The value -2 marks a pair
    // with no conversion, so it must not be ranked as a cheap one.
    const Case cases[] = {
        {"DEC to INT", T(7), T(9), 1000},        {"INT to DEC", T(9), T(7), 10},
        {"NULL to anything", T(14), T(29), 0},   {"NULL to BFILE", bfile, T(29), 0},
        {"VARCHAR to BFILE", bfile, T(2), -2},   {"BFILE to VARCHAR", T(2), bfile, -2},
        {"JSONB to JSONB", jsonb, jsonb, 0},     {"JSONB to JSON", json, jsonb, 1000000},
        {"JSONB to INT", T(7), jsonb, 1000000},  {"vector to vector", vec, vec, 0},
        {"vector to TEXT", T(19), vec, 1000000}, {"vector to plain BLOB", T(12), vec, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ntype_get_cpt_value(nullptr, &c.t, &c.s, 'i'), c.cost);
    }
}

}  // namespace
