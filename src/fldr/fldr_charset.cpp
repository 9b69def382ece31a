// Rows of a task in the connection's character code: converted into a text of
// the task's own, or, when no conversion is needed, broken characters repaired
// in place. Row boundaries stay; a rejected row keeps an empty span.
#include <string.h>

#include "fldr_rows.h"
#include "xq/ucvt.h"

namespace {

constexpr uint8_t kStar = 0x2A;
constexpr uint64_t kOutCap = 0x3FF00000;

bool
in(uint8_t b, uint8_t lo, uint8_t hi)
{
    return b >= lo && b <= hi;
}

// The length of a well-formed UTF-8 character at p (RFC 3629: 1 to 4 bytes, no
// overlong form, no surrogate, at most U+10FFFF), or 0.
uint32_t
utf8_char_len(const uint8_t* p, uint32_t rest)
{
    const uint8_t b = p[0];
    if (b < 0x80) {
        return 1;
    }
    uint32_t n;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (in(b, 0xC2, 0xDF)) {
        n = 2;
    } else if (in(b, 0xE0, 0xEF)) {
        n = 3;
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (in(b, 0xF0, 0xF4)) {
        n = 4;
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    if (rest < n || !in(p[1], lo, hi)) {
        return 0;
    }
    for (uint32_t i = 2; i < n; i++) {
        if (!in(p[i], 0x80, 0xBF)) {
            return 0;
        }
    }
    return n;
}

}  // namespace

extern "C" {

int32_t
fldr_row_repair_gbk_char(char* bytes, uint32_t length)
{
    auto* p = reinterpret_cast<uint8_t*>(bytes);
    uint32_t i = 0;
    while (i < length) {
        const uint8_t b = p[i];
        if (b <= 0x80) {
            i++;
        } else if (b != 0xFF && i + 1 < length && in(p[i + 1], 0x40, 0xFE) && p[i + 1] != 0x7F) {
            i += 2;
        } else {
            p[i++] = kStar;
        }
    }
    return 0;
}

int32_t
fldr_row_repair_gb18030_char(char* bytes, uint32_t length)
{
    auto* p = reinterpret_cast<uint8_t*>(bytes);
    uint32_t i = 0;
    while (i < length) {
        const uint8_t b = p[i];
        if (b <= 0x80) {
            i++;
        } else if (b != 0xFF && i + 1 < length && in(p[i + 1], 0x40, 0xFE) && p[i + 1] != 0x7F) {
            i += 2;
        } else if (b != 0xFF && i + 3 < length && in(p[i + 1], 0x30, 0x39) &&
                   in(p[i + 2], 0x81, 0xFE) && in(p[i + 3], 0x30, 0x39)) {
            i += 4;
        } else {
            p[i++] = kStar;
        }
    }
    return 0;
}

int32_t
fldr_row_repair_utf8_char(char* bytes, uint32_t length)
{
    auto* p = reinterpret_cast<uint8_t*>(bytes);
    uint32_t i = 0;
    while (i < length) {
        const uint32_t n = utf8_char_len(p + i, length - i);
        if (n == 0) {
            p[i++] = kStar;
        } else {
            i += n;
        }
    }
    return 0;
}

int32_t
fldr_row_repair_integrated_char(int32_t char_code, char* bytes, uint32_t length)
{
    switch (char_code) {
    case PG_UTF8:
        return fldr_row_repair_utf8_char(bytes, length);
    case PG_GBK:
        return fldr_row_repair_gbk_char(bytes, length);
    case PG_GB18030:
        return fldr_row_repair_gb18030_char(bytes, length);
    default:
        return 0;
    }
}

int32_t
fldr_integrated_char_repair(fldr_inst* inst, fldr_task* task)
{
    for (uint32_t i = 0; i < task->n_rows; i++) {
        const uint32_t s = task->row_offs[i];
        const uint32_t e = fldr_task_row_end(task, i);
        if (e > s) {
            fldr_row_repair_integrated_char(inst->opts.character_code, task->text + s, e - s);
        }
    }
    return 0;
}

void
fldr_inc_err_count(fldr_inst* inst, int64_t n)
{
    // The reader and the task threads test the count without the mutex
    // (fldr_gbl_err_reache_max).
    os_mutex2_enter(&inst->load_rs.mutex);
    __atomic_add_fetch(&inst->load_rs.rows_error, n, __ATOMIC_RELEASE);
    os_mutex2_exit(&inst->load_rs.mutex);
}

int32_t
fldr_charset_cvt_if_necessary(rt_memobj* mem, fldr_inst* inst, fldr_load* load, fldr_task* task)
{
    (void)load;
    const int32_t from = inst->opts.character_code;
    const int32_t to = static_cast<int32_t>(inst->server_code);
    if (fldr_data_need_cvt(from, to) == 0) {
        if (inst->opts.unrep_char_mode == 1) {
            fldr_integrated_char_repair(inst, task);
        }
        return 0;
    }
    if (task->n_rows == 0) {
        return 0;
    }
    // The offsets are 32-bit: four times the text must stay inside them.
    const uint64_t cap = static_cast<uint64_t>(task->text_len) * 4;
    if (cap > kOutCap) {
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    // From the task's memory, which frees it with the task.
    (void)mem;
    rt_memobj* m = task->mem;
    auto* out = static_cast<char*>(
        fldr_mem_alloc(fldr_get_env(), m, cap == 0 ? 1 : cap, __FILE__, __LINE__));
    if (out == nullptr) {
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    uint32_t* offs = task->row_offs;
    if (from == PG_UTF8 && fldr_task_row_end(task, 0) - offs[0] >= 3 &&
        memcmp(task->text + offs[0], "\xEF\xBB\xBF", 3) == 0) {
        offs[0] += 3;
    }
    uint64_t opos = 0;
    uint32_t next = offs[0];
    uint32_t rows = task->n_rows;
    for (uint32_t i = 0; i < task->n_rows; i++) {
        const uint32_t s = next;
        const uint32_t e = fldr_task_row_end(task, i);
        next = offs[i + 1];
        const uint64_t row_start = opos;
        offs[i] = static_cast<uint32_t>(opos);
        if (e <= s) {
            continue;
        }
        const char* src = task->text + s;
        uint64_t left = e - s;
        bool rejected = false;
        while (left > 0) {
            uint64_t used = 0;
            uint64_t wrote = 0;
            int32_t rc;
            if (to == PG_UTF8) {
                rc = xq_LocalToUtf(src, left, from, out + opos, cap - opos, nullptr, &used, &wrote);
            } else if (from == PG_UTF8) {
                rc = xq_UtfToLocal(src, left, to, out + opos, cap - opos, nullptr, &used, &wrote);
            } else {
                rc = xq_GbkToGb18030(src, left, out + opos, cap - opos, nullptr, &used, &wrote);
            }
            opos += wrote;
            if (rc == 0) {
                break;
            }
            if (inst->opts.unrep_char_mode != 1 || opos >= cap) {
                rejected = true;
                break;
            }
            out[opos++] = static_cast<char>(kStar);
            const uint64_t skip = used + 1 < left ? used + 1 : left;
            src += skip;
            left -= skip;
        }
        if (!rejected) {
            continue;
        }
        opos = row_start;
        fldr_print_err(inst, FLDR_E_DATA, nullptr, 0);
        const char* row = task->text + s;
        fldr_fill_bad_data(inst, row,
                           fldr_get_bad_data_len(row, static_cast<int32_t>(e - s), task->row_term,
                                                 task->row_term_len));
        fldr_inc_err_count(inst, 1);
        if (fldr_gbl_err_reache_max(inst) != 0) {
            rows = i;
            break;
        }
    }
    offs[rows] = static_cast<uint32_t>(opos);
    task->n_rows = rows;
    // The converted rows follow each other: the bytes of rows WHEN dropped were
    // not converted.
    for (uint32_t i = 0; i < rows && task->row_ends != nullptr; i++) {
        task->row_ends[i] = offs[i + 1];
    }
    if (task->cvt_text != nullptr) {
        fldr_mem_free(fldr_get_env(), task->mem, task->cvt_text);
    }
    task->cvt_text = out;
    task->text = out;
    task->text_len = static_cast<uint32_t>(opos);
    return 0;
}

}  // extern "C"
