// Rows of a task in the connection's character code: converted into a text of
// the task's own, or, when no conversion is needed, broken characters repaired
// in place. Row boundaries stay; a rejected row keeps an empty span.
#include <stdio.h>
#include <string.h>

#include "fldr_rows.h"
#include "xq/ucvt.h"

namespace {

// Turns the rows of a task from the code of the data file into that of the connection, and does
// the same for the separators that later split those rows. fldr_cvt_seps_prepare works once per
// load and keeps converted separators in inst->cvt_seps, while fldr_charset_cvt_if_necessary works
// per task and swaps the task's text and offsets. Both ask fldr_data_need_cvt first; without a
// conversion the task path at most overwrites broken bytes with '*'. Rows and single fields share
// convert_row, so a field converted alone follows the same repair rules as a whole row. Refused
// rows raise the error count kept in the instance.
constexpr uint8_t kStar = 0x2A;
// Upper limit for the output buffer of a task, compared with four times its text length, so a text
// of more than 268173312 bytes is refused.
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
    // The first byte is read before rest is looked at, so callers must have at least one byte
    // left.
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
        // Only the second byte has a narrower range after some lead bytes. E0 80 80 would be an
        // overlong form, so E0 needs A0 or more, and ED must stay below A0 to keep surrogates out.
        if (b == 0xE0) {
            lo = 0xA0;
        } else if (b == 0xED) {
            hi = 0x9F;
        }
    } else if (in(b, 0xF0, 0xF4)) {
        n = 4;
        // F0 needs 90 or more to rule out overlong forms, and F4 stops at 8F because F4 90 80 80
        // would already be U+110000.
        if (b == 0xF0) {
            lo = 0x90;
        } else if (b == 0xF4) {
            hi = 0x8F;
        }
    } else {
        // Continuation bytes 80 to BF, the overlong leads C0 and C1, and F5 to FF cannot start a
        // character.
        return 0;
    }
    // The length test comes first, so p[1] is read only when the whole character lies inside the
    // row.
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

constexpr int32_t kBadConversion = -65043;

// An empty text counts as all below 0x80, so an absent separator never asks for conversion.
bool
all_below_0x80(const char* p, uint16_t len)
{
    for (uint16_t i = 0; i < len; i++) {
        if (static_cast<uint8_t>(p[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

// One conversion between the file's code and the connection's, the way rows go
// (forward) or back; 0 only when every byte was taken.
int32_t
convert_between(int32_t from, int32_t to, bool forward, const char* in, uint64_t len, char* out,
                uint64_t cap, uint64_t* wrote)
{
    uint64_t used = 0;
    *wrote = 0;
    int32_t rc;
    // from and to name the forward direction even when going back: with forward false, in holds
    // bytes in the to code and out receives the from code.
    if (to == PG_UTF8) {
        rc = forward ? xq_LocalToUtf(in, len, from, out, cap, nullptr, &used, wrote)
                     : xq_UtfToLocal(in, len, from, out, cap, nullptr, &used, wrote);
    } else if (from == PG_UTF8) {
        rc = forward ? xq_UtfToLocal(in, len, to, out, cap, nullptr, &used, wrote)
                     : xq_LocalToUtf(in, len, to, out, cap, nullptr, &used, wrote);
    } else {
        // Reached when neither side is UTF-8. from and to are not consulted here: forward is GBK
        // to GB18030, back is the reverse.
        rc = forward ? xq_GbkToGb18030(in, len, out, cap, nullptr, &used, wrote)
                     : xq_Gb18030ToGbk(in, len, out, cap, nullptr, &used, wrote);
    }
    // A zero rc with bytes left over also counts as failure, since a separator converted in part
    // would match the wrong places.
    return rc == 0 && used == len ? 0 : kBadConversion;
}

const char*
hex_of(const char* p, uint16_t len, char* out, size_t cap)
{
    size_t at = 0;
    out[0] = '\0';
    // Each byte needs two digits plus the terminating zero, hence at + 3. With cap 5, two bytes
    // fit as "A1A1" and a third is dropped.
    for (uint16_t i = 0; i < len && at + 3 <= cap; i++) {
        snprintf(out + at, cap - at, "%02X", static_cast<unsigned>(static_cast<uint8_t>(p[i])));
        at += 2;
    }
    return out;
}

// Checks one separator (what names it) and, with out, converts it; -65043 is
// recorded and printed with the separator's bytes.
int32_t
check_sep(fldr_inst* inst, const char* what, const char* bytes, uint16_t len, char* out,
          uint16_t* out_len)
{
    // Takes the converted bytes when the caller passes no out and only wants to know whether the
    // separator converts.
    char own[FLDR_SEP_FIELD];
    uint16_t own_len = 0;
    if (fldr_sep_to_conn(inst, bytes, len, out != nullptr ? out : own,
                         out_len != nullptr ? out_len : &own_len) == 0) {
        return 0;
    }
    char name[FLDR_MSG_MAX];
    // Message languages other than 0 and 2 fall back to 1.
    const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
    fldr_emsg_text(name, kBadConversion, lang, inst->opts.local_code);
    char hex[2 * FLDR_SEP_FIELD + 1];
    // Sized for the message name, the hexadecimal digits and the fixed words around them; snprintf
    // would cut anything longer.
    char text[FLDR_MSG_MAX + 2 * FLDR_SEP_FIELD + 160];
    snprintf(text, sizeof(text),
             "%s: the %s X'%s' has no form in the server's character code, so the converted "
             "rows cannot be split by it",
             name, what, hex_of(bytes, len, hex, sizeof(hex)));
    fldr_inst_add_diag(inst, kBadConversion, text);
    fldr_print_err(inst, kBadConversion, text, 0);
    return kBadConversion;
}

// The three separators of sep checked and, into cvt (a copy of sep), converted.
int32_t
convert_sep_info(fldr_inst* inst, const fldr_sep_info* sep, fldr_sep_info* cvt)
{
    // The first separator that fails ends the work, so cvt may be left converted in part and the
    // caller has to discard it on a nonzero result.
    int32_t rc = check_sep(inst, "field terminator", sep->fld_term, sep->fld_term_len,
                           cvt->fld_term, &cvt->fld_term_len);
    if (rc == 0) {
        rc = check_sep(inst, "enclosure", sep->enclose, sep->enclose_len, cvt->enclose,
                       &cvt->enclose_len);
    }
    if (rc == 0) {
        rc = check_sep(inst, "escape", sep->escape, sep->escape_len, cvt->escape, &cvt->escape_len);
    }
    return rc;
}

// Bytes below 0x80 are the same in the codes handled here, so only a separator with a higher byte
// can differ after conversion. A null sep changes nothing.
bool
sep_info_changes(const fldr_sep_info* sep)
{
    return sep != nullptr && (!all_below_0x80(sep->fld_term, sep->fld_term_len) ||
                              !all_below_0x80(sep->enclose, sep->enclose_len) ||
                              !all_below_0x80(sep->escape, sep->escape_len));
}

// One step of a row's conversion: 0 when every byte was taken.
int32_t
convert_step(int32_t from, int32_t to, const char* src, uint64_t len, char* out, uint64_t cap,
             uint64_t* used, uint64_t* wrote)
{
    const auto f = static_cast<pg_encoding>(from);
    const auto t = static_cast<pg_encoding>(to);
    // The same choice of converter as convert_between going forward, but used and wrote go back to
    // the caller, which needs them to resume after a bad character.
    if (to == PG_UTF8) {
        return xq_LocalToUtf(src, len, f, out, cap, nullptr, used, wrote);
    }
    if (from == PG_UTF8) {
        return xq_UtfToLocal(src, len, t, out, cap, nullptr, used, wrote);
    }
    return xq_GbkToGb18030(src, len, out, cap, nullptr, used, wrote);
}

// Converts one row of len bytes to out[*opos] on; false when the row is refused.
// A character that does not convert becomes '*' in the repairing mode, one per
// byte it could not take. With places, the row goes one character at a time and
// places[k] receives where the file's byte offset k lands in the converted row
// (FLDR_NO_PLACE inside a character), len + 1 entries.
bool
convert_row(const fldr_inst* inst, int32_t from, int32_t to, const char* src, uint64_t len,
            char* out, uint64_t cap, uint64_t* opos, uint32_t* places)
{
    const uint64_t row_start = *opos;
    uint64_t k = 0;
    // Without places the whole rest of the row goes in one call, and the loop comes round again
    // only after a repaired character. An empty row is accepted and writes nothing.
    while (k < len) {
        uint64_t step = len - k;
        if (places != nullptr) {
            places[k] = static_cast<uint32_t>(*opos - row_start);
            // encoding_mblen may read the byte after a lead byte: only one that exists.
            const int32_t w =
                step > 1 ? encoding_mblen(static_cast<pg_encoding>(from), src + k, 0) : 1;
            // A width below 1 or beyond the row leaves step at the rest of the row, so no read
            // passes its end.
            step = w >= 1 && static_cast<uint64_t>(w) < step ? static_cast<uint64_t>(w) : step;
            // From UTF-8 to GBK, the row E4 B8 AD 2C becomes D6 D0 2C: places holds 0,
            // FLDR_NO_PLACE, FLDR_NO_PLACE, 2, and the closing entry places[4] is 3.
            for (uint64_t j = 1; j < step; j++) {
                places[k + j] = FLDR_NO_PLACE;
            }
        }
        uint64_t used = 0;
        uint64_t wrote = 0;
        const int32_t rc =
            convert_step(from, to, src + k, step, out + *opos, cap - *opos, &used, &wrote);
        *opos += wrote;
        if (rc == 0) {
            k += step;
            continue;
        }
        // On refusal *opos already counts the bytes written before the bad character. A caller
        // that goes on using the buffer must set it back.
        if (inst->opts.unrep_char_mode != 1 || *opos >= cap) {
            return false;
        }
        out[(*opos)++] = static_cast<char>(kStar);
        // Skips what was converted plus one bad byte: with used 3 at k 0, work resumes at byte 4.
        // At least one byte goes each time, so the loop ends, and the limit keeps k from passing
        // len. Entries of places after that byte are written again on the next pass.
        k += used + 1 < len - k ? used + 1 : len - k;
    }
    if (places != nullptr) {
        places[len] = static_cast<uint32_t>(*opos - row_start);
    }
    return true;
}

}  // namespace

extern "C" {

// Walks from character to character, as a second byte may look like ASCII and cannot be judged
// alone. A lead byte without a valid second byte becomes '*' and only that byte is passed: 81 30
// 41 turns into 2A 30 41. The length does not change.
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

// The second byte tells the two forms apart: 40 to FE means two bytes, 30 to 39 means four. 81 30
// 81 30 is kept as one character, while 81 30 at the end of the row becomes 2A 30.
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

// One '*' replaces one byte, not one character, which keeps the length: a row ending in E4 B8 ends
// in two stars, since B8 cannot start a character either.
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

// A code other than these three leaves the bytes as they are and still returns 0.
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

// Works row by row so that a lead byte cut off at the end of a row cannot pair with the terminator
// or the next row. Offsets stay valid because the repair keeps every length.
int32_t
fldr_integrated_char_repair(fldr_inst* inst, fldr_task* task)
{
    for (uint32_t i = 0; i < task->n_rows; i++) {
        const uint32_t s = task->row_offs[i];
        const uint32_t e = fldr_task_row_end(task, i);
        // Guards the unsigned subtraction e - s, which would wrap to a huge length if the end lay
        // before the start.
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
fldr_sep_to_conn(const fldr_inst* inst, const char* in, uint16_t len, char* out, uint16_t* out_len)
{
    *out_len = 0;
    // The output is emptied before in is read, so the two must not be the same buffer. After a
    // failure it holds an empty string of length 0.
    out[0] = '\0';
    // The longest accepted separator is FLDR_SEP_FIELD - 1 bytes, leaving room for the terminating
    // zero.
    if (len >= FLDR_SEP_FIELD) {
        return kBadConversion;
    }
    const int32_t from = inst->opts.character_code;
    const int32_t to = static_cast<int32_t>(inst->server_code);
    if (len == 0 || fldr_data_need_cvt(from, to) == 0 || all_below_0x80(in, len)) {
        memcpy(out, in, len);
        out[len] = '\0';
        *out_len = len;
        return 0;
    }
    char conv[4 * FLDR_SEP_FIELD];
    uint64_t n = 0;
    // The converted form must also fit a separator field with its zero; a separator that grows
    // beyond that is refused, not cut.
    if (convert_between(from, to, true, in, len, conv, sizeof(conv), &n) != 0 ||
        n >= FLDR_SEP_FIELD) {
        return kBadConversion;
    }
    // A character without a mapping becomes a substitute, which stands for every
    // other such character too: only a separator that comes back whole is one
    // the converted rows hold where the file holds it.
    char back[4 * FLDR_SEP_FIELD];
    uint64_t m = 0;
    if (convert_between(from, to, false, conv, n, back, sizeof(back), &m) != 0 || m != len ||
        memcmp(back, in, len) != 0) {
        return kBadConversion;
    }
    memcpy(out, conv, n);
    out[n] = '\0';
    *out_len = static_cast<uint16_t>(n);
    return 0;
}

// The copied columns and separators lie in the same block, so one free releases them all. The
// pointer is cleared, which makes a second call harmless.
void
fldr_cvt_seps_free(fldr_inst* inst)
{
    if (inst->cvt_seps != nullptr) {
        fldr_mem_free(fldr_get_env(), inst->mem, inst->cvt_seps);
        inst->cvt_seps = nullptr;
    }
}

int32_t
fldr_cvt_seps_prepare(fldr_inst* inst, const fldr_load* load)
{
    // Separators of an earlier load go first, so every early return below leaves cvt_seps null.
    fldr_cvt_seps_free(inst);
    if (load == nullptr || fldr_data_need_cvt(inst->opts.character_code,
                                              static_cast<int32_t>(inst->server_code)) == 0) {
        return 0;
    }
    for (const fldr_data_file* f = load->first_file; f != nullptr; f = f->next) {
        // A terminator still in hexadecimal is decoded as opening the file will.
        char term[FLDR_SEP_FIELD];
        uint16_t term_len = f->row_term_len;
        memcpy(term, f->row_term, sizeof(term));
        // Hexadecimal is used only when no decoded bytes are present. Text that does not decode
        // counts as empty here and passes the check.
        if (f->row_term_hex[0] != '\0' && term_len == 0 &&
            !fldr_sep_hex_to_bytes(term, &term_len, f->row_term_hex)) {
            term_len = 0;
        }
        char prefix[FLDR_SEP_FIELD];
        uint16_t prefix_len = f->prefix_len;
        memcpy(prefix, f->prefix, sizeof(prefix));
        if (f->prefix_hex[0] != '\0' && prefix_len == 0 &&
            !fldr_sep_hex_to_bytes(prefix, &prefix_len, f->prefix_hex)) {
            prefix_len = 0;
        }
        // Row terminators and line prefixes are only checked. Their converted form is thrown away,
        // and a failure stops the load's preparation before anything is allocated.
        int32_t rc = check_sep(inst, "row terminator", term, term_len, nullptr, nullptr);
        if (rc == 0) {
            rc = check_sep(inst, "line prefix", prefix, prefix_len, nullptr, nullptr);
        }
        if (rc != 0) {
            return rc;
        }
    }
    bool changes = sep_info_changes(load->sep);
    uint32_t n = 0;
    // The loop also counts the columns for the block size, so it runs to the end even once a
    // change is known.
    for (const fldr_col* c = load->first_col; c != nullptr; c = c->next, n++) {
        changes = changes || sep_info_changes(c->sep);
    }
    if (!changes) {
        return 0;
    }
    // One block holds the header, then n columns, then n separator sets; cols and seps are
    // pointers into it.
    const size_t size = sizeof(fldr_cvt_seps) + (sizeof(fldr_col) + sizeof(fldr_sep_info)) * n;
    auto* cs = static_cast<fldr_cvt_seps*>(
        fldr_mem_alloc(fldr_get_env(), inst->mem, size, __FILE__, __LINE__));
    if (cs == nullptr) {
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    memset(cs, 0, size);
    cs->orig = load;
    // A shallow copy: apart from sep, its pointers still lead to the original load, which has to
    // outlive cvt_seps.
    cs->load = *load;
    cs->n_cols = n;
    cs->cols = reinterpret_cast<fldr_col*>(cs + 1);
    cs->seps = reinterpret_cast<fldr_sep_info*>(cs->cols + n);
    int32_t rc = 0;
    if (load->sep != nullptr) {
        cs->gen = *load->sep;
        rc = convert_sep_info(inst, load->sep, &cs->gen);
        cs->load.sep = &cs->gen;
    }
    uint32_t i = 0;
    for (const fldr_col* c = load->first_col; rc == 0 && c != nullptr; c = c->next, i++) {
        // The copy's next still points into the original list, so the copied columns must be
        // reached by index up to n_cols.
        cs->cols[i] = *c;
        if (c->sep != nullptr) {
            cs->seps[i] = *c->sep;
            rc = convert_sep_info(inst, c->sep, &cs->seps[i]);
            cs->cols[i].sep = &cs->seps[i];
        }
    }
    if (rc != 0) {
        fldr_mem_free(fldr_get_env(), inst->mem, cs);
        return rc;
    }
    // Set only when every separator converted, so cvt_seps is either null or complete.
    inst->cvt_seps = cs;
    return 0;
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
    auto* spans = static_cast<uint32_t*>(fldr_mem_alloc(
        fldr_get_env(), m, sizeof(uint32_t) * 2 * static_cast<uint64_t>(task->n_rows), __FILE__,
        __LINE__));
    if (out == nullptr || spans == nullptr) {
        if (out != nullptr) {
            fldr_mem_free(fldr_get_env(), m, out);
        }
        if (spans != nullptr) {
            fldr_mem_free(fldr_get_env(), m, spans);
        }
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    uint32_t* offs = task->row_offs;
    // A UTF-8 byte order mark at the start of the first row is skipped, or it would become part of
    // the first field. The task has at least one row here, so row 0 exists.
    if (from == PG_UTF8 && fldr_task_row_end(task, 0) - offs[0] >= 3 &&
        memcmp(task->text + offs[0], "\xEF\xBB\xBF", 3) == 0) {
        offs[0] += 3;
    }
    uint64_t opos = 0;
    uint32_t next = offs[0];
    uint32_t rows = task->n_rows;
    // Offsets are rewritten in place, each slot after its source start was taken. UTF-8 rows of 6,
    // 0 and 3 bytes holding two, no and one Chinese character give GBK offsets 0, 4, 4 and the end
    // 6.
    for (uint32_t i = 0; i < task->n_rows; i++) {
        const uint32_t s = next;
        const uint32_t e = fldr_task_row_end(task, i);
        next = offs[i + 1];
        const uint64_t row_start = opos;
        offs[i] = static_cast<uint32_t>(opos);
        // The span keeps start and end in the source text, also for rows that are empty or refused
        // below.
        spans[2 * i] = s;
        spans[2 * i + 1] = e > s ? e : s;
        if (e <= s) {
            continue;
        }
        const char* row = task->text + s;
        if (convert_row(inst, from, to, row, e - s, out, cap, &opos, nullptr)) {
            continue;
        }
        // Drops the partial output, so the refused row has zero length and the next one starts at
        // the same offset.
        opos = row_start;
        fldr_print_err(inst, FLDR_E_DATA, nullptr, 0);
        // The row as the reader split it, its enclosed terminators included.
        fldr_fill_bad_data(inst, row, static_cast<int32_t>(e - s));
        // The count has to rise before the limit is tested, or this row would not be part of the
        // test.
        fldr_inc_err_count(inst, 1);
        if (fldr_gbl_err_reache_max(inst) != 0) {
            // The row that reached the limit is left out along with all after it. The function
            // still returns 0, and only the smaller n_rows shows the cut.
            rows = i;
            break;
        }
    }
    // Closing offset: the end of the last row is read from the entry after it.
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
    if (task->src_spans != nullptr) {
        fldr_mem_free(fldr_get_env(), task->mem, task->src_spans);
    }
    // The source text must be saved before text is switched, because the spans are offsets into
    // it.
    task->src_text = task->text;
    task->src_spans = spans;
    task->cvt_text = out;
    task->text = out;
    task->text_len = static_cast<uint32_t>(opos);
    return 0;
}

// Returns the number of bytes written, without a terminating zero, or -1 when the field is refused
// or does not fit. In the repairing mode bad characters become '*'.
int64_t
fldr_field_to_conn(const fldr_inst* inst, const char* field, uint32_t len, char* out, uint64_t cap)
{
    uint64_t n = 0;
    if (!convert_row(inst, inst->opts.character_code, static_cast<int32_t>(inst->server_code),
                     field, len, out, cap, &n, nullptr)) {
        return -1;
    }
    return static_cast<int64_t>(n);
}

// The bytes of the row are converted one character at a time to fill places, which needs room for
// len + 1 entries. After -1 its contents are incomplete.
int64_t
fldr_row_places(const fldr_inst* inst, const char* row, uint32_t len, char* out, uint64_t cap,
                uint32_t* places)
{
    uint64_t n = 0;
    if (!convert_row(inst, inst->opts.character_code, static_cast<int32_t>(inst->server_code), row,
                     len, out, cap, &n, places)) {
        return -1;
    }
    return static_cast<int64_t>(n);
}

}  // extern "C"
