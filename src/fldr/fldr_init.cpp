// Initialising an instance for bound rows and finishing its load: the login or a
// borrowed connection, the table text, the instance memory, the table, its row
// count, sites, indexes and LOB columns, and the bad and log files; the server
// settings read by SQL.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <utility>

#include "fldr_int.h"
#include "xq/calc.h"
#include "xq/clex.h"
#include "xq/dta.h"

namespace {

// The arena heap and the pool are both created with this size, 1 MiB.
constexpr size_t kInstMem = 1048576;
constexpr size_t kLexHeap = 1024;
constexpr size_t kLoginMax = 128;
constexpr size_t kTableTextMax = 269;
constexpr size_t kNameMax = 128;
constexpr int32_t kFileAttempts = 3;
constexpr int32_t kBorrowFailed = -65045;
constexpr int32_t kClassType = -65034;
constexpr uint16_t kTypeBlob = 12;
constexpr uint16_t kTypeClob = 19;

bool
vexa_ok(int32_t rc)
{
    // Only the low 16 bits are looked at, so 0 and 1 pass while -1 becomes 65535 and fails. The
    // loader's own negative codes fail too: -65018 leaves 518. A fetch that finds no row is not a
    // pass here either, which is why such callers test VSQL_NO_DATA first.
    return static_cast<uint16_t>(rc) < 2;
}

void*
num(intptr_t v)
{
    // The call interface takes integer attributes by value in its pointer argument, so the number
    // itself is dressed as a pointer and is not an address to read.
    return reinterpret_cast<void*>(v);
}

void
record(fldr_inst* inst, int32_t code)
{
    fldr_inst_add_diag(inst, code, nullptr);
}

bool
empty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// A name of the table text: a quoted one keeps its case with doubled quotes
// collapsed, any other goes upper case. false when the words do not make a name.
bool
take_name(const sqlword*& w, char* out)
{
    if (w->kind == SQLWORD_MARK) {
        if (w->len != 1 || w->text[0] != '"') {
            return false;
        }
        // A mark straight after the opening quote means that the quotes hold nothing, and an empty
        // name is refused.
        const sqlword* body = clex_get_next_noncomment_node(w);
        if (body == nullptr || body->kind == SQLWORD_MARK || body->len < 1 ||
            body->len > kNameMax) {
            return false;
        }
        // The length was checked on the raw body, and collapsing quotes can only shorten it, so
        // the result fits the same room.
        fldr_dist_dquto(body->text, body->len, out);
        const sqlword* close = clex_get_next_noncomment_node(body);
        if (close == nullptr || close->kind != SQLWORD_MARK) {
            return false;
        }
        w = close;
        return true;
    }
    if (w->len < 1 || w->len > kNameMax) {
        return false;
    }
    for (uint32_t i = 0; i < w->len; i++) {
        // The cast matters: toupper is undefined for a negative char, which a byte above 127 can
        // be where char is signed.
        out[i] = static_cast<char>(toupper(static_cast<unsigned char>(w->text[i])));
    }
    out[w->len] = '\0';
    return true;
}

// The bad or log file: up to three attempts, the second and third with the
// default name; 0, or -65018 when the last attempt failed.
int32_t
ensure_file(fldr_file* file, const char* fallback)
{
    for (int32_t attempt = 0; attempt < kFileAttempts && file->path[0] != '\0'; attempt++) {
        struct stat st;
        // A file that already exists is accepted untouched; nothing is opened or truncated here.
        if (stat(file->path, &st) == 0) {
            return 0;
        }
        // Creating the file only proves that the path can be used, so it is closed again at once.
        if (fldr_create_file_private(file) == 0) {
            fldr_file_close(file);
            return 0;
        }
        if (attempt == kFileAttempts - 1) {
            return FLDR_E_CREATE_FILE;
        }
        fldr_path_copy(file, fallback);
    }
    // Reached only with an empty path, which counts as success and creates nothing: with a path
    // set, the third attempt returns in either case.
    return 0;
}

// The borrowed road: the connection's language, mode and codes, and a statement of
// the instance's own. 0, or -1 with -65045 recorded.
int32_t
borrow(fldr_inst* inst, vhcon con)
{
    fldr_opts* o = &inst->opts;
    inst->hcon = con;
    int32_t lang = 0;
    int16_t mode = 0;
    // The steps are chained through ok, so the first failure skips those behind it and all
    // failures end in the one report below. Language and mode are read into locals and reach the
    // instance only when both reads worked.
    bool ok = vexa_ok(vexa_get_con_attr(con, VSQL_ATTR_LANG_ID, &lang, 4, nullptr));
    ok = ok && vexa_ok(vexa_get_con_attr(con, VSQL_ATTR_SERVER_MODE, &mode, 2, nullptr));
    if (ok) {
        inst->lang_id = lang;
        inst->server_mode = mode;
    }
    // A local code of 0 means none is set yet, and the connection's own is taken. This comes
    // before the character code is settled, because that may be copied from it.
    if (ok && o->local_code == 0) {
        ok = vexa_ok(vexa_get_con_attr(con, VSQL_ATTR_LOCAL_CODE, &o->local_code, 4, nullptr));
    }
    if (ok) {
        // -2 is the default from fldr_init_opts and stands for no choice by the caller, so the
        // character code follows the local code. A chosen code is instead set on the connection,
        // which belongs to the caller and keeps the change.
        if (o->character_code == -2) {
            o->character_code = o->local_code;
        } else {
            vexa_set_con_attr(con, VSQL_ATTR_LOCAL_CODE, num(o->character_code), 0);
        }
        ok = vexa_ok(vexa_get_con_attr(con, VSQL_ATTR_SERVER_CODE, &inst->server_code, 4, nullptr));
    }
    // A statement the instance already has is kept. After a failed allocation the handle is reset
    // to null, so that later tests of hstmt do not take a leftover value for a statement.
    if (ok && inst->hstmt == nullptr) {
        if (!vexa_ok(vexa_alloc_stmt(con, &inst->hstmt))) {
            inst->hstmt = nullptr;
            ok = false;
        } else {
            vexa_fldr_stmt_set_inner(inst->hstmt, 1);
            vexa_set_stmt_attr(inst->hstmt, VSQL_ATTR_SQL_CHARSET, num(o->local_code), 0);
        }
    }
    if (!ok) {
        char text[FLDR_DIAG_TEXT_MAX + 1];
        fldr_emsg_text(text, kBorrowFailed, 1, o->local_code);
        fldr_inst_add_diag(inst, kBorrowFailed, text);
        return FLDR_ERROR;
    }
    return 0;
}

// The instance's memory: its arena heap and a pool under a shared one. The pool
// grows past its first megabyte, because the table request alone takes a 16 MiB
// receive buffer from it.
int32_t
make_memory(fldr_inst* inst)
{
    xqenv* env = fldr_get_env();
    // Memory may be left from an earlier load, since fldr_uninitialize keeps it. The arguments go
    // first because they were allocated from the pool and are released through it.
    if (inst->mem != nullptr || inst->heap != nullptr) {
        fldr_inst_free_args(inst);
        fldr_inst_free_mem(inst);
    }
    inst->heap =
        mem_heap_create_low(env, nullptr, nullptr, kInstMem, nullptr, __FILE__, __LINE__, 0);
    // The pool is tried only when the heap exists. If the pool fails, the heap stays in inst->heap
    // and the caller's fldr_inst_free_mem releases it, although inst->mem is still null.
    mem2_pool* pool = inst->heap == nullptr
                          ? nullptr
                          : mem2_pool_create_low(env, "FLDR_INTERFACE", kInstMem, kInstMem, 0, 0, 0,
                                                 mem2_share_pool_get(env), __FILE__, __LINE__);
    if (pool == nullptr) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_ERROR;
    }
    // inst->mem points at a record inside the instance itself, and a non-null value is what the
    // other methods take as the sign that the pool exists.
    rt_memobj_init(&inst->memobj_rec, RT_MEMOBJ_POOL, pool);
    inst->mem = &inst->memobj_rec;
    return 0;
}

// Steps from the instance memory on; every failure is undone by the caller.
int32_t
initialize_table(fldr_inst* inst)
{
    int32_t rc = make_memory(inst);
    if (rc == 0) {
        rc = fldr_get_tab_info(inst);
    }
    // A table of class type 1 is refused with -65034 unless the caller has enabled it. The test
    // needs the table description, so it cannot come before fldr_get_tab_info.
    if (rc == 0 && inst->table.class_type == 1 && inst->opts.enable_class_type == 0) {
        record(inst, kClassType);
        rc = FLDR_ERROR;
    }
    if (rc == 0) {
        int64_t count = 0;
        // A negative count is treated as a failure even when the call itself reports success. The
        // good value is kept as the row count from before the load.
        int32_t st = fldr_get_table_rs_count(inst, &inst->table, &count);
        if (st < 0 || count < 0) {
            rc = FLDR_ERROR;
        } else {
            inst->start_rows = count;
        }
    }
    if (rc == 0 && inst->opts.mpp_client == 1) {
        rc = fldr_get_tab_mpp_info(inst);
    }
    // Here a warning (1) is enough to go on. Sub mode 4 works without the index description, so it
    // is not read.
    if (vexa_ok(rc) && inst->opts.sub_mode != 4) {
        rc = fldr_get_index_info_low(inst, inst->hcon, &inst->index_info);
    }
    if (!vexa_ok(rc)) {
        return rc;
    }
    if (inst->mpp_info != nullptr) {
        int32_t st = vexa_commit(inst->hcon);
        if (!vexa_ok(st)) {
            // The connection's records are copied to the instance now, because the caller
            // disconnects after a failure.
            fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                               inst->opts.local_code);
            return st;
        }
    }
    // Needs the column array that fldr_get_tab_info fills, so it waits until the steps above have
    // succeeded.
    fldr_table_lob_cols_get(&inst->table);
    rc = ensure_file(&inst->opts.badfile, "fldr.bad");
    if (rc == 0) {
        rc = ensure_file(&inst->opts.log, "xqfldr.log");
    }
    return rc;
}

// Maps a parameter number to the query that reads it as a single value. An unknown number gives
// null, which fldr_get_one_parameter_value reports as a failure.
const char*
parameter_query(int32_t number)
{
    switch (number) {
    case 508:
        return "SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='COMPATIBLE_MODE'";
    case 621:
        return "SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='GLOBAL_STR_CASE_SENSITIVE'";
    case 635:
        return "SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='GLOBAL_CHARSET'";
    case 652:
        return "SELECT SF_GET_NEW_HASH_VALUE()";
    default:
        return nullptr;
    }
}

// A failed call-interface step: its first record printed, the reconnect decision
// told, -1.
int32_t
report_handle(fldr_inst* inst, int16_t kind, vhandle handle)
{
    char text[1025] = {};
    int32_t native = 0;
    int16_t len = 0;
    // With no handle, or when the record cannot be read, the text is emptied and the native code
    // set to 0, so that a half-filled record is not reported.
    if (handle == nullptr ||
        !vexa_ok(vexa_get_diag_rec(kind, handle, 1, &native, text, sizeof(text), &len))) {
        text[0] = '\0';
        native = 0;
    }
    // Memory shortage on the call interface's side is printed as the loader's own out-of-memory
    // code; anything else is printed as the general error with the text, if there is one.
    if (native == FLDR_VEXA_OUT_OF_MEMORY) {
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    } else {
        fldr_print_err(inst, FLDR_ERROR, text[0] != '\0' ? text : nullptr, 0);
    }
    fldr_need_reconn(inst, native);
    return FLDR_ERROR;
}

}  // namespace

extern "C" {

// Writes the first quote of a pair and drops the second, so a""b becomes a"b and four quotes
// become two. Three quotes give two, because the flag is cleared after a drop and the third starts
// a new pair. The destination needs len + 1 bytes, and the result is 0 for every input.
int32_t
fldr_dist_dquto(const char* src, uint32_t len, char* dst)
{
    uint32_t out = 0;
    bool after_quote = false;
    for (uint32_t i = 0; i < len; i++) {
        if (src[i] == '"' && after_quote) {
            after_quote = false;
            continue;
        }
        after_quote = src[i] == '"';
        dst[out++] = src[i];
    }
    dst[out] = '\0';
    return 0;
}

// Splits the table text into schema and name: 1 when both are known, else 0. All four name fields
// are emptied first, so a refused text does not leave the names of an earlier table behind.
int32_t
fldr_analyze_table_info(fldr_inst* inst, const char* text)
{
    fldr_table* t = &inst->table;
    t->schema[0] = '\0';
    t->name[0] = '\0';
    t->svr_schema[0] = '\0';
    t->svr_name[0] = '\0';
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, kLexHeap, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr || text == nullptr) {
        mem_heap_free(env, heap);
        return 0;
    }
    sqlword_lst* lst = nullptr;
    char names[2][FLDR_NAME_FIELD] = {};
    int32_t n_names = 0;
    bool ok = clex_get_word_lst(env, heap, text, &lst) == 1 && lst != nullptr;
    // State 0 expects the first name, 1 the point, 2 the second name, and 3 nothing more. For S.T
    // the states run 0, 1, 2, 3; a further word in state 3 refuses the text. Two names at most are
    // taken, so the names array cannot overflow.
    int32_t state = 0;
    for (const sqlword* w = ok ? clex_get_first_noncomment_node(lst) : nullptr; ok && w != nullptr;
         w = clex_get_next_noncomment_node(w)) {
        switch (state) {
        case 0:
        case 2:
            ok = take_name(w, names[n_names]);
            n_names++;
            state++;
            break;
        case 1:
            // The point arrives from the lexer as a plain word of one byte, not as a mark.
            ok = w->kind == SQLWORD_WORD && w->len == 1 && w->text[0] == '.';
            state = 2;
            break;
        default:
            ok = false;
            break;
        }
    }
    // The word list was built in this heap. The names were copied out while scanning, so it can go
    // before the result is judged.
    mem_heap_free(env, heap);
    // A point with no name after it names no table either.
    if (!ok || n_names == 0 || state == 2) {
        return 0;
    }
    if (n_names == 2) {
        // The whole field is copied with its zeroed tail. This relies on the table's fields being
        // no wider than FLDR_NAME_FIELD.
        memcpy(t->schema, names[0], sizeof(t->schema));
        memcpy(t->name, names[1], sizeof(t->name));
        return 1;
    }
    memcpy(t->name, names[0], sizeof(t->name));
    // A name without a schema belongs to the connection's current schema, so this case needs a
    // live connection and gives 0 without one.
    char schema[FLDR_NAME_FIELD] = {};
    if (inst->hcon == nullptr || !vexa_ok(vexa_get_con_attr(inst->hcon, VSQL_ATTR_CURRENT_SCHEMA,
                                                            schema, sizeof(schema), nullptr))) {
        return 0;
    }
    // Keeps the text terminated even if the attribute fills the whole field.
    schema[FLDR_NAME_FIELD - 1] = '\0';
    memcpy(t->schema, schema, sizeof(t->schema));
    return 1;
}

// Appends the positions of the BLOB and CLOB columns to lob_cols. The count is not reset here, so
// it must be 0 on entry; a second call would list columns twice, up to the bound of n_cols. A
// column count of 0xFFFF is the mark of a table not yet read.
fldr_table*
fldr_table_lob_cols_get(fldr_table* table)
{
    if (table->cols == nullptr || table->lob_cols == nullptr || table->n_cols == 0xFFFF) {
        return table;
    }
    for (uint16_t i = 0; i < table->n_cols && table->n_lob_cols < table->n_cols; i++) {
        uint16_t type = table->cols[i].type;
        if (type == kTypeBlob || type == kTypeClob) {
            table->lob_cols[table->n_lob_cols++] = i;
        }
    }
    fldr_vtab_info* v = table->vp_info;
    if (table->part_type != 1 || v == nullptr || table->n_lob_cols == 0) {
        return table;
    }
    // A table of part type 1 has its own column list in each entry, so the LOB columns are worked
    // out again for each one.
    for (uint16_t e = 0; e < v->n_entries; e++) {
        fldr_vtab_entry* entry = &v->entries[e];
        entry->n_lob = 0;
        if (entry->lob_cols == nullptr) {
            continue;
        }
        for (uint16_t j = 0; j < entry->n_cols; j++) {
            uint16_t col = entry->cols[j];
            if (col < table->n_cols &&
                (table->cols[col].type == kTypeBlob || table->cols[col].type == kTypeClob)) {
                // Stores the position within the entry, not the table's column number. With entry
                // columns 4 and 7, of which only 7 is a LOB, the value stored is 1.
                entry->lob_cols[entry->n_lob++] = j;
            }
        }
    }
    return table;
}

// Runs one query on the instance's shared statement and reads its first column as an integer. The
// value is set to 0 before anything can fail, and a query without rows succeeds and leaves it at
// 0.
int32_t
fldr_get_one_parameter_value(fldr_inst* inst, int32_t number, uint32_t* value)
{
    *value = 0;
    vhstmt stmt = inst->hstmt;
    const char* sql = parameter_query(number);
    if (stmt == nullptr || sql == nullptr) {
        return report_handle(inst, VSQL_HANDLE_STMT, stmt);
    }
    // The statement may still have a cursor open from earlier use, which would block the next
    // execution. The result is ignored because there may be none to close.
    vexa_close_cursor(stmt);
    int32_t rc = vexa_exec_direct_catalog(stmt, sql);
    // A server may lack the function asked for by 652; the setting is then looked up as a named
    // parameter instead. Other numbers have no second query.
    if (!vexa_ok(rc) && number == 652) {
        vexa_close_cursor(stmt);
        rc = vexa_exec_direct_catalog(
            stmt, "SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='USE_NEW_HASH'");
    }
    if (!vexa_ok(rc)) {
        return report_handle(inst, VSQL_HANDLE_STMT, stmt);
    }
    rc = vexa_fetch(stmt, nullptr);
    if (rc != VSQL_NO_DATA) {
        if (!vexa_ok(rc)) {
            return report_handle(inst, VSQL_HANDLE_STMT, stmt);
        }
        int32_t v = 0;
        slength ind = 0;
        rc = vexa_get_data(stmt, 1, VSQL_C_SLONG, &v, 4, &ind);
        if (!vexa_ok(rc)) {
            return report_handle(inst, VSQL_HANDLE_STMT, stmt);
        }
        *value = static_cast<uint32_t>(v);
    }
    // Leaves the statement free for the next parameter, since fldr_set_use_new_hash_flag reads
    // several in a row.
    rc = vexa_close_cursor(stmt);
    if (!vexa_ok(rc)) {
        return report_handle(inst, VSQL_HANDLE_STMT, stmt);
    }
    return rc;
}

// Gathers the hash flag, case sensitivity, compatibility mode and character set of the server,
// then hands them to the data and calculation libraries. Those are called only after all four
// reads succeeded, so a failure does not leave them half set. It needs the connection and the
// statement.
int32_t
fldr_set_use_new_hash_flag(fldr_inst* inst)
{
    uint32_t new_hash = 0;
    int32_t rc = fldr_get_one_parameter_value(inst, 652, &new_hash);
    if (!vexa_ok(rc)) {
        return rc;
    }
    uint32_t case_sensitive = 0;
    rc = vexa_get_con_attr(inst->hcon, VSQL_ATTR_STR_CASE_SENSITIVE, &case_sensitive, 4, nullptr);
    if (!vexa_ok(rc)) {
        report_handle(inst, VSQL_HANDLE_DBC, inst->hcon);
        return rc;
    }
    uint32_t compatible = 0;
    uint32_t charset = 0;
    rc = fldr_get_one_parameter_value(inst, 508, &compatible);
    if (vexa_ok(rc)) {
        rc = fldr_get_one_parameter_value(inst, 635, &charset);
    }
    if (!vexa_ok(rc)) {
        return rc;
    }
    dta_dll_var_init(10000, 0, 0, 0, case_sensitive & 0xFFu, static_cast<uint8_t>(new_hash), 0, 0,
                     compatible, 0, 0, 0, 0);
    calc_dll_var_init(fldr_get_env(), static_cast<int32_t>(charset),
                      static_cast<int32_t>(case_sensitive), static_cast<int32_t>(compatible), 0);
    inst->svr_compatible_mode = static_cast<int32_t>(compatible);
    return rc;
}

// Checks the arguments, then logs in or borrows the connection, parses the table text and builds
// the table. Each text may come from its argument or from an option set earlier; null means the
// option is used. The diagnostics are cleared first, so what the caller reads afterwards belongs
// to this call.
int32_t
fldr_initialize(fldr_handle handle, int32_t run_kind, void* con, const char* server,
                const char* user, const char* password, const char* table)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_opts* o = &inst->opts;
    fldr_clear_diag(&inst->diag);
    if (con == nullptr &&
        ((server == nullptr && empty(o->server)) || (user == nullptr && empty(o->user)) ||
         (password == nullptr && empty(o->password)))) {
        record(inst, FLDR_E_NULL_POINTER);
        return FLDR_ERROR;
    }
    if (table == nullptr && empty(o->table)) {
        record(inst, FLDR_E_NULL_POINTER);
        return FLDR_ERROR;
    }
    // An instance in use must go through fldr_uninitialize before it can be initialised again.
    if (inst->initialized != 0) {
        record(inst, FLDR_E_ALREADY_INITED);
        return FLDR_ERROR;
    }
    inst->run_kind = static_cast<uint32_t>(run_kind);
    if (run_kind == 4) {
        o->silent = 0;
    }
    // In modes 2 and 3 the texts are only stored as attributes. No connection is made and
    // initialized stays 0, so fldr_finish would still refuse the instance.
    if (o->mode == 2 || o->mode == 3) {
        const std::pair<int32_t, const char*> texts[] = {{FLDR_ATTR_SERVER, server},
                                                         {FLDR_ATTR_USER, user},
                                                         {FLDR_ATTR_PASSWORD, password},
                                                         {FLDR_ATTR_TABLE, table}};
        for (const auto& [id, text] : texts) {
            if (text != nullptr) {
                fldr_set_attr(handle, id, const_cast<char*>(text),
                              static_cast<int32_t>(strlen(text)));
            }
        }
        return 0;
    }
    int32_t rc = 0;
    if (con != nullptr) {
        rc = borrow(inst, static_cast<vhcon>(con));
        if (rc != 0) {
            return rc;
        }
    } else {
        const std::pair<const char*, char*> logins[] = {
            {server, o->server}, {user, o->user}, {password, o->password}};
        // All lengths are checked before the first copy, so a refusal leaves the stored login as
        // it was. 128 bytes pass, 129 do not.
        for (const auto& [text, field] : logins) {
            if (text != nullptr && strlen(text) > kLoginMax) {
                record(inst, FLDR_E_INVALID_PARAM);
                return FLDR_ERROR;
            }
        }
        for (const auto& [text, field] : logins) {
            // A caller may pass the option's own buffer, which needs no copy; memmove also covers
            // a text that lies partly inside it.
            if (text != nullptr && text != field) {
                memmove(field, text, strlen(text) + 1);
            }
        }
        rc = fldr_connect(inst, o->server, o->user, o->password);
        // The server settings are read only on the login road. A warning (1) from either step
        // counts as connected.
        if (rc == 0 || rc == 1) {
            rc = fldr_set_use_new_hash_flag(inst);
        }
        if (rc != 0 && rc != 1) {
            fldr_disconnect(inst);
            return rc;
        }
    }
    if (table != nullptr) {
        // From here on the instance has a connection, so each refusal disconnects before it
        // returns. The text may have 269 bytes without its terminator.
        if (strlen(table) > kTableTextMax) {
            record(inst, FLDR_E_INVALID_PARAM);
            fldr_disconnect(inst);
            return FLDR_ERROR;
        }
        if (table != o->table) {
            memmove(o->table, table, strlen(table) + 1);
        }
    }
    if (fldr_analyze_table_info(inst, o->table) == 0) {
        record(inst, FLDR_E_INVALID_PARAM);
        fldr_disconnect(inst);
        return FLDR_ERROR;
    }
    rc = initialize_table(inst);
    // The undo order matters: the arguments and the MPP data are released while the pool still
    // exists, then the pool and the heap. The table record is reset last, because
    // fldr_inst_free_args finds the column arrays through it.
    if (rc != 0 && rc != 1) {
        fldr_print_err(inst, rc, nullptr, 0);
        fldr_disconnect(inst);
        fldr_inst_free_args(inst);
        fldr_inst_free_mpp_info(inst);
        fldr_inst_free_mem(inst);
        fldr_init_table_info(&inst->table);
        return rc;
    }
    // The marks of an earlier load are reset, since fldr_finish returns status and tests
    // completed. initialized is set last, after every step has succeeded.
    inst->status = 0;
    inst->completed = 0;
    inst->initialized = 1;
    return rc;
} catch (...) {
    return fldr_api_caught(handle);
}

int32_t
fldr_finish(fldr_handle handle)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    // While the worker system runs, the records are the load's: refused rows and
    // the failure of a send thread, which the finish's result sums up. They are
    // kept for the caller, and are read once the threads that append them stopped.
    // So are those of a send that failed before it (a worker system that could not
    // be built): they say why the finish fails.
    const bool load_records = inst->initialized != 0 && inst->completed != 1 &&
                              (inst->worker_flag == 1 || inst->status == FLDR_ERROR);
    if (!load_records) {
        fldr_clear_diag(&inst->diag);
    }
    if (inst->initialized == 0) {
        record(inst, FLDR_E_UNINITIALIZED);
        return FLDR_ERROR;
    }
    // A repeated finish does nothing and returns 0, not the status of the load.
    if (inst->completed == 1) {
        return 0;
    }
    // The batch call comes before the worker system is taken down. Its row count is not used here.
    if (inst->worker_flag == 1) {
        int64_t rows = 0;
        fldr_batch_inner(inst, &rows);
        fldr_sys_deinit_for_bind_insert(inst);
    }
    fldr_deinit_bind(inst);
    inst->completed = 1;
    // With the flag at 0, a later fldr_uninitialize does not take the worker system down a second
    // time.
    inst->worker_flag = 0;
    fflush(stdout);
    // Read only after the worker system was taken down, so a failure noted by a send thread is
    // part of the result.
    return inst->status;
} catch (...) {
    return fldr_api_caught(handle);
}

}  // extern "C"
