/* Archive destinations ("xqarch.ini"): the process-wide model with its global keys
 * and destination records, the reader callbacks (file kind 2), the checks of one
 * destination and of the whole file, loading, and lookups, counts and lists.
 *
 * `arch_cfg_sys.mutex` (level -51) guards the list and the global fields; it is
 * initialised statically and re-made by arch_cfg_sys_init_env. Operations marked
 * "locks" take it; the others expect the caller to hold it or to own the model.
 * raft_count, raft_learner, the ready flag, `rarch_sys_is_ok` and each record's
 * failover are read and written with atomic operations. Lock order: the archive
 * mutex before the mail-site mutex. The host reads and writes the records
 * directly. */
#ifndef XQ_CFG_ARCH_H
#define XQ_CFG_ARCH_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/os.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

#define ARCH_NAME_SIZE 130u
#define ARCH_INST_MAX 16u
#define ARCH_INST_SIZE 17u
#define ARCH_PATH_SIZE 257u
#define ARCH_HOST_SIZE 65u
#define ARCH_INST_NAME_SIZE 129u

/* Destination types. */
#define ARCH_TYPE_NONE 0
#define ARCH_TYPE_LOCAL 1
#define ARCH_TYPE_REALTIME 2
#define ARCH_TYPE_SYNC 3
#define ARCH_TYPE_ASYNC 4
#define ARCH_TYPE_TIMELY 5
#define ARCH_TYPE_REMOTE 6
#define ARCH_TYPE_RAFT 7
#define ARCH_TYPE_LEARNER 8
#define ARCH_TYPE_SUBSCRIBE 9

typedef struct arch_cfg arch_cfg;
struct arch_cfg {
    char name[ARCH_NAME_SIZE];
    uint16_t type;
    char inst_names[ARCH_INST_MAX][ARCH_INST_SIZE];
    uint8_t inst_count;
    char dest[ARCH_PATH_SIZE];
    char recv_path[ARCH_PATH_SIZE];
    uint32_t space_limit;
    uint32_t file_size;
    uint16_t hang_flag;
    uint32_t flush_buf_size;
    char timer_or_inst[ARCH_PATH_SIZE];
    uint8_t modifiable;
    uint16_t ep_seqno;
    char dest_ip[ARCH_HOST_SIZE];
    uint16_t dest_port;
    uint32_t send_delay;
    uint16_t dest_id;
    uint16_t center_id;
    uint32_t recover_time;
    uint32_t recover_time_cfg;
    uint32_t wait_apply;
    uint32_t failover;
    uint32_t subscribe_mode;
    uint32_t threshold_per_second;
    uint32_t standby_apply;
    uint32_t district_id;
    uint32_t vote_priority;
    uint32_t center_commit;
    uint32_t last_change_tick;
    arch_cfg* prev;
    arch_cfg* next;
};

struct arch_cfg_sys {
    uint32_t ready;
    uint32_t loaded;
    os_mutex2 mutex;
    uint32_t count;
    arch_cfg* first;
    arch_cfg* last;
    uint32_t wait_apply;
    uint32_t cfg_changing; /* node n at bit n (0-15), the whole-cluster mark at bit 16 */
    char xmal_ip[ARCH_HOST_SIZE];
    uint16_t xmal_port;
    uint32_t xmal_hb_interval;
    uint32_t raft_hb_interval;
    uint32_t raft_vote_interval;
    uint32_t raft_self_id;
    uint16_t self_center_id;
    uint32_t raft_pkg_interval;
    uint16_t raft_count;
    uint32_t raft_learner;
    uint32_t reserve_time;
    uint32_t local_share;
    uint32_t local_share_check;
    uint8_t asm_mirror;
    uint16_t asm_striping;
    uint32_t send_policy;
    uint32_t self_district_id;
    uint32_t self_vote_priority;
    uint32_t self_center_commit;
};

XQ_API extern struct arch_cfg_sys arch_cfg_sys;
XQ_API extern uint32_t rarch_sys_is_ok;

/* A list entry handed out (the caller frees it with mem_free). */
typedef struct arch_dest_entry {
    char* dest;
    char* inst; /* or null */
    struct arch_dest_entry* prev;
    struct arch_dest_entry* next;
} arch_dest_entry;
typedef struct arch_dest_list {
    uint32_t count;
    arch_dest_entry* first;
    arch_dest_entry* last;
} arch_dest_list;
/* An instance-name item of arch_cfg_collect_inst_name. */
typedef struct arch_inst_item {
    uint16_t count;
    char names[ARCH_INST_MAX][ARCH_INST_NAME_SIZE];
} arch_inst_item;

/* ================================================================ model */

XQ_API void arch_cfg_sys_init_env(void);
XQ_API void arch_cfg_sys_enter(void);
XQ_API void arch_cfg_sys_exit(void);
/* Locks and returns the record; arch_cfg_sys_release unlocks. */
XQ_API struct arch_cfg_sys* arch_cfg_sys_get(void);
XQ_API void arch_cfg_sys_release(void);
XQ_API uint32_t arch_cfg_sys_get_hasinit(void);
XQ_API void rarch_sys_ok_set(uint32_t value);
XQ_API uint32_t rarch_sys_ok_get(void);
XQ_API uint16_t arch_cfg_get_arch_type_by_name(const char* name);
XQ_API const char* arch_cfg_get_arch_name_by_type(uint16_t type);
XQ_API void arch_init(arch_cfg* rec, const char* name);
/* Reader callbacks; sys null means `arch_cfg_sys` under its lock. */
XQ_API int32_t arch_cfg_create(void* sys, const char* name, void** cur);
XQ_API int32_t arch_cfg_add_value(xqenv* env, void* sys, void* cur, const char* key,
                                  const char* value);
XQ_API uint16_t arch_cfg_get_cnt_by_type(uint16_t type);
XQ_API arch_cfg* arch_cfg_find_by_dest_low_without_enter(struct arch_cfg_sys* sys,
                                                         const char* text);
XQ_API int32_t arch_cfg_check_dest_validate(struct arch_cfg_sys* sys, const char* text,
                                            uint16_t type);
/* Cuts the next '/' piece at *cursor into piece (129 bytes): 1 with a piece, 0 at the
 * end, -951 for a piece over 128 characters. */
XQ_API int32_t arch_cfg_calc_next_inst_dest(const char** cursor, char* piece);
XQ_API int32_t arch_cfg_inst_dests_validate(struct arch_cfg_sys* sys, arch_cfg* rec,
                                            const char* list);
XQ_API int32_t arch_cfg_destroy(arch_cfg* rec);
XQ_API void arch_cfg_sys_destroy(void);
XQ_API void arch_cfg_sys_reset(void);
XQ_API void arch_cfg_destroy_for_drs(arch_cfg* rec);
XQ_API void arch_cfg_sys_destroy_one_ep(uint16_t ep_seqno);
XQ_API uint32_t arch_cfg_get_wait_apply(void);
XQ_API uint32_t arch_cfg_get_send_policy(void);
XQ_API uint32_t arch_cfg_sys_get_raft_hb_interval(void);
XQ_API uint32_t arch_cfg_check_self_is_learner(void);
XQ_API uint16_t arch_cfg_get_raft_cnt(void);
XQ_API void arch_cfg_get_asm_mirror_striping(uint8_t* mirror, uint16_t* striping);
/* Locks; every output may be null; xmal_ip REQUIRES ARCH_HOST_SIZE bytes. */
XQ_API void arch_cfg_sys_get_info(
    uint32_t* inited, uint16_t* count, uint32_t* wait_apply, uint32_t* cfg_changing,
    uint8_t* raft_self_id, char* xmal_ip, uint16_t* xmal_port, uint32_t* xmal_hb_interval,
    uint32_t* raft_hb_interval, uint32_t* raft_vote_interval, uint16_t* raft_count,
    uint32_t* reserve_time, uint32_t* local_share, uint32_t* local_share_check, uint8_t* asm_mirror,
    uint16_t* asm_striping, uint32_t* raft_learner, uint16_t* self_center_id,
    uint32_t* self_district_id, uint32_t* self_vote_priority, uint32_t* self_center_commit);

/* ================================================================ checks */

XQ_API int32_t arch_cfg_validate(xqenv* env, arch_cfg* rec, int32_t timer_check,
                                 int32_t probe_flag);
XQ_API int32_t arch_cfg_check_local_path_validate(const char* path, int32_t probe_flag);
XQ_API int32_t arch_cfg_local_dest_check(xqenv* env, const char* path, int32_t probe_flag);
XQ_API int32_t arch_cfg_inst_check_in_mal(xqenv* env, const arch_cfg* rec, uint16_t type);
XQ_API int32_t arch_cfg_inst_check_in_netsvr(xqenv* env, const arch_cfg* rec, uint16_t type);
XQ_API int32_t arch_cfg_check_subscb_dest(xqenv* env, const char* text);
XQ_API int32_t arch_cfg_check_subscb_svc(xqenv* env, const char* service);

/* ================================================================ loading */

/* Loads path (null: CONFIG_PATH/xqarch.ini, created when missing) fresh. */
XQ_API int32_t arch_cfg_sys_init(xqenv* env, const char* path, int32_t timer_check,
                                 int32_t probe_flag);
XQ_API int32_t arch_cfg_sys_init_with_check(xqenv* env, const char* path, int32_t timer_check,
                                            int32_t validate_mode, int32_t probe_flag,
                                            int32_t fresh);
XQ_API int32_t arch_cfg_sys_validate(xqenv* env, int32_t timer_check, int32_t probe_flag);
XQ_API int32_t arch_cfg_sys_check_low(int32_t db_mode);
XQ_API int32_t mal_cfg_inst_check_in_arch(xqenv* env);
/* Every other node of this instance's registry group has a REMOTE destination:
 * with KLT_NODE above 1 and DFS_INI not 1, the host's registry hooks (slots 36 to
 * 40 of xq/cfg.h) find this instance's group and node, and the instance of every
 * other node of the group's two node lists needs a REMOTE destination. 0 when all
 * have one (or no check is needed); -8219 for the first that has none, with its
 * sequence number in the message; a failing hook's code; -1502 for a node list
 * longer than a group holds; -859 when the host installed no registry hooks. The
 * message of a failure goes into text in language lang (XQERR_LANG_*), its length into
 * *text_len (either may be null; REQUIRES text of CFG_FAM_MSG_SIZE bytes). Does
 * not lock: the caller holds the archive mutex or owns the model. */
XQ_API int32_t arch_cfg_remote_all_other_ep_check(xqenv* env, int32_t lang, uint32_t* text_len,
                                                  char* text);

/* ================================================================ lookups */

XQ_API uint16_t arch_cfg_get_local_cnt(void);
XQ_API uint16_t arch_cfg_get_realtime_cnt(void);
XQ_API uint16_t arch_cfg_get_sync_cnt(void);
XQ_API uint16_t arch_cfg_get_async_cnt(void);
XQ_API uint16_t arch_cfg_get_timely_cnt(void);
XQ_API uint16_t arch_cfg_get_remote_cnt(void);
XQ_API int32_t arch_cfg_has_local_or_sync(void);
XQ_API int32_t arch_cfg_has_klt_arch_dest(void);
XQ_API int32_t arch_cfg_check_standby_wait(int32_t mode);
XQ_API int32_t arch_cfg_cmp(const arch_cfg* a, const arch_cfg* b);
XQ_API arch_cfg* arch_cfg_find_by_dest_low(const char* text);
XQ_API arch_cfg* arch_cfg_find_by_dest(const char* text, int32_t mode);
XQ_API arch_cfg* arch_cfg_find_subscribe(void);
XQ_API arch_cfg* arch_cfg_find_subscribe_without_enter(void);
XQ_API arch_cfg* arch_cfg_find_remote_by_inst_name(const char* inst_name);
XQ_API arch_cfg* arch_cfg_find_remote_by_mal_seqno(uint16_t seqno);
XQ_API int32_t arch_cfg_get_all_remote_dest(xqenv* env, arch_dest_list* list);
XQ_API int32_t arch_cfg_get_all_local_and_remote_dest(xqenv* env, arch_dest_list* list,
                                                      int32_t with_inst, int32_t first_local_only);
/* items REQUIRES room for one item per non-LOCAL destination from *pos on. */
XQ_API void arch_cfg_collect_inst_name(uint32_t* pos, arch_inst_item* items);
/* names REQUIRES ARCH_INST_NAME_SIZE-byte slots for every destination of the type. */
XQ_API void arch_cfg_get_arch_arr_by_type(uint16_t type, uint16_t* count,
                                          char (*names)[ARCH_INST_NAME_SIZE]);
/* *arr: ARCH_PATH_SIZE-byte slots from the environment's memory (mem_free). */
XQ_API int32_t rarch_cfg_arch_path_arr_fill(xqenv* env, uint32_t* cap, uint32_t* count,
                                            char (**arr)[ARCH_PATH_SIZE], const char* path);
XQ_API int32_t rarch_cfg_arch_path_get(xqenv* env, uint32_t* count, char (**arr)[ARCH_PATH_SIZE]);
XQ_API int32_t arch_cfg_sys_get_path_by_type(xqenv* env, uint16_t type, uint32_t* cap,
                                             uint32_t* count, char (**arr)[ARCH_PATH_SIZE]);
XQ_API const char* arch_get_name_by_status(uint32_t status);
XQ_API const char* arch_cfg_get_stat_str(uint32_t status);

/* ================================================================ writing the file
 * The model rendered as "xqarch.ini" into a growable text (released with
 * arch_text_free; oom set when it could not grow). The caller holds the archive
 * mutex. */
typedef struct arch_text {
    char* data;
    size_t len;
    size_t cap;
    int32_t oom;
} arch_text;
XQ_API void arch_text_free(arch_text* text);
/* 0, or -503 when the text could not grow. */
XQ_API int32_t arch_cfg_sys_write_to_rec(arch_text* text);
XQ_API void arch_cfg_write_global_ini(arch_text* text);
XQ_API void arch_cfg_write_local_ini(arch_text* text, const arch_cfg* rec);
XQ_API void arch_cfg_write_all_local_ini(arch_text* text);
XQ_API void arch_cfg_write_raft_ini(arch_text* text, const arch_cfg* rec);
XQ_API void arch_cfg_write_subscribe_ini(arch_text* text, const arch_cfg* rec);
/* Replaces the existing file whole (a temporary beside it, flushed, renamed):
 * 0; -140 when the file does not exist or the temporary cannot be made, -4548 when
 * writing fails (the old file stays whole), -6124 when the text exceeds 160,000
 * bytes, -503. With lock 1 the archive mutex is held meanwhile. */
XQ_API int32_t arch_cfg_sys_write_to_file(void);
XQ_API int32_t arch_cfg_sys_write_by_rec(const char* text, size_t len, int32_t lock);
/* The copy "xqarch_bak_<n>.log" beside the file: 0, or -1 (also when it exists). */
XQ_API int32_t arch_file_gen_bak(int64_t n);
XQ_API int32_t arch_file_delete_bak(int64_t n);

/* ================================================================ path block of cluster messages
 * A 4-byte little-endian length, then per LOCAL or REMOTE destination a 2-byte
 * length and the directory, and with form 1 a 2-byte length and the instance (this
 * instance for LOCAL, the peer for REMOTE). No lock is taken. */
XQ_API uint32_t arch_cfg_info_len_calc(int32_t form);
/* Writes the block at buf + offset (arch_cfg_info_len_calc bytes); the bytes written,
 * with *len_word the length word's value. extra is not used. */
XQ_API uint32_t arch_cfg_info_encode(uint8_t* buf, uint32_t offset, uint32_t extra, int32_t form,
                                     uint32_t* len_word);
/* Checks the received entries (after the length word) against the model: 0; -974
 * when the paths of the two nodes do not mirror each other, -1521 when a directory
 * is shared, -804 for an entry beyond its field or the bytes, -503. */
XQ_API int32_t arch_cfg_info_decode_and_check(xqenv* env, const uint8_t* bytes, uint32_t len,
                                              uint32_t node, int32_t form);

/* ================================================================ adding and dropping
 * Each adder holds the archive mutex, checks the type's limits and exclusions,
 * names the destination "ARCHIVE_<type><n>" (n one above the largest in use),
 * checks the record (timer check and probing on), appends it and rewrites the file.
 * *out (left alone by arch_cfg_add_subscribe) is null on failure; when only the
 * rewrite fails the destination stays and the rewrite's code is returned. The
 * prepared record is the caller's; the model keeps a copy. */
XQ_API uint32_t arch_cfg_get_name(uint16_t type, char* out /* ARCH_NAME_SIZE bytes */);
XQ_API void arch_cfg_set_dest(arch_cfg* rec, const char* text);
XQ_API int32_t arch_cfg_add_local(xqenv* env, arch_cfg** out, const char* dir, uint32_t space_limit,
                                  uint32_t file_size, uint16_t hang_flag, uint32_t flush_buf_size);
/* peer is not changed (the record takes an upper-cased copy). */
XQ_API int32_t arch_cfg_add_remote(xqenv* env, arch_cfg** out, const char* incoming,
                                   const char* peer, uint32_t space_limit, uint32_t file_size,
                                   uint32_t unused, uint32_t flush_buf_size);
XQ_API int32_t arch_cfg_add_march(xqenv* env, arch_cfg** out, arch_cfg* rec);
XQ_API int32_t arch_cfg_add_timely(xqenv* env, arch_cfg** out, arch_cfg* rec);
XQ_API int32_t arch_cfg_add_sync(xqenv* env, arch_cfg** out, arch_cfg* rec, int32_t db_mode);
XQ_API int32_t arch_cfg_add_timer(xqenv* env, arch_cfg** out, arch_cfg* rec);
XQ_API int32_t arch_cfg_add_subscribe(xqenv* env, arch_cfg** out, arch_cfg* rec,
                                      const char* target);
/* -953 when not in the list, else the rewrite's code (also for arch_cfg_drop). */
XQ_API int32_t arch_cfg_drop_low(arch_cfg* rec);
XQ_API int32_t arch_cfg_drop(const char* dest);

/* Change marks of the shared-storage cluster in arch_cfg_sys.cfg_changing (locks):
 * node 255 sets the whole-cluster mark (-517 when set); another node n (0-15) sets
 * its bit and the mark unless a whole-cluster change runs (-517). Resetting n
 * clears its bit and the word once no node bit is left; 255 clears the word. */
XQ_API int32_t arch_set_cfg_changing(uint32_t node);
XQ_API int32_t arch_reset_cfg_changing(uint32_t node);

/* ================================================================ statement options
 * The option text of the archive statements ("KEY=value" items split by ","; cut in
 * place) into a scratch destination rec, the destination text dest (273 bytes) and
 * the option mask (only OR-ed into); *vote the RAFT_VOTE_INTERVAL given (all ones
 * when none). 0, -804, -807, -816, -818, -951, -954, -957, -998, -2129, -4702. */
XQ_API int32_t arch_cfg_parse_sql(char* text, arch_cfg* rec, char* dest, uint16_t* mask,
                                  uint32_t* vote);
/* Whether the existing destination old may take the settings of rec (completed
 * from old where not given); neither changes the model. 0 or the rule's code. */
XQ_API int32_t arch_cfg_validate_for_modify(xqenv* env, arch_cfg* rec, arch_cfg* old, uint16_t mask,
                                            char* dest);

/* ================================================================ raft membership
 * RAFT and LEARNER destinations and this instance's raft and data-centre settings,
 * changed by the host's raft service. List changes hold the archive mutex; a text
 * given (emptied first) receives the whole file text instead of the file being
 * written. raft_count, raft_learner and raft_vote_interval are written atomically. */
XQ_API int32_t arch_cfg_add_learner_or_raft(xqenv* env, const char* peer, const char* ip,
                                            uint16_t port, uint16_t dest_id, uint16_t center_id,
                                            uint32_t district_id, uint32_t center_commit,
                                            uint32_t vote_priority, uint16_t type, arch_cfg** out,
                                            arch_text* text);
XQ_API int32_t arch_cfg_validate_raft_info(const char* name, const char* peer, const char* ip,
                                           uint16_t port, uint16_t dest_id);
/* names: count consecutive entries of ARCH_INST_NAME_SIZE bytes, as
 * arch_cfg_get_arch_arr_by_type writes them (the same for arch_cfg_change_to_new);
 * ids: up to 32 promoted ids. */
XQ_API int32_t arch_cfg_change_learner_to_raft(uint32_t count, const char* names, arch_text* text,
                                               uint32_t* n_ids, uint16_t* ids);
XQ_API int32_t arch_cfg_change_to_new(uint32_t count, const char* names, arch_text* text);
XQ_API int32_t arch_cfg_delete_learner(const char* peer, uint32_t ignored, arch_text* text);
XQ_API int32_t arch_cfg_delete_raft(const char* peer);
XQ_API int32_t arch_cfg_check_raft_dest_validate(const char* name, uint16_t type);
XQ_API void arch_cfg_set_raft_cnt(void);
/* This instance's own address is updated under the archive mutex. */
XQ_API int32_t arch_cfg_update_raft_info(const char* peer, const char* ip, uint16_t port);
XQ_API int32_t arch_cfg_sys_update_raft_info(xqenv* env, uint32_t hb_interval,
                                             uint32_t vote_interval, uint32_t xmal_hb_interval,
                                             const char* xmal_ip, uint16_t xmal_port,
                                             uint32_t self_id, uint16_t self_center_id);
XQ_API void arch_cfg_sys_set_raft_vote_interval(uint32_t value);
XQ_API int32_t arch_cfg_sys_delete_raft_info(void);
XQ_API int32_t arch_delete_raft_info(void);
XQ_API uint16_t arch_cfg_find_dest_id_by_name(const char* name);
XQ_API uint16_t arch_cfg_get_dest_id_by_ip_port(xqenv* env, const char* ip, uint16_t port);
/* ids: 32 entries by member id; only committed centres are written. */
XQ_API void arch_cfg_get_raft_center_arr(uint16_t* ids);
XQ_API int32_t arch_cfg_update_raft_center_info(xqenv* env, const char* name, uint16_t center_id,
                                                uint32_t district_id, uint32_t center_commit,
                                                uint32_t vote_priority);
XQ_API uint16_t arch_cfg_get_self_center_id(void);
XQ_API int32_t arch_cfg_update_raft_center_commit(uint32_t ignored, uint16_t center_id,
                                                  uint32_t commit);

XQ_EXTERN_C_END

#endif
