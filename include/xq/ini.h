/* Server parameters: the parameter table, the three value sets, type by number, name
 * lookup, the typed getters and the built-in defaults.
 *
 * The server configuration is a fixed set of 1135 parameters. A parameter's number
 * (`ini_para_index`, 0..1134, constants INI_PARA_<NAME> in xq/ini_para.h) is its row
 * in one static table; everything asks for a value by number. The values live in
 * three records of one layout (`ini_info`, INI_INFO_SIZE bytes): the running values,
 * the values as they stand in the file and the built-in defaults.
 *
 * A process that never read "xq.ini" (every client) has all three sets zero-filled:
 * every integer getter answers 0 and every text getter an empty text. Callers must
 * work with that state.
 *
 * Locking: the getters take no lock; a 32-bit field is read before or after a
 * concurrent change, never torn. Writers of the sets hold the configuration mutex.
 * Numbers outside 0..1134 never index the table: accessors answer null, the
 * predicates and getters 0 (or an empty text). */
#ifndef XQ_INI_H
#define XQ_INI_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/ini_para.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

typedef uint32_t ini_para_index;

#define INI_PARA_NUM 1135u
#define INI_INFO_SIZE 116648u /* bytes of one value set */
#define INI_OPTION_PARA_NUM 29u
#define INI_DESC_NUM 128u

/* Alter kinds (first byte of a row). */
#define INI_ALTER_FIXED 0 /* not alterable at run time */
#define INI_ALTER_STATIC 1 /* takes effect at the next start */
#define INI_ALTER_SYSTEM 2 /* system-wide dynamic */
#define INI_ALTER_SESSION 4 /* session-level dynamic (3 is read alike) */

/* Row flags. */
#define INI_FLAG_OBSOLETE 0x01u /* still read, never written back */
#define INI_FLAG_HIDDEN 0x02u /* left out of listings */
#define INI_FLAG_LOCAL 0x04u /* taken from the local file (run-time mark) */

/* Write-back modes. */
#define INI_WB_IN_FILE 0 /* only when present in the file that was read */
#define INI_WB_ALWAYS 1
#define INI_WB_CHANGED 2 /* only when the file value differs from the default */

/* One parameter row, 80 bytes. The three value pointers address the parameter's
 * field in the running, file and default sets; `offset` addresses it in any buffer
 * of the value-set layout (for DB_FILE_NAME_CONVERT it addresses the 512-byte inline
 * text that lies 512 bytes before the pointer field). Bounds are stored signed and
 * compared as unsigned 32-bit numbers (-2 means no practical upper bound). */
typedef struct ini_alter_item {
    uint8_t alter_kind;
    uint8_t para_class; /* group 0..31 that orders the written file */
    uint8_t flags; /* INI_FLAG_* */
    uint8_t sync_mask; /* bit 0 / bit 1: kept in step across cluster kind 0 / 1 */
    const char* name; /* upper case, unique */
    uint32_t write_back; /* INI_WB_* */
    void* run_value;
    void* file_value;
    void* def_value;
    int32_t max_value;
    int32_t min_value;
    uint32_t offset;
    const char* desc; /* one-line English description */
    const char* wb_line; /* printf format of the written line, optional comment first */
} ini_alter_item;

/* A database-creation parameter: number and kind (INI_OPTION_INT, INI_OPTION_TEXT). */
#define INI_OPTION_INT 0u
#define INI_OPTION_TEXT 2u
typedef struct ini_option_para {
    uint32_t para_no;
    uint32_t kind;
} ini_option_para;

/* A row of the description table kept for the server's listings. */
typedef struct ini_desc_item {
    const char* name;
    const char* desc_zhs; /* Simplified Chinese, UTF-8 */
    const char* desc_zht; /* Traditional Chinese, UTF-8 */
    const char* desc_en;
} ini_desc_item;

/* One value set; its fields are private to the configuration engine. */
typedef struct ini_info ini_info;

/* The description table (INI_DESC_NUM rows); nothing in the libraries reads it. */
XQ_API extern const ini_desc_item xqini_desc_array[];

/* ---------------------------------------------------------------- table access */

/* Row n, or null for n outside 0..1134. */
XQ_API ini_alter_item* ini_altertable_item_get(uint32_t n);
/* The same row, read by callers as its alter-kind byte; null outside 0..1134. */
XQ_API ini_alter_item* ini_get_xqini_alterable_by_index(uint32_t n);
/* Both answer 1135. */
XQ_API uint32_t ini_get_para_num(void);
XQ_API uint32_t ini_get_xqini_count(void);
/* Parameter number of a whole name (ASCII case ignored), or -1 for an unknown, empty
 * or null name. */
XQ_API int32_t ini_get_xqini_array_index(const char* name);
XQ_API const ini_option_para* ini_get_option_paras(void);
XQ_API uint32_t ini_get_option_paras_count(void); /* 29 */
/* Bit 2 / bit 0 of a row's flags byte, as 0 or 1. */
XQ_API uint32_t ini_item_is_local(uint8_t flags);
XQ_API uint32_t ini_item_is_obsolete(uint8_t flags);
/* Sets bit 2 of the row's flags and returns the row (null stays null). Caller holds
 * the configuration mutex. */
XQ_API ini_alter_item* ini_item_set_local(ini_alter_item* item);
/* Sets the write-back mode of every listed row back to 0 and empties the list. */
XQ_API void ini_set_infile_value(void);
/* Always 0, no effect. */
XQ_API int32_t ini_dynamic_version_inc(void);

/* ---------------------------------------------------------------- types */

/* 1 or 0 by number; 0 outside 0..1134 for all three. */
XQ_API int32_t ini_para_is_double(uint32_t n);
XQ_API int32_t ini_para_is_string(uint32_t n);
XQ_API int32_t ini_para_is_integer(uint32_t n);
/* The predicates of the named parameter; 0 for an unknown name. */
XQ_API int32_t ini_para_is_integer_from_name(const char* name);
XQ_API int32_t ini_para_is_double_from_name(const char* name);

/* ---------------------------------------------------------------- getters */

/* 32-bit value of parameter n (raw field; read signed or unsigned as its range
 * needs). With an environment, a host tenant query (hook slot 33) answering exactly
 * 1, DPC_TENANCY on and a tenant overlay node of kind 2, the node's value wins;
 * otherwise the running set's field. 0 for n outside 0..1134. Never fails. */
XQ_API int32_t ini_get_value2(xqenv* env, uint32_t n);
/* Text of text parameter n; never null (an empty text for an unset pointer-held
 * text and for n outside 0..1134). With an environment on an MP node with
 * DPC_TENANCY on, a tenant overlay node of kind 2 wins. The text belongs to the
 * value set and may change under a later setter. */
XQ_API const char* ini_get_str_value(xqenv* env, uint32_t n);
XQ_API int32_t ini_get_global_page_size(void);
/* Direct readers of the running set. */
XQ_API int32_t ini_mem_pool_size(void); /* MEMORY_POOL */
XQ_API int32_t ini_huge_buffer_size(void); /* HUGE_BUFFER */
XQ_API int32_t ini_sys_buffer_size(void); /* BUFFER */
XQ_API int32_t ini_sys_buffer_size_upper(void); /* MAX_BUFFER */
XQ_API int32_t ini_sys_buffer_keep_size(void); /* KEEP */
XQ_API int32_t ini_sys_buffer_recycle_size(void); /* RECYCLE */
XQ_API int32_t ini_sys_buffer_rollseg_size(void); /* ROLLSEG */
XQ_API int32_t ini_temp_dbs(void); /* temporary-database value */
XQ_API char* ini_temp_path(void); /* TEMP_PATH field */
/* Copies the path of the file last read into buf (at most 256 characters and a
 * terminator: buf holds 257 bytes); returns buf. */
XQ_API char* ini_get_ini_path(char* buf);
/* 1 only when value is 0 and n is one of the eight parameters for which a 0 in the
 * file draws no warning. */
XQ_API int32_t ini_maybe_zero(uint32_t n, int32_t value);
/* DPC_TENANCY and the MP-node test of the running set. */
XQ_API int32_t ini_get_dpc_tenancy(void);
XQ_API int32_t is_dpc_mp(void);

/* ---------------------------------------------------------------- derived sizes */

/* Bytes reserved at the tail of every data page. A page size of -1 takes all four
 * inputs from the running set. Cipher ids from 5000 on name an external cipher: its
 * block size rounds the tail; an unknown one stops the process (fatal stop -2183). */
XQ_API int32_t ini_get_def_page_tail_size(int32_t page_size, int32_t chksum_policy,
                                          int32_t check_hash_size, int32_t cipher_id);
/* Largest data length of one row on a page, from GLOBAL_PAGE_SIZE and PAGE_TAIL_SIZE
 * of the running set, rounded down to a multiple of 100; also kept in the running
 * set's maximum-data-length field. */
XQ_API uint32_t ini_max_data_len_calc(void);

/* ---------------------------------------------------------------- defaults */

/* Writes the built-in defaults into set (DPC mode read from the running set, secure
 * flag 0). */
XQ_API void ini_set_default_value(xqenv* env, ini_info* set);
/* Writes the built-in default of every parameter into set. dpc_mode is the node kind
 * of a distributed cluster (0 none), secure_flag 1 for the secure start-up kinds.
 * Also sets TRIG_DML_LOCK of the running set to 0. Caller holds the configuration
 * mutex. */
XQ_API void ini_set_default_value_low(ini_info* set, int32_t dpc_mode, int32_t secure_flag);

/* ================================================================ parameter file */

/* Work buffers of the line readers: a line, a name and a value each fit in one. */
#define INI_LINE_BUF 4096u
#define INI_LINE_MAX 4095u /* characters of a line taken; the rest is skipped */

/* A name list: count, first and last node; nodes are appended at the end. Used for
 * LOAD_HTABLE, the file-name conversion pairs, the excluded database names and the
 * accessible directories. */
typedef struct ini_name_node {
    char* name; /* own allocation; null in the "no directory accessible" node */
    int32_t word; /* 0; -1 marks the "no directory accessible" node */
    struct ini_name_node* prev;
    struct ini_name_node* next;
} ini_name_node;
typedef struct ini_name_lst {
    uint32_t count;
    ini_name_node* first;
    ini_name_node* last;
} ini_name_lst;

/* An entry of an address list (INVITED_IP, EXCLUDED_IP), 32 bytes. IPv4: the four
 * address bytes in network order in addr.v4 (rest zero). IPv6: addr.v6 points at an
 * owned 16-byte buffer and the prefix word carries INI_IP_V6_MARK. */
#define INI_IP_V6_MARK 0x01000000u
typedef struct ini_ip_entry {
    union {
        uint8_t v4[8];
        uint8_t* v6;
    } addr;
    uint32_t prefix; /* prefix length in bits, 0 for a single address, + mark for IPv6 */
    uint32_t zero;
    struct ini_ip_entry* prev;
    struct ini_ip_entry* next;
} ini_ip_entry;
typedef struct ini_ip_lst {
    uint32_t count;
    ini_ip_entry* first;
    ini_ip_entry* last;
} ini_ip_lst;

/* ---------------------------------------------------------------- line syntax */

/* Copies the line at file[off] without its leading blanks into line (at most max
 * characters and a terminator; REQUIRES line of max + 1 bytes) and stores the offset
 * of the next line in *next. A CR counts as the first of a two-character line end.
 * 1 when the whole line fitted, 0 when it was cut (the rest is skipped). */
XQ_API int32_t ini_read_line(const char* file, uint32_t off, char* line, uint32_t max,
                             uint32_t* next, uint32_t file_size);
/* 1 for an empty line, a line of blanks, or one whose first non-blank is ';' or '#'. */
XQ_API int32_t ini_is_empty_line(const char* line);
/* 1 for a line feed, 2 for a carriage return (the start of a pair), else 0. */
XQ_API int32_t ini_is_newline(const char* c);
/* NAME = value with quoting and comments; 1 when name and value were filled
 * (REQUIRES both of INI_LINE_BUF bytes), else 0. */
XQ_API int32_t ini_decode_line(const char* line, char* name, char* value);
/* As ini_decode_line, but the value runs to the first '#' (no quoting; ';' is
 * ordinary) with trailing blanks dropped. */
XQ_API int32_t ini_decode_line_ex(const char* line, char* name, char* value);

/* ---------------------------------------------------------------- reader */

/* Fills set from the parameter file at path. file_mode 1 stores numbers into the file
 * set and marks present rows, 0 into the running set; dpc_mode is the node kind (0
 * none, 1 MP, 2 BP, 3 SP, 4 BS); local_mode 1 for the instance's own file, 0 for a
 * further file that must not override values taken from a local file; secure_flag is
 * handed to the defaults. Bad values fall back with a message and the read goes on,
 * except the stops named by the codes: -6108 path too long, -140 cannot open, -104
 * empty or no known name, -503, -4601, -9401 bad INSTANCE_NAME, -9424 INSTANCE_ADDR
 * too long, -3503 ISOLATION_LEVEL, the DB_FILE_NAME_CONVERT parse code, -803 a path
 * check. The caller holds the configuration mutex. */
XQ_API int32_t ini_read_info_for_posix_low(xqenv* env, const char* path, ini_info* set,
                                           int32_t file_mode, int32_t dpc_mode, int32_t local_mode,
                                           int32_t secure_flag);
/* The reader with local mode 1; on failure the excluded-database and accessible-
 * directory lists are released. */
XQ_API int32_t ini_read_info_for_posix(xqenv* env, const char* path, ini_info* set,
                                       int32_t file_mode, int32_t dpc_mode, int32_t secure_flag);
/* The reader on the running set. */
XQ_API int32_t ini_read_info_for_posix_ex(xqenv* env, const char* path, int32_t file_mode,
                                          int32_t dpc_mode, int32_t local_mode,
                                          int32_t secure_flag);

/* LOAD_HTABLE names of a set. */
XQ_API void ini_load_htab_insert(const char* name, ini_info* set);
XQ_API void ini_load_htab_destroy(ini_info* set);
XQ_API ini_name_lst* ini_load_htab_lst_get(ini_info* set);
/* DB_FILE_NAME_CONVERT pairs: 0, -3503 (trailing ',' or a name of more than 256
 * characters) or -915 (an odd number of names). */
XQ_API int32_t ini_file_name_convert_insert(xqenv* env, const char* text, ini_name_lst* lst);
XQ_API void ini_file_name_convert_lst_destroy(ini_name_lst* lst);
XQ_API ini_name_lst* ini_file_name_convert_lst_get(ini_info* set);
/* Check addresses of HA_OTHER_INST_IP and HA_INST_CHECK_IP: five slots of 65 bytes.
 * set: 0, or 100 for a null or too long text or no empty slot. get: slot 0..4 of the
 * running set into out (65 bytes); another slot gives an empty text. */
#define INI_HA_IP_SLOTS 5u
#define INI_HA_IP_LEN 65u
XQ_API int32_t ini_ha_inst_check_ip_set(ini_info* set, const char* text);
XQ_API void ini_ha_inst_check_ip_get(uint32_t slot, char* out);
/* Tail of path from its last '/' (included), or the whole path; REQUIRES out of
 * strlen(path) + 1 bytes. Returns 0. */
XQ_API int32_t ini_path_get_name(const char* path, char* out);
/* Smallest prime not below n (n itself for 0 and 1). */
XQ_API uint32_t ini_find_prime(uint32_t n);

/* ---------------------------------------------------------------- validation */

XQ_API int32_t ini_str_para_is_valid(xqenv* env, uint32_t n, const char* text);
XQ_API int32_t ini_check_allowed_clt_ver(xqenv* env, const char* text);
/* Checks an address list; on success the rebuilt text goes to text_out (REQUIRES
 * 129 bytes) and the parsed entries replace those of lst_out (either may be null).
 * 0, -2158 or -503; the outputs stay unchanged on failure. */
XQ_API int32_t ini_invited_excluded_ip_validate(xqenv* env, const char* text, char* text_out,
                                                ini_ip_lst* lst_out);
/* SQL-log masks: kind 1 SQL_TRACE_MASK (31 numbers), kind 0 the SQL-log file (13). */
XQ_API uint32_t ini_get_mask_num(int32_t kind);
XQ_API int32_t ini_check_sql_log_mask(const char* text, int32_t kind);
XQ_API uint32_t ini_convert_sql_log_mask(const char* text, int32_t kind);
XQ_API int32_t ini_is_secini(uint32_t n);
/* Commit-write mode: 0 NOWAIT, 1 WAIT, 2 NOTIFY. */
XQ_API int32_t ini_commit_write_str_validate(xqenv* env, const char* text, int32_t* mode);
XQ_API int32_t ini_elog_err_arr_init(xqenv* env, const char* text);
XQ_API int32_t ini_path_is_os_tmpdir(const char* path, int32_t path_is_file);
XQ_API void ini_info_valid_for_nls_format(xqenv* env, int32_t kind, char* fmt, const char* name);
XQ_API int32_t ini_info_valid(xqenv* env);

/* Address entries and client versions. */
XQ_API int32_t ini_ip_cidr_split(xqenv* env, const char* text, uint32_t len, char* addr,
                                 char* prefix);
XQ_API int32_t ini_ip_tobytes(xqenv* env, const char* addr, const char* prefix,
                              ini_ip_entry* entry);
XQ_API int32_t ini_ip_lst_copy(xqenv* env, const ini_ip_lst* src, ini_ip_lst* dst);
XQ_API void ini_ip_lst_destroy(ini_ip_lst* lst);
XQ_API ini_ip_lst* ini_invited_ip_lst_get(ini_info* set);
XQ_API ini_ip_lst* ini_excluded_ip_lst_get(ini_info* set);
XQ_API int32_t ini_check_allowed_clt_ver_low(const char* elem, uint32_t len, uint32_t* version,
                                             uint32_t* count);

/* ---------------------------------------------------------------- derived lists */

XQ_API void ini_exclude_db_name_calc(const char* text);
XQ_API void* ini_get_exclude_db_name_deinit(void* arg);
XQ_API ini_name_lst* ini_get_exclude_db_name(void);
XQ_API int32_t is_exclude_db_name(const char* name);
XQ_API int32_t ini_file_access_directory_init(const char* text);
XQ_API int32_t ini_file_access_directory_init_low(const char* path, uint32_t len);
XQ_API int32_t ini_file_access_directory_deinit(void);
XQ_API ini_name_lst* ini_get_file_access_directory(void);
XQ_API void ini_set_pseudo_trxid_name(xqenv* env, ini_info* set, const char* name);
XQ_API void ini_set_pseudo_phyrowid_name(xqenv* env, ini_info* set, const char* name);
XQ_API void ini_set_trace_default_path(xqenv* env);
XQ_API int32_t ini_get_old_rowid_info(xqenv* env, int16_t* ep_bits, int16_t* real_bits,
                                      uint32_t* max_page_no, uint16_t* max_file_no);
XQ_API int32_t ini_adjust_parallel_policy_value(ini_info* set);
XQ_API int32_t is_new_lpq(int32_t policy);
XQ_API int32_t ini_parallel_policy_need_adjust(void);
/* 1 when the calling thread's stack use has reached the work-thread stack limit
 * (stack size less WORK_THRD_RESERVE_SIZE); 0 without a limit. */
XQ_API int32_t ini_check_work_thrd_stack_overflow(xqenv* env);

/* ---------------------------------------------------------------- start-up reads */

XQ_API int32_t ini_read_info_low(xqenv* env, const char* path);
XQ_API int32_t ini_read_info(xqenv* env, const char* path, int32_t arch_flag);
XQ_API int32_t ini_read_info_for_server(xqenv* env, const char* path, int32_t dpc_mode,
                                        int32_t startup_kind, int32_t dw_switch);
/* "path=<file>" (any prefix of "path" as key, any case) or a bare path; -103 for
 * another key. */
XQ_API int32_t xq_ini_path_process(xqenv* env, const char* arg, int32_t startup_kind,
                                   int32_t dw_switch);

/* The configuration mutex: created once, not recursive. */
XQ_API void ini_mutex_create(void);
XQ_API void ini_mutex_free(void);
XQ_API void ini_enter(void);
XQ_API void ini_leave(void);

XQ_API ini_info* ini_global_ini_info_get(void);
XQ_API ini_info* ini_global_temp_ini_info_get(void);
XQ_API ini_info* ini_default_ini_info_get(void);
XQ_API double ini_ckpt_flush_rate(void);
XQ_API double ini_ckpt_flush_rate_set(double rate);
XQ_API int32_t ini_get_ckpt_flush_pages(void);
XQ_API const char* ini_get_para_name(uint32_t n);
/* selector 0 running value, 1 minimum, 2 maximum, other the default. */
XQ_API int32_t ini_get_value_ex(xqenv* env, uint32_t n, uint8_t selector);
XQ_API double ini_get_default_double_value(uint32_t n);

/* Typed setters (no range test; n must be of the setter's type). */
XQ_API void ini_set_value_low(uint32_t n, int32_t value, int32_t log_switch);
XQ_API void ini_set_value(uint32_t n, int32_t value);
XQ_API void ini_set_double_value_low(uint32_t n, int32_t log_switch, double value);
XQ_API void ini_set_file_value(uint32_t n, int32_t value);
/* Texts are copied up to the field's capacity and always terminated. */
XQ_API void ini_set_str_value(uint32_t n, const char* text);
XQ_API void ini_set_str_value_with_len(uint32_t n, const char* text, uint32_t len);
XQ_API void ini_set_str_file_value(uint32_t n, const char* text);
/* set_sel 0 running set, 1 file set. */
XQ_API void ini_set_long_str_value(uint32_t n, int32_t set_sel, const char* text, uint32_t len);
/* Releases the heap list buffers of a set (they go back to the inline buffers). */
XQ_API void ini_long_str_free(ini_info* set);

/* ---------------------------------------------------------------- other files */

/* Kinds of the other configuration files. */
#define INI_OTHER_MAL 1
#define INI_OTHER_ARCH 2
#define INI_OTHER_MPP 3
#define INI_OTHER_TIMER 6
#define INI_OTHER_MINIT 9
#define INI_OTHER_INIT_CTL 10
#define INI_OTHER_MONITOR 18
#define INI_OTHER_WATCHER 19
#define INI_OTHER_DCR_CFG 20
#define INI_OTHER_DCR 21
#define INI_OTHER_CSSM 22
#define INI_OTHER_DFS 23
#define INI_OTHER_MP 24
#define INI_OTHER_THRD 25
#define INI_OTHER_GRPMON 26
#define INI_OTHER_RADIUS 27
#define INI_OTHER_AP 28
#define INI_OTHER_NETSVR 29
#define INI_OTHER_CALLER1 30
#define INI_OTHER_CALLER2 31

/* Caller object of kinds 30 and 31: a negative status stops the read. */
typedef struct ini_other_cb {
    int32_t (*first)(const char* name, const char* value, int32_t flag); /* kind 30 */
    int32_t (*second)(const char* name, const char* value); /* kind 31 */
} ini_other_cb;

/* A key of the other configuration files. */
#define INI_OTHER_KEY_NUM 335u
typedef struct ini_other_item {
    const char* name;
    int64_t type; /* 0 integer, 1 text */
    int64_t max_value;
    int64_t min_value;
    const char* wb_line; /* printf format of the written line */
} ini_other_item;
XQ_API extern const ini_other_item other_ini_alter_array[];

XQ_API int32_t ini_read_other_info_for_posix(xqenv* env, const char* path, int32_t kind);
XQ_API int32_t ini_read_other_info_for_posix_low(xqenv* env, const char* path, int32_t kind,
                                                 void* caller);
XQ_API int32_t ini_decode_subname(const char* line, char* name);
/* REQUIRES word of 128 bytes. */
XQ_API int32_t ini_decode_line_to_str(xqenv* env, const char* value, char* word);
XQ_API int32_t ini_decode_line_to_str_array(xqenv* env, const char* value, uint32_t n,
                                            char (*words)[128]);
XQ_API int32_t ini_is_integer(char* text);
XQ_API int32_t ini_get_other_ini_array_index(const char* name);
/* Row n, or null outside 0..334. */
XQ_API const ini_other_item* ini_get_other_ini_info_by_index(uint32_t n);

/* ---------------------------------------------------------------- optimizer diff */

typedef struct ini_diff_rec {
    char value[16];
    uint32_t state; /* 0 absent, 1 present, 2 present with a value of 16 or more */
} ini_diff_rec;
#define INI_DIFF_REC_NUM 1134u
typedef struct rt_memobj rt_memobj;
XQ_API int32_t ini_diff_ini_concerned(uint32_t n);
XQ_API int32_t ini_get_concerned_ini_default_value_2str(xqenv* env, ini_diff_rec* rec, uint32_t n);
XQ_API int32_t ini_read_info_for_diff_ini_low(xqenv* env, const char* path, ini_diff_rec* recs);
XQ_API int32_t ini_read_info_for_diff_ini(xqenv* env, const char* path1, const char* path2,
                                          ini_diff_rec* recs1, ini_diff_rec* recs2);
XQ_API int32_t ini_diff_ini_file(xqenv* env, rt_memobj* alloc, const char* path1, const char* path2,
                                 char* out, uint32_t out_size);

/* Compatibility predicates of the type layer. How an incomplete trailing multibyte
 * character is treated: 0 not checked (CHAR_CHECK_INTEGRATED off), 2 rejected (PG
 * compatibility), 1 cut; the _low form skips the CHAR_CHECK_INTEGRATED test. */
XQ_API int32_t ini_mbstr_get_incmp_flag(xqenv* env);
XQ_API int32_t ini_mbstr_get_incmp_flag_low(void);
/* 1 when the node takes part in a distributed cluster (DPC_MODE not 0). */
XQ_API int32_t is_dpc_sys(void);

/* COMPATIBLE_MODE of the running set (0 in a client, which never reads a file). */
XQ_API int32_t ini_get_compatible_mode(void);
/* 1 when COMPATIBLE_MODE is 4 (MySQL) and the strict-mode bit for varchar-to-number
 * casts (2) is clear in the MY_STRICT_TABLES word that applies to env: a text that is
 * not a number then converts to 0 without error. */
XQ_API int32_t ini_is_mysql_illegal_varchar_cast_digit(xqenv* env);
/* 1 when COMPATIBLE_MODE is 4 and the strict "data too long" bit (1) is clear in the
 * same strict word: a value too long for its column may then be cut. With env on an
 * MP node with multi-tenancy, the tenant's answer (0 without the tenant overlay). */
XQ_API int32_t ini_is_mysql_fault_tolerant(xqenv* env);

/* Largest stored record and largest inner-record data of the database's page; 0
 * while no system page is known (a client). */
XQ_API uint32_t ini_get_max_rec_len(void);
XQ_API uint32_t ini_get_max_innr_data_len(void);

XQ_EXTERN_C_END

#endif
