/*
 * Checks the two installers that fill global_dta_hook and the getters that read global_dta_var.
 * Each of 44 marker functions has its own address, so a pointer that lands in the wrong slot is
 * recognised by comparison alone; the markers are never called. Both globals are shared by the
 * whole process, so the hook test holds a HookGuard and the getter tests put the old settings back
 * in TearDown.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <utility>

#include "support/dta_test_host.h"
#include "xq/dta.h"
#include "xq/ini.h"

namespace {

using dta_test::HookGuard;

// Each N gives a separate function; only its address matters.
template <int N>
void
slot_marker()
{}

// Expands the index sequence into a table with one marker per index and copies it out. The array
// reference ties the size to the sequence, so a mismatch does not compile.
template <size_t... I>
void
fill(std::index_sequence<I...>, dta_hook_fn (&out)[sizeof...(I)])
{
    dta_hook_fn m[] = {&slot_marker<(int)I>...};
    for (size_t i = 0; i < sizeof...(I); i++) {
        out[i] = m[i];
    }
}

// Runs one installer, checks every slot, clears the table and does the same with the other, then
// installs over existing entries.
TEST(DtaHooks, InstallersFillTheirSlotsOnly)
{
    HookGuard guard;
    dta_hook_fn f[44];
    fill(std::make_index_sequence<44>(), f);

    dta_dll_hook_init_for_exe(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10],
                              f[11], f[12], f[13], f[14], f[15], f[16], f[17], f[18], f[19], f[20],
                              f[21], f[22], f[23], f[24], f[25], f[26], f[27], f[28], f[29], f[30],
                              f[31], f[32], f[33], f[34], f[35], f[36], f[37], f[38], f[39], f[40],
                              f[41], f[42], f[43]);
    for (int slot = 0; slot < DTA_HOOK_N_SLOTS; slot++) {
        SCOPED_TRACE(slot);
        // The installer for the executable leaves slot 27 alone, so from there on arguments and
        // slots are shifted by one: slot 26 holds f[26], slot 28 holds f[27].
        EXPECT_EQ(global_dta_hook[slot], slot == 27 ? nullptr : f[slot < 27 ? slot : slot - 1]);
    }

    // Without the reset, pointers of the first installer would remain in slots the second does not
    // set.
    memset(global_dta_hook, 0, sizeof global_dta_hook);
    dta_dll_hook_init(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11],
                      f[12], f[13], f[14], f[15], f[16], f[17], f[18], f[19], f[20], f[21], f[22]);
    // Entry k names the slot of argument k. The first 14 match; then slots are left out, so
    // argument 14 goes to slot 15, 18 to slot 22 and 19 to slot 27.
    const int kSlot[23] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                           12, 13, 15, 16, 17, 18, 22, 27, 28, 29, 30};
    dta_hook_fn want[DTA_HOOK_N_SLOTS] = {};
    for (int k = 0; k < 23; k++) {
        want[kSlot[k]] = f[k];
    }
    for (int slot = 0; slot < DTA_HOOK_N_SLOTS; slot++) {
        EXPECT_EQ(global_dta_hook[slot], want[slot]) << slot;
    }

    /* Installing again overwrites only what that installer sets. */
    dta_dll_hook_init_for_exe(f[43], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10],
                              f[11], f[12], f[13], f[14], f[15], f[16], f[17], f[18], f[19], f[20],
                              f[21], f[22], f[23], f[24], f[25], f[26], f[27], f[28], f[29], f[30],
                              f[31], f[32], f[33], f[34], f[35], f[36], f[37], f[38], f[39], f[40],
                              f[41], f[42], f[43]);
    EXPECT_EQ(global_dta_hook[0], f[43]);
    // Slot 27 still holds the pointer from dta_dll_hook_init, since the second run of the other
    // installer does not touch it.
    EXPECT_EQ(global_dta_hook[27], f[19]);
}

class DtaGetters : public testing::Test {
protected:
    void TearDown() override { global_dta_var = saved_; }
    // Copied when the test object is built, before the test body changes the settings.
    dta_var saved_ = global_dta_var;
};

TEST_F(DtaGetters, ModuleFieldsOutsideTheTenantRule)
{
    dta_dll_var_init(10000, 0, 0, 2048, 0, 1, 7, -60, 2, 1, 1, 0, 1);
    dta_test::Session s;
    /* A client process has no DPC_MODE: with or without environment the fields. */
    for (xqenv* env : {(xqenv*)nullptr, s.env.get()}) {
        EXPECT_EQ(dta_var_get_bdta_size(env), 10000u);
        EXPECT_EQ(dta_var_get_colbdta_pool_size(env), 7u);
        EXPECT_EQ(dta_var_get_compatible_mode(env), 2u);
        EXPECT_EQ(dta_var_get_double_mode(env), 1u);
        EXPECT_EQ(dta_var_get_space_compare_mode(env), 1u);
        EXPECT_EQ(dta_var_get_float_mode(env), 1u);
    }
    EXPECT_EQ(global_dta_var.time_zone, -60);
    EXPECT_EQ(global_dta_var.max_str_len, 2048u);
}

}  // namespace
