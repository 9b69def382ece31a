// Least forms of the LOB read and write (see vexa_lob_later.h).
#include "vexa_handle.h"
#include "vexa_lob_later.h"
#include "vexa_trace.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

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
vexa_lob_read_inner(void* lob, uint64_t start, int16_t ctype, int64_t count, void* buf,
                    int64_t buf_len, int64_t* n_read, int64_t* n_written, int32_t wide)
{
    (void)start;
    (void)ctype;
    (void)count;
    (void)buf;
    (void)buf_len;
    (void)wide;
    if (lob == nullptr || !vexa_hndl_valid(lob, VSQL_HANDLE_LOB_LOCATOR)) {
        return -2;
    }
    if (n_read != nullptr) {
        *n_read = 0;
    }
    if (n_written != nullptr) {
        *n_written = 0;
    }
    auto* l = static_cast<vhloblctr_t*>(lob);
    return no_value(&l->diag, l->con);
}

int32_t
vexa_lob_write_inner(void* lob, uint64_t start, int16_t ctype, void* data, uint64_t len,
                     uint64_t* n_written, int32_t wide)
{
    (void)start;
    (void)ctype;
    (void)data;
    (void)len;
    (void)wide;
    if (lob == nullptr || !vexa_hndl_valid(lob, VSQL_HANDLE_LOB_LOCATOR)) {
        return -2;
    }
    if (n_written != nullptr) {
        *n_written = 0;
    }
    auto* l = static_cast<vhloblctr_t*>(lob);
    return no_value(&l->diag, l->con);
}

}  // extern "C"
