/* Internal parts of the connection record, the per-service lists, server lists,
 * the statement pool and the result-set cache store. */
#ifndef XQ_VEXA_CON_INT_H
#define XQ_VEXA_CON_INT_H

#include <stdint.h>

#include "vexa_handle.h"
#include "vexa_mdl.h"
#include "xq/comm.h"
#include "xq/dict.h"
#include "xq/vexa_con.h"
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
int32_t vexa_deal_conf_ip_strs(struct vexa_con_svc* svc, const char* text,
                               uint16_t default_port);
/* The same lookup from explicit key texts and bound values. */
vexa_cr_node* vexa_chk_cr_node_exists_low(vexa_rs_cache_info* cache, const char* schema,
                                          const char* user, const char* sql,
                                          const vexa_cr_param* params, uint16_t n_params,
                                          uint8_t* refresh);
/* Node building: copies of the texts and values; null when memory is short. */
vexa_sql_info_node* vexa_gen_sql_info_node_low(const char* schema, const char* user,
                                               const char* sql,
                                               const vexa_cr_param* params,
                                               uint16_t n_params);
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
void vexa_free_sql_info_node(vexa_sql_info_node* info);
/* Statement-side key and bound values of the execute lookup; 1 when the
 * statement can use the cache. The statement layer fills these in. */
int32_t vexa_stmt_rs_cache_key(vhstmt_t* stmt, const char** schema, const char** user,
                               const char** sql);
int32_t vexa_stmt_get_bound_param(vhstmt_t* stmt, uint16_t i, vexa_cr_param* out);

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
