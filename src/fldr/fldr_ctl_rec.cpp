// Load descriptions: the records one INTO TABLE clause fills and the data path reads.
#include <string.h>

#include "fldr_int.h"
#include "xq/nstr.h"

namespace {

// dst needs strlen(text) + 1 bytes because the terminator is copied too, while the stored length
// leaves it out: "|" gives length 1.
void
fldr_set_sep_text(char* dst, uint16_t* len, const char* text)
{
    size_t n = strlen(text);
    memcpy(dst, text, n + 1);
    *len = static_cast<uint16_t>(n);
}

}  // namespace

extern "C" {

// Leaves the escape fields as they are, so a caller with fresh memory zeroes the record first. The
// pointer comes back so that a caller can assign it in one step.
fldr_sep_info*
fldr_init_seperator_info(fldr_sep_info* sep)
{
    sep->fld_term[0] = '\0';
    sep->fld_term_hex[0] = '\0';
    sep->fld_term_len = 0;
    sep->fld_term_is_hex = 0;
    sep->enclose[0] = '\0';
    sep->enclose_hex[0] = '\0';
    sep->enclose_len = 0;
    sep->enclose_is_hex = 0;
    return sep;
}

void
fldr_path_copy_file(char* buf, const char* path)
{
    // Callers check the length first; the cut keeps a longer path inside the field.
    if (path == nullptr || path[0] == '\0') {
        buf[0] = '\0';
        return;
    }
    // buf needs FLDR_PATH_MAX + 1 bytes: a path at the limit fills all but the last, which takes
    // the terminator.
    size_t n = strnlen(path, FLDR_PATH_MAX);
    memcpy(buf, path, n);
    buf[n] = '\0';
}

void
fldr_path_copy(fldr_file* file, const char* path)
{
    fldr_path_copy_file(file->path, path);
}

void
fldr_init_file(fldr_file* file, const char* path)
{
    fldr_path_copy(file, path);
    // Zero is a valid descriptor, so -1 marks the file as not open.
    file->fd = -1;
    file->size = 0;
    file->offset = 0;
}

void
fldr_init_data_file(fldr_data_file* file, const char* path)
{
    fldr_init_file(&file->file, path);
    file->row_term_given = 0;
    fldr_set_sep_text(file->row_term, &file->row_term_len, "\n");
    file->row_term_hex[0] = '\0';
    file->prefix_given = 0;
    file->prefix[0] = '\0';
    file->prefix_len = 0;
    file->prefix_hex[0] = '\0';
    file->read_word = 0;
    file->prev = nullptr;
    file->next = nullptr;
}

// The separator record comes from heap and load keeps a pointer to it, so heap must outlive load.
// On MEM_ERR_OUT_OF_MEMORY load is left with a null sep and no row quote.
int32_t
fldr_init_ctl(xqenv* env, mem_heap* heap, fldr_load* load)
{
    memset(load, 0, sizeof(*load));
    // Has to follow the memset, which would put the descriptor back to 0.
    fldr_init_file(&load->bad_file, nullptr);
    load->method = 'N';
    auto* sep = static_cast<fldr_sep_info*>(
        mem_heap_alloc_low(env, heap, sizeof(fldr_sep_info), 0, __FILE__, __LINE__));
    if (sep == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    memset(sep, 0, sizeof(*sep));
    fldr_init_seperator_info(sep);
    fldr_set_sep_text(sep->fld_term, &sep->fld_term_len, "|");
    fldr_set_sep_text(sep->escape, &sep->escape_len, "\\");
    load->sep = sep;
    load->row_quote[0] = '"';
    load->row_quote[1] = '\0';
    load->row_quote_len = 1;
    return 0;
}

int32_t
fldr_init_col(xqenv* env, mem_heap* heap, fldr_col* col)
{
    memset(col, 0, sizeof(*col));
    auto* sep = static_cast<fldr_sep_info*>(
        mem_heap_alloc_low(env, heap, sizeof(fldr_sep_info), 0, __FILE__, __LINE__));
    if (sep == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    memset(sep, 0, sizeof(*sep));
    // Unlike the load's record, a column's starts with an empty terminator and no escape, both of
    // length 0.
    col->sep = fldr_init_seperator_info(sep);
    col->pos_kind = FLDR_POS_NONE;
    col->pos_start = -1;
    col->pos_end = -1;
    col->type = FLDR_COL_TYPE_NONE;
    col->fun_kind = FLDR_FUN_NONE;
    return 0;
}

// Writes the significant bytes of the code, highest first, then a terminator: 0x4E2D gives 4E 2D
// 00. Code 0 still writes one byte before the terminator. out needs room for 5 bytes.
int32_t
fldr_chr(uint32_t code, char* out)
{
    int n = code > 0xFFFFFFu ? 4 : code > 0xFFFFu ? 3 : code > 0xFFu ? 2 : 1;
    for (int i = 0; i < n; i++) {
        out[i] = static_cast<char>((code >> (8 * (n - 1 - i))) & 0xFFu);
    }
    out[n] = '\0';
    return 0;
}

int32_t
fldr_dop_from_str(xqenv* env, rt_memobj* mem, const char* text, uint16_t len, nstr* value)
{
    return nstr_assign_const_ex_fl(env, mem, value, len, text, __FILE__, __LINE__);
}

}  // extern "C"
