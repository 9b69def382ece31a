/* Session value blocks: the raw accessors, the getters' fall-back, the by-name
 * functions with their codes, and the lists of VM and hint parameters. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "cfg/ini_rd.h"
#include "cfg_test.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mem.h"

namespace {

int32_t g_hook_rc = 0;
std::string g_hook_name;
int32_t
RefuseHook(void*, const char* name, int64_t)
{
    g_hook_name = name;
    return g_hook_rc;
}

class SessTest : public CleanConfig {
protected:
    void SetUp() override
    {
        CleanConfig::SetUp();
        block_.reset(new ini_info());
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_default_value_low(block_.get(), 0, 0);
        global_ini_info.sort_buf_size = 77;
    }
    void TearDown() override
    {
        ini_info_release(block_.get());
        ini_info_release(&global_ini_info);
        CleanConfig::TearDown();
    }
    std::unique_ptr<ini_info> block_;
};

TEST_F(SessTest, BlockOrRunningValue)
{
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_SORT_BUF_SIZE, 300);
    EXPECT_EQ(ini_get_value(nullptr, block_.get(), INI_PARA_SORT_BUF_SIZE), 300);
    EXPECT_EQ(ini_get_value(nullptr, nullptr, INI_PARA_SORT_BUF_SIZE), 77);
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_PORT_NUM,
                       9); /* not session-level: ignored */
    EXPECT_EQ(ini_get_value(nullptr, block_.get(), INI_PARA_PORT_NUM), 5236);
    ini_set_sess_value_ex(nullptr, block_.get(), INI_PARA_SORT_BUF_SIZE, 301, 0);
    EXPECT_EQ(*ini_i32(&temp_ini_info, INI_PARA_SORT_BUF_SIZE), 301);
    EXPECT_EQ(ini_is_sess_para(INI_PARA_SORT_BUF_SIZE), 1);
    EXPECT_EQ(ini_is_sess_para(INI_PARA_NO_USE_0), 1);
    EXPECT_EQ(ini_is_sess_para(INI_PARA_PORT_NUM), 0);
    EXPECT_EQ(ini_is_sess_para(5000), 0);
    double d = 0.25;
    memcpy(xqini_alter_array_1[INI_PARA_SEL_RATE_EQU].run_value, &d, sizeof d);
    EXPECT_EQ(ini_get_double_value(nullptr, INI_PARA_SEL_RATE_EQU), 0.25);
}

TEST_F(SessTest, SessionTexts)
{
    struct Case {
        uint32_t n;
        std::string text;
        int32_t rc;
        const char* after;
    } cases[] = {
        {INI_PARA_SQLTUNE_CATEGORY, "", 0, ""},
        {INI_PARA_SQLTUNE_CATEGORY, "TUNE1", 0, "TUNE1"},
        {INI_PARA_SQLTUNE_CATEGORY, std::string(128, 'c'), 0, nullptr},
        {INI_PARA_SQLTUNE_CATEGORY, std::string(129, 'c'), -838, nullptr},
        {INI_PARA_BLOCK_ENCRYPTION_MODE, "AES-256-CBC", 0, "AES-256-CBC"},
        {INI_PARA_INSTANCE_NAME, "X", INI_ERR_NOT_SESS, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(ini_set_sess_value_string(block_.get(), c.n, c.text.c_str()), c.rc);
        if (c.after != nullptr) {
            EXPECT_STREQ(ini_get_sess_value_string(block_.get(), c.n), c.after);
        }
    }
    /* The refused text left the 128-character one in place. */
    EXPECT_EQ(strlen(ini_get_sess_value_string(block_.get(), INI_PARA_SQLTUNE_CATEGORY)), 128u);
}

TEST_F(SessTest, ByNameCodes)
{
    struct Case {
        const char* name;
        int64_t value;
        int32_t rc;
    } ints[] = {{"NO_SUCH", 1, -837},          {"PORT_NUM", 5300, -842},
                {"SORT_BUF_SIZE", 5000, -838}, {"SORT_BUF_SIZE", -1, -838},
                {"SORT_BUF_SIZE", 100, 0},     {"SEL_RATE_EQU", 1, -838}};
    for (const Case& c : ints) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini_set_sess_ini_para_value(nullptr, nullptr, block_.get(), c.name, c.value, 1),
                  c.rc);
    }
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 100);

    struct DCase {
        const char* name;
        double value;
        int32_t rc;
    } dbls[] = {{"NO_SUCH", 1, -837},
                {"SORT_BUF_SIZE", 1, -6803},
                {"SEL_RATE_EQU", 1.5, -843},
                {"SEL_RATE_EQU", 0.5, 0}};
    for (const DCase& c : dbls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ini_set_sess_ini_para_value_double(nullptr, block_.get(), c.name, 1, c.value),
                  c.rc);
    }
    double got = 0;
    EXPECT_EQ(ini_get_sess_ini_para_value_double(nullptr, block_.get(), "SEL_RATE_EQU", &got), 0);
    EXPECT_EQ(got, 0.5);
    int32_t iv = 0;
    EXPECT_EQ(ini_get_sess_ini_para_value(nullptr, block_.get(), "SEL_RATE_EQU", &iv), -838);
    EXPECT_EQ(ini_get_sess_ini_para_value(nullptr, block_.get(), "PORT_NUM", &iv), -842);
    EXPECT_EQ(ini_get_sess_ini_para_value(nullptr, block_.get(), "SORT_BUF_SIZE", &iv), 0);
    EXPECT_EQ(iv, 100);

    char buf[8];
    EXPECT_EQ(ini_set_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY",
                                                 "LONGER_TEXT", 1),
              0);
    EXPECT_EQ(ini_get_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY", buf,
                                                 sizeof buf),
              -3503);
    EXPECT_EQ(
        ini_set_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY", "SHORT", 1),
        0);
    EXPECT_EQ(ini_get_sess_ini_para_value_string(nullptr, block_.get(), "SQLTUNE_CATEGORY", buf,
                                                 sizeof buf),
              0);
    EXPECT_STREQ(buf, "SHORT");

    /* Reset takes the process-wide value again. */
    EXPECT_EQ(ini_reset_sess_ini_para_value(nullptr, block_.get(), "SORT_BUF_SIZE"), 0);
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 77);
    EXPECT_EQ(ini_reset_sess_ini_para_value(nullptr, block_.get(), "PORT_NUM"), -842);

    /* The host's session hook is asked first and may refuse. */
    global_cfg_hook.sess_para_change = RefuseHook;
    ini_sess_head sess{0};
    g_hook_rc = -5001;
    EXPECT_EQ(ini_set_sess_ini_para_value(nullptr, &sess, block_.get(), "SORT_BUF_SIZE", 50, 1),
              -5001);
    EXPECT_EQ(g_hook_name, "SORT_BUF_SIZE");
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 77);
    /* a session whose host record says so is not put to the hook */
    g_hook_name.clear();
    sess.host_flags = INI_SESS_HOST_SKIP_PARA_HOOK;
    EXPECT_EQ(ini_set_sess_ini_para_value(nullptr, &sess, block_.get(), "SORT_BUF_SIZE", 60, 1), 0);
    EXPECT_EQ(g_hook_name, "");
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 60);
    sess.host_flags = 0;
    g_hook_rc = 0;
    EXPECT_EQ(ini_set_sess_ini_para_value(nullptr, &sess, block_.get(), "SORT_BUF_SIZE", 50, 1), 0);
    EXPECT_EQ(g_hook_name, "SORT_BUF_SIZE");
    EXPECT_EQ(ini_get_sess_value(block_.get(), INI_PARA_SORT_BUF_SIZE), 50);
    global_cfg_hook.sess_para_change = nullptr;
}

TEST_F(SessTest, VmAndHintLists)
{
    struct Case {
        uint32_t n;
        int32_t vm;
        int32_t hint;
    } cases[] = {{INI_PARA_UNDO_RETENTION, 1, 0},  {INI_PARA_IDLE_MEM_THRESHOLD, 1, 0},
                 {INI_PARA_SORT_BUF_SIZE, 1, 1},   {INI_PARA_SORT_BUF_GLOBAL_SIZE, 1, 0},
                 {INI_PARA_PARALLEL_POLICY, 1, 0}, {INI_PARA_MY_STRICT_TABLES, 1, 1},
                 {INI_PARA_PORT_NUM, 0, 0},        {INI_PARA_REGEXP_COMPILE_CACHE, 0, 0},
                 {INI_PARA_NO_USE_0, 1, 0},        {5000, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ini_is_vm_ini(c.n), c.vm);
        EXPECT_EQ(ini_is_vm_hint(c.n), c.hint);
    }
    int vm = 0, hint = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        vm += ini_is_vm_ini(n);
        hint += ini_is_vm_hint(n);
        if (ini_is_vm_hint(n)) {
            EXPECT_EQ(ini_is_vm_ini(n), 1) << n;
        }
    }
    EXPECT_EQ(vm, 126);
    EXPECT_EQ(hint, 52);
    int64_t v = ini_get_global_vm_sysini_ver();
    EXPECT_EQ(ini_inc_global_vm_sysini_ver(), v + 1);
    EXPECT_EQ(ini_get_global_vm_sysini_ver(), v + 1);
}

}  // namespace

namespace {

/* A memory object over the C heap whose allocations can be made to fail. */
struct TestMem {
    rt_memobj obj{};
    bool fail = false;
    int allocs = 0, frees = 0;
    static void* Alloc(xqenv*, void* ctx, size_t size, const char*, int32_t)
    {
        TestMem* m = static_cast<TestMem*>(ctx);
        if (m->fail) {
            return nullptr;
        }
        m->allocs++;
        return malloc(size);
    }
    static void Free(xqenv*, void* ctx, void* p)
    {
        static_cast<TestMem*>(ctx)->frees++;
        free(p);
    }
    TestMem()
    {
        obj.alloc_fn = Alloc;
        obj.free_fn = Free;
        obj.ctx = this;
    }
};

using VmTest = SessTest;

TEST_F(VmTest, FillFromBlockAndRunningSet)
{
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_USE_DHASH_FLAG, 1);
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_SORT_BUF_SIZE, 33);
    global_ini_info.determin_cache_size = 3;
    global_ini_info.global_page_size = 8192;
    global_ini_info.my_strict_tables = 1;
    global_ini_info.enable_tmp_tab_rollback = 1;
    ini_vm vm{};
    vm.stamp = -1;
    ini_init_vm_para_value(nullptr, block_.get(), &vm, 0);
    EXPECT_EQ(vm.para.use_dhash_flag, 2);
    EXPECT_EQ(vm.para.sort_buf_size, 33);
    EXPECT_EQ(vm.para.determin_cache_size, 3 * 1048576);
    EXPECT_EQ(vm.para.global_page_size, 8192);
    EXPECT_EQ(vm.para.enable_strict_check, 1);
    EXPECT_EQ(vm.para.enable_tmp_tab_rollback, 1);
    EXPECT_EQ(vm.stamp, ini_get_global_vm_sysini_ver());

    /* Unchanged counter: only MY_STRICT_TABLES and ENABLE_MONITOR follow. */
    global_ini_info.global_page_size = 16384;
    global_ini_info.my_strict_tables = 0;
    global_ini_info.enable_monitor = 1;
    ini_init_vm_para_value(nullptr, block_.get(), &vm, 2);
    EXPECT_EQ(vm.para.global_page_size, 8192);
    EXPECT_EQ(vm.para.my_strict_tables, 0);
    EXPECT_EQ(vm.para.enable_monitor, 1);
    EXPECT_EQ(vm.para.enable_tmp_tab_rollback, 0);
    ini_inc_global_vm_sysini_ver();
    ini_init_vm_para_value(nullptr, nullptr, &vm, 0);
    EXPECT_EQ(vm.para.global_page_size, 16384);
    EXPECT_EQ(vm.para.sort_buf_size, 77); /* no block: the running set */
}

TEST_F(VmTest, RelatedSizesAgree)
{
    struct Case {
        const char* what;
        int32_t hj_buf, hj_glob, sort_flag, sort_buf, sort_glob, sort_blk, sort_single;
        int32_t want_hj, want_flag, want_sort_buf, want_blk, want_single;
    } cases[] = {
        {"hash join halved", 500, 400, 0, 10, 100, 5, 3, 200, 0, 10, 5, 3},
        {"hash join capped", 300000, 300000, 0, 10, 100, 5, 3, 100000, 0, 10, 5, 3},
        {"hash join kept", 100, 400, 0, 10, 100, 5, 3, 100, 0, 10, 5, 3},
        {"sort flag 8", 100, 400, 8, 200, 100, 80, 3, 100, 9, 50, 50, 50},
        {"sort flag 0", 100, 400, 0, 200, 100, 80, 3, 100, 0, 200, 80, 3},
        {"sort flag 5 keeps block", 100, 400, 5, 20, 100, 80, 200, 100, 5, 20, 80, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ini_vm_para p{};
        p.hj_buf_size = c.hj_buf;
        p.hj_blk_size = 1;
        p.hj_buf_global_size = c.hj_glob;
        p.hagr_buf_size = 1;
        p.hagr_buf_global_size = 10;
        p.sort_flag = c.sort_flag;
        p.sort_buf_size = c.sort_buf;
        p.sort_buf_global_size = c.sort_glob;
        p.sort_blk_size = c.sort_blk;
        p.sort_buf_single_size = c.sort_single;
        ini_adjust_vm_para_value(&p);
        EXPECT_EQ(p.hj_buf_size, c.want_hj);
        EXPECT_EQ(p.sort_flag, c.want_flag);
        EXPECT_EQ(p.sort_buf_size, c.want_sort_buf);
        EXPECT_EQ(p.sort_blk_size, c.want_blk);
        EXPECT_EQ(p.sort_buf_single_size, c.want_single);
    }
    ini_vm_para p{};
    p.max_sql_level = 500;
    global_ini_info.dpc_mode = 1;
    ini_adjust_vm_para_value(&p);
    EXPECT_EQ(p.max_sql_level, 128);
    global_ini_info.dpc_mode = 0;
}

TEST_F(VmTest, SingleValuesAndHints)
{
    ini_vm vm{};
    ini_set_vm_ini_value(&vm.para, INI_PARA_COMPATIBLE_MODE, 260, 0);
    EXPECT_EQ(vm.para.compatible_mode, 4);
    ini_set_vm_ini_value(&vm.para, INI_PARA_REGEXP_COMPILE_CACHE, 9, 0);
    EXPECT_EQ(vm.para.regexp_compile_cache, 9);
    ini_vm before = vm;
    ini_set_vm_ini_value(&vm.para, INI_PARA_IDLE_MEM_THRESHOLD, 9, 0);
    EXPECT_EQ(memcmp(&before.para, &vm.para, sizeof vm.para), 0);
    ini_set_vm_ini_value(&vm.para, INI_PARA_UNDO_RETENTION, 0, 90.5);
    EXPECT_EQ(vm.para.undo_retention, 90.5);
    ini_set_vm_ini_value(nullptr, INI_PARA_SORT_FLAG, 1, 0);

    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        TestMem mem;
        ini_hint h[3] = {{INI_PARA_PARALLEL_POLICY, 4, nullptr, nullptr},
                         {INI_PARA_SORT_BUF_GLOBAL_SIZE, 999, nullptr, nullptr},
                         {INI_PARA_HJ_BUF_SIZE, 700, nullptr, nullptr}};
        ini_hint* owned[3];
        ini_hint_lst lst{};
        for (int i = 0; i < 3; i++) {
            owned[i] = (ini_hint*)malloc(sizeof(ini_hint));
            *owned[i] = h[i];
            owned[i]->prev = lst.last;
            if (lst.last != nullptr) {
                lst.last->next = owned[i];
            } else {
                lst.first = owned[i];
            }
            lst.last = owned[i];
            lst.count++;
        }
        ini_vm v{};
        v.para.parallel_policy = 1;
        v.para.hj_buf_size = 5;
        v.para.hj_buf_global_size = 2000;
        v.para.sort_buf_global_size = 50;
        ini_hint_saved_lst saved{};
        mem.fail = failing;
        ini_set_vm_ini_value_from_hint_lst_with_set_org(nullptr, &v, &mem.obj, &lst, &saved, 1);
        EXPECT_EQ(v.para.parallel_policy, 4);
        EXPECT_EQ(v.para.sort_buf_global_size, 50); /* not a hint */
        EXPECT_EQ(v.para.hj_buf_size, 700);
        EXPECT_EQ(lst.count, 0u);
        EXPECT_EQ(lst.first, nullptr);
        EXPECT_EQ(mem.frees, 3);
        if (failing) {
            EXPECT_EQ(saved.count, 0u);
        } else {
            ASSERT_EQ(saved.count, 2u);
            EXPECT_EQ(saved.first->para_no, INI_PARA_PARALLEL_POLICY);
            EXPECT_EQ(saved.first->prev_value, 1);
            EXPECT_EQ(saved.last->para_no, INI_PARA_HJ_BUF_SIZE);
            EXPECT_EQ(saved.last->prev_value, 5);
        }
        for (ini_hint_saved* s = saved.first; s != nullptr;) {
            ini_hint_saved* n = s->next;
            free(s);
            s = n;
        }
    }
    /* Without the remove flag the list is kept. */
    ini_hint one{INI_PARA_SORT_FLAG, 1, nullptr, nullptr};
    ini_hint_lst lst{1, &one, &one};
    ini_vm v{};
    ini_set_vm_ini_value_from_hint_lst_with_set_org(nullptr, &v, nullptr, &lst, nullptr, 0);
    EXPECT_EQ(lst.count, 1u);
    EXPECT_EQ(v.para.sort_flag, 1);
}

}  // namespace

namespace {

int32_t
TrxQueryOne(xqenv*)
{
    return 1;
}

TEST_F(VmTest, StatementAndSessionValues)
{
    xqenv env;
    xqenv_init(&env);
    xqvm vm{};
    sess4 sess{};
    sess.ini_block = block_.get();
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_PARALLEL_POLICY, 2);
    global_ini_info.parallel_policy = 4;
    vm.para.parallel_policy = 6;
    struct Case {
        const char* what;
        bool with_sess, with_vm;
        int32_t policy, new_lpq;
    } cases[] = {{"running set", false, false, 4, 1},
                 {"session", true, false, 2, 0},
                 {"vm", true, true, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xqenv_attr_set_ex(&env, XQENV_ATTR_SESS, c.with_sess ? &sess : nullptr);
        xqenv_attr_set_ex(&env, XQENV_ATTR_VM, c.with_vm ? &vm : nullptr);
        EXPECT_EQ(ini_get_parallel_policy_by_env(&env), c.policy);
        EXPECT_EQ(is_new_lpq_by_env(&env), c.new_lpq);
        EXPECT_EQ(is_trx_pll_validate_by_env(&env), c.new_lpq);
    }
    global_cfg_hook.trx_parallel_query = TrxQueryOne;
    EXPECT_EQ(is_trx_pll_validate_by_env(&env), 0);
    global_ini_info.dpc_mode = 1;
    EXPECT_EQ(is_new_lpq_by_env(&env), 0);
    EXPECT_EQ(is_trx_pll_validate_by_env(&env), 1);
    global_ini_info.dpc_mode = 0;

    /* Concatenation with a null text. */
    struct NullCase {
        int32_t ops, mode, want;
    } nulls[] = {{1, 0, 1}, {2, 4, 0}, {0, 3, 1}, {0, 4, 1}, {0, 7, 1}, {0, 2, 0}, {0, 0, 0}};
    for (const NullCase& c : nulls) {
        EXPECT_EQ(ini_get_str_add_as_null_low(c.ops, c.mode), c.want) << c.ops << "/" << c.mode;
    }
    vm.para.str_null_ops_compatible = 0;
    vm.para.compatible_mode = 4;
    EXPECT_EQ(ini_get_str_add_as_null(&vm, nullptr), 1);
    EXPECT_EQ(ini_get_str_add_as_null(nullptr, nullptr), 0); /* every input 0 */
    xqenv_attr_set_ex(&env, XQENV_ATTR_VM, nullptr);
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_STR_NULL_OPS_COMPATIBLE, 1);
    EXPECT_EQ(ini_get_str_add_as_null(nullptr, &env), 1);

    /* DDL lock mode and the monitor switch. */
    global_ini_info.hp_ddl_lock_mode = 1;
    global_ini_info.parallel_policy = 0;
    xqenv_attr_set_ex(&env, XQENV_ATTR_SESS, nullptr);
    EXPECT_EQ(ini_is_hp_ddl_lock_mode(&env), 1);
    global_ini_info.mpp_ini = 1;
    EXPECT_EQ(ini_is_hp_ddl_lock_mode(&env), 0);
    global_ini_info.mpp_ini = 0;
    global_ini_info.parallel_policy = 2;
    EXPECT_EQ(ini_is_hp_ddl_lock_mode(&env), 0);
    ini_set_sess_value(nullptr, block_.get(), INI_PARA_MONITOR_SQL_EXEC, 1);
    EXPECT_EQ(ini_enable_monitor_sql_exec(block_.get()), 0);
    global_ini_info.enable_monitor = 1;
    EXPECT_EQ(ini_enable_monitor_sql_exec(block_.get()), 1);
    global_ini_info.svr_log = 1;
    global_ini_info.svr_log_pln_str = 3;
    EXPECT_EQ(ini_get_sql_pln_str_val(nullptr, nullptr), 3);
    global_ini_info.svr_log = 0;
    EXPECT_EQ(ini_get_sql_pln_str_val(nullptr, nullptr), 0);
}

}  // namespace

namespace {

using PhaTest = SessTest;

TEST_F(PhaTest, DerivedWords)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int32_t>> block;
        int32_t dpc, mpp;
        int32_t join, degree, subq, opt_mode, qinfo;
    } cases[] = {
        {"all zero",
         {{INI_PARA_PHC_MODE_ENFORCE, 0},
          {INI_PARA_ENABLE_HASH_JOIN, 0},
          {INI_PARA_ENABLE_INDEX_JOIN, 0},
          {INI_PARA_ENABLE_MERGE_JOIN, 0},
          {INI_PARA_PARALLEL_POLICY, 0},
          {INI_PARA_SUBQ_CVT_SPL_FLAG, 0},
          {INI_PARA_ENABLE_RQ_TO_SPL, 0},
          {INI_PARA_MULTI_IN_CVT_EXISTS, 0},
          {INI_PARA_ENABLE_RQ_TO_INV, 0},
          {INI_PARA_ENABLE_DBLINK_TO_INV, 0},
          {INI_PARA_OPTIMIZER_MODE, 0},
          {INI_PARA_NEW_MOTION, 0},
          {INI_PARA_MAX_PARALLEL_DEGREE, 8},
          {INI_PARA_QUERY_INFO_BITS, 0x1FF}},
         0,
         0,
         1,
         1,
         8,
         0,
         0},
        {"join bits",
         {{INI_PARA_PHC_MODE_ENFORCE, 0x20},
          {INI_PARA_ENABLE_HASH_JOIN, 1},
          {INI_PARA_ENABLE_INDEX_JOIN, 1},
          {INI_PARA_ENABLE_MERGE_JOIN, 0},
          {INI_PARA_PARALLEL_POLICY, 1},
          {INI_PARA_MAX_PARALLEL_DEGREE, 8},
          {INI_PARA_SUBQ_CVT_SPL_FLAG, 0x21},
          {INI_PARA_ENABLE_RQ_TO_SPL, 0},
          {INI_PARA_MULTI_IN_CVT_EXISTS, 1},
          {INI_PARA_ENABLE_RQ_TO_INV, 1},
          {INI_PARA_ENABLE_DBLINK_TO_INV, 1},
          {INI_PARA_OPTIMIZER_MODE, 0},
          {INI_PARA_NEW_MOTION, 0},
          {INI_PARA_QUERY_INFO_BITS, 0}},
         0,
         0,
         0x26,
         8,
         0x3E,
         0,
         0},
        {"merge bit cleared",
         {{INI_PARA_PHC_MODE_ENFORCE, 0x8},
          {INI_PARA_ENABLE_HASH_JOIN, 0},
          {INI_PARA_ENABLE_INDEX_JOIN, 0},
          {INI_PARA_ENABLE_MERGE_JOIN, 0},
          {INI_PARA_PARALLEL_POLICY, 2},
          {INI_PARA_MAX_PARALLEL_DEGREE, 8},
          {INI_PARA_SUBQ_CVT_SPL_FLAG, 0},
          {INI_PARA_OPTIMIZER_MODE, 0},
          {INI_PARA_NEW_MOTION, 1},
          {INI_PARA_QUERY_INFO_BITS, 0}},
         0,
         0,
         0,
         1,
         8,
         1,
         0},
        {"distributed",
         {{INI_PARA_PHC_MODE_ENFORCE, 1},
          {INI_PARA_PARALLEL_POLICY, 2},
          {INI_PARA_MAX_PARALLEL_DEGREE, 8},
          {INI_PARA_OPTIMIZER_MODE, 0},
          {INI_PARA_NEW_MOTION, 0},
          {INI_PARA_QUERY_INFO_BITS, 0x140},
          {INI_PARA_ENABLE_HASH_JOIN, 0},
          {INI_PARA_ENABLE_INDEX_JOIN, 0},
          {INI_PARA_ENABLE_MERGE_JOIN, 0}},
         1,
         0,
         1,
         8,
         8,
         1,
         0x40},
        {"mpp without info bit",
         {{INI_PARA_PHC_MODE_ENFORCE, 1},
          {INI_PARA_OPTIMIZER_MODE, 0},
          {INI_PARA_NEW_MOTION, 0},
          {INI_PARA_QUERY_INFO_BITS, 0},
          {INI_PARA_PARALLEL_POLICY, 0},
          {INI_PARA_ENABLE_HASH_JOIN, 0},
          {INI_PARA_ENABLE_INDEX_JOIN, 0},
          {INI_PARA_ENABLE_MERGE_JOIN, 0}},
         0,
         1,
         1,
         1,
         8,
         1,
         0},
    };
    const uint32_t keys[] = {
        INI_PARA_PHC_MODE_ENFORCE,     INI_PARA_ENABLE_HASH_JOIN,    INI_PARA_ENABLE_INDEX_JOIN,
        INI_PARA_ENABLE_MERGE_JOIN,    INI_PARA_PARALLEL_POLICY,     INI_PARA_SUBQ_CVT_SPL_FLAG,
        INI_PARA_ENABLE_RQ_TO_SPL,     INI_PARA_MULTI_IN_CVT_EXISTS, INI_PARA_ENABLE_RQ_TO_INV,
        INI_PARA_ENABLE_DBLINK_TO_INV, INI_PARA_OPTIMIZER_MODE,      INI_PARA_NEW_MOTION,
        INI_PARA_MAX_PARALLEL_DEGREE,  INI_PARA_QUERY_INFO_BITS};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        /* Every input is written (session-level or not): unnamed ones are 0. */
        for (uint32_t k : keys) {
            *ini_i32(block_.get(), k) = 0;
        }
        for (const auto& kv : c.block) {
            *ini_i32(block_.get(), kv.first) = kv.second;
        }
        global_ini_info.dpc_mode = c.dpc;
        global_ini_info.mpp_ini = c.mpp;
        ini_pha_para p;
        ini_init_pha_para_value(nullptr, block_.get(), &p);
        EXPECT_EQ(p.join_method_word, c.join);
        EXPECT_EQ(p.parallel_degree, c.degree);
        EXPECT_EQ(p.subquery_word, c.subq);
        EXPECT_EQ(p.optimizer_mode, c.opt_mode);
        EXPECT_EQ(p.query_info_word, c.qinfo);
    }
    global_ini_info.dpc_mode = 0;
    global_ini_info.mpp_ini = 0;
}

TEST_F(PhaTest, ResetForDistributedAndNewParallelModes)
{
    ini_pha_para p{};
    p.dpc_opt_flag = 5;
    p.new_motion = 1;
    ini_reset_pha_ini_for_dpc(&p);
    EXPECT_EQ(p.dpc_opt_flag, 0);
    EXPECT_EQ(p.new_motion, 1);
    p = ini_pha_para{};
    p.parallel_policy = 4; /* new parallel query */
    p.new_motion = 1;
    p.hash_pll_opt_flag = 0x41;
    p.use_md_stat = 1;
    p.hash_cmp_opt_flag = 1;
    p.merge_opt_flag = 1;
    p.dpc_opt_flag = 5;
    ini_reset_pha_ini_for_dpc(&p);
    EXPECT_EQ(p.new_motion, 0);
    EXPECT_EQ(p.optimizer_mode, 1);
    EXPECT_EQ(p.hash_pll_opt_flag, 1);
    EXPECT_EQ(p.use_md_stat, 0);
    EXPECT_EQ(p.hash_cmp_opt_flag, 0);
    EXPECT_EQ(p.merge_opt_flag, 1); /* only on a distributed node */
    EXPECT_EQ(p.cnntb_opt_flag, 0x80);
    EXPECT_EQ(p.dpc_opt_flag, 5);
    global_ini_info.dpc_mode = 1;
    p.merge_opt_flag = 1;
    ini_reset_pha_ini_for_dpc(&p);
    EXPECT_EQ(p.merge_opt_flag, 9);
    global_ini_info.dpc_mode = 0;
}

}  // namespace
