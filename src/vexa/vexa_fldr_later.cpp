// Completed by the loader's connection-level requests and the loader commands of
// the call interface: the statement's inner flag, the connection's LOB-format
// flag, and the table-description, index-list, site-information, LOB put, set-up,
// clear and direct-send requests. Until then each answers "Operation not support"
// and changes nothing.
#include "vexa_msg_codes.h"
#include "xqvexa.h"

extern "C" {

int32_t
vexa_fldr_stmt_set_inner(vhstmt stmt, int32_t inner)
{
    (void)stmt;
    (void)inner;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_get_lob_flag(vhcon con, int32_t* flag)
{
    (void)con;
    (void)flag;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_get_table_info(vhcon con, uint8_t first, const char* schema, const char* table,
                         uint8_t second, uint16_t* n_cols, uint16_t* n_hsub, uint16_t* n_vsub,
                         uint8_t* buf, uint32_t buf_size, uint32_t* body_len, int32_t* huge,
                         int32_t* hash_kind, int32_t* dpc_mode, int16_t* msg_version)
{
    (void)con;
    (void)first;
    (void)schema;
    (void)table;
    (void)second;
    (void)n_cols;
    (void)n_hsub;
    (void)n_vsub;
    (void)buf;
    (void)buf_size;
    (void)body_len;
    (void)huge;
    (void)hash_kind;
    (void)dpc_mode;
    (void)msg_version;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_get_index_info(vhcon con, const char* schema, const char* table, uint8_t huge,
                         uint8_t parallel, uint32_t index_option, uint32_t* n_index, uint8_t* buf,
                         uint32_t buf_size, uint32_t* body_len)
{
    (void)con;
    (void)schema;
    (void)table;
    (void)huge;
    (void)parallel;
    (void)index_option;
    (void)n_index;
    (void)buf;
    (void)buf_size;
    (void)body_len;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_get_mpp_info(vhcon con, uint8_t first, const char* schema, const char* table,
                       uint8_t lan_mode, uint8_t direction, uint8_t* buf, uint32_t buf_size,
                       uint32_t* body_len)
{
    (void)con;
    (void)first;
    (void)schema;
    (void)table;
    (void)lan_mode;
    (void)direction;
    (void)buf;
    (void)buf_size;
    (void)body_len;
    return VEXA_E_NOT_SUPPORTED;
}

// Completed by the loader's LOB put request of the loader commands.
int32_t
vexa_fldr_put_lob(vhcon con, const char* schema, const char* table, uint16_t col, uint8_t* locator,
                  uint8_t text_flag, const uint8_t* data, uint32_t len)
{
    (void)con;
    (void)schema;
    (void)table;
    (void)col;
    (void)locator;
    (void)text_flag;
    (void)data;
    (void)len;
    return VEXA_E_NOT_SUPPORTED;
}

// Completed by the loader's set-up, clear and direct-send requests of the loader
// commands.
int32_t
vexa_fldr_set(vhcon con, const char* schema, const char* table, uint32_t identity, uint32_t gen_log,
              uint32_t sorted, uint32_t bdta_size, uint32_t index_opt, uint32_t nompp,
              uint32_t charset, uint32_t blob_from_msg, uint32_t buffer_size, uint32_t buffer_num,
              const char* lob_dir, uint16_t set_id, uint16_t n_bldrs, uint8_t flush_flag,
              uint8_t huge, uint8_t parallel, const uint8_t* seq_ids, const uint8_t* index_blob,
              const uint8_t* col_blob)
{
    (void)con, (void)schema, (void)table, (void)identity, (void)gen_log, (void)sorted;
    (void)bdta_size, (void)index_opt, (void)nompp, (void)charset, (void)blob_from_msg;
    (void)buffer_size, (void)buffer_num, (void)lob_dir, (void)set_id, (void)n_bldrs;
    (void)flush_flag, (void)huge, (void)parallel, (void)seq_ids, (void)index_blob, (void)col_blob;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_set_huge_sub(vhcon con, const char* schema, const char* table, uint32_t identity,
                       uint32_t gen_log, uint32_t sorted, uint32_t bdta_size, uint32_t index_opt,
                       uint32_t nompp, uint32_t charset, uint32_t blob_from_msg,
                       uint32_t buffer_size, uint32_t buffer_num, uint16_t set_id, uint16_t n_bldrs,
                       uint8_t flag)
{
    (void)con, (void)schema, (void)table, (void)identity, (void)gen_log, (void)sorted;
    (void)bdta_size, (void)index_opt, (void)nompp, (void)charset, (void)blob_from_msg;
    (void)buffer_size, (void)buffer_num, (void)set_id, (void)n_bldrs, (void)flag;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_nset(vhcon con, int16_t msg_version, const uint8_t* msg, uint32_t len)
{
    (void)con, (void)msg_version, (void)msg, (void)len;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_nset_huge_sub(vhcon con, int16_t msg_version, const uint8_t* msg, uint32_t len)
{
    (void)con, (void)msg_version, (void)msg, (void)len;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_clear(vhcon con, uint32_t flag, uint32_t* n_index, uint8_t* buf, uint32_t buf_size,
                uint32_t* body_len)
{
    (void)con, (void)flag, (void)buf, (void)buf_size;
    if (n_index != nullptr) {
        *n_index = 0;
    }
    if (body_len != nullptr) {
        *body_len = 0;
    }
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_insert_direct(vhcon con, uint8_t* msg, uint32_t len)
{
    (void)con, (void)msg, (void)len;
    return VEXA_E_NOT_SUPPORTED;
}

// Completed by the loader's column-function request of the loader commands.
int32_t
vexa_fldr_col_fun_info(vhcon con, const uint8_t* req, uint32_t len, uint8_t* ans, uint32_t ans_size)
{
    (void)con, (void)req, (void)len, (void)ans, (void)ans_size;
    return VEXA_E_NOT_SUPPORTED;
}

}  // extern "C"
