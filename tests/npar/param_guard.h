/* Sets server parameters and data-layer settings for one test and puts them back. */
#ifndef XQ_TEST_PARAM_GUARD_H
#define XQ_TEST_PARAM_GUARD_H

#include <string.h>

#include <utility>
#include <vector>

#include "xq/dta.h"
#include "xq/ini.h"

class SettingsGuard {
public:
    SettingsGuard() : dta_(global_dta_var) {}
    ~SettingsGuard()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            write(it->first, it->second);
        }
        global_dta_var = dta_;
    }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

    /* A parameter of the running set, as a process that read "xq.ini" would hold it. */
    void para(uint32_t n, int32_t value)
    {
        saved_.emplace_back(n, ini_get_value2(nullptr, n));
        write(n, value);
    }

private:
    static void write(uint32_t n, int32_t value)
    {
        memcpy(ini_altertable_item_get(n)->run_value, &value, sizeof value);
    }
    dta_var dta_;
    std::vector<std::pair<uint32_t, int32_t>> saved_;
};

#endif
