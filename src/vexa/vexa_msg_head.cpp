// Header field accessors of the client protocol: one function per field, each at
// its fixed offset from the start of the message.
#include "xq/cpu.h"
#include "xq/vexa_msg.h"

extern "C" {

void
nmsg_req_set_stmtid(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 0, v);
}

uint32_t
nmsg_req_get_stmtid(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 0));
}

void
nmsg_req_set_cmd(uint8_t* msg, uint16_t v)
{
    cpu_write_2bytes(msg + 4, v);
}

uint16_t
nmsg_req_get_cmd(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 4));
}

void
nmsg_req_set_len(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 6, v);
}

uint32_t
nmsg_req_get_len(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 6));
}

uint32_t
nmsg_res_get_stmtid(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 0));
}

void
nmsg_res_set_stmtid(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 0, v);
}

uint16_t
nmsg_res_get_ret(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 4));
}

void
nmsg_res_set_ret(uint8_t* msg, uint16_t v)
{
    cpu_write_2bytes(msg + 4, v);
}

uint32_t
nmsg_res_get_len(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 6));
}

void
nmsg_res_set_len(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 6, v);
}

int32_t
nmsg_res_get_sqlcode(const uint8_t* msg)
{
    return static_cast<int32_t>(cpu_read_4bytes(msg + 10));
}

void
nmsg_res_set_sqlcode(uint8_t* msg, int32_t v)
{
    cpu_write_4bytes(msg + 10, static_cast<uint32_t>(static_cast<uint32_t>(v)));
}

uint16_t
nmsg_res_get_svr_mode(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 14));
}

void
nmsg_res_set_svr_mode(uint8_t* msg, uint16_t v)
{
    cpu_write_2bytes(msg + 14, v);
}

uint16_t
nmsg_res_get_reserved(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 16));
}

void
nmsg_res_set_reserved(uint8_t* msg, uint16_t v)
{
    cpu_write_2bytes(msg + 16, v);
}

void
nmsg_req_startup_set_encrypt_type(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 20, v);
}

void
nmsg_req_startup_set_msgcpr_type(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 24, v);
}

void
nmsg_req_startup_set_gen_keypair_flag(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 28, v);
}

void
nmsg_req_startup_set_comm_enc_flag(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 29, v);
}

void
nmsg_req_startup_set_rs_bdta_flag(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 30, v);
}

void
nmsg_req_startup_set_msgcpr_fun_id(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 31, v);
}

void
nmsg_req_startup_set_force_cert_enc(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 32, v);
}

void
nmsg_req_startup_set_comm_crc_flag(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 34, v);
}

void
nmsg_req_startup_set_msg_ver(uint8_t* msg, uint16_t v)
{
    cpu_write_2bytes(msg + 35, v);
}

void
nmsg_req_startup_set_ukey_cert_type(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 37, v);
}

void
nmsg_req_startup_set_user_unencrypt(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 38, v);
}

void
nmsg_req_startup_set_ukey_cert(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 39, v);
}

void
nmsg_req_startup_set_tls(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 40, v);
}

uint32_t
nmsg_res_startup_get_encrypt_type(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 20));
}

uint32_t
nmsg_res_startup_err_get_svr_encoding(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 20));
}

uint32_t
nmsg_res_startup_get_svr_encoding(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 28));
}

uint32_t
nmsg_res_startup_get_msgcpr_type(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 32));
}

uint32_t
nmsg_res_startup_get_sc_flag(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 36));
}

uint8_t
nmsg_res_startup_get_gen_keypair_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 40));
}

uint8_t
nmsg_res_startup_get_comm_enc_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 41));
}

uint8_t
nmsg_res_startup_get_rs_bdta_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 42));
}

uint8_t
nmsg_res_startup_get_msgcpr_fun_id(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 43));
}

uint8_t
nmsg_res_startup_get_comm_crc_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 45));
}

uint8_t
nmsg_res_startup_get_param_pos_name_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 46));
}

uint8_t
nmsg_res_startup_get_new_clt_type(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 47));
}

uint16_t
nmsg_res_startup_get_msg_ver(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 48));
}

uint8_t
nmsg_res_startup_get_ssl_security_level(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 50));
}

uint8_t
nmsg_res_startup_get_ukey_cert_type(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 51));
}

uint8_t
nmsg_res_startup_get_user_unencrypt(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 52));
}

void
nmsg_req_login_set_env(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 20, v);
}

void
nmsg_req_login_set_iso_level(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 24, v);
}

void
nmsg_req_login_set_language(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 28, v);
}

void
nmsg_req_login_set_read_only(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 32, v);
}

void
nmsg_req_login_set_time_zone(uint8_t* msg, int16_t v)
{
    cpu_write_2bytes(msg + 33, static_cast<uint32_t>(static_cast<uint16_t>(v)));
}

void
nmsg_req_login_set_session_timeout(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 35, v);
}

void
nmsg_req_login_set_mpp_login(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 39, v);
}

void
nmsg_req_login_set_standby(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 40, v);
}

void
nmsg_req_login_set_new_lob_flag(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 41, v);
}

void
nmsg_req_login_set_osauth_type(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 42, v);
}

void
nmsg_req_login_set_llob_flag(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 43, v);
}

void
nmsg_req_login_set_heart_beat(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 44, v);
}

uint32_t
nmsg_res_login_get_max_data_len(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 20));
}

uint32_t
nmsg_res_login_get_max_session(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 24));
}

uint8_t
nmsg_res_login_get_ddl_auto_cmt(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 28));
}

uint32_t
nmsg_res_login_get_iso_level(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 29));
}

uint8_t
nmsg_res_login_get_str_case_sensitive(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 33));
}

uint8_t
nmsg_res_login_get_back_slash(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 34));
}

uint16_t
nmsg_res_login_get_svr_mode(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 35));
}

uint16_t
nmsg_res_login_get_svr_stat(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 37));
}

uint8_t
nmsg_res_login_get_c2p(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 39));
}

int16_t
nmsg_res_login_get_db_tz(const uint8_t* msg)
{
    return static_cast<int16_t>(cpu_read_2bytes(msg + 40));
}

uint8_t
nmsg_res_login_get_resp_standby(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 42));
}

uint8_t
nmsg_res_login_get_new_lob_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 43));
}

uint32_t
nmsg_res_login_get_fetch_pack_sz(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 44));
}

uint16_t
nmsg_res_login_get_lifetime_remainder(const uint8_t* msg)
{
    return static_cast<uint16_t>(cpu_read_2bytes(msg + 48));
}

uint8_t
nmsg_res_login_get_klt_master_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 50));
}

uint8_t
nmsg_res_login_get_llob_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 51));
}

uint8_t
nmsg_res_login_get_stdby_rstat(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 52));
}

uint8_t
nmsg_res_login_get_heart_beat_timeout(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 53));
}

uint8_t
nmsg_res_login_get_digit_as_number(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 54));
}

uint32_t
nmsg_res_login_get_svr_ver_off(const uint8_t* msg)
{
    return static_cast<uint32_t>(cpu_read_4bytes(msg + 55));
}

void
nmsg_req_alloc_stmt_set_new_col_desc_flag(uint8_t* msg, uint8_t v)
{
    cpu_write_1byte(msg + 20, v);
}

uint8_t
nmsg_res_alloc_stmt_get_new_col_desc_flag(const uint8_t* msg)
{
    return static_cast<uint8_t>(cpu_read_1byte(msg + 20));
}

void
nmsg_req_sessiso_set_level(uint8_t* msg, uint32_t v)
{
    cpu_write_4bytes(msg + 20, v);
}
}
