/* Tenant overlays: the registry, records and nodes, which getters see which kind,
 * the environment bridge, and concurrent changes of one tenant while others read. */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "cfg/ini_tenant_priv.h"
#include "cfg_test.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

// Installed as the tenant_para_query hook by the fixture; it answers 1 whatever environment and
// tenant id it is given.
int32_t
TenantQueryYes(xqenv*, uint32_t)
{
    return 1;
}

// Each test starts from the same running set: dpc_mode 1, tenancy on, port 5236 and name GLOBAL.
// The tests read these values back whenever a getter should fall through to the running set, so
// changing one here changes the expectations below.
class TenantTest : public CleanConfig {
protected:
    void SetUp() override
    {
        CleanConfig::SetUp();
        xqenv_init(&env_);
        global_ini_info.dpc_mode = 1;
        global_ini_info.dpc_tenancy = 1;
        global_ini_info.port_num = 5236;
        strcpy(global_ini_info.instance_name, "GLOBAL");
        global_cfg_hook.tenant_para_query = TenantQueryYes;
    }
    void TearDown() override
    {
        // Runs after every test, including those that never called init or already called deinit,
        // so deinit has to accept a registry that is not set up.
        ini_tenant_sys_deinit(nullptr);
        CleanConfig::TearDown();
    }
    xqenv env_;
};

// Nodes returned by the modify and clear calls belong to the caller. They are separate from the
// node the record keeps, which is why a test can drop the returned one and still read the value
// through a getter.
struct NodeDeleter {
    void operator()(tenant_ini_node* n) const { ini_tenant_ini_node_free_low(nullptr, n); }
};
using NodePtr = std::unique_ptr<tenant_ini_node, NodeDeleter>;

TEST_F(TenantTest, BeforeSetUpNothingIsFound)
{
    // Starts at 1 so that the check for 0 shows the lookup really wrote the code.
    int32_t code = 1;
    EXPECT_EQ(ini_find_tenant_ini_with_alloc(&env_, 5, &code), nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ini_find_tenant_ini(5), nullptr);
    // Any non-null address will do here. It fills the slot so that the null check below proves the
    // setter emptied it, not that it was empty from the start.
    xqenv_attr_set_ex(&env_, XQENV_ATTR_TENANT_INI, (void*)&code);
    ini_xqenv_attr_set_tenant_ini(&env_, 5);
    EXPECT_EQ(xqenv_attr_get(&env_, XQENV_ATTR_TENANT_INI), nullptr);
    EXPECT_EQ(ini_get_value2(&env_, INI_PARA_PORT_NUM), 5236);
    ini_tenant_sys_deinit(nullptr); /* nothing to tear down */
}

TEST_F(TenantTest, RecordsAndTheEnvironmentSlot)
{
    ASSERT_EQ(ini_tenant_sys_init(nullptr), 0);
    EXPECT_EQ(ini_tenant_sys_init(nullptr), 0);
    struct Case {
        uint32_t id;
        bool attached;
        // Only the low 16 bits of the id count: 0x10005 gives 5 and shares the record of 5, while
        // 0x10000 gives 0, which like a plain 0 leaves the slot empty.
        uint16_t want_id;
    } cases[] = {{5, true, 5}, {5, true, 5},        {0x10005, true, 5},
                 {7, true, 7}, {0x10000, false, 0}, {0, false, 0}};
    tenant_ini* five = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ini_xqenv_attr_set_tenant_ini(&env_, c.id);
        tenant_ini* r = ini_xqenv_attr_get_tenant_ini(&env_);
        ASSERT_EQ(r != nullptr, c.attached);
        if (r == nullptr) {
            continue;
        }
        EXPECT_EQ(r->tenant_id, c.want_id);
        if (c.want_id == 5) {
            // The first record seen for tenant 5 is kept, and the later cases for 5 and 0x10005
            // must return that same pointer.
            if (five == nullptr) {
                five = r;
            }
            EXPECT_EQ(r, five); /* the same record every time */
        }
    }
    // Six calls leave two records, for 5 and 7; repeats and zero ids add none.
    EXPECT_EQ(ini_tenant_sys_get()->count, 2u);
    EXPECT_EQ(ini_find_tenant_ini(0x20005), five);

    /* Sessions: the tenant follows the session on a multi-tenant MP node only. */
    uint16_t tid = 9;
    sess4 s{};
    s.tenant_info = &tid;
    ini_xqenv_attr_set_sess_ex(&env_, &s);
    EXPECT_EQ(xqenv_attr_get(&env_, XQENV_ATTR_SESS), &s);
    ASSERT_NE(ini_xqenv_attr_get_tenant_ini(&env_), nullptr);
    EXPECT_EQ(ini_xqenv_attr_get_tenant_ini(&env_)->tenant_id, 9);
    // A session whose tenant_info is null empties the slot instead of leaving tenant 9 attached.
    sess4 none{};
    ini_xqenv_attr_set_sess_ex(&env_, &none);
    EXPECT_EQ(ini_xqenv_attr_get_tenant_ini(&env_), nullptr);
    // In mode 2 the tenant can still be set directly, but setting a session no longer touches it,
    // so 5 stays although the session names 9. Resetting the session empties both slots even in
    // this mode.
    global_ini_info.dpc_mode = 2;
    ini_xqenv_attr_set_tenant_ini(&env_, 5);
    ini_xqenv_attr_set_sess_ex(&env_, &s);
    EXPECT_EQ(ini_xqenv_attr_get_tenant_ini(&env_), five); /* left as it was */
    ini_xqenv_attr_reset_sess(&env_);
    EXPECT_EQ(xqenv_attr_get(&env_, XQENV_ATTR_SESS), nullptr);
    EXPECT_EQ(ini_xqenv_attr_get_tenant_ini(&env_), nullptr);

    ini_tenant_sys_deinit(nullptr);
    EXPECT_EQ(ini_tenant_sys_get()->count, 0u);
    EXPECT_EQ(ini_find_tenant_ini(5), nullptr);
    ini_tenant_sys_deinit(nullptr);
}

TEST_F(TenantTest, KindsAreSeenByTheirGetters)
{
    ASSERT_EQ(ini_tenant_sys_init(nullptr), 0);
    ini_xqenv_attr_set_tenant_ini(&env_, 3);
    tenant_ini* r = ini_xqenv_attr_get_tenant_ini(&env_);
    ASSERT_NE(r, nullptr);
    int32_t port = 1234, file_port = 4321;
    // The fourth argument is the kind. Kind 2 is what ini_get_value2 reads and kind 1 what
    // ini_get_tmp_ini_value reads, so one parameter can hold 1234 and 4321 side by side without
    // either hiding the other.
    NodePtr a(ini_tenant_mod_ini_mem(&env_, INI_PARA_PORT_NUM, 0, 2, &port, r));
    NodePtr b(ini_tenant_mod_ini_mem(&env_, INI_PARA_PORT_NUM, 0, 1, &file_port, r));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->int_value, 1234);
    EXPECT_EQ(ini_get_value2(&env_, INI_PARA_PORT_NUM), 1234);
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_PORT_NUM), 5236);
    EXPECT_EQ(ini_get_tmp_ini_value(&env_, INI_PARA_PORT_NUM), 4321);
    EXPECT_EQ(ini_get_tmp_ini_value(nullptr, INI_PARA_PORT_NUM), 0);
    /* Without the tenancy switch the running set answers. */
    global_ini_info.dpc_tenancy = 0;
    EXPECT_EQ(ini_get_value2(&env_, INI_PARA_PORT_NUM), 5236);
    global_ini_info.dpc_tenancy = 1;

    /* A changed value overwrites the node; texts are checked for room. */
    port = 99;
    // The count of kind 2 stays 1 because the existing node takes the new value; a second node for
    // the same number and kind would make it 2.
    NodePtr c(ini_tenant_mod_ini_mem(&env_, INI_PARA_PORT_NUM, 0, 2, &port, r));
    EXPECT_EQ(ini_get_value2(&env_, INI_PARA_PORT_NUM), 99);
    EXPECT_EQ(r->n_kind2, 1u);
    NodePtr t(ini_tenant_mod_ini_mem(&env_, INI_PARA_INSTANCE_NAME, 2, 2, "TENANT3", r));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(ini_get_str_value(&env_, INI_PARA_INSTANCE_NAME), "TENANT3");
    EXPECT_STREQ(ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME), "GLOBAL");
    // 256 characters is the longest text accepted. The 257-character one is refused with null and
    // the earlier text stays in place, as the length check afterwards shows.
    std::string t256(256, 'x'), t257(257, 'x');
    NodePtr ok(ini_tenant_mod_ini_mem(&env_, INI_PARA_INSTANCE_NAME, 2, 2, t256.c_str(), r));
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(ini_tenant_mod_ini_mem(&env_, INI_PARA_INSTANCE_NAME, 2, 2, t257.c_str(), r),
              nullptr);
    EXPECT_EQ(strlen(ini_get_str_value(&env_, INI_PARA_INSTANCE_NAME)), 256u);

    /* A copy of the record holds copies of every node. */
    tenant_ini* cp = ini_tenant_ini_cpy(&env_, r);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->n_kind1, 1u);
    EXPECT_EQ(cp->n_kind2, 2u);
    EXPECT_NE(ini_find_tenant_ini_node(&env_, INI_PARA_PORT_NUM, 1, cp), nullptr);
    ini_tenant_ini_free(&env_, cp, 1);

    /* Clearing gives the removed node; a second clear finds nothing. */
    NodePtr gone(ini_tenant_clear_ini_mem(&env_, INI_PARA_PORT_NUM, 2, r));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->int_value, 99);
    EXPECT_EQ(ini_get_value2(&env_, INI_PARA_PORT_NUM), 5236);
    EXPECT_EQ(ini_tenant_clear_ini_mem(&env_, INI_PARA_PORT_NUM, 2, r), nullptr);
    EXPECT_EQ(r->n_kind2, 1u);
    EXPECT_EQ(ini_get_tmp_ini_value(&env_, INI_PARA_PORT_NUM), 4321);
}

// Fills one record with many integer parameters and then looks each up again, so that a lookup
// returning a neighbour's node shows up as a wrong value.
TEST_F(TenantTest, ManyNodesShareCells)
{
    ASSERT_EQ(ini_tenant_sys_init(nullptr), 0);
    tenant_ini* r = nullptr;
    int32_t code = 0;
    r = ini_find_tenant_ini_with_alloc(&env_, 11, &code);
    ASSERT_NE(r, nullptr);
    // Steps of three leave gaps between the numbers set. Each value is ten times its number, so
    // parameter 30 holds 300 and a mixed-up node is recognisable.
    for (uint32_t n = 0; n < INI_PARA_NUM; n += 3) {
        if (ini_para_is_integer(n) == 0) {
            continue;
        }
        int32_t v = (int32_t)n * 10;
        NodePtr x(ini_tenant_mod_ini_mem(&env_, n, 0, 2, &v, r));
        ASSERT_NE(x, nullptr);
    }
    for (uint32_t n = 0; n < INI_PARA_NUM; n += 3) {
        if (ini_para_is_integer(n) == 0) {
            continue;
        }
        tenant_ini_node* x = ini_find_tenant_ini_node(&env_, n, 2, r);
        ASSERT_NE(x, nullptr) << n;
        EXPECT_EQ(x->int_value, (int64_t)n * 10);
        // Number n + 1 was skipped by the first loop, so finding a node for it would mean that the
        // lookup matched the wrong number.
        EXPECT_EQ(ini_find_tenant_ini_node(&env_, n + 1, 2, r) == nullptr ||
                      n + 1 >= INI_PARA_NUM || (n + 1) % 3 == 0,
                  true);
    }
}

TEST_F(TenantTest, ChangesWhileOthersRead)
{
    ASSERT_EQ(ini_tenant_sys_init(nullptr), 0);
    // Attaching here creates the record before any thread starts; the readers then find this same
    // record through their own environments.
    ini_xqenv_attr_set_tenant_ini(&env_, 4);
    tenant_ini* r = ini_xqenv_attr_get_tenant_ini(&env_);
    ASSERT_NE(r, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; i++) {
        readers.emplace_back([&] {
            xqenv e;
            xqenv_init(&e);
            ini_xqenv_attr_set_tenant_ini(&e, 4);
            while (!stop.load()) {
                int32_t v = ini_get_value2(&e, INI_PARA_PORT_NUM);
                // Only two outcomes are valid: 5236 while the node is cleared, or a value some
                // writer stored. Writer 0 stores 1000 to 1999 and writer 1 stores 2000 to 2999, so
                // anything else is a torn or stale read.
                if (v != 5236 && (v < 1000 || v >= 3000)) {
                    bad++;
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; w++) {
        writers.emplace_back([&, w] {
            xqenv e;
            xqenv_init(&e);
            for (int k = 0; k < 2000; k++) {
                int32_t v = 1000 + w * 1000 + k % 1000;
                ini_tenant_ini_node_free_low(
                    &e, ini_tenant_mod_ini_mem(&e, INI_PARA_PORT_NUM, 0, 2, &v, r));
                // Clearing now and then makes readers cross between node and running set. The
                // other writer may have cleared the node first, in which case the result is null.
                if (k % 7 == 0) {
                    ini_tenant_ini_node_free_low(
                        &e, ini_tenant_clear_ini_mem(&e, INI_PARA_PORT_NUM, 2, r));
                }
            }
        });
    }
    // Writers are joined before stop is set so that reading goes on during all the changes.
    // Joining the readers first would never return, since they loop until stop is true.
    for (auto& t : writers) {
        t.join();
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
