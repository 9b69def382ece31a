/* The loader's internal records and calls: the library-wide object, the loader
 * memory, diagnostic areas, the instance record and its lifecycle.
 *
 * Locks: the instance-list mutex of the library-wide object is taken alone by
 * fldr_add_instance / fldr_remove_instance; the instance mutex (fldr_inst_enter /
 * fldr_inst_exit) guards counters and flags shared with the data path's threads;
 * a diagnostic area's mutex guards its count, its chain and the slot being filled;
 * the message mutex guards the last message. */
#ifndef XQ_FLDR_INT_H
#define XQ_FLDR_INT_H

#include <stdint.h>

#include "fldr_path.h"
#include "xq/err.h"
#include "xq/hash.h"
#include "xq/mem.h"
#include "xq/mout.h"
#include "xq/os.h"
#include "xqfldr.h"
#include "xqvexa.h"
#include "xq/vexa_infra.h"

XQ_EXTERN_C_BEGIN

/* ---- loader codes ---- */
#define FLDR_SUCCESS 0
#define FLDR_ERROR (-1)
#define FLDR_INVALID_HANDLE (-2)
#define FLDR_NO_DATA 100

#define FLDR_E_GENERAL (-1)
#define FLDR_E_OUT_OF_MEMORY (-65001)
#define FLDR_E_INVALID_DTYPE (-65003)
#define FLDR_E_ALREADY_INITED (-65008)
#define FLDR_E_UNINITIALIZED (-65009)
#define FLDR_E_INVALID_PARAM (-65010)
#define FLDR_E_OUT_OF_RANGE (-65014)
#define FLDR_E_NULL_POINTER (-65017)
#define FLDR_E_CREATE_FILE (-65018)
#define FLDR_E_OPEN_FILE (-65024)
#define FLDR_E_COL_MISMATCH (-65026)
/* A field or row the loader cannot take, and a failed SELECT or answer of an
 * export: two codes, two names. */
#define FLDR_E_DATA (-65027)
#define FLDR_E_INVALID_DATE_FMT (-65028)
#define FLDR_E_DATA_ERROR (-65035)
#define FLDR_E_TABLE_INFO (-65038)
#define FLDR_E_NOT_SUPPORTED (-65063)

#define FLDR_INST_MAGIC 0x7f2dc678922ba0cdULL
#define FLDR_PORT_DEFAULT 5236
#define FLDR_MIB 1048576ULL

/* ---- message tables ---- */
#define FLDR_EMSG_ROWS 70
#define FLDR_MOUT_ROWS 54
#define FLDR_MOUT_BASE_ID (-10001)

typedef struct fldr_emsg {
    int32_t code;
    const char* text_cn; /* Simplified Chinese, GB18030 */
    const char* text_cnt; /* Traditional Chinese, GB18030 */
    const char* text_en;
} fldr_emsg;

extern const fldr_emsg femsg_array[FLDR_EMSG_ROWS];

/* The first row that carries code, else the row of -1 ("General error"). */
const fldr_emsg* fldr_emsg_lookup(int32_t code);
/* The table text of code in the language (0, 1, else 2), converted for the local
 * code, into out (257 bytes, terminated). */
void fldr_emsg_text(char* out, int32_t code, int32_t lang, int32_t local_code);

/* ---- library-wide object ---- */

typedef struct fldr_mem_rec {
    uint32_t created;
    mem2_pool* pool;
} fldr_mem_rec;

struct fldr_inst;

typedef struct fldr_global {
    int32_t catalogue_flag; /* 1 once the loader loaded the error catalogue itself */
    xqenv env_rec;
    xqenv* env;
    os_mutex2 list_mutex;
    uint32_t n_inst;
    struct fldr_inst* oldest;
    struct fldr_inst* newest;
    os_mutex2 log_mutex_a;
    os_mutex2 log_mutex_b;
    fldr_mem_rec mem;
} fldr_global;

fldr_global* fldr_get_global_obj(void);
xqenv* fldr_get_env(void);
void fldr_dll_init(void);
void fldr_dll_deinit(void);
void fldr_init(void);
void fldr_deinit(void);

/* The report text of id in the message language, formatted with the n_args
 * arguments that follow, into out (out_size bytes with the terminator). Returns
 * what mout_lookup returns. */
int32_t fldr_mout_lookup(char* out, size_t out_size, int32_t id, int32_t n_args, ...);

/* Creates the loader pool once; returns 0. */
int32_t fldr_mem_init(xqenv* env, fldr_mem_rec* rec);
/* Destroys the loader pool when created; returns null. */
void* fldr_mem_deinit(xqenv* env, fldr_mem_rec* rec);
/* size bytes from the memory object, or from the loader pool when mem is null;
 * null for size 0 or when memory is short (nothing recorded). */
void* fldr_mem_alloc(xqenv* env, rt_memobj* mem, size_t size, const char* file, int32_t line);
/* Gives a block back: to its pool without a memory object (that result), else
 * through the object's free function when it has both a context and one (0). */
int32_t fldr_mem_free(xqenv* env, rt_memobj* mem, void* block);

/* The number on the first "VmRSS:" line of a status text of len bytes, in base 10,
 * as a signed 32-bit value; 0 without such a line. */
int32_t fldr_parse_vmrss(const char* text, size_t len);

/* ---- diagnostics ---- */

#define FLDR_DIAG_TEXT_MAX 256
#define FLDR_DIAG_BLOCK 5
#define FLDR_MSG_MAX 4096

typedef struct fldr_diag_rec {
    int32_t code;
    char text[FLDR_DIAG_TEXT_MAX + 1];
    int32_t row;
    int16_t col;
} fldr_diag_rec;

typedef struct fldr_diag_block {
    fldr_diag_rec recs[FLDR_DIAG_BLOCK];
    struct fldr_diag_block* next;
} fldr_diag_block;

typedef struct fldr_diag_area {
    os_mutex2 mutex;
    uint32_t capacity;
    uint32_t count;
    uint32_t flags; /* bit 0: records are kept */
    fldr_diag_block first;
} fldr_diag_area;

void fldr_init_diag(fldr_diag_area* area);
void fldr_deinit_diag(xqenv* env, fldr_diag_area* area);
void fldr_destory_diag_arr(xqenv* env, fldr_diag_area* area);
void fldr_clear_diag(fldr_diag_area* area);
/* REQUIRES: 1 <= n <= the area's capacity. */
fldr_diag_rec* fldr_get_nth_diag_rec(fldr_diag_block* first, uint32_t n);
int32_t fldr_inc_arr_sz(xqenv* env, fldr_diag_area* area);
/* Appends one record: the given text (cut at 256 bytes on a character boundary of
 * the local code), else the code's table text in the language, converted for the
 * local code. Drops the record when no memory is left. */
void fldr_add_diag_rec(xqenv* env, fldr_diag_area* area, int32_t code, const char* text,
                       int16_t col, int32_t row, int32_t lang, int32_t local_code);

/* ---- file records ---- */

/* A file record with the path (cut at 256 bytes), closed. */
void fldr_file_init(fldr_file* file, const char* path);

/* ---- table descriptor (the parts the front reads before the table is fetched) ---- */

typedef struct fldr_table_col {
    char name[FLDR_NAME_FIELD];
    uint16_t col_id;
    uint16_t type;
    uint16_t prec;
    uint16_t scale;
    uint32_t word;
    uint8_t flag;
    uint8_t part_key;
    uint8_t nullable;
    void* path_ptr;
    struct fldr_col* load_col;
} fldr_table_col;

typedef struct fldr_htab_info {
    uint16_t n_sub;
    uint16_t n_interval_sub;
    fldr_sub_table** subs;
    fldr_interval_pages* pages;
} fldr_htab_info;

typedef struct fldr_vtab_entry {
    char name[FLDR_NAME_FIELD];
    uint16_t n_cols;
    uint16_t* cols;
    uint16_t n_lob; /* positions in cols of the entry's LOB columns */
    uint16_t* lob_cols; /* room for n_cols */
} fldr_vtab_entry;

typedef struct fldr_vtab_info {
    uint16_t n_entries;
    fldr_vtab_entry* entries;
    int16_t dist_flag;
    uint16_t n_keys;
    int16_t* keys;
    void* block;
    uint16_t hash_map_size;
    uint16_t* hash_map;
} fldr_vtab_info;

typedef struct fldr_table {
    char schema[FLDR_NAME_FIELD];
    char name[FLDR_NAME_FIELD];
    char svr_schema[FLDR_NAME_FIELD];
    char svr_name[FLDR_NAME_FIELD];
    uint16_t n_cols;
    fldr_table_col* cols;
    uint8_t part_type; /* 0 none yet, 1 vertical, 2 horizontal, 3 none */
    int16_t huge_type;
    fldr_htab_info* hp_info;
    uint32_t hp_n_sub; /* sub-tables */
    uint32_t hp_n_interval_sub; /* interval sub-tables */
    fldr_vtab_info* vp_info;
    uint32_t vp_n_entries;
    int32_t identity_col;
    int64_t identity_next;
    int64_t identity_seed;
    int64_t identity_inc;
    uint16_t n_lob_cols; /* per-column LOB list */
    uint16_t* lob_cols;
    uint8_t class_type;
    uint8_t whole_load; /* the load counts as one unit: a repeat may resend */
    int16_t site_no;
    uint32_t stamp1;
    uint32_t stamp2;
    uint8_t stamp3[13];
    uint64_t stamp;
} fldr_table;

void fldr_init_table_info(fldr_table* table);

/* ---- instance ---- */

#define FLDR_BIND_SETS 64

#define FLDR_BIND_COLS_MAX 2048
#define FLDR_BIND_GROW 128
#define FLDR_BIND_FMT_FIELD 50

/* One column binding: the caller's arrays for one table column. */
typedef struct fldr_bind_col {
    int32_t c_type; /* fldr_c_type, -1 for an unused slot */
    void** value_ptrs; /* row value addresses (C types 1 and 2), or null */
    void* data; /* row r at data + r x elem_len */
    uint8_t* cvt_buf; /* instance memory, made by the data path */
    uint32_t cvt_size;
    int32_t elem_len;
    int32_t total_len;
    int32_t* ind; /* per row: -1 NULL, -3 zero-terminated, else the length */
    uint32_t row_offset;
    char fmt[FLDR_BIND_FMT_FIELD];
    int32_t bound;
} fldr_bind_col;

/* One of the 64 binding sets of an instance; slot n - 1 feeds table column n - 1. */
typedef struct fldr_bind_set {
    int16_t capacity;
    fldr_bind_col* cols; /* capacity records from the instance memory, or null */
    int16_t n_slots; /* the capacity while cols exists, else 0 */
    int16_t max_col; /* highest bound column number */
} fldr_bind_set;

/* The load-result record; counters: [0] rows rejected for a data-format error,
 * [1] rows sent, [2] sends done, [3] and [4] the run's start and end in
 * microseconds, [5] and [6] the export's two counters. stat12 counts discarded
 * rows. */
typedef struct fldr_load_rs {
    os_mutex2 mutex;
    void* ptr;
    int64_t rows_error;
    int64_t rows_read;
    int64_t stat12;
    int64_t rows_loaded;
    int64_t counters[7];
    /* Rejected rows that could not be written to the bad file, the first write
     * failure's errno and that bad file's path; under the mutex. */
    int64_t bad_lost;
    int32_t bad_errno;
    char bad_path[FLDR_PATH_FIELD];
    /* Message lines that could not be written to the log (the reports apart) and
     * the first write failure's errno; bad_full and log_full: 1 once an append to
     * that file failed, so that later records are not tried. Under the mutex. */
    int64_t log_lost;
    int32_t log_errno;
    int32_t log_full;
    int32_t bad_full;
    /* Rejected rows that the server refused (counted in rows_error, never in the
     * bad file) and the first refusal's server code and text; under the mutex. */
    int64_t srv_refused;
    int32_t srv_code;
    char srv_text[257];
} fldr_load_rs;

/* One index of the target table with the state the server reported for it. */
typedef struct fldr_index_entry {
    uint32_t index_id;
    uint32_t table_id;
    uint8_t state;
    struct fldr_index_entry* hash_next;
    struct fldr_index_entry* prev;
    struct fldr_index_entry* next;
} fldr_index_entry;

typedef struct fldr_index_info {
    os_mutex2 mutex;
    uint32_t n_index;
    hash_table* hash;
    uint32_t n_entries;
    fldr_index_entry* first; /* arrival order */
    fldr_index_entry* last;
} fldr_index_info;

#define FLDR_MPP_SITES_MAX 1024
#define FLDR_MPP_ADDR_FIELD 130

typedef struct fldr_site_tab_name {
    char name[FLDR_NAME_FIELD];
    struct fldr_site_tab_name* next;
    struct fldr_site_tab_name* prev;
} fldr_site_tab_name;

typedef struct fldr_mpp_site {
    int16_t site_no;
    char addr[FLDR_MPP_ADDR_FIELD];
    uint16_t port; /* kept unsigned: ports above 32,767 are common */
    uint32_t n_names;
    fldr_site_tab_name* tail;
    fldr_site_tab_name* head;
} fldr_mpp_site;

/* The cluster sites of the target table and how rows are spread over them. */
typedef struct fldr_mpp_info {
    int16_t login_site;
    uint16_t n_sites;
    fldr_mpp_site sites[FLDR_MPP_SITES_MAX];
    int16_t dist_kind;
    uint16_t n_keys;
    int16_t* keys;
    void* range_block;
    uint16_t hash_map_size;
    int16_t* hash_map;
} fldr_mpp_info;

#define FLDR_EP_MAX 1024
#define FLDR_WIDTH_MAX 2049
#define FLDR_LOGIN_TEXT 129
#define FLDR_TABLE_TEXT 270
#define FLDR_SSL_PWD_TEXT 512
#define FLDR_FLOAT_FMT_TEXT 76
#define FLDR_TEXT_FIELD 257

/* One field per attribute (stored forms: sizes in bytes). */
typedef struct fldr_opts {
    char server[FLDR_LOGIN_TEXT];
    char user[FLDR_LOGIN_TEXT];
    char password[FLDR_LOGIN_TEXT];
    int32_t port;
    char table[FLDR_TABLE_TEXT];
    int32_t set_identity;
    int32_t sorted;
    int32_t index_option;
    uint32_t send_node_number;
    fldr_file badfile;
    int32_t character_code;
    char control[FLDR_TEXT_FIELD];
    fldr_file log;
    int64_t skip;
    int64_t load;
    uint32_t read_rows;
    int32_t direct;
    int64_t rows;
    int32_t errors;
    int32_t mode;
    int32_t sub_mode;
    int32_t silent;
    int32_t mpp_client;
    char ssl_path[FLDR_LOGIN_TEXT];
    char lob_directory[FLDR_TEXT_FIELD];
    uint64_t buffer_node_size; /* bytes */
    int32_t null_mode;
    int32_t local_code;
    char ssl_pwd[FLDR_SSL_PWD_TEXT];
    uint32_t task_thread_number;
    char data[FLDR_TEXT_FIELD];
    uint16_t bldr_num;
    uint32_t bdta_size;
    int32_t compress_flag;
    int16_t blob_type;
    char oci_directory[FLDR_TEXT_FIELD];
    int32_t enable_class_type;
    int32_t conflict_flag; /* stored form: 0 or 2 (reads 2), 3 (reads 1), 4 (reads 0) */
    char lob_file_name[FLDR_TEXT_FIELD];
    int32_t client_lob;
    uint8_t flush_flag;
    int16_t attr57;
    int32_t ignore_batch_errors;
    char null_str[FLDR_LOGIN_TEXT];
    uint32_t null_str_len;
    int32_t single_hldr_hp;
    uint16_t inet_type;
    uint16_t n_ep;
    uint16_t ep[FLDR_EP_MAX];
    int32_t single_file;
    int32_t lan_mode;
    int32_t unrep_char_mode;
    int32_t parallel;
    char* sql; /* loader pool */
    int32_t osauth_type;
    void* login_options;
    uint64_t log_size; /* bytes */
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
    uint16_t width[FLDR_WIDTH_MAX];
    uint8_t* sedf; /* loader pool, converted bytes */
    uint32_t sedf_len;
    uint8_t* sedt;
    uint32_t sedt_len;
    uint8_t* escape_buf; /* loader pool; escape keeps its first byte */
    uint8_t escape;
    char sqlfile[FLDR_TEXT_FIELD];
    int32_t priority_enclose;
    int32_t export_mode;
    int32_t bad_file_mode;
    fldr_file plog;
    int32_t compatible_mode;
    int32_t out_file_rows;
    int32_t out_file_size;
    char float_fmt[FLDR_FLOAT_FMT_TEXT];
    int32_t nodata_col_flag;
} fldr_opts;

typedef struct fldr_inst {
    /* 1. head */
    uint64_t magic;
    int32_t status;
    uint32_t initialized;
    uint32_t completed;
    uint32_t run_kind;
    vhenv henv;
    vhcon hcon;
    vhstmt hstmt;
    int32_t lang_id;
    uint32_t server_code;
    char login_schema[132];
    uint32_t worker_flag;
    /* 2. load result */
    fldr_load_rs load_rs;
    /* 3. worker systems */
    fldr_buffer_pool buf_pool;
    fldr_task_sys task_sys;
    fldr_send_sys send_sys;
    fldr_log_sys log_sys;
    /* 4. binding sets */
    fldr_bind_set bind_sets[FLDR_BIND_SETS];
    /* 5. lock and memory */
    os_mutex2 mutex;
    mem_heap* heap;
    rt_memobj memobj_rec;
    rt_memobj* mem;
    /* 6. load context */
    void* rt_list;
    struct fldr_load* cur_load;
    uint32_t multi_load;
    uint32_t loads_added;
    int32_t multi_word;
    struct fldr_multi_load_set* multi_set;
    struct fldr_inst* owner;
    /* 7. table */
    fldr_table table;
    /* 8. runtime maps */
    void* rt_maps[3];
    uint32_t rt_map_count;
    uint32_t rt_map_capacity;
    void* col_fmts;
    void* sub_lookup;
    /* 9. diagnostics */
    fldr_diag_area diag;
    /* 10. */
    uint32_t warn_flag;
    /* The reports of this run (FLDR_REPORT_BEFORE, _DURING, _AFTER) that could
     * not be built or logged, and the code of the first such failure (-65001 or
     * the log's write code); kept on the main instance of a load. */
    uint32_t reports_lost;
    int32_t reports_lost_code;
    /* 11. options and the values no attribute reaches */
    int16_t server_mode;
    int64_t start_rows;
    int64_t start_rows_work;
    void* ini_args;
    void* gbl_args;
    int32_t arg_type_err;
    fldr_mpp_info* mpp_info;
    /* Held by a send thread that reads the distribution information again to
     * find its node (fldr_read_tab_mpp_info); the instance's record itself is not
     * replaced while loading. */
    os_mutex2 mpp_mutex;
    uint32_t site_list_flag;
    uint32_t bound_row_flag;
    uint8_t* lob_cache;
    uint32_t lob_cache_len;
    int16_t lob_cache_col;
    char* sql_file_text;
    uint16_t svr_msg_version;
    uint32_t dpc_mode; /* the table answer's DPC mark */
    uint32_t huge_sub_flag; /* huge sub-table set-up */
    int32_t svr_compatible_mode;
    uint32_t row_buffer_count;
    uint16_t print_cvt_mode;
    fldr_opts opts;
    /* 12. last message */
    char last_msg[FLDR_MSG_MAX];
    int32_t last_err_code; /* the code of the last error printed; atomic */
    uint32_t report_printed; /* 1 once the after-load report was made; atomic */
    os_mutex2 msg_mutex;
    /* 13. */
    os_mutex2 path_mutex;
    /* 14. */
    uint32_t creator_kind;
    /* 15. */
    fldr_index_info index_info;
    uint16_t index_msg_version;
    /* 16. */
    os_mutex2 clear_mutex;
    os_event2 clear_event;
    /* The build of the bound-row worker system, one caller at a time. Not the
     * instance mutex: the build's failure paths stop the instance under it. */
    os_mutex2 build_mutex;
    /* 17. */
    uint8_t index_state;
    /* 18. */
    fldr_api_export* api_export;
    os_event2 export_done;
    uint8_t export_stop;
    /* 19. */
    struct fldr_inst* next;
    struct fldr_inst* prev;
    /* 20. control-file runs */
    struct fpar_result* ctl_result; /* the parsed control of the last run */
    fldr_args* run_args[2]; /* R and G of a run without an ini-args record */
    uint8_t* lob_char_buf; /* LOB_AS_VARCHAR buffer, shared with extra instances */
    uint8_t bad_header; /* 0 no bad row yet, 1 the header record is due, 2 written */
    uint8_t reconn_flag; /* set by a failed server call, under the instance lock */
    int32_t last_data_col; /* the last listed column that reads the data file */
    /* 21. run kind 5: the shutdown asks the serving thread to stop (stop_req) and
     * waits for its answer (done); both read and written atomically */
    uint32_t stop_req;
    uint32_t done_flag;
    /* 22. runtime table information: the partition registry of a horizontal
     * table, the zeroed record of the others; the interval mutex serialises the
     * registration of interval partitions (made with the registry) */
    fldr_htab_rt_info* htab_rt;
    fldr_xtab_rt_info* xtab_rt;
    os_mutex2 interval_mutex;
    uint32_t interval_mutex_made;
    /* 23. normal load: rows per batch (0 until the first load: 1,000), lowered for
     * wide rows and kept for the instance's life */
    uint32_t normal_batch_rows;
    /* 24. the running in-memory export's task system (fexp_tsk_sys), or null */
    void* fexp_ts;
    /* 25. the direct load's field separators in the connection's code when its
     * rows are converted and a separator changes with them, or null */
    struct fldr_cvt_seps* cvt_seps;
} fldr_inst;

/* The loads of a multi-table group and their instances (slot 0 is the main
 * instance; extra instances stay between groups and are reused by slot), with
 * three per-load arrays the data path fills. All arrays hold capacity entries
 * from the main instance's memory. */
typedef struct fldr_multi_load_set {
    uint16_t capacity;
    uint16_t count;
    struct fldr_load** loads;
    fldr_inst** insts;
    int32_t* words;
    int64_t* values_a;
    int64_t* values_b;
} fldr_multi_load_set;

/* Before the rows of load are read on the direct road: when they are converted
 * into the connection's code, every separator of the load, of its columns and of
 * its data files (row terminators, STARTING BY) must convert, and the converted
 * field separators are kept in inst->cvt_seps when any differs (fldr_rows.h).
 * 0, -65001, or -65043 recorded and printed with the separator named. */
int32_t fldr_cvt_seps_prepare(fldr_inst* inst, const struct fldr_load* load);
/* Releases inst->cvt_seps (may be null). */
void fldr_cvt_seps_free(fldr_inst* inst);
/* 1 when the handle is not null and carries the magic word. */
int32_t fldr_check_handle_valid(const void* handle);
void fldr_init_instance(fldr_inst* inst);
void fldr_add_instance(fldr_inst* inst);
void fldr_remove_instance(fldr_inst* inst);
void fldr_inst_enter(fldr_inst* inst);
void fldr_inst_exit(fldr_inst* inst);
void fldr_deinit_instance_for_reuse(fldr_inst* inst);
void fldr_inst_free_args(fldr_inst* inst);
void fldr_inst_free_mem(fldr_inst* inst);
/* Releases the option texts kept in the loader pool (SQL, SEDF, SEDT, ESCAPE). */
void fldr_opts_free_texts(fldr_inst* inst);
void fldr_init_index_info(fldr_index_info* info);
void fldr_init_load_rs(fldr_load_rs* rs);
void fldr_deinit_load_rs(fldr_load_rs* rs);
void fldr_init_bind(fldr_inst* inst);
/* Copies the text into the last message (at most 4,095 bytes) under the message
 * mutex. */
void fldr_fill_inst_msg(fldr_inst* inst, const char* text);
/* Appends a record to the instance's area in its language and local code. */
void fldr_inst_add_diag(fldr_inst* inst, int32_t code, const char* text);
/* Inside the catch handler of a C entry point: the exception becomes a diagnostic
 * record of the handle (when valid), -65001 for a refused allocation, and the
 * entry point returns what this returns (FLDR_ERROR). No exception leaves a C
 * entry point. */
int32_t fldr_api_caught(fldr_handle handle) noexcept;
/* Around the work of a C entry point: fldr_api_start notes the handle's record
 * count; fldr_api_finish gives back rc, and a failure that left no record of its
 * own gets one, with the code of the last error printed (or -1). */
uint32_t fldr_api_start(fldr_inst* inst);
int32_t fldr_api_finish(fldr_inst* inst, uint32_t diags_before, int32_t rc);

void fldr_task_sys_destroy(fldr_inst* inst, fldr_task_sys* sys, rt_memobj* mem);
void fldr_buffer_pool_destroy(fldr_buffer_pool* pool, rt_memobj* mem);
void fldr_send_sys_destroy(fldr_send_sys* sys);
void fldr_send_ep_destroy(fldr_inst* inst, fldr_send_ep* ep);
void fldr_send_ep_destroy_for_clear(fldr_inst* inst, fldr_send_ep* ep);

/* ---- the main server connection ---- */

/* Own login for initialisation: 0, or -1 with a record from the connection's
 * step on; nothing stays allocated on failure. */
int32_t fldr_connect(fldr_inst* inst, const char* server, const char* user, const char* password);
/* Own login of the control-file road with the instance's texts: 0, -65031 or
 * -65067 (printed and recorded); on failure the handles stay for
 * fldr_disconnect_server. */
int32_t fldr_dll_connect_server(fldr_inst* inst);
/* Frees the statement; an own connection is logged out and freed with its
 * environment, a borrowed one is left alone. */
void fldr_disconnect(fldr_inst* inst);
/* Frees whatever of statement, connection and environment is present. */
void fldr_disconnect_server(fldr_inst* inst);
/* Logs the main connection in again: the login status (below 2 success). */
int32_t fldr_reconn(fldr_inst* inst);
int32_t fldr_osauth_match_vexa(int32_t type);
/* 1 for -2717 (no identity column), else 0. */
int32_t fldr_ignore_err_code(int32_t code);
/* Copies record 1 of a connection (2) or statement (3) handle into the area. */
void fldr_add_vexa_diag(int16_t kind, vhandle handle, fldr_diag_area* area, int32_t lang,
                        int32_t local_code);
/* Runs the text on the main statement: 0, or the server's native code (-2717
 * counts as success). */
int32_t fldr_direct_exec(fldr_inst* inst, const char* sql, int32_t unused);
/* Closes the cursor, drops the parameters, then runs the text (-2207 counts as
 * success). */
int32_t fldr_exec_sql(fldr_inst* inst, const char* sql);
/* 0 when the count query answers 0, -65036 when not, -65035 when it fails; the
 * cursor is closed in every case. */
int32_t fldr_chk_rs_zero(fldr_inst* inst, const char* sql, int32_t flag);
int32_t fldr_svr_lob_is_new(vhcon con);

/* ---- table description ---- */

/* Server text (server code S, local code L) into dst: UTF-8 to L, S to UTF-8,
 * GB18030 to GBK, else copied; at most cap bytes, no terminator. 0 with *out_len,
 * or -1 with -65043 recorded and printed when not every byte converted. */
int32_t fldr_cvt_data_from_svr(fldr_inst* inst, const char* src, uint32_t src_len, uint32_t cap,
                               char* dst, uint32_t* out_len);

/* The header fields of a table-description answer. */
typedef struct fldr_tab_head {
    uint16_t n_cols;
    uint16_t n_hsub;
    uint16_t n_vsub;
    uint8_t huge_type;
    uint8_t hash_kind;
    uint8_t dpc_mode;
    uint16_t svr_version;
} fldr_tab_head;

/* Empty horizontal information with n_sub sub-table records (interval type
 * 65535, the hash kind) from mem, into *out: 0, or -1 when memory is short (what
 * was made stays in *out, released with mem). */
int32_t fldr_init_htable_info(fldr_htab_info** out, rt_memobj* mem, uint16_t n_sub,
                              uint16_t hash_kind);
/* Empty vertical information with n_entries entries from mem: 0 or -1. */
int32_t fldr_init_vtable_info(fldr_vtab_info** out, rt_memobj* mem, uint16_t n_entries);
/* Decodes the interval section of body (len bytes) from *pos, which moves past
 * it: 0, -1 with -65038 recorded, or the routing's negative status. */
int32_t fldr_get_interal_tab_info(fldr_inst* inst, fldr_table* table, const uint8_t* body,
                                  uint32_t len, uint32_t* pos);
/* Decodes a table-description body of len bytes into table, every read bounded
 * by len: 0, or -1 with the reason recorded (-65038 for a body that is short or
 * inconsistent, -65001 for no memory, -65043 for a name that does not convert). */
int32_t fldr_decode_tab_info(fldr_inst* inst, fldr_table* table, const fldr_tab_head* head,
                             const uint8_t* body, uint32_t len);

/* Asks for the table on con and decodes it into table: 0, -65001 (no receive
 * buffer), -65038 (the request failed: the server's text recorded), or -1 (the
 * body did not decode). fldr_get_tab_info uses the main connection and the
 * instance's own descriptor. */
int32_t fldr_get_tab_info_low(fldr_inst* inst, vhcon con, fldr_table* table);
int32_t fldr_get_tab_info(fldr_inst* inst);
/* The same request for a caller that decides on the server's answer itself: a
 * failed request gives -65038 with the connection's first code in *native and its
 * text in text (cap bytes), nothing printed or recorded; other codes as above. */
int32_t fldr_read_tab_info(fldr_inst* inst, vhcon con, fldr_table* table, int32_t* native,
                           char* text, int16_t cap);

/* ---- cluster sites and the index list ---- */

/* Merges count 9-byte entries {index id u32, table id u32, state u8} of body
 * (len bytes) into the instance's index list under its mutex: states OR-ed in
 * mode 0, AND-ed in mode 1, new entries appended. 0; -65038 with a record when
 * len is not count x 9; -65001 (recorded) when memory is short. */
int32_t fldr_parse_index_info(fldr_inst* inst, uint32_t count, const uint8_t* body, uint32_t len,
                              int32_t mode);
/* Releases every entry of the index list; the hash cells are cleared. */
void fldr_index_info_clear(fldr_inst* inst, fldr_index_info* info);
/* "[" address "]" and a terminator into dst (cap bytes): 0, or -65038 when the
 * address is longer than 127 bytes or does not fit. */
int32_t fldr_read_ip(const uint8_t* addr, uint32_t len, char* dst, uint32_t cap);
/* 0 when count equals the site count and every number names a site, else -65046. */
int32_t fldr_chk_ep_seq(const fldr_mpp_info* info, uint32_t count, const uint16_t* site_nos);

/* Decodes an ordinary site body of len bytes into a new site record that
 * replaces the instance's: 0 (also for a body naming no site or no distribution:
 * the instance then keeps none), or -1 with -65038 recorded for a short or
 * inconsistent body (no site address, over 1,024 sites, an address too long). */
int32_t fldr_inst_set_mpp_info(fldr_inst* inst, const uint8_t* body, uint32_t len);
/* Decodes a DPC site body (the export form when MODE is 2, else the load form)
 * into a new site record that replaces the instance's: 0, or -1 with -65038
 * recorded for a short or inconsistent body. */
int32_t fldr_inst_set_empp_info(fldr_inst* inst, fldr_table* table, const uint8_t* body,
                                uint32_t len);
/* The load form: sub-table sites (horizontal tables) or the table's site, then
 * the site list. 0 or -65038. */
int32_t fldr_set_empp_info_import(fldr_inst* inst, fldr_mpp_info* info, fldr_table* table,
                                  const uint8_t* body, uint32_t len);
/* The export form: the site list at the position the body names, then the table
 * names of each site. 0, -65038, or -1 for a name that does not convert. */
int32_t fldr_set_empp_info_export(fldr_inst* inst, fldr_mpp_info* info, const uint8_t* body,
                                  uint32_t len);
/* Gives the first sub-table with the id the site number; 0. */
int32_t fldr_set_sub_tab_bpid(fldr_htab_info* info, uint32_t sub_id, int16_t site_no);
/* Links the node at the head of the first site with the number (its count + 1);
 * an unknown number links nothing. 0. */
int32_t fexp_mpp_site_add_tab_name(fldr_mpp_info* info, int16_t site_no, fldr_site_tab_name* node);
/* Asks for the index list on con and merges it (mode 0): 0 also when nothing is
 * asked (message version 0, or 6 and below outside DPC mode), -65001, -65038 with
 * the server's text, or the merge's result. */
int32_t fldr_get_index_info_low(fldr_inst* inst, vhcon con, fldr_index_info* info);
/* Asks for the sites of the target table on the main connection and decodes them:
 * 0, -65001, -1 for a failed load request, or the decoder's status; a failed
 * export request leaves DPC mode with no sites and COMMIT_OPTION 0. */
int32_t fldr_get_tab_mpp_info(fldr_inst* inst);
/* The same request on the main connection, read into a record of the caller's
 * (*out, null when the server names no node) while the instance keeps its own:
 * 0, or a negative code printed and recorded with nothing kept. REQUIRES: the
 * instance's mpp_mutex held. Release the record with fldr_mpp_info_free. */
int32_t fldr_read_tab_mpp_info(fldr_inst* inst, fldr_mpp_info** out);
void fldr_mpp_info_free(fldr_inst* inst, fldr_mpp_info* info);
/* Releases the instance's site record with what hangs off it. */
void fldr_inst_free_mpp_info(fldr_inst* inst);
/* The position of the node in info, or -1. The count is read with acquire
 * order: nodes learned while loading are appended while others read. */
int32_t fldr_mpp_site_index(const fldr_mpp_info* info, uint16_t site_no);

/* ---- initialisation, server settings, LOB columns ---- */

/* Splits the table text into the descriptor's schema and table (quoted names keep
 * their case, others go upper case; a lone name takes the connection's current
 * schema): 1 when the text names a table, else 0. */
int32_t fldr_analyze_table_info(fldr_inst* inst, const char* text);
/* Appends the 0-based index of every BLOB and CLOB column to the descriptor's
 * list (never past its room of n_cols) and fills the vertical entries' LOB
 * positions; returns the descriptor. */
fldr_table* fldr_table_lob_cols_get(fldr_table* table);
/* The server setting of the number (508, 621, 635, 652) into *value (0 when no
 * row): the last call-interface status (below 2 success), or -1 printed. */
int32_t fldr_get_one_parameter_value(fldr_inst* inst, int32_t number, uint32_t* value);
/* Reads the hash, case, compatible-mode and character-set settings and hands them
 * to the data and date layers: 0 or 1, else the failing step's status. */
int32_t fldr_set_use_new_hash_flag(fldr_inst* inst);

/* ---- bound rows ---- */

/* Empties every binding set, releasing the data path's conversion buffers. */
void fldr_deinit_bind(fldr_inst* inst);
/* Grows the set until column col fits (128 slots at a time): 0, -65010 above
 * column 2,048, -65001 (recorded and printed) when memory is short. */
int32_t fldr_bind_alloc(fldr_inst* inst, fldr_bind_set* set, int32_t col);
void fldr_bind_init_items(fldr_bind_col* cols, int32_t n);
/* The check every send call runs first: 0, -1 or -2 (see the bound-row calls). */
int32_t fldr_sendrows_nth_prepare(fldr_handle handle, int32_t set_no);

/* ---- LOB put ---- */

/* Copies a piece into the LOB cache (16,384 bytes, made on first use): 0, or -1
 * when no cache can be had or the piece does not fit. */
int32_t fldr_append_data_to_cache(fldr_inst* inst, int16_t col, const uint8_t* data, uint32_t len);
/* Sends one piece on the main connection: 0, or -1 with the server's record. */
int32_t fldr_put_lob_low(fldr_inst* inst, const uint8_t* data, uint32_t len, int16_t col,
                         uint8_t text_flag, uint8_t* locator);
void fldr_reset_lob_cache_info(fldr_inst* inst);
/* Copies len bytes of src into dst dropping the second of two adjacent double
 * quotes, then terminates it. REQUIRES: dst holds len + 1 bytes. Returns 0. */
int32_t fldr_dist_dquto(const char* src, uint32_t len, char* dst);

/* ---- column functions ---- */

struct bdta3_col;

/* text with every quote tripled into out (3 bytes per input byte and a NUL): the
 * length written. */
uint32_t fldr_reparse_col_fun_str(const char* text, char* out, char quote);
/* Parses the column's function text (exp_text) into the column and binds it to the
 * table: 0, -65001, -65022 (does not parse), -65029, -65032, -65047 or -65064. */
int32_t fldr_map_fun_str(xqenv* env, fldr_inst* inst, const fldr_table* table, fldr_col* col,
                         mem_heap* heap);
/* The data-field index of the last listed column that reads a field of the data
 * file, or -1 when none does: fields count the listed columns without CONSTANT,
 * and SYSDATE, sequence and DEFAULT columns read none unless nodata_col_flag is
 * set. That field is the row's last. REQUIRES: the columns' function texts are
 * parsed (fldr_map_fun_str). */
int32_t fldr_last_read_field(const fldr_load* load, int32_t nodata_col_flag);
int32_t fldr_fun_set_ref_col(const fldr_table* table, fldr_col* col);
int32_t fldr_fun_set_sysdate_col(const fldr_table* table, fldr_col* col);
int32_t fldr_fun_set_substr_col(const fldr_table* table, fldr_col* col);
int32_t fldr_fun_set_function_col(const fldr_table* table, fldr_col* col);
/* Resolves the column references of a call's argument list (fldr_fun_arg_list):
 * 0, or -65032 for an unknown column or an empty constant. */
int32_t fldr_col_args(const fldr_table* table, void* list);
/* REPLACE of the column's search text by its replacement over rows rows of src
 * into dst (leftmost of overlapping matches, at character starts): 0 or the last
 * store's status, -65001 when memory is short (rows stored so far stay). */
int32_t fldr_replace_fun(xqenv* env, rt_memobj* mem, const fldr_col* col,
                         const struct bdta3_col* src, struct bdta3_col* dst, uint32_t rows);

/* ---- data files ---- */

/* Open an existing output file read-write, recording the size, offset 0: 0 or
 * -65024. A link at the name, a file that is not regular or not this user's is
 * refused. */
int32_t fldr_open_file(fldr_file* file);
/* fldr_open_file with the reason of a refusal in why, as
 * fldr_create_file_private_why gives it. */
int32_t fldr_open_file_why(fldr_file* file, char* why, size_t why_size);
int32_t fldr_open_file_read(fldr_file* file);
/* n bytes at the offset (which grows by n): 0, 65001 at the end of the file, or
 * -65021 / -65025. */
int32_t fldr_read_file_by_spec_bytes(fldr_file* file, void* buf, uint32_t n);
int32_t fldr_write_file_by_offset(fldr_file* file, const void* bytes, uint32_t n);
/* Appends under mutex, opening a closed file at its end: 0 or the failure. */
int32_t fldr_write_file(fldr_file* file, os_mutex2* mutex, const void* bytes, uint32_t n);
/* A test seam of the file layer: when set, every write of n bytes first asks it
 * how many bytes the disk takes; fewer than n are written, then the write fails
 * with ENOSPC as on a full disk. Null restores plain writes. Process-wide. */
typedef uint32_t (*fldr_write_fault_fn)(const fldr_file* file, uint32_t n);
void fldr_file_set_write_fault(fldr_write_fault_fn fn);
/* 0 or -65023. */
int32_t fldr_delete_file(fldr_file* file);
/* Appends a data file of path (ignored past 256 bytes) to the load's list with the
 * template's row terminator and prefix. */
void fldr_add_new_datafile(xqenv* env, rt_memobj* mem, fldr_load* load, const fldr_data_file* tmpl,
                           const char* path);
/* One INFILE name into data files: 0, 1 (nothing taken) or -65020. */
int32_t fldr_resolve_datafile(xqenv* env, rt_memobj* mem, fldr_load* load,
                              const fldr_data_file* tmpl, const char* name);
/* The INFILE entries moved to the given-entries list and resolved one by one, as
 * names (always 0) or as LIST files (always 0); a bad entry is reported and left. */
int32_t fldr_deal_file_list(xqenv* env, fldr_inst* inst, rt_memobj* mem, fldr_load* load);
int32_t fldr_resolve_path_file(xqenv* env, fldr_inst* inst, int32_t lang, int32_t char_code,
                               rt_memobj* mem, fldr_load* load);
/* The names of a LIST text (len bytes) into one block of loader memory: *out_names
 * (the caller frees it) with *out_count names. 0 or -65001. */
int32_t fldr_resolve_file_list(xqenv* env, const char* text, uint32_t len, char*** out_names,
                               uint32_t* out_count);
/* A LIST file read and split: 0, -65020, -65024, -65021 or -65001. */
int32_t fldr_resolve_single_list_file(xqenv* env, fldr_file* list_file, char*** out_names,
                                      uint32_t* out_count);
/* A DIRECTORY path normalised into out (8,191 bytes): "./" before a relative path,
 * one trailing '/' removed; -1 for "//" or a path too long. */
int32_t fldr_dir_path_format(const char* path, char* out);
/* Every file of the load's DIRECTORY entries (wildcard parts select directories at
 * their levels; linked directories are not entered): 0 or -65020. */
int32_t fldr_collect_datafiles_by_path(xqenv* env, rt_memobj* mem, fldr_load* load);

/* ---- log system, bad file, error reporting ---- */

/* Room for any name the loader holds (a path, a schema, table or column name) as
 * fldr_show_text shows it. */
#define FLDR_SHOWN_SIZE (4 * FLDR_PATH_FIELD + 1)
/* text (null: empty) as the loader shows it on standard output, standard error,
 * in the log and in its diagnostics: its control characters escaped as refusal
 * texts show them (os_refusal_format), so that a name from a control file, a
 * command line or a data file, or a server's text that repeats one, cannot move
 * the terminal or forge a line. Showing a shown text changes nothing. Cut to cap
 * bytes, never inside an escape or a character; out. */
const char* fldr_show_text(const char* text, char* out, size_t cap);
/* "xqfldr: YYYY-MM-DD HH:MM:SS [schema->]table " into buf (at least 300 bytes),
 * the names shown as fldr_show_text shows them, each cut to 128 bytes. */
int32_t fldr_log_set_head_info(const char* schema, const char* table, char* buf);
int32_t fldr_print_err_ex(fldr_inst* inst, int32_t code, const char* text, uint16_t flag);
/* One log line, unconditionally: 0 or a write code. */
int32_t fldr_fill_err_info_low(fldr_inst* inst, const char* text, int32_t len);
/* What a record of the log or the bad file is, so that what a full disk kept from
 * it can be told: a rejected row or a message line (counted when lost), a record
 * no count holds (the bad file's header, the note of a loss), or one of the three
 * reports (FLDR_REC_REPORT(FLDR_REPORT_*), marked lost on the main instance). A
 * file that refused a record takes no later one, so that it keeps its first
 * records in order. */
#define FLDR_REC_ITEM 0u
#define FLDR_REC_QUIET 1u
#define FLDR_REC_REPORT(which) (8u | (which))
/* fldr_fill_err_info_low for a record of that kind: 0 or a write code (also for a
 * record not tried because the log refused an earlier one). */
int32_t fldr_fill_log_record(fldr_inst* inst, const char* text, int32_t len, uint32_t what);
/* fldr_print_err_ex with the text logged as a record of that kind. */
int32_t fldr_print_err_what(fldr_inst* inst, int32_t code, const char* text, uint32_t what);
/* One bad-file record (the header record first in mode 0): 0 or a write code. */
int32_t fldr_fill_bad_data(fldr_inst* inst, const char* bytes, int32_t len);
/* A refusal's records on this thread between begin and end (its message lines,
 * then its rows for the bad file) are kept together through a stop of the program
 * (fldr_log_stop_all): the stop lets them finish, and a thread that would begin
 * one after the stop began waits there for the program's end. A message and the
 * one row after it are kept together without a call. Pairs nest. */
void fldr_log_refusal_begin(void);
void fldr_log_refusal_end(void);
/* The length up to and including the first terminator, else the whole length. */
int32_t fldr_get_bad_data_len(const char* bytes, int32_t len, const char* term, int32_t term_len);
/* One record straight to file (head and newline in mode 0), then the file closed:
 * 0, -503 or a write code. */
int32_t fldr_log_data_direct(fldr_inst* inst, fldr_file* file, os_mutex2* mutex, const char* bytes,
                             int32_t len);
int32_t fldr_log_write_to_file(const char* path, const char* bytes, uint32_t len);
int32_t fldr_log_by_offset_low(const char* path, const char* text, uint32_t len, os_mutex2* mutex,
                               const char* schema, const char* table, const char* program);
/* A commit's line (as standard output shows it, its newline left off) into the log,
 * whatever LOG_LEVEL and SILENT: what the table keeps is said there too. */
void fldr_log_commit_line(fldr_inst* inst, const char* line);
/* Starts the instance's log system (buffers, files, thread): 0 or a negative code
 * (recorded and printed). */
int32_t fldr_log_sys_init(fldr_inst* inst);
int32_t fldr_log_sys_init_set_badfile(fldr_inst* inst, fldr_log_sys* sys);
/* Writes every buffered record and stops the log system. */
void fldr_log_sys_destory(fldr_log_sys* sys);
int32_t fldr_log_sys_destory_badfile(fldr_log_sys* sys);
/* Buffer management; REQUIRES: the log system's mutex held. */
fldr_log_node* fldr_log_get_cur_node_low(fldr_log_sys* sys, int32_t kind, uint32_t size);
fldr_log_node* fldr_log_get_cur_node(fldr_log_sys* sys, int32_t kind, uint32_t size);
void fldr_log_flush_cur_node(fldr_log_sys* sys);

/* ---- load reports ---- */

/* Unless quiet, text and a newline to standard output; the text to the log always. */
void fldr_print_inst(fldr_inst* inst, int32_t quiet, const char* text, int32_t len);
/* A report that could not be built (memory) or logged is not left out without a
 * word: the three reports mark it on the load's main instance and print a note
 * of it (standard error unless SILENT, the last message, the log when it can be
 * written). At the end of a run fldr_reports_lost_record turns the marks into one
 * diagnostic record ("Out of memory: the log lacks the end-of-load report") and
 * returns 1, so that the run ends in success with information; 0 when every
 * report was made. fldr_reports_lost_reset clears the marks of the instance and
 * the extra instances of its group at the start of a run. */
#define FLDR_REPORT_BEFORE 1u
#define FLDR_REPORT_DURING 2u
#define FLDR_REPORT_AFTER 4u
int32_t fldr_reports_lost_record(fldr_inst* inst);
/* Marks the reports in which as lost for code (-65001 or the log's write code)
 * and prints the note of them; allocates nothing. */
void fldr_reports_lost_mark(fldr_inst* inst, uint32_t which, int32_t code);
void fldr_reports_lost_reset(fldr_inst* inst);
void fldr_print_before_load(fldr_inst* inst);
void fldr_print_during_load(fldr_load* load, fldr_table* table, fldr_inst* inst);
void fldr_print_after_load(fldr_inst* inst, fldr_load_rs* rs, fldr_load* load);
void fldr_print_end(fldr_inst* inst, const char* table, const char* schema, int64_t rejected,
                    int64_t loaded, int64_t format_errors, int64_t skip, int64_t sent, int64_t read,
                    int64_t sends, int64_t start_us, int64_t end_us);
void fldr_print_after_load_for_multi(fldr_inst* inst);

/* ---- load runs ---- */

int32_t fldr_process_single_load_in(fldr_inst* inst, fldr_load* load, int32_t* attempts);
int32_t fldr_process_single_load_in_get_file(fldr_inst* inst, fldr_load* load);
int32_t fldr_process_single_load_in_chk(fldr_inst* inst, fldr_load* load);
int32_t fldr_process_single_load_in_others(fldr_inst* inst, fldr_load* load);
/* A load that lists no columns gets one per loadable table column (flag not 0),
 * in table order, named after it, from the instance's heap. 0; -65001 or, when
 * the table has no loadable column, -65056 (both recorded and printed). A load
 * that lists columns is left as it is. */
int32_t fldr_load_cols_from_table(fldr_inst* inst, fldr_load* load);
int32_t fldr_process_single_load_in_jni(fldr_inst* inst, fldr_load* load);
/* Starts the workers, reads every data file, stops the workers. */
/* Reads the load's data files in order into tasks, SKIP rows skipped first,
 * until LOAD rows are read, a step fails (its code is returned) or the error
 * limit is reached (-65044, recorded, and the load stopped). A file that does not
 * open is reported and passed over; with keep_open_failure its code is the result
 * unless a later file is read. 0 otherwise. */
int32_t fldr_read_data_files(fldr_inst* inst, fldr_load* load, int32_t keep_open_failure);
int32_t fldr_deal_direct(fldr_inst* inst, fldr_load* load);
/* The column map (listed column -> table column, 0xFFFF for FILLER), the mapped
 * flags and date formats per table column, the last data column: 0 or -65001,
 * -65026, -65028, -65037, -65056 or a column function's code. */
int32_t fldr_map_col(fldr_inst* inst);
/* -65053 / -65054 for a LOB column with CONSTANT / POSITION, else 0. */
int32_t fldr_ctr_lob_col_check(fldr_inst* inst);
/* The call interface's diagnostic code for memory it could not have. */
#define FLDR_VEXA_OUT_OF_MEMORY (-70017)
/* The hexadecimal text of a terminator or prefix (without "0x") into bytes[0..
 * FLDR_SEP_FIELD) with a zero after them: false for a bad digit, no digits, too many,
 * or a zero byte among them. */
bool fldr_sep_hex_to_bytes(char* bytes, uint16_t* len, const char* hex);
/* Converts the file's hexadecimal terminator and prefix and opens it for reading:
 * 0, -65039 or -65024. */
int32_t fldr_open_file_ex(fldr_data_file* file);
/* Prints and records a data file that fldr_open_file_ex could not open: the path
 * with the reason (errno as the failed open left it). */
void fldr_report_data_file_failure(fldr_inst* inst, const fldr_data_file* file, int32_t code);
/* A log or bad file that could not be taken, recorded and printed as the code's
 * text, the path and the reason: why when not empty, else err's system text, else
 * none ("Open file failed: /x/fldr.log (is a symbolic link)"), so that the user
 * learns which file was refused and why. */
void fldr_report_file_failure(fldr_inst* inst, int32_t code, const char* path, const char* why,
                              int err);
/* 'N' takes APPEND_OPTION (0 'A', 1 'R', 2 'I'). */
char fldr_update_load_mode(char mode, int32_t append_option);
int32_t fldr_chk_load_mode(fldr_inst* inst, fldr_load* load);
/* "SELECT COUNT(*) FROM "s"."t"" on a fresh statement, retrying on -6507, -510 and
 * -70065: 0 with *count, or the server code (printed with -65035). */
int32_t fldr_get_table_rs_count_with_alloc_stmt(fldr_inst* inst, fldr_table* table, int64_t* count);
/* The row count of schema_name.table_name through a send endpoint's statement: 0
 * with *count, or the server's code (a busy or switching node, -6507 or -510, is
 * asked again after 2 seconds). */
int32_t fldr_get_table_rs_count_on_ep(fldr_send_ep* ep, const char* table_name,
                                      const char* schema_name, int64_t* count);
/* Names the load's bad file: its own BADFILE, else in BAD_FILE_MODE 1 the first
 * data file's name with ".bad" (or "_n.bad") in place of its extension. */
int32_t fldr_init_bad_file(fldr_inst* inst, fldr_load* load);
void fldr_reset_inst_info(fldr_inst* inst);
void fldr_print_reconn(fldr_inst* inst, int32_t attempts_left);
/* The sequence column's value from the server (one sequence column per load): 0,
 * or -65047. */
int32_t fldr_col_fun_get_seq(fldr_inst* inst, fldr_col* col);

/* ---- control-file runs ---- */

/* The run memory (a pool "FLDR_EXEC_CTL" and a 1 MiB arena heap), made when
 * missing: 0, or -65001 printed and recorded. */
int32_t fldr_inst_create_mem(fldr_inst* inst);
/* Runs control text: 0 when every load succeeded, else -1; *rows (may be null)
 * receives the rows loaded. */
int32_t fldr_exec_ctl_low(fldr_inst* inst, const char* text, int32_t kind, int64_t* rows);
int32_t fldr_exec_ctl_parse(fldr_inst* inst, const char* text, fldr_args* run_args);
/* The loads from node that run together (1, n, or -1 for a continuation load
 * without POSITION ranges); *next the first node of the next group. */
int32_t fldr_check_multi_load(fldr_inst* inst, struct fpar_load_node* node,
                              struct fpar_load_node** next);
int32_t fldr_prepare_for_multi_load(fldr_inst* inst, struct fpar_load_node* node, int32_t n);
int32_t fldr_load_lst_prepare(fldr_inst* inst, struct fpar_result* result, fldr_args* run_args);
int32_t fldr_exec_ctl_init_log(fldr_inst* inst, int32_t kind);
int32_t fldr_deal_badfile_path(fldr_inst* inst);
int32_t fldr_status_success(fldr_inst* inst);
void fldr_exec_ctl_complete(fldr_inst* inst);
/* Gives an extra instance of a multi-table group every option of main_inst (its
 * texts copied, not shared), except its own table, statement texts, file records,
 * road (DIRECT 1), threads and control file. 0, or -65001 when a copy could not be
 * made (extra then holds no copied text). */
int32_t fldr_exec_inst_set_attr(const fldr_inst* main_inst, fldr_inst* extra);
/* Frees the multi-load set's arrays and the set (its instances are freed first). */
void fldr_multi_load_set_free(fldr_inst* inst);

/* ---- load set-up, clear and index reset ---- */

/* The LOB source kind of the set-up message: 1 client LOBs or bound rows, 2 in
 * compatible mode 1 from message version 2, else 0. */
uint8_t fldr_get_blob_from_msg(const fldr_inst* inst);
/* The column-function blob: its length, and the writers of the kind fields of one
 * entry (each advances *pos). Texts go as the load column holds them. */
uint32_t fldr_set_col_info_calc_len(const fldr_inst* inst);
void fldr_set_col_info_sysdate(const fldr_col* col, uint8_t* msg, uint32_t* pos);
void fldr_set_col_info_seq(const fldr_col* col, uint8_t* msg, uint32_t* pos);
void fldr_set_col_info_substr(const fldr_col* col, uint8_t* msg, uint32_t* pos);
/* Writes the 16-bit sequence-id count 0 into out (2 bytes); 0. */
int32_t fldr_set_col_seq_id(fldr_inst* inst, uint8_t* out);
/* The index list blob ({count u32, then index id u32, table id u32, state u8 per
 * entry}, at most the entries the list holds) and the column-function blob in
 * fresh instance memory (*out, the caller frees it): 0 (no blob at message version
 * 0, resp. 1 or less) or -1. */
int32_t fldr_set_index_info(fldr_inst* inst, uint8_t** out);
int32_t fldr_set_col_info(fldr_inst* inst, uint8_t** out);
/* Inline writers of the two blobs at *pos (REQUIRES: room for them). */
void fldr_nset_index_info(fldr_inst* inst, uint8_t* msg, uint32_t* pos);
void fldr_nset_col_info(fldr_inst* inst, uint8_t* msg, uint32_t* pos);
/* text in the server's code (at most 2,048 bytes): its length, or -1 with -65043
 * recorded and printed; the _into_msg form appends a u16 length and the bytes at
 * *pos (REQUIRES: 2 + 2,048 bytes of room). */
int32_t fldr_cnvt_info_cal_len(fldr_inst* inst, const char* text, uint32_t len);
int32_t fldr_cnvt_info_into_msg(fldr_inst* inst, const char* text, uint32_t len, uint8_t* msg,
                                uint32_t* pos);
/* The 124 and 125 messages for the endpoint's table (their lengths, and the
 * messages in the endpoint's memory with *out_len): 0, or -1 with -65001 or
 * -65043 recorded (no message is handed out). */
int32_t fldr_calc_nset_msg_len(fldr_inst* inst, const fldr_send_ep* ep, const char* table,
                               uint32_t* len);
int32_t fldr_nset_build_msg(fldr_inst* inst, fldr_send_ep* ep, const char* table, uint16_t set_id,
                            uint8_t** out, uint32_t* out_len);
int32_t fldr_calc_nset_huge_sub_msg_len(fldr_inst* inst, const fldr_send_ep* ep, const char* table,
                                        uint32_t* len);
int32_t fldr_nset_huge_sub_build_msg(fldr_inst* inst, fldr_send_ep* ep, const char* table,
                                     uint8_t** out, uint32_t* out_len);
/* Sets the load up on the endpoint (124, and 125 for a huge table's sub-table):
 * the request status (below 2 success) with the server's record copied, or -1. */
int32_t fldr_nset(xqenv* env, fldr_inst* inst, fldr_send_ep* ep, const char* table,
                  uint16_t set_id);
/* FLDR_SET2 for servers below message version 7 (see the field list of the set-up
 * request): the request status, or -1 when a blob cannot be built. */
int32_t fldr_set_table2(fldr_inst* inst, fldr_send_ep* ep, const char* schema, const char* table,
                        int32_t identity, int32_t gen_log, int32_t sorted, uint32_t bdta_size,
                        uint64_t index_opt_code, uint64_t bound_conflict, uint32_t buf_size,
                        const char* lob_dir, uint64_t set_id_word, uint8_t flush_flag);
/* Request 56 on the endpoint: 0 (the indexes and state the answer names merged
 * with AND), -1 (the server's record in the endpoint's area, except for -9101),
 * or -65001. */
int32_t fldr_clear_table(fldr_inst* inst, fldr_send_ep* ep);
/* The 123 message in instance memory (*out, the caller frees it): a 64-byte head
 * with statement id 0xFFFFFFFF, the command and the body length, then the index
 * list blob and, from version 8, the state byte. 0, or -1 with -65001. */
int32_t fldr_reset_sec_index_msg(fldr_inst* inst, fldr_index_info* info, uint8_t** out,
                                 uint32_t* out_len);
/* Request 123 on con with the index list (and the state byte from version 8): 0,
 * or -1 with -65065 recorded and the instance failed. */
int32_t fldr_reset_sec_index_low(fldr_inst* inst, vhcon con, fldr_index_info* info);
/* The reset on the main connection (nothing below version 7 outside DPC mode),
 * then the index list emptied: 0 or -1. */
int32_t fldr_reset_sec_index(fldr_inst* inst);
/* "row [r],col [c] convert data error[code]:text" in the instance's language as
 * the last message and in the log; returns -65004. */
int32_t fldr_log_data_convert_err(fldr_inst* inst, int32_t code, int32_t row, int32_t col);
/* The number of sites of the instance's cluster site information, 0 without. */
uint32_t fldr_mpp_site_count(const fldr_inst* inst);

XQ_EXTERN_C_END

#ifdef __cplusplus
/* A refusal of several records kept together from open() to the guard's end
 * (fldr_log_refusal_begin and _end). */
struct fldr_refusal_guard {
    bool opened = false;
    fldr_refusal_guard() = default;
    fldr_refusal_guard(const fldr_refusal_guard&) = delete;
    fldr_refusal_guard& operator=(const fldr_refusal_guard&) = delete;
    void open()
    {
        if (!opened) {
            fldr_log_refusal_begin();
            opened = true;
        }
    }
    ~fldr_refusal_guard()
    {
        if (opened) {
            fldr_log_refusal_end();
        }
    }
};
#endif

#endif
