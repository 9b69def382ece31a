/* Network service: the process-wide model, the reader callbacks of
 * "xqnetsvr.ini" (file kind 29), the own-site choice, lookups and destruction. */
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "cfg_fam_priv.h"
#include "netsvr_cfg_priv.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

/* Pushes rec on the head of its bucket through its link field. */
template <typename T>
static void
chain_add(hash_table* t, uint32_t cell, T* rec, T* T::*link)
{
    // link names the chain field, so one function serves the id and name chains of both record
    // types. A missing table is skipped quietly.
    if (t == nullptr) {
        return;
    }
    // The newest record goes to the front, so a lookup meets it before older ones with the same id
    // or name.
    hash_cell* c = hash_get_nth_cell(t, cell);
    rec->*link = (T*)c->node;
    c->node = rec;
}

// Walks the chain by the address of each link, so the first record and later ones are unlinked by
// the same assignment. cell must be the bucket the record was added to; in another bucket nothing
// is found and the record stays chained.
template <typename T>
static void
chain_del(hash_table* t, uint32_t cell, T* rec, T* T::*link)
{
    if (t == nullptr) {
        return;
    }
    hash_cell* c = hash_get_nth_cell(t, cell);
    T** pp = (T**)&c->node;
    while (*pp != nullptr) {
        if (*pp == rec) {
            *pp = rec->*link;
            rec->*link = nullptr;
            return;
        }
        pp = &((*pp)->*link);
    }
}

extern "C" {

// The mutex is usable before the model is set up; every other field starts zero.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
struct nts_cfg_sys nts_cfg_sys = {.mutex = {PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, 0, -51}};
#pragma GCC diagnostic pop
netsvr_cfg_hook global_netsvr_cfg_hook;

#define NETSVR_FILE_NAME "xqnetsvr.ini"
#define NETSVR_VALUE_MAX 256u

// Rows of the shared key table, in table order from 306 on; netsvr_cfg_add_value gets the row of a
// key by name and works with these numbers. A key put in or taken out of the table must be matched
// at the same place here, or later keys are stored in the wrong fields.
enum netsvr_row {
    ROW_NETSVR_ID = 306,
    ROW_NETSVR_NAME,
    ROW_NETSVR_ADDR,
    ROW_NETUSR_ID,
    ROW_NETUSR_NAME,
    ROW_SVR_CELL_NUM,
    ROW_CLIENT_CELL_NUM,
    ROW_RESVD_LET_PER_CELL,
    ROW_RECV_THREADS,
    ROW_TASK_THREADS,
    ROW_MLNK_PER_ECARD,
    ROW_NETUSR_ADDR,
    ROW_USE_RDMA,
    ROW_MAX_SEND_WR,
    ROW_MAX_RECV_WR,
    ROW_CQ_MOD,
    ROW_MAX_BLK_SIZE,
    ROW_MAX_INLINE_DATA,
    ROW_WALLET_LOCATION,
    ROW_COMM_ENCRYPT_NAME,
    ROW_MSG_COMPRESS_TYPE,
    ROW_ENABLE_ENCRYPT,
    ROW_CONN_TIMES,
    ROW_HB_TIMEOUT,
    ROW_LISTEN_IPV6,
    ROW_CHECK_SELF_IP,
    ROW_TINY_SIZE,
    ROW_SMALL_SIZE,
    ROW_BIG_SIZE,
};
// Catches a row added or dropped on one side only (306 plus 28 gives 334 for the last), but not
// two rows that changed places.
static_assert(ROW_BIG_SIZE == NETSVR_ROW_LAST, "key rows of the network-service file");

/* ---------------------------------------------------------------- helpers */

int32_t
netsvr_name_eq(const char* a, const char* b)
{
    // The parameter alone decides: with value 1 "Usr" and "USR" are different names, with any
    // other value they are equal.
    if (ini_get_value2(nullptr, INI_PARA_GLOBAL_STR_CASE_SENSITIVE) == 1) {
        return strcmp(a, b) == 0;
    }
    return xq_stricmp(a, b) == 0;
}

static bool
netsvr_is_loopback(const char* host)
{
    return xq_stricmp(host, "127.0.0.1") == 0 || xq_stricmp(host, "::1") == 0 ||
           xq_stricmp(host, "localhost") == 0;
}

int32_t
netsvr_host_is_local(const char* host)
{
    if (global_cfg_hook.own_addr != nullptr) {
        return global_cfg_hook.own_addr(host) != 0;
    }
    return netsvr_is_loopback(host);
}

// The own site is read and replaced as one atomic pointer, because netsvr_cfg_get_self and
// netsvr_cfg_chk_self_ip read it without the mutex.
netsvr_item*
netsvr_self_load(void)
{
    return __atomic_load_n(&nts_cfg_sys.self, __ATOMIC_SEQ_CST);
}

void
netsvr_self_store(netsvr_item* site)
{
    __atomic_store_n(&nts_cfg_sys.self, site, __ATOMIC_SEQ_CST);
}

// Returns a zeroed record owned by the caller and on no list or chain, or null when memory runs
// out. The section name is cut to the field and upper-cased.
netsvr_item*
netsvr_item_new(const char* subname)
{
    netsvr_item* s = (netsvr_item*)os_malloc(sizeof(netsvr_item));
    if (s == nullptr) {
        return nullptr;
    }
    memset(s, 0, sizeof *s);
    // 0 is a valid id, so zeroing alone would not show that no id has been read.
    s->id = NETSVR_ID_NONE;
    xq_strncpy(s->subname, subname, NETSVR_NAME_SIZE - 1);
    xq_strupr(s->subname);
    return s;
}

netusr_item*
netusr_item_new(const char* subname)
{
    netusr_item* u = (netusr_item*)os_malloc(sizeof(netusr_item));
    if (u == nullptr) {
        return nullptr;
    }
    memset(u, 0, sizeof *u);
    u->id = NETSVR_ID_NONE;
    u->site_id = NETSVR_ID_NONE;
    xq_strncpy(u->subname, subname, NETSVR_NAME_SIZE - 1);
    xq_strupr(u->subname);
    return u;
}

static uint32_t
cell_of_id(uint16_t id)
{
    return hash_ulint(id, NETSVR_HASH_CELLS);
}

/* A hash of the upper-cased name: equal names (in either comparison mode) have
 * equal keys, so a chain walk compares texts only where the keys agree. It also
 * picks the bucket: the additive fold puts names that differ in the order of their
 * characters ("user_12", "user_21") into one chain. */
static uint32_t
name_key_of(const char* name)
{
    // FNV-1a over the bytes, with a to z folded to upper case: "ab" and "AB" give the same key.
    // Bytes are taken as unsigned so that the result does not depend on the sign of char.
    uint32_t h = 2166136261u;
    for (const unsigned char* p = (const unsigned char*)name; *p != '\0'; p++) {
        unsigned char c = *p >= 'a' && *p <= 'z' ? (unsigned char)(*p - 32) : *p;
        h = (h ^ c) * 16777619u;
    }
    return h;
}

static uint32_t
cell_of_name(const char* name)
{
    return hash_ulint(name_key_of(name), NETSVR_HASH_CELLS);
}

// Enters the site under its present id, which must be set before. The flag makes a second call
// harmless; without it the chain would run in a circle and a lookup could loop for ever. Before
// the tables exist nothing is entered and the flag stays 0.
void
netsvr_hash_site_id_add(netsvr_item* s)
{
    if (s->in_id_hash || nts_cfg_sys.site_by_id == nullptr) {
        return;
    }
    chain_add(nts_cfg_sys.site_by_id, cell_of_id(s->id), s, &netsvr_item::id_next);
    s->in_id_hash = 1;
}

// As for the id; name must not change while the record is chained, since the removal computes the
// bucket from it again.
void
netsvr_hash_site_name_add(netsvr_item* s)
{
    if (s->in_name_hash || nts_cfg_sys.site_by_name == nullptr) {
        return;
    }
    chain_add(nts_cfg_sys.site_by_name, cell_of_name(s->name), s, &netsvr_item::name_next);
    s->name_key = name_key_of(s->name);
    s->in_name_hash = 1;
}

// Does nothing for a record not in the table. The bucket is computed from the present id, so the
// removal has to come before any change of id.
void
netsvr_hash_site_id_del(netsvr_item* s)
{
    if (!s->in_id_hash) {
        return;
    }
    chain_del(nts_cfg_sys.site_by_id, cell_of_id(s->id), s, &netsvr_item::id_next);
    s->in_id_hash = 0;
}

void
netsvr_hash_site_name_del(netsvr_item* s)
{
    if (!s->in_name_hash) {
        return;
    }
    chain_del(nts_cfg_sys.site_by_name, cell_of_name(s->name), s, &netsvr_item::name_next);
    s->in_name_hash = 0;
}

void
netsvr_hash_usr_id_add(netusr_item* u)
{
    if (u->in_id_hash || nts_cfg_sys.usr_by_id == nullptr) {
        return;
    }
    chain_add(nts_cfg_sys.usr_by_id, cell_of_id(u->id), u, &netusr_item::id_next);
    u->in_id_hash = 1;
}

void
netsvr_hash_usr_name_add(netusr_item* u)
{
    if (u->in_name_hash || nts_cfg_sys.usr_by_name == nullptr) {
        return;
    }
    chain_add(nts_cfg_sys.usr_by_name, cell_of_name(u->name), u, &netusr_item::name_next);
    u->name_key = name_key_of(u->name);
    u->in_name_hash = 1;
}

void
netsvr_hash_usr_id_del(netusr_item* u)
{
    if (!u->in_id_hash) {
        return;
    }
    chain_del(nts_cfg_sys.usr_by_id, cell_of_id(u->id), u, &netusr_item::id_next);
    u->in_id_hash = 0;
}

void
netsvr_hash_usr_name_del(netusr_item* u)
{
    if (!u->in_name_hash) {
        return;
    }
    chain_del(nts_cfg_sys.usr_by_name, cell_of_name(u->name), u, &netusr_item::name_next);
    u->in_name_hash = 0;
}

// Appends at the end, so the list keeps the order in which sites came. n_site counts listed sites
// only: the own site, once chosen, is not among them.
void
netsvr_site_list_append(netsvr_item* s)
{
    struct nts_cfg_sys* sys = &nts_cfg_sys;
    s->next = nullptr;
    s->prev = sys->site_last;
    if (sys->site_last != nullptr) {
        sys->site_last->next = s;
    } else {
        sys->site_first = s;
    }
    sys->site_last = s;
    sys->n_site++;
}

// s must be on the list. A null prev is taken to mean the first site and a null next the last, so
// an unlisted record would empty both ends of the list and lower the count.
void
netsvr_site_list_unlink(netsvr_item* s)
{
    struct nts_cfg_sys* sys = &nts_cfg_sys;
    if (s->prev != nullptr) {
        s->prev->next = s->next;
    } else {
        sys->site_first = s->next;
    }
    if (s->next != nullptr) {
        s->next->prev = s->prev;
    } else {
        sys->site_last = s->prev;
    }
    // Null links, together with site_first, let netsvr_cfg_set_self_cfg_for_netsvr_low tell that
    // the site is off the list.
    s->prev = s->next = nullptr;
    sys->n_site--;
}

// Appends to the list of a site or, with a null site, to the model's own list of users, and raises
// the count kept beside that list. The links are in the user record, so a user can be on one list
// at a time.
void
netsvr_usr_list_append(netsvr_item* site, netusr_item* u)
{
    netusr_item** first = site != nullptr ? &site->usr_first : &nts_cfg_sys.usr_first;
    netusr_item** last = site != nullptr ? &site->usr_last : &nts_cfg_sys.usr_last;
    u->next = nullptr;
    u->prev = *last;
    if (*last != nullptr) {
        (*last)->next = u;
    } else {
        *first = u;
    }
    *last = u;
    if (site != nullptr) {
        site->n_usr++;
    } else {
        nts_cfg_sys.n_usr++;
    }
}

// site must be the owner of the list the user is on. With another one the neighbours are still
// joined, but the ends and counts of the lists can come out wrong.
void
netsvr_usr_list_unlink(netsvr_item* site, netusr_item* u)
{
    netusr_item** first = site != nullptr ? &site->usr_first : &nts_cfg_sys.usr_first;
    netusr_item** last = site != nullptr ? &site->usr_last : &nts_cfg_sys.usr_last;
    if (u->prev != nullptr) {
        u->prev->next = u->next;
    } else {
        *first = u->next;
    }
    if (u->next != nullptr) {
        u->next->prev = u->prev;
    } else {
        *last = u->prev;
    }
    u->prev = u->next = nullptr;
    if (site != nullptr) {
        site->n_usr--;
    } else {
        nts_cfg_sys.n_usr--;
    }
}

// Frees the user after taking it out of both hash chains; a chain would otherwise lead into freed
// memory. The caller has unlinked it from its list before.
void
netsvr_usr_drop(netusr_item* u)
{
    netsvr_hash_usr_id_del(u);
    netsvr_hash_usr_name_del(u);
    os_free(u);
}

// Frees the site together with the users on its list. A listed site must be unlinked first, as
// this does not touch the site list.
void
netsvr_site_drop(netsvr_item* s)
{
    while (s->usr_first != nullptr) {
        netusr_item* u = s->usr_first;
        netsvr_usr_list_unlink(s, u);
        netsvr_usr_drop(u);
    }
    netsvr_hash_site_id_del(s);
    netsvr_hash_site_name_del(s);
    os_free(s);
}

/* ---------------------------------------------------------------- set-up */

void
netsvr_cfg_hook_init(netsvr_site_removed_fn site_removed, netsvr_changed_fn changed)
{
    global_netsvr_cfg_hook.site_removed = site_removed;
    global_netsvr_cfg_hook.changed = changed;
}

// Sets the model up empty, without reading a file. A second call returns 0 and changes nothing,
// not even self_name. When a table cannot be created, those made before are freed and inited stays
// 0, so the call can be repeated.
int32_t
netsvr_cfg_sys_init_raw(xqenv* env, const char* self_name)
{
    struct nts_cfg_sys* s = &nts_cfg_sys;
    if (s->inited) {
        return 0;
    }
    s->self_usr_id = -1;
    __atomic_store_n(&s->self_site_id, (int16_t)-1, __ATOMIC_SEQ_CST);
    xq_strncpy(s->self_name, self_name != nullptr ? self_name : "", NETSVR_NAME_SIZE - 1);
    os_mutex2_set_level(&s->mutex, -51);
    s->usr_by_id = xq_hash_create(env, NETSVR_HASH_CELLS, __FILE__, __LINE__);
    s->usr_by_name = xq_hash_create(env, NETSVR_HASH_CELLS, __FILE__, __LINE__);
    s->site_by_id = xq_hash_create(env, NETSVR_HASH_CELLS, __FILE__, __LINE__);
    s->site_by_name = xq_hash_create(env, NETSVR_HASH_CELLS, __FILE__, __LINE__);
    if (s->usr_by_id == nullptr || s->usr_by_name == nullptr || s->site_by_id == nullptr ||
        s->site_by_name == nullptr) {
        for (hash_table** t : {&s->usr_by_id, &s->usr_by_name, &s->site_by_id, &s->site_by_name}) {
            if (*t != nullptr) {
                xq_hash_table_free(env, *t);
            }
            *t = nullptr;
        }
        return CFG_FAM_ERR_OOM;
    }
    s->wallet_location[0] = '\0';
    s->cipher_name[0] = '\0';
    s->msg_compress_type = 0;
    s->cipher_no = 255;
    s->cipher_mode = 1;
    s->cipher_key = -1;
    s->enable_encrypt = 0;
    s->had_usr_section = 0;
    // Set last, because the lookups take it as the sign that the tables are there.
    s->inited = 1;
    return 0;
}

// Sets up, reads and checks the model. The file is path or, when that is null, the default name in
// the configured directory. A model that fails validation is destroyed whole, so later lookups
// find nothing.
int32_t
netsvr_cfg_sys_init(xqenv* env, const char* self_name, const char* path)
{
    int32_t rc = netsvr_cfg_sys_init_raw(env, self_name);
    if (rc < 0) {
        return rc;
    }
    char file[NETSVR_PATH_SIZE];
    if (path != nullptr) {
        xq_strncpy(file, path, NETSVR_PATH_SIZE - 1);
    } else {
        const char* dir = ini_get_str_value(env, INI_PARA_CONFIG_PATH);
        snprintf(file, sizeof file, "%s/%s", dir != nullptr ? dir : "", NETSVR_FILE_NAME);
    }
    // The writer rewrites the file that was read, also when it was the default one.
    memcpy(nts_cfg_sys.path, file, sizeof file);
    rc = ini_read_other_info_for_posix_low(env, file, INI_OTHER_NETSVR, &nts_cfg_sys);
    if (rc < 0) {
        return rc;
    }
    rc = netsvr_cfg_sys_validate(env, self_name);
    if (rc < 0) {
        netsvr_cfg_sys_destroy(env);
        aq_fprintf_inner(stderr, "Read %s error.\n", file);
        return rc;
    }
    return 0;
}

/* ---------------------------------------------------------------- reader callbacks */

static int32_t netsvr_refuse(int32_t event, const char* arg, const char* fmt, ...) XQ_PRINTF(3, 4);

// Prints the text, reports event when it is above 0, and always returns CFG_FAM_ERR_BAD_VALUE, so
// a caller can refuse and return in one statement. The event carries arg, not the printed text.
static int32_t
netsvr_refuse(int32_t event, const char* arg, const char* fmt, ...)
{
    char text[CFG_FAM_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    aq_fprintf_inner(stderr, "%s", text);
    if (event > 0) {
        if (arg != nullptr) {
            elog_st_report(event, 1, arg);
        } else {
            elog_st_report(event, 0);
        }
    }
    return CFG_FAM_ERR_BAD_VALUE;
}

// Opens a section and gives the reader the record its keys go to: a site or a user, never both. On
// failure both outputs are null. A new record belongs to the model at once, with id and name still
// missing, so a later error in the file leaves it to the destruction.
int32_t
netsvr_cfg_create(const char* subname, void** site, void** usr)
{
    struct nts_cfg_sys* s = &nts_cfg_sys;
    *site = nullptr;
    *usr = nullptr;
    if (subname == nullptr || subname[0] == '\0' || strlen(subname) >= NETSVR_NAME_SIZE) {
        return netsvr_refuse(439, subname != nullptr ? subname : "", "Invalid netsvr subname\n");
    }
    if (xq_stricmp(subname, "NETCFG") == 0) {
        if (s->netcfg != nullptr) {
            return netsvr_refuse(440, nullptr, "Only one NETCFG allowed!\n");
        }
        netsvr_item* c = netsvr_item_new("NETCFG");
        if (c == nullptr) {
            return CFG_FAM_ERR_OOM;
        }
        s->netcfg = c;
        *site = c;
        return 0;
    }
    bool is_site = xq_stricmp(subname, "NETSVR") == 0;
    if (!is_site && xq_stricmp(subname, "NETUSR") != 0) {
        return netsvr_refuse(
            441, subname, "subname [%s] is invalid, the string must begin with NETSVR or NETUSR\n",
            subname);
    }
    if (s->n_site >= NETSVR_MAX_SITES) {
        return netsvr_refuse(442, nullptr, "Too many netsvrs in ini file\n");
    }
    if (is_site) {
        netsvr_item* n = netsvr_item_new(subname);
        if (n == nullptr) {
            return CFG_FAM_ERR_OOM;
        }
        netsvr_site_list_append(n);
        *site = n;
    } else {
        netusr_item* u = netusr_item_new(subname);
        if (u == nullptr) {
            return CFG_FAM_ERR_OOM;
        }
        // No NETSVR_ID has been read for this section yet, so the user goes on the model's own
        // list.
        netsvr_usr_list_append(nullptr, u);
        s->had_usr_section = 1;
        *usr = u;
    }
    return 0;
}

// Prints the permitted range after a key has failed it. Four keys print fixed limits and the
// others take theirs from the key table, so a range changed in the table has to be changed here as
// well for those four.
static int32_t
netsvr_range_fail(int32_t row)
{
    const ini_other_item* it = ini_get_other_ini_info_by_index((uint32_t)row);
    switch (row) {
    case ROW_NETSVR_ID:
        aq_fprintf_inner(stderr, "NETSVR_ID must between 0 and %d!\n", 863);
        break;
    case ROW_NETUSR_ID:
        aq_fprintf_inner(stderr, "NETUSR_ID must between 0 and %d!\n", 16223);
        break;
    case ROW_SVR_CELL_NUM:
        aq_fprintf_inner(stderr, "SVR_CELL_NUM must between 1 and %d!\n", 127);
        break;
    case ROW_CLIENT_CELL_NUM:
        aq_fprintf_inner(stderr, "CLIENT_CELL_NUM must between 1 and %d!\n", 127);
        break;
    default:
        aq_fprintf_inner(stderr, "%s must between %d and %d!\n", it->name, (int)it->min_value,
                         (int)it->max_value);
        break;
    }
    return CFG_FAM_ERR_BAD_VALUE;
}

// Takes one or more ip:port parts separated by '/'. All parts are split and checked in local
// arrays first, so a bad value leaves the site's addresses as they were; a good one replaces them.
// An empty value sets n_addr to 0.
static int32_t
netsvr_set_site_addr(netsvr_item* site, const char* value)
{
    char parts[NETSVR_MAX_ADDR + 1][NETSVR_PATH_SIZE];
    uint32_t n = 0;
    const char* p = value;
    if (*p != '\0') {
        for (;;) {
            const char* slash = strchr(p, '/');
            size_t len = slash != nullptr ? (size_t)(slash - p) : strlen(p);
            if (n == NETSVR_MAX_ADDR) {
                return netsvr_refuse(0, nullptr, "The number of ip:port reach the limit!\n");
            }
            if (len >= NETSVR_PATH_SIZE) {
                len = NETSVR_PATH_SIZE - 1;
            }
            memcpy(parts[n], p, len);
            parts[n][len] = '\0';
            n++;
            if (slash == nullptr) {
                break;
            }
            p = slash + 1;
        }
    }
    char hosts[NETSVR_MAX_ADDR][NETSVR_PATH_SIZE];
    uint16_t ports[NETSVR_MAX_ADDR];
    for (uint32_t i = 0; i < n; i++) {
        int32_t rc = utl_cfg_split_ip_port(parts[i], hosts[i], &ports[i]);
        if (rc < 0) {
            aq_fprintf_inner(stderr, "Invalid NETSVR_ADDR value: %s!\n", parts[i]);
            return rc;
        }
        if (strlen(hosts[i]) >= NETSVR_HOST_SIZE) {
            aq_fprintf_inner(stderr, "Invalid NETSVR_ADDR value: %s!\n", parts[i]);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        for (uint32_t j = 0; j < i; j++) {
            // Sharing either host or port with an earlier part is enough for refusal:
            // a:5000/b:5000 fails on the port, a:5000/a:5001 on the host.
            if (xq_stricmp(hosts[i], hosts[j]) == 0 || ports[i] == ports[j]) {
                return netsvr_refuse(0, nullptr, "Configured same ip:port[%s:%d]!\n", hosts[i],
                                     (int)ports[i]);
            }
        }
    }
    site->n_addr = n;
    for (uint32_t i = 0; i < n; i++) {
        memcpy(site->hosts[i], hosts[i], strlen(hosts[i]) + 1);
        site->ports[i] = ports[i];
    }
    return 0;
}

static int32_t
netsvr_set_usr_addr(netusr_item* u, const char* value)
{
    if (strchr(value, '/') != nullptr) {
        return netsvr_refuse(0, nullptr,
                             "The number of ip:port in NETUSR_ADDR item reach the limit!\n");
    }
    char host[NETSVR_PATH_SIZE];
    uint16_t port = 0;
    int32_t rc = utl_cfg_split_ip_port(value, host, &port);
    if (rc == 0 && strlen(host) >= NETSVR_HOST_SIZE) {
        rc = CFG_FAM_ERR_BAD_VALUE;
    }
    if (rc < 0) {
        aq_fprintf_inner(stderr, "Invalid NETUSR_ADDR value: %s!\n", value);
        return rc;
    }
    // Compares with the address already stored, so giving the same one twice in a section fails,
    // while a different one replaces it.
    if (xq_stricmp(host, u->host) == 0 && port == u->port) {
        return netsvr_refuse(0, nullptr, "Configured same ip:port[%s:%d]!\n", host, (int)port);
    }
    memcpy(u->host, host, strlen(host) + 1);
    u->port = port;
    return 0;
}

/* Site keys of a NETSVR or NETCFG section. */
static int32_t
netsvr_site_key(netsvr_item* site, int32_t row, uint32_t v, const char* value)
{
    struct nts_cfg_sys* s = &nts_cfg_sys;
    switch (row) {
    case ROW_NETSVR_ID: {
        // A repeat would enter the record in the table twice.
        if (site->in_id_hash) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (site != s->netcfg) {
            const netsvr_item* o = netsvr_cfg_find_by_id((uint16_t)v);
            if (o != nullptr && o != site) {
                aq_fprintf_inner(stderr, "Same NETSVR_ID value: %d!\n", (int)v);
                return NETSVR_ERR_SAME_SITE;
            }
        }
        // Must precede the hash call, which picks the bucket by id. The lookup above takes the
        // mutex itself, so it has to be done before the mutex is entered here.
        site->id = (uint16_t)v;
        netsvr_cfg_sys_enter();
        netsvr_hash_site_id_add(site);
        netsvr_cfg_sys_exit();
        return 0;
    }
    case ROW_NETSVR_NAME: {
        // A second name in one section is refused: the record is already chained under the first.
        if (site->in_name_hash) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        char up[NETSVR_NAME_SIZE];
        xq_strncpy(up, value, NETSVR_NAME_SIZE - 1);
        xq_strupr(up);
        const netsvr_item* o = netsvr_cfg_find_by_name(up);
        if (o != nullptr && o != site && o->id != NETSVR_ID_NONE) {
            return NETSVR_ERR_SAME_SITE;
        }
        memcpy(site->name, up, sizeof up);
        netsvr_cfg_sys_enter();
        netsvr_hash_site_name_add(site);
        netsvr_cfg_sys_exit();
        return 0;
    }
    case ROW_NETSVR_ADDR:
        return netsvr_set_site_addr(site, value);
    default:
        return 0;
    }
}

// Keys of a NETUSR section. An id or name is checked against the users already read, stored, and
// only then entered in its table, as the bucket depends on the stored value.
static int32_t
netsvr_usr_key(netusr_item* u, int32_t row, uint32_t v, const char* value)
{
    switch (row) {
    case ROW_NETSVR_ID:
        // Only noted here: there is no check that such a site exists, and the user stays on its
        // present list.
        u->site_id = (uint16_t)v;
        return 0;
    case ROW_NETUSR_ID: {
        if (u->in_id_hash) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        const netusr_item* o = netsvr_cfg_find_usr_by_id((uint16_t)v);
        if (o != nullptr && o != u) {
            aq_fprintf_inner(stderr, "Configured same NETUSR_ID[%d]!\n", (int)v);
            return NETSVR_ERR_SAME_USR;
        }
        u->id = (uint16_t)v;
        netsvr_cfg_sys_enter();
        netsvr_hash_usr_id_add(u);
        netsvr_cfg_sys_exit();
        return 0;
    }
    case ROW_NETUSR_NAME: {
        if (u->in_name_hash) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        char up[NETSVR_NAME_SIZE];
        xq_strncpy(up, value, NETSVR_NAME_SIZE - 1);
        xq_strupr(up);
        const netusr_item* o = netsvr_cfg_find_usr_by_name(up);
        if (o != nullptr && o != u && o->id != NETSVR_ID_NONE) {
            aq_fprintf_inner(stderr, "Configured same NETUSR_NAME[%s]!\n", up);
            return NETSVR_ERR_SAME_USR;
        }
        memcpy(u->name, up, sizeof up);
        netsvr_cfg_sys_enter();
        netsvr_hash_usr_name_add(u);
        netsvr_cfg_sys_exit();
        return 0;
    }
    case ROW_NETUSR_ADDR:
        return netsvr_set_usr_addr(u, value);
    default:
        return 0;
    }
}

// Stores keys that belong to the whole model. The caller has checked the range of numbers, so v is
// taken as it is; text rows use value instead.
static int32_t
netsvr_sys_key(struct nts_cfg_sys* s, int32_t row, uint32_t v, const char* value)
{
    switch (row) {
    case ROW_SVR_CELL_NUM:
        s->svr_cell_num = v;
        return 0;
    case ROW_CLIENT_CELL_NUM:
        s->client_cell_num = v;
        return 0;
    case ROW_RESVD_LET_PER_CELL:
        s->resvd_let_per_cell = v;
        return 0;
    case ROW_RECV_THREADS:
        s->recv_threads = v;
        return 0;
    case ROW_TASK_THREADS:
        s->task_threads = v;
        return 0;
    case ROW_MLNK_PER_ECARD:
        s->mlnk_per_ecard = v;
        return 0;
    case ROW_USE_RDMA:
        s->use_rdma = v;
        return 0;
    case ROW_MAX_SEND_WR:
        s->max_send_wr = v;
        return 0;
    case ROW_MAX_RECV_WR:
        s->max_recv_wr = v;
        return 0;
    case ROW_CQ_MOD:
        s->cq_mod = v;
        return 0;
    case ROW_MAX_BLK_SIZE:
        s->max_blk_size = v;
        return 0;
    case ROW_MAX_INLINE_DATA:
        s->max_inline_data = v;
        return 0;
    case ROW_WALLET_LOCATION: {
        if (!is_valid_pathname(value, 0)) {
            return netsvr_refuse(0, nullptr, "NETCFG_WALLET_LOCATION is invalid!\n");
        }
        char path[NETSVR_PATH_SIZE];
        xq_strncpy(path, value, NETSVR_PATH_SIZE - 1);
        cut_path_end_dir(path);
        memcpy(s->wallet_location, path, sizeof path);
        return 0;
    }
    case ROW_COMM_ENCRYPT_NAME:
        // An empty name leaves cipher_name as it was; while that is still empty,
        // netsvr_cfg_sys_is_encrypted answers no.
        if (value[0] == '\0') {
            return 0;
        }
        if (strlen(value) > NETSVR_NAME_SIZE - 1) {
            // A name too long for the field is not an error: the process warns, uses this cipher
            // and goes on.
            strcpy(s->cipher_name, "AES256_CFB");
            aq_fprintf_inner(stderr, "Global parameter value of COMM_ENCRYPT_NAME is illegal!\n");
            elog_report_ex(ELOG_WARNING, "Global parameter value of COMM_ENCRYPT_NAME is illegal!");
            return 0;
        }
        memcpy(s->cipher_name, value, strlen(value) + 1);
        return 0;
    case ROW_MSG_COMPRESS_TYPE:
        s->msg_compress_type = v;
        return 0;
    case ROW_ENABLE_ENCRYPT:
        s->enable_encrypt = v;
        return 0;
    case ROW_CONN_TIMES:
        s->conn_times = (uint16_t)v;
        return 0;
    case ROW_HB_TIMEOUT:
        s->hb_timeout = v;
        return 0;
    case ROW_LISTEN_IPV6:
        s->listen_ipv6 = v;
        return 0;
    case ROW_CHECK_SELF_IP:
        s->check_self_ip = v;
        return 0;
    case ROW_TINY_SIZE:
        s->tiny_size = v;
        return 0;
    case ROW_SMALL_SIZE:
        s->small_size = v;
        return 0;
    case ROW_BIG_SIZE:
        s->big_size = v;
        return 0;
    default:
        return CFG_FAM_ERR_BAD_KEY;
    }
}

// Stores one key of the file. The key name gives a row, the row gives the type and range, and then
// the value goes to the open section's site or user or to the model. cur_site and cur_usr are what
// netsvr_cfg_create returned; both are null before the first section.
int32_t
netsvr_cfg_add_value(void* sys, void* cur_site, void* cur_usr, const char* key, const char* value)
{
    struct nts_cfg_sys* s = sys != nullptr ? (struct nts_cfg_sys*)sys : &nts_cfg_sys;
    netsvr_item* site = (netsvr_item*)cur_site;
    netusr_item* usr = (netusr_item*)cur_usr;
    if (value == nullptr) {
        value = "";
    }
    // Guarantees that the copy into text below fits: 256 characters and the terminating zero.
    if (strlen(value) > NETSVR_VALUE_MAX) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = ini_get_other_ini_array_index(key != nullptr ? key : "");
    if (row < (int32_t)NETSVR_ROW_FIRST || row > (int32_t)NETSVR_ROW_LAST) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    if (usr != nullptr && (row == ROW_NETSVR_NAME || row == ROW_NETSVR_ADDR)) {
        return netsvr_refuse(0, nullptr, "Netusr item cannot configure %s\n",
                             row == ROW_NETSVR_NAME ? "NETSVR_NAME" : "NETSVR_ADDR");
    }
    if (site != nullptr &&
        (row == ROW_NETUSR_ID || row == ROW_NETUSR_NAME || row == ROW_NETUSR_ADDR)) {
        return netsvr_refuse(0, nullptr, "Netsvr item cannot configure %s\n",
                             row == ROW_NETUSR_ID     ? "NETUSR_ID"
                             : row == ROW_NETUSR_NAME ? "NETUSR_NAME"
                                                      : "NETUSR_ADDR");
    }
    const ini_other_item* item = ini_get_other_ini_info_by_index((uint32_t)row);
    char text[NETSVR_VALUE_MAX + 1];
    memcpy(text, value, strlen(value) + 1);
    uint32_t v = 0;
    if (item->type == 0) {
        if (!ini_is_integer(text)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (cfg_fam_key_uint((uint32_t)row, text, 0, &v) < 0) {
            return netsvr_range_fail(row);
        }
    }
    // These six keys need an open section. All other keys are stored in the model even when they
    // stand inside a section.
    bool record_key = row == ROW_NETSVR_ID || row == ROW_NETSVR_NAME || row == ROW_NETSVR_ADDR ||
                      row == ROW_NETUSR_ID || row == ROW_NETUSR_NAME || row == ROW_NETUSR_ADDR;
    if (record_key) {
        if (site != nullptr) {
            return netsvr_site_key(site, row, v, text);
        }
        if (usr != nullptr) {
            return netsvr_usr_key(usr, row, v, text);
        }
        return 0;  // before any section: nothing to store in
    }
    return netsvr_sys_key(s, row, v, text);
}

/* ---------------------------------------------------------------- own site */

int32_t
netsvr_cfg_set_self_cfg_for_netsvr_low(const char* self_name)
{
    // The lookups used here take no lock, so the caller has to hold the mutex. A null name is
    // searched as an empty one.
    struct nts_cfg_sys* s = &nts_cfg_sys;
    netsvr_item* site = netsvr_cfg_find_by_name_low(self_name != nullptr ? self_name : "");
    if (site != nullptr) {
        // The own site is never on the site list. A cluster form may make another
        // record carry the self name: the old own site goes back on the list, so
        // that it is neither lost nor freed twice.
        netsvr_item* old = netsvr_self_load();
        if (site != old) {
            // Asks whether the site is on the list: the first one has a null prev too, hence the
            // second test. Unlinking a site that is not listed would damage the list.
            if (site != s->netcfg && (site->prev != nullptr || s->site_first == site)) {
                netsvr_site_list_unlink(site);
            }
            if (old != nullptr && old != s->netcfg) {
                netsvr_site_list_append(old);
            }
        }
        netsvr_self_store(site);
        return 0;
    }
    // No site bears the name. That is accepted when a user does or when the list is empty, and the
    // own site stays as it was; otherwise the configuration lacks this process.
    if (netsvr_cfg_find_usr_by_name_low(self_name != nullptr ? self_name : "") == nullptr &&
        s->n_site != 0) {
        aq_fprintf_inner(stderr, "Cannot find self[%s] in netcfg ini file.\n",
                         self_name != nullptr ? self_name : "");
        elog_st_report(428, 1, self_name != nullptr ? self_name : "");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return 0;
}

/* ---------------------------------------------------------------- destruction */

void
netsvr_cfg_sys_destroy_low(xqenv* env, int32_t full)
{
    // Frees the records in the order lists, own site, NETCFG. With full 0 the tables and inited
    // remain, so the model can be filled again without a new set-up; with full set, the tables go
    // last, because dropping a record still unlinks it from its chains. The caller holds the
    // mutex.
    struct nts_cfg_sys* s = &nts_cfg_sys;
    if (!s->inited) {
        return;
    }
    while (s->site_first != nullptr) {
        netsvr_item* site = s->site_first;
        netsvr_site_list_unlink(site);
        netsvr_site_drop(site);
    }
    while (s->usr_first != nullptr) {
        netusr_item* u = s->usr_first;
        netsvr_usr_list_unlink(nullptr, u);
        netsvr_usr_drop(u);
    }
    netsvr_item* self = netsvr_self_load();
    // Cleared before the record is freed, so a thread loading the pointer afterwards gets null,
    // not the freed site.
    netsvr_self_store(nullptr);
    // The own site is off the list and so not freed above; when it is the NETCFG record, the next
    // step frees it, and once only.
    if (self != nullptr && self != s->netcfg) {
        netsvr_site_drop(self);
    }
    if (s->netcfg != nullptr) {
        netsvr_site_drop(s->netcfg);
        s->netcfg = nullptr;
    }
    s->had_usr_section = 0;
    if (full) {
        for (hash_table** t : {&s->usr_by_id, &s->usr_by_name, &s->site_by_id, &s->site_by_name}) {
            if (*t != nullptr) {
                xq_hash_table_free(env, *t);
            }
            *t = nullptr;
        }
        s->inited = 0;
    }
}

void
netsvr_cfg_sys_destroy(xqenv* env)
{
    // The mutex is static: it outlives the model, so nothing to free.
    netsvr_cfg_sys_enter();
    netsvr_cfg_sys_destroy_low(env, 1);
    netsvr_cfg_sys_exit();
}

void
netsvr_cfg_sys_destroy_ex(xqenv* env)
{
    netsvr_cfg_sys_enter();
    netsvr_cfg_sys_destroy_low(env, 0);
    netsvr_cfg_sys_exit();
}

// The lookups ending in _low take no lock and expect this mutex to be held; the ones of the same
// name without the ending enter it themselves and must not be called while holding it.
void
netsvr_cfg_sys_enter(void)
{
    os_mutex2_enter(&nts_cfg_sys.mutex);
}

void
netsvr_cfg_sys_exit(void)
{
    os_mutex2_exit(&nts_cfg_sys.mutex);
}

struct nts_cfg_sys*
netsvr_cfg_sys_get(void)
{
    return &nts_cfg_sys;
}

uint32_t
netsvr_cfg_sys_inited(void)
{
    return nts_cfg_sys.inited;
}

int32_t
netsvr_cfg_sys_is_encrypted(void)
{
    return nts_cfg_sys.cipher_name[0] != '\0';
}

netsvr_item*
netsvr_cfg_get_self(void)
{
    return netsvr_self_load();
}

netsvr_item*
netsvr_cfg_get_netcfg(void)
{
    return nts_cfg_sys.netcfg;
}

// The null test matters: without it a model with neither record would compare null with null and
// answer yes.
int32_t
netsvr_cfg_self_is_netcfg(void)
{
    return nts_cfg_sys.netcfg != nullptr && netsvr_self_load() == nts_cfg_sys.netcfg;
}

uint16_t
netsvr_cfg_get_netcfg_site_id(void)
{
    return nts_cfg_sys.netcfg != nullptr ? nts_cfg_sys.netcfg->id : (uint16_t)NETSVR_ID_NONE;
}

void
netsvr_cfg_set_self_usr_id(int16_t usr_id, int16_t site_id)
{
    nts_cfg_sys.self_usr_id = usr_id;
    __atomic_store_n(&nts_cfg_sys.self_site_id, site_id, __ATOMIC_SEQ_CST);
}

void
netsvr_cfg_get_self_usr_id(int16_t* usr_id, int16_t* site_id)
{
    if (usr_id != nullptr) {
        *usr_id = nts_cfg_sys.self_usr_id;
    }
    if (site_id != nullptr) {
        *site_id = __atomic_load_n(&nts_cfg_sys.self_site_id, __ATOMIC_SEQ_CST);
    }
}

/* ---------------------------------------------------------------- lookups */

namespace {

// Holds the model's mutex until the function returns, whichever return is taken. It is not
// copyable, as a copy would leave the mutex twice.
struct ns_guard {
    ns_guard() { netsvr_cfg_sys_enter(); }
    ~ns_guard() { netsvr_cfg_sys_exit(); }
    ns_guard(const ns_guard&) = delete;
    ns_guard& operator=(const ns_guard&) = delete;
};

}  // namespace

// Walks only the bucket of the id. The pointer leads into the model: it stays good only as long as
// the record is not dropped. Before set-up or after full destruction the result is null.
netsvr_item*
netsvr_cfg_find_by_id_low(uint16_t site_id)
{
    const struct nts_cfg_sys* s = &nts_cfg_sys;
    if (!s->inited || s->site_by_id == nullptr) {
        return nullptr;
    }
    for (netsvr_item* n = (netsvr_item*)hash_get_nth_cell(s->site_by_id, cell_of_id(site_id))->node;
         n != nullptr; n = n->id_next) {
        if (n->id == site_id) {
            return n;
        }
    }
    return nullptr;
}

// The key is computed in upper case, so both comparison modes look in the same bucket. Names read
// from the file are held upper-cased, so in exact mode only the upper-case spelling finds them.
netsvr_item*
netsvr_cfg_find_by_name_low(const char* name)
{
    const struct nts_cfg_sys* s = &nts_cfg_sys;
    if (!s->inited || s->site_by_name == nullptr || name == nullptr) {
        return nullptr;
    }
    bool exact = ini_get_value2(nullptr, INI_PARA_GLOBAL_STR_CASE_SENSITIVE) == 1;
    uint32_t key = name_key_of(name);
    for (netsvr_item* n =
             (netsvr_item*)hash_get_nth_cell(s->site_by_name, cell_of_name(name))->node;
         n != nullptr; n = n->name_next) {
        // The cheap key test comes first; the text still has to be compared, because different
        // names can have equal keys.
        if (n->name_key == key &&
            (exact ? strcmp(n->name, name) == 0 : xq_stricmp(n->name, name) == 0)) {
            return n;
        }
    }
    return nullptr;
}

uint16_t
netsvr_cfg_find_id_by_name_low(const char* name)
{
    const netsvr_item* n = netsvr_cfg_find_by_name_low(name);
    return n != nullptr ? n->id : (uint16_t)NETSVR_ID_NONE;
}

netusr_item*
netusr_cfg_find_by_id_low(uint16_t usr_id)
{
    const struct nts_cfg_sys* s = &nts_cfg_sys;
    if (!s->inited || s->usr_by_id == nullptr) {
        return nullptr;
    }
    for (netusr_item* u = (netusr_item*)hash_get_nth_cell(s->usr_by_id, cell_of_id(usr_id))->node;
         u != nullptr; u = u->id_next) {
        if (u->id == usr_id) {
            return u;
        }
    }
    return nullptr;
}

netusr_item*
netsvr_cfg_find_usr_by_id_low(uint16_t usr_id)
{
    return netusr_cfg_find_by_id_low(usr_id);
}

netusr_item*
netsvr_cfg_find_usr_by_name_low(const char* name)
{
    const struct nts_cfg_sys* s = &nts_cfg_sys;
    if (!s->inited || s->usr_by_name == nullptr || name == nullptr) {
        return nullptr;
    }
    bool exact = ini_get_value2(nullptr, INI_PARA_GLOBAL_STR_CASE_SENSITIVE) == 1;
    uint32_t key = name_key_of(name);
    for (netusr_item* u = (netusr_item*)hash_get_nth_cell(s->usr_by_name, cell_of_name(name))->node;
         u != nullptr; u = u->name_next) {
        if (u->name_key == key &&
            (exact ? strcmp(u->name, name) == 0 : xq_stricmp(u->name, name) == 0)) {
            return u;
        }
    }
    return nullptr;
}

uint16_t
netusr_cfg_find_id_by_name_low(const char* name, int16_t* site_id)
{
    const netusr_item* u = netsvr_cfg_find_usr_by_name_low(name);
    if (site_id != nullptr) {
        *site_id = u != nullptr ? (int16_t)u->site_id : (int16_t)-1;
    }
    return u != nullptr ? u->id : (uint16_t)NETSVR_ID_NONE;
}

netsvr_item*
netsvr_cfg_find_by_id(uint16_t site_id)
{
    ns_guard g;
    return netsvr_cfg_find_by_id_low(site_id);
}

netsvr_item*
netsvr_cfg_find_by_name(const char* name)
{
    ns_guard g;
    return netsvr_cfg_find_by_name_low(name);
}

uint16_t
netsvr_cfg_find_id_by_name(const char* name)
{
    ns_guard g;
    return netsvr_cfg_find_id_by_name_low(name);
}

netusr_item*
netusr_cfg_find_by_id(uint16_t usr_id)
{
    ns_guard g;
    return netusr_cfg_find_by_id_low(usr_id);
}

netusr_item*
netsvr_cfg_find_usr_by_id(uint16_t usr_id)
{
    ns_guard g;
    return netusr_cfg_find_by_id_low(usr_id);
}

netusr_item*
netsvr_cfg_find_usr_by_name(const char* name)
{
    ns_guard g;
    return netsvr_cfg_find_usr_by_name_low(name);
}

uint16_t
netusr_cfg_find_id_by_name(const char* name, int16_t* site_id)
{
    ns_guard g;
    return netusr_cfg_find_id_by_name_low(name, site_id);
}

int32_t
netsvr_cfg_find_usr_id_by_name(const char* name, int16_t* usr_id, int16_t* site_id)
{
    ns_guard g;
    *usr_id = -1;
    *site_id = -1;
    if (!nts_cfg_sys.inited) {
        return NETSVR_ERR_NOT_INITED;
    }
    const netusr_item* u = netsvr_cfg_find_usr_by_name_low(name);
    if (u == nullptr) {
        return NETSVR_ERR_NO_USR;
    }
    *usr_id = (int16_t)u->id;
    *site_id = (int16_t)u->site_id;
    return 0;
}

// Copies the name under the mutex, so the caller's text does not depend on the record any more.
// buf needs NETSVR_NAME_SIZE bytes, as the whole field is copied; an unknown id makes it an empty
// text.
int32_t
netusr_find_name_by_id(uint16_t usr_id, char* buf)
{
    ns_guard g;
    const netusr_item* u = netusr_cfg_find_by_id_low(usr_id);
    if (u == nullptr) {
        buf[0] = '\0';
        return NETSVR_ERR_NO_USR;
    }
    memcpy(buf, u->name, NETSVR_NAME_SIZE);
    return 0;
}

// Searches one site's list, so a user of another site or on the model's own list is not found. A
// null site is accepted, which lets netsvr_cfg_get_name_by_id pass on a failed site lookup
// untested.
netusr_item*
netsvr_cfg_find_usr_by_id_low_ex(netsvr_item* site, uint16_t usr_id)
{
    if (site == nullptr) {
        return nullptr;
    }
    for (netusr_item* u = site->usr_first; u != nullptr; u = u->next) {
        if (u->id == usr_id) {
            return u;
        }
    }
    return nullptr;
}

// The result points into the user record and is used after the mutex is released, so it is good
// only while the user exists; netusr_find_name_by_id copies instead.
const char*
netsvr_cfg_get_name_by_id(uint16_t site_id, uint16_t usr_id)
{
    ns_guard g;
    const netusr_item* u =
        netsvr_cfg_find_usr_by_id_low_ex(netsvr_cfg_find_by_id_low(site_id), usr_id);
    return u != nullptr ? u->name : nullptr;
}

// Checks a pair of ids: the site must exist and the user belong to it. User -1 asks about the site
// alone, site -1 always fails.
int32_t
netsvr_cfg_check_addr(int16_t site_id, int16_t usr_id)
{
    if (site_id == -1) {
        return NETSVR_ERR_NO_SITE;
    }
    ns_guard g;
    const netsvr_item* site = netsvr_cfg_find_by_id_low((uint16_t)site_id);
    if (site == nullptr) {
        return NETSVR_ERR_NO_SITE;
    }
    if (usr_id == -1) {
        return 0;
    }
    const netusr_item* u = netusr_cfg_find_by_id_low((uint16_t)usr_id);
    if (u == nullptr || u->site_id != (uint16_t)site_id) {
        return NETSVR_ERR_NO_USR;
    }
    return 0;
}

void
netsvr_cfg_get_site_info(uint16_t site_id, uint32_t* count, char (*hosts)[NETSVR_HOST_SIZE],
                         uint16_t* ports)
{
    ns_guard g;
    const netsvr_item* site = netsvr_cfg_find_by_id_low(site_id);
    *count = 0;
    if (site == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < site->n_addr && i < NETSVR_MAX_ADDR; i++) {
        memcpy(hosts[i], site->hosts[i], NETSVR_HOST_SIZE);
        ports[i] = site->ports[i];
    }
    *count = site->n_addr;
}

// ids needs room for all listed sites. The chosen own site and the NETCFG record are not on this
// list and so not in the result.
void
netsvr_cfg_get_site_id_arr(uint32_t* count, uint16_t* ids)
{
    ns_guard g;
    uint32_t k = 0;
    for (const netsvr_item* s = nts_cfg_sys.site_first; s != nullptr; s = s->next) {
        ids[k++] = s->id;
    }
    *count = k;
}

void
netsvr_cfg_get_self_svr_uid_arr(uint32_t* count, uint16_t* ids)
{
    ns_guard g;
    uint32_t k = 0;
    const netsvr_item* self = netsvr_self_load();
    for (const netusr_item* u = self != nullptr ? self->usr_first : nullptr; u != nullptr;
         u = u->next) {
        ids[k++] = u->id;
    }
    *count = k;
}

void
netsvr_cfg_get_uid_arr_by_site_id(uint16_t site_id, uint32_t* count, uint16_t* ids)
{
    ns_guard g;
    uint32_t k = 0;
    const netsvr_item* site = netsvr_cfg_find_by_id_low(site_id);
    for (const netusr_item* u = site != nullptr ? site->usr_first : nullptr; u != nullptr;
         u = u->next) {
        ids[k++] = u->id;
    }
    *count = k;
}

// port_count and ports report reg_ports, not the ports of the addresses. hosts may be null; the
// number of hosts copied is not returned. Without an own site the id is -1 and the count 0.
void
netsvr_cfg_get_self_info_ex(int16_t* site_id, char (*hosts)[NETSVR_HOST_SIZE], uint32_t* port_count,
                            uint16_t* ports)
{
    ns_guard g;
    const netsvr_item* self = netsvr_self_load();
    if (self == nullptr) {
        *site_id = -1;
        *port_count = 0;
        return;
    }
    *site_id = (int16_t)self->id;
    if (hosts != nullptr) {
        for (uint32_t i = 0; i < self->n_addr && i < NETSVR_MAX_ADDR; i++) {
            memcpy(hosts[i], self->hosts[i], NETSVR_HOST_SIZE);
        }
    }
    uint32_t n = self->n_reg_port <= NETSVR_MAX_REG_PORT ? self->n_reg_port : NETSVR_MAX_REG_PORT;
    memcpy(ports, self->reg_ports, n * sizeof ports[0]);
    *port_count = n;
}

void
netsvr_cfg_get_self_info(int16_t* site_id, uint32_t* port_count, uint16_t* ports)
{
    netsvr_cfg_get_self_info_ex(site_id, nullptr, port_count, ports);
}

// Adds to arrays the caller has begun: *count must be set on entry and grows by one for each name
// found. With *count 2, the first hit goes to index 2 and leaves 3. Unknown and null names are
// passed over, so fewer entries than names can be added.
int32_t
netsvr_cfg_get_all_udb_usr(const netsvr_name_list* list, uint32_t* count, uint16_t* ids,
                           uint32_t* values)
{
    ns_guard g;
    for (const netsvr_name_node* n = list != nullptr ? list->first : nullptr; n != nullptr;
         n = n->next) {
        const netusr_item* u =
            n->name != nullptr ? netsvr_cfg_find_usr_by_name_low(n->name) : nullptr;
        if (u == nullptr) {
            continue;
        }
        ids[*count] = u->id;
        values[*count] = (uint32_t)n->value;
        (*count)++;
    }
    return 0;
}

uint16_t
netsvsr_cfg_get_one_local_usr(uint16_t site_id, uint16_t usr_id)
{
    ns_guard g;
    const netsvr_item* site = netsvr_cfg_find_by_id_low(site_id);
    for (const netusr_item* u = site != nullptr ? site->usr_first : nullptr; u != nullptr;
         u = u->next) {
        if (u->id != usr_id) {
            return u->id;
        }
    }
    return NETSVR_ID_NONE;
}

// Each output is published with a sequentially consistent store, the site id before
// the user id: a thread watching the two with atomic loads sees a user id only
// after its site id, and the race detector sees the order (a bare fence it cannot).
void
netsvsr_cfg_get_one_far_usr(int16_t* usr_id, int16_t* site_id)
{
    // Both are reset first, so that an early reader or a search without result sees -1.
    __atomic_store_n(site_id, (int16_t)-1, __ATOMIC_SEQ_CST);
    __atomic_store_n(usr_id, (int16_t)-1, __ATOMIC_SEQ_CST);
    ns_guard g;
    const netsvr_item* self = netsvr_self_load();
    int16_t self_site = __atomic_load_n(&nts_cfg_sys.self_site_id, __ATOMIC_SEQ_CST);
    for (const netsvr_item* s = nts_cfg_sys.site_first; s != nullptr; s = s->next) {
        // The own site is tested by pointer and by the id set with netsvr_cfg_set_self_usr_id,
        // since either may be the only one known. A site without users has nobody to offer.
        if (s == self || (int16_t)s->id == self_site || s->usr_first == nullptr) {
            continue;
        }
        __atomic_store_n(site_id, (int16_t)s->id, __ATOMIC_SEQ_CST);
        __atomic_store_n(usr_id, (int16_t)s->usr_first->id, __ATOMIC_SEQ_CST);
        return;
    }
}

// Finds a user by host; the port plays no part and case is ignored. Of the first listed site with
// that host it returns the first user other than the own one.
int32_t
netusr_id_get_by_addr(const char* host, int16_t* site_id, int16_t* usr_id)
{
    ns_guard g;
    *site_id = -1;
    *usr_id = -1;
    if (host == nullptr) {
        return NETSVR_ERR_NO_USR;
    }
    for (const netsvr_item* s = nts_cfg_sys.site_first; s != nullptr; s = s->next) {
        bool match = false;
        for (uint32_t i = 0; i < s->n_addr && i < NETSVR_MAX_ADDR && !match; i++) {
            match = xq_stricmp(s->hosts[i], host) == 0;
        }
        if (!match) {
            continue;
        }
        for (const netusr_item* u = s->usr_first; u != nullptr; u = u->next) {
            if ((int16_t)u->id != nts_cfg_sys.self_usr_id) {
                *site_id = (int16_t)s->id;
                *usr_id = (int16_t)u->id;
                return 0;
            }
        }
        // Only the first matching site is tried, so a later one with the same host is not reached.
        break;
    }
    return NETSVR_ERR_NO_USR;
}

// Succeeds only when every address of the own site belongs to this machine. Without an own site or
// a callback the answer is an error; here no loopback test steps in, as it does in
// netsvr_host_is_local.
int32_t
netsvr_cfg_chk_self_ip(void)
{
    const netsvr_item* self = netsvr_self_load();
    if (self == nullptr || global_cfg_hook.own_addr == nullptr) {
        return NETSVR_ERR_NOT_SELF_IP;
    }
    for (uint32_t i = 0; i < self->n_addr && i < NETSVR_MAX_ADDR; i++) {
        if (global_cfg_hook.own_addr(self->hosts[i]) == 0) {
            return NETSVR_ERR_NOT_SELF_IP;
        }
    }
    return 0;
}

}  // extern "C"
