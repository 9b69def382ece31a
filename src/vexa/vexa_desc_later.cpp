// Least forms of the descriptor-field, descriptor-record and column-description
// calls, with their final signatures, for the UTF-16 forms to call. Until the
// descriptor and column-attribute work lands each checks its handle (-2),
// clears the handle's diagnostics and answers -1 with VEXA_E_NOT_IMPLEMENTED ("Optional feature
// not implemented"); outputs are left as they are.
#include "vexa_handle.h"
#include "vexa_trace.h"
#include "vexa_stmt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

vhcon_t*
desc_con(vhdesc_t* desc)
{
    return desc->kind == VEXA_DESC_EXPLICIT ? static_cast<vhcon_t*>(desc->parent)
                                            : static_cast<vhstmt_t*>(desc->parent)->con;
}

int32_t
desc_least(void* desc)
{
    if (desc == nullptr || !vexa_hndl_valid(desc, VSQL_HANDLE_DESC)) {
        return -2;
    }
    auto* d = static_cast<vhdesc_t*>(desc);
    vexa_diag_clear(&d->diag);
    vhcon_t* con = desc_con(d);
    vexa_diag_add_rec(&d->diag, VEXA_E_NOT_IMPLEMENTED, -1, -1, nullptr, con->lang_id,
                      con->local_code);
    return -1;
}

int32_t
stmt_least(void* stmt)
{
    auto* s = static_cast<vhstmt_t*>(stmt);
    int32_t rc = vexa_stmt_enter(s, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    vexa_diag_add_rec(&s->diag, VEXA_E_NOT_IMPLEMENTED, -1, -1, nullptr, s->con->lang_id,
                      s->con->local_code);
    return -1;
}

// ENTER and EXIT records around a body: handle, record or column and field.
template <typename Body>
int32_t
traced(const char* name, const char* kind, void* handle, int32_t no, int32_t field, Body body)
{
    VEXA_TRACE_CALL("ENTER %s\n" VEXA_TRC_PAR "%s\t%p\n" VEXA_TRC_PAR "uvint2\t%d\n" VEXA_TRC_PAR
                    "svint2\t%d\n",
                    name, kind, handle, no, field);
    int32_t rc = body();
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "%s\t%p\n", name, rc, kind,
                    handle);
    return rc;
}

}  // namespace

extern "C" {

int32_t
vexa_set_desc_field(vhdesc desc, uint16_t rec, int16_t field, vpointer value, int32_t len)
{
    (void)value;
    (void)len;
    return traced("vexa_set_desc_field", "vhdesc", desc, rec, field,
                  [&] { return desc_least(desc); });
}

int32_t
vexa_get_desc_field(vhdesc desc, uint16_t rec, int16_t field, vpointer value, int32_t buf_len,
                    int32_t* len_out)
{
    (void)value;
    (void)buf_len;
    (void)len_out;
    return traced("vexa_get_desc_field", "vhdesc", desc, rec, field,
                  [&] { return desc_least(desc); });
}

int32_t
vexa_get_desc_rec(vhdesc desc, uint16_t rec, char* name, int16_t buf_len, int16_t* name_len,
                  int16_t* type, int16_t* subtype, slength* length, int16_t* precision,
                  int16_t* scale, int16_t* nullable)
{
    (void)name;
    (void)buf_len;
    (void)name_len;
    (void)type;
    (void)subtype;
    (void)length;
    (void)precision;
    (void)scale;
    (void)nullable;
    return traced("vexa_get_desc_rec", "vhdesc", desc, rec, 0, [&] { return desc_least(desc); });
}

int32_t
vexa_desc_column(vhstmt stmt, int16_t col, char* name, int16_t buf_len, int16_t* name_len,
                 int16_t* sql_type, uint64_t* col_size, int16_t* dec_digits, int16_t* nullable)
{
    (void)name;
    (void)buf_len;
    (void)name_len;
    (void)sql_type;
    (void)col_size;
    (void)dec_digits;
    (void)nullable;
    return traced("vexa_desc_column", "vhstmt", stmt, col, 0, [&] { return stmt_least(stmt); });
}

int32_t
vexa_col_attr(vhstmt stmt, uint16_t col, uint16_t field, vpointer buf, int16_t buf_len,
              int16_t* len_out, slength* num)
{
    (void)buf;
    (void)buf_len;
    (void)len_out;
    (void)num;
    return traced("vexa_col_attr", "vhstmt", stmt, col, field, [&] { return stmt_least(stmt); });
}

}  // extern "C"
