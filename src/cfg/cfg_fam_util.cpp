/* Helpers of the configuration families. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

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

int32_t
cfg_fam_file_replace(const char* path, const char* text, size_t len)
{
    struct stat st;
    bool existed = stat(path, &st) == 0;
    char tmp[1024];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp.%d", path, (int)getpid());
    if (n < 0 || (size_t)n >= sizeof tmp) {
        return existed ? CFG_FAM_ERR_NO_ACCESS : CFG_FAM_ERR_CREATE;
    }
    int32_t fd = os_file_create_normal(tmp);
    if (fd == -1) {
        return existed ? CFG_FAM_ERR_NO_ACCESS : CFG_FAM_ERR_CREATE;
    }
    bool ok = true;
    size_t off = 0;
    while (ok && off < len) {
        uint32_t part = len - off > (1u << 30) ? (1u << 30) : (uint32_t)(len - off);
        ok = os_file_write_normal(fd, text + off, part, nullptr) != 0;
        off += part;
    }
    if (ok) {
        ok = os_file_flush(fd) != 0;
    }
    if (ok && existed) {
        ok = fchmod(fd, st.st_mode & 07777) == 0;
    }
    os_file_close(fd);
    if (ok) {
        ok = rename(tmp, path) == 0;
    }
    if (!ok) {
        unlink(tmp);
        return CFG_FAM_ERR_WRITE;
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
