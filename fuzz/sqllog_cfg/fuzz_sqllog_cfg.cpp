// Arbitrary bytes as a configuration text merged into an empty "sqllog.ini" model:
// a refusal names a terminated mode and key, an accepted text writes a file that
// reads back with the same modes in the same order, and freeing leaves nothing.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "xq/cfg.h"
#include "xq/cfg_slog.h"

#include "../scratch_dir.h"

namespace {

// Set once the scratch directory exists, so an empty path also means the number hook is not
// installed yet.
std::string g_path;

// Takes the text only if strtoll reads it to the end: "12" gives 12, while "12x" stops at the x
// and gives -6128. The copy supplies the terminator strtoll needs, as the text comes with a
// length.
int32_t
to_int(xqenv*, const char* text, uint32_t len, int64_t* out)
{
    std::string s(text, len);
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    // For an empty text *end is already the terminator, so without the first test it would pass as
    // 0.
    if (s.empty() || *end != '\0') {
        return -6128;
    }
    *out = v;
    return 0;
}

std::vector<std::string>
names(const slog_ini_model& m)
{
    std::vector<std::string> v;
    int32_t n = 0;
    for (const slog_ini_mode* p = m.mode_first; p != nullptr; p = p->next, n++) {
        // Must come before push_back, which reads the name up to its terminator.
        if (memchr(p->name, '\0', SLOG_NAME_SIZE) == nullptr) {
            abort();
        }
        v.push_back(p->name);
    }
    if (n != m.mode_count) {
        abort();
    }
    return v;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_path.empty()) {
        const std::string& dir = scratch_dir("sqllog_cfg");
        if (dir.empty()) {
            return 0;
        }
        g_path = dir + "/sqllog.ini";
        global_cfg_hook.text_to_int64 = to_int;
    }
    std::string text((const char*)data, size);
    // The decoder gets a C string, so a text with a zero byte inside would be cut there.
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    slog_ini_model model;
    memset(&model, 0, sizeof model);
    char name[SLOG_NAME_SIZE];
    char key[SLOG_NAME_SIZE];
    // Filled without a terminator, so one found after a -6859 refusal was put there by the
    // decoder.
    memset(name, 'x', sizeof name);
    memset(key, 'x', sizeof key);
    int32_t rc = slog_decode_sqllog_cfg(nullptr, &model, text.c_str(), name, key);
    if (rc == -6859 &&
        (memchr(name, '\0', sizeof name) == nullptr || memchr(key, '\0', sizeof key) == nullptr)) {
        abort();
    }
    // Taken after the decode and for refused texts too, so the list and its count must agree
    // whatever rc is.
    std::vector<std::string> before = names(model);
    if (rc == 0 && slog_write_sqllog_ini(nullptr, g_path.c_str(), &model) == 0) {
        slog_ini_model back;
        memset(&back, 0, sizeof back);
        // Here 1 is the code of a good read, unlike the 0 of the two calls above.
        if (slog_decode_sqllog_ini(nullptr, g_path.c_str(), &back) != 1 || names(back) != before) {
            abort();
        }
        slog_sqllog_ini_free(nullptr, &back);
    }
    slog_sqllog_ini_free(nullptr, &model);
    return 0;
}
