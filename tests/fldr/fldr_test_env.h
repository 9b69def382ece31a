// The loader's global state for tests linked with the archives: the library's
// start-up object is not in them, so each test program brings the loader up
// itself, with LANG fixed so that instance defaults are known.
#ifndef XQ_TESTS_FLDR_TEST_ENV_H
#define XQ_TESTS_FLDR_TEST_ENV_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include "fldr/fldr_int.h"

namespace fldr_test {

class LoaderEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("LANG", "en_US.UTF-8", 1);
        fldr_comm_init();
    }
    void TearDown() override { fldr_comm_deinit(nullptr); }
};

// One new instance, freed at the end of the scope.
struct Inst {
    Inst() { EXPECT_EQ(fldr_alloc(&h), 0); }
    ~Inst()
    {
        if (h != nullptr) {
            EXPECT_EQ(fldr_free(h), 0);
        }
    }
    Inst(const Inst&) = delete;
    Inst& operator=(const Inst&) = delete;
    fldr_inst* operator->() const { return static_cast<fldr_inst*>(h); }
    fldr_inst* get() const { return static_cast<fldr_inst*>(h); }
    fldr_handle h = nullptr;
};

}  // namespace fldr_test

#endif
