// Fast insert: SQLExecute of a prepared INSERT with column-wise parameter arrays
// hands the rows to the loader's bound-row interface instead of executing the
// statement. The server says once per prepared statement whether the INSERT
// qualifies; every execute checks that the bindings are ones the loader takes.
//
// The loader borrows the application's connection, and its send thread commits the
// rows it loaded on that connection: that commit would take the application's open
// transaction with it. So fast insert runs only with autocommit on, where no
// transaction of the application is open between its statements; with autocommit
// off an execute takes the normal road and its rows join the application's
// transaction, and switching autocommit off ends fast insert on every statement of
// the connection first (the loader's end commits too).
//
// The server keeps one load per session: the loader's requests name a table
// set-up by a number each loader counts from 0 on its own, and the end of a load
// names none, so it ends every set-up of the session. One statement of a
// connection at a time holds the connection's load; another statement of it
// executes its INSERT the normal way until it is prepared again.
//
// One loader serves all executes of a prepared statement: its threads, the table's
// description and row count, and its private folder are set up at the first
// execute, and it ends when the statement is prepared or executed directly again,
// freed, or its connection disconnects. Each execute hands its rows over as one
// synchronous send, which returns once the send threads committed them: what the
// execute reports (return code, row count, rows processed, parameter status array,
// a record per refused row) is what the table holds, and a cancel that later stops
// an exchange on the connection reaches no rows an earlier execute reported stored.
// An execute whose load failed ends the loader, so the failure stays with that
// execute and the next one starts a loader of its own. The loader's bad and log
// files go to a private folder that the loader's end removes: the refused rows are
// reported as records, and nothing lands in the application's working folder.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <charconv>

#include "xq/os_safe.h"
#include "xqfldr.h"
#include "xqodbc_int.h"

namespace {

constexpr int32_t kMaxServerCols = 2048;
constexpr int32_t kTmSlot = 50;

template <class T>
bool
field(vhdesc d, uint16_t rec, int16_t id, T* out)
{
    *out = T{};
    int32_t rc = vexa_get_desc_field(d, rec, id, out, static_cast<int32_t>(sizeof(T)), nullptr);
    return rc == 0 || rc == 1;
}

bool
param_descs(dstmt* s, vhdesc* apd, vhdesc* ipd)
{
    *apd = nullptr;
    *ipd = nullptr;
    int32_t a = vexa_get_stmt_attr(s->vhstmt, VSQL_ATTR_APP_PARAM_DESC, apd, sizeof(*apd), nullptr);
    int32_t i = vexa_get_stmt_attr(s->vhstmt, VSQL_ATTR_IMP_PARAM_DESC, ipd, sizeof(*ipd), nullptr);
    return (a == 0 || a == 1) && (i == 0 || i == 1) && *apd != nullptr && *ipd != nullptr;
}

// One parameter as the loader would take it.
struct Param {
    int16_t ctype = 0;
    int16_t sql_type = 0;
    char* data = nullptr;
    SQLLEN* ind = nullptr;
    int64_t octet = 0;
};

bool
read_param(vhdesc apd, vhdesc ipd, uint16_t rec, Param* p)
{
    if (!field(apd, rec, VSQL_DESC_CONCISE_TYPE, &p->ctype) ||
        !field(ipd, rec, VSQL_DESC_CONCISE_TYPE, &p->sql_type) ||
        !field(apd, rec, VSQL_DESC_INDICATOR_PTR, &p->ind) ||
        !field(apd, rec, VSQL_DESC_OCTET_LENGTH, &p->octet) ||
        !field(apd, rec, VSQL_DESC_DATA_PTR, &p->data)) {
        return false;
    }
    if (p->ctype == VSQL_C_DEFAULT) {
        p->ctype = xqodbc_default_ctype(p->sql_type);
    }
    return true;
}

bool
is_unsigned_ctype(int16_t t)
{
    return t == VSQL_C_UTINYINT || t == VSQL_C_USHORT || t == VSQL_C_ULONG || t == VSQL_C_UBIGINT;
}

// The loader's integers are signed: an unsigned value above the signed range of
// its width would arrive negative. The narrower ones go as 64-bit values, the
// 64-bit ones as their digits, into a buffer of kTmSlot bytes a row. Returns the
// loader type and the octet length they are bound with.
int32_t
widen_unsigned(const Param& p, int64_t rows, char* buf, int32_t* ind, int32_t* octet)
{
    const int64_t width = p.ctype == VSQL_C_UTINYINT ? 1
                          : p.ctype == VSQL_C_USHORT ? 2
                          : p.ctype == VSQL_C_ULONG  ? 4
                                                     : 8;
    const int64_t stride = p.octet > 0 ? p.octet : width;
    for (int64_t r = 0; r < rows; r++) {
        if (ind[r] == SQL_NULL_DATA) {
            continue;
        }
        const char* at = p.data + r * stride;
        uint64_t v = 0;
        if (width == 1) {
            v = static_cast<uint8_t>(*at);
        } else if (width == 2) {
            uint16_t x;
            memcpy(&x, at, sizeof(x));
            v = x;
        } else if (width == 4) {
            uint32_t x;
            memcpy(&x, at, sizeof(x));
            v = x;
        } else {
            memcpy(&v, at, sizeof(v));
        }
        if (width == 8) {
            char* out = buf + r * kTmSlot;
            *std::to_chars(out, out + kTmSlot - 1, v).ptr = '\0';
            ind[r] = SQL_NTS;
        } else {
            const auto w = static_cast<int64_t>(v);
            memcpy(buf + r * 8, &w, sizeof(w));
            ind[r] = 8;
        }
    }
    *octet = width == 8 ? kTmSlot : 8;
    return width == 8 ? FLDR_C_CHAR : FLDR_C_BIGINT;
}

bool
is_time_sql_type(int16_t t)
{
    return t == VSQL_DATE || t == VSQL_TIME || t == VSQL_TIMESTAMP;
}

// Whether row r's text holds an escape; the scan never leaves the row's slot.
bool
text_has_brace(const Param& p, int64_t r, int64_t ind)
{
    const char* text = p.data + r * p.octet;
    const size_t room = static_cast<size_t>(p.octet);
    const size_t len = ind == SQL_NTS
                           ? strnlen(text, room)
                           : (static_cast<size_t>(ind) < room ? static_cast<size_t>(ind) : room);
    return memchr(text, '{', len) != nullptr;
}

// Whether one parameter's rows can go to the loader.
bool
param_qualifies(const Param& p, int64_t rows)
{
    if (p.ctype == -1000 || fldr_support_ctype(p.ctype) == 0 || p.data == nullptr) {
        return false;
    }
    // The loader takes element lengths of 32 bits.
    if (p.octet < 0 || p.octet > INT32_MAX) {
        return false;
    }
    const bool scan = p.ctype == VSQL_C_NCHAR && is_time_sql_type(p.sql_type);
    for (int64_t r = 0; r < rows; r++) {
        const int64_t v = p.ind != nullptr ? p.ind[r] : SQL_NTS;
        if ((v < 0 && v != SQL_NULL_DATA && v != SQL_NTS) || v > INT32_MAX) {
            return false;
        }
        if (scan && v != SQL_NULL_DATA && text_has_brace(p, r, v)) {
            return false;
        }
    }
    return true;
}

void
ask_server(dstmt* s)
{
    dstmt_fldr_env* e = &s->fldr;
    uint16_t cols[kMaxServerCols];
    uint16_t n = kMaxServerCols;
    int32_t flag = 0;
    char schema[129];
    char table[129];
    int32_t rc = vexa_get_table_fast_insert_info(s->vhstmt, &flag, schema, table, &n, cols);
    e->eligible = 0;
    if (rc != 0 || flag != 1) {
        return;
    }
    if (n > 0) {
        e->cols = static_cast<uint16_t*>(XQODBC_MALLOC(static_cast<size_t>(n) * 2));
        if (e->cols == nullptr) {
            return;
        }
        memcpy(e->cols, cols, static_cast<size_t>(n) * 2);
    }
    e->n_cols = n;
    memcpy(e->schema, schema, sizeof(schema));
    memcpy(e->table, table, sizeof(table));
    e->eligible = 1;
}

void
free_ind_block(dstmt_fldr_env* e)
{
    XQODBC_FREE(e->ind_block);
    e->ind_block = nullptr;
    e->ind_rows = 0;
    e->ind_params = 0;
}

// The loader's first diagnostic as a record of the handle after the driver's own.
void
add_loader_diag(int16_t kind, void* handle, int32_t code, const char* text)
{
    if (code != 0 || (text != nullptr && text[0] != '\0')) {
        ddiag_add_xqodbc_err(kind, handle, code, text);
    }
}

void
loader_first_diag(void* inst, int32_t* code, char* text, int32_t cap)
{
    *code = 0;
    text[0] = '\0';
    if (inst != nullptr && fldr_get_diag(inst, 1, code, text, cap, nullptr) != 0) {
        *code = 0;
        text[0] = '\0';
    }
}

SQLRETURN
send_failed(dstmt* s)
{
    int32_t code = 0;
    char text[512];
    loader_first_diag(s->fldr.inst, &code, text, sizeof(text));
    ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_FAST_INSERT, nullptr);
    add_loader_diag(SQL_HANDLE_STMT, s, code, text);
    return SQL_ERROR;
}

// A folder the private folders can be made in: every folder on its way is judged
// as trusted folders are (this user's or root's, writable by no one else unless
// root's and sticky), and the folder itself is this user's or root's and either
// writable by no one else or sticky, so that no other user can rename what is made
// in it or put a link in its place. A descriptor, or -1.
int
open_judged_folder(const char* dir)
{
    if (os_dir_check_owner(dir, nullptr, 0) != 1) {
        return -1;
    }
    const int fd = open(dir, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_uid == geteuid() || st.st_uid == 0) &&
        ((st.st_mode & 022) == 0 || (st.st_mode & S_ISVTX) != 0)) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

// The base folder: TMPDIR when it is absolute and passes, else /tmp. A descriptor
// and the folder's path, or -1.
int
open_base_folder(const char** path)
{
    const char* tmp = getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/' && strlen(tmp) <= 200) {
        const int fd = open_judged_folder(tmp);
        if (fd >= 0) {
            *path = tmp;
            return fd;
        }
    }
    *path = "/tmp";
    return open_judged_folder("/tmp");
}

// Whether /proc/self/fd/N leads to the folder the descriptor holds.
bool
reached_by_fd(int fd, const char* via)
{
    struct stat a;
    struct stat b;
    return stat(via, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Points the loader's bad and log files into a new private folder, held by a
// descriptor. The loader opens its files by path: the path goes through the
// descriptor's own entry under /proc, so no name of any folder decides where the
// files land; without /proc, the folder's path in the trusted base folder, where
// only this user or root can rename.
bool
private_files(dstmt_fldr_env* e, fldr_handle h)
{
    const char* base_path = nullptr;
    const int base = open_base_folder(&base_path);
    if (base < 0) {
        return false;
    }
    constexpr char kTemplate[] = "xqodbc_fast.XXXXXX";
    char made[sizeof(e->file_dir)];
    char via_base[40];
    snprintf(via_base, sizeof(via_base), "/proc/self/fd/%d", base);
    const bool proc = reached_by_fd(base, via_base);
    int n = snprintf(made, sizeof(made), "%s/%s", proc ? via_base : base_path, kTemplate);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(made) || mkdtemp(made) == nullptr) {
        close(base);
        return false;
    }
    const char* name = made + n - (sizeof(kTemplate) - 1);
    const int dir = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (dir < 0 || fstat(dir, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        if (dir >= 0) {
            close(dir);
        }
        unlinkat(base, name, AT_REMOVEDIR);
        close(base);
        return false;
    }
    memcpy(e->file_dir, name, sizeof(kTemplate));
    e->file_base_fd = base;
    e->file_dir_fd = dir;
    char at[sizeof(e->file_dir) + 48];
    char via_dir[40];
    snprintf(via_dir, sizeof(via_dir), "/proc/self/fd/%d", dir);
    if (reached_by_fd(dir, via_dir)) {
        snprintf(at, sizeof(at), "%s", via_dir);
    } else {
        snprintf(at, sizeof(at), "%s/%s", base_path, name);
    }
    char bad[sizeof(at) + 16];
    char log[sizeof(at) + 16];
    snprintf(bad, sizeof(bad), "%s/fldr.bad", at);
    snprintf(log, sizeof(log), "%s/fldr.log", at);
    return fldr_set_attr(h, FLDR_ATTR_BADFILE, bad, static_cast<int32_t>(strlen(bad))) == 0 &&
           fldr_set_attr(h, FLDR_ATTR_LOG, log, static_cast<int32_t>(strlen(log))) == 0;
}

// Unlinks every entry of the folder fd holds, relative to it; entries are read
// straight from the kernel into a buffer on the stack, so that the clean-up needs
// no memory. The loader writes plain files only (its bad file, its log and the
// log's older parts). True when one was removed.
bool
unlink_entries(int fd)
{
    bool removed = false;
    alignas(8) char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buf, sizeof(buf));
        if (got <= 0 || static_cast<size_t>(got) > sizeof(buf)) {
            return removed;
        }
        // Each record: inode (8 bytes), offset (8), record length (2), type (1),
        // then the name and its terminator within the record.
        constexpr size_t kNameAt = 19;
        for (size_t off = 0; off + kNameAt < static_cast<size_t>(got);) {
            uint16_t len = 0;
            memcpy(&len, buf + off + 16, sizeof(len));
            if (len <= kNameAt || off + len > static_cast<size_t>(got)) {
                return removed;
            }
            const char* name = buf + off + kNameAt;
            off += len;
            if (strnlen(name, len - kNameAt) == len - kNameAt || strcmp(name, ".") == 0 ||
                strcmp(name, "..") == 0) {
                continue;
            }
            removed |= unlinkat(fd, name, 0) == 0 || unlinkat(fd, name, AT_REMOVEDIR) == 0;
        }
    }
}

void
remove_private_files(dstmt_fldr_env* e)
{
    if (e->file_dir[0] == '\0') {
        return;
    }
    // A removal changes what a listing in progress gives: listed again until a
    // pass removes nothing.
    while (unlink_entries(e->file_dir_fd)) {
    }
    close(e->file_dir_fd);
    unlinkat(e->file_base_fd, e->file_dir, AT_REMOVEDIR);
    close(e->file_base_fd);
    e->file_dir_fd = -1;
    e->file_base_fd = -1;
    e->file_dir[0] = '\0';
}

// Finishes the loader of one execute: its threads stop, and the records of its
// load stay to be read. The result of the finish.
int32_t
end_loader(dstmt_fldr_env* e)
{
    int32_t fin = 0;
    if (e->inst != nullptr) {
        fin = fldr_finish(e->inst);
    }
    return fin;
}

// The statement of a fast-insert state.
dstmt*
stmt_of(dstmt_fldr_env* e)
{
    return reinterpret_cast<dstmt*>(reinterpret_cast<char*>(e) - offsetof(dstmt, fldr));
}

void
free_loader(dstmt_fldr_env* e)
{
    if (e->inst != nullptr) {
        // The loader's end rolls back what its load left open on the session: a
        // transaction end as the application's are, kept out of another batch
        // and apart from them.
        dcon_outside_batch outside(stmt_of(e)->con);
        fldr_free(e->inst);
        e->inst = nullptr;
    }
    e->task = nullptr;
    remove_private_files(e);
}

constexpr int32_t kLoaderCvtFailed = -65004;
constexpr int32_t kLoaderNoMemory = -65001;
constexpr int32_t kSyncBound = 7;

// What one execute's load left: the rows the loader refused, its first other
// record (the reason a load failed) and the rows the table took.
struct LoadOutcome {
    int32_t* refused_col = nullptr;  // per row: -1 taken, else the column (from 0)
    char refused_text[512] = {};
    int32_t fail_code = 0;
    char fail_text[512] = {};
    int64_t stored = 0;
    bool reported = false;
    LoadOutcome(const LoadOutcome&) = delete;
    LoadOutcome& operator=(const LoadOutcome&) = delete;
    LoadOutcome() = default;
    ~LoadOutcome() { XQODBC_FREE(refused_col); }
};

// The loader counts the rows it loaded over its life: the execute's are those
// above loaded_before.
void
read_outcome(void* inst, int64_t rows, int64_t loaded_before, LoadOutcome* o)
{
    for (int64_t r = 0; r < rows; r++) {
        o->refused_col[r] = -1;
    }
    for (int32_t n = 1;; n++) {
        int32_t code = 0;
        char text[512];
        if (fldr_get_diag(inst, n, &code, text, sizeof(text), nullptr) != 0) {
            break;
        }
        int32_t row = 0;
        int16_t col = 0;
        fldr_get_diag_pos(inst, n, &row, &col);
        if (code == kLoaderCvtFailed && row >= 0 && row < rows) {
            if (o->refused_col[row] < 0) {
                o->refused_col[row] = col;
                memcpy(o->refused_text, text, sizeof(text));
            }
        } else if (o->fail_code == 0 && o->fail_text[0] == '\0') {
            o->fail_code = code;
            memcpy(o->fail_text, text, sizeof(text));
        }
    }
    // Read after the records: reading an attribute clears them.
    int64_t loaded = 0;
    if (fldr_get_attr(inst, FLDR_ATTR_ROWS_LOADED, &loaded, sizeof(loaded), nullptr) == 0) {
        loaded -= loaded_before;
        o->stored = loaded < 0 ? 0 : (loaded > rows ? rows : loaded);
    }
}

// v as printf's "%0<width>d" writes it (a minus sign counts in the width), at p;
// the end of what was written.
char*
put_padded(char* p, int64_t v, int width)
{
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (v < 0) {
        *p++ = '-';
        width--;
    }
    char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    for (; width > n; width--) {
        *p++ = '0';
    }
    while (n > 0) {
        *p++ = digits[--n];
    }
    return p;
}

// The parameter status array and rows processed of an execute that stored the
// first `stored` rows not refused (refused: per row -1 or a column). Rows the
// loader was handed were all processed, each stored or in error; without
// `refused` none was handed over, and every row is unused.
void
mark_rows(vhdesc ipd, int64_t rows, const int32_t* refused, int64_t stored)
{
    SQLUSMALLINT* status = nullptr;
    SQLULEN* processed = nullptr;
    if (!field(ipd, 0, VSQL_DESC_ARRAY_STATUS_PTR, &status)) {
        status = nullptr;
    }
    if (!field(ipd, 0, VSQL_DESC_ROWS_PROCESSED_PTR, &processed)) {
        processed = nullptr;
    }
    // The send threads commit whole batches in row order: the rows stored are the
    // first rows the loader took.
    int64_t left = stored;
    for (int64_t r = 0; r < rows && status != nullptr; r++) {
        const bool taken = refused != nullptr && refused[r] < 0 && left > 0;
        left -= taken ? 1 : 0;
        status[r] = refused == nullptr ? SQL_PARAM_UNUSED
                    : taken            ? SQL_PARAM_SUCCESS
                                       : SQL_PARAM_ERROR;
    }
    if (processed != nullptr) {
        *processed = refused == nullptr ? 0 : static_cast<SQLULEN>(rows);
    }
}

// The execute's answer from its load: a record per refused row, the parameter
// status array and rows processed, and the rows stored as the row count.
SQLRETURN
report_outcome(dstmt* s, vhdesc ipd, int64_t rows, bool failed, LoadOutcome& o)
{
    o.reported = true;
    // A refused allocation of the loader can cost rows whatever its calls answered:
    // its record fails the execute and goes with it.
    failed = failed || o.fail_code == kLoaderNoMemory;
    bool any_refused = false;
    for (int64_t r = 0; r < rows; r++) {
        any_refused |= o.refused_col[r] >= 0;
    }
    mark_rows(ipd, rows, o.refused_col, o.stored);
    s->fldr.rows = o.stored;
    if (failed) {
        ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_FAST_INSERT, nullptr);
        add_loader_diag(SQL_HANDLE_STMT, s, o.fail_code, o.fail_text);
    }
    for (int64_t r = 0; r < rows; r++) {
        if (o.refused_col[r] >= 0) {
            ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, kLoaderCvtFailed, o.refused_text);
            ddiag_set_last_pos(SQL_HANDLE_STMT, s, r + 1, o.refused_col[r] + 1);
        }
    }
    if (failed) {
        return SQL_ERROR;
    }
    if (o.stored == rows) {
        return SQL_SUCCESS;
    }
    if (!any_refused) {
        // Rows the loader took and did not store: the send threads went on past a
        // block the server refused, and the server's record of why is the load's.
        ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_FAST_INSERT, nullptr);
        add_loader_diag(SQL_HANDLE_STMT, s, o.fail_code, o.fail_text);
    }
    return o.stored > 0 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

}  // namespace

extern "C" {

int32_t
fldr_support_ctype(int16_t ctype)
{
    return (ctype >= 0 && ctype <= 6) || (ctype >= 8 && ctype <= 15) || ctype == VSQL_C_DEFAULT;
}

int16_t
xqodbc_default_ctype(int16_t sql_type)
{
    switch (sql_type) {
    case VSQL_CHAR:
    case VSQL_VARCHAR:
    case VSQL_CLOB:
    case VSQL_ROWID:
        return VSQL_C_NCHAR;
    case VSQL_TINYINT:
        return VSQL_C_STINYINT;
    case VSQL_SMALLINT:
        return VSQL_C_SSHORT;
    case VSQL_INT:
        return VSQL_C_SLONG;
    case VSQL_BIGINT:
        return VSQL_C_SBIGINT;
    case VSQL_DEC:
    case VSQL_DOUBLE:
        return VSQL_C_DOUBLE;
    case VSQL_FLOAT:
        return VSQL_C_FLOAT;
    case VSQL_BLOB:
    case VSQL_BINARY:
    case VSQL_VARBINARY:
        return VSQL_C_BINARY;
    case VSQL_DATE:
        return VSQL_C_DATE;
    case VSQL_TIME:
        return VSQL_C_TIME;
    case VSQL_TIMESTAMP:
        return VSQL_C_TIMESTAMP;
    default:
        return -1000;
    }
}

int32_t
xqodbc_get_fldr_type(int16_t ctype)
{
    switch (ctype) {
    case VSQL_C_NCHAR:
    case VSQL_C_DATE:
    case VSQL_C_TIME:
    case VSQL_C_TIMESTAMP:
        return FLDR_C_CHAR;
    case VSQL_C_SSHORT:
    case VSQL_C_USHORT:
        return FLDR_C_SMALLINT;
    case VSQL_C_SLONG:
    case VSQL_C_ULONG:
        return FLDR_C_INT;
    case VSQL_C_FLOAT:
        return FLDR_C_FLOAT;
    case VSQL_C_DOUBLE:
        return FLDR_C_DOUBLE;
    case VSQL_C_STINYINT:
    case VSQL_C_UTINYINT:
        return FLDR_C_TINYINT;
    case VSQL_C_SBIGINT:
    case VSQL_C_UBIGINT:
        return FLDR_C_BIGINT;
    case VSQL_C_BINARY:
        return FLDR_C_BINARY;
    default:
        return 100;
    }
}

void
dstmt_init_fldr_env(dstmt* s)
{
    memset(&s->fldr, 0, sizeof(s->fldr));
    s->fldr.eligible = 2;
}

void
xqodbc_fast_insert_note_bind(dstmt* s, int16_t odbc_ctype)
{
    if (odbc_ctype == SQL_C_WCHAR) {
        s->fldr.wide_bound = 1;
    }
}

void
xqodbc_fast_insert_note_unbind(dstmt* s)
{
    s->fldr.wide_bound = 0;
}

void
dstmt_free_tm_buf(dstmt_fldr_env* e)
{
    for (uint16_t i = 0; i < e->tm_slots; i++) {
        XQODBC_FREE(e->tm_bufs[i]);
    }
    XQODBC_FREE(e->tm_bufs);
    e->tm_bufs = nullptr;
    e->tm_slots = 0;
    e->tm_used = 0;
}

char*
xqodbc_get_tm_buf(dstmt_fldr_env* e, int64_t rows)
{
    // The buffers were sized at the row capacity, which the execute grew before its
    // first binding: a buffer bound earlier in this execute is never freed here.
    if (rows > e->ind_rows) {
        return nullptr;
    }
    if (e->tm_used < e->tm_slots && e->tm_bufs[e->tm_used] != nullptr) {
        return e->tm_bufs[e->tm_used++];
    }
    if (e->tm_used == e->tm_slots) {
        if (e->tm_slots > UINT16_MAX - 10) {
            return nullptr;
        }
        const uint16_t grown = static_cast<uint16_t>(e->tm_slots + 10);
        auto** slots = static_cast<char**>(XQODBC_MALLOC(grown * sizeof(char*)));
        if (slots == nullptr) {
            return nullptr;
        }
        for (uint16_t i = 0; i < grown; i++) {
            slots[i] = i < e->tm_slots ? e->tm_bufs[i] : nullptr;
        }
        XQODBC_FREE(e->tm_bufs);
        e->tm_bufs = slots;
        e->tm_slots = grown;
    }
    char* buf = static_cast<char*>(XQODBC_MALLOC(static_cast<size_t>(e->ind_rows) * kTmSlot));
    if (buf == nullptr) {
        return nullptr;
    }
    e->tm_bufs[e->tm_used++] = buf;
    return buf;
}

// The loader takes date-time parameters as text. Written by hand rather than by
// snprintf, which cost most of a fast insert's time: the same characters as
// "%04d-%02d-%02d %02d:%02d:%02d.%09u" and its date and time parts.
void
xqodbc_cnvt_tm2char(const void* data, int64_t rows, int16_t ctype, char* buf, int32_t* ind)
{
    const auto* base = static_cast<const char*>(data);
    for (int64_t r = 0; r < rows; r++) {
        if (ind[r] == SQL_NULL_DATA) {
            continue;
        }
        char* out = buf + r * kTmSlot;
        char* p = out;
        if (ctype == VSQL_C_DATE) {
            SQL_DATE_STRUCT d;
            memcpy(&d, base + r * static_cast<int64_t>(sizeof(d)), sizeof(d));
            p = put_padded(p, d.year, 4);
            *p++ = '-';
            p = put_padded(p, d.month, 2);
            *p++ = '-';
            p = put_padded(p, d.day, 2);
        } else if (ctype == VSQL_C_TIME) {
            SQL_TIME_STRUCT t;
            memcpy(&t, base + r * static_cast<int64_t>(sizeof(t)), sizeof(t));
            p = put_padded(p, t.hour, 2);
            *p++ = ':';
            p = put_padded(p, t.minute, 2);
            *p++ = ':';
            p = put_padded(p, t.second, 2);
        } else {
            // At most 47 characters (every field at its type's extreme): the slot
            // of 50 holds them and the terminator.
            SQL_TIMESTAMP_STRUCT t;
            memcpy(&t, base + r * static_cast<int64_t>(sizeof(t)), sizeof(t));
            p = put_padded(p, t.year, 4);
            *p++ = '-';
            p = put_padded(p, t.month, 2);
            *p++ = '-';
            p = put_padded(p, t.day, 2);
            *p++ = ' ';
            p = put_padded(p, t.hour, 2);
            *p++ = ':';
            p = put_padded(p, t.minute, 2);
            *p++ = ':';
            p = put_padded(p, t.second, 2);
            *p++ = '.';
            p = put_padded(p, t.fraction, 9);
        }
        *p = '\0';
        ind[r] = SQL_NTS;
    }
}

namespace {

// Takes the connection's load for the statement: false when another statement
// holds it.
bool
hold_load(dstmt* s)
{
    dcon* c = s->con;
    os_mutex2_enter(&c->mutex);
    const bool taken = c->fldr_holder == nullptr || c->fldr_holder == s;
    if (taken) {
        c->fldr_holder = s;
    }
    os_mutex2_exit(&c->mutex);
    return taken;
}

void
release_load(dstmt* s)
{
    dcon* c = s->con;
    os_mutex2_enter(&c->mutex);
    if (c->fldr_holder == s) {
        c->fldr_holder = nullptr;
    }
    os_mutex2_exit(&c->mutex);
}

}  // namespace

int32_t
xqodbc_init_fldr_env_if_necessary(dstmt* s)
{
    dstmt_fldr_env* e = &s->fldr;
    if (e->inst != nullptr) {
        return 0;
    }
    // A statement whose load failed holds the connection's load until its fast
    // insert ends, and starts its next loader in it.
    if (!hold_load(s)) {
        return -1;
    }
    fldr_handle h = nullptr;
    int32_t rc = fldr_alloc(&h);
    if ((rc != 0 && rc != 1) || h == nullptr) {
        if (!e->active) {
            release_load(s);
        }
        return -1;
    }
    char name[1025];
    int n = snprintf(name, sizeof(name), "%s.%s", e->schema, e->table);
    // A library in the application's process writes nothing to its output.
    fldr_set_attr(h, FLDR_ATTR_SILENT, reinterpret_cast<void*>(static_cast<intptr_t>(1)), 0);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(name) || !private_files(e, h)) {
        fldr_free(h);
        remove_private_files(e);
        if (!e->active) {
            release_load(s);
        }
        return -1;
    }
    // Run kind 7: each send waits until its rows were committed.
    rc = fldr_initialize(h, kSyncBound, s->con->vhcon, nullptr, nullptr, nullptr, name);
    if (rc != 0 && rc != 1) {
        fldr_free(h);
        remove_private_files(e);
        if (!e->active) {
            release_load(s);
        }
        return -1;
    }
    e->errors = 100;
    fldr_get_attr(h, FLDR_ATTR_ERRORS, &e->errors, sizeof(e->errors), nullptr);
    e->batch = 0;
    e->inst = h;
    e->active = 1;
    return 0;
}

int32_t
xqodbc_use_fast_insert(dstmt* s)
{
    dstmt_fldr_env* e = &s->fldr;
    if (!s->con->fast_insert) {
        return 0;
    }
    // With autocommit off the rows join the application's transaction, which the
    // loader's commits would end. Switching autocommit off ended the loader; a
    // state still in use ends here, before the normal execute.
    int32_t autocommit = 1;
    if (vexa_get_con_attr(s->con->vhcon, VSQL_ATTR_AUTOCOMMIT, &autocommit, sizeof(autocommit),
                          nullptr) != 0 ||
        autocommit == SQL_AUTOCOMMIT_OFF) {
        if (e->active) {
            xqodbc_fast_insert_end(s, SQL_HANDLE_STMT, s);
        }
        return 0;
    }
    if (e->eligible == 2) {
        ask_server(s);
    }
    // UTF-16 texts reach the descriptor as character data of another code page,
    // which the loader would read as local text.
    if (e->eligible != 1 || e->wide_bound) {
        return 0;
    }
    vhdesc apd = nullptr;
    vhdesc ipd = nullptr;
    if (!param_descs(s, &apd, &ipd)) {
        return 0;
    }
    int64_t bind_type = 0;
    SQLLEN* offset = nullptr;
    int16_t n = 0;
    int16_t n_app = 0;
    int64_t rows = 0;
    if (!field(apd, 0, VSQL_DESC_BIND_TYPE, &bind_type) || bind_type != 0 ||
        !field(apd, 0, VSQL_DESC_BIND_OFFSET_PTR, &offset) || (offset != nullptr && *offset != 0) ||
        !field(ipd, 0, VSQL_DESC_COUNT, &n) || n <= 0 || !field(apd, 0, VSQL_DESC_COUNT, &n_app) ||
        n_app < n || !field(apd, 0, VSQL_DESC_ARRAY_SIZE, &rows)) {
        return 0;
    }
    // Every parameter needs the table column the server named for it, and the
    // loader counts rows in 32 bits.
    if (n > e->n_cols || rows < 1 || rows > INT32_MAX) {
        return 0;
    }
    for (uint16_t i = 1; i <= static_cast<uint16_t>(n); i++) {
        int16_t io = 0;
        int16_t bound_io = 0;
        Param p;
        // The server's direction and the application's binding must both be input.
        if (!field(ipd, i, VSQL_DESC_PARAMETER_TYPE, &io) || io != SQL_PARAM_INPUT ||
            !field(ipd, i, VSQL_DESC_BIND_PARAMETER_TYPE, &bound_io) ||
            (bound_io != 0 && bound_io != SQL_PARAM_INPUT) || !read_param(apd, ipd, i, &p) ||
            !param_qualifies(p, rows)) {
            return 0;
        }
    }
    // The loader starts at the first execute that goes to it and serves the later
    // ones; an execute after a failed load starts a new one (xqodbc_fast_insert).
    if (!e->active && xqodbc_init_fldr_env_if_necessary(s) != 0) {
        e->eligible = 0;
        return 0;
    }
    return 1;
}

}  // extern "C"

namespace {

// The rows the loader loaded before this execute's send; the execute's budget of
// refused rows starts afresh above those its earlier executes refused.
int64_t
before_send(dstmt_fldr_env* e)
{
    int64_t loaded = 0;
    int64_t refused = 0;
    if (fldr_get_attr(e->inst, FLDR_ATTR_ROWS_LOADED, &loaded, sizeof(loaded), nullptr) != 0) {
        loaded = 0;
    }
    // A limit of -1 is never reached.
    if (e->errors != -1 &&
        fldr_get_attr(e->inst, FLDR_ATTR_ROWS_ERROR, &refused, sizeof(refused), nullptr) == 0 &&
        refused > 0) {
        const uint64_t limit = static_cast<uint64_t>(refused) + static_cast<uint32_t>(e->errors);
        const auto v = static_cast<int32_t>(limit >= UINT32_MAX ? UINT32_MAX : limit);
        fldr_set_attr(e->inst, FLDR_ATTR_ERRORS, reinterpret_cast<void*>(static_cast<intptr_t>(v)),
                      0);
    }
    return loaded;
}

// The rows the loader took in over its life, or -1.
int64_t
rows_read(void* inst)
{
    int64_t n = 0;
    return fldr_get_attr(inst, FLDR_ATTR_ROWS_READ, &n, sizeof(n), nullptr) == 0 ? n : -1;
}

// One execute's rows through the statement's loader, which it starts when none is
// open; a return without the outcome reported stored nothing. *unstarted tells
// that no loader could be made, or that the one made for this execute could not
// start its machinery (its bad file and log, its threads), so that no row was
// handed over: nothing is recorded then.
SQLRETURN
send_rows(dstmt* s, vhdesc apd, vhdesc ipd, int16_t n, int64_t rows, LoadOutcome& o,
          bool* unstarted)
{
    dstmt_fldr_env* e = &s->fldr;
    o.refused_col = static_cast<int32_t*>(XQODBC_MALLOC(static_cast<size_t>(rows) * 4));
    if (o.refused_col == nullptr) {
        ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_FAST_INSERT, nullptr);
        ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_NO_MEMORY, nullptr);
        return SQL_ERROR;
    }
    if (e->inst == nullptr && xqodbc_init_fldr_env_if_necessary(s) != 0) {
        *unstarted = true;
        return SQL_ERROR;
    }
    // Growth is decided once, before any binding, so that no buffer bound in this
    // execute is freed by a later parameter's request.
    if (rows > e->ind_rows || n != e->ind_params) {
        dstmt_free_tm_buf(e);
        free_ind_block(e);
        const size_t bytes = static_cast<size_t>(n) * 8 + static_cast<size_t>(rows) * 4 * n;
        e->ind_block = XQODBC_MALLOC(bytes);
        if (e->ind_block == nullptr) {
            ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_FAST_INSERT, nullptr);
            ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_NO_MEMORY, nullptr);
            return SQL_ERROR;
        }
        auto** arrays = static_cast<int32_t**>(e->ind_block);
        auto* first = reinterpret_cast<int32_t*>(arrays + n);
        for (int16_t i = 0; i < n; i++) {
            arrays[i] = first + static_cast<int64_t>(i) * rows;
        }
        e->ind_rows = rows;
        e->ind_params = n;
    }
    e->tm_used = 0;
    auto** arrays = static_cast<int32_t**>(e->ind_block);
    for (uint16_t i = 0; i < static_cast<uint16_t>(n); i++) {
        Param p;
        if (!read_param(apd, ipd, static_cast<uint16_t>(i + 1), &p)) {
            e->tm_used = 0;
            return send_failed(s);
        }
        int32_t* ind = arrays[i];
        // The loader reads -3 as a terminated value and any other negative length
        // as NULL: a number without an indicator, or with -3, is a value (0), and
        // text and binary values without one end at their first zero byte, as the
        // normal execute takes them.
        const int32_t ftype = xqodbc_get_fldr_type(p.ctype);
        const bool fixed = ftype != FLDR_C_CHAR && ftype != FLDR_C_BINARY;
        const int32_t none = fixed ? 0 : SQL_NTS;
        for (int64_t r = 0; r < rows; r++) {
            const int64_t v = p.ind != nullptr ? p.ind[r] : none;
            ind[r] = fixed && v == SQL_NTS ? 0 : static_cast<int32_t>(v);
        }
        void* data = p.data;
        auto octet = static_cast<int32_t>(p.octet);
        if (p.ctype == VSQL_C_DATE || p.ctype == VSQL_C_TIME || p.ctype == VSQL_C_TIMESTAMP) {
            char* buf = xqodbc_get_tm_buf(e, rows);
            if (buf == nullptr) {
                e->tm_used = 0;
                ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_FAST_INSERT, nullptr);
                ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_NO_MEMORY, nullptr);
                return SQL_ERROR;
            }
            xqodbc_cnvt_tm2char(p.data, rows, p.ctype, buf, ind);
            data = buf;
            octet = kTmSlot;
        }
        int32_t bound_type = ftype;
        if (is_unsigned_ctype(p.ctype)) {
            char* buf = xqodbc_get_tm_buf(e, rows);
            if (buf == nullptr) {
                e->tm_used = 0;
                ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_FAST_INSERT, nullptr);
                ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, XQODBC_E_NO_MEMORY, nullptr);
                return SQL_ERROR;
            }
            bound_type = widen_unsigned(p, rows, buf, ind, &octet);
            data = buf;
        }
        // A column left unbound would send rows without its values: nothing goes.
        int32_t rc = fldr_bind(e->inst, e->cols[i] + 1, bound_type, nullptr, data, octet, ind);
        if (rc != 0) {
            e->tm_used = 0;
            return send_failed(s);
        }
    }
    const int64_t loaded = before_send(e);
    // The loader starts its machinery at its first send, before it takes any row.
    const int64_t read_before = e->batch == 0 ? rows_read(e->inst) : -1;
    bool failed = false;
    bool never_started = false;
    {
        // The batch is the session's open transaction until its commit or its
        // refusal: the connection's other statements wait outside it. A refused
        // batch ends only when the loader's free has rolled back what it left.
        dcon_outside_batch batch(s->con);
        const int32_t sent = fldr_sendrows_nth(e->inst, static_cast<int32_t>(rows), 0, ++e->batch);
        failed = sent != 0;
        if (failed) {
            // A stopped loader takes no more rows; its end settles what the table
            // keeps of this execute.
            end_loader(e);
        }
        e->tm_used = 0;
        read_outcome(e->inst, rows, loaded, &o);
        // Read after the records, which reading an attribute clears.
        never_started = failed && read_before >= 0 && rows_read(e->inst) == read_before;
        if (failed) {
            free_loader(e);
        }
    }
    if (never_started) {
        *unstarted = true;
        return SQL_ERROR;
    }
    return report_outcome(s, ipd, rows, failed, o);
}

}  // namespace

extern "C" {

SQLRETURN
xqodbc_fast_insert(dstmt* s)
{
    dstmt_fldr_env* e = &s->fldr;
    vhdesc apd = nullptr;
    vhdesc ipd = nullptr;
    int16_t n = 0;
    int64_t rows = 0;
    if (!param_descs(s, &apd, &ipd) || !field(ipd, 0, VSQL_DESC_COUNT, &n) ||
        !field(apd, 0, VSQL_DESC_ARRAY_SIZE, &rows) || n <= 0 || rows < 1) {
        return send_failed(s);
    }
    e->rows = 0;
    LoadOutcome o;
    bool unstarted = false;
    const SQLRETURN rc = send_rows(s, apd, ipd, n, rows, o, &unstarted);
    if (unstarted) {
        // A loader that cannot start leaves the execute to the normal road, as when
        // none could be made at the first execute, and the statement executes the
        // normal way until it is prepared again.
        e->tm_used = 0;
        dstmt_deinit_fldr_env(s);
        e->eligible = 0;
        dcon_outside_batch outside(s->con);
        return dstmt_vexa(s, vexa_exec(s->vhstmt));
    }
    if (!o.reported) {
        // Nothing was handed over: the loader goes, and every row is marked unused.
        e->tm_used = 0;
        {
            dcon_outside_batch outside(s->con);
            end_loader(e);
            free_loader(e);
        }
        mark_rows(ipd, rows, nullptr, 0);
    }
    return rc;
}

void
dstmt_deinit_fldr_env(void* stmt)
{
    dstmt_fldr_env* e = &static_cast<dstmt*>(stmt)->fldr;
    e->eligible = 2;
    e->schema[0] = '\0';
    e->table[0] = '\0';
    XQODBC_FREE(e->cols);
    e->cols = nullptr;
    e->n_cols = 0;
    if (!e->active) {
        return;
    }
    if (e->inst != nullptr) {
        // The last send and the finish commit the load's last rows on the session,
        // the free rolls back what it left: all outside any other batch and apart
        // from the application's transaction ends.
        dcon_outside_batch outside(static_cast<dstmt*>(stmt)->con);
        int32_t over = 0;
        if (e->task != nullptr) {
            over = fldr_sendrows_nth_2_over(e->inst, 0, e->task);
        }
        // The finish clears the loader's records: one kept from before it names a
        // failure of the send threads that the finish only reports by its result.
        int32_t before = 0;
        char before_text[sizeof(e->end_text)];
        loader_first_diag(e->inst, &before, before_text, static_cast<int32_t>(sizeof(before_text)));
        int32_t fin = fldr_finish(e->inst);
        if ((over != 0 && over != 1) || (fin != 0 && fin != 1)) {
            e->end_failed = 1;
            loader_first_diag(e->inst, &e->end_code, e->end_text,
                              static_cast<int32_t>(sizeof(e->end_text)));
            if (e->end_code == 0 && e->end_text[0] == '\0') {
                e->end_code = before;
                memcpy(e->end_text, before_text, sizeof(before_text));
            }
        }
        fldr_free(e->inst);
        e->inst = nullptr;
    }
    remove_private_files(e);
    // Freed only after the finish: the loader's bindings point into these.
    dstmt_free_tm_buf(e);
    free_ind_block(e);
    e->task = nullptr;
    e->rows = 0;
    e->active = 0;
    release_load(static_cast<dstmt*>(stmt));
}

int32_t
xqodbc_fast_insert_end_all(dcon* c)
{
    int32_t ended = 0;
    for (dstmt* s = c->stmt_head; s != nullptr; s = s->next) {
        ended |= xqodbc_fast_insert_end(s, SQL_HANDLE_DBC, c);
    }
    return ended;
}

int32_t
xqodbc_fast_insert_end(dstmt* s, int16_t kind, void* handle)
{
    dstmt_deinit_fldr_env(s);
    if (!s->fldr.end_failed) {
        return 0;
    }
    s->fldr.end_failed = 0;
    ddiag_add_xqodbc_err(kind, handle, XQODBC_E_FAST_INSERT, nullptr);
    add_loader_diag(kind, handle, s->fldr.end_code, s->fldr.end_text);
    return -1;
}

}  // extern "C"
