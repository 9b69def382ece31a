// A statement of a connection that has not logged in, made and released the way
// the handle code does, for the record, descriptor and cancel tests.
#ifndef XQ_TEST_STMT_FIXTURE_H
#define XQ_TEST_STMT_FIXTURE_H

#include "test_con_fixture.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_stmt_int.h"

class StmtLib : public ConLib {
protected:
    void SetUp() override
    {
        ConLib::SetUp();
        stmt_ = vexa_alloc_stmt_low(con_);
        ASSERT_NE(stmt_, nullptr);
    }
    void TearDown() override
    {
        if (stmt_ != nullptr) {
            vexa_free_stmt_low(stmt_);
        }
        ConLib::TearDown();
    }
    vhstmt_t* stmt_ = nullptr;
};

#endif
