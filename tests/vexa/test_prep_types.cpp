// Object type descriptions after the description records of a PREPARE answer:
// one per object-typed record of each kind, walked by the answer check before a
// reader trusts them.
#include "test_prep_util.h"

namespace {

using PrepTypes = PrepTest;

// A record of one scalar field, as the server writes a type description.
void
record_type(xqpeer::MsgWriter& w, uint16_t fields_sent, uint16_t fields_said)
{
    w.u32(121);
    w.u16(1);
    w.bytes("R", 1);
    for (int i = 0; i < 16; i++) {
        w.u8(0);
    }
    w.u16(fields_said);
    for (uint16_t i = 0; i < fields_sent; i++) {
        w.u32(7);
        w.u32(4);
        w.u32(0);
    }
}

TEST_F(PrepTypes, DescriptionsAfterEachKindAreWalked)
{
    struct Case {
        const char* what;
        bool obj_param;
        bool obj_col;
        uint16_t sent;  // fields of each type description
        uint16_t said;
        int32_t rc;
    };
    const Case cases[] = {
        {"plain records", false, false, 0, 0, 70000},
        {"object parameter", true, false, 1, 1, 70000},
        {"object column", false, true, 1, 1, 70000},
        {"both", true, true, 1, 1, 70000},
        {"parameter type cut", true, false, 1, 2, -70101},
        {"column type cut", false, true, 0, 1, -70101},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        xqpeer::Column p = col("P", k.obj_param ? 121 : 7, 4, 0, 0);
        xqpeer::Column c = col("C", k.obj_col ? 121 : 7, 4, 0, 1);
        xqpeer::MsgWriter w;
        w.h16(4, 5);
        w.h16(20, 160);
        w.h16(22, 1);
        w.h16(24, 1);
        xqpeer::write_desc(w, p, false);
        if (k.obj_param) {
            record_type(w, k.sent, k.said);
        }
        xqpeer::write_desc(w, c, false);
        if (k.obj_col) {
            record_type(w, k.sent, k.said);
        }
        answer(w);
        EXPECT_EQ(vexa_validate_prepare(buf_.get(), con_), k.rc);
    }
}

}  // namespace
