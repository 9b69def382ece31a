// Library-wide and environment attributes, and the value helpers every attribute
// body shares.
#include <stdio.h>
#include <string.h>

#include "vexa_attr_int.h"
#include "vexa_handle.h"
#include "vexa_trace.h"
#include "vexa_attr_int.h"
#include "xqvexa.h"
#include "xq/ucvt.h"
#include "vexa_msg_codes.h"

namespace {

// Sets and reads settings at two levels. A set call with a null environment goes to the
// module-wide settings under the module mutex, while one with an environment writes that
// environment's own fields. The exported calls trace entry and exit around the inner bodies, which
// check the handle, clear the old diagnostics and then switch on the attribute id. Refusals on an
// environment are recorded on its handle through env_err; library-wide refusals give only -1. The
// value helpers write integers and texts into a caller's buffer for the other attribute bodies as
// well.
int32_t
env_err(vhenv_t* env, int32_t code, const char* text = nullptr)
{
    vexa_diag_add_rec(&env->diag, code, -1, -1, text, env->lang_id, env->local_code);
    return -1;
}

// Writes one library setting when the value is accepted; false otherwise.
bool
put_global(int32_t id, intptr_t v)
{
    // Each case checks the range before it casts to the setter's narrower type, so a bad value is
    // refused instead of wrapping: 257 given for a flag would turn into 1 as uint8_t.
    switch (id) {
    case VSQL_ATTR_LOCAL_CODE:
        if (!vexa_local_code_served(v)) {
            return false;
        }
        vexa_mdl_set_local_coding(static_cast<uint32_t>(v));
        return true;
    case VSQL_ATTR_LANG_ID:
        if (!vexa_attr_in_range(v, 0, 2)) {
            return false;
        }
        vexa_mdl_set_langid(static_cast<uint32_t>(v));
        return true;
    case VSQL_ATTR_CONNECTION_POOLING:
        if (!vexa_attr_in_range(v, 0, 1)) {
            return false;
        }
        vexa_mdl_set_use_sess_pool(static_cast<uint8_t>(v));
        return true;
    case VSQL_ATTR_TIME_ZONE:
        if (!vexa_attr_in_range(v, -779, 840)) {
            return false;
        }
        vexa_mdl_set_tz(static_cast<int16_t>(v));
        return true;
    case VSQL_ATTR_CON_CACHE_SZ:
        // Zero is refused, and the upper bound is the largest value the uint32_t cast can keep;
        // 4294967296 would arrive as 0.
        if (v < 1 || v > static_cast<intptr_t>(UINT32_MAX)) {
            return false;
        }
        vexa_mdl_set_sess_cache_num(static_cast<uint32_t>(v));
        return true;
    case VSQL_ATTR_DEC2DOUB_CNVT:
    case VSQL_ATTR_CHAR_CHECK:
    case VSQL_ATTR_CHAR_TRUNC:
    case VSQL_ATTR_FNUM2CHAR_MODE: {
        if (!vexa_attr_in_range(v, 0, 1)) {
            return false;
        }
        auto flag = static_cast<uint8_t>(v);
        // Only the four ids of the shared case labels get here, so the last else can only be
        // VSQL_ATTR_FNUM2CHAR_MODE. A fifth label would need its own branch.
        if (id == VSQL_ATTR_DEC2DOUB_CNVT) {
            vexa_mdl_set_dec2doub(flag);
        } else if (id == VSQL_ATTR_CHAR_CHECK) {
            vexa_mdl_set_chr_chk(flag);
        } else if (id == VSQL_ATTR_CHAR_TRUNC) {
            vexa_mdl_set_chr_trunc(flag);
        } else {
            vexa_mdl_set_fnum2char_mode(flag);
        }
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- shared helpers

int64_t
vexa_attr_text_len(const void* value, int32_t len)
{
    if (value == nullptr) {
        return -1;
    }
    // Has to come before the sign test below, because VSQL_NTS is itself negative and would be
    // answered with -1 there.
    if (len == VSQL_NTS) {
        return static_cast<int64_t>(strlen(static_cast<const char*>(value)));
    }
    return len < 0 ? -1 : len;
}

void
vexa_attr_put_int(void* buf, int32_t width, int64_t v, int32_t* len_out)
{
    // The value is narrowed into a local of the exact width and copied with memcpy, so buf needs
    // no alignment and no byte past the width is touched. Width 1 is served by the default branch.
    switch (width) {
    case 8: {
        memcpy(buf, &v, 8);
        break;
    }
    case 4: {
        auto w = static_cast<int32_t>(v);
        memcpy(buf, &w, 4);
        break;
    }
    case 2: {
        auto w = static_cast<int16_t>(v);
        memcpy(buf, &w, 2);
        break;
    }
    default: {
        auto w = static_cast<uint8_t>(v);
        memcpy(buf, &w, 1);
        break;
    }
    }
    if (len_out != nullptr) {
        *len_out = width;
    }
}

int32_t
vexa_attr_put_text(vexa_diag* diag, uint32_t lang, uint32_t code, const char* text, uint32_t n,
                   void* buf, int32_t buf_len, int32_t* len_out)
{
    auto* dst = static_cast<char*>(buf);
    int32_t rc = 0;
    uint32_t copy = n;
    // Equality already counts as too long, since the terminating zero needs a byte. A text of 5
    // bytes in a buffer of 5 is cut to 4 with result 1; in a buffer of 6 it fits with result 0.
    if (static_cast<int64_t>(n) >= buf_len) {
        copy = static_cast<uint32_t>(buf_len - 1);
        vexa_diag_add_rec(diag, VEXA_CODE_STR_TRUNC, -1, -1, nullptr, lang, code);
        rc = 1;
    }
    // For an empty text memcpy is skipped, so text may be null when n is 0; the terminating zero
    // is still written.
    if (copy != 0) {
        memcpy(dst, text, copy);
    }
    dst[copy] = '\0';
    if (len_out != nullptr) {
        *len_out = static_cast<int32_t>(n);
    }
    return rc;
}

// ---------------------------------------------------------------- library-wide

void
vexa_local_code_refusal(intptr_t v, char* out, size_t cap)
{
    if (cap == 0) {
        return;
    }
    // Only an id that passes this check has its name looked up. Any other number is reported by
    // its value alone.
    if (pg_check_encoding(static_cast<pg_encoding>(v)) == 1) {
        snprintf(out, cap, "Invalid parameter value: LOCAL_CODE %ld (%s) is no local code page",
                 static_cast<long>(v), xq_get_code_str_by_id(static_cast<pg_encoding>(v)));
    } else {
        snprintf(out, cap, "Invalid parameter value: LOCAL_CODE %ld is no code page",
                 static_cast<long>(v));
    }
}

int32_t
vexa_set_global_val(int32_t id, intptr_t value)
{
    // Runs before the mutex is entered, so a failed initialisation returns without anything to
    // release.
    if (vexa_module_init() != 0) {
        return -1;
    }
    vexa_module_svc_mutex_enter();
    // The permission is tested under the same mutex as the write, and once it is gone put_global
    // is not called at all. Both conditions must hold for 0; the caller can't tell from -1 which
    // one failed.
    int32_t rc = vexa_mdl_get_can_modify() == 1 && put_global(id, value) ? 0 : -1;
    vexa_module_svc_mutex_exit();
    return rc;
}

// ---------------------------------------------------------------- environment

int32_t
vexa_set_env_attr_inner(vhenv_t* env, int32_t id, void* value, int32_t len)
{
    (void)len;
    // The pointer carries the integer itself and is not dereferenced.
    auto v = reinterpret_cast<intptr_t>(value);
    // Must precede the handle check: null is the library-wide route here, not an invalid handle.
    if (env == nullptr) {
        return vexa_set_global_val(id, v);
    }
    if (!vexa_hndl_valid(env, VSQL_HANDLE_ENV)) {
        return -2;
    }
    vexa_diag_clear(&env->diag);
    switch (id) {
    case VSQL_ATTR_LOCAL_CODE:
        if (!vexa_local_code_served(v)) {
            char text[128];
            vexa_local_code_refusal(v, text, sizeof(text));
            return env_err(env, VEXA_E_PARAMETER_VALUE, text);
        }
        // Later diagnostics change with this field and lang_id, because env_err passes both along
        // with each record.
        env->local_code = static_cast<uint32_t>(v);
        return 0;
    case VSQL_ATTR_LANG_ID:
        if (!vexa_attr_in_range(v, 0, 2)) {
            return env_err(env, VEXA_E_PARAMETER_VALUE);
        }
        env->lang_id = static_cast<uint32_t>(v);
        return 0;
    case VSQL_ATTR_ENV_FLAG:
        // Handed to the conversion context of every statement of the environment.
        env->client_type = static_cast<int32_t>(v);
        return 0;
    // Library-wide settings such as the time zone or pooling end here when an environment is
    // given; they can be set only through the null environment.
    default:
        return env_err(env, VEXA_E_ATTRIBUTE);
    }
}

int32_t
vexa_get_env_attr_inner(vhenv_t* env, int32_t id, void* buf, int32_t buf_len, int32_t* len_out)
{
    // Reading has no library-wide route as setting has, and an invalid handle is answered before
    // its diagnostics are touched.
    if (!vexa_hndl_valid(env, VSQL_HANDLE_ENV)) {
        return -2;
    }
    vexa_diag_clear(&env->diag);
    if (buf == nullptr || buf_len < 0) {
        return env_err(env, VEXA_E_DATA_BUFFER);
    }
    switch (id) {
    case VSQL_ATTR_LOCAL_CODE:
        vexa_attr_put_int(buf, 4, env->local_code, len_out);
        return 0;
    case VSQL_ATTR_LANG_ID:
        vexa_attr_put_int(buf, 4, env->lang_id, len_out);
        return 0;
    // Comes from the module, not from the environment, so each environment reports the same value.
    // It goes out as 2 signed bytes, which keeps negative offsets intact.
    case VSQL_ATTR_TIME_ZONE:
        vexa_attr_put_int(buf, 2, vexa_mdl_get_tz(), len_out);
        return 0;
    default:
        return env_err(env, VEXA_E_ATTRIBUTE);
    }
}

int32_t
vexa_set_env_attr(void* env, int32_t id, void* value, int32_t len)
{
    VEXA_TRACE_CALL("ENTER vexa_set_env_attr\n" VEXA_TRC_PAR "vhenv\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR "svint4\t%d\n",
                    env, id, vexa_trc_get_env_attr(static_cast<int16_t>(id)), value, len);
    // The id is passed on in full; the cast to int16_t serves only the name lookup for the trace.
    int32_t rc = vexa_set_env_attr_inner(static_cast<vhenv_t*>(env), id, value, len);
    VEXA_TRACE_CALL("EXIT vexa_set_env_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhenv\t%p\n" VEXA_TRC_PAR "svint4\t%d(%s)\n",
                    rc, env, id, vexa_trc_get_env_attr(static_cast<int16_t>(id)));
    return rc;
}

int32_t
vexa_get_env_attr(void* env, int32_t id, void* buf, int32_t buf_len, int32_t* len_out)
{
    VEXA_TRACE_CALL("ENTER vexa_get_env_attr\n" VEXA_TRC_PAR "vhenv\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d\n" VEXA_TRC_PAR "svint4*\t%p\n",
                    env, id, vexa_trc_get_env_attr(static_cast<int16_t>(id)), buf, buf_len,
                    static_cast<void*>(len_out));
    int32_t rc = vexa_get_env_attr_inner(static_cast<vhenv_t*>(env), id, buf, buf_len, len_out);
    VEXA_TRACE_CALL("EXIT vexa_get_env_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhenv\t%p\n" VEXA_TRC_PAR "svint4*\t%p(%d)\n",
                    rc, env, static_cast<void*>(len_out), len_out != nullptr ? *len_out : 0);
    return rc;
}

}  // extern "C"
