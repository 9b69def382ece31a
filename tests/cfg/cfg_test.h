/* Test helpers: every test starts from the state of a process that read nothing. */
#ifndef XQ_TESTS_CFG_TEST_H
#define XQ_TESTS_CFG_TEST_H

#include <gtest/gtest.h>

#include <string.h>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "xq/cfg.h"

/* The registry family as the tests set it (defined in
 * test_cfg_dll.cpp in place of the library's "nothing loaded" answers). */
struct FamilyStandIn {
    int32_t dcr_inited = 0;
    uint32_t dcr_seqno = 0;
    uint32_t dcr_asm_port = 0;
};
extern FamilyStandIn g_family;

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
        g_family = FamilyStandIn{};
    }
};

#endif
