// The environment record: slots, flag words and the session accessors.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "xq/err.h"

extern "C" {

// Prepares an environment record and gives guarded access to its slots. Slots hold untyped
// pointers, and the session and VM getters merely cast what was stored. One slot is used as a flag
// word, its bits kept in the pointer value itself, so writing or resetting that slot through the
// general setters replaces all its flags at once. Initialisation must come first, since it clears
// the slots before giving some of them starting values.
xqenv*
xqenv_init(xqenv* env)
{
    if (env == nullptr) {
        return nullptr;
    }
    env->os_id = -1;
    memset(env->attrs, 0, sizeof(env->attrs));
    env->flag2 = 0;
    xqerr_stk_clear(env);
    env->attrs[8] = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
    env->attrs[41] = reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
    env->attrs[31] = nullptr;
    env->attrs[38] = nullptr;

    // Each record seeds the C generator differently even when several start in the
    // same second: the address folded to 32 bits, mixed with the time.
    uint64_t addr = reinterpret_cast<uintptr_t>(env);
    // For address 0x00007f1234567890 this gives 0x34567890 ^ 0x00007f12 = 0x34560782.
    uint32_t seed = static_cast<uint32_t>(addr) ^ static_cast<uint32_t>(addr >> 32);
    srand(seed ^ static_cast<uint32_t>(time(nullptr)));
    return env;
}

void
xqenv_os_id_set(xqenv* env, int64_t os_id)
{
    if (env != nullptr) {
        env->os_id = os_id;
    }
}

void*
xqenv_attr_get(const xqenv* env, uint32_t slot)
{
    if (env == nullptr || slot >= XQENV_N_ATTRS) {
        return nullptr;
    }
    return env->attrs[slot];
}

// The old value is overwritten without being freed, so its owner must still release it. A null
// record or a slot out of range is ignored without a report.
void
xqenv_attr_set_ex(xqenv* env, uint32_t slot, void* value)
{
    if (env == nullptr || slot >= XQENV_N_ATTRS) {
        return;
    }
    env->attrs[slot] = value;
}

void
xqenv_attr_reset(xqenv* env, uint32_t slot)
{
    xqenv_attr_set_ex(env, slot, nullptr);
}

static uint64_t
flag_word(const xqenv* env)
{
    return env == nullptr ? 0 : reinterpret_cast<uintptr_t>(env->attrs[XQENV_ATTR_FLAG]);
}

static void
flag_word_store(xqenv* env, uint64_t word)
{
    env->attrs[XQENV_ATTR_FLAG] = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
}

int32_t
xqenv_attr_flag_check(const xqenv* env, uint64_t bits)
{
    // One shared bit is enough: word 6 with bits 3 gives 1. Comparing with zero before narrowing
    // keeps flags above bit 31 from being lost.
    return (flag_word(env) & bits) != 0 ? 1 : 0;
}

uint64_t
xqenv_attr_flag_get(const xqenv* env, uint64_t mask)
{
    return flag_word(env) & mask;
}

void
xqenv_attr_flag_set_ex(xqenv* env, uint64_t bits)
{
    if (env != nullptr) {
        flag_word_store(env, flag_word(env) | bits);
    }
}

void
xqenv_attr_flag_clear_ex(xqenv* env, uint64_t bits)
{
    if (env != nullptr) {
        flag_word_store(env, flag_word(env) & ~bits);
    }
}

// Returns the former state as 0 or 1, to be handed to xqenv_restore_blank_diff once the work that
// needs the flag off is done.
int32_t
xqenv_save_and_clear_blank_diff(xqenv* env)
{
    int32_t saved = xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF);
    xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
    return saved;
}

void
xqenv_restore_blank_diff(xqenv* env, int32_t saved)
{
    // The else branch matters: it clears a flag that was set in between, so the saved state
    // returns exactly.
    if (saved == 1) {
        xqenv_attr_flag_set_ex(env, XQENV_FLAG_BLANK_DIFF);
    } else {
        xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
    }
}

int32_t
xqenv_attr_flag2_check(const xqenv* env, uint32_t mask)
{
    if (env == nullptr) {
        return 0;
    }
    // Tests the separate flag2 field, not the flag word kept in the slots.
    return (static_cast<uint32_t>(env->flag2) & mask) != 0 ? 1 : 0;
}

sess4*
sess4_get_from_env(const xqenv* env)
{
    return static_cast<sess4*>(xqenv_attr_get(env, XQENV_ATTR_SESS));
}

xqvm*
vm_get_from_env(const xqenv* env)
{
    return static_cast<xqvm*>(xqenv_attr_get(env, XQENV_ATTR_VM));
}

char
sess4_env_get_nls_decimal_char(const xqenv* env)
{
    const sess4* sess = sess4_get_from_env(env);
    // Without a record or a session the decimal character is a point.
    return sess == nullptr ? '.' : sess->nls_decimal_char;
}

}  // extern "C"
