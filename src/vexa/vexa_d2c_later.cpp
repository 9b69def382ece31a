// Fill information and the per-row error record of a column-wise run, in the
// least form the column-wise delivery needs; the statement layer's fetch paths
// complete them.
#include <cstdlib>
#include <cstring>

#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_d2c_int.h"
#include "vexa_msg_codes.h"

extern "C" {

void
vexa_set_fill_info(vexa_fill_info* fill, void* data, int64_t elem_size, int64_t* ind,
                   int64_t* oct_len, int64_t* written)
{
    fill->data = data;
    // Without a buffer the element size is 0, so offsets computed from elem_size * i stay 0.
    fill->elem_size = data != nullptr ? elem_size : 0;
    fill->ind = ind;
    fill->oct_len = oct_len;
    fill->written = written;
}

void
vexa_init_err_info_phase1(vexa_row_err_info* err, vexa_diag* diag, int32_t lang, int32_t code)
{
    // This also forgets row_failed without freeing it, so a record that owns a buffer has to go
    // through vexa_err_info_free first.
    memset(err, 0, sizeof *err);
    err->diag = diag;
    err->column = -1;
    err->lang = lang;
    err->code = code;
}

// The buffer grows but never shrinks, and the first n flags are cleared on every call. If realloc
// fails, the old buffer and its capacity stay valid.
int32_t
vexa_err_info_alloc(vexa_row_err_info* err, uint64_t n)
{
    if (n > err->row_failed_capacity) {
        void* p = realloc(err->row_failed, static_cast<size_t>(n));
        if (p == nullptr) {
            return -1;
        }
        err->row_failed = static_cast<uint8_t*>(p);
        err->row_failed_capacity = n;
    }
    if (n > 0) {
        memset(err->row_failed, 0, static_cast<size_t>(n));
    }
    return 0;
}

// Prepares the record for one run of n rows; it relies on diag, lang and code from phase 1 and
// resets the column, so phase 3 has to follow it.
int32_t
vexa_init_err_info_phase2(vexa_row_err_info* err, vhdesc_t* ird, int64_t row_base, uint64_t n)
{
    err->row_base = row_base;
    err->column = -1;
    err->errors = 0;
    err->warnings = 0;
    err->status = nullptr;
    if (ird != nullptr && ird->array_status_ptr != nullptr) {
        // Starting at row_base leaves the status entries of earlier rows alone.
        err->status = reinterpret_cast<int16_t*>(ird->array_status_ptr + row_base);
        memset(err->status, 0, static_cast<size_t>(n) * sizeof(int16_t));
    }
    if (vexa_err_info_alloc(err, n) != 0) {
        if (err->diag != nullptr) {
            vexa_diag_add_rec(err->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr,
                              static_cast<uint32_t>(err->lang), static_cast<uint32_t>(err->code));
        }
        return -1;
    }
    return 0;
}

void
vexa_init_err_info_phase3(vexa_row_err_info* err, int16_t column)
{
    err->column = column;
}

void
vexa_init_err_info_simple(vexa_row_err_info* err, vexa_diag* diag, uint8_t* flag,
                          uint64_t capacity, int32_t lang, int32_t code)
{
    memset(err, 0, sizeof *err);
    err->diag = diag;
    err->column = -1;
    // The flags belong to the caller here, so vexa_err_info_free must not be called on this record
    // unless flag came from malloc.
    err->row_failed = flag;
    err->row_failed_capacity = capacity;
    if (flag != nullptr && capacity > 0) {
        memset(flag, 0, static_cast<size_t>(capacity));
    }
    err->lang = lang;
    err->code = code;
}

void
vexa_err_info_free(vexa_row_err_info* err)
{
    free(err->row_failed);
    err->row_failed = nullptr;
    // With pointer and capacity reset, a second free does nothing and a later alloc starts anew.
    err->row_failed_capacity = 0;
}

}  // extern "C"
