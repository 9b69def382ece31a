// Server lists: a login's server text (a service name of the service-name file, or
// one server item) becomes the connection's list of server addresses.
#include <stdio.h>
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_init.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"

#define VEXA_HOST_MAX 64
#define VEXA_SUFFIX_MAX 16
#define VEXA_SVC_TEXT_MAX 128

namespace {

bool
is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Position of c in [p, end), or end.
const char*
find_in(const char* p, const char* end, char c)
{
    while (p < end && *p != c) {
        p++;
    }
    return p;
}

int32_t
parse_port(const char* b, const char* e, int32_t* port)
{
    size_t n = static_cast<size_t>(e - b);
    if (n < 1 || n > 5) {
        return VEXA_E_CONFIG_VALUE;
    }
    int32_t v = 0;
    for (const char* p = b; p < e; p++) {
        if (*p < '0' || *p > '9') {
            return VEXA_E_CONFIG_VALUE;
        }
        v = v * 10 + (*p - '0');
    }
    // Five digits pass the syntax, but a port number has 16 bits.
    if (v > 65535) {
        return VEXA_E_CONFIG_VALUE;
    }
    *port = v;
    return VEXA_W_SUCCESS;
}

int32_t
parse_suffix(const char* b, const char* e, char* suffix)
{
    size_t n = static_cast<size_t>(e - b);
    if (n < 1 || n > VEXA_SUFFIX_MAX) {
        return VEXA_E_CONFIG_VALUE;
    }
    memcpy(suffix, b, n);
    suffix[n] = '\0';
    return VEXA_W_SUCCESS;
}

// ":port" and / or "/suffix" from p to end; anything else is malformed.
int32_t
parse_tail(const char* p, const char* end, int32_t* port, char* suffix)
{
    if (p == end) {
        return VEXA_W_SUCCESS;
    }
    if (*p == ':') {
        const char* slash = find_in(p + 1, end, '/');
        int32_t rc = parse_port(p + 1, slash, port);
        if (rc != VEXA_W_SUCCESS || slash == end) {
            return rc;
        }
        p = slash;
    }
    if (*p != '/') {
        return VEXA_E_CONFIG_VALUE;
    }
    return parse_suffix(p + 1, end, suffix);
}

// Trims the item: leading and trailing blanks.
void
trim(const char** b, const char** e)
{
    while (*b < *e && is_blank(**b)) {
        (*b)++;
    }
    while (*e > *b && is_blank((*e)[-1])) {
        (*e)--;
    }
}

}  // namespace

// ---------------------------------------------------------------- the list

extern "C" void
vexa_init_con_svc(vexa_con_svc* svc)
{
    memset(svc, 0, sizeof(*svc));
    svc->capacity = 2;
    svc->addrs = svc->addr_in;
    svc->stats = svc->stat_in;
}

extern "C" void
vexa_reset_con_svc(vexa_con_svc* svc)
{
    if (svc->addrs != nullptr && svc->addrs != svc->addr_in) {
        di_free(&vexa_mem_mgmt, svc->addrs);
    }
    vexa_init_con_svc(svc);
}

extern "C" vexa_server_addr*
vexa_con_svc_addr(vexa_con_svc* svc, uint32_t i)
{
    return (svc->addrs != nullptr ? svc->addrs : svc->addr_in) + i;
}

extern "C" uint8_t*
vexa_con_svc_stat(vexa_con_svc* svc, uint32_t i)
{
    return (svc->stats != nullptr ? svc->stats : svc->stat_in) + i;
}

extern "C" int32_t
vexa_realloc_ip_lst(vexa_con_svc* svc)
{
    uint32_t cap = svc->capacity + 2;
    size_t bytes = static_cast<size_t>(cap) * (sizeof(vexa_server_addr) + 1);
    auto* addrs =
        static_cast<vexa_server_addr*>(di_malloc(&vexa_mem_mgmt, bytes, __FILE__, __LINE__));
    if (addrs == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    auto* stats = reinterpret_cast<uint8_t*>(addrs + cap);
    memset(stats, 0, cap);
    for (uint32_t i = 0; i < svc->n_svr; i++) {
        addrs[i] = *vexa_con_svc_addr(svc, i);
    }
    if (svc->addrs != nullptr && svc->addrs != svc->addr_in) {
        di_free(&vexa_mem_mgmt, svc->addrs);
    }
    svc->addrs = addrs;
    svc->stats = stats;
    svc->capacity = cap;
    return VEXA_W_SUCCESS;
}

extern "C" int32_t
vexa_set_ip_info(vexa_con_svc* svc, const char* host, int32_t port, uint16_t default_port,
                 const char* suffix)
{
    if (svc->addrs == nullptr) {
        vexa_init_con_svc(svc);
    }
    if (svc->n_svr >= svc->capacity) {
        int32_t rc = vexa_realloc_ip_lst(svc);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    vexa_server_addr* a = vexa_con_svc_addr(svc, svc->n_svr);
    memset(a, 0, sizeof(*a));
    xq_strncpy(a->host, host, VEXA_HOST_MAX);
    xq_strncpy(a->suffix, suffix != nullptr ? suffix : "", VEXA_SUFFIX_MAX);
    a->port = static_cast<int16_t>(port < 0 ? default_port : port);
    *vexa_con_svc_stat(svc, svc->n_svr) = 0;
    svc->n_svr++;
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- items

extern "C" int32_t
vexa_resolve_ipv6_port(const char* item, uint32_t len, char* host, int32_t* port, char* suffix)
{
    const char* end = item + len;
    const char* close = find_in(item + 1, end, ']');
    size_t n = static_cast<size_t>(close - (item + 1));
    if (close == end || n < 1 || n > VEXA_HOST_MAX) {
        return VEXA_E_CONFIG_VALUE;
    }
    memcpy(host, item + 1, n);
    host[n] = '\0';
    return parse_tail(close + 1, end, port, suffix);
}

extern "C" int32_t
vexa_resolve_ipv4_port(const char* item, uint32_t len, char* host, int32_t* port, char* suffix)
{
    const char* end = item + len;
    const char* stop = item;
    while (stop < end && *stop != ':' && *stop != '/') {
        stop++;
    }
    size_t n = static_cast<size_t>(stop - item);
    if (n < 1 || n > VEXA_HOST_MAX) {
        return VEXA_E_CONFIG_VALUE;
    }
    memcpy(host, item, n);
    host[n] = '\0';
    return parse_tail(stop, end, port, suffix);
}

extern "C" int32_t
vexa_resolve_ip_port(const char* item, uint32_t len, char* host, int32_t* port, char* suffix)
{
    host[0] = '\0';
    suffix[0] = '\0';
    *port = -1;
    const char* b = item;
    const char* e = item + len;
    trim(&b, &e);
    if (b == e) {
        return VEXA_E_CONFIG_VALUE;
    }
    uint32_t n = static_cast<uint32_t>(e - b);
    int32_t rc = *b == '[' ? vexa_resolve_ipv6_port(b, n, host, port, suffix)
                           : vexa_resolve_ipv4_port(b, n, host, port, suffix);
    if (rc != VEXA_W_SUCCESS) {
        host[0] = '\0';
        suffix[0] = '\0';
        *port = -1;
    }
    return rc;
}

extern "C" int32_t
vexa_deal_conf_ip_strs(vexa_con_svc* svc, const char* text, uint16_t default_port)
{
    if (text == nullptr) {
        return VEXA_E_CONFIG_VALUE;
    }
    const char* p = text;
    const char* end = text + strlen(text);
    char host[VEXA_HOST_MAX + 1];
    char suffix[VEXA_SUFFIX_MAX + 1];
    while (p < end) {
        const char* comma = find_in(p, end, ',');
        if (comma == end) {
            const char* b = p;
            const char* e = end;
            trim(&b, &e);
            if (b == e) {
                break;  // nothing after the last comma
            }
        }
        int32_t port = -1;
        int32_t rc = vexa_resolve_ip_port(p, static_cast<uint32_t>(comma - p), host, &port, suffix);
        if (rc == VEXA_W_SUCCESS) {
            rc = vexa_set_ip_info(svc, host, port, default_port, suffix);
        }
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
        p = comma < end ? comma + 1 : end;
    }
    return VEXA_W_SUCCESS;
}

// ---------------------------------------------------------------- services

extern "C" conf_svc_node*
vexa_find_conf_svc_node(const char* name)
{
    for (conf_svc_node* n = vexa_mdl_get_svc_name_lst(); n != nullptr; n = n->next) {
        if (n->name != nullptr && xq_stricmp(n->name, name) == 0) {
            return n;
        }
    }
    return nullptr;
}

namespace {

bool
has_dot_or_colon(const char* host)
{
    return strchr(host, '.') != nullptr || strchr(host, ':') != nullptr;
}

int32_t
store_text(vexa_con_svc* svc, const char* text)
{
    if (svc->addrs == nullptr) {
        vexa_init_con_svc(svc);
    }
    size_t n = strlen(text);
    if (n > VEXA_SVC_TEXT_MAX) {
        return VEXA_E_CONFIG_VALUE;
    }
    memcpy(svc->svc_name, text, n + 1);
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" int32_t
vexa_resolve_svc_name(vexa_con_svc* svc, const char* text, uint16_t default_port, os_rwlock** lock,
                      conf_svc_node** node)
{
    *lock = nullptr;
    *node = nullptr;
    if (text == nullptr) {
        return VEXA_E_CONFIG_VALUE;
    }
    int32_t rc = store_text(svc, text);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    os_rwlock* held = vexa_refresh_cfg_val();
    conf_svc_node* found = vexa_find_conf_svc_node(text);
    if (found != nullptr) {
        rc = vexa_deal_conf_ip_strs(svc, found->server_list, default_port);
    } else {
        char host[VEXA_HOST_MAX + 1];
        char suffix[VEXA_SUFFIX_MAX + 1];
        int32_t port = -1;
        rc = vexa_resolve_ip_port(text, static_cast<uint32_t>(strlen(text)), host, &port, suffix);
        if (rc == VEXA_W_SUCCESS) {
            conf_svc_node* by_host = nullptr;
            if (port >= 0 && !has_dot_or_colon(host)) {
                by_host = vexa_find_conf_svc_node(host);
            }
            if (by_host != nullptr) {
                // A service name with a port keeps the service's own ports.
                found = by_host;
                rc = vexa_deal_conf_ip_strs(svc, by_host->server_list, default_port);
            } else {
                rc = vexa_set_ip_info(svc, host, port, default_port, suffix);
            }
        }
    }
    if (rc != VEXA_W_SUCCESS) {
        os_rwlock_s_unlock(held);
        return rc;
    }
    *lock = held;
    *node = found;
    return VEXA_W_SUCCESS;
}

extern "C" void
vexa_free_svc_private(vexa_svc_private* priv)
{
    if (priv == nullptr) {
        return;
    }
    if (priv->node != nullptr) {
        conf_svc_node_free(priv->node);
    }
    vexa_mdl_free_key_words_hash_low(priv->key_words);
    if (priv->rs_cache != nullptr) {
        vexa_free_cached_rs_low(priv->rs_cache);
        di_free(&vexa_mem_mgmt, priv->rs_cache);
    }
    comm_zid_adapt_free(nullptr, priv->zid);
    di_free(&vexa_mem_mgmt, priv);
}

namespace {

void
unlink_node(conf_global_conf* conf, conf_svc_node* n)
{
    if (n->prev != nullptr) {
        n->prev->next = n->next;
    } else {
        conf->svc_first = n->next;
    }
    if (n->next != nullptr) {
        n->next->prev = n->prev;
    } else {
        conf->svc_last = n->prev;
    }
    n->prev = n->next = nullptr;
    conf->n_svc--;
}

int32_t
build_private(conf_svc_node* node, vexa_svc_private** out)
{
    auto* priv = static_cast<vexa_svc_private*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_svc_private), __FILE__, __LINE__));
    if (priv == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    memset(priv, 0, sizeof(*priv));
    priv->node = node;
    const conf_svc_conf* c = node->conf;
    int32_t rc = VEXA_W_SUCCESS;
    if (c != nullptr && c->key_words != nullptr) {
        priv->key_words = vexa_key_words_hash_create();
        if (priv->key_words == nullptr) {
            rc = VEXA_E_OUT_OF_MEMORY;
        } else {
            vexa_mdl_set_key_words_low(priv->key_words, c->key_words);
        }
    }
    if (rc == VEXA_W_SUCCESS && c != nullptr && c->enable_rs_cache == 1) {
        priv->rs_cache = static_cast<vexa_rs_cache_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_rs_cache_info), __FILE__, __LINE__));
        if (priv->rs_cache == nullptr) {
            rc = VEXA_E_OUT_OF_MEMORY;
        } else if (!vexa_init_rs_cache_info(priv->rs_cache, c->rs_cache_size, c->rs_refresh_freq)) {
            di_free(&vexa_mem_mgmt, priv->rs_cache);
            priv->rs_cache = nullptr;
            rc = VEXA_E_INTERNAL;
        }
    }
    if (rc == VEXA_W_SUCCESS && c != nullptr && c->ipv6_zid_flag != CONF_FLAG_UNSET) {
        char names[COMM_ZID_MAX][COMM_ZID_NAME_LEN];
        if (comm_zid_adapt_get_arr(c->ipv6_zid_flag, c->ipv6_zid, names) != 0) {
            priv->zid = comm_zid_adapt_create(nullptr, c->ipv6_zid_flag, c->ipv6_zid);
            if (priv->zid == nullptr) {
                rc = VEXA_E_INTERNAL;
            }
        }
    }
    if (rc != VEXA_W_SUCCESS) {
        priv->node = nullptr;  // still the caller's
        vexa_free_svc_private(priv);
        return rc;
    }
    *out = priv;
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" int32_t
vexa_get_conf_server_local(vhcon_t* con, const char* text)
{
    char path[sizeof(con->svc_conf_path) + sizeof(CONF_FILE_NAME) + 1];
    snprintf(path, sizeof(path), "%s/%s", con->svc_conf_path, CONF_FILE_NAME);
    conf_global_conf conf;
    conf_get_global_conf_value_with_path(CONF_READ_VEXA, path, &conf);
    conf_svc_node* node = conf_get_svc_node(&conf, text);
    if (node == nullptr) {
        conf_destroy_global_conf(&conf);
        return 100;
    }
    int32_t rc = store_text(&con->con_svc, text);
    if (rc == VEXA_W_SUCCESS) {
        rc = vexa_deal_conf_ip_strs(&con->con_svc, node->server_list, con->login_port);
    }
    vexa_svc_private* priv = nullptr;
    if (rc == VEXA_W_SUCCESS) {
        unlink_node(&conf, node);
        rc = build_private(node, &priv);
        if (rc != VEXA_W_SUCCESS) {
            conf_svc_node_free(node);
        }
    }
    conf_destroy_global_conf(&conf);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    vexa_free_svc_private(con->svc_private);
    con->svc_private = priv;
    return vexa_set_svc_conf(con, priv->node);
}

extern "C" int32_t
vexa_get_conf_server(vhcon_t* con, const char* text)
{
    if (text == nullptr) {
        return VEXA_E_CONFIG_VALUE;
    }
    // A new login starts from an empty list.
    vexa_reset_con_svc(&con->con_svc);
    if (con->svc_conf_path[0] != '\0') {
        int32_t rc = vexa_get_conf_server_local(con, text);
        if (rc != 100) {
            return rc;
        }
    }
    os_rwlock* lock = nullptr;
    conf_svc_node* node = nullptr;
    int32_t rc = vexa_resolve_svc_name(&con->con_svc, text, con->login_port, &lock, &node);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    if (node != nullptr && vexa_set_svc_conf(con, node) != VEXA_W_SUCCESS) {
        rc = VEXA_E_OUT_OF_MEMORY;
    }
    os_rwlock_s_unlock(lock);
    return rc;
}
