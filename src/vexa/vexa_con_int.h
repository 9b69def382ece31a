/* Internal parts of the connection record, the per-service lists, server lists,
 * the statement pool and the result-set cache store. */
#ifndef XQ_VEXA_CON_INT_H
#define XQ_VEXA_CON_INT_H

#include <stdint.h>

#include "vexa_handle.h"
#include "vexa_mdl.h"
#include "xq/comm.h"
#include "xq/dict.h"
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

#include <stddef.h>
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
#define VEXA_RS_CACHE_SIZE_DEFAULT 20 /* MiB */
#define VEXA_RS_CACHE_INTV_DEFAULT 10 /* ms */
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
void vexa_mdl_set_key_words(const char* svc_name, const char* text, int32_t replace);
/* 1 with the key-word hash that applies to the connection, or 0. */
int32_t vexa_mdl_get_enable_keyword_replace(struct vhcon_t* con, hash_table** hash);

/* ---------------------------------------------------------------- zone ids */

/* Registers a service's zone-id adaptation; flag 2 takes the library's IPv6 zone-id
 * flag. With replace 0 an existing entry takes the new parameters. */
void vexa_mdl_set_zid_adapt(const char* svc_name, const char* zid, uint32_t flag, int32_t replace);
/* The zone-id adaptation for the connection (a comm_zid_adapt), or null. */
void* vexa_mdl_get_zid_adapt(struct vhcon_t* con);

/* ---------------------------------------------------------------- service elements */

/* The state logins share for one service: its server list and a failure mark per
 * server, fresh for 21 seconds after it was made. */
typedef struct vexa_svc_ele {
    int64_t ctime; /* seconds since the epoch */
    char svc_name[129];
    uint32_t fold;
    uint32_t n_svr;
    void* addrs; /* vexa_server_addr[n_svr] (inline for up to two) */
    uint8_t* stats; /* one byte per server: 0 usable, 1 failed */
    uint8_t stat_in[2];
    struct vexa_svc_ele* hash_next;
    struct vexa_svc_ele* prev;
    struct vexa_svc_ele* next;
    /* inline storage for up to two servers follows in the same block */
} vexa_svc_ele;

/* Adds an element for the name from the connection's server list unless one
 * exists; a failed allocation adds nothing. */
void vexa_mdl_add_svc_ele(const char* svc_name, const struct vexa_con_svc* svc);
/* Sets the status byte of the server at index (or of the first server with the
 * same host and port) of the named element. addr is a vexa_server_addr. */
void vexa_mdl_svc_set_stat(const char* svc_name, uint32_t index, const void* addr, uint8_t stat);

/* ---------------------------------------------------------------- service nodes */

/* Re-reads the service-name file when its modification time changed and returns
 * the read/write lock of the service-node list held for reading; the caller
 * releases it with os_rwlock_unlock_shared. */
os_rwlock* vexa_refresh_cfg_val(void);

/* ---------------------------------------------------------------- server lists */

/* Builds the connection's server list from a server text (a service name, or one
 * server item) and applies a found service's settings. VEXA_W_SUCCESS or VEXA_E_CONFIG_VALUE / VEXA_E_OUT_OF_MEMORY /
 * VEXA_E_INTERNAL. */
int32_t vexa_get_conf_server(struct vhcon_t* con, const char* text);
/* Resolves text into svc with default_port for items without one. On success
 * (VEXA_W_SUCCESS) *lock holds the service-node list's read lock and *node the service
 * node, or null for a plain address; on failure the lock is released. */
int32_t vexa_resolve_svc_name(struct vexa_con_svc* svc, const char* text, uint16_t default_port,
                              os_rwlock** lock, struct conf_svc_node** node);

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
    /* what a lookup reads comes first, in one cache line */
    uint32_t sql_fold; /* folds of identity, schema, user and SQL text, summed */
    uint16_t n_params;
    uint8_t ident_len; /* byte lengths of the stored texts */
    uint8_t schema_len;
    uint8_t user_len;
    size_t sql_len;
    /* The text is followed in the same block by identity, schema and user side by
     * side (no terminators), the copy a lookup compares. */
    char* sql;
    vexa_cr_param* params;
    vexa_cr_node* cr_node;
    struct vexa_sql_info_node* hash_next;
    char ident[50]; /* identity text of the server side that produced the result */
    char schema[129];
    char user[129];
    void* ipd; /* description copies, owned by the statement layer */
    void* ird;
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
    struct vexa_rs_cache_entry* retired_next; /* the chain of dropped entries */
} vexa_rs_cache_entry;

/* Registers (enable 1) or, with replace 1, drops the cache of a service (null:
 * the global cache). size and interval of 0xFFFFFFFF take 20 MiB and 10 ms. A
 * dropped entry leaves the list but is kept, with its cached results, until the
 * library goes down: connections that found it may still be reading it. */
void vexa_mdl_set_enable_rs_cache(const char* svc_name, uint8_t enable, uint32_t size,
                                  uint32_t interval, int32_t replace);
/* 1 with the cache that applies to the connection, or 0. */
int32_t vexa_mdl_get_enable_rs_cache(struct vhcon_t* con, vexa_rs_cache_info** cache);
/* The prepare lookup: the SQL-info node whose result is live, with one reference
 * taken on its result node; null when none. */
vexa_sql_info_node* vexa_chk_sql_exists(vexa_rs_cache_info* cache, const char* ident,
                                        const char* schema, const char* user, const char* sql);
/* The execute lookup for a statement's first n_params bound values; one reference
 * taken; *refresh 1 when the caller must validate the result. Null when none. */
vexa_cr_node* vexa_chk_cr_node_exists_with_param(struct vhstmt_t* stmt, uint16_t n_params,
                                                 vexa_rs_cache_info* cache, uint8_t* refresh);
/* Offers a result; the cache takes the node (and its SQL-info node) over in every
 * case. */
void vexa_add_cr_node(vexa_rs_cache_info* cache, vexa_cr_node* node);
/* Drops one reference; a node whose last reference goes while it is (or is being
 * marked) stale is removed and freed. */
void vexa_dec_cr_ref(vexa_rs_cache_info* cache, vexa_cr_node* node, int32_t mark_stale);
/* Opens the statement's cursor over the cached rows with a copy of their
 * descriptions: 0, or -1 with a diagnostic. The caller keeps its reference. */
int32_t vexa_fill_cursor_by_cached_rs(struct vhstmt_t* stmt, vexa_cr_node* node);

XQ_EXTERN_C_END
#include "vexa_msg_codes.h"

extern "C" {

/* A connection's private copy of a service read from its own service-file
 * directory: the node, its key words, cache settings and zone ids, freed at
 * logout. */
typedef struct vexa_svc_private {
    conf_svc_node* node;
    hash_table* key_words;
    vexa_rs_cache_info* rs_cache;
    comm_zid_adapt* zid;
} vexa_svc_private;

void vexa_free_svc_private(vexa_svc_private* priv);

/* The port of a server block with the state the TCP detect thread shares. */
typedef struct vexa_port {
    comm_port port; /* first: a comm_port* of a block points here */
    volatile int32_t detect_reg; /* 1 while the detect thread holds the port */
    uint32_t detect_wait;
} vexa_port;

/* ---- beside the exported entry points ---- */
/* 1 when the word (len bytes, any case) is in the hash. */
int32_t vexa_key_word_exists(hash_table* hash, const char* word, uint32_t len);
void vexa_mdl_reset_svc_ele_stat(const char* svc_name);
void vexa_mdl_svc_enter(void);
void vexa_mdl_svc_exit(void);
/* Splits a comma-separated server text and appends every item; VEXA_W_SUCCESS or the
 * first failure (servers already appended stay). */
int32_t vexa_deal_conf_ip_strs(struct vexa_con_svc* svc, const char* text, uint16_t default_port);
/* The same lookup from explicit key texts and bound values. */
vexa_cr_node* vexa_chk_cr_node_exists_low(vexa_rs_cache_info* cache, const char* ident,
                                          const char* schema, const char* user, const char* sql,
                                          const vexa_cr_param* params, uint16_t n_params,
                                          uint8_t* refresh);
/* Node building: copies of the texts and values; null when memory is short. */
vexa_sql_info_node* vexa_gen_sql_info_node_low(const char* ident, const char* schema,
                                               const char* user, const char* sql,
                                               const vexa_cr_param* params, uint16_t n_params);
vexa_cr_node* vexa_gen_cr_node(vexa_sql_info_node* info, int32_t side);
/* Gives the node a copy of the result bytes; 1, or 0 when memory is short. */
int32_t vexa_cr_node_set_data(vexa_cr_node* node, const void* data, uint32_t len,
                              uint64_t row_count);
/* Gives the node the ids and time stamps of the tables its result read; 1, or 0
 * for more than VEXA_CR_TAB_MAX tables or without memory. */
int32_t vexa_cr_node_set_tabs(vexa_cr_node* node, const uint32_t* ids, const uint64_t* ts,
                              uint16_t n);
/* Frees a result node with its SQL-info node. */
void vexa_free_cr_node(vexa_cr_node* node);

/* ---- key words ---- */
hash_table* vexa_key_words_hash_create(void);
void vexa_mdl_set_key_words_low(hash_table* hash, const char* text);
/* The next comma-separated word of [start, end): trimmed into word (33 bytes);
 * returns the position after its comma. *len is 0 for an empty or over-long word. */
const char* vexa_get_key_word(const char* start, const char* end, char* word, uint32_t* len);
int32_t vexa_key_word_add(hash_table* hash, const char* word);
void vexa_mdl_free_key_words_hash_low(hash_table* hash);
int32_t vexa_mdl_free_key_words_hash(const char* name, int32_t replace);

/* ---- zone ids ---- */
int32_t vexa_free_zid_adapt(const char* name, comm_zid_adapt** out, int32_t replace);

/* ---- service elements ---- */
hash_table* vexa_mdl_get_svc_hash(void);
vexa_svc_ele* vexa_mdl_find_svc_ele(const char* name);
void vexa_mdl_destory_svc_ele(vexa_svc_ele* ele, uint32_t fold);
void vexa_free_global_svc_ele(vexa_svc_ele* ele);
int32_t vexa_get_svc_from_global(vhcon_t* con, const char* svc_name);

/* ---- server lists ---- */
void vexa_init_con_svc(vexa_con_svc* svc);
void vexa_reset_con_svc(vexa_con_svc* svc);
int32_t vexa_realloc_ip_lst(vexa_con_svc* svc);
int32_t vexa_set_ip_info(vexa_con_svc* svc, const char* host, int32_t port, uint16_t default_port,
                         const char* suffix);
vexa_server_addr* vexa_con_svc_addr(vexa_con_svc* svc, uint32_t i);
uint8_t* vexa_con_svc_stat(vexa_con_svc* svc, uint32_t i);
/* host holds 65 bytes, suffix 17; *port -1 when not given. VEXA_W_SUCCESS or VEXA_E_CONFIG_VALUE. */
int32_t vexa_resolve_ip_port(const char* item, uint32_t len, char* host, int32_t* port,
                             char* suffix);
int32_t vexa_resolve_ipv6_port(const char* item, uint32_t len, char* host, int32_t* port,
                               char* suffix);
int32_t vexa_resolve_ipv4_port(const char* item, uint32_t len, char* host, int32_t* port,
                               char* suffix);
conf_svc_node* vexa_find_conf_svc_node(const char* name);
int32_t vexa_get_conf_server_local(vhcon_t* con, const char* text);

/* ---- result-set cache ---- */
int32_t vexa_init_rs_cache_info(vexa_rs_cache_info* cache, uint32_t size, uint32_t interval);
void vexa_free_cached_rs_low(vexa_rs_cache_info* cache);
int32_t vexa_free_cached_rs(const char* name, int32_t replace);
vexa_cr_node* vexa_find_cr_node_inner(vexa_rs_cache_info* cache, vexa_cr_node* node);
void vexa_rm_cr_node_from_hash(vexa_rs_cache_info* cache, vexa_cr_node* node);
int32_t vexa_need_refresh_cached_rs(vexa_rs_cache_info* cache, vexa_cr_node* node);
void vexa_inc_cr_ref(vexa_cr_node* node);
int32_t vexa_cr_params_is_same(const vexa_sql_info_node* a, const vexa_sql_info_node* b);
int32_t vexa_cr_bind_params_is_same(const vexa_sql_info_node* info, const vexa_cr_param* params,
                                    uint16_t n_params);
uint32_t vexa_gen_params_fold(const vexa_cr_param* params, uint16_t n_params);
uint32_t vexa_gen_params_fold_by_stmt(vhstmt_t* stmt, uint16_t n_params);
void vexa_free_sql_info_node(vexa_sql_info_node* info);
/* Statement-side key of the cache: the primary server's identity text (its
 * address when it gave none), current schema and login user, and the statement's
 * text; 1, or 0 when the statement has no text or no server. */
int32_t vexa_stmt_rs_cache_key(vhstmt_t* stmt, const char** ident, const char** schema,
                               const char** user, const char** sql);
/* Bound value i of row 0 as the cache saves it: 1, or 0 when the parameter is
 * unbound, an output, bound for data at execution or of an uncacheable C type. */
int32_t vexa_stmt_get_bound_param(vhstmt_t* stmt, uint16_t i, vexa_cr_param* out);
/* The SQL-info node of the statement's result with its bound values saved; null
 * when the result cannot be cached. */
vexa_sql_info_node* vexa_gen_sql_info_node(vhstmt_t* stmt);
/* Asks the node's server side for its tables' timestamps: 1 when all are as
 * saved (the caller keeps its reference), else 0 with the reference dropped and
 * the node marked stale; no diagnostic either way. */
int32_t vexa_chk_cached_rs_is_valid(vhstmt_t* stmt, vexa_rs_cache_info* cache, vexa_cr_node* node);

/* ---- statement pool ---- */
int32_t vexa_stmt_pool_is_empty(vhcon_t* con);
int32_t vexa_stmt_pool_is_full(vhcon_t* con);
int32_t vexa_stmt_can_reuse(vhstmt_t* stmt);
int32_t vexa_stmt_cursor_name_modified(vhstmt_t* stmt);
void vexa_unable_stmts(vhcon_t* con);

/* ---- connection record ---- */
void vexa_init_svc_conf(vhcon_t* con);
int32_t vexa_set_svc_conf(vhcon_t* con, const conf_svc_node* node);
void vexa_reset_svc_conf(vhcon_t* con);
void vexa_init_svr_ini(vhcon_t* con);
void vexa_init_con_cnvt_info(vhcon_t* con);
void vexa_reset_con(vhcon_t* con);
struct msgbuf* vexa_alloc_con_msgbuf(vhcon_t* con);
void vexa_release_con_msgbuf(vhcon_t* con, struct msgbuf* buf);
/* Frees a buffer's extra segments; the second also frees a heap buffer. */
void vexa_deinit_msgbuf(struct msgbuf* buf);
void vexa_free_msgbuf_all(struct msgbuf* buf);
int32_t vexa_init_comm_port(vhcon_t* con);
void vexa_init_comm_port_low(comm_port* port, vhcon_t* con);
void vexa_deinit_comm_port(vhcon_t* con, vexa_con_svr_info* svr);
void vexa_free_con_svr(vhcon_t* con, int32_t keep_primary);
void vexa_get_app_name(char* buf, uint32_t size);
int32_t vexa_get_app_name_org(char* buf, uint32_t size);
void vexa_get_host_name(char* buf, uint32_t size);
void vexa_init_msg_reg_low(uint64_t* reg);

/* Batch information of a statement: row pointers collected for one request. */
typedef struct vexa_batch_info {
    uint32_t count;
    uint32_t size;
    void** rows; /* size entries; the caller keeps it large enough */
} vexa_batch_info;

void vexa_init_batch_info(vexa_batch_info* info);
void vexa_reset_batch_info(vexa_batch_info* info);
void vexa_reset_batch_row_cnt(vexa_batch_info* info);
/* Appends row at the count; 1, or 0 when the array is full (nothing written). */
int32_t vexa_inc_batch_row_cnt(vexa_batch_info* info, void* row);
}

/* ---- releasing chains of records ---- */

/* Clears a record's diagnostics and frees what they hold. */
inline void
vexa_release_diag(vexa_diag* d)
{
    vexa_diag_clear(d);
    vexa_deinit_diag(d);
}

/* Takes a child list over from its connection and answers its first item; the
 * caller, holding the connection's mutex, then frees the items outside it. */
inline void*
vexa_take_child_list(vexa_child_lst* lst)
{
    void* first = lst->first;
    lst->first = lst->last = nullptr;
    lst->count = 0;
    return first;
}

/* Releases every item of a chain that starts at first and goes on through
 * next; each item's successor is read before the item is released. */
template <typename T>
void
vexa_free_chain(void* first, T* T::*next, void (*release)(T*))
{
    auto* item = static_cast<T*>(first);
    while (item != nullptr) {
        T* after = item->*next;
        release(item);
        item = after;
    }
}

/* Frees a child record (LOB locator, BFILE, object, object descriptor) whose
 * only holding is its diagnostics. */
template <typename T>
void
vexa_free_child_rec(T* rec)
{
    vexa_release_diag(&rec->diag);
    vexa_hndl_free(rec);
}

/* Frees every entry of a module list and leaves the list empty. REQUIRES: no
 * reader still walks the list. */
template <typename T>
void
vexa_lst_free_all(vexa_lst* lst, void (*release)(T*))
{
    vexa_free_chain<T>(lst->first, &T::next, release);
    lst->first = lst->last = nullptr;
    lst->count = 0;
}

#endif
