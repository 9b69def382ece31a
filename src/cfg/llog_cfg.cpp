/* Logical logs: the model of "xqllog.ini" (entries with their remote parts, table
 * records linked to entries both ways), its line reader shared with the
 * replication file, the writer and the page-aligned work buffers. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "cfg_fam_priv.h"
#include "rep_cfg_priv.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_timer.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

struct llog_sys global_llog_sys;
uint32_t global_llog_buf_size = 262144;
uint32_t global_llog_page_size = 1024;

#define LLOG_FILE_NAME "xqllog.ini"
#define LLOG_LINE_MAX 4095u
#define LLOG_HEADER "#Brenik Database LLOG Configuration file\n#this is comments\n\n"

/* ---------------------------------------------------------------- shared line reader */

int32_t
rep_cfg_path(const char* name, char* out, uint32_t cap)
{
    const char* dir = ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH);
    int n = dir == nullptr || dir[0] == '\0' ? snprintf(out, cap, "%s", name)
                                             : snprintf(out, cap, "%s/%s", dir, name);
    return n >= 0 && (uint32_t)n < cap ? 1 : 0;
}

int32_t
rep_cfg_atoi(const char* text)
{
    return (int32_t)strtol(text, nullptr, 10);
}

int32_t
rep_cfg_split(const char* line, uint32_t n, uint32_t need, char (*words)[128])
{
    for (uint32_t i = 0; i < n; i++) {
        words[i][0] = '\0';
    }
    if (ini_decode_line_to_str_array(nullptr, line, n, words) < 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // The splitter lets a three-word line (and, with LLOG_INI 2, any shorter one)
    // through: words it did not reach must not be taken as given.
    for (uint32_t i = 0; i < need; i++) {
        if (words[i][0] == '\0') {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    return 0;
}

int32_t
rep_cfg_read_lines(const char* path, const char* label, const char* const* sections,
                   uint32_t n_sections, int32_t (*on_line)(uint32_t section, const char* line))
{
    int32_t fd = os_file_open_normal_ex(path);
    if (fd == -1) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    int64_t size = os_file_size_in_bytes(fd);
    if (size < 0 || size > (int64_t)UINT32_MAX) {
        os_file_close(fd);
        return CFG_FAM_ERR_NO_ACCESS;
    }
    std::unique_ptr<char, void (*)(void*)> text((char*)os_malloc((size_t)size + 1), os_free);
    if (!text) {
        os_file_close(fd);
        return CFG_FAM_ERR_OOM;
    }
    bool ok = size == 0 || os_file_read_by_offset_normal(fd, 0, text.get(), (uint32_t)size) != 0;
    os_file_close(fd);
    if (!ok) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    text.get()[size] = '\0';
    std::unique_ptr<char[]> line(new (std::nothrow) char[LLOG_LINE_MAX + 1]);
    std::unique_ptr<char[]> name(new (std::nothrow) char[INI_LINE_BUF]);
    if (!line || !name) {
        return CFG_FAM_ERR_OOM;
    }
    uint32_t off = 0;
    uint32_t line_no = 0;
    int32_t rc = 0;
    int32_t current = -2;  // -2 before the first section, -1 a section of no known name
    while (off < (uint32_t)size && rc >= 0) {
        uint32_t next = off;
        ini_read_line(text.get(), off, line.get(), LLOG_LINE_MAX, &next, (uint32_t)size);
        line_no++;
        if (next <= off) {
            next = (uint32_t)size;
        }
        off = next;
        if (ini_is_empty_line(line.get())) {
            continue;
        }
        if (ini_decode_subname(line.get(), name.get())) {
            char trimmed[256];
            size_t n = cfg_fam_trim_copy(name.get(), trimmed, sizeof trimmed);
            if (n == 0 || n > 128) {
                aq_fprintf_inner(stderr, "Invalid [subname], empty or length more than 128!\n");
                rc = CFG_FAM_ERR_BAD_VALUE;
                break;
            }
            current = -1;
            for (uint32_t i = 0; i < n_sections; i++) {
                if (xq_stricmp(trimmed, sections[i]) == 0) {
                    current = (int32_t)i;
                }
            }
            continue;
        }
        if (current == -2) {
            continue;
        }
        rc = current < 0 ? CFG_FAM_ERR_BAD_VALUE : on_line((uint32_t)current, line.get());
    }
    if (rc < 0) {
        aq_fprintf_inner(stderr, "Read %s error in line %u\n", label, line_no);
    }
    return rc;
}

/* ---------------------------------------------------------------- system */

int32_t
llog_sys_cfg_init(xqenv* env)
{
    struct llog_sys* s = &global_llog_sys;
    memset(s, 0, sizeof *s);
    s->tab_hash = xq_hash_create(env, LLOG_HASH_CELLS, "cfg_dll/llog_cfg", __LINE__);
    s->aux_hash = xq_hash_create(env, LLOG_HASH_CELLS, "cfg_dll/llog_cfg", __LINE__);
    if (s->tab_hash == nullptr || s->aux_hash == nullptr) {
        llog_sys_cfg_deinit(env);
        return CFG_FAM_ERR_OOM;
    }
    const char* dir = ini_get_str_value(env, INI_PARA_SYSTEM_PATH);
    if (dir == nullptr) {
        dir = "";
    }
    snprintf(s->log_file[0], LLOG_PATH_SIZE, "%s%sllog_01.log", dir, "/");
    snprintf(s->log_file[1], LLOG_PATH_SIZE, "%s%sllog_02.log", dir, "/");
    return 0;
}

void
llog_sys_cfg_deinit(xqenv* env)
{
    struct llog_sys* s = &global_llog_sys;
    if (s->tab_hash != nullptr) {
        xq_hash_table_free(env, s->tab_hash);
    }
    if (s->aux_hash != nullptr) {
        xq_hash_table_free(env, s->aux_hash);
    }
    s->tab_hash = nullptr;
    s->aux_hash = nullptr;
}

struct llog_sys*
llog_sys_get(void)
{
    return &global_llog_sys;
}

/* ---------------------------------------------------------------- links */

static uint32_t
tab_key(int32_t sch_id, int32_t tab_id)
{
    return ((uint32_t)sch_id << 16) | ((uint32_t)tab_id & 0xFFFFu);
}

static llog_link*
link_new(void* item)
{
    llog_link* l = (llog_link*)os_malloc(sizeof(llog_link));
    if (l != nullptr) {
        l->item = item;
        l->prev = l->next = nullptr;
    }
    return l;
}

static void
link_append(llog_link** first, llog_link** last, llog_link* l)
{
    l->prev = *last;
    l->next = nullptr;
    if (*last != nullptr) {
        (*last)->next = l;
    } else {
        *first = l;
    }
    *last = l;
}

static void
link_unlink(llog_link** first, llog_link** last, llog_link* l)
{
    if (l->prev != nullptr) {
        l->prev->next = l->next;
    } else {
        *first = l->next;
    }
    if (l->next != nullptr) {
        l->next->prev = l->prev;
    } else {
        *last = l->prev;
    }
}

static llog_link*
link_find(llog_link* first, const void* item)
{
    for (llog_link* l = first; l != nullptr; l = l->next) {
        if (l->item == item) {
            return l;
        }
    }
    return nullptr;
}

static void
tab_hash_del(llog_tab_info* t)
{
    hash_table* h = global_llog_sys.tab_hash;
    if (h == nullptr) {
        return;
    }
    hash_cell* c = hash_get_nth_cell(h, hash_ulint(tab_key(t->sch_id, t->tab_id), h->n_cells));
    llog_tab_info** pp = (llog_tab_info**)&c->node;
    while (*pp != nullptr) {
        if (*pp == t) {
            *pp = t->hash_next;
            return;
        }
        pp = &(*pp)->hash_next;
    }
}

static void
llog_tab_info_destroy(llog_tab_info* t)
{
    tab_hash_del(t);
    while (t->llog_first != nullptr) {
        llog_link* l = t->llog_first;
        link_unlink(&t->llog_first, &t->llog_last, l);
        os_free(l);
    }
    os_free(t);
}

void
llog_remove_free_tab_info_node(llog_cfg* llog, llog_link* link)
{
    link_unlink(&llog->tab_first, &llog->tab_last, link);
    llog->tab_count--;
    os_free(link);
}

void
llog_tab_info_remove_llog(llog_tab_info** ref, llog_cfg* llog)
{
    llog_tab_info* t = *ref;
    llog_link* l = link_find(t->llog_first, llog);
    if (l != nullptr) {
        link_unlink(&t->llog_first, &t->llog_last, l);
        os_free(l);
        t->ref_count--;
    }
    if (t->llog_first == nullptr) {
        llog_tab_info_destroy(t);
        *ref = nullptr;
    }
}

int32_t
llog_tab_info_add_llog_ref(llog_tab_info* t, llog_cfg* llog)
{
    if (link_find(t->llog_first, llog) != nullptr || link_find(llog->tab_first, t) != nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    llog_link* a = link_new(llog);
    llog_link* b = link_new(t);
    if (a == nullptr || b == nullptr) {
        os_free(a);
        os_free(b);
        return CFG_FAM_ERR_OOM;
    }
    link_append(&t->llog_first, &t->llog_last, a);
    t->ref_count++;
    link_append(&llog->tab_first, &llog->tab_last, b);
    llog->tab_count++;
    if (t->sch_id == -1 || t->tab_id == -1) {
        llog->has_wildcard = 1;
    }
    return 0;
}

llog_tab_info*
llog_tab_info_create(int32_t sch_id, int32_t tab_id, llog_cfg* llog)
{
    hash_table* h = global_llog_sys.tab_hash;
    if (h == nullptr) {
        return nullptr;
    }
    llog_tab_info* t = (llog_tab_info*)os_malloc(sizeof(llog_tab_info));
    if (t == nullptr) {
        return nullptr;
    }
    memset(t, 0, sizeof *t);
    t->sch_id = sch_id;
    t->tab_id = tab_id;
    if (llog_tab_info_add_llog_ref(t, llog) != 0) {
        os_free(t);
        return nullptr;
    }
    hash_cell* c = hash_get_nth_cell(h, hash_ulint(tab_key(sch_id, tab_id), h->n_cells));
    t->hash_next = (llog_tab_info*)c->node;
    c->node = t;
    return t;
}

/* ---------------------------------------------------------------- entries */

llog_cfg*
llog_sys_find_llog(int32_t id)
{
    for (llog_cfg* l = global_llog_sys.llog_first; l != nullptr; l = l->next) {
        if (l->id == id) {
            return l;
        }
    }
    return nullptr;
}

llog_tab_info*
llog_sys_find_tab_info_by_tabid(int32_t sch_id, int32_t tab_id)
{
    hash_table* h = global_llog_sys.tab_hash;
    if (global_llog_sys.llog_count == 0 || h == nullptr) {
        return nullptr;
    }
    for (llog_tab_info* t =
             (llog_tab_info*)hash_get_nth_cell(h, hash_ulint(tab_key(sch_id, tab_id), h->n_cells))
                 ->node;
         t != nullptr; t = t->hash_next) {
        if (t->sch_id == sch_id && t->tab_id == tab_id) {
            return t;
        }
    }
    return nullptr;
}

void
llog_cfg_destroy(llog_cfg** ref)
{
    llog_cfg* l = *ref;
    if (l == nullptr) {
        return;
    }
    os_free(l->remote);
    while (l->tab_first != nullptr) {
        llog_link* link = l->tab_first;
        llog_tab_info* t = (llog_tab_info*)link->item;
        llog_remove_free_tab_info_node(l, link);
        llog_tab_info_remove_llog(&t, l);
    }
    os_free(l);
    *ref = nullptr;
}

llog_cfg*
llog_cfg_create(int32_t id, const char* path, uint32_t space_limit, uint16_t remote_flag,
                const char* inst_name, const char* type, const char* timer_name)
{
    llog_cfg* l = (llog_cfg*)os_malloc(sizeof(llog_cfg));
    if (l == nullptr) {
        return nullptr;
    }
    memset(l, 0, sizeof *l);
    l->id = id;
    xq_strncpy(l->llog_path, path != nullptr ? path : "", LLOG_PATH_SIZE - 1);
    l->space_limit = space_limit == 0 ? 1 : space_limit;
    if (remote_flag == 0 || id == -1) {
        return l;
    }
    llog_remote* r = (llog_remote*)os_malloc(sizeof(llog_remote));
    if (r == nullptr) {
        os_free(l);
        return nullptr;
    }
    memset(r, 0, sizeof *r);
    l->remote = r;
    xq_strncpy(r->inst_name, inst_name != nullptr ? inst_name : "", LLOG_NAME_SIZE - 1);
    r->seqno = (int16_t)mal_cfg_get_seqno_by_inst_name(r->inst_name);
    if ((uint16_t)r->seqno == MAL_SEQNO_NONE) {
        llog_cfg_destroy(&l);
        return nullptr;
    }
    if (type != nullptr && xq_stricmp(type, "SYNC") == 0) {
        r->type = 0;
    } else {
        r->type = 1;
        xq_strncpy(r->timer_name, timer_name != nullptr ? timer_name : "", LLOG_NAME_SIZE - 1);
        if (ntimer_cfg_find_by_name(r->timer_name) == nullptr) {
            llog_cfg_destroy(&l);
            return nullptr;
        }
    }
    l->remote_flag = 1;
    return l;
}

int32_t
llog_sys_add_llog_low(int32_t id, const char* path, uint32_t space_limit, uint16_t remote_flag,
                      const char* inst_name, const char* type, const char* timer_name,
                      llog_cfg** out)
{
    struct llog_sys* s = &global_llog_sys;
    for (const llog_cfg* l = s->llog_first; l != nullptr; l = l->next) {
        if (l->id == id || xq_stricmp(l->llog_path, path != nullptr ? path : "") == 0) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    // A remote part that cannot be made is a bad reference, not a lack of memory:
    // tell them apart before making the entry.
    if (remote_flag != 0 && id != -1) {
        if (mal_cfg_get_seqno_by_inst_name(inst_name != nullptr ? inst_name : "") ==
            MAL_SEQNO_NONE) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if ((type == nullptr || xq_stricmp(type, "SYNC") != 0) &&
            ntimer_cfg_find_by_name(timer_name != nullptr ? timer_name : "") == nullptr) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    llog_cfg* l = llog_cfg_create(id, path, space_limit, remote_flag, inst_name, type, timer_name);
    if (l == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    l->prev = s->llog_last;
    l->next = nullptr;
    if (s->llog_last != nullptr) {
        s->llog_last->next = l;
    } else {
        s->llog_first = l;
    }
    s->llog_last = l;
    s->llog_count++;
    if (out != nullptr) {
        *out = l;
    }
    return 0;
}

int32_t
llog_sys_add_llog(int32_t id, const char* path, uint32_t space_limit, uint16_t remote_flag,
                  const char* inst_name, const char* type, const char* timer_name,
                  int32_t write_flag, llog_cfg** out)
{
    int32_t rc =
        llog_sys_add_llog_low(id, path, space_limit, remote_flag, inst_name, type, timer_name, out);
    if (rc == 0 && write_flag) {
        rc = llog_sys_write_to_file();
    }
    return rc;
}

static void
llog_unlink_entry(llog_cfg* l)
{
    struct llog_sys* s = &global_llog_sys;
    if (l->prev != nullptr) {
        l->prev->next = l->next;
    } else {
        s->llog_first = l->next;
    }
    if (l->next != nullptr) {
        l->next->prev = l->prev;
    } else {
        s->llog_last = l->prev;
    }
    l->prev = l->next = nullptr;
    s->llog_count--;
}

void
llog_sys_remove_llog(int32_t id)
{
    llog_cfg* l = llog_sys_find_llog(id);
    if (l == nullptr) {
        return;
    }
    llog_unlink_entry(l);
    llog_cfg_destroy(&l);
}

int32_t
llog_sys_del_llog(llog_cfg* l, int32_t write_flag)
{
    if (l == nullptr) {
        return 0;
    }
    llog_unlink_entry(l);
    llog_cfg_destroy(&l);
    return write_flag ? llog_sys_write_to_file() : 0;
}

int32_t
llog_sys_add_tab_info_low(int32_t llog_id, int32_t sch_id, int32_t tab_id)
{
    llog_cfg* l = llog_sys_find_llog(llog_id);
    if (l == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    llog_tab_info* t = llog_sys_find_tab_info_by_tabid(sch_id, tab_id);
    if (t != nullptr) {
        return llog_tab_info_add_llog_ref(t, l);
    }
    return llog_tab_info_create(sch_id, tab_id, l) != nullptr ? 0 : CFG_FAM_ERR_OOM;
}

int32_t
llog_sys_add_tab_info(int32_t llog_id, int32_t sch_id, int32_t tab_id, int32_t write_flag)
{
    int32_t rc = llog_sys_add_tab_info_low(llog_id, sch_id, tab_id);
    if (rc == 0 && write_flag) {
        rc = llog_sys_write_to_file();
    }
    return rc;
}

int32_t
llog_sys_remove_tab_info(int32_t llog_id, int32_t sch_id, int32_t tab_id, int32_t write_flag)
{
    llog_cfg* l = llog_sys_find_llog(llog_id);
    llog_tab_info* t = llog_sys_find_tab_info_by_tabid(sch_id, tab_id);
    llog_link* link = l != nullptr && t != nullptr ? link_find(l->tab_first, t) : nullptr;
    if (link == nullptr) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    llog_remove_free_tab_info_node(l, link);
    llog_tab_info_remove_llog(&t, l);
    return write_flag ? llog_sys_write_to_file() : 0;
}

/* ---------------------------------------------------------------- reading */

int32_t
llog_info_decode_line(const char* line)
{
    char w[7][128];
    bool any_len = ini_get_value2(nullptr, INI_PARA_LLOG_INI) == 2;
    for (auto& x : w) {
        x[0] = '\0';
    }
    if (ini_decode_line_to_str_array(nullptr, line, 7, w) < 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    bool all_id = strcmp(w[0], "-1") == 0;
    // With LLOG_INI 2 the entry -1 needs only its id, path and limit.
    uint32_t need = any_len && all_id ? 3 : 7;
    for (uint32_t i = 0; i < need; i++) {
        if (w[i][0] == '\0') {
            return CFG_FAM_ERR_BAD_VALUE;
        }
    }
    if (!all_id && !ini_is_integer(w[0])) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (any_len && all_id) {
        for (int i = 3; i < 7; i++) {
            w[i][0] = '\0';
        }
    }
    return llog_sys_add_llog_low(rep_cfg_atoi(w[0]), w[1], (uint32_t)rep_cfg_atoi(w[2]),
                                 (uint16_t)rep_cfg_atoi(w[3]), w[4], w[5], w[6], nullptr);
}

int32_t
llog_tab_map_decode_line(const char* line)
{
    char w[3][128];
    if (rep_cfg_split(line, 3, 3, w) < 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return llog_sys_add_tab_info_low(rep_cfg_atoi(w[0]), rep_cfg_atoi(w[1]), rep_cfg_atoi(w[2]));
}

static int32_t
llog_on_line(uint32_t section, const char* line)
{
    return section == 0 ? llog_info_decode_line(line) : llog_tab_map_decode_line(line);
}

int32_t
llog_sys_load_info(void)
{
    static const char* const sections[] = {"LLOG_INFO", "LLOG_TAB_MAP"};
    char path[LLOG_PATH_SIZE];
    if (!rep_cfg_path(LLOG_FILE_NAME, path, sizeof path)) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    return rep_cfg_read_lines(path, LLOG_FILE_NAME, sections, 2, llog_on_line);
}

int32_t
llog_sys_unload_info(void)
{
    while (global_llog_sys.llog_first != nullptr) {
        llog_cfg* l = global_llog_sys.llog_first;
        llog_unlink_entry(l);
        llog_cfg_destroy(&l);
    }
    return 0;
}

/* ---------------------------------------------------------------- writer */

static void appendf(std::string& out, const char* fmt, ...) XQ_PRINTF(2, 3);

static void
appendf(std::string& out, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        size_t at = out.size();
        out.resize(at + (size_t)n + 1);
        vsnprintf(&out[at], (size_t)n + 1, fmt, ap2);
        out.resize(at + (size_t)n);
    }
    va_end(ap2);
}

int32_t
llog_sys_write_to_file(void)
{
    char path[LLOG_PATH_SIZE];
    if (!rep_cfg_path(LLOG_FILE_NAME, path, sizeof path)) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    std::string out;
    try {
        out = LLOG_HEADER;
        appendf(out, "\n[%s]\n", "LLOG_INFO");
        out +=
            "\t#ID\tLLOG_PATH\tLOCAL_ARCH_SPACE_LIMIT(G)\tREMOTE_ARCH_FLAG\tREMOTE_ARCH_INSTNAME\tREMOTE_ARCH_TYPE"
            "\tREMOTE_ARCH_TIMER\n";
        for (const llog_cfg* l = global_llog_sys.llog_first; l != nullptr; l = l->next) {
            const llog_remote* r = l->remote;
            appendf(out, "\t%d\t%s\t%d\t%d\t\t%s\t\t%s\t\t%s\n", (int)l->id, l->llog_path,
                    (int)l->space_limit, (int)l->remote_flag, r != nullptr ? r->inst_name : "NULL",
                    r != nullptr ? (r->type == 0 ? "SYNC" : "ASYNC") : "NULL",
                    r != nullptr && r->type != 0 ? r->timer_name : "NULL");
        }
        appendf(out, "\n[%s]\n", "LLOG_TAB_MAP");
        out += "\t#LLOG_ID\tSCH_ID\tTAB_ID\n";
        for (const llog_cfg* l = global_llog_sys.llog_first; l != nullptr; l = l->next) {
            for (const llog_link* k = l->tab_first; k != nullptr; k = k->next) {
                const llog_tab_info* t = (const llog_tab_info*)k->item;
                appendf(out, "\t%d\t%d\t%d\n", (int)l->id, (int)t->sch_id, (int)t->tab_id);
            }
        }
    } catch (...) {
        return CFG_FAM_ERR_OOM;
    }
    // Opened for writing, created when missing: every failure to get there is -140; a
    // failed write is answered too (-4548) rather than taken for a success.
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_NO_ACCESS, CFG_FAM_ERR_NO_ACCESS,
                                               CFG_FAM_ERR_NO_ACCESS, CFG_FAM_ERR_NO_ACCESS,
                                               CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(path, out.data(), out.size(), &kCodes);
}

/* ---------------------------------------------------------------- work buffers */

llog_buf*
llog_sys_buf_create(void)
{
    uint64_t total = (uint64_t)global_llog_buf_size + global_llog_page_size;
    if (total == 0 || total > UINT32_MAX || global_llog_page_size == 0) {
        return nullptr;
    }
    llog_buf* b = (llog_buf*)os_malloc(sizeof(llog_buf));
    if (b == nullptr) {
        return nullptr;
    }
    b->raw = (uint8_t*)os_malloc((size_t)total);
    if (b->raw == nullptr) {
        os_free(b);
        return nullptr;
    }
    b->start =
        (uint8_t*)(uintptr_t)xq_calc_align((uint64_t)(uintptr_t)b->raw, global_llog_page_size);
    b->capacity = global_llog_buf_size;
    b->used = 0;
    return b;
}

int32_t
llog_sys_buf_append_if_necessary(llog_buf* b, uint32_t needed)
{
    if (b->capacity >= needed) {
        return 0;
    }
    uint64_t cap = xq_calc_align(needed, global_llog_page_size);
    uint64_t total = cap + global_llog_page_size;
    if (cap > UINT32_MAX || total > UINT32_MAX) {
        return CFG_FAM_ERR_OOM;
    }
    uint8_t* raw = (uint8_t*)os_malloc((size_t)total);
    if (raw == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    uint8_t* start =
        (uint8_t*)(uintptr_t)xq_calc_align((uint64_t)(uintptr_t)raw, global_llog_page_size);
    // What the host already put in the buffer moves with it.
    uint32_t keep = b->used <= b->capacity ? b->used : b->capacity;
    memcpy(start, b->start, keep);
    os_free(b->raw);
    b->raw = raw;
    b->start = start;
    b->capacity = (uint32_t)cap;
    return 0;
}

void
llog_sys_buf_free(llog_buf* b)
{
    if (b == nullptr) {
        return;
    }
    os_free(b->raw);
    os_free(b);
}

}  // extern "C"
