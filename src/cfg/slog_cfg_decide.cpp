/* SQL-log decisions: items, threshold, the user filter and its table, the prefix
 * of lines without a session, and replacing and releasing the record. */
#include <stdio.h>
#include <string.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_slog.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/utl.h"

extern "C" {

// Answers what the SQL log writes and for whom, working from a slog_cfg record. slog_cfg_copy
// empties the old record, takes over the new one's modes and enters the names of their users texts
// in one hash table; slog_cfg_user_need_record then looks a user up there for a given mode. The
// table keeps its own copies of user and mode names, so it has to be rebuilt when the modes
// change. The item and threshold queries read global_slog_cfg and have fixed answers while it is
// null.
#define SLOG_USER_CELLS 10u

/* The cell of a user name: a case-folded FNV hash, so that names differing only in
 * the order of their characters do not share a chain as under an additive fold. */
static uint32_t
slog_user_cell(const hash_table* t, const char* name)
{
    // Letters a to z are hashed as upper case, so "scott" and "SCOTT" reach the same cell. The
    // lookup compares with xq_stricmp and would miss entries if the hash kept the case.
    uint32_t h = 2166136261u;
    for (const unsigned char* p = (const unsigned char*)name; *p != '\0'; p++) {
        h = (h ^ (uint32_t)(*p >= 'a' && *p <= 'z' ? *p - 32 : *p)) * 16777619u;
    }
    return hash_calc_hash(h, t);
}

/* Names of every filtering mode's users text. */
static uint32_t
slog_count_users(const slog_cfg* c)
{
    uint32_t n = 0;
    for (const slog_mode* m = c->mode_first; m != nullptr; m = m->next) {
        if (m->user_mode == 0) {
            continue;
        }
        for (const char* p = slog_mode_users(m); *p != '\0'; p++) {
            n += *p == ':';
        }
        // A text has one piece more than it has colons: "A:B:C" adds 3, an empty text adds 1.
        // Blank and overlong pieces count too, so the sum is an upper bound used for sizing the
        // table.
        n++;
    }
    return n;
}

typedef struct slog_user_entry {
    char user_name[257];
    char mode_name[SLOG_NAME_SIZE];
    struct slog_user_entry* next;
} slog_user_entry;

// A mask of 0 selects the items other than 0x1000, which needs its own bit: with items 0, item 2
// gives 1 and item 0x1000 gives 0. With items 6, item 4 gives 1 and item 8 gives 0.
int32_t
slog_need_write_item_inner(uint32_t item, uint64_t items)
{
    uint16_t it = (uint16_t)item;
    if (it == 0x1000) {
        return (items & 0x1000u) != 0;
    }
    return items == 0 || (items & it) != 0;
}

int32_t
slog_need_write_item(uint32_t item)
{
    return global_slog_cfg != nullptr ? slog_need_write_item_inner(item, global_slog_cfg->items)
                                      : slog_need_write_item_inner(item, 0);
}

int64_t
slog_get_min_exec_time(void)
{
    const slog_cfg* c = global_slog_cfg;
    // The sentinel is returned before the scaling below, which would turn it into an ordinary
    // number.
    if (c == nullptr || c->min_exec_time == SLOG_NO_THRESHOLD) {
        return SLOG_NO_THRESHOLD;
    }
    return c->exectime_prec_flag == 2 ? c->min_exec_time : c->min_exec_time * 1000;
}

void
slog_build_nsess_log_infos(xqenv* env, slog_cfg* c)
{
    int32_t node = ini_get_value2(env, INI_PARA_MPP_INI) != 0
                       ? (int32_t)mpp_cfg_get_self_seqno()
                       : ini_get_value2(env, INI_PARA_KLT_SEQNO);
    uint64_t items = c->items;
    c->sess_info[0] = '\0';
    // Items 1 stops here and leaves sess_info empty, without brackets. Items 6 on node 3 gives
    // "(EP[3] sess:NULL)". Items 0x40 passes this test but matches no field below.
    if (!(items == 0 || (items & 0x18FEu) != 0)) {
        return;
    }
    std::string t;
    if (slog_need_write_item_inner(2, items)) {
        char ep[32];
        snprintf(ep, sizeof ep, " EP[%d]", node);
        t += ep;
    }
    if (slog_need_write_item_inner(4, items)) {
        t += " sess:NULL";
    }
    if (slog_need_write_item_inner(0x800, items)) {
        t += " thrd:NULL";
    }
    if (slog_need_write_item_inner(8, items)) {
        t += " user:NULL";
    }
    if (slog_need_write_item_inner(16, items)) {
        t += " trxid:NULL";
    }
    if (slog_need_write_item_inner(32, items)) {
        t += " stmt:NULL";
    }
    if (slog_need_write_item_inner(0x1000, items)) {
        t += " client_info:NULL";
    }
    // Items that select none of these fields give an empty pair of brackets.
    std::string out = t.empty() ? "()" : "(" + t.substr(1) + ")";
    xq_strncpy(c->sess_info, out.c_str(), sizeof c->sess_info - 1);
}

void
slog_cfg_add_user(xqenv* env, slog_cfg* c)
{
    for (const slog_mode* m = c->mode_first; m != nullptr; m = m->next) {
        if (m->user_mode == 0) {
            continue;
        }
        // Every listed name filters, not only the first ten.
        std::string users = slog_mode_users(m);
        size_t start = 0;
        for (;;) {
            size_t colon = users.find(':', start);
            std::string piece =
                users.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            size_t a = piece.find_first_not_of(" \t");
            // The length is taken before trimming, so surrounding blanks count towards it. Blank
            // pieces, as in "A::B", and overlong ones are passed over without an error.
            if (a != std::string::npos && piece.size() <= SLOG_NAME_SIZE - 1) {
                std::string name = piece.substr(a, piece.find_last_not_of(" \t") - a + 1);
                // The table is made at the first usable name, so a null table means that no name
                // is listed. Its size counts the names of all modes because they share it.
                if (c->user_table == nullptr) {
                    // Every listed name is entered: the table grows with them beyond
                    // its ten cells, so a long list keeps short chains.
                    uint32_t n = slog_count_users(c);
                    uint32_t cells = n > SLOG_USER_CELLS ? xq_hash_find_prime(n) : SLOG_USER_CELLS;
                    c->user_table = xq_hash_create(env, cells, "cfg_dll/slog_cfg", 1333);
                    if (c->user_table == nullptr) {
                        return;
                    }
                }
                slog_user_entry* e = (slog_user_entry*)mem_malloc_ex(env, sizeof(slog_user_entry),
                                                                     "cfg_dll/slog_cfg", 1340);
                if (e == nullptr) {
                    return;
                }
                memset(e, 0, sizeof *e);
                memcpy(e->user_name, name.c_str(), name.size() + 1);
                memcpy(e->mode_name, m->name, SLOG_NAME_SIZE);
                hash_cell* cell =
                    hash_get_nth_cell(c->user_table, slog_user_cell(c->user_table, e->user_name));
                // New entries go to the head of the chain. One user listed under two modes has two
                // entries, told apart by mode_name.
                e->next = (slog_user_entry*)cell->node;
                cell->node = e;
            }
            if (colon == std::string::npos) {
                break;
            }
            start = colon + 1;
        }
    }
}

// Mode 0 records everyone, 1 only the listed users, 2 everyone but them, and other values nobody.
// A null user counts as not listed, so mode 1 gives 0 and mode 2 gives 1.
int32_t
slog_cfg_user_need_record(const slog_cfg* c, const slog_mode* m, const char* user)
{
    if (m->user_mode == 0) {
        return 1;
    }
    bool listed = false;
    if (c->user_table != nullptr && user != nullptr) {
        const hash_cell* cell =
            hash_get_nth_cell(c->user_table, slog_user_cell(c->user_table, user));
        for (const slog_user_entry* e = (const slog_user_entry*)cell->node; e != nullptr && !listed;
             e = e->next) {
            listed = xq_stricmp(e->user_name, user) == 0 && xq_stricmp(e->mode_name, m->name) == 0;
        }
    }
    if (m->user_mode == 1) {
        return listed ? 1 : 0;
    }
    if (m->user_mode == 2) {
        return listed ? 0 : 1;
    }
    return 0;
}

void
slog_cfg_del_user_tbl(xqenv* env, slog_cfg* c)
{
    hash_table* t = c->user_table;
    if (t == nullptr) {
        return;
    }
    // The entries go before the table, because the chain heads are stored in its cells.
    for (uint32_t i = 0; i < t->n_cells; i++) {
        slog_user_entry* e = (slog_user_entry*)hash_get_nth_cell(t, i)->node;
        while (e != nullptr) {
            slog_user_entry* next = e->next;
            mem_free(env, e);
            e = next;
        }
    }
    xq_hash_table_free(env, t);
    c->user_table = nullptr;
}

// Empties the record but does not free the record itself. Pointers and count end at null and zero,
// so a second call finds nothing to release.
void
slog_cfg_free(xqenv* env, slog_cfg* c)
{
    while (c->mode_first != nullptr) {
        slog_mode* m = c->mode_first;
        c->mode_first = m->next;
        c->mode_count--;
        slog_cfg_mode_clear(env, m);
        mem_free(env, m);
    }
    c->mode_last = nullptr;
    slog_cfg_del_user_tbl(env, c);
}

void
slog_cfg_close(xqenv* env, slog_cfg* c)
{
    slog_cfg_free(env, c);
    os_interlock_inc(&c->version);
}

void
slog_cfg_copy(xqenv* env, slog_cfg* c, slog_cfg* fresh)
{
    slog_cfg_free(env, c);
    // The copy below overwrites the whole record, so the current version is first carried into
    // fresh.
    fresh->version = c->version;
    // This copies pointers, not modes: c owns the mode list from here on, and the caller must not
    // release it through fresh as well.
    memcpy(c, fresh, sizeof *c);
    slog_cfg_add_user(env, c);
}

}  // extern "C"
