/* Diagnostic prints of tuples, keys and operands, and the "|"-separated dump line the
 * data unloader writes for each recovered row (in-row LOB contents go to the LOB
 * buffer and are referenced from the line). */
#include <stdio.h>
#include <string.h>

#include <string>

#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/ntype.h"
#include "xq/tuple4.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

constexpr uint32_t kStrMax = 33022;
constexpr uint32_t kLobLenOff = 9;

bool
is_null(const dop_data* d)
{
    return d->state == 0 || d->state == 8;
}

bool
is_str(int16_t t)
{
    return t <= 2 || t == 17 || t == 18;
}

bool
is_time(int16_t t)
{
    return (t >= 14 && t <= 16) || t == 22 || t == 23 || t == 26 || t == 27;
}

std::string
str_text(const dop_data* d)
{
    uint32_t n = d->s.len < kStrMax ? d->s.len : kStrMax;
    return std::string(nstr_get_bytes(&d->s), n);
}

/* The text of a string, date-time, interval or row id value (as the dump prints it). */
std::string
value_text(xqenv* env, const dop_data* d, const ntype* t, int32_t prec)
{
    char buf[128];
    buf[0] = '\0';
    int16_t c = t->type;
    if (is_str(c)) {
        return str_text(d);
    }
    if (is_time(c)) {
        xqtime_to_char(env, &d->dt.value, c, prec, buf);
        return buf;
    }
    if (c == 20) {
        xq_interval_ym_to_char(&d->ym.value, buf, 6);
        return buf;
    }
    if (c == 21) {
        xq_interval_dt_to_char(&d->ds.value, buf, 6);
        return buf;
    }
    if (c == 28) {
        char r[24];
        if (xqrd_base64_from_xqrd(&d->rd.value, r, sizeof r) == 18) {
            return std::string(r, 18);
        }
    }
    return std::string();
}

double
dec_double(xqenv* env, const dop_data* d)
{
    int err = 0;
    return xdec_get_double(env, &d->dec.value, &err, 0);
}

const uint8_t*
lob_data(const dop_data* d)
{
    return (const uint8_t*)nstr_get_bytes(&d->s);
}

/* Appends s and a terminator when both fit below cap; false at the buffer's end. */
bool
append(char* text, uint32_t* pos, uint32_t cap, const std::string& s)
{
    if ((uint64_t)*pos + s.size() + 1 > cap) {
        return false;
    }
    memcpy(text + *pos, s.data(), s.size());
    *pos += (uint32_t)s.size();
    text[*pos] = '\0';
    return true;
}

}  // namespace

/* Where an out-of-row LOB's first page lies, as its locator head gives it. */
struct nblob_outrow_addr {
    uint16_t group_id;
    uint16_t file_id;
    uint32_t page_no;
    uint16_t zero;
};

extern "C" {

/* The 32-bit length field of a LOB operand's head; 0 when the head is shorter. */
uint32_t
nblob_get_4byte_len(const dop_data* v)
{
    return v->s.len >= kLobLenOff + 4 ? cpu_read_4bytes(lob_data(v) + kLobLenOff) : 0;
}

/* The first page of an out-of-row LOB operand (group id at 13, file id at 15, page
 * number at 17 of its head); a head too short for them leaves *out zero. Returns 0. */
int32_t
nblob_get_outrow_addr(const dop_data* v, nblob_outrow_addr* out)
{
    *out = nblob_outrow_addr{};
    if (v->s.len >= 21) {
        const uint8_t* h = lob_data(v);
        out->group_id = cpu_read_2bytes(h + 13);
        out->file_id = cpu_read_2bytes(h + 15);
        out->page_no = cpu_read_4bytes(h + 17);
    }
    return 0;
}

int32_t
tuple4_print_xqdul_file_low(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d,
                            char* text, uint32_t* pos, uint32_t text_cap, const char* lob_file,
                            uint8_t* lob_buf, uint32_t* lob_pos, uint32_t lob_cap, int64_t* lob_off)
{
    char num[64];
    for (uint16_t i = 0; i < d->n_cols && i < t->n_flds; i++) {
        const dop_data* v = t->flds[i];
        const ntype* ty = tuple4_get_nth_fld_ntype(d, (int16_t)i);
        if (ty == nullptr) {
            continue;
        }
        int16_t c = ty->type;
        bool known = is_str(c) || c == 3 || (c >= 5 && c <= 16) || (c >= 19 && c <= 28);
        if (!known) {
            continue;
        }
        if (v == nullptr || is_null(v)) {
            if (!append(text, pos, text_cap, "null|")) {
                return -1;
            }
            continue;
        }
        std::string item;
        const uint32_t lob_pos0 = *lob_pos;
        const int64_t lob_off0 = *lob_off;
        switch (c) {
        case 3:
        case 5:
        case 6:
        case 7:
        case 13:
            snprintf(num, sizeof num, "%d|", v->i.value);
            item = num;
            break;
        case 8:
            snprintf(num, sizeof num, "%lld|", (long long)v->l.value);
            item = num;
            break;
        case 9:
        case 24:
        case 25:
            snprintf(num, sizeof num, "%f|", dec_double(env, v));
            item = num;
            break;
        case 10:
            snprintf(num, sizeof num, "%f|", (double)v->f.value);
            item = num;
            break;
        case 11: {
            int n = snprintf(nullptr, 0, "%f|", v->d.value);
            item.resize((size_t)n + 1);
            snprintf(&item[0], item.size(), "%f|", v->d.value);
            item.resize((size_t)n);
            break;
        }
        case 12:
        case 19: {
            const uint8_t* h = lob_data(v);
            if (v->s.len == 0 || h[0] != NBLOB_KIND_IN_ROW) {
                item = "OUT_BLOB|";
                break;
            }
            uint32_t l = nblob_get_4byte_len(v);
            if (l == 0) {
                item = "null|";
                break;
            }
            uint32_t got = 0;
            auto open = (dta_hook_lob_open_fn)global_dta_hook[DTA_HOOK_LOB_OPEN];
            auto read = (dta_hook_lob_read_fn)global_dta_hook[DTA_HOOK_LOB_READ];
            /* A LOB that does not fit the LOB buffer stops the line. */
            if ((uint64_t)*lob_pos + l > lob_cap) {
                return -1;
            }
            if (open != nullptr && read != nullptr) {
                int32_t st = 0;
                void* handle = open(env, m, h, d->cols[i].enc_info, &st);
                read(env, v, lob_buf + *lob_pos, l, 0, l, &got, handle);
            }
            snprintf(num, sizeof num, ":%lld:%d|", (long long)*lob_off, (int32_t)got);
            item = std::string(lob_file != nullptr ? lob_file : "") + num;
            *lob_pos += got;
            *lob_off += got;
            break;
        }
        case 21:
            if (((uint32_t)v->ds.value.qua >> 8 & 0xFFu) < 3) {
                return -1;
            }
            item = value_text(env, v, ty, 6) + "|";
            break;
        default:
            item = value_text(env, v, ty, -1) + "|";
            break;
        }
        if (!append(text, pos, text_cap, item)) {
            /* A LOB whose item does not fit is taken back from the LOB buffer too. */
            *lob_pos = lob_pos0;
            *lob_off = lob_off0;
            return -1;
        }
    }
    if (*pos > 0) {
        text[*pos - 1] = '\n';
    }
    return 0;
}

int32_t
tuple4_print_xqdul_file(xqenv* env, rt_memobj* m, const tuple4* t, const ndct_table* d, char* text,
                        uint32_t* pos, const char* lob_file, uint8_t* lob_buf, uint32_t* lob_pos,
                        int64_t* lob_off)
{
    return tuple4_print_xqdul_file_low(env, m, t, d, text, pos, UINT32_MAX, lob_file, lob_buf,
                                       lob_pos, UINT32_MAX, lob_off);
}

void
tuple4_dop_data_print(const dop_data* d, uint16_t type)
{
    switch (d->state) {
    case 0:
    case 8:
        aq_printf_inner("NULL ");
        return;
    case 3:
        aq_printf_inner("NULL2 ");
        return;
    case 5:
        aq_printf_inner("SQL_MIN ");
        return;
    case 6:
        aq_printf_inner("SQL_MAX ");
        return;
    default:
        break;
    }
    char buf[128];
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 17:
    case 18:
        if (d->s.len == 0) {
            aq_printf_inner("- ");
        } else {
            aq_printf_inner("%.*s  ", (int)d->s.len, nstr_get_bytes(&d->s));
        }
        return;
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        aq_printf_inner("%d  ", d->i.value);
        return;
    case 8:
        aq_printf_inner("%lld  ", (long long)d->l.value);
        return;
    case 9:
    case 24:
    case 25: {
        uint32_t n = 0;
        buf[0] = '\0';
        xdec_to_char(&d->dec.value, buf, 100, &n);
        aq_printf_inner("%s  ", buf);
        return;
    }
    case 10:
        aq_printf_inner("%f  ", (double)d->f.value);
        return;
    case 11:
        aq_printf_inner("%f  ", d->d.value);
        return;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        buf[0] = '\0';
        xqtime_to_char(nullptr, &d->dt.value, type, -1, buf);
        aq_printf_inner("%s", buf);
        return;
    case 28: {
        char r[24];
        if (xqrd_base64_from_xqrd(&d->rd.value, r, sizeof r) == 18) {
            r[18] = '\0';
            aq_printf_inner("%s  ", r);
        }
        return;
    }
    default:
        aq_printf_inner("--  ");
        return;
    }
}

void
tuple4_print(xqenv* env, const tuple4* t, const ndct_table* d, int32_t to_file, const char* path)
{
    FILE* f = stdout;
    if (to_file) {
        f = path != nullptr ? fopen(path, "a+") : nullptr;
        if (f == nullptr && path != nullptr) {
            f = fopen(path, "w");
        }
        if (f == nullptr) {
            return;
        }
    }
    aq_fprintf_inner(f, "=============================\n");
    aq_fprintf_inner(f, "----tuple has %d fields-----\n", (int)t->n_flds);
    for (int32_t i = 0; i + 2 < (int32_t)t->n_flds; i++) {
        const dop_data* v = t->flds[i];
        const ntype* ty = tuple4_get_nth_fld_ntype(d, (int16_t)i);
        if (ty == nullptr || v == nullptr) {
            continue;
        }
        int16_t c = ty->type;
        const char* name = ntype_to_name(env, ty);
        if (name == nullptr) {
            name = "";
        }
        if (is_null(v)) {
            aq_fprintf_inner(f, "-----tuple %d field type is %8s, value:  null-------\n", i, name);
            continue;
        }
        if (is_str(c) || is_time(c) || c == 20 || c == 21 || c == 28) {
            std::string s = value_text(env, v, ty, is_time(c) ? ty->prec : 6);
            aq_fprintf_inner(f, "-----tuple %d field type is %8s, value:  %s-------\n", i, name,
                             s.c_str());
        } else if (c == 3 || c == 5 || c == 6 || c == 7 || c == 13) {
            aq_fprintf_inner(f, "-----tuple %d field type is %8s, value:  %d-------\n", i, name,
                             v->i.value);
        } else if (c == 8) {
            aq_fprintf_inner(f, "-----tuple %d field type is %8s, value:  %lld-------\n", i, name,
                             (long long)v->l.value);
        } else if (c == 9 || c == 24 || c == 25 || c == 10 || c == 11) {
            double x = c == 10 ? (double)v->f.value : c == 11 ? v->d.value : dec_double(env, v);
            aq_fprintf_inner(f, "-----tuple %d field type is %8s, value:  %f-------\n", i, name, x);
        } else if (c == 12 || c == 19) {
            const uint8_t* h = lob_data(v);
            uint8_t kind = v->s.len > 0 ? h[0] : 0;
            aq_fprintf_inner(f, "-----tuple %d field type is %8s, row_flag: %d-------\n", i, name,
                             (int)kind);
            if (kind == NBLOB_KIND_IN_ROW) {
                aq_fprintf_inner(f, "-----inrow lob, len: %d-------\n",
                                 (int)nblob_get_4byte_len(v));
            } else if (v->s.len >= 21) {
                int64_t len = kind == NBLOB_KIND_LONG && v->s.len >= 47
                                  ? (int64_t)cpu_read_lint64(h + 39)
                                  : (int64_t)(int32_t)nblob_get_4byte_len(v);
                nblob_outrow_addr a{};
                nblob_get_outrow_addr(v, &a);
                aq_fprintf_inner(f,
                                 "-----outrow lob, len: %d, group_id: %d, file_id: %d, page_no: "
                                 "%d-------\n",
                                 (int)len, (int)a.group_id, (int)a.file_id, (int)a.page_no);
            }
        }
    }
    aq_fprintf_inner(f, "=============================\n");
    if (f != stdout) {
        fclose(f);
    }
}

void
tuple4_print_simple(const tuple4* t, const ndct_table* d)
{
    int32_t last = (int32_t)t->n_flds - (d->hidden64 ? 4 : 3);
    bool first_pseudo = true;
    for (int32_t i = 0; i <= last; i++) {
        uint16_t type;
        if (i >= d->n_cols && d->pseudo_fields == 1) {
            type = first_pseudo && !d->single_oid ? 18 : 12;
            first_pseudo = false;
        } else {
            const ntype* ty = tuple4_get_nth_fld_ntype(d, (int16_t)i);
            type = ty != nullptr ? (uint16_t)ty->type : 4;
        }
        if (t->flds[i] != nullptr) {
            tuple4_dop_data_print(t->flds[i], type);
        }
    }
}

void
tuple4_key_print_simple(const tuple4_key* k, const ndct_table* index)
{
    for (uint16_t i = 0; i < k->n_items; i++) {
        const ntype* ty = tuple4_get_nth_key_ntype(index, i);
        if (ty != nullptr && k->items[i].data != nullptr) {
            tuple4_dop_data_print(k->items[i].data, (uint16_t)ty->type);
        }
    }
}

}  // extern "C"
