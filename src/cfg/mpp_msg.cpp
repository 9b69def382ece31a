/* The MPP record in cluster messages: the full form with both hash maps (and
 * optionally each EP's mail site), the short form with the repeating start of
 * the current map, and the comparison of two records. Integers little-endian and
 * unaligned; a text is a uint16 length and its bytes. A received form is parsed
 * whole against its length before anything is changed. */
#include <string.h>

#include <vector>

#include "cfg_fam_priv.h"
#include "mpp_cfg_priv.h"
#include "xq/cpu.h"
#include "xq/utl.h"

extern "C" {

#define MPP_MSG_HOST_FIELD 64u
#define MPP_MSG_TEXT_MAX 128u

namespace {

// Used both for computing sizes and for writing, so a computed size matches what is written even
// for a text beyond the limit.
static uint32_t
text_len(const char* s)
{
    return (uint32_t)strnlen(s, MPP_MSG_TEXT_MAX);
}

// Writes the length and then the bytes, without a terminating zero: "AB" takes four bytes, 02 00
// 41 42.
static void
put_text(uint8_t* buf, uint32_t* off, const char* s)
{
    uint32_t n = text_len(s);
    cpu_write_2bytes(buf + *off, n);
    memcpy(buf + *off + 2, s, n);
    *off += 2 + n;
}

// Pads with zeros to the full width. A text that fills the width has no terminating zero in the
// message; rd::fixed adds one when reading.
static void
put_fixed(uint8_t* buf, uint32_t* off, const char* s, uint32_t width)
{
    size_t n = strnlen(s, width);
    memset(buf + *off, 0, width);
    memcpy(buf + *off, s, n);
    *off += width;
}

// Writes the common start of both forms: 8 bytes plus 2 for each error EP, so 12 with two of them.
// Returns the offset behind it. n_err is cut to the array size, and the cut value is the one
// written, so count and list agree.
static uint32_t
put_head(const struct mpp_cfg_sys* s, uint8_t* buf, uint32_t off)
{
    uint32_t n_err = s->n_err <= MPP_MAX_SITES ? s->n_err : MPP_MAX_SITES;
    cpu_write_2bytes(buf + off, s->state);
    cpu_write_2bytes(buf + off + 2, s->n_site);
    cpu_write_1byte(buf + off + 4, s->twopc_flag);
    cpu_write_2bytes(buf + off + 5, n_err);
    off += 7;
    for (uint32_t i = 0; i < n_err; i++, off += 2) {
        cpu_write_2bytes(buf + off, s->err_arr[i]);
    }
    cpu_write_1byte(buf + off, s->failover_flag);
    return off + 1;
}

// Writes 10 bytes plus the two names, and with mail 138 bytes more (2 + 64 + 2 + 2 + 64 + 2 + 2)
// plus the two mail names. mpp_cfg_calc_encode_space and mpp_cfg_sys_calc_simple_len use these
// numbers and must change with the layout.
static uint32_t
put_site(const mpp_cfg* site, uint8_t* buf, uint32_t off, bool mail)
{
    cpu_write_2bytes(buf + off, site->seqno);
    off += 2;
    put_text(buf, &off, site->service_name);
    put_text(buf, &off, site->mpp_inst_name);
    cpu_write_4bytes(buf + off, site->err_flag);
    off += 4;
    if (mail) {
        // A site without a mail record writes the same fields from an all-zero one, so the reader
        // needs no separate layout; MAL_SEQNO_NONE marks the case.
        static const mal_cfg none = {};
        const mal_cfg* m = site->mal != nullptr ? site->mal : &none;
        put_text(buf, &off, m->mal_name);
        put_fixed(buf, &off, m->mal_host, MPP_MSG_HOST_FIELD);
        cpu_write_2bytes(buf + off, m->mal_port);
        off += 2;
        put_text(buf, &off, m->mal_inst_name);
        put_fixed(buf, &off, m->mal_inst_host, MPP_MSG_HOST_FIELD);
        cpu_write_2bytes(buf + off, m->mal_inst_port);
        cpu_write_2bytes(buf + off + 2, site->mal != nullptr ? m->seqno : (uint16_t)MAL_SEQNO_NONE);
        off += 4;
    }
    return off;
}

/* A reader that cannot run past the received bytes. */
struct rd {
    const uint8_t* p;
    uint32_t len;
    uint32_t off;
    bool ok;

    // A failed check is permanent: later reads also fail and yield 0 or an empty text, so a parser
    // can read several fields and test ok once. off never passes len, so the subtraction cannot
    // wrap.
    bool need(uint32_t n)
    {
        if (!ok || len - off < n) {
            ok = false;
        }
        return ok;
    }
    uint8_t u8() { return need(1) ? cpu_read_1byte(p + off++) : 0; }
    uint16_t u16()
    {
        if (!need(2)) {
            return 0;
        }
        uint16_t v = cpu_read_2bytes(p + off);
        off += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!need(4)) {
            return 0;
        }
        uint32_t v = cpu_read_4bytes(p + off);
        off += 4;
        return v;
    }
    /* A uint16-length text of at most max bytes into out (max + 1 bytes). */
    void text(char* out, uint32_t max)
    {
        uint16_t n = u16();
        // Tested before the copy, because the length comes from the message and out holds only max
        // + 1 bytes.
        if (n > max) {
            ok = false;
        }
        if (!need(n)) {
            out[0] = '\0';
            return;
        }
        memcpy(out, p + off, n);
        out[n] = '\0';
        off += n;
    }
    void fixed(char* out, uint32_t width)
    {
        if (!need(width)) {
            out[0] = '\0';
            return;
        }
        memcpy(out, p + off, width);
        out[width] = '\0';
        off += width;
    }
};

struct entry {
    mpp_cfg site;
    mal_cfg mal;
};

// Holds a received form until all of it has been checked, so a bad message leaves the record
// untouched. map_off is where the maps begin in the message.
struct parsed {
    uint16_t state, n_site, n_err;
    uint8_t twopc, failover;
    uint16_t err[MPP_MAX_SITES];
    std::vector<entry> sites;
    uint32_t map_off;
};

/* Head and site entries; false (-133 for the caller) on any inconsistency. */
static bool
parse_head_sites(rd& r, parsed& f, bool mail)
{
    f.state = r.u16();
    f.n_site = r.u16();
    f.twopc = r.u8();
    f.n_err = r.u16();
    if (!r.ok || f.n_site > MPP_MAX_SITES || f.n_err > MPP_MAX_SITES) {
        return false;
    }
    for (uint16_t i = 0; i < f.n_err; i++) {
        f.err[i] = r.u16();
        if (f.err[i] >= MPP_MAX_SITES) {
            return false;
        }
    }
    f.failover = r.u8();
    bool seen[MPP_MAX_SITES] = {};
    f.sites.resize(f.n_site);
    for (uint16_t i = 0; i < f.n_site && r.ok; i++) {
        entry& e = f.sites[i];
        memset(&e, 0, sizeof e);
        e.site.seqno = r.u16();
        r.text(e.site.service_name, MPP_MSG_TEXT_MAX);
        r.text(e.site.mpp_inst_name, MPP_MSG_TEXT_MAX);
        e.site.err_flag = r.u32();
        // ok is tested first because a failed read returns 0, which would pass as a valid number.
        // A number seen twice is refused: two entries would land in one record.
        if (!r.ok || e.site.seqno >= MPP_MAX_SITES || seen[e.site.seqno]) {
            return false;
        }
        seen[e.site.seqno] = true;
        if (mail) {
            r.text(e.mal.mal_name, MPP_MSG_TEXT_MAX);
            r.fixed(e.mal.mal_host, MPP_MSG_HOST_FIELD);
            e.mal.mal_port = r.u16();
            r.text(e.mal.mal_inst_name, MPP_MSG_TEXT_MAX);
            r.fixed(e.mal.mal_inst_host, MPP_MSG_HOST_FIELD);
            e.mal.mal_inst_port = r.u16();
            // Checked here because mpp_cfg_ep_info_decode_ex uses it as an index into the mail
            // sites.
            e.mal.seqno = r.u16();
            /* the encoder writes MAL_SEQNO_NONE for a site that has no mail site */
            if (e.mal.seqno >= MAL_MAX_SITES && e.mal.seqno != MAL_SEQNO_NONE) {
                return false;
            }
        }
    }
    return r.ok;
}

static bool
parse_full(const uint8_t* bytes, uint32_t len, parsed& f, bool mail)
{
    if (bytes == nullptr) {
        return false;
    }
    rd r{bytes, len, 0, true};
    if (!parse_head_sites(r, f, mail)) {
        return false;
    }
    f.map_off = r.off;
    // Two maps of 2-byte entries must end exactly at len; a message with bytes missing or left
    // over is refused.
    return r.need(4 * MPP_MAP_SIZE) && r.off + 4 * MPP_MAP_SIZE == len;
}

// Runs only on a form that parsed whole. Records of sites the form does not name are left alone,
// and so is pos_arr unless fill_pos is set. *self changes only when a site bears the own name, so
// the caller presets it with the present own site. The mail pointers are left to the caller.
static void
apply_head_sites(const parsed& f, struct mpp_cfg_sys* s, bool fill_pos, mpp_cfg** self)
{
    s->state = f.state;
    s->n_site = f.n_site;
    s->twopc_flag = f.twopc;
    s->n_err = f.n_err;
    memcpy(s->err_arr, f.err, f.n_err * sizeof f.err[0]);
    s->failover_flag = f.failover;
    for (uint16_t i = 0; i < f.n_site; i++) {
        const mpp_cfg& in = f.sites[i].site;
        mpp_cfg* site = &s->site_arr[in.seqno];
        mpp_cfg_init(site, in.service_name);
        site->seqno = in.seqno;
        memcpy(site->mpp_inst_name, in.mpp_inst_name, MPP_NAME_SIZE);
        site->err_flag = in.err_flag;
        if (mpp_cfg_is_self_name(site->mpp_inst_name)) {
            *self = site;
        }
        if (fill_pos) {
            s->pos_arr[i] = in.seqno;
        }
    }
}

static void
read_map(const uint8_t* p, uint16_t* map, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++) {
        map[k] = cpu_read_2bytes(p + 2 * k);
    }
}

}  // namespace

uint32_t
mpp_cfg_calc_encode_space(int32_t mail_flag)
{
    const struct mpp_cfg_sys* s = &mpp_cfg_sys;
    uint32_t n_err = s->n_err <= MPP_MAX_SITES ? s->n_err : MPP_MAX_SITES;
    // 1032 is the 8 fixed bytes of put_head and 1024 to spare, so the result is a size to reserve
    // rather than the exact length. The 4 bytes for each map entry cover both maps.
    uint32_t len = 1032 + 2 * n_err + 4 * MPP_MAP_SIZE;
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        const mpp_cfg* site = &s->site_arr[i];
        if (site->seqno == MPP_SEQNO_NONE) {
            continue;
        }
        len += text_len(site->service_name) + text_len(site->mpp_inst_name) + 10;
        if (mail_flag != 0) {
            len += 138;
            if (site->mal != nullptr) {
                len += text_len(site->mal->mal_name) + text_len(site->mal->mal_inst_name);
            }
        }
    }
    return len;
}

int32_t
mpp_cfg_ep_info_encode(uint8_t* buf, uint32_t* off, int32_t mail_flag)
{
    const struct mpp_cfg_sys* s = &mpp_cfg_sys;
    uint32_t o = put_head(s, buf, *off);
    uint16_t written = 0;
    // The head has announced n_site entries, so no more than that may follow; slots can have gaps,
    // hence the separate counter.
    for (uint32_t i = 0; i < MPP_MAX_SITES && written < s->n_site; i++) {
        if (s->site_arr[i].seqno == MPP_SEQNO_NONE) {
            continue;
        }
        o = put_site(&s->site_arr[i], buf, o, mail_flag != 0);
        written++;
    }
    // old_map goes first; the decoders read the two maps in this order.
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++, o += 2) {
        cpu_write_2bytes(buf + o, s->old_map[k]);
    }
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++, o += 2) {
        cpu_write_2bytes(buf + o, s->hash_map[k]);
    }
    *off = o;
    return 0;
}

// Reads the form without mail sites into the process-wide record. pos_arr is not refilled, and the
// mail pointers are looked up again by instance name.
int32_t
mpp_cfg_ep_info_decode(const uint8_t* bytes, uint32_t len)
{
    parsed f;
    if (!parse_full(bytes, len, f, false)) {
        return MPP_ERR_BAD_CTL;
    }
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    mpp_cfg* self = s->self;
    apply_head_sites(f, s, false, &self);
    s->self = self;
    for (uint16_t i = 0; i < f.n_site; i++) {
        mpp_cfg* site = &s->site_arr[f.sites[i].site.seqno];
        site->mal = mal_cfg_get_by_inst_name(site->mpp_inst_name);
    }
    read_map(bytes + f.map_off, s->old_map, MPP_MAP_SIZE);
    read_map(bytes + f.map_off + 2 * MPP_MAP_SIZE, s->hash_map, MPP_MAP_SIZE);
    return 0;
}

int32_t
mpp_cfg_ep_info_decode_ex(const uint8_t* bytes, uint32_t len, struct mpp_cfg_sys* sys,
                          int32_t mail_flag)
{
    parsed f;
    if (sys == nullptr || !parse_full(bytes, len, f, mail_flag != 0)) {
        return MPP_ERR_BAD_CTL;
    }
    // The own site is this record's: a record handed in may not outlive the call's
    // caller, so the process-wide pointer must never point into it.
    mpp_cfg* self = sys->self;
    apply_head_sites(f, sys, true, &self);
    sys->self = self;
    // With mail data the message's mail records replace the ones in mal_cfg_sys at their own
    // numbers, under that record's lock, and each site then points to its entry there. Without it
    // the pointers come from a lookup by instance name.
    if (mail_flag != 0) {
        mal_cfg_sys_enter();
        for (uint16_t i = 0; i < f.n_site; i++) {
            const entry& e = f.sites[i];
            if (e.mal.seqno == MAL_SEQNO_NONE) {
                sys->site_arr[e.site.seqno].mal = nullptr;
                continue;
            }
            mal_cfg* m = &mal_cfg_sys.site_arr[e.mal.seqno];
            *m = e.mal;
            m->seqno = e.mal.seqno;
            sys->site_arr[e.site.seqno].mal = m;
        }
        mal_cfg_sys_exit();
    } else {
        for (uint16_t i = 0; i < f.n_site; i++) {
            mpp_cfg* site = &sys->site_arr[f.sites[i].site.seqno];
            site->mal = mal_cfg_get_by_inst_name(site->mpp_inst_name);
        }
    }
    read_map(bytes + f.map_off, sys->old_map, MPP_MAP_SIZE);
    read_map(bytes + f.map_off + 2 * MPP_MAP_SIZE, sys->hash_map, MPP_MAP_SIZE);
    return 0;
}

// Number of entries after which the map is taken to repeat. One site joining n - 1 others gets a
// place every n entries over a pattern of n - 1, so both meet again after (n - 1) x n: sites 0 and
// 1 joined by 2 give 0 1 2 1 0 2, then the same six again.
static uint32_t
mpp_simple_map_entries(uint32_t n_site)
{
    return n_site <= 1 ? n_site : (n_site - 1) * n_site;
}

// Exact length of the short form: mpp_cfg_sys_encode_simple fills a buffer of this size to the
// last byte.
uint32_t
mpp_cfg_sys_calc_simple_len(const struct mpp_cfg_sys* s)
{
    uint32_t n_err = s->n_err <= MPP_MAX_SITES ? s->n_err : MPP_MAX_SITES;
    uint32_t len = 8 + 2 * n_err;
    uint16_t counted = 0;
    for (uint32_t i = 0; i < MPP_MAX_SITES && counted < s->n_site; i++) {
        const mpp_cfg* site = &s->site_arr[i];
        if (site->seqno == MPP_SEQNO_NONE) {
            continue;
        }
        len += text_len(site->service_name) + text_len(site->mpp_inst_name) + 10;
        counted++;
    }
    return len + 2 * mpp_simple_map_entries(s->n_site);
}

int32_t
mpp_cfg_sys_encode_simple(const struct mpp_cfg_sys* s, uint8_t* buf, uint32_t* len)
{
    // Beyond 100 sites (n - 1) x n entries no longer fit the map.
    if (mpp_simple_map_entries(s->n_site) > MPP_MAP_SIZE) {
        return MPP_ERR_TOO_MANY;
    }
    uint32_t o = put_head(s, buf, 0);
    uint16_t written = 0;
    for (uint32_t i = 0; i < MPP_MAX_SITES && written < s->n_site; i++) {
        if (s->site_arr[i].seqno == MPP_SEQNO_NONE) {
            continue;
        }
        o = put_site(&s->site_arr[i], buf, o, false);
        written++;
    }
    uint32_t n = mpp_simple_map_entries(s->n_site);
    for (uint32_t k = 0; k < n; k++, o += 2) {
        cpu_write_2bytes(buf + o, s->hash_map[k]);
    }
    *len = o;
    return 0;
}

int32_t
mpp_cfg_sys_decode_simple(const uint8_t* bytes, uint32_t len, struct mpp_cfg_sys* sys)
{
    if (bytes == nullptr || sys == nullptr) {
        return MPP_ERR_BAD_CTL;
    }
    parsed f;
    rd r{bytes, len, 0, true};
    // No sites means no map entries, and the fill below would then divide by zero.
    if (!parse_head_sites(r, f, false) || f.n_site == 0) {
        return MPP_ERR_BAD_CTL;
    }
    uint32_t n = mpp_simple_map_entries(f.n_site);
    if (n > MPP_MAP_SIZE || !r.need(2 * n) || r.off + 2 * n != len) {
        return MPP_ERR_BAD_CTL;
    }
    mpp_cfg* self = sys->self;
    apply_head_sites(f, sys, true, &self);
    sys->self = self;
    for (uint16_t i = 0; i < f.n_site; i++) {
        mpp_cfg* site = &sys->site_arr[f.sites[i].site.seqno];
        site->mal = mal_cfg_get_by_inst_name(site->mpp_inst_name);
    }
    read_map(bytes + r.off, sys->hash_map, n);
    // Repeats the received start to the end of the map; with n = 6, entry 8 copies entry 2.
    // Afterwards old_map is made equal, as the short form carries one map only.
    for (uint32_t k = n; k < MPP_MAP_SIZE; k++) {
        sys->hash_map[k] = sys->hash_map[k % n];
    }
    memcpy(sys->old_map, sys->hash_map, sizeof sys->old_map);
    return 0;
}

// Names compare without regard to case; the error flags count only when err_flag is set.
int32_t
mpp_cfg_is_equal(const mpp_cfg* a, const mpp_cfg* b, int32_t err_flag)
{
    if (xq_stricmp(a->mpp_inst_name, b->mpp_inst_name) != 0 ||
        xq_stricmp(a->service_name, b->service_name) != 0) {
        return 0;
    }
    return err_flag == 0 || a->err_flag == b->err_flag;
}

// Order matters: error lists 1 2 and 2 1 differ, and so do records with the same sites in another
// pos_arr order. state and twopc_flag are not compared.
int32_t
mpp_cfg_sys_is_same(const struct mpp_cfg_sys* a, const struct mpp_cfg_sys* b, int32_t err_flag)
{
    if (a->n_site != b->n_site || a->failover_flag != b->failover_flag) {
        return 0;
    }
    if (err_flag != 0) {
        if (a->n_err != b->n_err) {
            return 0;
        }
        for (uint32_t i = 0; i < a->n_err && i < MPP_MAX_SITES; i++) {
            if (a->err_arr[i] != b->err_arr[i]) {
                return 0;
            }
        }
    }
    for (uint32_t i = 0; i < a->n_site && i < MPP_MAX_SITES; i++) {
        uint16_t pa = a->pos_arr[i];
        uint16_t pb = b->pos_arr[i];
        if (pa != pb) {
            return 0;
        }
        if (pa >= MPP_MAX_SITES) {
            continue;
        }
        if (!mpp_cfg_is_equal(&a->site_arr[pa], &b->site_arr[pb], err_flag)) {
            return 0;
        }
    }
    return memcmp(a->hash_map, b->hash_map, sizeof a->hash_map) == 0 &&
           memcmp(a->old_map, b->old_map, sizeof a->old_map) == 0;
}

}  // extern "C"
