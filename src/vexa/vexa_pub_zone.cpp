// The conversion context of one pass and the connection's five date formats it
// copies under the connection's zone lock (shared for a whole pass, exclusive
// while a format is replaced).
#include <pthread.h>
#include <string.h>

#include "vexa_handle.h"
#include "vexa_mdl.h"
#include "vexa_pub_int.h"
#include "xq/xqtime.h"
#include "vexa_msg_codes.h"

namespace {

// Context slot of each interface kind (date, time, timestamp, tstz, ttz).
const int32_t kSlotOfKind[VEXA_DTFMT_KINDS] = {VEXA_ZONE_DATE, VEXA_ZONE_TIME, VEXA_ZONE_TIMESTAMP,
                                               VEXA_ZONE_TSTZ, VEXA_ZONE_TTZ};

// The connection keeps the three parts of each record in parallel fields.
vexa_dtfmt
con_rec(const vhcon_t* con, int32_t k)
{
    return vexa_dtfmt{con->dtfmt_heap[k], con->dtfmt_mark[k], con->dtfmt[k]};
}

void
con_rec_store(vhcon_t* con, int32_t k, const vexa_dtfmt& r)
{
    con->dtfmt_heap[k] = r.heap;
    con->dtfmt_mark[k] = r.mark;
    con->dtfmt[k] = r.fmt;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- locks

// A connection's zone lock lets a waiting writer in before new readers: the
// conversions of many threads hold it shared one after another without a gap, and
// would keep a format change waiting without end. The writer-first kind needs that
// no thread takes it shared twice, which holds: a fill keeps it across a run of
// rows only when no value of the run goes to the server, and every other holder
// converts one value under it.
int32_t
vexa_init_rw_lock(os_rwlock* lock)
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    const int rc = pthread_rwlock_init(&lock->lock, &attr);
    pthread_rwlockattr_destroy(&attr);
    if (rc != 0) {
        os_fatal_code("os_rwlock_create", rc);
    }
    return 0;
}

int32_t
vexa_deinit_rw_lock(os_rwlock* lock)
{
    return os_rwlock_free(lock);
}

int32_t
vexa_rw_lock_r(os_rwlock* lock)
{
    return os_rwlock_s_lock(lock);
}

int32_t
vexa_rw_unlock_r(os_rwlock* lock)
{
    return os_rwlock_s_unlock(lock);
}

int32_t
vexa_rw_lock_w(os_rwlock* lock)
{
    return os_rwlock_x_lock(lock);
}

int32_t
vexa_rw_unlock_w(os_rwlock* lock)
{
    return os_rwlock_x_unlock(lock);
}

// ---------------------------------------------------------------- records

void
vexa_init_dtfmt(vexa_dtfmt* rec)
{
    rec->heap = nullptr;
    rec->mark = 0;
    rec->fmt = nullptr;
}

void
vexa_clear_dtfmt(vexa_dtfmt* rec)
{
    if (rec->heap != nullptr) {
        mem_heap_free_heap_top(vexa_mdl_get_env(), rec->heap, rec->mark);
    }
    rec->fmt = nullptr;
}

void
vexa_deinit_dtfmt(vexa_dtfmt* rec)
{
    if (rec->heap != nullptr) {
        mem_heap_free(vexa_mdl_get_env(), rec->heap);
    }
    vexa_init_dtfmt(rec);
}

int32_t
vexa_parse_dtfmt(const char* text, vexa_dtfmt* rec, char dec_char, int32_t kind)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    xqenv* env = vexa_mdl_get_env();
    if (rec->heap == nullptr) {
        rec->heap =
            mem_heap_create_low(env, nullptr, nullptr, 1024, nullptr, __FILE__, __LINE__, 0);
        if (rec->heap == nullptr) {
            rec->fmt = nullptr;
            return VEXA_E_OUT_OF_MEMORY;
        }
        rec->mark = mem_heap_get_heap_top(rec->heap);
    }
    vexa_clear_dtfmt(rec);
    // The model parser refuses texts over 75 bytes itself; strnlen keeps a longer
    // text from being measured past what it can accept.
    size_t len = strnlen(text, VEXA_DTFMT_TEXT_MAX + 1);
    dfm* model = nullptr;
    int rc = parse_date_fmt_with_len(env, text, static_cast<uint32_t>(len), rec->heap, -1, dec_char,
                                     xqtime_get_fun_type_by_idx(kind), DFM_MODEL_VEXA, &model);
    if (rc < 0 || model == nullptr) {
        vexa_clear_dtfmt(rec);
        return VEXA_CODE_DATE_STR;
    }
    rec->fmt = model;
    return VEXA_CODE_SUCCESS;
}

int32_t
vexa_set_dtfmt_str_low(int32_t kind, vhcon_t* con, const char* text, uint32_t len, char dec_char)
{
    if (kind < 0 || kind >= VEXA_DTFMT_KINDS) {
        return VEXA_CODE_GENERAL;
    }
    vexa_rw_lock_w(&con->dtfmt_lock);
    vexa_dtfmt rec = con_rec(con, kind);
    vexa_clear_dtfmt(&rec);
    int32_t rc;
    if (text == nullptr || len > VEXA_DTFMT_TEXT_MAX) {
        // A text the slot cannot hold would be parsed cut: the kind keeps no format.
        con->dtfmt_str[kind][0] = '\0';
        rc = VEXA_CODE_DATE_STR;
    } else {
        memcpy(con->dtfmt_str[kind], text, len);
        con->dtfmt_str[kind][len] = '\0';
        rc = vexa_parse_dtfmt(con->dtfmt_str[kind], &rec, dec_char, kind);
    }
    con_rec_store(con, kind, rec);
    vexa_rw_unlock_w(&con->dtfmt_lock);
    return rc;
}

uint32_t
vexa_get_cnvt_mode(uint32_t from, uint32_t to)
{
    if (from == to || from == 0 || to == 0) {
        return 0;
    }
    if (from == 1) {
        return 1;
    }
    if (to == 1) {
        return 2;
    }
    if (from == 2 && to == 10) {
        return 3;
    }
    if (from == 10 && to == 2) {
        return 4;
    }
    return 0;
}

uint32_t
vexa_need_cnvt(const vhcon_t* con, int32_t direction)
{
    return direction == 1 ? vexa_get_cnvt_mode(con->local_code, con->svr_code)
                          : vexa_get_cnvt_mode(con->svr_code, con->local_code);
}

/* A format the server names is parsed for the connection; a text that does not
 * parse leaves that kind without a model, and the login goes on. */
int32_t
vexa_set_dtfmt_str(int32_t kind, vhcon_t* con, const char* text, uint32_t len, char dec_char)
{
    if (kind < 0 || kind >= VEXA_DTFMT_KINDS) {
        return -1;
    }
    (void)vexa_set_dtfmt_str_low(kind, con, text, len, dec_char);
    return 0;
}

void
vexa_clear_con_dtfmt(vhcon_t* con)
{
    vexa_rw_lock_w(&con->dtfmt_lock);
    for (int32_t k = 0; k < VEXA_DTFMT_KINDS; k++) {
        vexa_dtfmt rec = con_rec(con, k);
        vexa_clear_dtfmt(&rec);
        con_rec_store(con, k, rec);
    }
    vexa_rw_unlock_w(&con->dtfmt_lock);
}

// At the end of the connection no other thread can hold its zone lock.
void
vexa_deinit_con_dtfmt(vhcon_t* con)
{
    for (int32_t k = 0; k < VEXA_DTFMT_KINDS; k++) {
        vexa_dtfmt rec = con_rec(con, k);
        vexa_deinit_dtfmt(&rec);
        con_rec_store(con, k, rec);
    }
}

int32_t
vexa_cnvt_charset_to_dbcharset(int32_t id)
{
    switch (id) {
    case 1:
        return DFM_CS_UTF8;
    case 3:
        return DFM_CS_BIG5;
    case 6:
        return DFM_CS_EUCKR;
    default:
        return DFM_CS_GB18030;
    }
}

void
vexa_set_dfm_info(dfm* model, int32_t lang, int32_t svr_code, int32_t frac, char dec_char)
{
    dfm_set_lang(model, static_cast<uint32_t>(lang),
                 static_cast<uint32_t>(vexa_cnvt_charset_to_dbcharset(svr_code)));
    model->radix = static_cast<uint8_t>(dec_char);
    if (frac != -1) {
        dfm_set_msec(model, static_cast<int16_t>(frac));
    }
}

// ---------------------------------------------------------------- context

void
vexa_init_zone_info(vexa_zone_info* zi, const vhcon_t* con)
{
    zi->chr_trunc = con->chr_trunc;
    zi->chr_chk = con->chr_chk;
    zi->terminate = 1;
    zi->code.local_code = static_cast<int32_t>(con->local_code);
    zi->code.svr_code = static_cast<int32_t>(con->svr_code);
    zi->code.lang_id = static_cast<int32_t>(con->lang_id);
    zi->code.dt_lang = static_cast<int32_t>(con->lang_id2);
    zi->code.cnvt_mode = static_cast<int32_t>(con->cnvt_req);
    zi->tz2 = con->db_tz;
    zi->app_code = static_cast<int32_t>(con->local_code);
    zi->space_trunc = con->space_trunc;
    zi->compat_flag = con->compat_flag;
    zi->fnum2char_mode = con->fnum2char_mode;
    zi->dec_with_zero = con->dec_with_zero;
    zi->msg_ver = static_cast<int16_t>(con->msg_ver);
    zi->rowid_part1 = static_cast<int32_t>(con->rowid_max_hpno);
    zi->rowid_part2 = static_cast<int16_t>(con->rowid_n_bits_epno);
    zi->rowid_part3 = static_cast<int16_t>(con->rowid_n_bits_real);
    zi->rowid_part4 = static_cast<int16_t>(con->rowid_max_epno);
    zi->compat = con->env != nullptr ? con->env->client_type : 1;
    zi->svr_comp_mode = static_cast<int32_t>(con->compatible_mode);
    zi->obj_desc = nullptr;
    zi->svr_side = -1;
    zi->cnvt_option = 0;
    zi->need_len = 0;
    zi->tz = 0;
    for (vexa_zone_fmt& f : zi->fmts) {
        f.present = 0;
    }
    memcpy(zi->num_chars, ".,", 3);
}

void
vexa_set_dynamic_zone_info_locked(vexa_zone_info* zi, const vhcon_t* con, const vexa_ad_rec* rec)
{
    zi->tz = con->time_zone;
    for (int32_t k = 0; k < VEXA_DTFMT_KINDS; k++) {
        const dfm* model = con->dtfmt[k];
        // A record's own format is the one its value is written in, whatever the
        // slot: a DATE or TIME parameter given a format reads by it, not by the
        // connection's (the loader's normal road sets a column's DATE FORMAT so).
        // The zoned kinds take the record's second format, the others its first.
        const bool zoned = k == VEXA_DTFMT_TSTZ || k == VEXA_DTFMT_TTZ;
        const dfm* own = rec == nullptr ? nullptr : zoned ? rec->dtfmt2.fmt : rec->dtfmt.fmt;
        if (own != nullptr) {
            model = own;
        }
        vexa_zone_fmt& slot = zi->fmts[kSlotOfKind[k]];
        if (model != nullptr) {
            slot.fmt = *model;
            slot.present = 1;
        } else {
            slot.present = 0;
        }
    }
    vexa_set_zone_session_info(zi, con);
}

void
vexa_set_zone_session_info(vexa_zone_info* zi, const vhcon_t* con)
{
    zi->tz = con->time_zone;
    zi->num_chars[0] = con->dec_grp[0];
    zi->num_chars[1] = con->dec_grp[0] != '\0' ? con->dec_grp[1] : '\0';
    zi->num_chars[2] = '\0';
}

void
vexa_set_dynamic_zone_info(vexa_zone_info* zi, vhcon_t* con, const vexa_ad_rec* rec)
{
    vexa_rw_lock_r(&con->dtfmt_lock);
    vexa_set_dynamic_zone_info_locked(zi, con, rec);
}

void
vexa_clear_dynamic_zone_info(vexa_zone_info* zi)
{
    zi->tz = 0;
    for (vexa_zone_fmt& f : zi->fmts) {
        f.present = 0;
    }
}

void
vexa_release_dynamic_zone_info(vexa_zone_info* zi, vhcon_t* con)
{
    vexa_rw_unlock_r(&con->dtfmt_lock);
    vexa_clear_dynamic_zone_info(zi);
}

}  // extern "C"
