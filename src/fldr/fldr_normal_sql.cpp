// The statement of the normal load: the table as the server describes it, the
// load's columns mapped onto it, the buffers sized by the width table, the
// INSERT text built from the column functions, prepared and bound.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "fldr_ctl.h"
#include "fldr_normal.h"

using namespace fldr_nrm;

namespace {

// Upper limits on the length of the describing SELECT and of the SET IDENTITY_INSERT text. A
// longer statement is refused, never cut short.
constexpr size_t kDescribeSqlMax = 2048;
constexpr size_t kIdentitySqlMax = 1024;
// Marks a filler in col_map. It cannot collide with a real index: the column count comes from a
// positive int16_t, so the highest index is 32766.
constexpr uint16_t kFiller = 0xFFFF;
// Used when the instance asks for no batch size. fldr_gen_data_buf may still lower it so that the
// arrays fit.
constexpr uint32_t kDefaultBatchRows = 1000;
// Bytes kept for one LOB cell when LOB_AS_VARCHAR is off. Every row of the batch reserves this
// much, so LOB columns are what usually shrinks a batch.
constexpr uint32_t kLobWidth = 262144;

// name between double quotes, every double quote inside doubled.
std::string
dq(const char* name)
{
    // A name such as a"b comes out as "a""b", so a quote inside the name cannot end the identifier
    // early.
    std::string out = "\"";
    for (const char* c = name; *c != '\0'; c++) {
        out += *c;
        if (*c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// text between single quotes, every single quote inside doubled.
std::string
sq(const char* text)
{
    // The literal it's comes out as 'it''s'. Search, replace, format and argument texts all pass
    // through here before they enter the INSERT.
    std::string out = "'";
    for (const char* c = text; *c != '\0'; c++) {
        out += *c;
        if (*c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// Zero-filled memory from the instance's pool, one byte larger than asked. The zeros matter:
// map_col relies on used[] starting at 0. The caller must test for null, as nothing is reported
// here.
void*
alloc(fldr_inst* inst, size_t size)
{
    void* p = fldr_mem_alloc(fldr_get_env(), inst->mem, size + 1, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, size + 1);
    }
    return p;
}

// Takes the pointer by reference and clears it, so releasing twice does nothing the second time.
// The code that rebuilds arrays and fldr_normal_free both depend on that.
template <typename T>
void
release(fldr_inst* inst, T*& p)
{
    if (p != nullptr) {
        fldr_mem_free(fldr_get_env(), inst->mem, p);
        p = nullptr;
    }
}

// Holds only while the interval type codes form one unbroken range between these two constants.
bool
is_interval(int16_t type)
{
    return type >= VSQL_INTERVAL_YEAR && type <= VSQL_INTERVAL_MINUTE_TO_SECOND;
}

// The table column a load column of the statement binds its value from.
int32_t
source_col(const fldr_normal_ctx* ctx, uint16_t t)
{
    const fldr_col* col = ctx->table.cols[t].load_col;
    if (col == nullptr) {
        return t;
    }
    switch (col->fun_kind) {
    case FLDR_FUN_REPLACE:
    case FLDR_FUN_SUBSTR:
    case FLDR_FUN_SUBSTRB:
        // Column 3 loaded as SUBSTR of column 1 gives 1: the value is read from column 1's buffer
        // while the INSERT still fills column 3. A source outside the table gives -1, which
        // fldr_normal_bind turns into an error.
        return col->fun.src_col >= 0 && col->fun.src_col < ctx->table.n_cols ? col->fun.src_col
                                                                             : -1;
    default:
        return t;
    }
}

int16_t
c_type_of(const fldr_inst* inst, const fldr_table_col* tc)
{
    // Values travel as text except for a BLOB with blob_type 1, which goes as raw bytes. The
    // widths in fldr_normal_col_width are therefore lengths of text, not of binary numbers.
    return static_cast<int16_t>(tc->type) == VSQL_BLOB && inst->opts.blob_type == 1 ? VSQL_C_BINARY
                                                                                    : VSQL_C_NCHAR;
}

// Appends the argument list of a function call, counting its markers.
int32_t
append_args(char** buf, uint32_t* cap, const fldr_fun_arg_list* list, uint32_t* markers)
{
    if (list == nullptr) {
        return 0;
    }
    bool first = true;
    for (const fldr_fun_arg* a = list->head; a != nullptr; a = a->next) {
        // An empty argument leaves neither text nor comma, so it must be skipped before the
        // separator is chosen.
        if (a->kind == FLDR_ARG_EMPTY) {
            continue;
        }
        std::string piece = first ? "" : ",";
        first = false;
        if (a->kind == FLDR_ARG_COL) {
            piece += "?";
            (*markers)++;
        } else if (a->kind == FLDR_ARG_TEXT) {
            // The grammar keeps the literal's contents; it goes back as a literal.
            piece += sq(a->text);
        } else {
            piece += std::string(a->text) + "(";
        }
        int32_t rc = fldr_strcat(buf, cap, piece.c_str());
        // The piece written above ended in an open parenthesis. The nested list follows and then
        // the closing one, unless an append has failed.
        if (rc == 0 && a->kind == FLDR_ARG_CALL) {
            rc = append_args(buf, cap, a->args, markers);
            rc = rc == 0 ? fldr_strcat(buf, cap, ")") : rc;
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// The value text of table column t: its function, or a marker.
std::string
value_text(const fldr_inst* inst, const fldr_normal_ctx* ctx, uint16_t t, bool* call,
           uint32_t* markers)
{
    *call = false;
    const fldr_col* col = ctx->table.cols[t].load_col;
    const fldr_load* load = inst->cur_load;
    const bool listed = load != nullptr && load->first_col != nullptr && load->n_cols != 0;
    // Without a column list, or for a table column the list does not name, the value is a plain
    // marker, so the column still needs a bound buffer.
    if (!listed || col == nullptr) {
        (*markers)++;
        return "?";
    }
    const fldr_col_fun_args& f = col->fun;
    char num[64];
    switch (col->fun_kind) {
    case FLDR_FUN_REPLACE:
        (*markers)++;
        return "REPLACE(?, " + sq(f.search) + ", " + sq(f.replace) + ")";
    // SYSDATE, sequence and DEFAULT write no marker. fldr_normal_bind has to skip the same three
    // kinds, or each marker number before them would be off by one.
    case FLDR_FUN_SYSDATE:
        return f.fmt[0] == '\0' ? std::string("SYSDATE") : "TO_CHAR(SYSDATE, " + sq(f.fmt) + ") ";
    case FLDR_FUN_SEQ:
        // Schema S and sequence Q give "S"."Q".NEXTVAL; with an empty schema the prefix and its
        // dot are left out.
        return (f.sch_name[0] != '\0' ? dq(f.sch_name) + "." : std::string()) + dq(f.seq_name) +
               ".NEXTVAL";
    case FLDR_FUN_DEFAULT:
        return "DEFAULT";
    case FLDR_FUN_SUBSTR:
    case FLDR_FUN_SUBSTRB:
        (*markers)++;
        // Start 2 and length 5 give SUBSTR(?, 2, 5). Two ints at their longest need 27 characters
        // here, well within num.
        snprintf(num, sizeof(num), ", %d, %d)", f.sub_start, f.sub_len);
        return std::string(col->fun_kind == FLDR_FUN_SUBSTR ? "SUBSTR(?" : "SUBSTRB(?") + num;
    case FLDR_FUN_CALL:
        *call = true;
        return std::string(f.fun_name) + "(";
    default:
        (*markers)++;
        return "?";
    }
}

// Binds the marker numbered *marker to column src and steps down to the one before. The caller
// checks that src lies in the table, since it indexes cols, bufs, widths and inds directly.
int32_t
bind_one(fldr_inst* inst, fldr_normal_ctx* ctx, uint32_t* marker, int16_t c_type, int32_t src)
{
    const fldr_table_col* sc = &ctx->table.cols[src];
    // Markers are numbered from 1, so 0 means the arguments hold more columns than the statement
    // has markers left.
    if (*marker == 0) {
        return FLDR_E_SET_TABLE;
    }
    int32_t rc =
        vexa_bind_param(inst->hstmt, static_cast<uint16_t>(*marker), VSQL_PARAM_INPUT, c_type,
                        static_cast<int16_t>(sc->type), sc->prec, static_cast<int16_t>(sc->scale),
                        ctx->bufs[src], static_cast<slength>(ctx->widths[src]), ctx->inds[src]);
    (*marker)--;
    return ok(rc) ? 0 : FLDR_E_SET_TABLE;
}

// The column arguments of a call, from the last to the first, nested calls too.
int32_t
fldr_normal_bind_func(fldr_inst* inst, fldr_normal_ctx* ctx, const fldr_fun_arg_list* list,
                      uint32_t* marker, int16_t c_type)
{
    // A call without arguments wrote no marker, so the counter stays where it is.
    if (list == nullptr || list->count == 0) {
        return 0;
    }
    // The list links forward only, so it is copied into a vector to be walked from its end.
    std::vector<const fldr_fun_arg*> args;
    for (const fldr_fun_arg* a = list->head; a != nullptr; a = a->next) {
        args.push_back(a);
    }
    // The counter holds the highest marker not yet bound, so arguments go last to first. For f(a,
    // g(b), c) with the counter at 3, c takes 3, b takes 2 inside the nested call, and a takes 1.
    // Texts and empty arguments take none.
    for (size_t n = args.size(); n > 0; n--) {
        const fldr_fun_arg* a = args[n - 1];
        int32_t rc = 0;
        if (a->kind == FLDR_ARG_COL) {
            if (a->col_index < 0 || a->col_index >= ctx->table.n_cols) {
                return FLDR_E_SET_TABLE;
            }
            rc = bind_one(inst, ctx, marker, c_type, a->col_index);
        } else if (a->kind == FLDR_ARG_CALL) {
            rc = fldr_normal_bind_func(inst, ctx, a->args, marker, c_type);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// This road binds a LOB column from its field and reads no LOB file (only the
// direct road does). A load that asks for LOB files (CLIENT_LOB) into a LOB column
// would store each reference text ("x.lob:0:5") as the value and call it a
// success, so it is refused here, before the load mode clears the table or a row
// is read. LOB_AS_VARCHAR turns CLIENT_LOB on itself and takes the field as the
// value on both roads: no request for files. 0 or -65063 (printed).
int32_t
refuse_lob_files(fldr_inst* inst, const fldr_normal_ctx* ctx, const fldr_load* load)
{
    if (inst->opts.client_lob == 0 || inst->opts.lob_as_varchar != 0) {
        return 0;
    }
    // Without a column list every table column is loaded and used is null, so the test below must
    // look at listed before it reads used. With a list, only columns that a non-filler entry
    // mapped count. This is why fldr_normal_map_col has to run first.
    const bool listed = load->first_col != nullptr && load->n_cols != 0;
    const fldr_table* t = &ctx->table;
    for (uint16_t k = 0; k < t->n_cols; k++) {
        const int16_t type = static_cast<int16_t>(t->cols[k].type);
        if ((type != VSQL_BLOB && type != VSQL_CLOB) || (listed && ctx->used[k] != 1)) {
            continue;
        }
        char text[FLDR_NAME_FIELD + 160];
        snprintf(text, sizeof(text),
                 "CLIENT_LOB=TRUE reads LOB files on the direct road only, and DIRECT=FALSE "
                 "would store the file references of column %s as its values",
                 t->cols[k].name);
        report(inst, FLDR_E_NOT_SUPPORTED, text);
        return FLDR_E_NOT_SUPPORTED;
    }
    return 0;
}

}  // namespace

extern "C" {

// Must run before any other call on the context: release and the lazy allocation of bufs test
// pointers against null, and n_bufs at 0 means that no buffers exist yet.
void
fldr_init_normal(fldr_normal_ctx* ctx)
{
    memset(ctx, 0, sizeof(*ctx));
    fldr_init_table_info(&ctx->table);
    ctx->table.n_cols = 0;
    ctx->table.cols = nullptr;
}

// bufs and inds are arrays of pointers into data_area and ind_area, so only the arrays and the two
// areas are freed, never the single entries. The context can be freed again or reused afterwards,
// because every pointer and count is cleared.
void
fldr_normal_free(fldr_inst* inst, fldr_normal_ctx* ctx)
{
    release(inst, ctx->widths);
    release(inst, ctx->bufs);
    release(inst, ctx->inds);
    release(inst, ctx->data_area);
    release(inst, ctx->ind_area);
    release(inst, ctx->bind_flags);
    release(inst, ctx->identity);
    release(inst, ctx->col_map);
    release(inst, ctx->used);
    release(inst, ctx->work);
    release(inst, ctx->row_copy);
    release(inst, ctx->table.cols);
    ctx->table.n_cols = 0;
    ctx->n_bufs = 0;
    ctx->row_copy_cap = 0;
}

// Appends to a text whose buffer starts as the caller's own array and moves to the heap once it is
// full. The text added must not lie inside the buffer, as the old block may be freed before it is
// copied. When memory runs out, the buffer and its capacity stay as they were.
int32_t
fldr_strcat(char** buffer, uint32_t* capacity, const char* text)
{
    const size_t used = strlen(*buffer);
    const size_t add = strlen(text);
    if (used + add + 1 > *capacity) {
        // With capacity 5000, 4990 characters used and 20 to add, 5011 bytes are needed and the
        // new block gets 5000 + 20 + 1024 = 6044. The sum is taken in 64 bits so that it can be
        // checked before it is stored in 32.
        const uint64_t grown = static_cast<uint64_t>(*capacity) + add + 1024;
        if (grown > UINT32_MAX) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        auto* p = static_cast<char*>(fldr_mem_alloc(
            fldr_get_env(), nullptr, static_cast<size_t>(grown), __FILE__, __LINE__));
        if (p == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        memcpy(p, *buffer, used + 1);
        // The capacity tells who owns the old buffer. At FLDR_NORMAL_SQL_INIT it is still the
        // caller's array and must not be freed; anything larger was allocated here. Callers
        // therefore have to start with exactly that capacity or less.
        if (*capacity > FLDR_NORMAL_SQL_INIT) {
            fldr_mem_free(fldr_get_env(), nullptr, *buffer);
        }
        *buffer = p;
        *capacity = static_cast<uint32_t>(grown);
    }
    memcpy(*buffer + used, text, add + 1);
    return 0;
}

// Gives 1 for the kinds whose value the server produces and which have no marker; a null column
// gives 0.
int32_t
fldr_normal_fill_ignore_data_len(const fldr_col* col)
{
    return col != nullptr && (col->fun_kind == FLDR_FUN_SYSDATE || col->fun_kind == FLDR_FUN_SEQ ||
                              col->fun_kind == FLDR_FUN_DEFAULT)
               ? 1
               : 0;
}

int32_t
fldr_get_table_info_normal(fldr_inst* inst, fldr_normal_ctx* ctx, vhstmt stmt, const char* schema,
                           const char* table_name, fldr_table* table)
{
    std::string sql = "SELECT * FROM ";
    if (schema != nullptr && schema[0] != '\0') {
        sql += dq(schema) + ".";
    }
    // The statement is only prepared, never executed. The column list is read from the row
    // descriptor that the prepare fills.
    sql += dq(table_name) + " WHERE 1=0";
    char text[kDiagTextCap];
    if (sql.size() > kDescribeSqlMax || stmt == nullptr) {
        report(inst, FLDR_E_TABLE_INFO);
        return FLDR_E_TABLE_INFO;
    }
    if (!ok(vexa_prepare2(stmt, sql.c_str()))) {
        first_diag(VSQL_HANDLE_STMT, stmt, text);
        report(inst, FLDR_E_TABLE_INFO, text[0] != '\0' ? text : nullptr);
        return FLDR_E_TABLE_INFO;
    }
    int16_t n = 0;
    vhdesc ird = nullptr;
    if (!ok(vexa_number_columns(stmt, &n)) || n <= 0 ||
        !ok(vexa_get_stmt_attr(stmt, VSQL_ATTR_IMP_ROW_DESC, &ird, sizeof(ird), nullptr)) ||
        ird == nullptr) {
        first_diag(VSQL_HANDLE_STMT, stmt, text);
        report(inst, FLDR_E_TABLE_INFO, text[0] != '\0' ? text : nullptr);
        return FLDR_E_TABLE_INFO;
    }
    // A rebuild comes through here again, so the old arrays go first. Load columns still point
    // into the freed cols array until fldr_normal_map_col links them anew; nothing may follow
    // tab_col in between.
    release(inst, table->cols);
    table->n_cols = 0;
    release(inst, ctx->bind_flags);
    release(inst, ctx->identity);
    table->cols = static_cast<fldr_table_col*>(alloc(inst, sizeof(fldr_table_col) * n));
    ctx->bind_flags = static_cast<uint8_t*>(alloc(inst, n));
    ctx->identity = static_cast<int32_t*>(alloc(inst, sizeof(int32_t) * n));
    if (table->cols == nullptr || ctx->bind_flags == nullptr || ctx->identity == nullptr) {
        report(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    // Set only after all three arrays exist, so a failed allocation leaves a count of 0.
    table->n_cols = static_cast<uint16_t>(n);
    for (uint16_t i = 0; i < table->n_cols; i++) {
        fldr_table_col* c = &table->cols[i];
        const uint16_t rec = static_cast<uint16_t>(i + 1);
        int32_t len = 0;
        int16_t type = 0, prec = 0, scale = 0, nullable = 1;
        int32_t auto_unique = 0, dt_prec = 0;
        bool got =
            ok(vexa_get_desc_field(ird, rec, VSQL_DESC_NAME, c->name, sizeof(c->name), &len)) &&
            ok(vexa_get_desc_field(ird, rec, VSQL_DESC_CONCISE_TYPE, &type, 0, nullptr)) &&
            ok(vexa_get_desc_field(ird, rec, VSQL_DESC_SCALE, &scale, 0, nullptr)) &&
            ok(vexa_get_desc_field(ird, rec, VSQL_DESC_AUTO_UNIQUE_VALUE, &auto_unique, 0,
                                   nullptr)) &&
            ok(vexa_get_desc_field(ird, rec, VSQL_DESC_NULLABLE, &nullable, 0, nullptr));
        // For an interval the precision comes from its own descriptor field, read as 32 bits and
        // then narrowed. Other types use the plain precision field.
        if (got && is_interval(type)) {
            got = ok(vexa_get_desc_field(ird, rec, VSQL_DESC_DATETIME_INTERVAL_PRECISION, &dt_prec,
                                         0, nullptr));
            prec = static_cast<int16_t>(dt_prec);
        } else if (got) {
            got = ok(vexa_get_desc_field(ird, rec, VSQL_DESC_PRECISION, &prec, 0, nullptr));
        }
        if (!got) {
            first_diag(VSQL_HANDLE_DESC, ird, text);
            report(inst, FLDR_E_TABLE_INFO, text[0] != '\0' ? text : nullptr);
            return FLDR_E_TABLE_INFO;
        }
        c->name[sizeof(c->name) - 1] = '\0';
        c->col_id = i;
        c->type = static_cast<uint16_t>(type);
        c->prec = static_cast<uint16_t>(prec);
        c->scale = static_cast<uint16_t>(scale);
        c->nullable = static_cast<uint8_t>(nullable != 0 ? 1 : 0);
        // Stays null until the mapping finds a load column. value_text and source_col take null to
        // mean that the list does not name this column.
        c->load_col = nullptr;
        ctx->identity[i] = auto_unique == 1 ? 1 : 0;
        ctx->bind_flags[i] = 1;
    }
    int32_t len = 0;
    table->svr_schema[0] = '\0';
    table->svr_name[0] = '\0';
    // Failing to read either name does not end the load; the name is emptied and the fallback
    // below decides.
    if (!ok(vexa_get_desc_field(ird, 1, VSQL_DESC_SCHEMA_NAME, table->svr_schema,
                                sizeof(table->svr_schema), &len))) {
        table->svr_schema[0] = '\0';
    }
    if (!ok(vexa_get_desc_field(ird, 1, VSQL_DESC_BASE_TABLE_NAME, table->svr_name,
                                sizeof(table->svr_name), &len))) {
        table->svr_name[0] = '\0';
    }
    table->svr_schema[sizeof(table->svr_schema) - 1] = '\0';
    table->svr_name[sizeof(table->svr_name) - 1] = '\0';
    // A server that names no base table: the names as given.
    if (table->svr_name[0] == '\0') {
        // The schema is replaced together with the name, so the two always come from the same
        // source.
        snprintf(table->svr_schema, sizeof(table->svr_schema), "%s",
                 schema != nullptr ? schema : "");
        snprintf(table->svr_name, sizeof(table->svr_name), "%s", table_name);
    }
    return 0;
}

// Links load columns and table columns both ways and records which field ends a row. It needs the
// fresh cols array of fldr_get_table_info_normal and must run again after each describe. Without a
// column list col_map and used stay null.
int32_t
fldr_normal_map_col(fldr_inst* inst, fldr_normal_ctx* ctx)
{
    xqenv* env = fldr_get_env();
    fldr_load* load = inst->cur_load;
    fldr_table* t = &ctx->table;
    const bool listed = load->first_col != nullptr && load->n_cols != 0;
    release(inst, ctx->col_map);
    release(inst, ctx->used);
    ctx->last_read = -1;
    if (listed) {
        ctx->col_map = static_cast<uint16_t*>(alloc(inst, sizeof(uint16_t) * load->n_cols));
        ctx->used = static_cast<uint16_t*>(alloc(inst, sizeof(uint16_t) * t->n_cols));
        if (ctx->col_map == nullptr || ctx->used == nullptr) {
            report(inst, FLDR_E_OUT_OF_MEMORY);
            return FLDR_E_OUT_OF_MEMORY;
        }
        uint32_t i = 0;
        uint32_t fillers = 0;
        for (fldr_col* col = load->first_col; col != nullptr; col = col->next, i++) {
            // Drops the link left by an earlier build, so a filler ends up with null.
            // fldr_normal_prepare_load uses that null to skip it.
            col->tab_col = nullptr;
            if (fldr_lst_col_check(col) != 0) {
                report(inst, FLDR_E_COL_MISMATCH);
                return FLDR_E_COL_MISMATCH;
            }
            if (col->filler != 0) {
                ctx->col_map[i] = kFiller;
                fillers++;
                continue;
            }
            int32_t j = -1;
            for (uint16_t k = 0; k < t->n_cols; k++) {
                // Letter case is ignored and the first match in table order is taken.
                if (strcasecmp(t->cols[k].name, col->name) == 0) {
                    j = k;
                    break;
                }
            }
            if (j < 0) {
                report(inst, FLDR_E_COL_NOT_MAPPING, col->name);
                return FLDR_E_COL_NOT_MAPPING;
            }
            ctx->col_map[i] = static_cast<uint16_t>(j);
            ctx->used[j] = 1;
            // Both directions are needed: building and binding the INSERT go from table column to
            // load column, the date formats go the other way.
            t->cols[j].load_col = col;
            col->tab_col = &t->cols[j];
            int32_t rc = fldr_map_fun_str(env, inst, t, col, inst->heap);
            if (rc != 0) {
                report(inst, rc);
                return rc;
            }
        }
        // Counted once the function texts are parsed: a DEFAULT, SYSDATE or
        // sequence column listed last takes no field, and the field before it
        // ends the row.
        ctx->last_read = fldr_last_read_field(load, inst->opts.nodata_col_flag);
        // With nothing but fillers no field would reach the table.
        if (fillers == load->n_cols) {
            report(inst, FLDR_E_NO_COLUMNS);
            return FLDR_E_NO_COLUMNS;
        }
    } else {
        // Fields match table columns by position, so a table of 5 columns ends its row at field 4.
        ctx->last_read = static_cast<int32_t>(t->n_cols) - 1;
    }
    // Allocated once and kept over a rebuild, which is possible because fldr_normal_build_env
    // refuses a changed column count. The entries are set by fldr_gen_data_buf.
    if (ctx->bufs == nullptr) {
        ctx->bufs = static_cast<uint8_t**>(alloc(inst, sizeof(uint8_t*) * t->n_cols));
        ctx->inds = static_cast<slength**>(alloc(inst, sizeof(slength*) * t->n_cols));
        if (ctx->bufs == nullptr || ctx->inds == nullptr) {
            report(inst, FLDR_E_OUT_OF_MEMORY);
            return FLDR_E_OUT_OF_MEMORY;
        }
    }
    return 0;
}

// The schema may be empty but not null, as its first character is read. A text that is too long
// returns an error without a report.
int32_t
fldr_normal_set_identity_on(fldr_inst* inst, const char* schema, const char* table_name)
{
    std::string sql = "SET IDENTITY_INSERT ";
    if (schema[0] != '\0') {
        sql += dq(schema) + ".";
    }
    sql += dq(table_name) + " ON;";
    if (sql.size() > kIdentitySqlMax) {
        return FLDR_E_INVALID_PARAM;
    }
    return fldr_direct_exec(inst, sql.c_str(), 0);
}

int32_t
fldr_normal_build_env(fldr_inst* inst, fldr_normal_ctx* ctx, fldr_load* load)
{
    // Set first, because the mapping and the later statement steps take the load from the instance
    // and not from an argument.
    inst->cur_load = load;
    memcpy(ctx->table.schema, inst->table.schema, sizeof(ctx->table.schema));
    memcpy(ctx->table.name, inst->table.name, sizeof(ctx->table.name));
    // Has to be read before the describe, which overwrites the count.
    const uint16_t before = ctx->table.n_cols;
    int32_t rc = fldr_get_table_info_normal(inst, ctx, inst->hstmt, load->sch_name, load->tab_name,
                                            &ctx->table);
    if (rc != 0) {
        return rc;
    }
    // The buffers were cut for the table of the first build.
    if (ctx->n_bufs != 0 && ctx->table.n_cols != before) {
        report(inst, FLDR_E_TABLE_INFO);
        return FLDR_E_TABLE_INFO;
    }
    load->tab_info = &ctx->table;
    rc = fldr_normal_map_col(inst, ctx);
    if (rc != 0) {
        return rc;
    }
    rc = refuse_lob_files(inst, ctx, load);
    if (rc != 0) {
        return rc;
    }
    // The row count below is given the instance's table, so the server's names must be copied
    // there first.
    memcpy(inst->table.svr_schema, ctx->table.svr_schema, sizeof(inst->table.svr_schema));
    memcpy(inst->table.svr_name, ctx->table.svr_name, sizeof(inst->table.svr_name));
    // The load mode and the starting count belong to the start of the load: a
    // rebuild after a switch-over must not truncate or count again.
    if (ctx->rebuild == 0) {
        rc = fldr_chk_load_mode(inst, load);
        if (rc != 0) {
            return rc;
        }
        // Only method 'A' starts from the rows already in the table; for other methods the
        // starting counts are left untouched here.
        if (load->method == 'A') {
            int64_t count = 0;
            if (fldr_get_table_rs_count(inst, &inst->table, &count) != 0) {
                return FLDR_ERROR;
            }
            inst->start_rows = count;
            inst->start_rows_work = count;
            ctx->expected_rows = count;
        }
    }
    // Outside the rebuild guard, so it is sent again after a switch-over too. Its result is not
    // looked at and does not decide whether the build succeeds.
    fldr_normal_set_identity_on(inst, ctx->table.svr_schema, ctx->table.svr_name);
    return 0;
}

// Bytes for one value of the type in its transfer form. An unknown type returns an error and
// leaves width unset; the caller reports it with the column's name.
int32_t
fldr_normal_col_width(const fldr_inst* inst, int16_t type, uint16_t prec, uint32_t* width)
{
    switch (type) {
    case VSQL_CHAR:
    case VSQL_VARCHAR:
    case VSQL_BINARY:
    // Four bytes for each unit of precision: VARCHAR(20) gets 80. The precision has 16 bits, so
    // the product is at most 262140 and cannot overflow.
    case VSQL_VARBINARY:
        *width = static_cast<uint32_t>(prec) * 4u;
        return 0;
    case VSQL_BIT:
        *width = 1;
        return 0;
    case VSQL_TINYINT:
        *width = 4;
        return 0;
    case VSQL_SMALLINT:
        *width = 6;
        return 0;
    // The longest INT text, -2147483648, has 11 characters.
    case VSQL_INT:
        *width = 11;
        return 0;
    case VSQL_BIGINT:
        *width = 21;
        return 0;
    case VSQL_DEC:
    case VSQL_DATE:
    case VSQL_TIMESTAMP_TZ:
        *width = 50;
        return 0;
    case VSQL_FLOAT:
    case VSQL_DOUBLE:
        *width = 60;
        return 0;
    case VSQL_BLOB:
    case VSQL_CLOB: {
        // Worked out in 64 bits and capped. A width above INT32_MAX makes fldr_gen_data_buf find
        // room for 0 rows and stop with an out-of-memory error.
        const uint64_t w = inst->opts.lob_as_varchar != 0
                               ? static_cast<uint64_t>(inst->opts.lob_as_varchar_size) * FLDR_MIB
                               : kLobWidth;
        *width = w > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(w);
        return 0;
    }
    case VSQL_BOOLEAN:
        *width = 5;
        return 0;
    case VSQL_TIME:
        *width = 15;
        return 0;
    case VSQL_TIMESTAMP:
        *width = 26;
        return 0;
    case VSQL_TIME_TZ:
        *width = 23;
        return 0;
    case VSQL_ROWID:
        *width = 19;
        return 0;
    default:
        if (is_interval(type)) {
            *width = 60;
            return 0;
        }
        return FLDR_E_UNSUPPORTED_TYPE;
    }
}

// Cuts two areas into one array for each column. It needs the described table and the bufs and
// inds arrays of fldr_normal_map_col, and it must run before fldr_normal_bind, which hands these
// addresses to the driver.
int32_t
fldr_gen_data_buf(fldr_inst* inst, fldr_normal_ctx* ctx)
{
    const fldr_table* t = &ctx->table;
    release(inst, ctx->widths);
    ctx->widths = static_cast<uint32_t*>(alloc(inst, sizeof(uint32_t) * t->n_cols));
    if (ctx->widths == nullptr) {
        report(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    uint64_t w = 0;
    for (uint16_t i = 0; i < t->n_cols; i++) {
        if (fldr_normal_col_width(inst, static_cast<int16_t>(t->cols[i].type), t->cols[i].prec,
                                  &ctx->widths[i]) != 0) {
            report(inst, FLDR_E_UNSUPPORTED_TYPE, t->cols[i].name);
            return FLDR_E_UNSUPPORTED_TYPE;
        }
        w += ctx->widths[i];
    }
    if (inst->normal_batch_rows == 0) {
        inst->normal_batch_rows = kDefaultBatchRows;
    }
    // Keeps the whole data area within INT32_MAX bytes. Ten LOB columns of 262144 bytes make a row
    // of 2621440, so 819 rows fit and a batch of 1000 is lowered to 819. The lowered value stays
    // in the instance.
    const uint64_t fit = w == 0 ? 0 : static_cast<uint64_t>(INT32_MAX) / w;
    if (fit < inst->normal_batch_rows) {
        inst->normal_batch_rows = static_cast<uint32_t>(fit);
    }
    const uint32_t rows = inst->normal_batch_rows;
    if (rows == 0) {
        // Not one row fits the parameter arrays.
        report(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    release(inst, ctx->data_area);
    release(inst, ctx->ind_area);
    // Allocated directly and so not zeroed, unlike what alloc returns: a cell has no defined
    // content until a row is written into it.
    ctx->data_area = static_cast<uint8_t*>(fldr_mem_alloc(
        fldr_get_env(), inst->mem, static_cast<size_t>(w * rows) + 1, __FILE__, __LINE__));
    ctx->ind_area = static_cast<slength*>(alloc(inst, sizeof(slength) * rows * t->n_cols));
    if (ctx->data_area == nullptr || ctx->ind_area == nullptr) {
        report(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    uint64_t at = 0;
    for (uint16_t i = 0; i < t->n_cols; i++) {
        // Each column's cells lie together, as array binding by column expects. With widths 80 and
        // 11 and 1000 rows, column 0 starts at byte 0 and column 1 at 80000, and its indicators
        // start at entry 1000.
        ctx->bufs[i] = ctx->data_area + at;
        ctx->inds[i] = ctx->ind_area + static_cast<size_t>(i) * rows;
        at += static_cast<uint64_t>(ctx->widths[i]) * rows;
    }
    ctx->n_bufs = t->n_cols;
    return 0;
}

// Leaves an identity column out of the INSERT when a column list exists and does not name it, so
// the server makes the value. Without a list the column stays in and takes its value from the
// data.
void
fldr_normal_prepare_set_bind_flag(fldr_inst* inst, fldr_normal_ctx* ctx)
{
    const fldr_load* load = inst->cur_load;
    const bool listed = load != nullptr && load->first_col != nullptr && load->n_cols != 0;
    for (uint16_t i = 0; i < ctx->table.n_cols; i++) {
        ctx->bind_flags[i] = 1;
        if (listed && ctx->identity[i] == 1 && ctx->table.cols[i].load_col == nullptr) {
            ctx->bind_flags[i] = 0;
        }
    }
}

// Walks the columns in the same order and with the same flag as the name list in
// fldr_normal_prepare_sql, so names and values pair up. The marker total it leaves in n_markers is
// where fldr_normal_bind starts.
int32_t
fldr_normal_prepare_args(fldr_inst* inst, fldr_normal_ctx* ctx, char** buffer, uint32_t* capacity)
{
    int32_t rc = fldr_strcat(buffer, capacity, "VALUES(");
    bool first = true;
    for (uint16_t i = 0; rc == 0 && i < ctx->table.n_cols; i++) {
        if (ctx->bind_flags[i] != 1) {
            continue;
        }
        bool call = false;
        const std::string v = value_text(inst, ctx, i, &call, &ctx->n_markers);
        rc = fldr_strcat(buffer, capacity, ((first ? "" : ",") + v).c_str());
        first = false;
        if (rc == 0 && call) {
            rc = append_args(
                buffer, capacity,
                static_cast<const fldr_fun_arg_list*>(ctx->table.cols[i].load_col->fun.args),
                &ctx->n_markers);
            rc = rc == 0 ? fldr_strcat(buffer, capacity, ")") : rc;
        }
    }
    return rc == 0 ? fldr_strcat(buffer, capacity, ")") : rc;
}

// Columns A (plain) and B (SYSDATE) of S.T give INSERT INTO "S"."T"("A","B") VALUES(?,SYSDATE)
// with one marker. The flags must be set first, since both halves of the text read them.
int32_t
fldr_normal_prepare_sql(fldr_inst* inst, fldr_normal_ctx* ctx, char** buffer, uint32_t* capacity)
{
    fldr_normal_prepare_set_bind_flag(inst, ctx);
    // Reset for every build of the text; otherwise a second prepare would count on top of the
    // first and binding would start too high.
    ctx->n_markers = 0;
    (*buffer)[0] = '\0';
    const fldr_table* t = &ctx->table;
    std::string head = "INSERT INTO ";
    if (t->svr_schema[0] != '\0') {
        head += dq(t->svr_schema) + ".";
    }
    head += dq(t->svr_name) + "(";
    int32_t rc = fldr_strcat(buffer, capacity, head.c_str());
    bool first = true;
    for (uint16_t i = 0; rc == 0 && i < t->n_cols; i++) {
        if (ctx->bind_flags[i] != 1) {
            continue;
        }
        rc = fldr_strcat(buffer, capacity, ((first ? "" : ",") + dq(t->cols[i].name)).c_str());
        first = false;
    }
    rc = rc == 0 ? fldr_strcat(buffer, capacity, ") ") : rc;
    return rc == 0 ? fldr_normal_prepare_args(inst, ctx, buffer, capacity) : rc;
}

int32_t
fldr_normal_prepare_load(fldr_inst* inst, fldr_normal_ctx* ctx)
{
    char local[FLDR_NORMAL_SQL_INIT];
    char* sql = local;
    uint32_t cap = FLDR_NORMAL_SQL_INIT;
    int32_t rc = fldr_normal_prepare_sql(inst, ctx, &sql, &cap);
    // Frees the text only if fldr_strcat moved it off the stack, and points back at local so that
    // a second call does nothing.
    auto drop = [&]() {
        if (sql != local) {
            fldr_mem_free(fldr_get_env(), nullptr, sql);
            sql = local;
        }
    };
    if (rc != 0) {
        drop();
        report(inst, rc);
        return rc;
    }
    char text[kDiagTextCap];
    // This is the handle that described the table, so the INSERT takes the place of the prepared
    // SELECT.
    if (!ok(vexa_prepare2(inst->hstmt, sql))) {
        drop();
        first_diag(VSQL_HANDLE_STMT, inst->hstmt, text);
        report(inst, FLDR_E_SET_TABLE, text[0] != '\0' ? text : nullptr);
        return FLDR_E_SET_TABLE;
    }
    drop();
    const fldr_load* load = inst->cur_load;
    // Date formats come from the column list; without one there is nothing to set.
    if (load->first_col == nullptr || load->n_cols == 0) {
        return 0;
    }
    vhdesc apd = nullptr;
    for (const fldr_col* col = load->first_col; col != nullptr; col = col->next) {
        const auto* tc = static_cast<const fldr_table_col*>(col->tab_col);
        if (tc == nullptr || col->date_fmt[0] == '\0') {
            continue;
        }
        // Fetched at the first column that has a date format and then kept, so loads without
        // formats never ask for it.
        if (apd == nullptr && !ok(vexa_get_stmt_attr(inst->hstmt, VSQL_ATTR_APP_PARAM_DESC, &apd,
                                                     sizeof(apd), nullptr))) {
            apd = nullptr;
        }
        if (apd == nullptr ||
            !ok(vexa_set_desc_field(apd, static_cast<uint16_t>(tc->col_id + 1),
                                    VSQL_DESC_DATETIME_FORMAT, const_cast<char*>(col->date_fmt),
                                    static_cast<int32_t>(strlen(col->date_fmt))))) {
            if (apd != nullptr) {
                first_diag(VSQL_HANDLE_DESC, apd, text);
            } else {
                // Without a descriptor no diagnostic was read, so text is emptied before it is
                // tested below.
                text[0] = '\0';
            }
            report(inst, FLDR_E_SET_TABLE, text[0] != '\0' ? text : nullptr);
            return FLDR_E_SET_TABLE;
        }
    }
    return 0;
}

// Binds the batch buffers to the prepared INSERT. fldr_normal_prepare_load and fldr_gen_data_buf
// must both have run, for the marker count and the buffer addresses.
int32_t
fldr_normal_bind(fldr_inst* inst, fldr_normal_ctx* ctx)
{
    uint32_t marker = ctx->n_markers;
    const fldr_table* t = &ctx->table;
    int32_t rc = 0;
    // Goes from the last column to the first while the marker number counts down. For A plain, B
    // SYSDATE, C a call on two columns and D plain there are 4 markers: D takes 4, the call's
    // columns 3 and 2, B none, A 1.
    for (int32_t i = static_cast<int32_t>(t->n_cols) - 1; rc == 0 && i >= 0; i--) {
        if (ctx->bind_flags[i] != 1) {
            continue;
        }
        const fldr_table_col* tc = &t->cols[i];
        const int16_t c_type = c_type_of(inst, tc);
        const fldr_col* col = tc->load_col;
        const uint16_t kind = col != nullptr ? col->fun_kind : FLDR_FUN_NONE;
        if (kind == FLDR_FUN_SYSDATE || kind == FLDR_FUN_SEQ || kind == FLDR_FUN_DEFAULT) {
            continue;
        }
        if (kind == FLDR_FUN_CALL) {
            // The transfer type of the target column is used for every argument of the call,
            // nested ones too.
            rc = fldr_normal_bind_func(inst, const_cast<fldr_normal_ctx*>(ctx),
                                       static_cast<const fldr_fun_arg_list*>(col->fun.args),
                                       &marker, c_type);
            continue;
        }
        const int32_t src = source_col(ctx, static_cast<uint16_t>(i));
        if (src < 0) {
            rc = FLDR_E_SET_TABLE;
            break;
        }
        // The target's declared type, the referenced column's buffers.
        const fldr_table_col* sc = &t->cols[src];
        // The statement had fewer markers than the columns need; stopping here keeps marker number
        // 0 from reaching the driver.
        if (marker == 0) {
            rc = FLDR_E_SET_TABLE;
            break;
        }
        rc = ok(vexa_bind_param(inst->hstmt, static_cast<uint16_t>(marker), VSQL_PARAM_INPUT,
                                c_type, static_cast<int16_t>(tc->type), tc->prec,
                                static_cast<int16_t>(tc->scale), ctx->bufs[sc->col_id],
                                static_cast<slength>(ctx->widths[sc->col_id]),
                                ctx->inds[sc->col_id]))
                 ? 0
                 : FLDR_E_SET_TABLE;
        marker--;
    }
    if (rc != 0) {
        char text[kDiagTextCap];
        first_diag(VSQL_HANDLE_STMT, inst->hstmt, text);
        report(inst, FLDR_E_SET_TABLE, text[0] != '\0' ? text : nullptr);
    }
    return rc;
}

// Compares the client's code with the server's: client 2 or 10 with server 1 gives 1, client 1
// with server 2 or 10 gives 2. Equal codes, any other pair and an invalid handle give 0.
int32_t
fldr_err_cnvt_mode(fldr_handle handle)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return 0;
    }
    const auto* inst = static_cast<const fldr_inst*>(handle);
    const int32_t local = inst->opts.local_code;
    const auto svr = static_cast<int32_t>(inst->server_code);
    if ((local == 2 || local == 10) && svr == 1) {
        return 1;
    }
    if (local == 1 && (svr == 2 || svr == 10)) {
        return 2;
    }
    return 0;
}

}  // extern "C"
