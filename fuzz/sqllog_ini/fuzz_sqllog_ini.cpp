// Arbitrary bytes as "sqllog.ini", read for the server (the first byte picks the
// wanted mode names) and for editing: reading never fails on a bad line, the mode
// list agrees with its count, every text stays terminated, and freeing the modes
// and the user table leaves nothing behind.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "xq/cfg.h"
#include "xq/cfg_slog.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

#include "../scratch_dir.h"

namespace {

std::string g_dir;

int32_t
to_int(xqenv*, const char* text, uint32_t len, int64_t* out)
{
    std::string s(text, len);
    char* end = nullptr;
    long long v = strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0') {
        return -6128;
    }
    *out = v;
    return 0;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (g_dir.empty()) {
        g_dir = scratch_dir("sqllog_ini");
        if (g_dir.empty()) {
            return 0;
        }
        ini_set_str_value(INI_PARA_CONFIG_PATH, g_dir.c_str());
        global_cfg_hook.text_to_int64 = to_int;
    }
    // FILE_PATH would create directories wherever the input points.
    std::string body((const char*)data + 1, size - 1);
    for (char& c : body) {
        c = (char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (body.find("FILE_PATH") != std::string::npos) {
        return 0;
    }
    FILE* f = fopen((g_dir + "/sqllog.ini").c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    static const char* const names[] = {"", "A", "A,B", "<DEFAULT>"};
    ini_set_str_value(INI_PARA_SVR_LOG_NAME, names[data[0] & 3]);
    int for_server = (data[0] >> 2) & 1;
    slog_cfg c;
    slog_cfg_set_default(&c);
    slog_mode m;
    memset(&m, 0, sizeof m);
    int32_t rc = slog_cfg_load_info(nullptr, &c, for_server, &m);
    if (rc < 0 && rc != -503 && rc != -6124) {
        abort();
    }
    int32_t n = 0;
    for (const slog_mode* p = c.mode_first; p != nullptr; p = p->next, n++) {
        if (memchr(p->name, '\0', SLOG_NAME_SIZE) == nullptr ||
            strlen(slog_mode_users(p)) > 32767 || strlen(slog_mode_fuzzy(p)) > 32767) {
            abort();
        }
    }
    if (n != c.mode_count) {
        abort();
    }
    slog_cfg_add_user(nullptr, &c);
    slog_cfg_free(nullptr, &c);
    slog_cfg_mode_clear(nullptr, &m);
    return 0;
}
