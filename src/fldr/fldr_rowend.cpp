// Row ends of data files: the plain, enclosure-aware and escape-aware searches,
// row counting, skipping rows and the error limit.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fldr_rows.h"
#include "xq/ucvt.h"

namespace {

constexpr int64_t kSkipPiece = 4 * 1048576;
constexpr int64_t kSkipRowsPerPass = 10240;

uint8_t
fldr_lower(uint8_t b)
{
    return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b - 'A' + 'a') : b;
}

bool
fldr_equal_nocase(const char* a, const char* b, uint16_t n)
{
    for (uint16_t i = 0; i < n; i++) {
        if (fldr_lower(static_cast<uint8_t>(a[i])) != fldr_lower(static_cast<uint8_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A positioned read of exactly n bytes; short only at the end of the file.
int32_t
fldr_pread_all(int32_t fd, char* buf, int64_t n, int64_t offset, int64_t* got)
{
    *got = 0;
    while (*got < n) {
        ssize_t r = pread(fd, buf + *got, static_cast<size_t>(n - *got), offset + *got);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FLDR_E_READ_FILE;
        }
        if (r == 0) {
            break;
        }
        *got += r;
    }
    return 0;
}

// The length of the character at s in a multi-byte code, counting only a
// well-formed one: a lead byte whose next bytes cannot follow it is one byte on
// its own, so a row terminator after a broken character still ends the row.
// Bytes below 0x80 are characters of their own in every such code.
int64_t
fldr_row_char_len(int32_t code, const uint8_t* s, int64_t rest)
{
    const uint8_t b = s[0];
    if (b < 0x80 || rest < 2) {
        return 1;
    }
    const uint8_t t = s[1];
    switch (code) {
    case PG_GBK:
    case PG_GB18030:
        if (b == 0x80 || b == 0xFF) {
            return 1;
        }
        if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
            return 2;
        }
        if (code == PG_GB18030 && rest >= 4 && t >= 0x30 && t <= 0x39 && s[2] >= 0x81 &&
            s[2] <= 0xFE && s[3] >= 0x30 && s[3] <= 0x39) {
            return 4;
        }
        return 1;
    case PG_EUC_KR:
        // The extended code's trail bytes begin at 0x41, as the splitter reads them.
        return b >= 0x81 && b <= 0xFE && t >= 0x41 && t <= 0xFE ? 2 : 1;
    case PG_UTF8: {
        const int64_t n = b >= 0xF0 && b <= 0xF4   ? 4
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xC2 && b <= 0xDF ? 2
                                                   : 1;
        if (n > rest) {
            return 1;
        }
        for (int64_t i = 1; i < n; i++) {
            if ((s[i] & 0xC0) != 0x80) {
                return 1;
            }
        }
        return n;
    }
    default:
        return 1;
    }
}

bool
fldr_multibyte_code(int32_t code)
{
    return code == PG_UTF8 || code == PG_GBK || code == PG_GB18030 || code == PG_EUC_KR;
}

// Whether b may be a byte after the first of a character (fldr_row_char_len). A
// byte that cannot always starts a character, so a byte search for a terminator
// that begins with it finds what a search by characters finds.
bool
fldr_row_trail_byte(int32_t code, uint8_t b)
{
    switch (code) {
    case PG_GBK:
        return b >= 0x40 && b <= 0xFE && b != 0x7F;
    case PG_GB18030:
        return (b >= 0x40 && b <= 0xFE && b != 0x7F) || (b >= 0x30 && b <= 0x39);
    case PG_EUC_KR:
        return b >= 0x41 && b <= 0xFE;
    case PG_UTF8:
        return b >= 0x80 && b <= 0xBF;
    default:
        return false;
    }
}

// The first position at or after from where a whole terminator starts a
// character, or -1. from must start a character.
int64_t
fldr_next_term_mb(const uint8_t* s, int64_t from, int64_t length, const char* term,
                  uint16_t term_len, int32_t char_code)
{
    int64_t pos = from;
    while (pos < length) {
        const int64_t rest = length - pos;
        if (rest >= term_len && s[pos] == static_cast<uint8_t>(term[0]) &&
            memcmp(s + pos, term, term_len) == 0) {
            return pos;
        }
        pos += fldr_row_char_len(char_code, s + pos, rest);
    }
    return -1;
}

}  // namespace

extern "C" {

char*
fldr_find_row_ex(const char* text, int64_t length, uint16_t term_len, const char* term)
{
    if (text == nullptr || length <= 0 || term_len == 0 || term_len > length) {
        return nullptr;
    }
    if (term_len == 1) {
        return static_cast<char*>(
            const_cast<void*>(memchr(text, term[0], static_cast<size_t>(length))));
    }
    return static_cast<char*>(
        memmem(text, static_cast<size_t>(length), term, static_cast<size_t>(term_len)));
}

char*
fldr_find_row_db2(const char* text, int64_t length, const char* term, uint16_t term_len,
                  const char* encl, uint16_t encl_len)
{
    if (text == nullptr || term_len == 0) {
        return nullptr;
    }
    int64_t i = 0;
    while (i < length) {
        const int64_t rest = length - i;
        if (rest >= term_len && memcmp(text + i, term, term_len) == 0) {
            return const_cast<char*>(text + i);
        }
        if (encl_len > 0 && rest >= encl_len && memcmp(text + i, encl, encl_len) == 0) {
            const char* close =
                fldr_find_row_ex(text + i + encl_len, rest - encl_len, encl_len, encl);
            if (close == nullptr) {
                return nullptr;
            }
            i = (close - text) + 1;
            continue;
        }
        i++;
    }
    return nullptr;
}

char*
fldr_find_row_mysql(const char* text, int64_t length, const char* term, uint16_t term_len,
                    const char* escape, uint16_t escape_len)
{
    int64_t off = 0;
    while (off < length) {
        char* q = fldr_find_row_ex(text + off, length - off, term_len, term);
        if (q == nullptr) {
            return nullptr;
        }
        const int64_t pos = q - text;
        if (escape_len == 0 || pos < escape_len) {
            return q;
        }
        const bool escaped = fldr_equal_nocase(text + pos - escape_len, escape, escape_len);
        const bool doubled = escaped && pos >= 2 * static_cast<int64_t>(escape_len) &&
                             fldr_equal_nocase(text + pos - 2 * escape_len, escape, escape_len);
        if (!escaped || doubled) {
            return q;
        }
        off = pos + term_len;
    }
    return nullptr;
}

char*
fldr_find_row_mysql_mb(const char* text, int64_t length, const char* term, uint16_t term_len,
                       const char* escape, uint16_t escape_len, int32_t char_code)
{
    if (text == nullptr || term_len == 0) {
        return nullptr;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    // Whether each of the last positions starts a character: an escape counts
    // only where it is a whole character run, never as the trail byte of one.
    constexpr int64_t kRing = 1024;
    static_assert(kRing / 2 > 256, "the ring holds twice the longest escape");
    const int64_t esc = escape_len < kRing / 2 ? escape_len : 0;
    uint8_t starts[kRing];
    auto starts_char = [&](int64_t at) { return at >= 0 && starts[at % kRing] != 0; };
    auto escape_ends_at = [&](int64_t at) {
        return at >= esc && starts_char(at - esc) &&
               fldr_equal_nocase(text + at - esc, escape, static_cast<uint16_t>(esc));
    };
    int64_t pos = 0;
    while (pos < length) {
        starts[pos % kRing] = 1;
        const int64_t rest = length - pos;
        if (rest >= term_len && s[pos] == static_cast<uint8_t>(term[0]) &&
            memcmp(text + pos, term, term_len) == 0) {
            if (esc == 0 || pos < esc) {
                return const_cast<char*>(text + pos);
            }
            const bool escaped = escape_ends_at(pos);
            const bool doubled = escaped && pos >= 2 * esc && escape_ends_at(pos - esc);
            if (!escaped || doubled) {
                return const_cast<char*>(text + pos);
            }
            // The escaped terminator is data: its bytes are read as the
            // characters they are, so one of them can escape what follows, as
            // the search by bytes reads it.
            const int64_t end = pos + term_len;
            while (pos < end) {
                starts[pos % kRing] = 1;
                const int64_t c = fldr_row_char_len(char_code, s + pos, length - pos);
                for (int64_t i = 1; i < c; i++) {
                    starts[(pos + i) % kRing] = 0;
                }
                pos += c;
            }
            continue;
        }
        const int64_t c = fldr_row_char_len(char_code, s + pos, rest);
        for (int64_t i = 1; i < c; i++) {
            starts[(pos + i) % kRing] = 0;
        }
        pos += c;
    }
    return nullptr;
}

char*
fldr_find_row_mb(const char* text, int64_t length, uint16_t term_len, const char* term,
                 int32_t char_code)
{
    if (text == nullptr || length <= 0 || term_len == 0 || term_len > length) {
        return nullptr;
    }
    if (!fldr_row_trail_byte(char_code, static_cast<uint8_t>(term[0]))) {
        return fldr_find_row_ex(text, length, term_len, term);
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    const int64_t at = fldr_next_term_mb(s, 0, length, term, term_len, char_code);
    return at < 0 ? nullptr : const_cast<char*>(text + at);
}

char*
fldr_find_row_db2_mb(const char* text, int64_t length, const char* term, uint16_t term_len,
                     const char* encl, uint16_t encl_len, int32_t char_code)
{
    if (text == nullptr || term_len == 0) {
        return nullptr;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int64_t i = 0;
    while (i < length) {
        const int64_t rest = length - i;
        if (rest >= term_len && memcmp(text + i, term, term_len) == 0) {
            return const_cast<char*>(text + i);
        }
        if (encl_len > 0 && rest >= encl_len && memcmp(text + i, encl, encl_len) == 0) {
            const int64_t close =
                fldr_next_term_mb(s, i + encl_len, length, encl, encl_len, char_code);
            if (close < 0) {
                return nullptr;
            }
            i = close + 1;
            continue;
        }
        i += fldr_row_char_len(char_code, s + i, rest);
    }
    return nullptr;
}

char*
fldr_find_row_new(const fldr_inst* inst, const char* text, int64_t length, uint16_t term_len,
                  const char* term)
{
    const fldr_load* load = inst != nullptr ? inst->cur_load : nullptr;
    // The field splitter reads a file of a multi-byte code by characters in every
    // mode: a trail byte that looks like the terminator, the enclosure or the
    // escape is part of its character for the row search too.
    const int32_t code = inst != nullptr ? inst->opts.character_code : 0;
    const bool by_chars = inst != nullptr && fldr_multibyte_code(code);
    if (inst != nullptr && load != nullptr) {
        if (inst->opts.compatible_mode == 1 && inst->opts.priority_enclose != 0) {
            const uint16_t encl_len = load->row_quote_len > 0 ? 1 : 0;
            if (by_chars) {
                return fldr_find_row_db2_mb(text, length, term, term_len, load->row_quote, encl_len,
                                            code);
            }
            return fldr_find_row_db2(text, length, term, term_len, load->row_quote, encl_len);
        }
        if (inst->opts.compatible_mode == 2 && load->sep != nullptr) {
            if (by_chars) {
                return fldr_find_row_mysql_mb(text, length, term, term_len, load->sep->escape,
                                              load->sep->escape_len, code);
            }
            return fldr_find_row_mysql(text, length, term, term_len, load->sep->escape,
                                       load->sep->escape_len);
        }
    }
    if (by_chars) {
        return fldr_find_row_mb(text, length, term_len, term, code);
    }
    return fldr_find_row_ex(text, length, term_len, term);
}

int32_t
fldr_read_rows(const fldr_inst* inst, const char* text, int64_t length, int32_t last,
               uint16_t term_len, const char* term, int64_t max_rows, uint32_t* row_starts,
               int64_t* out_rows, int64_t* out_bytes)
{
    int64_t rows = 0;
    int64_t pos = 0;
    while (rows < max_rows && pos < length) {
        const char* end = fldr_find_row_new(inst, text + pos, length - pos, term_len, term);
        if (end == nullptr) {
            if (last != 0) {
                if (row_starts != nullptr) {
                    row_starts[rows] = static_cast<uint32_t>(pos);
                }
                rows++;
            }
            pos = length;
            break;
        }
        if (row_starts != nullptr) {
            row_starts[rows] = static_cast<uint32_t>(pos);
        }
        rows++;
        pos = (end - text) + term_len;
    }
    *out_rows = rows;
    *out_bytes = pos;
    return 0;
}

int32_t
fldr_skip_rows_in_file(fldr_inst* inst, fldr_data_file* file, int64_t rows, int64_t* skipped)
{
    *skipped = 0;
    char* buf = static_cast<char*>(malloc(static_cast<size_t>(kSkipPiece + 10)));
    if (buf == nullptr) {
        return -503;
    }
    fldr_file* f = &file->file;
    int64_t done = 0;
    int64_t consumed = 0;
    int32_t rc = 0;
    for (;;) {
        f->offset += consumed;
        consumed = 0;
        const int64_t rest = f->size - f->offset;
        if (rest <= 0 || rows - done <= 0) {
            break;
        }
        const int64_t want = rest < kSkipPiece ? rest : kSkipPiece;
        const int32_t last = rest < kSkipPiece ? 1 : 0;
        int64_t got = 0;
        rc = fldr_pread_all(f->fd, buf, want, f->offset, &got);
        if (rc != 0 || got != want) {
            rc = FLDR_E_READ_FILE;
            fldr_print_err(inst, rc, f->path, 0);
            break;
        }
        const int64_t left = rows - done;
        const int64_t cap = left < kSkipRowsPerPass ? left : kSkipRowsPerPass;
        int64_t n = 0;
        fldr_read_rows(inst, buf, got, last, file->row_term_len, file->row_term, cap, nullptr, &n,
                       &consumed);
        done += n;
        if (consumed == 0) {
            break;
        }
    }
    free(buf);
    *skipped = done;
    return rc;
}

int32_t
fldr_gbl_err_reache_max(fldr_inst* inst)
{
    // ERRORS is unsigned: its largest value (-1 as given) is never reached.
    // Read while send and task threads count errors under the load-result mutex.
    const int64_t errors = __atomic_load_n(&inst->load_rs.rows_error, __ATOMIC_ACQUIRE);
    return errors > static_cast<int64_t>(static_cast<uint32_t>(inst->opts.errors)) ? 1 : 0;
}

}  // extern "C"
