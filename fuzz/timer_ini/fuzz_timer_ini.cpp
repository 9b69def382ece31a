// Arbitrary bytes as "xqtimer.ini", read and then checked as a whole with the
// project's own date-time services standing in for the host's: a failed read or
// check leaves no timer, and the timers that stand keep terminated texts and a
// list whose length is the count.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "xq/cfg.h"
#include "xq/cfg_timer.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/xqtime.h"

#include "../scratch_dir.h"

namespace {

int32_t
parse(xqenv* env, const char* text, uint32_t len, xqtime* out)
{
    return xqtime_from_char(env, text, len, out);
}
int32_t
cmp(xqtime a, xqtime b)
{
    return xqtime_cmp(&a, &b);
}
int32_t
check(xqenv* env, xqtime v)
{
    return xqtime_datetime_validate(env, &v);
}
int32_t
period(xqenv*, xqtime a, xqtime b, double)
{
    return xqtime_cmp(&a, &b) <= 0 ? 0 : -820;
}

std::string g_dir;

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_dir.empty()) {
        g_dir = scratch_dir("timer_ini");
        if (g_dir.empty()) {
            return 0;
        }
        ini_set_str_value(INI_PARA_CONFIG_PATH, g_dir.c_str());
        global_cfg_hook.dt_from_text = parse;
        global_cfg_hook.dt_cmp = cmp;
        global_cfg_hook.dt_check = check;
        global_cfg_hook.timer_time = period;
    }
    std::string path = g_dir + "/xqtimer.ini";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(data, 1, size, f);
    fclose(f);
    int32_t rc = ntimer_cfg_sys_init(nullptr, 0);
    if (rc == 0) {
        rc = ntimer_cfg_sys_check(nullptr);
    }
    const struct ntimer_cfg_sys* s = ntimer_cfg_sys_get();
    if (rc != 0 && (s->count != 0 || s->first != nullptr || s->ready != 0)) {
        abort();
    }
    uint32_t n = 0;
    for (const ntimer_cfg* t = s->first; t != nullptr; t = t->next, n++) {
        if (memchr(t->name, '\0', NTIMER_NAME_SIZE) == nullptr ||
            memchr(t->describe, '\0', NTIMER_NAME_SIZE) == nullptr ||
            memchr(t->repeat_interval, '\0', NTIMER_REPEAT_SIZE) == nullptr) {
            abort();
        }
    }
    if (n != s->count) {
        abort();
    }
    ntimer_cfg_sys_destroy();
    unlink(path.c_str());
    return 0;
}
