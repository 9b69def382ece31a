/* The export run: its task system, endpoints, receive systems and write nodes.
 *
 * One task system (fexp_tsk_sys) per run, zero-filled by its owner. The caller's
 * thread builds it and then blocks in fexp_set_tsk_over; meanwhile one receive
 * thread per endpoint fetches rowsets (bound mode) or packed blocks (block mode),
 * handling threads turn them into text rows in the endpoints' write nodes, and
 * the writing thread takes the filled nodes.
 *
 * Locks, never nested: the endpoint mutex guards only the endpoints' taken flags;
 * the bound-mode system's free-list mutex guards every endpoint's free bind nodes
 * and its used-queue mutex the queue; the block-mode system has one mutex per
 * list; the write system's free-list mutex guards every endpoint's free and
 * parked write nodes, its used-queue mutex the queue. Semaphores count nodes and
 * are waited on with no mutex held. The run's counters change atomically. */
#ifndef XQ_FLDR_FEXP_INT_H
#define XQ_FLDR_FEXP_INT_H

#include <stdint.h>

#include "fldr_int.h"
#include "xq/bdta3.h"

XQ_EXTERN_C_BEGIN

#define FEXP_EP_MAX 1024
#define FEXP_BIND_NODES 4
#define FEXP_WRITE_NODES 5
#define FEXP_BLOCK_BUF 3145728u
#define FEXP_REPLY_BUF 16777216u
#define FEXP_NODE_MIN 16777216u
#define FEXP_CNVT_BUF 32768u
#define FEXP_FETCH_ROWS 1000u
#define FEXP_BLOCK_ROWS 1000u
#define FEXP_LOB_COLS 2048
#define FEXP_TEXT_MAX 32767u

/* Receive modes. */
#define FEXP_MODE_BOUND 1
#define FEXP_MODE_BLOCK 2

#define FLDR_E_CONVERT (-65004)
#define FLDR_E_TOO_LARGE (-65021)
#define FLDR_E_DELETE_FILE (-65023)
#define FLDR_E_WRITE_FILE (-65025)
#define FLDR_E_CONNECT (-65031)
#define FLDR_E_DTYPE (-65034)
#define FLDR_E_COL_MAP (-65037)
#define FLDR_E_ROW_TERM (-65039)
#define FLDR_E_COL_FUN (-65047)
#define FLDR_E_TOO_LONG (-65068)

struct fexp_ep;
struct fexp_tsk_sys;

/* A growable byte buffer of the loader pool. */
typedef struct fexp_buf {
    char* data;
    uint32_t cap;
    rt_memobj* mem;
} fexp_buf;

/* One write node: text rows, each followed by the row terminator. */
typedef struct fexp_write_node {
    char* buf;
    uint32_t used;
    uint32_t n_rows; /* 0 in a queued node: the end mark */
    uint32_t* row_ends; /* with a file limit: [0] = 0, [i] = used after row i */
    uint32_t row_ends_cap;
    struct fexp_ep* ep;
    fldr_file* file; /* the endpoint's output file, or null */
    uint8_t limit_flag; /* 1 row limit, 2 size limit, 3 both */
    struct fexp_write_node* next;
} fexp_write_node;

typedef struct fexp_write_list {
    uint32_t count;
    fexp_write_node* first;
    fexp_write_node* last;
} fexp_write_list;

typedef struct fexp_write_sys {
    uint32_t n_nodes;
    os_mutex2 free_mutex;
    os_mutex2 used_mutex;
    os_semaphore used_sema;
    os_event2 end_event;
    uint32_t node_size;
    fexp_write_list used;
    fexp_write_node* nodes; /* n_nodes records */
    int32_t built;
    int32_t stopping; /* 1 once a release ends the run: nodes go back, not on */
} fexp_write_sys;

/* One bound rowset buffer of an endpoint. */
typedef struct fexp_bind_node {
    char** data; /* one pointer per exported column */
    int64_t** ind;
    void* data_block;
    void* ind_block;
    uint32_t n_rows; /* 0: the end mark */
    struct fexp_ep* ep;
    struct fexp_bind_node* next;
    /* Oracle source: per column the 16-bit indicators and returned lengths */
    void* len_block;
    int16_t** ora_ind;
    uint16_t** ora_len;
} fexp_bind_node;

typedef struct fexp_bind_list {
    uint32_t count;
    fexp_bind_node* first;
    fexp_bind_node* last;
} fexp_bind_list;

/* One LOB side file of an endpoint. */
typedef struct fexp_lob_file {
    fldr_file file;
    char* buf; /* FEXP_LOB_BUF bytes */
    int32_t fill;
    char base_path[257];
    int64_t seq;
    int32_t rows_left;
    int32_t bytes_left;
    int32_t opened;
    uint64_t value_done; /* bytes of the value being written so far */
} fexp_lob_file;
#define FEXP_LOB_BUF 10485760

typedef struct fexp_ep {
    vhenv henv;
    vhcon hcon;
    vhstmt hstmt;
    fldr_inst* inst;
    int32_t taken;
    fldr_mpp_site* site; /* null without a cluster */
    uint16_t node_no;
    int32_t own_conn; /* 1: the handles are the endpoint's own */
    /* write nodes: free and parked, counted by write_sema */
    fexp_write_list write_free;
    os_semaphore write_sema;
    fexp_write_list write_cur;
    /* block mode */
    uint8_t* blk_buf;
    uint32_t blk_cap;
    uint32_t blk_used;
    fldr_file* file; /* shared by every endpoint with one output file */
    /* bound mode */
    fexp_bind_list bind_free;
    os_semaphore bind_sema;
    fexp_bind_node* cur_bind;
    fexp_bind_node bind_nodes[FEXP_BIND_NODES];
    fexp_lob_file lob;
    char lob_name[129];
    int32_t sema_made;
} fexp_ep;

typedef struct fexp_nmode_sys {
    int16_t lob_pos[FEXP_LOB_COLS]; /* exported position, -1 unused */
    uint16_t lob_type[FEXP_LOB_COLS];
    uint16_t n_lob;
    uint32_t* widths; /* per exported column */
    uint64_t rows_per_fetch;
    os_mutex2 free_mutex;
    os_mutex2 used_mutex;
    os_semaphore used_sema;
    int32_t n_recv; /* active receive threads, atomic */
    int32_t n_handle; /* active handling threads, atomic */
    os_event2 end_event;
    fexp_bind_list used;
    char* ora_lob; /* Oracle source: per LOB column 1,000 locators and indicators */
} fexp_nmode_sys;

typedef struct fexp_bdta_node {
    bdta3* block; /* null: the end mark */
    fexp_ep* ep;
    int64_t first_row; /* 1-based place of the block's first row among its endpoint's rows */
    struct fexp_bdta_node* next;
} fexp_bdta_node;

typedef struct fexp_bdta_list {
    uint32_t count;
    fexp_bdta_node* first;
    fexp_bdta_node* last;
} fexp_bdta_list;

typedef struct fexp_bmode_sys {
    rt_memobj* mem;
    uint32_t n_nodes;
    uint32_t n_threads;
    int32_t n_recv; /* atomic */
    int32_t n_handle; /* atomic */
    os_mutex2 free_mutex;
    os_mutex2 used_mutex;
    os_semaphore free_sema;
    os_semaphore used_sema;
    os_event2 end_event;
    fexp_bdta_list free_list;
    fexp_bdta_list used;
    fexp_bdta_node* nodes;
} fexp_bmode_sys;

typedef struct fexp_tsk_sys {
    mem_heap* heap;
    rt_memobj* mem;
    fldr_inst* inst;
    fldr_load* load;
    fldr_data_file* out_file; /* path and row terminator */
    fldr_table table;
    uint16_t* col_map; /* fexp_crt_col_map only */
    uint16_t n_out; /* exported columns */
    fldr_col** out_cols; /* the exported columns in list order */
    char* sql; /* owned */
    int16_t recv_mode;
    uint8_t table_flag;
    fexp_nmode_sys* nmode;
    fexp_bmode_sys* bmode;
    fexp_write_sys* write_sys;
    int32_t row_text_size;
    int64_t discarded; /* atomic */
    int64_t written;
    uint64_t start_tick;
    uint64_t end_tick;
    os_mutex2 ep_mutex;
    uint16_t n_eps;
    fexp_ep* eps; /* FEXP_EP_MAX records */
    char* heading;
    uint32_t heading_len;
    uint32_t heading_cap;
    int32_t threads_started; /* 1 once a thread runs that the end of the run must end */
    int32_t writer_started; /* the writing thread runs */
    int32_t recv_begun; /* every receive thread was started or counted as ended */
    uint32_t handlers_started; /* handling threads that run and need an end mark */
    int32_t ep_mutex_made;
    int32_t fail_code; /* the first failure of a thread, atomic */
    int32_t drained; /* in-memory export: the caller had the end mark */
} fexp_tsk_sys;

/* ---- the run (fexp_tsk.cpp) ---- */

/* Builds the whole task system and starts its threads: 0 or a negative code (the
 * error is printed). What was built stays for fexp_deinit_tsk_sys. */
int32_t fexp_build_tsk_sys(fexp_tsk_sys* ts, fldr_load* load, fldr_inst* inst);
int32_t fexp_init_tsk_sys(fexp_tsk_sys* ts, fldr_inst* inst, fldr_load* load);
int32_t fexp_set_tab_col(fexp_tsk_sys* ts);
int32_t fexp_read_sqlfile(fexp_tsk_sys* ts);
int32_t fexp_set_virtual_table_info(fexp_tsk_sys* ts);
int32_t fexp_get_col_info(fexp_tsk_sys* ts);
/* Decodes a column-description reply of len bytes with n_cols columns into the
 * task system's table and the load's names; every read bounded by len: 0,
 * -65038 for a short reply, -65001. */
int32_t fexp_parse_col_info(fexp_tsk_sys* ts, const uint8_t* reply, uint32_t len, uint16_t n_cols);
int32_t fexp_build_full_col(fexp_tsk_sys* ts);
int32_t fexp_crt_col_map(fexp_tsk_sys* ts);
int32_t fexp_set_mpp_info(fexp_tsk_sys* ts);
int32_t fexp_init_ep_sys(fexp_tsk_sys* ts);
int32_t fexp_ep_init(fexp_tsk_sys* ts, fexp_ep* ep);
int32_t fexp_ep_conn_init(fexp_tsk_sys* ts, fexp_ep* ep);
void fexp_ep_disconnect(fexp_ep* ep);
fexp_ep* fexp_get_new_ep(fexp_tsk_sys* ts);
/* The SELECT text in loader memory (*out; the caller frees it): 0 or -65001. */
int32_t fexp_gen_sql(fexp_tsk_sys* ts, char** out);
int32_t fexp_init_export_sys(fexp_tsk_sys* ts);
int32_t fexp_init_threads(fexp_tsk_sys* ts);
void fexp_set_tsk_over(fexp_tsk_sys* ts);
/* A thread's failure: code printed with the text (flag as fldr_print_err), the
 * instance failed, the text kept as its last message and the first result kept
 * for the run's result. */
void fexp_set_fail(fexp_tsk_sys* ts, int32_t code, const char* text, int32_t flag, int32_t result);
void fexp_set_fail_stmt(fexp_tsk_sys* ts, vhstmt stmt);
void fexp_set_fail_code(fexp_tsk_sys* ts, int32_t code);
int32_t fexp_deinit_tsk_sys(fexp_tsk_sys* ts);
int32_t fldr_print_after_export(fexp_tsk_sys* ts, fldr_inst* inst, int32_t rc);
fldr_col* fexp_add_col_if_necessary(fexp_tsk_sys* ts, const char* name);
int32_t fexp_get_table_info(fexp_tsk_sys* ts, vhstmt stmt, fldr_table* table);
int32_t fexp_coltype_is_lob(uint16_t type);
uint16_t fexp_dtype_2_sqltype(int32_t code);
/* Doubles every quote character c of text into a new block of loader memory. */
char* fexp_dup_quote(const char* text, char c);

/* ---- receive and handling (fexp_recv.cpp) ---- */

int32_t fexp_crt_nmode_sys(fexp_tsk_sys* ts);
int32_t fexp_crt_bmode_sys(fexp_tsk_sys* ts, uint32_t n_threads, uint32_t n_nodes);
void fexp_free_nmode_sys(fexp_tsk_sys* ts);
void fexp_free_bmode_sys(fexp_tsk_sys* ts);
/* The bound text width of a server type (length for character and binary types):
 * the width, or 0 for a type bound mode cannot take. */
uint32_t fexp_bind_width(const fexp_tsk_sys* ts, uint16_t type, uint16_t len, int32_t estimate);
int32_t fexp_bind_column(fexp_tsk_sys* ts, fexp_ep* ep);
void* fexp_nmode_receive_thread(void* arg);
void* fexp_bmode_receive_thread(void* arg);
void* fexp_handle_normal_data(void* arg);
void* fexp_handle_bdta_data(void* arg);
fexp_bind_node* fexp_get_free_bind_node(fexp_nmode_sys* sys, fexp_ep* ep);
void fexp_set_bind_node_free(fexp_nmode_sys* sys, fexp_bind_node* node, fexp_ep* ep);
void fexp_set_bind_node_used(fexp_nmode_sys* sys, fexp_bind_node* node);
fexp_bind_node* fexp_get_used_bind_node(fexp_nmode_sys* sys);
fexp_bdta_node* fexp_get_free_bdta_node(fexp_bmode_sys* sys);
void fexp_set_bdta_node_free(fexp_bmode_sys* sys, fexp_bdta_node* node);
void fexp_set_bdta_node_used(fexp_bmode_sys* sys, fexp_bdta_node* node);
fexp_bdta_node* fexp_get_used_bdta_node(fexp_bmode_sys* sys);
int32_t fexp_direct_exec(fexp_ep* ep, fexp_tsk_sys* ts, const char* subtable, char* buf,
                         uint32_t size);
int32_t fexp_exec_bdta_select(fexp_ep* ep, fexp_tsk_sys* ts, const char* subtable, char* buf,
                              uint32_t size);
/* The rows [first, first + n) of a received block copied into a new block of the
 * same types: null with *code on failure. */
bdta3* fexp_copy_rows(fexp_tsk_sys* ts, const bdta3* src, uint32_t first, uint32_t n,
                      int32_t* code);

/* ---- row text (fexp_text.cpp) ---- */

/* One text row being built: at most cap bytes. */
typedef struct fexp_row {
    char* p;
    uint32_t len;
    uint32_t cap;
    int32_t over; /* 1 once an append did not fit */
} fexp_row;

/* Copies one value's text into the row: REPLACE, then ESCAPE/SEDF, then pad
 * blanks. 0, or -65068 when the row has no room (the row is marked over). */
int32_t fexp_replace_fun(fldr_inst* inst, const fldr_col* col, fexp_row* dst, const char* src,
                         uint32_t len, uint32_t pad, uint32_t* out);
int32_t fexp_replace_str(fldr_inst* inst, fexp_row* dst, const char* src, uint32_t len,
                         uint32_t* out);
/* Cuts or pads the field that starts at pad_at to WIDTH[position]. */
void fexp_set_fix_width_if_necessary(fldr_inst* inst, uint16_t position, fexp_row* row,
                                     uint32_t pad_at);
int32_t fexp_err_cnvt_mode(fldr_inst* inst);
/* The separators of a column: its own, else the load's. */
void fexp_col_seps(const fexp_tsk_sys* ts, const fldr_col* col, const char** term,
                   uint16_t* term_len, const char** encl, uint16_t* encl_len);
/* Appends one finished row to the endpoint's current write node (*node), queuing
 * full nodes: 0, or -65068 for a row no node can take (counted as discarded). */
int32_t fexp_put_row(fexp_tsk_sys* ts, fexp_ep* ep, fexp_write_node** node, const char* row,
                     uint32_t len);
int32_t fldr_format_normal_data(fexp_tsk_sys* ts, fexp_bind_node* bind, fexp_write_node** node,
                                fexp_row* scratch);
int32_t fexp_format_bdta_data(fexp_tsk_sys* ts, const bdta3* text, const int16_t* types,
                              fexp_ep* ep, fexp_write_node** node, fexp_row* scratch,
                              fexp_buf* cnvt);
/* Converts a character value from the server code for the output file into cnvt
 * (grown to 4 x len as needed): 0 with *out and *out_len, or -65004 (what was
 * converted is kept). */
int32_t fexp_cnvt_value(fexp_tsk_sys* ts, const char* src, uint32_t len, fexp_buf* cnvt,
                        const char** out, uint32_t* out_len);
int32_t fexp_buf_reserve(fexp_buf* buf, uint32_t cap);
void fexp_buf_free(fexp_buf* buf);

/* ---- block columns to text (fexp_cnvt.cpp) ---- */

/* Every column of src into VARCHAR text in dst (32,767 bytes at most a value):
 * 0, or the code of the first column whose cast failed (-6119 for a type without
 * a cast). */
int32_t fexp_bdta_cnvt(rt_memobj* mem, const bdta3* src, bdta3* dst, const fldr_table_col* entries);
/* As fexp_bdta_cnvt, but every cast's result is kept: the first failing column
 * ends the call with its code, and *failed_col (when given) is that column. The
 * columns after it are not converted. */
int32_t fexp_bdta_cnvt_ex(rt_memobj* mem, const bdta3* src, bdta3* dst,
                          const fldr_table_col* entries, uint16_t* failed_col);
/* The first row of column col that the failed cast left without text although
 * the source holds a value there, or -1 when every such row has its text. */
int32_t fexp_bdta_failed_row(const bdta3* src, const bdta3* dst, uint16_t col);
int32_t fldr_bcast_date_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len,
                                   bdta3_col* dst, uint16_t n, int32_t unused1, int32_t unused2);
int32_t fldr_bcast_time_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len,
                                   bdta3_col* dst, uint16_t n, int32_t unused1, int32_t unused2);
int32_t fldr_bcast_time_tz_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len,
                                      bdta3_col* dst, uint16_t n, int32_t unused1, int32_t unused2);
int32_t fldr_bcast_datetime_tz_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len,
                                          bdta3_col* dst, uint16_t n, int32_t unused1,
                                          int32_t unused2);

/* ---- write nodes (fexp_write.cpp) ---- */

int32_t fexp_crt_write_sys(fexp_tsk_sys* ts, uint32_t nodes_per_ep);
void fexp_free_write_sys(fexp_tsk_sys* ts);
fexp_write_node* fexp_get_free_write_node(fexp_write_sys* sys, fexp_ep* ep);
fexp_write_node* fexp_get_ep_cur_write_node(fexp_write_sys* sys, fexp_ep* ep);
void fexp_set_ep_cur_write_node(fexp_write_sys* sys, fexp_write_node* node);
void fexp_set_write_node_used(fexp_write_sys* sys, fexp_write_node* node);
fexp_write_node* fexp_get_used_write_node(fexp_write_sys* sys);
void fexp_set_write_node_free(fexp_write_sys* sys, fexp_write_node* node);
/* 0 when the row (with its terminator) may be appended, 1 when the node must be
 * handed on first. */
int32_t fexp_out_file(fldr_inst* inst, fexp_write_node* node, uint32_t row_len, uint32_t buf_size,
                      uint32_t term_len);
int32_t fexp_calc_colname(fexp_tsk_sys* ts, uint32_t* len, const fldr_col* col, int32_t first);
int32_t fexp_write_colname(fexp_tsk_sys* ts, char* buf, uint32_t* len);
int32_t fexp_colname_heading_for_buffer(fexp_tsk_sys* ts);
/* ---- output files and the writing thread (fexp_file.cpp) ---- */

/* Chooses the output file and its row terminator and opens the endpoints' files
 * (none with a file limit: the writer numbers them): 0 or a negative code. */
int32_t fexp_set_write_file(fexp_tsk_sys* ts);
/* Settles the output path of numbered files by the load mode: 0 or the code. */
int32_t fexp_test_file_path(fexp_tsk_sys* ts);
/* A new file record opened by the load mode, with the heading: the output path,
 * numbered "_n" before the extension when asked. 0 or a negative code. */
int32_t fexp_get_file(fexp_tsk_sys* ts, int32_t numbered, int64_t number, fldr_file** out);
/* Cuts the file to its written length, closes it and frees the record. */
int32_t fexp_close_file(fexp_tsk_sys* ts, fldr_file* file);
/* Writes at the file's position, extending it in 512-byte steps: 0 or -65025. */
int32_t fexp_write_file(fldr_file* file, const char* bytes, uint32_t len);
/* Inserts suffix before the extension of path (FLDR_PATH_FIELD bytes) when its
 * last '.' follows its last '/', else appends it: 0, or -65020 at 256 bytes. */
int32_t fexp_file_add_suffix(char* path, const char* suffix);
void* fexp_writing_thread(void* arg);
void fexp_close_ep_files(fexp_tsk_sys* ts);

/* Ends a run early: queued nodes go back to their free lists, later ones are
 * not queued, and the write system's end event is set. */
void fexp_stop_write_sys(fexp_tsk_sys* ts);

/* ---- in-memory export (fexp_api.cpp) ---- */

void* fexp_buffer_out_thread(void* arg);
/* The release of an instance whose in-memory export runs: stops it and waits
 * until its threads ended and its task system is gone. */
void fexp_release(fldr_inst* inst);

/* ---- export from an Oracle source (fexp_ora.cpp) ---- */

/* The client library's handles and its function table (the library handle, then
 * twenty functions in the order fldr_load_oci resolves them). */
typedef struct fexp_ora_info {
    void* envh;
    void* svc;
    void* srv;
    void* login;
    void* err;
    void* stmt;
    void* dsc;
    void** funs;
    void** defines; /* one per table column */
    int32_t session;
} fexp_ora_info;

/* 1 when the library at path and all its twenty functions were found, else 0
 * (nothing stays loaded). */
int32_t fldr_load_oci(fexp_ora_info* ora, const char* path);
void fldr_unload_oci(fexp_ora_info* ora);
int32_t fexp_init_ora_info(fexp_ora_info* ora, fldr_inst* inst);
int32_t fexp_ora_connect(fldr_inst* inst, fexp_ora_info* ora);
void fexp_deinit_ora_info(fexp_ora_info* ora);
int32_t fexp_build_ora_tsk_sys(fexp_tsk_sys* ts, fldr_load* load, fldr_inst* inst,
                               fexp_ora_info* ora);
int32_t fexp_get_ora_table_info(fexp_tsk_sys* ts, fexp_ora_info* ora, fldr_table* table);
int32_t fexp_ora_crt_nmode_sys(fexp_tsk_sys* ts);
uint16_t fexp_ora_fill_lob_col(fexp_tsk_sys* ts, fexp_nmode_sys* sys);
int32_t fexp_ora_gen_bind_buf(fexp_nmode_sys* sys, fexp_tsk_sys* ts, fexp_ep* ep);
int32_t fexp_ora_gen_sql(fexp_tsk_sys* ts, char** out);
int32_t fexp_ora_gen_rs(fexp_tsk_sys* ts, fexp_ora_info* ora);
int32_t fexp_ora_bind_column(fexp_tsk_sys* ts, fexp_ora_info* ora, fexp_ep* ep);
int32_t fexp_ora_get_data(fexp_tsk_sys* ts, fexp_ora_info* ora);
int32_t fexp_ora_get_lob_data(fexp_ora_info* ora, fexp_tsk_sys* ts, fexp_ep* ep, uint32_t rows,
                              char* buffer);
int32_t fexp_write_ora_lob_info_to_rec(fexp_nmode_sys* sys, fexp_ep* ep, const char* name,
                                       uint64_t start, int64_t length, uint32_t row, uint16_t col);
int32_t fldr_format_ora_data(fexp_tsk_sys* ts, fexp_bind_node* bind, fexp_write_node** node,
                             fexp_row* row);
void* fexp_handle_ora_data(void* arg);

/* ---- LOB values (fexp_lob.cpp) ---- */

int32_t fexp_init_lob_file(fexp_tsk_sys* ts, fexp_ep* ep);
int32_t fexp_crt_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob);
int32_t fexp_get_lob_data(fexp_tsk_sys* ts, fexp_ep* ep, uint32_t first_row, uint32_t n_rows,
                          char* piece);
int32_t fexp_write_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob, const char* bytes, uint32_t len,
                            int64_t total, int32_t more);
int32_t fexp_flush_lob_data(fexp_lob_file* lob);
/* Buffered write of a piece without the file limits: 0 or -65025. */
int32_t fldr_write_lob_file(fexp_lob_file* lob, const char* bytes, uint32_t len);
/* The reference of a value (file name, start, length; -1 for NULL) into cell, at
 * most width bytes: "%s.%llu.%lld/" in COMPATIBLE_MODE 1, else "%s:%llu:%lld".
 * Returns its length. */
uint32_t fexp_write_lob_info_to_rec(const char* name, int32_t compatible, uint64_t start,
                                    int64_t length, char* cell, uint32_t width);
/* Appends len bytes of CLOB text to cell (width bytes) behind the *cell_len bytes
 * already there, and sets *cell_len to the text so far: 0, or -65025 (cell and
 * length untouched) when the text would outgrow the cell. */
int32_t fexp_write_lob_info_to_rec_ex(const char* text, uint32_t len, char* cell, uint32_t width,
                                      int64_t* cell_len);
/* The next numbered side file: 0 or a negative code. */
int32_t fexp_get_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob);
/* The file-name part of a side file's path (after its last '/'), as references
 * name the file that holds a value. */
const char* fexp_get_lob_file_name(const char* path);
void fexp_free_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob);

XQ_EXTERN_C_END

#ifdef __cplusplus
// Small helpers every export source shares.
namespace fexp {

inline xqenv*
env()
{
    return fldr_get_env();
}

inline void*
num(int64_t v)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

inline bool
vexa_ok(int32_t rc)
{
    return static_cast<uint16_t>(rc) < 2;
}

// The node lists are singly linked first-to-last queues with a count.
template <class L, class N>
void
push(L& list, N* node)
{
    node->next = nullptr;
    if (list.last != nullptr) {
        list.last->next = node;
    } else {
        list.first = node;
    }
    list.last = node;
    list.count++;
}

template <class L>
auto
pop(L& list)
{
    auto* node = list.first;
    if (node != nullptr) {
        list.first = node->next;
        if (list.first == nullptr) {
            list.last = nullptr;
        }
        list.count--;
        node->next = nullptr;
    }
    return node;
}

// Waits for a node counted by sema and takes the first of list under mutex.
template <class L>
auto
take(os_semaphore* sema, os_mutex2* mutex, L& list)
{
    os_semaphore_p(sema, 0);
    os_mutex2_enter(mutex);
    auto* node = pop(list);
    os_mutex2_exit(mutex);
    return node;
}

// Appends node to list under mutex and counts it on sema.
template <class L, class N>
void
give(os_mutex2* mutex, L& list, N* node, os_semaphore* sema)
{
    os_mutex2_enter(mutex);
    push(list, node);
    os_mutex2_exit(mutex);
    os_semaphore_v(sema);
}

}  // namespace fexp
#endif

#endif
