/* Network service in cluster messages: the model form (NETCFG, the own site, the
 * site list, each with its users), its lengths, packing, and the merging unpacker
 * that removes vanished sites and users. A received form is parsed whole against
 * its length before the model is touched. */
#include <string.h>

#include <vector>

#include "cfg_fam_priv.h"
#include "netsvr_cfg_priv.h"
#include "xq/cpu.h"
#include "xq/utl.h"

extern "C" {

#define NETSVR_MSG_HOST_MAX 64u
#define NETSVR_MSG_TEXT_MAX 128u
#define NETSVR_MSG_PATH_MAX 256u
#define NETSVR_MSG_MAX_RECORDS 1026u

namespace {

struct ns_guard {
    ns_guard() { netsvr_cfg_sys_enter(); }
    ~ns_guard() { netsvr_cfg_sys_exit(); }
    ns_guard(const ns_guard&) = delete;
    ns_guard& operator=(const ns_guard&) = delete;
};

}  // namespace

static uint32_t
tlen(const char* s, uint32_t max)
{
    return (uint32_t)strnlen(s, max);
}

uint32_t
netusr_cfg_len_calc(const netusr_item* u)
{
    return 11 + tlen(u->subname, NETSVR_MSG_TEXT_MAX) + tlen(u->name, NETSVR_MSG_TEXT_MAX) +
           tlen(u->host, NETSVR_MSG_HOST_MAX);
}

uint32_t
netsvr_cfg_len_calc(const netsvr_item* s)
{
    uint32_t len = 16 + tlen(s->subname, NETSVR_MSG_TEXT_MAX) + tlen(s->name, NETSVR_MSG_TEXT_MAX);
    for (uint32_t i = 0; i < s->n_addr && i < NETSVR_MAX_ADDR; i++) {
        len += 4 + tlen(s->hosts[i], NETSVR_MSG_HOST_MAX);
    }
    len += 2 * (s->n_reg_port <= NETSVR_MAX_REG_PORT ? s->n_reg_port : NETSVR_MAX_REG_PORT);
    for (const netusr_item* u = s->usr_first; u != nullptr; u = u->next) {
        len += netusr_cfg_len_calc(u);
    }
    return len;
}

/* The records of the form in their order. */
static std::vector<const netsvr_item*>
netsvr_form_records(void)
{
    std::vector<const netsvr_item*> v;
    const struct nts_cfg_sys* s = &nts_cfg_sys;
    const netsvr_item* self = netsvr_self_load();
    if (s->netcfg != nullptr) {
        v.push_back(s->netcfg);
    }
    if (self != nullptr && self != s->netcfg) {
        v.push_back(self);
    }
    for (const netsvr_item* site = s->site_first; site != nullptr; site = site->next) {
        v.push_back(site);
    }
    return v;
}

uint32_t
netsvr_cfg_sys_len_calc_low(void)
{
    uint32_t len = 8 + tlen(nts_cfg_sys.path, NETSVR_MSG_PATH_MAX);
    for (const netsvr_item* site : netsvr_form_records()) {
        len += netsvr_cfg_len_calc(site);
    }
    return len;
}

uint32_t
netsvr_cfg_sys_len_calc(void)
{
    ns_guard g;
    return netsvr_cfg_sys_len_calc_low();
}

static uint32_t
put_text16(uint8_t* p, const char* s, uint32_t max)
{
    uint32_t n = tlen(s, max);
    cpu_write_2bytes(p, n);
    memcpy(p + 2, s, n);
    return 2 + n;
}

uint32_t
netusr_cfg_pack(uint8_t* buf, const netusr_item* u)
{
    uint32_t o = 0;
    cpu_write_2bytes(buf, u->id);
    o += 2;
    o += put_text16(buf + o, u->subname, NETSVR_MSG_TEXT_MAX);
    o += put_text16(buf + o, u->name, NETSVR_MSG_TEXT_MAX);
    cpu_write_2bytes(buf + o, u->site_id);
    o += 2;
    uint32_t h = tlen(u->host, NETSVR_MSG_HOST_MAX);
    cpu_write_1byte(buf + o, h);
    memcpy(buf + o + 1, u->host, h);
    o += 1 + h;
    cpu_write_2bytes(buf + o, u->port);
    return o + 2;
}

uint32_t
netsvr_cfg_pack(uint8_t* buf, const netsvr_item* s)
{
    uint32_t o = 0;
    cpu_write_2bytes(buf, s->id);
    o += 2;
    o += put_text16(buf + o, s->subname, NETSVR_MSG_TEXT_MAX);
    o += put_text16(buf + o, s->name, NETSVR_MSG_TEXT_MAX);
    uint32_t n_addr = s->n_addr <= NETSVR_MAX_ADDR ? s->n_addr : NETSVR_MAX_ADDR;
    cpu_write_4bytes(buf + o, n_addr);
    o += 4;
    for (uint32_t i = 0; i < n_addr; i++) {
        o += put_text16(buf + o, s->hosts[i], NETSVR_MSG_HOST_MAX);
        cpu_write_2bytes(buf + o, s->ports[i]);
        o += 2;
    }
    uint32_t n_reg = s->n_reg_port <= NETSVR_MAX_REG_PORT ? s->n_reg_port : NETSVR_MAX_REG_PORT;
    cpu_write_4bytes(buf + o, n_reg);
    o += 4;
    for (uint32_t i = 0; i < n_reg; i++, o += 2) {
        cpu_write_2bytes(buf + o, s->reg_ports[i]);
    }
    cpu_write_2bytes(buf + o, s->n_usr);
    o += 2;
    for (const netusr_item* u = s->usr_first; u != nullptr; u = u->next) {
        o += netusr_cfg_pack(buf + o, u);
    }
    return o;
}

int32_t
netsvr_cfg_sys_pack(uint8_t* buf, uint32_t* off)
{
    std::vector<const netsvr_item*> recs = netsvr_form_records();
    uint32_t o = *off;
    cpu_write_4bytes(buf + o, (uint32_t)recs.size());
    uint32_t p = tlen(nts_cfg_sys.path, NETSVR_MSG_PATH_MAX);
    cpu_write_4bytes(buf + o + 4, p);
    memcpy(buf + o + 8, nts_cfg_sys.path, p);
    o += 8 + p;
    for (const netsvr_item* site : recs) {
        o += netsvr_cfg_pack(buf + o, site);
    }
    *off = o;
    return 0;
}

/* ---------------------------------------------------------------- parsing */

namespace {

struct rd {
    const uint8_t* p;
    uint32_t len;
    uint32_t off;
    bool ok;

    bool need(uint32_t n)
    {
        if (!ok || len - off < n) {
            ok = false;
        }
        return ok;
    }
    uint32_t u8() { return need(1) ? p[off++] : 0; }
    uint32_t u16()
    {
        if (!need(2)) {
            return 0;
        }
        uint32_t v = cpu_read_2bytes(p + off);
        off += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!need(4)) {
            return 0;
        }
        uint32_t v = cpu_read_4bytes(p + off);
        off += 4;
        return v;
    }
    /* n bytes of text into out (max + 1 bytes): refused beyond max. */
    void text(uint32_t n, char* out, uint32_t max)
    {
        if (n > max) {
            ok = false;
        }
        if (!need(n)) {
            out[0] = '\0';
            return;
        }
        memcpy(out, p + off, n);
        out[n] = '\0';
        off += n;
    }
};

struct usr_rec {
    uint16_t id, site_id, port;
    char subname[NETSVR_NAME_SIZE];
    char name[NETSVR_NAME_SIZE];
    char host[NETSVR_HOST_SIZE];
};

struct site_rec {
    uint16_t id;
    char subname[NETSVR_NAME_SIZE];
    char name[NETSVR_NAME_SIZE];
    uint32_t n_addr;
    char hosts[NETSVR_MAX_ADDR][NETSVR_HOST_SIZE];
    uint16_t ports[NETSVR_MAX_ADDR];
    uint32_t n_reg;
    uint16_t reg[NETSVR_MAX_REG_PORT];
    std::vector<usr_rec> users;
};

static bool
parse_usr(rd& r, usr_rec& u)
{
    u.id = (uint16_t)r.u16();
    r.text(r.u16(), u.subname, NETSVR_MSG_TEXT_MAX);
    r.text(r.u16(), u.name, NETSVR_MSG_TEXT_MAX);
    u.site_id = (uint16_t)r.u16();
    r.text(r.u8(), u.host, NETSVR_MSG_HOST_MAX);
    u.port = (uint16_t)r.u16();
    return r.ok;
}

static bool
parse_site(rd& r, site_rec& s)
{
    s.id = (uint16_t)r.u16();
    r.text(r.u16(), s.subname, NETSVR_MSG_TEXT_MAX);
    r.text(r.u16(), s.name, NETSVR_MSG_TEXT_MAX);
    s.n_addr = r.u32();
    if (!r.ok || s.n_addr > NETSVR_MAX_ADDR) {
        return false;
    }
    for (uint32_t i = 0; i < s.n_addr; i++) {
        r.text(r.u16(), s.hosts[i], NETSVR_MSG_HOST_MAX);
        s.ports[i] = (uint16_t)r.u16();
    }
    s.n_reg = r.u32();
    if (!r.ok || s.n_reg > NETSVR_MAX_REG_PORT) {
        return false;
    }
    for (uint32_t i = 0; i < s.n_reg; i++) {
        s.reg[i] = (uint16_t)r.u16();
    }
    uint32_t n_usr = r.u16();
    if (!r.ok || n_usr > NETSVR_MAX_USR_PER_SITE) {
        return false;
    }
    s.users.resize(n_usr);
    for (uint32_t i = 0; i < n_usr; i++) {
        if (!parse_usr(r, s.users[i])) {
            return false;
        }
    }
    return r.ok;
}

static bool
same_name(const char* a, const char* b)
{
    return netsvr_name_eq(a, b) != 0;
}

/* The record a received site lands on: the NETCFG for a NETCFG record, else the
 * site (own site included) with that id that is not the NETCFG, which may share it. */
static netsvr_item*
find_target(const site_rec& in)
{
    struct nts_cfg_sys* s = &nts_cfg_sys;
    if (xq_stricmp(in.subname, "NETCFG") == 0) {
        return s->netcfg;
    }
    if (s->site_by_id == nullptr) {
        return nullptr;
    }
    for (netsvr_item* n =
             (netsvr_item*)hash_get_nth_cell(s->site_by_id, hash_ulint(in.id, NETSVR_HASH_CELLS))
                 ->node;
         n != nullptr; n = n->id_next) {
        if (n->id == in.id && n != s->netcfg) {
            return n;
        }
    }
    return nullptr;
}

static int32_t
merge_usr(netsvr_item* site, const usr_rec& in, int32_t* changed)
{
    netusr_item* u = netsvr_cfg_find_usr_by_id_low_ex(site, in.id);
    bool fresh = u == nullptr;
    if (fresh) {
        u = netusr_item_new("");
        if (u == nullptr) {
            return CFG_FAM_ERR_OOM;
        }
        u->id = in.id;
        u->site = site;
        netsvr_usr_list_append(site, u);
        *changed = 1;
    }
    memcpy(u->subname, in.subname, sizeof u->subname);
    u->site_id = in.site_id;
    memcpy(u->host, in.host, sizeof u->host);
    u->port = in.port;
    if (fresh) {
        memcpy(u->name, in.name, sizeof u->name);
        netsvr_hash_usr_id_add(u);
        netsvr_hash_usr_name_add(u);
    } else if (!same_name(u->name, in.name)) {
        netsvr_hash_usr_name_del(u);
        memcpy(u->name, in.name, sizeof u->name);
        netsvr_hash_usr_name_add(u);
        *changed = 1;
    }
    return 0;
}

static int32_t
merge_site(xqenv* env, const site_rec& in, int32_t* changed)
{
    struct nts_cfg_sys* s = &nts_cfg_sys;
    netsvr_item* site = find_target(in);
    bool fresh = site == nullptr;
    if (fresh) {
        site = netsvr_item_new("");
        if (site == nullptr) {
            return CFG_FAM_ERR_OOM;
        }
        if (xq_stricmp(in.subname, "NETCFG") == 0) {
            s->netcfg = site;
        } else {
            netsvr_site_list_append(site);
        }
        *changed = 1;
    }
    if (site->id != in.id || !site->in_id_hash) {
        netsvr_hash_site_id_del(site);
        site->id = in.id;
        netsvr_hash_site_id_add(site);
    }
    if (!same_name(site->name, in.name) || !site->in_name_hash) {
        if (!fresh) {
            *changed = 1;
        }
        netsvr_hash_site_name_del(site);
        memcpy(site->name, in.name, sizeof site->name);
        netsvr_hash_site_name_add(site);
    }
    memcpy(site->subname, in.subname, sizeof site->subname);
    site->n_addr = in.n_addr;
    memset(site->hosts, 0, sizeof site->hosts);
    memcpy(site->hosts, in.hosts, in.n_addr * NETSVR_HOST_SIZE);
    memcpy(site->ports, in.ports, sizeof site->ports);
    site->n_reg_port = in.n_reg;
    memcpy(site->reg_ports, in.reg, in.n_reg * sizeof in.reg[0]);
    std::vector<uint16_t> ids;
    for (const usr_rec& u : in.users) {
        int32_t rc = merge_usr(site, u, changed);
        if (rc < 0) {
            return rc;
        }
        ids.push_back(u.id);
    }
    return netsvr_remove_usrs_if_necessary(env, site, (uint32_t)ids.size(), ids.data(), changed);
}

}  // namespace

static bool
netsvr_id_listed(uint32_t count, const uint16_t* ids, uint16_t id)
{
    for (uint32_t i = 0; i < count; i++) {
        if (ids[i] == id) {
            return true;
        }
    }
    return false;
}

int32_t
netsvr_remove_usrs_if_necessary(xqenv* env, netsvr_item* site, uint32_t count, const uint16_t* ids,
                                int32_t* changed)
{
    (void)env;
    netusr_item* u = site->usr_first;
    while (u != nullptr) {
        netusr_item* next = u->next;
        if (!netsvr_id_listed(count, ids, u->id)) {
            if (changed != nullptr) {
                *changed = 1;
            }
            netsvr_usr_list_unlink(site, u);
            netsvr_usr_drop(u);
        }
        u = next;
    }
    return 0;
}

int32_t
netsvr_remove_svrs_if_necessary(xqenv* env, uint32_t count, const uint16_t* ids, int32_t* changed)
{
    struct nts_cfg_sys* s = &nts_cfg_sys;
    netsvr_item* site = s->site_first;
    while (site != nullptr) {
        netsvr_item* next = site->next;
        if (!netsvr_id_listed(count, ids, site->id)) {
            int16_t self_site = __atomic_load_n(&s->self_site_id, __ATOMIC_SEQ_CST);
            if (self_site >= 992 && self_site <= 1023 &&
                global_netsvr_cfg_hook.site_removed != nullptr) {
                global_netsvr_cfg_hook.site_removed(env, site->id);
            }
            if (changed != nullptr) {
                *changed = 1;
            }
            netsvr_site_list_unlink(site);
            netsvr_site_drop(site);
        }
        site = next;
    }
    return 0;
}

uint32_t
netusr_cfg_unpack(xqenv* env, netsvr_item* site, const uint8_t* data, uint32_t len,
                  uint16_t* usr_id, int32_t* code, int32_t* changed)
{
    (void)env;
    rd r{data, len, 0, true};
    usr_rec u{};
    *code = 0;
    if (data == nullptr || site == nullptr || !parse_usr(r, u)) {
        *code = CFG_FAM_ERR_BAD_VALUE;
        return 0;
    }
    *usr_id = u.id;
    int32_t ch = 0;
    *code = merge_usr(site, u, &ch);
    if (changed != nullptr && ch) {
        *changed = 1;
    }
    return *code < 0 ? 0 : r.off;
}

uint32_t
netsvr_cfg_unpack(xqenv* env, const uint8_t* data, uint32_t len, uint16_t* site_id, int32_t* code,
                  int32_t* changed)
{
    rd r{data, len, 0, true};
    site_rec s{};
    *code = 0;
    if (data == nullptr || !parse_site(r, s)) {
        *code = CFG_FAM_ERR_BAD_VALUE;
        return 0;
    }
    *site_id = s.id;
    int32_t ch = 0;
    *code = merge_site(env, s, &ch);
    if (changed != nullptr && ch) {
        *changed = 1;
    }
    return *code < 0 ? 0 : r.off;
}

int32_t
netsvr_cfg_sys_unpack(xqenv* env, int32_t flag, const uint8_t* data, uint32_t len, int32_t* changed)
{
    (void)flag;
    if (changed != nullptr) {
        *changed = 0;
    }
    if (data == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    rd r{data, len, 0, true};
    uint32_t n = r.u32();
    uint32_t plen = r.u32();
    char path[NETSVR_PATH_SIZE];
    r.text(plen, path, NETSVR_MSG_PATH_MAX);
    if (!r.ok || n > NETSVR_MSG_MAX_RECORDS) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    std::vector<site_rec> recs(n);
    for (uint32_t i = 0; i < n; i++) {
        if (!parse_site(r, recs[i])) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    if (r.off != len) {
        return CFG_FAM_ERR_BAD_VALUE;
    }

    ns_guard g;
    struct nts_cfg_sys* s = &nts_cfg_sys;
    if (!s->inited) {
        return NETSVR_ERR_NOT_INITED;
    }
    memcpy(s->path, path, sizeof path);
    int32_t ch = 0;
    std::vector<uint16_t> ids;
    for (const site_rec& rec : recs) {
        int32_t rc = merge_site(env, rec, &ch);
        if (rc < 0) {
            return rc;
        }
        ids.push_back(rec.id);
    }
    netsvr_remove_svrs_if_necessary(env, (uint32_t)ids.size(), ids.data(), &ch);
    if (changed != nullptr) {
        *changed = ch;
    }
    if (changed != nullptr && ch && global_netsvr_cfg_hook.changed != nullptr) {
        global_netsvr_cfg_hook.changed(env);
    }
    return netsvr_cfg_set_self_cfg_for_netsvr_low(s->self_name);
}

}  // extern "C"
