/* The worker-system records of the data path that a loader instance embeds, and
 * the data-path calls the loader front makes. The data path owns their contents;
 * the front reads only the fields named here. */
#ifndef XQ_FLDR_PATH_H
#define XQ_FLDR_PATH_H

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

/* One task of rows handed from a task thread to a send thread. */
typedef struct fldr_task {
    struct fldr_task* next;
    struct fldr_task* prev;
    uint32_t n_rows;
    uint32_t set_no;
    int64_t batch_id;
    os_semaphore sema;
    uint8_t* bufs[3];
} fldr_task;

/* The task system of a load: free tasks and queued nodes with their counts. */
typedef struct fldr_task_sys {
    os_mutex2 mutex;
    os_semaphore sema;
    os_event2 event;
    uint32_t n_free;
    fldr_task* free_first;
    fldr_task* free_last;
    uint32_t n_queued;
    void* queued_first;
    void* queued_last;
    void* queues; /* one per task thread */
    uint32_t n_queues;
} fldr_task_sys;

/* The row-buffer pool. */
typedef struct fldr_buffer_pool {
    os_mutex2 mutex;
    os_semaphore free_sema;
    os_semaphore full_sema;
    uint32_t n_bufs;
    void* first;
    void* last;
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
} fldr_send_ep;

/* The send system: a back pointer, the endpoints and their order. */
typedef struct fldr_send_sys {
    struct fldr_inst* inst;
    uint16_t n_eps;
    os_event2 send_event;
    fldr_send_ep eps[FLDR_SEND_EP_MAX];
    uint16_t order[FLDR_SEND_EP_MAX];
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

/* ---- the data path's calls (see fldr_path_later.cpp for their present forms) ---- */

int32_t fldr_batch_inner(struct fldr_inst* inst, int64_t* rows);
int32_t fldr_build_rt_env_for_bind_insert(struct fldr_inst* inst, int32_t set_no);
int32_t fldr_create_file(struct fldr_file* file);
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
int32_t fldr_process_reconn_init(struct fldr_inst* inst, int32_t* attempts);
void fldr_send_conn_deinit(fldr_send_ep* ep);
void fldr_destroy_send_node(void* node);
void fldr_show_thread(struct fldr_inst* inst);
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
/* The free send nodes of the endpoint's pools, one per task thread. */
uint64_t fldr_send_ep_free_nodes(fldr_send_ep* ep, uint32_t threads);

/* The hook through which the run and bound-row calls above answer until the data
 * path is in place: each such call goes to it with its name, the instance, the
 * rows, the set and the batch id. The default answers -65063 "Not supported" and
 * records it; tests install their own. Null restores the default. Process-wide;
 * set it while no load runs. */
typedef int32_t (*fldr_path_hook_fn)(const char* call, struct fldr_inst* inst, int64_t rows,
                                     int32_t set_no, int64_t batch_id);
void fldr_path_set_hook(fldr_path_hook_fn hook);

XQ_EXTERN_C_END

#endif
