// The FETCH message: its request and answers, the result-set part of an EXECUTE
// answer and the unpacking of a packed block chain into the cursor's block. Every
// part is read within the received message; a chain must add up to exactly its
// data. The application's vexa_fetch and vexa_bind_col are in vexa_nav.cpp.
#include <string.h>

#include <algorithm>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "xq/cpu.h"
#include "vexa_con_int.h"
#include "vexa_cursor_int.h"
#include "vexa_lob_rs_int.h"
#include "vexa_exec_int.h"
#include "vexa_prep_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_msg_codes.h"

extern "C" {
vexa_sql_info_node* vexa_gen_sql_info_node(struct vhstmt_t* stmt);
}

namespace {

constexpr int32_t kBad = VEXA_EC_INVALID_MSG;
constexpr uint32_t kPoolPiece = 64u * 1024u;
constexpr uint32_t kCacheEntry = 12;

void
add_diag(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
}

int32_t
fail(vhstmt_t* stmt, int32_t code)
{
    add_diag(stmt, code);
    return -1;
}

// The server's negative code with the error part's text, or VEXA_E_COMM_MSG when the
// part does not lie within the answer.
int32_t
server_error(vhstmt_t* stmt, const msgbuf* buf, uint32_t end)
{
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(stmt->con, &cnvt);
    char err[NMSG_ERR_OUT_MAX];
    if (vexa_resp_get_err_msg(buf->recv, end, &cnvt, err, sizeof(err)) == 0) {
        return fail(stmt, kBad);
    }
    vexa_diag_add_rec(&stmt->diag, nmsg_res_get_sqlcode(buf->recv), -1, -1, err, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// The stored length of the block at p when its header and its whole length lie
// within avail bytes; 0 otherwise. A length below the header would never move
// along the chain and is refused like one that runs past the data.
uint32_t
block_len(const uint8_t* p, uint32_t avail)
{
    if (avail < BDTA3_PKG_HEAD_LEN) {
        return 0;
    }
    uint32_t n = cpu_read_4bytes(p + 6);
    return n >= BDTA3_PKG_HEAD_LEN && n <= avail ? n : 0;
}

bool
chain_adds_up(const uint8_t* data, uint32_t len)
{
    if (len == 0) {
        return false;
    }
    uint32_t sum = 0;
    while (sum < len) {
        uint32_t n = block_len(data + sum, len - sum);
        if (n == 0) {
            return false;
        }
        sum += n;
    }
    return true;
}

// The rows the blocks of a chain can hold together (each block whole within len,
// and none more than a block may hold).
uint64_t
chain_rows(const uint8_t* data, uint32_t len)
{
    uint64_t rows = 0;
    for (uint32_t sum = 0; sum < len;) {
        const uint32_t n = block_len(data + sum, len - sum);
        if (n == 0) {
            break;
        }
        rows += std::min(bdta3_unpack_n_rows(data + sum), BDTA3_PKG_MAX_ROWS);
        sum += n;
    }
    return rows;
}

// The result-set cache entry of an answer: nothing is an error here, a result that
// cannot be kept is simply not cached.
void
cache_result(int32_t side, vhstmt_t* stmt, vexa_rs_cache_info* cache, const uint8_t* info,
             uint16_t n_tabs, const uint8_t* rows, uint32_t rows_len, uint32_t fetched)
{
    if (n_tabs > VEXA_CR_TAB_MAX) {
        return;
    }
    vexa_sql_info_node* si = vexa_gen_sql_info_node(stmt);
    if (si == nullptr) {
        return;
    }
    vexa_cr_node* node = vexa_gen_cr_node(si, side);
    if (node == nullptr) {
        vexa_free_sql_info_node(si);
        return;
    }
    node->rs_form = stmt->rs_form;
    node->rowid_pos = stmt->rs_form == 2 ? stmt->cursor->cache.bdta.rowid_column : -1;
    uint32_t ids[VEXA_CR_TAB_MAX];
    uint64_t ts[VEXA_CR_TAB_MAX];
    for (uint16_t i = 0; i < n_tabs; i++) {
        ids[i] = cpu_read_4bytes(info + kCacheEntry * i);
        ts[i] = cpu_read_lint64(info + kCacheEntry * i + 4);
    }
    if (!vexa_cr_node_set_tabs(node, ids, ts, n_tabs) ||
        !vexa_cr_node_set_data(node, rows, rows_len, fetched)) {
        vexa_free_cr_node(node);
        return;
    }
    vexa_add_cr_node(cache, node);
}

// An answer without rows ends the result only when it names the total; one that
// names neither would have the cursor ask for the same rows again and again.
int32_t
no_rows(vhstmt_t* stmt, const uint8_t* msg, int64_t* total)
{
    const uint64_t n = nmsg_res_fetch_get_row_count(msg);
    if (n >= static_cast<uint64_t>(VEXA_ROWS_UNKNOWN)) {
        return fail(stmt, kBad);
    }
    *total = static_cast<int64_t>(n);
    return 100;
}

// The exported parsers are called with the statement's cursor open.
bool
no_cursor(vhstmt_t* stmt)
{
    if (stmt->cursor != nullptr) {
        return false;
    }
    add_diag(stmt, VEXA_E_SEQUENCE);
    return true;
}

// A cursor to fill and an answer with its head; false with a record otherwise.
bool
answer_ready(vhstmt_t* stmt, const msgbuf* buf)
{
    if (no_cursor(stmt)) {
        return false;
    }
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        fail(stmt, kBad);
        return false;
    }
    return true;
}

bool
cache_wanted(vhstmt_t* stmt, vexa_rs_cache_info** cache)
{
    return vexa_mdl_get_enable_rs_cache(stmt->con, cache) == 1 && !stmt->con->fe_mode;
}

}  // namespace

extern "C" {

void
nmsg_req_fetch_set_cur_pos(uint8_t* msg, uint64_t v)
{
    cpu_write_lint64(msg + 20, v);
}
void
nmsg_req_fetch_set_row_count(uint8_t* msg, uint64_t v)
{
    cpu_write_lint64(msg + 28, v);
}
void
nmsg_req_fetch_set_max_msg_size(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 38, v);
}
uint64_t
nmsg_res_fetch_get_row_count(const uint8_t* msg)
{
    return cpu_read_lint64(msg + 20);
}
uint32_t
nmsg_res_fetch_get_ret_count(const uint8_t* msg)
{
    return cpu_read_4bytes(msg + 28);
}

int32_t
vexa_realloc_bdta_rs_buf(vexa_bdta_rs* rs, uint32_t len)
{
    const size_t cap = static_cast<size_t>(len) + VEXA_BDTA_AREA_SPARE;
    if (cap > UINT32_MAX) {
        return VEXA_EC_OUT_OF_MEMORY;
    }
    uint8_t* area = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
    if (area == nullptr) {
        return VEXA_EC_OUT_OF_MEMORY;
    }
    di_free(&vexa_mem_mgmt, rs->recv_buf);
    rs->recv_buf = area;
    rs->recv_capacity = static_cast<uint32_t>(cap);
    rs->recv_used = 0;
    return VEXA_SUCCESS;
}

int32_t
vexa_resp_keep_bdta(vhstmt_t* stmt, const uint8_t* msg, uint32_t end)
{
    vexa_bdta_rs* rs = &stmt->cursor->cache.bdta;
    if (end < NMSG_HEAD_LEN) {
        return fail(stmt, kBad);
    }
    const uint32_t body = end - NMSG_HEAD_LEN;
    if (body > rs->recv_capacity) {
        int32_t rc = vexa_realloc_bdta_rs_buf(rs, body);
        if (rc < 0) {
            return fail(stmt, rc);
        }
    }
    rs->last_answer_rows = nmsg_res_execute_get_fetched_rows(msg);
    rs->server_total = static_cast<int64_t>(nmsg_res_execute_get_row_num(msg));
    stmt->cursor->total_rows = rs->server_total;
    if (body != 0) {
        memcpy(rs->recv_buf, msg + NMSG_HEAD_LEN, body);
    }
    rs->recv_used = body;
    return 0;
}

int32_t
vexa_req_fetch(vhstmt_t* stmt, uint64_t pos, uint64_t count, msgbuf* buf)
{
    msgbuf_reset(buf);
    msgbuf_set_stmt(buf, stmt);
    msgbuf_set_ncmd(buf, NMSG_CMD_FETCH);
    uint8_t* h = MSGBUF_HEAD(buf);
    nmsg_req_set_stmtid(h, vexa_stmt_get_stmtid(stmt, stmt->rs_side == 1 ? 1 : 0));
    nmsg_req_fetch_set_cur_pos(h, pos);
    nmsg_req_fetch_set_row_count(h, count);
    nmsg_req_fetch_set_max_msg_size(h, stmt->fetch_pack_sz);
    msgbuf_set_nlen(buf);
    return 0;
}

int32_t
vexa_resp_fetch(vhstmt_t* stmt, uint64_t pos, msgbuf* buf, uint64_t* rows)
{
    *rows = 0;
    if (!answer_ready(stmt, buf)) {
        return -1;
    }
    const uint8_t* msg = buf->recv;
    vexa_rd rd = vexa_rd_answer(buf);
    vexa_cursor* c = stmt->cursor;
    const int32_t code = nmsg_res_get_sqlcode(msg);
    if (code == VEXA_SQL_END_OF_RESULT) {
        c->total_rows = static_cast<int64_t>(nmsg_res_fetch_get_row_count(msg));
        return 100;
    }
    if (code < 0) {
        return server_error(stmt, buf, rd.end);
    }
    if (code > 0 && vexa_is_valid_warn_code(code)) {
        add_diag(stmt, code);
    }
    const uint32_t print = nmsg_res_execute_get_print_length(msg);
    if (print > rd.end - rd.pos) {
        return fail(stmt, kBad);
    }
    const uint32_t ret = nmsg_res_fetch_get_ret_count(msg);
    if (ret == 0) {
        return no_rows(stmt, msg, &c->total_rows);
    }
    const uint32_t from = rd.pos + print;
    int32_t rc = vexa_fill_cursor(stmt, static_cast<int64_t>(pos), ret, msg + from, rd.end - from);
    if (rc < 0) {
        return rc;
    }
    *rows = ret;
    c->total_rows = static_cast<int64_t>(nmsg_res_fetch_get_row_count(msg));
    return 0;
}

int32_t
vexa_resp_fetch_bdta(vhstmt_t* stmt, msgbuf* buf)
{
    if (!answer_ready(stmt, buf)) {
        return -1;
    }
    const uint8_t* msg = buf->recv;
    vexa_rd rd = vexa_rd_answer(buf);
    vexa_bdta_rs* rs = &stmt->cursor->cache.bdta;
    const int32_t code = nmsg_res_get_sqlcode(msg);
    const int64_t total = static_cast<int64_t>(nmsg_res_fetch_get_row_count(msg));
    if (code == VEXA_SQL_END_OF_RESULT) {
        rs->server_total = total;
        return 100;
    }
    if (code < 0) {
        return server_error(stmt, buf, rd.end);
    }
    if (code != 0 && code != 100 && code != 126) {
        return fail(stmt, code);
    }
    const uint32_t ret = nmsg_res_fetch_get_ret_count(msg);
    const uint32_t body = rd.end - rd.pos;
    if (ret == 0) {
        return no_rows(stmt, msg, &rs->server_total);
    }
    if (body > rs->recv_capacity) {
        int32_t rc = vexa_realloc_bdta_rs_buf(rs, body);
        if (rc < 0) {
            return fail(stmt, rc);
        }
    }
    if (stmt->rs_form == 1) {
        rs->last_answer_rows = ret;
        rs->server_total = total;
        if (body > 0) {
            memcpy(rs->recv_buf, msg + rd.pos, body);
        }
        rs->recv_used = body;
        return 0;
    }
    if (rs->block != nullptr) {
        bdta3_free2(vexa_get_env(), rs->memobj, rs->block);
        rs->block = nullptr;
    }
    return vexa_resp_rs_bdta_data(stmt, total, ret, msg + rd.pos, body);
}

int32_t
vexa_resp_rs_bdta_data(vhstmt_t* stmt, int64_t total, uint32_t rows, const uint8_t* data,
                       uint32_t len)
{
    if (no_cursor(stmt)) {
        return -1;
    }
    vexa_bdta_rs* rs = &stmt->cursor->cache.bdta;
    xqenv* env = vexa_get_env();
    rs->last_answer_rows = rows;
    rs->server_total = total;
    uint32_t first = block_len(data, len);
    // The row count sizes the columns before a row is read: a count beyond what
    // the blocks hold is refused before it allocates anything.
    if (first == 0 || chain_rows(data, len) < rows) {
        stmt->cursor->cache_rows = 0;
        return fail(stmt, kBad);
    }
    if (rs->memobj == nullptr) {
        rs->memobj = rt_memobj_vpool_create_ex(env, nullptr, 0, kPoolPiece, __FILE__, __LINE__, 0);
        if (rs->memobj == nullptr) {
            return fail(stmt, VEXA_EC_OUT_OF_MEMORY);
        }
    }
    if (rs->block != nullptr) {
        bdta3_free2(env, rs->memobj, rs->block);
        rs->block = nullptr;
    }
    // The columns are sized for no more rows than the bytes received carry at a
    // byte a row, or than the first block holds: blocks that claim more (a chain of
    // small blocks may claim 10,000 rows each) grow them as each is read, so that
    // a claim alone never sizes them.
    const uint32_t first_rows = std::min(bdta3_unpack_n_rows(data), BDTA3_PKG_MAX_ROWS);
    uint32_t cap = rows <= len ? rows : std::min(rows, std::max(first_rows, len));
    int32_t code = 0;
    bdta3* b = bdta3_unpack_low(env, rs->memobj, data, cap, 1, &code);
    if (b == nullptr) {
        stmt->cursor->cache_rows = 0;
        return fail(stmt, VEXA_E_DATA_BUFFER);
    }
    uint32_t sum = first;
    int32_t rc = 0;
    while (sum < len) {
        uint32_t n = block_len(data + sum, len - sum);
        if (n == 0) {
            rc = kBad;
            break;
        }
        const uint64_t need = static_cast<uint64_t>(b->n_rows) + bdta3_unpack_n_rows(data + sum);
        if (need > cap && cap < rows) {
            const uint64_t grown = std::max(need, static_cast<uint64_t>(cap) * 2);
            cap = static_cast<uint32_t>(std::min(grown, static_cast<uint64_t>(rows)));
            bdta3* wider = nullptr;
            if (bdta3_clone(env, rs->memobj, b, &wider, cap) < 0) {
                rc = VEXA_EC_OUT_OF_MEMORY;
                break;
            }
            bdta3_free2(env, rs->memobj, b);
            b = wider;
        }
        rc = bdta3_unpack_with_bdta_low(env, rs->memobj, b, data + sum, b->n_rows, 0, cap, 1);
        if (rc < 0) {
            break;
        }
        sum += n;
    }
    if (rc == 0 && b->n_rows != rows) {
        rc = kBad;
    }
    if (rc < 0) {
        // A block that holds only part of the chain, or other rows than the answer
        // counts, must not be served.
        bdta3_free2(env, rs->memobj, b);
        stmt->cursor->cache_rows = 0;
        return fail(stmt, rc);
    }
    rs->block = b;
    return 0;
}

int32_t
vexa_resp_rs_rowbuf(int32_t side, vhstmt_t* stmt, const uint8_t* msg, uint32_t recv_len,
                    uint16_t n_cols, uint64_t row_count, uint32_t fetched, uint32_t cc_offset,
                    uint32_t* offset)
{
    if (no_cursor(stmt)) {
        return -1;
    }
    uint32_t off = *offset;
    if (off > recv_len) {
        return fail(stmt, kBad);
    }
    if (n_cols != 0) {
        uint32_t size = 0;
        int32_t rc = vexa_fill_ird_info(stmt, msg + off, recv_len - off, n_cols, &size);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        off += size;
    }
    int32_t rc = vexa_create_lob_rs_if_necessary(stmt);
    if (rc < 0) {
        return rc;
    }
    vexa_cursor* c = stmt->cursor;
    c->total_rows = static_cast<int64_t>(row_count);
    if (stmt->rs_form != 0) {
        c->cache.bdta.server_total = c->total_rows;
    }
    const uint32_t end = cc_offset != 0 ? cc_offset : recv_len;
    const uint8_t* rows = msg + off;
    const uint32_t rows_len = end >= off ? end - off : 0;
    if (fetched != 0) {
        if (end < off || end > recv_len) {
            return fail(stmt, kBad);
        }
        if (stmt->rs_form != 0) {
            rc = vexa_resp_rs_bdta_data(stmt, static_cast<int64_t>(row_count), fetched, rows,
                                        rows_len);
            if (rc < 0) {
                return rc;
            }
            c->cache_first = 0;
            c->cache_rows = fetched;
            c->cache.bdta.rows_received += fetched;
        } else {
            rc = vexa_fill_cursor(stmt, 0, fetched, rows, rows_len);
            if (rc < 0) {
                return rc;
            }
        }
        off = end;
    }
    vexa_rs_cache_info* cache = nullptr;
    if (cc_offset != 0 && cache_wanted(stmt, &cache)) {
        off = cc_offset;
        if (off > recv_len || recv_len - off < 2) {
            return fail(stmt, kBad);
        }
        const uint16_t n = cpu_read_2bytes(msg + off);
        off += 2;
        if (static_cast<uint64_t>(n) * kCacheEntry > recv_len - off) {
            return fail(stmt, kBad);
        }
        // Only a result whose rows all came with this answer can be replayed whole.
        if (static_cast<uint64_t>(fetched) == row_count) {
            cache_result(side, stmt, cache, msg + off, n, rows, fetched != 0 ? rows_len : 0,
                         fetched);
        }
        off += static_cast<uint32_t>(n) * kCacheEntry;
    }
    *offset = off;
    return 0;
}

// ---------------------------------------------------------------- validation

int32_t
vexa_validate_resp_rs_bdta_data(const uint8_t* msg, uint32_t end, uint32_t data_off, uint32_t len)
{
    (void)msg;
    if (data_off > end || len > end - data_off) {
        return kBad;
    }
    return chain_adds_up(msg + data_off, len) ? VEXA_W_SUCCESS : kBad;
}

int32_t
vexa_validate_fetch(msgbuf* buf)
{
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN || buf->stmt == nullptr) {
        return kBad;
    }
    const uint8_t* msg = buf->recv;
    const uint64_t body = nmsg_res_get_len(msg);
    if (body + NMSG_HEAD_LEN != buf->recv_len) {
        return kBad;
    }
    const int32_t code = nmsg_res_get_sqlcode(msg);
    if (code < 0) {
        return code == VEXA_SQL_END_OF_RESULT || vexa_validate_err_msg(msg) >= 0 ? VEXA_W_SUCCESS
                                                                                 : kBad;
    }
    if (buf->stmt->rs_form == 2) {
        return vexa_validate_resp_rs_bdta_data(msg, buf->recv_len, NMSG_HEAD_LEN,
                                               static_cast<uint32_t>(body));
    }
    if (nmsg_res_fetch_get_ret_count(msg) == 0) {
        return kBad;
    }
    if (buf->stmt->rs_form == 0 && nmsg_res_execute_get_print_length(msg) > body) {
        return kBad;
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_validate_resp_rs_rowbuf(vhstmt_t* stmt, const uint8_t* msg, uint32_t end, uint32_t pos)
{
    const uint16_t n_cols = nmsg_res_execute_get_col_num(msg);
    const uint32_t fetched = nmsg_res_execute_get_fetched_rows(msg);
    const uint32_t cc = nmsg_res_execute_get_cc_offset(msg);
    const uint8_t form = nmsg_res_execute_get_rs_bdta_flag(msg);
    const uint64_t limit = static_cast<uint64_t>(nmsg_res_get_len(msg)) + NMSG_HEAD_LEN;
    const int32_t with_base = stmt != nullptr && stmt->new_col_desc != 0 ? 1 : 0;
    if (pos > end) {
        return kBad;
    }
    uint32_t n_obj = 0;
    for (uint16_t i = 0; i < n_cols; i++) {
        int32_t n = vexa_validate_desc_id_common(msg + pos, end - pos, with_base);
        if (n < 0) {
            return kBad;
        }
        n_obj += vexa_validate_desc_is_obj(msg + pos) ? 1 : 0;
        pos += static_cast<uint32_t>(n);
    }
    // The type descriptions of object-typed columns follow the descriptions.
    const uint32_t walk_end = static_cast<uint32_t>(end < limit ? end : limit);
    if (n_obj != 0 &&
        (walk_end < NMSG_HEAD_LEN ||
         vexa_validate_type_descs(msg, &pos, walk_end - NMSG_HEAD_LEN, n_obj) != VEXA_W_SUCCESS)) {
        return kBad;
    }
    const uint32_t rows_end = cc != 0 ? cc : end;
    if (fetched != 0) {
        if (rows_end < pos || rows_end > end || rows_end > limit) {
            return kBad;
        }
        if (form != 0 && !chain_adds_up(msg + pos, rows_end - pos)) {
            return kBad;
        }
    }
    vexa_rs_cache_info* cache = nullptr;
    if (cc != 0 && stmt != nullptr && cache_wanted(stmt, &cache)) {
        if (cc > end || end - cc < 2) {
            return kBad;
        }
        const uint64_t n = cpu_read_2bytes(msg + cc);
        if (n * kCacheEntry > end - cc - 2) {
            return kBad;
        }
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"
