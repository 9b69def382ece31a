/* Partition routing, the partition replies of the server, the runtime table
 * information and the task thread's per-thread arrays.
 *
 * Routing fills, for the good rows of a task (good-row position p, row
 * good_rows[p] of the block), the endpoint array (node numbers; FLDR_EP_ALL for
 * every node) and the sub-table id array (-1: no partition). The arrays belong to
 * one task thread. The registry and the partition nodes are read by every task
 * thread without a lock (see fldr_htab_rt_info); interval registration and the
 * nodes and endpoints it adds run under the instance's interval mutex.
 *
 * Reply readers take outside bytes: every field is checked against the reply's
 * length, nesting is capped at FLDR_PART_DEPTH_MAX levels and the node table at
 * FLDR_NODE_MAX entries; a short or inconsistent reply gives -65035, never a read
 * past it. */
#ifndef XQ_FLDR_ROUTE_H
#define XQ_FLDR_ROUTE_H

#include <stdint.h>

#include "fldr_int.h"
#include "xq/bdta3.h"
#include "xq/tuple4.h"

XQ_EXTERN_C_BEGIN

#define FLDR_PART_DEPTH_MAX 32u
#define FLDR_E_REPLY (-65035)
#define FLDR_E_NOMEM (-503)

/* 1 for the kinds partitioned below themselves: 6/34 range, 11/38 list, 8/36 hash
 * (low six bits of the kind word). */
int32_t fldr_part_kind_is_partitioned(uint16_t kind);
/* 1 when the node's sub-partition kind is one of those kinds. */
int32_t fldr_table_is_sub_horizon_partition(const fldr_sub_table* node);

/* ---- endpoints ---- */

/* The endpoint of every good row by the distribution kind (random, hash, range,
 * list, fully distributed; another kind fills nothing). *single is 1 when every
 * position got the same node. The task's two work arrays hold the hash folds
 * (REQUIRES: n good rows fit the task's capacity). 0 or the lookup's code (-2731
 * for a key outside every bound). */
int32_t fldr_bdta_calc_ep_seq_arr(rt_memobj* mem, const fldr_mpp_info* info, const bdta3* block,
                                  const uint32_t* good_rows, uint32_t n, uint16_t* eps,
                                  int32_t list, int32_t* single, fldr_task* task);
void fldr_table_info_build_rand_dis_info(const fldr_mpp_info* info, uint32_t n, uint16_t* eps,
                                         int32_t* single);
int32_t fldr_table_info_build_hash_dis_info(rt_memobj* mem, const fldr_mpp_info* info,
                                            const bdta3* block, uint16_t* eps,
                                            const uint32_t* good_rows, uint32_t n, int32_t* single,
                                            fldr_task* task);
int32_t fldr_table_info_build_range_and_list_dis_info(rt_memobj* mem, const fldr_mpp_info* info,
                                                      const bdta3* block, uint16_t* eps,
                                                      const uint32_t* good_rows, uint32_t n,
                                                      int32_t list, int32_t* single);
void fldr_bdta_build_fully_dis_info(const fldr_mpp_info* info, uint32_t n, uint16_t* eps,
                                    int32_t* single);

/* ---- sub-tables ---- */

/* The sub-table of every good row (the DPC mode also sets its endpoint); a row
 * without one gets -1. Returns 0 (or -503 when no tuple can be had). */
int32_t fldr_htab_get_bdta_tab_id_arr(fldr_inst* inst, const bdta3* block,
                                      const uint32_t* good_rows, uint32_t n, uint16_t* eps,
                                      int32_t* sub_ids, int32_t* single);
/* The leaf sub-table of the row in tuple below node: 0 with *found (may be null),
 * or a negative code. */
int32_t fldr_find_sub_tab(fldr_inst* inst, fldr_sub_table* node, const tuple4* tuple,
                          fldr_sub_table** found);
int32_t fldr_find_sub_tab_low(fldr_inst* inst, fldr_sub_table* node, const tuple4* tuple,
                              uint32_t* part_no);
uint32_t fldr_calc_hash_partition_value(fldr_inst* inst, const tuple4* tuple,
                                        const fldr_sub_table* node, int32_t* err);
uint32_t fldr_calc_hash_part_no(const fldr_inst* inst, uint32_t fold, const fldr_sub_table* node);
/* The smallest power of two not below n (1 for n <= 1), its exponent in *exp. */
uint32_t dhash_find_2_power2(uint32_t n, uint32_t* exp);
int32_t fldr_find_sub_table_interval(fldr_inst* inst, fldr_sub_table* node, const tuple4* tuple,
                                     uint32_t part_no, fldr_sub_table** found);
/* Registers interval partition part_no of node on the server (once per number,
 * under the interval mutex): 0 already known, 101 registered, -1 refused, -2731,
 * -65001, or the reply reader's code. */
int32_t fldr_interval(fldr_inst* inst, const dop_data* key, fldr_sub_table* node, uint32_t part_no,
                      fldr_sub_table** desc);
/* The interval step of node (its interval record) as an operand of the step's
 * type: 1, or 0 when the node has none. */
int32_t fldr_interval_step_operand(const fldr_sub_table* node, dop_data* out);
/* The node of a table id, or null (acquire loads: safe beside a writer). */
fldr_sub_table* fldr_search_hp_table_by_id(const fldr_htab_rt_info* reg, uint32_t table_id);
/* Links a complete node at the head of its chain (release store). REQUIRES: the
 * interval mutex held, or no worker running. */
void fldr_htab_link(fldr_htab_rt_info* reg, fldr_sub_table* node);

/* ---- partition replies ---- */

/* A node of form A at *pos of reply (len bytes) into node, its children read in
 * order and linked into the registry: 0, -503, -65035 (short, inconsistent, too
 * deep or too many nodes), -65063 (old server, partitioned kind) or a name
 * conversion failure. *pos moves past what was read. */
int32_t fldr_read_htab_info(fldr_inst* inst, fldr_sub_table* node, const uint8_t* reply,
                            uint32_t len, uint32_t* pos);
/* A node of form B (children and leaf node descriptions; a leaf on a node the
 * distribution lacks gets an endpoint). */
int32_t fldr_read_interval_info(fldr_inst* inst, fldr_sub_table* node, const uint8_t* reply,
                                uint32_t len, uint32_t* pos);
/* The node description after a form A reply, learned when the distribution lacks
 * the node of node. */
int32_t fldr_update_mpp_info_interval(fldr_inst* inst, const fldr_sub_table* node,
                                      const uint8_t* reply, uint32_t len, uint32_t* pos);
/* The batch id a node learned now takes marks from (see fldr_send_ep). */
int64_t fldr_task_first_batch_for_new_ep(fldr_inst* inst);

/* ---- runtime table information ---- */

int32_t fldr_crt_htab_rt_info(fldr_inst* inst);
int32_t fldr_crt_vtab_rt_info(fldr_inst* inst);
int32_t fldr_crt_ntab_rt_info(fldr_inst* inst);
int32_t fldr_crt_rt_info_for_multi(fldr_inst* inst);
int32_t fldr_prepare_exec_direct_single(fldr_inst* inst);
void fldr_dec_err_count(fldr_inst* inst, int64_t n);
int32_t fldr_log_err_data(fldr_inst* inst, const char* path, const char* text, uint32_t len,
                          const char* schema, const char* table);

/* ---- the task thread ---- */

/* n free row-index buffers (endpoint and sub-table -1), or null. */
fldr_hbuf** fldr_hbufs_create(rt_memobj* mem, fldr_inst* inst, uint32_t n);
/* Frees what src, typed, work, bytes, good, eps and sub_ids hold and allocates
 * them again for cap rows (the source block only for file loads); eps and sub_ids
 * get their first values. With a task, its two work arrays are replaced by arrays
 * of cap entries and its capacity set. n is the thread's row-index buffer count.
 * 0, or -503 with what was allocated left in the arguments. */
int32_t fldr_hbufs_init(rt_memobj* mem, fldr_inst* inst, uint32_t n, uint32_t cap, bdta3** src,
                        bdta3** typed, int32_t** work, uint8_t** bytes, uint32_t** good,
                        uint16_t** eps, int32_t** sub_ids, fldr_task* task);
/* The row-index buffer count a task thread starts with. */
uint32_t fldr_task_hbuf_count(const fldr_inst* inst);
/* The batch id of the task the calling task thread works on, 0 outside one. */
int64_t fldr_task_cur_batch_id(void);

XQ_EXTERN_C_END

#endif
