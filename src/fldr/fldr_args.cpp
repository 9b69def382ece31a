// Argument records: defaults and not-given marks, the copies that merge records
// by precedence, and the ordered apply through the attributes.
#include <string.h>

#include "fldr_int.h"
#include "xq/cpu.h"
#include "xq/os.h"
#include "xq/os_file.h"

namespace {

template <size_t N>
void
copy_text(char (&dst)[N], const char* src)
{
    size_t n = strnlen(src, N - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The log directory and name joined without a separator, cut to 256 bytes.
template <size_t N>
void
log_file(char (&dst)[N], const char* dir, const char* name)
{
    size_t d = strnlen(dir, N - 1);
    size_t n = strnlen(name, N - 1 - d);
    memcpy(dst, dir, d);
    memcpy(dst + d, name, n);
    dst[d + n] = '\0';
}

bool
given(int32_t v)
{
    return v != -1;
}

bool
given(int64_t v)
{
    return v != -1;
}

template <size_t N>
bool
given(const char (&text)[N])
{
    return text[0] != '\0';
}

template <typename T>
void
take(T& dst, const T& src)
{
    if (given(src)) {
        dst = src;
    }
}

template <size_t N>
void
take(char (&dst)[N], const char (&src)[N])
{
    if (src[0] != '\0') {
        memcpy(dst, src, N);
    }
}

void
take_ptr(const char*& dst, const char* src)
{
    if (src != nullptr) {
        dst = src;
    }
}

void
take_ep(fldr_args* dst, const fldr_args* src)
{
    if (src->n_ep != 0) {
        dst->n_ep = src->n_ep;
        memcpy(dst->ep, src->ep, sizeof(dst->ep));
    }
}

void
take_width(fldr_args* dst, const fldr_args* src)
{
    if (src->n_width != 0) {
        memcpy(dst->width, src->width, sizeof(dst->width));
        dst->n_width = src->n_width;
    }
}

fldr_inst*
inst_of(fldr_handle handle)
{
    return fldr_check_handle_valid(handle) != 0 ? static_cast<fldr_inst*>(handle) : nullptr;
}

void*
num(int64_t v)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

int32_t
text_len(const char* text)
{
    return text != nullptr ? static_cast<int32_t>(strlen(text)) : 0;
}

}  // namespace

extern "C" {

int32_t
fldr_init_args(fldr_args* a)
{
    char dir[OS_PRCS_PATH_SIZE] = {};
    os_prcs_get_log_path(dir);
    if (os_dir_is_exist(dir) == 0 && os_dir_create(dir) == 0) {
        dir[0] = '\0';
    }
    log_file(a->log, dir, "fldr.log");
    log_file(a->badfile, dir, "fldr.bad");
    a->skip = 0;
    a->load = INT64_MAX;
    a->rows = 50000;
    a->direct = 1;
    a->set_identity = 0;
    a->sorted = 0;
    a->index_option = 1;
    a->errors = 100;
    a->character_code = -2;
    a->silent = 0;
    a->mode = 1;
    a->mpp_client = 1;
    a->single_file = 0;
    a->lob_directory[0] = '\0';
    copy_text(a->lob_file_name, "xqfldr.lob");
    a->client_lob = 0;
    a->buffer_node_size = 10;
    a->log_size = 1;
    a->read_rows = 100000;
    a->null_mode = 0;
    a->null_str[0] = '\0';
    a->send_node_number = 20;
    uint16_t cpus = cpu_get_cpu_num();
    a->task_thread_number = cpus > 128 ? 128 : cpus;
    a->bldr_num = 64;
    a->blob_type = 0;
    a->bdta_size = 5000;
    a->unrep_char_mode = 0;
    a->compress_flag = 0;
    a->oci_directory[0] = '\0';
    a->data[0] = '\0';
    a->enable_class_type = 0;
    a->conflict_flag = 2;
    a->flush_flag = 0;
    a->lan_mode = 0;
    a->data_file_kind = 0;
    a->data_file_count = 0;
    a->data_files_first = nullptr;
    a->data_files_last = nullptr;
    a->single_hldr_hp = 1;
    a->n_ep = 0;
    a->parallel = 0;
    a->sqlfile[0] = '\0';
    a->sql = nullptr;
    a->commit_option = 0;
    a->append_option = 0;
    a->colname_heading = 0;
    a->ignore_aimless_data = 0;
    a->lob_as_varchar = 0;
    a->lob_as_varchar_size = 10;
    a->log_level = 3;
    a->reconn = 0;
    a->reconn_time = 5;
    a->n_width = 0;
    a->sedf = nullptr;
    a->sedt = nullptr;
    a->escape = nullptr;
    a->priority_enclose = 0;
    a->export_mode = 0;
    a->bad_file_mode = 0;
    log_file(a->plog, dir, "ldrp.log");
    a->compatible_mode = 0;
    a->out_file_rows = 0;
    a->out_file_size = 0;
    a->float_fmt[0] = '\0';
    a->nodata_col_flag = 1;
    return static_cast<int32_t>(strlen(a->plog));
}

fldr_args*
fldr_init_ctrl_args(fldr_args* a)
{
    a->schema[0] = '\0';
    a->table[0] = '\0';
    a->log[0] = '\0';
    a->badfile[0] = '\0';
    a->skip = -1;
    a->load = -1;
    a->rows = -1;
    int32_t* const numbers[] = {
        &a->direct,
        &a->set_identity,
        &a->sorted,
        &a->index_option,
        &a->errors,
        &a->character_code,
        &a->silent,
        &a->mode,
        &a->mpp_client,
        &a->single_file,
        &a->client_lob,
        &a->buffer_node_size,
        &a->log_size,
        &a->read_rows,
        &a->null_mode,
        &a->send_node_number,
        &a->task_thread_number,
        &a->local_code,
        &a->bldr_num,
        &a->bdta_size,
        &a->unrep_char_mode,
        &a->compress_flag,
        &a->enable_class_type,
        &a->conflict_flag,
        &a->flush_flag,
        &a->ignore_batch_errors,
        &a->lan_mode,
        &a->no_field_sep,
        &a->single_hldr_hp,
        &a->parallel,
        &a->commit_option,
        &a->append_option,
        &a->colname_heading,
        &a->ignore_aimless_data,
        &a->lob_as_varchar,
        &a->lob_as_varchar_size,
        &a->log_level,
        &a->reconn,
        &a->reconn_time,
        &a->priority_enclose,
        &a->export_mode,
        &a->bad_file_mode,
        &a->compatible_mode,
        &a->out_file_rows,
        &a->out_file_size,
        &a->nodata_col_flag,
    };
    for (int32_t* n : numbers) {
        *n = -1;
    }
    a->lob_directory[0] = '\0';
    a->lob_file_name[0] = '\0';
    a->null_str[0] = '\0';
    a->blob_type = 0;
    a->oci_directory[0] = '\0';
    a->data[0] = '\0';
    a->data_file_count = 0;
    a->data_files_first = nullptr;
    a->data_files_last = nullptr;
    a->field_sep[0] = '\0';
    a->field_sep_hex[0] = '\0';
    a->field_sep_len = 0;
    a->row_sep[0] = '\0';
    a->row_sep_len = 0;
    a->row_sep_hex[0] = '\0';
    a->n_ep = 0;
    a->sqlfile[0] = '\0';
    a->sql = nullptr;
    a->n_width = 0;
    a->sedf = nullptr;
    a->sedt = nullptr;
    a->escape = nullptr;
    a->plog[0] = '\0';
    a->float_fmt[0] = '\0';
    return a;
}

int32_t
fldr_cover_args(const fldr_args* s, fldr_args* d)
{
    if (s == nullptr || d == nullptr) {
        return 0;
    }
    take(d->schema, s->schema);
    take(d->table, s->table);
    take(d->log, s->log);
    take(d->badfile, s->badfile);
    take(d->skip, s->skip);
    take(d->load, s->load);
    take(d->rows, s->rows);
    take(d->direct, s->direct);
    take(d->set_identity, s->set_identity);
    take(d->sorted, s->sorted);
    take(d->index_option, s->index_option);
    take(d->errors, s->errors);
    take(d->character_code, s->character_code);
    take(d->silent, s->silent);
    take(d->mode, s->mode);
    take(d->mpp_client, s->mpp_client);
    take(d->single_file, s->single_file);
    take(d->lob_directory, s->lob_directory);
    take(d->lob_file_name, s->lob_file_name);
    take(d->client_lob, s->client_lob);
    take(d->buffer_node_size, s->buffer_node_size);
    take(d->log_size, s->log_size);
    take(d->read_rows, s->read_rows);
    take(d->null_mode, s->null_mode);
    take(d->null_str, s->null_str);
    take(d->send_node_number, s->send_node_number);
    take(d->task_thread_number, s->task_thread_number);
    take(d->local_code, s->local_code);
    take(d->bldr_num, s->bldr_num);
    if (s->blob_type != 0) {
        d->blob_type = s->blob_type;
    }
    take(d->bdta_size, s->bdta_size);
    take(d->unrep_char_mode, s->unrep_char_mode);
    take(d->compress_flag, s->compress_flag);
    take(d->oci_directory, s->oci_directory);
    take(d->data, s->data);
    take(d->enable_class_type, s->enable_class_type);
    take(d->conflict_flag, s->conflict_flag);
    take(d->flush_flag, s->flush_flag);
    take(d->ignore_batch_errors, s->ignore_batch_errors);
    take(d->lan_mode, s->lan_mode);
    if (s->field_sep_len != 0) {
        d->field_sep_len = s->field_sep_len;
        d->field_sep_is_hex = s->field_sep_is_hex;
        if (s->field_sep_is_hex != 0) {
            memcpy(d->field_sep_hex, s->field_sep_hex, sizeof(d->field_sep_hex));
        } else {
            memcpy(d->field_sep, s->field_sep, sizeof(d->field_sep));
        }
    }
    if (s->no_field_sep == 1) {
        d->no_field_sep = 1;
    }
    if (s->row_sep_len != 0) {
        d->row_sep_len = s->row_sep_len;
        memcpy(d->row_sep, s->row_sep, sizeof(d->row_sep));
        memcpy(d->row_sep_hex, s->row_sep_hex, sizeof(d->row_sep_hex));
    }
    take(d->single_hldr_hp, s->single_hldr_hp);
    take_ep(d, s);
    take(d->parallel, s->parallel);
    take(d->sqlfile, s->sqlfile);
    take_ptr(d->sql, s->sql);
    take(d->commit_option, s->commit_option);
    take(d->append_option, s->append_option);
    take(d->colname_heading, s->colname_heading);
    take(d->ignore_aimless_data, s->ignore_aimless_data);
    take(d->lob_as_varchar, s->lob_as_varchar);
    take(d->lob_as_varchar_size, s->lob_as_varchar_size);
    take(d->log_level, s->log_level);
    take(d->reconn, s->reconn);
    take(d->reconn_time, s->reconn_time);
    take_width(d, s);
    take_ptr(d->sedf, s->sedf);
    take_ptr(d->sedt, s->sedt);
    take_ptr(d->escape, s->escape);
    take(d->priority_enclose, s->priority_enclose);
    take(d->export_mode, s->export_mode);
    take(d->bad_file_mode, s->bad_file_mode);
    take(d->plog, s->plog);
    take(d->compatible_mode, s->compatible_mode);
    take(d->out_file_rows, s->out_file_rows);
    take(d->out_file_size, s->out_file_size);
    take(d->float_fmt, s->float_fmt);
    take(d->nodata_col_flag, s->nodata_col_flag);
    return 0;
}

void
fldr_cp_ctl_args(const fldr_args* s, fldr_args* d)
{
    if (s == nullptr || d == nullptr) {
        return;
    }
    take(d->log, s->log);
    take(d->badfile, s->badfile);
    take(d->lob_file_name, s->lob_file_name);
    take(d->skip, s->skip);
    take(d->load, s->load);
    take(d->rows, s->rows);
    take(d->direct, s->direct);
    take(d->set_identity, s->set_identity);
    take(d->sorted, s->sorted);
    take(d->index_option, s->index_option);
    take(d->errors, s->errors);
    take(d->character_code, s->character_code);
    take(d->silent, s->silent);
    take(d->mode, s->mode);
    take(d->mpp_client, s->mpp_client);
    take(d->single_file, s->single_file);
    take(d->lan_mode, s->lan_mode);
    take(d->unrep_char_mode, s->unrep_char_mode);
    take(d->lob_directory, s->lob_directory);
    take(d->client_lob, s->client_lob);
    take(d->buffer_node_size, s->buffer_node_size);
    take(d->read_rows, s->read_rows);
    take(d->log_size, s->log_size);
    take(d->null_mode, s->null_mode);
    take(d->null_str, s->null_str);
    take(d->send_node_number, s->send_node_number);
    take(d->task_thread_number, s->task_thread_number);
    take(d->bldr_num, s->bldr_num);
    take(d->bdta_size, s->bdta_size);
    take(d->compress_flag, s->compress_flag);
    if (s->blob_type != 0) {
        d->blob_type = s->blob_type;
    }
    take(d->oci_directory, s->oci_directory);
    take(d->data, s->data);
    take(d->enable_class_type, s->enable_class_type);
    take(d->conflict_flag, s->conflict_flag);
    take(d->flush_flag, s->flush_flag);
    take(d->ignore_batch_errors, s->ignore_batch_errors);
    take(d->single_hldr_hp, s->single_hldr_hp);
    take_ep(d, s);
    take(d->parallel, s->parallel);
    take_ptr(d->sql, s->sql);
    take(d->sqlfile, s->sqlfile);
    take(d->commit_option, s->commit_option);
    take(d->append_option, s->append_option);
    take(d->colname_heading, s->colname_heading);
    take(d->ignore_aimless_data, s->ignore_aimless_data);
    take(d->lob_as_varchar, s->lob_as_varchar);
    take(d->lob_as_varchar_size, s->lob_as_varchar_size);
    take(d->log_level, s->log_level);
    take(d->reconn, s->reconn);
    take(d->reconn_time, s->reconn_time);
    take_width(d, s);
    take_ptr(d->sedf, s->sedf);
    take_ptr(d->sedt, s->sedt);
    take_ptr(d->escape, s->escape);
    take(d->priority_enclose, s->priority_enclose);
}

void
fldr_cp_args_from_inst(fldr_handle handle, fldr_args* d)
{
    fldr_inst* inst = inst_of(handle);
    if (inst == nullptr || d == nullptr) {
        return;
    }
    const fldr_opts* o = &inst->opts;
    copy_text(d->log, o->log.path);
    copy_text(d->badfile, o->badfile.path);
    d->skip = o->skip;
    d->load = o->load;
    d->rows = o->rows;
    d->direct = o->direct;
    d->set_identity = o->set_identity;
    d->sorted = o->sorted;
    d->index_option = o->index_option;
    d->errors = o->errors;
    d->character_code = o->character_code;
    d->silent = o->silent;
    d->mode = o->sub_mode;
    d->mpp_client = o->mpp_client;
    d->single_file = o->single_file;
    d->local_code = o->local_code;
    d->lan_mode = o->lan_mode;
    d->unrep_char_mode = o->unrep_char_mode;
    copy_text(d->lob_directory, o->lob_directory);
    copy_text(d->lob_file_name, o->lob_file_name);
    d->client_lob = o->client_lob;
    d->buffer_node_size = static_cast<int32_t>(o->buffer_node_size >> 20);
    d->log_size = static_cast<int32_t>(o->log_size >> 20);
    d->read_rows = static_cast<int32_t>(o->read_rows);
    d->null_mode = o->null_mode;
    copy_text(d->null_str, o->null_str);
    d->send_node_number = static_cast<int32_t>(o->send_node_number);
    d->task_thread_number = static_cast<int32_t>(o->task_thread_number);
    d->bldr_num = o->bldr_num;
    d->bdta_size = static_cast<int32_t>(o->bdta_size);
    d->compress_flag = o->compress_flag;
    d->blob_type = o->blob_type;
    d->commit_option = o->commit_option;
    copy_text(d->oci_directory, o->oci_directory);
    copy_text(d->data, o->data);
    d->enable_class_type = o->enable_class_type;
    d->conflict_flag = o->conflict_flag == 4 ? 0 : (o->conflict_flag == 3 ? 1 : 2);
    d->flush_flag = o->flush_flag;
    d->ignore_batch_errors = o->ignore_batch_errors;
    d->single_hldr_hp = o->single_hldr_hp;
    d->n_ep = o->n_ep;
    memcpy(d->ep, o->ep, sizeof(uint16_t) * o->n_ep);
    d->parallel = o->parallel;
    d->sql = o->sql;
    if (o->sqlfile[0] != '\0') {
        copy_text(d->sqlfile, o->sqlfile);
    }
    d->append_option = o->append_option;
    d->colname_heading = o->colname_heading;
    d->ignore_aimless_data = o->ignore_aimless_data;
    d->lob_as_varchar = o->lob_as_varchar;
    d->lob_as_varchar_size = o->lob_as_varchar_size;
    d->log_level = o->log_level;
    d->reconn = o->reconn;
    d->reconn_time = o->reconn_time;
    d->n_width = o->n_width;
    memcpy(d->width, o->width, sizeof(uint16_t) * o->n_width);
    d->sedf = reinterpret_cast<const char*>(o->sedf);
    d->sedt = reinterpret_cast<const char*>(o->sedt);
    // The escape's converted text, which is terminated; the byte alone is not.
    d->escape = reinterpret_cast<const char*>(o->escape_buf);
    d->priority_enclose = o->priority_enclose;
    d->export_mode = o->export_mode;
    d->bad_file_mode = o->bad_file_mode;
    copy_text(d->plog, o->plog.path);
    d->compatible_mode = o->compatible_mode;
    d->out_file_rows = o->out_file_rows;
    d->out_file_size = o->out_file_size;
    copy_text(d->float_fmt, o->float_fmt);
    d->nodata_col_flag = o->nodata_col_flag;
}

int32_t
fldr_set_args_info(const fldr_args* a, fldr_handle handle)
{
    fldr_inst* inst = inst_of(handle);
    if (inst == nullptr) {
        return FLDR_INVALID_HANDLE;
    }
    if (a == nullptr) {
        return FLDR_ERROR;
    }
    int64_t skip = a->skip;
    int64_t load = a->load;
    int64_t rows = a->rows;
    auto text = [](const char* t) { return const_cast<char*>(t); };
    struct Step {
        int32_t id;
        void* value;
        int32_t len;
    };
    const Step steps[] = {
        {40, num(a->local_code), 0},
        {24, text(a->log), text_len(a->log)},
        {17, text(a->badfile), text_len(a->badfile)},
        {34, num(a->mpp_client), 0},
        {63, num(a->single_file), 0},
        {64, num(a->lan_mode), 0},
        {65, num(a->unrep_char_mode), 0},
        {66, num(a->parallel), 0},
        {25, &skip, 0},
        {26, &load, 0},
        {29, &rows, 0},
        {28, num(a->direct), 0},
        {6, num(a->set_identity), 0},
        {8, num(a->sorted), 0},
        {9, num(a->index_option), 0},
        {30, num(a->errors), 0},
        {31, num(a->mode), 0},
        {19, num(a->character_code), 0},
        {32, num(a->silent), 0},
        {55, num(a->client_lob), 0},
        {36, text(a->lob_directory), text_len(a->lob_directory)},
        {54, text(a->lob_file_name), text_len(a->lob_file_name)},
        {51, text(a->oci_directory), text_len(a->oci_directory)},
        {38, num(a->buffer_node_size), 0},
        {70, num(a->log_size), 0},
        {27, num(a->read_rows), 0},
        {39, num(a->null_mode), 0},
        {59, text(a->null_str), text_len(a->null_str)},
        {50, num(a->blob_type), 0},
        {15, num(a->send_node_number), 0},
        {71, num(a->commit_option), 0},
        {42, num(a->task_thread_number), 0},
        {47, num(a->bldr_num), 0},
        {48, num(a->bdta_size), 0},
        {49, num(a->compress_flag), 0},
        {43, text(a->data), text_len(a->data)},
        {52, num(a->enable_class_type), 0},
        {56, num(a->flush_flag), 0},
        {58, num(a->ignore_batch_errors), 0},
        {60, num(a->single_hldr_hp), 0},
        {62, const_cast<uint16_t*>(a->ep), a->n_ep},
        {67, text(a->sql), text_len(a->sql)},
        {84, text(a->sqlfile), text_len(a->sqlfile)},
        {72, num(a->append_option), 0},
        {73, num(a->colname_heading), 0},
        {74, num(a->ignore_aimless_data), 0},
        {75, num(a->lob_as_varchar), 0},
        {76, num(a->lob_as_varchar_size), 0},
        {77, num(a->log_level), 0},
        {78, num(a->reconn), 0},
        {79, num(a->reconn_time), 0},
        {80, const_cast<uint16_t*>(a->width), a->n_width},
        {81, text(a->sedf), text_len(a->sedf)},
        {82, text(a->sedt), text_len(a->sedt)},
        {83, text(a->escape), text_len(a->escape)},
        {86, num(a->priority_enclose), 0},
        {87, num(a->export_mode), 0},
        {88, num(a->bad_file_mode), 0},
        {89, text(a->plog), text_len(a->plog)},
        {90, num(a->compatible_mode), 0},
        {91, num(a->out_file_rows), 0},
        {53, num(a->conflict_flag), 0},
        {92, num(a->out_file_size), 0},
        {93, text(a->float_fmt), text_len(a->float_fmt)},
        {94, num(a->nodata_col_flag), 0},
    };
    for (const Step& s : steps) {
        int32_t rc = fldr_set_attr(handle, s.id, s.value, s.len);
        if (rc != 0 && rc != 1) {
            inst->arg_type_err = s.id;
            return FLDR_ERROR;
        }
    }
    return 0;
}

void
fldr_set_ini_args(fldr_handle handle, fldr_args* args)
{
    if (fldr_inst* inst = inst_of(handle)) {
        inst->ini_args = args;
    }
}

void
fldr_set_normal_args(fldr_handle handle, fldr_args* args)
{
    if (fldr_inst* inst = inst_of(handle)) {
        inst->gbl_args = args;
    }
}

void
fldr_set_gbl_args(fldr_handle handle, fldr_args* args)
{
    fldr_inst* inst = inst_of(handle);
    if (inst == nullptr) {
        return;
    }
    if (inst->gbl_args == nullptr) {
        inst->gbl_args = args;
    } else {
        fldr_cp_ctl_args(args, static_cast<fldr_args*>(inst->gbl_args));
    }
}

int32_t
fldr_exec_ctl_init(fldr_handle handle, fldr_args* args)
try {
    fldr_inst* inst = inst_of(handle);
    if (inst == nullptr) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_init_ctrl_args(args);
    if (inst->run_kind == 5 || inst->gbl_args == nullptr) {
        fldr_cp_args_from_inst(handle, args);
    }
    return 0;
} catch (...) {
    return fldr_api_caught(handle);
}

void
fldr_set_arg_type_err(fldr_handle handle, int32_t number)
{
    if (fldr_inst* inst = inst_of(handle)) {
        inst->arg_type_err = number;
    }
}

int32_t
fldr_get_arg_err_code(fldr_handle handle)
{
    fldr_inst* inst = inst_of(handle);
    return inst != nullptr ? inst->arg_type_err : FLDR_INVALID_HANDLE;
}

int32_t
fldr_check_args_info(fldr_handle handle)
{
    fldr_inst* inst = inst_of(handle);
    if (inst == nullptr) {
        return FLDR_INVALID_HANDLE;
    }
    const fldr_opts* o = &inst->opts;
    if (o->reconn > 0 && o->commit_option == 0) {
        if (o->direct == 0 && o->rows > 500000) {
            inst->arg_type_err = 29;
            return FLDR_ERROR;
        }
        if (o->direct == 1 && o->read_rows > 500000) {
            inst->arg_type_err = 27;
            return FLDR_ERROR;
        }
    }
    return 0;
}

}  // extern "C"
