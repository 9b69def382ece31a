// xqfldr: the loader from the command line.
//   xqfldr USERID=user@host[:port] CONTROL=file [PASSWORD_FILE=path] [KEY=value ...]
//   xqfldr --demo [rows]
// Each KEY is a loader option; the values given here win over the control file's
// OPTIONS. The password is read from PASSWORD_FILE (a file only its owner may
// read) or asked for without echo; it is never taken from the command line, which
// other users can see. Exit 0 on success, else 1 with the first diagnostic.
// --demo starts the demo server, makes DEMO_LOAD, writes rows (default 1,000,000)
// as a CSV file and a control file into a fresh temporary directory, loads them and
// reads the count and the first rows back; the load's log and bad file stay in that
// directory, whose name it prints.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "xqfldr.h"
#include "xq/err.h"
#include "xq/os_safe.h"
#include "xqvexa.h"
#ifdef XQFLDR_DEMO_SERVER
#include "demo_server.h"
#endif

namespace {

const char kUsage[] =
    "usage: xqfldr USERID=user@host[:port] CONTROL=file [PASSWORD_FILE=path] [KEY=value ...]\n"
    "       xqfldr --demo [rows]\n"
    "KEY: DATA LOG BADFILE ERRORS SKIP LOAD ROWS DIRECT READ_ROWS TASK_THREAD_NUMBER\n"
    "     BDTA_SIZE SEND_NODE_NUMBER BUFFER_NODE_SIZE COMMIT_OPTION SILENT\n";

struct Options {
    std::string user;
    std::string host = "127.0.0.1";
    int32_t port = 0;
    std::string control;
    std::string password_file;
    fldr_args args;
    fldr_args_file data;
    bool given = false;  // a KEY=value option was given
    // The same options as instance attributes, in the form each attribute takes.
    struct Attr {
        std::string key;
        int32_t id;
        int64_t n;
        std::string text;
    };
    std::vector<Attr> attrs;
};

// How fldr_set_attr takes an attribute's value: the number itself, the address
// of a 64-bit integer, or the address and length of a text.
enum class Form { kValue, kRef64, kText };

const struct {
    const char* key;
    int32_t id;
    Form form;
} kAttrIds[] = {
    {"DATA", FLDR_ATTR_DATA, Form::kText},
    {"LOG", FLDR_ATTR_LOG, Form::kText},
    {"BADFILE", FLDR_ATTR_BADFILE, Form::kText},
    {"ERRORS", FLDR_ATTR_ERRORS, Form::kValue},
    {"SKIP", FLDR_ATTR_SKIP, Form::kRef64},
    {"LOAD", FLDR_ATTR_LOAD, Form::kRef64},
    {"ROWS", FLDR_ATTR_ROWS, Form::kRef64},
    {"DIRECT", FLDR_ATTR_DIRECT, Form::kValue},
    {"SILENT", FLDR_ATTR_SILENT, Form::kValue},
    {"READ_ROWS", FLDR_ATTR_READ_ROWS, Form::kValue},
    {"TASK_THREAD_NUMBER", FLDR_ATTR_TASK_THREAD_NUMBER, Form::kValue},
    {"BDTA_SIZE", FLDR_ATTR_BDTA_SIZE, Form::kValue},
    {"SEND_NODE_NUMBER", FLDR_ATTR_SEND_NODE_NUMBER, Form::kValue},
    {"BUFFER_NODE_SIZE", FLDR_ATTR_BUFFER_NODE_SIZE, Form::kValue},
    {"COMMIT_OPTION", FLDR_ATTR_COMMIT_OPTION, Form::kValue},
};

Form
form_of(int32_t id)
{
    for (const auto& at : kAttrIds) {
        if (at.id == id) {
            return at.form;
        }
    }
    return Form::kValue;
}

// A name or value from the command line as xqfldr shows it: its control
// characters escaped, as the loader shows the names of a control file and
// escapes its diagnostics, so it cannot move the terminal or forge a line.
std::string
shown(const std::string& name)
{
    char out[4 * OS_REFUSAL_TEXT_SIZE];
    os_refusal_format(out, sizeof(out), "%s", name.c_str());
    return out;
}

bool
fail(const std::string& why)
{
    fprintf(stderr, "xqfldr: %s\n", why.c_str());
    return false;
}

bool
number(const std::string& v, int64_t lo, int64_t hi, int64_t* out)
{
    if (v.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long n = strtoll(v.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < lo || n > hi) {
        return false;
    }
    *out = n;
    return true;
}

bool
boolean(const std::string& v, int64_t* out)
{
    if (strcasecmp(v.c_str(), "TRUE") == 0 || v == "1") {
        *out = 1;
        return true;
    }
    if (strcasecmp(v.c_str(), "FALSE") == 0 || v == "0") {
        *out = 0;
        return true;
    }
    return false;
}

bool
copy_text(char* dst, size_t cap, const std::string& v)
{
    if (v.empty() || v.size() >= cap) {
        return false;
    }
    memcpy(dst, v.c_str(), v.size() + 1);
    return true;
}

// One KEY=value into the options: false with the refusal printed.
bool
apply(Options* o, const std::string& key, const std::string& v)
{
    fldr_args* a = &o->args;
    int64_t n = 0;
    bool good = true;
    if (key == "USERID") {
        const size_t at = v.find('@');
        o->user = v.substr(0, at);
        if (at != std::string::npos) {
            std::string host = v.substr(at + 1);
            const size_t colon = host.rfind(':');
            if (colon != std::string::npos) {
                good = number(host.substr(colon + 1), 1, 65535, &n);
                o->port = static_cast<int32_t>(n);
                host = host.substr(0, colon);
            }
            o->host = host;
        }
        good = good && !o->user.empty() && !o->host.empty();
        if (v.find('/') != std::string::npos) {
            return fail("USERID takes no password: use PASSWORD_FILE or the prompt");
        }
    } else if (key == "CONTROL") {
        o->control = v;
        good = !v.empty();
    } else if (key == "PASSWORD_FILE") {
        o->password_file = v;
        good = !v.empty();
    } else if (key == "DATA") {
        good = copy_text(o->data.name, sizeof(o->data.name), v);
        a->data_files_first = a->data_files_last = &o->data;
        a->data_file_count = 1;
    } else if (key == "LOG") {
        good = copy_text(a->log, sizeof(a->log), v);
    } else if (key == "BADFILE") {
        good = copy_text(a->badfile, sizeof(a->badfile), v);
    } else if (key == "ERRORS") {
        good = number(v, 0, INT32_MAX, &n);
        a->errors = static_cast<int32_t>(n);
    } else if (key == "SKIP" || key == "LOAD" || key == "ROWS") {
        // ROWS is a commit size of 1 to 2,147,483,647 rows.
        good = key == "ROWS" ? number(v, 1, INT32_MAX, &n) : number(v, 0, INT64_MAX, &n);
        (key == "SKIP" ? a->skip : key == "LOAD" ? a->load : a->rows) = n;
    } else if (key == "DIRECT" || key == "SILENT") {
        good = boolean(v, &n);
        (key == "DIRECT" ? a->direct : a->silent) = static_cast<int32_t>(n);
    } else if (key == "READ_ROWS") {
        good = number(v, 1, INT32_MAX, &n);
        a->read_rows = static_cast<int32_t>(n);
    } else if (key == "TASK_THREAD_NUMBER") {
        good = number(v, 1, 128, &n);
        a->task_thread_number = static_cast<int32_t>(n);
    } else if (key == "BDTA_SIZE") {
        good = number(v, 100, 10000, &n);
        a->bdta_size = static_cast<int32_t>(n);
    } else if (key == "SEND_NODE_NUMBER") {
        good = number(v, 16, 65535, &n);
        a->send_node_number = static_cast<int32_t>(n);
    } else if (key == "BUFFER_NODE_SIZE") {
        good = number(v, 1, 2048, &n);
        a->buffer_node_size = static_cast<int32_t>(n);
    } else if (key == "COMMIT_OPTION") {
        good = number(v, 0, 1, &n);
        a->commit_option = static_cast<int32_t>(n);
    } else {
        return fail("unknown argument " + shown(key) + " (argument type error)");
    }
    if (!good) {
        return fail("bad value for " + key + ": " + shown(v) + " (argument type error)");
    }
    for (const auto& at : kAttrIds) {
        if (key == at.key) {
            const bool text = at.form == Form::kText;
            o->attrs.push_back({key, at.id, text ? 0 : n, text ? v : std::string()});
        }
    }
    return true;
}

bool
parse(int argc, char** argv, int from, Options* o)
{
    for (int i = from; i < argc; i++) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) {
            return fail("bad argument " + shown(arg) + " (argument type error)\n" + kUsage);
        }
        std::string key = arg.substr(0, eq);
        for (char& c : key) {
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        }
        if (!apply(o, key, arg.substr(eq + 1))) {
            return false;
        }
        o->given = o->given || (key != "USERID" && key != "CONTROL" && key != "PASSWORD_FILE");
    }
    if (o->user.empty()) {
        return fail(std::string("USERID is missing\n") + kUsage);
    }
    if (o->control.empty()) {
        return fail(std::string("CONTROL is missing\n") + kUsage);
    }
    return true;
}

// The terminal's settings while the password is asked for without echo: a stop
// at the prompt gives the echo back before it ends the run (stop_watch), so the
// user's next commands show. The lock keeps a stop from falling between the two
// steps of turning the echo off or on.
pthread_mutex_t g_tty_lock = PTHREAD_MUTEX_INITIALIZER;
termios g_tty_was{};
bool g_echo_off = false;

void
echo_off()
{
    pthread_mutex_lock(&g_tty_lock);
    if (tcgetattr(STDIN_FILENO, &g_tty_was) == 0) {
        termios quiet = g_tty_was;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_echo_off = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    pthread_mutex_unlock(&g_tty_lock);
}

void
echo_back()
{
    pthread_mutex_lock(&g_tty_lock);
    if (g_echo_off) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_tty_was);
        g_echo_off = false;
    }
    pthread_mutex_unlock(&g_tty_lock);
}

// The password: from a file only its owner may read, or from the terminal without
// echo. The file is opened once as the wallet is (every folder and link on the way
// judged, no link at its name, the user's own and no permission for group or
// others) and read from what was opened, so no name changed between a check and
// the read decides what is read.
bool
read_password(const Options& o, std::string* pwd)
{
    if (!o.password_file.empty()) {
        char why[OS_SAFE_WHY_SIZE] = "";
        const int fd = os_path_open_trusted(o.password_file.c_str(), O_RDONLY, OS_SAFE_PRIVATE, why,
                                            sizeof(why));
        if (fd < 0) {
            return fail("PASSWORD_FILE " + shown(o.password_file) + " not used: it " + why +
                        " (it must be the user's own file, readable by its owner only)");
        }
        char buf[512];
        bool line_end = false;
        ssize_t n = 0;
        while (!line_end && (n = read(fd, buf, sizeof(buf))) != 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                break;
            }
            const char* nl = static_cast<const char*>(memchr(buf, '\n', static_cast<size_t>(n)));
            line_end = nl != nullptr;
            pwd->append(buf, line_end ? static_cast<size_t>(nl - buf) : static_cast<size_t>(n));
        }
        const int err = errno;
        explicit_bzero(buf, sizeof(buf));
        close(fd);
        return n >= 0 || line_end ? true
                                  : fail("PASSWORD_FILE " + shown(o.password_file) +
                                         " cannot be read: " + strerror(err));
    }
    if (!isatty(STDIN_FILENO)) {
        return fail("no PASSWORD_FILE and no terminal to ask for the password");
    }
    fprintf(stderr, "Password: ");
    echo_off();
    char buf[256] = {};
    const bool got = fgets(buf, sizeof(buf), stdin) != nullptr;
    echo_back();
    fprintf(stderr, "\n");
    buf[strcspn(buf, "\r\n")] = '\0';
    *pwd = buf;
    explicit_bzero(buf, sizeof(buf));
    return got;
}

void*
num(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// The load through the loader's public calls: 0 or 1.
int
load(Options& o, const std::string& pwd)
{
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        fail("no loader instance");
        return 1;
    }
    fldr_set_attr(h, FLDR_ATTR_SERVER, const_cast<char*>(o.host.c_str()),
                  static_cast<int32_t>(o.host.size()));
    fldr_set_attr(h, FLDR_ATTR_USER, const_cast<char*>(o.user.c_str()),
                  static_cast<int32_t>(o.user.size()));
    fldr_set_attr(h, FLDR_ATTR_PASSWORD, const_cast<char*>(pwd.c_str()),
                  static_cast<int32_t>(pwd.size()));
    if (o.port != 0) {
        fldr_set_attr(h, FLDR_ATTR_PORT, num(o.port), 0);
    }
    if (o.given) {
        // The command line's values go on the instance too: they win over the
        // control file's OPTIONS.
        for (Options::Attr& a : o.attrs) {
            int32_t rc = 0;
            switch (form_of(a.id)) {
            case Form::kText:
                rc = fldr_set_attr(h, a.id, const_cast<char*>(a.text.c_str()),
                                   static_cast<int32_t>(a.text.size()));
                break;
            case Form::kRef64:
                rc = fldr_set_attr(h, a.id, &a.n, 0);
                break;
            case Form::kValue:
                rc = fldr_set_attr(h, a.id, num(static_cast<intptr_t>(a.n)), 0);
                break;
            }
            if (static_cast<uint32_t>(rc) >= 2) {
                int32_t code = 0;
                char text[512] = {};
                fldr_get_diag(h, 1, &code, text, sizeof(text), nullptr);
                char shown[4 * sizeof(text)];
                os_refusal_format(shown, sizeof(shown), "%s", text);
                fprintf(stderr, "xqfldr: %s refused (argument type error): [%d] %s\n",
                        a.key.c_str(), code, shown);
                fldr_free(h);
                return 1;
            }
        }
    }
    // The run's base record: the defaults with the instance's settings. Without
    // one the loader takes the instance's snapshot as the winning record, and the
    // control file's OPTIONS would never take effect. With it the control file
    // covers the base and the command line's record (not-given marks but for its
    // own options) covers both.
    fldr_args base;
    memset(&base, 0, sizeof(base));
    fldr_init_ctrl_args(&base);
    fldr_init_args(&base);
    fldr_cp_args_from_inst(h, &base);
    fldr_set_ini_args(h, &base);
    fldr_set_gbl_args(h, &o.args);
    // The report's "Control file: " line names the file, and the loader's report
    // texts (a control file it cannot open or read) reach the terminal.
    fldr_set_attr(h, FLDR_ATTR_CONTROL, const_cast<char*>(o.control.c_str()),
                  static_cast<int32_t>(o.control.size()));
    aq_print_set_enable(1);
    const int32_t rc = fldr_exec_ctl(h, o.control.c_str());
    int result = static_cast<uint32_t>(rc) < 2 ? 0 : 1;
    // A success with information (1) has its record too: a warning to show.
    if (result != 0 || rc == 1) {
        // The first record that says something: a step may record its code alone
        // before the record that names what failed.
        int32_t code = 0;
        char text[1024] = {};
        bool found = false;
        for (int32_t n = 1; !found && fldr_get_diag(h, n, &code, text, sizeof(text), nullptr) == 0;
             n++) {
            found = text[0] != '\0';
        }
        if (found || fldr_get_diag(h, 1, &code, text, sizeof(text), nullptr) == 0) {
            // The record holds the text as it came, a name or a server's words
            // that may carry control characters: shown escaped on the terminal.
            char shown[4 * sizeof(text)];
            os_refusal_format(shown, sizeof(shown), "%s", text);
            fprintf(stderr, "xqfldr: [%d] %s\n", code, shown);
        } else if (result != 0) {
            fprintf(stderr, "xqfldr: the load failed (%d)\n", rc);
        }
    }
    fldr_free(h);
    return result;
}

// Run by the stop before the program ends on its signal (the demo's clean-up), or
// null.
void (*g_on_stop)() = nullptr;

#ifdef XQFLDR_DEMO_SERVER

// What a demo run leaves that a signal must take away with the run: the demo
// server (a child that ends on SIGTERM), its folder with the user file, and the
// run's password file and data. Set before any such signal is taken; read by a
// signal handler, so only fixed buffers and calls safe there.
struct DemoLeft {
    pid_t server = 0;
    char users[512] = "";
    char server_dir[512] = "";
    char password[512] = "";
    char csv[512] = "";
    char ctl[512] = "";
    char db[512] = "";
    char db_wal[512] = "";
    char db_shm[512] = "";
    char db_journal[512] = "";
    char dir[512] = "";
};
DemoLeft g_demo;
// 0 before the server runs, 4 while its folder is made and it starts, 1 while it
// runs, 2 while one of the run's end, a stop or a crash takes it away, 3 once the
// run's end did. Changed atomically.
int g_demo_state = 0;

// Whether the caller takes the clean-up on itself (the state from 1 to 2).
bool
demo_claim()
{
    int running = 1;
    return __atomic_compare_exchange_n(&g_demo_state, &running, 2, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}

void
set_path(char* dst, size_t cap, const std::string& path)
{
    snprintf(dst, cap, "%s", path.size() < cap ? path.c_str() : "");
}

// Ends the demo server (waiting up to two seconds for it) and removes what the run
// made but the log and the bad file, as the run's own end does. Safe in a signal
// handler.
void
demo_clear_now()
{
    if (g_demo.server > 0) {
        kill(g_demo.server, SIGTERM);
        // The wait and the pause as plain system calls: a crash may come while a
        // library wrapping these calls holds a lock of its own.
        for (int i = 0;
             i < 200 && syscall(SYS_wait4, g_demo.server, nullptr, WNOHANG, nullptr) == 0; i++) {
            const timespec pause{0, 10 * 1000 * 1000};
            syscall(SYS_nanosleep, &pause, nullptr);
        }
    }
    for (const char* f : {g_demo.users, g_demo.password, g_demo.csv, g_demo.ctl, g_demo.db,
                          g_demo.db_wal, g_demo.db_shm, g_demo.db_journal}) {
        if (f[0] != '\0') {
            unlink(f);
        }
    }
    if (g_demo.server_dir[0] != '\0') {
        rmdir(g_demo.server_dir);
    }
    // Empty unless the load wrote its log or bad file, which stay for the user.
    if (g_demo.dir[0] != '\0') {
        rmdir(g_demo.dir);
    }
}

// The stop's clean-up: the run's own end, once under way, is let finish first.
// A stop while the server starts waits for the start to end (it gives up within
// ten seconds): the server it made is then known and ended with the rest, or a
// failed start took its files away itself.
void
demo_clear()
{
    for (int i = 0; i < 1200 && __atomic_load_n(&g_demo_state, __ATOMIC_SEQ_CST) == 4; i++) {
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (demo_claim()) {
        demo_clear_now();
        return;
    }
    for (int i = 0; i < 300 && __atomic_load_n(&g_demo_state, __ATOMIC_SEQ_CST) == 2; i++) {
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// A crash of the demo run (abort, a bad access): the server and the files go
// with it, then the signal ends the run as it would (no core: see demo).
void
demo_crash(int sig)
{
    if (demo_claim()) {
        demo_clear_now();
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

bool
sql(vhstmt st, const std::string& text, std::string* why)
{
    return xqdemo::call_ok(vexa_exec_direct(st, text.c_str()), VSQL_HANDLE_STMT, st, text.c_str(),
                           why);
}

const char kDemoLog[] = "fldr.log";
const char kDemoBad[] = "fldr.bad";

void keep_from_dumping();
void watch_stop_signals();

int
demo(long rows)
{
    // The one-time password is held from here to the end: no core may hold it,
    // and every stop signal ends the demo server and takes the run's files.
    keep_from_dumping();
    g_on_stop = demo_clear;
    watch_stop_signals();
    const std::string pwd = xqdemo::one_time_password();
    if (pwd.empty()) {
        return fail("no random bytes for the demo password"), 1;
    }
    // From the folder on, a stop waits for the start's end (see demo_clear).
    __atomic_store_n(&g_demo_state, 4, __ATOMIC_SEQ_CST);
    char tmpl[] = "/tmp/xqfldr_demo_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        __atomic_store_n(&g_demo_state, 0, __ATOMIC_SEQ_CST);
        return fail("no temporary directory"), 1;
    }
    const std::string dir = tmpl;
    xqdemo::DemoServer server;
    if (!server.start(XQFLDR_DEMO_SERVER, dir + "/demo.db", pwd, "3600000",
                      "/tmp/xqfldr_srv_XXXXXX")) {
        std::filesystem::remove_all(dir);
        __atomic_store_n(&g_demo_state, 0, __ATOMIC_SEQ_CST);
        return fail("demo server: " + server.why()), 1;
    }
    {
        // Set with the stop signals blocked: the watcher reads it whole.
        sigset_t all;
        sigset_t was;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &was);
        g_demo.server = server.pid();
        set_path(g_demo.users, sizeof(g_demo.users), server.users_file());
        set_path(g_demo.server_dir, sizeof(g_demo.server_dir), server.folder());
        set_path(g_demo.password, sizeof(g_demo.password), dir + "/password");
        set_path(g_demo.csv, sizeof(g_demo.csv), dir + "/demo_load.csv");
        set_path(g_demo.ctl, sizeof(g_demo.ctl), dir + "/demo_load.ctl");
        set_path(g_demo.db, sizeof(g_demo.db), dir + "/demo.db");
        set_path(g_demo.db_wal, sizeof(g_demo.db_wal), dir + "/demo.db-wal");
        set_path(g_demo.db_shm, sizeof(g_demo.db_shm), dir + "/demo.db-shm");
        set_path(g_demo.db_journal, sizeof(g_demo.db_journal), dir + "/demo.db-journal");
        set_path(g_demo.dir, sizeof(g_demo.dir), dir);
        __atomic_store_n(&g_demo_state, 1, __ATOMIC_SEQ_CST);
        struct sigaction crash = {};
        crash.sa_handler = demo_crash;
        sigemptyset(&crash.sa_mask);
        for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            sigaction(sig, &crash, nullptr);
        }
        pthread_sigmask(SIG_SETMASK, &was, nullptr);
    }
    printf("demo server (SQLite) on 127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt st = nullptr;
    std::string why;
    const std::string addr = "127.0.0.1:" + std::to_string(server.port());
    bool ok = xqdemo::call_ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, nullptr, "env", &why) &&
              xqdemo::call_ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "con", &why);
    const bool logged_in =
        ok && xqdemo::call_ok(vexa_login(con, addr.c_str(), "SYSDBA", pwd.c_str()), VSQL_HANDLE_DBC,
                              con, "login", &why);
    ok =
        logged_in && xqdemo::call_ok(vexa_alloc_stmt(con, &st), VSQL_HANDLE_DBC, con, "stmt", &why);
    ok = ok && sql(st,
                   "CREATE TABLE DEMO_LOAD(ID INT, AMOUNT BIGINT, NAME VARCHAR(32), "
                   "PRICE DEC(18,4), CREATED TIMESTAMP)",
                   &why);
    ok = ok && xqdemo::call_ok(vexa_commit(con), VSQL_HANDLE_DBC, con, "commit", &why);
    if (ok) {
        std::ofstream csv(dir + "/demo_load.csv", std::ios::binary);
        char line[160];
        for (long i = 1; i <= rows; i++) {
            const int n = snprintf(line, sizeof(line),
                                   "%ld,%lld,\"name %ld, of the demo\",%ld.%04ld,"
                                   "2024-%02ld-%02ld %02ld:%02ld:%02ld\n",
                                   i, static_cast<long long>(i) * 1000003LL, i, i % 100000,
                                   i % 10000, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 59);
            csv.write(line, n);
        }
        csv.close();
        long read_rows = 100000;
        if (const char* rr = getenv("XQFLDR_DEMO_READ_ROWS")) {
            read_rows = atol(rr) > 0 ? atol(rr) : 100000;
        }
        std::ofstream(dir + "/demo_load.ctl")
            // ERRORS takes effect from here; the command line's READ_ROWS wins.
            << "OPTIONS(ERRORS=7 READ_ROWS=100000)\n"
            << "LOAD DATA INFILE '" << dir << "/demo_load.csv' INTO TABLE DEMO_LOAD\n"
            << "FIELDS ',' OPTIONALLY ENCLOSE BY '\"' (ID, AMOUNT, NAME, PRICE, CREATED)\n";
        const std::string pfile = dir + "/password";
        {
            std::ofstream p(pfile);
            p << pwd << "\n";
        }
        chmod(pfile.c_str(), 0600);
        printf("loading %ld rows from %s/demo_load.csv\n", rows, dir.c_str());
        fflush(stdout);
        Options o;
        fldr_init_ctrl_args(&o.args);
        o.user = "SYSDBA";
        o.port = server.port();
        o.control = dir + "/demo_load.ctl";
        // The log and the bad file go beside the data, never into the caller's
        // working directory.
        if (!apply(&o, "READ_ROWS", std::to_string(read_rows)) ||
            !apply(&o, "LOG", dir + "/" + kDemoLog) ||
            !apply(&o, "BADFILE", dir + "/" + kDemoBad)) {
            ok = false;
        }
        printf("log %s/%s, bad file %s/%s\n", dir.c_str(), kDemoLog, dir.c_str(), kDemoBad);
        o.given = true;
        ok = ok && load(o, pwd) == 0;
        if (!ok) {
            why = "the load failed";
        }
    }
    if (ok) {
        ok = sql(st, "SELECT COUNT(*) FROM DEMO_LOAD", &why) && vexa_fetch(st, nullptr) == 0;
        int64_t count = 0;
        slength ind = 0;
        ok = ok && vexa_get_data(st, 1, VSQL_C_SBIGINT, &count, 8, &ind) == 0;
        vexa_close_cursor(st);
        printf("COUNT(*) = %lld\n", static_cast<long long>(count));
        const bool all = count == rows;
        ok = ok &&
             sql(st, "SELECT ID, AMOUNT, NAME, PRICE, CREATED FROM DEMO_LOAD ORDER BY ID LIMIT 3",
                 &why);
        while (ok && static_cast<uint32_t>(vexa_fetch(st, nullptr)) < 2) {
            std::string row;
            for (uint16_t c = 1; c <= 5; c++) {
                char buf[64] = {};
                slength len = 0;
                vexa_get_data(st, c, VSQL_C_NCHAR, buf, sizeof(buf), &len);
                row += (c > 1 ? " | " : "") + std::string(len < 0 ? "NULL" : buf);
            }
            printf("%s\n", row.c_str());
        }
        vexa_close_cursor(st);
        if (ok && !all) {
            ok = false;
            why = "the table holds " + std::to_string(count) + " rows, not " + std::to_string(rows);
        }
    }
    if (!ok) {
        fprintf(stderr, "xqfldr --demo: %s\n", why.c_str());
    }
    if (st != nullptr) {
        vexa_free_stmt(st);
    }
    xqdemo::end_session(env, con, logged_in);
    // From here the run's own end removes what it made, unless a stop or a crash
    // took it on already (the program then ends on that signal).
    const bool mine = demo_claim();
    if (!mine) {
        for (;;) {
            pause();
        }
    }
    server.stop();
    // The log and the bad file stay for the user to read; the data goes.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name != kDemoLog && name != kDemoBad) {
            std::filesystem::remove_all(e.path(), ec);
        }
    }
    __atomic_store_n(&g_demo_state, 3, __ATOMIC_SEQ_CST);
    printf("the load's log and bad file stay in %s\n", dir.c_str());
    return ok ? 0 : 1;
}

#endif

int64_t
now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// How long a write may hold standard output's lock while standard output takes
// no byte before a stop ends the run without that lock.
constexpr int64_t kStuckOutputMs = 200;

// Standard output's lock for a stop: taken once the thread holding it lets go.
// False without it when the holder waits on a write that standard output has
// taken no byte of for kStuckOutputMs (a pipe nobody reads, a terminal held by
// Ctrl-S: that line reaches no one, and its commit stands), or when a second
// stop signal comes.
bool
take_output_lock(const sigset_t* set)
{
    int64_t stuck_since = -1;
    for (;;) {
        if (ftrylockfile(stdout) == 0) {
            return true;
        }
        // Ready, an error, a hang-up or no descriptor: a write there does not wait.
        pollfd out{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&out, 1, 0) != 0) {
            stuck_since = -1;
        } else if (stuck_since < 0) {
            stuck_since = now_ms();
        } else if (now_ms() - stuck_since >= kStuckOutputMs) {
            return false;
        }
        const timespec pause{0, 5 * 1000 * 1000};
        if (sigtimedwait(set, nullptr, &pause) > 0) {
            return false;
        }
    }
}

// The signals that end the program at their default action and come from outside
// it (a terminal, kill, a closed session, a timer): each is taken as a stop.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2};

const char*
signal_name(int sig)
{
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGHUP:
        return "SIGHUP";
    case SIGALRM:
        return "SIGALRM";
    case SIGUSR1:
        return "SIGUSR1";
    default:
        return "SIGUSR2";
    }
}

// The newline that ends the prompt's line, unless standard error takes no byte
// for kStuckOutputMs (a pipe nobody reads): the stop does not wait on it.
void
end_prompt_line()
{
    pollfd err{STDERR_FILENO, POLLOUT, 0};
    if (poll(&err, 1, static_cast<int>(kStuckOutputMs)) == 1 && (err.revents & POLLOUT) != 0) {
        const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
}

// A stop signal ends a load as it would, but never between a commit and its
// line: the loader holds standard output's lock from before a commit is sent
// until its line is written, and the signal is taken here, by a thread of its own
// that takes that lock first. So the last such line is what the table keeps.
// Only a line that standard output cannot take is given up (the stop must not
// wait on a reader that never comes); the table then holds its commit, which the
// log names, as it names every commit. The log and the bad file then get what the
// loader holds for them, whole records only. A stop at the password prompt gives
// the terminal its echo back first. A signal the program was started to ignore
// stays ignored.
void*
stop_watch(void* arg)
{
    const sigset_t* set = static_cast<const sigset_t*>(arg);
    int sig = 0;
    if (sigwait(set, &sig) != 0) {
        return nullptr;
    }
    // Held to the end: the prompt cannot turn the echo off again.
    pthread_mutex_lock(&g_tty_lock);
    if (g_echo_off) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_tty_was);
        // The next prompt of the shell starts a line of its own.
        end_prompt_line();
    }
    take_output_lock(set);
    char why[32];
    snprintf(why, sizeof(why), "stopped by %s", signal_name(sig));
    fldr_log_stop_all(why, 2000);
    if (g_on_stop != nullptr) {
        g_on_stop();
    }
    signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void
watch_stop_signals()
{
    static sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN) {
            sigaddset(&set, sig);
        }
    }
    sigset_t old;
    if (pthread_sigmask(SIG_BLOCK, &set, &old) != 0) {
        return;
    }
    // Every thread the load starts inherits the mask; without the watcher the
    // signals end the run at once, as before.
    pthread_attr_t attr;
    pthread_t tid;
    if (pthread_attr_init(&attr) != 0) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&tid, &attr, stop_watch, &set) != 0) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    pthread_attr_destroy(&attr);
}

void
keep_from_dumping()
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A core handed to a program (a pipe in core_pattern) may be taken even so.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// The password is wiped however the run ends.
struct Wiped {
    std::string text;
    ~Wiped() { explicit_bzero(text.data(), text.size()); }
};

int
run(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kUsage, stdout);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "--demo") == 0) {
#ifdef XQFLDR_DEMO_SERVER
        long rows = 1000000;
        if (argc >= 3) {
            int64_t n = 0;
            if (!number(argv[2], 1, 100000000, &n)) {
                return fail(std::string("bad row count ") + argv[2]), 1;
            }
            rows = static_cast<long>(n);
        }
        return demo(rows);
#else
        return fail("built without the demo server"), 1;
#endif
    }
    Options o;
    fldr_init_ctrl_args(&o.args);
    memset(&o.data, 0, sizeof(o.data));
    if (!parse(argc, argv, 1, &o)) {
        return 1;
    }
    // The password lives in this process to its end (the loader keeps it for a
    // reconnect): no core dump may hold it, and no other process of the user may
    // read this one's memory.
    keep_from_dumping();
    // Watched from before the prompt, which a stop must not leave without echo.
    watch_stop_signals();
    Wiped pwd;
    if (!read_password(o, &pwd.text)) {
        return 1;
    }
    return load(o, pwd.text);
}

}  // namespace

int
main(int argc, char** argv)
{
    // The program's own texts and lists take memory too: short of it, the run ends
    // with a message, as any other failure does.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fputs("xqfldr: out of memory\n", stderr);
    } catch (const std::exception& e) {
        fprintf(stderr, "xqfldr: %s\n", e.what());
    }
    return 1;
}
