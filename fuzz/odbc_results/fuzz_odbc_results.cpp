// The driver's results, catalogue results, descriptors and fast insert, against the
// demo server on SQLite started once per process (its database in a scratch folder)
// with two connections kept: one plain, one with FAST_INSERT on. Outside input only
// ever travels as bound values and catalogue names, never as SQL text.
// Byte 0, bits 0-1, picks the road:
//  0 results: rows of F (A INT, B VARCHAR(64)) whose texts the input gives, inserted
//    as parameters, read back with C types and buffer lengths from the input, row
//    arrays of 1-4, or B in pieces through SQLGetData;
//  1 catalogue: one catalogue function with names (or null) from the input, every
//    column read as text into a buffer of the input's length;
//  2 descriptors: field reads and writes on the statement's four descriptors
//    (fields that hold addresses are never written from the input);
//  3 fast insert: the rows go through the loader on the FAST_INSERT connection as a
//    parameter array, fast insert is ended by freeing the statement (a commit does
//    not end it), and the rows are read back on the other.
// Whatever the bytes: a return code of ODBC, no write past a buffer (texts and
// bytes get buffers of exactly their length), a fetched count within the row array; a value written as
// text and read back as text with room for it is the same text.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "xq_peer.h"
#include "xqodbc/xqodbc_int.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

bool
odbc_rc(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA || rc == SQL_ERROR;
}

SQLCHAR*
sqltext(const char* t)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(t));
}

struct Con {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT st = nullptr;
    bool open(uint16_t port, bool fast)
    {
        std::string in = "SERVER=127.0.0.1:" + std::to_string(port) +
                         ";UID=SYSDBA;PWD=p;FAST_INSERT=" + (fast ? "TRUE" : "FALSE");
        return SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env) == SQL_SUCCESS &&
               SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS &&
               SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, sqltext(in.c_str()), SQL_NTS, nullptr,
                                              0, nullptr, SQL_DRIVER_NOPROMPT)) &&
               SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st) == SQL_SUCCESS;
    }
    void close()
    {
        if (st != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        if (dbc != nullptr) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != nullptr) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
        st = nullptr;
        dbc = nullptr;
        env = nullptr;
    }
    bool run(const char* sql)
    {
        bool ok = SQL_SUCCEEDED(SQLExecDirect(st, sqltext(sql), SQL_NTS));
        SQLFreeStmt(st, SQL_CLOSE);
        return ok;
    }
    // Ends fast insert as an application does, by freeing the statement (commits do
    // not end it): the last rows are handed over and the loader finishes. false when
    // the finish failed, which the release reports keeping the handle; fast insert
    // has ended then, so the next release goes through.
    bool end_fast_insert()
    {
        const SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, st);
        check(odbc_rc(rc));
        if (rc == SQL_ERROR) {
            check(SQLFreeHandle(SQL_HANDLE_STMT, st) == SQL_SUCCESS);
        }
        st = nullptr;
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st) == SQL_SUCCESS);
        return rc != SQL_ERROR;
    }
    // A statement back to its defaults: no result, bindings or arrays.
    void reset()
    {
        SQLFreeStmt(st, SQL_CLOSE);
        SQLFreeStmt(st, SQL_UNBIND);
        SQLFreeStmt(st, SQL_RESET_PARAMS);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }
};

struct World {
    std::unique_ptr<xqpeer::Peer> peer;
    Con plain, fast;
    std::string dir;
    bool ok = false;
    World()
    {
        dir = scratch_dir("odbc_results");
        if (dir.empty()) {
            return;
        }
        // The installer keeps what it read in globals of its own; holding it keeps
        // them reachable for the leak check when the driver lets it go.
        dlopen("libodbcinst.so.2", RTLD_NOW);
        xqodbc_init();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.sqlite_path = dir + "/peer.db";
        cfg.deadline_ms = 24u * 3600u * 1000u;
        peer = std::make_unique<xqpeer::Peer>(cfg);
        ok = peer->start() && plain.open(peer->port(), false) && fast.open(peer->port(), true) &&
             plain.run("CREATE TABLE F (A INT, B VARCHAR(64))");
    }
    ~World()
    {
        fast.close();
        plain.close();
        if (peer != nullptr) {
            peer->stop();
        }
        xqodbc_deinit();
    }
};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n > 0 ? (n--, *p++) : 0; }
    // A length byte and that many bytes (fewer at the end); null for 0xFF.
    bool text(std::string* out)
    {
        const uint8_t len = byte();
        if (len == 0xFF) {
            return false;
        }
        const size_t take = len < n ? len : n;
        out->assign(reinterpret_cast<const char*>(p), take);
        p += take;
        n -= take;
        return true;
    }
};

bool
printable(const std::string& s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

const SQLSMALLINT kCTypes[] = {SQL_C_CHAR,   SQL_C_WCHAR,   SQL_C_SLONG,          SQL_C_SBIGINT,
                               SQL_C_DOUBLE, SQL_C_BINARY,  SQL_C_NUMERIC,        SQL_C_TYPE_DATE,
                               SQL_C_BIT,    SQL_C_TINYINT, SQL_C_TYPE_TIMESTAMP, SQL_C_DEFAULT,
                               SQL_C_FLOAT,  SQL_C_SSHORT,  SQL_C_GUID,           SQL_C_UBIGINT};

// Writes up to four rows (A = 1.., B from the input) as one parameter array.
std::vector<std::pair<bool, std::string>>
put_rows(Con& c, Reader& in, uint32_t n_rows, bool fast)
{
    std::vector<std::pair<bool, std::string>> rows;
    for (uint32_t r = 0; r < n_rows; r++) {
        std::string t;
        bool has = in.text(&t);
        rows.push_back({has, t.substr(0, 64)});
    }
    SQLINTEGER a[4];
    char b[4][65];
    SQLLEN ai[4], bi[4];
    for (uint32_t r = 0; r < n_rows; r++) {
        a[r] = static_cast<SQLINTEGER>(r + 1);
        ai[r] = 0;
        memcpy(b[r], rows[r].second.data(), rows[r].second.size());
        bi[r] = rows[r].first ? static_cast<SQLLEN>(rows[r].second.size()) : SQL_NULL_DATA;
    }
    SQLHSTMT st = c.st;
    // Prepared, then bound and executed: on the FAST_INSERT connection that execute
    // goes to the loader, whose rows reach the table when fast insert ends and
    // count once the connection commits.
    SQLRETURN rc = SQLPrepare(st, sqltext("INSERT INTO F (A, B) VALUES (?, ?)"), SQL_NTS);
    check(odbc_rc(rc));
    SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(uintptr_t{n_rows}), 0);
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a, 0, ai);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 64, 0, b, 65, bi);
    if (SQL_SUCCEEDED(rc)) {
        rc = SQLExecute(st);
        check(odbc_rc(rc));
    }
    const bool ended = !fast || c.end_fast_insert();
    check(odbc_rc(SQLEndTran(SQL_HANDLE_DBC, c.dbc, SQL_COMMIT)));
    if (!SQL_SUCCEEDED(rc) || !ended) {
        rows.clear();
    }
    c.reset();
    return rows;
}

// Reads F back with B bound as C type ctype into buffers of blen bytes, arrays of
// n rows (or in pieces of blen bytes through SQLGetData when pieces).
void
read_rows(Con& c, const std::vector<std::pair<bool, std::string>>& rows, SQLSMALLINT ctype,
          SQLLEN blen, uint32_t n, bool pieces)
{
    SQLHSTMT st = c.st;
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(n);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(uintptr_t{n}), 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(st, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    std::vector<SQLINTEGER> a(n);
    std::vector<SQLLEN> ai(n), bi(n);
    // Texts and bytes take exactly blen bytes a row; fixed-size C types take their
    // own size whatever the length says (64 bytes hold any of them).
    const bool var = ctype == SQL_C_CHAR || ctype == SQL_C_WCHAR || ctype == SQL_C_BINARY ||
                     ctype == SQL_C_DEFAULT;
    const size_t cell = var || pieces ? static_cast<size_t>(blen) : 64;
    std::unique_ptr<char[]> b(new char[cell * n]);
    SQLBindCol(st, 1, SQL_C_SLONG, a.data(), 0, ai.data());
    if (!pieces) {
        check(odbc_rc(SQLBindCol(st, 2, ctype, b.get(), blen, bi.data())));
    }
    SQLRETURN rc = SQLExecDirect(st, sqltext("SELECT A, B FROM F ORDER BY A"), SQL_NTS);
    check(odbc_rc(rc));
    size_t seen = 0;
    for (int round = 0; SQL_SUCCEEDED(rc) && round < 8; round++) {
        rc = SQLFetch(st);
        check(odbc_rc(rc));
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        check(fetched >= 1 && fetched <= n);
        for (SQLULEN r = 0; r < fetched; r++, seen++) {
            check(seen < rows.size() && a[r] == static_cast<SQLINTEGER>(seen + 1));
            const auto& want = rows[seen];
            if (pieces) {
                std::string got;
                SQLLEN ind = 0;
                SQLRETURN g;
                int guard = 0;
                while ((g = SQLGetData(st, 2, SQL_C_CHAR, b.get(), blen, &ind)) ==
                           SQL_SUCCESS_WITH_INFO &&
                       blen > 1 && guard++ < 200) {
                    got.append(b.get(), static_cast<size_t>(blen - 1));
                }
                check(odbc_rc(g));
                if (g == SQL_SUCCESS && ind >= 0 && blen > 0) {
                    check(static_cast<size_t>(ind) < static_cast<size_t>(blen));
                    got.append(b.get(), static_cast<size_t>(ind));
                }
                if (g == SQL_SUCCESS && blen > 1 && n == 1 && printable(want.second)) {
                    check(want.first ? (ind >= 0 && got == want.second) : ind == SQL_NULL_DATA);
                }
                if (n > 1) {
                    break;  // pieces only of the cursor's first row
                }
            } else if (ctype == SQL_C_CHAR && status[r] == SQL_ROW_SUCCESS &&
                       printable(want.second) && static_cast<size_t>(blen) > want.second.size()) {
                const char* v = b.get() + cell * r;
                check(want.first ? (bi[r] == static_cast<SQLLEN>(want.second.size()) &&
                                    memcmp(v, want.second.data(), want.second.size()) == 0 &&
                                    v[want.second.size()] == '\0')
                                 : bi[r] == SQL_NULL_DATA);
            }
        }
        if (pieces && n > 1) {
            break;
        }
    }
    c.reset();
}

void
results(World& w, Reader& in, bool fast)
{
    const uint8_t o = in.byte();
    const SQLSMALLINT ctype = kCTypes[o & 15];
    const bool pieces = (o & 16) != 0;
    const uint32_t n = 1u + ((o >> 5) & 3);
    const SQLLEN blen = in.byte();
    const uint32_t n_rows = 1u + (in.byte() & 3);
    check(w.plain.run("DELETE FROM F"));
    Con& writer = fast ? w.fast : w.plain;
    // The loader writes its log and bad file of default names ("fldr.log",
    // "fldr.bad") into the working folder: the scratch folder while it runs.
    std::optional<ScratchHere> here;
    if (fast) {
        here.emplace(w.dir);
        check(here->ok);
    }
    const auto rows = put_rows(writer, in, n_rows, fast);
    here.reset();
    if (rows.empty()) {
        return;
    }
    // The buffer of a binding is the row array's cells side by side: blen bytes each,
    // at least one.
    read_rows(w.plain, rows, ctype, blen < 1 ? 1 : blen, n, pieces);
}

void
catalogue(World& w, Reader& in)
{
    const uint8_t f = in.byte();
    const SQLLEN blen = in.byte();
    std::string t[4];
    bool has[4];
    for (int i = 0; i < 4; i++) {
        has[i] = in.text(&t[i]);
    }
    auto name = [&](int i) { return has[i] ? sqltext(t[i].c_str()) : nullptr; };
    auto len = [&](int i) { return has[i] ? static_cast<SQLSMALLINT>(t[i].size()) : 0; };
    SQLHSTMT st = w.plain.st;
    SQLRETURN rc;
    switch (f & 7) {
    case 0:
        rc = SQLTables(st, name(0), len(0), name(1), len(1), name(2), len(2), name(3), len(3));
        break;
    case 1:
        rc = SQLColumns(st, name(0), len(0), name(1), len(1), name(2), len(2), name(3), len(3));
        break;
    case 2:
        rc = SQLPrimaryKeys(st, name(0), len(0), name(1), len(1), name(2), len(2));
        break;
    case 3:
        rc = SQLStatistics(st, name(0), len(0), name(1), len(1), name(2), len(2),
                           (f & 8) != 0 ? SQL_INDEX_UNIQUE : SQL_INDEX_ALL, SQL_QUICK);
        break;
    case 4:
        rc = SQLSpecialColumns(st, (f & 8) != 0 ? SQL_ROWVER : SQL_BEST_ROWID, name(0), len(0),
                               name(1), len(1), name(2), len(2), SQL_SCOPE_SESSION, SQL_NULLABLE);
        break;
    case 5:
        rc = SQLGetTypeInfo(st, static_cast<SQLSMALLINT>(static_cast<int8_t>(f >> 3) * 1));
        break;
    case 6:
        rc = SQLProcedures(st, name(0), len(0), name(1), len(1), name(2), len(2));
        break;
    default:
        rc = SQLForeignKeys(st, name(0), len(0), name(1), len(1), name(2), len(2), name(3), len(3),
                            name(1), len(1), name(2), len(2));
        break;
    }
    check(odbc_rc(rc) || rc == SQL_INVALID_HANDLE);
    if (SQL_SUCCEEDED(rc)) {
        SQLSMALLINT cols = 0;
        check(odbc_rc(SQLNumResultCols(st, &cols)));
        check(cols >= 0 && cols < 64);
        std::unique_ptr<char[]> buf(new char[blen > 0 ? blen : 1]);
        for (int row = 0; row < 64 && SQL_SUCCEEDED(SQLFetch(st)); row++) {
            for (SQLUSMALLINT c = 1; c <= cols; c++) {
                SQLLEN ind = 0;
                SQLRETURN g = SQLGetData(st, c, SQL_C_CHAR, buf.get(), blen, &ind);
                check(odbc_rc(g));
                if (g == SQL_SUCCESS && blen > 0 && ind >= 0) {
                    check(static_cast<size_t>(ind) < static_cast<size_t>(blen) &&
                          buf[static_cast<size_t>(ind)] == '\0');
                }
            }
        }
    }
    w.plain.reset();
}

// Descriptor fields that hold numbers or texts (never addresses).
struct Field {
    SQLSMALLINT id;
    int kind;  // 0 SQLSMALLINT, 1 SQLINTEGER, 2 SQLLEN, 3 text
};
const Field kFields[] = {
    {SQL_DESC_ALLOC_TYPE, 0},
    {SQL_DESC_ARRAY_SIZE, 2},
    {SQL_DESC_BIND_TYPE, 1},
    {SQL_DESC_COUNT, 0},
    {SQL_DESC_TYPE, 0},
    {SQL_DESC_CONCISE_TYPE, 0},
    {SQL_DESC_LENGTH, 2},
    {SQL_DESC_OCTET_LENGTH, 2},
    {SQL_DESC_PRECISION, 0},
    {SQL_DESC_SCALE, 0},
    {SQL_DESC_DATETIME_INTERVAL_CODE, 0},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, 1},
    {SQL_DESC_NULLABLE, 0},
    {SQL_DESC_NAME, 3},
    {SQL_DESC_UNNAMED, 0},
    {SQL_DESC_PARAMETER_TYPE, 0},
    {SQL_DESC_NUM_PREC_RADIX, 1},
    {SQL_DESC_TYPE_NAME, 3},
    {SQL_DESC_LABEL, 3},
    {SQL_DESC_BASE_COLUMN_NAME, 3},
    {SQL_DESC_TABLE_NAME, 3},
    {SQL_DESC_DISPLAY_SIZE, 2},
    {SQL_DESC_FIXED_PREC_SCALE, 0},
    {SQL_DESC_UNSIGNED, 0},
    {SQL_DESC_SEARCHABLE, 0},
    {SQL_DESC_LITERAL_PREFIX, 3},
    {SQL_DESC_LOCAL_TYPE_NAME, 3},
    {SQL_DESC_CASE_SENSITIVE, 1},
};

void
descriptors(World& w, Reader& in)
{
    SQLHSTMT st = w.plain.st;
    const uint8_t o = in.byte();
    if ((o & 4) != 0) {
        check(odbc_rc(SQLPrepare(st, sqltext("SELECT A, B FROM F WHERE A = ?"), SQL_NTS)));
    }
    static const SQLINTEGER kDescs[4] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC,
                                         SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC};
    SQLHDESC d = nullptr;
    check(SQLGetStmtAttr(st, kDescs[o & 3], &d, 0, nullptr) == SQL_SUCCESS && d != nullptr);
    for (int op = 0; op < 8 && in.n >= 4; op++) {
        const uint8_t k = in.byte();
        const auto rec = static_cast<SQLSMALLINT>(static_cast<int8_t>(in.byte()));
        const Field& f = kFields[in.byte() % (sizeof kFields / sizeof kFields[0])];
        const uint8_t v = in.byte();
        SQLRETURN rc;
        if ((k & 3) == 0) {
            // A value of the field's own kind; a text from the input.
            if (f.kind == 3) {
                std::string t;
                in.text(&t);
                rc = SQLSetDescField(d, rec, f.id, sqltext(t.c_str()),
                                     (k & 4) != 0 ? SQL_NTS : static_cast<SQLINTEGER>(t.size()));
            } else {
                const auto val = static_cast<SQLLEN>(static_cast<int8_t>(v));
                rc = SQLSetDescField(d, rec, f.id, reinterpret_cast<SQLPOINTER>(val), 0);
            }
        } else if ((k & 3) == 1) {
            const SQLINTEGER cap = f.kind == 3 ? v : 8;
            std::unique_ptr<char[]> buf(new char[cap > 0 ? cap : 1]);
            SQLINTEGER len = -7;
            rc = SQLGetDescField(d, rec, f.id, buf.get(), cap, &len);
            if (rc == SQL_SUCCESS && f.kind == 3 && cap > 0) {
                check(len >= 0 && len < cap && buf[static_cast<size_t>(len)] == '\0');
            }
        } else if ((k & 3) == 2) {
            const SQLSMALLINT cap = v;
            std::unique_ptr<SQLCHAR[]> name(new SQLCHAR[cap > 0 ? cap : 1]);
            SQLSMALLINT nlen = -7, type, sub, prec, scale, nullable;
            SQLLEN length;
            rc = SQLGetDescRec(d, rec, name.get(), cap, &nlen, &type, &sub, &length, &prec, &scale,
                               &nullable);
            if (rc == SQL_SUCCESS && cap > 0) {
                check(nlen >= 0 && nlen < cap && name[static_cast<size_t>(nlen)] == '\0');
            }
        } else {
            SQLHDESC to = nullptr;
            SQLGetStmtAttr(st, kDescs[v & 3], &to, 0, nullptr);
            rc = SQLCopyDesc(d, to);
        }
        check(odbc_rc(rc));
    }
    // The fields written describe the application's buffers (lengths, bind type,
    // array size): a later input's buffers are its own, so it gets a new statement.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    w.plain.st = nullptr;
    check(SQLAllocHandle(SQL_HANDLE_STMT, w.plain.dbc, &w.plain.st) == SQL_SUCCESS);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World w;
    check(w.ok);
    if (size < 1) {
        return 0;
    }
    Reader in{data + 1, size - 1};
    switch (data[0] & 3) {
    case 0:
        results(w, in, false);
        break;
    case 1:
        catalogue(w, in);
        break;
    case 2:
        descriptors(w, in);
        break;
    default:
        results(w, in, true);
        break;
    }
    return 0;
}
