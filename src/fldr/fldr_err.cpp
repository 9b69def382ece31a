// Diagnostic areas of loader instances and the loader's error texts.
#include <string.h>

#include <new>

#include "fldr_int.h"
#include "xq/mbs.h"
#include "xq/ucvt.h"

namespace {

// The byte length of the longest prefix of text[0..len) that fits in cap bytes
// and ends on a character boundary of the local code.
uint32_t
fldr_cut_on_char(const char* text, uint32_t len, uint32_t cap, int32_t local_code)
{
    // A text of exactly cap bytes is kept whole, and an empty text gives 0 here, so the walk below
    // runs just for texts that must be cut.
    if (len <= cap) {
        return len;
    }
    // Characters are walked from the start because a byte in the middle of a multibyte text does
    // not show by itself where its character begins. A local code without a case below advances
    // one byte at a time, so its cut falls exactly at cap.
    uint32_t pos = 0;
    while (pos < len) {
        uint32_t avail = len - pos;
        int32_t step = 1;
        switch (local_code) {
        case PG_UTF8:
            step = xq_utf8_char_len_ex(text + pos, avail);
            break;
        case PG_GBK:
        case PG_BIG5:
        case PG_GB18030:
            step = xq_gb18030_char_len_ex(text + pos, avail);
            break;
        case PG_EUC_KR:
            step = xq_korean_char_len_ex(text + pos, avail);
            break;
        default:
            break;
        }
        // A malformed or truncated character counts as one byte. Without this the walk could stand
        // still on a step of 0 or run past len.
        if (step <= 0 || static_cast<uint32_t>(step) > avail) {
            step = 1;
        }
        // The character that would cross cap is left out whole: with cap 10, pos 9 and a step of
        // 3, the result is 9.
        if (pos + static_cast<uint32_t>(step) > cap) {
            break;
        }
        pos += static_cast<uint32_t>(step);
    }
    return pos;
}

// Hands the handle's record n (from 1) to read under the area's lock, so that a
// record appended by a worker thread is read whole.
template <typename Read>
int32_t
read_diag_rec(fldr_handle handle, int32_t n, Read read)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_diag_area* area = &static_cast<fldr_inst*>(handle)->diag;
    os_mutex2_enter(&area->mutex);
    // The count is compared under the lock, since appenders change it, and both ways out below
    // release the mutex. The read callback runs with the lock held, so it must not add a record to
    // the same area.
    if (n < 1 || static_cast<uint32_t>(n) > area->count) {
        os_mutex2_exit(&area->mutex);
        return FLDR_NO_DATA;
    }
    read(fldr_get_nth_diag_rec(&area->first, static_cast<uint32_t>(n)));
    os_mutex2_exit(&area->mutex);
    return 0;
}

}  // namespace

extern "C" {

// Writes the table text for code into out, which must have room for FLDR_DIAG_TEXT_MAX + 1 bytes.
// An unknown code gets the FLDR_E_GENERAL row, so femsg_array must contain that row. A lang other
// than 0 and 1 takes the text_cnt column.
void
fldr_emsg_text(char* out, int32_t code, int32_t lang, int32_t local_code)
{
    const fldr_emsg* row = fldr_emsg_lookup(code);
    uint64_t written = 0;
    if (lang == 1) {
        size_t n = strnlen(row->text_en, FLDR_DIAG_TEXT_MAX);
        memcpy(out, row->text_en, n);
        out[n] = '\0';
        return;
    }
    if (lang == 0) {
        // text_cn is stored in GB18030, so only a UTF-8 local code needs a conversion; other local
        // codes receive the stored bytes.
        if (local_code == PG_UTF8) {
            xq_LocalToUtf(row->text_cn, strlen(row->text_cn), PG_GB18030, out, FLDR_DIAG_TEXT_MAX,
                          nullptr, nullptr, &written);
            out[written] = '\0';
        } else {
            size_t n = strnlen(row->text_cn, FLDR_DIAG_TEXT_MAX);
            memcpy(out, row->text_cn, n);
            out[n] = '\0';
        }
        return;
    }
    // The text goes through UTF-8 in either case: that is already the result for a UTF-8 local
    // code, and otherwise the middle step from GB18030 to Big5.
    char utf[FLDR_DIAG_TEXT_MAX + 1];
    xq_LocalToUtf(row->text_cnt, strlen(row->text_cnt), PG_GB18030, utf, FLDR_DIAG_TEXT_MAX,
                  nullptr, nullptr, &written);
    utf[written] = '\0';
    if (local_code == PG_UTF8) {
        memcpy(out, utf, written + 1);
        return;
    }
    uint64_t out_written = 0;
    xq_UtfToLocal(utf, written, PG_BIG5, out, FLDR_DIAG_TEXT_MAX, nullptr, nullptr, &out_written);
    out[out_written] = '\0';
}

// One pass serves both outcomes: the first FLDR_E_GENERAL row is remembered on the way and
// returned if no row matches the code.
const fldr_emsg*
fldr_emsg_lookup(int32_t code)
{
    const fldr_emsg* general = nullptr;
    for (const fldr_emsg& row : femsg_array) {
        if (row.code == code) {
            return &row;
        }
        if (row.code == FLDR_E_GENERAL && general == nullptr) {
            general = &row;
        }
    }
    return general;
}

// The first block is embedded in the area, so FLDR_DIAG_BLOCK records fit before anything is
// allocated. Bit 0 of flags must be set, or fldr_add_diag_rec drops what it is given.
void
fldr_init_diag(fldr_diag_area* area)
{
    os_mutex2_create(&area->mutex);
    area->capacity = FLDR_DIAG_BLOCK;
    area->count = 0;
    area->flags = 3;
    memset(&area->first, 0, sizeof(area->first));
}

// Frees the chained blocks but not the first, which is part of the area itself. It takes no lock
// and leaves count and capacity alone; fldr_deinit_diag resets those beforehand.
void
fldr_destory_diag_arr(xqenv* env, fldr_diag_area* area)
{
    fldr_diag_block* blk = area->first.next;
    while (blk != nullptr) {
        fldr_diag_block* next = blk->next;
        fldr_mem_free(env, nullptr, blk);
        blk = next;
    }
    area->first.next = nullptr;
}

void
fldr_deinit_diag(xqenv* env, fldr_diag_area* area)
{
    area->capacity = FLDR_DIAG_BLOCK;
    area->count = 0;
    fldr_destory_diag_arr(env, area);
    os_mutex2_free(&area->mutex);
}

// Resetting the count is enough: chained blocks and the capacity stay, and later records overwrite
// the old slots.
void
fldr_clear_diag(fldr_diag_area* area)
{
    // Task and send threads append while an API call clears at its entry.
    os_mutex2_enter(&area->mutex);
    area->count = 0;
    os_mutex2_exit(&area->mutex);
}

// n counts from 1 and must not exceed the capacity. Record FLDR_DIAG_BLOCK is the last of the
// first block, and FLDR_DIAG_BLOCK + 1 gives b = 1 and index 0, the first slot of the second. With
// n = 0 the unsigned n - 1 would wrap.
fldr_diag_rec*
fldr_get_nth_diag_rec(fldr_diag_block* first, uint32_t n)
{
    fldr_diag_block* blk = first;
    for (uint32_t b = (n - 1) / FLDR_DIAG_BLOCK; b > 0; b--) {
        blk = blk->next;
    }
    return &blk->recs[(n - 1) % FLDR_DIAG_BLOCK];
}

// Appends one zeroed block at the tail. The caller holds the area's mutex, as the chain and
// capacity change here. On -1 the area is unchanged.
int32_t
fldr_inc_arr_sz(xqenv* env, fldr_diag_area* area)
{
    auto* blk = static_cast<fldr_diag_block*>(
        fldr_mem_alloc(env, nullptr, sizeof(fldr_diag_block), __FILE__, __LINE__));
    if (blk == nullptr) {
        return -1;
    }
    memset(blk, 0, sizeof(*blk));
    fldr_diag_block* last = &area->first;
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = blk;
    area->capacity += FLDR_DIAG_BLOCK;
    return 0;
}

void
fldr_add_diag_rec(xqenv* env, fldr_diag_area* area, int32_t code, const char* text, int16_t col,
                  int32_t row, int32_t lang, int32_t local_code)
{
    if ((area->flags & 1u) == 0) {
        return;
    }
    // The text is made first and the slot is filled under the mutex, so a reader
    // or another appender never sees a half-written record.
    char buf[FLDR_DIAG_TEXT_MAX + 1];
    if (text != nullptr) {
        // Kept as given, cut on a character: a program reads these bytes, and
        // whatever prints them escapes them there.
        uint32_t n = fldr_cut_on_char(text, static_cast<uint32_t>(strlen(text)), FLDR_DIAG_TEXT_MAX,
                                      local_code);
        memcpy(buf, text, n);
        buf[n] = '\0';
    } else {
        fldr_emsg_text(buf, code, lang, local_code);
    }
    os_mutex2_enter(&area->mutex);
    uint32_t n = area->count + 1;
    // If no block can be had the record is dropped silently and the count stays, so the records
    // already made remain readable.
    if (n > area->capacity && fldr_inc_arr_sz(env, area) != 0) {
        os_mutex2_exit(&area->mutex);
        return;
    }
    fldr_diag_rec* rec = fldr_get_nth_diag_rec(&area->first, n);
    rec->code = code;
    rec->row = row;
    rec->col = col;
    memcpy(rec->text, buf, strlen(buf) + 1);
    area->count = n;
    os_mutex2_exit(&area->mutex);
}

void
fldr_inst_add_diag(fldr_inst* inst, int32_t code, const char* text)
{
    // Memory the call interface could not have is the loader's shortage: its
    // code and text, whichever road handed the call interface's record on.
    if (code == FLDR_VEXA_OUT_OF_MEMORY) {
        code = FLDR_E_OUT_OF_MEMORY;
        text = nullptr;
    }
    fldr_add_diag_rec(fldr_get_env(), &inst->diag, code, text, 0, 0, inst->lang_id,
                      inst->opts.local_code);
}

// Must be called from inside a catch handler, because the bare throw rethrows the exception being
// handled and would end the process without one. A std::bad_alloc keeps the initial out-of-memory
// code.
int32_t
fldr_api_caught(fldr_handle handle) noexcept
{
    int32_t code = FLDR_E_OUT_OF_MEMORY;
    try {
        throw;
    } catch (const std::bad_alloc&) {
    } catch (...) {
        code = FLDR_E_GENERAL;
    }
    if (handle != nullptr && fldr_check_handle_valid(handle) != 0) {
        // Adding the record may throw in its turn; letting that out of a noexcept function would
        // terminate the process.
        try {
            fldr_inst_add_diag(static_cast<fldr_inst*>(handle), code, nullptr);
        } catch (...) {
        }
    }
    return FLDR_ERROR;
}

// Returns the record count before the call's work, which the caller passes to fldr_api_finish. The
// last error code is zeroed so that a code from an earlier call is not reported for this one.
uint32_t
fldr_api_start(fldr_inst* inst)
{
    __atomic_store_n(&inst->last_err_code, 0, __ATOMIC_RELEASE);
    os_mutex2_enter(&inst->diag.mutex);
    const uint32_t n = inst->diag.count;
    os_mutex2_exit(&inst->diag.mutex);
    return n;
}

// Makes sure a failed call leaves a record: if the count is still the one fldr_api_start returned,
// a record is made from last_err_code, or FLDR_E_GENERAL when that is not negative. The result
// itself passes through unchanged.
int32_t
fldr_api_finish(fldr_inst* inst, uint32_t diags_before, int32_t rc)
{
    if (rc >= 0 || rc == FLDR_INVALID_HANDLE) {
        return rc;
    }
    os_mutex2_enter(&inst->diag.mutex);
    const uint32_t n = inst->diag.count;
    os_mutex2_exit(&inst->diag.mutex);
    if (n == diags_before) {
        const int32_t code = __atomic_load_n(&inst->last_err_code, __ATOMIC_ACQUIRE);
        fldr_inst_add_diag(inst, code < 0 ? code : FLDR_E_GENERAL, nullptr);
    }
    return rc;
}

int32_t
fldr_get_diag(fldr_handle handle, int32_t n, int32_t* code, char* text, int32_t text_len,
              int32_t* full_len)
{
    return read_diag_rec(handle, n, [&](const fldr_diag_rec* rec) {
        if (code != nullptr) {
            *code = rec->code;
        }
        int32_t len = static_cast<int32_t>(strlen(rec->text));
        if (text != nullptr && text_len > 0) {
            // One byte is kept for the terminator: a 10-byte text with text_len 10 copies 9 bytes,
            // and with 11 copies all 10. full_len still receives 10, so a caller can notice the
            // cut.
            int32_t copy = len < text_len ? len : text_len - 1;
            memcpy(text, rec->text, static_cast<size_t>(copy));
            text[copy] = '\0';
        }
        if (full_len != nullptr) {
            *full_len = len;
        }
    });
}

int32_t
fldr_get_diag_pos(fldr_handle handle, int32_t n, int32_t* row, int16_t* col)
{
    return read_diag_rec(handle, n, [&](const fldr_diag_rec* rec) {
        if (row != nullptr) {
            *row = rec->row;
        }
        if (col != nullptr) {
            *col = rec->col;
        }
    });
}

int32_t
fldr_jni_add_diag(fldr_handle handle, int32_t code, const char* text)
{
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst_add_diag(static_cast<fldr_inst*>(handle), code, text);
    return 0;
}

// A null or empty text leaves an empty message. Longer texts are cut at FLDR_MSG_MAX - 1 bytes.
void
fldr_fill_inst_msg(fldr_inst* inst, const char* text)
{
    os_mutex2_enter(&inst->msg_mutex);
    size_t n = text != nullptr ? strnlen(text, FLDR_MSG_MAX - 1) : 0;
    if (n > 0) {
        memcpy(inst->last_msg, text, n);
    }
    inst->last_msg[n] = '\0';
    os_mutex2_exit(&inst->msg_mutex);
}

int32_t
fldr_print_err_convert(fldr_handle handle, uint16_t* mode)
{
    if (fldr_check_handle_valid(handle) == 0 || mode == nullptr) {
        return FLDR_INVALID_HANDLE;
    }
    // A mode that is already set is kept, so the choice is made just once for a caller that passes
    // the same variable again.
    if (*mode != 0) {
        return 0;
    }
    const fldr_inst* inst = static_cast<const fldr_inst*>(handle);
    int32_t local = inst->opts.local_code;
    // Starting from the local code means that a run matching neither branch below compares equal
    // codes and ends with mode 0. Mode 1 stands for a GB local code against UTF-8, mode 2 for the
    // reverse.
    int32_t other = local;
    if (inst->opts.mode == 1 && inst->opts.direct == 0) {
        other = static_cast<int32_t>(inst->server_code);
    } else if (inst->opts.mode == 2) {
        other = inst->opts.character_code;
    }
    if ((local == PG_GB18030 || local == PG_GBK) && other == PG_UTF8) {
        *mode = 1;
    } else if (local == PG_UTF8 && (other == PG_GB18030 || other == PG_GBK)) {
        *mode = 2;
    } else {
        *mode = 0;
    }
    return 0;
}

}  // extern "C"
