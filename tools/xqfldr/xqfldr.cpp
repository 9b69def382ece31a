// xqfldr: loads data files into a table of a server from a control file.
//
//   xqfldr USERID=user@host:port CONTROL=file [KEY=value ...]
//   xqfldr --demo [rows]
//
// Each KEY is an OPTIONS keyword of the control file; the command line wins over
// the control file. The password is read from PASSWORD_FILE=path (a file only its
// owner may read) or asked for without echo; it is never taken from the command
// line, which other users can see in the process table, and never printed.
// --demo starts the demo server, creates DEMO_LOAD, writes the rows as CSV with a
// control file in a fresh temporary directory, loads them and reads them back.
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "xqfldr.h"
#include "xqvexa.h"
#ifdef XQFLDR_DEMO_SERVER
#include "demo_server.h"
#endif

namespace {

constexpr int32_t kBadParameter = -65010;

enum Kind { kPath, kI64, kU32, kBool, kCharset, kLocal, kMode, kBlob };

struct Key {
    const char* name;
    Kind kind;
    size_t off;
    size_t cap;  // kPath: the field's size
};

#define F(f) offsetof(fldr_args, f), sizeof(fldr_args::f)
const Key kKeys[] = {
    {"DATA", kPath, F(data)},
    {"LOG", kPath, F(log)},
    {"BADFILE", kPath, F(badfile)},
    {"LOB_DIRECTORY", kPath, F(lob_directory)},
    {"NULL_STR", kPath, F(null_str)},
    {"PLOG", kPath, F(plog)},
    {"OCI_DIRECTORY", kPath, F(oci_directory)},
    {"LOB_FILE_NAME", kPath, F(lob_file_name)},
    {"FLOAT_FMT", kPath, F(float_fmt)},
    {"SQLFILE", kPath, F(sqlfile)},
    {"CHARACTER_CODE", kCharset, F(character_code)},
    {"LOCAL_CODE", kLocal, F(local_code)},
    {"MODE", kMode, F(mode)},
    {"BLOB_TYPE", kBlob, F(blob_type)},
    {"SKIP", kI64, F(skip)},
    {"LOAD", kI64, F(load)},
    {"ROWS", kI64, F(rows)},
    {"ERRORS", kU32, F(errors)},
    {"READ_ROWS", kU32, F(read_rows)},
    {"TASK_THREAD_NUMBER", kU32, F(task_thread_number)},
    {"SEND_NODE_NUMBER", kU32, F(send_node_number)},
    {"BUFFER_NODE_SIZE", kU32, F(buffer_node_size)},
    {"LOG_SIZE", kU32, F(log_size)},
    {"BDTA_SIZE", kU32, F(bdta_size)},
    {"INDEX_OPTION", kU32, F(index_option)},
    {"COMMIT_OPTION", kU32, F(commit_option)},
    {"APPEND_OPTION", kU32, F(append_option)},
    {"RECONN", kU32, F(reconn)},
    {"RECONN_TIME", kU32, F(reconn_time)},
    {"LOG_LEVEL", kU32, F(log_level)},
    {"BAD_FILE_MODE", kU32, F(bad_file_mode)},
    {"BLDR_NUM", kU32, F(bldr_num)},
    {"UNREP_CHAR_MODE", kU32, F(unrep_char_mode)},
    {"LOB_AS_VARCHAR_SIZE", kU32, F(lob_as_varchar_size)},
    {"EXPORT_MODE", kU32, F(export_mode)},
    {"COMPATIBLE_MODE", kU32, F(compatible_mode)},
    {"OUT_FILE_ROWS", kU32, F(out_file_rows)},
    {"OUT_FILE_SIZE", kU32, F(out_file_size)},
    {"CONFLICT_FLAG", kU32, F(conflict_flag)},
    {"DIRECT", kBool, F(direct)},
    {"SILENT", kBool, F(silent)},
    {"SET_IDENTITY", kBool, F(set_identity)},
    {"SORTED", kBool, F(sorted)},
    {"NULL_MODE", kBool, F(null_mode)},
    {"COMPRESS_FLAG", kBool, F(compress_flag)},
    {"IGNORE_BATCH_ERRORS", kBool, F(ignore_batch_errors)},
    {"COLNAME_HEADING", kBool, F(colname_heading)},
    {"PARALLEL", kBool, F(parallel)},
    {"MPP_CLIENT", kBool, F(mpp_client)},
    {"SINGLE_FILE", kBool, F(single_file)},
    {"LAN_MODE", kBool, F(lan_mode)},
    {"ENABLE_CLASS_TYPE", kBool, F(enable_class_type)},
    {"CLIENT_LOB", kBool, F(client_lob)},
    {"FLUSH_FLAG", kBool, F(flush_flag)},
    {"SINGLE_HLDR_HP", kBool, F(single_hldr_hp)},
    {"IGNORE_AIMLESS_DATA", kBool, F(ignore_aimless_data)},
    {"LOB_AS_VARCHAR", kBool, F(lob_as_varchar)},
    {"PRIORITY_ENCLOSE", kBool, F(priority_enclose)},
    {"NODATA_COL_FLAG", kBool, F(nodata_col_flag)},
};
#undef F

struct Login {
    std::string user;
    std::string host;
    int32_t port = 0;
    std::string control;
    std::string password_file;
};

// Records a refusal on the instance; false.
bool
refuse(fldr_handle h, const std::string& text)
{
    fldr_jni_add_diag(h, kBadParameter, text.c_str());
    return false;
}

bool
to_i64(const std::string& v, int64_t* out)
{
    if (v.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(v.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < 0) {
        return false;
    }
    *out = n;
    return true;
}

bool
set_key(fldr_handle h, fldr_args* a, const Key& k, const std::string& v)
{
    char* base = reinterpret_cast<char*>(a);
    int64_t n = 0;
    switch (k.kind) {
    case kPath:
        if (v.empty() || v.size() >= k.cap) {
            return refuse(h, std::string("[") + k.name + "] invalid length");
        }
        memcpy(base + k.off, v.c_str(), v.size() + 1);
        return true;
    case kI64:
        if (!to_i64(v, &n)) {
            return refuse(h, std::string("[") + k.name + "] ERROR");
        }
        memcpy(base + k.off, &n, sizeof(int64_t));
        return true;
    case kU32:
        if (!to_i64(v, &n) || n > INT32_MAX) {
            return refuse(h, std::string("[") + k.name + "] ERROR");
        }
        {
            const int32_t i = static_cast<int32_t>(n);
            memcpy(base + k.off, &i, sizeof(int32_t));
        }
        return true;
    case kBool: {
        int32_t b;
        if (v == "TRUE" || v == "true" || v == "1") {
            b = 1;
        } else if (v == "FALSE" || v == "false" || v == "0") {
            b = 0;
        } else {
            return refuse(h, std::string("[") + k.name + "] ERROR");
        }
        memcpy(base + k.off, &b, sizeof(int32_t));
        return true;
    }
    case kCharset:
    case kLocal:
    case kMode: {
        const int32_t code = k.kind == kCharset ? fpar_get_charactor_code(v.c_str())
                             : k.kind == kLocal ? fpar_get_local_code(v.c_str())
                                                : fpar_get_mode_code(v.c_str());
        if (code == 0) {
            return refuse(h, std::string("[") + k.name + "] unknown name: " + v);
        }
        memcpy(base + k.off, &code, sizeof(int32_t));
        return true;
    }
    case kBlob: {
        const uint16_t t = fpar_get_blob_type(v.c_str());
        if (t == 65535) {
            return refuse(h, std::string("[") + k.name + "] unknown name: " + v);
        }
        const int16_t b = static_cast<int16_t>(t);
        memcpy(base + k.off, &b, sizeof(int16_t));
        return true;
    }
    }
    return false;
}

// user@host:port; the host may be a name or an address.
bool
parse_userid(fldr_handle h, const std::string& v, Login* l)
{
    const size_t at = v.rfind('@');
    const size_t colon = v.rfind(':');
    if (at == std::string::npos || at == 0 || colon == std::string::npos || colon < at + 2) {
        return refuse(h, "[USERID] expected user@host:port");
    }
    int64_t port = 0;
    if (!to_i64(v.substr(colon + 1), &port) || port == 0 || port > 65535) {
        return refuse(h, "[USERID] invalid port");
    }
    l->user = v.substr(0, at);
    l->host = v.substr(at + 1, colon - at - 1);
    l->port = static_cast<int32_t>(port);
    return true;
}

bool
parse_args(fldr_handle h, int argc, char** argv, fldr_args* a, Login* l)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) {
            return refuse(h, "expected KEY=value: " + arg);
        }
        std::string key = arg.substr(0, eq);
        for (char& c : key) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        const std::string v = arg.substr(eq + 1);
        if (key == "USERID") {
            if (!parse_userid(h, v, l)) {
                return false;
            }
            continue;
        }
        if (key == "PASSWORD" || key == "PWD") {
            return refuse(h, "the password is not taken from the command line: use PASSWORD_FILE");
        }
        if (key == "PASSWORD_FILE") {
            l->password_file = v;
            continue;
        }
        if (key == "CONTROL") {
            if (v.empty() || v.size() >= sizeof(a->control)) {
                return refuse(h, "[CONTROL] invalid control file name length");
            }
            l->control = v;
            memcpy(a->control, v.c_str(), v.size() + 1);
            continue;
        }
        const Key* k = nullptr;
        for (const Key& row : kKeys) {
            if (key == row.name) {
                k = &row;
                break;
            }
        }
        if (k == nullptr) {
            return refuse(h, "unknown option: " + key);
        }
        if (!set_key(h, a, *k, v)) {
            return false;
        }
    }
    if (l->user.empty()) {
        return refuse(h, "USERID=user@host:port missing");
    }
    if (l->control.empty()) {
        return refuse(h, "CONTROL=file missing");
    }
    return true;
}

// The first line of a file that only its owner may read or write.
bool
read_password_file(fldr_handle h, const std::string& path, std::string* pwd)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return refuse(h, "[PASSWORD_FILE] cannot open " + path + ": " + strerror(errno));
    }
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        close(fd);
        return refuse(h, "[PASSWORD_FILE] " + path +
                             " must be a regular file of this user that only its owner may read");
    }
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0) {
        return refuse(h, "[PASSWORD_FILE] " + path + " is empty");
    }
    size_t len = static_cast<size_t>(n);
    buf[len] = '\0';
    len = strcspn(buf, "\r\n");
    pwd->assign(buf, len);
    memset(buf, 0, sizeof(buf));
    return true;
}

bool
prompt_password(fldr_handle h, std::string* pwd)
{
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return refuse(h, "no terminal for the password prompt: use PASSWORD_FILE");
    }
    termios old = {};
    const bool tty = tcgetattr(fd, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    const char ask[] = "Password: ";
    (void)!write(fd, ask, sizeof(ask) - 1);
    std::string got;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n' && c != '\r' && got.size() < 255) {
        got.push_back(c);
    }
    if (tty) {
        tcsetattr(fd, TCSAFLUSH, &old);
    }
    (void)!write(fd, "\n", 1);
    close(fd);
    *pwd = got;
    return true;
}

int
fail(fldr_handle h)
{
    int32_t code = 0;
    char text[1025] = {};
    if (fldr_get_diag(h, 1, &code, text, sizeof(text), nullptr) == 0) {
        fprintf(stderr, "xqfldr: [%d] %s\n", code, text);
    } else {
        fprintf(stderr, "xqfldr: the load failed\n");
    }
    const int32_t arg = fldr_get_arg_err_code(h);
    if (arg > 0) {
        fprintf(stderr, "xqfldr: argument error: attribute %d\n", arg);
    }
    fldr_free(h);
    return 1;
}

// Logs in and runs the control file with the record attached as the winning one.
int
run_load(fldr_handle h, fldr_args* args, const Login& l, std::string* pwd)
{
    fldr_set_attr(h, FLDR_ATTR_SERVER, const_cast<char*>(l.host.c_str()),
                  static_cast<int32_t>(l.host.size()));
    fldr_set_attr(h, FLDR_ATTR_USER, const_cast<char*>(l.user.c_str()),
                  static_cast<int32_t>(l.user.size()));
    fldr_set_attr(h, FLDR_ATTR_PASSWORD, pwd->data(), static_cast<int32_t>(pwd->size()));
    pwd->assign(pwd->size(), '\0');
    fldr_set_attr(h, FLDR_ATTR_PORT, reinterpret_cast<void*>(static_cast<intptr_t>(l.port)), 0);
    // The run starts from the defaults, the control file's OPTIONS cover them and
    // the command line's record covers both.
    static fldr_args base;
    fldr_init_ctrl_args(&base);
    fldr_init_args(&base);
    fldr_cp_args_from_inst(h, &base);
    memcpy(base.control, args->control, sizeof(base.control));
    fldr_set_ini_args(h, &base);
    fldr_set_gbl_args(h, args);
    const int32_t rc = fldr_exec_ctl(h, l.control.c_str());
    if (rc != 0) {
        return fail(h);
    }
    fldr_free(h);
    return 0;
}

int
command_line(int argc, char** argv)
{
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        fprintf(stderr, "xqfldr: no memory\n");
        return 1;
    }
    static fldr_args args;
    fldr_init_ctrl_args(&args);
    Login l;
    if (!parse_args(h, argc, argv, &args, &l)) {
        return fail(h);
    }
    std::string pwd;
    const bool have = l.password_file.empty() ? prompt_password(h, &pwd)
                                              : read_password_file(h, l.password_file, &pwd);
    if (!have) {
        return fail(h);
    }
    return run_load(h, &args, l, &pwd);
}

#ifdef XQFLDR_DEMO_SERVER

bool
ok(int32_t rc, int16_t kind, vhandle handle, const char* what)
{
    std::string why;
    if (xqdemo::call_ok(rc, kind, handle, what, &why)) {
        return true;
    }
    fprintf(stderr, "xqfldr --demo: %s\n", why.c_str());
    return false;
}

bool
write_csv(const std::string& path, int64_t rows)
{
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    for (int64_t i = 1; i <= rows; i++) {
        const long long s = i % 86400;
        // Every seventh name is enclosed and holds the field separator.
        if (i % 7 == 0) {
            fprintf(f, "%lld,%lld,\"row, %lld\",%lld.%04lld,2024-01-%02lld %02lld:%02lld:%02lld\n",
                    static_cast<long long>(i), static_cast<long long>(i) * 1000003LL,
                    static_cast<long long>(i), static_cast<long long>(i / 100),
                    static_cast<long long>(i % 10000), 1 + static_cast<long long>(i % 28), s / 3600,
                    s / 60 % 60, s % 60);
        } else {
            fprintf(f, "%lld,%lld,row %lld,%lld.%04lld,2024-01-%02lld %02lld:%02lld:%02lld\n",
                    static_cast<long long>(i), static_cast<long long>(i) * 1000003LL,
                    static_cast<long long>(i), static_cast<long long>(i / 100),
                    static_cast<long long>(i % 10000), 1 + static_cast<long long>(i % 28), s / 3600,
                    s / 60 % 60, s % 60);
        }
    }
    return fclose(f) == 0;
}

// Creates DEMO_LOAD, or prints its count and first rows (after the load).
bool
session(uint16_t port, const std::string& pwd, bool create)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
    bool good = ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "allocating the environment");
    good = good && ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "allocating a connection");
    const std::string addr = "127.0.0.1:" + std::to_string(port);
    const bool logged_in = good && ok(vexa_login(con, addr.c_str(), "SYSDBA", pwd.c_str()),
                                      VSQL_HANDLE_DBC, con, "login");
    good = logged_in && ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "a statement");
    if (good && create) {
        good = ok(vexa_exec_direct(stmt, "CREATE TABLE DEMO_LOAD(C1 INT, C2 BIGINT, C3 "
                                         "VARCHAR(32), C4 DEC(18,4), C5 TIMESTAMP)"),
                  VSQL_HANDLE_STMT, stmt, "CREATE TABLE") &&
               ok(vexa_commit(con), VSQL_HANDLE_DBC, con, "COMMIT");
    } else if (good) {
        long long count = -1;
        slength ind = 0;
        uint64_t fetched = 0;
        good = ok(vexa_exec_direct(stmt, "SELECT COUNT(*) FROM DEMO_LOAD"), VSQL_HANDLE_STMT, stmt,
                  "SELECT COUNT(*)") &&
               ok(vexa_fetch(stmt, &fetched), VSQL_HANDLE_STMT, stmt, "fetch") &&
               ok(vexa_get_data(stmt, 1, VSQL_C_SBIGINT, &count, sizeof(count), &ind),
                  VSQL_HANDLE_STMT, stmt, "get data");
        vexa_close_cursor(stmt);
        if (good) {
            printf("COUNT(*) = %lld\n", count);
        }
        good = good && ok(vexa_exec_direct(stmt, "SELECT C1, C2, C3, C4, C5 FROM DEMO_LOAD "
                                                 "ORDER BY C1 LIMIT 5"),
                          VSQL_HANDLE_STMT, stmt, "SELECT");
        for (int r = 0; good && r < 5; r++) {
            uint64_t got = 0;
            const int32_t rc = vexa_fetch(stmt, &got);
            if (rc == VSQL_NO_DATA) {
                break;
            }
            good = ok(rc, VSQL_HANDLE_STMT, stmt, "fetch");
            std::string line;
            for (uint16_t c = 1; good && c <= 5; c++) {
                char v[64] = {};
                good = ok(vexa_get_data(stmt, c, VSQL_C_CHAR, v, sizeof(v), &ind), VSQL_HANDLE_STMT,
                          stmt, "get data");
                line += (c > 1 ? " | " : "") + std::string(ind == VSQL_NULL_DATA ? "NULL" : v);
            }
            if (good) {
                printf("  %s\n", line.c_str());
            }
        }
        vexa_close_cursor(stmt);
    }
    if (stmt != nullptr) {
        vexa_free_stmt(stmt);
    }
    xqdemo::end_session(env, con, logged_in);
    return good;
}

int
demo(int64_t rows)
{
    char tmpl[] = "/tmp/xqfldr_demo_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        fprintf(stderr, "xqfldr --demo: no temporary directory: %s\n", strerror(errno));
        return 1;
    }
    const std::string dir = tmpl;
    struct Cleanup {
        std::string dir;
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{dir};
    std::string pwd = xqdemo::one_time_password();
    if (pwd.empty()) {
        fprintf(stderr, "xqfldr --demo: no random bytes for the demo password\n");
        return 1;
    }
    const std::string pwd_file = dir + "/password";
    {
        const int fd = open(pwd_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, pwd.data(), pwd.size()) != static_cast<ssize_t>(pwd.size())) {
            fprintf(stderr, "xqfldr --demo: cannot write the password file\n");
            if (fd >= 0) {
                close(fd);
            }
            return 1;
        }
        close(fd);
    }
    xqdemo::DemoServer server;
    if (!server.start(XQFLDR_DEMO_SERVER, dir + "/demo.db", pwd, "3600000",
                      "/tmp/xqfldr_srv_XXXXXX")) {
        fprintf(stderr, "xqfldr --demo: demo server: %s\n", server.why().c_str());
        return 1;
    }
    printf("demo server (SQLite) on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    if (!session(server.port(), pwd, true)) {
        return 1;
    }
    const std::string data = dir + "/demo_load.csv";
    const std::string ctl = dir + "/demo_load.ctl";
    if (!write_csv(data, rows)) {
        fprintf(stderr, "xqfldr --demo: cannot write %s\n", data.c_str());
        return 1;
    }
    // The control file asks for a direct load; the command line below wins.
    std::ofstream(ctl) << "OPTIONS(DIRECT=TRUE READ_ROWS=100000)\nLOAD DATA\nINFILE '" << data
                       << "'\nINTO TABLE DEMO_LOAD\nFIELDS ',' OPTIONALLY ENCLOSE BY '\"'\n"
                          "(C1, C2, C3, C4, C5)\n";
    printf("%lld rows written to %s\n", static_cast<long long>(rows), data.c_str());
    fflush(stdout);
    const std::string userid = "USERID=SYSDBA@127.0.0.1:" + std::to_string(server.port());
    const std::string control = "CONTROL=" + ctl;
    const std::string password = "PASSWORD_FILE=" + pwd_file;
    const std::string log = "LOG=" + dir + "/demo_load.log";
    const std::string bad = "BADFILE=" + dir + "/demo_load.bad";
    // The send threads of the direct load are not in yet: the demo loads by
    // batched inserts.
    const char* env_rows = getenv("XQFLDR_DEMO_READ_ROWS");
    const std::string read_rows = std::string("READ_ROWS=") + (env_rows ? env_rows : "100000");
    std::string direct = "DIRECT=FALSE";
    std::string prog = "xqfldr";
    char* args[] = {prog.data(),
                    const_cast<char*>(userid.c_str()),
                    const_cast<char*>(control.c_str()),
                    const_cast<char*>(password.c_str()),
                    const_cast<char*>(log.c_str()),
                    const_cast<char*>(bad.c_str()),
                    const_cast<char*>(read_rows.c_str()),
                    direct.data()};
    if (command_line(static_cast<int>(sizeof(args) / sizeof(args[0])), args) != 0) {
        return 1;
    }
    const bool read_back = session(server.port(), pwd, false);
    server.stop();
    return read_back ? 0 : 1;
}

#endif

}  // namespace

int
main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "--demo") == 0) {
#ifdef XQFLDR_DEMO_SERVER
        int64_t rows = 1000000;
        if (argc >= 3 && (!to_i64(argv[2], &rows) || rows <= 0)) {
            fprintf(stderr, "usage: xqfldr --demo [rows]\n");
            return 1;
        }
        return demo(rows);
#else
        fprintf(stderr, "xqfldr: built without the demo server\n");
        return 1;
#endif
    }
    if (argc < 2) {
        fprintf(stderr, "usage: xqfldr USERID=user@host:port CONTROL=file [KEY=value ...]\n"
                        "       xqfldr --demo [rows]\n");
        return 1;
    }
    return command_line(argc, argv);
}
