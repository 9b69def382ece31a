// Text received from the server in the client's code.
#include <string.h>

#include "fldr_int.h"
#include "xq/ucvt.h"

extern "C" {

// Converts from the server's code to the client's, writing at most cap bytes and no terminator,
// which the caller adds. *out_len is set only on success.
int32_t
fldr_cvt_data_from_svr(fldr_inst* inst, const char* src, uint32_t src_len, uint32_t cap, char* dst,
                       uint32_t* out_len)
{
    const int32_t svr = static_cast<int32_t>(inst->server_code);
    const int32_t local = inst->opts.local_code;
    uint64_t consumed = 0;
    uint64_t written = 0;
    if (svr == PG_UTF8 && local != PG_UTF8) {
        xq_UtfToLocal(src, src_len, static_cast<pg_encoding>(local), dst, cap, nullptr, &consumed,
                      &written);
    } else if (svr != PG_UTF8 && local == PG_UTF8) {
        xq_LocalToUtf(src, src_len, static_cast<pg_encoding>(svr), dst, cap, nullptr, &consumed,
                      &written);
    } else if (svr == PG_GB18030 && local == PG_GBK) {
        xq_Gb18030ToGbk(src, src_len, dst, cap, nullptr, &consumed, &written);
    } else {
        // Any other pair, equal codes among them, is copied byte for byte. The copy stops at cap:
        // 200 bytes into 128 gives consumed = 128, which the test below turns into an error
        // instead of a cut-off name.
        written = src_len < cap ? src_len : cap;
        if (written > 0) {
            memcpy(dst, src, written);
        }
        consumed = written;
    }
    if (consumed != src_len) {
        fldr_inst_add_diag(inst, -65043, nullptr);
        fldr_print_err(inst, -65043, nullptr, 0);
        return FLDR_ERROR;
    }
    *out_len = static_cast<uint32_t>(written);
    return 0;
}

}  // extern "C"

namespace {

// 16 MiB for one answer; a reported length beyond it is handled as a failed call.
constexpr uint32_t kRecvBuf = 16777216;

}  // namespace

extern "C" {

// Returns -65038 when the server call fails, with the connection's error in native and text but
// nothing reported yet. Other failures are reported before they are returned, and
// fldr_get_tab_info_low relies on that difference.
int32_t
fldr_read_tab_info(fldr_inst* inst, vhcon con, fldr_table* table, int32_t* native, char* text,
                   int16_t cap)
{
    *native = 0;
    if (cap > 0) {
        text[0] = '\0';
    }
    xqenv* env = fldr_get_env();
    auto* buf = static_cast<uint8_t*>(fldr_mem_alloc(env, inst->mem, kRecvBuf, __FILE__, __LINE__));
    if (buf == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_E_OUT_OF_MEMORY;
    }
    fldr_tab_head head{};
    uint32_t body_len = 0;
    int32_t huge = 0;
    int32_t hash_kind = 0;
    int32_t dpc = 0;
    int16_t version = 11;
    int32_t rc = vexa_fldr_get_table_info(con, inst->opts.parallel != 0 ? 0 : 1, table->schema,
                                          table->name, inst->opts.append_option == 1 ? 1 : 0,
                                          &head.n_cols, &head.n_hsub, &head.n_vsub, buf, kRecvBuf,
                                          &body_len, &huge, &hash_kind, &dpc, &version);
    // As an unsigned 16-bit value a negative code becomes large: -1 is 65535 and fails, while 0
    // and 1 pass. The body length is checked before the decoder trusts it as the extent of buf.
    if (static_cast<uint16_t>(rc) >= 2 || body_len > kRecvBuf) {
        int16_t len = 0;
        // Without a diagnostic record the outputs are cleared again, so the caller never sees a
        // half-written message.
        if (static_cast<uint16_t>(
                vexa_get_diag_rec(VSQL_HANDLE_DBC, con, 1, native, text, cap, &len)) >= 2) {
            *native = 0;
            if (cap > 0) {
                text[0] = '\0';
            }
        }
        fldr_mem_free(env, inst->mem, buf);
        return -65038;
    }
    head.huge_type = static_cast<uint8_t>(huge);
    head.hash_kind = static_cast<uint8_t>(hash_kind);
    head.dpc_mode = static_cast<uint8_t>(dpc);
    head.svr_version = static_cast<uint16_t>(version);
    // A node learned in mid-load reads its table while the send threads of the
    // other nodes read these settings: a value is stored only when it changes,
    // which the same table on another node of the cluster does not.
    const auto set = [](auto* field, auto value) {
        if (*field != value) {
            *field = value;
        }
    };
    set(&inst->svr_msg_version, static_cast<decltype(inst->svr_msg_version)>(
                                    head.svr_version < 11 ? head.svr_version : 11));
    // These settings are only switched on here; an answer with mode 0 leaves them as they are.
    if (head.dpc_mode != 0) {
        set(&inst->dpc_mode, static_cast<decltype(inst->dpc_mode)>(head.dpc_mode));
        set(&inst->opts.mpp_client, static_cast<decltype(inst->opts.mpp_client)>(1));
    }
    set(&inst->huge_sub_flag,
        static_cast<decltype(inst->huge_sub_flag)>(
            head.n_hsub > 0 && head.huge_type == 1 && inst->opts.single_hldr_hp != 0 ? 1 : 0));
    // The decoder's reader points into buf, so the buffer is freed only after it returns.
    rc = fldr_decode_tab_info(inst, table, &head, buf, body_len);
    fldr_mem_free(env, inst->mem, buf);
    return rc;
}

int32_t
fldr_get_tab_info_low(fldr_inst* inst, vhcon con, fldr_table* table)
{
    char msg[1025] = {};
    int32_t native = 0;
    const int32_t rc = fldr_read_tab_info(inst, con, table, &native, msg, sizeof(msg));
    // Success, or a failure that already has its own record; only the server call's failure is
    // still to be reported.
    if (rc != -65038) {
        return rc;
    }
    // The connection's own diagnostics go in ahead of the loader's record. native is 0 when no
    // record could be read.
    fldr_add_vexa_diag(VSQL_HANDLE_DBC, con, &inst->diag, inst->lang_id, inst->opts.local_code);
    fldr_need_reconn(inst, native);
    fldr_inst_add_diag(inst, -65038, msg[0] != '\0' ? msg : nullptr);
    fldr_print_err(inst, -65038, nullptr, 0);
    if (msg[0] != '\0') {
        fldr_print_err(inst, -65038, msg, 0);
    }
    return -65038;
}

// The load's main table over the instance's own connection; the lower function takes both as
// arguments, so it also serves other connections and tables.
int32_t
fldr_get_tab_info(fldr_inst* inst)
{
    return fldr_get_tab_info_low(inst, inst->hcon, &inst->table);
}

}  // extern "C"
