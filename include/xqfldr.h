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
struct rt_memobj;
struct nstr;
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

/* ---- argument records ----
 * One record per source of a run's options (defaults, a control file's OPTIONS,
 * a program's own arguments). A field a source does not give holds its not-given
 * mark: -1 for numbers, an empty text, a null address, 0 for BLOB_TYPE, the list
 * counts and the separator lengths. Texts are zero-terminated in fields of 128 or
 * 256 bytes plus the terminator. The texts behind sql, sedf, sedt and escape are
 * not the record's: it must not outlive them. A program fills a record field by
 * field, starting from fldr_init_ctrl_args for the options it wants to win. */

#define FLDR_ARGS_NAME 129
#define FLDR_ARGS_PATH 257
#define FLDR_ARGS_EP_MAX 1024
#define FLDR_ARGS_WIDTH_MAX 2049

typedef struct fldr_args_file {
    char name[FLDR_ARGS_PATH];
    struct fldr_args_file* prev;
    struct fldr_args_file* next;
} fldr_args_file;

typedef struct fldr_args {
    char schema[FLDR_ARGS_NAME];
    char table[FLDR_ARGS_NAME];
    char control[FLDR_ARGS_PATH];
    char ini_path[FLDR_ARGS_PATH];
    char log[FLDR_ARGS_PATH];
    char badfile[FLDR_ARGS_PATH];
    int64_t skip;
    int64_t load;
    int64_t rows;
    int32_t direct;
    int32_t set_identity;
    int32_t sorted;
    int32_t index_option;
    int32_t errors;
    int32_t character_code;
    int32_t silent;
    int32_t mode;
    int32_t mpp_client;
    int32_t single_file;
    char lob_directory[FLDR_ARGS_PATH];
    char lob_file_name[FLDR_ARGS_NAME];
    int32_t client_lob;
    int32_t buffer_node_size; /* MiB */
    int32_t log_size; /* MiB */
    int32_t read_rows;
    int32_t null_mode;
    char null_str[FLDR_ARGS_NAME];
    int32_t send_node_number;
    int32_t task_thread_number;
    int32_t local_code;
    int32_t bldr_num;
    int16_t blob_type;
    int32_t bdta_size;
    int32_t unrep_char_mode;
    int32_t compress_flag;
    char oci_directory[FLDR_ARGS_PATH];
    char data[FLDR_ARGS_PATH];
    int32_t enable_class_type;
    int32_t conflict_flag; /* 0, 1 or 2 as given */
    int32_t flush_flag;
    int32_t ignore_batch_errors;
    int32_t lan_mode;
    char first_data_file[FLDR_ARGS_PATH];
    int32_t data_file_kind; /* 0 a plain list, 1 LIST, 2 DIRECTORY */
    int32_t data_file_count;
    fldr_args_file* data_files_first;
    fldr_args_file* data_files_last;
    char field_sep[FLDR_ARGS_PATH];
    char field_sep_hex[FLDR_ARGS_PATH];
    int16_t field_sep_len;
    int32_t field_sep_is_hex;
    int32_t no_field_sep;
    char row_sep[FLDR_ARGS_PATH];
    int16_t row_sep_len;
    char row_sep_hex[FLDR_ARGS_PATH];
    int32_t single_hldr_hp;
    uint16_t ep[FLDR_ARGS_EP_MAX];
    uint16_t n_ep;
    int32_t parallel;
    char sqlfile[FLDR_ARGS_PATH];
    const char* sql;
    int32_t commit_option;
    int32_t append_option;
    int32_t colname_heading;
    int32_t ignore_aimless_data;
    int32_t lob_as_varchar;
    int32_t lob_as_varchar_size;
    int32_t log_level;
    int32_t reconn;
    int32_t reconn_time;
    uint16_t n_width;
    uint16_t width[FLDR_ARGS_WIDTH_MAX];
    const char* sedf;
    const char* sedt;
    const char* escape;
    int32_t priority_enclose;
    int32_t export_mode;
    int32_t bad_file_mode;
    char plog[FLDR_ARGS_PATH];
    int32_t compatible_mode;
    int32_t out_file_rows;
    int32_t out_file_size;
    char float_fmt[FLDR_ARGS_NAME];
    int32_t nodata_col_flag;
} fldr_args;

/* The defaults (the log, bad and PLOG files in the process's log directory,
 * created when missing); schema, table, the control and ini paths, LOCAL_CODE,
 * IGNORE_BATCH_ERRORS, the first data file, the separators and the EP and WIDTH
 * entries are left as they are. Returns the length of the PLOG path. */
XQ_API int32_t fldr_init_args(fldr_args* args);
/* The not-given marks; returns args. */
XQ_API fldr_args* fldr_init_ctrl_args(fldr_args* args);
/* Copies every option src gives over dst (not the control and ini paths nor the
 * data files); a null src does nothing; 0. */
XQ_API int32_t fldr_cover_args(const fldr_args* src, fldr_args* dst);
/* The same for the options a caller's record adds to an attached one: neither
 * schema, table, LOCAL_CODE, the separators, the data files nor the options after
 * PRIORITY_ENCLOSE. */
XQ_API void fldr_cp_ctl_args(const fldr_args* src, fldr_args* dst);
/* The instance's current option values into dst (addresses of its SQL, SEDF, SEDT
 * and escape texts, which live as long as the instance keeps them). */
XQ_API void fldr_cp_args_from_inst(fldr_handle handle, fldr_args* dst);
/* Applies every option of the record through fldr_set_attr in a fixed order (MODE
 * before the options it governs); 0, or -1 at the first refusal, whose attribute
 * number becomes the argument-type error; the options before it stay applied. */
XQ_API int32_t fldr_set_args_info(const fldr_args* args, fldr_handle handle);
/* Attach the base record of a run, or the record whose given options win (no
 * copy: the caller keeps it alive while the instance uses it). */
XQ_API void fldr_set_ini_args(fldr_handle handle, fldr_args* args);
XQ_API void fldr_set_normal_args(fldr_handle handle, fldr_args* args);
/* Attaches args as the winning record, or adds its given options to the one
 * already attached (fldr_cp_ctl_args). */
XQ_API void fldr_set_gbl_args(fldr_handle handle, fldr_args* args);
/* Gives args the not-given marks, then the instance's values when its run kind is
 * 5 or it has no winning record attached; 0. */
XQ_API int32_t fldr_exec_ctl_init(fldr_handle handle, fldr_args* args);
XQ_API void fldr_set_arg_type_err(fldr_handle handle, int32_t number);
/* The attribute number of the refused option, or 5 (no table), 43 (no data file),
 * 27 and 29 (too many rows between commits); -1 when none. */
XQ_API int32_t fldr_get_arg_err_code(fldr_handle handle);
/* With RECONN above 0 and COMMIT_OPTION 0 at most 500,000 rows may wait for a
 * commit: -1 with error 29 (ROWS, DIRECT 0) or 27 (READ_ROWS, DIRECT 1), else 0. */
XQ_API int32_t fldr_check_args_info(fldr_handle handle);

/* ---- interval-partition pages ----
 * The sub-table descriptors of an interval-partitioned table by partition number
 * (0 to 65,599), in pages of 100 made on first use from the instance's memory.
 * No lock of their own: the data path serialises the users of one table. */
struct fldr_interval_pages;
struct fldr_sub_table;

/* Marks the number's slot present (its page made when missing) and hands out its
 * descriptor in *desc: 0, -65001 when no page could be had (reported), -65051 for
 * a number of 65,600 or more. */
XQ_API int32_t fldr_add_interval_info(fldr_handle handle, struct fldr_interval_pages* pages,
                                      uint32_t part_no, struct fldr_sub_table** desc);
/* Marks the slot absent (its contents stay); numbers past the table are ignored. 0. */
XQ_API int32_t fldr_reset_interval_info(fldr_handle handle, struct fldr_interval_pages* pages,
                                        uint32_t part_no);
/* The descriptor of a present slot, else null. */
XQ_API struct fldr_sub_table* fldr_get_interval_info(const struct fldr_interval_pages* pages,
                                                     uint32_t part_no);

/* ---- LOB piece header ----
 * 10 bytes, little-endian: type at 0, column at 1, start row at 3, row count at
 * 5, LOB-over flag at 9. Setters keep the low bits of the value. */
#define FLDR_LOB_MSG_LEN 10
XQ_API void fldr_lob_msg_set_type(uint8_t* msg, uint32_t value);
XQ_API uint8_t fldr_lob_msg_get_type(const uint8_t* msg);
XQ_API void fldr_lob_msg_set_col_nth(uint8_t* msg, uint32_t value);
XQ_API uint16_t fldr_lob_msg_get_col_nth(const uint8_t* msg);
XQ_API void fldr_lob_msg_set_start_row(uint8_t* msg, uint32_t value);
XQ_API uint16_t fldr_lob_msg_get_row_nth(const uint8_t* msg);
XQ_API void fldr_lob_msg_set_nrows(uint8_t* msg, uint32_t value);
XQ_API uint32_t fldr_lob_msg_get_nrows(const uint8_t* msg);
XQ_API void fldr_lob_msg_set_lob_over(uint8_t* msg, uint32_t value);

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
/* Record n (from 1): the row and the table column it names, both from 0 (the
 * row within its bound-row task: a call of fldr_sendrows_nth_batch without a
 * held task puts all its rows into one task, its row 0 first); 0 for a record
 * that names none. 0, 100 when n is outside 1..count. row and col may be null. */
XQ_API int32_t fldr_get_diag_pos(fldr_handle handle, int32_t n, int32_t* row, int16_t* col);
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

/* ---- load descriptions ----
 *
 * A load is a small tree of records taken from the run's arena heap and released
 * with it: one fldr_load per INTO TABLE clause, its data files, its bad file, its
 * separators, its WHEN expression and its columns. The constructors below take
 * every piece from the heap given; on exhaustion the heap leaves through its
 * recovery point (-503) or, without one, the constructor returns null. Nothing
 * here frees anything. Separator lengths count bytes; the NUL is only a help. */

#define FLDR_PATH_FIELD 260
#define FLDR_SEP_FIELD 257
#define FLDR_NAME_FIELD 129
/* Longest path a control text may give. */
#define FLDR_PATH_MAX 256

typedef struct fldr_sep_info {
    char fld_term[FLDR_SEP_FIELD];
    char fld_term_hex[FLDR_SEP_FIELD];
    uint16_t fld_term_len;
    uint8_t fld_term_given; /* 1 when the FIELDS clause gave a terminator */
    int32_t fld_term_is_hex;
    char enclose[FLDR_SEP_FIELD];
    char enclose_hex[FLDR_SEP_FIELD];
    uint16_t enclose_len;
    int32_t enclose_is_hex;
    char escape[FLDR_SEP_FIELD];
    char escape_hex[FLDR_SEP_FIELD];
    uint16_t escape_len;
    int32_t escape_is_hex;
} fldr_sep_info;

typedef struct fldr_file {
    char path[FLDR_PATH_FIELD];
    int32_t fd; /* -1 when closed */
    int64_t size;
    int64_t offset;
} fldr_file;

typedef struct fldr_data_file {
    fldr_file file;
    int32_t row_term_given;
    char row_term[FLDR_SEP_FIELD];
    uint16_t row_term_len;
    char row_term_hex[FLDR_SEP_FIELD]; /* non-empty when written as X text */
    int32_t prefix_given; /* STARTING BY */
    char prefix[FLDR_SEP_FIELD];
    uint16_t prefix_len;
    char prefix_hex[FLDR_SEP_FIELD];
    int32_t read_word; /* the data path's own */
    struct fldr_data_file* prev;
    struct fldr_data_file* next;
} fldr_data_file;

/* Function kinds of a column (fldr_col.fun_kind). */
#define FLDR_FUN_NONE 0xFFFF
#define FLDR_FUN_TRIM 1
#define FLDR_FUN_REPLACE 2
#define FLDR_FUN_SYSDATE 3
#define FLDR_FUN_SEQ 4
#define FLDR_FUN_DEFAULT 5
#define FLDR_FUN_SUBSTR 6
#define FLDR_FUN_SUBSTRB 7
#define FLDR_FUN_CALL 8
#define FLDR_FUN_RTRIM 9
#define FLDR_FUN_LTRIM 10

/* Column types (the server's codes) and position kinds. */
#define FLDR_COL_TYPE_NONE 0xFFFF
#define FLDR_COL_TYPE_CHAR 0
#define FLDR_COL_TYPE_FLOAT 10
#define FLDR_COL_TYPE_DATE 14
#define FLDR_POS_NONE 0
#define FLDR_POS_START 1
#define FLDR_POS_RANGE 2
#define FLDR_POS_AFTER 3

/* Arguments of a column function, as the grammar stores them. */
typedef struct fldr_col_fun_args {
    int16_t src_col; /* -1 unresolved */
    char col_name[FLDR_NAME_FIELD];
    char search[FLDR_NAME_FIELD];
    char replace[FLDR_NAME_FIELD];
    char fmt[FLDR_NAME_FIELD];
    char sch_name[FLDR_NAME_FIELD];
    char seq_name[FLDR_NAME_FIELD];
    int32_t sub_start;
    int32_t sub_len;
    char fun_name[FLDR_NAME_FIELD];
    uint32_t n_args;
    void* args;
} fldr_col_fun_args;

typedef struct fldr_col {
    char name[FLDR_NAME_FIELD];
    int32_t null_flag;
    char date_fmt[50];
    char float_fmt[80];
    fldr_sep_info* sep;
    char* constant;
    uint32_t constant_len;
    char* exp_text;
    uint16_t fun_kind;
    int32_t filler;
    uint32_t word;
    uint16_t pos_kind;
    int64_t pos_start; /* -1 when not given */
    int64_t pos_end;
    uint16_t type;
    int32_t len;
    void* exp;
    fldr_col_fun_args fun;
    struct fldr_col* prev;
    struct fldr_col* next;
    void* tab_col; /* the table column the data path mapped it to, or null */
    uint8_t exp_skip; /* export: 1 when neither selected nor written */
} fldr_col;

typedef struct fldr_load {
    uint32_t n_files;
    fldr_data_file* first_file;
    fldr_data_file* last_file;
    uint32_t n_written;
    fldr_data_file* first_written;
    fldr_data_file* last_written;
    int32_t list_flag;
    int32_t dir_flag;
    char sch_name[FLDR_NAME_FIELD];
    char tab_name[FLDR_NAME_FIELD];
    void* tab_info;
    fldr_file bad_file;
    char method; /* 'N' none, 'A' APPEND, 'R' REPLACE, 'I' INSERT */
    fldr_sep_info* sep;
    uint8_t cont; /* 1 for a further INTO TABLE of one LOAD clause */
    void* when;
    int32_t trailing_nullcols;
    char row_quote[256];
    uint16_t row_quote_len;
    int32_t row_quote_is_hex;
    uint32_t n_cols;
    fldr_col* first_col;
    fldr_col* last_col;
    struct fldr_load* next; /* the next load of the parse */
} fldr_load;

/* Empties the field-terminator and enclosure slots; the escape slot and the given
 * flag stay. Returns sep. */
XQ_API fldr_sep_info* fldr_init_seperator_info(fldr_sep_info* sep);
/* A load with the defaults: field terminator "|", escape "\", no enclosure, row
 * quote '"', method 'N', bad file without a path. Returns 0, or -503 when the heap
 * has no room for the separators (when it has no recovery point). */
XQ_API int32_t fldr_init_ctl(struct xqenv* env, struct mem_heap* heap, fldr_load* load);
/* A closed file record with the path (null or empty gives an empty path). */
XQ_API void fldr_init_file(fldr_file* file, const char* path);
/* Copy path into the file record or into buf (FLDR_PATH_FIELD bytes); a null or
 * empty path gives an empty text, a longer one is cut at FLDR_PATH_MAX bytes. */
XQ_API void fldr_path_copy(fldr_file* file, const char* path);
XQ_API void fldr_path_copy_file(char* buf, const char* path);
/* fldr_init_file, then rows end with one line feed and there is no prefix. */
XQ_API void fldr_init_data_file(fldr_data_file* file, const char* path);
/* An empty column with its own empty separators. 0 or -503 as fldr_init_ctl. */
XQ_API int32_t fldr_init_col(struct xqenv* env, struct mem_heap* heap, fldr_col* col);
/* The character of a CHR code as big-endian bytes without leading zero bytes,
 * then a NUL. REQUIRES: out has 5 bytes. Returns 0. */
XQ_API int32_t fldr_chr(uint32_t code, char* out);
/* A string value of len bytes of text (0 or -503). */
XQ_API int32_t fldr_dop_from_str(struct xqenv* env, struct rt_memobj* mem, const char* text,
                                 uint16_t len, struct nstr* value);

/* ---- WHEN expressions ----
 * Records of the parse heap, zero-filled. The root of a load is null, a
 * comparison or an AND record; an AND record holds comparisons only, in written
 * order. A literal points at the caller's text. */

#define FLDR_BEXP_CMP 0
#define FLDR_BEXP_AND 1
#define FLDR_EXP_COLNAME 0
#define FLDR_EXP_POSITION 1
#define FLDR_OP_EQ 0
#define FLDR_OP_NE 1
#define FLDR_LT_TEXT 2
#define FLDR_LT_HEX 3
#define FLDR_LT_BLANKS 4

typedef struct fldr_exp {
    uint8_t kind;
    const char* name;
    int64_t start;
    int64_t end;
} fldr_exp;

typedef struct fldr_exp_lt {
    uint8_t type;
    uint16_t len;
    const char* text;
} fldr_exp_lt;

typedef struct fldr_bexp {
    uint8_t kind;
    fldr_exp* operand;
    uint8_t op;
    fldr_exp_lt* literal;
    uint32_t count;
    struct fldr_bexp* first;
    struct fldr_bexp* last;
    struct fldr_bexp* prev;
    struct fldr_bexp* next;
} fldr_bexp;

/* A comparison; null when the heap is exhausted without a recovery point. */
XQ_API fldr_bexp* fldr_bexp_ops_exp_create(struct xqenv* env, struct mem_heap* heap,
                                           fldr_exp* operand, uint8_t op, fldr_exp_lt* literal);
/* left AND right: right is appended to left when left is an AND record (left is
 * returned), else a new AND record holds left then right. */
XQ_API fldr_bexp* fldr_bexp_and_create(struct xqenv* env, struct mem_heap* heap, fldr_bexp* left,
                                       fldr_bexp* right);
XQ_API fldr_exp* fldr_exp_colname_create(struct xqenv* env, struct mem_heap* heap,
                                         const char* name);
XQ_API fldr_exp* fldr_exp_postion_create(struct xqenv* env, struct mem_heap* heap,
                                         const int64_t* start, const int64_t* end);
/* Types 2 and 3 point at text with its length; type 4 has none; any other type
 * leaves both zero. The caller refuses texts over 65,535 bytes first. */
XQ_API fldr_exp_lt* fldr_exp_lt_create(struct xqenv* env, struct mem_heap* heap, uint8_t type,
                                       const char* text);

/* ---- control-file scanner ----
 * One scanner per parse, on the parse context of that parse (the loader's own
 * record); token values are left in the context, never in the value slot. */

struct fldr_parse_ctx;

/* The next token code; 0 at end of input and after every lexical error (the error
 * is in the context). */
XQ_API int32_t fldrlex(void* lval, void* scanner);
/* Prepares a scan of the NUL-terminated text on the context (its env and heap set
 * by the caller). 0, -2317 for a text too long, or -503. */
XQ_API int32_t flex_scanner_init(const char* text, struct fldr_parse_ctx* ctx, void** scanner);
XQ_API void flex_scanner_deinit(struct fldr_parse_ctx* ctx, void* scanner);
/* Line and text of the current token; 0 and null with no scanner. The column is
 * always 0. */
XQ_API void flex_get_pos(struct fldr_parse_ctx* ctx, int32_t* line, int32_t* column,
                         const char** text);
/* Token code of a keyword (any case), or -1. */
XQ_API int32_t flex_lookup_keyword(const char* text);
/* Keyword text of a token code, or null. */
XQ_API const char* flex_lookup_keyword_2(int32_t code);
XQ_API void flex_init(void);
/* Empties the literal buffer; appends len bytes to it, keeping a NUL after them. */
XQ_API void fldr_startlit(struct fldr_parse_ctx* ctx);
XQ_API void fldr_addlit(const char* bytes, int32_t len, struct fldr_parse_ctx* ctx);
/* The value of a collected string literal, a heap copy; *ok 1, or 0 when a
 * backslash ends the text. */
XQ_API char* flex_scanstr(const char* text, int32_t* ok, struct fldr_parse_ctx* ctx);
/* The token of a digit run (261, 258, or 0 with -6102 recorded). */
XQ_API int32_t flex_ret_integer(const char* digits, int32_t len, struct fldr_parse_ctx* ctx);

/* ---- option-value names of control texts ----
 * Names compare without regard to case; an unlisted name gives 0 (BLOB_TYPE:
 * 65,535). The text forms write the name with its NUL into out (an empty text for
 * an unlisted code) and return out. REQUIRES: out has 16 bytes. */
XQ_API int32_t fpar_get_charactor_code(const char* name);
XQ_API char* fpar_get_charactor(int32_t code, char* out, int32_t unused);
XQ_API int32_t fpar_get_local_code(const char* name);
XQ_API char* fpar_get_local_code_str(int32_t code, char* out, int32_t unused);
XQ_API int32_t fpar_get_mode_code(const char* name);
XQ_API uint16_t fpar_get_blob_type(const char* name);
/* 1 when every one of the len bytes is below 0x80, else 0. */
XQ_API int32_t fpar_delimiter_is_single_byte(const char* bytes, int32_t len);

/* ---- control-text parse ----
 * fpar_main parses a control text (OPTIONS into args, LOAD ... INTO TABLE into the
 * load list); fpar_main_ex parses one column's function text into col. Records,
 * values and the result and error records come from heap; the heap's recovery
 * point is set for the parse. Returns 0, -2007 (error record: line, token text,
 * message, and the scanner's code for a lexical error), -2317 for a text too long
 * or -503 when memory runs out. */

typedef struct fpar_load_node {
    fldr_load* load;
    struct fpar_load_node* prev;
    struct fpar_load_node* next;
} fpar_load_node;

typedef struct fpar_result {
    int32_t line_comment; /* 1 when the text held a "--" comment */
    const char* text;
    fldr_args* args;
    uint32_t n_loads;
    fpar_load_node* first;
    fpar_load_node* last;
} fpar_result;

typedef struct fpar_err {
    int32_t line;
    int32_t column;
    char msg[1024];
    char* text;
    int32_t code;
} fpar_err;

#define FPAR_E_SYNTAX (-2007)

XQ_API int32_t fpar_main(struct xqenv* env, const char* text, fpar_result** result, fpar_err** err,
                         fldr_args* args, struct mem_heap* heap);
XQ_API int32_t fpar_main_ex(struct xqenv* env, const char* text, fpar_result** result,
                            fpar_err** err, fldr_col* col, struct mem_heap* heap);
/* The grammar over one scanner: 0 accepted, 1 syntax error, 2 nesting too deep,
 * -1 a value refused. */
XQ_API int32_t fldrparse(void* scanner, struct fldr_parse_ctx* ctx);
/* Records the current line, token text and msg in the error record; returns -1. */
XQ_API int32_t fldrerror(void* scanner, struct fldr_parse_ctx* ctx, const char* msg);
/* Fills args with the run defaults and, from the first load of the text, its first
 * data file, row terminator and field terminator. The result and error records are
 * released before the return: only the code and args are the caller's. */
XQ_API int32_t fldr_par_main(struct xqenv* env, const char* text, fpar_result** result,
                             fpar_err** err, fldr_args* args);

/* ---- initialise, bound rows, finish ----
 * Calling order: fldr_alloc, attributes, fldr_initialize, any number of binds and
 * sends, fldr_finish, then fldr_uninitialize or fldr_free. */

/* Connects (con: a caller's logged-in connection, left open by the loader; else a
 * login with the texts or the SERVER, USER and PASSWORD attributes), reads the
 * table (table text or the TABLE attribute: schema.table, quoted names keep their
 * case), its row count, sites, indexes and LOB columns, and makes sure the bad and
 * log files exist. In MODE 2 and 3 only stores the texts. 0 or 1; -1 with a record
 * (-65017 missing texts, -65008 already initialised, -65010 texts too long or not a
 * table name, -65045 an unreadable borrowed connection); or a step's own negative
 * code after it recorded and printed it. A failure leaves the instance not
 * initialised with its memory released and its own connection closed. */
XQ_API int32_t fldr_initialize(fldr_handle handle, int32_t run_kind, void* con, const char* server,
                               const char* user, const char* password, const char* table);
/* Ends a bound-row load: stops the workers, frees the bindings. The instance's
 * status (0, or -1 when the load failed), 0 when already finished, -1 with -65009
 * when not initialised. A load's records (its refused rows, a send's failure) stay
 * for fldr_get_diag once the workers stopped; without running workers the records
 * are cleared at entry. */
XQ_API int32_t fldr_finish(fldr_handle handle);

/* Loader C types of a binding: 1 binary, 2 character, 3/4/5 8/16/32-bit integers,
 * 6 64-bit integer, 7 float, 8 double. */
#define FLDR_C_BINARY 1
#define FLDR_C_CHAR 2
#define FLDR_C_TINYINT 3
#define FLDR_C_SMALLINT 4
#define FLDR_C_INT 5
#define FLDR_C_BIGINT 6
#define FLDR_C_FLOAT 7
#define FLDR_C_DOUBLE 8

/* Binds table column col (1..the table's column count, at most 2,048) of set set_no
 * (0..63): row r's value at data + r x elem_len (or value_ptrs[r] for C types 1 and
 * 2), its indicator ind[r] (-1 NULL, -3 zero-terminated, else the length); fmt
 * (under 50 bytes, or null) is the value format. The arrays stay the caller's and
 * must stay valid until their rows are sent. -2 for a bad handle or set; -1 with
 * -65009 (not initialised), -65010 (bad column or format) or -65001. */
XQ_API int32_t fldr_bind_nth(fldr_handle handle, int32_t col, int32_t c_type, const char* fmt,
                             void** value_ptrs, void* data, int32_t elem_len, int32_t total_len,
                             int32_t* ind, int32_t set_no);
/* fldr_bind_nth into set 0 without value pointers. */
XQ_API int32_t fldr_bind(fldr_handle handle, int32_t col, int32_t c_type, const char* fmt,
                         void* data, int32_t elem_len, int32_t* ind);
/* Sends rows 0..rows-1 of the set's arrays and waits until they are shipped. 0;
 * -1 (a negative count: nothing recorded; -65009, -65012 unbound set, -65044 error
 * limit; or the load failed); -2. Once the status is -1 every send returns -1. */
XQ_API int32_t fldr_sendrows_nth(fldr_handle handle, int32_t rows, int32_t set_no,
                                 int64_t batch_id);
XQ_API int32_t fldr_sendrows(fldr_handle handle, int32_t rows);
/* Adds the rows to the task the caller holds in *task (null at first), in tasks of
 * at most 5,000 rows; *accepted receives the rows the conversion took. The caller
 * hands its last task over with fldr_sendrows_nth_2_over before fldr_finish. */
XQ_API int32_t fldr_sendrows_nth_batch(fldr_handle handle, int32_t rows, int32_t set_no,
                                       int64_t batch_id, void** task, int32_t* accepted);
XQ_API int32_t fldr_sendrows_nth_2_over(fldr_handle handle, int64_t batch_id, void* task);
/* Checks only: *rows receives 0. -1 with -65009 or -65010 (null rows). */
XQ_API int32_t fldr_batch(fldr_handle handle, int64_t* rows);
/* Checks only: 0 on an initialised instance, else -1 with -65009. */
XQ_API int32_t fldr_control(fldr_handle handle, int32_t op, int32_t value, void* arg);
/* Always refuses (-1, nothing recorded): formats come with fldr_bind_nth. */
XQ_API int32_t fldr_col_fmt(fldr_handle handle, int32_t col, const char* fmt);

/* ---- LOB put ----
 * Sends the data of BLOB or CLOB column col (0-based) piece by piece on the main
 * connection after its rows were loaded; pieces are gathered up to 16,384 bytes.
 * kind 2 marks character data (converted from CHARACTER_CODE for the server).
 * locator is the call interface's LOB data header of the value (21 or 29 bytes),
 * updated by each send. 0; -2; -1 with a record: -65009, -65052 (cluster sites),
 * -65030 (not a LOB column, or another LOB column's pieces are under way), -65001,
 * -65004, or the server's record. */
XQ_API int32_t fldr_put_lob(fldr_handle handle, int16_t col, int32_t kind, const void* data,
                            uint32_t len, int32_t last, void* locator);

/* ---- row provider ----
 * Buffers of one batch of rows, one per table column, bound to an initialised
 * instance; setters store one value of one row (rows and column ids from 1). The
 * instance must outlive the provider; its memory backs every buffer, its
 * diagnostics receive every refusal (-65001, -65010, -65014 row or value out of
 * range, -65029 no such column name, -65030 no such column id). One thread fills
 * one provider. */

/* Provider field types of fldr_set_col_max_len: 5/6 signed/unsigned 8-bit, 7/8
 * 16-bit, 9/10 32-bit, 11/12 64-bit integers, 13 float, 14 double, 19 bytes; any
 * other code is character data. */
typedef struct fldr_provider_col {
    char name[129];
    int32_t col_id; /* 0-based table position */
    int16_t c_type; /* -2 until set */
    int32_t max_len; /* bytes per row */
} fldr_provider_col;

typedef struct fldr_provider_buf {
    uint8_t* data; /* rows x max_len bytes (rows when max_len is 0) */
    int32_t* lens; /* per row: the length, -1 NULL */
} fldr_provider_buf;

typedef struct fldr_provider {
    fldr_handle inst;
    int32_t rows;
    int32_t n_cols;
    fldr_provider_buf** bufs;
    fldr_provider_col* cols;
} fldr_provider;

/* A provider of rows (at least 1) rows for the instance's table into *out: 0, or
 * -1 (-65010 for rows below 1, -65001; a null out records nothing). */
XQ_API int32_t fldr_provider_alloc(fldr_handle handle, fldr_provider** out, int32_t rows);
XQ_API int16_t fldr_get_fld_type(int32_t type);
/* The field type and bytes per row of column col_id (1-based) or of the column
 * named name (case ignored): 0, or -1 with -65030, -65029 or -65010 (negative
 * length). */
XQ_API int32_t fldr_set_col_max_len(fldr_provider* p, int32_t col_id, int32_t type,
                                    int32_t max_len);
XQ_API int32_t fldr_set_col_max_len_by_name(fldr_provider* p, const char* name, int32_t type,
                                            int32_t max_len);
/* 0 when every column has its type, else -1 (nothing recorded). */
XQ_API int32_t fldr_check_set(fldr_provider* p);
/* Makes each column's buffers (every row NULL) and binds them to the instance:
 * 0, or -1 (-65001 also when rows x length passes 2 GiB). */
XQ_API int32_t fldr_provider_alloc_info(fldr_provider* p);
/* The column's buffer for a value of len bytes in row, its bytes per row into
 * *max_len; null with *status -1 and the reason recorded. */
XQ_API fldr_provider_buf* fldr_set_value_by_name_inner(fldr_provider* p, int32_t row,
                                                       const char* name, int32_t len,
                                                       int32_t* max_len, int32_t* status);
XQ_API fldr_provider_buf* fldr_set_value_by_colid_inner(fldr_provider* p, int32_t row,
                                                        int32_t col_id, int32_t len,
                                                        int32_t* max_len, int32_t* status);
/* Typed setters: the value in host order at (row - 1) x the column's bytes per row,
 * len as the row's length (-1 NULL). 0, or -1: -65014 for a value wider than the
 * column or an unsigned value past its signed C type, -65010 for a length below -1.
 * The bytes setters copy len bytes (at most the column's bytes per row). */
#define FLDR_PROVIDER_SETTERS(suffix, type)                                                        \
    XQ_API int32_t fldr_set_value_by_name_##suffix(fldr_provider* p, int32_t row,                  \
                                                   const char* name, type value, int32_t len);     \
    XQ_API int32_t fldr_set_value_by_colid_##suffix(fldr_provider* p, int32_t row, int32_t col_id, \
                                                    type value, int32_t len);
FLDR_PROVIDER_SETTERS(int8, int8_t)
FLDR_PROVIDER_SETTERS(uint8, uint8_t)
FLDR_PROVIDER_SETTERS(int16, int16_t)
FLDR_PROVIDER_SETTERS(uint16, uint16_t)
FLDR_PROVIDER_SETTERS(int32, int32_t)
FLDR_PROVIDER_SETTERS(uint32, uint32_t)
FLDR_PROVIDER_SETTERS(int64, int64_t)
FLDR_PROVIDER_SETTERS(uint64, uint64_t)
FLDR_PROVIDER_SETTERS(float, float)
FLDR_PROVIDER_SETTERS(double, double)
FLDR_PROVIDER_SETTERS(bytes, const void*)
#undef FLDR_PROVIDER_SETTERS
XQ_API int32_t fldr_set_value_by_name(fldr_provider* p, int32_t row, const char* name,
                                      const void* value, int32_t len);
XQ_API int32_t fldr_set_value_by_colid(fldr_provider* p, int32_t row, int32_t col_id,
                                       const void* value, int32_t len);
/* Clears the instance's diagnostics before the next batch; values stay. 0. */
XQ_API int32_t fldr_provider_reset_bind(fldr_provider* p);
/* Record n (from 1) of the instance: its code into *code (may be null) and its
 * text into *msg: 0, or 100 when there is no such record. */
XQ_API int32_t fldr_provider_get_err(fldr_handle handle, int32_t n, int32_t* code,
                                     const char** msg);
/* 0 when the provider has n_cols columns, else -1. */
XQ_API int32_t fldr_check_table(fldr_provider* p, int32_t n_cols);
/* Frees the provider and its buffers (the instance stays): 0, or -1 for null. */
XQ_API int32_t fldr_provider_free(fldr_provider* p);

/* ---- separators, file content, reports ---- */

struct fldr_inst;
struct bdta3;

/* Decodes the field terminator, enclosure and escape written as X'...' into their
 * bytes (again on each call): 0, or -65039 for bad digits or a zero byte. */
XQ_API int32_t fldr_preprocess_sep_info_single(fldr_sep_info* sep);
/* -65058 when the column's effective field terminator (its own, else the load's)
 * equals its effective enclosure, else 0. col_sep may be null. */
XQ_API int32_t fldr_sep_info_check(const fldr_sep_info* load_sep, const fldr_sep_info* col_sep);
/* Decodes the load's separators and each column's, checking each column: 0 or the
 * first failure. */
XQ_API int32_t fldr_preprocess_load_sep_info(fldr_load* load);
/* The control file (1 byte to 1 MiB) in loader memory, terminated, into *out (the
 * caller frees it with the loader memory) with its length; converted from the
 * instance's argument record's CHARACTER_CODE to its LOCAL_CODE when that code is
 * known. 0 or 1; -65020 (not opened), -65021 (empty, too large or unreadable),
 * -65001, or the conversion's failure. inst may be null. */
XQ_API int32_t fldr_get_ctl_content(struct xqenv* env, struct fldr_inst* inst, const char* path,
                                    char** out, uint32_t* out_len);
/* text (len bytes) from source to target code into a new terminated block of
 * loader memory (*out, 4 bytes per input byte): 0 or 1; -65021 for len 0, -65001,
 * or -1 with -65043 recorded when the text does not convert whole. */
XQ_API int32_t fldr_cnvt_file_content(struct xqenv* env, struct fldr_inst* inst, int32_t target,
                                      int32_t source, const char* text, uint32_t len, char** out,
                                      uint32_t* out_len);
/* 1 when data in data_code must be converted for work_code, else 0. */
XQ_API int32_t fldr_data_need_cvt(int32_t data_code, int32_t work_code);
/* -65026 when a later column of the list has the same name (case ignored). */
XQ_API int32_t fldr_lst_col_check(const fldr_col* col);
/* Appends each data file's path (cut at 258 bytes) and a line feed to out, which
 * holds cap bytes with its terminator; stops at the last whole path that fits. */
XQ_API void fldr_cat_data_file(const fldr_load* load, char* out, size_t cap);
/* A data block of n_cols columns of the types with room for rows rows in each;
 * null when any part cannot be made (nothing is left allocated). */
XQ_API struct bdta3* fldr_bdta_create(struct xqenv* env, struct rt_memobj* mem, uint32_t rows,
                                      uint16_t n_cols, const uint16_t* types);
/* The reports of a load or an export that failed before it started, printed to
 * the console when printing is on. */
XQ_API void fldr_print_after_load_err(const char* schema, const char* table, const char* reason);
XQ_API int32_t fldr_print_after_export_err(const char* reason);
/* Waits (polling every 100 ms) until the load's task and send threads are idle. */
XQ_API int32_t fldr_wait_if_neccessary(struct fldr_inst* inst);

/* ---- control-file runs ---- */

/* Runs the control file at path on the instance: reads it (1 byte to 1 MiB,
 * converted from the attached gbl-args record's CHARACTER_CODE), parses it, merges
 * its OPTIONS under the instance's own settings, prepares every load, creates the
 * log file, logs in (with RECONN attempts) and runs each load or multi-table group.
 * 0 when every load succeeded; -1 (the reason recorded and printed); -2. */
XQ_API int32_t fldr_exec_ctl(fldr_handle handle, const char* path);
/* Runs one load described by the attached ini-args record (the gbl-args record
 * merged over it): 0, -1, or the negative code of the step that failed
 * (-65010 with argument-type error 43 without data files; -1 with argument-type
 * error 5 without a table, SQL or SQLFILE). */
XQ_API int32_t fldr_exec_without_ctl(fldr_handle handle);
/* Three counters of the instance's last run: MODE 1 the rows loaded, discarded and
 * rejected; MODE 2 and 3 the export's two counters and 0; else -1 three times.
 * Any out may be null. 0, or -2. */
XQ_API int32_t fldr_get_statistic(fldr_handle handle, int64_t* out1, int64_t* out2, int64_t* out3);

/* ---- error reporting and the log ---- */

struct os_mutex2;

/* Reports a loader error: text (flag 0 as it is, 1 converted from UTF-8 to GB18030,
 * any other from GB18030 to UTF-8), or the code's table text in the instance's
 * language and local code; to standard error unless SILENT, as the instance's last
 * message and as a log line. Returns code. */
XQ_API int32_t fldr_print_err(struct fldr_inst* inst, int32_t code, const char* text, int32_t flag);
/* One log line ("xqfldr: YYYY-MM-DD HH:MM:SS " and the text) appended to the file
 * at path under mutex (may be null); write failures are ignored. 0. */
XQ_API int32_t fldr_log_by_offset(const char* path, const char* text, uint32_t len,
                                  struct os_mutex2* mutex);
/* For a program that ends on a stop signal while a load may run, called once
 * before it ends: every running log system takes no further record, writes what
 * its buffers hold to the log and the bad file, and text (when given) as the
 * log's last line; then no record is written in the process until it ends, so both
 * files end on whole records. Waits at most about wait_ms for writes under way.
 * The process must end after it. */
XQ_API void fldr_log_stop_all(const char* text, int32_t wait_ms);

/* ---- load runs ---- */

/* Runs one load (MODE 1 through the direct or the INSERT road, MODE 2 and 3 as
 * exports), again after a lost connection while RECONN attempts remain: 0 or 1,
 * or a negative loader code (recorded and printed). */
XQ_API int32_t fldr_process_single_load(struct fldr_inst* inst, fldr_load* load);
/* Runs the multi-table group prepared in the instance (MODE 1 and DIRECT only,
 * else -65063): its non-negative status, or -1. */
XQ_API int32_t fldr_process_multi_load(struct fldr_inst* inst);
/* The preparation of a load for a program that filled the table description
 * itself: a current load that lists no columns gets one per loadable table
 * column (a column whose flag is 0 is not loadable; none loadable: -65056), then
 * the column map and checks on the current load, and for an APPEND load (load
 * may be null) the table's row count. 0, or the failure (recorded). */
XQ_API int32_t ldr_process_single_load_in_others(struct fldr_inst* inst, fldr_load* load);
/* Resolves a sequence column (function kind 4, one per load) with the server:
 * 0, or -65047. */
XQ_API int32_t fldr_col_fun_process(struct fldr_inst* inst, fldr_col* col);
/* The after-load report of the load with the counters of rs. */
struct fldr_load_rs;
XQ_API void fldr_print_after_load_for_special(struct fldr_inst* inst, struct fldr_load_rs* rs,
                                              fldr_load* load);

/* Text into TIMESTAMP WITH LOCAL TIME ZONE: free date-time text; a value with a
 * zone other than the default (480) is moved to zone tz, and a move that takes
 * the year out of -4712..9999 fails its row with -6132. Failing rows get their
 * code in err_arr and raise *err_cnt; the last failing code, or 0. */
struct bdta3_col;
struct xqenv;
struct rt_memobj;
XQ_API int32_t fldr_bcast_varchar_to_timestamp_local_time_zone(
    struct xqenv* env, struct rt_memobj* m, const struct bdta3_col* src, struct bdta3_col* dst,
    uint16_t n, int32_t mode, int32_t* err_arr, int16_t* err_cnt, int16_t tz);
/* Stores the current time of zone tz (6 fraction digits) into every row of column
 * col: TIMESTAMP text in a VARCHAR column (type 1 or 2), the value in a date-time
 * column. 0, or -6101 for any other type, -503 when the string space is short. */
struct bdta3;
XQ_API int32_t fldr_sysdate_fun(struct bdta3* b, uint16_t col, int16_t tz);

/* The conversion a server error text needs between the instance's local code
 * page and the server's: 1 UTF-8 to local (local GBK or GB18030, server UTF-8),
 * 2 local to UTF-8 (local UTF-8, server GBK or GB18030), else 0 (also for a
 * handle that is not an instance). */
XQ_API int32_t fldr_err_cnvt_mode(fldr_handle handle);
/* ---- in-memory export ----
 * An export whose text the caller takes from memory: control text with MODE OUT
 * and EXPORT_MODE 2 starts it in background threads; each block is whole text
 * rows, each with its row terminator, at most the write-node size (16 MiB, or the
 * row text size when larger); with COLNAME_HEADING the first block is the heading.
 * The run ends when the handle is released (fldr_free), which also stops a run
 * that was not drained. One caller thread per handle. All return -2 for a bad
 * handle. */

/* Starts the export: 0, -1 with a diagnostic record (-65017 without a control
 * text, the build's code), -65063 for text that is no in-memory export of one
 * load, or the parse's code. */
XQ_API int32_t fldr_export(fldr_handle handle, const char* control);
/* Waits for the next block: 0 with it and its length in bytes, or 0 with no block
 * and length 0 once the export has ended. -1 with -65017 without an export or a
 * block argument. */
XQ_API int32_t fldr_fetch_data_len(fldr_handle handle, void** block, uint32_t* length);
/* Copies a block from fldr_fetch_data_len into dest and gives it back: 0, -65001
 * when capacity is short (the block stays with the caller), -1 with -65017
 * without an export or a block. */
XQ_API int32_t fldr_fetch_data(fldr_handle handle, void* block, char* dest, uint32_t capacity);

XQ_EXTERN_C_END

#endif
