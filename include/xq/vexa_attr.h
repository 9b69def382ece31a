/* Attributes of the call interface: library-wide settings (an environment call
 * with a null environment, only until the first environment is allocated),
 * environment, connection and statement attributes.
 *
 * Integer values travel in the value argument itself (pointer-sized); texts as a
 * pointer and a byte length, VSQL_NTS (-3) for a zero-terminated text. Reading
 * writes integers in their own width (reported through len_out) and copies texts
 * with a terminating zero, cutting them to buf_len - 1 bytes with warning 70004
 * and result 1; len_out always receives the full length.
 *
 * Results: 0, 1 (success with information), -1 (error, diagnostics on the handle;
 * library-wide attributes have no handle and add none), -2 (invalid handle). */
#ifndef XQ_VEXA_ATTR_H
#define XQ_VEXA_ATTR_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

struct vhenv_t;
struct vhcon_t;
struct vhstmt_t;

/* ---- library-wide and environment attributes ---- */
#define VSQL_ATTR_LOCAL_CODE 12345
#define VSQL_ATTR_LANG_ID 12346
#define VSQL_ATTR_CONNECTION_POOLING 12347
#define VSQL_ATTR_TIME_ZONE 12348
#define VSQL_ATTR_CON_CACHE_SZ 12349
#define VSQL_ATTR_DEC2DOUB_CNVT 12350
#define VSQL_ATTR_CHAR_CHECK 12351
#define VSQL_ATTR_CHAR_TRUNC 12352
#define VSQL_ATTR_FNUM2CHAR_MODE 12353
#define VSQL_ATTR_ENV_FLAG 88888

/* ---- connection attributes ---- */
#define VSQL_ATTR_ACCESS_MODE 101
#define VSQL_ATTR_AUTOCOMMIT 102
#define VSQL_ATTR_LOGIN_TIMEOUT 103
#define VSQL_ATTR_TRACE 104
#define VSQL_ATTR_TRACEFILE 105
#define VSQL_ATTR_TXN_ISOLATION 108
#define VSQL_ATTR_CURRENT_CATALOG 109
#define VSQL_ATTR_PACKET_SIZE 112
#define VSQL_ATTR_CONNECTION_TIMEOUT 113
#define VSQL_ATTR_CONNECTION_DEAD 1209
#define VSQL_ATTR_AUTO_IPD 10001
#define VSQL_ASYNC_MODE 12001
#define VSQL_ATTR_SERVER_CODE 12349
#define VSQL_ATTR_LOGIN_PORT 12350
#define VSQL_ATTR_STR_CASE_SENSITIVE 12351
#define VSQL_ATTR_LOGIN_USER 12352
#define VSQL_ATTR_MAX_ROW_SIZE 12353
#define VSQL_ATTR_CURRENT_SCHEMA 12354
#define VSQL_ATTR_INSTANCE_NAME 12355
#define VSQL_ATTR_LOGIN_SERVER 12356
#define VSQL_ATTR_APP_NAME 12357
#define VSQL_ATTR_COMPRESS_MSG 12358
#define VSQL_ATTR_USE_STMT_POOL 12359
#define VSQL_ATTR_SERVER_MODE 12360
#define VSQL_ATTR_SERVER_VERSION 12400
#define VSQL_ATTR_SSL_PATH 12401
#define VSQL_ATTR_SSL_PWD 12402
#define VSQL_ATTR_MPP_LOGIN 12403
#define VSQL_ATTR_TRX_STATE 12404
#define VSQL_ATTR_UKEY_NAME 12405
#define VSQL_ATTR_UKEY_PIN 12406
#define VSQL_ATTR_CLIENT_VERSION 12407
#define VSQL_ATTR_RWSEPARATE 12408
#define VSQL_ATTR_RWSEPARATE_PERCENT 12409
#define VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR 12410
#define VSQL_ATTR_UDP_FLAG 12411
#define VSQL_ATTR_OSAUTH_TYPE 12412
#define VSQL_ATTR_INET_TYPE 12413
#define VSQL_ATTR_DDL_AUTOCOMMIT 12414
#define VSQL_ATTR_LOGIN_CERTIFICATE 12415
#define VSQL_ATTR_LAST_LOGIN_IP 12416
#define VSQL_ATTR_LAST_LOGIN_DT 12417
#define VSQL_ATTR_FAILED_LOGIN_ATTEMPT 12418
#define VSQL_ATTR_PASSWORD_GRACE_TIME 12419
#define VSQL_ATTR_PASSWORD_LIFE_REMAINING 12420
#define VSQL_ATTR_SPACE_TRUNC 12422
#define VSQL_ATTR_ORA_DATE_FMT 12423
#define VSQL_ATTR_COMPATIBLE_MODE 12424
#define VSQL_ATTR_TCNAME_LOWER 12425
#define VSQL_ATTR_SHAKE_CRYPTO 12426
#define VSQL_ATTR_QUOTE_REPLACE 12427
#define VSQL_ATTR_FE_MODE 12428
#define VSQL_ATTR_PROXY_CLIENT 12429
#define VSQL_ATTR_NLS_NUMERIC_CHARACTERS 12430
#define VSQL_ATTR_SVC_CONF_PATH 12431
#define VSQL_ATTR_COMPATIBLE_MODE_INI 12432
#define VSQL_ATTR_DEC_WITH_ZERO 12433
#define VSQL_ATTR_SERVER_MSG_VERSION_GE20 13001
#define VSQL_ATTR_SERVER_MSG_VERSION 13456
#define VSQL_ATTR_CATALOG_PRIV_MODE 13457

/* ---- statement attributes ---- */
#define VSQL_ATTR_CURSOR_SENSITIVITY (-2)
#define VSQL_ATTR_CURSOR_SCROLLABLE (-1)
#define VSQL_ATTR_QUERY_TIMEOUT 0
#define VSQL_ATTR_MAX_ROWS 1
#define VSQL_ATTR_NOSCAN 2
#define VSQL_ATTR_MAX_LENGTH 3
#define VSQL_ATTR_ASYNC_ENABLE 4
#define VSQL_ATTR_ROW_BIND_TYPE 5
#define VSQL_ATTR_CURSOR_TYPE 6
#define VSQL_ATTR_CONCURRENCY 7
#define VSQL_ATTR_KEYSET_SIZE 8
#define VSQL_ATTR_ROWSET_SIZE 9
#define VSQL_ATTR_SIMULATE_CURSOR 10
#define VSQL_ATTR_RETRIEVE_DATA 11
#define VSQL_ATTR_USE_BOOKMARKS 12
#define VSQL_ATTR_ROW_NUMBER 14
#define VSQL_ATTR_ENABLE_AUTO_IPD 15
#define VSQL_ATTR_FETCH_BOOKMARK_PTR 16
#define VSQL_ATTR_PARAM_BIND_OFFSET_PTR 17
#define VSQL_ATTR_PARAM_BIND_TYPE 18
#define VSQL_ATTR_PARAM_OPERATION_PTR 19
#define VSQL_ATTR_PARAM_STATUS_PTR 20
#define VSQL_ATTR_PARAMS_PROCESSED_PTR 21
#define VSQL_ATTR_PARAMSET_SIZE 22
#define VSQL_ATTR_ROW_BIND_OFFSET_PTR 23
#define VSQL_ATTR_ROW_OPERATION_PTR 24
#define VSQL_ATTR_ROW_STATUS_PTR 25
#define VSQL_ATTR_ROWS_FETCHED_PTR 26
#define VSQL_ATTR_ROW_ARRAY_SIZE 27
#define VSQL_ATTR_APP_ROW_DESC 10010
#define VSQL_ATTR_APP_PARAM_DESC 10011
#define VSQL_ATTR_IMP_ROW_DESC 10012
#define VSQL_ATTR_IMP_PARAM_DESC 10013
#define VSQL_ATTR_METADATA_ID 10014
#define VSQL_ATTR_SQL_CHARSET 20000
#define VSQL_ATTR_IGN_BP_ERR 20001
#define VSQL_ATTR_BP_MAX_ERRS 20002
#define VSQL_ATTR_ROW_IND_BIND_TYPE 20003
#define VSQL_ATTR_PARAM_IND_BIND_TYPE 20004
#define VSQL_ATTR_FETCH_PACKAGE_SIZE 20005
#define VSQL_ATTR_PARAM_AFFECT_ROWS_PTR 20006
#define VSQL_ATTR_ADJUST_OBJ_DATA 87654

/* Public calls: each traces its ENTER and EXIT records around its body. */
XQ_API int32_t vexa_set_env_attr(void* env, int32_t id, void* value, int32_t len);
XQ_API int32_t vexa_get_env_attr(void* env, int32_t id, void* buf, int32_t buf_len,
                                 int32_t* len_out);
XQ_API int32_t vexa_set_con_attr(void* con, int32_t id, void* value, int32_t len);
XQ_API int32_t vexa_get_con_attr(void* con, int32_t id, void* buf, int32_t buf_len,
                                 int32_t* len_out);
XQ_API int32_t vexa_set_stmt_attr(void* stmt, int32_t id, void* value, int32_t len);
XQ_API int32_t vexa_get_stmt_attr(void* stmt, int32_t id, void* buf, int32_t buf_len,
                                  int32_t* len_out);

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
XQ_API int32_t vexa_set_global_val(int32_t id, intptr_t value);
/* 1 for the operating-system authentication kinds 0 to 5. */
int32_t vexa_is_valid_osauth_type(intptr_t value);

/* Sets the session's isolation level (0, 1 or 3) on the server of a logged-in
 * connection; with a standby session, levels other than 3 on the standby too.
 * 0, or -1 with diagnostics on the connection. */
XQ_API int32_t vexa_set_con_iso(struct vhcon_t* con, uint32_t level);

XQ_EXTERN_C_END

#endif
