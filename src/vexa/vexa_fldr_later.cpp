// Completed by the loader's connection-level requests and the loader commands of
// the call interface: the statement's inner flag, the connection's LOB-format
// flag, and the table-description, index-list and site-information requests. Until then each answers "Operation not
// support" and changes nothing.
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

}  // extern "C"
