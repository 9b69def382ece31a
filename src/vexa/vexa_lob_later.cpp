// Least form of the object-descriptor attribute read (see vexa_lob_later.h); the
// public object-descriptor call traces around its body as every public call does.
#include "vexa_handle.h"
#include "vexa_lob_later.h"
#include "vexa_trace.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Clearing first leaves just this call's record on the handle. The result is constant so that a
// caller can return it directly.
int32_t
no_value(vexa_diag* diag, vhcon_t* con)
{
    vexa_diag_clear(diag);
    vexa_diag_add_rec(diag, VEXA_E_HANDLE_STATUS, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

}  // namespace

extern "C" {

int32_t
vexa_get_obj_desc_attr_inner(void* objdesc, uint32_t field_no, uint16_t id, void* buf,
                             uint32_t buf_len, int64_t* len_out)
{
    (void)field_no;
    (void)id;
    (void)buf;
    (void)buf_len;
    // The null test must come first, and an invalid handle gets no record because its diagnostics
    // cannot be used.
    if (objdesc == nullptr || !vexa_hndl_valid(objdesc, VSQL_HANDLE_OBJDESC)) {
        return -2;
    }
    // The length is zeroed before the failure is reported, so a caller that reads it after -1
    // finds 0. A null pointer is accepted.
    if (len_out != nullptr) {
        *len_out = 0;
    }
    auto* d = static_cast<vhobjdesc_t*>(objdesc);
    return no_value(&d->diag, d->con);
}

// Adds only tracing: arguments and result pass through unchanged, and handle checks are left to
// the inner call.
int32_t
vexa_get_obj_desc_attr(vhobjdesc objdesc, uint32_t field_no, uint16_t id, vpointer buf,
                       uint32_t buf_len, slength* len_out)
{
    VEXA_TRACE_CALL("ENTER vexa_get_obj_desc_attr\n" VEXA_TRC_PAR "vhobjdesc\t%p\n" VEXA_TRC_PAR
                    "uvint4\t%u\n" VEXA_TRC_PAR "uvint2\t%u(%s)\n" VEXA_TRC_PAR
                    "vpointer\t%p\n" VEXA_TRC_PAR "uvint4\t%u\n" VEXA_TRC_PAR "slegth*\t%p\n",
                    objdesc, field_no, id, vexa_trc_get_obj_desc_attr_id(static_cast<int16_t>(id)),
                    buf, buf_len, static_cast<void*>(len_out));
    int32_t rc = vexa_get_obj_desc_attr_inner(objdesc, field_no, id, buf, buf_len, len_out);
    // Traced after the inner call so that the length it stored is shown; a null len_out prints as
    // 0 instead of being read.
    VEXA_TRACE_CALL("EXIT vexa_get_obj_desc_attr with return code (%d)\n" VEXA_TRC_PAR
                    "vhobjdesc\t%p\n" VEXA_TRC_PAR "slegth*\t%p(%lld)\n",
                    rc, objdesc, static_cast<void*>(len_out),
                    static_cast<long long>(len_out != nullptr ? *len_out : 0));
    return rc;
}

}  // extern "C"
