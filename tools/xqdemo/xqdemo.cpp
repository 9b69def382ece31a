// The main job: loads the call interface and reports what it is, then walks the
// first road from an application to a server through the public functions: it
// starts the demo server (the xqpeer program in its SQLite mode, on an ephemeral
// loopback port, alive only while this program runs), logs in, creates a table,
// inserts rows with an array of bound parameters, runs a query with a WHERE
// parameter, fetches it in row sets into columns of several C types, prints a short
// table and the row count, and reads one value with get-data. Exit 0 on success;
// on a failure the diagnostic record's code and text, exit 1.
#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "xq/cpr.h"
#include "xqvexa.h"

#ifdef XQDEMO_SERVER
#include "demo_server.h"

#endif

namespace {

#ifdef XQDEMO_SERVER

constexpr int kRows = 300;

// The client code page of the run (--local-code utf8 or gb18030) and the bytes of
// 'é' in it, which the demo's names carry.
struct CodePage {
    const char* name;
    intptr_t id;  // VSQL_ATTR_LOCAL_CODE value
    const char* e_acute;
    const char* iconv_name;
};
const CodePage kCodePages[] = {{"utf8", 1, "\xC3\xA9", "UTF-8"},
                               {"gb18030", 10, "\xA8\xA6", "GB18030"}};
const CodePage* g_code = &kCodePages[0];

// Terminal columns of a text in the run's code page: converted to UTF-8, then each
// character's width from the C library (0 for a combining mark, 2 for a wide
// one). A text that does not convert counts one column a byte.
size_t
display_width(const char* text)
{
    std::string utf8;
    if (std::strcmp(g_code->iconv_name, "UTF-8") == 0) {
        utf8 = text;
    } else {
        iconv_t cd = iconv_open("UTF-8", g_code->iconv_name);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return std::strlen(text);
        }
        std::string in = text;
        std::vector<char> out(in.size() * 4 + 4);
        char* ip = in.data();
        size_t il = in.size();
        char* op = out.data();
        size_t ol = out.size();
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        iconv_close(cd);
        if (r == static_cast<size_t>(-1)) {
            return std::strlen(text);
        }
        utf8.assign(out.data(), static_cast<size_t>(op - out.data()));
    }
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) {
        return std::strlen(text);
    }
    locale_t old = uselocale(loc);
    size_t width = 0;
    std::mbstate_t st{};
    const char* p = utf8.data();
    size_t left = utf8.size();
    while (left > 0) {
        wchar_t wc = 0;
        size_t n = std::mbrtowc(&wc, p, left, &st);
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            width = std::strlen(text);
            break;
        }
        int w = wcwidth(wc);
        width += w > 0 ? static_cast<size_t>(w) : 0;
        p += n;
        left -= n;
    }
    uselocale(old);
    freelocale(loc);
    return width;
}

// text left-aligned in a field of cols terminal columns.
std::string
padded(const char* text, size_t cols)
{
    size_t w = display_width(text);
    return std::string(text) + std::string(w < cols ? cols - w : 0, ' ');
}

std::string
hex_of(const char* p)
{
    std::string s;
    char b[3];
    for (; *p != '\0'; p++) {
        std::snprintf(b, sizeof(b), "%02X", static_cast<unsigned char>(*p));
        s += b;
    }
    return s;
}

// Prints the first diagnostic record of a failed call and answers false.
bool
check(int32_t rc, int16_t kind, vhandle h, const char* what)
{
    std::string why;
    if (xqdemo::call_ok(rc, kind, h, what, &why)) {
        return true;
    }
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

// Fetches the executed query in row sets into bound columns of several C types and
// prints them as a short table with the row count.
bool
fetch_table(vhstmt stmt)
{
    constexpr int kSet = 20;
    int32_t id[kSet];
    char name[kSet][48];
    double amount[kSet];
    vexa_date_struct day[kSet];
    vexa_timestamp_struct stamp[kSet];
    slength id_ind[kSet], name_ind[kSet], amount_ind[kSet], day_ind[kSet], stamp_ind[kSet];
    bool ok = check(vexa_set_stmt_attr(stmt, VSQL_ATTR_ROW_ARRAY_SIZE,
                                       reinterpret_cast<void*>(static_cast<intptr_t>(kSet)), 0),
                    VSQL_HANDLE_STMT, stmt, "setting the row-set size");
    ok = ok && check(vexa_bind_col(stmt, 1, VSQL_C_SLONG, id, 4, id_ind), VSQL_HANDLE_STMT, stmt,
                     "binding column ID");
    ok = ok && check(vexa_bind_col(stmt, 2, VSQL_C_NCHAR, name, 48, name_ind), VSQL_HANDLE_STMT,
                     stmt, "binding column NAME");
    ok = ok && check(vexa_bind_col(stmt, 3, VSQL_C_DOUBLE, amount, 8, amount_ind), VSQL_HANDLE_STMT,
                     stmt, "binding column AMOUNT");
    ok = ok && check(vexa_bind_col(stmt, 4, VSQL_C_DATE, day, sizeof(vexa_date_struct), day_ind),
                     VSQL_HANDLE_STMT, stmt, "binding column DAY");
    ok = ok && check(vexa_bind_col(stmt, 5, VSQL_C_TIMESTAMP, stamp, sizeof(vexa_timestamp_struct),
                                   stamp_ind),
                     VSQL_HANDLE_STMT, stmt, "binding column STAMP");
    if (!ok) {
        return false;
    }
    std::printf("%-5s %-20s %12s %-10s %-26s\n", "ID", "NAME", "AMOUNT", "DAY", "STAMP");
    uint64_t total = 0;
    for (;;) {
        uint64_t rows = 0;
        int32_t rc = vexa_fetch(stmt, &rows);
        if (rc == VSQL_NO_DATA) {
            break;
        }
        if (!check(rc, VSQL_HANDLE_STMT, stmt, "fetch")) {
            return false;
        }
        for (uint64_t r = 0; r < rows; r++) {
            if (total + r >= 10) {
                continue;  // a short table: the first rows only
            }
            char nm[48];
            std::snprintf(nm, sizeof(nm), "%s", name_ind[r] == VSQL_NULL_DATA ? "NULL" : name[r]);
            // The name column is aligned by display width: "résumé" takes six
            // columns in eight bytes.
            std::printf("%-5d %s %12.2f %04d-%02u-%02u %04d-%02u-%02u %02u:%02u:%02u.%06u\n", id[r],
                        padded(nm, 20).c_str(), amount[r], day[r].year, day[r].month, day[r].day,
                        stamp[r].year, stamp[r].month, stamp[r].day, stamp[r].hour, stamp[r].minute,
                        stamp[r].second, stamp[r].fraction / 1000u);
        }
        total += rows;
    }
    int64_t count = 0;
    vexa_row_count(stmt, &count);
    std::printf("%llu rows fetched (row count %lld)\n", static_cast<unsigned long long>(total),
                static_cast<long long>(count));
    vexa_close_cursor(stmt);
    vexa_unbind_columns(stmt);
    return true;
}

// Create, fill and query the table on a logged-in connection.
bool
statements(vhcon con)
{
    vhstmt stmt = nullptr;
    if (!check(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "allocating a statement")) {
        return false;
    }
    bool ok =
        check(vexa_exec_direct(stmt, "CREATE TABLE DEMO(ID INT PRIMARY KEY, NAME VARCHAR(40), "
                                     "AMOUNT DEC(12,2), DAY DATE, STAMP TIMESTAMP)"),
              VSQL_HANDLE_STMT, stmt, "CREATE TABLE");

    std::vector<int32_t> ids(kRows);
    std::vector<char> names(kRows * 48);
    std::vector<char> amounts(kRows * 16);
    std::vector<vexa_date_struct> days(kRows);
    std::vector<vexa_timestamp_struct> stamps(kRows);
    std::vector<slength> id_ind(kRows, 4), name_ind(kRows, VSQL_NTS), amount_ind(kRows, VSQL_NTS),
        day_ind(kRows, sizeof(vexa_date_struct)), stamp_ind(kRows, sizeof(vexa_timestamp_struct));
    for (int i = 0; i < kRows; i++) {
        ids[i] = i + 1;
        if (i % 3 == 0) {
            std::snprintf(&names[i * 48], 48, "r%ssum%s %d", g_code->e_acute, g_code->e_acute,
                          i + 1);
        } else {
            std::snprintf(&names[i * 48], 48, "row %d", i + 1);
        }
        if (i % 50 == 49) {
            name_ind[i] = VSQL_NULL_DATA;
        }
        std::snprintf(&amounts[i * 16], 16, "%d.%02d", (i + 1) * 7, i % 100);
        days[i] = {2024, static_cast<uint16_t>(1 + i % 12), static_cast<uint16_t>(1 + i % 28)};
        stamps[i] = {2024,
                     6,
                     1,
                     static_cast<uint16_t>(i % 24),
                     static_cast<uint16_t>(i % 60),
                     0,
                     static_cast<uint32_t>(i) * 1000000u};
    }
    ok = ok && check(vexa_prepare(stmt, "INSERT INTO DEMO VALUES(?, ?, ?, ?, ?)"), VSQL_HANDLE_STMT,
                     stmt, "PREPARE INSERT");
    ok = ok && check(vexa_set_stmt_attr(stmt, VSQL_ATTR_PARAMSET_SIZE,
                                        reinterpret_cast<void*>(static_cast<intptr_t>(kRows)), 0),
                     VSQL_HANDLE_STMT, stmt, "setting the parameter array size");
    ok = ok && check(vexa_bind_param(stmt, 1, 1, VSQL_C_SLONG, VSQL_INT, 10, 0, ids.data(), 4,
                                     id_ind.data()),
                     VSQL_HANDLE_STMT, stmt, "binding ID");
    ok = ok && check(vexa_bind_param(stmt, 2, 1, VSQL_C_NCHAR, VSQL_VARCHAR, 40, 0, names.data(),
                                     48, name_ind.data()),
                     VSQL_HANDLE_STMT, stmt, "binding NAME");
    ok = ok && check(vexa_bind_param(stmt, 3, 1, VSQL_C_NCHAR, VSQL_DEC, 12, 2, amounts.data(), 16,
                                     amount_ind.data()),
                     VSQL_HANDLE_STMT, stmt, "binding AMOUNT");
    ok = ok && check(vexa_bind_param(stmt, 4, 1, VSQL_C_DATE, VSQL_DATE, 10, 0, days.data(),
                                     sizeof(vexa_date_struct), day_ind.data()),
                     VSQL_HANDLE_STMT, stmt, "binding DAY");
    ok =
        ok && check(vexa_bind_param(stmt, 5, 1, VSQL_C_TIMESTAMP, VSQL_TIMESTAMP, 26, 6,
                                    stamps.data(), sizeof(vexa_timestamp_struct), stamp_ind.data()),
                    VSQL_HANDLE_STMT, stmt, "binding STAMP");
    ok = ok && check(vexa_exec(stmt), VSQL_HANDLE_STMT, stmt, "INSERT");
    if (ok) {
        std::printf("inserted %d rows with one array of bound parameters\n", kRows);
    }

    int32_t from = 240;
    slength from_ind = 4;
    intptr_t one = 1;
    ok =
        ok && check(vexa_prepare(stmt, "SELECT ID, NAME, AMOUNT, DAY, STAMP FROM DEMO WHERE ID > ? "
                                       "ORDER BY ID"),
                    VSQL_HANDLE_STMT, stmt, "PREPARE SELECT");
    ok = ok &&
         check(vexa_set_stmt_attr(stmt, VSQL_ATTR_PARAMSET_SIZE, reinterpret_cast<void*>(one), 0),
               VSQL_HANDLE_STMT, stmt, "setting the parameter array size");
    ok =
        ok && check(vexa_bind_param(stmt, 1, 1, VSQL_C_SLONG, VSQL_INT, 10, 0, &from, 4, &from_ind),
                    VSQL_HANDLE_STMT, stmt, "binding the WHERE parameter");
    ok = ok && check(vexa_exec(stmt), VSQL_HANDLE_STMT, stmt, "SELECT");
    ok = ok && fetch_table(stmt);

    // One value read with get-data, on a cursor of single-row sets.
    int32_t which = 4;
    ok = ok &&
         check(vexa_set_stmt_attr(stmt, VSQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<void*>(one), 0),
               VSQL_HANDLE_STMT, stmt, "setting the row-set size");
    ok = ok && check(vexa_prepare(stmt, "SELECT NAME FROM DEMO WHERE ID = ?"), VSQL_HANDLE_STMT,
                     stmt, "PREPARE get-data query");
    ok = ok &&
         check(vexa_bind_param(stmt, 1, 1, VSQL_C_SLONG, VSQL_INT, 10, 0, &which, 4, &from_ind),
               VSQL_HANDLE_STMT, stmt, "binding the get-data parameter");
    ok = ok && check(vexa_exec(stmt), VSQL_HANDLE_STMT, stmt, "get-data query");
    uint64_t got = 0;
    ok = ok && check(vexa_fetch(stmt, &got), VSQL_HANDLE_STMT, stmt, "get-data fetch");
    char name[64] = "";
    slength name_len = 0;
    ok = ok && check(vexa_get_data(stmt, 1, VSQL_C_NCHAR, name, sizeof(name), &name_len),
                     VSQL_HANDLE_STMT, stmt, "get-data");
    if (ok) {
        std::printf("get-data: NAME of ID %d is '%s' (%s: %s)\n", which, name, g_code->name,
                    hex_of(name).c_str());
    }
    vexa_close_cursor(stmt);
    vexa_free_stmt(stmt);
    return ok;
}

int
road()
{
    // The password is made for this run only, shared by the demo server and this
    // client.
    std::string pwd = xqdemo::one_time_password();
    if (pwd.empty()) {
        std::fprintf(stderr, "no random bytes for the demo password\n");
        return 1;
    }
    xqdemo::DemoServer server;
    if (!server.start(XQDEMO_SERVER, ":memory:", pwd, "600000", "/tmp/xqdemo_XXXXXX")) {
        std::fprintf(stderr, "demo server: %s\n", server.why().c_str());
        return 1;
    }
    std::printf("demo server (SQLite, in memory) on 127.0.0.1:%u\n",
                static_cast<unsigned>(server.port()));

    vhenv env = nullptr;
    vhcon con = nullptr;
    bool ok = check(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "allocating the environment");
    ok = ok && check(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "allocating a connection");
    ok = ok &&
         check(vexa_set_con_attr(con, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(g_code->id), 0),
               VSQL_HANDLE_DBC, con, "setting the client code page");
    std::string addr = "127.0.0.1:" + std::to_string(server.port());
    bool logged_in = ok && check(vexa_login(con, addr.c_str(), "SYSDBA", pwd.c_str()),
                                 VSQL_HANDLE_DBC, con, "login");
    ok = logged_in && statements(con);
    xqdemo::end_session(env, con, logged_in);
    server.stop();
    return ok ? 0 : 1;
}

#endif

}  // namespace

int
main(int argc, char** argv)
{
#ifdef XQDEMO_SERVER
    for (int i = 1; i < argc; i++) {
        bool known = false;
        if (std::strcmp(argv[i], "--local-code") == 0 && i + 1 < argc) {
            i++;
            for (const CodePage& c : kCodePages) {
                if (std::strcmp(argv[i], c.name) == 0) {
                    g_code = &c;
                    known = true;
                }
            }
        }
        if (!known) {
            std::fprintf(stderr, "usage: xqdemo [--local-code utf8|gb18030]\n");
            return 2;
        }
    }
#else
    (void)argc;
    (void)argv;
#endif
    std::printf("libxqvexa %s\n", vexa_lib_version());
    std::printf("zlib %s, snappy %s\n", cpr_zlib_loaded() ? "loaded" : "not loaded",
                cpr_snap_loaded() ? "loaded" : "not loaded");
#ifdef XQDEMO_SERVER
    return road();
#else
    return 0;
#endif
}
