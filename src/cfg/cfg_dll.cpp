/* The host hook table and the cluster-registry lookups that go through it. */
#include <string.h>

#include "cfg_priv.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"

extern "C" {

// Keeps the table of services that the host program installs, and answers two cluster-registry
// questions through it: the host and port of an ASM endpoint, and two bytes derived from this
// node's database group. The table is static, so its slots are null until cfg_dll_hook_init fills
// them. Each lookup sets its outputs to defaults, checks the slots it needs, and only then calls
// the host; an empty slot is logged and answered with CFG_ERR_NO_HOOK. Two small helpers at the
// end fill buffers with a fixed byte pattern.
cfg_hook global_cfg_hook;

// The slot numbers reported for missing services are positions counted from 0, which holds only
// while the struct is nothing but pointers. An added member must come with a new CFG_HOOK_NUM and
// a new argument below.
static_assert(sizeof(cfg_hook) == CFG_HOOK_NUM * sizeof(void*), "one pointer per slot");

void
cfg_dll_hook_init(cfg_mem_alloc_fn h0, cfg_mem_free_fn h1, void* h2, cfg_hook_fn h3,
                  cfg_dt_from_text_fn h4, cfg_dt_cmp_fn h5, cfg_dt_check_fn h6,
                  cfg_path_exist_fn h7, cfg_path_exist_fn h8, void* h9, cfg_int_to_int_fn h10,
                  cfg_timer_period_fn h11, cfg_svr_key_fn h12, cfg_db_key_fn h13,
                  cfg_sub_key_fn h14, cfg_sub_key_fn h15, cfg_env_notify_fn h16,
                  cfg_creator_opt_fn h17, cfg_creator_apply_fn h18, cfg_int_notify_fn h19,
                  cfg_int_notify_fn h20, cfg_env_int_fn h21, cfg_env_notify_fn h22,
                  cfg_timer_repeat_check_fn h23, cfg_text_to_int64_fn h24, cfg_int_notify_fn h25,
                  cfg_int_to_int_fn h26, cfg_int_notify_fn h27, cfg_ssc_paras_fn h28,
                  cfg_sess_para_fn h29, cfg_trx_pll_fn h30, cfg_sub_key_fn h31, cfg_hook_fn h32,
                  cfg_tenant_para_fn h33, cfg_int_notify_fn h34, cfg_text_test_fn h35,
                  cfg_dcr_grp_list_fn h36, cfg_dcr_ep_get_fn h37, cfg_dcr_ep_grp_fn h38,
                  cfg_dcr_grp_list_fn h39, cfg_dcr_inst_grp_fn h40, cfg_dcr_grp_exist_fn h41,
                  cfg_dcr_open_fn h42, cfg_dcr_grp_get_fn h43, cfg_dcr_grp_of_node_fn h44,
                  cfg_text_test_fn h45, cfg_dcr_offsets_fn h46, cfg_int_to_int_fn h47,
                  cfg_disk_version_fn h48, cfg_dcr_reg_open_fn h49, cfg_text_test_fn h50)
{
    // Arguments land by position, so their order must follow the struct's members. Neighbours of
    // one type, such as h19 and h20, could be swapped without the compiler noticing. The whole
    // table is replaced, so a null argument also clears a service installed earlier.
    global_cfg_hook = cfg_hook{h0,  h1,  h2,  h3,  h4,  h5,  h6,  h7,  h8,  h9,  h10, h11, h12,
                               h13, h14, h15, h16, h17, h18, h19, h20, h21, h22, h23, h24, h25,
                               h26, h27, h28, h29, h30, h31, h32, h33, h34, h35, h36, h37, h38,
                               h39, h40, h41, h42, h43, h44, h45, h46, h47, h48, h49, h50};
}

/* A caller needs a host service that is not installed: one event-log line, and the
 * code for the caller to pass up. */
static void
cfg_err_text(int32_t code, char* err_buf, uint32_t* err_len)
{
    // With no buffer the length is left untouched as well, so a caller that passes null must not
    // read err_len.
    if (err_buf == nullptr) {
        return;
    }
    uint32_t len = 0;
    err_buf[0] = '\0';
    xqerr_get_err_desc(code, &len, err_buf, 0);
    if (err_len != nullptr) {
        *err_len = (uint32_t)strlen(err_buf);
    }
}

static int32_t
cfg_hook_missing(const char* func, uint32_t slot, char* err_buf, uint32_t* err_len)
{
    elog_report_ex(ELOG_ERROR, "%s: host service %u is not installed\n", func, slot);
    cfg_err_text(CFG_ERR_NO_HOOK, err_buf, err_len);
    return CFG_ERR_NO_HOOK;
}

// Returns 0 with *found 0 when no ASM group exists, and 0 with *found 1 when host and port are
// filled in. A failed endpoint read returns its negative code with *found already 1, so check the
// return value first. The host buffer needs CFG_DCR_EP_HOST_MAX + 1 bytes.
int32_t
cfg_get_asm_host_from_dcr(xqenv* env, const char* caller, int32_t ep_no, int32_t* found, char* host,
                          int32_t* port, char* err_buf, uint32_t* err_len)
{
    *found = 0;
    host[0] = '\0';
    *port = -1;
    const cfg_hook& hk = global_cfg_hook;
    // All three services are checked before the first is called, so a missing one is reported
    // without the registry having been opened.
    if (hk.dcr_open == nullptr) {
        return cfg_hook_missing(__func__, 42, err_buf, err_len);
    }
    if (hk.dcr_grp_exist == nullptr) {
        return cfg_hook_missing(__func__, 41, err_buf, err_len);
    }
    if (hk.dcr_ep_get == nullptr) {
        return cfg_hook_missing(__func__, 37, err_buf, err_len);
    }

    (void)hk.dcr_open(
        env, 0, 1, "", ini_get_value2(env, INI_PARA_MAX_SEND_WR),
        ini_get_value2(env, INI_PARA_MAX_RECV_WR), ini_get_value2(env, INI_PARA_CQ_MOD),
        ini_get_value2(env, INI_PARA_MAX_BLK_SIZE), ini_get_value2(env, INI_PARA_MAX_INLINE_DATA));
    if (hk.dcr_grp_exist(CFG_DCR_GRP_ASM) == 0) {
        elog_report_ex(ELOG_WARNING,
                       "cfg_get_asm_host_from_crs(%d,%s): \n [ASM does not configured]\n", ep_no,
                       caller != nullptr ? caller : "");
        return 0;
    }
    *found = 1;
    // The host writes its own record; a zeroed buffer of the agreed size keeps the
    // text reads below inside it whatever the host left out.
    uint8_t ep[CFG_DCR_EP_REC_SIZE] = {};
    int32_t rc = hk.dcr_ep_get(CFG_DCR_GRP_ASM, ep_no, ep);
    if (rc < 0) {
        cfg_err_text(rc, err_buf, err_len);
        return rc;
    }
    const char* text = (const char*)ep + CFG_DCR_EP_HOST_OFF;
    // The host text may fill its field with no terminator, so the scan is bounded and the
    // terminator is added after the copy.
    size_t len = strnlen(text, CFG_DCR_EP_HOST_MAX);
    memcpy(host, text, len);
    host[len] = '\0';
    // A non-zero configured port wins over the one in the record. Otherwise the port is two bytes,
    // low byte first: 0x90 then 0x1F gives 0x1F90, which is 8080.
    uint32_t asm_port = xqdcr_cfg_get_value(XQDCR_ASM_PORT);
    if (asm_port != 0) {
        *port = (int32_t)asm_port;
    } else {
        *port = (int32_t)((uint16_t)(ep[CFG_DCR_EP_PORT_OFF] | (ep[CFG_DCR_EP_PORT_OFF + 1] << 8)));
    }
    return 0;
}

// Leaves the defaults 1 and 0 and returns 0 while the registry configuration is not initialised,
// so a return of 0 does not prove that a group was read.
int32_t
cfg_get_db_from_dcr_by_instname(const void* unused, uint8_t* b1, uint8_t* b2, char* err_buf,
                                uint32_t* err_len)
{
    (void)unused;
    *b1 = 1;
    *b2 = 0;
    if (!xqdcr_cfg_sys_is_inited()) {
        return 0;
    }
    const cfg_hook& hk = global_cfg_hook;
    if (hk.dcr_grp_of_node == nullptr) {
        return cfg_hook_missing(__func__, 44, err_buf, err_len);
    }
    if (hk.dcr_grp_get == nullptr) {
        return cfg_hook_missing(__func__, 43, err_buf, err_len);
    }
    // The sequence number is narrowed to one byte, so the group lookup and the sum below work with
    // values 0 to 255.
    uint8_t node = (uint8_t)xqdcr_cfg_get_value(XQDCR_SEQNO);
    int32_t grp = hk.dcr_grp_of_node(CFG_DCR_GRP_DB, node);
    // Only -1 means that the node has no group; any other number goes on to dcr_grp_get.
    if (grp == -1) {
        cfg_err_text(CFG_ERR_INVALID_EP, err_buf, err_len);
        return CFG_ERR_INVALID_EP;
    }
    // Zeroed first, so a byte the host does not fill reads as 0. The second output is the record's
    // byte plus the node number, kept to 8 bits: 4 and node 3 give 7.
    uint8_t rec[CFG_DCR_GRP_REC_SIZE] = {};
    hk.dcr_grp_get(grp, rec);
    *b1 = rec[CFG_DCR_GRP_B1_OFF];
    *b2 = (uint8_t)(rec[CFG_DCR_GRP_B2_OFF] + node);
    return 0;
}

void
ddword_set(uint8_t* buf, uint32_t len)
{
    // A fixed pattern: successive bytes of a small linear sequence.
    for (uint32_t i = 0; i < len; i++) {
        // The sum wraps at 256: the bytes run 0x5A, 0x97, 0xD4, then 0x111 cut to 0x11.
        buf[i] = (uint8_t)(0x5Au + 0x3Du * i);
    }
}

// Copies bytes 1 to 13 of the pattern, so buf starts with 0x97 and has the same content after each
// call. It must have room for 13 bytes; no terminator is added.
uint8_t*
cfg_rand_data(uint8_t* buf)
{
    uint8_t work[16];
    ddword_set(work, sizeof work);
    memcpy(buf, work + 1, 13);
    return buf;
}

}  // extern "C"
