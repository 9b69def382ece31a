/* Replication: the model of "xqrep.ini" (masters, slaves, table maps in two hash
 * tables, column records), its line decoders, lookups and changes. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "cfg_fam_priv.h"
#include "rep_cfg_priv.h"
#include "xq/cfg_fam.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/utl.h"

/* Takes item out of the chain at c that links through `link`. */
template <typename T>
static void
cell_unlink(hash_cell* c, T* item, T* T::*link)
{
    // pp points at the link that leads to the current item, first the cell's own and then a
    // member's, so the head needs no special case. The link is a parameter because a table map
    // sits in two chains at once. An item that is not found leaves the chain unchanged.
    T** pp = (T**)&c->node;
    while (*pp != nullptr) {
        if (*pp == item) {
            *pp = item->*link;
            return;
        }
        pp = &((*pp)->*link);
    }
}

extern "C" {

// The mutex is usable before set-up; every other field starts zero.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
struct rep_sys rep2_sys = {.mutex = {PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP, 0, -51}};
#pragma GCC diagnostic pop

#define REP_FILE_NAME "xqrep.ini"

/* ---------------------------------------------------------------- system */

int32_t
rep_sys_cfg_init(xqenv* env)
{
    struct rep_sys* s = &rep2_sys;
    // The mutex is carried over the memset, which would otherwise wipe its static initialiser. The
    // memset also drops the list and hash pointers without freeing anything, so a loaded model
    // needs rep_sys_unload_info and rep_sys_cfg_deinit first.
    os_mutex2 keep = s->mutex;
    memset(s, 0, sizeof *s);
    s->mutex = keep;
    os_mutex2_set_level(&s->mutex, -51);
    s->map_hash = xq_hash_create(env, REP_HASH_CELLS, "cfg_dll/rep_cfg", __LINE__);
    s->dst_hash = xq_hash_create(env, REP_HASH_CELLS, "cfg_dll/rep_cfg", __LINE__);
    // If just one table was created, the deinit call frees it; it skips null tables.
    if (s->map_hash == nullptr || s->dst_hash == nullptr) {
        rep_sys_cfg_deinit(env);
        return CFG_FAM_ERR_OOM;
    }
    return 0;
}

// Frees the two tables, not the records chained in them. rep_sys_unload_info has to run before
// this, because removing a table map reads both tables.
void
rep_sys_cfg_deinit(xqenv* env)
{
    struct rep_sys* s = &rep2_sys;
    if (s->map_hash != nullptr) {
        xq_hash_table_free(env, s->map_hash);
    }
    if (s->dst_hash != nullptr) {
        xq_hash_table_free(env, s->dst_hash);
    }
    s->map_hash = nullptr;
    s->dst_hash = nullptr;
}

struct rep_sys*
rep_sys_get(void)
{
    return &rep2_sys;
}

struct rep_sys*
rep_sys_get_sys(void)
{
    return &rep2_sys;
}

// The adders, removers and lookups in this code do not lock by themselves. A caller that needs a
// stable view, or uses a returned pointer, holds the lock from here to rep_sys_exit.
void
rep_sys_enter(void)
{
    os_mutex2_enter(&rep2_sys.mutex);
}

void
rep_sys_exit(void)
{
    os_mutex2_exit(&rep2_sys.mutex);
}

int32_t
rep_sys_is_open(void)
{
    return 1;
}

int32_t
rep_sys_validate(void)
{
    // The model counts as valid as soon as the instance name is set; masters and slaves are not
    // looked at.
    return rep2_sys.rps_inst_name[0] != '\0';
}

/* ---------------------------------------------------------------- records */

uint32_t
rep_tab_map_get_fold(const rep_tab_map* m)
{
    // Unsigned arithmetic, so an id of -1 wraps instead of overflowing. Different maps can share a
    // value: schema 2, rep 3, table 1000 gives 131072 + 12 + 1000 = 132084, and so does rep 2 with
    // table 1004. Lookups therefore compare the ids again.
    return (uint32_t)m->src_sch_id * 65536u + (uint32_t)m->rep_id * 4u + (uint32_t)m->src_tab_id;
}

// Needs a created table: map_hash is read without a null check here, so callers test it first or
// hold a map that is already linked.
static hash_cell*
map_cell(uint32_t fold)
{
    return hash_get_nth_cell(rep2_sys.map_hash, hash_ulint(fold, rep2_sys.map_hash->n_cells));
}

static hash_cell*
dst_cell(int32_t dst_tab_id)
{
    return hash_get_nth_cell(rep2_sys.dst_hash,
                             hash_ulint((uint32_t)dst_tab_id, rep2_sys.dst_hash->n_cells));
}

// Upper-cases the caller's buffer in place before copying, so text must be writable. A null leaves
// the present name alone.
void
rep_sys_set_rps_inst_name(char* text)
{
    if (text == nullptr) {
        return;
    }
    xq_strupr(text);
    xq_strncpy(rep2_sys.rps_inst_name, text, REP_NAME_SIZE - 1);
}

void
rep_master_destroy(rep_master** ref)
{
    os_free(*ref);
    *ref = nullptr;
}

// A master record holds no id of its own; it is read through the logical-log entry the record
// points to.
rep_master*
rep_sys_find_master_replication(int32_t id)
{
    for (rep_master* m = rep2_sys.master_first; m != nullptr; m = m->next) {
        if (m->llog != nullptr && m->llog->id == id) {
            return m;
        }
    }
    return nullptr;
}

rep_master*
rep_sys_get_master_by_id(int32_t id)
{
    (void)id;
    return nullptr;
}

int32_t
rep_sys_add_master_low(int32_t id)
{
    struct rep_sys* s = &rep2_sys;
    if (rep_sys_find_master_replication(id) != nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The id lives in the logical-log entry: without one it could not be written back.
    llog_cfg* llog = llog_sys_find_llog(id);
    if (llog == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    rep_master* m = (rep_master*)os_malloc(sizeof(rep_master));
    if (m == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    // The entry is borrowed: rep_master_destroy frees the master record alone. It has to outlive
    // the master, since id lookups go through it.
    m->llog = llog;
    m->next = nullptr;
    m->prev = s->master_last;
    if (s->master_last != nullptr) {
        s->master_last->next = m;
    } else {
        s->master_first = m;
    }
    s->master_last = m;
    s->master_count++;
    return 0;
}

// Saves only after a successful add. The line decoders call the _low form instead, so loading the
// file does not rewrite it.
int32_t
rep_sys_add_master(int32_t id, int32_t write_flag)
{
    int32_t rc = rep_sys_add_master_low(id);
    return rc == 0 && write_flag ? rep_sys_write_to_file() : rc;
}

// Unlinks and frees m, so the caller's pointer is dead afterwards. A null m returns 0 without
// writing the file, even with write_flag set.
int32_t
rep_sys_remove_master(rep_master* m, int32_t write_flag)
{
    if (m == nullptr) {
        return 0;
    }
    struct rep_sys* s = &rep2_sys;
    if (m->prev != nullptr) {
        m->prev->next = m->next;
    } else {
        s->master_first = m->next;
    }
    if (m->next != nullptr) {
        m->next->prev = m->prev;
    } else {
        s->master_last = m->prev;
    }
    s->master_count--;
    rep_master_destroy(&m);
    return write_flag ? rep_sys_write_to_file() : 0;
}

rep_slave*
rep_sys_get_slave_by_id(uint32_t rep_id)
{
    for (rep_slave* s = rep2_sys.slave_first; s != nullptr; s = s->next) {
        if (s->rep_id == rep_id) {
            return s;
        }
    }
    return nullptr;
}

rep_slave*
rep_sys_find_slave_replication(uint32_t rep_id)
{
    return rep_sys_get_slave_by_id(rep_id);
}

int32_t
rep_sys_add_slave_low(uint32_t rep_id, char* master_inst_name, int32_t add_tick)
{
    struct rep_sys* s = &rep2_sys;
    if (rep_sys_get_slave_by_id(rep_id) != nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    rep_slave* v = (rep_slave*)os_malloc(sizeof(rep_slave));
    if (v == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    memset(v, 0, sizeof *v);
    v->rep_id = rep_id;
    const char* name = master_inst_name != nullptr ? master_inst_name : "";
    // The sequence number is looked up with the name as given, before it is upper-cased. As name
    // points at the caller's buffer, the upper-casing below also shows in the copy taken from
    // name. The empty literal used for a null argument is never modified.
    v->master_seqno = (int16_t)mal_cfg_get_seqno_by_inst_name(name);
    if (master_inst_name != nullptr) {
        xq_strupr(master_inst_name);
    }
    xq_strncpy(v->master_inst_name, name, REP_NAME_SIZE - 1);
    v->add_tick = add_tick;
    v->prev = s->slave_last;
    if (s->slave_last != nullptr) {
        s->slave_last->next = v;
    } else {
        s->slave_first = v;
    }
    s->slave_last = v;
    s->slave_count++;
    return 0;
}

// A slave added at run time is stamped with the current tick count; one read from the file keeps
// the tick stored in its line.
int32_t
rep_sys_add_slave(uint32_t rep_id, char* master_inst_name, int32_t write_flag)
{
    int32_t rc = rep_sys_add_slave_low(rep_id, master_inst_name, (int32_t)xq_get_tick_count());
    return rc == 0 && write_flag ? rep_sys_write_to_file() : rc;
}

// Frees the column records and then the map. The map must already be out of its slave's list and
// both hash chains, or was never linked; otherwise they would keep a dangling pointer.
void
rep_s_tab_map_destroy(rep_tab_map** ref)
{
    rep_tab_map* m = *ref;
    if (m == nullptr) {
        return;
    }
    while (m->col_first != nullptr) {
        rep_col_info* c = m->col_first;
        m->col_first = c->next;
        os_free(c);
    }
    os_free(m);
    *ref = nullptr;
}

// Builds a map that is not linked anywhere. The caller owns it until rep_sys_add_tab_map_low
// returns 0. Returns null when memory runs out.
rep_tab_map*
rep_s_tab_map_create(int32_t rep_id, int32_t src_sch_id, const char* src_sch_name,
                     int32_t src_tab_id, int32_t dst_sch_id, int32_t dst_tab_id,
                     int32_t readonly_mode)
{
    rep_tab_map* m = (rep_tab_map*)os_malloc(sizeof(rep_tab_map));
    if (m == nullptr) {
        return nullptr;
    }
    memset(m, 0, sizeof *m);
    m->rep_id = rep_id;
    m->src_sch_id = src_sch_id;
    m->src_tab_id = src_tab_id;
    m->dst_sch_id = dst_sch_id;
    m->dst_tab_id = dst_tab_id;
    m->readonly_mode = readonly_mode;
    // The text "-1" in the name position means no schema name, so src_sch_name stays empty.
    if (src_sch_name != nullptr && xq_stricmp(src_sch_name, "-1") != 0) {
        xq_strncpy(m->src_sch_name, src_sch_name, REP_NAME_SIZE - 1);
    }
    return m;
}

// These five ids together identify a map. readonly_mode is not among them, so two maps that differ
// in the mode alone count as duplicates.
static bool
same_ids(const rep_tab_map* m, int32_t rep_id, int32_t ss, int32_t st, int32_t ds, int32_t dt)
{
    return m->rep_id == rep_id && m->src_sch_id == ss && m->src_tab_id == st &&
           m->dst_sch_id == ds && m->dst_tab_id == dt;
}

rep_tab_map*
rep_sys_get_s_tab_map_by_id(int32_t rep_id, int32_t src_sch_id, int32_t src_tab_id,
                            int32_t dst_sch_id, int32_t dst_tab_id)
{
    if (rep2_sys.map_hash == nullptr) {
        return nullptr;
    }
    // Has to stay the same formula as rep_tab_map_get_fold; if one changes alone, maps are filed
    // in one cell and searched for in another.
    uint32_t fold = (uint32_t)src_sch_id * 65536u + (uint32_t)rep_id * 4u + (uint32_t)src_tab_id;
    for (rep_tab_map* m = (rep_tab_map*)map_cell(fold)->node; m != nullptr; m = m->map_link) {
        if (same_ids(m, rep_id, src_sch_id, src_tab_id, dst_sch_id, dst_tab_id)) {
            return m;
        }
    }
    return nullptr;
}

// Links the map into three structures: its slave's list, the chain by source ids and the chain by
// destination table. Each refusal comes before the first link is changed, so after an error the
// map is untouched and still the caller's to free.
int32_t
rep_sys_add_tab_map_low(rep_tab_map* m)
{
    if (rep2_sys.map_hash == nullptr || rep2_sys.dst_hash == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    // The slave must exist first, which is why slave lines have to be read before table map lines.
    rep_slave* v = rep_sys_get_slave_by_id((uint32_t)m->rep_id);
    if (v == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    for (const rep_tab_map* o = v->map_first; o != nullptr; o = o->next) {
        if (same_ids(o, m->rep_id, m->src_sch_id, m->src_tab_id, m->dst_sch_id, m->dst_tab_id)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    m->next = nullptr;
    m->prev = v->map_last;
    if (v->map_last != nullptr) {
        v->map_last->next = m;
    } else {
        v->map_first = m;
    }
    v->map_last = m;
    v->map_count++;
    // New maps go to the front of both chains; chain order carries no meaning, while the slave's
    // list keeps insertion order.
    hash_cell* c = map_cell(rep_tab_map_get_fold(m));
    m->map_link = (rep_tab_map*)c->node;
    c->node = m;
    hash_cell* d = dst_cell(m->dst_tab_id);
    m->dst_link = (rep_tab_map*)d->node;
    d->node = m;
    // Counts maps whose destination is every table of a schema. rep_sys_tab_is_readonly uses the
    // count to skip a search, so each add and remove must keep it exact.
    if (m->dst_tab_id == -1) {
        rep2_sys.n_all_tab_maps++;
    }
    return 0;
}

// Undoes rep_sys_add_tab_map_low and frees the map; v must be the slave that holds m. Both cells
// are computed again from the map's ids, so those ids must not change while the map is linked.
void
rep_sys_remove_tab_map_low(rep_tab_map* m, rep_slave* v)
{
    if (m->prev != nullptr) {
        m->prev->next = m->next;
    } else {
        v->map_first = m->next;
    }
    if (m->next != nullptr) {
        m->next->prev = m->prev;
    } else {
        v->map_last = m->prev;
    }
    v->map_count--;
    cell_unlink(map_cell(rep_tab_map_get_fold(m)), m, &rep_tab_map::map_link);
    cell_unlink(dst_cell(m->dst_tab_id), m, &rep_tab_map::dst_link);
    if (m->dst_tab_id == -1) {
        rep2_sys.n_all_tab_maps--;
    }
    rep_s_tab_map_destroy(&m);
}

int32_t
rep_sys_remove_tab_map(int32_t rep_id, int32_t src_sch_id, int32_t src_tab_id, int32_t dst_sch_id,
                       int32_t dst_tab_id, int32_t write_flag)
{
    rep_slave* v = rep_sys_get_slave_by_id((uint32_t)rep_id);
    rep_tab_map* m = v != nullptr ? rep_sys_get_s_tab_map_by_id(rep_id, src_sch_id, src_tab_id,
                                                                dst_sch_id, dst_tab_id)
                                  : nullptr;
    // A missing slave or map is not an error: the result is 0 and nothing is written.
    if (m == nullptr) {
        return 0;
    }
    rep_sys_remove_tab_map_low(m, v);
    return write_flag ? rep_sys_write_to_file() : 0;
}

void
rep_slave_destroy(rep_slave** ref)
{
    rep_slave* v = *ref;
    if (v == nullptr) {
        return;
    }
    while (v->map_first != nullptr) {
        // Goes through the full removal rather than rep_s_tab_map_destroy, so the maps also leave
        // the hash chains and the counter. Each pass takes the head away, which ends the loop.
        rep_sys_remove_tab_map_low(v->map_first, v);
    }
    os_free(v);
    *ref = nullptr;
}

// Takes the slave off the list and then destroys it together with its maps and their columns. A
// null v returns 0 without a write.
int32_t
rep_sys_remove_slave(rep_slave* v, int32_t write_flag)
{
    if (v == nullptr) {
        return 0;
    }
    struct rep_sys* s = &rep2_sys;
    if (v->prev != nullptr) {
        v->prev->next = v->next;
    } else {
        s->slave_first = v->next;
    }
    if (v->next != nullptr) {
        v->next->prev = v->prev;
    } else {
        s->slave_last = v->prev;
    }
    s->slave_count--;
    rep_slave_destroy(&v);
    return write_flag ? rep_sys_write_to_file() : 0;
}

// Column ids are unique within a map, checked by walking the list. The new record goes to the end,
// and the map frees it.
int32_t
rep_sys_add_col_info_low(rep_tab_map* m, uint32_t col_id, uint16_t sql_pl_type, uint16_t len,
                         uint16_t prec)
{
    for (const rep_col_info* c = m->col_first; c != nullptr; c = c->next) {
        if (c->col_id == col_id) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    rep_col_info* c = (rep_col_info*)os_malloc(sizeof(rep_col_info));
    if (c == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    c->col_id = col_id;
    c->sql_pl_type = sql_pl_type;
    c->len = len;
    c->prec = prec;
    c->next = nullptr;
    c->prev = m->col_last;
    if (m->col_last != nullptr) {
        m->col_last->next = c;
    } else {
        m->col_first = c;
    }
    m->col_last = c;
    m->col_count++;
    return 0;
}

// Empties the model in memory. The write flag is 0 on purpose: with 1, each removal would save the
// shrinking model over the file. The hash tables stay, so the model can be loaded again.
int32_t
rep_sys_unload_info(void)
{
    struct rep_sys* s = &rep2_sys;
    while (s->master_first != nullptr) {
        rep_sys_remove_master(s->master_first, 0);
    }
    while (s->slave_first != nullptr) {
        rep_sys_remove_slave(s->slave_first, 0);
    }
    return 0;
}

/* ---------------------------------------------------------------- lookups */

int32_t
rep_sys_is_rep_dst_tab(int32_t tab_id)
{
    // Compares exact ids by walking the slaves. A map for every table of a schema has the id -1
    // and so does not match an ordinary table here, unlike in rep_sys_tab_is_readonly.
    for (const rep_slave* v = rep2_sys.slave_first; v != nullptr; v = v->next) {
        for (const rep_tab_map* m = v->map_first; m != nullptr; m = m->next) {
            if (m->dst_tab_id == tab_id) {
                return 1;
            }
        }
    }
    return 0;
}

int32_t
rep_sys_tab_is_readonly(int32_t tab_id, int32_t sch_id)
{
    const struct rep_sys* s = &rep2_sys;
    // Table ids 0 to 998 are never reported read-only; 999 is the first one looked up. A
    // readonly_check of 0 turns the whole test off.
    if (s->readonly_check == 0 || (uint32_t)tab_id < 999u || s->dst_hash == nullptr) {
        return 0;
    }
    for (const rep_tab_map* m = (const rep_tab_map*)dst_cell(tab_id)->node; m != nullptr;
         m = m->dst_link) {
        // Different tables can share a cell, so the id is compared again. Several maps may target
        // one table, and a single read-only one is enough.
        if (m->dst_tab_id == tab_id && m->readonly_mode == 1) {
            return 1;
        }
    }
    // Most configurations map no whole schema: skip the second chain then.
    if (s->n_all_tab_maps == 0) {
        return 0;
    }
    // Maps for whole schemas are all filed under -1. With a read-only map for schema 5, table 2000
    // gives 1 in schema 5 and 0 in schema 6; a dst_sch_id of -1 covers both.
    for (const rep_tab_map* m = (const rep_tab_map*)dst_cell(-1)->node; m != nullptr;
         m = m->dst_link) {
        if (m->dst_tab_id == -1 && m->readonly_mode == 1 &&
            (m->dst_sch_id == sch_id || m->dst_sch_id == -1)) {
            return 1;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- reading */

int32_t
rep_rps_inst_name_decode_line(const char* line)
{
    char w[1][128];
    if (rep_cfg_split(line, 1, 1, w) < 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    rep_sys_set_rps_inst_name(w[0]);
    return 0;
}

// The id must already be known to the logical-log configuration, which therefore has to be loaded
// before this file.
int32_t
rep_master_info_decode_line(const char* line)
{
    char w[1][128];
    if (rep_cfg_split(line, 1, 1, w) < 0 || !ini_is_integer(w[0])) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return rep_sys_add_master_low(rep_cfg_atoi(w[0]));
}

int32_t
rep_slave_info_decode_line(const char* line)
{
    char w[3][128];
    if (rep_cfg_split(line, 3, 3, w) < 0 || !ini_is_integer(w[0])) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // w[1] is a local buffer, so the in-place upper-casing of the master name does no harm to the
    // line.
    return rep_sys_add_slave_low((uint32_t)rep_cfg_atoi(w[0]), w[1], rep_cfg_atoi(w[2]));
}

int32_t
rep_tab_map_decode_line(const char* line)
{
    char w[7][128];
    const char* name = nullptr;
    int32_t v[6];
    // A line comes in two forms: seven words with the schema name in third place, or six without
    // it. The longer form is tried first.
    if (rep_cfg_split(line, 7, 7, w) == 0) {
        name = w[2];
        // Skips word 2, the name. The words 1, 100, SALES, 1200, 200, 2200, 1 give v = 1, 100,
        // 1200, 200, 2200, 1: slave, source schema and table, destination schema and table,
        // read-only mode.
        const int idx[6] = {0, 1, 3, 4, 5, 6};
        for (int i = 0; i < 6; i++) {
            if (!utl_str_is_digit_include_and_sign(w[idx[i]])) {
                return CFG_FAM_ERR_BAD_VALUE;
            }
            v[i] = rep_cfg_atoi(w[idx[i]]);
        }
    } else {
        if (rep_cfg_split(line, 6, 6, w) < 0) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        for (int i = 0; i < 6; i++) {
            if (!utl_str_is_digit_include_and_sign(w[i])) {
                return CFG_FAM_ERR_BAD_VALUE;
            }
            v[i] = rep_cfg_atoi(w[i]);
        }
    }
    rep_tab_map* m = rep_s_tab_map_create(v[0], v[1], name, v[2], v[3], v[4], v[5]);
    if (m == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t rc = rep_sys_add_tab_map_low(m);
    if (rc < 0) {
        // A refused map was not linked, so it is freed here directly.
        rep_s_tab_map_destroy(&m);
    }
    return rc;
}

int32_t
rep_src_col_info_decode_line(const char* line)
{
    char w[9][128];
    if (rep_cfg_split(line, 9, 9, w) < 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t v[9];
    for (int i = 0; i < 9; i++) {
        // The five ids name a map as its own line does, signed: the writer puts -1
        // (any schema, every table) as it stands, and the line must read back.
        bool ok = i < 5 ? utl_str_is_digit_include_and_sign(w[i]) : ini_is_integer(w[i]);
        if (!ok) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        v[i] = rep_cfg_atoi(w[i]);
    }
    // Columns attach to an existing map, so the map's own line must have been read before this
    // one.
    rep_tab_map* m = rep_sys_get_s_tab_map_by_id(v[0], v[1], v[2], v[3], v[4]);
    if (m == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return rep_sys_add_col_info_low(m, (uint32_t)v[5], (uint16_t)v[6], (uint16_t)v[7],
                                    (uint16_t)v[8]);
}

// section is the position of the heading in the sections array of rep_sys_load_info. The two must
// change together; position 4, the columns, falls under default.
static int32_t
rep_on_line(uint32_t section, const char* line)
{
    switch (section) {
    case 0:
        return rep_rps_inst_name_decode_line(line);
    case 1:
        return rep_master_info_decode_line(line);
    case 2:
        return rep_slave_info_decode_line(line);
    case 3:
        return rep_tab_map_decode_line(line);
    default:
        return rep_src_col_info_decode_line(line);
    }
}

// Adds to whatever the model holds and does not empty it. Loading a second time needs
// rep_sys_unload_info first, or ids that are already there are refused as duplicates.
// rep_sys_cfg_init must also have run, since table maps cannot be added without the hash tables.
int32_t
rep_sys_load_info(void)
{
    static const char* const sections[] = {"REP_RPS_INST_NAME", "REP_MASTER_INFO", "REP_SLAVE_INFO",
                                           "REP_SLAVE_TAB_MAP", "REP_SLAVE_SRC_COL_INFO"};
    char path[REP_NAME_SIZE * 2];
    if (!rep_cfg_path(REP_FILE_NAME, path, 257)) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    return rep_cfg_read_lines(path, REP_FILE_NAME, sections, 5, rep_on_line);
}

}  // extern "C"
