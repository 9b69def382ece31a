/* Per-connection and per-service state of the call interface: key words for SQL
 * rewriting, IPv6 zone ids, the library-wide service states that logins share, the
 * service-node list of the service-name file (re-read when it changes), server
 * lists built from a server text, and the result-set cache store.
 *
 * Process-wide state lives in the library settings record: the key-word, zone-id
 * and cache lists change only at start-up, tear-down and while the service-name
 * file is re-read under the write lock of the service-node list; lookups read them
 * with acquire loads. Service elements change under the service mutex. Each cache
 * has its own mutex. */
#ifndef XQ_VEXA_CON_H
#define XQ_VEXA_CON_H

#include <stdint.h>

#include "xq/export.h"
#include "xq/hash.h"
#include "xq/os.h"

XQ_EXTERN_C_BEGIN

struct vhcon_t;
struct vhstmt_t;
struct vexa_con_svc;
struct conf_svc_node;

#define VEXA_KEY_WORD_CELLS 500
#define VEXA_KEY_WORD_MAX 32
#define VEXA_RS_CACHE_CELLS 500
#define VEXA_RS_CACHE_SIZE_DEFAULT 20   /* MiB */
#define VEXA_RS_CACHE_INTV_DEFAULT 10   /* ms */
#define VEXA_SVC_ELE_FRESH_SEC 21
#define VEXA_CR_TAB_MAX 100

/* ---------------------------------------------------------------- key words */

typedef struct vexa_key_word {
    char word[VEXA_KEY_WORD_MAX + 1]; /* upper case */
    uint32_t fold;
    struct vexa_key_word* next;
} vexa_key_word;

typedef struct vexa_key_word_entry {
    char* svc_name; /* null for the global entry, which stands at the head */
    hash_table* hash;
    struct vexa_key_word_entry* prev;
    struct vexa_key_word_entry* next;
} vexa_key_word_entry;

/* Registers the comma-separated key words of a service (or, for a null name, the
 * global ones). An existing entry of that name is replaced when replace is 1 and
 * kept unchanged otherwise. Failed allocations leave the entry unregistered. */
XQ_API void vexa_mdl_set_key_words(const char* svc_name, const char* text, int32_t replace);
/* 1 with the key-word hash that applies to the connection, or 0. */
XQ_API int32_t vexa_mdl_get_enable_keyword_replace(struct vhcon_t* con, hash_table** hash);

/* ---------------------------------------------------------------- zone ids */

/* Registers a service's zone-id adaptation; flag 2 takes the library's IPv6 zone-id
 * flag. With replace 0 an existing entry takes the new parameters. */
XQ_API void vexa_mdl_set_zid_adapt(const char* svc_name, const char* zid, uint32_t flag,
                                   int32_t replace);
/* The zone-id adaptation for the connection (a comm_zid_adapt), or null. */
XQ_API void* vexa_mdl_get_zid_adapt(struct vhcon_t* con);

/* ---------------------------------------------------------------- service elements */

/* The state logins share for one service: its server list and a failure mark per
 * server, fresh for 21 seconds after it was made. */
typedef struct vexa_svc_ele {
    int64_t ctime; /* seconds since the epoch */
    char svc_name[129];
    uint32_t fold;
    uint32_t n_svr;
    void* addrs;    /* vexa_server_addr[n_svr] (inline for up to two) */
    uint8_t* stats; /* one byte per server: 0 usable, 1 failed */
    uint8_t stat_in[2];
    struct vexa_svc_ele* hash_next;
    struct vexa_svc_ele* prev;
    struct vexa_svc_ele* next;
    /* inline storage for up to two servers follows in the same block */
} vexa_svc_ele;

/* Adds an element for the name from the connection's server list unless one
 * exists; a failed allocation adds nothing. */
XQ_API void vexa_mdl_add_svc_ele(const char* svc_name, const struct vexa_con_svc* svc);
/* Sets the status byte of the server at index (or of the first server with the
 * same host and port) of the named element. addr is a vexa_server_addr. */
XQ_API void vexa_mdl_svc_set_stat(const char* svc_name, uint32_t index, const void* addr,
                                  uint8_t stat);

/* ---------------------------------------------------------------- service nodes */

/* Re-reads the service-name file when its modification time changed and returns
 * the read/write lock of the service-node list held for reading; the caller
 * releases it with os_rwlock_unlock_shared. */
XQ_API os_rwlock* vexa_refresh_cfg_val(void);

/* ---------------------------------------------------------------- server lists */

/* Builds the connection's server list from a server text (a service name, or one
 * server item) and applies a found service's settings. 70000 or -70064 / -70017 /
 * -70106. */
XQ_API int32_t vexa_get_conf_server(struct vhcon_t* con, const char* text);
/* Resolves text into svc with default_port for items without one. On success
 * (70000) *lock holds the service-node list's read lock and *node the service
 * node, or null for a plain address; on failure the lock is released. */
XQ_API int32_t vexa_resolve_svc_name(struct vexa_con_svc* svc, const char* text,
                                     uint16_t default_port, os_rwlock** lock,
                                     struct conf_svc_node** node);

/* ---------------------------------------------------------------- result-set cache */

/* A saved parameter value; len -1 is NULL. */
typedef struct vexa_cr_param {
    uint16_t c_type;
    uint16_t sql_type;
    int64_t len;
    uint8_t* val;
} vexa_cr_param;

typedef struct vexa_cr_node vexa_cr_node;

typedef struct vexa_sql_info_node {
    char schema[50];
    char user[129];
    char* sql;
    uint32_t sql_fold; /* folds of user, schema and SQL text, summed */
    uint16_t n_params;
    vexa_cr_param* params;
    void* ipd; /* description copies, owned by the statement layer */
    void* ird;
    vexa_cr_node* cr_node;
    struct vexa_sql_info_node* hash_next;
} vexa_sql_info_node;

struct vexa_cr_node {
    /* what a hash-cell walk reads comes first, in one cache line */
    uint32_t key_fold; /* SQL fold plus the parameter fold */
    uint8_t stale;
    vexa_cr_node* hash_next;
    vexa_sql_info_node* sql_info;
    uint32_t ref;
    uint32_t check_time; /* 32-bit millisecond tick of the last validation */
    vexa_cr_node* lru_prev; /* towards the most recently used */
    vexa_cr_node* lru_next; /* towards the least recently used */
    uint8_t* data;
    uint32_t data_len;
    uint64_t row_count; /* compared together with the bytes */
    uint8_t rs_form;
    int16_t rowid_pos;
    int32_t side;
    uint16_t n_tabs; /* at most VEXA_CR_TAB_MAX */
    uint32_t* tab_ids; /* n_tabs each, one block with the node's own memory */
    uint64_t* tab_ts;
};

typedef struct vexa_rs_cache_info {
    uint32_t size_mb;
    uint32_t interval; /* ms; 0 never refresh */
    hash_table* sql_hash; /* 500 cells at first, grown with the node count */
    hash_table* rs_hash;
    os_mutex2 mutex;
    uint32_t n_nodes;
    vexa_cr_node* lru_first; /* most recently used */
    vexa_cr_node* lru_last;
    int64_t bytes;
} vexa_rs_cache_info;

typedef struct vexa_rs_cache_entry {
    char* svc_name; /* null for the global entry, which stands at the head */
    vexa_rs_cache_info cache;
    struct vexa_rs_cache_entry* prev;
    struct vexa_rs_cache_entry* next;
} vexa_rs_cache_entry;

/* Registers (enable 1) or, with replace 1, drops the cache of a service (null:
 * the global cache). size and interval of 0xFFFFFFFF take 20 MiB and 10 ms. */
XQ_API void vexa_mdl_set_enable_rs_cache(const char* svc_name, uint8_t enable, uint32_t size,
                                         uint32_t interval, int32_t replace);
/* 1 with the cache that applies to the connection, or 0. */
XQ_API int32_t vexa_mdl_get_enable_rs_cache(struct vhcon_t* con, vexa_rs_cache_info** cache);
/* The prepare lookup: the SQL-info node whose result is live, with one reference
 * taken on its result node; null when none. */
XQ_API vexa_sql_info_node* vexa_chk_sql_exists(vexa_rs_cache_info* cache, const char* schema,
                                               const char* user, const char* sql);
/* The execute lookup for a statement's first n_params bound values; one reference
 * taken; *refresh 1 when the caller must validate the result. Null when none. */
XQ_API vexa_cr_node* vexa_chk_cr_node_exists_with_param(struct vhstmt_t* stmt,
                                                        uint16_t n_params,
                                                        vexa_rs_cache_info* cache,
                                                        uint8_t* refresh);
/* Offers a result; the cache takes the node (and its SQL-info node) over in every
 * case. */
XQ_API void vexa_add_cr_node(vexa_rs_cache_info* cache, vexa_cr_node* node);
/* Drops one reference; a node whose last reference goes while it is (or is being
 * marked) stale is removed and freed. */
XQ_API void vexa_dec_cr_ref(vexa_rs_cache_info* cache, vexa_cr_node* node, int32_t mark_stale);


XQ_EXTERN_C_END

#endif
