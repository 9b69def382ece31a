/* The worker-system records of the data path that a loader instance embeds, and
 * the data-path calls the loader front makes. The data path owns their contents;
 * the front reads only the fields named here. */
#ifndef XQ_FLDR_PATH_H
#define XQ_FLDR_PATH_H

#include <stddef.h>
#include <stdint.h>

#include "xq/hash.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xqvexa.h"

XQ_EXTERN_C_BEGIN

#define FLDR_SEND_EP_MAX 1024
#define FLDR_TASK_MAX_ROWS 5000

struct fldr_inst;
struct fldr_table;
struct fldr_diag_area;

/* A pooled row buffer: BUFFER_NODE_SIZE bytes of text at a 512-byte boundary
 * inside its allocation, with room for a zero byte after the data. */
typedef struct fldr_rowbuf {
    uint8_t* raw;
    char* data;
    uint32_t used;
    uint32_t capacity;
    struct fldr_rowbuf* prev;
    struct fldr_rowbuf* next;
} fldr_rowbuf;

/* A byte offset of a data-file row that is inside a character. */
#define FLDR_NO_PLACE 0xFFFFFFFFu

/* Task kinds. */
#define FLDR_TASK_END 1
#define FLDR_TASK_ROWS 3
#define FLDR_TASK_BOUND 4

/* One task: the rows of one row buffer (or a bound block) for one task thread.
 * Row i starts at text[row_offs[i]] and ends where fldr_task_row_end says; an
 * empty row is skipped. */
typedef struct fldr_task {
    struct fldr_task* next;
    struct fldr_task* prev;
    int32_t kind;
    uint32_t thread_no;
    int64_t batch_id;
    fldr_rowbuf* rowbuf;
    char* cvt_text; /* the task's own converted text, or null */
    /* A converted task: the data file's bytes it came from (the row buffer's) and
     * each row's span in them (start and end, two entries a row). POSITION counts
     * the file's bytes, and the bad file holds rows as the file held them. Null
     * while the text is the file's. */
    const char* src_text;
    uint32_t* src_spans;
    /* The values of a converted task's rows split as the file holds them (POSITION),
     * each converted on its own: chunks from mem, freed with the task
     * (fldr_task_free_field_text). Null when there are none. */
    void* field_text;
    char* text;
    uint32_t text_len;
    uint32_t n_rows;
    uint32_t* row_offs; /* capacity + 1 entries */
    /* capacity entries, or null: where each row's own bytes end. Rows that WHEN
     * dropped lie between a kept row's end and the next kept row's start. */
    uint32_t* row_ends;
    uint32_t* work1;
    uint32_t* work2;
    uint32_t capacity;
    const char* row_term;
    uint16_t row_term_len;
    const char* prefix;
    uint16_t prefix_len;
    rt_memobj* mem;
    void* bdta; /* bound rows, kind 4 */
    uint32_t set_no;
    os_semaphore sema;
    int32_t src_file_no; /* the source position, -1 each while free */
    int64_t src_offset;
    int64_t src_first_row;
    /* bound rows: 1 when the fill already rejected (counted and wrote) rows, each
     * with its negative code in bind_codes (one per row, else 0) */
    int32_t bind_bad;
    int32_t* bind_codes;
    /* The endpoints this task's marks go to and its waits count, read once when
     * the task is handed on (see fldr_task_ep_snapshot). */
    uint16_t n_eps_snap;
    /* The length of the good-row list the packing was handed for this task: the
     * list's entries past it are left from earlier tasks. */
    uint32_t n_good;
} fldr_task;

/* The offset just past task row i, its terminator included: its own bytes,
 * never those of rows dropped after it. Without row_ends the rows follow each
 * other (converted text, tasks built by hand). */
static inline uint32_t
fldr_task_row_end(const fldr_task* t, uint32_t i)
{
    return t->row_ends != NULL ? t->row_ends[i] : t->row_offs[i + 1];
}

/* The queue of one task thread, with the thread's field work buffer. */
typedef struct fldr_task_queue {
    os_mutex2 mutex;
    os_semaphore sema;
    uint32_t count;
    fldr_task* first;
    fldr_task* last;
    char* work;
    uint32_t work_size;
} fldr_task_queue;

typedef struct fldr_thread_start {
    struct fldr_inst* inst;
    uint32_t thread_no;
    int32_t result; /* the thread's start answer: 0 ready, else a negative code */
    int32_t started; /* 1 once counted running: it reads its queue until its end mark */
} fldr_thread_start;

/* The task system of a load: the free tasks (mutex, semaphore and list), the
 * batch ids, the start handshake and the queues, one per task thread. */
typedef struct fldr_task_sys {
    os_mutex2 mutex;
    os_semaphore sema;
    os_event2 event; /* the end event */
    uint32_t n_free;
    fldr_task* free_first;
    fldr_task* free_last;
    int64_t next_batch_id;
    os_event2 start_event; /* set by the last start answer awaited */
    int32_t start_pending; /* start answers awaited, and the starter's own hold; atomic */
    int32_t n_running; /* changed atomically */
    uint32_t n_tasks;
    fldr_task* tasks;
    fldr_thread_start* starts;
    fldr_task_queue* queues; /* one per task thread */
    uint32_t n_queues;
    uint32_t n_started; /* task threads that answered their start ready (counted running) */
    int32_t built;
} fldr_task_sys;

/* The row-buffer pool. */
typedef struct fldr_buffer_pool {
    os_mutex2 mutex;
    os_semaphore free_sema;
    uint32_t n_bufs;
    uint32_t n_free;
    fldr_rowbuf* first;
    fldr_rowbuf* last;
    int32_t built;
} fldr_buffer_pool;

/* One send endpoint: a server site or a local output file. */
typedef struct fldr_send_ep {
    uint16_t site_no;
    vhcon con;
    rt_memobj* mem;
    struct fldr_table* table;
    struct fldr_diag_area* diag;
    uint32_t table_set_done;
    int64_t sent_rows;
    os_event2 event;
    void* queues; /* one per task thread */
    void* kept_nodes;
    hash_table* hash;
    int32_t out_fd;
    /* An endpoint learned while loading takes the marks of batches from this id
     * on (1 for the endpoints of the start), except the batches of skip_batches:
     * those (ascending, n_skip of them) had taken their endpoint snapshot before
     * the endpoint was counted, so their marks never come; its send thread passes
     * over them (skip_next is the first not yet passed). Fixed once counted. */
    int64_t first_batch_id;
    int64_t* skip_batches;
    uint32_t n_skip;
    uint32_t skip_next;
    /* The send thread's state (fldr_send.cpp): queues is the send queues and
     * free_lists the node pools, one each per task thread; hash with the cache
     * list is the set-id cache; sent_rows the rows committed on this endpoint. */
    int32_t status; /* 0, or -3 while kept nodes wait to be sent again */
    int32_t ignore;
    int32_t shared; /* the connection is the instance's own */
    int64_t expected_batch;
    uint32_t n_lists;
    void* free_lists;
    void* cur_queue;
    struct fldr_send_sys* sys;
    vhenv env;
    vhstmt stmt;
    struct fldr_mpp_site* site;
    /* The node's entry as a reconnection last read it from the distribution
     * information (site then points here; from the instance's memory), or null. */
    struct fldr_mpp_site* own_site;
    uint32_t n_setids;
    void* setid_mru;
    void* setid_lru;
    int64_t start_rows; /* the table's rows on this node before the load */
    int64_t expected_rows;
    int16_t server_mode;
    void* end_node; /* reserved at start, so the end never needs memory */
    int32_t thread_started;
    uint64_t thread_id;
    void* local_out; /* LOCAL_FILE: the endpoint's fldr_local_out, or null */
    /* 1 once the clear ended the load on this node with flag 1, which keeps the
     * rows sent since the last commit (fldr_clear_table). */
    int32_t clear_kept;
} fldr_send_ep;

/* The send system: a back pointer, the endpoints and their order. */
typedef struct fldr_send_sys {
    struct fldr_inst* inst;
    uint16_t n_eps;
    os_event2 send_event;
    fldr_send_ep eps[FLDR_SEND_EP_MAX];
    uint16_t order[FLDR_SEND_EP_MAX];
    int32_t n_ended; /* send threads that ended; changed atomically */
    int32_t n_threads; /* send threads started */
    int32_t built;
    /* Endpoint snapshots and the counting of a learned endpoint take this lock
     * (fldr_send_join_enter), so that each snapshot comes wholly before or after
     * a node joins; snapped holds the batch ids of the snapshots taken that a
     * later join may still need (a std::vector<int64_t>, from the start). */
    int32_t join_lock;
    void* snapped;
} fldr_send_sys;

/* The log system of a load. */
/* One buffer of the log system: kind 1 bad rows, 2 log lines, 3 the end mark. */
typedef struct fldr_log_node {
    uint8_t* buf;
    uint32_t capacity;
    uint32_t used;
    int32_t in_use; /* writers still copying; read and changed atomically */
    int32_t kind;
    int32_t pending; /* 1 from the full list until the log thread wrote it */
    /* records it holds; the end offset and kind of record i (FLDR_REC_*) are
     * kept at the buffer's tail, entry i at capacity - 4 * (i + 1) */
    uint32_t n_recs;
    struct fldr_log_node* prev;
    struct fldr_log_node* next;
} fldr_log_node;

/* The log system of a load: six buffers that any thread fills under the mutex and
 * one log thread that writes the full ones to the bad and log files. */
typedef struct fldr_log_sys {
    int32_t running;
    rt_memobj* mem;
    struct fldr_inst* inst;
    fldr_log_node* cur_log; /* the node log lines go to */
    fldr_log_node* cur_bad; /* the oldest free node, taking bad rows */
    os_event2 work_event;
    os_event2 end_event;
    os_mutex2 mutex;
    uint32_t n_free;
    fldr_log_node* free_first;
    fldr_log_node* free_last;
    uint32_t n_full;
    fldr_log_node* full_first;
    fldr_log_node* full_last;
    struct fldr_file* bad_file;
    struct fldr_file* log_file;
    os_mutex2* bad_mutex; /* library-wide, shared by every instance */
    os_mutex2* log_mutex;
    /* FLDR_REPORT_* of reports the log thread could not write, with the code;
     * turned into the instance's marks when the log system stops */
    uint32_t lost_reports;
    int32_t lost_reports_code;
    uint32_t n_pending; /* nodes on the full list or being written */
    struct fldr_log_sys* next_running; /* the running log systems, for a stop */
} fldr_log_sys;

/* An export run through the API: its queue record, the queue's two mutexes, its
 * free list with the list's semaphore, and its wake-up event. */
typedef struct fldr_api_export {
    void* queue;
    os_mutex2 outer_mutex;
    os_mutex2 inner_mutex;
    void* queued_first;
    void* queued_last;
    uint32_t n_queued;
    void* free_first;
    void* free_last;
    uint32_t n_free;
    os_semaphore free_sema;
    os_event2 wake_event;
} fldr_api_export;

/* A sub-table descriptor of a partitioned table: what the table description
 * gives of it, and the bound values the data path routes by. */
typedef struct fldr_sub_table {
    void* link;
    uint32_t sub_id;
    char name[129];
    void* bounds; /* unpacked partition values (bdta3), null when none */
    uint32_t value_a;
    uint16_t value_b;
    uint16_t kind;
    uint16_t n_keys;
    uint16_t* keys;
    uint16_t n_hash;
    uint32_t* hash_targets;
    uint16_t n_cols;
    void* cols;
    void* interval_rec;
    uint16_t interval_type; /* 65535 none */
    int32_t interval_base_row;
    int32_t interval_base_pos;
    int16_t site_no;
    uint16_t hash_kind;
    uint32_t n_bounds;
    /* routing: value_a is the parent table id (-1 or 0 for a root), value_b the
     * sub-partition kind, site_no the node that holds the table */
    uint8_t loaded; /* interval descriptor: 1 when it describes the table itself */
    uint8_t iv_equal_defined; /* 1: a key equal to the transition point is defined */
    struct fldr_sub_table** children; /* nodes read from interval replies */
} fldr_sub_table;

#define FLDR_INTERVAL_PAGES 656
#define FLDR_INTERVAL_SLOTS 100
#define FLDR_INTERVAL_MAX (FLDR_INTERVAL_PAGES * FLDR_INTERVAL_SLOTS)

typedef struct fldr_interval_page {
    int16_t count;
    uint16_t capacity;
    uint8_t bitmap[13];
    fldr_sub_table slots[FLDR_INTERVAL_SLOTS];
} fldr_interval_page;

/* The root: the first 16 bits of the first word hold the interval base row. */
typedef struct fldr_interval_pages {
    uint64_t first_word;
    fldr_interval_page* pages[FLDR_INTERVAL_PAGES];
} fldr_interval_pages;

struct fldr_file;
struct fldr_data_file;
struct fldr_load;

/* ---- the data path's calls ---- */

int32_t fldr_batch_inner(struct fldr_inst* inst, int64_t* rows);
int32_t fldr_build_rt_env_for_bind_insert(struct fldr_inst* inst, int32_t set_no);
/* Creates (or empties) the file of the record, its folder too: 0 or -65018. A link
 * at the name is not followed, an existing file is taken only when it is a
 * regular file of this user. The data outputs keep the user's umask; the private
 * form (the loader's log and bad files) makes the file 0600. */
int32_t fldr_create_file(struct fldr_file* file);
int32_t fldr_create_file_private(struct fldr_file* file);
/* fldr_create_file_private with the reason of a refusal in why (why_size bytes,
 * OS_SAFE_WHY_SIZE is enough; empty when the system gave none), so that the
 * report can say why the file was not taken. */
int32_t fldr_create_file_private_why(struct fldr_file* file, char* why, size_t why_size);
/* open(2) of an output file that follows no link at its name and takes only a
 * regular file owned by this user: a descriptor or -1 with errno. */
int32_t fldr_open_output(const char* path, int32_t flags, int32_t perm);
void fldr_file_close(struct fldr_file* file);
int32_t fldr_end_session(struct fldr_inst* inst);
int32_t fldr_fill_bind_data(struct fldr_inst* inst, int32_t rows, int32_t set_no, int64_t batch_id);
int32_t fldr_fill_bind_data_batch(struct fldr_inst* inst, int32_t rows, int32_t set_no,
                                  int64_t batch_id, fldr_task** task, int32_t* accepted);
int32_t fldr_fill_bind_data_batch_over(struct fldr_inst* inst, int64_t batch_id, fldr_task* task);
int32_t fldr_fill_err_info(struct fldr_inst* inst, const char* text, int32_t len);
int32_t fldr_find_sub_no_interval(struct fldr_inst* inst, void* sub_table, void* value,
                                  int32_t* part_no);
int32_t fldr_gbl_err_reache_max(struct fldr_inst* inst);
int32_t fldr_get_dtype_from_ctype(int32_t c_type, int32_t* dtype);
int32_t fldr_get_table_rs_count(struct fldr_inst* inst, struct fldr_table* table, int64_t* count);
int32_t fldr_need_reconn(struct fldr_inst* inst, int32_t native_code);
/* 1 when a server code says the connection is gone (whatever RECONN is). */
int32_t fldr_conn_is_lost(int32_t native_code);
int32_t fldr_process_reconn_init(struct fldr_inst* inst, int32_t* attempts);
void fldr_send_conn_deinit(fldr_send_ep* ep);
void fldr_destroy_send_node(void* node);
/* The index-rebuild progress thread's body: polls the loader view on a session
 * of its own until the rebuild is over, then sets the progress event (at once
 * when SILENT is on). */
void fldr_show_thread(struct fldr_inst* inst);
/* Resets the progress event and starts the progress thread ("fldr_show_thread")
 * unless SILENT is on: 0, or -1 with the event set again. */
int32_t fldr_start_show_thread(struct fldr_inst* inst);
int32_t fldr_start_session(struct fldr_inst* inst);
void fldr_sys_deinit_for_bind_insert(struct fldr_inst* inst);
/* The worker system, the reader, the runtime table information, the multi-table
 * direct path, the normal load and the exports. */
int32_t fldr_sys_init(struct fldr_inst* inst);
void fldr_sys_deinit(struct fldr_inst* inst);
int32_t fldr_skip_rows_in_file(struct fldr_inst* inst, struct fldr_data_file* file, int64_t rows,
                               int64_t* skipped);
int32_t fldr_read_rows_and_build_task(struct fldr_inst* inst, struct fldr_data_file* file);
int32_t fldr_crt_rt_info(struct fldr_inst* inst);
int32_t fldr_prepare_exec_direct_multi(struct fldr_inst* inst);
int32_t fldr_deal_direct_for_multi(struct fldr_inst* inst);
int32_t fldr_deal_normal(struct fldr_inst* inst, struct fldr_load* load);
int32_t fldr_export_data(struct fldr_load* load, struct fldr_inst* inst);
int32_t fldr_export_ora(struct fldr_load* load, struct fldr_inst* inst);
/* Logs the text of an export value it could not convert: 0 or a negative code. */
int32_t fldr_log_err_data(struct fldr_inst* inst, const char* path, const char* text, uint32_t len,
                          const char* schema, const char* table);
/* The free send nodes of the endpoint's pools, one per task thread. */
uint64_t fldr_send_ep_free_nodes(fldr_send_ep* ep, uint32_t threads);
/* The nodes the endpoint's pools were made with, all of them: what
 * fldr_send_ep_free_nodes gives back once no node of them is out. 0 for an
 * endpoint without pools. */
uint64_t fldr_send_ep_pooled_nodes(const fldr_send_ep* ep);

/* ---- the worker system ---- */

int32_t fldr_row_buffer_init(struct fldr_inst* inst);
int32_t ldr_row_buffer_init(struct fldr_inst* inst);
/* Waits for a free buffer and takes the oldest. */
fldr_rowbuf* fldr_rowbuf_get(fldr_buffer_pool* pool);
/* Gives a buffer back (null: nothing, no signal). */
void fldr_rowbuf_put(fldr_buffer_pool* pool, fldr_rowbuf* node);
int32_t fldr_task_sys_init(struct fldr_inst* inst);
int32_t fldr_sys_thread_init(struct fldr_inst* inst);
/* The worker systems of every instance of a multi-table group, in order; a
 * failure stops the ones started before it. */
int32_t fldr_sys_init_for_multi(struct fldr_inst* inst);
void fldr_sys_deinit_for_multi(struct fldr_inst* inst);
/* The worker system of an instance of the row API: no row-buffer pool, and
 * threads only when a caller kind is set. A null instance is ignored. */
int32_t ldr_sys_init(struct fldr_inst* inst);
void ldr_sys_deinit(struct fldr_inst* inst);
/* Queues an end mark to every started task thread and waits until all ended. */
void fldr_task_sys_end(fldr_task_sys* sys);
fldr_task* fldr_task_get(fldr_task_sys* sys);
void fldr_task_free(fldr_task_sys* sys, fldr_task* task);
void fldr_task_enqueue(fldr_task_sys* sys, fldr_task* task);
/* Waits for the oldest task of queue thread_no; only that task thread calls it. */
fldr_task* fldr_task_check(fldr_task_sys* sys, uint32_t thread_no);
/* The body every task thread runs on its fldr_thread_start record. It answers
 * the start (fldr_task_thread_answer) once ready, or with a negative code and
 * returns; after its end mark it decrements the running count and the last one
 * sets the end event. */
void* fldr_task_thread(void* arg);
/* A task thread's start answer: 0 ready, or a negative code, after which the
 * thread touches nothing of the system. The last answer awaited wakes the starter. */
void fldr_task_thread_answer(fldr_thread_start* start, int32_t result);
/* Replaces the body task threads run (null restores fldr_task_thread).
 * Process-wide; set it while no load runs. */
void fldr_task_thread_set_body(os_thread_func body);
/* The send system: endpoints, connections and the table set-up, and its end. */
int32_t fldr_send_sys_init(struct fldr_inst* inst);
void fldr_send_sys_end(fldr_send_sys* sys);
void fldr_drp_htab_rt_info(struct fldr_inst* inst);

/* ---- the reader ---- */

int32_t fldr_rowbuf_process(struct fldr_inst* inst, fldr_rowbuf* rowbuf,
                            struct fldr_data_file* file, int32_t last, uint32_t* out_bytes,
                            int32_t file_number, int64_t file_offset);
/* The rows of one buffer for every load of a multi-table group: each load whose
 * WHEN holds takes a task of its own instance (and, but for the first, a copy
 * of the buffer from its own pool); rows read count once. */
int32_t fldr_rowbuf_process_for_multi(struct fldr_inst* inst, fldr_rowbuf* rowbuf,
                                      struct fldr_data_file* file, int32_t last,
                                      uint32_t* out_bytes, int32_t file_number,
                                      int64_t file_offset);
/* Grows the offset table when rows reached its capacity: 0, or -1 after
 * reporting -65001. */
int32_t fldr_task_node_append_rowoff_if_necessary(struct fldr_inst* inst, fldr_task* task,
                                                  uint32_t buffer_capacity, uint32_t rows);
void fldr_fill_task_info(fldr_task* task, int32_t kind, const struct fldr_data_file* file,
                         uint32_t bytes, fldr_rowbuf* rowbuf, uint32_t rows, int64_t batch_id,
                         int32_t file_number, int64_t file_offset, int64_t first_row);

/* Adds n discarded rows (WHEN) under the load-result mutex. */
void fldr_inc_discard_count(struct fldr_inst* inst, int64_t n);
/* The conversion of a server error text received while the connection's code
 * page is CHARACTER_CODE: 1 UTF-8 to local, 2 local to UTF-8, 0 none (the flag
 * of fldr_print_err). */
int32_t fexp_err_cnvt_mode(struct fldr_inst* inst);

/* ---- typed columns of a task (fldr_convert.h has the contracts) ---- */
struct bdta3;
int32_t fldr_convert_source_bdta(struct fldr_inst* inst, fldr_task* task, struct bdta3* src,
                                 struct bdta3* dst, struct bdta3* sel, uint32_t* good,
                                 int32_t* err_arr, uint8_t* bad, rt_memobj* mem);
int32_t fldr_convert_source_bdta_from_bind_insert(struct fldr_inst* inst, fldr_task* task,
                                                  struct bdta3* src, struct bdta3* dst,
                                                  struct bdta3* sel, uint32_t* good,
                                                  int32_t* err_arr, uint8_t* bad, rt_memobj* mem);
/* ---- routing arrays, row-index buffers and the partition registry ---- */

struct fldr_mpp_site;
struct fldr_mpp_info;

#define FLDR_EP_ALL 0xFFFEu /* the row goes to every endpoint */
#define FLDR_EP_UNSET 0xFFFFu
#define FLDR_NODE_MAX 1024u
#define FLDR_E_NO_ROOT (-2104)
#define FLDR_E_NO_PART (-2731)
#define FLDR_E_NO_PART_TO_OPERATE (-65051)
#define FLDR_INTERVAL_AGAIN 101
#define FLDR_INTERVAL_REPLY_SIZE 16777216u
#define FLDR_TASK_ROWS_MAX 67098864u

/* One row-index buffer of a task thread: rows of one endpoint, sub-table and
 * vertical sub-table. sub_id -1 marks a free buffer. rows has BDTA_SIZE room. */
typedef struct fldr_hbuf {
    struct fldr_hbuf* next;
    uint16_t ep;
    int32_t sub_id;
    uint16_t v_index;
    uint32_t n_rows;
    uint32_t* rows;
} fldr_hbuf;

/* The partition registry: every partition node by table id, chained through the
 * node's link field. Readers walk the chains without a lock: a node is linked only
 * once complete, with a release store of the cell, and read with acquire loads;
 * writers link under the instance's interval mutex (or before the workers start). */
typedef struct fldr_htab_rt_info {
    fldr_sub_table* root;
    uint32_t n_cells; /* max(nodes, 1,024) */
    fldr_sub_table** cells;
} fldr_htab_rt_info;

/* Runtime information of vertical and plain tables: a zeroed record (one entry
 * per vertical sub-table). */
typedef struct fldr_xtab_rt_info {
    uint32_t n_entries;
    void** entries;
} fldr_xtab_rt_info;

/* ---- the hand-on of the task thread (packing and send threads) ---- */

struct bdta3;

/* Routes, packs and queues the good rows of a converted task, queues its commit
 * marks and waits for them (load kinds 8 and 5), or frees the task (kind 6). Once
 * the rows are routed (routing may learn a node and add its endpoint) it takes the
 * task's endpoint snapshot (fldr_task_ep_snapshot): the marks go to, and the waits
 * count, the endpoints i < n_eps_snap whose first_batch_id is at most the task's
 * batch id. */
int32_t fldr_send_info_fill(struct fldr_inst* inst, fldr_task* task, struct bdta3* sel,
                            uint32_t* good_rows, uint16_t* eps, int32_t* sub_ids, uint32_t* n_hbufs,
                            fldr_hbuf*** hbufs, hash_table* hbuf_hash, fldr_rowbuf* rowbuf,
                            uint32_t thread_no, struct bdta3** vblocks);
/* The endpoints the task's marks and waits use: the count, read once (acquire),
 * into task->n_eps_snap; returns how many of them take the task's mark. */
uint16_t fldr_task_ep_snapshot(struct fldr_inst* inst, fldr_task* task);
/* The lock of the endpoint snapshots and joins (a short spin: held for a walk over
 * the endpoints or the start of a send thread). */
void fldr_send_join_enter(fldr_send_sys* sys);
void fldr_send_join_exit(fldr_send_sys* sys);
/* 1 when the endpoint takes the marks of the batch: it was counted before the
 * batch's snapshot and does not pass over the batch. */
int32_t fldr_send_ep_takes(const fldr_send_ep* ep, int64_t batch_id);
/* Under the join lock: the snapshot of batch_id is taken. */
void fldr_send_note_snapshot(fldr_send_sys* sys, int64_t batch_id);
/* One commit mark of the task on every endpoint of its snapshot: 0 or -65001. */
int32_t fldr_send_commit_enqueue(fldr_send_sys* sys, uint32_t thread_no, fldr_task* task,
                                 int32_t identity_flag, int64_t identity_value, int32_t file_no,
                                 int64_t file_offset, int64_t first_row);
/* Sets up, connects and starts the endpoint of a node learned while loading; the
 * endpoint count grows only once the endpoint is ready. 0 or the failing step. */
int32_t fldr_add_send_thread(struct fldr_inst* inst, struct fldr_mpp_site* site);
/* The blocks a task thread works with. */
struct bdta3* fldr_create_client_bdta(rt_memobj* mem, struct fldr_table* table, uint32_t rows);
struct bdta3* fldr_create_server_bdta(rt_memobj* mem, struct fldr_table* table, uint32_t rows);
struct bdta3* fldr_create_sel_bdta(rt_memobj* mem, struct fldr_table* table);
int32_t fldr_create_vtbl_bdta(rt_memobj* mem, struct fldr_table* table, struct bdta3** out);

/* A test seam of the hand-on: fldr_send_info_fill, fldr_send_commit_enqueue and
 * fldr_add_send_thread hand their work to the seam's function when one is set, and
 * a send system started meanwhile keeps every endpoint on the instance's own
 * connection and sets no table up. Process-wide; set it while no load runs. */
typedef struct fldr_send_seam {
    int32_t (*info_fill)(struct fldr_inst* inst, fldr_task* task, struct bdta3* sel,
                         const uint32_t* good_rows, uint32_t n_good, uint32_t thread_no);
    int32_t (*commit_enqueue)(fldr_send_sys* sys, uint32_t thread_no, fldr_task* task);
    int32_t (*add_send_thread)(struct fldr_inst* inst, struct fldr_mpp_site* site);
} fldr_send_seam;
void fldr_send_set_seam(const fldr_send_seam* seam);

XQ_EXTERN_C_END

#endif
