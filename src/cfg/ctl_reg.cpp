/* The control-file registry in memory: records with their lists, the record
 * operations a caller runs between a get and a flush, and the self-contained
 * operations that run the whole get, change, flush, destroy cycle. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ctl_priv.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Passed together with __LINE__ to the flush and directory-delete calls below, so those calls
// receive the place in this source they were made from.
constexpr const char* kSrc = "cfg/ctl";

xqtime
now0(xqenv* env)
{
    return xqtime_now(env, 0);
}

// A null text counts as fitting, since copy_text stores it as an empty string. The scan stops one
// character past the limit, so an overlong text is detected without reading it to its end: with
// max 4, "abcd" gives 4 and fits, while "abcdefgh" gives 5 and does not.
bool
fits(const char* text, uint32_t max)
{
    return text == nullptr || strnlen(text, max + 1) <= max;
}

// dst needs room for max + 1 bytes, because the terminator is written at dst[n] and n can equal
// max. A longer source is cut silently, so callers test it with fits first and return
// CTL_ERR_TOO_LONG instead of storing a shortened name or path.
void
copy_text(char* dst, const char* src, uint32_t max)
{
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    size_t n = strnlen(src, max);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

/* Checks shared by every operation that stores names, keys and paths: nothing is
 * changed when one of them has no room. */
bool
ts_texts_fit(const char* name, const char* name2, const char* cipher_name, uint32_t key_len)
{
    // The key bound matters as much as the names: ts_set_cipher copies key_len bytes into the
    // record without a check of its own.
    return fits(name, CTL_NAME_MAX) && fits(name2, CTL_NAME_MAX) &&
           fits(cipher_name, CTL_NAME_MAX) && key_len <= CTL_KEY_MAX;
}

// Replaces the cipher name, key and length as one unit. A zero length or a null key leaves all
// three cleared, even when a cipher name was given, so a record never holds a cipher name without
// a key. key_len must already have passed ts_texts_fit.
void
ts_set_cipher(ctl_ts* ts, const char* cipher_name, const uint8_t* key, uint32_t key_len)
{
    // Both buffers are wiped in full before the copy, so a shorter new key leaves no tail of the
    // old one behind it.
    memset(ts->cipher_name, 0, sizeof ts->cipher_name);
    memset(ts->key, 0, sizeof ts->key);
    ts->key_len = 0;
    if (key_len != 0 && key != nullptr) {
        copy_text(ts->cipher_name, cipher_name, CTL_NAME_MAX);
        memcpy(ts->key, key, key_len);
        ts->key_len = key_len;
    }
}

/* The (id, seqno) a single number names: ids from 65518 on are tablespace 2 of
 * node 65534 - id. */
void
map_ts_id(uint32_t id, uint16_t* ts_id, uint16_t* seqno)
{
    // CTL_TSID_SYS and the ids below the node range stand for themselves with seqno 0. Above that
    // the number carries the node: 65520 becomes tablespace 2 with seqno 65534 - 65520 = 14.
    if (id == CTL_TSID_SYS || id < CTL_TSID_NODE_BASE) {
        *ts_id = (uint16_t)id;
        *seqno = 0;
    } else {
        *ts_id = CTL_TSID_SYS;
        *seqno = (uint16_t)(65534u - id);
    }
}

// The seqno only matters when the tablespace id is CTL_TSID_SYS; the lookups ignore it for other
// ids. Callers can therefore pass this value for whatever id they hold.
uint16_t
klt_seqno(xqenv* env)
{
    return (uint16_t)ini_get_value2(env, INI_PARA_KLT_SEQNO);
}

// Shared body of the plain and the ex form. It inserts the new record so that the list stays in
// ascending id order, which the early break here and the search in tsid_search both depend on.
// Text lengths, duplicates and memory are all checked before the list is touched, so a failed call
// leaves info as it was.
int32_t
add_ts(ctl_info* info, bool ex, uint16_t id, uint16_t seqno, uint16_t ts_param3, uint16_t state,
       const char* name, const char* name2, const char* cipher_name, const uint8_t* key,
       uint32_t key_len, const xqtime* ctime, const xqtime* mtime, uint16_t ts_param1,
       uint32_t ts_param2, uint16_t ts_param4)
{
    const char* fn = ex ? "ctl_add_table_space_ex_low" : "ctl_add_table_space_low";
    if (!ts_texts_fit(name, name2, cipher_name, key_len)) {
        return CTL_ERR_TOO_LONG;
    }
    ctl_ts* at = info->ts_first;
    for (; at != nullptr; at = at->next) {
        // Several records may share CTL_TSID_SYS as long as their seqno differs; for other ids the
        // id alone decides. With (CTL_TSID_SYS, 0) present, adding (CTL_TSID_SYS, 1) passes this
        // test, and the walk goes on to the first larger id, which puts the new record behind its
        // siblings.
        if (at->id == id && (id != CTL_TSID_SYS || at->seqno == seqno)) {
            elog_report_ex(ELOG_WARNING, "%s ts_name %s [id=%d] is already exist", fn,
                           name != nullptr ? name : "", (int32_t)id);
            return CTL_ERR_TS_EXIST;
        }
        // In an ascending list no duplicate can follow a larger id, so the walk stops here and at
        // marks the record to insert in front of. If the walk runs to the end, at is null and the
        // new record becomes the last one.
        if (at->id > id) {
            break;
        }
    }
    ctl_ts* ts = (ctl_ts*)ctl_mem_alloc(sizeof(ctl_ts));
    if (ts == nullptr) {
        return CTL_ERR_NO_MEM;
    }
    memset(ts, 0, sizeof *ts);
    ts->id = id;
    ts->seqno = seqno;
    ts->ts_param3 = ts_param3;
    ts->state = state;
    copy_text(ts->name, name, CTL_NAME_MAX);
    copy_text(ts->name2, name2, CTL_NAME_MAX);
    ts_set_cipher(ts, cipher_name, key, key_len);
    ts->ctime = *ctime;
    ts->mtime = *mtime;
    ts->ts_param4 = ts_param4;
    // In the plain form these three fields keep the zeros from the memset, and the zeros its
    // wrapper passes for ts_param1 and ts_param2 are not used.
    if (ex) {
        ts->ts_param1 = ts_param1;
        ts->ts_param2 = ts_param2;
        ts->huge_flag = 0;
    }
    if (at == nullptr) {
        ctl_info_append_ts(info, ts);
    } else {
        // Insert in front of at. ts_last needs no change, because at stays behind the new record.
        // With ids 4 and 9 in the list, adding 7 stops at 9 and links 4, 7, 9.
        ts->next = at;
        ts->prev = at->prev;
        if (at->prev != nullptr) {
            at->prev->next = ts;
        } else {
            info->ts_first = ts;
        }
        at->prev = ts;
        info->n_ts++;
    }
    if (ex) {
        elog_st_report(637, 3, fn, ts->name, (int32_t)id);
    } else {
        elog_report_ex(ELOG_INFO, "ctl_add_table_space_low to lst success, ts_name %s[id=%d]",
                       ts->name, (int32_t)id);
    }
    return 0;
}

// Takes the record out of the list and the count but frees nothing. The caller owns it afterwards
// and still has to pass it to ctl_ts_destory. The record must be in this info's list, since a null
// prev or next is taken to mean that it is the head or the tail.
void
ts_unlink(ctl_info* info, ctl_ts* ts)
{
    if (ts->prev != nullptr) {
        ts->prev->next = ts->next;
    } else {
        info->ts_first = ts->next;
    }
    if (ts->next != nullptr) {
        ts->next->prev = ts->prev;
    } else {
        info->ts_last = ts->prev;
    }
    ts->prev = ts->next = nullptr;
    info->n_ts--;
}

// Empties the list but keeps the tablespace record, so new paths can be appended straight
// afterwards. huge_flag is left to the caller. The directories on disk go only when del is 1.
void
ts_free_huge_paths(ctl_ts* ts, int32_t del)
{
    ctl_huge_path* hp = ts->hp_first;
    while (hp != nullptr) {
        // The successor is read first because the node is freed by the next call.
        ctl_huge_path* next = hp->next;
        ctl_huge_path_destory(hp, del);
        hp = next;
    }
    ts->hp_first = ts->hp_last = nullptr;
    ts->n_huge_path = 0;
}

/* The free-id search from the cursor; 0 when the walk stops at a free id above the
 * limit or runs off the end (the caller then starts again from 5). */
bool
tsid_search(ctl_info* info, uint16_t from, uint32_t max, uint32_t* found)
{
    // Works in one pass because the list ascends by id: entries below cand are skipped, an entry
    // equal to cand pushes it up by one, and the first entry above cand proves a gap. With ids 4,
    // 5, 6, 9 and from 5, cand goes 5, 6, 7 and stops at 9, so 7 is free.
    uint32_t cand = from;
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        if (ts->id == cand) {
            cand++;
        } else if (ts->id > cand) {
            break;
        }
    }
    *found = cand;
    // found is set even when the result is false, so a caller must look at the return value before
    // using it.
    return cand <= max;
}

}  // namespace

extern "C" {

// A size of zero gives null, which callers here treat like a failed allocation.
void*
ctl_mem_alloc(size_t size)
{
    return size == 0 ? nullptr : os_malloc(size);
}

void
ctl_mem_free(void* ptr)
{
    os_free(ptr);
}

/* ---------------------------------------------------------------- lists */

void
ctl_info_append_ts(ctl_info* info, ctl_ts* ts)
{
    // Links at the tail without comparing ids. A caller that uses it directly has to supply
    // records in ascending id order, or the ordered walks in add_ts and tsid_search stop too
    // early.
    ts->next = nullptr;
    ts->prev = info->ts_last;
    if (info->ts_last != nullptr) {
        info->ts_last->next = ts;
    } else {
        info->ts_first = ts;
    }
    info->ts_last = ts;
    info->n_ts++;
}

// Takes over the file record: from here on it is freed through ctl_ts_destory or ctl_del_file_low.
// Files stay in the order they were added, not in id order.
void
ctl_ts_append_fil(ctl_ts* ts, ctl_fil* fil)
{
    fil->next = nullptr;
    fil->prev = ts->fil_last;
    if (ts->fil_last != nullptr) {
        ts->fil_last->next = fil;
    } else {
        ts->fil_first = fil;
    }
    ts->fil_last = fil;
    ts->n_fil++;
}

void
ctl_ts_append_hp(ctl_ts* ts, ctl_huge_path* hp)
{
    hp->next = nullptr;
    hp->prev = ts->hp_last;
    if (ts->hp_last != nullptr) {
        ts->hp_last->next = hp;
    } else {
        ts->hp_first = hp;
    }
    ts->hp_last = hp;
    ts->n_huge_path++;
}

// As with tablespaces, the tail is the right place only when no record in the list has a larger
// id; ctl_add_huge_table_space_low checks that before it calls this.
void
ctl_info_append_hts(ctl_info* info, ctl_hts* hts)
{
    hts->next = nullptr;
    hts->prev = info->hts_last;
    if (info->hts_last != nullptr) {
        info->hts_last->next = hts;
    } else {
        info->hts_first = hts;
    }
    info->hts_last = hts;
    info->n_hts++;
}

// Returns a zeroed record with cap empty path slots, or null with nothing left allocated. cap has
// to be at least 1, since a zero-sized block comes back as null and counts as a failure, and it
// has to fit the 16-bit path_cap.
ctl_hts*
ctl_hts_alloc(uint32_t cap)
{
    ctl_hts* h = (ctl_hts*)ctl_mem_alloc(sizeof(ctl_hts));
    if (h == nullptr) {
        return nullptr;
    }
    memset(h, 0, sizeof *h);
    // One block holds the pointer table followed by the path slots, so a single free releases
    // everything. With cap 3 the block starts with three pointers, and tbl[2] points 2 *
    // (CTL_PATH_MAX + 1) bytes past the end of that table.
    size_t block = cap * (sizeof(char*) + CTL_PATH_MAX + 1);
    char** tbl = (char**)ctl_mem_alloc(block);
    if (tbl == nullptr) {
        ctl_mem_free(h);
        return nullptr;
    }
    memset(tbl, 0, block);
    char* slots = (char*)(tbl + cap);
    for (uint32_t i = 0; i < cap; i++) {
        tbl[i] = slots + (size_t)i * (CTL_PATH_MAX + 1);
    }
    h->paths = tbl;
    h->path_cap = (uint16_t)cap;
    return h;
}

// Freeing paths also frees the texts, because the slots live in the same block as the table. The
// record must already be out of its list, or the whole list must be going away.
void
ctl_hts_free(ctl_hts* hts)
{
    if (hts == nullptr) {
        return;
    }
    ctl_mem_free(hts->paths);
    ctl_mem_free(hts);
}

/* ---------------------------------------------------------------- records */

ctl_info*
ctl_info_create(void)
{
    ctl_info* info = (ctl_info*)ctl_mem_alloc(sizeof(ctl_info));
    if (info == nullptr) {
        return nullptr;
    }
    memset(info, 0, sizeof *info);
    // The one field that does not start at zero; ctl_get_n_copy falls back to the same value when
    // the control file can't be read.
    info->n_copy = 1;
    return info;
}

// Frees a record that is already out of its list. Only del equal to 1 removes the files on disk;
// other values, nonzero ones included, touch memory alone.
void
ctl_fil_destory(ctl_fil* fil, int32_t del)
{
    if (fil == nullptr) {
        return;
    }
    if (del == 1) {
        os_file_delete(fil->path);
        // An empty mirror means that the file has none, so there is no second file to delete.
        if (fil->mirror[0] != '\0') {
            os_file_delete(fil->mirror);
        }
    }
    ctl_mem_free(fil);
}

void
ctl_huge_path_destory(ctl_huge_path* hp, int32_t del)
{
    if (hp == nullptr) {
        return;
    }
    if (del == 1) {
        os_dir_delete_ex(hp->path, kSrc, __LINE__);
    }
    ctl_mem_free(hp);
}

// Frees the tablespace with its files and huge paths. It changes neither the list nor n_ts, so a
// record that is still linked must go through ts_unlink first. Data files and directories have
// separate switches, and each acts only on the value 1.
void
ctl_ts_destory(ctl_ts* ts, int32_t del_files, int32_t del_dirs)
{
    if (ts == nullptr) {
        return;
    }
    ctl_fil* f = ts->fil_first;
    while (f != nullptr) {
        ctl_fil* next = f->next;
        ctl_fil_destory(f, del_files);
        f = next;
    }
    ts_free_huge_paths(ts, del_dirs);
    /* The key stays in memory no longer than its record. */
    memset(ts->key, 0, sizeof ts->key);
    ctl_mem_free(ts);
}

// Tears down the memory image only. The zeros passed to ctl_ts_destory keep the data files and
// directories on disk, which matters because the self-contained operations drop an info after each
// call. The records are not unlinked one by one, since the list heads go away with info.
void
ctl_info_destory_low(ctl_info* info)
{
    if (info == nullptr) {
        return;
    }
    ctl_ts* ts = info->ts_first;
    while (ts != nullptr) {
        ctl_ts* next = ts->next;
        ctl_ts_destory(ts, 0, 0);
        ts = next;
    }
    ctl_hts* h = info->hts_first;
    while (h != nullptr) {
        ctl_hts* next = h->next;
        ctl_hts_free(h);
        h = next;
    }
    ctl_mem_free(info);
}

// seqno is compared only for CTL_TSID_SYS; for other ids it is ignored, whatever the caller
// passes. Returns null when there is no match.
ctl_ts*
ctl_find_ts_by_id_low(ctl_info* info, uint16_t id, uint16_t seqno)
{
    for (ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        if (ts->id == id && (id != CTL_TSID_SYS || ts->seqno == seqno)) {
            return ts;
        }
    }
    return nullptr;
}

// Accepts the single-number form, so node ids work here, while ctl_find_ts_by_id_low needs the id
// and seqno already split.
ctl_ts*
ctl_find_ts_by_id(ctl_info* info, uint32_t id)
{
    uint16_t ts_id, seqno;
    map_ts_id(id, &ts_id, &seqno);
    return ctl_find_ts_by_id_low(info, ts_id, seqno);
}

ctl_fil*
ctl_ts_find_file_by_id_low(ctl_ts* ts, uint32_t file_id)
{
    for (ctl_fil* f = ts->fil_first; f != nullptr; f = f->next) {
        if (f->id == file_id) {
            return f;
        }
    }
    return nullptr;
}

ctl_fil*
ctl_find_file_by_id_low(ctl_info* info, uint16_t ts_id, uint16_t seqno, uint32_t file_id)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, ts_id, seqno);
    return ts != nullptr ? ctl_ts_find_file_by_id_low(ts, file_id) : nullptr;
}

// Passes seqno 0, so for CTL_TSID_SYS this reaches only the record whose seqno is 0. Use the low
// form for the others.
ctl_fil*
ctl_find_file_by_id(ctl_info* info, uint16_t ts_id, uint32_t file_id)
{
    return ctl_find_file_by_id_low(info, ts_id, 0, file_id);
}

// Paths are compared without regard to case, and only the main path is looked at, not the mirror.
// A null path finds nothing.
ctl_fil*
ctl_find_file_by_name(ctl_info* info, uint16_t ts_id, uint16_t seqno, const char* path)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, ts_id, seqno);
    if (ts == nullptr || path == nullptr) {
        return nullptr;
    }
    for (ctl_fil* f = ts->fil_first; f != nullptr; f = f->next) {
        if (xq_stricmp(f->path, path) == 0) {
            return f;
        }
    }
    return nullptr;
}

int32_t
ctl_add_table_space_low(ctl_info* info, uint16_t id, uint16_t seqno, uint16_t ts_param3,
                        uint16_t state, const char* name, const char* name2,
                        const char* cipher_name, const uint8_t* key, uint32_t key_len,
                        const xqtime* ctime, const xqtime* mtime, uint16_t ts_param4)
{
    return add_ts(info, false, id, seqno, ts_param3, state, name, name2, cipher_name, key, key_len,
                  ctime, mtime, 0, 0, ts_param4);
}

int32_t
ctl_add_table_space_ex_low(ctl_info* info, uint16_t id, uint16_t seqno, uint16_t ts_param3,
                           uint16_t state, const char* name, const char* name2,
                           const char* cipher_name, const uint8_t* key, uint32_t key_len,
                           const xqtime* ctime, const xqtime* mtime, uint16_t ts_param1,
                           uint32_t ts_param2, uint16_t ts_param4)
{
    return add_ts(info, true, id, seqno, ts_param3, state, name, name2, cipher_name, key, key_len,
                  ctime, mtime, ts_param1, ts_param2, ts_param4);
}

// Stamps creation and change time with the same instant and uses seqno 0 and ts_param3 0. Like the
// other operations that take an info, it changes memory only; the caller flushes.
int32_t
ctl_add_table_space(xqenv* env, ctl_info* info, uint16_t id, uint16_t state, const char* name,
                    const char* name2, const char* cipher_name, const uint8_t* key,
                    uint32_t key_len, uint16_t ts_param4)
{
    xqtime now = now0(env);
    return ctl_add_table_space_low(info, id, 0, 0, state, name, name2, cipher_name, key, key_len,
                                   &now, &now, ts_param4);
}

int32_t
ctl_add_table_space_ex(xqenv* env, ctl_info* info, uint16_t id, uint16_t state, const char* name,
                       const char* name2, const char* cipher_name, const uint8_t* key,
                       uint32_t key_len, uint16_t ts_param1, uint32_t ts_param2, uint16_t ts_param4)
{
    xqtime now = now0(env);
    return ctl_add_table_space_ex_low(info, id, 0, 0, state, name, name2, cipher_name, key, key_len,
                                      &now, &now, ts_param1, ts_param2, ts_param4);
}

// Overwrites the record in place. Its id, seqno, creation time, files and huge paths stay, so its
// position in the ordered list remains valid. A call without a key clears the stored cipher name
// and key rather than keeping them. Nothing is changed when a text is too long.
int32_t
ctl_reset_ts(ctl_ts* ts, uint16_t ts_param3, uint16_t state, const char* name, const char* name2,
             const char* cipher_name, const uint8_t* key, uint32_t key_len, const xqtime* mtime,
             uint16_t ts_param4)
{
    if (!ts_texts_fit(name, name2, cipher_name, key_len)) {
        return CTL_ERR_TOO_LONG;
    }
    ts->ts_param3 = ts_param3;
    ts->state = state;
    copy_text(ts->name, name, CTL_NAME_MAX);
    copy_text(ts->name2, name2, CTL_NAME_MAX);
    ts_set_cipher(ts, cipher_name, key, key_len);
    ts->mtime = *mtime;
    ts->ts_param4 = ts_param4;
    return 0;
}

int32_t
ctl_reset_ts_ex(ctl_ts* ts, uint16_t ts_param3, uint16_t state, const char* name, const char* name2,
                const char* cipher_name, const uint8_t* key, uint32_t key_len, uint16_t ts_param1,
                uint32_t ts_param2, const xqtime* mtime, uint16_t ts_param4)
{
    int32_t rc = ctl_reset_ts(ts, ts_param3, state, name, name2, cipher_name, key, key_len, mtime,
                              ts_param4);
    // The base reset has changed nothing when it fails, so returning here leaves the whole record
    // as it was.
    if (rc != 0) {
        return rc;
    }
    ts->ts_param1 = ts_param1;
    ts->ts_param2 = ts_param2;
    ts->huge_flag = 0;
    return 0;
}

// Deleting a tablespace that is not there counts as success, so a repeated call is harmless.
int32_t
ctl_del_table_space_low(ctl_info* info, uint16_t id, uint16_t seqno, int32_t del_files,
                        int32_t del_dirs)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, id, seqno);
    if (ts == nullptr) {
        return 0;
    }
    ts_unlink(info, ts);
    // The log call reads the name and id from the record, so it has to come before the destroy.
    elog_report_ex(ELOG_INFO, "ctl_del_table_space_low %s, %d", ts->name, (int32_t)ts->id);
    ctl_ts_destory(ts, del_files, del_dirs);
    return 0;
}

// Removes the records only; both disk switches are 0, so files and directories stay.
int32_t
ctl_del_table_space(ctl_info* info, uint32_t id)
{
    uint16_t ts_id, seqno;
    map_ts_id(id, &ts_id, &seqno);
    return ctl_del_table_space_low(info, ts_id, seqno, 0, 0);
}

int32_t
ctl_add_file_low(ctl_info* info, uint16_t ts_id, uint16_t seqno, uint32_t file_id, const char* path,
                 const char* mirror, uint32_t fil_param1, uint32_t fil_param2, uint32_t fil_param3,
                 const xqtime* ctime, const xqtime* mtime, uint32_t fil_param4)
{
    return temp_ctl_add_file_low(info, ts_id, seqno, file_id, path, mirror, fil_param1, fil_param2,
                                 fil_param3, ctime, mtime, fil_param4, 0);
}

// Adds a file at the end of its tablespace's list, with fil_param5 on top of what ctl_add_file_low
// takes. The tablespace has to exist already. All checks and the allocation come before the first
// change, so a failure leaves the tablespace untouched.
int32_t
temp_ctl_add_file_low(ctl_info* info, uint16_t ts_id, uint16_t seqno, uint32_t file_id,
                      const char* path, const char* mirror, uint32_t fil_param1,
                      uint32_t fil_param2, uint32_t fil_param3, const xqtime* ctime,
                      const xqtime* mtime, uint32_t fil_param4, uint32_t fil_param5)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, ts_id, seqno);
    if (ts == nullptr) {
        return CTL_ERR_NO_TS;
    }
    if (!fits(path, CTL_PATH_MAX) || !fits(mirror, CTL_PATH_MAX)) {
        return CTL_ERR_TOO_LONG;
    }
    ctl_fil* f = (ctl_fil*)ctl_mem_alloc(sizeof(ctl_fil));
    if (f == nullptr) {
        return CTL_ERR_NO_MEM;
    }
    memset(f, 0, sizeof *f);
    f->id = file_id;
    copy_text(f->path, path, CTL_PATH_MAX);
    copy_text(f->mirror, mirror, CTL_PATH_MAX);
    f->fil_param1 = fil_param1;
    f->fil_param2 = fil_param2;
    f->fil_param3 = fil_param3;
    f->fil_param4 = fil_param4;
    f->fil_param5 = fil_param5;
    f->ctime = *ctime;
    f->mtime = *mtime;
    // A tablespace takes over the change time of a file that is added to it; the reset, delete and
    // rename operations keep the same rule.
    ts->mtime = f->mtime;
    ctl_ts_append_fil(ts, f);
    return 0;
}

// Takes the seqno from the configuration, unlike ctl_find_file_by_id and ctl_del_file, which use
// 0. The difference shows only when ts_id is CTL_TSID_SYS.
int32_t
ctl_add_file(xqenv* env, ctl_info* info, uint16_t ts_id, uint32_t file_id, const char* path,
             const char* mirror, uint32_t fil_param1, uint32_t fil_param2, uint32_t fil_param3,
             uint32_t fil_param4)
{
    xqtime now = now0(env);
    return ctl_add_file_low(info, ts_id, klt_seqno(env), file_id, path, mirror, fil_param1,
                            fil_param2, fil_param3, &now, &now, fil_param4);
}

// fil must belong to the tablespace named by ts_id: the two are not compared, and it is that
// tablespace whose change time is moved. fil_param4, fil_param5 and the creation time are left
// alone.
int32_t
ctl_reset_file(ctl_info* info, uint16_t ts_id, ctl_fil* fil, const char* path, const char* mirror,
               uint32_t fil_param1, uint32_t fil_param2, uint32_t fil_param3, const xqtime* mtime)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, ts_id, 0);
    if (ts == nullptr || fil == nullptr) {
        return CTL_ERR_NO_TS;
    }
    if (!fits(path, CTL_PATH_MAX) || !fits(mirror, CTL_PATH_MAX)) {
        return CTL_ERR_TOO_LONG;
    }
    fil->fil_param1 = fil_param1;
    fil->fil_param2 = fil_param2;
    fil->fil_param3 = fil_param3;
    copy_text(fil->path, path, CTL_PATH_MAX);
    // A null or empty mirror keeps the stored one, so this call can't remove a mirror;
    // ctl_info_disable_mirror_file does that.
    if (mirror != nullptr && mirror[0] != '\0') {
        copy_text(fil->mirror, mirror, CTL_PATH_MAX);
    }
    fil->mtime = *mtime;
    ts->mtime = *mtime;
    return 0;
}

// A missing tablespace or file still returns 0. When only the file is missing, a given mtime is
// stored on the tablespace all the same. A null mtime leaves the time as it is.
int32_t
ctl_del_file_low(ctl_info* info, uint16_t ts_id, uint16_t seqno, uint32_t file_id, int32_t del_file,
                 const xqtime* mtime)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, ts_id, seqno);
    if (ts == nullptr) {
        return 0;
    }
    ctl_fil* f = ctl_ts_find_file_by_id_low(ts, file_id);
    if (f != nullptr) {
        // The neighbours, the list ends and the count are set right before the destroy, as the
        // record's links can't be read once it is freed.
        if (f->prev != nullptr) {
            f->prev->next = f->next;
        } else {
            ts->fil_first = f->next;
        }
        if (f->next != nullptr) {
            f->next->prev = f->prev;
        } else {
            ts->fil_last = f->prev;
        }
        ts->n_fil--;
        ctl_fil_destory(f, del_file);
    }
    if (mtime != nullptr) {
        ts->mtime = *mtime;
    }
    return 0;
}

int32_t
ctl_del_file(ctl_info* info, uint16_t ts_id, uint32_t file_id, const xqtime* mtime)
{
    return ctl_del_file_low(info, ts_id, 0, file_id, 0, mtime);
}

// A missing tablespace is reported as CTL_ERR_DAMAGED here, not as CTL_ERR_NO_TS as in the file
// operations.
int32_t
ctl_rename_ts_name_low(ctl_info* info, uint16_t id, uint16_t seqno, const char* name,
                       const xqtime* mtime)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, id, seqno);
    if (ts == nullptr) {
        return CTL_ERR_DAMAGED;
    }
    if (!fits(name, CTL_NAME_MAX)) {
        return CTL_ERR_TOO_LONG;
    }
    copy_text(ts->name, name, CTL_NAME_MAX);
    ts->mtime = *mtime;
    return 0;
}

int32_t
ctl_rename_ts_name(ctl_info* info, uint16_t id, const char* name, const xqtime* mtime)
{
    return ctl_rename_ts_name_low(info, id, 0, name, mtime);
}

/* ---------------------------------------------------------------- huge-data paths */

int32_t
ctl_check_huge_size_flag(xqenv* env, ctl_info* info, uint16_t id, uint16_t seqno, int32_t* flag)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, id, seqno);
    if (ts == nullptr) {
        return CTL_ERR_NO_TS;
    }
    // A tablespace with huge paths has a fixed flag that further paths must match; one without
    // paths accepts the flag the caller brings. A flag of -1 means that the caller leaves the
    // choice open. Returns 1 when the flag is usable, 0 on a mismatch.
    bool has = ts->n_huge_path != 0;
    // For example, with paths present and a stored flag of 0, a request for 1 is refused, while 0
    // or -1 goes on.
    if (has && *flag != -1 && (uint32_t)*flag != ts->huge_flag) {
        return 0;
    }
    // An open choice is filled in for the caller: from the configuration as 0 or 1 while there are
    // no paths yet, otherwise from the flag already stored.
    if (!has && *flag == -1) {
        *flag = ini_get_value2(env, INI_PARA_DFS_INI) != 0 ? 1 : 0;
    } else if (has && *flag == -1) {
        *flag = (int32_t)ts->huge_flag;
    }
    return 1;
}

// The flag belongs to the tablespace, not to the single path, so it applies to the paths already
// there as well. ctl_check_huge_size_flag is the test for whether a flag agrees with them; it is
// not repeated here.
int32_t
ctl_ts_add_huge_path_low(ctl_info* info, uint16_t id, uint16_t seqno, const char* path,
                         uint32_t flag, const xqtime* ctime, const xqtime* mtime)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, id, seqno);
    if (ts == nullptr) {
        return CTL_ERR_NO_TS;
    }
    if (!fits(path, CTL_PATH_MAX)) {
        return CTL_ERR_TOO_LONG;
    }
    ts->huge_flag = flag;
    ts->mtime = *mtime;
    ctl_huge_path* hp = (ctl_huge_path*)ctl_mem_alloc(sizeof(ctl_huge_path));
    if (hp == nullptr) {
        return CTL_ERR_NO_MEM;
    }
    memset(hp, 0, sizeof *hp);
    copy_text(hp->path, path, CTL_PATH_MAX);
    hp->ctime = *ctime;
    hp->mtime = *mtime;
    ctl_ts_append_hp(ts, hp);
    return 0;
}

int32_t
ctl_ts_add_huge_path(xqenv* env, ctl_info* info, uint16_t id, const char* path, uint32_t flag)
{
    xqtime now = now0(env);
    return ctl_ts_add_huge_path_low(info, id, klt_seqno(env), path, flag, &now, &now);
}

// Replaces the whole set of paths. The old records are dropped without deleting their directories,
// and the new ones carry the given time for both creation and change. A count of 0 leaves the
// tablespace without huge paths.
int32_t
ctl_ts_reset_huge_path(ctl_ts* ts, const char* const* paths, uint16_t count, uint32_t flag,
                       const xqtime* time)
{
    // Each length is checked before the old list is freed, so one overlong path leaves the
    // existing set in place.
    for (uint16_t i = 0; i < count; i++) {
        if (!fits(paths[i], CTL_PATH_MAX)) {
            return CTL_ERR_TOO_LONG;
        }
    }
    ts->huge_flag = flag;
    ts->mtime = *time;
    ts_free_huge_paths(ts, 0);
    for (uint16_t i = 0; i < count; i++) {
        ctl_huge_path* hp = (ctl_huge_path*)ctl_mem_alloc(sizeof(ctl_huge_path));
        if (hp == nullptr) {
            return CTL_ERR_NO_MEM;
        }
        memset(hp, 0, sizeof *hp);
        copy_text(hp->path, paths[i], CTL_PATH_MAX);
        hp->ctime = *time;
        hp->mtime = *time;
        ctl_ts_append_hp(ts, hp);
    }
    return 0;
}

// Returns 1 whether or not there was anything to drop. Only the records go; the directories stay
// on disk. The flag is reset with them, so the next path can bring its own.
int32_t
ctl_drop_ts_huge_path(xqenv* env, ctl_info* info, uint16_t id)
{
    ctl_ts* ts = ctl_find_ts_by_id_low(info, id, klt_seqno(env));
    if (ts != nullptr && ts->n_huge_path != 0) {
        ts->huge_flag = 0;
        ts_free_huge_paths(ts, 0);
    }
    return 1;
}

// Counts tablespaces that have at least one huge path, not the paths: one with three paths and one
// with none give 1.
uint32_t
ctl_calc_ts_with_huge_path(const ctl_info* info)
{
    if (info == nullptr) {
        return 0;
    }
    uint32_t n = 0;
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        n += ts->n_huge_path != 0 ? 1u : 0u;
    }
    return n;
}

/* ---------------------------------------------------------------- huge tablespaces */

ctl_hts*
ctl_find_hts_by_id(ctl_info* info, uint16_t id)
{
    for (ctl_hts* h = info->hts_first; h != nullptr; h = h->next) {
        if (h->id == id) {
            return h;
        }
    }
    return nullptr;
}

// Keeps the list in ascending id order. With a path the record gets exactly one slot, already
// filled; without one it gets CTL_HTS_FREE_SLOTS empty slots for ctl_add_hts_path to fill.
int32_t
ctl_add_huge_table_space_low(ctl_info* info, uint16_t id, const char* name, const char* path,
                             uint32_t hts_flag, const xqtime* ctime, const xqtime* mtime,
                             uint16_t hts_param1, uint32_t hts_param2)
{
    if (!fits(name, CTL_NAME_MAX) || !fits(path, CTL_PATH_MAX)) {
        return CTL_ERR_TOO_LONG;
    }
    ctl_hts* h = ctl_hts_alloc(path != nullptr ? 1u : CTL_HTS_FREE_SLOTS);
    if (h == nullptr) {
        return CTL_ERR_NO_MEM;
    }
    h->id = id;
    copy_text(h->name, name, CTL_NAME_MAX);
    if (path != nullptr) {
        copy_text(h->paths[0], path, CTL_PATH_MAX);
        h->n_path = 1;
    }
    h->ctime = *ctime;
    h->mtime = *mtime;
    h->hts_flag = hts_flag;
    h->hts_param1 = hts_param1;
    h->hts_param2 = hts_param2;
    ctl_hts* at = info->hts_first;
    // Equal ids are passed over, so a record with an id already in the list goes behind the
    // existing one, and ctl_find_hts_by_id keeps returning the earlier one.
    while (at != nullptr && at->id <= id) {
        at = at->next;
    }
    if (at == nullptr) {
        ctl_info_append_hts(info, h);
    } else {
        h->next = at;
        h->prev = at->prev;
        if (at->prev != nullptr) {
            at->prev->next = h;
        } else {
            info->hts_first = h;
        }
        at->prev = h;
        info->n_hts++;
    }
    // Keeps next_hts_id above the ids added: with 5 stored, adding id 7 moves it to 8, while
    // adding id 3 leaves it at 5.
    if (id >= info->next_hts_id) {
        info->next_hts_id = (uint16_t)(id + 1u);
    }
    return 0;
}

// Adds one path to a huge tablespace. A path that is already there, compared with case, returns 0
// and changes neither the table nor the time. A null path gives the same error as one that is too
// long.
int32_t
ctl_add_hts_path(ctl_info* info, uint16_t id, const char* path, int32_t grow, const xqtime* mtime)
{
    ctl_hts* h = ctl_find_hts_by_id(info, id);
    if (h == nullptr) {
        return CTL_ERR_NO_TS;
    }
    if (path == nullptr || !fits(path, CTL_PATH_MAX)) {
        return CTL_ERR_TOO_LONG;
    }
    for (uint32_t i = 0; i < h->n_path; i++) {
        if (strcmp(h->paths[i], path) == 0) {
            return 0;
        }
    }
    /* A full table grows as with grow, so no path is written past its slots. */
    if (grow != 0 || h->n_path >= h->path_cap) {
        // path_cap and n_path are 16-bit, so 65535 paths is the most the table can count.
        if (h->n_path >= 0xFFFFu) {
            return CTL_ERR_TOO_LONG;
        }
        // The new table has exactly one slot more than the paths in use, not more than the old
        // capacity: with 3 paths in 8 slots, a call with grow leaves a capacity of 4, and the path
        // added below fills it.
        uint32_t cap = (uint32_t)h->n_path + 1u;
        ctl_hts* fresh = ctl_hts_alloc(cap);
        if (fresh == nullptr) {
            return CTL_ERR_NO_MEM;
        }
        for (uint32_t i = 0; i < h->n_path; i++) {
            // Texts are copied slot by slot. Copying the pointers would leave them aimed at the
            // old block, which is freed next.
            memcpy(fresh->paths[i], h->paths[i], CTL_PATH_MAX + 1);
        }
        ctl_mem_free(h->paths);
        h->paths = fresh->paths;
        h->path_cap = (uint16_t)cap;
        // Only the shell is freed. Its path block now belongs to h, so ctl_hts_free would release
        // memory still in use.
        ctl_mem_free(fresh);
    }
    copy_text(h->paths[h->n_path], path, CTL_PATH_MAX);
    h->n_path++;
    if (mtime != nullptr) {
        h->mtime = *mtime;
    }
    return 0;
}

// Prepares a directory for a huge tablespace and returns 1 on success, 0 when it can't be created.
// A directory that exists and has content is deleted first, so whatever it held is lost.
int32_t
ctl_path_create_for_hts(const char* dir, const char* base_path)
{
    if (os_dir_is_exist(dir) && !os_dir_is_empty(dir)) {
        os_dir_delete_ex(dir, kSrc, __LINE__);
    }
    if (!os_dir_create_ex(dir)) {
        aq_fprintf_inner(stderr, "HMAIN path %s is invalid.\n", dir);
        return 0;
    }
    char tmp[1024];
    // The leftover is looked for under base_path, not under dir: for base_path "/data" the name is
    // "/data/xqhfsdw.tmp".
    snprintf(tmp, sizeof tmp, "%s%s%s", base_path, "/", "xqhfsdw.tmp");
    if (os_file_is_exist(tmp)) {
        os_file_delete(tmp);
    }
    return 1;
}

/* ---------------------------------------------------------------- self-contained */

uint16_t
ctl_get_next_tsid_with_check(xqenv* env, ctl_info* info)
{
    ctl_sys* sys = ctl_sys_main();
    uint32_t max = (uint32_t)ini_get_value2(env, INI_PARA_TS_MAX_ID);
    uint32_t found;
    // The first search starts at the shared cursor, the second at CTL_TSID_MIN, so gaps below the
    // cursor are found only once the range above it is full. With cursor 8, limit 10 and ids 8 to
    // 10 taken, the first search ends at 11 and fails, and the second starts from the bottom.
    if (!tsid_search(info, sys->tsid_cursor, max, &found) &&
        !tsid_search(info, CTL_TSID_MIN, max, &found)) {
        // No id is free up to the limit. The result max + 1 lies outside the range, which
        // ctl_get_next_tsid turns into CTL_ERR_NO_TS.
        sys->tsid_cursor = CTL_TSID_MIN;
        return (uint16_t)(max + 1u);
    }
    // The cursor moves past the id handed out, so the next call does not offer it again even if
    // its record has not been added yet.
    sys->tsid_cursor = (uint16_t)(found + 1u);
    return (uint16_t)found;
}

int32_t
ctl_get_next_tsid(xqenv* env, uint16_t* id)
{
    ctl_info* info = nullptr;
    int32_t rc = ctl_info_get_low(env, &info, 0);
    if (rc < 0) {
        return rc;
    }
    uint32_t max = (uint32_t)ini_get_value2(env, INI_PARA_TS_MAX_ID);
    uint16_t out;
    // Ids come from the stored counter until it passes the limit; after that, ids freed by dropped
    // tablespaces are searched for. The raised counter is flushed before the id is returned, so a
    // later call that reads the control file goes on from the next number.
    if (info->next_tsid <= max) {
        out = info->next_tsid;
        info->next_tsid++;
        ctl_info_flush_inner(env, kSrc, __LINE__, info);
    } else {
        out = ctl_get_next_tsid_with_check(env, info);
    }
    ctl_info_destory(info);
    *id = out;
    // The id is stored for the caller even when it is out of range, so the return value has to be
    // checked before it is used.
    return (out < CTL_TSID_MIN || out > max) ? CTL_ERR_NO_TS : 0;
}

// Looks at the counter without taking an id. 0xFFFF means that there is no usable value: either
// the control file can't be read or the counter stands at 0x7FFF.
uint16_t
ctl_read_next_tsid(xqenv* env)
{
    ctl_info* info = nullptr;
    if (ctl_info_get_low(env, &info, 0) < 0) {
        return 0xFFFF;
    }
    uint16_t id = info->next_tsid;
    ctl_info_destory(info);
    return id == 0x7FFF ? 0xFFFF : id;
}

// Claims a particular id. An id below the counter is fine as long as no tablespace uses it, and
// the counter stays put. An id at or above it moves the counter just past it: with the counter at
// 10, claiming 15 stores 16, so 10 to 14 are no longer given out by the counter.
int32_t
ctl_adjust_next_tsid(xqenv* env, uint16_t id)
{
    ctl_info* info = nullptr;
    int32_t rc = ctl_info_get_low(env, &info, 0);
    if (rc < 0) {
        return rc;
    }
    uint16_t cur = info->next_tsid;
    if (id < cur) {
        rc = ctl_find_ts_by_id(info, id) != nullptr ? CTL_ERR_TS_EXIST : 0;
    } else {
        info->next_tsid = (uint16_t)(id + 1u);
        ctl_info_flush_inner(env, kSrc, __LINE__, info);
    }
    ctl_info_destory(info);
    if (rc < 0) {
        elog_report_ex(ELOG_WARNING,
                       "ctl_adjust_next_tsid, tsid=%d is already exist, cur_next_id:%d.",
                       (int32_t)id, (int32_t)cur);
    }
    return rc;
}

// Renames the path in the registry and flushes it; the file on disk is not renamed here. The
// result stays CTL_ERR_DAMAGED when the tablespace or file is not found.
int32_t
ctl_rename_file_name_low(xqenv* env, uint16_t ts_id, uint16_t seqno, uint32_t file_id,
                         const char* old_path, const char* new_path, const xqtime* mtime)
{
    ctl_info* info = nullptr;
    ctl_info_get(env, &info);
    int32_t rc = CTL_ERR_DAMAGED;
    // A file_id of 0xFFFF means that the caller knows only the path, so the file is looked up by
    // old_path. For other ids old_path is not used.
    ctl_fil* f = file_id == 0xFFFFu ? ctl_find_file_by_name(info, ts_id, seqno, old_path)
                                    : ctl_find_file_by_id_low(info, ts_id, seqno, file_id);
    ctl_ts* ts = ctl_find_ts_by_id_low(info, ts_id, seqno);
    if (f != nullptr && ts != nullptr) {
        if (!fits(new_path, CTL_PATH_MAX)) {
            rc = CTL_ERR_TOO_LONG;
        } else {
            copy_text(f->path, new_path, CTL_PATH_MAX);
            f->mtime = *mtime;
            ts->mtime = *mtime;
            ctl_info_flush_inner(env, kSrc, __LINE__, info);
            rc = 0;
        }
    }
    ctl_info_destory(info);
    return rc;
}

int32_t
ctl_rename_file_name(xqenv* env, uint16_t ts_id, uint32_t file_id, const char* old_path,
                     const char* new_path, const xqtime* mtime)
{
    return ctl_rename_file_name_low(env, ts_id, 0, file_id, old_path, new_path, mtime);
}

// Returns -1 when the control file can't be read. The value is copied out before info is
// destroyed, and the other getters follow the same order.
int32_t
ctl_get_svr_mode(xqenv* env)
{
    ctl_info* info = nullptr;
    if (ctl_info_get(env, &info) < 0) {
        return -1;
    }
    int32_t v = (int32_t)info->svr_mode;
    ctl_info_destory(info);
    return v;
}

int32_t
ctl_set_svr_mode(xqenv* env, uint32_t mode)
{
    ctl_info* info = nullptr;
    ctl_info_get(env, &info);
    info->svr_mode = mode;
    ctl_info_flush_inner(env, kSrc, __LINE__, info);
    ctl_info_destory(info);
    return 0;
}

int32_t
ctl_set_db_role(xqenv* env, uint8_t role)
{
    ctl_info* info = nullptr;
    ctl_info_get(env, &info);
    info->db_role = role;
    ctl_info_flush_inner(env, kSrc, __LINE__, info);
    ctl_info_destory(info);
    return 0;
}

// The role is set to 0 on failure, so it has a value on both ways out; only the return code tells
// a failed read from a stored 0.
int32_t
ctl_info_get_db_role(xqenv* env, uint8_t* role)
{
    ctl_info* info = nullptr;
    int32_t rc = ctl_info_get(env, &info);
    if (rc < 0) {
        *role = 0;
        return rc;
    }
    *role = info->db_role;
    ctl_info_destory(info);
    return rc;
}

int32_t
ctl_get_oguid(xqenv* env)
{
    ctl_info* info = nullptr;
    if (ctl_info_get(env, &info) < 0) {
        return -1;
    }
    int32_t v = (int32_t)info->oguid;
    ctl_info_destory(info);
    return v;
}

int32_t
ctl_set_oguid(xqenv* env, uint32_t value)
{
    ctl_info* info = nullptr;
    ctl_info_get(env, &info);
    info->oguid = value;
    ctl_info_flush_inner(env, kSrc, __LINE__, info);
    ctl_info_destory(info);
    return 0;
}

int32_t
ctl_get_sguid(xqenv* env)
{
    ctl_info* info = nullptr;
    if (ctl_info_get(env, &info) < 0) {
        return -1;
    }
    int32_t v = (int32_t)info->sguid;
    ctl_info_destory(info);
    return v;
}

// A failed read is logged and answered with 1, so the caller can't tell it from a stored count of
// 1.
int32_t
ctl_get_n_copy(xqenv* env)
{
    ctl_info* info = nullptr;
    int32_t rc = ctl_info_get(env, &info);
    if (rc < 0) {
        elog_report_ex(ELOG_WARNING, "ctl_get_n_copy fail, code:%d", rc);
        return 1;
    }
    int32_t v = info->n_copy;
    ctl_info_destory(info);
    return v;
}

int32_t
ctl_file_exist(xqenv* env, const char* path)
{
    ctl_info* info = nullptr;
    ctl_info_get(env, &info);
    int32_t found = temp_ctl_file_exist(path, info);
    ctl_info_destory(info);
    return found;
}

// Searches the files of all tablespaces in an info the caller already holds, so nothing is read or
// flushed. Case is ignored and mirror paths are not compared. A null argument gives 0.
int32_t
temp_ctl_file_exist(const char* path, ctl_info* info)
{
    if (path == nullptr || info == nullptr) {
        return 0;
    }
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        for (const ctl_fil* f = ts->fil_first; f != nullptr; f = f->next) {
            if (xq_stricmp(f->path, path) == 0) {
                return 1;
            }
        }
    }
    return 0;
}

// Removes the mirror from the record and leaves the mirror file on disk. Returns 0 also when
// nothing matched, in which case there is no flush.
int32_t
ctl_info_disable_mirror_file(xqenv* env, uint16_t ts_id, uint32_t file_id, const xqtime* time)
{
    ctl_info* info = nullptr;
    ctl_info_get(env, &info);
    ctl_ts* ts = ctl_find_ts_by_id(info, ts_id);
    ctl_fil* f = ctl_find_file_by_id(info, ts_id, file_id);
    if (ts != nullptr && f != nullptr) {
        // An empty first character is enough to mark the mirror as absent, as ctl_fil_destory
        // tests just that one.
        f->mirror[0] = '\0';
        f->mtime = *time;
        ts->mtime = *time;
        ctl_info_flush_inner(env, kSrc, __LINE__, info);
    }
    ctl_info_destory(info);
    return 0;
}

// Takes the single-number id, so a node's system tablespace can be addressed directly: 65519
// selects tablespace 2 with seqno 15. An unknown id returns CTL_ERR_NO_TS_STATE without a flush.
int32_t
ctl_update_ts_state(xqenv* env, uint32_t ts_id, uint16_t state, const xqtime* time)
{
    ctl_info* info = nullptr;
    ctl_info_get(env, &info);
    ctl_ts* ts = ctl_find_ts_by_id(info, ts_id);
    if (ts == nullptr) {
        ctl_info_destory(info);
        return CTL_ERR_NO_TS_STATE;
    }
    ts->state = state;
    ts->mtime = *time;
    ctl_info_flush_inner(env, kSrc, __LINE__, info);
    ctl_info_destory(info);
    return 0;
}

}  // extern "C"
