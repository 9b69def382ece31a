/* The built-in defaults and their order of effect. */
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "cfg_test.h"
#include "xq/cfg_arch.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

// Fills a private ini_info with ini_set_default_value_low and checks the fields, reached by member
// name or through the byte offset the parameter catalogue gives for an index. The two flags passed
// to the filler choose the cluster and secure variants. Its other inputs are process-wide:
// global_sysinfo_load, global_ini_info and the archive configuration. A case therefore sets up
// that state, calls the filler and then compares. Several cases fill the same set more than once,
// so what an earlier fill left behind matters to the next check.
class IniDefault : public CleanConfig {
protected:
    // A set of its own, so the running set stays as the case leaves it.
    ini_info* set = nullptr;
    void SetUp() override
    {
        CleanConfig::SetUp();
        // Made after the base set-up and deleted before the base tear-down, so the set lives
        // wholly inside the base fixture's state.
        set = new ini_info();
    }
    void TearDown() override
    {
        delete set;
        CleanConfig::TearDown();
    }
    // Reads a field by catalogue index: the item's offset counts bytes from the start of the set.
    // Copying with memcpy avoids reading through a pointer of the wrong type. The index must
    // belong to a 32-bit integer field, as nothing here checks the kind.
    int32_t ival(uint32_t n) const
    {
        int32_t v;
        memcpy(&v, (const uint8_t*)set + ini_altertable_item_get(n)->offset, sizeof v);
        return v;
    }
    // The size of v decides how much is copied, so an integer parameter's index would also pull in
    // bytes of the neighbouring field.
    double dval(uint32_t n) const
    {
        double v;
        memcpy(&v, (const uint8_t*)set + ini_altertable_item_get(n)->offset, sizeof v);
        return v;
    }
    // Gives a pointer into the set, not a copy: it shows the result of later fills and is dead
    // after TearDown. It suits texts stored inline; for a field that holds a pointer it would give
    // the pointer's own bytes.
    const char* sval(uint32_t n) const
    {
        return (const char*)set + ini_altertable_item_get(n)->offset;
    }
};

struct IntCase {
    uint32_t n;
    int32_t want;
};

TEST_F(IniDefault, ClearedSetPlainDefaults)
{
    ini_set_default_value_low(set, 0, 0);
    // RAC_N_CTLS and KLT_N_CTLS name one shared field, so their rows must carry the same number
    // and change together.
    const IntCase ints[] = {
        {INI_PARA_PORT_NUM, 5236},
        {INI_PARA_GLOBAL_PAGE_SIZE, 8192},
        {INI_PARA_BUFFER, 1000},
        {INI_PARA_CTL_BAK_NUM, 100},
        {INI_PARA_MERGE_OPT_FLAG, 1},
        {INI_PARA_SMALL_TABLE_THRESHOLD, 2560},
        {INI_PARA_LARGE_MEM_THRESHOLD, 12800},
        {INI_PARA_INHERIT_PRIV_MODE, 1},
        {INI_PARA_PARALLEL_POLICY, 0},
        {INI_PARA_ENHANCED_BEXP_TRANS_GEN, 3},
        {INI_PARA_REDOS_BUF_SIZE, 1024},
        {INI_PARA_TEMP_SIZE, 0},
        {INI_PARA_PAGE_TAIL_SIZE, 8},
        {INI_PARA_RAC_N_CTLS, 132096},
        {INI_PARA_KLT_N_CTLS, 132096},
        {INI_PARA_RAC_N_POOLS, 19},
        {INI_PARA_KLT_N_POOLS, 19},
        {INI_PARA_PWD_POLICY, 15},
        {INI_PARA_PWD_MIN_LEN, 8},
        {INI_PARA_MAC_LABEL_OPTION, 1},
        {INI_PARA_LOCKID_MODE, 1},
        {INI_PARA_DB_BLOCK_ENC_ID, 2049},
        {INI_PARA_HA_INST_CHECK_PORT, 65534},
        {INI_PARA_ENABLE_MAC, 1},
        {INI_PARA_PAGE_CHKSUM_POLICY, 1},
        {INI_PARA_USE_NEW_HASH, 1},
        {INI_PARA_KLT_NODE, 1},
        {INI_PARA_LARGE_OBJECT_THRESHOLD, 0},
    };
    for (const auto& c : ints) {
        EXPECT_EQ(ival(c.n), c.want) << ini_altertable_item_get(c.n)->name;
    }
    // These compare doubles exactly, which holds while the default is stored from the same literal
    // and not computed.
    EXPECT_EQ(dval(INI_PARA_LPQ_MOTION_FACTOR), 58.0);
    EXPECT_EQ(dval(INI_PARA_INDEX_SKIP_SCAN_RATE), 0.0025);
    EXPECT_EQ(dval(INI_PARA_KLT_RESERVE_PERCENT), 0.08);
    EXPECT_EQ(dval(INI_PARA_COST_PARALLEL_FACTOR), 1.0);
    struct TextCase {
        uint32_t n;
        const char* want;
    };
    const TextCase texts[] = {
        {INI_PARA_COMMIT_WRITE, "IMMEDIATE,WAIT"},
        {INI_PARA_NLS_NUMERIC_CHARACTERS, ".,"},
        {INI_PARA_BLOCK_ENCRYPTION_MODE, "AES-128-ECB"},
        {INI_PARA_SVR_LOG_NAME, "SLOG_ALL"},
        {INI_PARA_SQL_TRACE_MASK, "1"},
        {INI_PARA_SVR_LOG_FILE_PATH, "../log"},
        {INI_PARA_TRC_LOG_MODULE, "ALL"},
        {INI_PARA_SQLTUNE_CATEGORY, "DEFAULT"},
        {INI_PARA_LOG_FILE_POSTFIX_NAME, "log"},
        {INI_PARA_DCRS_IP, "LOCALHOST"},
        {INI_PARA_CTL_PATH, ""},
    };
    for (const auto& c : texts) {
        EXPECT_STREQ(sval(c.n), c.want) << ini_altertable_item_get(c.n)->name;
    }
    // Comes to 7680 * 1024 = 7864320.
    EXPECT_EQ(set->work_thrd_stack_limit, (8192 - 512) * 1024);
    // The list texts start over, empty, in the set's own inline buffers.
    EXPECT_EQ(set->rs_cache_tables, set->rs_cache_tables_buf);
    // The list checks compare addresses, not contents: a pointer into another set's buffer would
    // pass a text compare but fail here.
    EXPECT_EQ(set->load_table, set->load_table_buf);
    EXPECT_EQ(set->load_htable, set->load_htable_buf);
    EXPECT_EQ(set->clt_cache_tables, set->clt_cache_tables_buf);
    EXPECT_EQ(set->db_file_name_convert, set->db_file_name_convert_buf);
    EXPECT_STREQ(set->load_htable_sum, "");
}

TEST_F(IniDefault, EveryAssignedDefaultIsWithinItsBoundsOrDocumented)
{
    ini_set_default_value_low(set, 0, 0);
    // Defaults below the minimum stand in the catalogue as they are; none above.
    const std::set<std::string> below = {"KLT_NODE",
                                         "TEMP_SIZE",
                                         "AUDIT_SPACE_LIMIT",
                                         "DW_PORT",
                                         "ARCH_SPACE_FREE_THRESHOLD",
                                         "ELOG_ARCH_TIMEOUT"};
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        // ival would misread a parameter that is not an integer, and a row of kind INI_DEF_NONE is
        // left alone by the filler, so it has no default to judge.
        if (!ini_para_is_integer(n) || ini_def_tbl[n].kind == INI_DEF_NONE) {
            continue;
        }
        const ini_alter_item* it = ini_altertable_item_get(n);
        // Taken as unsigned, as is the maximum below, so that a bound above 2147483647 compares
        // correctly.
        uint32_t v = (uint32_t)ival(n);
        SCOPED_TRACE(it->name);
        EXPECT_LE(v, (uint32_t)it->max_value);
        // v was unsigned before it was widened, so it is never negative and only a positive
        // minimum can lie above it. A name in the list is allowed, not required, to fall below.
        if ((int64_t)v < it->min_value && it->min_value > 0) {
            EXPECT_TRUE(below.count(it->name)) << v;
        }
    }
}

TEST_F(IniDefault, DistributedClusterAndSecureVariants)
{
    // 77 differs from the cluster default of 1, so an untouched field can be told from a written
    // one.
    set->query_info_bits = 77;
    ini_set_default_value_low(set, 0, 0);
    EXPECT_EQ(set->query_info_bits, 77);  // left as it was without a cluster

    ini_set_default_value_low(set, 1, 0);
    // INHERIT_PRIV_MODE is still 1 here: the third argument, not the cluster flag, turns it to 0
    // below.
    const IntCase ints[] = {{INI_PARA_MERGE_OPT_FLAG, 0},
                            {INI_PARA_PARALLEL_POLICY, 1},
                            {INI_PARA_ENHANCED_BEXP_TRANS_GEN, 7},
                            {INI_PARA_QUERY_INFO_BITS, 1},
                            {INI_PARA_INHERIT_PRIV_MODE, 1}};
    for (const auto& c : ints) {
        EXPECT_EQ(ival(c.n), c.want) << ini_altertable_item_get(c.n)->name;
    }
    EXPECT_EQ(dval(INI_PARA_LPQ_MOTION_FACTOR), 2.0);

    // Runs over the cluster values: MERGE_OPT_FLAG going from 0 back to 1 and the factor from 2.0
    // back to 58.0 show that a fill writes them anew.
    ini_set_default_value_low(set, 0, 1);
    EXPECT_EQ(ival(INI_PARA_INHERIT_PRIV_MODE), 0);
    EXPECT_EQ(ival(INI_PARA_MERGE_OPT_FLAG), 1);
    EXPECT_EQ(dval(INI_PARA_LPQ_MOTION_FACTOR), 58.0);
}

TEST_F(IniDefault, SecurityParametersKeepTheSystemPageValues)
{
    // All three values differ from the defaults 15, 0 and 1, so keeping and overwriting give
    // different results.
    set->pwd_policy = 31;
    set->sec_priv_mode = 2;
    set->lockid_mode = 0;
    // While this is non-zero the filler passes over the three fields; once it is 0 again, the same
    // call overwrites them.
    global_sysinfo_load = 1;
    ini_set_default_value_low(set, 0, 0);
    EXPECT_EQ(set->pwd_policy, 31);
    EXPECT_EQ(set->sec_priv_mode, 2);
    EXPECT_EQ(set->lockid_mode, 0);
    global_sysinfo_load = 0;
    ini_set_default_value_low(set, 0, 0);
    EXPECT_EQ(set->pwd_policy, 15);
    EXPECT_EQ(set->sec_priv_mode, 0);
    EXPECT_EQ(set->lockid_mode, 1);
}

TEST_F(IniDefault, DerivedFromTheRunningSet)
{
    // page, policy and hash go into the running set; temp_size and tail are expected in the filled
    // one.
    struct Case {
        int32_t page, policy, hash;
        int32_t temp_size, tail;
    };
    // temp_size is page / 256 for the usual sizes (8192 gives 32, 32768 gives 128) but 0 for pages
    // 0 and 1 << 20. The tail starts at 8; with policy 0 a hash size of 4 makes it 12.
    const Case cases[] = {{0, 0, 0, 0, 8},       {8192, 1, 0, 32, 16},   {16384, 1, 0, 64, 24},
                          {16384, 1, 8, 64, 40}, {32768, 0, 4, 128, 12}, {1 << 20, 0, 0, 0, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        global_ini_info.global_page_size = c.page;
        global_ini_info.page_chksum_policy = c.policy;
        global_ini_info.page_check_hash_size = c.hash;
        ini_set_default_value_low(set, 0, 0);
        EXPECT_EQ(set->temp_size, c.temp_size);
        EXPECT_EQ(set->page_tail_size, c.tail);
        // The set's own page size, not the running one, gives the table threshold.
        EXPECT_EQ(set->small_table_threshold, 2560);
    }
    // A Raft destination in the archive configuration shrinks the standby buffer.
    arch_cfg_sys_init_env();
    void* rec = nullptr;
    // Must succeed before going on, since the next call adds its value to rec.
    ASSERT_EQ(arch_cfg_create(nullptr, "ARCH_RAFT1", &rec), 0);
    ASSERT_EQ(arch_cfg_add_value(nullptr, nullptr, rec, "ARCH_TYPE", "RAFT"), 0);
    ini_set_default_value_low(set, 0, 0);
    EXPECT_EQ(set->redos_buf_size, 128);
    // The same fill returns to 1024 once the archive configuration is gone, so the filler consults
    // it on each call.
    arch_cfg_sys_destroy();
    ini_set_default_value_low(set, 0, 0);
    EXPECT_EQ(set->redos_buf_size, 1024);
}

TEST_F(IniDefault, TriggerLockIsClearedInTheRunningSet)
{
    // Both copies start at 1 to show which one is cleared: the filler writes the running set's
    // flag and leaves that of the set it was given.
    global_ini_info.trig_dml_lock = 1;
    set->trig_dml_lock = 1;
    ini_set_default_value_low(set, 0, 0);
    EXPECT_EQ(global_ini_info.trig_dml_lock, 0);
    EXPECT_EQ(set->trig_dml_lock, 1);
}

TEST_F(IniDefault, UntouchedRowsKeepWhatTheSetHeld)
{
    // Marks each byte, so a field that still begins with 0xA5 was not written. Pointer members are
    // overwritten too, so the filler must assign them without following what they held.
    memset((void*)set, 0xA5, sizeof *set);
    ini_set_default_value_low(set, 0, 0);
    const char* named[] = {"SYSTEM_PATH",      "DFS_PATH",       "RS_CAN_CACHE",   "RS_BDTA_FLAG",
                           "MAIL_INI",         "MAL_INI",        "TIMER_INI",      "MPP_INI",
                           "GLOBAL_PRIV_FLAG", "USBKEY_FLAG",    "BLANK_PAD_MODE", "GLOBAL_CHARSET",
                           "CHAR_FIX_STORAGE", "SQL_LOG_FORBID", "SECUR_FLAG",     "TIME_ZONE",
                           "DW_PORT",          "NETSVR_SHM_KEY", "INVITED_IP",     "EXCLUDED_IP",
                           "RANDOM_CRYPTO"};
    std::set<std::string> untouched;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        const uint8_t* f = (const uint8_t*)set + ini_altertable_item_get(n)->offset;
        if (ini_def_tbl[n].kind == INI_DEF_NONE) {
            untouched.insert(ini_altertable_item_get(n)->name);
            EXPECT_EQ(f[0], 0xA5) << ini_altertable_item_get(n)->name;
        } else if (ini_para_is_string(n)) {
            EXPECT_NE(f[0], 0xA5) << ini_altertable_item_get(n)->name;
        }
    }
    // Pins the number of rows without a default. Giving one of them a default, or adding another
    // such row, means changing this count; the names above cover 21 of them.
    EXPECT_EQ(untouched.size(), 65u);
    for (const char* nm : named) {
        EXPECT_TRUE(untouched.count(nm)) << nm;
    }
    // A text default clears its whole field first.
    EXPECT_EQ(set->commit_write[sizeof set->commit_write - 1], 0);
}

TEST_F(IniDefault, EnvironmentFormReadsTheClusterModeFromTheRunningSet)
{
    // This form has no cluster argument. With dpc_mode 1 it gives the same two values as a
    // low-level fill with flags 1 and 0.
    global_ini_info.dpc_mode = 1;
    ini_set_default_value(nullptr, set);
    EXPECT_EQ(set->merge_opt_flag, 0);
    EXPECT_EQ(set->inherit_priv_mode, 1);
    global_ini_info.dpc_mode = 0;
    ini_set_default_value(nullptr, set);
    EXPECT_EQ(set->merge_opt_flag, 1);
    ini_set_default_value_low(nullptr, 0, 0);  // no set: nothing to fill
}

}  // namespace
