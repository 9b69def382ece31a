/* Test helpers: every test starts from the state of a process that read nothing. */
#ifndef XQ_TESTS_CFG_TEST_H
#define XQ_TESTS_CFG_TEST_H

#include <gtest/gtest.h>

#include <string.h>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_small.h"

class CleanConfig : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        memset(&global_ini_info, 0, sizeof global_ini_info);
        memset(&temp_ini_info, 0, sizeof temp_ini_info);
        memset(&default_ini_info, 0, sizeof default_ini_info);
        memset(&global_cfg_hook, 0, sizeof global_cfg_hook);
        global_sysinfo_load = 0;
        xqdcr_cfg_sys_destroy();
    }
};

#endif
