// Header field accessors of the client protocol: one exported function per
// field, each at its fixed offset from the start of the message. The rows below
// give name, type and offset; the two templates do the byte work, so a field's
// width follows from its type and cannot drift from it.
#include <type_traits>

#include "xq/cpu.h"
#include "vexa_msg_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_xa_msg_int.h"
#include "vexa_fldr_msg_int.h"

namespace {

template <typename T>
T
field_get(const uint8_t* p)
{
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(cpu_read_1byte(p));
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(cpu_read_2bytes(p));
    } else {
        static_assert(sizeof(T) == 4);
        return static_cast<T>(cpu_read_4bytes(p));
    }
}

// A signed field travels as the bit pattern of its unsigned twin.
template <typename T>
void
field_put(uint8_t* p, T v)
{
    const auto u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<T>>(v));
    if constexpr (sizeof(T) == 1) {
        cpu_write_1byte(p, u);
    } else if constexpr (sizeof(T) == 2) {
        cpu_write_2bytes(p, u);
    } else {
        static_assert(sizeof(T) == 4);
        cpu_write_4bytes(p, u);
    }
}

}  // namespace

#define NMSG_GET(name, T, off)                                                                     \
    T name(const uint8_t* msg)                                                                     \
    {                                                                                              \
        return field_get<T>(msg + (off));                                                          \
    }
#define NMSG_SET(name, T, off)                                                                     \
    void name(uint8_t* msg, T v)                                                                   \
    {                                                                                              \
        field_put<T>(msg + (off), v);                                                              \
    }

extern "C" {

// Fields every request and answer carries.
NMSG_SET(nmsg_req_set_stmtid, uint32_t, 0)
NMSG_GET(nmsg_req_get_stmtid, uint32_t, 0)
NMSG_SET(nmsg_req_set_cmd, uint16_t, 4)
NMSG_GET(nmsg_req_get_cmd, uint16_t, 4)
NMSG_SET(nmsg_req_set_len, uint32_t, 6)
NMSG_GET(nmsg_req_get_len, uint32_t, 6)
NMSG_GET(nmsg_res_get_stmtid, uint32_t, 0)
NMSG_SET(nmsg_res_set_stmtid, uint32_t, 0)
NMSG_GET(nmsg_res_get_ret, uint16_t, 4)
NMSG_SET(nmsg_res_set_ret, uint16_t, 4)
NMSG_GET(nmsg_res_get_len, uint32_t, 6)
NMSG_SET(nmsg_res_set_len, uint32_t, 6)
NMSG_GET(nmsg_res_get_sqlcode, int32_t, 10)
NMSG_SET(nmsg_res_set_sqlcode, int32_t, 10)
NMSG_GET(nmsg_res_get_svr_mode, uint16_t, 14)
NMSG_SET(nmsg_res_set_svr_mode, uint16_t, 14)
NMSG_GET(nmsg_res_get_reserved, uint16_t, 16)
NMSG_SET(nmsg_res_set_reserved, uint16_t, 16)

// Request of STARTUP.
NMSG_SET(nmsg_req_startup_set_encrypt_type, uint32_t, 20)
NMSG_SET(nmsg_req_startup_set_msgcpr_type, uint32_t, 24)
NMSG_SET(nmsg_req_startup_set_gen_keypair_flag, uint8_t, 28)
NMSG_SET(nmsg_req_startup_set_comm_enc_flag, uint8_t, 29)
NMSG_SET(nmsg_req_startup_set_rs_bdta_flag, uint8_t, 30)
NMSG_SET(nmsg_req_startup_set_msgcpr_fun_id, uint8_t, 31)
NMSG_SET(nmsg_req_startup_set_force_cert_enc, uint8_t, 32)
NMSG_SET(nmsg_req_startup_set_comm_crc_flag, uint8_t, 34)
NMSG_SET(nmsg_req_startup_set_msg_ver, uint16_t, 35)
NMSG_SET(nmsg_req_startup_set_ukey_cert_type, uint8_t, 37)
NMSG_SET(nmsg_req_startup_set_user_unencrypt, uint8_t, 38)
NMSG_SET(nmsg_req_startup_set_ukey_cert, uint8_t, 39)
NMSG_SET(nmsg_req_startup_set_tls, uint8_t, 40)

// Answer of STARTUP.
NMSG_GET(nmsg_res_startup_get_encrypt_type, uint32_t, 20)
NMSG_GET(nmsg_res_startup_err_get_svr_encoding, uint32_t, 20)
NMSG_GET(nmsg_res_startup_get_svr_encoding, uint32_t, 28)
NMSG_GET(nmsg_res_startup_get_msgcpr_type, uint32_t, 32)
NMSG_GET(nmsg_res_startup_get_sc_flag, uint32_t, 36)
NMSG_GET(nmsg_res_startup_get_gen_keypair_flag, uint8_t, 40)
NMSG_GET(nmsg_res_startup_get_comm_enc_flag, uint8_t, 41)
NMSG_GET(nmsg_res_startup_get_rs_bdta_flag, uint8_t, 42)
NMSG_GET(nmsg_res_startup_get_msgcpr_fun_id, uint8_t, 43)
NMSG_GET(nmsg_res_startup_get_comm_crc_flag, uint8_t, 45)
NMSG_GET(nmsg_res_startup_get_param_pos_name_flag, uint8_t, 46)
NMSG_GET(nmsg_res_startup_get_new_clt_type, uint8_t, 47)
NMSG_GET(nmsg_res_startup_get_msg_ver, uint16_t, 48)
NMSG_GET(nmsg_res_startup_get_ssl_security_level, uint8_t, 50)
NMSG_GET(nmsg_res_startup_get_ukey_cert_type, uint8_t, 51)
NMSG_GET(nmsg_res_startup_get_user_unencrypt, uint8_t, 52)

// Request of LOGIN.
NMSG_SET(nmsg_req_login_set_env, uint32_t, 20)
NMSG_SET(nmsg_req_login_set_iso_level, uint32_t, 24)
NMSG_SET(nmsg_req_login_set_language, uint32_t, 28)
NMSG_SET(nmsg_req_login_set_read_only, uint8_t, 32)
NMSG_SET(nmsg_req_login_set_time_zone, int16_t, 33)
NMSG_SET(nmsg_req_login_set_session_timeout, uint32_t, 35)
NMSG_SET(nmsg_req_login_set_mpp_login, uint8_t, 39)
NMSG_SET(nmsg_req_login_set_standby, uint8_t, 40)
NMSG_SET(nmsg_req_login_set_new_lob_flag, uint8_t, 41)
NMSG_SET(nmsg_req_login_set_osauth_type, uint8_t, 42)
NMSG_SET(nmsg_req_login_set_llob_flag, uint8_t, 43)
NMSG_SET(nmsg_req_login_set_heart_beat, uint8_t, 44)

// Answer of LOGIN.
NMSG_GET(nmsg_res_login_get_max_data_len, uint32_t, 20)
NMSG_GET(nmsg_res_login_get_max_session, uint32_t, 24)
NMSG_GET(nmsg_res_login_get_ddl_auto_cmt, uint8_t, 28)
NMSG_GET(nmsg_res_login_get_iso_level, uint32_t, 29)
NMSG_GET(nmsg_res_login_get_str_case_sensitive, uint8_t, 33)
NMSG_GET(nmsg_res_login_get_back_slash, uint8_t, 34)
NMSG_GET(nmsg_res_login_get_svr_mode, uint16_t, 35)
NMSG_GET(nmsg_res_login_get_svr_stat, uint16_t, 37)
NMSG_GET(nmsg_res_login_get_c2p, uint8_t, 39)
NMSG_GET(nmsg_res_login_get_db_tz, int16_t, 40)
NMSG_GET(nmsg_res_login_get_resp_standby, uint8_t, 42)
NMSG_GET(nmsg_res_login_get_new_lob_flag, uint8_t, 43)
NMSG_GET(nmsg_res_login_get_fetch_pack_sz, uint32_t, 44)
NMSG_GET(nmsg_res_login_get_lifetime_remainder, uint16_t, 48)
NMSG_GET(nmsg_res_login_get_klt_master_flag, uint8_t, 50)
NMSG_GET(nmsg_res_login_get_llob_flag, uint8_t, 51)
NMSG_GET(nmsg_res_login_get_stdby_rstat, uint8_t, 52)
NMSG_GET(nmsg_res_login_get_heart_beat_timeout, uint8_t, 53)
NMSG_GET(nmsg_res_login_get_digit_as_number, uint8_t, 54)
NMSG_GET(nmsg_res_login_get_svr_ver_off, uint32_t, 55)

// Statement allocation.
NMSG_SET(nmsg_req_alloc_stmt_set_new_col_desc_flag, uint8_t, 20)
NMSG_GET(nmsg_res_alloc_stmt_get_new_col_desc_flag, uint8_t, 20)

// Session isolation level.
NMSG_SET(nmsg_req_sessiso_set_level, uint32_t, 20)

// LOB and statement-data commands.
NMSG_SET(nmsg_req_get_lob_data_set_type, uint8_t, 20)
NMSG_GET(nmsg_req_get_lob_data_get_type, uint8_t, 20)
NMSG_SET(nmsg_req_putdata_set_para_index, uint16_t, 20)
NMSG_SET(nmsg_req_preexec_set_param_num, uint16_t, 20)
NMSG_SET(nmsg_req_get_data_arr_set_msg_sz, uint32_t, 20)
NMSG_SET(nmsg_req_get_data_arr_set_num, uint16_t, 24)
NMSG_GET(nmsg_res_get_data_arr_get_num, uint16_t, 20)

// Table timestamps.
NMSG_SET(nmsg_req_table_ts_set_table_num, uint16_t, 20)
NMSG_GET(nmsg_req_table_ts_get_table_num, uint16_t, 20)
NMSG_GET(nmsg_res_table_ts_get_table_num, uint16_t, 20)

// Loader commands.
NMSG_SET(nmsg_req_get_table_info_set_version, uint16_t, 20)
NMSG_GET(nmsg_res_fldr_get_col_num, uint16_t, 20)
NMSG_GET(nmsg_res_fldr_get_htab_num, uint16_t, 22)
NMSG_GET(nmsg_res_fldr_get_vtab_num, uint16_t, 24)
NMSG_GET(nmsg_res_fldr_get_huge_type, uint8_t, 26)
NMSG_GET(nmsg_res_fldr_get_hashpartmap, uint8_t, 27)
NMSG_GET(nmsg_res_fldr_get_dpc_mode, uint8_t, 28)
NMSG_GET(nmsg_res_fldr_get_msg_ver, uint16_t, 29)
NMSG_GET(nmsg_res_fldr_get_index_info, uint32_t, 20)
NMSG_SET(nmsg_req_fldr_set_lan_mode, uint8_t, 20)
NMSG_SET(nmsg_req_fldr_set_load_mode, uint8_t, 21)
NMSG_GET(nmsg_res_get_tab_mpp_info_get_raft_id, uint16_t, 20)
NMSG_SET(nmsg_req_fldr_set_identity, uint32_t, 20)
NMSG_SET(nmsg_req_fldr_set_gen_log, uint32_t, 24)
NMSG_SET(nmsg_req_fldr_set_sorted, uint32_t, 28)
NMSG_SET(nmsg_req_fldr_set_bdta_sz, uint32_t, 32)
NMSG_SET(nmsg_req_fldr_set_index_opt, uint32_t, 36)
NMSG_SET(nmsg_req_fldr_set_nompp, uint32_t, 40)
NMSG_SET(nmsg_req_fldr_set_charset, uint32_t, 44)
NMSG_SET(nmsg_req_fldr_set_blob_from_msg, uint32_t, 48)
NMSG_SET(nmsg_req_fldr_set_buffer_size, uint32_t, 52)
NMSG_SET(nmsg_req_fldr_set_buffer_num, uint32_t, 56)
NMSG_SET(nmsg_req_fldr_set_set_id, uint16_t, 60)
NMSG_SET(nmsg_req_fldr_set_n_bldrs, uint16_t, 62)
NMSG_SET(nmsg_req_fldr_nset_set_msg_ver, uint16_t, 20)
NMSG_GET(nmsg_res_fldr_get_tab_id, uint32_t, 20)
NMSG_SET(nmsg_req_fldr_ins_set_act_id, uint32_t, 20)
NMSG_SET(nmsg_req_fldr_clear_set_cmd, uint32_t, 20)
NMSG_GET(nmsg_res_fldr_clear_get_num, uint32_t, 20)

}  // extern "C"

#undef NMSG_GET
#undef NMSG_SET
