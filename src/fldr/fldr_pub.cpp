// Loader text functions shared by the control-file road and the data path.
#include <string.h>

#include "fldr_int.h"
#include "xq/dfm.h"
#include "xq/nbin.h"
#include "xq/os_file.h"

extern "C" {

// Tests and reshapes short pieces of loader text: null detection, blank trimming, row-end search,
// byte replacement, hex escapes, path checks and the width of a date format. The functions keep no
// state of their own; results go back through the return value or the caller's pointers, and some
// of them change the caller's text or pointers in place. The row search rests on the general
// substring search, the two-sided trim on the one-sided ones, and the format width on the widths
// of the single nodes.
int32_t
fldr_is_nullvalue(int32_t null_mode, const char* field, int32_t len, const char* null_str,
                  uint32_t null_str_len, int32_t compatible_mode)
{
    // Mode 2 keeps empty and null apart: length 0 is a value, length -1 is a null.
    if (compatible_mode == 2 && len == 0) {
        return 0;
    }
    // The -1 is a marker, not a length, and it wins over null_str, which is looked at only
    // afterwards.
    if ((compatible_mode == 1 || compatible_mode == 2) && len == -1) {
        return 1;
    }
    // A given null_str replaces the tests below. With "NA", only the exact bytes NA are null;
    // "na", an empty field and the word NULL are values.
    if (null_str_len > 0) {
        return len >= 0 && static_cast<uint32_t>(len) == null_str_len &&
                       memcmp(field, null_str, null_str_len) == 0
                   ? 1
                   : 0;
    }
    if (compatible_mode == 0 && len == 0) {
        return 1;
    }
    // Setting bit 0x20 folds case, so NULL, Null and null all match. The length is tested first,
    // so no byte beyond the field is read.
    if (len == 4 && null_mode == 1 && (field[0] | 0x20) == 'n' && (field[1] | 0x20) == 'u' &&
        (field[2] | 0x20) == 'l' && (field[3] | 0x20) == 'l') {
        return 1;
    }
    return 0;
}

void
fldr_ltrim_str(char** start, uint32_t* len)
{
    char* p = *start;
    uint32_t n = *len;
    if (n == 0) {
        return;
    }
    // Only the space character counts, not tabs. A field of three blanks ends with the start moved
    // by three and the length 0.
    while (n > 0 && *p == ' ') {
        p++;
        n--;
    }
    *start = p;
    *len = n;
}

void
fldr_rtrim_str(char** start, uint32_t* len)
{
    uint32_t n = *len;
    if (n == 0) {
        return;
    }
    while (n > 0 && (*start)[n - 1] == ' ') {
        n--;
    }
    *len = n;
}

// After the left trim an all-blank field has length 0, so the right trim returns at once.
void
fldr_trim_str(char** start, uint32_t* len)
{
    fldr_ltrim_str(start, len);
    fldr_rtrim_str(start, len);
}

char*
fldr_strstr(const char* buf, int32_t len, const char* pat, uint32_t pat_len)
{
    // The test of pat_len against len also keeps the unsigned subtraction below from wrapping.
    if (buf == nullptr || pat == nullptr || len <= 0 || pat_len == 0 ||
        pat_len > static_cast<uint32_t>(len)) {
        return nullptr;
    }
    const char* p = buf;
    // The last place a whole occurrence can start.
    const char* last = buf + (static_cast<uint32_t>(len) - pat_len);
    const char first = pat[0];
    while (p <= last) {
        // The search covers only possible starting places: with len 10 and pat_len 3 these are
        // offsets 0 to 7, so the comparison that follows stays inside the buffer.
        p = static_cast<const char*>(memchr(p, first, static_cast<size_t>(last - p) + 1));
        if (p == nullptr) {
            return nullptr;
        }
        if (memcmp(p + 1, pat + 1, pat_len - 1) == 0) {
            return const_cast<char*>(p);
        }
        // Moves on by one byte, not by the pattern length, so overlapping candidates are found:
        // "aab" in "aaab" matches at offset 1.
        p++;
    }
    return nullptr;
}

// Returns the first byte of the row terminator, not the byte after it; a caller adds row_term_len
// to get the full row.
char*
fldr_find_row(const char* buf, int32_t len, const fldr_data_file* file)
{
    if (buf == nullptr || file == nullptr || len <= 0 || file->row_term_len == 0) {
        return nullptr;
    }
    if (file->row_term_len == 1) {
        return static_cast<char*>(
            const_cast<void*>(memchr(buf, file->row_term[0], static_cast<size_t>(len))));
    }
    return fldr_strstr(buf, len, file->row_term, file->row_term_len);
}

// Accepts unsigned digits only and cuts trailing blanks from the caller's text as it goes: "12  "
// becomes "12" and gives 1, while "-5" and " 12" give 0. The size of the number is not checked.
int32_t
fldr_str_is_integer(char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ') {
        text[--n] = '\0';
    }
    if (n == 0) {
        return 0;
    }
    for (size_t i = 0; i < n; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
    }
    return 1;
}

// Maps a byte by position: the first match in sedf picks the byte at the same index in sedt. With
// sedf "ab" and sedt "x", a becomes x and b stays b.
uint8_t
fldr_get_replace_char(fldr_handle handle, uint8_t byte)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return byte;
    }
    const fldr_opts* o = &static_cast<const fldr_inst*>(handle)->opts;
    for (uint32_t i = 0; i < o->sedf_len; i++) {
        if (o->sedf[i] == byte) {
            return i < o->sedt_len ? o->sedt[i] : byte;
        }
    }
    return byte;
}

// Turns each 0x escape into one byte and copies the rest: "a0x41b" gives three bytes. The output
// needs room for len + 1 bytes, because text without escapes keeps its length and a terminator
// follows.
int32_t
fldr_convert_hex_if_necessary(const char* in, int32_t len, char* out, int32_t* out_len)
{
    int32_t rest = len > 0 ? len : 0;
    int32_t o = 0;
    const char* p = in;
    while (rest > 0) {
        // A bare "0x" at the very end is copied as text, but "0x4" has too few digits and fails
        // with -6147.
        if (rest >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            int32_t rc = -6147;
            if (rest > 3) {
                uint8_t byte = 0;
                uint32_t count = 0;
                rc = nbin_from_char_low_with_len(p + 2, 2, &byte, &count);
                if (rc >= 0) {
                    out[o++] = static_cast<char>(byte);
                    p += 4;
                    rest -= 4;
                    continue;
                }
            }
            // What was converted stays readable as a text.
            out[o] = '\0';
            return rc;
        }
        out[o++] = *p++;
        rest--;
    }
    out[o] = '\0';
    if (out_len != nullptr) {
        *out_len = o;
    }
    return 0;
}

int32_t
fldr_is_valid_pathname(const char* path, int32_t flag)
{
    if (path == nullptr) {
        return 0;
    }
    if (os_file_path_is_asm(path) != 0 || os_file_path_is_dfs(path) != 0) {
        return 0;
    }
    return is_valid_pathname_raw(path, flag);
}

// Gives the width for the node's code plus its split.whole_len, so code 17 with a whole_len of 1
// gives 7. Codes not listed give -1, which makes the whole format invalid for
// fldr_calc_date_fmt_len.
int32_t
fldr_get_fmt_node_len(const dfm_node* node)
{
    int32_t width;
    switch (node->code) {
    case 12:
        width = 1;
        break;
    case 9:
    case 13:
    case 21:
    case 22:
    case 23:
    case 29:
    case 30:
    case 40:
    case 50:
        width = 2;
        break;
    case 14:
        width = 3;
        break;
    case 15:
    case 47:
        width = 4;
        break;
    case 16:
        width = 5;
        break;
    case 17:
        width = 6;
        break;
    case 18:
        width = 7;
        break;
    case 19:
        width = 8;
        break;
    case 20:
        width = 9;
        break;
    default:
        return -1;
    }
    return width + node->split.whole_len;
}

int32_t
fldr_calc_date_fmt_len(xqenv* env, mem_heap* heap, const char* fmt, int32_t* width)
{
    dfm* model = nullptr;
    int32_t rc = parse_date_fmt(env, fmt, heap, 54, 9, 7, &model);
    if (rc < 0) {
        return rc;
    }
    int32_t sum = 0;
    // An empty model gives width 0. The caller's width is written only after every node has been
    // measured.
    for (const dfm_node* node = model != nullptr ? model->first : nullptr; node != nullptr;
         node = node->next) {
        int32_t w = fldr_get_fmt_node_len(node);
        if (w < 0) {
            return FLDR_E_INVALID_DATE_FMT;
        }
        sum += w;
    }
    *width = sum;
    return 0;
}

}  // extern "C"
