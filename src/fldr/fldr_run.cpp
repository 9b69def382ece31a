// The load run: one load or a multi-table group handed over by a control-file
// run, again after a lost connection while RECONN attempts remain; data files
// resolved, the bad file named, the columns mapped onto the table, the load mode
// applied, rows counted, the session audit entry written.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>

#include "fldr_int.h"
#include "fldr_send.h"
#include "xq/dfm.h"
#include "xq/nbin.h"
#include "xq/utl.h"

namespace {

// Passed only from fldr_process_single_load_in to the loop of fldr_process_single_load, which
// starts the load again and never returns it.
constexpr int32_t kRepeat = -10052;
constexpr int32_t kBadPath = -65020;
constexpr int32_t kDataError = -65035;
constexpr int32_t kNoMapping = -65037;
constexpr int32_t kBadDateFmt = -65028;
constexpr int32_t kBadRowTerm = -65039;
constexpr int32_t kOpenFailed = -65024;
constexpr int32_t kErrorMax = -65044;
constexpr int32_t kLobConstant = -65053;
constexpr int32_t kLobPosition = -65054;
constexpr int32_t kNoColumns = -65056;
constexpr int32_t kSeqRefused = -65047;
constexpr int32_t kClassType = -65034;
constexpr size_t kCountSqlMax = 1024;
constexpr size_t kModeSqlMax = 2048;
// Stands in the column map for a listed column that fills no table column.
constexpr uint16_t kFiller = 0xFFFF;

// Looks at the low 16 bits of the code: 0 and 1 pass, 100 fails, -1 becomes 65535 and fails, and
// -65020 becomes 516 and fails.
bool
ok(int32_t rc)
{
    return static_cast<uint16_t>(rc) < 2;
}

// Does both halves of reporting: the code is kept in the instance's diagnostics for the caller to
// fetch, and printed for the user.
void
record(fldr_inst* inst, int32_t code, const char* text = nullptr)
{
    fldr_inst_add_diag(inst, code, text);
    fldr_print_err(inst, code, text, 0);
}

// "name" with every double quote doubled.
std::string
quoted(const char* name)
{
    std::string out = "\"";
    for (const char* c = name; *c != '\0'; c++) {
        out += *c;
        // The doubled quote keeps a name from ending its own quoting: a"b becomes "a""b", which
        // SQL reads as one identifier.
        if (*c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// The row-count statement, or an empty text when it would pass its bound.
std::string
count_sql(const fldr_table* t)
{
    // The names as the server knows them come first; the names given by the load serve only where
    // those are empty.
    const char* schema = t->svr_schema[0] != '\0' ? t->svr_schema : t->schema;
    const char* table = t->svr_name[0] != '\0' ? t->svr_name : t->name;
    std::string sql = "SELECT COUNT(*) FROM " + quoted(schema) + "." + quoted(table);
    // The longest statement accepted has 1023 bytes. Callers must test for an empty text before
    // running it.
    return sql.size() < kCountSqlMax ? sql : std::string();
}

// One run of the count query on stmt: 0 with *count, or the server code.
int32_t
run_count(vhstmt stmt, const std::string& sql, int64_t* count, int32_t* native, char* text,
          size_t text_size)
{
    *count = 0;
    // Each step runs only if the one before succeeded. A fetch without a row is not a success
    // either, so it ends in the failure part below instead of reading a column that is not there.
    int32_t rc = vexa_exec_direct_catalog(stmt, sql.c_str());
    if (ok(rc)) {
        rc = vexa_fetch(stmt, nullptr);
    }
    if (ok(rc)) {
        slength ind = 0;
        rc = vexa_get_data(stmt, 1, VSQL_C_SBIGINT, count, 8, &ind);
    }
    if (ok(rc)) {
        vexa_close_cursor(stmt);
        return 0;
    }
    // The failure's record is read before closing the cursor replaces it.
    int16_t len = 0;
    *native = rc;
    text[0] = '\0';
    // native already holds rc, so it still carries a code if no diagnostic record can be read. The
    // text is then emptied again, and callers take an empty text as none.
    if (!ok(vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt, 1, native, text,
                              static_cast<int32_t>(text_size), &len))) {
        text[0] = '\0';
    }
    vexa_close_cursor(stmt);
    return *native != 0 ? *native : rc;
}

// Fills the load's list of data files from one source: a directory goes before a file of paths,
// and the plain list is used when neither flag is set. The exact code is recorded here, so callers
// get only FLDR_ERROR.
int32_t
resolve_files(fldr_inst* inst, fldr_load* load)
{
    xqenv* env = fldr_get_env();
    int32_t rc = 0;
    if (load->dir_flag != 0) {
        rc = fldr_collect_datafiles_by_path(env, inst->mem, load);
    } else if (load->list_flag != 0) {
        rc = fldr_resolve_path_file(env, inst, inst->lang_id, inst->opts.character_code, inst->mem,
                                    load);
    } else {
        rc = fldr_deal_file_list(env, inst, inst->mem, load);
    }
    if (rc != 0) {
        record(inst, rc);
        return FLDR_ERROR;
    }
    return 0;
}

}  // namespace

extern "C" {

// Turns the hex form of a separator into bytes: "0d0a" gives the two bytes 0x0D 0x0A and a length
// of 2. bytes and len are written only on success, so a refused text leaves them as they were.
bool
fldr_sep_hex_to_bytes(char* bytes, uint16_t* len, const char* hex)
{
    // The text is stored without its "0x"; the reader wants it and skips it.
    std::string text = std::string("0x") + hex;
    uint8_t out[FLDR_SEP_FIELD];
    uint32_t count = 0;
    // One byte of the field is kept back for the closing NUL. An empty result is refused, and so
    // is one containing a zero byte, which would cut the separator short wherever it is read as a
    // C string.
    if (nbin_from_char_ex2(text.c_str(), static_cast<int32_t>(text.size()), 1, out,
                           FLDR_SEP_FIELD - 1, &count) != 0 ||
        count == 0 || memchr(out, 0, count) != nullptr) {
        return false;
    }
    memcpy(bytes, out, count);
    bytes[count] = '\0';
    *len = static_cast<uint16_t>(count);
    return true;
}

// Gives an unset mode, 'N', its value from the append option: 0 appends, 1 replaces, 2 inserts
// into an empty table. An explicit mode always wins, and 'N' with any other option stays 'N'.
// Applying it twice gives the same result as once.
char
fldr_update_load_mode(char mode, int32_t append_option)
{
    if (mode != 'N') {
        return mode;
    }
    switch (append_option) {
    case 0:
        return 'A';
    case 1:
        return 'R';
    case 2:
        return 'I';
    default:
        return 'N';
    }
}

// Counts the table's rows on the instance's own statement, with a single try. On failure the count
// is 0 and the result is the server's code when it gave one, else the code of the failed call.
int32_t
fldr_get_table_rs_count(fldr_inst* inst, fldr_table* table, int64_t* count)
{
    *count = 0;
    std::string sql;
    try {
        sql = count_sql(table);
    } catch (const std::bad_alloc&) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    if (sql.empty() || inst->hstmt == nullptr) {
        record(inst, kDataError);
        return kDataError;
    }
    int32_t native = 0;
    char text[1025];
    int32_t rc = run_count(inst->hstmt, sql, count, &native, text, sizeof(text));
    if (rc == 0) {
        return 0;
    }
    // Handed the server's code first, so that a lost connection can be noticed for the reconnect
    // decision taken later. The diagnostics keep the server's code too, while the printed message
    // carries the loader's general data error.
    fldr_need_reconn(inst, native);
    fldr_inst_add_diag(inst, native, text[0] != '\0' ? text : nullptr);
    fldr_print_err(inst, kDataError, text[0] != '\0' ? text : nullptr, 0);
    return rc;
}

// Counts rows through the statement of one node's connection. It reports nothing itself: the
// caller gets the code and decides what to show.
int32_t
fldr_get_table_rs_count_on_ep(fldr_send_ep* ep, const char* table_name, const char* schema_name,
                              int64_t* count)
{
    *count = 0;
    const std::string sql =
        "SELECT COUNT(*) FROM " + quoted(schema_name) + "." + quoted(table_name);
    // A statement of 1024 bytes or more, or a node without a statement handle, is refused before
    // anything is sent.
    if (sql.size() >= kCountSqlMax || ep->stmt == nullptr) {
        return kDataError;
    }
    for (;;) {
        int32_t native = 0;
        char text[1025];
        const int32_t rc = run_count(ep->stmt, sql, count, &native, text, sizeof(text));
        /* A busy or switching node is asked again; any other answer is the caller's. */
        if (rc != -6507 && rc != -510) {
            return rc;
        }
        os_thread_sleep(2000);
    }
}

// Like fldr_get_table_rs_count, but on a newly allocated statement and with waiting. The new
// statement replaces inst->hstmt and stays there after the call, so a handle copied earlier from
// the instance must not be used again.
int32_t
fldr_get_table_rs_count_with_alloc_stmt(fldr_inst* inst, fldr_table* table, int64_t* count)
{
    *count = 0;
    std::string sql;
    try {
        sql = count_sql(table);
    } catch (const std::bad_alloc&) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    if (sql.empty()) {
        record(inst, kDataError);
        return kDataError;
    }
    // Frees the old statement before allocating another, and leaves hstmt null if that fails, so
    // that no freed handle remains on the instance. The inner mark and the character set must be
    // set again because they belong to the statement.
    auto fresh = [&]() {
        if (inst->hstmt != nullptr) {
            vexa_free_stmt(inst->hstmt);
            inst->hstmt = nullptr;
        }
        if (!ok(vexa_alloc_stmt(inst->hcon, &inst->hstmt))) {
            inst->hstmt = nullptr;
            return false;
        }
        vexa_fldr_stmt_set_inner(inst->hstmt, 1);
        vexa_set_stmt_attr(
            inst->hstmt, VSQL_ATTR_SQL_CHARSET,
            reinterpret_cast<void*>(static_cast<intptr_t>(inst->opts.character_code)), 0);
        return true;
    };
    if (!fresh()) {
        record(inst, kDataError);
        return kDataError;
    }
    for (;;) {
        int32_t native = 0;
        char text[1025];
        int32_t rc = run_count(inst->hstmt, sql, count, &native, text, sizeof(text));
        if (rc == 0) {
            return 0;
        }
        // These two codes are waited out for as long as the server gives them; there is no limit
        // on the number of tries.
        if (native == -6507 || native == -510) {
            os_thread_sleep(2000);
            continue;
        }
        // This code is answered with another new statement. If none can be had, the && fails and
        // the error is reported below like any other.
        if (native == -70065 && fresh()) {
            continue;
        }
        fldr_print_err(inst, kDataError, text[0] != '\0' ? text : nullptr, 0);
        return rc;
    }
}

// Settles the load mode, then does what the mode demands of the table before the first row: 'I'
// checks that it is empty, 'R' empties it. It must run before the starting rows are counted.
int32_t
fldr_chk_load_mode(fldr_inst* inst, fldr_load* load)
{
    load->method = fldr_update_load_mode(load->method, inst->opts.append_option);
    // With creator_kind 0 only the mode is settled; no statement is sent.
    if (inst->creator_kind == 0) {
        return 0;
    }
    const fldr_table* t = &inst->table;
    const char* schema = t->svr_schema[0] != '\0' ? t->svr_schema : t->schema;
    const char* table = t->svr_name[0] != '\0' ? t->svr_name : t->name;
    const std::string target = quoted(schema) + "." + quoted(table);
    if (load->method == 'I') {
        const std::string sql = "SELECT COUNT(*) FROM " + target;
        if (sql.size() >= kModeSqlMax) {
            record(inst, FLDR_E_INVALID_PARAM);
            return FLDR_E_INVALID_PARAM;
        }
        int32_t rc = fldr_chk_rs_zero(inst, sql.c_str(), 0);
        if (rc != 0) {
            fldr_inst_add_diag(inst, rc, nullptr);
        }
        return rc;
    }
    // The table is truncated here only when the load is not direct; a direct load in mode 'R'
    // passes through with 0.
    if (load->method == 'R' && inst->opts.direct == 0) {
        const std::string sql = "TRUNCATE TABLE " + target;
        if (sql.size() >= kModeSqlMax) {
            record(inst, FLDR_E_INVALID_PARAM);
            return FLDR_E_INVALID_PARAM;
        }
        return fldr_direct_exec(inst, sql.c_str(), 0);
    }
    return 0;
}

// Decides where refused rows go. A path given for the load is taken as it is; otherwise, in mode 1
// only, a name is built from the first data file. Because of that, the file list must be resolved
// before this call.
int32_t
fldr_init_bad_file(fldr_inst* inst, fldr_load* load)
{
    if (load->bad_file.path[0] != '\0') {
        fldr_file_init(&inst->opts.badfile, load->bad_file.path);
        return 0;
    }
    if (inst->opts.bad_file_mode != 1 || load->first_file == nullptr) {
        return 0;
    }
    std::string name = load->first_file->file.path;
    // The name is cut at the first point of the file's own name (data/part.1.txt
    // gives data/part.bad). A point of a folder name never cuts: cutting ./x.txt
    // at its first point would name the bad file ".bad" in the caller's folder,
    // and a.b/x.txt would give a.bad beside the folder.
    const size_t slash = name.rfind('/');
    const size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    std::string suffix = ".bad";
    // The tables after the first of a multi-table load run on instances of
    // their own; the run's list of loads is their owner's.
    const fldr_inst* run =
        inst->ctl_result == nullptr && inst->owner != nullptr ? inst->owner : inst;
    const fpar_result* result = run->ctl_result;
    // In a run of several loads the position keeps their names apart even when they read the same
    // data file: for data/part.1.txt the first load writes data/part_0.bad and the second
    // data/part_1.bad.
    if (result != nullptr && result->n_loads > 1) {
        int32_t pos = 0;
        for (const fpar_load_node* n = result->first; n != nullptr && n->load != load;
             n = n->next) {
            pos++;
        }
        suffix = "_" + std::to_string(pos) + ".bad";
    }
    // A name that is too long loses its own end, not the suffix, so the position and the .bad
    // ending survive.
    if (name.size() + suffix.size() > FLDR_PATH_MAX) {
        name.resize(FLDR_PATH_MAX - suffix.size());
    }
    fldr_file_init(&load->bad_file, (name + suffix).c_str());
    return 0;
}

// Puts the status and the load counters back to their start before a load is tried again.
void
fldr_reset_inst_info(fldr_inst* inst)
{
    inst->status = 0;
    fldr_deinit_load_rs(&inst->load_rs);
}

void
fldr_print_reconn(fldr_inst* inst, int32_t attempts_left)
{
    char line[64];
    snprintf(line, sizeof(line), "FLDR RECONN(%d times left)", attempts_left);
    // Silent mode holds back only the line on standard error; the text is still handed to
    // fldr_fill_err_info.
    if (inst->opts.silent == 0) {
        fprintf(stderr, "%s\n", line);
        fflush(stderr);
    }
    fldr_fill_err_info(inst, line, static_cast<int32_t>(strlen(line)));
}

// Decides whether a failed load may start again, and if so prepares it: one attempt is used up,
// the counters are reset and the reconnect time is waited. 0 means try again; FLDR_ERROR means the
// failure is final.
int32_t
fldr_process_reconn_init(fldr_inst* inst, int32_t* attempts)
{
    // The flag is read and cleared under one lock, so a loss noted after this point sets it anew
    // and counts for the next decision.
    fldr_inst_enter(inst);
    const bool needed = inst->reconn_flag != 0;
    inst->reconn_flag = 0;
    fldr_inst_exit(inst);
    if (!needed || *attempts <= 0) {
        return FLDR_ERROR;
    }
    // Rows already sent may be committed, also when the answer to their commit
    // was lost and the rows loaded say none: only a whole-load table or a load
    // that commits once at its end may start again.
    os_mutex2_enter(&inst->load_rs.mutex);
    const int64_t sent = inst->load_rs.counters[1];
    os_mutex2_exit(&inst->load_rs.mutex);
    // Example: without the single commit and without whole_load, 500 rows sent refuse the repeat,
    // as they could be loaded twice; with 0 sent the load starts again.
    if (inst->opts.commit_option != 1 && inst->table.whole_load == 0 && sent != 0) {
        return FLDR_ERROR;
    }
    (*attempts)--;
    // Clears the counters, so it has to come after the number of sent rows was read above.
    fldr_reset_inst_info(inst);
    fldr_print_reconn(inst, *attempts);
    // The option is multiplied by 1000 for the sleep call: a reconn_time of 5 waits 5000.
    os_thread_sleep(static_cast<uint32_t>(inst->opts.reconn_time) * 1000u);
    return 0;
}

// Opens the session's audit entry with the names of the tables to be loaded: all loads of a
// control-file run, or the current load alone. The try covers the whole body, so running out of
// memory while building the text becomes a recorded code and no exception leaves the C interface.
int32_t
fldr_start_session(fldr_inst* inst)
try {
    std::string names;
    const fpar_result* result = inst->ctl_result;
    if (result != nullptr && result->first != nullptr) {
        for (const fpar_load_node* n = result->first; n != nullptr; n = n->next) {
            names += std::string(n->load->tab_name) + " ";
        }
    } else if (inst->cur_load != nullptr) {
        names = inst->cur_load->tab_name;
    }
    std::string list;
    for (char c : names) {
        list += c;
        // The names end up inside a quoted SQL literal, so a single quote is doubled: T'1 is sent
        // as T''1.
        if (c == '\'') {
            list += '\'';
        }
    }
    char head[96];
    snprintf(head, sizeof(head), "SP_SET_SESS_AUD_INFO(%d, %d, %d, %d, '", 3, inst->opts.mode, 1,
             0);
    const std::string sql = std::string(head) + list + "');";
    return fldr_exec_sql(inst, sql.c_str());
} catch (const std::bad_alloc&) {
    record(inst, FLDR_E_OUT_OF_MEMORY);
    return FLDR_E_OUT_OF_MEMORY;
}

// Closes the audit entry: the third argument is 0 where the opening call passes 1, and the fourth
// is 1 only when the instance's status is 0. The status must therefore be final before this call.
int32_t
fldr_end_session(fldr_inst* inst)
{
    char sql[96];
    snprintf(sql, sizeof(sql), "SP_SET_SESS_AUD_INFO(%d, %d, %d, %d, '');", 3, inst->opts.mode, 0,
             inst->status == 0 ? 1 : 0);
    return fldr_exec_sql(inst, sql);
}

// Makes the file's separators ready and opens it for reading. A file without a row terminator is
// refused before it is opened, since its rows could not be told apart.
int32_t
fldr_open_file_ex(fldr_data_file* file)
{
    if (file->row_term_hex[0] != '\0' && file->row_term_len == 0) {
        if (!fldr_sep_hex_to_bytes(file->row_term, &file->row_term_len, file->row_term_hex)) {
            return kBadRowTerm;
        }
        // The decoded bytes replace the hex text, so opening the same file again, as a repeated
        // load does, skips the decoding and uses the bytes already there.
        file->row_term_hex[0] = '\0';
    }
    if (file->row_term_len == 0) {
        return kBadRowTerm;
    }
    // The prefix is optional, unlike the terminator: it may stay empty, but a hex text that does
    // not decode fails with the same code as a bad terminator.
    if (file->prefix_hex[0] != '\0' && file->prefix_len == 0) {
        if (!fldr_sep_hex_to_bytes(file->prefix, &file->prefix_len, file->prefix_hex)) {
            return kBadRowTerm;
        }
        file->prefix_hex[0] = '\0';
    }
    return fldr_open_file_read(&file->file);
}

void
fldr_report_data_file_failure(fldr_inst* inst, const fldr_data_file* file, int32_t code)
{
    // Saved before anything else, as the calls below may change errno. fldr_read_data_files sets
    // it to 0 before opening, so an older error is not shown as the reason.
    const int err = errno;
    char what[FLDR_MSG_MAX + 1];
    // Languages 0 and 2 are passed on; any other value falls back to 1 for the message text.
    const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
    fldr_emsg_text(what, code, lang, inst->opts.local_code);
    char shown[FLDR_SHOWN_SIZE];
    fldr_show_text(file->file.path, shown, sizeof(shown));
    char text[FLDR_MSG_MAX + FLDR_SHOWN_SIZE + 160];
    // The system's reason is added only to a failed open with errno set; a bad terminator, for
    // example, shows just the message and the path.
    if (code == kOpenFailed && err != 0) {
        char reason[128];
        // The returned pointer is printed, not the buffer: this form of strerror_r may answer with
        // a fixed string and leave reason unwritten.
        snprintf(text, sizeof(text), "%s: %s (%s)", what, shown,
                 strerror_r(err, reason, sizeof(reason)));
    } else {
        snprintf(text, sizeof(text), "%s: %s", what, shown);
    }
    fldr_inst_add_diag(inst, code, text);
    fldr_print_err(inst, code, text, 0);
}

// Ties the load's column list to the table: finds each listed column by name, builds the position
// maps and date formats, and finds the last column that reads the data file. It needs inst->table
// and cur_load filled, and may run again for the same load, as a reconnect does; arrays of an
// earlier run are freed first.
int32_t
fldr_map_col(fldr_inst* inst)
{
    xqenv* env = fldr_get_env();
    fldr_load* load = inst->cur_load;
    fldr_table* t = &inst->table;
    // A column count of 0xFFFF is taken as no columns, here and in fldr_load_cols_from_table.
    const uint16_t n_tab = t->n_cols == 0xFFFF ? 0 : t->n_cols;
    fldr_mem_free(env, inst->mem, inst->col_fmts);
    // The extra byte keeps the size above zero for a table without columns, so a null result can
    // only mean a failed allocation.
    inst->col_fmts = fldr_mem_alloc(env, inst->mem, sizeof(void*) * n_tab + 1, __FILE__, __LINE__);
    if (inst->col_fmts == nullptr) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    memset(inst->col_fmts, 0, sizeof(void*) * n_tab);
    auto** fmts = static_cast<dfm**>(inst->col_fmts);
    // Without a column list the fields follow the table's order, so no maps are needed and the
    // last table column ends the row: index 4 for five columns.
    if (load->n_cols == 0 || load->first_col == nullptr) {
        inst->last_data_col = n_tab - 1;
        return 0;
    }
    for (void*& m : inst->rt_maps) {
        fldr_mem_free(env, inst->mem, m);
        m = nullptr;
    }
    auto* map = static_cast<uint16_t*>(
        fldr_mem_alloc(env, inst->mem, sizeof(uint16_t) * load->n_cols + 1, __FILE__, __LINE__));
    auto* mapped = static_cast<int16_t*>(
        fldr_mem_alloc(env, inst->mem, sizeof(int16_t) * n_tab + 1, __FILE__, __LINE__));
    // Both pointers are stored before they are tested, so if only one allocation succeeded the
    // instance still owns it and the next call frees it.
    inst->rt_maps[0] = map;
    inst->rt_maps[1] = mapped;
    if (map == nullptr || mapped == nullptr) {
        record(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    memset(map, 0, sizeof(uint16_t) * load->n_cols);
    memset(mapped, 0, sizeof(int16_t) * n_tab);
    uint32_t i = 0;
    for (fldr_col* col = load->first_col; col != nullptr; col = col->next, i++) {
        if (fldr_lst_col_check(col) != 0) {
            record(inst, -65026);
            return -65026;
        }
        int32_t j = -1;
        // Names are compared without regard to letter case, and the first match is taken.
        for (uint16_t k = 0; k < n_tab; k++) {
            if (strcasecmp(t->cols[k].name, col->name) == 0) {
                j = k;
                break;
            }
        }
        if (j < 0) {
            record(inst, kNoMapping, nullptr);
            return kNoMapping;
        }
        // map leads from list position to table column, mapped marks the table columns that are
        // filled. For a table (A, B, C) and the list (C, A), map becomes 2, 0 and mapped 1, 0, 1.
        map[i] = static_cast<uint16_t>(j);
        mapped[j] = 1;
        col->tab_col = &t->cols[j];
        t->cols[j].load_col = col;
        if (col->date_fmt[0] != '\0') {
            dfm* fmt = nullptr;
            // The model is read for the column's precision word (its fraction digits
            // and flags), not for its packed length.
            const int32_t prec = t->cols[j].scale;
            if (inst->heap == nullptr ||
                parse_date_fmt(env, col->date_fmt, inst->heap, t->cols[j].type, prec, 7, &fmt) <
                    0 ||
                fmt == nullptr) {
                record(inst, kBadDateFmt);
                return kBadDateFmt;
            }
            // Stored by table column, not by list position; columns without a format of their own
            // keep the null from the memset above.
            fmts[j] = fmt;
        }
        int32_t rc = fldr_map_fun_str(env, inst, t, col, inst->heap);
        if (rc != 0) {
            record(inst, rc);
            return rc;
        }
        // A filler keeps its place in the list, so the positions after it do not shift, but it is
        // taken out of both maps and fills no table column.
        if (col->filler != 0) {
            map[i] = kFiller;
            mapped[j] = 0;
        }
    }
    // A DEFAULT (or SYSDATE, sequence) column listed last reads no field: the field
    // before it ends the row, or every row would lack one.
    inst->last_data_col = fldr_last_read_field(load, inst->opts.nodata_col_flag);
    // In this mode the load's enclosure is moved from the whole row to the single columns. Only
    // columns of type 2 or below that have separators of their own but no enclosure receive it;
    // the others are left alone.
    if (inst->opts.compatible_mode == 1 && load->sep != nullptr) {
        const fldr_sep_info* ls = load->sep;
        for (fldr_col* col = load->first_col; col != nullptr; col = col->next) {
            const auto* tc = static_cast<const fldr_table_col*>(col->tab_col);
            if (tc == nullptr || tc->type > 2 || col->sep == nullptr || col->sep->enclose_len > 0) {
                continue;
            }
            if (ls->enclose_len > 0) {
                memcpy(col->sep->enclose, ls->enclose, sizeof(ls->enclose));
                memcpy(col->sep->enclose_hex, ls->enclose_hex, sizeof(ls->enclose_hex));
                col->sep->enclose_len = ls->enclose_len;
                col->sep->enclose_is_hex = ls->enclose_is_hex;
            } else {
                // When the load names no enclosure either, such a column gets the double quote.
                strcpy(col->sep->enclose, "\"");
                col->sep->enclose_len = 1;
            }
        }
        // Must follow the loop, which still reads the enclosure through ls, the same object that
        // is emptied here. When the mapping is repeated the length is already 0, so row_quote
        // keeps its value, and the columns served before are skipped because they now have an
        // enclosure.
        if (ls->enclose_len > 0) {
            memcpy(load->row_quote, ls->enclose, ls->enclose_len);
            load->row_quote_len = ls->enclose_len;
            load->sep->enclose[0] = '\0';
            load->sep->enclose_len = 0;
        }
    }
    if (load->first_col == nullptr) {
        record(inst, kNoColumns);
        return kNoColumns;
    }
    return 0;
}

// Refuses a CONSTANT or a POSITION on columns of types 12 and 19. It reads the table column that
// fldr_map_col attached, so it must run after the mapping; fillers are passed over, as their
// values are not stored.
int32_t
fldr_ctr_lob_col_check(fldr_inst* inst)
{
    for (const fldr_col* col = inst->cur_load->first_col; col != nullptr; col = col->next) {
        const auto* tc = static_cast<const fldr_table_col*>(col->tab_col);
        if (col->filler != 0 || tc == nullptr || (tc->type != 12 && tc->type != 19)) {
            continue;
        }
        if (col->constant != nullptr) {
            record(inst, kLobConstant);
            return kLobConstant;
        }
        if (col->pos_kind != FLDR_POS_NONE) {
            record(inst, kLobPosition);
            return kLobPosition;
        }
    }
    return 0;
}

int32_t
fldr_process_single_load_in_get_file(fldr_inst* inst, fldr_load* load)
{
    return resolve_files(inst, load);
}

// Names the bad file and the target table. The table information is cleared first, so the names
// have to be written after that; a run of kind 5 keeps the information it already has.
int32_t
fldr_process_single_load_in_chk(fldr_inst* inst, fldr_load* load)
{
    fldr_init_bad_file(inst, load);
    if (inst->run_kind != 5) {
        fldr_init_table_info(&inst->table);
        const char* schema = load->sch_name[0] != '\0' ? load->sch_name : inst->login_schema;
        snprintf(inst->table.schema, sizeof(inst->table.schema), "%.128s", schema);
        snprintf(inst->table.name, sizeof(inst->table.name), "%.128s", load->tab_name);
    }
    return 0;
}

// Gives a load without a column list one made from the table's columns, so the later steps find a
// list in either case. A load that has a list is left untouched, which also makes a repeated call
// harmless.
int32_t
fldr_load_cols_from_table(fldr_inst* inst, fldr_load* load)
{
    if (load->first_col != nullptr) {
        return 0;
    }
    xqenv* env = fldr_get_env();
    const uint16_t n_tab = inst->table.n_cols == 0xFFFF ? 0 : inst->table.n_cols;
    for (uint16_t k = 0; k < n_tab; k++) {
        // Table columns with flag 0 are left out, so the list can be shorter than the table.
        if (inst->table.cols[k].flag == 0) {
            continue;
        }
        auto* col = static_cast<fldr_col*>(
            mem_heap_alloc_low(env, inst->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
        if (col == nullptr || fldr_init_col(env, inst->heap, col) != 0) {
            record(inst, FLDR_E_OUT_OF_MEMORY);
            return FLDR_E_OUT_OF_MEMORY;
        }
        memcpy(col->name, inst->table.cols[k].name, sizeof(col->name));
        // Appends at the end, which keeps the table's order; the prev links are also needed by
        // fldr_col_fun_process, which walks backwards.
        col->prev = load->last_col;
        (load->last_col != nullptr ? load->last_col->next : load->first_col) = col;
        load->last_col = col;
        load->n_cols++;
    }
    // Without a column the map would take every table column as listed.
    if (load->first_col == nullptr) {
        record(inst, kNoColumns);
        return kNoColumns;
    }
    return 0;
}

// The shorter preparation: it neither fetches the table information nor applies the load mode, so
// inst->table must already be filled. The columns come from cur_load; load is used only for its
// method and may be null, in which case no rows are counted.
int32_t
ldr_process_single_load_in_others(fldr_inst* inst, fldr_load* load)
{
    fldr_load* cur = inst->cur_load;
    if (cur == nullptr) {
        return FLDR_ERROR;
    }
    cur->tab_info = &inst->table;
    int32_t rc = fldr_load_cols_from_table(inst, cur);
    if (rc != 0) {
        return rc;
    }
    rc = fldr_map_col(inst);
    if (rc == 0) {
        rc = fldr_ctr_lob_col_check(inst);
    }
    if (rc != 0) {
        return rc;
    }
    if (inst->table.class_type == 1 && inst->opts.enable_class_type == 0) {
        record(inst, kClassType);
        return FLDR_ERROR;
    }
    if (load != nullptr && load->method == 'A') {
        int64_t count = 0;
        rc = fldr_get_table_rs_count(inst, &inst->table, &count);
        if (rc == 0) {
            inst->start_rows = count;
            inst->start_rows_work = count;
        }
    }
    return rc;
}

// The full preparation of a single direct load, from the table information to the index
// information. Each step uses what the ones before it stored on the instance, and the first
// failure ends it.
int32_t
fldr_process_single_load_in_others(fldr_inst* inst, fldr_load* load)
{
    if (fldr_get_tab_info(inst) != 0) {
        char text[1025] = {};
        int32_t code = 0;
        // Fetches the first record in the instance's diagnostics, so that the cause can be printed
        // and not just the failure.
        fldr_get_diag(inst, 1, &code, text, sizeof(text), nullptr);
        fldr_print_err(inst, code, text[0] != '\0' ? text : nullptr, 0);
        return FLDR_ERROR;
    }
    load->tab_info = &inst->table;
    int32_t rc = fldr_load_cols_from_table(inst, load);
    if (rc != 0) {
        return rc;
    }
    rc = fldr_map_col(inst);
    if (rc == 0) {
        rc = fldr_ctr_lob_col_check(inst);
    }
    if (rc != 0) {
        return rc;
    }
    fldr_table_lob_cols_get(&inst->table);
    if (inst->table.class_type == 1 && inst->opts.enable_class_type == 0) {
        record(inst, kClassType);
        return FLDR_ERROR;
    }
    if (inst->opts.mpp_client == 1 && fldr_get_tab_mpp_info(inst) != 0) {
        return FLDR_ERROR;
    }
    if (inst->mpp_info != nullptr && inst->dpc_mode == 0 && !ok(vexa_commit(inst->hcon))) {
        fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                           inst->opts.local_code);
        fldr_print_err(inst, FLDR_ERROR, nullptr, 0);
        return FLDR_ERROR;
    }
    // Comes before the count below because it may change the mode that the count depends on.
    rc = fldr_chk_load_mode(inst, load);
    if (rc != 0) {
        return rc;
    }
    // A load that commits once at its end needs the starting rows in every mode, not only when
    // appending.
    if (load->method == 'A' || inst->opts.commit_option == 1) {
        int64_t count = 0;
        if (fldr_get_table_rs_count(inst, &inst->table, &count) != 0) {
            return FLDR_ERROR;
        }
        inst->start_rows = count;
        inst->start_rows_work = count;
    }
    if (inst->opts.sub_mode != 4 &&
        fldr_get_index_info_low(inst, inst->hcon, &inst->index_info) != 0) {
        return FLDR_ERROR;
    }
    return 0;
}

// The preparation for a run of kind 5: nothing is asked of the server here, the columns are mapped
// onto the table information already present and the LOB columns gathered.
int32_t
fldr_process_single_load_in_jni(fldr_inst* inst, fldr_load* load)
{
    (void)load;
    int32_t rc = fldr_map_col(inst);
    if (rc != 0) {
        return rc;
    }
    fldr_table_lob_cols_get(&inst->table);
    return 0;
}

// Reads the load's files in order and hands their rows on until the files, the row limit or the
// error limit end it. With keep_open_failure set, a file that cannot be opened counts in the
// result unless a later file is worked through; otherwise it is only reported.
int32_t
fldr_read_data_files(fldr_inst* inst, fldr_load* load, int32_t keep_open_failure)
{
    int32_t rc = 0;
    // The rows to skip are counted across the files: with 100 to skip and 60 rows in the first
    // file, 40 more are skipped in the second before loading begins.
    int64_t to_skip = inst->opts.skip;
    for (fldr_data_file* f = load->first_file; f != nullptr; f = f->next) {
        errno = 0;
        int32_t st = fldr_open_file_ex(f);
        if (st != 0) {
            fldr_report_data_file_failure(inst, f, st);
            if (keep_open_failure != 0) {
                rc = st;
            }
            // One file that cannot be opened does not end the load; the next one is tried.
            continue;
        }
        if (to_skip > 0) {
            int64_t skipped = 0;
            st = fldr_skip_rows_in_file(inst, f, to_skip, &skipped);
            to_skip -= skipped;
            if (st < 0) {
                rc = st;
                fldr_file_close(&f->file);
                break;
            }
        }
        // While rows remain to be skipped the file is used up, so there is nothing in it to load.
        if (to_skip == 0) {
            // A reader failure ends the load with its code.
            st = fldr_read_rows_and_build_task(inst, f);
            if (st < 0) {
                rc = st;
                fldr_file_close(&f->file);
                break;
            }
        }
        // A file that was worked through clears an earlier open failure: a missing first file and
        // a readable second give 0, the other way round gives the failure.
        if (keep_open_failure != 0) {
            rc = 0;
        }
        fldr_file_close(&f->file);
        // The row limit is tested between files here, so a reached limit keeps the following files
        // unopened.
        if (inst->load_rs.rows_read >= inst->opts.load) {
            break;
        }
        // The wrapper of kind 5 asks its load to stop: no further file is read.
        if (inst->run_kind == 5 && __atomic_load_n(&inst->stop_req, __ATOMIC_ACQUIRE) != 0) {
            break;
        }
        if (fldr_gbl_err_reache_max(inst) != 0) {
            fldr_inst_add_diag(inst, kErrorMax, nullptr);
            // The send threads read the state without the lock.
            fldr_inst_stop(inst);
            rc = kErrorMax;
            break;
        }
    }
    return rc;
}

// Runs one prepared direct load between its reports: run-time information, converted separators
// and the loading system are set up in that order, then the files are read and the last two are
// taken down again.
int32_t
fldr_deal_direct(fldr_inst* inst, fldr_load* load)
{
    fldr_print_during_load(load, &inst->table, inst);
    if (inst->opts.load == 0) {
        return 0;
    }
    int32_t rc = fldr_crt_rt_info(inst);
    if (rc < 0) {
        return rc;
    }
    rc = fldr_cvt_seps_prepare(inst, load);
    if (rc < 0) {
        return rc;
    }
    rc = fldr_sys_init(inst);
    if (rc < 0) {
        return rc;
    }
    // Cleared after the setup, so counters 3 and 4 frame only the reading of the files.
    fldr_deinit_load_rs(&inst->load_rs);
    inst->load_rs.counters[3] = static_cast<int64_t>(xq_get_usec_tick_count());
    rc = fldr_read_data_files(inst, load, 1);
    fldr_sys_deinit(inst);
    fldr_cvt_seps_free(inst);
    inst->load_rs.counters[4] = static_cast<int64_t>(xq_get_usec_tick_count());
    // Looked at after the teardown, and left set: fldr_process_reconn_init needs to find it to
    // allow another attempt. A lost connection makes the load fail even when the reading itself
    // ended with 0.
    fldr_inst_enter(inst);
    const bool lost = inst->reconn_flag != 0;
    fldr_inst_exit(inst);
    return lost ? FLDR_ERROR : rc;
}

// One attempt at one load. The closing report is printed for a success or a final failure; when
// the load is to be repeated it returns kRepeat without that report, so each load is summed up
// once.
int32_t
fldr_process_single_load_in(fldr_inst* inst, fldr_load* load, int32_t* attempts)
{
    if (fldr_process_single_load_in_get_file(inst, load) != 0) {
        return FLDR_ERROR;
    }
    fldr_print_before_load(inst);
    // A load that resolves to no file is marked as failed in the status and reported, yet gives 0,
    // so the failure is seen through inst->status and not through the result.
    if (load->first_file == nullptr) {
        record(inst, kBadPath);
        inst->status = FLDR_ERROR;
        fldr_print_after_load(inst, &inst->load_rs, load);
        return 0;
    }
    fldr_process_single_load_in_chk(inst, load);
    fldr_deinit_load_rs(&inst->load_rs);
    int32_t rc;
    // A load that is not direct goes its own way from here; a direct one is first prepared, with
    // the short form for kind 5, and then run only if the preparation gave 0.
    if (inst->opts.direct == 0) {
        rc = fldr_deal_normal(inst, load);
    } else {
        rc = inst->run_kind == 5 ? fldr_process_single_load_in_jni(inst, load)
                                 : fldr_process_single_load_in_others(inst, load);
        if (rc == 0) {
            rc = fldr_deal_direct(inst, load);
        }
    }
    if (ok(rc)) {
        fldr_print_after_load(inst, &inst->load_rs, load);
        return 0;
    }
    if (fldr_process_reconn_init(inst, attempts) == 0) {
        return kRepeat;
    }
    inst->status = FLDR_ERROR;
    fldr_print_after_load(inst, &inst->load_rs, load);
    return rc;
}

// Repeats a load while a connection is lost and attempts remain. The attempts count down over the
// whole load, whether they are used by reconnecting or by loading.
int32_t
fldr_process_single_load(fldr_inst* inst, fldr_load* load)
{
    int32_t attempts = inst->opts.reconn;
    for (;;) {
        // Fewer attempts than at the start means this is a repeat, so the connection has to be
        // restored first. With RECONN 3 the first pass sees 3 and goes straight on, the second
        // sees 2 and reconnects.
        if (attempts < inst->opts.reconn) {
            while (!ok(fldr_reconn(inst))) {
                // A failed reconnect uses up a further attempt and waits again, until none is left
                // or the failure was not marked as a lost connection.
                if (fldr_process_reconn_init(inst, &attempts) != 0) {
                    return FLDR_ERROR;
                }
            }
        }
        inst->loads_added = 1;
        inst->cur_load = load;
        // Modes 2 and 3 write data out instead of loading it. Their result is returned at once, so
        // they are not repeated by this loop.
        if (inst->opts.mode == 2 || inst->opts.mode == 3) {
            if (load->first_file == nullptr) {
                return 0;
            }
            return inst->opts.mode == 2 ? fldr_export_data(load, inst)
                                        : fldr_export_ora(load, inst);
        }
        int32_t rc = fldr_process_single_load_in(inst, load, &attempts);
        if (rc != kRepeat) {
            return rc;
        }
    }
}

// Loads a group of tables from one set of data files, read through the instance's current load.
// Only mode 1 with direct loading is supported, and there is no reconnect loop here: a lost
// connection ends the group.
int32_t
fldr_process_multi_load(fldr_inst* inst)
{
    fldr_load* load = inst->cur_load;
    if (load == nullptr || resolve_files(inst, load) != 0) {
        return FLDR_ERROR;
    }
    if (inst->opts.mode != 1 || inst->opts.direct != 1) {
        record(inst, FLDR_E_NOT_SUPPORTED);
        return FLDR_E_NOT_SUPPORTED;
    }
    fldr_print_before_load(inst);
    if (load->first_file == nullptr) {
        fldr_print_after_load(inst, &inst->load_rs, load);
        return 0;
    }
    // Every table of the group is prepared before the first row is read, so a bad table stops the
    // group while nothing has been loaded.
    if (fldr_prepare_exec_direct_multi(inst) < 0) {
        return FLDR_ERROR;
    }
    // The failing step's code goes back, for the run to record when nothing did.
    return fldr_deal_direct_for_multi(inst);
}

// Asks the server about the column's sequence and keeps the first four bytes of the answer in
// col->word. Any refusal is printed and returned as one code, with the driver's own record added
// to the diagnostics when there is a connection.
int32_t
fldr_col_fun_get_seq(fldr_inst* inst, fldr_col* col)
{
    const std::string schema = col->fun.sch_name;
    const std::string seq = col->fun.seq_name;
    std::string req;
    // Appends the low byte first: 4 becomes 04 00. Schema S and sequence Q1 give the nine bytes 04
    // 00, 01 00, S, 02 00, Q1.
    auto put16 = [&](uint32_t v) {
        req += static_cast<char>(v & 0xFF);
        req += static_cast<char>((v >> 8) & 0xFF);
    };
    // Little-endian whatever the host: the server reads it so.
    put16(4);
    put16(static_cast<uint32_t>(schema.size()));
    req += schema;
    put16(static_cast<uint32_t>(seq.size()));
    req += seq;
    uint8_t answer[129] = {};
    uint32_t answer_len = 0;
    int32_t rc = vexa_fldr_col_fun_info(inst->hcon, reinterpret_cast<const uint8_t*>(req.data()),
                                        static_cast<uint32_t>(req.size()), answer, sizeof(answer),
                                        &answer_len);
    if (!ok(rc)) {
        if (inst->hcon != nullptr) {
            fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                               inst->opts.local_code);
        }
        fldr_print_err(inst, kSeqRefused, nullptr, 0);
        return kSeqRefused;
    }
    // A shorter answer cannot fill the word, so it is treated as a refusal even though the call
    // succeeded.
    if (answer_len < 4) {
        fldr_print_err(inst, kSeqRefused, nullptr, 0);
        return kSeqRefused;
    }
    memcpy(&col->word, answer, 4);
    return 0;
}

// Does nothing for columns of another kind. A load may hold one sequence column: the walk back
// over the columns before this one lets the first through and refuses the second, before the
// server is asked about it.
int32_t
fldr_col_fun_process(fldr_inst* inst, fldr_col* col)
{
    if (col->fun_kind != FLDR_FUN_SEQ) {
        return 0;
    }
    for (const fldr_col* before = col->prev; before != nullptr; before = before->prev) {
        if (before->fun_kind == FLDR_FUN_SEQ) {
            record(inst, kSeqRefused);
            return kSeqRefused;
        }
    }
    return fldr_col_fun_get_seq(inst, col);
}

}  // extern "C"
