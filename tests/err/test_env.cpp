/*
 * Checks the environment record: its state after init, the numbered attribute slots, the two flag
 * words and the session and machine pointers kept in slots. The helper fills the record with
 * garbage before init, so a field that init forgets is noticed. The accessors share the slot
 * table, which is why a flag set through the flag calls can be read back as the raw value of its
 * slot. A null environment is accepted by the calls tried here and gives null, 0 or a default.
 */
#include <gtest/gtest.h>

#include <memory>

#include "xq/err.h"

namespace {

// Returns a freshly initialised environment that the caller owns; init is also expected to hand
// back the pointer it was given.
std::unique_ptr<xqenv>
make_env()
{
    auto env = std::make_unique<xqenv>();
    memset(env.get(), 0x5A, sizeof(xqenv));  // prove init clears what it must
    EXPECT_EQ(xqenv_init(env.get()), env.get());
    return env;
}

TEST(Env, InitSetsDefaultSlots)
{
    auto env = make_env();
    EXPECT_EQ(env->os_id, -1);
    EXPECT_EQ(env->err_stk.n_ents, 0u);
    EXPECT_EQ(env->flag2, 0u);
    for (uint32_t slot = 0; slot < XQENV_N_ATTRS; slot++) {
        SCOPED_TRACE(slot);
        // Two slots do not start at zero: slot 8 holds 1 and slot 41 has all its bits set.
        uintptr_t want = slot == 8 ? 1 : (slot == 41 ? ~uintptr_t{0} : 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(xqenv_attr_get(env.get(), slot)), want);
    }
    EXPECT_EQ(xqenv_init(nullptr), nullptr);
    xqenv_os_id_set(env.get(), 4242);
    EXPECT_EQ(env->os_id, 4242);
}

TEST(Env, SlotsOutOfRangeAndNullEnv)
{
    auto env = make_env();
    int v = 0;
    xqenv_attr_set_ex(env.get(), 38, &v);
    EXPECT_EQ(xqenv_attr_get(env.get(), 38), &v);
    xqenv_attr_reset(env.get(), 38);
    EXPECT_EQ(xqenv_attr_get(env.get(), 38), nullptr);

    xqenv_attr_set_ex(env.get(), XQENV_N_ATTRS, &v);  // ignored, no write past the table
    EXPECT_EQ(xqenv_attr_get(env.get(), XQENV_N_ATTRS), nullptr);
    EXPECT_EQ(xqenv_attr_get(nullptr, 0), nullptr);
    xqenv_attr_set_ex(nullptr, 0, &v);
    // Even a mask with all bits set finds nothing when there is no environment.
    EXPECT_EQ(xqenv_attr_flag_check(nullptr, ~0ull), 0);
    xqenv_attr_flag_set_ex(nullptr, 1);
    EXPECT_EQ(xqenv_attr_flag2_check(nullptr, ~0u), 0);
}

TEST(Env, FlagWordLivesInSlot9)
{
    auto env = make_env();
    xqenv_attr_flag_set_ex(env.get(), XQENV_FLAG_BLANK_DIFF | XQENV_FLAG_CHAR_CONCAT);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(xqenv_attr_get(env.get(), XQENV_ATTR_FLAG)),
              XQENV_FLAG_BLANK_DIFF | XQENV_FLAG_CHAR_CONCAT);
    EXPECT_EQ(xqenv_attr_flag_check(env.get(), XQENV_FLAG_NO_MSG_COMPRESS), 0);
    // One matching bit of the mask is enough for 1; the line above shows that no match gives 0.
    EXPECT_EQ(xqenv_attr_flag_check(env.get(), XQENV_FLAG_NO_MSG_COMPRESS | XQENV_FLAG_BLANK_DIFF),
              1);
    EXPECT_EQ(xqenv_attr_flag_get(env.get(), XQENV_FLAG_CHAR_CONCAT), XQENV_FLAG_CHAR_CONCAT);
    xqenv_attr_flag_clear_ex(env.get(), XQENV_FLAG_CHAR_CONCAT);
    EXPECT_EQ(xqenv_attr_flag_get(env.get(), ~0ull), XQENV_FLAG_BLANK_DIFF);

    // Returns the old state and clears the flag, so the second call returns 0. The result is meant
    // to be handed to the restore call.
    EXPECT_EQ(xqenv_save_and_clear_blank_diff(env.get()), 1);
    EXPECT_EQ(xqenv_attr_flag_check(env.get(), XQENV_FLAG_BLANK_DIFF), 0);
    EXPECT_EQ(xqenv_save_and_clear_blank_diff(env.get()), 0);
    xqenv_restore_blank_diff(env.get(), 1);
    EXPECT_EQ(xqenv_attr_flag_check(env.get(), XQENV_FLAG_BLANK_DIFF), 1);
    // Restoring 0 clears a flag that is set; it does not leave the present state alone.
    xqenv_restore_blank_diff(env.get(), 0);
    EXPECT_EQ(xqenv_attr_flag_check(env.get(), XQENV_FLAG_BLANK_DIFF), 0);

    // Only the low 32 bits of the second word count.
    env->flag2 = (1ull << 40) | XQENV_FLAG2_EXACT_BYTES;
    EXPECT_EQ(xqenv_attr_flag2_check(env.get(), XQENV_FLAG2_EXACT_BYTES), 1);
    env->flag2 = 1ull << 40;
    EXPECT_EQ(xqenv_attr_flag2_check(env.get(), ~0u), 0);
}

TEST(Env, SessionAccessors)
{
    auto env = make_env();
    EXPECT_EQ(sess4_get_from_env(env.get()), nullptr);
    EXPECT_EQ(vm_get_from_env(env.get()), nullptr);
    // Without a session, or without an environment, the decimal character is a point.
    EXPECT_EQ(sess4_env_get_nls_decimal_char(env.get()), '.');
    EXPECT_EQ(sess4_env_get_nls_decimal_char(nullptr), '.');

    sess4 sess{};
    sess.nls_decimal_char = ',';
    xqvm vm{};
    // The slot holds the address of this local session, so it must not be used after the test
    // ends.
    xqenv_attr_set_ex(env.get(), XQENV_ATTR_SESS, &sess);
    xqenv_attr_set_ex(env.get(), XQENV_ATTR_VM, &vm);
    EXPECT_EQ(sess4_get_from_env(env.get()), &sess);
    EXPECT_EQ(vm_get_from_env(env.get()), &vm);
    EXPECT_EQ(sess4_env_get_nls_decimal_char(env.get()), ',');
}

}  // namespace
