/* An application in C linked to the driver: it connects with a login password and
 * a key password, disconnects, frees the connection and the environment, then
 * reads its own memory (the heap and every anonymous writable mapping, thread
 * stacks among them) through /proc/self/mem and counts the copies of either
 * password left, in the local and in the UTF-16 form:
 *   odbc_wipe_host MODE SERVER CERTDIR PWD SSLPWD
 * MODE: driver (SQLDriverConnect), driverw (SQLDriverConnectW) or browse
 * (SQLBrowseConnect), each with the whole connection string. Prints
 * "rc <connect's return> pwd <n> sslpwd <n> canary <n>", the canary a text the
 * program freed unwiped itself, which the scan must find. The connect runs on a
 * thread of its own so that the driver's stack frames lie in a mapping read.
 * Exit 0 when the scan ran, 2 on bad arguments, 3 when memory cannot be read. */
#include <fcntl.h>
#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

struct job {
    const char* mode;
    const char* server;
    const char* certs;
    const char* pwd;
    const char* ssl_pwd;
    int rc;
};

/* Appends text at *at in buf (cap bytes) without the printf family, whose work
 * buffers would hold pieces of the passwords. */
static void
put(char* buf, size_t cap, size_t* at, const char* text)
{
    size_t n = strlen(text);
    if (*at + n + 1 > cap) {
        n = cap - *at - 1;
    }
    memcpy(buf + *at, text, n);
    *at += n;
    buf[*at] = '\0';
}

static void*
run(void* arg)
{
    struct job* j = arg;
    char in[1024];
    size_t at = 0;
    put(in, sizeof in, &at, "DRIVER=xq;SERVER=");
    put(in, sizeof in, &at, j->server);
    put(in, sizeof in, &at, ";UID=SYSDBA;PWD=");
    put(in, sizeof in, &at, j->pwd);
    put(in, sizeof in, &at, ";SSL_PATH=");
    put(in, sizeof in, &at, j->certs);
    put(in, sizeof in, &at, ";SSL_PWD=");
    put(in, sizeof in, &at, j->ssl_pwd);
    char out[1024];
    SQLWCHAR win[1024], wout[1024];
    SQLSMALLINT len = 0;
    SQLHENV env = NULL;
    SQLHDBC con = NULL;
    j->rc = -99;
    if (SQLAllocHandle(SQL_HANDLE_ENV, NULL, &env) != SQL_SUCCESS ||
        SQLAllocHandle(SQL_HANDLE_DBC, env, &con) != SQL_SUCCESS) {
        return NULL;
    }
    SQLRETURN rc;
    if (strcmp(j->mode, "driverw") == 0) {
        size_t i = 0;
        for (; in[i] != '\0'; i++) {
            win[i] = (unsigned char)in[i];
        }
        win[i] = 0;
        rc = SQLDriverConnectW(con, NULL, win, SQL_NTS, wout, 1024, &len, SQL_DRIVER_NOPROMPT);
    } else if (strcmp(j->mode, "browse") == 0) {
        rc = SQLBrowseConnect(con, (SQLCHAR*)in, SQL_NTS, (SQLCHAR*)out, sizeof out, &len);
    } else {
        rc = SQLDriverConnect(con, NULL, (SQLCHAR*)in, SQL_NTS, (SQLCHAR*)out, sizeof out, &len,
                              SQL_DRIVER_NOPROMPT);
    }
    j->rc = rc;
    if (SQL_SUCCEEDED(rc)) {
        SQLDisconnect(con);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, con);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    /* What the application itself held. */
    explicit_bzero(in, sizeof in);
    explicit_bzero(out, sizeof out);
    explicit_bzero(win, sizeof win);
    explicit_bzero(wout, sizeof wout);
    return NULL;
}

/* Copies of needle (n bytes) in the n-byte text at p. */
static long
count_in(const unsigned char* p, size_t size, const unsigned char* needle, size_t n)
{
    long found = 0;
    const unsigned char* end = p + size;
    while ((size_t)(end - p) >= n) {
        const unsigned char* hit = memmem(p, (size_t)(end - p), needle, n);
        if (hit == NULL) {
            break;
        }
        found++;
        p = hit + 1;
    }
    return found;
}

struct needle {
    unsigned char bytes[512];
    size_t n;
};

static void
make_needles(const char* text, struct needle* narrow, struct needle* wide)
{
    narrow->n = strlen(text);
    memcpy(narrow->bytes, text, narrow->n);
    wide->n = 0;
    for (size_t i = 0; i < narrow->n; i++) {
        wide->bytes[wide->n++] = (unsigned char)text[i];
        wide->bytes[wide->n++] = 0;
    }
}

int
main(int argc, char** argv)
{
    if (argc != 6 || strlen(argv[4]) > 200 || strlen(argv[5]) > 200 || strlen(argv[4]) == 0 ||
        strlen(argv[5]) == 0) {
        fprintf(stderr, "usage: odbc_wipe_host MODE SERVER CERTDIR PWD SSLPWD\n");
        return 2;
    }
    struct job j = {argv[1], argv[2], argv[3], argv[4], argv[5], 0};
    pthread_t t;
    if (pthread_create(&t, NULL, run, &j) != 0 || pthread_join(t, NULL) != 0) {
        return 3;
    }
    /* A text freed unwiped, that the scan must find: proof that it reads freed
     * memory where the driver's lies (planted last, as the next block of its size
     * would take its place). */
    static const char kCanary[] = "canary:freed-unwiped-4be1";
    char* planted = malloc(96);
    if (planted == NULL) {
        return 3;
    }
    /* Past the allocators' bookkeeping of a freed block (its first 16 bytes). */
    memcpy(planted + 32, kCanary, sizeof kCanary);
    /* Kept from the optimizer, which would drop a store that nothing reads. */
    __asm__ volatile("" : : "r"(planted) : "memory");
    free(planted);
    /* The read buffer and the needles live in pages of their own, left out.
     * Residence is asked for 64 MiB at a time (a sanitizer's runtime maps hundreds
     * of gigabytes it never touches); what is resident is read a page at a time. */
    const size_t kChunk = 1 << 16;
    const size_t kSpan = (size_t)64 << 20;
    unsigned char* area = mmap(NULL, kChunk + 6 * sizeof(struct needle), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        return 3;
    }
    struct needle* nd = (struct needle*)(area + kChunk);
    make_needles(argv[4], &nd[0], &nd[1]);
    make_needles(argv[5], &nd[2], &nd[3]);
    make_needles(kCanary, &nd[4], &nd[5]);
    long copies[6] = {0, 0, 0, 0, 0, 0};
    FILE* maps = fopen("/proc/self/maps", "r");
    int mem = open("/proc/self/mem", O_RDONLY);
    if (maps == NULL || mem < 0) {
        return 3;
    }
    /* The list first, read whole: reading memory must not change the mappings read. */
    static uintptr_t ranges[4096][2];
    size_t nr = 0;
    char line[4096];
    while (nr < 4096 && fgets(line, sizeof line, maps) != NULL) {
        unsigned long lo = 0, hi = 0, ino = 0;
        char perms[8] = "", dev[32] = "";
        unsigned long long off = 0;
        int name_at = 0;
        if (sscanf(line, "%lx-%lx %7s %llx %31s %lu %n", &lo, &hi, perms, &off, dev, &ino,
                   &name_at) < 6) {
            continue;
        }
        const char* name = line + name_at;
        const int anon = ino == 0 && (name[0] == '\n' || name[0] == '\0');
        const int heap = strncmp(name, "[heap]", 6) == 0;
        /* More than a terabyte: a sanitizer's shadow, no data of ours. */
        if (perms[0] != 'r' || perms[1] != 'w' || !(anon || heap) || hi - lo > (1ul << 40)) {
            continue;
        }
        ranges[nr][0] = lo;
        ranges[nr][1] = hi;
        nr++;
    }
    fclose(maps);
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    static unsigned char resident[16384];
    for (size_t r = 0; r < nr; r++) {
        for (uintptr_t at = ranges[r][0]; at < ranges[r][1]; at += kSpan) {
            size_t size = ranges[r][1] - at < kSpan ? ranges[r][1] - at : kSpan;
            /* Pages never touched hold nothing; reading them would make them. */
            if (mincore((void*)at, size, resident) != 0) {
                continue;
            }
            for (size_t p = 0; p < size / page; p++) {
                const uintptr_t addr = at + p * page;
                if ((resident[p] & 1) == 0 ||
                    (addr >= (uintptr_t)area && addr < (uintptr_t)area + kChunk + page)) {
                    continue;
                }
                /* A page and the start of the next, for a copy across the edge. */
                size_t want = page + (p + 1 < size / page && (resident[p + 1] & 1) ? 511 : 0);
                ssize_t got = pread(mem, area, want, (off_t)addr);
                if (got <= 0) {
                    continue;
                }
                for (int k = 0; k < 6; k++) {
                    /* Only copies that start in this page count. */
                    size_t span =
                        (size_t)got < page + nd[k].n - 1 ? (size_t)got : page + nd[k].n - 1;
                    copies[k] += count_in(area, span, nd[k].bytes, nd[k].n);
                }
            }
        }
    }
    close(mem);
    printf("rc %d pwd %ld sslpwd %ld canary %ld\n", j.rc, copies[0] + copies[1],
           copies[2] + copies[3], copies[4]);
    return 0;
}
