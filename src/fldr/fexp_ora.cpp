// An export from an Oracle source: the client library is loaded at run time from
// OCI_DIRECTORY, the table described and selected through it, rows fetched in
// arrays of 1,000 as text and LOB values read into the side file; the export's
// endpoint, write nodes, files and report carry the rest.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fexp_int.h"
#include "xq/elog.h"
#include "xq/os_safe.h"
#include "xq/utl.h"
#include "xq/xqstr.h"

using namespace fexp;

namespace {

// Exports one Oracle table through a function table filled from the client library at run time.
// fldr_export_ora loads, connects, builds the task and tears it down; the build step describes the
// table, makes the SELECT, sizes the buffers and starts two threads. The calling thread then
// fetches into bind nodes and queues them, a handling thread turns their rows into text in write
// nodes, and a writing thread takes those. Bind nodes go round between a free and a used list, and
// one with zero rows ends the handler. LOB values are written by the fetching thread, and the row
// carries a reference to them.
constexpr uint32_t kFetchRows = 1000;
// Size in bytes of the buffer one LOB read call may fill; fexp_ora_get_data allocates it once for
// the whole run.
constexpr uint32_t kPiece = 32768;

// The client library's calls, in the order the function table holds them.
using fn_init = int32_t (*)(uint32_t, void*, void*, void*, void*);
using fn_env_init = int32_t (*)(void**, uint32_t, size_t, void**);
using fn_handle_alloc = int32_t (*)(void*, void**, uint32_t, size_t, void**);
using fn_server_attach = int32_t (*)(void*, void*, const char*, int32_t, uint32_t);
using fn_attr_set = int32_t (*)(void*, uint32_t, void*, uint32_t, uint32_t, void*);
using fn_session_begin = int32_t (*)(void*, void*, void*, uint32_t, uint32_t);
using fn_error_get = int32_t (*)(void*, uint32_t, char*, int32_t*, char*, uint32_t, uint32_t);
using fn_stmt_prepare = int32_t (*)(void*, void*, const char*, uint32_t, uint32_t, uint32_t);
using fn_define = int32_t (*)(void*, void**, void*, uint32_t, void*, int32_t, uint16_t, void*,
                              uint16_t*, uint16_t*, uint32_t);
using fn_desc_alloc = int32_t (*)(void*, void**, uint32_t, size_t, void**);
using fn_stmt_execute = int32_t (*)(void*, void*, void*, uint32_t, uint32_t, void*, void*,
                                    uint32_t);
using fn_stmt_fetch = int32_t (*)(void*, void*, uint32_t, uint16_t, uint32_t);
using fn_attr_get = int32_t (*)(void*, uint32_t, void*, uint32_t*, uint32_t, void*);
using fn_lob_read = int32_t (*)(void*, void*, void*, uint32_t*, uint32_t, void*, uint32_t, void*,
                                void*, uint16_t, uint8_t);
using fn_lob_length = int32_t (*)(void*, void*, void*, uint32_t*);
using fn_handle_free = int32_t (*)(void*, uint32_t);
using fn_session_end = int32_t (*)(void*, void*, void*, uint32_t);
using fn_server_detach = int32_t (*)(void*, void*, uint32_t);
using fn_param_get = int32_t (*)(void*, uint32_t, void*, void**, uint32_t);
using fn_describe_any = int32_t (*)(void*, void*, void*, uint32_t, uint8_t, uint8_t, uint8_t,
                                    void*);

// The position of a name is the number passed to fn(), so a name can't be moved or inserted
// without changing those numbers. OCIErrorGet, for example, is index 6 and is called as
// fn<fn_error_get>(ora, 6).
const char* const kNames[20] = {
    "OCIInitialize",   "OCIEnvInit",    "OCIHandleAlloc",  "OCIServerAttach", "OCIAttrSet",
    "OCISessionBegin", "OCIErrorGet",   "OCIStmtPrepare",  "OCIDefineByPos",  "OCIDescriptorAlloc",
    "OCIStmtExecute",  "OCIStmtFetch",  "OCIAttrGet",      "OCILobRead",      "OCILobGetLength",
    "OCIHandleFree",   "OCISessionEnd", "OCIServerDetach", "OCIParamGet",     "OCIDescribeAny",
};

// Slot 0 of funs holds the library handle, hence the shift by one: call 6 lives in slot 7. The
// type given as F must be the one that belongs to the index, as the cast checks nothing.
template <class F>
F
fn(const fexp_ora_info* ora, int i)
{
    return reinterpret_cast<F>(ora->funs[i + 1]);
}

// Oracle's first message of the error handle into text (cap bytes).
void
ora_error(const fexp_ora_info* ora, char* text, uint32_t cap)
{
    // Set first, so that callers can print the text even when there is no library or error handle
    // to ask.
    text[0] = '\0';
    int32_t code = 0;
    if (ora->funs != nullptr && ora->err != nullptr) {
        fn<fn_error_get>(ora, 6)(ora->err, 1, nullptr, &code, text, cap, 2);
        // Ends the text inside the buffer whatever the call left there; cap must therefore be at
        // least 1.
        text[cap - 1] = '\0';
    }
}

// Prints the current Oracle message and hands the given code back, so that a caller can report and
// return in one statement. The length is held to the local buffer even if cap is larger.
int32_t
print_ora(fldr_inst* inst, const fexp_ora_info* ora, int32_t code, uint32_t cap)
{
    char text[1026];
    ora_error(ora, text, cap < sizeof(text) ? cap : sizeof(text));
    fldr_print_err(inst, FLDR_ERROR, text, 0);
    return code;
}

// Bytes set aside for one value of a column when it is fetched as text. Types whose length varies
// scale with the declared size, others get a fixed width, and 0 marks a type that can't be
// exported, which fexp_ora_gen_bind_buf turns into an error.
uint32_t
ora_width(uint16_t type, uint16_t size)
{
    switch (type) {
    case 1:
    case 5:
    case 9:
    case 94:
    case 96:
    case 97:
        // A declared size of 100 gives 201 bytes.
        return size * 2u + 1u;
    case 2:
    case 6:
    case 12:
    case 156:
    case 184:
    case 187:
    case 188:
    case 189:
    case 190:
    case 232:
        return 50;
    case 3:
    case 68:
        return 12;
    case 4:
        return 60;
    case 15:
    case 23:
    case 24:
    case 95:
        return size * 2u + 10u;
    case 112:
    case 113:
        // The slot of a LOB column holds the reference to the side file and not the value, so its
        // width doesn't depend on the value's size.
        return 306;
    case 252:
        return 5;
    default:
        return 0;
    }
}

bool
ora_is_lob(uint16_t type)
{
    return type == 112 || type == 113;
}

bool
ora_is_date(uint16_t type)
{
    return type == 12 || type == 156 || type == 184 || type == 187 || type == 188 || type == 232;
}

// FILLER columns are neither selected nor defined nor written, like skipped ones.
bool
passed_over(const fldr_col* col)
{
    // The select list, the defines, the LOB list and the row text must all leave out the same
    // columns, or positions would shift between them; that is why they share this one test.
    return col->exp_skip == 1 || col->filler != 0;
}

// The client library runs in this process. A path with a folder in it (from
// OCI_DIRECTORY) is opened as a file no one but this user or root can have
// chosen, every folder and link on its way judged, and loaded from the descriptor
// judged; a bare name is searched as the TLS library's are: the product's bin
// folder, then the system's search, never the working folder.
void*
open_oci(const char* path)
{
    if (strchr(path, '/') == nullptr) {
        return xq_dlopen2(path);
    }
    char why[OS_SAFE_WHY_SIZE];
    const int fd = os_path_open_trusted(path, O_RDONLY, OS_SAFE_FOLLOW, why, sizeof(why));
    // errno must be looked at before any other call can change it. A file that does not exist gets
    // a plain warning, while every other failure is reported as a refusal with the reason in why.
    if (fd < 0 && errno == ENOENT) {
        elog_report_ex(ELOG_WARNING, "fail to load %s, %s", path, strerror(ENOENT));
        return nullptr;
    }
    if (fd < 0) {
        char text[OS_REFUSAL_TEXT_SIZE];
        os_refusal_format(text, sizeof(text), "%s: library not loaded: it %s", path, why);
        elog_report_ex(ELOG_WARNING, "%s", text);
        os_refusal_say("%s", text);
        return nullptr;
    }
    void* h = xq_dlopen_fd(fd);
    close(fd);
    if (h == nullptr) {
        elog_report_dlerror(path);
    }
    return h;
}

// Doubles each q in the text so that it can stand between two q characters in SQL: with a double
// quote as q, a"b becomes a""b. The surrounding quotes are left to the caller.
std::string
quoted(const char* text, char q)
{
    std::string out;
    for (; *text != '\0'; text++) {
        out += *text;
        if (*text == q) {
            out += q;
        }
    }
    return out;
}

}  // namespace

extern "C" {

// Returns 1 when the library and all 20 calls are there, otherwise 0 with funs null again. A
// partly filled table is never left behind, so a non-null funs after this call means that every
// slot can be called.
int32_t
fldr_load_oci(fexp_ora_info* ora, const char* path)
{
    ora->funs =
        static_cast<void**>(fldr_mem_alloc(env(), nullptr, sizeof(void*) * 21, __FILE__, __LINE__));
    if (ora->funs == nullptr) {
        return 0;
    }
    // Slot 0 must be null or a real handle before anything can fail, since fldr_unload_oci decides
    // by it whether to close the library.
    memset(ora->funs, 0, sizeof(void*) * 21);
    ora->funs[0] = open_oci(path);
    bool found = ora->funs[0] != nullptr;
    for (int i = 0; found && i < 20; i++) {
        ora->funs[i + 1] = xq_dlsym(ora->funs[0], kNames[i]);
        found = ora->funs[i + 1] != nullptr;
    }
    if (!found) {
        fldr_unload_oci(ora);
        return 0;
    }
    return 1;
}

// Can be called again without effect, because funs is nulled at the end. No call made through fn()
// is possible after it.
void
fldr_unload_oci(fexp_ora_info* ora)
{
    if (ora->funs == nullptr) {
        return;
    }
    if (ora->funs[0] != nullptr) {
        xq_dlclose(ora->funs[0]);
    }
    fldr_mem_free(env(), nullptr, ora->funs);
    ora->funs = nullptr;
}

// Loads the library, sets up its environment and allocates the six handles. Whatever was made
// before a failure stays in ora for fexp_deinit_ora_info to release; ora must be zeroed beforehand
// so that unset handles are null.
int32_t
fexp_init_ora_info(fexp_ora_info* ora, fldr_inst* inst)
{
    const char* dir = inst->opts.oci_directory;
    char path[277];
    // With no folder configured, the bare name goes to open_oci, which then takes its search
    // branch because the path has no slash.
    const int n = dir[0] != '\0' ? snprintf(path, sizeof(path), "%s%s%s", dir, "/", "libclntsh.so")
                                 : snprintf(path, sizeof(path), "%s", "libclntsh.so");
    // A path cut short by snprintf counts as a load failure, so that no file with a truncated name
    // is opened.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path) || fldr_load_oci(ora, path) != 1) {
        return -65048;
    }
    if (fn<fn_init>(ora, 0)(0, nullptr, nullptr, nullptr, nullptr) != 0 ||
        fn<fn_env_init>(ora, 1)(&ora->envh, 0, 0, nullptr) != 0) {
        return -65049;
    }
    // Handles and kinds run in parallel, and fexp_deinit_ora_info pairs the same numbers with the
    // same handles when it frees them. A handle whose allocation fails is nulled below so that it
    // is skipped there.
    void** handles[] = {&ora->svc, &ora->srv, &ora->login, &ora->err, &ora->stmt, &ora->dsc};
    const uint32_t kinds[] = {3, 8, 9, 2, 4, 7};
    for (int i = 0; i < 6; i++) {
        if (fn<fn_handle_alloc>(ora, 2)(ora->envh, handles[i], kinds[i], 0, nullptr) != 0) {
            *handles[i] = nullptr;
            return -65049;
        }
    }
    return 0;
}

// Attaches to the server, puts the user and password on the login handle, then ties server and
// login to the service handle. The session can begin only after these steps, as it is started from
// the service and login handles.
int32_t
fexp_ora_connect(fldr_inst* inst, fexp_ora_info* ora)
{
    fldr_opts* o = &inst->opts;
    auto attr_set = fn<fn_attr_set>(ora, 4);
    if (fn<fn_server_attach>(ora, 3)(ora->srv, ora->err, o->server,
                                     static_cast<int32_t>(strlen(o->server)), 0) != 0 ||
        attr_set(ora->login, 9, o->user, static_cast<uint32_t>(strlen(o->user)), 22, ora->err) !=
            0 ||
        attr_set(ora->login, 9, o->password, static_cast<uint32_t>(strlen(o->password)), 23,
                 ora->err) != 0 ||
        attr_set(ora->svc, 3, ora->srv, 0, 6, ora->err) != 0 ||
        attr_set(ora->svc, 3, ora->login, 0, 7, ora->err) != 0) {
        return -65050;
    }
    if (fn<fn_session_begin>(ora, 5)(ora->svc, ora->err, ora->login, 1, 0) != 0) {
        char text[512];
        ora_error(ora, text, sizeof(text));
        fldr_print_err(inst, -65050, text, 0);
        return -65050;
    }
    // Tells fexp_deinit_ora_info that there is a session to end; it stays 0 when the login fails.
    ora->session = 1;
    return 0;
}

// Undoes fexp_init_ora_info and fexp_ora_connect from any point they reached. The order matters:
// session, server, handles, and the library last, since all the calls before it are made through
// its function table.
void
fexp_deinit_ora_info(fexp_ora_info* ora)
{
    if (ora->funs == nullptr) {
        return;
    }
    if (ora->session == 1) {
        fn<fn_session_end>(ora, 16)(ora->svc, ora->err, ora->login, 0);
    }
    if (ora->srv != nullptr && ora->err != nullptr) {
        fn<fn_server_detach>(ora, 17)(ora->srv, ora->err, 0);
    }
    // The error handle is needed by the two calls above, so nothing is freed before them, and the
    // environment from which the other handles were allocated goes last.
    void* handles[] = {ora->dsc, ora->stmt, ora->login, ora->srv, ora->svc, ora->err, ora->envh};
    const uint32_t kinds[] = {7, 4, 9, 8, 3, 2, 1};
    for (int i = 0; i < 7; i++) {
        if (handles[i] != nullptr) {
            fn<fn_handle_free>(ora, 15)(handles[i], kinds[i]);
        }
    }
    fldr_mem_free(env(), nullptr, ora->defines);
    ora->defines = nullptr;
    fldr_unload_oci(ora);
}

// Describes the table and fills table->cols in the table's own column order. It also allocates
// ora->defines, one slot per table column, which the later define calls index by the same column
// number.
int32_t
fexp_get_ora_table_info(fexp_tsk_sys* ts, fexp_ora_info* ora, fldr_table* table)
{
    fldr_inst* inst = ts->inst;
    auto failed = [&]() {
        char text[1025];
        ora_error(ora, text, sizeof(text));
        fldr_print_err(inst, FLDR_E_TABLE_INFO, text, 0);
        return FLDR_E_TABLE_INFO;
    };
    char name[600];
    if (table->schema[0] != '\0') {
        snprintf(name, sizeof(name), "\"%s\".\"%s\"", table->schema, table->name);
    } else {
        snprintf(name, sizeof(name), "\"%s\"", table->name);
    }
    auto describe = fn<fn_describe_any>(ora, 19);
    const uint32_t len = static_cast<uint32_t>(strlen(name));
    // The name is described a second time, with 2 in place of 1 as the object type, when the first
    // try returns -1. The message printed on failure is then that of the second try.
    if (describe(ora->svc, ora->err, name, len, 1, 0, 1, ora->dsc) == -1 &&
        describe(ora->svc, ora->err, name, len, 1, 0, 2, ora->dsc) != 0) {
        return failed();
    }
    auto attr_get = fn<fn_attr_get>(ora, 12);
    void* param = nullptr;
    uint16_t count = 0;
    void* list = nullptr;
    if (attr_get(ora->dsc, 7, &param, nullptr, 124, ora->err) != 0 ||
        attr_get(param, 53, &count, nullptr, 102, ora->err) != 0 ||
        attr_get(param, 53, &list, nullptr, 103, ora->err) != 0) {
        return failed();
    }
    // One element more than needed, so that a count of zero still asks for some memory.
    auto* cols = static_cast<fldr_table_col*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(fldr_table_col) * (count + 1u), __FILE__, __LINE__));
    ora->defines = static_cast<void**>(
        fldr_mem_alloc(env(), nullptr, sizeof(void*) * (count + 1u), __FILE__, __LINE__));
    if (cols == nullptr || ora->defines == nullptr) {
        // cols isn't stored in table yet, so it is released here; ora->defines is left to
        // fexp_deinit_ora_info.
        fldr_mem_free(env(), ts->mem, cols);
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    memset(cols, 0, sizeof(fldr_table_col) * (count + 1u));
    memset(ora->defines, 0, sizeof(void*) * (count + 1u));
    table->cols = cols;
    table->n_cols = count;
    for (uint16_t i = 0; i < count; i++) {
        void* col = nullptr;
        char* col_name = nullptr;
        uint32_t name_len = 0;
        uint8_t b32 = 0;
        uint16_t type = 0;
        uint16_t size = 0;
        if (fn<fn_param_get>(ora, 18)(list, 53, ora->err, &col, i + 1u) != 0 ||
            attr_get(col, 53, &col_name, &name_len, 4, ora->err) != 0 ||
            attr_get(col, 53, &b32, nullptr, 32, ora->err) != 0 ||
            attr_get(col, 53, &type, nullptr, 2, ora->err) != 0 ||
            attr_get(col, 53, &size, nullptr, 1, ora->err) != 0) {
            return failed();
        }
        // For this type prec takes the precision and not the byte size. ora_width gives the type a
        // fixed width, so the buffer isn't affected.
        if (type == 2) {
            uint8_t prec = 0;
            if (attr_get(col, 53, &prec, nullptr, 5, ora->err) != 0) {
                return failed();
            }
            size = prec;
        }
        // The name comes with a length and is ended by hand; anything past 128 bytes is cut.
        const uint32_t n = name_len < 128 ? name_len : 128;
        if (col_name != nullptr) {
            memcpy(cols[i].name, col_name, n);
        }
        cols[i].name[n] = '\0';
        cols[i].col_id = i;
        cols[i].type = type;
        cols[i].prec = size;
        // scale doesn't hold a numeric scale here: it carries attribute 32 of the column, which
        // fexp_ora_get_lob_data passes on as the last argument of the LOB read.
        cols[i].scale = b32;
    }
    return 0;
}

// Builds the SELECT in load column order, for example SELECT "ID",TO_CHAR("D",'YYYY') FROM "S"."T"
// when D is a date column with the format YYYY. The text is allocated without a pool and handed to
// the caller through out.
int32_t
fexp_ora_gen_sql(fexp_tsk_sys* ts, char** out)
{
    std::string sql = "SELECT ";
    bool first = true;
    uint32_t k = 0;
    // k counts passed-over columns too, because col_map has an entry for each column of the load
    // and gives the matching table column. Moving k++ into the body after the continue would pair
    // columns wrongly.
    for (fldr_col* col = ts->load->first_col; col != nullptr; col = col->next, k++) {
        if (passed_over(col)) {
            continue;
        }
        const fldr_table_col* e = &ts->table.cols[ts->col_map[k]];
        if (!first) {
            sql += ",";
        }
        first = false;
        if (ora_is_date(e->type)) {
            const char* fmt =
                col->date_fmt[0] != '\0' ? col->date_fmt : "YYYY-MM-DD HH24:MI:SS.SSSSS";
            sql += "TO_CHAR(\"" + quoted(e->name, '"') + "\",'" + quoted(fmt, '\'') + "')";
        } else {
            sql += "\"" + quoted(e->name, '"') + "\"";
        }
    }
    sql += " FROM ";
    if (ts->table.schema[0] != '\0') {
        sql += "\"" + quoted(ts->table.schema, '"') + "\".\"" + quoted(ts->table.name, '"') + "\"";
    } else {
        sql += "\"" + quoted(ts->table.name, '"') + "\"";
    }
    *out = static_cast<char*>(fldr_mem_alloc(env(), nullptr, sql.size() + 1, __FILE__, __LINE__));
    if (*out == nullptr) {
        return fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    memcpy(*out, sql.c_str(), sql.size() + 1);
    return 0;
}

// Lists the LOB columns to export and allocates their locator and indicator arrays. Returns the
// number of them, or 0xFFFF when memory runs out, after printing the error.
uint16_t
fexp_ora_fill_lob_col(fexp_tsk_sys* ts, fexp_nmode_sys* sys)
{
    sys->n_lob = 0;
    uint32_t k = 0;
    for (fldr_col* col = ts->load->first_col; col != nullptr; col = col->next, k++) {
        const uint16_t c = ts->col_map[k];
        if (!passed_over(col) && ora_is_lob(ts->table.cols[c].type) && sys->n_lob < FEXP_LOB_COLS) {
            sys->lob_pos[sys->n_lob] = static_cast<int16_t>(c);
            sys->lob_type[sys->n_lob] = ts->table.cols[c].type;
            sys->n_lob++;
        }
    }
    // A shorter list ends with -1; a full one has no end mark, so loops go by n_lob.
    if (sys->n_lob < FEXP_LOB_COLS) {
        sys->lob_pos[sys->n_lob] = -1;
    }
    if (sys->n_lob == 0) {
        return 0;
    }
    // Each LOB column gets 1,000 locator pointers followed by 1,000 two-byte indicators. With
    // 8-byte pointers that is 8,000 + 2,000 = 10,000 bytes, a multiple of 8, so the next column's
    // pointers stay aligned; a new kFetchRows must keep that true.
    const size_t each = sizeof(void*) * kFetchRows + sizeof(int16_t) * kFetchRows;
    sys->ora_lob =
        static_cast<char*>(fldr_mem_alloc(env(), ts->mem, each * sys->n_lob, __FILE__, __LINE__));
    if (sys->ora_lob == nullptr) {
        fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return 0xFFFF;
    }
    memset(sys->ora_lob, 0, each * sys->n_lob);
    return sys->n_lob;
}

// k is the place in the LOB list, not a table column number. For k = 2 and 8-byte pointers the
// locators start at byte 20,000 and the indicators at 28,000.
static void**
lob_locators(fexp_nmode_sys* sys, uint16_t k)
{
    const size_t each = sizeof(void*) * kFetchRows + sizeof(int16_t) * kFetchRows;
    return reinterpret_cast<void**>(sys->ora_lob + each * k);
}

static int16_t*
lob_inds(fexp_nmode_sys* sys, uint16_t k)
{
    const size_t each = sizeof(void*) * kFetchRows + sizeof(int16_t) * kFetchRows;
    return reinterpret_cast<int16_t*>(sys->ora_lob + each * k + sizeof(void*) * kFetchRows);
}

// Sets the width of each table column and gives every bind node its own buffers, then puts the
// nodes on the free list and takes the first one as cur_bind. Several nodes let the fetch go on
// while the handler formats an earlier batch.
int32_t
fexp_ora_gen_bind_buf(fexp_nmode_sys* sys, fexp_tsk_sys* ts, fexp_ep* ep)
{
    const uint16_t n = ts->table.n_cols;
    uint64_t sum = 0;
    for (uint16_t c = 0; c < n; c++) {
        // All table columns are measured, passed-over ones included, so an unsupported type stops
        // the export even if its column isn't selected.
        const uint32_t w = ora_width(ts->table.cols[c].type, ts->table.cols[c].prec);
        if (w == 0) {
            return fldr_print_err(ts->inst, FLDR_E_DTYPE, "Unsupported column's data type", 0);
        }
        sys->widths[c] = w;
        sum += w;
    }
    // The block starts with one 8-byte pointer per column, followed by the value areas. Two
    // columns of widths 50 and 201 need 16 + 251 * 1,000 = 251,016 bytes per node.
    const uint64_t data_size = n * 8ull + sum * kFetchRows;
    // Indicators and lengths take two bytes per row plus 8 spare bytes per column, 2,008 in all.
    // This must agree with the step of kFetchRows + 4 elements used below.
    const uint64_t small = (kFetchRows * 2ull + 8) * n;
    if (data_size > UINT32_MAX) {
        return fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    for (fexp_bind_node& node : ep->bind_nodes) {
        node.data_block = fldr_mem_alloc(env(), ts->mem, data_size, __FILE__, __LINE__);
        node.ind_block = fldr_mem_alloc(env(), ts->mem, small, __FILE__, __LINE__);
        node.len_block = fldr_mem_alloc(env(), ts->mem, small, __FILE__, __LINE__);
        node.ora_ind = static_cast<int16_t**>(
            fldr_mem_alloc(env(), ts->mem, sizeof(int16_t*) * (n + 1u), __FILE__, __LINE__));
        node.ora_len = static_cast<uint16_t**>(
            fldr_mem_alloc(env(), ts->mem, sizeof(uint16_t*) * (n + 1u), __FILE__, __LINE__));
        if (node.data_block == nullptr || node.ind_block == nullptr || node.len_block == nullptr ||
            node.ora_ind == nullptr || node.ora_len == nullptr) {
            return fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        }
        node.data = static_cast<char**>(node.data_block);
        char* area = static_cast<char*>(node.data_block) + n * 8ull;
        for (uint16_t c = 0; c < n; c++) {
            node.data[c] = area;
            area += static_cast<uint64_t>(sys->widths[c]) * kFetchRows;
            node.ora_ind[c] = static_cast<int16_t*>(node.ind_block) + c * (kFetchRows + 4u);
            node.ora_len[c] = static_cast<uint16_t*>(node.len_block) + c * (kFetchRows + 4u);
        }
        node.ep = ep;
        fexp_set_bind_node_free(sys, &node, ep);
    }
    ep->cur_bind = fexp_get_free_bind_node(sys, ep);
    return 0;
}

// Creates the state shared by the fetching and handling threads. Needs the described table, the
// column map and an initialised ts->eps[0], since the LOB list, the side file and the buffers are
// made from them.
int32_t
fexp_ora_crt_nmode_sys(fexp_tsk_sys* ts)
{
    auto* sys = static_cast<fexp_nmode_sys*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(fexp_nmode_sys), __FILE__, __LINE__));
    if (sys == nullptr) {
        return fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    memset(sys, 0, sizeof(*sys));
    for (int16_t& p : sys->lob_pos) {
        p = -1;
    }
    sys->rows_per_fetch = kFetchRows;
    os_mutex2_create(&sys->free_mutex);
    os_mutex2_create(&sys->used_mutex);
    os_semaphore_create2(&sys->used_sema, 0);
    os_event2_create(&sys->end_event);
    // Must start unset, because fexp_build_ora_tsk_sys may wait on it for the handler to end.
    os_event2_reset(&sys->end_event);
    ts->nmode = sys;
    sys->widths = static_cast<uint32_t*>(fldr_mem_alloc(
        env(), ts->mem, sizeof(uint32_t) * (ts->table.n_cols + 1u), __FILE__, __LINE__));
    if (sys->widths == nullptr) {
        return fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    if (fexp_ora_fill_lob_col(ts, sys) == 0xFFFF) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    // The side file is created only if at least one LOB column is exported.
    if (sys->n_lob > 0) {
        const int32_t rc = fexp_crt_lob_file(ts, &ts->eps[0].lob);
        if (rc != 0) {
            return fldr_print_err(ts->inst, rc, nullptr, 0);
        }
    }
    return fexp_ora_gen_bind_buf(sys, ts, &ts->eps[0]);
}

// Runs the query and defines the LOB columns. Their locator arrays belong to the run and not to a
// node, so one define lasts for all fetches; the other columns are defined per node by
// fexp_ora_bind_column.
int32_t
fexp_ora_gen_rs(fexp_tsk_sys* ts, fexp_ora_info* ora)
{
    fexp_nmode_sys* sys = ts->nmode;
    // The execute asks for zero rows, so nothing is fetched before the output buffers are defined.
    if (fn<fn_stmt_prepare>(ora, 7)(ora->stmt, ora->err, ts->sql,
                                    static_cast<uint32_t>(strlen(ts->sql)), 1, 0) != 0 ||
        fn<fn_stmt_execute>(ora, 10)(ora->svc, ora->stmt, ora->err, 0, 0, nullptr, nullptr, 0) !=
            0) {
        return print_ora(ts->inst, ora, FLDR_ERROR, 1025);
    }
    for (uint16_t k = 0; k < sys->n_lob; k++) {
        void** locs = lob_locators(sys, k);
        for (uint32_t r = 0; r < kFetchRows; r++) {
            // Each row of the array needs its own locator before the fetch, which fills in
            // existing ones.
            if (fn<fn_desc_alloc>(ora, 9)(ora->envh, &locs[r], 50, 0, nullptr) != 0) {
                aq_printf_inner("FAILED: OCIDescriptorAlloc()\n");
                return FLDR_ERROR;
            }
        }
    }
    uint32_t k = 0;
    uint32_t skipped = 0;
    for (fldr_col* col = ts->load->first_col; col != nullptr; col = col->next, k++) {
        if (passed_over(col)) {
            skipped++;
            continue;
        }
        const uint16_t c = ts->col_map[k];
        for (uint16_t l = 0; l < sys->n_lob; l++) {
            if (sys->lob_pos[l] != c) {
                continue;
            }
            // Positions count from 1 in the select list, which lacks the passed-over columns. If
            // the second of three columns is skipped, the third has k = 2 and skipped = 1, and so
            // position 2.
            if (fn<fn_define>(ora, 8)(ora->stmt, &ora->defines[c], ora->err, k + 1 - skipped,
                                      lob_locators(sys, l), -1, ts->table.cols[c].type,
                                      lob_inds(sys, l), nullptr, nullptr, 0) != 0) {
                return print_ora(ts->inst, ora, FLDR_ERROR, 1025);
            }
        }
    }
    return 0;
}

// Points the non-LOB columns at the buffers of the current node. It has to run after each change
// of cur_bind and before the next fetch, or rows would land in a node the handler may be reading.
int32_t
fexp_ora_bind_column(fexp_tsk_sys* ts, fexp_ora_info* ora, fexp_ep* ep)
{
    fexp_nmode_sys* sys = ts->nmode;
    fexp_bind_node* node = ep->cur_bind;
    uint32_t k = 0;
    uint32_t skipped = 0;
    for (fldr_col* col = ts->load->first_col; col != nullptr; col = col->next, k++) {
        if (passed_over(col)) {
            skipped++;
            continue;
        }
        const uint16_t c = ts->col_map[k];
        if (ora_is_lob(ts->table.cols[c].type)) {
            continue;
        }
        if (fn<fn_define>(ora, 8)(ora->stmt, &ora->defines[c], ora->err, k + 1 - skipped,
                                  node->data[c], static_cast<int32_t>(sys->widths[c]), 5,
                                  node->ora_ind[c], node->ora_len[c], nullptr, 0) != 0) {
            return print_ora(ts->inst, ora, FLDR_ERROR, 1025);
        }
    }
    return 0;
}

// Writes name:start:length into the row's slot of the LOB column, for example t.lob:4096:120, and
// sets length and indicator as a fetch would. The formatter then treats the reference like any
// other text value.
int32_t
fexp_write_ora_lob_info_to_rec(fexp_nmode_sys* sys, fexp_ep* ep, const char* name, uint64_t start,
                               int64_t length, uint32_t row, uint16_t col)
{
    fexp_bind_node* node = ep->cur_bind;
    char ref[1025];
    const int n = snprintf(ref, sizeof(ref), "%s:%llu:%d", name,
                           static_cast<unsigned long long>(start), static_cast<int>(length));
    uint32_t copy = n < 0 ? 0 : static_cast<uint32_t>(n);
    // The slot is narrower than ref, so this limit also keeps the copy inside the part of ref that
    // snprintf filled, even if n is larger than the buffer.
    if (copy > sys->widths[col]) {
        copy = sys->widths[col];
    }
    memcpy(node->data[col] + static_cast<uint64_t>(row) * sys->widths[col], ref, copy);
    node->ora_len[col][row] = static_cast<uint16_t>(copy);
    node->ora_ind[col][row] = 0;
    return 0;
}

// Copies the LOB values of the fetched batch to the side file, row by row, and puts their
// references into the current node. It must finish before the next fetch, which reuses the same
// locators, and before the node is queued, as the handler reads the slots.
int32_t
fexp_ora_get_lob_data(fexp_ora_info* ora, fexp_tsk_sys* ts, fexp_ep* ep, uint32_t rows,
                      char* buffer)
{
    fexp_nmode_sys* sys = ts->nmode;
    fexp_lob_file* lob = &ep->lob;
    // Bytes waiting in the buffer count as well, because the file offset alone doesn't include
    // them.
    uint64_t start = static_cast<uint64_t>(lob->file.offset) + lob->fill;
    // The references name the file that is open, numbered when a limit is set.
    const char* name = fexp_get_lob_file_name(lob->file.path);
    for (uint32_t r = 0; r < rows; r++) {
        for (uint16_t k = 0; k < sys->n_lob; k++) {
            const uint16_t c = static_cast<uint16_t>(sys->lob_pos[k]);
            if (lob_inds(sys, k)[r] == -1) {
                // A null LOB gets a reference with length -1 and a zero indicator, so it doesn't
                // go through the formatter's null_mode. An empty LOB skips the read loop and gets
                // length 0.
                fexp_write_ora_lob_info_to_rec(sys, ep, name, start, -1, r, c);
                continue;
            }
            void* loc = lob_locators(sys, k)[r];
            uint32_t len = 0;
            if (fn<fn_lob_length>(ora, 14)(ora->svc, ora->err, loc, &len) != 0) {
                char text[1026];
                ora_error(ora, text, sizeof(text));
                return fldr_print_err(ts->inst, -65061, text, 0);
            }
            uint64_t written = 0;
            int32_t rc = 0;
            uint32_t amount = len;
            // A result of 99 means more pieces follow, 0 ends the value, and anything else fails
            // the export. If the calls fill the buffer, 70,000 bytes arrive as 32,768, 32,768 and
            // 4,464.
            while (len > 0) {
                amount = len;
                rc = fn<fn_lob_read>(ora, 13)(
                    ora->svc, ora->err, loc, &amount, static_cast<uint32_t>(1 + written), buffer,
                    kPiece, nullptr, nullptr, 0, static_cast<uint8_t>(ts->table.cols[c].scale));
                if (rc != 0 && rc != 99) {
                    char text[1026];
                    ora_error(ora, text, sizeof(text));
                    return fldr_print_err(ts->inst, -65061, text, 0);
                }
                if (amount > kPiece) {
                    amount = kPiece;
                }
                if (amount > 0) {
                    const int32_t wrc = fldr_write_lob_file(lob, buffer, amount);
                    if (wrc != 0) {
                        return fldr_print_err(ts->inst, wrc, nullptr, 0);
                    }
                    written += amount;
                }
                if (rc != 99) {
                    break;
                }
            }
            // The length is what was written to the file, not the length the library reported.
            fexp_write_ora_lob_info_to_rec(sys, ep, name, start, static_cast<int64_t>(written), r,
                                           c);
            // The next value begins where this one ended: start 1,000 and 250 bytes written give
            // 1,250.
            start += written;
        }
    }
    const int32_t rc = fexp_flush_lob_data(lob);
    if (rc != 0) {
        return fldr_print_err(ts->inst, rc, nullptr, 0);
    }
    return 0;
}

// Turns each row of the node into text in row and passes it to fexp_put_row. The write node goes
// in by address, so it may be a different one when the call returns.
int32_t
fldr_format_ora_data(fexp_tsk_sys* ts, fexp_bind_node* bind, fexp_write_node** node, fexp_row* row)
{
    fldr_inst* inst = ts->inst;
    const fexp_nmode_sys* sys = ts->nmode;
    for (uint32_t r = 0; r < bind->n_rows; r++) {
        row->len = 0;
        row->over = 0;
        bool first = true;
        uint32_t k = 0;
        for (fldr_col* col = ts->load->first_col; col != nullptr; col = col->next, k++) {
            if (passed_over(col)) {
                continue;
            }
            const uint16_t c = ts->col_map[k];
            const char* term;
            const char* encl;
            uint16_t term_len;
            uint16_t encl_len;
            fexp_col_seps(ts, col, &term, &term_len, &encl, &encl_len);
            // Appends only what fits whole. Once a piece has been refused, over stays set and
            // later, shorter pieces are refused too, so no row goes out with a gap in it. len
            // never passes cap, so the subtraction can't wrap.
            auto put = [&](const char* b, uint32_t n) {
                if (row->over == 0 && n <= row->cap - row->len) {
                    memcpy(row->p + row->len, b, n);
                    row->len += n;
                } else {
                    row->over = 1;
                }
            };
            if (!first) {
                put(term, term_len);
            }
            first = false;
            put(encl, encl_len);
            // The enclosures are written around a null as well; between them stands NULL when
            // null_mode is 1 and nothing otherwise.
            if (bind->ora_ind[c][r] == -1) {
                if (inst->opts.null_mode == 1) {
                    put("NULL", 4);
                }
            } else {
                uint32_t n = bind->ora_len[c][r];
                // Keeps the copy within this row's slot if the reported length is larger than the
                // slot.
                if (n > sys->widths[c]) {
                    n = sys->widths[c];
                }
                put(bind->data[c] + static_cast<uint64_t>(r) * sys->widths[c], n);
            }
            put(encl, encl_len);
        }
        if (row->over != 0) {
            fldr_print_err(inst, FLDR_E_TOO_LONG, nullptr, 0);
            // A row that is too long is counted and left out, and the export goes on with the next
            // one.
            __atomic_add_fetch(&ts->discarded, 1, __ATOMIC_ACQ_REL);
            continue;
        }
        fexp_put_row(ts, bind->ep, node, row->p, row->len);
    }
    return 0;
}

// Body of the handling thread: takes used bind nodes, formats them and gives them back to the free
// list, until the node with zero rows arrives. It keeps one write node across batches, so a write
// node can hold rows from several fetches.
void*
fexp_handle_ora_data(void* arg)
{
    auto* ts = static_cast<fexp_tsk_sys*>(arg);
    fexp_nmode_sys* sys = ts->nmode;
    fexp_write_sys* ws = ts->write_sys;
    fexp_row row = {};
    row.cap = static_cast<uint32_t>(ts->row_text_size);
    row.p = static_cast<char*>(fldr_mem_alloc(env(), ts->mem, row.cap, __FILE__, __LINE__));
    if (row.p == nullptr) {
        // The thread still takes the nodes, or the fetching caller would wait for
        // free ones forever; the run fails with the code printed here.
        fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        fexp_set_fail_code(ts, FLDR_E_OUT_OF_MEMORY);
    }
    fexp_write_node* wn = nullptr;
    for (;;) {
        fexp_bind_node* node = fexp_get_used_bind_node(sys);
        fexp_ep* ep = node->ep;
        if (wn == nullptr) {
            wn = fexp_get_free_write_node(ws, ep);
        }
        // The last write node is passed on if it has rows and otherwise returned unused. The end
        // mark itself also goes back to the free list.
        if (node->n_rows == 0) {
            if (wn->n_rows > 0) {
                fexp_set_write_node_used(ws, wn);
            } else {
                fexp_set_write_node_free(ws, wn);
            }
            fexp_set_bind_node_free(sys, node, ep);
            break;
        }
        if (row.p != nullptr) {
            fldr_format_ora_data(ts, node, &wn, &row);
        } else {
            __atomic_add_fetch(&ts->discarded, node->n_rows, __ATOMIC_ACQ_REL);
        }
        fexp_set_bind_node_free(sys, node, ep);
    }
    fldr_mem_free(env(), ts->mem, row.p);
    os_event2_set(&sys->end_event);
    return nullptr;
}

// Fetch loop, run on the calling thread. Each batch has its LOB values saved, is queued for the
// handler, and a free node is bound before the next fetch. The first node was bound by
// fexp_build_ora_tsk_sys, so the first fetch needs no bind here.
int32_t
fexp_ora_get_data(fexp_tsk_sys* ts, fexp_ora_info* ora)
{
    fexp_nmode_sys* sys = ts->nmode;
    fexp_ep* ep = &ts->eps[0];
    char* buffer = static_cast<char*>(fldr_mem_alloc(env(), ts->mem, kPiece, __FILE__, __LINE__));
    int32_t result =
        buffer == nullptr ? fldr_print_err(ts->inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0) : 0;
    auto fetch = fn<fn_stmt_fetch>(ora, 11);
    // If the buffer couldn't be allocated, rc is -1 only to keep the loop from running; the error
    // is already printed, and the check after the loop looks at result first.
    int32_t rc = result == 0 ? fetch(ora->stmt, ora->err, kFetchRows, 2, 0) : -1;
    while (result == 0 && rc != -1) {
        uint32_t rows = 0;
        fn<fn_attr_get>(ora, 12)(ora->stmt, 4, &rows, nullptr, 197, ora->err);
        if (rows > kFetchRows) {
            rows = kFetchRows;
        }
        // A result of 100 ends the data but may still bring rows: 2,500 rows come as 1,000, 1,000
        // and 500 with 100. With exactly 2,000 the last fetch is empty and must not be queued,
        // since zero rows is the handler's end mark.
        if (rc == 100 && rows == 0) {
            break;
        }
        if (sys->n_lob > 0) {
            result = fexp_ora_get_lob_data(ora, ts, ep, rows, buffer);
            if (result != 0) {
                break;
            }
        }
        ep->cur_bind->n_rows = rows;
        fexp_set_bind_node_used(sys, ep->cur_bind);
        // Taken even after the last batch, so that cur_bind is never a node already given to the
        // handler, whichever way the loop is left.
        ep->cur_bind = fexp_get_free_bind_node(sys, ep);
        if (rc == 100) {
            break;
        }
        result = fexp_ora_bind_column(ts, ora, ep);
        if (result != 0) {
            break;
        }
        rc = fetch(ora->stmt, ora->err, kFetchRows, 2, 0);
    }
    if (result == 0 && rc == -1) {
        char text[1026];
        ora_error(ora, text, sizeof(text));
        result = fldr_print_err(ts->inst, -65061, text, 0);
    }
    fldr_mem_free(env(), ts->mem, buffer);
    os_event2_set(&sys->end_event);
    return result;
}

// Prepares the task step by step, starts the threads and runs the fetch. The steps depend on each
// other: widths come from the description, the row buffer from the widths, and the defines from
// the executed statement. threads_started stays 0 unless both threads run, and fldr_export_ora
// goes by it.
int32_t
fexp_build_ora_tsk_sys(fexp_tsk_sys* ts, fldr_load* load, fldr_inst* inst, fexp_ora_info* ora)
{
    int32_t rc = fexp_init_tsk_sys(ts, inst, load);
    if (rc != 0) {
        return rc;
    }
    snprintf(ts->table.schema, sizeof(ts->table.schema), "%s", load->sch_name);
    snprintf(ts->table.name, sizeof(ts->table.name), "%s", load->tab_name);
    rc = fexp_get_ora_table_info(ts, ora, &ts->table);
    if (rc == 0) {
        rc = fexp_crt_col_map(ts);
    }
    if (rc != 0) {
        return rc;
    }
    ts->recv_mode = FEXP_MODE_BOUND;
    ts->eps =
        static_cast<fexp_ep*>(fldr_mem_alloc(env(), ts->mem, sizeof(fexp_ep), __FILE__, __LINE__));
    if (ts->eps == nullptr) {
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    memset(ts->eps, 0, sizeof(fexp_ep));
    ts->n_eps = 1;
    rc = fexp_ep_init(ts, &ts->eps[0]);
    if (rc == 0) {
        rc = fexp_ora_crt_nmode_sys(ts);
    }
    if (rc != 0) {
        return rc;
    }
    const uint16_t term_len = load->sep != nullptr ? load->sep->fld_term_len : 0;
    uint64_t size = 0;
    for (uint16_t c = 0; c < ts->table.n_cols; c++) {
        // Room for the value, a terminator and two more bytes per column. Widths 50 and 201 with a
        // one-byte terminator give 53 + 204 = 257; a row that comes out longer is discarded by
        // fldr_format_ora_data.
        size += ts->nmode->widths[c] + term_len + 2u;
    }
    ts->row_text_size = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    rc = fexp_set_write_file(ts);
    if (rc == 0) {
        rc = fexp_crt_write_sys(ts, FEXP_WRITE_NODES);
    }
    if (rc == 0) {
        rc = fexp_ora_gen_sql(ts, &ts->sql);
    }
    if (rc == 0) {
        rc = fexp_ora_gen_rs(ts, ora);
    }
    if (rc == 0) {
        rc = fexp_ora_bind_column(ts, ora, &ts->eps[0]);
    }
    if (rc != 0) {
        return rc;
    }
    // Everything the handler reads, such as row_text_size, the write system and the nodes, must be
    // in place before this.
    if (os_thread_create(fexp_handle_ora_data, ts, nullptr, "fexp_handle_thrd") < 0) {
        return fldr_print_err(inst, FLDR_ERROR, "cannot start the handling thread", 0);
    }
    if (os_thread_create(fexp_writing_thread, ts, nullptr, "fexp_writing_thrd") < 0) {
        // Nothing takes the written nodes: the handler is ended before anything runs.
        fexp_bind_node* mark = ts->eps[0].cur_bind;
        // An empty node makes the handler leave its loop, and the wait makes sure it has finished
        // with ts before the caller releases it. cur_bind is cleared because the node now belongs
        // to the handler.
        mark->n_rows = 0;
        fexp_set_bind_node_used(ts->nmode, mark);
        ts->eps[0].cur_bind = nullptr;
        os_event2_wait(&ts->nmode->end_event);
        return fldr_print_err(inst, FLDR_ERROR, "cannot start the writing thread", 0);
    }
    ts->threads_started = 1;
    ts->writer_started = 1;
    ts->recv_begun = 1;
    ts->handlers_started = 1;
    return fexp_ora_get_data(ts, ora);
}

// Runs the whole export and returns its code, also setting the instance's status to FLDR_ERROR
// when the code is negative. The task and the Oracle state are released on every path past the
// first allocation.
int32_t
fldr_export_ora(fldr_load* load, fldr_inst* inst)
{
    auto* ts = static_cast<fexp_tsk_sys*>(
        fldr_mem_alloc(env(), inst->mem, sizeof(fexp_tsk_sys), __FILE__, __LINE__));
    if (ts == nullptr) {
        return -503;
    }
    memset(ts, 0, sizeof(*ts));
    // The zeroes let fexp_deinit_ora_info tell what was set up, even if loading the library
    // failed.
    fexp_ora_info ora = {};
    int32_t rc = fexp_init_ora_info(&ora, inst);
    if (rc == 0) {
        rc = fexp_ora_connect(inst, &ora);
    }
    if (rc != 0) {
        fldr_print_err(inst, rc, nullptr, 0);
    } else {
        ts->start_tick = xq_get_usec_tick_count();
        rc = fexp_build_ora_tsk_sys(ts, load, inst, &ora);
        // With both threads running, the task has to be brought to its end before fail_code is
        // read and ts is torn down. An error of the calling thread takes precedence over one set
        // by the threads.
        if (ts->threads_started == 1) {
            fexp_set_tsk_over(ts);
            const int32_t thread_rc = __atomic_load_n(&ts->fail_code, __ATOMIC_ACQUIRE);
            if (rc == 0 && thread_rc < 0) {
                rc = thread_rc;
            }
        }
        fldr_print_after_export(ts, inst, rc);
        fexp_deinit_tsk_sys(ts);
    }
    fexp_deinit_ora_info(&ora);
    fldr_mem_free(env(), inst->mem, ts);
    if (rc < 0) {
        inst->status = FLDR_ERROR;
    }
    return rc;
}

}  // extern "C"
