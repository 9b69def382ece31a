// Whole descriptor records: setting the type and buffers of one record or the
// bookmark binding, reading a record's name and type description, and copying a
// descriptor into another by the pair of their kinds.
#include <string.h>

#include "vexa_desc_int.h"
#include "vexa_diag.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"

namespace {

bool
is_app(int32_t kind)
{
    return kind == VEXA_DESC_ARD || kind == VEXA_DESC_APD || kind == VEXA_DESC_EXPLICIT;
}

template <typename T>
void
put(T* p, T v)
{
    if (p != nullptr) {
        *p = v;
    }
}

bool
consistent(int16_t t, int16_t s, int16_t p, int16_t c)
{
    if (t == VSQL_DATETIME || t == VSQL_INTERVAL) {
        return vexa_is_valid_datetime_interval_sub_type(t, s) && p <= 6;
    }
    if (t == 16 || t == 9) {
        if (c == 129 && (p < 1 || p > 126)) {
            return false;
        }
        return p <= 38 && c <= p;
    }
    return true;
}

void
set_type_fields(vexa_desc_type_info* ti, int32_t kind, int16_t t, int16_t s, int64_t len, int16_t p,
                int16_t c, bool ipd)
{
    ti->type = t;
    if (t == VSQL_DATETIME || t == VSQL_INTERVAL) {
        ti->concise_type = vexa_datetime_interval_2_concise_type(kind, t, s);
        ti->dt_code = s;
    } else {
        ti->concise_type = t;
        ti->dt_code = 0;
    }
    if (ipd) {
        ti->length = len;
    }
    ti->octet_length = len;
    ti->precision = p;
    ti->scale = c;
}

// The header fields and the bookmark binding go over whatever the kinds.
void
copy_header(const vhdesc_t* s, vhdesc_t* t)
{
    t->array_size = s->array_size;
    t->array_status_ptr = s->array_status_ptr;
    t->bind_offset_ptr = s->bind_offset_ptr;
    t->bind_type = s->bind_type;
    t->ind_bind_type = s->ind_bind_type;
    t->rows_processed_ptr = s->rows_processed_ptr;
    t->affect_rows_ptr = s->affect_rows_ptr;
    t->bookmark = s->bookmark;
}

// The column description without its LOB and field-encryption parts.
void
copy_col_plain(vexa_desc_col_info* d, const vexa_desc_col_info* s)
{
    d->unnamed = s->unnamed;
    d->param_kind = s->param_kind;
    d->nullable = s->nullable;
    d->type.dtype = s->type.dtype;
    d->type.prec = s->type.prec;
    d->type.scale = s->type.scale;
    d->char_size = s->char_size;
    d->flag = s->flag;
    memcpy(d->name, s->name, sizeof(d->name));
    memcpy(d->base_col_name, s->base_col_name, sizeof(d->base_col_name));
    memcpy(d->type_name, s->type_name, sizeof(d->type_name));
    memcpy(d->table_name, s->table_name, sizeof(d->table_name));
    memcpy(d->schema_name, s->schema_name, sizeof(d->schema_name));
}

int32_t
copy_one(vhdesc_t* s, vhdesc_t* t, void* src, void* dst)
{
    const int32_t sk = s->kind, tk = t->kind;
    if (sk == VEXA_DESC_IRD && tk == VEXA_DESC_IPD) {
        auto* sr = static_cast<vexa_ird_rec*>(src);
        auto* tr = static_cast<vexa_ipd_rec*>(dst);
        copy_col_plain(&tr->col, &sr->col);
        if (tr->derived == 1) {
            const vhcon_t* con = vexa_desc_owner_con(s);
            vexa_dtype_2_desc_type(&tr->col.type, &tr->type, con->dec2doub, con->vchr_mxsz_desc);
            tr->derived = 0;
        }
        return 0;
    }
    if (sk == VEXA_DESC_IRD) {
        return 0;
    }
    if (sk == VEXA_DESC_IPD && tk == VEXA_DESC_IPD) {
        auto* sr = static_cast<vexa_ipd_rec*>(src);
        auto* tr = static_cast<vexa_ipd_rec*>(dst);
        copy_col_plain(&tr->col, &sr->col);
        tr->type = sr->type;
        tr->derived = sr->derived;
        tr->described = sr->described;
        return 0;
    }
    if (sk == VEXA_DESC_IPD) {
        auto* sr = static_cast<vexa_ipd_rec*>(src);
        auto* tr = static_cast<vexa_ad_rec*>(dst);
        tr->type = sr->type;
        int16_t c = vexa_dtype_ctype_mapping(sr->type.concise_type, sr->type.precision);
        tr->type.concise_type = c;
        if (tr->type.type != VSQL_DATETIME && tr->type.type != VSQL_INTERVAL) {
            tr->type.type = c;
        }
        return 0;
    }
    if (tk == VEXA_DESC_IPD) {
        auto* sr = static_cast<vexa_ad_rec*>(src);
        auto* tr = static_cast<vexa_ipd_rec*>(dst);
        tr->type = sr->type;
        int16_t d = vexa_ctype_dtype_mapping(sr->type.concise_type);
        tr->type.concise_type = d;
        if (tr->type.type != VSQL_DATETIME && tr->type.type != VSQL_INTERVAL) {
            tr->type.type = d;
        }
        return 0;
    }
    return vexa_desc_rec_copy(VEXA_DESC_ARD, dst, src);
}

}  // namespace

extern "C" {

int32_t
vexa_is_valid_copy_desc_type(const vhdesc_t* desc)
{
    return desc->kind != VEXA_DESC_IRD ? 1 : 0;
}

int32_t
vexa_copy_desc_record(vhdesc_t* s, vhdesc_t* t)
{
    copy_header(s, t);
    for (uint32_t i = 1; i <= s->count; i++) {
        void* src = vexa_get_desc_nth_rec(s, i);
        void* dst = vexa_get_desc_nth_rec(t, i);
        if (src == nullptr || dst == nullptr) {
            return VEXA_E_INTERNAL;
        }
        int32_t rc = copy_one(s, t, src, dst);
        if (rc < 0) {
            return rc;
        }
    }
    return VEXA_SUCCESS;
}

int32_t
vexa_copy_desc_low(vhdesc_t* source, vhdesc_t* target)
{
    vexa_reset_desc(target);
    int32_t rc = vexa_set_desc_count(target, source->count);
    if (rc < 0) {
        return rc;
    }
    rc = vexa_copy_desc_record(source, target);
    if (rc < 0) {
        vexa_reset_desc(target);
    }
    return rc;
}

int32_t
vexa_copy_ird(vhdesc_t* source, vhdesc_t* target)
{
    vexa_reset_desc(target);
    int32_t rc = vexa_set_desc_count(target, source->count);
    if (rc < 0) {
        return rc;
    }
    for (uint32_t i = 1; i <= source->count; i++) {
        void* src = vexa_get_desc_nth_rec(source, i);
        void* dst = vexa_get_desc_nth_rec(target, i);
        rc = src == nullptr || dst == nullptr ? VEXA_E_INTERNAL
                                              : vexa_desc_rec_copy(VEXA_DESC_IRD, dst, src);
        if (rc < 0) {
            vexa_reset_desc(target);
            return rc;
        }
    }
    return VEXA_SUCCESS;
}

int32_t
vexa_set_desc_rec_inner(void* handle, uint16_t rec_no, int16_t t, int16_t s, int64_t len, int16_t p,
                        int16_t c, void* data, int64_t* str_len, int64_t* ind)
{
    if (!vexa_desc_hndl_ok(handle)) {
        return -2;
    }
    auto* desc = static_cast<vhdesc_t*>(handle);
    vexa_diag_clear(&desc->diag);
    if (vexa_desc_busy_check(desc) < 0) {
        return -1;
    }
    if (rec_no == 0 && desc->kind == VEXA_DESC_IPD) {
        return vexa_desc_diag(desc, VEXA_E_DESC_INDEX);
    }
    if (desc->kind == VEXA_DESC_IRD) {
        return vexa_desc_diag(desc, VEXA_E_DESC_NOT_MODIFIABLE);
    }
    if (!consistent(t, s, p, c)) {
        return vexa_desc_diag(desc, VEXA_E_DESC_INCONSISTENT);
    }
    if (rec_no == 0) {
        if (t != VSQL_C_BINARY) {
            return vexa_desc_diag(desc, VEXA_E_DESC_INCONSISTENT);
        }
        vexa_desc_bookmark* bm = &desc->bookmark;
        if (data == nullptr) {
            vexa_init_bookmark(bm);
            return 0;
        }
        bm->bound = 1;
        bm->data_ptr = data;
        bm->buf_len = len;
        bm->ind_ptr = ind;
        bm->oct_len_ptr = str_len;
        return 0;
    }
    if (rec_no > desc->count) {
        int32_t rc = vexa_set_desc_count(desc, rec_no);
        if (rc < 0) {
            return vexa_desc_diag(desc, rc);
        }
    }
    void* rec = vexa_get_desc_nth_rec(desc, rec_no);
    if (rec == nullptr) {
        return vexa_desc_diag(desc, VEXA_E_DESC_INDEX);
    }
    if (desc->kind == VEXA_DESC_IPD) {
        auto* r = static_cast<vexa_ipd_rec*>(rec);
        r->derived = 0;
        set_type_fields(&r->type, desc->kind, t, s, len, p, c, true);
        return 0;
    }
    auto* r = static_cast<vexa_ad_rec*>(rec);
    if (desc->kind == VEXA_DESC_ARD && data == nullptr) {
        vexa_init_ad_rec(desc, r);
        return 0;
    }
    r->bound = 1;
    set_type_fields(&r->type, desc->kind, t, s, len, p, c, false);
    r->data_ptr = data;
    r->oct_len_ptr = str_len;
    r->ind_ptr = ind;
    return 0;
}

int32_t
vexa_get_desc_rec_inner(void* handle, uint16_t rec_no, char* name, int16_t buf_len,
                        int16_t* name_len, int16_t* type, int16_t* subtype, int64_t* length,
                        int16_t* precision, int16_t* scale, int16_t* nullable)
{
    if (!vexa_desc_hndl_ok(handle)) {
        return -2;
    }
    auto* desc = static_cast<vhdesc_t*>(handle);
    vexa_diag_clear(&desc->diag);
    if (vexa_desc_busy_check(desc) < 0) {
        return -1;
    }
    vhstmt_t* stmt = vexa_desc_owner_stmt(desc);
    vhcon_t* con = vexa_desc_owner_con(desc);
    if (rec_no == 0 && (desc->kind == VEXA_DESC_IPD ||
                        (desc->kind == VEXA_DESC_IRD && stmt->use_bookmarks == 0))) {
        return vexa_desc_diag(desc, VEXA_E_DESC_INDEX);
    }
    if (rec_no > desc->count) {
        return 100;
    }
    if (rec_no == 0) {
        if (name != nullptr && buf_len > 0) {
            name[0] = '\0';
        }
        put<int16_t>(name_len, 0);
        put<int16_t>(type, desc->kind == VEXA_DESC_IRD ? 17 : 12);
        put<int16_t>(subtype, 0);
        put<int64_t>(length, 8);
        put<int16_t>(precision, 8);
        put<int16_t>(scale, 0);
        put<int16_t>(nullable, 0);
        return 0;
    }
    void* rec = vexa_get_desc_nth_rec(desc, rec_no);
    if (rec == nullptr) {
        return 100;
    }
    if (is_app(desc->kind)) {
        const vexa_desc_type_info& t = static_cast<vexa_ad_rec*>(rec)->type;
        if (name != nullptr && buf_len > 0) {
            name[0] = '\0';
        }
        put<int16_t>(name_len, 0);
        put<int16_t>(type, t.type);
        put<int16_t>(subtype, t.dt_code);
        put<int64_t>(length, t.octet_length);
        put<int16_t>(precision, t.precision);
        put<int16_t>(scale, t.scale);
        return 0;
    }
    const vexa_desc_col_info* col = desc->kind == VEXA_DESC_IRD
                                        ? &static_cast<vexa_ird_rec*>(rec)->col
                                        : &static_cast<vexa_ipd_rec*>(rec)->col;
    int32_t rc = 0;
    const int64_t full = static_cast<int64_t>(strlen(col->name));
    if (name == nullptr) {
        put<int16_t>(name_len, static_cast<int16_t>(full));
    } else {
        if (full >= buf_len) {
            rc = vexa_desc_diag(desc, VEXA_W_STR_TRUNCATED);
        }
        int64_t n = vexa_desc_copy_text(con, col->name, name, buf_len, con->tcname_lower);
        put<int16_t>(name_len, static_cast<int16_t>(n));
    }
    vexa_desc_type_info t;
    int16_t null_value = 1;
    if (desc->kind == VEXA_DESC_IRD) {
        vexa_dtype_2_desc_type(&col->type, &t, con->dec2doub, con->vchr_mxsz_desc);
        null_value = col->nullable;
    } else {
        t = static_cast<vexa_ipd_rec*>(rec)->type;
    }
    put<int16_t>(type, t.type);
    put<int16_t>(subtype, t.dt_code);
    put<int64_t>(length, t.octet_length);
    put<int16_t>(precision, t.precision);
    put<int16_t>(scale, t.scale);
    put<int16_t>(nullable, null_value);
    return rc;
}

int32_t
vexa_copy_desc_inner(void* source, void* target)
{
    if (!vexa_desc_hndl_ok(source) || !vexa_desc_hndl_ok(target)) {
        return -2;
    }
    auto* s = static_cast<vhdesc_t*>(source);
    auto* t = static_cast<vhdesc_t*>(target);
    vexa_diag_clear(&t->diag);
    if (!vexa_is_valid_copy_desc_type(t)) {
        return vexa_desc_diag(t, VEXA_E_DESC_NOT_MODIFIABLE);
    }
    if (s->kind == VEXA_DESC_IRD) {
        const vhstmt_t* stmt = vexa_desc_owner_stmt(s);
        if (stmt_is_prepared(stmt) == 0 && stmt->executed == 0 && stmt->from_cache == 0) {
            return vexa_desc_diag(t, VEXA_E_NOT_PREPARED);
        }
    }
    if (s == t) {
        return 0;
    }
    int32_t rc = vexa_copy_desc_low(s, t);
    return rc < 0 ? vexa_desc_diag(t, rc == VEXA_E_INTERNAL ? VEXA_E_OUT_OF_MEMORY : rc) : 0;
}

}  // extern "C"
