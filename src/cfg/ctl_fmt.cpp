/* Control-file image: size estimate, checksum, building the image of a record and
 * reading a record back from an image. Every field goes through the byte accessors
 * at its offset; every count, length and offset of a read image is checked against
 * the body length before it is used. */
#include <string.h>

#include "ctl_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"

namespace {

/* Header offsets. */
constexpr uint32_t H_BODY_LEN = 0, H_NAME = 4, H_N_TS = 132, H_CHKSUM = 134, H_SVR_MODE = 135,
                   H_OGUID = 139, H_GLOBAL_VER = 143, H_DB_VER = 147, H_SGUID = 151,
                   H_NEXT_TSID = 155, H_N_NODE = 157, H_TIME_FLAG = 161, H_TIME_OFF = 162,
                   H_PSEG_VER = 166, H_STARTUP_CNT = 170, H_LAST_STARTUP = 178, H_AUX_VER = 190,
                   H_RPKG_VER = 194, H_DB_ROLE = 198, H_N_HTS = 256, H_HTS_OFF = 258,
                   H_NEXT_HTS_ID = 262, H_HTS_FLAG_PRESENT = 264, H_MPATH_FLAG = 265,
                   H_MPATH_OFF = 266;

/* Tablespace record. */
constexpr uint32_t T_ID = 0, T_STATE = 4, T_NAME = 6, T_NAME2 = 134, T_N_FIL = 262, T_SEQNO = 264,
                   T_ENC = 266, T_KEY_LEN = 267, T_P1 = 268, T_P2 = 270, T_HUGE = 271, T_P3 = 274,
                   T_N_HP = 276, T_P4 = 277;
/* Data-file record. */
constexpr uint32_t F_ID = 0, F_PATH = 4, F_P1 = 260, F_P2 = 261, F_P3 = 265, F_MIRROR_OFF = 269,
                   F_P4 = 273, F_P5 = 274;

constexpr uint32_t TIME_LEN = XQTIME_ORG_SIZE;
constexpr uint32_t TIMES_LEN = 2 * TIME_LEN;

uint32_t
round512(uint64_t n)
{
    return (uint32_t)((n + 511u) / 512u * 512u);
}

void
put_text(uint8_t* dst, const char* text, uint32_t width)
{
    size_t n = strnlen(text, width);
    memcpy(dst, text, n);
}

void
get_text(char* dst, const uint8_t* src, uint32_t width)
{
    uint32_t n = 0;
    while (n < width && src[n] != 0) {
        n++;
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* Writer of the body: offsets relative to the body, room checked by the estimate. */
struct body_w {
    uint8_t* body;
    uint32_t pos;
};

void
put_times(body_w* w, const xqtime* ctime, const xqtime* mtime)
{
    xqtime_to_org_fmt(ctime, w->body + w->pos);
    xqtime_to_org_fmt(mtime, w->body + w->pos + TIME_LEN);
    w->pos += TIMES_LEN;
}

/* Reader of the body: every access is checked against the length first. */
struct body_r {
    const uint8_t* body;
    uint32_t len;
    uint32_t pos;
};

bool
take(body_r* r, uint32_t n, const uint8_t** p)
{
    if (n > r->len - r->pos) {
        return false;
    }
    *p = r->body + r->pos;
    r->pos += n;
    return true;
}

/* The times reader: from section 4 when present, else the reading's own time. */
struct time_r {
    bool present;
    body_r r;
    const xqtime* now;
};

bool
get_times(time_r* t, xqtime* ctime, xqtime* mtime)
{
    if (!t->present) {
        *ctime = *t->now;
        *mtime = *t->now;
        return true;
    }
    const uint8_t* p;
    if (!take(&t->r, TIMES_LEN, &p)) {
        return false;
    }
    xqtime_from_org_fmt(p, ctime);
    xqtime_from_org_fmt(p + TIME_LEN, mtime);
    return true;
}

uint32_t
hts_further_count(const ctl_hts* h)
{
    return h->n_path > 1 ? (uint32_t)h->n_path - 1u : 0u;
}

}  // namespace

extern "C" {

uint8_t
ctl_calc_chksum(uint8_t start, const uint8_t* buf, uint32_t len)
{
    uint8_t x = start;
    for (uint32_t i = 0; i < len; i++) {
        x ^= buf[i];
    }
    return x;
}

uint32_t
ctl_info_len_calc(const ctl_info* info)
{
    uint64_t n = CTL_HEAD_LEN;
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        n += ts->cipher_name[0] != '\0' ? 440u + ts->key_len : 312u;
        for (const ctl_fil* f = ts->fil_first; f != nullptr; f = f->next) {
            n += f->mirror[0] != '\0' ? 564u : 308u;
        }
        n += 292u * (uint64_t)ts->n_huge_path;
    }
    for (const ctl_hts* h = info->hts_first; h != nullptr; h = h->next) {
        n += 39u + strlen(h->name);
        for (uint32_t i = 0; i < h->n_path; i++) {
            n += strlen(h->paths[i]) + (i == 0 ? 0u : 2u);
        }
    }
    return round512(n);
}

int32_t
ctl_info_build_image(ctl_info* info, uint8_t* buf, uint32_t cap, uint32_t* len)
{
    uint32_t est = ctl_info_len_calc(info);
    if (cap < est || info->n_ts > 0xFFFFu || info->n_hts > 0xFFFFu) {
        return CTL_ERR_TOO_LONG;
    }
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        if (ts->n_huge_path > 255u || ts->n_fil > 0xFFFFu || ts->key_len > CTL_KEY_MAX) {
            return CTL_ERR_TOO_LONG;
        }
    }
    memset(buf, 0, est);
    uint8_t* head = buf;
    body_w w{buf + CTL_HEAD_LEN, 0};

    /* Section 1; the mirror offsets are filled in with section 3. */
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        uint8_t* t = w.body + w.pos;
        bool enc = ts->cipher_name[0] != '\0';
        cpu_write_4bytes(t + T_ID, ts->id);
        cpu_write_2bytes(t + T_STATE, ts->state);
        put_text(t + T_NAME, ts->name, CTL_NAME_MAX);
        put_text(t + T_NAME2, ts->name2, CTL_NAME_MAX);
        cpu_write_2bytes(t + T_N_FIL, ts->n_fil);
        cpu_write_2bytes(t + T_SEQNO, ts->seqno);
        cpu_write_1byte(t + T_ENC, enc ? 1u : 0u);
        cpu_write_1byte(t + T_KEY_LEN, enc ? ts->key_len : 0u);
        cpu_write_2bytes(t + T_P1, ts->ts_param1);
        cpu_write_1byte(t + T_P2, ts->ts_param2 & 0xFFu);
        cpu_write_1byte(t + T_HUGE, ts->huge_flag & 0xFFu);
        cpu_write_2bytes(t + T_P3, ts->ts_param3);
        cpu_write_1byte(t + T_N_HP, ts->n_huge_path);
        cpu_write_1byte(t + T_P4, ts->ts_param4 & 0xFFu);
        w.pos += CTL_TS_REC_LEN;
        if (enc) {
            put_text(w.body + w.pos, ts->cipher_name, CTL_NAME_MAX);
            w.pos += CTL_NAME_MAX;
            memcpy(w.body + w.pos, ts->key, ts->key_len);
            w.pos += ts->key_len;
        }
        for (const ctl_fil* f = ts->fil_first; f != nullptr; f = f->next) {
            uint8_t* r = w.body + w.pos;
            cpu_write_4bytes(r + F_ID, f->id);
            put_text(r + F_PATH, f->path, CTL_PATH_MAX);
            cpu_write_1byte(r + F_P1, f->fil_param1 & 0xFFu);
            cpu_write_4bytes(r + F_P2, f->fil_param2);
            cpu_write_4bytes(r + F_P3, f->fil_param3);
            cpu_write_1byte(r + F_P4, f->fil_param4 & 1u);
            cpu_write_4bytes(r + F_P5, f->fil_param5);
            w.pos += CTL_FIL_REC_LEN;
        }
        for (const ctl_huge_path* hp = ts->hp_first; hp != nullptr; hp = hp->next) {
            put_text(w.body + w.pos, hp->path, CTL_PATH_MAX);
            w.pos += CTL_HPATH_REC_LEN;
        }
    }

    /* Section 2. */
    uint32_t hts_off = w.pos;
    for (const ctl_hts* h = info->hts_first; h != nullptr; h = h->next) {
        uint8_t* p = w.body + w.pos;
        uint32_t nl = (uint32_t)strnlen(h->name, CTL_NAME_MAX);
        const char* first = h->n_path > 0 ? h->paths[0] : "";
        uint32_t pl = (uint32_t)strnlen(first, CTL_PATH_MAX);
        cpu_write_2bytes(p, h->id);
        cpu_write_2bytes(p + 2, nl);
        memcpy(p + 4, h->name, nl);
        cpu_write_2bytes(p + 4 + nl, pl);
        memcpy(p + 6 + nl, first, pl);
        uint32_t q = 6 + nl + pl;
        cpu_write_1byte(p + q, h->hts_flag & 0xFFu);
        q += 1;
        if (os_file_path_is_dfs(first)) {
            cpu_write_2bytes(p + q, h->hts_param1);
            cpu_write_4bytes(p + q + 2, h->hts_param2);
            q += 6;
        }
        w.pos += q;
    }

    /* Section 3: mirror paths in section-1 order, each file's offset stored back. */
    uint32_t rec = 0;
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        rec += CTL_TS_REC_LEN + (ts->cipher_name[0] != '\0' ? CTL_NAME_MAX + ts->key_len : 0u);
        for (const ctl_fil* f = ts->fil_first; f != nullptr; f = f->next) {
            if (f->mirror[0] != '\0') {
                cpu_write_4bytes(w.body + rec + F_MIRROR_OFF, w.pos);
                put_text(w.body + w.pos, f->mirror, CTL_PATH_MAX);
                w.pos += CTL_PATH_MAX;
            }
            rec += CTL_FIL_REC_LEN;
        }
        rec += CTL_HPATH_REC_LEN * ts->n_huge_path;
    }

    /* Section 4. */
    info->time_flag = CTL_TIME_FLAG;
    uint32_t time_off = w.pos;
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        put_times(&w, &ts->ctime, &ts->mtime);
        for (const ctl_fil* f = ts->fil_first; f != nullptr; f = f->next) {
            put_times(&w, &f->ctime, &f->mtime);
        }
        for (const ctl_huge_path* hp = ts->hp_first; hp != nullptr; hp = hp->next) {
            put_times(&w, &hp->ctime, &hp->mtime);
        }
    }
    for (const ctl_hts* h = info->hts_first; h != nullptr; h = h->next) {
        put_times(&w, &h->ctime, &h->mtime);
    }

    /* Section 5. */
    info->mpath_flag = CTL_MPATH_FLAG;
    uint32_t mpath_off = w.pos;
    for (const ctl_hts* h = info->hts_first; h != nullptr; h = h->next) {
        uint32_t further = hts_further_count(h);
        cpu_write_2bytes(w.body + w.pos, further);
        w.pos += 2;
        for (uint32_t i = 1; i <= further; i++) {
            uint32_t pl = (uint32_t)strnlen(h->paths[i], CTL_PATH_MAX);
            cpu_write_2bytes(w.body + w.pos, pl);
            memcpy(w.body + w.pos + 2, h->paths[i], pl);
            w.pos += 2 + pl;
        }
    }

    /* Section 6 is the zero padding already in place. */
    uint32_t total = round512((uint64_t)CTL_HEAD_LEN + w.pos);
    uint32_t body_len = total - CTL_HEAD_LEN;
    cpu_write_4bytes(head + H_BODY_LEN, body_len);
    put_text(head + H_NAME, info->name, CTL_NAME_MAX);
    cpu_write_2bytes(head + H_N_TS, info->n_ts);
    cpu_write_4bytes(head + H_SVR_MODE, info->svr_mode);
    cpu_write_4bytes(head + H_OGUID, info->oguid);
    cpu_write_4bytes(head + H_GLOBAL_VER, info->global_version);
    cpu_write_4bytes(head + H_DB_VER, info->db_version);
    cpu_write_4bytes(head + H_SGUID, info->sguid);
    cpu_write_2bytes(head + H_NEXT_TSID, info->next_tsid);
    cpu_write_4bytes(head + H_N_NODE, info->n_node);
    cpu_write_1byte(head + H_TIME_FLAG, info->time_flag);
    cpu_write_4bytes(head + H_TIME_OFF, time_off);
    cpu_write_4bytes(head + H_PSEG_VER, info->pseg_version);
    cpu_write_lint64(head + H_STARTUP_CNT, info->startup_cnt);
    xqtime_to_org_fmt(&info->last_startup_time, head + H_LAST_STARTUP);
    cpu_write_4bytes(head + H_AUX_VER, info->aux_version);
    cpu_write_4bytes(head + H_RPKG_VER, info->rpkg_version);
    cpu_write_1byte(head + H_DB_ROLE, info->db_role);
    cpu_write_2bytes(head + H_N_HTS, info->n_hts);
    cpu_write_4bytes(head + H_HTS_OFF, hts_off);
    cpu_write_2bytes(head + H_NEXT_HTS_ID, info->next_hts_id);
    cpu_write_1byte(head + H_HTS_FLAG_PRESENT, 1u);
    cpu_write_1byte(head + H_MPATH_FLAG, info->mpath_flag);
    cpu_write_4bytes(head + H_MPATH_OFF, mpath_off);
    cpu_write_1byte(head + H_CHKSUM, ctl_calc_chksum(0, w.body, body_len));
    *len = total;
    return 0;
}

int32_t
ctl_info_parse_image(const uint8_t* head, const uint8_t* body, uint32_t body_len, const xqtime* now,
                     uint8_t n_copy, const char* path, ctl_info** out)
{
    *out = nullptr;
    ctl_info* info = ctl_info_create();
    if (info == nullptr) {
        elog_report_ex(ELOG_ERROR, "ctl_read_from_file fail: out of memory. path: '%s'", path);
        return CTL_ERR_NO_MEM;
    }
    get_text(info->name, head + H_NAME, CTL_NAME_MAX);
    uint32_t n_ts = cpu_read_2bytes(head + H_N_TS);
    info->svr_mode = cpu_read_4bytes(head + H_SVR_MODE);
    info->oguid = cpu_read_4bytes(head + H_OGUID);
    info->global_version = cpu_read_4bytes(head + H_GLOBAL_VER);
    info->db_version = cpu_read_4bytes(head + H_DB_VER);
    info->sguid = cpu_read_4bytes(head + H_SGUID);
    info->next_tsid = (uint16_t)cpu_read_2bytes(head + H_NEXT_TSID);
    info->n_node = cpu_read_4bytes(head + H_N_NODE);
    info->time_flag = (uint8_t)cpu_read_1byte(head + H_TIME_FLAG);
    uint32_t time_off = cpu_read_4bytes(head + H_TIME_OFF);
    info->pseg_version = cpu_read_4bytes(head + H_PSEG_VER);
    info->startup_cnt = cpu_read_lint64(head + H_STARTUP_CNT);
    xqtime_from_org_fmt(head + H_LAST_STARTUP, &info->last_startup_time);
    info->aux_version = cpu_read_4bytes(head + H_AUX_VER);
    info->rpkg_version = cpu_read_4bytes(head + H_RPKG_VER);
    info->db_role = (uint8_t)cpu_read_1byte(head + H_DB_ROLE);
    uint32_t n_hts = cpu_read_2bytes(head + H_N_HTS);
    uint32_t hts_off = cpu_read_4bytes(head + H_HTS_OFF);
    info->next_hts_id = (uint16_t)cpu_read_2bytes(head + H_NEXT_HTS_ID);
    bool hts_flag_present = cpu_read_1byte(head + H_HTS_FLAG_PRESENT) != 0;
    info->mpath_flag = (uint8_t)cpu_read_1byte(head + H_MPATH_FLAG);
    uint32_t mpath_off = cpu_read_4bytes(head + H_MPATH_OFF);
    info->n_copy = n_copy;

    const char* why = nullptr;
    int32_t rc = CTL_ERR_DAMAGED;
    time_r tr{info->time_flag == CTL_TIME_FLAG, body_r{body, body_len, time_off}, now};
    if (tr.present && time_off > body_len) {
        why = "record times outside the body";
    }
    body_r r{body, body_len, 0};
    uint16_t max_tsid = 0;
    uint16_t max_n_fil = 0;

    for (uint32_t i = 0; why == nullptr && i < n_ts; i++) {
        const uint8_t* t;
        if (!take(&r, CTL_TS_REC_LEN, &t)) {
            why = "tablespace record outside the body";
            break;
        }
        ctl_ts* ts = (ctl_ts*)ctl_mem_alloc(sizeof(ctl_ts));
        if (ts == nullptr) {
            rc = CTL_ERR_NO_MEM;
            why = "";
            break;
        }
        memset(ts, 0, sizeof *ts);
        ts->id = (uint16_t)cpu_read_4bytes(t + T_ID);
        ts->state = (uint16_t)cpu_read_2bytes(t + T_STATE);
        get_text(ts->name, t + T_NAME, CTL_NAME_MAX);
        get_text(ts->name2, t + T_NAME2, CTL_NAME_MAX);
        uint32_t n_fil = cpu_read_2bytes(t + T_N_FIL);
        ts->seqno = (uint16_t)cpu_read_2bytes(t + T_SEQNO);
        bool enc = cpu_read_1byte(t + T_ENC) == 1;
        uint32_t key_len = cpu_read_1byte(t + T_KEY_LEN);
        ts->ts_param1 = (uint16_t)cpu_read_2bytes(t + T_P1);
        ts->ts_param2 = cpu_read_1byte(t + T_P2);
        ts->huge_flag = cpu_read_1byte(t + T_HUGE);
        ts->ts_param3 = (uint16_t)cpu_read_2bytes(t + T_P3);
        uint32_t n_hp = cpu_read_1byte(t + T_N_HP);
        ts->ts_param4 = (uint16_t)cpu_read_1byte(t + T_P4);
        ctl_info_append_ts(info, ts);
        elog_st_report(637, 3, "ctl_read_from_file", ts->name, (int32_t)ts->id);
        if (ts->id < CTL_TSID_NODE_BASE && ts->id > max_tsid) {
            max_tsid = ts->id;
        }
        if (n_fil > max_n_fil) {
            max_n_fil = (uint16_t)n_fil;
        }
        if (!get_times(&tr, &ts->ctime, &ts->mtime)) {
            why = "record times outside the body";
            break;
        }
        if (enc) {
            if (key_len == 0) {
                key_len = CTL_KEY_MAX;
            }
            if (key_len > CTL_KEY_MAX) {
                why = "key too long";
                break;
            }
            const uint8_t* k;
            if (!take(&r, CTL_NAME_MAX + key_len, &k)) {
                why = "key outside the body";
                break;
            }
            get_text(ts->cipher_name, k, CTL_NAME_MAX);
            memcpy(ts->key, k + CTL_NAME_MAX, key_len);
            ts->key_len = key_len;
        }
        for (uint32_t j = 0; why == nullptr && j < n_fil; j++) {
            const uint8_t* f;
            if (!take(&r, CTL_FIL_REC_LEN, &f)) {
                why = "data-file record outside the body";
                break;
            }
            ctl_fil* fil = (ctl_fil*)ctl_mem_alloc(sizeof(ctl_fil));
            if (fil == nullptr) {
                rc = CTL_ERR_NO_MEM;
                why = "";
                break;
            }
            memset(fil, 0, sizeof *fil);
            ctl_ts_append_fil(ts, fil);
            fil->id = cpu_read_4bytes(f + F_ID);
            get_text(fil->path, f + F_PATH, CTL_PATH_MAX);
            fil->fil_param1 = cpu_read_1byte(f + F_P1);
            fil->fil_param2 = cpu_read_4bytes(f + F_P2);
            fil->fil_param3 = cpu_read_4bytes(f + F_P3);
            uint32_t moff = cpu_read_4bytes(f + F_MIRROR_OFF);
            fil->fil_param4 = cpu_read_1byte(f + F_P4) & 1u;
            fil->fil_param5 = cpu_read_4bytes(f + F_P5);
            if (moff != 0) {
                if (moff > body_len || CTL_PATH_MAX > body_len - moff) {
                    why = "mirror path outside the body";
                    break;
                }
                get_text(fil->mirror, body + moff, CTL_PATH_MAX);
            }
            if (!get_times(&tr, &fil->ctime, &fil->mtime)) {
                why = "record times outside the body";
            }
        }
        for (uint32_t j = 0; why == nullptr && j < n_hp; j++) {
            const uint8_t* h;
            if (!take(&r, CTL_HPATH_REC_LEN, &h)) {
                why = "huge-path record outside the body";
                break;
            }
            ctl_huge_path* hp = (ctl_huge_path*)ctl_mem_alloc(sizeof(ctl_huge_path));
            if (hp == nullptr) {
                rc = CTL_ERR_NO_MEM;
                why = "";
                break;
            }
            memset(hp, 0, sizeof *hp);
            ctl_ts_append_hp(ts, hp);
            get_text(hp->path, h, CTL_PATH_MAX);
            if (!get_times(&tr, &hp->ctime, &hp->mtime)) {
                why = "record times outside the body";
            }
        }
    }

    if (why == nullptr) {
        if (info->next_tsid == 0) {
            info->next_tsid = (uint16_t)(max_tsid + 1u);
        } else if (info->next_tsid <= max_tsid) {
            elog_report_ex(ELOG_ERROR,
                           "ctl_read_from_file fail: invalid next ts id. path: '%s', id: (%d, %d)",
                           path, (int32_t)info->next_tsid, (int32_t)max_tsid);
            ctl_info_destory_low(info);
            return CTL_ERR_DAMAGED;
        }
    }

    /* Section 2 with its further paths from section 5. */
    body_r hr{body, body_len, hts_off};
    bool mpath = info->mpath_flag == CTL_MPATH_FLAG;
    body_r mr{body, body_len, mpath_off};
    if (why == nullptr && n_hts != 0 && (hts_off > body_len || (mpath && mpath_off > body_len))) {
        why = "huge-tablespace section outside the body";
    }
    for (uint32_t i = 0; why == nullptr && i < n_hts; i++) {
        const uint8_t* p;
        if (!take(&hr, 4, &p)) {
            why = "huge-tablespace entry outside the body";
            break;
        }
        uint16_t id = (uint16_t)cpu_read_2bytes(p);
        uint32_t nl = cpu_read_2bytes(p + 2);
        if (nl > CTL_NAME_MAX) {
            why = "huge-tablespace name too long";
            break;
        }
        const uint8_t* name;
        const uint8_t* plp;
        if (!take(&hr, nl, &name) || !take(&hr, 2, &plp)) {
            why = "huge-tablespace entry outside the body";
            break;
        }
        uint32_t pl = cpu_read_2bytes(plp);
        if (pl > CTL_PATH_MAX) {
            why = "huge-tablespace path too long";
            break;
        }
        const uint8_t* first;
        if (!take(&hr, pl, &first)) {
            why = "huge-tablespace entry outside the body";
            break;
        }
        uint32_t flag = 0;
        if (hts_flag_present) {
            const uint8_t* fp;
            if (!take(&hr, 1, &fp)) {
                why = "huge-tablespace entry outside the body";
                break;
            }
            flag = cpu_read_1byte(fp);
        }
        bool dfs = pl >= 2 && first[0] == '$' && first[1] == '/';
        uint16_t p1 = 0;
        uint32_t p2 = 0;
        if (dfs) {
            const uint8_t* dp;
            if (!take(&hr, 6, &dp)) {
                why = "huge-tablespace entry outside the body";
                break;
            }
            p1 = (uint16_t)cpu_read_2bytes(dp);
            p2 = cpu_read_4bytes(dp + 2);
        }
        uint32_t further = 0;
        if (mpath) {
            const uint8_t* cp;
            if (!take(&mr, 2, &cp)) {
                why = "further paths outside the body";
                break;
            }
            further = cpu_read_2bytes(cp);
        }
        uint32_t n_path = (pl != 0 || further != 0) ? further + 1u : 0u;
        if (n_path > 0xFFFFu) {
            why = "too many huge-tablespace paths";
            break;
        }
        ctl_hts* h = ctl_hts_alloc(n_path != 0 ? n_path : 1u);
        if (h == nullptr) {
            rc = CTL_ERR_NO_MEM;
            why = "";
            break;
        }
        ctl_info_append_hts(info, h);
        h->id = id;
        memcpy(h->name, name, nl);
        h->name[nl] = '\0';
        h->hts_flag = flag;
        h->hts_param1 = p1;
        h->hts_param2 = p2;
        h->n_path = (uint16_t)n_path;
        if (n_path != 0) {
            memcpy(h->paths[0], first, pl);
            h->paths[0][pl] = '\0';
        }
        for (uint32_t j = 1; j < n_path; j++) {
            const uint8_t* lp;
            const uint8_t* mp;
            if (!take(&mr, 2, &lp)) {
                why = "further paths outside the body";
                break;
            }
            uint32_t ml = cpu_read_2bytes(lp);
            if (ml > CTL_PATH_MAX) {
                why = "huge-tablespace path too long";
                break;
            }
            if (!take(&mr, ml, &mp)) {
                why = "further paths outside the body";
                break;
            }
            memcpy(h->paths[j], mp, ml);
            h->paths[j][ml] = '\0';
        }
        if (why == nullptr && !get_times(&tr, &h->ctime, &h->mtime)) {
            why = "record times outside the body";
        }
    }

    if (why != nullptr) {
        if (rc == CTL_ERR_NO_MEM) {
            elog_report_ex(ELOG_ERROR, "ctl_read_from_file fail: out of memory. path: '%s'", path);
        } else {
            elog_report_ex(ELOG_ERROR, "ctl_read_from_file fail: %s. path: '%s'", why, path);
        }
        ctl_info_destory_low(info);
        return rc;
    }
    info->max_tsid = max_tsid;
    info->max_n_fil = max_n_fil;
    *out = info;
    return 0;
}

}  // extern "C"
