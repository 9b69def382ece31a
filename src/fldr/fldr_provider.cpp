// The row provider: one buffer per table column for a batch of rows, bound to the
// instance, filled value by value by column name or column id.
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <limits>
#include <type_traits>

#include "fldr_int.h"

namespace {

constexpr int32_t kBadColName = -65029;
constexpr int32_t kBadColId = -65030;

fldr_inst*
inst_of(const fldr_provider* p)
{
    return static_cast<fldr_inst*>(p->inst);
}

void*
alloc(fldr_inst* inst, size_t size)
{
    return fldr_mem_alloc(fldr_get_env(), inst->mem, size, __FILE__, __LINE__);
}

void
release(fldr_inst* inst, void* block)
{
    fldr_mem_free(fldr_get_env(), inst->mem, block);
}

int32_t
refuse(fldr_inst* inst, int32_t code)
{
    fldr_inst_add_diag(inst, code, nullptr);
    return FLDR_ERROR;
}

int32_t
find_name(const fldr_provider* p, const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < p->n_cols; i++) {
        if (strcasecmp(p->cols[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

fldr_provider_buf*
lookup(fldr_provider* p, int32_t row, int32_t index, int32_t id_code, int32_t len, int32_t* max_len,
       int32_t* status)
{
    fldr_inst* inst = inst_of(p);
    if (inst->diag.count != 0) {  // the setters run once per value: skip a call when clear
        fldr_clear_diag(&inst->diag);
    }
    *status = 0;
    int32_t code = 0;
    const bool row_bad = row < 1 || row > p->rows;
    // A name is looked up after the row is checked, an id before it.
    if (id_code == kBadColName && row_bad) {
        code = FLDR_E_OUT_OF_RANGE;
    } else if (index < 0) {
        code = id_code;
    } else if (row_bad) {
        code = FLDR_E_OUT_OF_RANGE;
    } else if (len < -1) {
        code = FLDR_E_INVALID_PARAM;
    } else if (p->bufs[index]->data == nullptr) {
        code = FLDR_E_INVALID_PARAM;  // the buffers are made by fldr_provider_alloc_info
    }
    if (code != 0) {
        fldr_inst_add_diag(inst, code, nullptr);
        *status = FLDR_ERROR;
        return nullptr;
    }
    *max_len = p->cols[index].max_len;
    return p->bufs[index];
}

// Stores size bytes of value into row of the buffer after checking they fit.
int32_t
store(fldr_provider* p, fldr_provider_buf* buf, int32_t row, int32_t max_len, const void* value,
      size_t size, int32_t len)
{
    if (size > static_cast<size_t>(max_len)) {
        return refuse(inst_of(p), FLDR_E_OUT_OF_RANGE);
    }
    if (len != -1 && size > 0) {
        memcpy(buf->data + static_cast<size_t>(row - 1) * static_cast<size_t>(max_len), value,
               size);
    }
    buf->lens[row - 1] = len;
    return 0;
}

template <typename T>
int32_t
set_typed(fldr_provider* p, int32_t row, int32_t index, int32_t id_code, T value, int32_t len)
{
    int32_t max_len = 0;
    int32_t status = 0;
    fldr_provider_buf* buf = lookup(p, row, index, id_code, len, &max_len, &status);
    if (buf == nullptr) {
        return status;
    }
    // The loader's C types are signed: an unsigned value past the signed range
    // would arrive as a negative number.
    if constexpr (std::is_unsigned_v<T>) {
        using S = std::make_signed_t<T>;
        if (value > static_cast<T>(std::numeric_limits<S>::max())) {
            return refuse(inst_of(p), FLDR_E_OUT_OF_RANGE);
        }
    }
    return store(p, buf, row, max_len, &value, sizeof(value), len);
}

int32_t
set_bytes(fldr_provider* p, int32_t row, int32_t index, int32_t id_code, const void* value,
          int32_t len)
{
    int32_t max_len = 0;
    int32_t status = 0;
    fldr_provider_buf* buf = lookup(p, row, index, id_code, len, &max_len, &status);
    if (buf == nullptr) {
        return status;
    }
    if (len > 0 && value == nullptr) {
        return refuse(inst_of(p), FLDR_E_INVALID_PARAM);
    }
    return store(p, buf, row, max_len, value, len > 0 ? static_cast<size_t>(len) : 0, len);
}

int32_t
id_index(const fldr_provider* p, int32_t col_id)
{
    return col_id >= 1 && col_id <= p->n_cols ? col_id - 1 : -1;
}

int32_t
set_max_len(fldr_provider* p, int32_t index, int32_t code, int32_t type, int32_t max_len)
{
    fldr_inst* inst = inst_of(p);
    fldr_clear_diag(&inst->diag);
    if (index < 0) {
        return refuse(inst, code);
    }
    if (max_len < 0) {
        return refuse(inst, FLDR_E_INVALID_PARAM);
    }
    p->cols[index].max_len = max_len;
    p->cols[index].c_type = fldr_get_fld_type(type);
    return 0;
}

}  // namespace

extern "C" {

int16_t
fldr_get_fld_type(int32_t type)
{
    switch (type) {
    case 5:
    case 6:
        return FLDR_C_TINYINT;
    case 7:
    case 8:
        return FLDR_C_SMALLINT;
    case 9:
    case 10:
        return FLDR_C_INT;
    case 11:
    case 12:
        return FLDR_C_BIGINT;
    case 13:
        return FLDR_C_FLOAT;
    case 14:
        return FLDR_C_DOUBLE;
    case 19:
        return FLDR_C_BINARY;
    default:
        return FLDR_C_CHAR;
    }
}

int32_t
fldr_provider_free(fldr_provider* p)
{
    if (p == nullptr) {
        return FLDR_ERROR;
    }
    fldr_inst* inst = inst_of(p);
    if (p->bufs != nullptr) {
        for (int32_t i = 0; i < p->n_cols; i++) {
            fldr_provider_buf* buf = p->bufs[i];
            if (buf != nullptr) {
                release(inst, buf->data);
                release(inst, buf->lens);
                release(inst, buf);
            }
        }
    }
    release(inst, p->bufs);
    release(inst, p->cols);
    release(inst, p);
    return 0;
}

int32_t
fldr_provider_alloc(fldr_handle handle, fldr_provider** out, int32_t rows)
{
    if (out == nullptr || fldr_check_handle_valid(handle) == 0) {
        return FLDR_ERROR;
    }
    *out = nullptr;
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_clear_diag(&inst->diag);
    if (rows < 1) {
        return refuse(inst, FLDR_E_INVALID_PARAM);
    }
    if (inst->table.cols == nullptr || inst->table.n_cols == 0xFFFF) {
        return refuse(inst, FLDR_E_UNINITIALIZED);
    }
    auto* p = static_cast<fldr_provider*>(alloc(inst, sizeof(fldr_provider)));
    if (p == nullptr) {
        return refuse(inst, FLDR_E_OUT_OF_MEMORY);
    }
    memset(p, 0, sizeof(*p));
    p->inst = inst;
    p->rows = rows;
    const int32_t n = inst->table.n_cols;
    p->bufs = static_cast<fldr_provider_buf**>(alloc(inst, sizeof(fldr_provider_buf*) * n + 1));
    p->cols = static_cast<fldr_provider_col*>(alloc(inst, sizeof(fldr_provider_col) * n + 1));
    if (p->bufs == nullptr || p->cols == nullptr) {
        fldr_provider_free(p);
        return refuse(inst, FLDR_E_OUT_OF_MEMORY);
    }
    memset(p->bufs, 0, sizeof(fldr_provider_buf*) * n);
    p->n_cols = n;
    for (int32_t i = 0; i < n; i++) {
        fldr_provider_col* c = &p->cols[i];
        memcpy(c->name, inst->table.cols[i].name, sizeof(c->name));
        c->name[sizeof(c->name) - 1] = '\0';
        c->col_id = i;
        c->c_type = -2;
        c->max_len = 0;
        p->bufs[i] = static_cast<fldr_provider_buf*>(alloc(inst, sizeof(fldr_provider_buf)));
        if (p->bufs[i] == nullptr) {
            fldr_provider_free(p);
            return refuse(inst, FLDR_E_OUT_OF_MEMORY);
        }
        p->bufs[i]->data = nullptr;
        p->bufs[i]->lens = nullptr;
    }
    *out = p;
    return 0;
}

int32_t
fldr_set_col_max_len(fldr_provider* p, int32_t col_id, int32_t type, int32_t max_len)
{
    if (p == nullptr) {
        return FLDR_ERROR;
    }
    return set_max_len(p, id_index(p, col_id), kBadColId, type, max_len);
}

int32_t
fldr_set_col_max_len_by_name(fldr_provider* p, const char* name, int32_t type, int32_t max_len)
{
    if (p == nullptr) {
        return FLDR_ERROR;
    }
    return set_max_len(p, find_name(p, name), kBadColName, type, max_len);
}

int32_t
fldr_check_set(fldr_provider* p)
{
    if (p == nullptr) {
        return FLDR_ERROR;
    }
    for (int32_t i = 0; i < p->n_cols; i++) {
        if (p->cols[i].c_type == -2) {
            return FLDR_ERROR;
        }
    }
    return 0;
}

int32_t
fldr_provider_alloc_info(fldr_provider* p)
{
    if (fldr_check_set(p) != 0) {
        return FLDR_ERROR;
    }
    fldr_inst* inst = inst_of(p);
    for (int32_t i = 0; i < p->n_cols; i++) {
        fldr_provider_buf* buf = p->bufs[i];
        const int64_t len = p->cols[i].max_len;
        // The bound total (rows x length) is a signed 32-bit count of the data path.
        const int64_t bytes = static_cast<int64_t>(p->rows) * (len == 0 ? 1 : len);
        if (bytes > INT32_MAX) {
            return refuse(inst, FLDR_E_OUT_OF_MEMORY);
        }
        release(inst, buf->data);
        release(inst, buf->lens);
        buf->data = static_cast<uint8_t*>(alloc(inst, static_cast<size_t>(bytes)));
        buf->lens = static_cast<int32_t*>(alloc(inst, sizeof(int32_t) * p->rows));
        if (buf->data == nullptr || buf->lens == nullptr) {
            release(inst, buf->data);
            release(inst, buf->lens);
            buf->data = nullptr;
            buf->lens = nullptr;
            return refuse(inst, FLDR_E_OUT_OF_MEMORY);
        }
        for (int32_t r = 0; r < p->rows; r++) {
            buf->lens[r] = -1;
        }
    }
    for (int32_t i = 0; i < p->n_cols; i++) {
        int32_t rc = fldr_bind(inst, i + 1, p->cols[i].c_type, nullptr, p->bufs[i]->data,
                               p->cols[i].max_len, p->bufs[i]->lens);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

fldr_provider_buf*
fldr_set_value_by_name_inner(fldr_provider* p, int32_t row, const char* name, int32_t len,
                             int32_t* max_len, int32_t* status)
{
    return lookup(p, row, find_name(p, name), kBadColName, len, max_len, status);
}

fldr_provider_buf*
fldr_set_value_by_colid_inner(fldr_provider* p, int32_t row, int32_t col_id, int32_t len,
                              int32_t* max_len, int32_t* status)
{
    return lookup(p, row, id_index(p, col_id), kBadColId, len, max_len, status);
}

#define FLDR_PROVIDER_TYPED(suffix, type)                                                          \
    int32_t fldr_set_value_by_name_##suffix(fldr_provider* p, int32_t row, const char* name,       \
                                            type value, int32_t len)                               \
    {                                                                                              \
        return set_typed<type>(p, row, find_name(p, name), kBadColName, value, len);               \
    }                                                                                              \
    int32_t fldr_set_value_by_colid_##suffix(fldr_provider* p, int32_t row, int32_t col_id,        \
                                             type value, int32_t len)                              \
    {                                                                                              \
        return set_typed<type>(p, row, id_index(p, col_id), kBadColId, value, len);                \
    }

FLDR_PROVIDER_TYPED(int8, int8_t)
FLDR_PROVIDER_TYPED(uint8, uint8_t)
FLDR_PROVIDER_TYPED(int16, int16_t)
FLDR_PROVIDER_TYPED(uint16, uint16_t)
FLDR_PROVIDER_TYPED(int32, int32_t)
FLDR_PROVIDER_TYPED(uint32, uint32_t)
FLDR_PROVIDER_TYPED(int64, int64_t)
FLDR_PROVIDER_TYPED(uint64, uint64_t)
FLDR_PROVIDER_TYPED(float, float)
FLDR_PROVIDER_TYPED(double, double)
#undef FLDR_PROVIDER_TYPED

int32_t
fldr_set_value_by_name_bytes(fldr_provider* p, int32_t row, const char* name, const void* value,
                             int32_t len)
{
    return set_bytes(p, row, find_name(p, name), kBadColName, value, len);
}

int32_t
fldr_set_value_by_colid_bytes(fldr_provider* p, int32_t row, int32_t col_id, const void* value,
                              int32_t len)
{
    return set_bytes(p, row, id_index(p, col_id), kBadColId, value, len);
}

int32_t
fldr_set_value_by_name(fldr_provider* p, int32_t row, const char* name, const void* value,
                       int32_t len)
{
    return set_bytes(p, row, find_name(p, name), kBadColName, value, len);
}

int32_t
fldr_set_value_by_colid(fldr_provider* p, int32_t row, int32_t col_id, const void* value,
                        int32_t len)
{
    return set_bytes(p, row, id_index(p, col_id), kBadColId, value, len);
}

int32_t
fldr_provider_reset_bind(fldr_provider* p)
{
    if (p != nullptr) {
        fldr_clear_diag(&inst_of(p)->diag);
    }
    return 0;
}

int32_t
fldr_provider_get_err(fldr_handle handle, int32_t n, int32_t* code, const char** msg)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_NO_DATA;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    if (n < 1 || static_cast<uint32_t>(n) > inst->diag.count) {
        return FLDR_NO_DATA;
    }
    const fldr_diag_rec* rec = fldr_get_nth_diag_rec(&inst->diag.first, static_cast<uint32_t>(n));
    if (code != nullptr) {
        *code = rec->code;
    }
    if (msg != nullptr) {
        *msg = rec->text;
    }
    return 0;
}

int32_t
fldr_check_table(fldr_provider* p, int32_t n_cols)
{
    return p != nullptr && p->n_cols == n_cols ? 0 : FLDR_ERROR;
}

}  // extern "C"
