/* The native call interface: what an application calls, in the order of its
 * use: environment and handles, connection, statement, binding, fetch, LOBs,
 * descriptors, catalogue, objects and diagnostics, each group with its constants.
 * The library's infrastructure for the product's own programs is in
 * xq/vexa_infra.h.
 *
 * The header defines no feature-test macro and needs none: it compiles in strict
 * C17 and C++17 and leaves the includer's view of the system headers as it was. */
#ifndef XQVEXA_H
#define XQVEXA_H

#include "xq/api.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

/* The library's version text, "V<a>.<b>.<c>.<d>-Build(<date>-<number>-<kind>)<edition>";
 * static storage. */
XQ_API const char* vexa_lib_version(void);

/* ---- library start-up and tear-down ----
 * The library comes up when it is loaded and goes down when it is unloaded; an
 * application may add its own vexa_init / vexa_deinit pairs, and the library
 * goes down when the last one is matched. A failed start-up leaves it down, and
 * the next environment allocation tries again.
 *
 * Going down, the library writes "vexa_leak.log" into the process's working
 * directory when memory of its handles is still allocated: one line per block
 * (size, source file and line) a handle that was never freed still holds. No file
 * is made when everything was freed. */

/* Brings the library up (the first call) or counts one more user. No result: the
 * initialised flag tells whether it is up. */
XQ_API void vexa_init(void);
/* Counts one user less and takes the library down when it was the last; at once
 * when the library is not up. */
XQ_API void vexa_deinit(void);

/* ==== results ====
 * Results of every call below unless its comment says otherwise: VSQL_SUCCESS,
 * VSQL_SUCCESS_WITH_INFO (diagnostic records on the handle), VSQL_ERROR (a
 * diagnostic record on the handle, read with vexa_get_diag_rec), VSQL_INVALID_HANDLE.
 * Texts in are zero-terminated in the connection's local code page; the library
 * keeps no pointer to them after the call unless the comment says so. */

/* Results of the calls. */
#define VSQL_SUCCESS 0
#define VSQL_SUCCESS_WITH_INFO 1
#define VSQL_STILL_EXECUTING 2 /* asynchronous call sent, answer not yet there */
#define VSQL_NEED_DATA 99
#define VSQL_NO_DATA 100
#define VSQL_PARAM_DATA_AVAILABLE 101 /* output-parameter values to read */
#define VSQL_ERROR (-1)
#define VSQL_INVALID_HANDLE (-2)

/* ==== value types of bound buffers ====
 * C type codes of application buffers, SQL type codes of descriptors, the
 * special length and indicator values and the C value structures. */
typedef int16_t vexa_c_type;
enum {
    VSQL_C_NCHAR = 0,
    VSQL_C_SSHORT = 1,
    VSQL_C_USHORT = 2,
    VSQL_C_SLONG = 3,
    VSQL_C_ULONG = 4,
    VSQL_C_FLOAT = 5,
    VSQL_C_DOUBLE = 6,
    VSQL_C_BIT = 7,
    VSQL_C_STINYINT = 8,
    VSQL_C_UTINYINT = 9,
    VSQL_C_SBIGINT = 10,
    VSQL_C_UBIGINT = 11,
    VSQL_C_BINARY = 12,
    VSQL_C_DATE = 13,
    VSQL_C_TIME = 14,
    VSQL_C_TIMESTAMP = 15,
    VSQL_C_NUMERIC = 16,
    VSQL_C_INTERVAL_YEAR = 17,
    VSQL_C_INTERVAL_MONTH = 18,
    VSQL_C_INTERVAL_DAY = 19,
    VSQL_C_INTERVAL_HOUR = 20,
    VSQL_C_INTERVAL_MINUTE = 21,
    VSQL_C_INTERVAL_SECOND = 22,
    VSQL_C_INTERVAL_YEAR_TO_MONTH = 23,
    VSQL_C_INTERVAL_DAY_TO_HOUR = 24,
    VSQL_C_INTERVAL_DAY_TO_MINUTE = 25,
    VSQL_C_INTERVAL_DAY_TO_SECOND = 26,
    VSQL_C_INTERVAL_HOUR_TO_MINUTE = 27,
    VSQL_C_INTERVAL_HOUR_TO_SECOND = 28,
    VSQL_C_INTERVAL_MINUTE_TO_SECOND = 29,
    VSQL_C_DEFAULT = 30,
    VSQL_C_CLASS = 31,
    VSQL_C_RECORD = 32,
    VSQL_C_ARRAY = 33,
    VSQL_C_SARRAY = 34,
    VSQL_C_LOB_HANDLE = 999,
    VSQL_C_RSET = 1000,
    VSQL_C_WCHAR = 1001,
    VSQL_C_BFILE = 1002,
    VSQL_C_CHAR = 1003
};

typedef int16_t vexa_sql_type;
enum {
    VSQL_CHAR = 1,
    VSQL_VARCHAR = 2,
    VSQL_BIT = 3,
    VSQL_TINYINT = 5,
    VSQL_SMALLINT = 6,
    VSQL_INT = 7,
    VSQL_BIGINT = 8,
    VSQL_DEC = 9,
    VSQL_FLOAT = 10,
    VSQL_DOUBLE = 11,
    VSQL_BLOB = 12,
    VSQL_BOOLEAN = 13,
    VSQL_DATE = 14,
    VSQL_TIME = 15,
    VSQL_TIMESTAMP = 16,
    VSQL_BINARY = 17,
    VSQL_VARBINARY = 18,
    VSQL_CLOB = 19,
    VSQL_TIME_TZ = 22,
    VSQL_TIMESTAMP_TZ = 23,
    VSQL_CLASS = 24,
    VSQL_RECORD = 25,
    VSQL_ARRAY = 26,
    VSQL_SARRAY = 27,
    VSQL_ROWID = 28,
    VSQL_INTERVAL_YEAR = 100,
    VSQL_INTERVAL_MONTH = 101,
    VSQL_INTERVAL_DAY = 102,
    VSQL_INTERVAL_HOUR = 103,
    VSQL_INTERVAL_MINUTE = 104,
    VSQL_INTERVAL_SECOND = 105,
    VSQL_INTERVAL_YEAR_TO_MONTH = 106,
    VSQL_INTERVAL_DAY_TO_HOUR = 107,
    VSQL_INTERVAL_DAY_TO_MINUTE = 108,
    VSQL_INTERVAL_DAY_TO_SECOND = 109,
    VSQL_INTERVAL_HOUR_TO_MINUTE = 110,
    VSQL_INTERVAL_HOUR_TO_SECOND = 111,
    VSQL_INTERVAL_MINUTE_TO_SECOND = 112,
    VSQL_RSET = 119,
    VSQL_BFILE = 1000
};
/* Verbose descriptor types of date-times and intervals (sub-codes 1-3, 1-13). */
#define VSQL_DATETIME 50
#define VSQL_INTERVAL 51

/* Length and indicator values (signed 64-bit). -100 and below ask for data at
 * execution too, the value's length being -100 minus the value. */
enum vexa_len_code {
    VSQL_NULL_DATA = -1,
    VSQL_DATA_AT_EXEC = -2,
    VSQL_NTS = -3,
    VSQL_NO_TOTAL = -4, /* the length still to come is not known */
    VSQL_LEN_DATA_AT_EXEC_OFFSET = -100
};

typedef struct vexa_date_struct {
    int16_t year; /* -4712 to 9999 */
    uint16_t month;
    uint16_t day;
} vexa_date_struct;

typedef struct vexa_time_struct {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
} vexa_time_struct;

typedef struct vexa_timestamp_struct {
    int16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint32_t fraction; /* nanoseconds */
} vexa_timestamp_struct;

#define VSQL_MAX_NUMERIC_LEN 16
/* 19 bytes: the magnitude is an unsigned little-endian integer; sign 1 positive,
 * 0 negative. Precision 0 stands for the largest one the conversion allows. */
typedef struct vexa_numeric_struct {
    uint8_t precision;
    int8_t scale;
    uint8_t sign;
    uint8_t val[VSQL_MAX_NUMERIC_LEN];
} vexa_numeric_struct;

typedef struct vexa_year_month_struct {
    uint32_t year;
    uint32_t month;
} vexa_year_month_struct;

typedef struct vexa_day_second_struct {
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t fraction; /* nanoseconds */
} vexa_day_second_struct;

/* 28 bytes; interval_type is the sub-code 1-13 (year ... minute to second). */
typedef struct vexa_interval_struct {
    int32_t interval_type;
    int16_t interval_sign; /* 1 negative */
    union {
        vexa_year_month_struct year_month;
        vexa_day_second_struct day_second;
    } intval;
} vexa_interval_struct;

/* ==== UTF-16 forms ====
 * Texts are UTF-16 in 16-bit units of the host order; their lengths are byte
 * counts, -3 marking a text that ends in a two-byte zero. Inputs are converted to
 * the code page of the handle's connection (SQL texts to UTF-8, BFILE names to the
 * server's code page) and handed to the narrow call; outputs end in a two-byte
 * zero, a buffer of L bytes taking at most L - 2 bytes of text; the reported
 * length is the UTF-16 byte count of the whole text. A text that does not fit
 * gives result 1 with warning 70004 (not so for vexa_get_diag_recW); -1 with
 * -70023 when an input cannot be converted, -70047 for a negative length other
 * than -3, -70017 when memory is exhausted. Nothing is written past a buffer.
 * The setting forms, login, execute-direct and prepare clear the handle's
 * diagnostics first; -2 for an invalid handle. */

/* ---- attributes ----
 * Integer values travel in the value argument itself (pointer-sized); texts as a
 * pointer and a byte length, VSQL_NTS for a zero-terminated text. Reading writes
 * an integer in its own width and copies a text with a terminating zero, cut to
 * buf_len - 1 bytes with warning 70004 and VSQL_SUCCESS_WITH_INFO; len_out (may be
 * null) always receives the full length. Library-wide attributes are environment
 * attributes set with a null environment before the first one is allocated. */

/* ==== environment and handles ==== */

/* ---- handles ----
 * Opaque pointers to records of the library; each record opens with its kind's
 * magic word while the handle is valid. Results: 0 success, 1 success with
 * information, -1 error with a diagnostic record (none for vexa_alloc_env), -2
 * invalid handle (null, wrong kind or already freed), 100 no data. */
typedef void* vhandle;
typedef void* vpointer;
typedef vhandle vhenv;
typedef vhandle vhcon;
typedef vhandle vhstmt;
typedef vhandle vhdesc;
typedef vhandle vhloblctr;
typedef vhandle vhbfile;
typedef vhandle vhobj;
typedef vhandle vhobjdesc;
typedef int64_t slength;

#define VSQL_HANDLE_ENV 1
#define VSQL_HANDLE_DBC 2
#define VSQL_HANDLE_STMT 3
#define VSQL_HANDLE_DESC 4
#define VSQL_HANDLE_LOB_LOCATOR 5
#define VSQL_HANDLE_OBJECT 6
#define VSQL_HANDLE_OBJDESC 7
#define VSQL_HANDLE_BFILE 8

#define VSQL_COMMIT 0
#define VSQL_ROLLBACK 1

/* Allocation: the new handle goes to the out parameter on success. A connection
 * needs a valid environment; a statement, a descriptor and a BFILE need a
 * connection that is logged in; a LOB locator needs a connection (vexa_alloc_lob_locator2)
 * or a statement that exists on the server (vexa_alloc_lob_locator). */
XQ_API int32_t vexa_alloc_env(vhenv* env);
XQ_API int32_t vexa_alloc_con(vhenv env, vhcon* con);
XQ_API int32_t vexa_alloc_stmt(vhcon con, vhstmt* stmt);
XQ_API int32_t vexa_alloc_desc(vhcon con, vhdesc* desc);
XQ_API int32_t vexa_alloc_lob_locator(vhstmt stmt, vhloblctr* lob);
XQ_API int32_t vexa_alloc_lob_locator2(vhcon con, vhloblctr* lob);
XQ_API int32_t vexa_alloc_bfile(vhcon con, vhbfile* bfile);
/* Kind 1 (with a null parent), 2, 3, 4, 5 (statement parent), 6 and 8; any other
 * kind gives -2. */
XQ_API int32_t vexa_alloc_handle(int16_t kind, vhandle parent, vhandle* out);

/* Release: an environment with connections gives -1 (-70026); a logged-in
 * connection -1 (-70024). */
XQ_API int32_t vexa_free_env(vhenv env);
XQ_API int32_t vexa_free_con(vhcon con);
XQ_API int32_t vexa_free_stmt(vhstmt stmt);
XQ_API int32_t vexa_free_desc(vhdesc desc);
XQ_API int32_t vexa_free_lob_locator(vhloblctr lob);
XQ_API int32_t vexa_free_bfile(vhbfile bfile);
/* Kinds 1 to 6 and 8; any other kind gives -2. */
XQ_API int32_t vexa_free_handle(int16_t kind, vhandle handle);

/* Commit (0) or roll back (1) one connection (kind 2) or every connection of an
 * environment (kind 1): -1 with -70022 when all of them (or none exist) failed, 1
 * with -70022 when some did. */
XQ_API int32_t vexa_end_tran(int16_t kind, vhandle handle, int16_t completion);

/* Library-wide and environment attributes. Read back as 4-byte integers, but
 * VSQL_ATTR_TIME_ZONE as a signed 2-byte one (minutes). */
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

/* Sets / reads one attribute of an environment (a null one for a library-wide
 * attribute), a connection or a statement: VSQL_ERROR with -70041 for an unknown
 * id, -70053 or -70023 for a refused value, -70042 for a read-only attribute. */
XQ_API int32_t vexa_set_env_attr(void* env, int32_t id, void* value, int32_t len);
XQ_API int32_t vexa_get_env_attr(void* env, int32_t id, void* buf, int32_t buf_len,
                                 int32_t* len_out);

/* ==== connection ==== */

/* Connection attributes. Integers are read back 4 bytes wide except the 8-byte
 * VSQL_ATTR_QUERY_TIMEOUT and VSQL_ATTR_MAX_ROWS (defaults of new statements) and
 * the 2-byte VSQL_ATTR_TIME_ZONE, VSQL_ATTR_LOGIN_PORT, VSQL_ATTR_SERVER_MODE,
 * VSQL_ATTR_PASSWORD_LIFE_REMAINING and VSQL_ATTR_SERVER_MSG_VERSION. The login
 * port is 5236 until set. */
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

XQ_API int32_t vexa_set_con_attr(void* con, int32_t id, void* value, int32_t len);
XQ_API int32_t vexa_get_con_attr(void* con, int32_t id, void* buf, int32_t buf_len,
                                 int32_t* len_out);

/* Attribute values of CURRENT_SCHEMA, APP_NAME, SSL_PATH, SSL_PWD, UKEY_NAME,
 * UKEY_PIN, LOGIN_CERTIFICATE and PROXY_CLIENT are converted; others pass as they
 * are. */
XQ_API int32_t vexa_set_con_attrW(vhcon con, int32_t id, vpointer value, int32_t len);
/* Text attributes are read through a 1025-byte work buffer; NLS_NUMERIC_CHARACTERS
 * needs a buffer of 6 bytes (-70018). */
XQ_API int32_t vexa_get_con_attrW(vhcon con, int32_t id, vpointer buf, int32_t buf_len,
                                  int32_t* len_out);

/* Logs the connection in to server: a host[:port] text, a server list "a,b" or a
 * service name of the service-name file, at most 128 bytes. There is no default
 * server: a null server gives -70023, except on an IPC connection
 * (VSQL_ATTR_INET_TYPE 2), which always logs in to "localhost". A server given
 * without a port is reached on the connection's VSQL_ATTR_LOGIN_PORT (5236 unless
 * set). user and pwd are copied. VSQL_NEED_DATA: the server asks a RADIUS
 * challenge (the text is on the connection's diagnostics). A logged-in connection
 * gives -70024. */
XQ_API int32_t vexa_login(vhcon con, const char* server, const char* user, const char* pwd);
/* Ends the session and frees the connection's statements; the connection may
 * log in again. */
XQ_API int32_t vexa_logout(vhcon con);
/* Commits / rolls back the connection's transaction. */
XQ_API int32_t vexa_commit(vhcon con);
XQ_API int32_t vexa_rollback(vhcon con);
/* Shuts the connection's transport down at once, from any thread; a logged-out
 * connection gives -70025. */
XQ_API int32_t vexa_kill_con(vhcon con);
/* 1 when a server of the text accepts a transport connection on port, else 0. */
XQ_API int32_t vexa_server_is_alive(const char* server, uint16_t port);

/* Zero-terminated server, user and password; a null one passes as null. */
XQ_API int32_t vexa_loginW(vhcon con, const void* server, const void* user, const void* pwd);

/* Row ids on a connection. Building: node -1..65535 (-1 stored as 0), table id
 * -1..65534 (-1 stored as 0), row 1..2^48-1 into buf (at least 12 bytes), 12 in
 * *out_len; else -70084. The text form of a 12-byte row id (18 characters and a
 * NUL into a text buffer of more than 18 bytes, else -70047; the zero and the
 * undefined row id have the empty text); without a text buffer only the length.
 * Back from an 18-character text (text_len 18, or -3 for a NUL-terminated one),
 * -70011 for a text that is no row id; without a buffer only the length 12.
 * -70032 without both a buffer and a length output. */
XQ_API int32_t vexa_build_rowid(vhcon con, int32_t node, int64_t table_id, uint64_t row, char* buf,
                                uint32_t buf_len, uint32_t* out_len);
XQ_API int32_t vexa_rowid_to_char(vhcon con, const char* rowid, uint32_t rowid_len, char* text,
                                  uint32_t text_len, uint32_t* out_len);
XQ_API int32_t vexa_char_to_rowid(vhcon con, const char* text, uint32_t text_len, char* buf,
                                  uint32_t buf_len, uint32_t* out_len);

/* ==== statement ==== */

/* Statement attributes. Read back 8 bytes wide (integers and pointers alike),
 * except the 1-byte VSQL_ATTR_ASYNC_ENABLE and the 4-byte VSQL_ATTR_QUOTE_REPLACE,
 * VSQL_ATTR_SQL_CHARSET, VSQL_ATTR_IGN_BP_ERR and VSQL_ATTR_FETCH_PACKAGE_SIZE;
 * VSQL_ATTR_BP_MAX_ERRS and VSQL_ATTR_ADJUST_OBJ_DATA are not readable (-70041). */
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
#define VSQL_ASYNC_MODE 12001

XQ_API int32_t vexa_set_stmt_attr(void* stmt, int32_t id, void* value, int32_t len);
XQ_API int32_t vexa_get_stmt_attr(void* stmt, int32_t id, void* buf, int32_t buf_len,
                                  int32_t* len_out);

/* Prepares sql (copied) on the statement, closing what it held; its parameter and
 * result descriptions are then readable. vexa_prepare may count the parameter
 * markers locally and defer the server's prepare to the first execution (with
 * the PREPARE_OPTIMIZE setting on); vexa_prepare2 always prepares on the server. */
XQ_API int32_t vexa_prepare(vhstmt stmt, const char* sql);
XQ_API int32_t vexa_prepare2(vhstmt stmt, const char* sql);

/* SQL of len bytes (positive, or -3), else -70047; a null SQL goes to the narrow
 * call as it is. */
XQ_API int32_t vexa_exec_directW(vhstmt stmt, const void* sql, int32_t len);
XQ_API int32_t vexa_prepareW(vhstmt stmt, const void* sql, int32_t len);

/* ---- execution ----
 * VSQL_NEED_DATA: a parameter asks for data at execution; VSQL_STILL_EXECUTING:
 * asynchronous execution is on and the answer has not arrived (call again). */

/* Runs the prepared statement with the bound parameters (-70039 when a
 * described input parameter is unbound, -70027 while a cursor is open). */
XQ_API int32_t vexa_exec(vhstmt stmt);
/* Prepares and runs sql in one exchange. */
XQ_API int32_t vexa_exec_direct(vhstmt stmt, const char* sql);
/* A catalogue text: run as an inner statement, always on the primary server. */
XQ_API int32_t vexa_exec_direct_catalog(vhstmt stmt, const char* sql);
/* As above; servers of message version 22 and later with catalogue privilege mode
 * 1 run the text as an ordinary statement. */
XQ_API int32_t vexa_exec_direct_catalog2(vhstmt stmt, const char* sql);
/* vexa_exec_direct_catalog2 with the caller's asynchronous operation code. */
XQ_API int32_t vexa_exec_direct_catalog_async(vhstmt stmt, const char* sql, uint16_t op);

/* Asks the server for the plan of the statement's prepared SQL; the text is read
 * through diagnostic field VSQL_DIAG_EXPLAIN. */
XQ_API int32_t vexa_get_explain(vhstmt stmt);
/* Batches are not supported: VSQL_ERROR with -70044. */
XQ_API int32_t vexa_exec_add_batch(vhstmt stmt);
XQ_API int32_t vexa_exec_batch(vhstmt stmt);
/* Stops the operation the server runs for the statement's connection, from any
 * thread: VSQL_SUCCESS at once (nothing sent) when nothing runs, else the result
 * of asking the server over a second connection. */
XQ_API int32_t vexa_cancel(vhstmt stmt);

/* The statement's cursor name, cut to buf_len - 1 bytes with warning 70004 and
 * result 1; the full length to name_len. A null buffer or negative length gives
 * -70023. */
XQ_API int32_t vexa_get_cursor_name(vhstmt stmt, char* buf, int16_t buf_len, int16_t* name_len);
/* A new name of at most 128 bytes (-3: terminated): -70023 for a null or longer
 * name or a bad length, -70072 for the current name (compared without case).
 * The name is sent to the server, and on a read/write-separated connection to
 * the standby too; the server's refusal comes back as its code and text and the
 * old name stays. A name only the standby refuses binds the statement to the
 * primary. */
XQ_API int32_t vexa_set_cursor_name(vhstmt stmt, const char* name, int16_t len);

/* A null name or length 0 goes to the narrow form as a null name. */
XQ_API int32_t vexa_set_cursor_nameW(vhstmt stmt, const void* name, int16_t len);
/* A null buffer or a length of 0 or less goes to the narrow form unchanged. */
XQ_API int32_t vexa_get_cursor_nameW(vhstmt stmt, vpointer buf, int16_t buf_len, int16_t* name_len);

/* ==== binding ==== */

/* Parameter kinds of a binding. */
#define VSQL_PARAM_INPUT 1
#define VSQL_PARAM_INPUT_OUTPUT 2
#define VSQL_PARAM_OUTPUT 4
#define VSQL_PARAM_INPUT_OUTPUT_STREAM 8
#define VSQL_PARAM_OUTPUT_STREAM 16

/* Binds buffer buf (buf_len bytes, of C type ctype) to marker param_no (from 1)
 * with the declared server type sql_type (col_size, digits) and kind (one of
 * VSQL_PARAM_*). The library keeps buf and ind and reads them at each execution:
 * *ind is the value's byte length, VSQL_NTS for a zero-terminated text,
 * VSQL_NULL_DATA for NULL, VSQL_DATA_AT_EXEC to put the value at execution. Output
 * values are written back to buf and *ind. A refused binding leaves the marker
 * unbound (-70038 bad kind, -70003 bad server type or VSQL_C_LOB_HANDLE with a
 * server type other than VSQL_BLOB and VSQL_CLOB, -70049 precision or scale,
 * -70084 an output of a variable-length C type without a buffer). The C type is
 * not checked here: one the value cannot be converted from is refused when the
 * statement executes, with -70008 for that parameter.
 *
 * Once the server has described the marker (vexa_desc_param), the value is
 * converted to the server's type and size; sql_type, col_size and digits are
 * then checked but do not change what is sent. They decide it only for a marker
 * the server did not describe.
 *
 * VSQL_C_LOB_HANDLE: buf holds a vhloblctr (8 bytes) whose value is sent, and
 * for an output the library fills that locator. */
XQ_API int32_t vexa_bind_param(vhstmt stmt, uint16_t param_no, int16_t kind, int16_t ctype,
                               int16_t sql_type, uint64_t col_size, int16_t digits, vpointer buf,
                               slength buf_len, slength* ind);
/* As vexa_bind_param; written receives the bytes placed when an output value is
 * delivered. */
XQ_API int32_t vexa_bind_param2(vhstmt stmt, uint16_t param_no, int16_t kind, int16_t ctype,
                                int16_t sql_type, uint64_t col_size, int16_t digits, vpointer buf,
                                slength buf_len, slength* ind, slength* written);
/* Drops every parameter binding (the library forgets the buffers). */
XQ_API int32_t vexa_unbind_params(vhstmt stmt);
/* *count (may be null) receives the number of parameter markers described. */
XQ_API int32_t vexa_number_params(vhstmt stmt, uint16_t* count);
/* The server's description of marker param_no; every output pointer may be null. */
XQ_API int32_t vexa_desc_param(vhstmt stmt, uint16_t param_no, int16_t* sql_type,
                               uint64_t* col_size, int16_t* digits, int16_t* nullable);
/* Adds the prepared text's parameter markers to the three counters (named ones
 * after RETURNING or RETURN count as output). */
XQ_API int32_t vexa_get_param_nums_opt_ex(vhstmt stmt, uint32_t* total, uint32_t* input,
                                          uint32_t* output);

/* Data at execution. After an execution returned 99 (VSQL_NEED_DATA),
 * vexa_param_data gives 99 and the data pointer of the parameter wanted (its
 * record's pointer for its row), vexa_put_data takes its value in pieces (len
 * -1 NULL, -3 NUL-terminated), and the next vexa_param_data goes on: 99 for the
 * next such parameter, else the execution's result. After an execution that
 * returned 101, vexa_param_data hands out each output-stream parameter (101),
 * then 0. Calls out of this order give -70026 and abandon the execution. */
XQ_API int32_t vexa_param_data(vhstmt stmt, vpointer* data);
/* A value that is not a LOB is gathered in the library up to 10 MiB (10485760
 * bytes); the piece that would pass it gives -70005. A BLOB or CLOB value has no
 * such limit: it goes to the server in pieces. */
XQ_API int32_t vexa_put_data(vhstmt stmt, vpointer data, slength len);

/* ==== fetch ==== */

/* Fetch orientations of vexa_fetch_scroll. */
#define VSQL_FETCH_NEXT 1
#define VSQL_FETCH_FIRST 2
#define VSQL_FETCH_LAST 3
#define VSQL_FETCH_PRIOR 4
#define VSQL_FETCH_ABSOLUTE 5
#define VSQL_FETCH_RELATIVE 6
#define VSQL_FETCH_BY_BOOKMARK 7
#define VSQL_FETCH_BOOKMARK 8

/* Binds result column col (1..2048; 0 is the bookmark, BINARY only) to buf
 * (buf_len bytes of C type ctype) and ind; a null buf unbinds. The library keeps
 * both and fills them at each fetch. VSQL_C_NCHAR text ends in a zero byte (cut to
 * buf_len - 1 bytes), VSQL_C_WCHAR text (UTF-16) in a two-byte zero; VSQL_C_CHAR
 * text is written without a terminating zero (up to buf_len bytes). A cut text
 * gives warning 70004 and VSQL_SUCCESS_WITH_INFO; *ind receives the full length in
 * bytes (VSQL_NULL_DATA for NULL).
 *
 * A BLOB or CLOB column is received as a locator with VSQL_C_LOB_HANDLE: buf is
 * an array of vhloblctr (8 bytes each), one per row of the rowset, each allocated
 * beforehand with vexa_alloc_lob_locator on this statement. The fetch fills the
 * row's locator with the value (*ind 8, VSQL_NULL_DATA for NULL), which the
 * vexa_lob_* calls then read; the locator stays the application's to free. A
 * null locator gives -70001 for the row, a column that is no LOB -70004. The same
 * holds for vexa_get_data with a pointer to one vhloblctr. */
XQ_API int32_t vexa_bind_col(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                             slength buf_len, slength* ind);
/* As vexa_bind_col; written receives the bytes placed. */
XQ_API int32_t vexa_bind_col2(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                              slength buf_len, slength* ind, slength* written);
/* Drops every column binding. */
XQ_API int32_t vexa_unbind_columns(vhstmt stmt);
/* The next rowset into the bound columns; *rows (may be null) receives the rows
 * fetched. VSQL_NO_DATA after the last row; -70027 without an open cursor. */
XQ_API int32_t vexa_fetch(vhstmt stmt, uint64_t* rows);
/* The rowset at orientation (VSQL_FETCH_*) and offset: -70055 for scrolling a
 * forward-only or non-scrollable cursor, -70021 for VSQL_FETCH_BY_BOOKMARK or an
 * unknown orientation. */
XQ_API int32_t vexa_fetch_scroll(vhstmt stmt, int16_t orientation, slength offset, uint64_t* rows);
/* Closes the statement's cursor (the prepared text stays). */
XQ_API int32_t vexa_close_cursor(vhstmt stmt);
/* Moves to the next result set, or to the next set of streamed output parameters
 * (VSQL_PARAM_DATA_AVAILABLE); VSQL_NO_DATA when none remains. */
XQ_API int32_t vexa_more_results(vhstmt stmt);
/* *count receives the number of result columns (0 for a statement without a result). */
XQ_API int32_t vexa_number_columns(vhstmt stmt, int16_t* count);
/* *count receives the rows the last statement inserted, updated or deleted, or
 * the rows of its result fetched so far; -70026 before any statement ran. */
XQ_API int32_t vexa_row_count(vhstmt stmt, int64_t* count);
/* One value of the current row (column 0: the bookmark) into buf, in pieces: each
 * call continues after the bytes the last one delivered, with
 * VSQL_SUCCESS_WITH_INFO (warning 70004) while more remains; once the value is
 * delivered the next call gives VSQL_NO_DATA. Character output is terminated as
 * for vexa_bind_col; *ind receives the length still to come (VSQL_NULL_DATA for
 * NULL). While output-parameter sets are read, col is a parameter number. */
XQ_API int32_t vexa_get_data(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                             slength buf_len, slength* ind);
/* As vexa_get_data; written receives the bytes placed. */
XQ_API int32_t vexa_get_data2(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                              slength buf_len, slength* ind, slength* written);

/* As vexa_get_data, character values delivered in UTF-16. */
XQ_API int32_t vexa_get_dataW(vhstmt stmt, uint16_t col, int16_t ctype, vpointer buf,
                              slength buf_len, slength* ind);

/* Operations of vexa_set_pos and lock types (accepted, not used). */
#define VSQL_POSITION 0
#define VSQL_REFRESH 1
#define VSQL_UPDATE 2
#define VSQL_DELETE 3
#define VSQL_ADD 4
#define VSQL_LOCK_NO_CHANGE 0
#define VSQL_LOCK_EXCLUSIVE 1
#define VSQL_LOCK_UNLOCK 2
/* Operations of vexa_bulk_operation (with VSQL_ADD and VSQL_FETCH_BY_BOOKMARK). */
#define VSQL_UPDATE_BY_BOOKMARK 5
#define VSQL_DELETE_BY_BOOKMARK 6
/* Row statuses written to VSQL_ATTR_ROW_STATUS_PTR; a row whose entry at
 * VSQL_ATTR_ROW_OPERATION_PTR is VSQL_ROW_IGNORE is left alone. */
#define VSQL_ROW_SUCCESS 0
#define VSQL_ROW_DELETED 1
#define VSQL_ROW_IGNORE 1
#define VSQL_ROW_UPDATED 2
#define VSQL_ROW_ADDED 4
#define VSQL_ROW_ERROR 5
/* Addressing of the workers: 1 the row the cursor stands on, 2 by bookmark. */
#define VSQL_BULK_POSITIONED 1
#define VSQL_BULK_BY_BOOKMARK 2

/* Changes the table of an open, updatable result through row row of the bound
 * rowset (0: every row): VSQL_UPDATE, VSQL_DELETE ("WHERE CURRENT OF" the
 * statement's cursor) or VSQL_ADD run on a second statement of the connection,
 * once per row, with the row's bound buffers as parameters; VSQL_POSITION moves
 * get data to row row. A column whose length/indicator is -6 for a row is left
 * out of that row. Returns VSQL_NEED_DATA when a row asks for data at execution
 * (vexa_param_data and vexa_put_data on this statement then feed it, and the rest
 * of the rows follows). Some rows failed: -70080 with 1 while a row succeeded,
 * else -1. -70027 without a cursor, -70081 row above the rowset (VSQL_ADD: above
 * the array size, so no array is touched past its end), -70058 result not
 * updatable, -70052 forward-only cursor, -70079 update or delete with read-only
 * concurrency, -70021 unknown operation or VSQL_POSITION of row 0, -70044
 * VSQL_REFRESH. */
XQ_API int32_t vexa_set_pos(vhstmt stmt, uint64_t row, uint16_t op, uint16_t lock_type);
/* The same over the whole rowset by the rows' bookmarks ("WHERE ROWID=?"):
 * VSQL_ADD, VSQL_UPDATE_BY_BOOKMARK, VSQL_DELETE_BY_BOOKMARK, and
 * VSQL_FETCH_BY_BOOKMARK, which fills each row from the row of its bookmark.
 * -70059 for a row without a bound bookmark; -70021 for other operations. */
XQ_API int32_t vexa_bulk_operation(vhstmt stmt, uint16_t op);

/* ==== LOBs ==== */

/* LOB locators. A locator receives a fetched value through a column or output
 * parameter bound with VSQL_C_LOB_HANDLE (see vexa_bind_col), or is bound as an
 * input value the same way. A BLOB counts bytes, a CLOB characters; positions are
 * 1-based.
 * Values kept in the row are answered from the locator; the others ask the
 * server (length and read on the side the value was read on, write and truncate
 * on the primary). Results: 0, 1 (a warning record), 100 no data, -1 (a record on
 * the locator), -2 not a locator. -70036 for a locator that holds no value,
 * -70026 while an asynchronous execution runs on the connection.
 *
 * Length: -1 for NULL. Read: count units from start (0: as many as fit) into buf
 * as VSQL_C_NCHAR text (CLOB; always NUL-terminated) or VSQL_C_BINARY bytes
 * (BLOB); n_read the units, n_written the bytes (read3); a NULL value gives -1 in
 * both. A read that fills the buffer before the value ends gives 1 with warning
 * 70004, also when the buffer ends where a server piece ends: reading on from
 * start + n_read while the result is 1 gets the whole value. Write: len bytes of VSQL_C_NCHAR text or VSQL_C_BINARY data at start;
 * text cut inside a character is written up to its last whole character with
 * warning 70012. Truncate: the length afterwards into out_len. */
XQ_API int32_t vexa_lob_get_length(vhloblctr lob, slength* len);
XQ_API int32_t vexa_lob_get_length2(vhloblctr lob, int64_t* len);
XQ_API int32_t vexa_lob_read(vhloblctr lob, uint64_t start, int16_t ctype, slength count,
                             vpointer buf, slength buf_len, slength* n_read);
XQ_API int32_t vexa_lob_read2(vhloblctr lob, uint64_t start, int16_t ctype, slength count,
                              vpointer buf, slength buf_len, slength* n_read);
XQ_API int32_t vexa_lob_read3(vhloblctr lob, uint64_t start, int16_t ctype, slength count,
                              vpointer buf, slength buf_len, slength* n_read, slength* n_written);
XQ_API int32_t vexa_lob_write(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data,
                              uint64_t len, uint64_t* n_written);
XQ_API int32_t vexa_lob_write2(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data,
                               uint64_t len, uint64_t* n_written);
XQ_API int32_t vexa_lob_truncate(vhloblctr lob, uint64_t new_len, uint64_t* out_len);
XQ_API int32_t vexa_lob_truncate2(vhloblctr lob, uint64_t new_len, uint64_t* out_len);
/* Copies what src holds into dst (a locator that holds nothing empties dst);
 * nothing is sent. */
XQ_API int32_t vexa_lob_assign(vhloblctr src, vhloblctr dst);
/* *result 1 when both hold the same value by identity (values kept on the server
 * are not compared by content), else 0; result may be null. */
XQ_API int32_t vexa_lob_is_equal(vhloblctr a, vhloblctr b, int32_t* result);

/* BFILE handles. Construct: the names (NUL-terminated, null is empty) of a
 * handle not filled from a fetched value (-70036); at most 128 and 256 bytes in
 * the server's code page and no ":" (-70023). Get name: both names in the
 * application's code page, cut to the buffer length - 1 with warning 70004,
 * their full lengths to dir_len and file_len. Read: count bytes (0: as many as
 * fit) of a filled handle's file from start as VSQL_C_BINARY; 1 with warning
 * 70004 when the file goes on. */
XQ_API int32_t vexa_bfile_construct(vhbfile bfile, const uint8_t* dir, const uint8_t* file);
XQ_API int32_t vexa_bfile_get_name(vhbfile bfile, uint8_t* dir_buf, uint32_t dir_buf_len,
                                   uint32_t* dir_len, uint8_t* file_buf, uint32_t file_buf_len,
                                   uint32_t* file_len);
XQ_API int32_t vexa_bfile_read(vhbfile bfile, uint64_t start, int16_t ctype, slength count,
                               vpointer buf, slength buf_len, slength* n_read);

/* New names of a BFILE that is not busy (-70036): directory of at most 128 and
 * file of at most 256 bytes in the server's code page (-70023); a null name is
 * empty. */
XQ_API int32_t vexa_bfile_constructW(vhbfile bfile, const void* dir, int32_t dir_len,
                                     const void* file, int32_t file_len);
/* Both names; both buffers of at least 2 bytes are required (-70023). */
XQ_API int32_t vexa_bfile_get_nameW(vhbfile bfile, vpointer dir_buf, int32_t dir_buf_len,
                                    int32_t* dir_len, vpointer file_buf, int32_t file_buf_len,
                                    int32_t* file_len);

/* LOB reads and writes with character data in UTF-16 (the LOB work converts);
 * arguments and results as vexa_lob_read, vexa_lob_read2, vexa_lob_read3,
 * vexa_lob_write and vexa_lob_write2. */
XQ_API int32_t vexa_lob_readW(vhloblctr lob, uint64_t start, int16_t ctype, slength count,
                              vpointer buf, slength buf_len, slength* n_read);
XQ_API int32_t vexa_lob_readW2(vhloblctr lob, uint64_t start, int16_t ctype, slength count,
                               vpointer buf, slength buf_len, slength* n_read);
XQ_API int32_t vexa_lob_readW3(vhloblctr lob, uint64_t start, int16_t ctype, slength count,
                               vpointer buf, slength buf_len, slength* n_read, slength* n_written);
XQ_API int32_t vexa_lob_writeW(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data,
                               uint64_t len, uint64_t* n_written);
XQ_API int32_t vexa_lob_writeW2(vhloblctr lob, uint64_t start, int16_t ctype, vpointer data,
                                uint64_t len, uint64_t* n_written);

/* ==== descriptors ==== */

/* ---- descriptor fields and records, column descriptions ----
 * The narrow forms. The five calls on descriptor fields and records return a
 * 16-bit result. */

/* Descriptor field identifiers (vexa_desc_field_id), also the column attribute
 * ids of vexa_col_attr, which adds three of its own. */
#define VSQL_DESC_CONCISE_TYPE 2
#define VSQL_DESC_DISPLAY_SIZE 6
#define VSQL_DESC_UNSIGNED 8
#define VSQL_DESC_FIXED_PREC_SCALE 9
#define VSQL_DESC_UPDATABLE 10
#define VSQL_DESC_AUTO_UNIQUE_VALUE 11
#define VSQL_DESC_CASE_SENSITIVE 12
#define VSQL_DESC_SEARCHABLE 13
#define VSQL_DESC_TYPE_NAME 14
#define VSQL_DESC_TABLE_NAME 15
#define VSQL_DESC_SCHEMA_NAME 16
#define VSQL_DESC_CATALOG_NAME 17
#define VSQL_DESC_LABEL 18
#define VSQL_DESC_ARRAY_SIZE 20
#define VSQL_DESC_ARRAY_STATUS_PTR 21
#define VSQL_DESC_BASE_COLUMN_NAME 22
#define VSQL_DESC_BASE_TABLE_NAME 23
#define VSQL_DESC_BIND_OFFSET_PTR 24
#define VSQL_DESC_BIND_TYPE 25
#define VSQL_DESC_DATETIME_INTERVAL_PRECISION 26
#define VSQL_DESC_LITERAL_PREFIX 27
#define VSQL_DESC_LITERAL_SUFFIX 28
#define VSQL_DESC_LOCAL_TYPE_NAME 29
#define VSQL_DESC_NUM_PREC_RADIX 32
#define VSQL_DESC_PARAMETER_TYPE 33
#define VSQL_DESC_ROWS_PROCESSED_PTR 34
#define VSQL_DESC_ROWVER 35
#define VSQL_DESC_DATETIME_FORMAT 1000
#define VSQL_DESC_COUNT 1001
#define VSQL_DESC_TYPE 1002
#define VSQL_DESC_LENGTH 1003
#define VSQL_DESC_OCTET_LENGTH_PTR 1004
#define VSQL_DESC_PRECISION 1005
#define VSQL_DESC_SCALE 1006
#define VSQL_DESC_DATETIME_INTERVAL_CODE 1007
#define VSQL_DESC_NULLABLE 1008
#define VSQL_DESC_INDICATOR_PTR 1009
#define VSQL_DESC_DATA_PTR 1010
#define VSQL_DESC_NAME 1011
#define VSQL_DESC_UNNAMED 1012
#define VSQL_DESC_OCTET_LENGTH 1013
#define VSQL_DESC_ALLOC_TYPE 1099
#define VSQL_DESC_OBJ_DESCRIPTOR 10001
#define VSQL_DESC_CHARSET 10002
#define VSQL_DESC_BIND_PARAMETER_TYPE 10003
#define VSQL_DESC_IND_BIND_TYPE 10004
#define VSQL_DESC_OBJ_CLASSID 10005
#define VSQL_DESC_FENC 10006
#define VSQL_DESC_PARAM_AFFECT_ROWS_PTR 10007
#define VSQL_DESC_CHAR_FLAG 10008
#define VSQL_DESC_CHAR_SIZE 10009
#define VSQL_DESC_DATETIME_FORMAT2 10010
#define VSQL_DESC_PARAM_ROWS_IS_NULL_PTR 10011
#define VSQL_DESC_SERVER_TYPE 20000
#define VSQL_DESC_SERVER_PRECISION 20001
#define VSQL_DESC_SERVER_SCALE 20002
#define VSQL_DESC_OBJ_DESCRIPTOR2 30001
#define VSQL_COLUMN_LENGTH 3
#define VSQL_COLUMN_PRECISION 4
#define VSQL_COLUMN_SCALE 5

XQ_API int16_t vexa_set_desc_field(vhdesc desc, uint16_t rec, int16_t field, vpointer value,
                                   int32_t len);
XQ_API int16_t vexa_get_desc_field(vhdesc desc, uint16_t rec, int16_t field, vpointer value,
                                   int32_t buf_len, int32_t* len_out);
XQ_API int16_t vexa_get_desc_rec(vhdesc desc, uint16_t rec, char* name, int16_t buf_len,
                                 int16_t* name_len, int16_t* type, int16_t* subtype,
                                 slength* length, int16_t* precision, int16_t* scale,
                                 int16_t* nullable);
XQ_API int32_t vexa_desc_column(vhstmt stmt, int16_t col, char* name, int16_t buf_len,
                                int16_t* name_len, int16_t* sql_type, uint64_t* col_size,
                                int16_t* dec_digits, int16_t* nullable);
XQ_API int32_t vexa_col_attr(vhstmt stmt, uint16_t col, uint16_t field, vpointer buf,
                             int16_t buf_len, int16_t* len_out, slength* num);
/* Type, subtype, length, precision, scale and buffers of record rec of an
 * application descriptor or an IPD; record 0 of an application descriptor binds
 * the bookmark (type 12). 0, -1, -2. */
XQ_API int16_t vexa_set_desc_rec(vhdesc desc, uint16_t rec, int16_t type, int16_t subtype,
                                 slength length, int16_t precision, int16_t scale, vpointer data,
                                 slength* str_len, slength* ind);
/* Copies source into target (never an IRD): target's records, count, header
 * fields and bookmark binding become source's. 0, -1, -2. */
XQ_API int16_t vexa_copy_desc(vhdesc source, vhdesc target);

/* UTF-16 forms of the above. Set: fields 1000 (date-time format) and 1011 (name)
 * converted, -70050 when they cannot be. Get: fields 14 to 18, 22, 23, 27 to 29,
 * 1000 and 1011 (not 1000 for columns) and the names of records and columns. */
XQ_API int32_t vexa_set_desc_fieldW(vhdesc desc, uint16_t rec, int16_t field, vpointer value,
                                    int32_t len);
XQ_API int32_t vexa_get_desc_fieldW(vhdesc desc, uint16_t rec, int16_t field, vpointer value,
                                    int32_t buf_len, int32_t* len_out);
/* No warning of its own: the result is the narrow one. */
XQ_API int32_t vexa_get_desc_recW(vhdesc desc, uint16_t rec, vpointer name, int16_t buf_len,
                                  int16_t* name_len, int16_t* type, int16_t* subtype,
                                  slength* length, int16_t* precision, int16_t* scale,
                                  int16_t* nullable);
/* Warning 70004 and 1 when buf_len - 2 is below the name's UTF-16 length. */
XQ_API int32_t vexa_desc_columnW(vhstmt stmt, int16_t col, vpointer name, int16_t buf_len,
                                 int16_t* name_len, int16_t* sql_type, uint64_t* col_size,
                                 int16_t* dec_digits, int16_t* nullable);
XQ_API int32_t vexa_col_attrW(vhstmt stmt, uint16_t col, uint16_t field, vpointer buf,
                              int16_t buf_len, int16_t* len_out, slength* num);

/* ==== catalogue ==== */

/* ---- catalogue functions ----
 * Each checks its arguments, builds one SELECT over the server's system tables
 * or views and runs it on stmt; the result is an ordinary cursor. Names are a
 * text and a length (-3: NUL-terminated; a null text is a missing name), copied
 * at most 128 bytes. Results: 0, 1, -1, -2, 2 (asynchronous execution still
 * running: repeat the call; its arguments are then not looked at). */
XQ_API int32_t vexa_tables(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                           int16_t sch_len, uint8_t* tab, int16_t tab_len, uint8_t* types,
                           int16_t types_len);
XQ_API int32_t vexa_columns(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                            int16_t sch_len, uint8_t* tab, int16_t tab_len, uint8_t* col,
                            int16_t col_len);
/* DATA_TYPE and SQL_DATA_TYPE in this interface's type codes; -70030 below
 * message version 13. */
XQ_API int32_t vexa_columns2(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                             int16_t sch_len, uint8_t* tab, int16_t tab_len, uint8_t* col,
                             int16_t col_len);
/* unique 0: unique indexes only; reserved is not used. */
XQ_API int32_t vexa_statistics(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                               int16_t sch_len, uint8_t* tab, int16_t tab_len, uint16_t unique,
                               uint16_t reserved);
/* Identifier types of vexa_specialcolumns; both give the same columns. */
#define VSQL_BEST_ROWID 1
#define VSQL_ROWVER 2
/* id_type VSQL_BEST_ROWID or VSQL_ROWVER (another gives -70054); scope other than
 * 0 gives no rows; nullable 0 leaves out columns that allow NULL. The primary key,
 * else the unique keys; the statement keeps its cursor type. */
XQ_API int32_t vexa_specialcolumns(vhstmt stmt, uint16_t id_type, uint8_t* cat, int16_t cat_len,
                                   uint8_t* sch, int16_t sch_len, uint8_t* tab, int16_t tab_len,
                                   uint16_t scope, uint16_t nullable);
XQ_API int32_t vexa_specialcolumns2(vhstmt stmt, uint16_t id_type, uint8_t* cat, int16_t cat_len,
                                    uint8_t* sch, int16_t sch_len, uint8_t* tab, int16_t tab_len,
                                    uint16_t scope, uint16_t nullable);
XQ_API int32_t vexa_primarykeys(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                                int16_t sch_len, uint8_t* tab, int16_t tab_len);
/* At least one of the two tables; an empty name adds no condition. */
XQ_API int32_t vexa_foreignkeys(vhstmt stmt, uint8_t* pk_cat, int16_t pk_cat_len, uint8_t* pk_sch,
                                int16_t pk_sch_len, uint8_t* pk_tab, int16_t pk_tab_len,
                                uint8_t* fk_cat, int16_t fk_cat_len, uint8_t* fk_sch,
                                int16_t fk_sch_len, uint8_t* fk_tab, int16_t fk_tab_len);
XQ_API int32_t vexa_tableprivileges(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                                    int16_t sch_len, uint8_t* tab, int16_t tab_len);
XQ_API int32_t vexa_columnprivileges(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                                     int16_t sch_len, uint8_t* tab, int16_t tab_len, uint8_t* col,
                                     int16_t col_len);
XQ_API int32_t vexa_procedures(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                               int16_t sch_len, uint8_t* proc, int16_t proc_len);
XQ_API int32_t vexa_procedurecolumns(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                                     int16_t sch_len, uint8_t* proc, int16_t proc_len, uint8_t* col,
                                     int16_t col_len);
XQ_API int32_t vexa_procedurecolumns2(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                                      int16_t sch_len, uint8_t* proc, int16_t proc_len,
                                      uint8_t* col, int16_t col_len);

/* ==== objects ==== */

/* ---- object types and values ----
 * A descriptor describes a named composite type through the server (schema and
 * package may be null or empty; names at most 128 bytes, no control bytes: -70023);
 * *out is set to null once the arguments pass and to the handle on success.
 * Children of composite fields (attribute VSQL_ATTR_OBJ_DESC) live as long as their
 * top-level descriptor. Freeing a child gives -70075, a descriptor with bound
 * objects -70076. */
XQ_API int32_t vexa_desc_obj(vhcon con, char* schema, char* name, vhobjdesc* out);
XQ_API int32_t vexa_desc_obj2(vhcon con, char* schema, char* pkg, char* name, vhobjdesc* out);
XQ_API int32_t vexa_free_obj_desc(vhobjdesc objdesc);
#define VSQL_ATTR_OBJ_TYPE 1
#define VSQL_ATTR_OBJ_PREC 2
#define VSQL_ATTR_OBJ_SCALE 3
#define VSQL_ATTR_OBJ_DESC 4
#define VSQL_ATTR_OBJ_FIELD_COUNT 5
#define VSQL_ATTR_OBJ_NAME 6
#define VSQL_ATTR_OBJ_SCHAME 7
#define VSQL_ATTR_OBJ_KEY_TYPE 8
#define VSQL_ATTR_OBJ_CLNT_TYPE 9
/* An object handle holds one composite value. Values set are referenced, not
 * copied: the application keeps them valid until the value has been sent. Value
 * numbers start at 1; length -1 sets NULL. Index-by tables take their pairs
 * through vexa_set_indtab_node. vexa_get_obj_val gives a composite field's handle
 * through buf (length 8); a cut conversion gives 1 with warning 70004. */
XQ_API int32_t vexa_alloc_obj(vhcon con, vhobj* out);
XQ_API int32_t vexa_free_obj(vhobj obj);
XQ_API int32_t vexa_bind_obj_desc(vhobj obj, vhobjdesc objdesc);
XQ_API int32_t vexa_unbind_obj_desc(vhobj obj);
XQ_API int32_t vexa_set_obj_val(vhobj obj, uint32_t val_no, uint16_t ctype, vpointer data,
                                slength len);
XQ_API int32_t vexa_get_obj_val(vhobj obj, uint32_t val_no, uint16_t ctype, vpointer buf,
                                uint32_t buf_len, slength* len_out);
XQ_API int32_t vexa_set_indtab_node(vhobj obj, uint16_t key_ctype, vpointer key, slength key_len,
                                    uint16_t val_ctype, vpointer val, slength val_len);
#define VSQL_ATTR_OBJ_VAL_COUNT 1
XQ_API int32_t vexa_get_obj_attr(vhobj obj, uint32_t field_no, uint16_t id, vpointer buf,
                                 uint32_t buf_len, slength* len_out);

/* Attribute id of field field_no of an object descriptor: texts cut to buf_len - 1
 * bytes with result 1, the full length to len_out. 0, 1, -1, -2. */
XQ_API int32_t vexa_get_obj_desc_attr(vhobjdesc objdesc, uint32_t field_no, uint16_t id,
                                      vpointer buf, uint32_t buf_len, slength* len_out);
/* Ids 6 (object name) and 7 (schema) in UTF-16 when buf and buf_len are given;
 * the warning goes to the object descriptor. */
XQ_API int32_t vexa_get_obj_desc_attrW(vhobjdesc objdesc, uint32_t field_no, uint16_t id,
                                       vpointer buf, uint32_t buf_len, slength* len_out);

/* ==== diagnostics ==== */

/* Field identifiers of vexa_get_diag_field. Integer fields are written as signed
 * 32-bit values, except VSQL_DIAG_ROW_COUNT and VSQL_DIAG_ROW_NUMBER, which are
 * signed 64-bit; VSQL_DIAG_ROWID gives the 12 row-id bytes. */
#define VSQL_DIAG_NUMBER 1
#define VSQL_DIAG_DYNAMIC_FUNCTION_CODE 2
#define VSQL_DIAG_ROW_COUNT 3
#define VSQL_DIAG_PRINT_INFO 4
#define VSQL_DIAG_EXPLAIN 5
#define VSQL_DIAG_ROWID 6
#define VSQL_DIAG_EXECID 7
#define VSQL_DIAG_SERVER_STAT 8
#define VSQL_DIAG_COLUMN_NUMBER 101
#define VSQL_DIAG_MESSAGE_TEXT 102
#define VSQL_DIAG_ERROR_CODE 103
#define VSQL_DIAG_ROW_NUMBER 104

/* Record rec (from 1) of the handle's area: code to native (when given), text into
 * msg (cut to buf_len - 1 bytes, terminated) with the copied length in text_len.
 * 0 (also when cut), -1 for rec below 1, 100 above the count, -2 for a bad handle.
 * Nothing is cleared or added. */
XQ_API int32_t vexa_get_diag_rec(int16_t kind, vhandle handle, int16_t rec, int32_t* native,
                                 char* msg, int16_t buf_len, int16_t* text_len);
/* One field of the area (ids 1 to 8) or of record rec (101 to 104). Texts: the full
 * length goes to len_out, a text that does not fit is cut to buf_len - 1 bytes
 * with result 1; a negative buf_len gives -1. */
XQ_API int32_t vexa_get_diag_field(int16_t kind, vhandle handle, int16_t rec, int16_t field,
                                   vpointer value, slength buf_len, slength* len_out);

/* The text of the record as UTF-16; result that of vexa_get_diag_rec. */
XQ_API int32_t vexa_get_diag_recW(int16_t kind, vhandle handle, int16_t rec, int32_t* native,
                                  vpointer msg, int16_t buf_len, int16_t* text_len);
/* Fields PRINT_INFO and EXPLAIN (whole), SERVER_STAT and MESSAGE_TEXT (their first
 * 1023 bytes) as UTF-16; other fields as vexa_get_diag_field. */
XQ_API int32_t vexa_get_diag_fieldW(int16_t kind, vhandle handle, int16_t rec, int16_t field,
                                    vpointer value, slength buf_len, slength* len_out);

XQ_EXTERN_C_END

#endif
