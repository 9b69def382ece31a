// The export run: describing the table or query, the column list, the cluster
// split, endpoints and their connections, the SELECT text, the threads, the end
// of the run, the report and the teardown.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "fexp_int.h"
#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/utl.h"
#include "xq/xqstr.h"

using namespace fexp;

namespace {

// Stored in opts.load by fexp_gen_sql once the row limit has moved into the SELECT text, so that
// the option no longer limits anything.
constexpr int64_t kAllRows = INT64_MAX;

// The zeroing matters to the teardown, which tells from null pointers and cleared flags what was
// never set up. A null result is not reported here; each caller prints its own message.
void*
alloc0(fexp_tsk_sys* ts, size_t n)
{
    void* p = fldr_mem_alloc(env(), ts->mem, n, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, n);
    }
    return p;
}

// Returns the code it has printed, so that a failing step can report and leave in one statement.
int32_t
fail(fldr_inst* inst, int32_t code, const char* text)
{
    fldr_print_err(inst, code, text, 0);
    return code;
}

// The first diagnostic record of a handle: its code and text.
int32_t
first_diag(int16_t kind, vhandle handle, char* text, int16_t cap)
{
    // Without a handle or a record the text is empty and the code 0. Callers can therefore pass a
    // handle that was never made, and test the text or the sign of the code afterwards.
    int32_t native = 0;
    int16_t len = 0;
    text[0] = '\0';
    if (handle == nullptr ||
        !vexa_ok(vexa_get_diag_rec(kind, handle, 1, &native, text, cap, &len))) {
        text[0] = '\0';
        native = 0;
    }
    return native;
}

// A column's function: its text mapped onto the table, a REPLACE's strings at
// most ten bytes each. 0 or the code reported.
int32_t
check_col_fun(fexp_tsk_sys* ts, fldr_col* col)
{
    fldr_inst* inst = ts->inst;
    if (col->exp_text != nullptr) {
        const int32_t rc = fldr_map_fun_str(env(), inst, &ts->table, col, ts->heap);
        if (rc != 0) {
            return fail(inst, rc, nullptr);
        }
    }
    if (col->fun_kind == FLDR_FUN_REPLACE &&
        (strlen(col->fun.search) > 10 || strlen(col->fun.replace) > 10)) {
        return fail(inst, FLDR_E_COL_FUN, nullptr);
    }
    return 0;
}

// Columns of these types are turned into text by the server: fexp_gen_sql wraps them in TO_CHAR
// when the column has a date format and in a CAST to VARCHAR(100) when it has none.
bool
is_date_type(uint16_t t)
{
    return t == 14 || t == 15 || t == 16 || t == 26;
}

// Finds a column by name without regard to case. The result points into ts->table.cols and becomes
// invalid when that array is replaced, as fexp_parse_col_info does.
fldr_table_col*
find_entry(fexp_tsk_sys* ts, const char* name)
{
    for (uint16_t i = 0; i < ts->table.n_cols; i++) {
        if (strcasecmp(ts->table.cols[i].name, name) == 0) {
            return &ts->table.cols[i];
        }
    }
    return nullptr;
}

// Allocates from the heap, so a column is not freed singly. It is not linked into any list yet,
// and a name longer than the field is cut to fit.
fldr_col*
new_col(fexp_tsk_sys* ts, const char* name)
{
    auto* col = static_cast<fldr_col*>(
        mem_heap_alloc_low(env(), ts->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
    if (col == nullptr || fldr_init_col(env(), ts->heap, col) != 0) {
        return nullptr;
    }
    snprintf(col->name, sizeof(col->name), "%s", name);
    return col;
}

// Sets both links of the column itself, so a column taken out by list_remove can be appended
// again. It must not be in a list at the time, or its old neighbours would keep pointing at it.
void
list_append(fldr_load* load, fldr_col* col)
{
    col->next = nullptr;
    col->prev = load->last_col;
    if (load->last_col != nullptr) {
        load->last_col->next = col;
    } else {
        load->first_col = col;
    }
    load->last_col = col;
    load->n_cols++;
}

// A missing neighbour means that the column is the first or last one, and the load's end pointer
// is moved instead. The column must therefore belong to this very load. It stays allocated, with
// both links cleared.
void
list_remove(fldr_load* load, fldr_col* col)
{
    if (col->prev != nullptr) {
        col->prev->next = col->next;
    } else {
        load->first_col = col->next;
    }
    if (col->next != nullptr) {
        col->next->prev = col->prev;
    } else {
        load->last_col = col->prev;
    }
    col->prev = col->next = nullptr;
    load->n_cols--;
}

uint16_t
rd16(const uint8_t* p)
{
    return cpu_read_2bytes(p);
}

// Appends text with each double quote doubled.
int32_t
append_quoted(xqstr* s, rt_memobj* mem, const char* text)
{
    // Only the inner quotes are doubled, so a"b becomes a""b; the caller writes the quotes around
    // the name.
    std::string q;
    for (const char* p = text; *p != '\0'; p++) {
        q += *p;
        if (*p == '"') {
            q += '"';
        }
    }
    return xqstr_append(env(), mem, s, q.c_str());
}

// Appends a text for a SQL literal, each single quote doubled.
int32_t
append_literal(xqstr* s, rt_memobj* mem, const char* text)
{
    std::string q;
    for (const char* p = text; *p != '\0'; p++) {
        q += *p;
        if (*p == '\'') {
            q += '\'';
        }
    }
    return xqstr_append(env(), mem, s, q.c_str());
}

}  // namespace

extern "C" {

// The buffer has room for the worst case, every character being c, plus the terminator: a text of
// 3 characters gets 7 bytes. It is allocated without the task's memory object and belongs to the
// caller. A null result means that the allocation failed.
char*
fexp_dup_quote(const char* text, char c)
{
    const size_t n = strlen(text);
    auto* out = static_cast<char*>(fldr_mem_alloc(env(), nullptr, 2 * n + 1, __FILE__, __LINE__));
    if (out != nullptr) {
        dup_chr(text, out, c);
    }
    return out;
}

// One column of such a type is enough for the describing functions to switch the whole export to
// FEXP_MODE_BOUND. The formatter of bound rows also asks here whether a cell gives up its last
// byte to a terminator.
int32_t
fexp_coltype_is_lob(uint16_t type)
{
    return type == 12 || type == 19 || type == 117 || type == 119;
}

// Maps a descriptor's type code to the type numbers used in fldr_table_col. Many codes stay as
// they are, such as 12; others are folded, so that 24 becomes 119 and 104 becomes 21. A code with
// no mapping, such as 4, gives 65535 instead of an error.
uint16_t
fexp_dtype_2_sqltype(int32_t code)
{
    if ((code >= 1 && code <= 3) || (code >= 5 && code <= 12) || (code >= 14 && code <= 19) ||
        code == 22 || code == 23) {
        return static_cast<uint16_t>(code);
    }
    switch (code) {
    case 24:
        return 119;
    case 26:
        return 117;
    case 100:
    case 101:
    case 106:
        return 20;
    case 1000:
        return 2;
    default:
        break;
    }
    if ((code >= 102 && code <= 105) || (code >= 107 && code <= 112)) {
        return 21;
    }
    return 65535;
}

// The heap and the memory object are borrowed from the instance, not owned. Block mode is the
// starting assumption, and a LOB column found later changes it. Setting ts->inst is also what
// makes fexp_deinit_tsk_sys act, so it has to happen before anything that needs releasing.
int32_t
fexp_init_tsk_sys(fexp_tsk_sys* ts, fldr_inst* inst, fldr_load* load)
{
    ts->heap = inst->heap;
    ts->mem = inst->mem;
    ts->inst = inst;
    ts->load = load;
    ts->recv_mode = FEXP_MODE_BLOCK;
    ts->n_out = 0;
    ts->sql = nullptr;
    ts->discarded = 0;
    ts->written = 0;
    os_mutex2_create(&ts->ep_mutex);
    ts->ep_mutex_made = 1;
    fldr_init_table_info(&ts->table);
    ts->table.n_cols = 0;
    inst->export_stop = 0;
    if (inst->opts.export_mode == 2) {
        os_event2_create(&inst->export_done);
        os_event2_reset(&inst->export_done);
        // Published last and with release order, so that a thread which loads the pointer with
        // acquire order also sees the event created and reset.
        __atomic_store_n(&inst->fexp_ts, ts, __ATOMIC_RELEASE);
    } else {
        inst->fexp_ts = nullptr;
    }
    return 0;
}

// Replaces opts.sql with the converted contents of the SQL file. It must run before
// fexp_set_tab_col chooses between query and table, because that choice looks at opts.sql. With no
// file named, any query already in the options stays.
int32_t
fexp_read_sqlfile(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    if (inst->opts.sqlfile[0] == '\0') {
        return 0;
    }
    fldr_file f;
    fldr_init_file(&f, inst->opts.sqlfile);
    if (fldr_open_file_read(&f) != 0) {
        return fail(inst, FLDR_E_OPEN_FILE, nullptr);
    }
    int32_t rc = 0;
    char* text = nullptr;
    // The limit leaves room for the terminator: the largest accepted size makes n + 1 exactly
    // UINT32_MAX, which still fits in 32 bits.
    if (f.size > static_cast<int64_t>(UINT32_MAX) - 1) {
        rc = fail(inst, FLDR_E_TOO_LARGE, "sqlfile is too large");
    } else if (f.size == 0) {
        rc = fail(inst, FLDR_E_TOO_LARGE, "sqlfile is empty");
    } else {
        const uint32_t n = static_cast<uint32_t>(f.size);
        text = static_cast<char*>(fldr_mem_alloc(env(), ts->mem, n + 1, __FILE__, __LINE__));
        if (text == nullptr) {
            rc = fail(inst, FLDR_E_OUT_OF_MEMORY, "there is no enough space to read sql file");
        } else if (fldr_read_file_by_spec_bytes(&f, text, n) != 0) {
            rc = fail(inst, FLDR_E_TOO_LARGE, nullptr);
        } else {
            text[n] = '\0';
            char* cvt = nullptr;
            uint32_t cvt_len = 0;
            const int32_t crc =
                fldr_cnvt_file_content(env(), inst, inst->opts.local_code,
                                       inst->opts.character_code, text, n, &cvt, &cvt_len);
            // Only the results 0 and 1 together with a text count as converted. A negative code is
            // passed on as it is, while 2 or more, or a missing text, becomes FLDR_E_TOO_LARGE.
            if (crc < 0 || crc >= 2 || cvt == nullptr) {
                rc = crc < 0 ? crc : FLDR_E_TOO_LARGE;
            } else {
                // opts.sql changes hands only after the conversion has succeeded, so a failure
                // leaves the previous query in place. The raw file text is a separate block from
                // ts->mem and is freed below in any case.
                fldr_mem_free(env(), nullptr, inst->opts.sql);
                inst->opts.sql = cvt;
            }
        }
    }
    fldr_mem_free(env(), ts->mem, text);
    fldr_file_close(&f);
    return rc;
}

// Reads a flag byte, the schema and table names, and then for each column a name and four 2-byte
// words; each name is preceded by a 2-byte length. The columns go into a new array that is put
// into ts->table only after the whole reply has been read, so a short reply leaves the old names
// and columns standing.
int32_t
fexp_parse_col_info(fexp_tsk_sys* ts, const uint8_t* reply, uint32_t len, uint16_t n_cols)
{
    fldr_inst* inst = ts->inst;
    uint32_t pos = 0;
    // Written without adding pos and n, which could wrap. With len 10 and pos 8, need(2) holds
    // because 8 <= 8, and need(3) fails because 8 > 7.
    auto need = [&](uint32_t n) { return n <= len && pos <= len - n; };
    auto name = [&](char* out, size_t cap) -> bool {
        if (!need(2)) {
            return false;
        }
        const uint16_t n = rd16(reply + pos);
        pos += 2;
        // A length equal to cap is refused as well, since the terminator needs the last byte.
        if (!need(n) || n >= cap) {
            return false;
        }
        memcpy(out, reply + pos, n);
        out[n] = '\0';
        pos += n;
        return true;
    };
    if (!need(1)) {
        return fail(inst, FLDR_E_TABLE_INFO, "short column description");
    }
    ts->table_flag = reply[pos++];
    char schema[FLDR_NAME_FIELD];
    char table[FLDR_NAME_FIELD];
    if (!name(schema, sizeof(schema)) || !name(table, sizeof(table))) {
        return fail(inst, FLDR_E_TABLE_INFO, "short column description");
    }
    // The extra entry keeps the size above zero for a reply without columns.
    auto* cols = static_cast<fldr_table_col*>(alloc0(ts, sizeof(fldr_table_col) * (n_cols + 1u)));
    if (cols == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, "there id no enough space to alloc col_info");
    }
    for (uint16_t i = 0; i < n_cols; i++) {
        fldr_table_col* c = &cols[i];
        if (!name(c->name, sizeof(c->name)) || !need(8)) {
            fldr_mem_free(env(), ts->mem, cols);
            return fail(inst, FLDR_E_TABLE_INFO, "short column description");
        }
        c->word = rd16(reply + pos);
        c->type = rd16(reply + pos + 2);
        c->prec = rd16(reply + pos + 4);
        c->scale = rd16(reply + pos + 6);
        c->col_id = i;
        pos += 8;
    }
    snprintf(ts->load->sch_name, sizeof(ts->load->sch_name), "%s", schema);
    snprintf(ts->load->tab_name, sizeof(ts->load->tab_name), "%s", table);
    snprintf(ts->table.schema, sizeof(ts->table.schema), "%s", schema);
    snprintf(ts->table.name, sizeof(ts->table.name), "%s", table);
    // Pointers into the old array, such as a column's tab_col, are dead from here on. That is why
    // the columns are linked to their entries only after the description is complete.
    fldr_mem_free(env(), ts->mem, ts->table.cols);
    ts->table.cols = cols;
    ts->table.n_cols = n_cols;
    return 0;
}

// The column-description request on the instance's connection into a fresh
// reply buffer: 0 with the buffer (the caller frees it), or the failure printed.
static int32_t
request_col_info(fexp_tsk_sys* ts, uint8_t** reply, uint32_t* len, uint16_t* n_cols)
{
    fldr_inst* inst = ts->inst;
    *reply =
        static_cast<uint8_t*>(fldr_mem_alloc(env(), ts->mem, FEXP_REPLY_BUF, __FILE__, __LINE__));
    if (*reply == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, "there is no enough space to get col desc info");
    }
    int32_t sub_flag = 0;
    const int32_t rc = vexa_fldr_get_col_info(inst->hcon, ts->table.schema, ts->table.name, *reply,
                                              FEXP_REPLY_BUF, len, n_cols, &sub_flag);
    if (!vexa_ok(rc)) {
        char text[1024];
        if (first_diag(VSQL_HANDLE_DBC, inst->hcon, text, sizeof(text)) < 0) {
            fldr_print_err(inst, FLDR_ERROR, text, 0);
        }
        // The pointer is cleared after the free because fexp_get_col_info releases its reply
        // buffer whatever the result was.
        fldr_mem_free(env(), ts->mem, *reply);
        *reply = nullptr;
        return fail(inst, FLDR_E_TABLE_INFO, nullptr);
    }
    // A first value only: fexp_set_mpp_info clears dpc_mode again when the export is not to be
    // split.
    inst->dpc_mode = static_cast<uint32_t>(sub_flag);
    return 0;
}

int32_t
fexp_get_col_info(fexp_tsk_sys* ts)
{
    uint8_t* reply = nullptr;
    uint32_t len = 0;
    uint16_t n = 0;
    int32_t rc = request_col_info(ts, &reply, &len, &n);
    if (rc == 0) {
        rc = fexp_parse_col_info(ts, reply, len, n);
    }
    fldr_mem_free(env(), ts->mem, reply);
    return rc;
}

// Describes a query in place of a table: the text is prepared on the instance's statement, and
// names, types, lengths and scales are read from its row descriptor. In export mode 1 the query
// must draw on a single base table, whose flag and names are then fetched as well.
int32_t
fexp_set_virtual_table_info(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    fldr_table* t = &ts->table;
    if (ts->load->sch_name[0] != '\0') {
        snprintf(t->schema, sizeof(t->schema), "%s", ts->load->sch_name);
    } else {
        snprintf(t->schema, sizeof(t->schema), "%s", inst->opts.user);
        xq_strupr(t->schema);
    }
    snprintf(t->name, sizeof(t->name), "%s", "##VIRTUAL_TAB##");
    char text[1024];
    if (!vexa_ok(vexa_prepare2(inst->hstmt, inst->opts.sql))) {
        first_diag(VSQL_HANDLE_STMT, inst->hstmt, text, sizeof(text));
        return fail(inst, FLDR_E_TABLE_INFO, text);
    }
    int16_t n = 0;
    int32_t fun_code = 0;
    // A statement is accepted only if its function code is 1 and it has at least one column;
    // anything else ends the export before columns are allocated.
    if (!vexa_ok(vexa_number_columns(inst->hstmt, &n)) ||
        !vexa_ok(vexa_get_diag_field(VSQL_HANDLE_STMT, inst->hstmt, 0,
                                     VSQL_DIAG_DYNAMIC_FUNCTION_CODE, &fun_code, 4, nullptr)) ||
        fun_code != 1 || n <= 0) {
        return fail(inst, FLDR_E_TABLE_INFO, nullptr);
    }
    auto* cols = static_cast<fldr_table_col*>(alloc0(ts, sizeof(fldr_table_col) * (n + 1u)));
    if (cols == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY,
                    "there is no space to alloc virtual table col info");
    }
    fldr_mem_free(env(), ts->mem, t->cols);
    // The array is attached before it is filled, so when a descriptor call below fails,
    // fexp_deinit_tsk_sys still finds and frees it.
    t->cols = cols;
    t->n_cols = static_cast<uint16_t>(n);
    // The empty name means that no base table has been seen. In export mode 1 the first column
    // fills it in and the later ones must match it; in the other modes it stays empty.
    t->name[0] = '\0';
    vhdesc ird = nullptr;
    if (!vexa_ok(
            vexa_get_stmt_attr(inst->hstmt, VSQL_ATTR_IMP_ROW_DESC, &ird, sizeof(ird), nullptr)) ||
        ird == nullptr) {
        return fail(inst, FLDR_E_TABLE_INFO, nullptr);
    }
    for (int16_t i = 0; i < n; i++) {
        fldr_table_col* c = &cols[i];
        // Descriptor records are numbered from 1, the column array from 0.
        const uint16_t rec = static_cast<uint16_t>(i + 1);
        int32_t got = 0;
        int16_t type = 0;
        int64_t length = 0;
        int16_t scale = 0;
        int32_t fe = 0;
        if (!vexa_ok(vexa_get_desc_field(ird, rec, 1011, c->name, sizeof(c->name) - 1, &got)) ||
            !vexa_ok(vexa_get_desc_field(ird, rec, 2, &type, sizeof(type), &got)) ||
            !vexa_ok(vexa_get_desc_field(ird, rec, 1005, &length, sizeof(length), &got)) ||
            !vexa_ok(vexa_get_desc_field(ird, rec, 1006, &scale, sizeof(scale), &got))) {
            return fail(inst, FLDR_E_TABLE_INFO, nullptr);
        }
        // The call above was given one byte less than the field holds, and that last byte is set
        // here, so the name is terminated whatever was returned.
        c->name[sizeof(c->name) - 1] = '\0';
        c->col_id = static_cast<uint16_t>(i);
        c->type = fexp_dtype_2_sqltype(type);
        c->prec = static_cast<uint16_t>(length);
        c->scale = c->type == 20 || c->type == 21 ? 0 : static_cast<uint16_t>(scale);
        if (fexp_coltype_is_lob(c->type)) {
            ts->recv_mode = FEXP_MODE_BOUND;
        }
        if (vexa_ok(vexa_get_desc_field(ird, rec, 10006, &fe, sizeof(fe), &got)) && fe == 1) {
            return fail(inst, FLDR_E_TABLE_INFO, "Fast loading table with FE column");
        }
        if (inst->opts.export_mode == 1) {
            char base[FLDR_NAME_FIELD] = {};
            if (!vexa_ok(vexa_get_desc_field(ird, rec, 15, base, sizeof(base) - 1, &got))) {
                return fail(inst, FLDR_E_TABLE_INFO, nullptr);
            }
            if (t->name[0] == '\0') {
                snprintf(t->name, sizeof(t->name), "%s", base);
            } else if (strcasecmp(t->name, base) != 0) {
                return fail(inst, FLDR_E_NOT_SUPPORTED,
                            "Not support two or more tables in export mode 1!");
            }
        }
    }
    if (inst->opts.export_mode == 1) {
        uint8_t* reply = nullptr;
        uint32_t len = 0;
        uint16_t nc = 0;
        int32_t rc = request_col_info(ts, &reply, &len, &nc);
        if (rc != 0) {
            return rc;
        }
        // Only the flag and the names of the base table are kept.
        fldr_table_col* keep = t->cols;
        const uint16_t keep_n = t->n_cols;
        // fexp_parse_col_info frees the array it finds and installs its own. Setting cols to null
        // first keeps the query's columns out of its reach. Afterwards the table's array is
        // dropped and the query's is put back, on failure too, so that the teardown frees the
        // right one.
        t->cols = nullptr;
        rc = fexp_parse_col_info(ts, reply, len, nc);
        fldr_mem_free(env(), ts->mem, reply);
        fldr_mem_free(env(), ts->mem, t->cols);
        t->cols = keep;
        t->n_cols = keep_n;
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Makes the load's column list agree with the described columns. An empty list gets every column
// in order, and a list without a query stays as written. With a query, the list is reordered to
// follow the query: from the list B, X, A and a query returning A, B, the result is X, A, B with X
// skipped.
int32_t
fexp_build_full_col(fexp_tsk_sys* ts)
{
    fldr_load* load = ts->load;
    fldr_table* t = &ts->table;
    if (load->first_col == nullptr) {
        for (uint16_t i = 0; i < t->n_cols; i++) {
            fldr_col* col = new_col(ts, t->cols[i].name);
            if (col == nullptr) {
                return fail(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            }
            list_append(load, col);
        }
        return 0;
    }
    if (ts->inst->opts.sql == nullptr) {
        return 0;
    }
    const uint32_t old_n = load->n_cols;
    fldr_col* old_last = load->last_col;
    for (uint16_t i = 0; i < t->n_cols; i++) {
        fldr_col* found = nullptr;
        // Only the columns the query has not yet taken are searched.
        for (fldr_col* c = load->first_col; c != nullptr; c = c->next) {
            if (strcasecmp(c->name, t->cols[i].name) == 0) {
                found = c;
                break;
            }
            if (c == old_last) {
                break;
            }
        }
        if (found != nullptr) {
            // old_last marks the end of the part not yet placed. When that very column is moved to
            // the tail, the mark has to step back to its predecessor, or the search would run on
            // into columns already placed.
            if (found == old_last) {
                old_last = found->prev;
            }
            list_remove(load, found);
            list_append(load, found);
        } else {
            fldr_col* col = new_col(ts, t->cols[i].name);
            if (col == nullptr) {
                return fail(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            }
            list_append(load, col);
        }
    }
    (void)old_n;
    // What matched no query column is left at the head, neither selected nor written.
    const uint32_t tail = t->n_cols;
    // Each described column now has one place at the tail, so the surplus at the head is what
    // matched nothing: in a list of 3 for a query of 2 columns, the first 1 is skipped.
    uint32_t head = load->n_cols - tail;
    for (fldr_col* c = load->first_col; c != nullptr && head > 0; c = c->next, head--) {
        c->exp_skip = 1;
    }
    return 0;
}

// Settles everything about the columns: description, list, checks, output order, enclosures and
// heading. The order counts. The schema and table names are set first because the description
// request sends them, and the SQL file is read before the choice between query and table.
int32_t
fexp_set_tab_col(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    fldr_load* load = ts->load;
    fldr_opts* o = &inst->opts;
    const char* schema = load->sch_name[0] != '\0' ? load->sch_name : inst->login_schema;
    snprintf(ts->table.schema, sizeof(ts->table.schema), "%.*s",
             static_cast<int>(sizeof(ts->table.schema) - 1), schema);
    snprintf(ts->table.name, sizeof(ts->table.name), "%s", load->tab_name);
    int32_t rc = fexp_read_sqlfile(ts);
    if (rc != 0) {
        return rc;
    }
    rc = o->sql != nullptr ? fexp_set_virtual_table_info(ts) : fexp_get_col_info(ts);
    if (rc != 0) {
        return rc;
    }
    rc = fexp_build_full_col(ts);
    if (rc != 0) {
        return rc;
    }
    // Sized for the whole list, skipped columns included, so n_out cannot outgrow it. The position
    // in this array is the column's output position, by which the formatters also pick widths and
    // cells.
    ts->out_cols = static_cast<fldr_col**>(alloc0(ts, sizeof(fldr_col*) * (load->n_cols + 1u)));
    if (ts->out_cols == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    }
    uint32_t heading = 0;
    for (fldr_col* col = load->first_col; col != nullptr; col = col->next) {
        if (col->exp_skip == 1) {
            continue;
        }
        fldr_table_col* e = find_entry(ts, col->name);
        if (e == nullptr) {
            return fail(inst, FLDR_E_COL_MISMATCH, nullptr);
        }
        // The parsed model is not kept. The point is to reject a format that does not suit the
        // column's type before any thread or output file exists.
        if (col->date_fmt[0] != '\0') {
            dfm* model = nullptr;
            const int32_t prec = e->scale;  // the precision word
            if (ts->heap == nullptr ||
                parse_date_fmt(env(), col->date_fmt, ts->heap, e->type, prec, 7, &model) < 0 ||
                model == nullptr) {
                return fail(inst, FLDR_E_INVALID_DATE_FMT, "alloc parse data fmt failed");
            }
        }
        rc = check_col_fun(ts, col);
        if (rc != 0) {
            return rc;
        }
        if (fexp_coltype_is_lob(e->type)) {
            ts->recv_mode = FEXP_MODE_BOUND;
        }
        // Column and entry point at each other from here on. fexp_gen_sql and the row formatters
        // read the type through tab_col, so a column without this link must not reach them.
        col->tab_col = e;
        e->load_col = col;
        if (o->colname_heading == 1) {
            // The last argument marks the first output column, which is why this call has to come
            // before n_out is raised below.
            fexp_calc_colname(ts, &heading, col, ts->n_out == 0);
        }
        ts->out_cols[ts->n_out++] = col;
    }
    // In compatible mode 1 only columns of types 0 to 2 receive an enclosure here: the load's, or
    // a double quote when the load has none. Columns that have no separator record, or already
    // have an enclosure, are passed over.
    if (o->compatible_mode == 1 && load->sep != nullptr) {
        for (uint16_t j = 0; j < ts->n_out; j++) {
            fldr_col* col = ts->out_cols[j];
            const uint16_t type = static_cast<const fldr_table_col*>(col->tab_col)->type;
            if (type > 2 || col->sep == nullptr || col->sep->enclose_len != 0) {
                continue;
            }
            if (load->sep->enclose_len != 0) {
                memcpy(col->sep->enclose, load->sep->enclose, sizeof(col->sep->enclose));
                memcpy(col->sep->enclose_hex, load->sep->enclose_hex,
                       sizeof(col->sep->enclose_hex));
                col->sep->enclose_len = load->sep->enclose_len;
                col->sep->enclose_is_hex = load->sep->enclose_is_hex;
            } else {
                strcpy(col->sep->enclose, "\"");
                col->sep->enclose_len = 1;
            }
        }
        // The load's enclosure is cleared after the loop has copied from it. fexp_col_seps falls
        // back to it, so a column that still has no enclosure of its own is now written without
        // one.
        load->sep->enclose[0] = '\0';
        load->sep->enclose_hex[0] = '\0';
        load->sep->enclose_len = 0;
    }
    if (o->colname_heading == 1) {
        // The heading is measured again now that the enclosures are settled.
        heading = 0;
        for (uint16_t j = 0; j < ts->n_out; j++) {
            fexp_calc_colname(ts, &heading, ts->out_cols[j], j == 0);
        }
        ts->heading_cap = heading + 129;
        ts->heading = static_cast<char*>(alloc0(ts, ts->heading_cap));
        if (ts->heading == nullptr) {
            return fail(inst, FLDR_E_OUT_OF_MEMORY, "alloc tsk_sys col_buf failed");
        }
        fexp_write_colname(ts, ts->heading, &ts->heading_len);
    }
    return 0;
}

// Returns the column of that name, adding it if the list has none. An added column is marked as
// skipped, so it takes no part in the SELECT or the output, while an existing one is returned
// unchanged. Null means that no column could be made.
fldr_col*
fexp_add_col_if_necessary(fexp_tsk_sys* ts, const char* name)
{
    for (fldr_col* c = ts->load->first_col; c != nullptr; c = c->next) {
        if (strcasecmp(c->name, name) == 0) {
            return c;
        }
    }
    fldr_col* col = new_col(ts, name);
    if (col != nullptr) {
        col->exp_skip = 1;
        list_append(ts->load, col);
    }
    return col;
}

// Builds col_map, which gives for each place in the load's list the index of that column in
// ts->table.cols. For a table with columns A, B and a list B, A the map is 1, 0. The list must
// cover the table exactly, so a different count is refused before the map is allocated.
int32_t
fexp_crt_col_map(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    int32_t rc = fexp_build_full_col(ts);
    if (rc != 0) {
        return rc;
    }
    if (ts->load->n_cols != ts->table.n_cols) {
        return fail(inst, FLDR_E_COL_MAP, nullptr);
    }
    ts->col_map = static_cast<uint16_t*>(mem_heap_alloc_low(
        env(), ts->heap, sizeof(uint16_t) * (ts->load->n_cols + 1u), 0, __FILE__, __LINE__));
    if (ts->col_map == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    }
    uint32_t i = 0;
    for (fldr_col* col = ts->load->first_col; col != nullptr; col = col->next, i++) {
        fldr_table_col* e = find_entry(ts, col->name);
        if (e == nullptr) {
            return fail(inst, FLDR_E_COL_MAP, nullptr);
        }
        // find_entry returns a pointer into the array, so the difference to its start is the
        // column's index.
        ts->col_map[i] = static_cast<uint16_t>(e - ts->table.cols);
        if (col->date_fmt[0] != '\0') {
            dfm* model = nullptr;
            // The entries are the source's own types: the format is checked alone.
            if (parse_date_fmt(env(), col->date_fmt, ts->heap, 16, -1, 7, &model) < 0 ||
                model == nullptr) {
                return fail(inst, FLDR_E_INVALID_DATE_FMT, "alloc parse data fmt failed");
            }
        }
        rc = check_col_fun(ts, col);
        if (rc != 0) {
            return rc;
        }
        col->tab_col = e;
        e->load_col = col;
    }
    return 0;
}

// Decides whether the export is split over the sites of a cluster. fexp_init_ep_sys reads
// inst->mpp_info afterwards, and without it the export runs on one endpoint. It must follow
// fexp_set_tab_col, which sets the table flag and dpc_mode that are tested here.
int32_t
fexp_set_mpp_info(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    fldr_opts* o = &inst->opts;
    // A query outside export mode 1, or a table whose flag is 0 in dpc_mode 1, is not split.
    // dpc_mode is cleared as well, because fexp_gen_sql leaves out the table name while it is 1.
    if ((o->sql != nullptr && o->export_mode != 1) ||
        (inst->dpc_mode == 1 && ts->table_flag == 0)) {
        inst->dpc_mode = 0;
        return 0;
    }
    const char* schema = ts->load->sch_name[0] != '\0' ? ts->load->sch_name : inst->login_schema;
    snprintf(inst->table.svr_schema, sizeof(inst->table.svr_schema), "%.*s",
             static_cast<int>(sizeof(inst->table.svr_schema) - 1), schema);
    if (inst->table.svr_name[0] == '\0') {
        snprintf(inst->table.svr_name, sizeof(inst->table.svr_name), "%s", ts->table.name);
    }
    if (o->mpp_client != 1) {
        inst->dpc_mode = 0;
        return 0;
    }
    if (fldr_get_tab_mpp_info(inst) != 0 || !vexa_ok(vexa_commit(inst->hcon))) {
        return FLDR_ERROR;
    }
    // Outside dpc_mode the site list is dropped for distribution kind 5 and when a single output
    // file is asked for, which leaves one endpoint doing the whole export.
    if (inst->dpc_mode == 0 && inst->mpp_info != nullptr &&
        (inst->mpp_info->dist_kind == 5 || o->single_file == 1)) {
        fldr_inst_free_mpp_info(inst);
    }
    return 0;
}

// Prepares one endpoint for the receive mode already chosen: bind nodes and the LOB file for bound
// mode, a block buffer otherwise. It also clears the connection handles, so a caller that lends
// its own handles has to set them after this call.
int32_t
fexp_ep_init(fexp_tsk_sys* ts, fexp_ep* ep)
{
    ep->inst = ts->inst;
    ep->taken = 0;
    ep->henv = nullptr;
    ep->hcon = nullptr;
    ep->hstmt = nullptr;
    ep->write_free = {};
    ep->write_cur = {};
    os_semaphore_create2(&ep->write_sema, 0);
    os_semaphore_create2(&ep->bind_sema, 0);
    // Set once both semaphores exist. The teardown frees them only under this flag, so an endpoint
    // that never came this far is left alone.
    ep->sema_made = 1;
    if (ts->recv_mode == FEXP_MODE_BOUND) {
        ep->bind_free = {};
        ep->cur_bind = nullptr;
        for (auto& node : ep->bind_nodes) {
            node = {};
            // Each node keeps its endpoint, because the handling thread gets only the node and
            // needs the endpoint to find a write node.
            node.ep = ep;
        }
        return fexp_init_lob_file(ts, ep);
    }
    ep->blk_buf =
        static_cast<uint8_t*>(fldr_mem_alloc(env(), ts->mem, FEXP_BLOCK_BUF, __FILE__, __LINE__));
    if (ep->blk_buf == nullptr) {
        return fail(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    }
    ep->blk_cap = FEXP_BLOCK_BUF;
    ep->blk_used = 0;
    return 0;
}

// When a handle could not be allocated, the caller passes its parent, or null if there is none. An
// empty text is turned into a null pointer, so that an empty message is not printed. The failure
// is also recorded on the instance.
static int32_t
ep_conn_fail(fexp_tsk_sys* ts, int16_t kind, vhandle handle)
{
    char text[1024];
    first_diag(kind, handle, text, sizeof(text));
    fldr_print_err(ts->inst, FLDR_E_CONNECT, text[0] != '\0' ? text : nullptr, 0);
    fldr_inst_add_diag(ts->inst, FLDR_E_CONNECT, text[0] != '\0' ? text : nullptr);
    return FLDR_E_CONNECT;
}

int32_t
fexp_ep_conn_init(fexp_tsk_sys* ts, fexp_ep* ep)
{
    fldr_inst* inst = ts->inst;
    fldr_opts* o = &inst->opts;
    // Set before the first handle is made, so that fexp_ep_disconnect also cleans up a connection
    // that was only partly built.
    ep->own_conn = 1;
    if (!vexa_ok(vexa_alloc_env(&ep->henv))) {
        // A handle whose allocation failed is put back to null, here and for the connection and
        // the statement below, so that the disconnect does not release something that was never
        // made.
        ep->henv = nullptr;
        return ep_conn_fail(ts, VSQL_HANDLE_ENV, nullptr);
    }
    if (!vexa_ok(vexa_alloc_con(ep->henv, &ep->hcon))) {
        ep->hcon = nullptr;
        return ep_conn_fail(ts, VSQL_HANDLE_ENV, ep->henv);
    }
    // These values go into the shared instance, not the endpoint, so with several sites those of
    // the last endpoint remain.
    int32_t v = 0;
    if (vexa_ok(vexa_get_con_attr(ep->hcon, VSQL_ATTR_LOCAL_CODE, &v, 4, nullptr))) {
        o->local_code = v;
    }
    if (vexa_ok(vexa_get_con_attr(ep->hcon, VSQL_ATTR_LANG_ID, &v, 4, nullptr))) {
        inst->lang_id = v;
    }
    vexa_set_con_attr(ep->hcon, VSQL_ATTR_AUTOCOMMIT, num(0), 0);
    vexa_set_con_attr(ep->hcon, VSQL_ATTR_LOGIN_PORT, num(ep->site->port), 0);
    int32_t rc;
    if (o->login_options != nullptr) {
        // Works on a copy, so that the shared login options stay as given while the first two
        // bytes are changed for this site's login.
        utl_uid_ext ext = *static_cast<const utl_uid_ext*>(o->login_options);
        uint16_t cluster = 1;
        memcpy(&ext, &cluster, sizeof(cluster));
        rc = vexa_login2(ep->hcon, ep->site->addr, o->user, o->password, &ext);
    } else {
        vexa_set_con_attr(ep->hcon, VSQL_ATTR_SSL_PATH, o->ssl_path,
                          static_cast<int32_t>(strlen(o->ssl_path)));
        vexa_set_con_attr(ep->hcon, VSQL_ATTR_SSL_PWD, o->ssl_pwd,
                          static_cast<int32_t>(strlen(o->ssl_pwd)));
        vexa_set_con_attr(ep->hcon, VSQL_ATTR_MPP_LOGIN, num(1), 0);
        rc = vexa_login(ep->hcon, ep->site->addr, o->user, o->password);
    }
    if (!vexa_ok(rc)) {
        return ep_conn_fail(ts, VSQL_HANDLE_DBC, ep->hcon);
    }
    char schema[FLDR_NAME_FIELD] = {};
    // server_code is kept on the instance because the row formatters compare it with the file's
    // encoding to decide whether values need converting.
    if (!vexa_ok(vexa_get_con_attr(ep->hcon, VSQL_ATTR_CURRENT_SCHEMA, schema, sizeof(schema),
                                   nullptr)) ||
        !vexa_ok(
            vexa_get_con_attr(ep->hcon, VSQL_ATTR_SERVER_CODE, &inst->server_code, 4, nullptr))) {
        return ep_conn_fail(ts, VSQL_HANDLE_DBC, ep->hcon);
    }
    schema[FLDR_NAME_FIELD - 1] = '\0';
    memcpy(inst->login_schema, schema, sizeof(schema));
    // After the login the connection's local code becomes the encoding of the output, while the
    // SQL text keeps local_code through the statement attribute set below.
    vexa_set_con_attr(ep->hcon, VSQL_ATTR_LOCAL_CODE, num(o->character_code), 0);
    if (!vexa_ok(vexa_alloc_stmt(ep->hcon, &ep->hstmt))) {
        ep->hstmt = nullptr;
        return ep_conn_fail(ts, VSQL_HANDLE_DBC, ep->hcon);
    }
    vexa_fldr_stmt_set_inner(ep->hstmt, 1);
    vexa_set_stmt_attr(ep->hstmt, VSQL_ATTR_SQL_CHARSET, num(o->local_code), 0);
    return 0;
}

// Releases only a connection the endpoint made itself. In the single-endpoint case own_conn is 0,
// the handles are the instance's, and they must survive. The order runs from statement to
// connection to environment, since each depends on the next. A second call does nothing.
void
fexp_ep_disconnect(fexp_ep* ep)
{
    if (ep->own_conn != 1) {
        return;
    }
    if (ep->hstmt != nullptr) {
        vexa_free_stmt(ep->hstmt);
    }
    if (ep->hcon != nullptr) {
        vexa_logout(ep->hcon);
        vexa_free_con(ep->hcon);
    }
    if (ep->henv != nullptr) {
        vexa_free_env(ep->henv);
    }
    ep->hstmt = nullptr;
    ep->hcon = nullptr;
    ep->henv = nullptr;
    ep->own_conn = 0;
}

// Creates one endpoint for each site, each with its own login, or a single one that borrows the
// instance's connection.
int32_t
fexp_init_ep_sys(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    const uint16_t term_len = ts->load->sep != nullptr ? ts->load->sep->fld_term_len : 0;
    // The terminators and two more bytes for each column come on top of a fixed 1048576 bytes: 10
    // columns with a 1-byte terminator give 30 + 1048576 = 1048606.
    ts->row_text_size = static_cast<int32_t>(ts->n_out * (term_len + 2u) + 1048576u);
    const fldr_mpp_info* mpp = inst->mpp_info;
    const uint16_t n = mpp != nullptr && mpp->n_sites > 0 ? mpp->n_sites : 1;
    ts->eps = static_cast<fexp_ep*>(alloc0(ts, sizeof(fexp_ep) * n));
    if (ts->eps == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    }
    if (mpp != nullptr && mpp->n_sites > 0) {
        for (uint16_t i = 0; i < n; i++) {
            fexp_ep* ep = &ts->eps[i];
            ep->site = &inst->mpp_info->sites[i];
            ep->node_no = static_cast<uint16_t>(ep->site->site_no);
            // Raised before the endpoint is set up, so that one which fails halfway is still
            // covered by the teardown, whose loops stop at n_eps.
            ts->n_eps = static_cast<uint16_t>(i + 1);
            int32_t rc = fexp_ep_init(ts, ep);
            if (rc == 0) {
                rc = fexp_ep_conn_init(ts, ep);
            }
            if (rc != 0) {
                return rc;
            }
        }
        return 0;
    }
    fexp_ep* ep = &ts->eps[0];
    ts->n_eps = 1;
    ep->node_no = 0;
    int32_t rc = fexp_ep_init(ts, ep);
    // The handles are lent, not handed over: own_conn stays 0 from the zeroed allocation. They are
    // set after fexp_ep_init because that call clears them.
    ep->henv = inst->henv;
    ep->hcon = inst->hcon;
    ep->hstmt = inst->hstmt;
    return rc;
}

// Gives each endpoint out once, under the mutex, so that two threads cannot get the same one. Null
// means that none is left. fexp_init_threads also calls it just to use up an endpoint.
fexp_ep*
fexp_get_new_ep(fexp_tsk_sys* ts)
{
    fexp_ep* out = nullptr;
    os_mutex2_enter(&ts->ep_mutex);
    for (uint16_t i = 0; i < ts->n_eps; i++) {
        if (ts->eps[i].taken == 0) {
            ts->eps[i].taken = 1;
            out = &ts->eps[i];
            break;
        }
    }
    os_mutex2_exit(&ts->ep_mutex);
    return out;
}

// Builds the SELECT for a table export from the columns that are not skipped, for example SELECT
// "A",CAST("D" AS VARCHAR(100)) FROM "S"."T". After a failed append rc stays set and the remaining
// appends are skipped. *out is a copy from ts->mem, which the task system then owns.
int32_t
fexp_gen_sql(fexp_tsk_sys* ts, char** out)
{
    fldr_inst* inst = ts->inst;
    fldr_opts* o = &inst->opts;
    xqstr* s = xqstr_create(env(), ts->mem, 1024);
    if (s == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    }
    int32_t rc = xqstr_append(env(), ts->mem, s, "SELECT ");
    if (rc == 0 && o->skip != 0) {
        char top[64];
        snprintf(top, sizeof(top), "TOP %lld, %lld  ", static_cast<long long>(o->skip),
                 static_cast<long long>(o->load));
        rc = xqstr_append(env(), ts->mem, s, top);
        // The TOP clause now does the skipping and limiting, so both options are neutralised to
        // keep them from being applied a second time. Skip 10 with load 100 gives TOP 10, 100.
        // When skip is 0 no clause is written and load keeps its value.
        o->skip = 0;
        o->load = kAllRows;
    }
    bool first = true;
    for (fldr_col* col = ts->load->first_col; rc == 0 && col != nullptr; col = col->next) {
        if (col->exp_skip == 1) {
            continue;
        }
        const auto* e = static_cast<const fldr_table_col*>(col->tab_col);
        const uint16_t type = e != nullptr ? e->type : 0;
        if (!first) {
            rc = xqstr_append(env(), ts->mem, s, ",");
        }
        first = false;
        const char* fmt = nullptr;
        bool cast = false;
        if (is_date_type(type)) {
            fmt = col->date_fmt[0] != '\0' ? col->date_fmt : nullptr;
            cast = fmt == nullptr;
        } else if (type == 10 || type == 11) {
            fmt = col->float_fmt[0] != '\0' ? col->float_fmt
                                            : (o->float_fmt[0] != '\0' ? o->float_fmt : nullptr);
        }
        if (rc == 0 && fmt != nullptr) {
            rc = xqstr_append(env(), ts->mem, s, "TO_CHAR(\"");
            rc = rc != 0 ? rc : append_quoted(s, ts->mem, col->name);
            rc = rc != 0 ? rc : xqstr_append(env(), ts->mem, s, "\",'");
            rc = rc != 0 ? rc : append_literal(s, ts->mem, fmt);
            rc = rc != 0 ? rc : xqstr_append(env(), ts->mem, s, "')");
        } else if (rc == 0 && cast) {
            rc = xqstr_append(env(), ts->mem, s, "CAST(\"");
            rc = rc != 0 ? rc : append_quoted(s, ts->mem, col->name);
            rc = rc != 0 ? rc : xqstr_append(env(), ts->mem, s, "\" AS VARCHAR(100))");
        } else if (rc == 0) {
            rc = xqstr_append(env(), ts->mem, s, "\"");
            rc = rc != 0 ? rc : append_quoted(s, ts->mem, col->name);
            rc = rc != 0 ? rc : xqstr_append(env(), ts->mem, s, "\"");
        }
    }
    rc = rc != 0 ? rc : xqstr_append(env(), ts->mem, s, " FROM ");
    // In dpc_mode 1 the text ends after FROM and no table is named here.
    if (rc == 0 && inst->dpc_mode != 1) {
        rc = xqstr_append(env(), ts->mem, s, "\"");
        rc = rc != 0 ? rc : append_quoted(s, ts->mem, ts->table.schema);
        rc = rc != 0 ? rc : xqstr_append(env(), ts->mem, s, "\".\"");
        rc = rc != 0 ? rc : append_quoted(s, ts->mem, ts->table.name);
        rc = rc != 0 ? rc : xqstr_append(env(), ts->mem, s, "\"");
    }
    char* text = rc == 0 ? xqstr_getstr(env(), ts->mem, s) : nullptr;
    char* copy = nullptr;
    if (text != nullptr) {
        const size_t n = strlen(text);
        copy = static_cast<char*>(fldr_mem_alloc(env(), ts->mem, n + 1, __FILE__, __LINE__));
        if (copy != nullptr) {
            memcpy(copy, text, n + 1);
        }
    }
    // The copy is made before the string is freed, because text may point into its storage. A
    // failed append and a failed copy both arrive at the null test below and are reported as out
    // of memory.
    xqstr_free(env(), ts->mem, s);
    if (copy == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    }
    *out = copy;
    return 0;
}

// Creates the receiving side for the mode settled by the column types. In block mode a thread
// count of 0 counts as 1, and the second figure grows with the threads: 4 threads pass 2000. Bound
// mode ignores the option, since it runs one handler for each endpoint.
int32_t
fexp_init_export_sys(fexp_tsk_sys* ts)
{
    if (ts->recv_mode == FEXP_MODE_BOUND) {
        return fexp_crt_nmode_sys(ts);
    }
    uint32_t t = ts->inst->opts.task_thread_number;
    if (t == 0) {
        t = 1;
    }
    return fexp_crt_bmode_sys(ts, t, 500 * t);
}

// Starts the writer, the handlers and then the receivers, and records in the started flags what is
// really running. fexp_set_tsk_over relies on those records to know which threads to wait for and
// how many end marks to send.
int32_t
fexp_init_threads(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    const bool bound = ts->recv_mode == FEXP_MODE_BOUND;
    for (uint16_t i = 0; i < ts->n_eps; i++) {
        if (bound) {
            int32_t rc = fexp_bind_column(ts, &ts->eps[i]);
            if (rc != 0) {
                return rc;
            }
        }
    }
    // Every count is set before any thread runs, so that an early end is seen.
    const uint32_t handlers = bound ? ts->n_eps : ts->bmode->n_threads;
    if (bound) {
        ts->nmode->n_recv = ts->n_eps;
        ts->nmode->n_handle = static_cast<int32_t>(handlers);
    } else {
        ts->bmode->n_recv = ts->n_eps;
        ts->bmode->n_handle = static_cast<int32_t>(handlers);
    }
    // From here on the code works through these pointers, so the failure paths are the same for
    // both modes.
    int32_t* n_recv = bound ? &ts->nmode->n_recv : &ts->bmode->n_recv;
    int32_t* n_handle = bound ? &ts->nmode->n_handle : &ts->bmode->n_handle;
    os_event2* end = bound ? &ts->nmode->end_event : &ts->bmode->end_event;
    // The writer and the handlers start before the receive threads: when one of
    // them cannot start, nothing has been fetched yet, no receive thread runs
    // that would outlive the task system, and the run ends with the failure
    // once the threads that did start have taken their end marks.
    if (inst->opts.export_mode != 2) {
        if (os_thread_create(fexp_writing_thread, ts, nullptr, "fexp_writing_thrd") < 0) {
            fexp_set_fail(ts, FLDR_ERROR, "cannot start the writing thread", 0, FLDR_ERROR);
            return FLDR_ERROR;
        }
        ts->writer_started = 1;
        ts->threads_started = 1;
    }
    for (uint32_t i = 0; i < handlers; i++) {
        os_thread_func body = bound ? fexp_handle_normal_data : fexp_handle_bdta_data;
        if (os_thread_create(body, ts, nullptr, "fexp_handle_thrd") < 0) {
            fexp_set_fail(ts, FLDR_ERROR, "cannot start a handling thread", 0, FLDR_ERROR);
            // Takes off the handlers that will never run, the failed one included: when the second
            // of 4 fails, i is 1, 3 are subtracted and n_handle is left at the 1 that runs.
            __atomic_sub_fetch(n_handle, static_cast<int32_t>(handlers - i), __ATOMIC_ACQ_REL);
            return FLDR_ERROR;
        }
        ts->handlers_started++;
        ts->threads_started = 1;
    }
    // Set before the first receiver is created. From here on the end event is sure to be wanted,
    // because a receiver that fails to start is counted off below, and fexp_set_tsk_over may wait
    // for it.
    ts->recv_begun = 1;
    for (uint16_t i = 0; i < ts->n_eps; i++) {
        os_thread_func body = bound ? fexp_nmode_receive_thread : fexp_bmode_receive_thread;
        if (os_thread_create(body, ts, nullptr,
                             bound ? "fexp_nmode_receive_thread" : "fexp_bmode_receive_thread") <
            0) {
            fexp_set_fail(ts, FLDR_ERROR, "cannot start a receive thread", 0, FLDR_ERROR);
            // Uses up the endpoint of the missing thread and counts that thread as finished.
            // Whoever brings the count to 0 has to set the event; if this was the last one and it
            // did not, fexp_set_tsk_over would wait forever.
            fexp_get_new_ep(ts);
            if (__atomic_sub_fetch(n_recv, 1, __ATOMIC_ACQ_REL) == 0) {
                os_event2_set(end);
            }
        }
    }
    // A receiver that could not start does not fail the call, since other threads are already at
    // work. The failure is kept in ts->fail_code and the instance's status and comes out in the
    // report.
    return 0;
}

// Runs the setup steps in the order of their needs and stops at the first failure. The columns
// settle the receive mode, the endpoints are built for that mode, and the threads come last
// because they use everything before them. Whatever was made stays in ts, so the caller has to end
// and tear it down after a failure as well.
int32_t
fexp_build_tsk_sys(fexp_tsk_sys* ts, fldr_load* load, fldr_inst* inst)
{
    int32_t rc = fexp_init_tsk_sys(ts, inst, load);
    if (rc == 0) {
        rc = fexp_set_tab_col(ts);
    }
    if (rc == 0) {
        rc = fexp_set_mpp_info(ts);
    }
    if (rc == 0) {
        rc = fexp_init_ep_sys(ts);
    }
    if (rc == 0) {
        rc = fexp_set_write_file(ts);
    }
    if (rc == 0) {
        if (inst->opts.sql != nullptr) {
            const size_t n = strlen(inst->opts.sql);
            // The query is copied so that ts->sql is owned by the task system in both branches and
            // can be freed the same way in the teardown.
            ts->sql = static_cast<char*>(fldr_mem_alloc(env(), ts->mem, n + 1, __FILE__, __LINE__));
            if (ts->sql == nullptr) {
                rc = fail(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            } else {
                memcpy(ts->sql, inst->opts.sql, n + 1);
            }
        } else {
            rc = fexp_gen_sql(ts, &ts->sql);
        }
    }
    if (rc == 0) {
        rc = fexp_init_export_sys(ts);
    }
    if (rc == 0) {
        rc = fexp_crt_write_sys(ts, FEXP_WRITE_NODES);
    }
    if (rc == 0 && inst->opts.export_mode == 2 && inst->opts.colname_heading == 1) {
        rc = fexp_colname_heading_for_buffer(ts);
    }
    if (rc == 0) {
        rc = fexp_init_threads(ts);
    }
    return rc;
}

// Records a failure from any thread. Each one is printed and marks the instance as failed, but
// only the first result is kept in fail_code: the exchange succeeds only while the code is still
// 0. The text is stored as the instance's message, which the final report repeats.
void
fexp_set_fail(fexp_tsk_sys* ts, int32_t code, const char* text, int32_t flag, int32_t result)
{
    fldr_inst* inst = ts->inst;
    fldr_print_err(inst, code, text, static_cast<int32_t>(flag));
    fldr_inst_enter(inst);
    inst->status = FLDR_ERROR;
    fldr_inst_exit(inst);
    if (text != nullptr) {
        fldr_fill_inst_msg(inst, text);
    }
    int32_t expected = 0;
    __atomic_compare_exchange_n(&ts->fail_code, &expected, result, false, __ATOMIC_ACQ_REL,
                                __ATOMIC_ACQUIRE);
}

// Ends the run in the direction the data flows: receivers, then handlers, then the writer. Each
// stage is stopped only when the one before it has finished, so no row is still on its way when an
// end mark is queued. It returns at once if no thread ever started.
void
fexp_set_tsk_over(fexp_tsk_sys* ts)
{
    if (ts->threads_started != 1) {
        return;
    }
    // Only the threads that run are waited for and given end marks: a thread
    // that could not start sets no event and takes no mark.
    if (ts->recv_mode == FEXP_MODE_BOUND) {
        fexp_nmode_sys* sys = ts->nmode;
        if (ts->recv_begun == 1) {
            os_event2_wait(&sys->end_event);
        }
        // The same event reports the end of the receivers and later that of the handlers. It is
        // reset before the first mark goes out, because a reset after that could wipe out the
        // handlers' signal.
        os_event2_reset(&sys->end_event);
        for (uint32_t i = 0; i < ts->handlers_started; i++) {
            fexp_bind_node* mark = fexp_get_free_bind_node(sys, &ts->eps[i % ts->n_eps]);
            // A node without rows is the end mark, one for each handler that started. The
            // endpoints take turns in supplying the nodes.
            mark->n_rows = 0;
            fexp_set_bind_node_used(sys, mark);
        }
        if (ts->handlers_started > 0) {
            os_event2_wait(&sys->end_event);
        }
    } else {
        fexp_bmode_sys* sys = ts->bmode;
        if (ts->recv_begun == 1) {
            os_event2_wait(&sys->end_event);
        }
        os_event2_reset(&sys->end_event);
        for (uint32_t i = 0; i < ts->handlers_started; i++) {
            fexp_bdta_node* mark = fexp_get_free_bdta_node(sys);
            // In block mode a node without a block is the end mark. Its endpoint is filled in if
            // missing, so that a handler never meets a node without one.
            mark->block = nullptr;
            if (mark->ep == nullptr) {
                mark->ep = &ts->eps[0];
            }
            fexp_set_bdta_node_used(sys, mark);
        }
        if (ts->handlers_started > 0) {
            os_event2_wait(&sys->end_event);
        }
    }
    const bool in_memory = ts->inst->opts.export_mode == 2;
    // Without a writer nothing would take the remaining nodes or set the event waited for below.
    // Export mode 2 never has a writer thread here, so it goes on regardless.
    if (ts->writer_started != 1 && !in_memory) {
        return;
    }
    fexp_write_sys* ws = ts->write_sys;
    for (uint16_t i = 0; i < ts->n_eps; i++) {
        for (;;) {
            fexp_write_node* node = fexp_get_ep_cur_write_node(ws, &ts->eps[i]);
            // Hands over the partly filled nodes of each endpoint until an empty one turns up.
            // That one goes back to the free nodes and not into the queue, where a node without
            // rows is the end mark.
            if (node->n_rows == 0) {
                fexp_set_write_node_free(ws, node);
                break;
            }
            fexp_set_write_node_used(ws, node);
        }
    }
    // A released in-memory run takes no end mark: its release sets the end event.
    if (!in_memory || __atomic_load_n(&ts->inst->export_stop, __ATOMIC_ACQUIRE) == 0) {
        fexp_write_node* end = fexp_get_free_write_node(ws, &ts->eps[0]);
        end->n_rows = 0;
        end->used = 0;
        fexp_set_write_node_used(ws, end);
    }
    os_event2_wait(&ws->end_event);
}

// Prints the outcome and the totals. It must run after fexp_set_tsk_over, when the counters no
// longer change, and before the teardown clears ts->inst. SILENT is lifted for the outcome lines
// and restored before the totals are printed.
int32_t
fldr_print_after_export(fexp_tsk_sys* ts, fldr_inst* inst, int32_t rc)
{
    const int32_t silent = inst->opts.silent;
    inst->opts.silent = 0;
    const int64_t discarded = __atomic_load_n(&ts->discarded, __ATOMIC_ACQUIRE);
    if (rc >= 0 && discarded > 0) {
        // Rows that reached no output file fail the export, as rows a load lost
        // fail the load: the file is not the table.
        fexp_set_fail_code(ts, FLDR_E_DATA_ERROR);
    }
    char last[FLDR_MSG_MAX];
    // The message is copied under its mutex before anything below prints, so the report quotes the
    // step that failed, whatever the later prints store.
    os_mutex2_enter(&inst->msg_mutex);
    snprintf(last, sizeof(last), "%s", inst->last_msg);
    os_mutex2_exit(&inst->msg_mutex);
    if (rc < 0) {
        fldr_print_err(inst, 0, "export fail.", 0);
        // The general code has no words of its own: the step that failed said
        // what it was (a thread that cannot start), also in SILENT mode.
        if (rc == FLDR_ERROR && last[0] != '\0') {
            fldr_print_err(inst, 0, last, 0);
        } else {
            fldr_print_err(inst, rc, nullptr, 0);
        }
    } else if (inst->status == FLDR_ERROR) {
        fputs("export fail.", stderr);
        fldr_print_err(inst, 0, last, 0);
        if (discarded > 0) {
            char line[128];
            snprintf(line, sizeof(line), "%lld rows discarded, not in the output files.",
                     static_cast<long long>(discarded));
            fldr_print_err(inst, 0, line, 0);
        }
    } else {
        fputs("export success.\n", stdout);
        fflush(stdout);
        fldr_fill_inst_msg(inst, "export success.");
        fldr_fill_err_info(inst, "export success.", 15);
    }
    inst->opts.silent = silent;
    ts->end_tick = xq_get_usec_tick_count();
    // An end tick below the start tick counts as 0 instead of wrapping to a huge value. The
    // difference is split by 1000 for the message: 1234567 is passed as 1234 and 567.
    const uint64_t used = ts->end_tick >= ts->start_tick ? ts->end_tick - ts->start_tick : 0;
    char text[512];
    fldr_mout_lookup(text, sizeof(text), -10037, 3, static_cast<long long>(ts->written),
                     static_cast<long>(used / 1000), static_cast<long>(used % 1000));
    inst->load_rs.counters[5] = ts->written;
    inst->load_rs.counters[6] = discarded;
    fldr_print_inst(inst, 0, text, static_cast<int32_t>(strlen(text)));
    return 0;
}

// Releases everything the task system owns, also after a build that stopped halfway. The threads
// must have ended first, since they use these structures. A null inst means that nothing was set
// up or that the teardown has already run.
int32_t
fexp_deinit_tsk_sys(fexp_tsk_sys* ts)
{
    if (ts->inst == nullptr) {
        return 0;
    }
    fexp_close_ep_files(ts);
    for (uint16_t i = 0; ts->eps != nullptr && i < ts->n_eps; i++) {
        fexp_ep* ep = &ts->eps[i];
        fldr_mem_free(env(), ts->mem, ep->blk_buf);
        ep->blk_buf = nullptr;
        fexp_free_lob_file(ts, &ep->lob);
        fexp_ep_disconnect(ep);
    }
    fexp_free_bmode_sys(ts);
    fexp_free_nmode_sys(ts);
    fexp_free_write_sys(ts);
    // A second pass over the endpoints: their semaphores are freed only after the block, bound and
    // write systems, and the array itself only after both passes.
    for (uint16_t i = 0; ts->eps != nullptr && i < ts->n_eps; i++) {
        if (ts->eps[i].sema_made == 1) {
            os_semaphore_free(&ts->eps[i].write_sema);
            os_semaphore_free(&ts->eps[i].bind_sema);
        }
    }
    fldr_mem_free(env(), ts->mem, ts->eps);
    ts->eps = nullptr;
    fldr_mem_free(env(), ts->mem, ts->table.cols);
    ts->table.cols = nullptr;
    fldr_mem_free(env(), ts->mem, ts->out_cols);
    ts->out_cols = nullptr;
    fldr_mem_free(env(), ts->mem, ts->heading);
    ts->heading = nullptr;
    fldr_mem_free(env(), ts->mem, ts->sql);
    ts->sql = nullptr;
    if (ts->ep_mutex_made == 1) {
        os_mutex2_free(&ts->ep_mutex);
        ts->ep_mutex_made = 0;
    }
    ts->inst = nullptr;
    return 0;
}

// Describes a table by preparing a SELECT on the given statement and reading its row descriptor.
// The names come from the load's list or, if that is empty, from the catalogue. *table is filled
// only at the very end, so a failure leaves it unchanged. The column array lies on ts->heap and is
// not freed singly.
int32_t
fexp_get_table_info(fexp_tsk_sys* ts, vhstmt stmt, fldr_table* table)
{
    fldr_inst* inst = ts->inst;
    char text[1024];
    auto failed = [&]() {
        first_diag(VSQL_HANDLE_STMT, stmt, text, sizeof(text));
        return fail(inst, FLDR_E_TABLE_INFO, text);
    };
    std::string sql = "SELECT ";
    if (ts->load->first_col == nullptr) {
        // The names stand inside single-quoted literals in the catalogue query, so each single
        // quote in them is doubled.
        auto lit = [](const char* s) {
            std::string q;
            for (; *s != '\0'; s++) {
                q += *s;
                if (*s == '\'') {
                    q += '\'';
                }
            }
            return q;
        };
        char query[2048];
        snprintf(query, sizeof(query),
                 "SELECT C.NAME, C.COLID FROM SYSCOLUMNS C, SYSOBJECTS T, SYSOBJECTS S          "
                 "            WHERE T.NAME='%s' AND T.SUBTYPE$ IN ('UTAB', 'VIEW') AND "
                 "C.ID=T.ID AND S.NAME='%s' AND T.SCHID=S.ID                      AND "
                 "S.TYPE$='SCH' AND C.COLID NOT IN                      (SELECT COLID FROM "
                 "SYSCOLINFOS V WHERE V.ID=T.ID AND (V.INFO1 & 0x01)=0X01) ORDER BY C.COLID;",
                 lit(table->name).c_str(), lit(table->schema).c_str());
        if (!vexa_ok(vexa_exec_direct(stmt, query))) {
            return failed();
        }
        char name[FLDR_NAME_FIELD];
        slength ind = 0;
        if (!vexa_ok(vexa_bind_col(stmt, 1, VSQL_C_NCHAR, name, sizeof(name), &ind))) {
            return failed();
        }
        bool any = false;
        uint64_t rows = 0;
        while (vexa_ok(vexa_fetch(stmt, &rows)) && rows > 0) {
            // A row whose name is NULL adds nothing to the column list.
            if (ind < 0) {
                continue;
            }
            const char* n = name;
            std::string q = "\"";
            for (; *n != '\0'; n++) {
                q += *n;
                if (*n == '"') {
                    q += '"';
                }
            }
            sql += (any ? "," : "") + q + "\"";
            any = true;
        }
        // The statement is used again for the SELECT below, and the bound buffer ends with this
        // block, so the cursor is closed and the binding removed first.
        vexa_close_cursor(stmt);
        vexa_unbind_columns(stmt);
        // When the catalogue returns no names, the SELECT falls back to all columns.
        if (!any) {
            sql += " * ";
        }
    } else {
        bool any = false;
        for (fldr_col* c = ts->load->first_col; c != nullptr; c = c->next) {
            std::string q = "\"";
            for (const char* n = c->name; *n != '\0'; n++) {
                q += *n;
                if (*n == '"') {
                    q += '"';
                }
            }
            sql += (any ? "," : "") + q + "\"";
            any = true;
        }
    }
    auto dq = [](const char* t) {
        std::string q;
        for (; *t != '\0'; t++) {
            q += *t;
            if (*t == '"') {
                q += '"';
            }
        }
        return q;
    };
    sql += " FROM \"" + dq(table->schema) + "\".\"" + dq(table->name) + "\"";
    if (!vexa_ok(vexa_prepare(stmt, sql.c_str()))) {
        return failed();
    }
    int16_t n = 0;
    if (!vexa_ok(vexa_number_columns(stmt, &n)) || n <= 0) {
        return failed();
    }
    auto* cols = static_cast<fldr_table_col*>(
        mem_heap_alloc_low(env(), ts->heap, sizeof(fldr_table_col) * n, 0, __FILE__, __LINE__));
    if (cols == nullptr) {
        return fail(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
    }
    memset(cols, 0, sizeof(fldr_table_col) * n);
    vhdesc ird = nullptr;
    if (!vexa_ok(vexa_get_stmt_attr(stmt, VSQL_ATTR_IMP_ROW_DESC, &ird, sizeof(ird), nullptr))) {
        return failed();
    }
    for (int16_t i = 0; i < n; i++) {
        int32_t got = 0;
        int16_t type = 0;
        int64_t length = 0;
        int16_t scale = 0;
        const uint16_t rec = static_cast<uint16_t>(i + 1);
        if (!vexa_ok(vexa_get_desc_field(ird, rec, 1011, cols[i].name, sizeof(cols[i].name) - 1,
                                         &got)) ||
            !vexa_ok(vexa_get_desc_field(ird, rec, 2, &type, sizeof(type), &got)) ||
            !vexa_ok(vexa_get_desc_field(ird, rec, 1005, &length, sizeof(length), &got)) ||
            !vexa_ok(vexa_get_desc_field(ird, rec, 1006, &scale, sizeof(scale), &got))) {
            return failed();
        }
        cols[i].col_id = static_cast<uint16_t>(i);
        cols[i].type = fexp_dtype_2_sqltype(type);
        cols[i].prec = static_cast<uint16_t>(length);
        cols[i].scale = static_cast<uint16_t>(scale);
        // Changes the mode for the whole task system, not only for this table, just as the other
        // describing functions do.
        if (fexp_coltype_is_lob(cols[i].type)) {
            ts->recv_mode = FEXP_MODE_BOUND;
        }
    }
    table->cols = cols;
    table->n_cols = static_cast<uint16_t>(n);
    return 0;
}

// An export on the control-file road: built, run to its end, reported and torn
// down. A failure of the threads shows in the report and in the result.
int32_t
fldr_export_data(fldr_load* load, fldr_inst* inst)
{
    // Export mode 2 has no writer thread, whereas this call runs the export to its end by itself,
    // so the mode is refused before anything is built.
    if (inst->opts.export_mode == 2) {
        return fail(inst, FLDR_E_INVALID_PARAM, nullptr);
    }
    // All fields must start at zero: after an early failure, the calls below decide from the flags
    // and pointers what there is to end and to free.
    fexp_tsk_sys ts = {};
    ts.start_tick = xq_get_usec_tick_count();
    int32_t rc = fexp_build_tsk_sys(&ts, load, inst);
    if (rc < 0) {
        // What the build started is ended and released before the report.
        fexp_set_tsk_over(&ts);
        fldr_print_after_export(&ts, inst, rc);
        fexp_deinit_tsk_sys(&ts);
        // A build step can fail without going through fexp_set_fail, so the status is set here for
        // every failed build.
        inst->status = FLDR_ERROR;
        return rc;
    }
    fexp_set_tsk_over(&ts);
    fldr_print_after_export(&ts, inst, 0);
    fexp_deinit_tsk_sys(&ts);
    // The teardown leaves fail_code alone, and ts itself lives on the stack, so the code can still
    // be read here.
    const int32_t code = __atomic_load_n(&ts.fail_code, __ATOMIC_ACQUIRE);
    if (inst->status == FLDR_ERROR || code < 0) {
        // A failed status without a negative code still has to fail the call, and
        // FLDR_E_DATA_ERROR stands in for the missing code.
        return code < 0 ? code : FLDR_E_DATA_ERROR;
    }
    return 0;
}

}  // extern "C"
