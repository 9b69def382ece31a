// xqpeer: the protocol peer as a program of its own. It listens on loopback, prints
// "PORT <n>" on its standard output once it accepts connections, serves the script
// until the deadline passes and exits 0 (2 on bad arguments, 3 when it cannot
// listen).
//   xqpeer [--host 127.0.0.x] [--port N] [--deadline MS] [--script FILE]
//          [--sqlite FILE|:memory:] [--fldr-discard 0|1] [--lobs 0|1]
//          [--bfile-dir DIR] [--max-sessions N] [--login-timeout S]
//          [--fldr-nodes FILE]
// With --sqlite it runs statements on an embedded SQLite database instead of a
// script: a demo stand-in for the server on loopback, gone when it exits. With
// --fldr-discard 1 the loader's row blocks are unpacked and dropped. With --lobs 0
// CLOB and BLOB columns and parameters are described as VARCHAR and VARBINARY
// (values in the row) instead of the server's LOB types (values through locators).
// BFILE values ("DIR:FILE") are read from the files of --bfile-dir, whatever
// directory name they carry. --max-sessions (default 32) bounds the sessions served
// at a time, counted from their login: a login past them is refused with -6001 and
// the limit in its text. A connection that has not logged in within --login-timeout
// seconds (default 10; 0: no limit) is closed.
// --fldr-nodes makes the peer one node of a cluster whose nodes the file lists
// (Config::fldr_nodes_file), read again at each request of the loader.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "xq/xqtime.h"
#include "xq_peer.h"

static const char kUsage[] =
    "usage: xqpeer [--host 127.0.0.x] [--port N] [--deadline MS] [--script FILE]\n"
    "              [--sqlite FILE|:memory:] [--fldr-discard 0|1] [--lobs 0|1]\n"
    "              [--bfile-dir DIR] [--max-sessions N] [--login-timeout S]\n"
    "              [--fldr-nodes FILE]\n"
    "A loopback protocol peer for tests and demos. With --sqlite, statements run on an\n"
    "embedded SQLite database (in memory, or the file given). It is a stand-in for the\n"
    "server while it runs, on loopback only; it is not a server product.\n";

int
main(int argc, char** argv)
{
    xqpeer::Config cfg;
    cfg.deadline_ms = 30000;
    std::string script;
    uint32_t max_sessions = 0;  // 0: not on the command line
    uint32_t login_timeout_ms = cfg.login_timeout_ms;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "xqpeer: %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
        std::string v = argv[++i];
        char* end = nullptr;
        unsigned long n = strtoul(v.c_str(), &end, 10);
        bool num = !v.empty() && *end == '\0';
        if (a == "--host") {
            cfg.host = v;
        } else if (a == "--port" && num && n <= 65535) {
            cfg.port = static_cast<uint16_t>(n);
        } else if (a == "--deadline" && num && n <= 3600000) {
            cfg.deadline_ms = static_cast<uint32_t>(n);
        } else if (a == "--script") {
            script = v;
        } else if (a == "--sqlite") {
            cfg.sqlite = true;
            cfg.sqlite_path = v == ":memory:" ? std::string() : v;
        } else if (a == "--fldr-discard" && num && n <= 1) {
            cfg.sqlite_fldr_discard = n == 1;
        } else if (a == "--max-sessions" && num && n >= 1 && n <= 100000) {
            max_sessions = static_cast<uint32_t>(n);
        } else if (a == "--login-timeout" && num && n <= 3600) {
            login_timeout_ms = static_cast<uint32_t>(n) * 1000;
        } else if (a == "--fldr-nodes") {
            cfg.fldr_nodes_file = v;
        } else if (a == "--bfile-dir") {
            cfg.bfile_dir = v;
        } else if (a == "--lobs" && num && n <= 1) {
            cfg.sqlite_lob_params = n == 1;
            cfg.sqlite_lob_cols = n == 1;
        } else {
            fprintf(stderr, "xqpeer: bad argument %s %s\n%s", a.c_str(), v.c_str(), kUsage);
            return 2;
        }
    }
    uint32_t deadline = cfg.deadline_ms;
    std::string why;
    if (!script.empty() && !xqpeer::load_script(script, &cfg, &why)) {
        fprintf(stderr, "xqpeer: %s\n", why.c_str());
        return 2;
    }
    // The command line wins over the script.
    cfg.deadline_ms = deadline;
    if (max_sessions != 0) {
        cfg.max_conns = max_sessions;
    }
    cfg.login_timeout_ms = login_timeout_ms;
    // Nothing reads the requests of a running program: only their count is shown.
    cfg.keep_requests = false;
    // The date-format names SYSDATE's FORMAT texts use, set once before any
    // session runs (a host of the libraries has them from its own start-up).
    xqtime_init_date_str();
    // A stop signal (Ctrl-C, the kill of a test's harness) must not leave the
    // temporary database behind: the signals are taken here, by the main thread
    // alone, as every thread the peer starts inherits the mask.
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&stops, sig);
    }
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    xqpeer::Peer peer(cfg);
    if (!peer.start()) {
        fprintf(stderr, "xqpeer: %s\n", peer.why().c_str());
        return 3;
    }
    printf("PORT %u\n", static_cast<unsigned>(peer.port()));
    fflush(stdout);
    uint64_t end_at = xqpeer::now_ms() + deadline;
    const struct timespec tick = {0, 20000000};
    while (xqpeer::now_ms() < end_at) {
        const int sig = sigtimedwait(&stops, nullptr, &tick);
        if (sig > 0) {
            // Sessions may be inside a long statement: the files go at once and
            // the process ends by the signal, as it did before it took it.
            peer.remove_temporary_files();
            signal(sig, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
            raise(sig);
            _exit(128 + sig);
        }
    }
    peer.stop();
    printf("SERVED %zu\n", peer.served());
    return 0;
}
