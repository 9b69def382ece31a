// Loader attributes: the checks, stored forms and read-back forms of every
// option number.
#include <string.h>

#include "fldr_int.h"
#include "xq/ucvt.h"

namespace {

// A refusal: one record with the code (or the given text) and -1.
int32_t
fldr_attr_refuse(fldr_inst* inst, int32_t code, const char* text = nullptr)
{
    fldr_inst_add_diag(inst, code, text);
    return FLDR_ERROR;
}

int32_t
as_int(void* value)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
}

int64_t
as_int64(void* value)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
}

// Text form: len bytes copied and terminated; len above cap - 1, a negative len
// or a null address refused (a null address always when null_refused).
int32_t
set_text(fldr_inst* inst, char* field, size_t cap, const void* value, int32_t len,
         bool null_refused)
{
    if ((value == nullptr && (null_refused || len > 0)) || len < 0 ||
        static_cast<size_t>(len) >= cap) {
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    if (len > 0) {
        memcpy(field, value, static_cast<size_t>(len));
    }
    field[len] = '\0';
    return 0;
}

// Path form: len <= 0 changes nothing; else a terminated text of at most max
// bytes that passes the path test when path_flag is 0 or 1 (-1: no test).
int32_t
set_path(fldr_inst* inst, char* field, size_t max, const void* value, int32_t len,
         int32_t path_flag)
{
    if (len <= 0) {
        return 0;
    }
    if (value == nullptr || static_cast<size_t>(len) > max) {
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    // The path test runs on a terminated copy, so nothing past len is read.
    char copy[FLDR_PATH_FIELD];
    memcpy(copy, value, static_cast<size_t>(len));
    copy[len] = '\0';
    if (path_flag >= 0 && fldr_is_valid_pathname(copy, path_flag) == 0) {
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    memcpy(field, copy, static_cast<size_t>(len) + 1);
    return 0;
}

int32_t
set_list(fldr_inst* inst, uint16_t* field, uint16_t* count, size_t max, const void* value,
         int32_t len)
{
    if (len < 0 || (len > 0 && value == nullptr) || static_cast<size_t>(len) > max) {
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    if (len > 0) {
        memcpy(field, value, static_cast<size_t>(len) * sizeof(uint16_t));
    }
    *count = static_cast<uint16_t>(len);
    return 0;
}

// SEDF, SEDT and ESCAPE: the text with its '0xHH' escapes expanded, into a fresh
// block of the loader pool that replaces the old one.
int32_t
set_converted(fldr_inst* inst, uint8_t** field, uint32_t* field_len, const void* value, int32_t len,
              const char* alloc_text)
{
    if (len < 1) {
        return 0;
    }
    if (value == nullptr) {
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    xqenv* env = fldr_get_env();
    auto* buf = static_cast<uint8_t*>(
        fldr_mem_alloc(env, nullptr, static_cast<size_t>(len) + 1, __FILE__, __LINE__));
    if (buf == nullptr) {
        return fldr_attr_refuse(inst, FLDR_E_OUT_OF_MEMORY, alloc_text);
    }
    int32_t out_len = 0;
    if (fldr_convert_hex_if_necessary(static_cast<const char*>(value), len,
                                      reinterpret_cast<char*>(buf), &out_len) < 0) {
        fldr_mem_free(env, nullptr, buf);
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    fldr_mem_free(env, nullptr, *field);
    *field = buf;
    *field_len = static_cast<uint32_t>(out_len);
    return 0;
}

bool
is_not_attr(int32_t id)
{
    switch (id) {
    case 7:
    case 10:
    case 18:
    case 20:
    case 21:
    case 23:
    case 33:
    case 44:
    case 45:
    case 46:
        return true;
    default:
        return id < 1 || id > 94;
    }
}

int32_t
set_flag(int32_t* field, void* value)
{
    *field = value != nullptr ? 1 : 0;
    return 0;
}

// Integer in [lo, hi], refused with code otherwise.
int32_t
set_range(fldr_inst* inst, int32_t* field, void* value, int64_t lo, int64_t hi, int32_t code)
{
    int32_t v = as_int(value);
    if (v < lo || v > hi) {
        return fldr_attr_refuse(inst, code);
    }
    *field = v;
    return 0;
}

int32_t
set_by_ref(fldr_inst* inst, int64_t* field, void* value, int64_t lo, int64_t hi)
{
    if (value == nullptr) {
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    int64_t v;
    memcpy(&v, value, sizeof(v));
    if (v < lo || v > hi) {
        return fldr_attr_refuse(inst, FLDR_E_INVALID_PARAM);
    }
    *field = v;
    return 0;
}

}  // namespace

extern "C" {

void
fldr_opts_free_texts(fldr_inst* inst)
{
    xqenv* env = fldr_get_env();
    fldr_opts* o = &inst->opts;
    fldr_mem_free(env, nullptr, o->sql);
    o->sql = nullptr;
    fldr_mem_free(env, nullptr, o->sedf);
    o->sedf = nullptr;
    o->sedf_len = 0;
    fldr_mem_free(env, nullptr, o->sedt);
    o->sedt = nullptr;
    o->sedt_len = 0;
    fldr_mem_free(env, nullptr, o->escape_buf);
    o->escape_buf = nullptr;
}

int32_t
fldr_set_attr(fldr_handle handle, int32_t id, void* value, int32_t len)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_clear_diag(&inst->diag);
    fldr_opts* o = &inst->opts;
    const int32_t P = FLDR_E_INVALID_PARAM;
    const int32_t R = FLDR_E_OUT_OF_RANGE;
    if (is_not_attr(id)) {
        return fldr_attr_refuse(inst, -65013);
    }
    const int32_t v = as_int(value);
    switch (id) {
    case 1:
        return set_text(inst, o->server, sizeof(o->server), value, len, true);
    case 2:
        return set_text(inst, o->user, sizeof(o->user), value, len, true);
    case 3:
        return set_text(inst, o->password, sizeof(o->password), value, len, true);
    case 4:
        if (as_int64(value) < 1) {
            return fldr_attr_refuse(inst, P);
        }
        o->port = static_cast<int32_t>(as_int64(value));
        return 0;
    case 5:
        return set_text(inst, o->table, sizeof(o->table), value, len, true);
    case 6:
        return set_flag(&o->set_identity, value);
    case 8:
        return set_flag(&o->sorted, value);
    case 9:
        return set_range(inst, &o->index_option, value, 1, 3, P);
    case 11:
    case 37:
        return 0;
    case 22: {
        // Kept for the report's "Control file: " line, which a program that
        // runs a control file fills with its name; only shown, so a longer name
        // is cut rather than refused.
        const int32_t cap = static_cast<int32_t>(sizeof(o->control)) - 1;
        return set_text(inst, o->control, sizeof(o->control), value, len > cap ? cap : len, false);
    }
    case 12:
    case 13:
    case 14:
    case 16:
        return fldr_attr_refuse(inst, -65015);
    case 15:
        if (v < 16 || v > 65535) {
            return fldr_attr_refuse(inst, R);
        }
        o->send_node_number = static_cast<uint32_t>(v);
        return 0;
    case 17:
        return set_path(inst, o->badfile.path, 256, value, len, inst->creator_kind == 0 ? -1 : 1);
    case 19:
        if (v != -2 &&
            (pg_check_encoding(static_cast<pg_encoding>(v)) == 0 || (v == 9 && o->mode == 2))) {
            return fldr_attr_refuse(inst, P);
        }
        o->character_code = v;
        return 0;
    case 24:
        return set_path(inst, o->log.path, 256, value, len, 1);
    case 25:
        return set_by_ref(inst, &o->skip, value, INT64_MIN, INT64_MAX);
    case 26:
        return set_by_ref(inst, &o->load, value, INT64_MIN, INT64_MAX);
    case 27:
        if (static_cast<uint32_t>(v) > 67098864u) {
            return fldr_attr_refuse(inst, R);
        }
        o->read_rows = static_cast<uint32_t>(v);
        return 0;
    case 28:
        return set_flag(&o->direct, value);
    case 29:
        return set_by_ref(inst, &o->rows, value, 1, INT32_MAX);
    case 30:
        o->errors = v;
        return 0;
    case 31:
        if (v < 1 || v > 4) {
            return fldr_attr_refuse(inst, P);
        }
        o->mode = v == 4 ? 1 : v;
        o->sub_mode = v;
        return 0;
    case 32:
        return set_flag(&o->silent, value);
    case 34:
        return set_flag(&o->mpp_client, value);
    case 35:
        return set_text(inst, o->ssl_path, sizeof(o->ssl_path), value, len, true);
    case 36:
        if (o->client_lob == 1 && len > 0 && value == nullptr) {
            return fldr_attr_refuse(inst, P);
        }
        return set_path(inst, o->lob_directory, 256, value, len, o->client_lob == 1 ? 0 : -1);
    case 38:
        if (v < 1 || v > 2048) {
            return fldr_attr_refuse(inst, R);
        }
        o->buffer_node_size = static_cast<uint64_t>(v) * FLDR_MIB;
        return 0;
    case 39:
        return set_flag(&o->null_mode, value);
    case 40:
        return set_range(inst, &o->local_code, value, 1, 12, R);
    case 41:
        return set_text(inst, o->ssl_pwd, sizeof(o->ssl_pwd), value, len, true);
    case 42:
        if (v < 1 || v > 128) {
            return fldr_attr_refuse(inst, R);
        }
        o->task_thread_number = static_cast<uint32_t>(o->mode != 1 && v > 16 ? 16 : v);
        inst->row_buffer_count = o->task_thread_number == 1 ? 2 : o->task_thread_number;
        return 0;
    case 43:
        return set_path(inst, o->data, 256, value, len, 1);
    case 47:
        // The whole value is checked: a 16-bit cut would let 65,537 pass as 1.
        if (v < 1 || v > 1024) {
            return fldr_attr_refuse(inst, R);
        }
        o->bldr_num = static_cast<uint16_t>(v);
        return 0;
    case 48:
        if (v < 100 || v > 10000) {
            return fldr_attr_refuse(inst, R);
        }
        o->bdta_size = static_cast<uint32_t>(v);
        return 0;
    case 49:
        return set_range(inst, &o->compress_flag, value, 0, 1, P);
    case 50:
        if (static_cast<int16_t>(v) != 0 && static_cast<int16_t>(v) != 1) {
            return fldr_attr_refuse(inst, P);
        }
        o->blob_type = static_cast<int16_t>(v);
        return 0;
    case 51:
        return set_path(inst, o->oci_directory, 256, value, len, 0);
    case 52:
        return set_range(inst, &o->enable_class_type, value, 0, 1, P);
    case 53:
        if (v < 0 || v > 2) {
            return fldr_attr_refuse(inst, P);
        }
        o->conflict_flag = v == 0 ? 4 : (v == 1 ? 3 : 0);
        return 0;
    case 54:
        return set_path(inst, o->lob_file_name, 128, value, len, 1);
    case 55:
        return set_range(inst, &o->client_lob, value, 0, 1, P);
    case 56:
        o->flush_flag = value != nullptr ? 1 : 0;
        return 0;
    case 57:
        if (v != 1 && v != 2) {
            return fldr_attr_refuse(inst, P);
        }
        o->attr57 = static_cast<int16_t>(v);
        return 0;
    case 58:
        return set_flag(&o->ignore_batch_errors, value);
    case 59:
        if (len <= 0) {
            return 0;
        }
        if (set_text(inst, o->null_str, sizeof(o->null_str), value, len, true) != 0) {
            return FLDR_ERROR;
        }
        o->null_str_len = static_cast<uint32_t>(len);
        return 0;
    case 60:
        return set_flag(&o->single_hldr_hp, value);
    case 61:
        if (v != 0 && v != 1 && v != 2 && v != 4) {
            return fldr_attr_refuse(inst, P);
        }
        o->inet_type = static_cast<uint16_t>(v);
        return 0;
    case 62:
        return set_list(inst, o->ep, &o->n_ep, FLDR_EP_MAX - 1, value, len);
    case 63:
        // Checked before it is stored, so a refusal keeps the old value.
        if (value != nullptr && o->out_file_rows > 0) {
            return fldr_attr_refuse(inst, P);
        }
        return set_flag(&o->single_file, value);
    case 64:
        return set_flag(&o->lan_mode, value);
    case 65:
        o->unrep_char_mode = v;
        return 0;
    case 66:
        return set_flag(&o->parallel, value);
    case 67: {
        if (o->mode != 2 || len <= 0) {
            return 0;
        }
        if (value == nullptr) {
            return fldr_attr_refuse(inst, P);
        }
        xqenv* env = fldr_get_env();
        auto* sql = static_cast<char*>(
            fldr_mem_alloc(env, nullptr, static_cast<size_t>(len) + 1, __FILE__, __LINE__));
        if (sql == nullptr) {
            return fldr_attr_refuse(inst, FLDR_E_OUT_OF_MEMORY, "alloc ATTR_SQL failed");
        }
        memcpy(sql, value, static_cast<size_t>(len));
        sql[len] = '\0';
        fldr_mem_free(env, nullptr, o->sql);
        o->sql = sql;
        return 0;
    }
    case 68:
        return set_range(inst, &o->osauth_type, value, 0, 5, P);
    case 69:
        o->login_options = value;
        return 0;
    case 70:
        if (v < 1 || v > 100) {
            return fldr_attr_refuse(inst, R);
        }
        o->log_size = static_cast<uint64_t>(v) * FLDR_MIB;
        return 0;
    case 71:
        return set_range(inst, &o->commit_option, value, 0, 1, R);
    case 72:
        return set_range(inst, &o->append_option, value, 0, 2, R);
    case 73:
        return set_flag(&o->colname_heading, value);
    case 74:
        return set_flag(&o->ignore_aimless_data, value);
    case 75:
        return set_flag(&o->lob_as_varchar, value);
    case 76:
        return set_range(inst, &o->lob_as_varchar_size, value, 1, 20, R);
    case 77:
        return set_range(inst, &o->log_level, value, 0, 4, R);
    case 78:
        return set_range(inst, &o->reconn, value, 0, INT32_MAX, R);
    case 79:
        return set_range(inst, &o->reconn_time, value, 1, 10000, R);
    case 80:
        return set_list(inst, o->width, &o->n_width, FLDR_WIDTH_MAX - 2, value, len);
    case 81:
        return set_converted(inst, &o->sedf, &o->sedf_len, value, len, "alloc ATTR_SEDF failed");
    case 82:
        return set_converted(inst, &o->sedt, &o->sedt_len, value, len, "alloc ATTR_SEDT failed");
    case 83: {
        uint32_t n = 0;
        int32_t rc =
            set_converted(inst, &o->escape_buf, &n, value, len, "alloc ATTR_ESCAPE failed");
        if (rc == 0 && len >= 1) {
            o->escape = o->escape_buf[0];
        }
        return rc;
    }
    case 84:
        if (o->mode != 2 || len <= 0) {
            return 0;
        }
        return set_path(inst, o->sqlfile, 256, value, len, 1);
    case 85:
        if (value != nullptr) {
            o->compatible_mode = 1;
        }
        return 0;
    case 86:
        return set_flag(&o->priority_enclose, value);
    case 87:
        return set_range(inst, &o->export_mode, value, 0, 2, R);
    case 88:
        return set_range(inst, &o->bad_file_mode, value, 0, 1, R);
    case 89:
        return set_path(inst, o->plog.path, 256, value, len, inst->creator_kind == 0 ? -1 : 1);
    case 90:
        return set_range(inst, &o->compatible_mode, value, 0, 2, R);
    case 91:
        if (as_int64(value) > 999999999 || (v > 0 && o->single_file == 1)) {
            return fldr_attr_refuse(inst, P);
        }
        o->out_file_rows = v;
        return 0;
    case 92:
        if (v > 4194303 || (v > 0 && o->single_file == 1)) {
            return fldr_attr_refuse(inst, P);
        }
        o->out_file_size = v;
        return 0;
    case 93:
        if (len < 1) {
            return 0;
        }
        return set_text(inst, o->float_fmt, sizeof(o->float_fmt), value, len, true);
    case 94:
        return set_flag(&o->nodata_col_flag, value);
    default:
        return fldr_attr_refuse(inst, -65013);
    }
} catch (...) {
    return fldr_api_caught(handle);
}

namespace {

int32_t
get_number(fldr_inst* inst, void* buf, int32_t buf_len, const void* src, int32_t size)
{
    if (buf_len != 0 && buf_len < size) {
        return fldr_attr_refuse(inst, -65016);
    }
    memcpy(buf, src, static_cast<size_t>(size));
    return 0;
}

int32_t
get_i32(fldr_inst* inst, void* buf, int32_t buf_len, int32_t v)
{
    return get_number(inst, buf, buf_len, &v, sizeof(v));
}

int32_t
get_i64(fldr_inst* inst, void* buf, int32_t buf_len, int64_t v)
{
    return get_number(inst, buf, buf_len, &v, sizeof(v));
}

int32_t
get_i16(fldr_inst* inst, void* buf, int32_t buf_len, int16_t v)
{
    return get_number(inst, buf, buf_len, &v, sizeof(v));
}

int32_t
get_bytes(fldr_inst* inst, void* buf, int32_t buf_len, int32_t* out_len, const void* src,
          uint32_t len, bool terminate)
{
    if (buf_len < 0 || len >= static_cast<uint32_t>(buf_len)) {
        return fldr_attr_refuse(inst, -65016);
    }
    if (len > 0) {
        memcpy(buf, src, len);
    }
    if (terminate) {
        static_cast<char*>(buf)[len] = '\0';
    }
    if (out_len != nullptr) {
        *out_len = static_cast<int32_t>(len);
    }
    return 0;
}

int32_t
get_text(fldr_inst* inst, void* buf, int32_t buf_len, int32_t* out_len, const char* text)
{
    return get_bytes(inst, buf, buf_len, out_len, text, static_cast<uint32_t>(strlen(text)), true);
}

int32_t
get_list(fldr_inst* inst, void* buf, int32_t buf_len, int32_t* out_len, const uint16_t* list,
         uint16_t count)
{
    int32_t bytes = count * 2;
    if (buf_len < bytes) {
        return fldr_attr_refuse(inst, -65016);
    }
    if (bytes > 0) {
        memcpy(buf, list, static_cast<size_t>(bytes));
    }
    if (out_len != nullptr) {
        *out_len = bytes;
    }
    return 0;
}

}  // namespace

int32_t
fldr_get_attr(fldr_handle handle, int32_t id, void* buf, int32_t buf_len, int32_t* out_len)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_clear_diag(&inst->diag);
    if (buf == nullptr) {
        return fldr_attr_refuse(inst, FLDR_E_NULL_POINTER);
    }
    const fldr_opts* o = &inst->opts;
    switch (id) {
    case 1:
        return get_text(inst, buf, buf_len, out_len, o->server);
    case 2:
        return get_text(inst, buf, buf_len, out_len, o->user);
    case 4:
        return get_i32(inst, buf, buf_len, o->port);
    case 5:
        return get_text(inst, buf, buf_len, out_len, o->table);
    case 6:
        return get_i32(inst, buf, buf_len, o->set_identity);
    case 8:
        return get_i32(inst, buf, buf_len, o->sorted);
    case 9:
        return get_i32(inst, buf, buf_len, o->index_option);
    case 12:
        return get_i64(inst, buf, buf_len, inst->load_rs.stat12);
    case 13:
        return get_i64(inst, buf, buf_len, inst->load_rs.rows_loaded);
    case 14:
        return get_i64(inst, buf, buf_len, inst->load_rs.rows_read);
    case 15:
        return get_i32(inst, buf, buf_len, static_cast<int32_t>(o->send_node_number));
    case 16:
        return get_i64(inst, buf, buf_len, inst->load_rs.rows_error);
    case 17:
        return get_text(inst, buf, buf_len, out_len, o->badfile.path);
    case 19:
        return get_i32(inst, buf, buf_len, o->character_code);
    case 22:
        return get_text(inst, buf, buf_len, out_len, o->control);
    case 24:
        return get_text(inst, buf, buf_len, out_len, o->log.path);
    case 25:
        return get_i64(inst, buf, buf_len, o->skip);
    case 26:
        return get_i64(inst, buf, buf_len, o->load);
    case 27:
        return get_i32(inst, buf, buf_len, static_cast<int32_t>(o->read_rows));
    case 28:
        return get_i32(inst, buf, buf_len, o->direct);
    case 29:
        return get_i64(inst, buf, buf_len, o->rows);
    case 30:
        return get_i32(inst, buf, buf_len, o->errors);
    case 31:
        return get_i32(inst, buf, buf_len, o->mode);
    case 32:
        return get_i32(inst, buf, buf_len, o->silent);
    case 34:
        return get_i32(inst, buf, buf_len, o->mpp_client);
    case 35:
        return get_text(inst, buf, buf_len, out_len, o->ssl_path);
    case 36:
        return get_text(inst, buf, buf_len, out_len, o->lob_directory);
    case 38:
        return get_i32(inst, buf, buf_len, static_cast<int32_t>(o->buffer_node_size >> 20));
    case 39:
        return get_i32(inst, buf, buf_len, o->null_mode);
    case 40:
        return get_i32(inst, buf, buf_len, o->local_code);
    case 42:
        return get_i32(inst, buf, buf_len, static_cast<int32_t>(o->task_thread_number));
    case 43:
        return get_text(inst, buf, buf_len, out_len, o->data);
    case 47:
        return get_i32(inst, buf, buf_len, o->bldr_num);
    case 48:
        return get_i32(inst, buf, buf_len, static_cast<int32_t>(o->bdta_size));
    case 49:
        return get_i32(inst, buf, buf_len, o->compress_flag);
    case 50:
        return get_i32(inst, buf, buf_len, o->blob_type);
    case 51:
        return get_text(inst, buf, buf_len, out_len, o->oci_directory);
    case 52:
        return get_i32(inst, buf, buf_len, o->enable_class_type);
    case 53:
        return get_i32(inst, buf, buf_len,
                       o->conflict_flag == 4 ? 0 : (o->conflict_flag == 3 ? 1 : 2));
    case 54:
        return get_text(inst, buf, buf_len, out_len, o->lob_file_name);
    case 55:
        return get_i32(inst, buf, buf_len, o->client_lob);
    case 56:
        return get_i32(inst, buf, buf_len, o->flush_flag);
    case 57:
        return get_i16(inst, buf, buf_len, o->attr57);
    case 58:
        return get_i32(inst, buf, buf_len, o->ignore_batch_errors);
    case 59:
        return get_bytes(inst, buf, buf_len, out_len, o->null_str, o->null_str_len, true);
    case 60:
        return get_i32(inst, buf, buf_len, o->single_hldr_hp);
    case 61:
        return get_i16(inst, buf, buf_len, static_cast<int16_t>(o->inet_type));
    case 62:
        return get_list(inst, buf, buf_len, out_len, o->ep, o->n_ep);
    case 63:
        return get_i32(inst, buf, buf_len, o->single_file);
    case 64:
        return get_i32(inst, buf, buf_len, o->lan_mode);
    case 65:
        return get_i32(inst, buf, buf_len, o->unrep_char_mode);
    case 66:
        return get_i32(inst, buf, buf_len, o->parallel);
    case 67:
        return get_text(inst, buf, buf_len, out_len, o->sql != nullptr ? o->sql : "");
    case 68:
        return get_i32(inst, buf, buf_len, o->osauth_type);
    case 69:
        return get_number(inst, buf, buf_len, &o->login_options, sizeof(void*));
    case 70:
        return get_i32(inst, buf, buf_len, static_cast<int32_t>(o->log_size >> 20));
    case 71:
        return get_i32(inst, buf, buf_len, o->commit_option);
    case 72:
        return get_i32(inst, buf, buf_len, o->append_option);
    case 73:
        return get_i32(inst, buf, buf_len, o->colname_heading);
    case 74:
        return get_i32(inst, buf, buf_len, o->ignore_aimless_data);
    case 75:
        return get_i32(inst, buf, buf_len, o->lob_as_varchar);
    case 76:
        return get_i32(inst, buf, buf_len, o->lob_as_varchar_size);
    case 77:
        return get_i32(inst, buf, buf_len, o->log_level);
    case 78:
        return get_i32(inst, buf, buf_len, o->reconn);
    case 79:
        return get_i32(inst, buf, buf_len, o->reconn_time);
    case 80:
        return get_list(inst, buf, buf_len, out_len, o->width, o->n_width);
    case 81:
        return get_bytes(inst, buf, buf_len, out_len, o->sedf, o->sedf_len, true);
    case 82:
        return get_bytes(inst, buf, buf_len, out_len, o->sedt, o->sedt_len, true);
    case 83:
        if (buf_len == 0) {
            return fldr_attr_refuse(inst, -65016);
        }
        *static_cast<uint8_t*>(buf) = o->escape;
        return 0;
    case 84:
        return get_text(inst, buf, buf_len, out_len, o->sqlfile);
    case 86:
        return get_i32(inst, buf, buf_len, o->priority_enclose);
    case 87:
        return get_i32(inst, buf, buf_len, o->export_mode);
    case 88:
        return get_i32(inst, buf, buf_len, o->bad_file_mode);
    case 89:
        return get_text(inst, buf, buf_len, out_len, o->plog.path);
    case 90:
        return get_i32(inst, buf, buf_len, o->compatible_mode);
    case 91:
        return get_i32(inst, buf, buf_len, o->out_file_rows);
    case 92:
        return get_i32(inst, buf, buf_len, o->out_file_size);
    case 93:
        return get_text(inst, buf, buf_len, out_len, o->float_fmt);
    case 94:
        return get_i32(inst, buf, buf_len, o->nodata_col_flag);
    default:
        return fldr_attr_refuse(inst, -65013);
    }
} catch (...) {
    return fldr_api_caught(handle);
}

}  // extern "C"
