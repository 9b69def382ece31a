/* MPP sites: the process-wide table of the EPs of an MPP cluster, its binary
 * control file "xqmpp.ctl", the text file "xqmpp.ini", the hash maps that spread
 * rows over the EPs, and the two cluster-message forms.
 *
 * The record `mpp_cfg_sys` (MPP_SYS_SIZE bytes) is guarded by `mpp_cfg_sys_spin`,
 * which lies apart from it and is initialised statically, so clearing the record
 * never touches the lock and the reader callbacks can always take it. Lookups and
 * map operations take no lock (a map entry is a 16-bit word read whole); the
 * reader callbacks, the state getters and setters, `mpp_cfg_get_n_site`, the
 * control-file reader and the run-time changes take it. The lock is not recursive,
 * and it is never held together with the mail-site mutex.
 *
 * Sequence numbers are 0..1023; 0xFFFF means none. Every map loop runs in a fixed
 * order: all nodes that apply the same steps compute the same map. */
#ifndef XQ_CFG_MPP_H
#define XQ_CFG_MPP_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/cfg_fam.h"
#include "xq/os.h"

XQ_EXTERN_C_BEGIN

#define MPP_MAX_SITES 1024u
#define MPP_MAP_SIZE 10000u
#define MPP_NAME_SIZE 129u
#define MPP_PATH_SIZE 257u
#define MPP_SEQNO_NONE 0xFFFFu
/* Size of the record, which the start-up clears whole. */
#define MPP_SYS_SIZE 322656u
/* Control-file header and site-entry sizes. */
#define MPP_CTL_HEAD_SIZE 1024u
#define MPP_CTL_SITE_SIZE 258u

/* Cluster states. */
#define MPP_STATE_OK 0u
#define MPP_STATE_ERROR 1u
#define MPP_STATE_RECOVERY 2u
#define MPP_STATE_CORRUPT 4u

/* Key rows of "xqmpp.ini" in the key table of the other files. */
#define MPP_ROW_SEQ_NO 207u
#define MPP_ROW_INST_NAME 208u

typedef struct mpp_cfg {
    char service_name[MPP_NAME_SIZE]; /* section name, unique ignoring case */
    char mpp_inst_name[MPP_NAME_SIZE]; /* upper case, a mail site's instance */
    uint16_t seqno; /* 0..1023, MPP_SEQNO_NONE: free slot */
    uint32_t err_flag; /* 1 while in err_arr */
    mal_cfg* mal; /* mail site of the same instance */
} mpp_cfg;

struct mpp_cfg_sys {
    uint32_t ctl_flag; /* 1 after a successful load */
    uint16_t state;
    uint8_t twopc_flag;
    uint8_t failover_flag;
    uint16_t n_site; /* error sites included */
    uint16_t n_err;
    uint16_t err_arr[MPP_MAX_SITES];
    mpp_cfg site_arr[MPP_MAX_SITES]; /* arranged: site s at slot s */
    uint16_t pos_arr[MPP_MAX_SITES]; /* reading / adding order; entry 0 the master */
    uint16_t old_map[MPP_MAP_SIZE];
    uint16_t hash_map[MPP_MAP_SIZE];
    mpp_cfg* self;
    uint16_t load_mode; /* 0 checks MAX_EP_SITES and an ok self, 2 no validation */
    uint8_t chk_byte;
};

XQ_API extern struct mpp_cfg_sys mpp_cfg_sys;
XQ_API extern os_mutex2 mpp_cfg_sys_spin;
/* One entry per state 0..5: 1 for state 0 only. */
XQ_API extern const uint8_t mpp_cfg_login_map[6];
XQ_API extern const uint8_t mpp_cfg_hash_opt_map[6];

/* ================================================================ model */

/* The lock lives from the library's load on; create re-makes it, free drops it
 * (neither is needed by the start-up). */
XQ_API void mpp_cfg_sys_mutex_create(void);
XQ_API void mpp_cfg_sys_mutex_free(void);
XQ_API void mpp_cfg_sys_enter(void);
XQ_API void mpp_cfg_sys_exit(void);

/* Clears the record, reads the control file at path (null: the default path),
 * then unless load_mode is 2 validates and arranges it. 0 with ctl_flag 1, or
 * -2211 (missing file), the reader's, validator's code with ctl_flag 0. */
XQ_API int32_t mpp_cfg_sys_init(const char* path, int32_t self_flag, int32_t load_mode);
XQ_API uint32_t mpp_cfg_has_mppctl(void);
/* ctl_flag 0; returns value. */
XQ_API int32_t mpp_cfg_sys_destroy(int32_t value);
/* Every slot to an empty free site. */
XQ_API void mpp_cfg_sys_clear(void);
/* Clears site, stores name (at most 128 characters), seqno none, err_flag 0. */
XQ_API void mpp_cfg_init(mpp_cfg* site, const char* name);
XQ_API struct mpp_cfg_sys* mpp_cfg_sys_get(void);

/* Reader callbacks of "xqmpp.ini" (file kind 3); they lock. A section: 0 with
 * *cur, -840 bad name, -901 MAX_EP_SITES reached, -801 duplicate. A key: 0,
 * -803, -802, -908 (instance name taken). */
XQ_API int32_t mpp_cfg_create(xqenv* env, const char* name, void** cur, const char* path);
XQ_API int32_t mpp_cfg_add_value(void* cur, const char* key, const char* value);

/* Over slots 0..n_site-1 (reading order): 0, -909, -902, -904, -903, -911. Sets
 * each site's mail site. */
XQ_API int32_t mpp_cfg_sys_validate(void);
/* Moves every site to the slot of its sequence number; 0. */
XQ_API int32_t mpp_cfg_sys_adjust(void);

/* ---- lookups (no lock); names compared ignoring case */
/* REQUIRES seqno < 1024. */
XQ_API mpp_cfg* mpp_cfg_get_by_ep_seqno(uint16_t seqno);
XQ_API mpp_cfg* mpp_cfg_find_by_service(const char* name);
XQ_API mpp_cfg* mpp_cfg_find_by_inst_name_ex2(const char* name);
XQ_API mpp_cfg* mpp_cfg_find_by_service_new(const char* name);
XQ_API mpp_cfg* mpp_cfg_find_by_inst_name(const char* name);
XQ_API mpp_cfg* mpp_cfg_find_by_inst_name_ex(struct mpp_cfg_sys* sys, const char* name);
/* mpp_cfg_get_self_seqno is declared in xq/cfg.h. */
XQ_API void mpp_cfg_sys_set_self(mpp_cfg* site);
XQ_API uint16_t mpp_cfg_get_master_seqno(void);
/* Locks: n_site - n_err. */
XQ_API uint16_t mpp_cfg_get_n_site(void);
XQ_API void mpp_cfg_set_n_site(uint16_t count);
XQ_API int32_t mpp_cfg_get_ep_is_ok(uint16_t seqno);
/* The next ok EP after seqno (wrapping), or 0xFFFF. */
XQ_API uint16_t mpp_cfg_get_next_ok_ep(uint16_t seqno);
XQ_API uint16_t mpp_cfg_get_mal_seqno(uint16_t seqno);
XQ_API uint16_t mpp_cfg_get_ep_seqno_by_mal_site(uint16_t mal_seqno);
XQ_API uint16_t mpp_cfg_get_phy_mal_site(uint16_t site);
/* The EPs in slot order into arr (cap entries), *count first. 0, -900, -523, -913. */
XQ_API int32_t mpp_cfg_get_eq_seqno_arr(uint16_t cap, uint16_t* count, uint16_t* arr,
                                        int32_t ok_only);
/* The mail sequence numbers of the other EPs. 0, -900, -523, -9501. */
XQ_API int32_t mpp_cfg_get_mal_site_arr(uint16_t cap, uint16_t* count, uint16_t* arr,
                                        uint16_t excl_mal_seqno, int32_t ok_only);
XQ_API int32_t mpp_cfg_have_in_one_site(void);
XQ_API int32_t mpp_cfg_chk_svr(const char* host, uint16_t port);

/* ---- state and checks */
XQ_API int32_t mpp_cfg_sys_get_state(uint16_t* state); /* locks; 0 */
XQ_API int32_t mpp_cfg_sys_set_state(uint16_t state); /* locks; 0 */
XQ_API uint8_t mpp_cfg_sys_get_2pc_flag(void); /* locks */
XQ_API uint8_t mpp_cfg_sys_get_failover_flag(void);
XQ_API void mpp_cfg_sys_set_failover_flag(uint8_t flag);
XQ_API int32_t mpp_cfg_check_can_login(void); /* 0 or -607 */
XQ_API int32_t mpp_cfg_check_can_ddl(void); /* 0 or -5009 */
XQ_API int32_t mpp_cfg_check_can_hash_opt(void); /* 1 or 0 */
XQ_API const char* mpp_cfg_get_status_name(uint16_t state);

/* ================================================================ files */

/* REQUIRE buf of MPP_PATH_SIZE bytes. SYSTEM_PATH/"xqmpp.ctl", CONFIG_PATH/"xqmpp.ini"
 * (the bare name when the directory is empty). */
XQ_API void mpp_cfg_get_ctl_path(char* buf);
XQ_API void mpp_cfg_get_ini_path(char* buf);
/* Reads the control file into `mpp_cfg_sys` under the lock. 0, -2191 (cannot be
 * opened), -133 (short, long, inconsistent), -902 (site count), -503, -801, -908,
 * -538 (seqno not below MAX_EP_SITES in load mode 0). A failure leaves the record
 * partly filled. */
XQ_API int32_t mpp_cfg_read_from_ctl(const char* path, int32_t self_flag);
/* Replaces path with the control file of sys (no lock taken). 0, -902 (occupied
 * slots differ from n_site; the file is untouched), -503, -2191, -4548. */
XQ_API int32_t mpp_ctl_write_to_file(const char* path, const struct mpp_cfg_sys* sys);
/* The process-wide record to dir/"xqmpp.ctl" (null: the default path). */
XQ_API int32_t mpp_ctl_flush_to_file(const char* dir);
/* Rewrites the existing "xqmpp.ini" at its default path from slots 0..n_site-1.
 * 0, -503, -140 (missing), -4548. */
XQ_API int32_t mpp_cfg_write_to_file(void);
/* Writes the site's section at buf (REQUIRES MPP_SECTION_MAX bytes); its length. */
#define MPP_SECTION_MAX 512u
XQ_API uint32_t mpp_cfg_to_buf(char* buf, const mpp_cfg* site);

/* ================================================================ maps */

XQ_API uint16_t mpp_cfg_get_ep_seqno_by_hash_fold(uint32_t fold, int32_t old_flag);
/* For each of count folds the mail seqno of its EP into out, then adjusted. */
XQ_API void mpp_cfg_get_mal_site_arr_by_hash_map(uint32_t modulus, uint32_t count,
                                                 const uint32_t* folds, uint16_t* out,
                                                 int32_t old_flag);
XQ_API void mpp_cfg_adjust_mal_site_arr_if_necessary(uint32_t modulus, uint32_t count,
                                                     uint16_t* arr);
XQ_API int32_t mpp_cfg_hashmap_is_same(void);

/* Map builders on the arrays given (no lock); maps hold MPP_MAP_SIZE entries. */
/* REQUIRES work and target of count entries, seqnos of n (or count when n 0). */
XQ_API int32_t mpp_cfg_hash_map_init(uint32_t n, const uint16_t* seqnos, uint32_t count,
                                     uint16_t* work, uint16_t* target);
XQ_API int32_t mpp_cfg_hashmap_add_one_site(uint16_t seqno, uint32_t n_old, uint16_t* map);
XQ_API int32_t mpp_cfg_hashmap_add_multi_sites(uint32_t n_new, const uint16_t* seqnos,
                                               uint32_t n_old, uint16_t* map);
XQ_API int32_t mpp_cfg_hashmap_delete_one_site_low(uint16_t seqno, uint32_t n_left,
                                                   const uint16_t* left, uint16_t* map);
XQ_API int32_t mpp_cfg_hashmap_delete_multi_sites_low(uint32_t n_del, const uint16_t* del,
                                                      uint32_t n_left, const uint16_t* left,
                                                      uint16_t* map);
/* sys null: the process-wide record. */
XQ_API int32_t mpp_cfg_hashmap_delete_one_site(struct mpp_cfg_sys* sys, uint16_t seqno);
XQ_API int32_t mpp_cfg_hashmap_delete_err_sites(struct mpp_cfg_sys* sys);
XQ_API int32_t mpp_cfg_recv_fast_hashmap_ex(void);
XQ_API void mpp_cfg_sync_hashmap_old_hashmap(void);
XQ_API void mpp_cfg_recv_hashmap_old_hashmap(struct mpp_cfg_sys* sys);

/* Error EPs (caller holds the lock or owns the record). add: 0 or -1 when listed. */
XQ_API int32_t mpp_cfg_add_err_site(struct mpp_cfg_sys* sys, uint16_t seqno);
XQ_API int32_t mpp_cfg_remove_err_site(uint16_t seqno);
/* Locks; marks an EP in error, takes it off the map and rewrites the control file
 * at its default path: 0 or the writer's code. */
XQ_API int32_t mpp_cfg_del_err_site(uint16_t seqno);

/* Locks; a site with the lowest free seqno (*slot), its share of the map, and the
 * control file rewritten in dir (null: default) under the lock. 0, -803, -866,
 * -901, -907, -908, or the writer's code. */
XQ_API int32_t mpp_cfg_sys_add(const char* service_name, const char* inst_name, const char* dir,
                               uint16_t* slot);
/* Locks; 0, -904 (unknown or own site), or the writer's code. */
XQ_API int32_t mpp_cfg_remove_site(const char* inst_name);

/* ================================================================ messages */

/* Full form of the process-wide record at buf + *off (REQUIRES
 * mpp_cfg_calc_encode_space(mail_flag) bytes from there); *off advances. 0. */
XQ_API int32_t mpp_cfg_ep_info_encode(uint8_t* buf, uint32_t* off, int32_t mail_flag);
XQ_API uint32_t mpp_cfg_calc_encode_space(int32_t mail_flag);
/* The decoders read len bytes at most: -133 for a form running past them or
 * longer, more than 1024 sites or error EPs, a seqno of 1024 or more, a text over
 * 128 bytes, a mail index of 2048 or more; nothing is changed then. */
XQ_API int32_t mpp_cfg_ep_info_decode(const uint8_t* bytes, uint32_t len);
/* With mail_flag the mail parts overwrite the process-wide mail table's records
 * under the mail-site mutex (the caller holds no MPP lock then). */
XQ_API int32_t mpp_cfg_ep_info_decode_ex(const uint8_t* bytes, uint32_t len,
                                         struct mpp_cfg_sys* sys, int32_t mail_flag);
/* Short form of sys at buf (REQUIRES mpp_cfg_sys_calc_simple_len bytes): 0 with
 * *len, or -901 beyond 100 sites. */
XQ_API int32_t mpp_cfg_sys_encode_simple(const struct mpp_cfg_sys* sys, uint8_t* buf,
                                         uint32_t* len);
XQ_API uint32_t mpp_cfg_sys_calc_simple_len(const struct mpp_cfg_sys* sys);
XQ_API int32_t mpp_cfg_sys_decode_simple(const uint8_t* bytes, uint32_t len,
                                         struct mpp_cfg_sys* sys);
XQ_API int32_t mpp_cfg_is_equal(const mpp_cfg* a, const mpp_cfg* b, int32_t err_flag);
/* state and twopc_flag are not compared. */
XQ_API int32_t mpp_cfg_sys_is_same(const struct mpp_cfg_sys* a, const struct mpp_cfg_sys* b,
                                   int32_t err_flag);

XQ_EXTERN_C_END

#endif
