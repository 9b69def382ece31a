// The call trace file and the raw message dumps.
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "vexa_trace.h"
#include "xq/cpu.h"
#include "xq/os.h"
#include "xq/os_safe.h"
#include "xqvexa.h"
#include "xq/vexa_infra.h"

extern "C" {
char vexa_trc_dir[VEXA_TRC_DIR_MAX + 1];
}

namespace {

constexpr const char* kDefaultTrace = "./vexa_trace.log";
constexpr const char* kMsgTrace = "vexa_msg_trc.log";
constexpr size_t kHeadMax = 2048;
// Commands whose bodies carry credentials: LOGIN and the password change.
constexpr uint16_t kCmdLogin = 1;
constexpr uint16_t kCmdChangePwd = 25;
constexpr int32_t kCmdOffset = 4;

// Trace and dump files may hold SQL texts and data: only their owner reads them.
// They often lie in a shared working folder, so a link planted at the name is not
// followed and only a regular file of this user, under this one name, is written.
FILE*
open_private(const char* path, const char* mode)
{
    int fd = os_file_open_safe(path, O_RDWR | O_APPEND | O_CREAT, 0600, OS_SAFE_WRITER, nullptr, 0);
    if (fd < 0) {
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (f == nullptr) {
        close(fd);
    }
    return f;
}

}  // namespace

extern "C" void
vexa_trace_init(const char* value)
{
    if (value == nullptr || strcasecmp(value, "0") == 0) {
        vexa_trc_dir[0] = '\0';
        return;
    }
    const char* path = strcmp(value, "1") == 0 ? kDefaultTrace : value;
    size_t n = strlen(path);
    if (n > VEXA_TRC_DIR_MAX) {
        vexa_trc_dir[0] = '\0';
        return;
    }
    memcpy(vexa_trc_dir, path, n + 1);
}

extern "C" void
vexa_get_timestamp(char* buf)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    struct tm tm;
    localtime_r(&secs, &tm);
    // The fields are bounded by the calendar, but the compiler sees full ints.
    snprintf(buf, 32, "%04d-%02d-%02d %02d:%02d:%02d.%03d", (tm.tm_year + 1900) % 10000,
             (tm.tm_mon + 1) % 100, tm.tm_mday % 100, tm.tm_hour % 100, tm.tm_min % 100,
             tm.tm_sec % 100, static_cast<int>(tv.tv_usec / 1000) % 1000);
}

extern "C" FILE*
vexa_open_trace_file(void)
{
    return open_private(vexa_trc_dir, "a+");
}

extern "C" void
vexa_close_trace_file(FILE* file)
{
    if (file != nullptr) {
        fclose(file);
    }
}

extern "C" void
vexa_trace(const char* fmt, ...)
{
    char stamp[32];
    vexa_get_timestamp(stamp);
    char head[kHeadMax];
    snprintf(head, sizeof(head), "%s[%lld][%lld]\t", stamp, static_cast<long long>(getpid()),
             static_cast<long long>(os_thread_self_id()));
    FILE* f = vexa_open_trace_file();
    if (f == nullptr) {
        return;
    }
    fputs(head, f);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
    fputs("\n", f);
    fflush(f);
    vexa_close_trace_file(f);
}

extern "C" void
vexa_trace_col_call_enter(const char* name, const void* stmt, uint16_t col, int16_t ctype,
                          const void* buf, int64_t buf_len, const int64_t* ind,
                          const int64_t* written, int32_t two)
{
    if (!vexa_trace_on()) {
        return;
    }
    // The written-length pointer is one more parameter line of the same record.
    char extra[sizeof(VEXA_TRC_PAR) + 32] = "";
    if (two) {
        snprintf(extra, sizeof(extra), VEXA_TRC_PAR "slength*\t%p\n",
                 static_cast<const void*>(written));
    }
    vexa_trace("ENTER %s\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR "uvint2\t%u\n" VEXA_TRC_PAR
               "svint2\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR
               "slength\t%lld\n" VEXA_TRC_PAR "slength*\t%p\n%s",
               name, stmt, col, ctype, vexa_trc_get_c_type(ctype), buf,
               static_cast<long long>(buf_len), static_cast<const void*>(ind), extra);
}

extern "C" void
vexa_trc_smsg(int32_t con_no, const void* data, int32_t len)
{
    FILE* f = open_private(kMsgTrace, "ab");
    if (f == nullptr) {
        return;
    }
    fprintf(f, "Connection %d sending %d bytes: ", con_no, len);
    bool secret = false;
    if (data != nullptr && len >= kCmdOffset + 2) {
        uint16_t cmd = cpu_read_2bytes(static_cast<const uint8_t*>(data) + kCmdOffset);
        secret = cmd == kCmdLogin || cmd == kCmdChangePwd;
    }
    if (!secret && data != nullptr && len > 0) {
        fwrite(data, 1, static_cast<size_t>(len), f);
    }
    fputs("\r\n", f);
    fclose(f);
}

extern "C" void
vexa_trc_rmsg(int64_t con_no, int32_t result)
{
    FILE* f = open_private(kMsgTrace, "ab");
    if (f == nullptr) {
        return;
    }
    fprintf(f, "Connection %ld recving : ", static_cast<long>(con_no));
    fputs(result < 0 ? "Failed.\n" : "Succeeded.\n", f);
    fclose(f);
}
