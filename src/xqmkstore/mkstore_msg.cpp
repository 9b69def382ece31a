// Messages of the key-store programs: "mkstore<code>: " and the text of the message
// language on standard error, or the text alone on standard output. Chinese texts
// are kept in GB18030 and shown as stored on GBK and GB18030 consoles, else in UTF-8,
// and Traditional Chinese in Big5 where the console is neither.
#include <stdio.h>
#include <string.h>

#include "mkstore_int.h"
#include "xq/ucvt.h"

namespace {

const mkstore_err_info*
row_of(int32_t code)
{
    int32_t i = MKSTORE_ERR_FIRST - code;
    return i >= 0 && i < MKSTORE_ERR_COUNT ? &mkstore_err_tbl[i] : nullptr;
}

// text (GB18030) for the console's code page into out.
void
for_console(int32_t lang, int32_t local_code, const char* text, char* out, uint32_t cap)
{
    size_t n = strlen(text);
    if (local_code == PG_GBK || local_code == PG_GB18030) {
        snprintf(out, cap, "%s", text);
        return;
    }
    char utf8[1024];
    uint64_t w = 0;
    if (xq_LocalToUtf(text, n, PG_GB18030, utf8, sizeof utf8 - 1, nullptr, nullptr, &w) < 0) {
        snprintf(out, cap, "%s", text);
        return;
    }
    utf8[w] = '\0';
    if (local_code == PG_UTF8 || lang != 2) {
        snprintf(out, cap, "%s", utf8);
        return;
    }
    uint64_t b = 0;
    if (xq_UtfToLocal(utf8, w, PG_BIG5, out, cap - 1, nullptr, nullptr, &b) < 0) {
        snprintf(out, cap, "%s", utf8);
        return;
    }
    out[b] = '\0';
}

}  // namespace

extern "C" {

void
mkstore_format(int32_t lang, int32_t local_code, int32_t code, const char* arg, char* out,
               uint32_t cap)
{
    const mkstore_err_info* r = row_of(code);
    if (r == nullptr || cap == 0) {
        if (cap > 0) {
            out[0] = '\0';
        }
        return;
    }
    const char* fmt = lang == 0 ? r->zh_cn : lang == 2 ? r->zh_tw : r->en;
    char shown[1024];
    if (lang == 0 || lang == 2) {
        for_console(lang, local_code, fmt, shown, sizeof shown);
    } else {
        snprintf(shown, sizeof shown, "%s", fmt);
    }
    // Rows of one argument show it where the text has "%s"; the others never do.
    const char* at = r->args == 1 ? strstr(shown, "%s") : nullptr;
    if (at != nullptr) {
        snprintf(out, cap, "%.*s%s%s", (int)(at - shown), shown, arg != nullptr ? arg : "", at + 2);
    } else {
        const size_t n = strnlen(shown, cap - 1);
        memcpy(out, shown, n);
        out[n] = '\0';
    }
}

int32_t
mkstore_report_error(mkstore_ctl_info* ctl, int32_t code, const char* arg)
{
    if (ctl->msg_flag == 1) {
        // The whole line stays within 1023 bytes.
        char text[1000];
        char line[1024];
        mkstore_format(ctl->lang, ctl->local_code, code, arg, text, sizeof text);
        int n = snprintf(line, sizeof line, "mkstore%d: %s", (int)code, text);
        if (n > 0) {
            fprintf(stderr, "%s\n", line);
        }
    }
    return code;
}

int32_t
mkstore_report_info(mkstore_ctl_info* ctl, int32_t code, int32_t newline)
{
    if (ctl->msg_flag == 1) {
        char text[1024];
        mkstore_format(ctl->lang, ctl->local_code, code, nullptr, text, sizeof text);
        fprintf(stdout, newline ? "%s\n" : "%s", text);
    }
    return code;
}

}  // extern "C"
