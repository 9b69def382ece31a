/* An application in strict C17 that knows the call interface through xqvexa.h
 * alone: it starts the demo server (argv[1], the protocol peer in its SQLite
 * mode), logs in, creates a table, inserts rows through bound parameters, selects
 * them back through bound columns, compares, and logs out. Exit 0 when every row
 * came back as written. */
/* Strict C17 shows only ISO C in the system headers; the program's own use of
 * POSIX (posix_spawn, mkdtemp, kill) asks for it, as such an application does. */
#define _POSIX_C_SOURCE 200809L

#include "xqvexa.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* The arrays below serve twice: insert_rows sends them and select_rows compares the fetched rows
   with them, so a changed value needs no second edit. ok() turns each call's code into 1 or 0, and
   main chains those results, so the first failure skips the remaining steps while the cleanup at
   the end still runs. The server struct holds what server_start has created so far, which is what
   server_stop has to undo, even after a start that failed halfway. */
extern char** environ;

/* An enum constant, because in C17 a const int is no constant expression and could not size these
   file-scope arrays. */
enum { kRows = 3 };

/* Ascending, so that ORDER BY ID returns row i of the result for index i of the arrays. */
static const int32_t kIds[kRows] = {1, 2, 3};
/* An empty string and a UTF-8 one: the third name has 6 characters but 8 bytes, and the length
   compared later is the 8. */
static const char* const kNames[kRows] = {"alpha", "", "r\xc3\xa9sum\xc3\xa9"};
/* The last amount fills DEC(10,2) completely: eight digits before the point and two after it. */
static const char* const kAmounts[kRows] = {"12.50", "-0.07", "99999999.99"};

/* Returns 0 in every case, so that ok() can pass the result straight on. With a null handle no
   diagnostic is asked for and the line shows code 0 with empty text. */
static int
fail(const char* what, int32_t rc, int16_t kind, vhandle h)
{
    int32_t code = 0;
    char text[512] = "";
    int16_t len = 0;
    if (h != NULL) {
        vexa_get_diag_rec(kind, h, 1, &code, text, (int16_t)sizeof(text), &len);
    }
    fprintf(stderr, "%s failed (%d): [%d] %s\n", what, (int)rc, (int)code, text);
    return 0;
}

/* A warning counts as success and prints nothing. VSQL_NO_DATA does not, so a fetch loop has to
   test for it first. */
static int
ok(int32_t rc, int16_t kind, vhandle h, const char* what)
{
    if (rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) {
        return 1;
    }
    return fail(what, rc, kind, h);
}

/* The demo server on an ephemeral port, its user file in a fresh directory. */
typedef struct server {
    pid_t pid;
    unsigned port;
    char dir[64];
    char users[96];
} server;

/* Each step runs only if its field was filled, so this also works after a failed server_start. The
   file goes before the directory, since rmdir removes only an empty one. */
static void
server_stop(server* s)
{
    if (s->pid > 0) {
        kill(s->pid, SIGTERM);
        /* Waits until the child is gone, so it leaves no zombie and no longer runs when its user
           file is removed. */
        waitpid(s->pid, NULL, 0);
        s->pid = 0;
    }
    if (s->users[0] != '\0') {
        unlink(s->users);
    }
    if (s->dir[0] != '\0') {
        rmdir(s->dir);
    }
}

/* Returns 0 on failure without undoing the earlier steps; the caller must call server_stop in
   either case. */
static int
server_start(server* s, const char* prog, const char* pwd)
{
    memset(s, 0, sizeof(*s));
    strcpy(s->dir, "/tmp/xq_road_c17_XXXXXX");
    if (mkdtemp(s->dir) == NULL) {
        /* Cleared so that server_stop does not try to remove a directory that was never made. */
        s->dir[0] = '\0';
        return 0;
    }
    snprintf(s->users, sizeof(s->users), "%s/users", s->dir);
    int fd = open(s->users, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        /* With O_EXCL a failed open may mean that the file belongs to someone else, so its name is
           dropped and server_stop will not unlink it. */
        s->users[0] = '\0';
        return 0;
    }
    char line[64];
    int n = snprintf(line, sizeof(line), "user SYSDBA %s\n", pwd);
    /* A short write counts as a failure too. The result is kept until after close, so the
       descriptor is released on both paths. */
    int written = write(fd, line, (size_t)n) == n;
    close(fd);
    int out[2];
    if (!written || pipe(out) != 0) {
        return 0;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    /* The child's standard output becomes the pipe's write end; its port line arrives there. */
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char* argv[] = {(char*)prog, "--deadline", "60000",  "--sqlite",
                    ":memory:",  "--script",   s->users, NULL};
    int rc = posix_spawn(&s->pid, prog, &fa, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    /* The parent must give up its own write end, or a child that exits early would not show as end
       of file in the loop below. */
    close(out[1]);
    if (rc != 0) {
        /* After a failed spawn the pid is unspecified, and server_stop would signal whatever it
           held. */
        s->pid = 0;
        close(out[0]);
        return 0;
    }
    char first[64] = "";
    size_t got = 0;
    struct pollfd pf = {out[0], POLLIN, 0};
    char c = 0;
    /* Stops at a newline, at end of file, after ten seconds without a byte, or at 63 bytes, which
       leaves the final zero of the initializer in place. */
    while (got + 1 < sizeof(first) && poll(&pf, 1, 10000) == 1 && read(out[0], &c, 1) == 1 &&
           c != '\n') {
        first[got++] = c;
    }
    close(out[0]);
    if (strncmp(first, "PORT ", 5) != 0) {
        return 0;
    }
    /* "PORT 40123" gives 40123. Text that is no number gives 0, which is reported as a failed
       start. */
    s->port = (unsigned)strtoul(first + 5, NULL, 10);
    return s->port != 0;
}

/* The parameters are bound once, by address; each vexa_exec then takes what the variables hold at
   that moment, so the loop only refills them. */
static int
insert_rows(vhstmt stmt)
{
    int32_t id = 0;
    char name[32];
    char amount[16];
    slength id_ind = 4;
    slength name_ind = VSQL_NTS;
    slength amount_ind = VSQL_NTS;
    if (!ok(vexa_prepare(stmt, "INSERT INTO ROAD VALUES(?, ?, ?)"), VSQL_HANDLE_STMT, stmt,
            "PREPARE INSERT") ||
        !ok(vexa_bind_param(stmt, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 10, 0, &id, 4,
                            &id_ind),
            VSQL_HANDLE_STMT, stmt, "bind ID") ||
        !ok(vexa_bind_param(stmt, 2, VSQL_PARAM_INPUT, VSQL_C_CHAR, VSQL_VARCHAR, 30, 0, name,
                            sizeof(name), &name_ind),
            VSQL_HANDLE_STMT, stmt, "bind NAME") ||
        !ok(vexa_bind_param(stmt, 3, VSQL_PARAM_INPUT, VSQL_C_CHAR, VSQL_DEC, 10, 2, amount,
                            sizeof(amount), &amount_ind),
            VSQL_HANDLE_STMT, stmt, "bind AMOUNT")) {
        return 0;
    }
    for (int i = 0; i < kRows; i++) {
        id = kIds[i];
        snprintf(name, sizeof(name), "%s", kNames[i]);
        snprintf(amount, sizeof(amount), "%s", kAmounts[i]);
        if (!ok(vexa_exec(stmt), VSQL_HANDLE_STMT, stmt, "INSERT")) {
            return 0;
        }
        int64_t count = 0;
        if (!ok(vexa_row_count(stmt, &count), VSQL_HANDLE_STMT, stmt, "row count") || count != 1) {
            fprintf(stderr, "INSERT of row %d counted %lld rows\n", i, (long long)count);
            return 0;
        }
    }
    /* The bound addresses are locals of this function, and the statement is used again after it
       returns. */
    return ok(vexa_unbind_params(stmt), VSQL_HANDLE_STMT, stmt, "unbind parameters");
}

static int
select_rows(vhstmt stmt)
{
    int32_t id = 0;
    char name[32];
    /* Fetched as VSQL_C_NCHAR because strtod needs the terminating zero. */
    char amount[16];
    slength id_ind = 0;
    slength name_ind = 0;
    slength amount_ind = 0;
    if (!ok(vexa_exec_direct(stmt, "SELECT ID, NAME, AMOUNT FROM ROAD ORDER BY ID"),
            VSQL_HANDLE_STMT, stmt, "SELECT") ||
        !ok(vexa_bind_col(stmt, 1, VSQL_C_SLONG, &id, 4, &id_ind), VSQL_HANDLE_STMT, stmt,
            "bind column ID") ||
        !ok(vexa_bind_col(stmt, 2, VSQL_C_CHAR, name, sizeof(name), &name_ind), VSQL_HANDLE_STMT,
            stmt, "bind column NAME") ||
        !ok(vexa_bind_col(stmt, 3, VSQL_C_NCHAR, amount, sizeof(amount), &amount_ind),
            VSQL_HANDLE_STMT, stmt, "bind column AMOUNT")) {
        return 0;
    }
    int16_t cols = 0;
    if (!ok(vexa_number_columns(stmt, &cols), VSQL_HANDLE_STMT, stmt, "column count") ||
        cols != 3) {
        fprintf(stderr, "the query has %d columns\n", (int)cols);
        return 0;
    }
    int i = 0;
    for (;;) {
        uint64_t rows = 0;
        int32_t rc = vexa_fetch(stmt, &rows);
        /* Tested before ok(), which would report the normal end of the rows as an error. */
        if (rc == VSQL_NO_DATA) {
            break;
        }
        if (!ok(rc, VSQL_HANDLE_STMT, stmt, "FETCH")) {
            return 0;
        }
        /* VSQL_C_CHAR text comes without a terminating zero, VSQL_C_NCHAR with one. */
        size_t name_len = i < kRows ? strlen(kNames[i]) : 0;
        /* The index test comes first, so a surplus row never reads past the arrays. Amounts are
           compared as numbers, so "-.07" would match "-0.07". */
        if (i >= kRows || rows != 1 || id != kIds[i] || name_ind != (slength)name_len ||
            memcmp(name, kNames[i], name_len) != 0 || amount_ind < 0 ||
            strtod(amount, NULL) != strtod(kAmounts[i], NULL)) {
            /* The precision keeps the print inside name[32]: an indicator that is negative or
               above 31 prints no characters. */
            fprintf(stderr, "row %d came back as %d '%.*s' (%lld) '%s'\n", i, (int)id,
                    (int)(name_ind > 0 && name_ind < 32 ? name_ind : 0), name, (long long)name_ind,
                    amount);
            return 0;
        }
        i++;
    }
    /* Catches too few rows; too many already failed inside the loop. */
    if (i != kRows) {
        fprintf(stderr, "%d rows came back, %d were inserted\n", i, kRows);
        return 0;
    }
    return ok(vexa_close_cursor(stmt), VSQL_HANDLE_STMT, stmt, "close cursor");
}

int
main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: road_c17 <demo server program>\n");
        return 2;
    }
    /* The password is made for this run; the server reads it from a file only this
     * user can read. */
    unsigned char raw[12];
    FILE* rnd = fopen("/dev/urandom", "rb");
    size_t got = rnd != NULL ? fread(raw, 1, sizeof(raw), rnd) : 0;
    if (rnd != NULL) {
        fclose(rnd);
    }
    if (got != sizeof(raw)) {
        fprintf(stderr, "no random bytes for the password\n");
        return 1;
    }
    char pwd[25];
    for (size_t i = 0; i < sizeof(raw); i++) {
        /* Writes two digits and a zero that the next round overwrites: 12 bytes become 24 digits,
           and the last zero lands in pwd[24]. */
        snprintf(pwd + 2 * i, 3, "%02x", raw[i]);
    }
    server srv;
    if (!server_start(&srv, argv[1], pwd)) {
        fprintf(stderr, "the demo server did not start\n");
        server_stop(&srv);
        return 1;
    }
    char addr[32];
    snprintf(addr, sizeof(addr), "127.0.0.1:%u", srv.port);

    vhenv env = NULL;
    vhcon con = NULL;
    vhstmt stmt = NULL;
    /* Kept apart from good, so that a failure after the login still leads to a logout. */
    int logged_in = 0;
    int good = ok(vexa_alloc_env(&env), VSQL_HANDLE_ENV, NULL, "allocating the environment") &&
               ok(vexa_alloc_con(env, &con), VSQL_HANDLE_ENV, env, "allocating a connection");
    /* The attribute value 1 travels in the pointer argument itself, not behind it. */
    good = good && ok(vexa_set_con_attr(con, VSQL_ATTR_LOCAL_CODE, (void*)(intptr_t)1, 0),
                      VSQL_HANDLE_DBC, con, "setting the UTF-8 code page");
    logged_in = good && ok(vexa_login(con, addr, "SYSDBA", pwd), VSQL_HANDLE_DBC, con, "login");
    good = logged_in &&
           ok(vexa_alloc_stmt(con, &stmt), VSQL_HANDLE_DBC, con, "allocating a statement");
    good = good && ok(vexa_exec_direct(stmt, "CREATE TABLE ROAD(ID INT PRIMARY KEY, "
                                             "NAME VARCHAR(30), AMOUNT DEC(10,2))"),
                      VSQL_HANDLE_STMT, stmt, "CREATE TABLE");
    good = good && insert_rows(stmt) && select_rows(stmt);
    if (stmt != NULL) {
        vexa_free_stmt(stmt);
    }
    if (logged_in) {
        /* ok() stands on the left so that the logout happens even when good is already 0. */
        good = ok(vexa_logout(con), VSQL_HANDLE_DBC, con, "logout") && good;
    }
    if (con != NULL) {
        vexa_free_con(con);
    }
    if (env != NULL) {
        vexa_free_env(env);
    }
    server_stop(&srv);
    if (good) {
        printf("road in C17: %d rows written and read back\n", kRows);
    }
    return good ? 0 : 1;
}
