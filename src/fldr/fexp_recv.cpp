// The export's receive side: bound rowsets and packed blocks per endpoint, their
// node pools and queues, and the handling threads that turn them into text rows.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fexp_int.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/utl.h"

using namespace fexp;

namespace {

constexpr int64_t kAllRows = INT64_MAX;

void
count_down(int32_t* n, os_event2* event)
{
    if (__atomic_sub_fetch(n, 1, __ATOMIC_ACQ_REL) == 0) {
        os_event2_set(event);
    }
}

bool
stopped(const fldr_inst* inst)
{
    return __atomic_load_n(&inst->export_stop, __ATOMIC_ACQUIRE) != 0;
}

std::string
dquote(const char* text)
{
    std::string out;
    for (; *text != '\0'; text++) {
        out += *text;
        if (*text == '"') {
            out += '"';
        }
    }
    return out;
}

// The SELECT text, with a sub-table appended when one is given.
std::string
select_text(const fexp_tsk_sys* ts, const char* subtable)
{
    std::string text = ts->sql;
    if (subtable != nullptr) {
        text += " \"" + dquote(ts->table.schema) + "\".\"" + dquote(subtable) + "\"";
    }
    return text;
}

// The statement's first diagnostic: its code, and the text printed as -65035.
int32_t
report_stmt(fexp_tsk_sys* ts, vhstmt stmt)
{
    char text[1024] = {};
    int32_t native = 0;
    int16_t len = 0;
    if (!vexa_ok(vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt, 1, &native, text, sizeof(text), &len))) {
        text[0] = '\0';
        native = FLDR_E_DATA_ERROR;
    }
    const int32_t mode = fexp_err_cnvt_mode(ts->inst);
    fldr_print_err(ts->inst, FLDR_E_DATA_ERROR, text[0] != '\0' ? text : nullptr, mode);
    return native < 0 ? native : FLDR_E_DATA_ERROR;
}

// The sub-tables an endpoint runs the SELECT on: its node's names with per-node
// sub-tables, else one run without one.
std::vector<const char*>
subtables_of(const fexp_tsk_sys* ts, const fexp_ep* ep)
{
    std::vector<const char*> out;
    if (ts->inst->dpc_mode == 1 && ep->site != nullptr) {
        for (const fldr_site_tab_name* n = ep->site->head; n != nullptr; n = n->next) {
            out.push_back(n->name);
        }
    } else {
        out.push_back(nullptr);
    }
    return out;
}

// A block whose column could not become text: the run fails with the cast's
// code, and the message names the column and the row (its place among the rows
// of its endpoint), so that the user knows which value was not exported. The
// block's rows are not written: a row without one of its values is no row.
void
report_cast_fail(fexp_tsk_sys* ts, const fexp_bdta_node* node, const bdta3* block,
                 const bdta3* text, uint16_t col, int32_t code)
{
    const char* name = col < ts->n_out ? ts->out_cols[col]->name : "?";
    const xqerr_inf* inf = xqerr_lookup(code);
    const int32_t lang = ts->inst->lang_id;
    const char* words = lang == 0 ? inf->text_cn : lang == 2 ? inf->text_tw : inf->text_en;
    const int32_t row = fexp_bdta_failed_row(block, text, col);
    const int64_t first = node->first_row > 0 ? node->first_row : 1;
    std::string where;
    if (row >= 0) {
        where = "row " + std::to_string(first + row);
    } else {
        where = "rows " + std::to_string(first) + " to " +
                std::to_string(first + static_cast<int64_t>(block->n_rows) - 1);
    }
    if (ts->n_eps > 1 && node->ep != nullptr) {
        where += " of node " + std::to_string(node->ep->node_no);
    }
    char msg[FLDR_MSG_MAX];
    snprintf(msg, sizeof(msg),
             "[%d] %s: the value of column %s in %s cannot be exported as text; %u rows not "
             "exported",
             code, words != nullptr ? words : "", name, where.c_str(),
             static_cast<unsigned>(block->n_rows));
    fexp_set_fail(ts, code, msg, 0, code);
}

}  // namespace

extern "C" {

// A receive thread's failed fetch: the statement's first diagnostic printed as
// -65035 and kept as the instance's last message; its code is the run's result.
void
fexp_set_fail_stmt(fexp_tsk_sys* ts, vhstmt stmt)
{
    char text[1024] = {};
    int32_t native = 0;
    int16_t len = 0;
    if (!vexa_ok(vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt, 1, &native, text, sizeof(text), &len))) {
        text[0] = '\0';
    }
    fexp_set_fail(ts, FLDR_E_DATA_ERROR, text[0] != '\0' ? text : nullptr,
                  fexp_err_cnvt_mode(ts->inst), native < 0 ? native : FLDR_E_DATA_ERROR);
}

// A failure already printed where it happened: the run fails with its code.
void
fexp_set_fail_code(fexp_tsk_sys* ts, int32_t code)
{
    fldr_inst* inst = ts->inst;
    fldr_inst_enter(inst);
    inst->status = FLDR_ERROR;
    fldr_inst_exit(inst);
    int32_t expected = 0;
    __atomic_compare_exchange_n(&ts->fail_code, &expected, code, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
}

/* ---- pools and queues ---- */

fexp_bind_node*
fexp_get_free_bind_node(fexp_nmode_sys* sys, fexp_ep* ep)
{
    return take(&ep->bind_sema, &sys->free_mutex, ep->bind_free);
}

void
fexp_set_bind_node_free(fexp_nmode_sys* sys, fexp_bind_node* node, fexp_ep* ep)
{
    node->n_rows = 0;
    give(&sys->free_mutex, ep->bind_free, node, &ep->bind_sema);
}

void
fexp_set_bind_node_used(fexp_nmode_sys* sys, fexp_bind_node* node)
{
    give(&sys->used_mutex, sys->used, node, &sys->used_sema);
}

fexp_bind_node*
fexp_get_used_bind_node(fexp_nmode_sys* sys)
{
    return take(&sys->used_sema, &sys->used_mutex, sys->used);
}

fexp_bdta_node*
fexp_get_free_bdta_node(fexp_bmode_sys* sys)
{
    return take(&sys->free_sema, &sys->free_mutex, sys->free_list);
}

void
fexp_set_bdta_node_free(fexp_bmode_sys* sys, fexp_bdta_node* node)
{
    node->block = nullptr;
    give(&sys->free_mutex, sys->free_list, node, &sys->free_sema);
}

void
fexp_set_bdta_node_used(fexp_bmode_sys* sys, fexp_bdta_node* node)
{
    give(&sys->used_mutex, sys->used, node, &sys->used_sema);
}

fexp_bdta_node*
fexp_get_used_bdta_node(fexp_bmode_sys* sys)
{
    return take(&sys->used_sema, &sys->used_mutex, sys->used);
}

/* ---- the receive systems ---- */

uint32_t
fexp_bind_width(const fexp_tsk_sys* ts, uint16_t type, uint16_t len, int32_t estimate)
{
    const fldr_opts* o = &ts->inst->opts;
    switch (type) {
    case 0:
    case 1:
    case 2:
        return len * 4u + 1u;
    case 3:
    case 13:
        return 2;
    case 5:
        return 5;
    case 6:
        return 7;
    case 7:
        return 12;
    case 8:
        return 22;
    case 9:
    case 20:
    case 21:
    case 24:
    case 25:
        return 50;
    case 10:
    case 11:
        return estimate != 0 || o->sql != nullptr ? 60 : 500;
    case 12:
    case 19:
        return o->lob_as_varchar == 1 ? static_cast<uint32_t>(o->lob_as_varchar_size) * 1048576u
                                      : 306u;
    case 117:
    case 119:
        return 306;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return 100;
    case 17:
    case 18:
        return len * 2u + 10u;
    case 28:
        return 19;
    default:
        return 0;
    }
}

static uint16_t
out_type(const fexp_tsk_sys* ts, uint16_t j)
{
    return static_cast<const fldr_table_col*>(ts->out_cols[j]->tab_col)->type;
}

static uint16_t
out_len(const fexp_tsk_sys* ts, uint16_t j)
{
    return static_cast<const fldr_table_col*>(ts->out_cols[j]->tab_col)->prec;
}

int32_t
fexp_crt_nmode_sys(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    auto* sys = static_cast<fexp_nmode_sys*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(fexp_nmode_sys), __FILE__, __LINE__));
    if (sys == nullptr) {
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    memset(sys, 0, sizeof(*sys));
    for (int16_t& p : sys->lob_pos) {
        p = -1;
    }
    sys->rows_per_fetch = FEXP_FETCH_ROWS;
    os_mutex2_create(&sys->free_mutex);
    os_mutex2_create(&sys->used_mutex);
    os_semaphore_create2(&sys->used_sema, 0);
    os_event2_create(&sys->end_event);
    os_event2_reset(&sys->end_event);
    sys->n_recv = ts->n_eps;
    sys->n_handle = ts->n_eps;
    ts->nmode = sys;
    for (uint16_t j = 0; j < ts->n_out && sys->n_lob < FEXP_LOB_COLS; j++) {
        if (fexp_coltype_is_lob(out_type(ts, j))) {
            sys->lob_pos[sys->n_lob] = static_cast<int16_t>(j);
            sys->lob_type[sys->n_lob] = out_type(ts, j);
            sys->n_lob++;
        }
    }
    if (sys->n_lob > 0) {
        for (uint16_t i = 0; i < ts->n_eps; i++) {
            int32_t rc = fexp_crt_lob_file(ts, &ts->eps[i].lob);
            if (rc != 0) {
                fldr_print_err(inst, rc, nullptr, 0);
                return rc;
            }
        }
    }
    sys->widths = static_cast<uint32_t*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(uint32_t) * (ts->n_out + 1u), __FILE__, __LINE__));
    if (sys->widths == nullptr) {
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, "alloc bind buffer failed", 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    uint64_t estimate = 0;
    for (uint16_t j = 0; j < ts->n_out; j++) {
        const uint32_t w = fexp_bind_width(ts, out_type(ts, j), out_len(ts, j), 0);
        if (w == 0) {
            fldr_print_err(inst, FLDR_E_DTYPE, nullptr, 0);
            return FLDR_E_DTYPE;
        }
        sys->widths[j] = w;
        estimate += fexp_bind_width(ts, out_type(ts, j), out_len(ts, j), 1);
    }
    if (inst->opts.lob_as_varchar == 1 && estimate > 0) {
        uint64_t rows = 536870911ull / estimate;
        if (rows == 0) {
            rows = 10;
        }
        if (inst->opts.bdta_size != 0 && rows > inst->opts.bdta_size) {
            rows = inst->opts.bdta_size;
        }
        sys->rows_per_fetch = rows;
    }
    uint64_t rowset = 0;
    for (uint16_t j = 0; j < ts->n_out; j++) {
        rowset += static_cast<uint64_t>(sys->widths[j]) * sys->rows_per_fetch;
    }
    const uint64_t data_size = ts->n_out * 8ull + rowset;
    const uint64_t ind_size = (sys->rows_per_fetch * 8 + 8) * ts->n_out;
    if (data_size > UINT32_MAX || ind_size > UINT32_MAX) {
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, "alloc bind buffer failed", 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    if (static_cast<uint64_t>(ts->row_text_size) < rowset) {
        const uint16_t term_len = ts->load->sep != nullptr ? ts->load->sep->fld_term_len : 0;
        uint64_t size = rowset + ts->n_out * (term_len + 2ull);
        if (size < 10485760) {
            size = 10485760;
        }
        ts->row_text_size = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    }
    for (uint16_t i = 0; i < ts->n_eps; i++) {
        fexp_ep* ep = &ts->eps[i];
        for (fexp_bind_node& node : ep->bind_nodes) {
            node.data_block = fldr_mem_alloc(env(), ts->mem, data_size, __FILE__, __LINE__);
            node.ind_block = fldr_mem_alloc(env(), ts->mem, ind_size, __FILE__, __LINE__);
            if (node.data_block == nullptr || node.ind_block == nullptr) {
                fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, "alloc bind buffer failed", 0);
                return FLDR_E_OUT_OF_MEMORY;
            }
            node.data = static_cast<char**>(node.data_block);
            node.ind = static_cast<int64_t**>(fldr_mem_alloc(
                env(), nullptr, sizeof(int64_t*) * (ts->n_out + 1u), __FILE__, __LINE__));
            if (node.ind == nullptr) {
                fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, "alloc bind buffer failed", 0);
                return FLDR_E_OUT_OF_MEMORY;
            }
            char* area = static_cast<char*>(node.data_block) + ts->n_out * 8ull;
            auto* ind = static_cast<int64_t*>(node.ind_block);
            for (uint16_t j = 0; j < ts->n_out; j++) {
                node.data[j] = area;
                area += static_cast<uint64_t>(sys->widths[j]) * sys->rows_per_fetch;
                node.ind[j] = ind;
                ind += sys->rows_per_fetch + 1;
            }
            node.n_rows = 0;
            node.ep = ep;
            fexp_set_bind_node_free(sys, &node, ep);
        }
        ep->cur_bind = fexp_get_free_bind_node(sys, ep);
    }
    return 0;
}

void
fexp_free_nmode_sys(fexp_tsk_sys* ts)
{
    fexp_nmode_sys* sys = ts->nmode;
    if (sys == nullptr) {
        return;
    }
    for (uint16_t i = 0; ts->eps != nullptr && i < ts->n_eps; i++) {
        for (fexp_bind_node& node : ts->eps[i].bind_nodes) {
            fldr_mem_free(env(), ts->mem, node.data_block);
            fldr_mem_free(env(), ts->mem, node.ind_block);
            fldr_mem_free(env(), ts->mem, node.ind);
            fldr_mem_free(env(), ts->mem, node.len_block);
            fldr_mem_free(env(), ts->mem, node.ora_ind);
            fldr_mem_free(env(), ts->mem, node.ora_len);
            node.data_block = node.ind_block = node.len_block = nullptr;
            node.ind = nullptr;
            node.ora_ind = nullptr;
            node.ora_len = nullptr;
            node.data = nullptr;
        }
    }
    fldr_mem_free(env(), ts->mem, sys->widths);
    fldr_mem_free(env(), ts->mem, sys->ora_lob);
    os_mutex2_free(&sys->free_mutex);
    os_mutex2_free(&sys->used_mutex);
    os_semaphore_free(&sys->used_sema);
    os_event2_free(&sys->end_event);
    fldr_mem_free(env(), ts->mem, sys);
    ts->nmode = nullptr;
}

int32_t
fexp_crt_bmode_sys(fexp_tsk_sys* ts, uint32_t n_threads, uint32_t n_nodes)
{
    fldr_inst* inst = ts->inst;
    auto* sys = static_cast<fexp_bmode_sys*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(fexp_bmode_sys), __FILE__, __LINE__));
    if (sys == nullptr) {
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    memset(sys, 0, sizeof(*sys));
    sys->mem = rt_memobj_mem2_pool_create_low(env(), "FEXP_BDTA", RT_MEMOBJ_NO_PARENT, 1 << 20,
                                              1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
    sys->nodes = static_cast<fexp_bdta_node*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(fexp_bdta_node) * n_nodes, __FILE__, __LINE__));
    if (sys->mem == nullptr || sys->nodes == nullptr) {
        if (sys->mem != nullptr) {
            rt_memobj_destroy(env(), sys->mem);
        }
        fldr_mem_free(env(), ts->mem, sys->nodes);
        fldr_mem_free(env(), ts->mem, sys);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    sys->n_nodes = n_nodes;
    sys->n_threads = n_threads;
    sys->n_recv = ts->n_eps;
    sys->n_handle = static_cast<int32_t>(n_threads);
    os_mutex2_create(&sys->free_mutex);
    os_mutex2_create(&sys->used_mutex);
    os_event2_create(&sys->end_event);
    os_event2_reset(&sys->end_event);
    for (uint32_t i = 0; i < n_nodes; i++) {
        sys->nodes[i] = {};
        push(sys->free_list, &sys->nodes[i]);
    }
    os_semaphore_create2(&sys->free_sema, static_cast<int32_t>(n_nodes));
    os_semaphore_create2(&sys->used_sema, 0);
    ts->bmode = sys;
    return 0;
}

void
fexp_free_bmode_sys(fexp_tsk_sys* ts)
{
    fexp_bmode_sys* sys = ts->bmode;
    if (sys == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < sys->n_nodes; i++) {
        if (sys->nodes[i].block != nullptr) {
            bdta3_free2(env(), sys->mem, sys->nodes[i].block);
        }
    }
    os_mutex2_free(&sys->free_mutex);
    os_mutex2_free(&sys->used_mutex);
    os_semaphore_free(&sys->free_sema);
    os_semaphore_free(&sys->used_sema);
    os_event2_free(&sys->end_event);
    rt_memobj_destroy(env(), sys->mem);
    fldr_mem_free(env(), ts->mem, sys->nodes);
    fldr_mem_free(env(), ts->mem, sys);
    ts->bmode = nullptr;
}

int32_t
fexp_bind_column(fexp_tsk_sys* ts, fexp_ep* ep)
{
    fexp_nmode_sys* sys = ts->nmode;
    fexp_bind_node* node = ep->cur_bind;
    vexa_set_stmt_attr(ep->hstmt, VSQL_ATTR_ROW_ARRAY_SIZE,
                       num(static_cast<int64_t>(sys->rows_per_fetch)), 0);
    for (uint16_t j = 0; j < ts->n_out; j++) {
        if (fexp_coltype_is_lob(out_type(ts, j))) {
            continue;
        }
        const int32_t rc = vexa_bind_col(ep->hstmt, static_cast<uint16_t>(j + 1), VSQL_C_NCHAR,
                                         node->data[j], sys->widths[j], node->ind[j]);
        if (!vexa_ok(rc)) {
            return report_stmt(ts, ep->hstmt);
        }
    }
    return 0;
}

int32_t
fexp_direct_exec(fexp_ep* ep, fexp_tsk_sys* ts, const char* subtable, char* buf, uint32_t size)
{
    (void)buf;
    (void)size;
    const std::string text = select_text(ts, subtable);
    vexa_set_stmt_attr(ep->hstmt, VSQL_ATTR_CURSOR_TYPE, num(2), 0);
    if (!vexa_ok(vexa_exec_direct(ep->hstmt, text.c_str()))) {
        return report_stmt(ts, ep->hstmt);
    }
    return 0;
}

int32_t
fexp_exec_bdta_select(fexp_ep* ep, fexp_tsk_sys* ts, const char* subtable, char* buf, uint32_t size)
{
    (void)buf;
    (void)size;
    const std::string text = select_text(ts, ts->inst->opts.sql == nullptr ? subtable : nullptr);
    return vexa_fldr_select(ep->hstmt, text.c_str(), static_cast<int32_t>(FEXP_BLOCK_ROWS));
}

/* ---- bound mode ---- */

void*
fexp_nmode_receive_thread(void* arg)
{
    auto* ts = static_cast<fexp_tsk_sys*>(arg);
    fldr_inst* inst = ts->inst;
    fexp_nmode_sys* sys = ts->nmode;
    fexp_ep* ep = fexp_get_new_ep(ts);
    if (ep == nullptr) {
        count_down(&sys->n_recv, &sys->end_event);
        return nullptr;
    }
    char* piece =
        static_cast<char*>(fldr_mem_alloc(env(), ts->mem, FEXP_CNVT_BUF + 1, __FILE__, __LINE__));
    int32_t last = 0;
    int32_t code = 0;
    const bool cluster = ep->own_conn == 1;
    int64_t skip = cluster ? 0 : inst->opts.skip;
    int64_t limit = cluster ? kAllRows : inst->opts.load;
    int64_t kept_total = 0;
    const auto subs = subtables_of(ts, ep);
    int32_t client_code = inst->opts.local_code;
    for (size_t si = 0; si < subs.size() && code == 0 && last == 0; si++) {
        vexa_set_con_attr(ep->hcon, VSQL_ATTR_LOCAL_CODE, num(inst->opts.character_code), 0);
        if (piece == nullptr) {
            code = fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            break;
        }
        code = fexp_direct_exec(ep, ts, subs[si], nullptr, 0);
        if (code != 0) {
            break;
        }
        fexp_bind_node* node = ep->cur_bind;
        // Rows taken from the current rowset pass on from their first kept row.
        auto pass_on = [&](uint32_t first, uint32_t n) -> int32_t {
            if (sys->n_lob > 0 && n > 0) {
                const int32_t rc = fexp_get_lob_data(ts, ep, first, n, piece);
                if (rc != 0) {
                    return rc;
                }
            }
            if (n == 0) {
                return 0;
            }
            if (first > 0) {
                for (uint16_t j = 0; j < ts->n_out; j++) {
                    memmove(node->data[j],
                            node->data[j] + static_cast<uint64_t>(first) * sys->widths[j],
                            static_cast<uint64_t>(n) * sys->widths[j]);
                    memmove(node->ind[j], node->ind[j] + first, sizeof(int64_t) * n);
                }
            }
            node->n_rows = n;
            fexp_set_bind_node_used(sys, node);
            node = fexp_get_free_bind_node(sys, ep);
            ep->cur_bind = node;
            kept_total += n;
            if (stopped(inst)) {
                return 1;
            }
            return fexp_bind_column(ts, ep);
        };
        int32_t rc = 0;
        while (skip >= 1 && code == 0) {
            uint64_t n = 0;
            rc = vexa_fetch(ep->hstmt, &n);
            if (rc != 0) {
                last = rc;
                break;
            }
            const int64_t first = skip;
            skip -= static_cast<int64_t>(n);
            if (skip >= 0) {
                continue;
            }
            int64_t take = static_cast<int64_t>(n) - first;
            if (limit != kAllRows && take > limit - kept_total) {
                take = limit - kept_total;
            }
            code = pass_on(static_cast<uint32_t>(first), static_cast<uint32_t>(take));
        }
        if (last == 100) {
            last = 0;
            vexa_close_cursor(ep->hstmt);
            continue;
        }
        while (code == 0 && last == 0 && (limit == kAllRows || kept_total < limit)) {
            uint64_t n = 0;
            rc = vexa_fetch(ep->hstmt, &n);
            if (rc != 0) {
                last = rc == 100 ? 0 : rc;
                break;
            }
            int64_t take = static_cast<int64_t>(n);
            if (limit != kAllRows && take > limit - kept_total) {
                take = limit - kept_total;
            }
            code = pass_on(0, static_cast<uint32_t>(take));
        }
        if (code == 1) {
            code = 0;
        }
        vexa_close_cursor(ep->hstmt);
        if (si + 1 < subs.size()) {
            vexa_set_con_attr(ep->hcon, VSQL_ATTR_LOCAL_CODE, num(client_code), 0);
        }
    }
    vexa_set_con_attr(ep->hcon, VSQL_ATTR_LOCAL_CODE, num(client_code), 0);
    if (last == -1 || last == 1) {
        fexp_set_fail_stmt(ts, ep->hstmt);
    } else if (code < 0) {
        fexp_set_fail_code(ts, code);
    }
    fldr_mem_free(env(), ts->mem, piece);
    count_down(&sys->n_recv, &sys->end_event);
    return nullptr;
}

void*
fexp_handle_normal_data(void* arg)
{
    auto* ts = static_cast<fexp_tsk_sys*>(arg);
    fldr_inst* inst = ts->inst;
    fexp_nmode_sys* sys = ts->nmode;
    fexp_write_sys* ws = ts->write_sys;
    fexp_row scratch = {};
    scratch.cap = static_cast<uint32_t>(ts->row_text_size);
    scratch.p = static_cast<char*>(fldr_mem_alloc(env(), ts->mem, scratch.cap, __FILE__, __LINE__));
    for (;;) {
        fexp_bind_node* node = fexp_get_used_bind_node(sys);
        fexp_ep* ep = node->ep;
        if (stopped(inst)) {
            fexp_set_bind_node_free(sys, node, ep);
            break;
        }
        fexp_write_node* wn = fexp_get_ep_cur_write_node(ws, ep);
        if (node->n_rows > 0) {
            if (scratch.p == nullptr) {
                fexp_set_fail(ts, FLDR_E_OUT_OF_MEMORY, nullptr, 0, FLDR_E_OUT_OF_MEMORY);
                __atomic_add_fetch(&ts->discarded, node->n_rows, __ATOMIC_ACQ_REL);
            } else {
                fldr_format_normal_data(ts, node, &wn, &scratch);
            }
            fexp_set_ep_cur_write_node(ws, wn);
            fexp_set_bind_node_free(sys, node, ep);
            continue;
        }
        if (wn->n_rows > 0) {
            fexp_set_write_node_used(ws, wn);
        } else {
            fexp_set_write_node_free(ws, wn);
        }
        fexp_set_bind_node_free(sys, node, ep);
        break;
    }
    fldr_mem_free(env(), ts->mem, scratch.p);
    count_down(&sys->n_handle, &sys->end_event);
    return nullptr;
}

/* ---- block mode ---- */

bdta3*
fexp_copy_rows(fexp_tsk_sys* ts, const bdta3* src, uint32_t first, uint32_t n, int32_t* code)
{
    rt_memobj* mem = ts->bmode->mem;
    bdta3* dst = bdta3_create_with_col_data_ex(env(), mem, src->n_cols,
                                               reinterpret_cast<const uint16_t*>(src->types),
                                               n > 0 ? n : 1, __FILE__, __LINE__);
    if (dst == nullptr) {
        *code = FLDR_E_OUT_OF_MEMORY;
        return nullptr;
    }
    for (uint16_t c = 0; c < src->n_cols; c++) {
        const bdta3_col* sc = &src->cols[c];
        bdta3_col* dc = &dst->cols[c];
        if (sc->data == nullptr || sc->data->funs == nullptr || dc->data == nullptr) {
            continue;
        }
        const int32_t rc = sc->data->funs->cpy(env(), mem, sc, first, dc, 0, nullptr, n);
        if (rc < 0) {
            bdta3_free2(env(), mem, dst);
            *code = rc;
            return nullptr;
        }
        dc->all_not_null = sc->all_not_null;
    }
    dst->n_rows = n;
    *code = 0;
    return dst;
}

void*
fexp_bmode_receive_thread(void* arg)
{
    auto* ts = static_cast<fexp_tsk_sys*>(arg);
    fldr_inst* inst = ts->inst;
    fexp_bmode_sys* sys = ts->bmode;
    fexp_ep* ep = fexp_get_new_ep(ts);
    if (ep == nullptr) {
        count_down(&sys->n_recv, &sys->end_event);
        return nullptr;
    }
    int32_t last = 0;
    int32_t data_code = 0;
    const bool cluster = ep->own_conn == 1;
    int64_t skip = cluster ? 0 : inst->opts.skip;
    int64_t limit = cluster ? kAllRows : inst->opts.load;
    int64_t kept = 0;
    const auto subs = subtables_of(ts, ep);
    for (size_t si = 0; si < subs.size() && last == 0 && data_code == 0; si++) {
        int32_t rc = fexp_exec_bdta_select(ep, ts, subs[si], nullptr, 0);
        if (!vexa_ok(rc)) {
            last = rc;
            break;
        }
        bool cursor_end = false;
        while (!cursor_end && (limit == kAllRows || kept < limit)) {
            uint32_t used = 0;
            rc = vexa_fldr_get_bdta(ep->hstmt, ep->blk_buf, ep->blk_cap, &used);
            if (rc == -503 && used > ep->blk_cap) {
                auto* grown =
                    static_cast<uint8_t*>(fldr_mem_alloc(env(), ts->mem, used, __FILE__, __LINE__));
                if (grown == nullptr) {
                    data_code = FLDR_E_OUT_OF_MEMORY;
                    break;
                }
                fldr_mem_free(env(), ts->mem, ep->blk_buf);
                ep->blk_buf = grown;
                ep->blk_cap = used;
                continue;
            }
            if (rc == 100) {
                break;
            }
            if (rc != 0) {
                last = rc;
                break;
            }
            ep->blk_used = used;
            fexp_bdta_node* node = fexp_get_free_bdta_node(sys);
            if (stopped(inst)) {
                fexp_set_bdta_node_free(sys, node);
                cursor_end = true;
                break;
            }
            node->ep = ep;
            int32_t code = 0;
            bdta3* block = nullptr;
            // The package must hold together within what was received.
            const uint32_t pkg_len =
                used >= BDTA3_PKG_HEAD_LEN ? cpu_read_4bytes(ep->blk_buf + 6) : 0;
            if (pkg_len < BDTA3_PKG_HEAD_LEN || pkg_len > used) {
                code = -838;
            } else {
                // Result blocks travel in the extended layout.
                block = bdta3_unpack_low(env(), sys->mem, ep->blk_buf, 0, 1, &code);
            }
            if (block == nullptr) {
                fexp_set_bdta_node_free(sys, node);
                if (code != 0) {
                    data_code = code;
                    break;
                }
                continue;
            }
            const uint32_t n = block->n_rows;
            if (skip > 0) {
                const int64_t first = skip;
                skip -= n;
                if (skip >= 0) {
                    bdta3_free2(env(), sys->mem, block);
                    fexp_set_bdta_node_free(sys, node);
                    continue;
                }
                int64_t take = static_cast<int64_t>(n) - first;
                if (limit != kAllRows && take > limit - kept) {
                    take = limit - kept;
                }
                bdta3* part = fexp_copy_rows(ts, block, static_cast<uint32_t>(first),
                                             static_cast<uint32_t>(take), &code);
                bdta3_free2(env(), sys->mem, block);
                if (part == nullptr) {
                    fexp_set_bdta_node_free(sys, node);
                    data_code = code;
                    break;
                }
                node->block = part;
                node->first_row = kept + 1;
                fexp_set_bdta_node_used(sys, node);
                kept += take;
                continue;
            }
            if (limit != kAllRows && kept + n >= limit) {
                block->n_rows = static_cast<uint32_t>(limit - kept);
                cursor_end = true;
            }
            node->first_row = kept + 1;
            kept += block->n_rows;
            if (block->n_rows > 0) {
                node->block = block;
                fexp_set_bdta_node_used(sys, node);
            } else {
                bdta3_free2(env(), sys->mem, block);
                fexp_set_bdta_node_free(sys, node);
            }
        }
        if (!vexa_ok(vexa_close_cursor(ep->hstmt)) || inst->opts.sql != nullptr) {
            break;
        }
    }
    if (last == -1) {
        fexp_set_fail_stmt(ts, ep->hstmt);
    } else if (last < 0) {
        fexp_set_fail_code(ts, last);
    }
    if (data_code != 0) {
        char text[128];
        snprintf(text, sizeof(text), "%s: %d\n", "fexp data error", data_code);
        fexp_set_fail(ts, FLDR_E_DATA_ERROR, text, 0, data_code);
    }
    count_down(&sys->n_recv, &sys->end_event);
    return nullptr;
}

void*
fexp_handle_bdta_data(void* arg)
{
    auto* ts = static_cast<fexp_tsk_sys*>(arg);
    fldr_inst* inst = ts->inst;
    fexp_bmode_sys* sys = ts->bmode;
    fexp_write_sys* ws = ts->write_sys;
    std::vector<uint16_t> types(ts->n_out, 2);
    std::vector<fldr_table_col> entries(ts->n_out);
    for (uint16_t j = 0; j < ts->n_out; j++) {
        entries[j] = *static_cast<const fldr_table_col*>(ts->out_cols[j]->tab_col);
    }
    rt_memobj* mem =
        rt_memobj_mem2_pool_create_low(env(), "FEXP_HANDLE", RT_MEMOBJ_NO_PARENT, 1 << 20, 1 << 20,
                                       0, 0, 0, nullptr, __FILE__, __LINE__);
    uint32_t text_rows = FEXP_BLOCK_ROWS;
    bdta3* text =
        mem != nullptr ? fldr_bdta_create(env(), mem, text_rows, ts->n_out, types.data()) : nullptr;
    fexp_row scratch = {};
    scratch.cap = 2u * static_cast<uint32_t>(ts->row_text_size);
    scratch.p = static_cast<char*>(fldr_mem_alloc(env(), ts->mem, scratch.cap, __FILE__, __LINE__));
    fexp_buf cnvt = {};
    cnvt.mem = ts->mem;
    const bool ready =
        text != nullptr && scratch.p != nullptr && fexp_buf_reserve(&cnvt, FEXP_CNVT_BUF) == 0;
    for (;;) {
        fexp_bdta_node* node = fexp_get_used_bdta_node(sys);
        fexp_ep* ep = node->ep != nullptr ? node->ep : &ts->eps[0];
        if (stopped(inst)) {
            if (node->block != nullptr) {
                bdta3_free2(env(), sys->mem, node->block);
            }
            fexp_set_bdta_node_free(sys, node);
            break;
        }
        if (node->block == nullptr) {
            fexp_set_bdta_node_free(sys, node);
            break;
        }
        bdta3* block = node->block;
        if (!ready) {
            fexp_set_fail(ts, FLDR_E_OUT_OF_MEMORY, nullptr, 0, FLDR_E_OUT_OF_MEMORY);
            __atomic_add_fetch(&ts->discarded, block->n_rows, __ATOMIC_ACQ_REL);
        } else {
            if (block->n_rows > text_rows) {
                bdta3_free2(env(), mem, text);
                text_rows = block->n_rows;
                text = fldr_bdta_create(env(), mem, text_rows, ts->n_out, types.data());
            }
            fexp_write_node* wn = fexp_get_ep_cur_write_node(ws, ep);
            if (text == nullptr) {
                fexp_set_fail(ts, FLDR_E_OUT_OF_MEMORY, nullptr, 0, FLDR_E_OUT_OF_MEMORY);
                __atomic_add_fetch(&ts->discarded, block->n_rows, __ATOMIC_ACQ_REL);
            } else {
                uint16_t col = 0;
                const int32_t rc = fexp_bdta_cnvt_ex(mem, block, text, entries.data(), &col);
                if (rc < 0) {
                    report_cast_fail(ts, node, block, text, col, rc);
                    __atomic_add_fetch(&ts->discarded, block->n_rows, __ATOMIC_ACQ_REL);
                } else {
                    fexp_format_bdta_data(ts, text, block->types, ep, &wn, &scratch, &cnvt);
                }
                bdta3_clear(env(), mem, text);
            }
            fexp_set_ep_cur_write_node(ws, wn);
        }
        bdta3_free2(env(), sys->mem, block);
        fexp_set_bdta_node_free(sys, node);
    }
    fexp_buf_free(&cnvt);
    fldr_mem_free(env(), ts->mem, scratch.p);
    if (text != nullptr) {
        bdta3_free2(env(), mem, text);
    }
    if (mem != nullptr) {
        rt_memobj_destroy(env(), mem);
    }
    count_down(&sys->n_handle, &sys->end_event);
    return nullptr;
}

}  // extern "C"
