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
