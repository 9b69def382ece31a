/* Network service: the sites (NETSVR), users (NETUSR) and configuration master
 * (NETCFG) of "xqnetsvr.ini", their transport settings, the validation that
 * attaches users to sites, the writer and the cluster-message form.
 *
 * One process-wide model `nts_cfg_sys`. Its mutex (level -51) is initialised
 * statically, so the locking lookups may be called at any time (they find nothing
 * before netsvr_cfg_sys_init_raw). A `_low` lookup expects the caller to hold the
 * mutex or to be the reading thread. The reader callbacks run without the mutex
 * (their uniqueness checks take it). The own-site pointer and the self site id are
 * stored and read with sequentially consistent atomics. Records stay valid until
 * the model is destroyed or a cluster form removes them. Names are compared
 * ignoring case unless GLOBAL_STR_CASE_SENSITIVE is 1. */
#ifndef XQ_CFG_NETSVR_H
#define XQ_CFG_NETSVR_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/hash.h"
#include "xq/os.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

#define NETSVR_NAME_SIZE 129u
#define NETSVR_HOST_SIZE 65u
#define NETSVR_PATH_SIZE 257u
#define NETSVR_MAX_ADDR 4u
#define NETSVR_MAX_REG_PORT 8u
#define NETSVR_MAX_USR_PER_SITE 16u
#define NETSVR_MAX_SITES 1024u
#define NETSVR_ID_NONE 0xFFFFu
#define NETSVR_HASH_CELLS 128u
/* Site ids the writer keeps, user ids likewise. */
#define NETSVR_ID_LIMIT 864u
#define NETUSR_ID_LIMIT 16224u
/* Key rows of the file in the key table of the other files. */
#define NETSVR_ROW_FIRST 306u
#define NETSVR_ROW_LAST 334u

typedef struct netusr_item netusr_item;
typedef struct netsvr_item netsvr_item;

struct netsvr_item {
    uint16_t id;
    char subname[NETSVR_NAME_SIZE]; /* "NETSVR" or "NETCFG" */
    char name[NETSVR_NAME_SIZE];
    uint32_t n_addr;
    char hosts[NETSVR_MAX_ADDR][NETSVR_HOST_SIZE];
    uint16_t ports[NETSVR_MAX_ADDR];
    uint32_t n_reg_port;
    uint16_t reg_ports[NETSVR_MAX_REG_PORT];
    uint32_t n_usr;
    netusr_item* usr_first;
    netusr_item* usr_last;
    netsvr_item* id_next;
    netsvr_item* name_next;
    netsvr_item* prev;
    netsvr_item* next;
    uint8_t in_id_hash; /* entered in the sites-by-id table */
    uint8_t in_name_hash; /* entered in the sites-by-name table */
    uint32_t name_key; /* case-folded hash of name while in the name table */
};

struct netusr_item {
    uint16_t id;
    char subname[NETSVR_NAME_SIZE]; /* "NETUSR" */
    char name[NETSVR_NAME_SIZE];
    char host[NETSVR_HOST_SIZE];
    uint16_t port;
    uint16_t site_id;
    netsvr_item* site;
    netusr_item* id_next;
    netusr_item* name_next;
    netusr_item* prev;
    netusr_item* next;
    uint8_t in_id_hash;
    uint8_t in_name_hash;
    uint32_t name_key;
};

struct nts_cfg_sys {
    os_mutex2 mutex;
    char path[NETSVR_PATH_SIZE];
    int16_t self_usr_id;
    int16_t self_site_id; /* atomic */
    char self_name[NETSVR_NAME_SIZE];
    netsvr_item* self; /* atomic */
    netsvr_item* netcfg;
    uint32_t n_site;
    netsvr_item* site_first;
    netsvr_item* site_last;
    uint32_t n_usr;
    netusr_item* usr_first;
    netusr_item* usr_last;
    hash_table* usr_by_id;
    hash_table* usr_by_name;
    hash_table* site_by_id;
    hash_table* site_by_name;
    uint32_t inited;
    uint32_t svr_cell_num;
    uint32_t client_cell_num;
    uint32_t resvd_let_per_cell;
    uint32_t recv_threads;
    uint32_t task_threads;
    uint32_t mlnk_per_ecard;
    uint16_t conn_times;
    uint32_t hb_timeout;
    uint32_t listen_ipv6;
    uint32_t check_self_ip;
    uint64_t tiny_size;
    uint64_t small_size;
    uint64_t big_size;
    char wallet_location[NETSVR_PATH_SIZE];
    uint32_t msg_compress_type;
    uint16_t cipher_no; /* 255 after init; the host's */
    uint16_t cipher_mode; /* 1 after init; the host's */
    char cipher_name[NETSVR_NAME_SIZE];
    int32_t cipher_key; /* -1 after init; the host's */
    uint32_t enable_encrypt;
    uint32_t use_rdma;
    uint32_t max_send_wr;
    uint32_t max_recv_wr;
    uint32_t cq_mod;
    uint32_t max_blk_size;
    uint32_t max_inline_data;
    uint32_t had_usr_section; /* a NETUSR section was read */
};

XQ_API extern struct nts_cfg_sys nts_cfg_sys;

/* Host callbacks, run with the mutex held (they must not call locking operations). */
typedef void (*netsvr_site_removed_fn)(xqenv* env, uint16_t site_id);
typedef void (*netsvr_changed_fn)(xqenv* env);
typedef struct netsvr_cfg_hook {
    netsvr_site_removed_fn site_removed;
    netsvr_changed_fn changed;
} netsvr_cfg_hook;
XQ_API extern netsvr_cfg_hook global_netsvr_cfg_hook;
XQ_API void netsvr_cfg_hook_init(netsvr_site_removed_fn site_removed, netsvr_changed_fn changed);

/* ---- set-up, reading, destruction */
XQ_API int32_t netsvr_cfg_sys_init_raw(xqenv* env, const char* self_name);
/* Reads path (null: CONFIG_PATH/xqnetsvr.ini) and validates; a failed validation
 * destroys the model whole. 0 or the first failure's code. */
XQ_API int32_t netsvr_cfg_sys_init(xqenv* env, const char* self_name, const char* path);
/* Reader callbacks (file kind 29). */
XQ_API int32_t netsvr_cfg_create(const char* subname, void** site, void** usr);
XQ_API int32_t netsvr_cfg_add_value(void* sys, void* site, void* usr, const char* key,
                                    const char* value);
XQ_API void netsvr_cfg_sys_destroy(xqenv* env);
XQ_API void netsvr_cfg_sys_destroy_ex(xqenv* env);
XQ_API void netsvr_cfg_sys_destroy_low(xqenv* env, int32_t full);
XQ_API void netsvr_cfg_sys_enter(void);
XQ_API void netsvr_cfg_sys_exit(void);
XQ_API struct nts_cfg_sys* netsvr_cfg_sys_get(void);
XQ_API uint32_t netsvr_cfg_sys_inited(void);
XQ_API int32_t netsvr_cfg_sys_is_encrypted(void);
XQ_API netsvr_item* netsvr_cfg_get_self(void);
XQ_API netsvr_item* netsvr_cfg_get_netcfg(void);
XQ_API int32_t netsvr_cfg_self_is_netcfg(void);
XQ_API uint16_t netsvr_cfg_get_netcfg_site_id(void);
XQ_API void netsvr_cfg_set_self_usr_id(int16_t usr_id, int16_t site_id);
XQ_API void netsvr_cfg_get_self_usr_id(int16_t* usr_id, int16_t* site_id);
/* Mutex held: 0, or -803 when the self name is nowhere while sites exist. */
XQ_API int32_t netsvr_cfg_set_self_cfg_for_netsvr_low(const char* self_name);

/* ---- lookups */
XQ_API netsvr_item* netsvr_cfg_find_by_id(uint16_t site_id);
XQ_API netsvr_item* netsvr_cfg_find_by_id_low(uint16_t site_id);
XQ_API netsvr_item* netsvr_cfg_find_by_name(const char* name);
XQ_API netsvr_item* netsvr_cfg_find_by_name_low(const char* name);
XQ_API uint16_t netsvr_cfg_find_id_by_name(const char* name);
XQ_API uint16_t netsvr_cfg_find_id_by_name_low(const char* name);
XQ_API netusr_item* netusr_cfg_find_by_id(uint16_t usr_id);
XQ_API netusr_item* netusr_cfg_find_by_id_low(uint16_t usr_id);
XQ_API netusr_item* netsvr_cfg_find_usr_by_id(uint16_t usr_id);
XQ_API netusr_item* netsvr_cfg_find_usr_by_id_low(uint16_t usr_id);
XQ_API netusr_item* netsvr_cfg_find_usr_by_name(const char* name);
XQ_API netusr_item* netsvr_cfg_find_usr_by_name_low(const char* name);
/* The user's id and site id (0xFFFF and -1 when not found); site_id may be null. */
XQ_API uint16_t netusr_cfg_find_id_by_name(const char* name, int16_t* site_id);
XQ_API uint16_t netusr_cfg_find_id_by_name_low(const char* name, int16_t* site_id);
/* 0, -11206 (no such user), -11211 (not inited); both ids -1 on failure. */
XQ_API int32_t netsvr_cfg_find_usr_id_by_name(const char* name, int16_t* usr_id, int16_t* site_id);
/* REQUIRES buf of NETSVR_NAME_SIZE bytes. 0 or -11206 (buf emptied). */
XQ_API int32_t netusr_find_name_by_id(uint16_t usr_id, char* buf);
XQ_API netusr_item* netsvr_cfg_find_usr_by_id_low_ex(netsvr_item* site, uint16_t usr_id);
XQ_API const char* netsvr_cfg_get_name_by_id(uint16_t site_id, uint16_t usr_id);
/* 0, -11204 (no site; site_id -1 without locking), -11206 (user missing or elsewhere). */
XQ_API int32_t netsvr_cfg_check_addr(int16_t site_id, int16_t usr_id);
/* hosts REQUIRES NETSVR_MAX_ADDR slots of NETSVR_HOST_SIZE bytes, ports 4 entries. */
XQ_API void netsvr_cfg_get_site_info(uint16_t site_id, uint32_t* count,
                                     char (*hosts)[NETSVR_HOST_SIZE], uint16_t* ports);
/* ids REQUIRES room for every listed site / user (1024 / 16). */
XQ_API void netsvr_cfg_get_site_id_arr(uint32_t* count, uint16_t* ids);
XQ_API void netsvr_cfg_get_self_svr_uid_arr(uint32_t* count, uint16_t* ids);
XQ_API void netsvr_cfg_get_uid_arr_by_site_id(uint16_t site_id, uint32_t* count, uint16_t* ids);
/* ports REQUIRES NETSVR_MAX_REG_PORT entries, hosts NETSVR_MAX_ADDR slots. */
XQ_API void netsvr_cfg_get_self_info_ex(int16_t* site_id, char (*hosts)[NETSVR_HOST_SIZE],
                                        uint32_t* port_count, uint16_t* ports);
XQ_API void netsvr_cfg_get_self_info(int16_t* site_id, uint32_t* port_count, uint16_t* ports);
/* A node of the caller's name list. */
typedef struct netsvr_name_node {
    const char* name;
    uint64_t value;
    uint32_t word;
    struct netsvr_name_node* next;
} netsvr_name_node;
typedef struct netsvr_name_list {
    uint32_t count;
    netsvr_name_node* first;
} netsvr_name_list;
/* Appends at *count (not reset) each listed name that is a user: REQUIRES room. */
XQ_API int32_t netsvr_cfg_get_all_udb_usr(const netsvr_name_list* list, uint32_t* count,
                                          uint16_t* ids, uint32_t* values);
XQ_API uint16_t netsvsr_cfg_get_one_local_usr(uint16_t site_id, uint16_t usr_id);
/* Both outputs -1, then the first other site with users: its id and its first user's
 * id. Each output is written with a sequentially consistent atomic store, the site id
 * first, so a thread that reads them with atomic loads sees the user id only after
 * the site id. */
XQ_API void netsvsr_cfg_get_one_far_usr(int16_t* usr_id, int16_t* site_id);
/* 0 or -11206 with both -1. */
XQ_API int32_t netusr_id_get_by_addr(const char* host, int16_t* site_id, int16_t* usr_id);
/* 0 when every own-site host is this machine's, else -2158. */
XQ_API int32_t netsvr_cfg_chk_self_ip(void);

/* ---- validation, writing, cluster form */
XQ_API int32_t netsvr_cfg_sys_validate(xqenv* env, const char* self_name);
/* Replaces the file at sys->path: 0, -503, -9728 (cannot be created), -140, -4548. */
XQ_API int32_t netsvr_cfg_sys_write_to_file(xqenv* env, struct nts_cfg_sys* sys);
XQ_API int32_t netsvr_cfg_sys_refresh(xqenv* env);
XQ_API uint32_t netsvr_cfg_sys_len_calc(void);
XQ_API uint32_t netsvr_cfg_sys_len_calc_low(void);
XQ_API uint32_t netsvr_cfg_len_calc(const netsvr_item* site);
XQ_API uint32_t netusr_cfg_len_calc(const netusr_item* usr);
/* Mutex held; REQUIRES netsvr_cfg_sys_len_calc_low() bytes from buf + *off. */
XQ_API int32_t netsvr_cfg_sys_pack(uint8_t* buf, uint32_t* off);
XQ_API uint32_t netsvr_cfg_pack(uint8_t* buf, const netsvr_item* site);
XQ_API uint32_t netusr_cfg_pack(uint8_t* buf, const netusr_item* usr);
/* Merges a model form of len bytes: the whole form is parsed first and a malformed
 * one (-803) changes nothing. 0, -803, -503 or the own-site choice's code. */
XQ_API int32_t netsvr_cfg_sys_unpack(xqenv* env, int32_t flag, const uint8_t* data, uint32_t len,
                                     int32_t* changed);
/* One record of len bytes at most, mutex held: the bytes consumed, or 0 with *code. */
XQ_API uint32_t netsvr_cfg_unpack(xqenv* env, const uint8_t* data, uint32_t len, uint16_t* site_id,
                                  int32_t* code, int32_t* changed);
XQ_API uint32_t netusr_cfg_unpack(xqenv* env, netsvr_item* site, const uint8_t* data, uint32_t len,
                                  uint16_t* usr_id, int32_t* code, int32_t* changed);
XQ_API int32_t netsvr_remove_svrs_if_necessary(xqenv* env, uint32_t count, const uint16_t* ids,
                                               int32_t* changed);
XQ_API int32_t netsvr_remove_usrs_if_necessary(xqenv* env, netsvr_item* site, uint32_t count,
                                               const uint16_t* ids, int32_t* changed);

XQ_EXTERN_C_END

#endif
