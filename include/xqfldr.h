/* The fast loader.
 *
 * A loader handle is the address of an instance that fldr_alloc makes; every call
 * that takes one checks it first and returns -2 (nothing recorded, nothing
 * changed) when it is null or not a live instance. Calls return 0 on success, 1
 * on success with information (a status below 2 is success), -1 on failure with
 * a diagnostic record read by fldr_get_diag, and 100 for no such record.
 *
 * The library builds its global state when it is loaded and tears it down when it
 * is unloaded; a program frees its instances before it unloads the library. One
 * instance is used by one thread at a time; different instances may be used from
 * different threads at once.
 *
 * The text functions below work on loader fields: a byte range given by a pointer
 * and a signed 32-bit length, not terminated; length -1 marks a field already
 * found NULL. They take no lock and allocate nothing (fldr_calc_date_fmt_len uses
 * the caller's heap). */
#ifndef XQFLDR_H
#define XQFLDR_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/mout.h"

XQ_EXTERN_C_BEGIN

typedef void* fldr_handle;

struct xqenv;
struct mem_heap;
struct dfm_node;
struct fldr_data_file;

/* Attribute numbers of fldr_set_attr and fldr_get_attr (fldr_attr_id). Numbers
 * missing here (7, 10, 11, 12, 18, 20, 21, 23, 33, 37, 44-46, 57) have no name: 11
 * and 37 are accepted and ignored, 12 and 57 are kept and read back, the rest are
 * not attributes. */
#define FLDR_ATTR_SERVER 1
#define FLDR_ATTR_USER 2
#define FLDR_ATTR_PASSWORD 3
#define FLDR_ATTR_PORT 4
#define FLDR_ATTR_TABLE 5
#define FLDR_ATTR_SET_IDENTITY 6
#define FLDR_ATTR_SORTED 8
#define FLDR_ATTR_INDEX_OPTION 9
#define FLDR_ATTR_ROWS_LOADED 13
#define FLDR_ATTR_ROWS_READ 14
#define FLDR_ATTR_SEND_NODE_NUMBER 15
#define FLDR_ATTR_ROWS_ERROR 16
#define FLDR_ATTR_BADFILE 17
#define FLDR_ATTR_CHARACTER_CODE 19
#define FLDR_ATTR_CONTROL 22
#define FLDR_ATTR_LOG 24
#define FLDR_ATTR_SKIP 25
#define FLDR_ATTR_LOAD 26
#define FLDR_ATTR_READ_ROWS 27
#define FLDR_ATTR_DIRECT 28
#define FLDR_ATTR_ROWS 29
#define FLDR_ATTR_ERRORS 30
#define FLDR_ATTR_MODE 31
#define FLDR_ATTR_SILENT 32
#define FLDR_ATTR_MPP_CLIENT 34
#define FLDR_ATTR_SSL_PATH 35
#define FLDR_ATTR_LOB_DIRECTORY 36
#define FLDR_ATTR_BUFFER_NODE_SIZE 38
#define FLDR_ATTR_NULL_MODE 39
#define FLDR_ATTR_LOCAL_CODE 40
#define FLDR_ATTR_SSL_PWD 41
#define FLDR_ATTR_TASK_THREAD_NUMBER 42
#define FLDR_ATTR_DATA 43
#define FLDR_ATTR_BLDR_NUM 47
#define FLDR_ATTR_BDTA_SIZE 48
#define FLDR_ATTR_COMPRESS_FLAG 49
#define FLDR_ATTR_BLOB_TYPE 50
#define FLDR_ATTR_OCI_DIRECTORY 51
#define FLDR_ATTR_ENABLE_CLASS_TYPE 52
#define FLDR_ATTR_CONFLICT_FLAG 53
#define FLDR_ATTR_LOB_FILE_NAME 54
#define FLDR_ATTR_CLIENT_LOB 55
#define FLDR_ATTR_FLUSH_FLAG 56
#define FLDR_ATTR_IGNORE_BATCH_ERRORS 58
#define FLDR_ATTR_NULL_STR 59
#define FLDR_ATTR_SINGLE_HLDR_HP 60
#define FLDR_ATTR_INET_TYPE 61
#define FLDR_ATTR_EP 62
#define FLDR_ATTR_SINGLE_FILE 63
#define FLDR_ATTR_LAN_MODE 64
#define FLDR_ATTR_UNREP_CHAR_MODE 65
#define FLDR_ATTR_PARALLEL 66
#define FLDR_ATTR_SQL 67
#define FLDR_ATTR_OSAUTH_TYPE 68
#define FLDR_ATTR_LOGIN_OPTIONS 69
#define FLDR_ATTR_LOG_SIZE 70
#define FLDR_ATTR_COMMIT_OPTION 71
#define FLDR_ATTR_APPEND_OPTION 72
#define FLDR_ATTR_COLNAME_HEADING 73
#define FLDR_ATTR_IGNORE_AIMLESS_DATA 74
#define FLDR_ATTR_LOB_AS_VARCHAR 75
#define FLDR_ATTR_LOB_AS_VARCHAR_SIZE 76
#define FLDR_ATTR_LOG_LEVEL 77
#define FLDR_ATTR_RECONN 78
#define FLDR_ATTR_RECONN_TIME 79
#define FLDR_ATTR_WIDTH 80
#define FLDR_ATTR_SEDF 81
#define FLDR_ATTR_SEDT 82
#define FLDR_ATTR_ESCAPE 83
#define FLDR_ATTR_SQLFILE 84
#define FLDR_ATTR_DB2_MODE 85
#define FLDR_ATTR_PRIORITY_ENCLOSE 86
#define FLDR_ATTR_EXPORT_MODE 87
#define FLDR_ATTR_BAD_FILE_MODE 88
#define FLDR_ATTR_PLOG 89
#define FLDR_ATTR_COMPATIBLE_MODE 90
#define FLDR_ATTR_OUT_FILE_ROWS 91
#define FLDR_ATTR_OUT_FILE_SIZE 92
#define FLDR_ATTR_FLOAT_FMT 93
#define FLDR_ATTR_NODATA_COL_FLAG 94

/* The loader's version text: the call interface's, which it is built with. */
XQ_API const char* fldr_lib_version(void);

/* ---- library start-up and tear-down ----
 * Run by the library's own start-up object; a program linking the loader's
 * archive calls them itself. fldr_comm_deinit ignores its argument. The _svr
 * pair is the same two steps. */
XQ_API void fldr_comm_init(void);
XQ_API void fldr_comm_deinit(void* unused);
XQ_API void fldr_init_for_svr(void);
XQ_API void fldr_deinit_for_svr(void* unused);

/* The loader's report texts (ids -10001 to -10055 but -10052), printf formats in
 * three languages; hashed by the library at start-up. */
XQ_API extern mout_row fldr_mout_array[54];

/* ---- attributes ----
 * Set between fldr_alloc and the start of a load. value carries the number itself
 * (flags, integers, pointers) or the address of the data (64-bit integers by
 * reference: SKIP, LOAD, ROWS; texts and paths with len bytes; lists of len
 * unsigned 16-bit entries: EP, WIDTH). Returns 0, or -1 with one record: -65013
 * not an attribute, -65015 read-only, -65014 out of range, -65010 any other
 * refused value, -65001 no memory; a refused value leaves the stored one. */
XQ_API int32_t fldr_set_attr(fldr_handle handle, int32_t id, void* value, int32_t len);
/* Reads an attribute into buf: numbers as 4 bytes (2 for 57 and INET_TYPE; 8 for
 * 12, 13, 14, 16, SKIP, LOAD, ROWS and LOGIN_OPTIONS), refused with -65016 when a
 * non-zero buf_len is smaller; texts with their terminator when shorter than
 * buf_len, else -65016; lists as count x 2 bytes when buf_len holds them, else
 * -65016. *out_len (may be null) receives the text or list length. -65017 for a
 * null buf; -65013 for a number that is not readable (PASSWORD, SSL_PWD,
 * DB2_MODE, 11, 37 and the numbers that are not attributes). */
XQ_API int32_t fldr_get_attr(fldr_handle handle, int32_t id, void* buf, int32_t buf_len,
                             int32_t* out_len);

/* ---- memory estimates ---- */

/* The bytes a load with the instance's current settings and table is estimated
 * to need; 0 for an invalid handle. */
XQ_API uint64_t fldr_estimate_mem(fldr_handle handle);
/* The process's resident size in kilobytes ("VmRSS:" of /proc/self/status); 0 when
 * it cannot be read. */
XQ_API int32_t fldr_get_system_mem_size(void);

/* ---- instances ---- */

/* A new instance with every default into *handle (creator kind 3): 0, or -1 when
 * no memory (nothing made). ldr_alloc takes the creator kind. */
XQ_API int32_t fldr_alloc(fldr_handle* handle);
XQ_API int32_t ldr_alloc(fldr_handle* handle, uint32_t creator_kind);
/* Ends the instance's load and resets it for a new initialisation: how 0 finishes
 * the load first, how 1 rolls the connection's transaction back; any other how,
 * or an instance not initialised, records -65009 and gives -1. */
XQ_API int32_t fldr_uninitialize(fldr_handle handle, int32_t how);
/* Destroys the instance in any state (an initialised one is uninitialised with a
 * rollback); 0, -2, or the failure of an extra instance of a multi-table load
 * (the instance then stays). */
XQ_API int32_t fldr_free(fldr_handle handle);
/* 1 when the instance or one of its extra instances ended a load with warnings or
 * rejected rows, else 0. */
XQ_API int32_t fldr_inst_get_warn_flag(fldr_handle handle);
/* The rows loaded by the instance's last load. */
XQ_API int64_t fldr_get_inst_send_rows(fldr_handle handle);

/* ---- diagnostics ----
 * The records describe the last call that cleared them. */

/* Record n (from 1): its code into *code, its text into text (cut to
 * text_len - 1 bytes and terminated when it does not fit; nothing for
 * text_len <= 0), its whole length into *full_len; 0. 100 when n is outside
 * 1..count. code and full_len may be null. */
XQ_API int32_t fldr_get_diag(fldr_handle handle, int32_t n, int32_t* code, char* text,
                             int32_t text_len, int32_t* full_len);
/* Appends a record with the code and text (row and column 0); 0. */
XQ_API int32_t fldr_jni_add_diag(fldr_handle handle, int32_t code, const char* text);
/* Computes once the conversion mode of printed errors (1: GB18030 or GBK text
 * shown on a UTF-8 side, 2: the reverse, 0: none) into *mode when it is 0; 0. */
XQ_API int32_t fldr_print_err_convert(fldr_handle handle, uint16_t* mode);

/* ---- text functions ---- */

/* 1 when the field is NULL under NULL_MODE, NULL_STR (null_str_len 0: not set)
 * and COMPATIBLE_MODE, else 0. */
XQ_API int32_t fldr_is_nullvalue(int32_t null_mode, const char* field, int32_t len,
                                 const char* null_str, uint32_t null_str_len,
                                 int32_t compatible_mode);
/* Blank (0x20 only) trims in place: both ends, the start, the end. */
XQ_API void fldr_trim_str(char** start, uint32_t* len);
XQ_API void fldr_ltrim_str(char** start, uint32_t* len);
XQ_API void fldr_rtrim_str(char** start, uint32_t* len);
/* The first whole occurrence of the pattern (pat_len >= 1) in buf[0..len), or null. */
XQ_API char* fldr_strstr(const char* buf, int32_t len, const char* pat, uint32_t pat_len);
/* The first row terminator of the data file in buf[0..len), or null. */
XQ_API char* fldr_find_row(const char* buf, int32_t len, const struct fldr_data_file* file);
/* 1 when the text is decimal digits after its trailing blanks, which are cut. */
XQ_API int32_t fldr_str_is_integer(char* text);
/* The byte translated through the instance's SEDF / SEDT lists. */
XQ_API uint8_t fldr_get_replace_char(fldr_handle handle, uint8_t byte);
/* Copies the input into out with each '0xHH' replaced by its byte; out holds
 * len + 1 bytes and is always terminated; *out_len (may be null) receives the
 * length. 0, -6147 for '0x' and a single character at the end, or the decoder's
 * code for bad digits (out then holds what came before). */
XQ_API int32_t fldr_convert_hex_if_necessary(const char* in, int32_t len, char* out,
                                             int32_t* out_len);
/* Nonzero when the path is a valid local loader path: storage-server ('+') and
 * distributed ("$/") paths are refused, others must be 1..256 characters without
 * ';' and pass the character and device rules for the mode flag. */
XQ_API int32_t fldr_is_valid_pathname(const char* path, int32_t flag);
/* The display width of one date-format element with its separators, or -1. */
XQ_API int32_t fldr_get_fmt_node_len(const struct dfm_node* node);
/* The display width of a date format into *width: 0, the parser's negative code,
 * or -65028 for an element of variable width (*width untouched on failure). */
XQ_API int32_t fldr_calc_date_fmt_len(struct xqenv* env, struct mem_heap* heap, const char* fmt,
                                      int32_t* width);

XQ_EXTERN_C_END

#endif
