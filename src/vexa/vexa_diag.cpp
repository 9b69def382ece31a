// Diagnostic areas: adding, clearing and copying records, and the two read calls
// applications, the driver and the loader use.
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg_tbl.h"
#include "vexa_trace.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "xq/ucvt.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Leaves one byte of the inline buffer for the terminator.
constexpr uint32_t kInlineMax = VEXA_DIAG_TEXT_INLINE - 1;
constexpr const char* kCopyOom = "internal out of memory";

// Twelve bytes, high byte first: two of node, four of table id, six of row. The row is split into
// its upper 16 and lower 32 bits, so 0x010203040506 is stored as 01 02 and then 03 04 05 06.
void
set_undef_rowid(uint8_t* dst)
{
    xqrd r = xqrd_undef_create();
    cpu_write_2bytes_bEndian(dst, r.node);
    cpu_write_4bytes_bEndian(dst + 2, r.table_id);
    cpu_write_2bytes_bEndian(dst + 6, static_cast<uint16_t>(r.row >> 32));
    cpu_write_4bytes_bEndian(dst + 8, static_cast<uint32_t>(r.row));
}

// The areas of handles that threads share are read and changed under the owner's
// mutex: a connection's, and an environment's, on which threads allocate and free
// connections side by side. A statement or descriptor area belongs to the one
// call that runs on it.
struct AreaLock {
    // Exactly one of the two is set by the constructor, and the destructor releases by that
    // choice.
    os_mutex2* m = nullptr;
    uint32_t* spin = nullptr;
    explicit AreaLock(vexa_diag* d)
    {
        // Connection and environment areas use the handle's own mutex, so a caller that already
        // holds that mutex would be taking it a second time. Areas of other kinds, or without an
        // owner, use the spin flag in the area.
        if (d->owner_kind == VSQL_HANDLE_DBC && d->owner != nullptr) {
            m = &static_cast<vhcon_t*>(d->owner)->mutex;
        } else if (d->owner_kind == VSQL_HANDLE_ENV && d->owner != nullptr) {
            m = &static_cast<vhenv_t*>(d->owner)->mutex;
        }
        if (m != nullptr) {
            os_mutex2_enter(m);
            return;
        }
        // Held for a record's copy at most: nothing inside takes another lock.
        spin = &d->lock;
        // The exchange returns the previous value, so 0 means that this thread took the flag. The
        // loser yields its time slice and tries again.
        while (__atomic_exchange_n(spin, 1u, __ATOMIC_ACQUIRE) != 0) {
            sched_yield();
        }
    }
    ~AreaLock()
    {
        if (m != nullptr) {
            os_mutex2_exit(m);
        } else {
            __atomic_store_n(spin, 0u, __ATOMIC_RELEASE);
        }
    }
    // A copy would release the same lock twice.
    AreaLock(const AreaLock&) = delete;
    AreaLock& operator=(const AreaLock&) = delete;
};

// Stores text (n bytes) in the record, in its inline buffer or a heap block of n+1.
bool
rec_set_text(vexa_diag_rec* rec, const char* text, size_t n)
{
    // A text of exactly kInlineMax bytes still fits inline with its terminator. The old heap block
    // is not freed here, so a caller that replaces a text must keep its pointer and free it. On
    // failure the record is unchanged, because the allocation comes before the first write.
    if (n > kInlineMax) {
        char* block = static_cast<char*>(di_malloc(&vexa_mem_mgmt, n + 1, __FILE__, __LINE__));
        if (block == nullptr) {
            return false;
        }
        rec->text = block;
    } else {
        rec->text = rec->text_buf;
    }
    memcpy(rec->text, text, n);
    rec->text[n] = '\0';
    return true;
}

// Converts a GB18030 text to the code page (UTF-8 when to is 1) into dst of cap
// bytes (at most 1024), always terminated.
void
cvt_text(const char* src, pg_encoding to, char* dst, uint32_t cap)
{
    uint64_t n_chars = 0;
    uint64_t used = 0;
    uint64_t written = 0;
    if (to == PG_UTF8) {
        xq_LocalToUtf(src, strlen(src), PG_GB18030, dst, cap - 1, &n_chars, &used, &written);
    } else {
        char utf[1024];
        // Code pages other than UTF-8 are reached through UTF-8. The intermediate text is limited
        // to its buffer and has no terminator, so its length n_utf is passed on.
        uint64_t room = cap - 1 < sizeof(utf) ? cap - 1 : sizeof(utf);
        uint64_t n_utf = 0;
        xq_LocalToUtf(src, strlen(src), PG_GB18030, utf, room, &n_chars, &used, &n_utf);
        xq_UtfToLocal(utf, n_utf, to, dst, cap - 1, &n_chars, &used, &written);
    }
    // The converters get cap - 1 as their room, and this clamp keeps the terminator inside dst as
    // well. cap must be at least 1.
    dst[written < cap ? written : cap - 1] = '\0';
}

void
copy_cut(char* dst, uint32_t cap, const char* src)
{
    size_t n = strnlen(src, cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// The text rule of the text fields: full length out, cut with result 1.
int32_t
put_text(const char* text, void* value, int64_t buf_len, int64_t* len_out)
{
    // For the text "abcdef", a buffer of 7 takes it whole with result 0, while a buffer of 6 takes
    // "abcde" and the terminator with result 1. len_out is 6 both times, so a caller can ask for
    // the size with a buffer of 0 and call again.
    if (buf_len < 0) {
        return -1;
    }
    size_t n = strlen(text);
    if (len_out != nullptr) {
        *len_out = static_cast<int64_t>(n);
    }
    int32_t rc = 0;
    size_t copy = n;
    if (static_cast<uint64_t>(buf_len) <= n) {
        copy = buf_len > 1 ? static_cast<size_t>(buf_len - 1) : 0;
        rc = 1;
    }
    if (value != nullptr && copy > 0) {
        memcpy(value, text, copy);
        static_cast<char*>(value)[copy] = '\0';
    }
    return rc;
}

// Copies bytes instead of assigning, so value needs no alignment, but it must have room for four
// bytes. A null value is skipped and the caller still reports success.
void
put_i32(void* value, int32_t v)
{
    if (value != nullptr) {
        memcpy(value, &v, sizeof(v));
    }
}

// As put_i32, but the caller's buffer must hold eight bytes.
void
put_i64(void* value, int64_t v)
{
    if (value != nullptr) {
        memcpy(value, &v, sizeof(v));
    }
}

void
server_stat_text(vhcon_t* con, char* dst, uint32_t cap)
{
    // Picks which of the connection's two servers is described; anything but 1 selects the first.
    // The value is loaded once, so the whole text is about one server.
    int32_t side = __atomic_load_n(&con->cur_side, __ATOMIC_ACQUIRE);
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    int32_t row = 0;
    const char* host = "";
    int32_t port = 0;
    // Without server information row stays 0 and the general text is used.
    if (svr != nullptr) {
        row = vexa_svr_stat_mode_chk(svr->key.svr_stat, svr->key.svr_mode);
        host = svr->key.host;
        port = con->unix_socket ? 0 : svr->key.port;
    }
    const vexa_msg_row& r = vexa_svr_md_stat[row];
    char fmt[1024];
    vexa_msg_text_build(r.zhs, r.zht, r.en, con->lang_id, con->local_code, fmt, sizeof(fmt));
    // Row 0 is copied as it stands and not used as a format, so host and port don't appear in it.
    if (row == 0) {
        copy_cut(dst, cap, fmt);
        return;
    }
    // The format comes from the library's own table and takes exactly a host and a
    // port.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(dst, cap, fmt, host, port);
#pragma GCC diagnostic pop
}

}  // namespace

// Writes over text without freeing it, so it is for fresh storage or for a record whose block is
// already gone. text points into the record itself, so copying a record byte by byte would leave
// the copy pointing at the source's buffer.
extern "C" void
vexa_init_diag_rec(vexa_diag_rec* rec)
{
    rec->code = VEXA_SUCCESS;
    rec->text = rec->text_buf;
    rec->text_buf[0] = '\0';
    rec->col = -1;
    rec->row = -1;
}

extern "C" void
vexa_deinit_diag_rec(vexa_diag_rec* rec)
{
    // Only a text outside the record's own buffer was allocated.
    if (rec->text != nullptr && rec->text != rec->text_buf) {
        di_free(&vexa_mem_mgmt, rec->text);
    }
    vexa_init_diag_rec(rec);
}

// The first record lives in the area itself, hence a capacity of 1 with no block. An area with a
// single message needs no block allocation.
extern "C" void
vexa_init_diag(vexa_diag* diag, uint16_t owner_kind, void* owner)
{
    diag->owner = owner;
    diag->owner_kind = owner_kind;
    diag->capacity = 1;
    diag->count = 0;
    diag->row_count = -99;
    diag->dfc = 0;
    diag->cur_fc = 0;
    diag->print_info = nullptr;
    diag->explain = nullptr;
    set_undef_rowid(diag->rowid);
    diag->exec_id = -1;
    vexa_init_diag_rec(&diag->rec1);
    diag->first = nullptr;
    diag->last = nullptr;
    diag->lock = 0;
}

// Returns the records to the state of a new area but leaves count alone; vexa_diag_clear sets it
// to 0 afterwards, under the lock.
extern "C" void
vexa_deinit_diag(vexa_diag* diag)
{
    vexa_diag_blk* blk = diag->first;
    while (blk != nullptr) {
        vexa_diag_blk* next = blk->next;
        // Visits every slot of the block, used or not, which works because vexa_inc_diag_arr
        // initialises all of them.
        for (vexa_diag_rec& r : blk->recs) {
            vexa_deinit_diag_rec(&r);
        }
        di_free(&vexa_mem_mgmt, blk);
        blk = next;
    }
    vexa_deinit_diag_rec(&diag->rec1);
    diag->first = nullptr;
    diag->last = nullptr;
    diag->capacity = 1;
}

// Adds one block at the end of the chain. The caller holds the area's lock, and when memory runs
// out the area is unchanged.
extern "C" int32_t
vexa_inc_diag_arr(vexa_diag* diag)
{
    auto* blk = static_cast<vexa_diag_blk*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_diag_blk), __FILE__, __LINE__));
    if (blk == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    // The allocated memory is raw. The text pointers must be set before the block is linked, since
    // freeing the area looks at each of them.
    for (vexa_diag_rec& r : blk->recs) {
        vexa_init_diag_rec(&r);
    }
    blk->next = nullptr;
    if (diag->last == nullptr) {
        diag->first = blk;
    } else {
        diag->last->next = blk;
    }
    diag->last = blk;
    diag->capacity += VEXA_DIAG_BLK_RECS;
    return VEXA_SUCCESS;
}

// Numbers start at 1. The result is null past the last block, but a slot beyond count is returned
// too: that is how the adding functions get their next free record. Callers that read must compare
// with count first.
extern "C" vexa_diag_rec*
vexa_get_diag_nth_rec(vexa_diag* diag, int32_t n)
{
    if (n < 1) {
        return nullptr;
    }
    if (n == 1) {
        return &diag->rec1;
    }
    // Record 1 is outside the chain, so record 2 is slot 0 of the first block, and record
    // VEXA_DIAG_BLK_RECS + 2 is slot 0 of the second.
    int32_t slot = n - 2;
    vexa_diag_blk* blk = diag->first;
    while (blk != nullptr && slot >= VEXA_DIAG_BLK_RECS) {
        blk = blk->next;
        slot -= VEXA_DIAG_BLK_RECS;
    }
    return blk != nullptr ? &blk->recs[slot] : nullptr;
}

// Both Chinese texts are held in GB18030. The simplified one is converted only for UTF-8 and
// otherwise copied unchanged; the traditional one becomes UTF-8 or Big5. Any other language gets
// the English text. The result is cut to cap and terminated.
extern "C" void
vexa_msg_text_build(const char* zhs, const char* zht, const char* en, uint32_t lang,
                    uint32_t local_code, char* dst, uint32_t cap)
{
    if (lang == VEXA_LANG_CN) {
        if (local_code == PG_UTF8) {
            cvt_text(zhs, PG_UTF8, dst, cap);
        } else {
            copy_cut(dst, cap, zhs);
        }
    } else if (lang == VEXA_LANG_CNT_HK) {
        cvt_text(zht, local_code == PG_UTF8 ? PG_UTF8 : PG_BIG5, dst, cap);
    } else {
        copy_cut(dst, cap, en);
    }
}

// Warnings count up from VEXA_SUCCESS and errors count down from its negative, so -VEXA_SUCCESS -
// 3 is row 3 of the error table. Server warnings start at 100, so 102 is row 2. A code outside the
// three ranges has no row, and the record's text is then empty.
extern "C" const vexa_msg_row*
vexa_msg_tbl_row(int32_t code)
{
    if (code >= VEXA_SUCCESS && code < VEXA_SUCCESS + VEXA_WARN_INFO_ROWS) {
        return &vexa_warn_info[code - VEXA_SUCCESS];
    }
    if (code <= -VEXA_SUCCESS && code > -VEXA_SUCCESS - VEXA_ERR_INFO_ROWS) {
        return &vexa_err_info[-code - VEXA_SUCCESS];
    }
    if (code >= 100 && code < 100 + SVR_WARN_INFO_ROWS) {
        return &svr_warn_info[code - 100];
    }
    return nullptr;
}

// A given text is stored as it is; with a null text, the message for code is taken from the tables
// in the caller's language and code page.
extern "C" void
vexa_diag_add_rec(vexa_diag* diag, int32_t code, int32_t col, int64_t row, const char* text,
                  uint32_t lang, uint32_t local_code)
{
    AreaLock lock(diag);
    // Grows only when every slot is taken. If that fails the new record is dropped and the
    // existing ones stay as they are.
    if (diag->count + 1 > diag->capacity && vexa_inc_diag_arr(diag) != VEXA_SUCCESS) {
        return;
    }
    vexa_diag_rec* rec = vexa_get_diag_nth_rec(diag, diag->count + 1);
    if (text != nullptr) {
        if (!rec_set_text(rec, text, strlen(text))) {
            return;
        }
    } else {
        rec->text = rec->text_buf;
        const vexa_msg_row* r = vexa_msg_tbl_row(code);
        if (r != nullptr) {
            // Built straight into the inline buffer, so a table message needs no allocation but is
            // cut to that size.
            vexa_msg_text_build(r->zhs, r->zht, r->en, lang, local_code, rec->text_buf,
                                VEXA_DIAG_TEXT_INLINE);
        } else {
            rec->text_buf[0] = '\0';
        }
    }
    rec->code = code;
    rec->col = col;
    rec->row = row;
    // Counted last: a return on failed allocation above leaves a slot that no reader can reach.
    diag->count++;
}

extern "C" void
vexa_diag_append_text(vexa_diag* diag, int32_t n, const char* text)
{
    AreaLock lock(diag);
    // Checked against count, since vexa_get_diag_nth_rec would also hand out an unused slot.
    vexa_diag_rec* rec = n >= 1 && n <= diag->count ? vexa_get_diag_nth_rec(diag, n) : nullptr;
    if (rec == nullptr || rec->text == nullptr || text == nullptr) {
        return;
    }
    const size_t have = strlen(rec->text), add = strlen(text);
    // Three extra bytes for the separator and the terminator: texts of 5 and 4 bytes need 12, and
    // the joined length is 11.
    char* joined =
        static_cast<char*>(di_malloc(&vexa_mem_mgmt, have + add + 3, __FILE__, __LINE__));
    if (joined == nullptr) {
        return;
    }
    memcpy(joined, rec->text, have);
    memcpy(joined + have, "; ", 2);
    memcpy(joined + have + 2, text, add + 1);
    // Remembered before rec_set_text replaces the pointer, and freed only after the new text is in
    // place. The text is joined in a separate block, because the record's inline buffer may be
    // both source and target.
    char* old = rec->text != rec->text_buf ? rec->text : nullptr;
    if (!rec_set_text(rec, joined, have + add + 2)) {
        // The record keeps its text as it was.
        di_free(&vexa_mem_mgmt, joined);
        return;
    }
    if (old != nullptr) {
        di_free(&vexa_mem_mgmt, old);
    }
    di_free(&vexa_mem_mgmt, joined);
}

// Makes the area ready for the next call: execution id, print text, plan text and records go.
// row_count, dfc and cur_fc keep their values.
extern "C" void
vexa_diag_clear(vexa_diag* diag)
{
    AreaLock lock(diag);
    diag->exec_id = -1;
    if (diag->print_info != nullptr) {
        di_free(&vexa_mem_mgmt, diag->print_info);
        diag->print_info = nullptr;
    }
    if (diag->explain != nullptr) {
        di_free(&vexa_mem_mgmt, diag->explain);
        diag->explain = nullptr;
    }
    // With no records there are no blocks or heap texts to release; the row id is reset only
    // together with records.
    if (diag->count != 0) {
        vexa_deinit_diag(diag);
        diag->count = 0;
        set_undef_rowid(diag->rowid);
    }
}

// Appends the records of src to those already in dst. Only dst is locked, so the caller must see
// to it that nothing changes src meanwhile.
extern "C" void
vexa_copy_diag_info(vexa_diag* src, vexa_diag* dst)
{
    // Copying an area onto itself would raise the count that the loop runs towards.
    if (src == dst) {
        return;
    }
    AreaLock lock(dst);
    for (int32_t i = 1; i <= src->count; i++) {
        const vexa_diag_rec* s = vexa_get_diag_nth_rec(src, i);
        if (s == nullptr) {
            return;
        }
        if (dst->count + 1 > dst->capacity && vexa_inc_diag_arr(dst) != VEXA_SUCCESS) {
            return;
        }
        vexa_diag_rec* d = vexa_get_diag_nth_rec(dst, dst->count + 1);
        // Counted before the text is stored, unlike in vexa_diag_add_rec: if the copy of the text
        // fails, the record stays visible with its code and position and a short replacement text.
        dst->count++;
        d->code = s->code;
        d->col = s->col;
        d->row = s->row;
        if (!rec_set_text(d, s->text, strlen(s->text))) {
            rec_set_text(d, kCopyOom, strlen(kCopyOom));
            return;
        }
    }
}

extern "C" vexa_diag*
vexa_get_hndl_diag(int16_t kind, void* handle)
{
    // The handle is checked against kind before it is cast; the switch below depends on that, as
    // each type keeps its area at its own place.
    if (handle == nullptr || !vexa_hndl_valid(handle, kind)) {
        return nullptr;
    }
    switch (kind) {
    case VSQL_HANDLE_ENV:
        return &static_cast<vhenv_t*>(handle)->diag;
    case VSQL_HANDLE_DBC:
        return &static_cast<vhcon_t*>(handle)->diag;
    case VSQL_HANDLE_STMT:
        return &static_cast<vhstmt_t*>(handle)->diag;
    case VSQL_HANDLE_DESC:
        return &static_cast<vhdesc_t*>(handle)->diag;
    case VSQL_HANDLE_LOB_LOCATOR:
        return &static_cast<vhloblctr_t*>(handle)->diag;
    case VSQL_HANDLE_OBJECT:
        return &static_cast<vhobj_t*>(handle)->diag;
    case VSQL_HANDLE_OBJDESC:
        return &static_cast<vhobjdesc_t*>(handle)->diag;
    case VSQL_HANDLE_BFILE:
        return &static_cast<vhbfile_t*>(handle)->diag;
    default:
        return nullptr;
    }
}

// Each known state owns three rows: 1 to 3 for state 5, 4 to 6 for state 3, 7 to 9 for state 4.
// Modes 1 and 2 take the first two and any other mode the third, so state 3 with mode 2 gives row
// 5. Row 0 stands for all other states.
extern "C" int32_t
vexa_svr_stat_mode_chk(uint16_t state, uint16_t mode)
{
    int32_t base;
    switch (state) {
    case 5:
        base = 1;
        break;
    case 3:
        base = 4;
        break;
    case 4:
        base = 7;
        break;
    default:
        return 0;
    }
    return base + (mode == 1 ? 0 : mode == 2 ? 1 : 2);
}

extern "C" uint16_t
vexa_sqlret2fcode(uint16_t ret_type)
{
    // Pairs of return type and function code. Several types may share a code, as 150 and 166 both
    // give 19, so the table can't be read backwards. Types not listed, such as 156, give 0.
    static const uint16_t kMap[][2] = {
        {128, 5},  {129, 6},  {130, 7},  {131, 8},  {132, 9},  {133, 10}, {134, 11}, {135, 12},
        {136, 13}, {137, 14}, {138, 15}, {139, 21}, {140, 22}, {141, 23}, {142, 24}, {143, 81},
        {144, 26}, {145, 27}, {146, 29}, {147, 16}, {148, 17}, {149, 18}, {150, 19}, {151, 20},
        {152, 25}, {153, 68}, {154, 46}, {155, 31}, {157, 2},  {158, 3},  {159, 4},  {160, 1},
        {161, 33}, {162, 28}, {164, 69}, {165, 70}, {166, 19}, {188, 30}, {190, 32}, {194, 36},
        {195, 58}, {196, 37}, {197, 1},  {200, 44}, {201, 43}, {204, 38}, {205, 39}, {206, 40},
        {207, 41}, {208, 42}, {209, 45}, {215, 47}, {216, 48}, {217, 49}, {218, 50}, {219, 51},
        {220, 52}, {221, 53}, {222, 54}, {223, 55}, {224, 56}, {225, 57}, {226, 59}, {227, 60},
        {233, 61}, {234, 62}, {235, 63}, {236, 64}, {237, 65}, {238, 66}, {239, 67}, {240, 71},
        {241, 72}, {242, 73}, {244, 74}, {245, 75}, {246, 76}, {247, 77}, {248, 79}, {249, 78},
        {250, 80}, {251, 85}, {252, 84}, {253, 82}, {254, 83}, {255, 86}, {256, 87}, {257, 88},
        {258, 89}, {259, 90}, {260, 91}, {263, 92}, {264, 93}, {265, 94}, {266, 95}, {267, 96},
        {271, 97}, {274, 98}, {275, 99},
    };
    for (const auto& e : kMap) {
        if (e[0] == ret_type) {
            return e[1];
        }
    }
    return 0;
}

// Returns 0 for a record, 100 when rec is past the last one, -1 for a number below 1 and -2 for an
// unusable handle. These failures add no record to the area.
extern "C" int32_t
vexa_get_diag_rec_inner(int16_t kind, void* handle, int16_t rec, int32_t* native, char* msg,
                        int16_t buf_len, int16_t* text_len)
{
    // Emptied before any check, so the caller finds an empty text and length 0 on every failing
    // return. native is written only when a record is found.
    if (msg != nullptr && buf_len > 0) {
        msg[0] = '\0';
    }
    if (text_len != nullptr) {
        *text_len = 0;
    }
    vexa_diag* d = vexa_get_hndl_diag(kind, handle);
    if (d == nullptr) {
        return -2;
    }
    if (rec < 1) {
        return -1;
    }
    // Held until the text is copied, since a clear on another thread could free it in between.
    AreaLock lock(d);
    if (rec > d->count) {
        return 100;
    }
    const vexa_diag_rec* r = vexa_get_diag_nth_rec(d, rec);
    if (native != nullptr) {
        *native = r->code;
    }
    if (msg != nullptr && buf_len > 0) {
        // text_len receives the bytes copied, not the full length, and a cut text still returns 0.
        // To learn the full length, ask vexa_get_diag_field_inner for the message text.
        size_t n = strnlen(r->text, static_cast<size_t>(buf_len - 1));
        memcpy(msg, r->text, n);
        msg[n] = '\0';
        if (text_len != nullptr) {
            *text_len = static_cast<int16_t>(n);
        }
    }
    return 0;
}

// Fields of the area as a whole are answered first and ignore rec; only then is rec checked and a
// field of that record read. Results are 0, 1 for a cut text, 100 for no data, and negative for
// errors.
extern "C" int32_t
vexa_get_diag_field_inner(int16_t kind, void* handle, int16_t rec, int16_t field, void* value,
                          int64_t buf_len, int64_t* len_out)
{
    vexa_diag* d = vexa_get_hndl_diag(kind, handle);
    if (d == nullptr) {
        return -2;
    }
    // A range test on the field numbers: those from the function code to the execution id are
    // answered for statements only, so new constants must be placed with that in mind.
    if (field >= VSQL_DIAG_DYNAMIC_FUNCTION_CODE && field <= VSQL_DIAG_EXECID &&
        kind != VSQL_HANDLE_STMT) {
        return -1;
    }
    if (field == VSQL_DIAG_ROW_COUNT) {
        // Outside the area's lock: counting the rows may ask the server, and a
        // failure adds its record to this very area.
        int64_t rows = -1;
        int32_t rc = vexa_get_rows_affect(static_cast<vhstmt_t*>(handle), &rows);
        if (rc < 0) {
            return rc;
        }
        put_i64(value, rows);
        return 0;
    }
    AreaLock lock(d);
    switch (field) {
    case VSQL_DIAG_NUMBER:
        put_i32(value, d->count);
        return 0;
    case VSQL_DIAG_DYNAMIC_FUNCTION_CODE:
        put_i32(value, d->dfc);
        return 0;
    case VSQL_DIAG_PRINT_INFO:
    case VSQL_DIAG_EXPLAIN: {
        const char* t = field == VSQL_DIAG_PRINT_INFO ? d->print_info : d->explain;
        // A text that was not set is "no data", unlike an empty one.
        return t == nullptr ? 100 : put_text(t, value, buf_len, len_out);
    }
    case VSQL_DIAG_ROWID:
        if (len_out != nullptr) {
            *len_out = VEXA_ROWID_LEN;
        }
        // A row id is not cut: a buffer that is too short is refused, though len_out already holds
        // the size needed. A buf_len of 0 asks for the size alone.
        if (buf_len != 0 && buf_len < VEXA_ROWID_LEN) {
            return -1;
        }
        if (value != nullptr && buf_len != 0) {
            memcpy(value, d->rowid, VEXA_ROWID_LEN);
        }
        return 0;
    case VSQL_DIAG_EXECID:
        put_i32(value, d->exec_id);
        return 0;
    case VSQL_DIAG_SERVER_STAT: {
        // The handle is cast to a connection below, so other kinds must stop here.
        if (kind != VSQL_HANDLE_DBC) {
            return -1;
        }
        // Built in full first, so that put_text can report the whole length even when the caller's
        // buffer is short.
        char text[1024];
        server_stat_text(static_cast<vhcon_t*>(handle), text, sizeof(text));
        return put_text(text, value, buf_len, len_out);
    }
    default:
        break;
    }
    // From here on a record is needed. These checks come before the field is looked at, so an
    // unknown field with rec past the end gives 100, not -1.
    if (rec <= 0) {
        return -1;
    }
    if (rec > d->count) {
        return 100;
    }
    const vexa_diag_rec* r = vexa_get_diag_nth_rec(d, rec);
    switch (field) {
    case VSQL_DIAG_COLUMN_NUMBER:
        put_i32(value, r->col);
        return 0;
    case VSQL_DIAG_MESSAGE_TEXT:
        return put_text(r->text, value, buf_len, len_out);
    case VSQL_DIAG_ERROR_CODE:
        put_i32(value, r->code);
        return 0;
    case VSQL_DIAG_ROW_NUMBER:
        // Row numbers are 64 bits wide while column and code are 32, so value needs eight bytes
        // here.
        put_i64(value, r->row);
        return 0;
    default:
        return -1;
    }
}

// Traced entry: the work is in vexa_get_diag_rec_inner, which can be called directly where no
// trace lines are wanted.
extern "C" int32_t
vexa_get_diag_rec(int16_t kind, vhandle handle, int16_t rec, int32_t* native, char* msg,
                  int16_t buf_len, int16_t* text_len)
{
    VEXA_TRACE_CALL("ENTER vexa_get_diag_rec\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
                    "vhandle\t%p\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR
                    "svint4*\t%p\n" VEXA_TRC_PAR "svbyte*\t%p\n" VEXA_TRC_PAR
                    "svint2\t%d\n" VEXA_TRC_PAR "svint2*\t%p\n",
                    kind, vexa_trc_get_hndl_type(kind), handle, rec, static_cast<void*>(native),
                    static_cast<void*>(msg), buf_len, static_cast<void*>(text_len));
    int32_t rc = vexa_get_diag_rec_inner(kind, handle, rec, native, msg, buf_len, text_len);
    // Written after the inner call, which has by then terminated msg even on failure, so it can be
    // printed as a string whenever buf_len is positive.
    VEXA_TRACE_CALL("EXIT vexa_get_diag_rec with return code (%d)\n" VEXA_TRC_PAR
                    "svint2\t%d(%s)\n" VEXA_TRC_PAR "vhandle\t%p\n" VEXA_TRC_PAR
                    "svint2\t%d\n" VEXA_TRC_PAR "svint4*\t%p(%d)\n" VEXA_TRC_PAR
                    "svbyte*\t%p(%s)\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR
                    "svint2*\t%p(%d)\n",
                    rc, kind, vexa_trc_get_hndl_type(kind), handle, rec, static_cast<void*>(native),
                    native != nullptr ? *native : 0, static_cast<void*>(msg),
                    msg != nullptr && buf_len > 0 ? msg : "", buf_len, static_cast<void*>(text_len),
                    text_len != nullptr ? *text_len : 0);
    return rc;
}

// Traced entry around vexa_get_diag_field_inner. value is logged as an address only, because the
// type behind it depends on field.
extern "C" int32_t
vexa_get_diag_field(int16_t kind, vhandle handle, int16_t rec, int16_t field, vpointer value,
                    slength buf_len, slength* len_out)
{
    VEXA_TRACE_CALL(
        "ENTER vexa_get_diag_field\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
        "vhandle\t%p\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR "svint2\t%d(%s)\n" VEXA_TRC_PAR
        "vpointer\t%p\n" VEXA_TRC_PAR "slength\t%lld\n" VEXA_TRC_PAR "slength*\t%p\n",
        kind, vexa_trc_get_hndl_type(kind), handle, rec, field, vexa_trc_get_diag_id(field), value,
        static_cast<long long>(buf_len), static_cast<void*>(len_out));
    int32_t rc = vexa_get_diag_field_inner(kind, handle, rec, field, value, buf_len, len_out);
    VEXA_TRACE_CALL(
        "EXIT vexa_get_diag_field with return code (%d)\n" VEXA_TRC_PAR
        "svint2\t%d(%s)\n" VEXA_TRC_PAR "vhandle\t%p\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR
        "svint2\t%d(%s)\n" VEXA_TRC_PAR "vpointer\t%p\n" VEXA_TRC_PAR "slength\t%lld\n" VEXA_TRC_PAR
        "slength*\t%p(%lld)\n",
        rc, kind, vexa_trc_get_hndl_type(kind), handle, rec, field, vexa_trc_get_diag_id(field),
        value, static_cast<long long>(buf_len), static_cast<void*>(len_out),
        static_cast<long long>(len_out != nullptr ? *len_out : 0));
    return rc;
}
