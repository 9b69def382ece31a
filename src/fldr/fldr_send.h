/* The send side of a direct load: send nodes and their pools and queues, the
 * endpoints with their connections and send threads, the set-id cache and the
 * request header of each data node, and the packing of a task's good rows into
 * send nodes.
 *
 * Locks: each endpoint keeps one free list and one send queue per task thread,
 * each with its own mutex held for one list operation only; a task thread uses only
 * the lists of its own number. The send thread alone uses its endpoint's
 * connection, expected batch id, current queue, set-id cache and keep list. The
 * instance lock guards the stop state; the load-result mutex the row counters. */
#ifndef XQ_FLDR_SEND_H
#define XQ_FLDR_SEND_H

#include <stdint.h>

#include "fldr_int.h"

XQ_EXTERN_C_BEGIN

struct bdta3;
struct bdta3_col;

/* Node kinds. */
#define FLDR_NODE_END 1
#define FLDR_NODE_COMMIT 2
#define FLDR_NODE_DATA 3

/* Bytes in front of the packed block: the request header. */
#define FLDR_MSG_HEAD 64u
#define FLDR_SEND_NODES_DEFAULT 20u
#define FLDR_SEND_NODES_MIN 16u
#define FLDR_LOCAL_MSG_SIZE 10485760u

/* One unit a send thread ships: a data node (one insert request), a commit mark or
 * the end node. */
typedef struct fldr_send_node {
    uint16_t ep_no;
    uint32_t thread_no; /* its free list and send queue */
    int32_t pooled; /* 1: made at endpoint start, goes back to its free list */
    int32_t kind;
    int64_t batch_id;
    int32_t last_part; /* 1: the last vertical sub-table of its rows */
    rt_memobj* mem;
    uint8_t* msg; /* header area, then the packed block */
    uint32_t capacity;
    uint32_t used;
    fldr_inst* inst;
    int32_t sub_id; /* -1 none */
    int32_t v_index;
    uint32_t n_rows;
    int64_t identity; /* commit marks */
    struct bdta3* lob_block;
    int32_t lob_owned;
    os_semaphore* sema; /* commit marks: signalled once when the node is freed */
    int32_t src_file_no;
    int64_t src_offset;
    int64_t src_first_row;
    struct fldr_send_node* prev;
    struct fldr_send_node* next;
    /* The LOB columns of the node's table or vertical sub-table, in the order of
     * lob_block's columns (the table's or sub-table entry's list, not owned). */
    uint16_t n_lob;
    const uint16_t* lob_cols;
} fldr_send_node;

/* A free list or send queue: first is the oldest end. */
typedef struct fldr_node_list {
    os_mutex2 mutex;
    uint32_t count;
    fldr_send_node* first;
    fldr_send_node* last;
} fldr_node_list;

/* One entry of an endpoint's set-id cache. */
typedef struct fldr_setid_entry {
    int32_t sub_id;
    uint16_t set_id;
    uint16_t v_index;
    struct fldr_setid_entry* hash_next;
    struct fldr_setid_entry* prev; /* toward the most recently used end */
    struct fldr_setid_entry* next;
} fldr_setid_entry;

/* ---- endpoints and nodes ---- */

int32_t fldr_send_ep_init(fldr_inst* inst, fldr_send_ep* ep);
/* 1 when an EP list is given and does not hold the node. */
int32_t fldr_ep_is_ignore(const fldr_inst* inst, uint16_t node_no);
fldr_send_ep* fldr_send_ep_get(fldr_send_sys* sys, uint16_t node_no);
/* 0 or -65031 (printed and recorded with the server's text). */
int32_t fldr_send_conn_init(fldr_send_ep* ep, int32_t own);
int32_t fldr_send_conn_init_login(fldr_send_ep* ep, int32_t own);
int32_t fldr_send_conn_init_alloc_stmt(fldr_send_ep* ep);
/* 1 while the endpoint's connection is alive. */
int32_t fldr_check_ep_conn(fldr_send_ep* ep);

/* A node of the endpoint for thread_no, reset; null after -65001 printed and
 * recorded and the stop state set. */
fldr_send_node* fldr_send_node_get(fldr_send_sys* sys, uint16_t node_no, uint32_t thread_no);
fldr_send_node* fldr_new_send_node(uint32_t thread_no, fldr_inst* inst);
void fldr_send_node_free(fldr_send_sys* sys, fldr_send_node* node);
/* Frees every queued node of the endpoint except end nodes. */
void fldr_send_node_free_all(fldr_send_ep* ep);
void fldr_keep_node_free_all(fldr_send_sys* sys, fldr_node_list* keep);
void fldr_send_tsk_enqueue(fldr_send_sys* sys, fldr_send_node* node);
/* The next node in batch order, or null. */
fldr_send_node* fldr_send_tsk_check(fldr_send_ep* ep);
void* fldr_send_thread(void* arg);
/* 1 when the instance's stop state is set. */
int32_t fldr_inst_stopped(fldr_inst* inst);
void fldr_inst_stop(fldr_inst* inst);

/* ---- set-id cache, table set-up, request headers ---- */

int32_t fldr_fill_msg_info(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id, int32_t v_index,
                           uint8_t* msg, uint32_t used);
int32_t fldr_get_set_id_by_tab_id(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id,
                                  int32_t v_index, uint16_t* set_id);
fldr_setid_entry* fldr_setid_node_alloc(fldr_send_ep* ep, int32_t sub_id, uint16_t set_id,
                                        uint16_t v_index);
/* Empties the cache (after a reconnection): 0. */
int32_t fldr_setid_lru_free(fldr_send_ep* ep);
int32_t fldr_mpp_get_sub_tab_id(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id);
int32_t fldr_lock_table_first(fldr_inst* inst);
/* Sends the table set-up of set_id for the target through the endpoint. */
int32_t fldr_send_table_setup(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id, int32_t v_index,
                              uint16_t set_id);
/* A test seam: replaces the set-up request (null restores it). Process-wide. */
typedef int32_t (*fldr_setup_fn)(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id, int32_t v_index,
                                 uint16_t set_id);
void fldr_set_setup_seam(fldr_setup_fn fn);

/* ---- packing ---- */

int32_t fldr_send_info_fill_low(fldr_inst* inst, fldr_send_node* node, struct bdta3* block,
                                int64_t batch_id, int32_t file_no, int64_t file_offset,
                                int64_t first_row, int32_t last_part, uint32_t n_rows,
                                const uint32_t* rows, uint64_t tab_word, void* vsub);
int32_t fldr_pack_data_to_send_node(fldr_inst* inst, struct bdta3* block, uint32_t n_rows,
                                    const uint32_t* rows, fldr_send_node* node);
int32_t fldr_lob_info_fill(uint16_t n_lob, const uint16_t* lob_cols, struct bdta3* lob_block,
                           struct bdta3* block, const uint32_t* rows, uint32_t n_rows);
int32_t fldr_lob_info_fill_ex(rt_memobj* mem, uint16_t n_lob, const uint16_t* lob_cols,
                              struct bdta3* lob_block, struct bdta3* block, const uint32_t* rows,
                              uint32_t n_rows);
/* Groups the block's rows by (endpoint, sub-table, vertical index) and ships
 * each group of BDTA_SIZE rows, then every group that holds rows. thread_word is
 * (vertical index << 32) | task-thread number. */
int32_t fldr_mutil_bdta_send_info_fill(fldr_inst* inst, fldr_task* task, struct bdta3* block,
                                       const uint32_t* good_rows, const uint16_t* eps,
                                       const int32_t* sub_ids, uint32_t* n_hbufs,
                                       fldr_hbuf*** hbufs, hash_table* hash, fldr_rowbuf* rowbuf,
                                       uint64_t thread_word, int32_t last_part, void* vsub);
/* The buffer of the key, a free one taken for it, or a new one (the array grows
 * by one); null for an ignored endpoint or when memory is short. */
fldr_hbuf* fldr_get_hbuf(fldr_inst* inst, uint32_t* n_hbufs, fldr_hbuf*** hbufs, hash_table* hash,
                         uint16_t ep, int32_t sub_id, uint16_t v_index);
int32_t fldr_hbuf_send(fldr_send_sys* sys, uint16_t ep, struct bdta3* block, fldr_hbuf* buf,
                       uint32_t thread_no, fldr_task* task, int32_t last_part, void* vsub);
/* The test seam of fldr_path.h as set (fldr_send_set_seam). */
fldr_send_seam fldr_send_get_seam(void);
/* Raises the discarded-row count under the load-result mutex. */
void fldr_inc_discard_count(fldr_inst* inst, int64_t n);
int32_t fldr_hbdta_is_tabid_undef(int32_t sub_id);
uint16_t fldr_get_col_type_by_colid(const fldr_table* table, uint16_t col_id);
int32_t fldr_send_info_fill_for_local_file(fldr_inst* inst, fldr_task* task,
                                           const uint32_t* good_rows, const uint16_t* eps,
                                           const int32_t* sub_ids, uint32_t thread_no);

/* ---- calls of the reconnection, LOB and local-file work ---- */

int32_t fldr_need_keep_send_node(fldr_inst* inst);
/* -70065 and -710 on a load that may resend: 1 when the endpoint must switch
 * over (-710 logs the main session in again first); else 0, and on a load that
 * may not resend the instance stopped with the reconnect flag set. */
int32_t fldr_need_svr_switch(fldr_inst* inst, fldr_send_ep* ep, int32_t code);
/* Re-reads the table and index information after a switch-over and marks the
 * kept nodes for resending: 0, or -1 with the instance stopped (-65055 with
 * distribution information, -65060 on a huge table). */
int32_t fldr_process_svr_switch(fldr_inst* inst, fldr_send_ep* ep);
int32_t fldr_process_svr_switch_low(fldr_inst* inst, uint16_t site_no);
int32_t fldr_process_svr_switch_reconn(fldr_inst* inst, fldr_send_ep* ep);
int32_t fldr_send_thread_retry(fldr_inst* inst, fldr_send_ep* ep);
/* The endpoint's connection logged in again at its node (0 or -65031), and the
 * reconnection the retry uses (the instance's session when the endpoint shares it). */
int32_t fldr_send_reconn(fldr_send_ep* ep);
int32_t fldr_send_reconn_to_primary(fldr_send_ep* ep);
void fldr_resend_keep_node_list(fldr_send_ep* ep, fldr_node_list* keep);
int32_t fldr_lob_send(fldr_inst* inst, fldr_send_ep* ep, fldr_send_node* node, uint16_t set_id);
/* LOCAL_FILE: appends the node's rows to the endpoint's output and frees the
 * node (always); 0 or the file's code, recorded on the instance. */
int32_t fldr_write_to_local_file(fldr_inst* inst, fldr_send_ep* ep, fldr_send_node* node);
/* LOCAL_FILE: the endpoint's first output file, opened at endpoint start (0 or
 * the file's code, recorded), and closed with the endpoint (no-op when none). */
int32_t fldr_send_ep_local_open(fldr_inst* inst, fldr_send_ep* ep);
void fldr_send_ep_local_close(fldr_send_ep* ep);

XQ_EXTERN_C_END

#endif
