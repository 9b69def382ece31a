// Descriptors: the header, the chain of record blocks with its record index, the
// three record layouts with their initial values, counts, resets and release.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_mdl.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xq/nstr.h"
#include "xq/utl.h"
#include "vexa_obj_int.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

extern "C" {
void* (*vexa_seam_desc_alloc)(size_t size) = nullptr;
}

namespace {

void*
desc_alloc(size_t size, int32_t line)
{
    if (vexa_seam_desc_alloc != nullptr) {
        return vexa_seam_desc_alloc(size);
    }
    return di_malloc(&vexa_mem_mgmt, size, __FILE__, line);
}

size_t
blk_header_size()
{
    return static_cast<size_t>(xq_calc_align(sizeof(vexa_desc_rec_block), 8));
}

bool
is_ad_kind(int32_t kind)
{
    return kind == VEXA_DESC_ARD || kind == VEXA_DESC_APD || kind == VEXA_DESC_EXPLICIT;
}

vhcon_t*
desc_con(const vhdesc_t* desc)
{
    if (desc->parent == nullptr) {
        return nullptr;
    }
    if (desc->kind == VEXA_DESC_EXPLICIT) {
        return static_cast<vhcon_t*>(desc->parent);
    }
    return static_cast<vhstmt_t*>(desc->parent)->con;
}

void
init_type_desc(vexa_type_desc* td)
{
    td->dtype = VEXA_DTYPE_UNKNOWN;
    td->prec = 0x7FFF;
    td->scale = 0;
    td->comp = nullptr;
}

void
init_ipd_type_fields(vexa_desc_type_info* t)
{
    t->type = VEXA_DTYPE_UNKNOWN;
    t->concise_type = VEXA_DTYPE_UNKNOWN;
    t->precision = 0;
    t->scale = 0;
    t->dt_code = 0;
    t->length = 0;
    t->octet_length = 0;
    t->dt_precision = 9;
}

void
clear_col_texts(vexa_desc_col_info* col)
{
    col->name[0] = '\0';
    col->base_col_name[0] = '\0';
    col->type_name[0] = '\0';
    col->table_name[0] = '\0';
    col->schema_name[0] = '\0';
}

void
free_rows_null(vexa_ipd_rec* rec)
{
    if (rec->rows_null != nullptr) {
        di_free(&vexa_mem_mgmt, rec->rows_null);
        rec->rows_null = nullptr;
    }
}

// Calls f on every record of the first r records of the chain.
template <typename F>
void
for_each_rec(vhdesc_t* desc, uint32_t r, F f)
{
    size_t size = vexa_desc_rec_size(desc->kind);
    for (vexa_desc_rec_block* b = desc->first_blk; b != nullptr && r != 0; b = b->next) {
        uint32_t k = b->n < r ? b->n : r;
        auto* p = static_cast<uint8_t*>(b->first);
        for (uint32_t i = 0; i < k; i++) {
            f(p + i * size);
        }
        r -= k;
    }
}

void
release_ad_formats(vexa_ad_rec* rec)
{
    rec->dtfmt_text[0] = '\0';
    vexa_deinit_dtfmt(&rec->dtfmt);
    rec->dtfmt2_text[0] = '\0';
    vexa_deinit_dtfmt(&rec->dtfmt2);
}

}  // namespace

extern "C" {

size_t
vexa_desc_rec_size(int32_t kind)
{
    switch (kind) {
    case VEXA_DESC_IRD:
        return sizeof(vexa_ird_rec);
    case VEXA_DESC_IPD:
        return sizeof(vexa_ipd_rec);
    case VEXA_DESC_ARD:
    case VEXA_DESC_APD:
    case VEXA_DESC_EXPLICIT:
        return sizeof(vexa_ad_rec);
    default:
        return 0;
    }
}

void
vexa_init_bookmark(vexa_desc_bookmark* bm)
{
    memset(bm, 0, sizeof(*bm));
}

void
vexa_init_desc(vhdesc_t* desc, void* owner, int32_t kind)
{
    desc->kind = kind;
    desc->parent = owner;
    desc->array_size = 1;
    desc->array_status_ptr = nullptr;
    desc->bind_offset_ptr = nullptr;
    desc->bind_type = 0;
    desc->ind_bind_type = 0;
    desc->count = 0;
    desc->rows_processed_ptr = nullptr;
    desc->affect_rows_ptr = nullptr;
    vexa_init_diag(&desc->diag, VSQL_HANDLE_DESC, desc);
    desc->alloc = 0;
    desc->first_blk = nullptr;
    desc->last_blk = nullptr;
    desc->rec_index = nullptr;
    desc->index_cap = 0;
    vexa_init_bookmark(&desc->bookmark);
    desc->users.count = 0;
    desc->users.first = desc->users.last = nullptr;
    desc->prev = desc->next = nullptr;
    hhead_set_magic(desc, VSQL_HANDLE_DESC);
}

void
vexa_deinit_desc(vhdesc_t* desc)
{
    vexa_free_desc_recs_ary(desc);
    vexa_diag_clear(&desc->diag);
    vexa_deinit_diag(&desc->diag);
    hhead_bzero(desc);
}

int32_t
vexa_init_desc_u(vhdesc_t* desc, vhcon_t* con, vexa_diag* diag, uint32_t lang, uint32_t code)
{
    vexa_init_desc(desc, con, VEXA_DESC_EXPLICIT);
    if (!vexa_create_mutex_low(&desc->mutex, diag, lang, code)) {
        hhead_bzero(desc);
        vexa_deinit_diag(&desc->diag);
        return 0;
    }
    return 1;
}

void
vexa_deinit_desc_u(vhdesc_t* desc)
{
    vexa_deinit_desc(desc);
    di_free_mutex_with_desc(&vexa_mem_mgmt, &desc->mutex, nullptr);
}

void*
vexa_get_desc_nth_rec(vhdesc_t* desc, uint32_t n)
{
    if (n == 0 || n > desc->alloc || vexa_desc_rec_size(desc->kind) == 0) {
        return nullptr;
    }
    return desc->rec_index[n - 1];
}

int32_t
vexa_realloc_desc_recs(vhdesc_t* desc, uint32_t m)
{
    if (m <= desc->alloc) {
        return VEXA_SUCCESS;
    }
    size_t size = vexa_desc_rec_size(desc->kind);
    if (m > VEXA_DESC_MAX_COUNT || size == 0) {
        return VEXA_E_INTERNAL;
    }
    uint32_t d = m - desc->alloc;
    // The index grows by doubling so that binding one record at a time stays linear.
    void** index = desc->rec_index;
    uint32_t cap = desc->index_cap;
    if (m > cap) {
        cap = cap * 2 > m ? cap * 2 : m;
        if (cap > VEXA_DESC_MAX_COUNT) {
            cap = VEXA_DESC_MAX_COUNT;
        }
        index = static_cast<void**>(desc_alloc(cap * sizeof(void*), __LINE__));
        if (index == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        if (desc->alloc != 0) {
            memcpy(index, desc->rec_index, desc->alloc * sizeof(void*));
        }
    }
    size_t hdr = blk_header_size();
    auto* blk = static_cast<vexa_desc_rec_block*>(desc_alloc(hdr + d * size, __LINE__));
    if (blk == nullptr) {
        if (index != desc->rec_index) {
            di_free(&vexa_mem_mgmt, index);
        }
        return VEXA_E_OUT_OF_MEMORY;
    }
    memset(blk, 0, hdr + d * size);
    blk->n = static_cast<uint16_t>(d);
    blk->first = reinterpret_cast<uint8_t*>(blk) + hdr;
    blk->next = nullptr;
    vexa_init_desc_recs(desc, blk->first, d);
    for (uint32_t i = 0; i < d; i++) {
        index[desc->alloc + i] = static_cast<uint8_t*>(blk->first) + i * size;
    }
    if (index != desc->rec_index) {
        di_free(&vexa_mem_mgmt, desc->rec_index);
        desc->rec_index = index;
        desc->index_cap = cap;
    }
    if (desc->last_blk == nullptr) {
        desc->first_blk = blk;
    } else {
        desc->last_blk->next = blk;
    }
    desc->last_blk = blk;
    desc->alloc = static_cast<uint16_t>(m);
    return VEXA_SUCCESS;
}

uint16_t
vexa_get_desc_count(const vhdesc_t* desc)
{
    return desc->count;
}

uint32_t
vexa_calc_desc_inc_count(int32_t kind, uint32_t n)
{
    (void)kind;
    uint32_t m = n + VEXA_DESC_GROW_SPARE;
    return m > VEXA_DESC_MAX_COUNT ? VEXA_DESC_MAX_COUNT : m;
}

int32_t
vexa_set_desc_count(vhdesc_t* desc, int64_t n)
{
    if (n < 0 || n > VEXA_DESC_MAX_COUNT) {
        return VEXA_E_TOO_MANY_PARAMS;
    }
    if (n > desc->alloc) {
        int32_t rc = vexa_realloc_desc_recs(
            desc, vexa_calc_desc_inc_count(desc->kind, static_cast<uint32_t>(n)));
        if (rc < 0) {
            return rc;
        }
    }
    desc->count = static_cast<uint16_t>(n);
    return VEXA_SUCCESS;
}

void
vexa_init_ird_rec(vexa_ird_rec* rec)
{
    rec->col.lob_flag = 0;
    rec->col.lob = nullptr;
    rec->col.fenc_flag = 0;
    rec->col.fenc = nullptr;
    rec->col.type.comp = nullptr;
    rec->col.flag = 0;
    rec->get_data_pos = 0;
    rec->get_data_low = 0;
}

void
vexa_init_ipd_rec(vexa_ipd_rec* rec)
{
    rec->described = 0;
    rec->bind_param_type = 1;
    rec->col.unnamed = 1;
    rec->col.param_kind = 0;
    rec->col.nullable = 0;
    init_type_desc(&rec->col.type);
    rec->col.flag = 0;
    clear_col_texts(&rec->col);
    rec->col.lob_flag = 0;
    rec->col.lob = nullptr;
    rec->col.fenc_flag = 0;
    rec->col.fenc = nullptr;
    rec->derived = 1;
    init_ipd_type_fields(&rec->type);
    rec->out_read_pos = 0;
    rec->out_read_low = 0;
    rec->out_row_mark = 0;
    rec->rows_null = nullptr;
}

void
vexa_reset_ipd_rec(vexa_ipd_rec* rec)
{
    vexa_desc_col_info_release(&rec->col);
    rec->described = 0;
    rec->out_read_pos = 0;
    rec->out_row_mark = 0;
    init_type_desc(&rec->col.type);
    clear_col_texts(&rec->col);
    rec->col.nullable = 0;
    rec->col.param_kind = 0;
    rec->col.unnamed = 1;
    rec->col.flag = 0;
    free_rows_null(rec);
    // What the application declared itself survives; derived fields start over.
    if (rec->derived == 1) {
        rec->bind_param_type = 1;
        init_ipd_type_fields(&rec->type);
    }
}

void
vexa_set_ad_rec_type_info(vexa_ad_rec* rec, int32_t c)
{
    vexa_desc_type_info* t = &rec->type;
    t->type = t->concise_type = static_cast<int16_t>(c);
    t->precision = 0;
    t->scale = 0;
    t->dt_code = 0;
    t->dt_precision = 0;
    switch (c) {
    case -1000:
        t->length = 0;
        t->octet_length = 0;
        break;
    case 0:
    case 12:
    case VEXA_CTYPE_DEFAULT:
        t->length = 1;
        break;
    case 13:
    case 14:
    case 15:
        t->type = 50;
        t->length = vexa_get_fix_ctype_len(c);
        t->dt_code = vexa_get_interval_code_from_ctype(c);
        if (c == 15) {
            t->precision = 6;
            t->scale = 6;
        }
        break;
    case 16:
        t->precision = 38;
        t->length = 38;
        break;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
    case 27:
    case 22:
    case 26:
    case 28:
    case 29:
        t->type = 51;
        t->length = vexa_get_fix_ctype_len(c);
        t->dt_code = vexa_get_interval_code_from_ctype(c);
        t->dt_precision = 2;
        if (c == 22 || c == 26 || c == 28 || c == 29) {
            t->precision = 6;
            t->scale = 6;
        }
        break;
    default:
        if (c >= 1 && c <= 11) {
            t->length = vexa_get_fix_ctype_len(c);
        } else {
            t->length = 8;
        }
        break;
    }
}

void
vexa_init_ad_rec(vhdesc_t* desc, vexa_ad_rec* rec)
{
    vexa_set_ad_rec_type_info(rec, VEXA_CTYPE_DEFAULT);
    rec->data_ptr = nullptr;
    rec->ind_ptr = nullptr;
    rec->oct_len_ptr = nullptr;
    rec->written_ptr = nullptr;
    rec->bound = 0;
    release_ad_formats(rec);
    // The bound object descriptor belongs to the application and outlives resets.
    vhcon_t* con = desc_con(desc);
    if (con != nullptr) {
        void* obj_desc = rec->zone.obj_desc;
        vexa_init_zone_info(&rec->zone, con);
        rec->zone.obj_desc = obj_desc;
    }
}

void
vexa_init_desc_recs(vhdesc_t* desc, void* first, uint32_t n)
{
    size_t size = vexa_desc_rec_size(desc->kind);
    auto* p = static_cast<uint8_t*>(first);
    for (uint32_t i = 0; i < n; i++, p += size) {
        switch (desc->kind) {
        case VEXA_DESC_IRD:
            vexa_init_ird_rec(reinterpret_cast<vexa_ird_rec*>(p));
            break;
        case VEXA_DESC_IPD:
            vexa_init_ipd_rec(reinterpret_cast<vexa_ipd_rec*>(p));
            break;
        default:
            vexa_init_ad_rec(desc, reinterpret_cast<vexa_ad_rec*>(p));
            break;
        }
    }
}

void
vexa_reset_desc_recs(vhdesc_t* desc, void* first, uint32_t n)
{
    if (desc->kind != VEXA_DESC_IPD) {
        vexa_init_desc_recs(desc, first, n);
        return;
    }
    auto* p = static_cast<vexa_ipd_rec*>(first);
    for (uint32_t i = 0; i < n; i++) {
        vexa_reset_ipd_rec(p + i);
    }
}

void
vexa_reset_desc(vhdesc_t* desc)
{
    if (desc->kind == VEXA_DESC_IRD || desc->kind == VEXA_DESC_IPD) {
        bool ird = desc->kind == VEXA_DESC_IRD;
        for_each_rec(desc, desc->count, [ird](uint8_t* p) {
            vexa_desc_col_info_release(ird ? &reinterpret_cast<vexa_ird_rec*>(p)->col
                                           : &reinterpret_cast<vexa_ipd_rec*>(p)->col);
        });
    } else if (is_ad_kind(desc->kind)) {
        vexa_init_bookmark(&desc->bookmark);
    }
    uint32_t r = desc->count;
    for (vexa_desc_rec_block* b = desc->first_blk; b != nullptr && r != 0; b = b->next) {
        uint32_t k = b->n < r ? b->n : r;
        vexa_reset_desc_recs(desc, b->first, k);
        r -= k;
    }
    desc->count = 0;
}

void
vexa_free_desc_recs_ary(vhdesc_t* desc)
{
    // Every allocated record, not only those below the count: a lowered count
    // keeps the records above it together with the blocks they own.
    switch (desc->kind) {
    case VEXA_DESC_IPD:
        for_each_rec(desc, desc->alloc, [](uint8_t* p) {
            auto* rec = reinterpret_cast<vexa_ipd_rec*>(p);
            vexa_desc_col_info_release(&rec->col);
            free_rows_null(rec);
        });
        break;
    case VEXA_DESC_IRD:
        for_each_rec(desc, desc->alloc, [](uint8_t* p) {
            vexa_desc_col_info_release(&reinterpret_cast<vexa_ird_rec*>(p)->col);
        });
        break;
    default:
        if (is_ad_kind(desc->kind)) {
            for_each_rec(desc, desc->alloc,
                         [](uint8_t* p) { release_ad_formats(reinterpret_cast<vexa_ad_rec*>(p)); });
        }
        break;
    }
    vexa_desc_rec_block* b = desc->first_blk;
    while (b != nullptr) {
        vexa_desc_rec_block* next = b->next;
        di_free(&vexa_mem_mgmt, b);
        b = next;
    }
    di_free(&vexa_mem_mgmt, desc->rec_index);
    desc->rec_index = nullptr;
    desc->index_cap = 0;
    desc->first_blk = desc->last_blk = nullptr;
    desc->alloc = 0;
    desc->count = 0;
}

void
vexa_reset_desc_ids_for_fetch(vhdesc_t* desc)
{
    desc->bookmark.fetch_word = 0;
    if (desc->kind == VEXA_DESC_IRD) {
        for_each_rec(desc, desc->count, [](uint8_t* p) {
            auto* rec = reinterpret_cast<vexa_ird_rec*>(p);
            rec->get_data_pos = 0;
            rec->get_data_low = 0;
            if (rec->col.lob_flag == 1 && rec->col.lob != nullptr) {
                vexa_reset_lob_info(rec->col.lob);
            }
        });
    } else if (desc->kind == VEXA_DESC_IPD) {
        for_each_rec(desc, desc->count, [](uint8_t* p) {
            auto* rec = reinterpret_cast<vexa_ipd_rec*>(p);
            rec->out_read_pos = 0;
            rec->out_row_mark = 0;
            free_rows_null(rec);
            if (rec->col.lob_flag == 1 && rec->col.lob != nullptr) {
                vexa_reset_lob_info(rec->col.lob);
            }
        });
    }
}

void
vexa_reset_ipd_for_unbind(vhdesc_t* ipd, uint8_t dec2double, int32_t len_cap)
{
    ipd->bookmark.fetch_word = 0;
    if (ipd->kind != VEXA_DESC_IPD) {
        return;
    }
    for_each_rec(ipd, ipd->count, [=](uint8_t* p) {
        auto* rec = reinterpret_cast<vexa_ipd_rec*>(p);
        if (rec->described == 1) {
            rec->out_read_pos = 0;
            rec->out_row_mark = 0;
            free_rows_null(rec);
            vexa_dtype_2_desc_type(&rec->col.type, &rec->type, dec2double, len_cap);
        }
        rec->bind_param_type = 1;
        rec->derived = 1;
    });
}

void
vexa_init_lob_info(vexa_lob_info* lob)
{
    lob->state = 1;
    lob->row_flag = 1;
    lob->inrow_data[0] = 0;
    lob->inrow_len = 0;
    lob->table_id = 0xFFFFFFFFu;
    lob->col_id = 0xFFFF;
    lob->blob_id = -1;
    // The undefined row id, written in its big-endian parts.
    xqrd u = xqrd_undef_create();
    cpu_write_2bytes_bEndian(lob->rowid, u.node);
    cpu_write_4bytes_bEndian(lob->rowid + 2, u.table_id);
    uint64_t row = u.row & 0xFFFFFFFFFFFFull;
    for (int i = 0; i < 6; i++) {
        lob->rowid[6 + i] = static_cast<uint8_t>(row >> (40 - 8 * i));
    }
    lob->total_len = 0;
    lob->group_id = 0xFFFF;
    lob->file_id = 0xFFFF;
    lob->page_no = 0xFFFFFFFFu;
    lob->cur_file = 0xFFFF;
    lob->cur_page = 0xFFFFFFFFu;
    lob->cur_offset = 0;
    lob->valid = 0;
    lob->read_state = 0;
    lob->read_over = 0;
    lob->rs_left = 0;
    lob->wide_known = 0;
    lob->wide_src = 0;
    lob->wide_left = 0;
    lob->hex_fetched = 0;
    lob->hex_held = 0;
    lob->hex_carry = 0;
}

void
vexa_reset_lob_info(vexa_lob_info* lob)
{
    vexa_init_lob_info(lob);
    lob->cur_page = 0x0000FFFFu;
}

uint16_t
vexa_get_param_count(vhdesc_t* ipd)
{
    uint16_t n = 0;
    if (ipd->kind != VEXA_DESC_IPD) {
        return 0;
    }
    for_each_rec(ipd, ipd->count, [&n](uint8_t* p) {
        if (reinterpret_cast<vexa_ipd_rec*>(p)->described == 1) {
            n++;
        }
    });
    return n;
}

uint16_t
vexa_get_fe_param_count(vhdesc_t* fe_ipd)
{
    return vexa_get_param_count(fe_ipd);
}

uint16_t
vexa_get_all_param_count(vhstmt_t* stmt)
{
    uint32_t n = vexa_get_param_count(&stmt->imp_ipd);
    if (stmt->con->fe_mode) {
        n += vexa_get_fe_param_count(&stmt->fe_ipd);
    }
    return static_cast<uint16_t>(n);
}

void
vexa_desc_col_info_release(vexa_desc_col_info* col)
{
    if (col->lob != nullptr) {
        di_free(&vexa_mem_mgmt, col->lob);
    }
    col->lob = nullptr;
    col->lob_flag = 0;
    if (col->fenc != nullptr) {
        di_free(&vexa_mem_mgmt, col->fenc);
    }
    col->fenc = nullptr;
    col->fenc_flag = 0;
    if (col->type.comp != nullptr) {
        vexa_free_type_desc(&col->type);
        col->type.comp = nullptr;
    }
}

int32_t
vexa_desc_col_info_copy(vexa_desc_col_info* dst, const vexa_desc_col_info* src)
{
    vexa_desc_col_info_release(dst);
    memcpy(dst, src, sizeof(*dst));
    // The LOB info, the field-encryption information and the type tree are
    // duplicated; nothing of the source is shared.
    dst->fenc = nullptr;
    dst->fenc_flag = 0;
    dst->type.comp = nullptr;
    dst->lob = nullptr;
    dst->lob_flag = 0;
    if (src->lob != nullptr) {
        auto* lob = static_cast<vexa_lob_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_info), __FILE__, __LINE__));
        if (lob == nullptr) {
            return VEXA_E_OUT_OF_MEMORY;
        }
        memcpy(lob, src->lob, sizeof(*lob));
        dst->lob = lob;
        dst->lob_flag = src->lob_flag;
    }
    if (src->fenc != nullptr) {
        void* fenc = di_malloc(&vexa_mem_mgmt, sizeof(vexa_desc_fenc), __FILE__, __LINE__);
        if (fenc == nullptr) {
            vexa_desc_col_info_release(dst);
            return VEXA_E_OUT_OF_MEMORY;
        }
        memcpy(fenc, src->fenc, sizeof(vexa_desc_fenc));
        dst->fenc = fenc;
        dst->fenc_flag = src->fenc_flag;
    }
    if (src->type.comp != nullptr) {
        int32_t rc = vexa_copy_dtype_with_new_desc(&dst->type, &src->type);
        if (rc != VEXA_W_SUCCESS) {
            vexa_desc_col_info_release(dst);
            return rc;
        }
    }
    return VEXA_SUCCESS;
}

int32_t
vexa_desc_rec_copy(int32_t kind, void* dst, const void* src)
{
    switch (kind) {
    case VEXA_DESC_IRD: {
        auto* d = static_cast<vexa_ird_rec*>(dst);
        auto* s = static_cast<const vexa_ird_rec*>(src);
        d->auto_unique = s->auto_unique;
        d->updatable = s->updatable;
        d->get_data_pos = s->get_data_pos;
        d->get_data_low = s->get_data_low;
        return vexa_desc_col_info_copy(&d->col, &s->col);
    }
    case VEXA_DESC_IPD: {
        auto* d = static_cast<vexa_ipd_rec*>(dst);
        auto* s = static_cast<const vexa_ipd_rec*>(src);
        free_rows_null(d);
        d->described = s->described;
        d->bind_param_type = s->bind_param_type;
        d->derived = s->derived;
        d->type = s->type;
        d->out_read_pos = s->out_read_pos;
        d->out_read_low = s->out_read_low;
        d->out_row_mark = s->out_row_mark;
        return vexa_desc_col_info_copy(&d->col, &s->col);
    }
    case VEXA_DESC_ARD:
    case VEXA_DESC_APD:
    case VEXA_DESC_EXPLICIT: {
        auto* d = static_cast<vexa_ad_rec*>(dst);
        auto* s = static_cast<const vexa_ad_rec*>(src);
        release_ad_formats(d);
        memcpy(d, s, sizeof(*d));
        // Each record parses its own formats into heaps of its own.
        vexa_init_dtfmt(&d->dtfmt);
        vexa_init_dtfmt(&d->dtfmt2);
        char dec = s->zone.num_chars[0] != '\0' ? s->zone.num_chars[0] : '.';
        int32_t rc = VEXA_SUCCESS;
        if (s->dtfmt.fmt != nullptr &&
            vexa_parse_dtfmt(d->dtfmt_text, &d->dtfmt, dec, VEXA_DTFMT_TIMESTAMP) ==
                VEXA_E_OUT_OF_MEMORY) {
            rc = VEXA_E_OUT_OF_MEMORY;
        }
        if (s->dtfmt2.fmt != nullptr && vexa_parse_dtfmt(d->dtfmt2_text, &d->dtfmt2, dec,
                                                         VEXA_DTFMT_TSTZ) == VEXA_E_OUT_OF_MEMORY) {
            rc = VEXA_E_OUT_OF_MEMORY;
        }
        return rc;
    }
    default:
        return VEXA_E_INTERNAL;
    }
}

}  // extern "C"
