/* Helpers of the configuration families. */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "cfg_fam_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

void
cfg_fam_report(uint32_t to, char* msg, const char* fmt, ...)
{
    char text[CFG_FAM_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (to & CFG_FAM_TO_STDERR) {
        aq_fprintf_inner(stderr, "%s", text);
    }
    if (to & CFG_FAM_TO_ELOG) {
        elog_report_ex(ELOG_ERROR, "%s", text);
    }
    if ((to & CFG_FAM_TO_BUF) && msg != nullptr) {
        size_t n = strlen(text);
        if (n > 0 && text[n - 1] == '\n') {
            n--;
        }
        memcpy(msg, text, n);
        msg[n] = '\0';
    }
}

void
cfg_fam_msg(char* msg, const char* fmt, ...)
{
    if (msg == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(msg, CFG_FAM_MSG_SIZE, fmt, ap);
    va_end(ap);
}

namespace {

constexpr mode_t kNewFileMode = 0666; /* less the process's umask, as os_file_create_normal */

/* The file a path names once its symbolic links are followed: the link's own text
 * is read, so a link to a file that does not exist yet names where it would be. */
bool
follow_links(const char* path, std::string* out)
{
    std::string cur = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = cur;
            return true;
        }
        char to[4096];
        ssize_t n = readlink(cur.c_str(), to, sizeof to - 1);
        if (n <= 0) {
            return false;
        }
        to[n] = '\0';
        if (to[0] == '/') {
            cur = to;
        } else {
            size_t slash = cur.rfind('/');
            cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + to;
        }
    }
    return false;
}

bool
write_all(int fd, const char* text, size_t len)
{
    size_t off = 0;
    while (off < len) {
        ssize_t n = write(fd, text + off, len - off);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        off += (size_t)n;
    }
    return true;
}

/* The whole current text of an open file, to put back after a failed rewrite. */
bool
read_all(int fd, std::string* out)
{
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        out->append(buf, (size_t)n);
    }
}

/* The rewrite of an existing file where none can be made beside it. */
int32_t
rewrite_in_place(const std::string& target, const char* text, size_t len,
                 const cfg_fam_write_codes* codes)
{
    int fd = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return errno == EACCES || errno == EROFS || errno == EPERM ? codes->read_only : codes->open;
    }
    std::string old;
    if (!read_all(fd, &old) || ftruncate(fd, 0) != 0) {
        close(fd);
        return codes->replace;
    }
    bool ok = lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, text, len) && fsync(fd) == 0;
    if (!ok && ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0) {
        write_all(fd, old.data(), old.size());
    }
    ok = close(fd) == 0 && ok;
    return ok ? 0 : codes->write;
}

}  // namespace

int32_t
cfg_fam_file_replace(const char* path, const char* text, size_t len,
                     const cfg_fam_write_codes* codes)
{
    std::string target;
    if (path == nullptr || path[0] == '\0' || !follow_links(path, &target)) {
        return codes->open;
    }
    struct stat st;
    bool existed = stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) {
        return codes->open;
    }
    if (!existed && codes->create == 0) {
        return codes->open;
    }
    if (existed && access(target.c_str(), W_OK) != 0) {
        return codes->read_only;
    }
    static std::atomic<uint32_t> serial{0};
    char tmp[4096 + 64];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp.%d.%u", target.c_str(), (int)getpid(),
                     (unsigned)serial.fetch_add(1));
    if (n < 0 || (size_t)n >= sizeof tmp) {
        return existed ? codes->open : codes->create;
    }
    // A new file gets what a file created anew gets; a replacement starts closed to
    // others and takes the old file's bits once it is whole.
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : kNewFileMode);
    if (fd < 0) {
        if (existed) {
            return rewrite_in_place(target, text, len, codes);
        }
        return codes->create;
    }
    if (existed && fchown(fd, st.st_uid, st.st_gid) != 0) {
        // The owner or group is not this process's to give: a file renamed over the
        // old one would change hands, so the old file itself takes the new text.
        close(fd);
        unlink(tmp);
        return rewrite_in_place(target, text, len, codes);
    }
    bool ok = write_all(fd, text, len) && fsync(fd) == 0;
    // After the owner: a change of owner may clear the set-id bits.
    if (ok && existed) {
        ok = fchmod(fd, st.st_mode & 07777) == 0;
    }
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(tmp);
        return codes->write;
    }
    if (rename(tmp, target.c_str()) != 0) {
        unlink(tmp);
        // A sticky folder refuses to replace another user's file though the file
        // itself is writable: it is rewritten where it stands.
        return existed ? rewrite_in_place(target, text, len, codes) : codes->replace;
    }
    return 0;
}

int32_t
cfg_fam_key_uint(uint32_t row, char* text, int32_t zero_ok, uint32_t* out)
{
    const ini_other_item* item = ini_get_other_ini_info_by_index(row);
    if (item == nullptr || text == nullptr || !ini_is_integer(text)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, 0);
    // "09" passes the digit test but base 0 stops at the 9: a value not read to
    // its end would silently become another number.
    if (errno != 0 || end == text || *end != '\0' || v > UINT32_MAX) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (!(zero_ok && v == 0) && ((int64_t)v < item->min_value || (int64_t)v > item->max_value)) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    *out = (uint32_t)v;
    return 0;
}

size_t
cfg_fam_trim_copy(const char* text, char* out, size_t cap)
{
    if (text == nullptr) {
        text = "";
    }
    while (*text == ' ' || *text == '\t') {
        text++;
    }
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) {
        n--;
    }
    size_t k = n < cap ? n : cap - 1;
    memcpy(out, text, k);
    out[k] = '\0';
    return n < cap ? n : cap;
}

}  // extern "C"
