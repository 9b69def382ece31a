/* The host hook table and the cluster-registry lookups through it. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cfg/cfg_priv.h"
#include "cfg_read_test.h"
#include "cfg_test.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

/* The daemon's file as a test sets it: a real "xqdcr.ini" read into the family, or
 * none at all. */
int32_t
accept_path(const char*)
{
    return 1;
}

void
DaemonFile(bool loaded, uint32_t seqno = 0, uint32_t asm_port = 0)
{
    xqdcr_cfg_sys_destroy();
    if (!loaded) {
        return;
    }
    static cfgt::ScratchDir dir;
    std::string text =
        "XQDCR_PATH = " + dir.root() + "\nXQDCR_SEQNO = " + std::to_string(seqno) + "\n";
    if (asm_port != 0) {
        text += "XQDCR_ASM_PORT = " + std::to_string(asm_port) + "\n";
    }
    cfg_text_test_fn saved = global_cfg_hook.dcr_path_check;
    global_cfg_hook.dcr_path_check = accept_path;
    ASSERT_EQ(xqdcr_cfg_sys_init(nullptr, dir.Write("xqdcr.ini", text).c_str()), 0);
    global_cfg_hook.dcr_path_check = saved;
}

/* A registry host: one ASM group with endpoint records, database groups by node. */
struct Registry {
    bool has_asm = true;
    int32_t ep_rc = 0;
    std::string host = "10.0.0.7";
    uint16_t rec_port = 9349;
    int32_t db_grp = 3;  // -1: the node has no database group
    uint8_t grp_b1 = 0x21, grp_b2 = 0x40;
    std::vector<int32_t> open_args;
    int32_t asked_kind = 0, asked_node = -1, asked_grp = -1, asked_ep = -1;
};
Registry g_reg;

cfg_dcr_open_rec
reg_open(xqenv*, int32_t a0, int32_t a1, const char* path, int32_t s, int32_t r, int32_t cq,
         int32_t blk, int32_t inl)
{
    g_reg.open_args = {a0, a1, (int32_t)strlen(path), s, r, cq, blk, inl};
    return cfg_dcr_open_rec{};
}
int32_t
reg_grp_exist(int32_t kind)
{
    return kind == CFG_DCR_GRP_ASM && g_reg.has_asm;
}
int32_t
reg_ep_get(int32_t kind, int32_t ep_no, void* rec)
{
    g_reg.asked_kind = kind;
    g_reg.asked_ep = ep_no;
    if (g_reg.ep_rc < 0) {
        return g_reg.ep_rc;
    }
    uint8_t* p = (uint8_t*)rec;
    memcpy(p + CFG_DCR_EP_HOST_OFF, g_reg.host.data(), g_reg.host.size());
    p[CFG_DCR_EP_PORT_OFF] = (uint8_t)(g_reg.rec_port & 0xFF);
    p[CFG_DCR_EP_PORT_OFF + 1] = (uint8_t)(g_reg.rec_port >> 8);
    return 0;
}
int32_t
reg_grp_of_node(int32_t kind, int32_t node)
{
    g_reg.asked_kind = kind;
    g_reg.asked_node = node;
    return g_reg.db_grp;
}
void
reg_grp_get(int32_t grp, void* rec)
{
    g_reg.asked_grp = grp;
    ((uint8_t*)rec)[CFG_DCR_GRP_B1_OFF] = g_reg.grp_b1;
    ((uint8_t*)rec)[CFG_DCR_GRP_B2_OFF] = g_reg.grp_b2;
}

class CfgDll : public CleanConfig {
protected:
    void SetUp() override
    {
        CleanConfig::SetUp();
        g_reg = Registry{};
    }
    void Install()
    {
        global_cfg_hook.dcr_open = reg_open;
        global_cfg_hook.dcr_grp_exist = reg_grp_exist;
        global_cfg_hook.dcr_ep_get = reg_ep_get;
        global_cfg_hook.dcr_grp_of_node = reg_grp_of_node;
        global_cfg_hook.dcr_grp_get = reg_grp_get;
    }
    struct Asm {
        int32_t rc, found, port;
        std::string host, err;
    };
    Asm AsmLookup(int32_t ep)
    {
        Asm a{};
        a.found = 7;
        a.port = 7;
        char host[CFG_DCR_EP_HOST_MAX + 1] = "junk";
        char err[XQERR_MSG_MAX + 1] = "";
        uint32_t err_len = 0;
        a.rc = cfg_get_asm_host_from_dcr(nullptr, "tester", ep, &a.found, host, &a.port, err,
                                         &err_len);
        a.host = host;
        a.err = err;
        EXPECT_EQ(err_len, strlen(err));
        return a;
    }
};

TEST_F(CfgDll, HookInitFillsTheSlotsInOrder)
{
    // Distinct addresses, one per slot, handed over in argument order.
    static uint8_t marks[CFG_HOOK_NUM];
    auto f = [](int i) { return reinterpret_cast<cfg_hook_fn>(&marks[i]); };
    auto d = [](int i) { return (void*)&marks[i]; };
    cfg_dll_hook_init(
        (cfg_mem_alloc_fn)f(0), (cfg_mem_free_fn)f(1), d(2), f(3), (cfg_dt_from_text_fn)f(4),
        (cfg_dt_cmp_fn)f(5), (cfg_dt_check_fn)f(6), (cfg_path_exist_fn)f(7),
        (cfg_path_exist_fn)f(8), d(9), (cfg_int_to_int_fn)f(10), (cfg_timer_period_fn)f(11),
        (cfg_svr_key_fn)f(12), (cfg_db_key_fn)f(13), (cfg_sub_key_fn)f(14), (cfg_sub_key_fn)f(15),
        (cfg_env_notify_fn)f(16), (cfg_creator_opt_fn)f(17), (cfg_creator_apply_fn)f(18),
        (cfg_int_notify_fn)f(19), (cfg_int_notify_fn)f(20), (cfg_env_int_fn)f(21),
        (cfg_env_notify_fn)f(22), (cfg_timer_repeat_check_fn)f(23), (cfg_text_to_int64_fn)f(24),
        (cfg_int_notify_fn)f(25), (cfg_int_to_int_fn)f(26), (cfg_int_notify_fn)f(27),
        (cfg_ssc_paras_fn)f(28), (cfg_sess_para_fn)f(29), (cfg_trx_pll_fn)f(30),
        (cfg_sub_key_fn)f(31), f(32), (cfg_tenant_para_fn)f(33), (cfg_int_notify_fn)f(34),
        (cfg_text_test_fn)f(35), (cfg_dcr_grp_list_fn)f(36), (cfg_dcr_ep_get_fn)f(37),
        (cfg_dcr_ep_grp_fn)f(38), (cfg_dcr_grp_list_fn)f(39), (cfg_dcr_inst_grp_fn)f(40),
        (cfg_dcr_grp_exist_fn)f(41), (cfg_dcr_open_fn)f(42), (cfg_dcr_grp_get_fn)f(43),
        (cfg_dcr_grp_of_node_fn)f(44), (cfg_text_test_fn)f(45), (cfg_dcr_offsets_fn)f(46),
        (cfg_int_to_int_fn)f(47), (cfg_disk_version_fn)f(48), (cfg_dcr_reg_open_fn)f(49),
        (cfg_text_test_fn)f(50));
    void* slots[CFG_HOOK_NUM];
    static_assert(sizeof slots == sizeof global_cfg_hook, "slot count");
    memcpy(slots, &global_cfg_hook, sizeof slots);
    for (int i = 0; i < CFG_HOOK_NUM; i++) {
        EXPECT_EQ(slots[i], (void*)&marks[i]) << "slot " << i;
    }
    EXPECT_EQ((void*)global_cfg_hook.tenant_para_query, (void*)&marks[33]);
    EXPECT_EQ((void*)global_cfg_hook.dcr_open, (void*)&marks[42]);
    EXPECT_EQ((void*)global_cfg_hook.mal_host_check, (void*)&marks[50]);
}

TEST_F(CfgDll, AsmHostLookup)
{
    Install();
    global_ini_info.max_send_wr = 11;
    global_ini_info.max_recv_wr = 12;
    global_ini_info.cq_mod = 13;
    global_ini_info.max_blk_size = 14;
    global_ini_info.max_inline_data = 15;

    Asm a = AsmLookup(2);
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.found, 1);
    EXPECT_EQ(a.host, "10.0.0.7");
    EXPECT_EQ(a.port, 9349);  // the registry file gives no port: the record's
    EXPECT_EQ(g_reg.asked_kind, CFG_DCR_GRP_ASM);
    EXPECT_EQ(g_reg.asked_ep, 2);
    EXPECT_EQ(g_reg.open_args, (std::vector<int32_t>{0, 1, 0, 11, 12, 13, 14, 15}));

    DaemonFile(true, 0, 5555);
    EXPECT_EQ(AsmLookup(2).port, 5555);

    // A host text that fills the record's whole text slot is cut to its bound.
    g_reg.host = std::string(200, 'h');
    EXPECT_EQ(AsmLookup(0).host, std::string(CFG_DCR_EP_HOST_MAX, 'h'));
}

TEST_F(CfgDll, AsmHostLookupWithoutAsmGroupOrFailingRegistry)
{
    Install();
    g_reg.has_asm = false;
    Asm a = AsmLookup(1);
    EXPECT_EQ(a.rc, 0);
    EXPECT_EQ(a.found, 0);
    EXPECT_EQ(a.host, "");
    EXPECT_EQ(a.port, -1);
    EXPECT_EQ(g_reg.asked_ep, -1);  // no endpoint asked

    g_reg.has_asm = true;
    g_reg.ep_rc = -837;
    a = AsmLookup(1);
    EXPECT_EQ(a.rc, -837);
    EXPECT_EQ(a.found, 1);
    EXPECT_EQ(a.host, "");
    EXPECT_EQ(a.port, -1);
}

TEST_F(CfgDll, MissingHooksGiveACodeNotACall)
{
    Asm a = AsmLookup(1);
    EXPECT_EQ(a.rc, CFG_ERR_NO_HOOK);
    EXPECT_EQ(a.found, 0);
    EXPECT_EQ(a.port, -1);
    Install();
    global_cfg_hook.dcr_ep_get = nullptr;
    EXPECT_EQ(AsmLookup(1).rc, CFG_ERR_NO_HOOK);

    DaemonFile(true);
    global_cfg_hook.dcr_grp_get = nullptr;
    uint8_t b1 = 0, b2 = 9;
    EXPECT_EQ(cfg_get_db_from_dcr_by_instname(nullptr, &b1, &b2, nullptr, nullptr),
              CFG_ERR_NO_HOOK);
    EXPECT_EQ(b1, 1);
    EXPECT_EQ(b2, 0);
}

TEST_F(CfgDll, DatabaseLookup)
{
    struct Case {
        const char* what;
        int32_t inited;
        uint32_t seqno;
        int32_t grp;
        int32_t rc;
        uint8_t b1, b2;
    };
    const Case cases[] = {
        {"registry file not loaded", 0, 5, 3, 0, 1, 0},
        {"node 5 in group 3", 1, 5, 3, 0, 0x21, 0x45},
        {"node 2 in group 3", 1, 2, 3, 0, 0x21, 0x42},
        {"node without a database group", 1, 5, -1, CFG_ERR_INVALID_EP, 1, 0},
    };
    Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_reg = Registry{};
        g_reg.db_grp = c.grp;
        DaemonFile(c.inited != 0, c.seqno);
        uint8_t b1 = 0x77, b2 = 0x77;
        char err[XQERR_MSG_MAX + 1] = "";
        uint32_t err_len = 0;
        EXPECT_EQ(cfg_get_db_from_dcr_by_instname("ignored", &b1, &b2, err, &err_len), c.rc);
        EXPECT_EQ(b1, c.b1);
        EXPECT_EQ(b2, c.b2);
        EXPECT_EQ(err_len, strlen(err));
        if (c.inited) {
            EXPECT_EQ(g_reg.asked_kind, CFG_DCR_GRP_DB);
            EXPECT_EQ(g_reg.asked_node, (int32_t)(c.seqno & 0xFF));
        }
        if (c.rc == 0 && c.inited) {
            EXPECT_EQ(g_reg.asked_grp, c.grp);
        }
    }
}

TEST_F(CfgDll, FixedDataIsTheSameOnEveryCall)
{
    uint8_t a[13], b[13];
    memset(a, 0, sizeof a);
    memset(b, 0xFF, sizeof b);
    EXPECT_EQ(cfg_rand_data(a), a);
    cfg_rand_data(b);
    EXPECT_EQ(memcmp(a, b, 13), 0);
    uint8_t pat[16];
    ddword_set(pat, sizeof pat);
    EXPECT_EQ(memcmp(a, pat + 1, 13), 0);
}

}  // namespace
