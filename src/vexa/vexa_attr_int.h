/* What the attribute bodies share: reading a text argument and writing values
 * back into the caller's buffer. */
#ifndef XQ_VEXA_ATTR_INT_H
#define XQ_VEXA_ATTR_INT_H

/* Attributes of the call interface: library-wide settings (an environment call
 * with a null environment, only until the first environment is allocated),
 * environment, connection and statement attributes.
 *
 * Integer values travel in the value argument itself (pointer-sized); texts as a
 * pointer and a byte length, VSQL_NTS (-3) for a zero-terminated text. Reading
 * writes integers in their own width (reported through len_out) and copies texts
 * with a terminating zero, cutting them to buf_len - 1 bytes with warning VEXA_W_STR_TRUNCATED
 * and result 1; len_out always receives the full length.
 *
 * Results: 0, 1 (success with information), -1 (error, diagnostics on the handle;
 * library-wide attributes have no handle and add none), -2 (invalid handle). */

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

struct vhenv_t;
struct vhcon_t;
struct vhstmt_t;

/* ---- library-wide and environment attributes ---- */

/* ---- connection attributes ---- */

/* ---- statement attributes ---- */

/* The bodies. */
int32_t vexa_set_env_attr_inner(struct vhenv_t* env, int32_t id, void* value, int32_t len);
int32_t vexa_get_env_attr_inner(struct vhenv_t* env, int32_t id, void* buf, int32_t buf_len,
                                int32_t* len_out);
int32_t vexa_set_con_attr_inner(struct vhcon_t* con, int32_t id, void* value, int32_t len);
int32_t vexa_get_con_attr_inner(struct vhcon_t* con, int32_t id, void* buf, int32_t buf_len,
                                int32_t* len_out);
int32_t vexa_set_stmt_attr_inner(struct vhstmt_t* stmt, int32_t id, void* value, int32_t len);
int32_t vexa_get_stmt_attr_inner(struct vhstmt_t* stmt, int32_t id, void* buf, int32_t buf_len,
                                 int32_t* len_out);

/* A library-wide attribute, taken under the module mutex while the settings are
 * still modifiable and the value is accepted: 0, else -1 (no diagnostic). */
int32_t vexa_set_global_val(int32_t id, intptr_t value);
/* 1 for the operating-system authentication kinds 0 to 5. */
int32_t vexa_is_valid_osauth_type(intptr_t value);

/* Sets the session's isolation level (0, 1 or 3) on the server of a logged-in
 * connection; with a standby session, levels other than 3 on the standby too.
 * 0, or -1 with diagnostics on the connection. */
int32_t vexa_set_con_iso(struct vhcon_t* con, uint32_t level);

XQ_EXTERN_C_END
#include <stdint.h>

#include "vexa_diag.h"
#include "vexa_pub_int.h"
#include "vexa_msg_codes.h"

extern "C" {

#define VEXA_WARN_OPT_CHANGED VEXA_W_OPTION_CHANGED

/* lo <= v <= hi for a value passed in the value argument. */
static inline bool
vexa_attr_in_range(intptr_t v, intptr_t lo, intptr_t hi)
{
    return v >= lo && v <= hi;
}

/* Whether LOCAL_CODE v names a code page that the converters serve as a local
 * code page: 1 to 11. UTF-16 (12) is only an application form of text; taken as
 * a local code page it would let a login through and fail every statement. */
static inline bool
vexa_local_code_served(intptr_t v)
{
    return vexa_attr_in_range(v, 1, 11);
}

/* Writes the text of the refusal of LOCAL_CODE v, naming the value, into out
 * (cap bytes, terminated, cut to fit). */
void vexa_local_code_refusal(intptr_t v, char* out, size_t cap);

/* The byte length of a text argument: len itself, or strlen for VSQL_NTS (-3).
 * -1 for a null text or any other negative length. */
int64_t vexa_attr_text_len(const void* value, int32_t len);
/* Writes the low width bytes (8, 4, 2 or 1) of v into buf and width into
 * *len_out when it is given. */
void vexa_attr_put_int(void* buf, int32_t width, int64_t v, int32_t* len_out);
/* Copies n bytes of text (a zero added) into buf of buf_len bytes, cut to
 * buf_len - 1 with warning VEXA_W_STR_TRUNCATED on diag and result 1 when it does not fit; 0
 * otherwise. *len_out receives n. REQUIRES: buf_len > 0. */
int32_t vexa_attr_put_text(vexa_diag* diag, uint32_t lang, uint32_t code, const char* text,
                           uint32_t n, void* buf, int32_t buf_len, int32_t* len_out);
}

#endif
