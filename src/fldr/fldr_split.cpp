// Field splitting: one field of a row by fixed position or by its separators.
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fldr_rows.h"
#include "xq/ucvt.h"

namespace {

// Cuts one field off the front of a row and reports where its value lies, its length and how many
// bytes were used up. A call checks for a row with no bytes left, then handles a column with a
// fixed position, and otherwise resolves the separators and scans for them. The scan first tries a
// short path that writes nothing, then starts again with a full scan that knows escapes and
// doubled enclosures. Values point into the row itself; one that had to be rebuilt is copied back
// over its own bytes, so the row must be writable. Positioned and separated columns share a
// caller-held position state.
constexpr int32_t kSingleByte = 9;

bool
fldr_col_has_position(const fldr_col* col)
{
    // A start of -1 counts as no position, whatever the kind says.
    return col != nullptr && col->pos_kind != FLDR_POS_NONE && col->pos_start != -1;
}

// The length is tested before any byte is read, so rest may be zero. An empty pattern does not
// match, which lets callers pass an absent separator without a test of their own.
bool
fldr_bytes_at(const char* p, int64_t rest, const char* pat, uint16_t pat_len)
{
    if (pat_len == 1) {
        return rest >= 1 && *p == *pat;
    }
    return pat_len > 0 && rest >= pat_len && memcmp(p, pat, pat_len) == 0;
}

// Two empty separators do not count as the same; otherwise a load with neither enclosure nor
// escape would be refused.
bool
fldr_same_sep(const char* a, uint16_t a_len, const char* b, uint16_t b_len)
{
    if (a_len == 0 || a_len != b_len) {
        return false;
    }
    return a_len == 1 ? *a == *b : memcmp(a, b, a_len) == 0;
}

int32_t
fldr_null_length(int32_t compat_mode)
{
    // In the other modes a null and an empty value both have length 0 and cannot be told apart by
    // length.
    return compat_mode == 1 || compat_mode == 2 ? -1 : 0;
}

// The value being collected: a slice of the row until an escape or a doubled
// enclosure makes it a copy in the work buffer.
struct fldr_value {
    // Stays valid while building: it marks where the finished copy goes back into the row.
    char* slice;
    int32_t slice_len;
    bool building;
    char* work;
    int32_t work_size;
    int32_t built_len;

    // While the value is still a slice, p is ignored and the length just grows, so the bytes
    // passed must directly follow those already taken. Once building, the bytes are copied and a
    // full work buffer gives false.
    bool take(const char* p, int32_t n)
    {
        if (!building) {
            slice_len += n;
            return true;
        }
        // Comparing with the room left avoids the overflow that built_len + n could have.
        if (n > work_size - built_len) {
            return false;
        }
        memcpy(work + built_len, p, static_cast<size_t>(n));
        built_len += n;
        return true;
    }

    // Moves what the slice holds so far into the work buffer; later calls change nothing. It fails
    // without a work buffer even when the slice is empty.
    bool start_building()
    {
        if (building) {
            return true;
        }
        if (work == nullptr || slice_len > work_size) {
            return false;
        }
        building = true;
        if (slice_len > 0) {
            memcpy(work, slice, static_cast<size_t>(slice_len));
        }
        built_len = slice_len;
        return true;
    }

    int32_t length() const { return building ? built_len : slice_len; }
};

// The value none means that the scan stopped without meeting a field or row terminator.
enum class fldr_end { none, field, row };

// The search for the end of a run of plain bytes, its compare values made once
// per field rather than once per run.
class fldr_plain_scan {
public:
    explicit fldr_plain_scan(const fldr_plain_set& s)
        : set_(s)
#if defined(__SSE2__)
          ,
          k0_(_mm_set1_epi8(static_cast<char>(s.stops[0]))),
          k1_(_mm_set1_epi8(static_cast<char>(s.stops[1]))),
          k2_(_mm_set1_epi8(static_cast<char>(s.stops[2]))),
          k3_(_mm_set1_epi8(static_cast<char>(s.stops[3])))
#endif
    {}

    // Gives the index of the first stop byte in from..end, or end if there is none. A stop byte is
    // just a candidate: it may be the first byte of a longer separator, so callers must compare
    // the whole pattern there.
    int64_t run_end(const char* text, int64_t from, int64_t end) const
    {
        int64_t q = from;
#if defined(__SSE2__)
        // Sixteen bytes at a time, never a byte past end: the last short stretch
        // is read as the sixteen bytes that end at end, the lanes before q masked
        // off.
        if (end >= 16 && from < end) {
            while (end - q >= 16) {
                const uint32_t bits = hits(text + q);
                if (bits != 0) {
                    return q + __builtin_ctz(bits);
                }
                q += 16;
            }
            // Here fewer than 16 bytes are left and end is at least 16, so base lies before q but
            // not before text. With end 40 and from 5, whole blocks cover 5 to 36 and q is 37;
            // base is 24, and the mask 0xFFFF << 13 keeps lanes 13 to 15, which are bytes 37 to
            // 39.
            if (q < end) {
                const int64_t base = end - 16;
                const uint32_t bits = hits(text + base) & (0xFFFFu << (q - base));
                return bits != 0 ? base + __builtin_ctz(bits) : end;
            }
            return q;
        }
#endif
        // No byte reaches 256, so that limit switches the high-byte test off.
        const int32_t high = set_.stop_high != 0 ? 0x80 : 256;
        // With no stops the slots hold zero, and without the n > 0 test a zero byte would end the
        // run.
        const int32_t n = set_.n_stops;
        while (q < end) {
            const int32_t b = static_cast<uint8_t>(text[q]);
            if (b >= high || (n > 0 && (b == set_.stops[0] || b == set_.stops[1] ||
                                        b == set_.stops[2] || b == set_.stops[3]))) {
                break;
            }
            q++;
        }
        return q;
    }

private:
#if defined(__SSE2__)
    // Bit i of the result stands for byte i of the sixteen, so the lowest set bit is the earliest
    // stop.
    uint32_t hits(const char* at) const
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        uint32_t bits = 0;
        if (set_.n_stops > 0) {
            const __m128i m =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, k0_), _mm_cmpeq_epi8(v, k1_)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, k2_), _mm_cmpeq_epi8(v, k3_)));
            bits = static_cast<uint32_t>(_mm_movemask_epi8(m));
        }
        if (set_.stop_high != 0) {
            // The mask collects the top bit of each byte, which is set exactly for 0x80 and above.
            bits |= static_cast<uint32_t>(_mm_movemask_epi8(v));
        }
        return bits;
    }
#endif

    fldr_plain_set set_;
#if defined(__SSE2__)
    __m128i k0_, k1_, k2_, k3_;
#endif
};

// A field the common way: plain bytes up to a one-byte terminator or the row
// terminator, or one enclosed run with nothing between its closing enclosure and
// the terminator. Anything else (escapes, doubled enclosures, bytes after the
// closing enclosure, a field the bytes cut, an enclosure after data, bytes of
// 0x80 and above in a code of several bytes per character) is left to the full
// scan, which then starts over: this path writes nothing.
struct fldr_short_field {
    char* value;
    // Leaves out the enclosures, whereas consumed counts them and the terminators.
    int32_t value_len;
    int32_t consumed;
    // An empty value may be read as null; an enclosure rules that out, as does mode 2.
    bool null_cand;
    // The row terminator came directly after the field, with no field terminator between them.
    bool row_ended;
};

// Needs a one-byte terminator, an enclosure of at most one byte, a row terminator that is not
// empty and no active escape; the caller checks this. For "ab",c with a comma as terminator, close
// is 3, the value is the 2 bytes after the opening enclosure, and consumed is 5. When it returns
// false, f may be partly filled and must be ignored.
bool
fldr_take_short_field(const fldr_plain_scan& plain, char* start, int32_t length, char term,
                      const char* encl, const char* row_term, uint16_t row_term_len, bool single,
                      int32_t compat_mode, fldr_short_field* f)
{
    const int64_t n = length;
    int64_t at = 0;
    f->value = start;
    f->null_cand = compat_mode != 2;
    if (encl != nullptr && n > 0 && start[0] == *encl) {
        // Inside the enclosure only the enclosure, the row terminator and the
        // first byte of a character of several bytes stop the run.
        const fldr_plain_scan inner(
            fldr_plain_set_of(single ? 0 : 1, encl, nullptr, row_term, nullptr));
        // The field terminator is not among the stops, so inside the enclosure it is plain data.
        // The run starts at 1 to pass the opening enclosure.
        const int64_t close = inner.run_end(start, 1, n);
        if (close >= n || start[close] != *encl) {
            return false;
        }
        // In mode 0 a doubled enclosure stands for one enclosure byte, which a slice cannot
        // express. In the other modes the first one closes the value.
        if (compat_mode == 0 && close + 1 < n && start[close + 1] == *encl) {
            return false;
        }
        f->value = start + 1;
        f->value_len = static_cast<int32_t>(close - 1);
        f->null_cand = false;
        at = close + 1;
    } else {
        at = plain.run_end(start, 0, n);
        f->value_len = static_cast<int32_t>(at);
    }
    if (at >= n || (encl != nullptr && start[at] == *encl)) {
        return false;
    }
    // The field terminator is tested before the row terminator, in the same order as in the full
    // scan; both paths must agree on where a field ends.
    if (start[at] == term) {
        at++;
        // A row terminator right behind the field terminator is used up too: ab,\n gives consumed
        // 4 with row_ended false. Whether columns are missing is then judged when the next field
        // is asked for with no bytes left.
        if (fldr_bytes_at(start + at, n - at, row_term, row_term_len)) {
            at += row_term_len;
        }
        f->row_ended = false;
    } else if (fldr_bytes_at(start + at, n - at, row_term, row_term_len)) {
        at += row_term_len;
        f->row_ended = true;
    } else {
        // The run stopped at a byte that begins no complete separator, such as a lone first byte
        // of a longer row terminator.
        return false;
    }
    f->consumed = static_cast<int32_t>(at);
    return true;
}

}  // namespace

extern "C" {

// A null pointer means that the separator is absent; any other must point to at least one byte.
// Just the first byte of each is kept, so the set can stop a run early but cannot miss a
// separator.
fldr_plain_set
fldr_plain_set_of(int32_t stop_high, const char* term, const char* encl, const char* row_term,
                  const char* esc)
{
    fldr_plain_set s{};
    s.stop_high = stop_high != 0 ? 1 : 0;
    const char* const firsts[] = {term, encl, row_term, esc};
    for (const char* p : firsts) {
        if (p != nullptr) {
            s.stops[s.n_stops++] = static_cast<uint8_t>(*p);
        }
    }
    // Unused slots repeat a used one: every slot is then compared without a test.
    for (int32_t i = s.n_stops; i < 4; i++) {
        s.stops[i] = s.stops[0];
    }
    return s;
}

int64_t
fldr_plain_run_end(const fldr_plain_set* s, const char* text, int64_t from, int64_t end)
{
    const fldr_plain_scan scan(*s);
    return scan.run_end(text, from, end);
}

// Turns the column's position, counted from 1, into a pointer and the bytes left from there. With
// a row of 10 bytes and a start of 4, the field begins at row + 3 with 7 bytes left. A column
// without a position leaves both outputs as they were.
int32_t
fldr_nth_val_position_reset(const fldr_col* col, char* row, int32_t row_length, char** io_start,
                            int32_t* io_length)
{
    if (!fldr_col_has_position(col)) {
        return 0;
    }
    const int64_t s = col->pos_start;
    const int64_t e = col->pos_end;
    // A start of 0, a start past the row or an end before the start gives a null pointer, which
    // fldr_get_nth_val_len_pos takes as an empty value. The length stays that of the row, so a row
    // with bytes still reaches that function.
    if (s != 0 && s <= row_length && (e == -1 || e >= s)) {
        *io_start = row + (s - 1);
        *io_length = static_cast<int32_t>(row_length + 1 - s);
    } else {
        *io_start = nullptr;
        *io_length = row_length;
    }
    return 0;
}

// The column's terminator and enclosure each replace the load's on their own, so a column may set
// one and inherit the other; the escape comes from the load alone. The outputs are filled even
// when an error is returned.
int32_t
fldr_get_separator(const fldr_load* load, const fldr_col* col, const char* row_term,
                   uint16_t row_term_len, const char** out_enclosure, uint16_t* out_enclosure_len,
                   const char** out_terminator, uint16_t* out_terminator_len,
                   const char** out_escape, uint16_t* out_escape_len, int32_t* out_null_flag)
{
    (void)row_term;
    (void)row_term_len;
    const fldr_sep_info* own = col != nullptr ? col->sep : nullptr;
    const fldr_sep_info* gen = load != nullptr ? load->sep : nullptr;
    const fldr_sep_info* t = own != nullptr && own->fld_term_len > 0 ? own : gen;
    const fldr_sep_info* en = own != nullptr && own->enclose_len > 0 ? own : gen;
    *out_terminator = t != nullptr ? t->fld_term : "";
    *out_terminator_len = t != nullptr ? t->fld_term_len : 0;
    *out_enclosure = en != nullptr ? en->enclose : "";
    *out_enclosure_len = en != nullptr ? en->enclose_len : 0;
    *out_escape = gen != nullptr ? gen->escape : "";
    *out_escape_len = gen != nullptr ? gen->escape_len : 0;
    *out_null_flag = col != nullptr ? col->null_flag : 0;
    // The escape is compared in every mode, including those in which the scan does not use it.
    if (fldr_same_sep(*out_enclosure, *out_enclosure_len, *out_terminator, *out_terminator_len) ||
        fldr_same_sep(*out_enclosure, *out_enclosure_len, *out_escape, *out_escape_len) ||
        fldr_same_sep(*out_escape, *out_escape_len, *out_terminator, *out_terminator_len)) {
        return FLDR_E_SAME_DELIMITERS;
    }
    return 0;
}

// Returns the length itself on a match, so the result can serve as a count of bytes to skip. Both
// pointers must have length readable bytes.
int32_t
fldr_is_newline_data(const char* text, const char* pattern, int32_t length)
{
    if (length <= 0 || text == nullptr || pattern == nullptr) {
        return 0;
    }
    return memcmp(text, pattern, static_cast<size_t>(length)) == 0 ? length : 0;
}

int32_t
fldr_get_nth_val_len(const fldr_load* load, const fldr_col* col, int32_t last, const char* row_term,
                     uint16_t row_term_len, char* start, int32_t length, int32_t char_code,
                     int32_t compat_mode, int32_t priority_enclose, char** out_value,
                     int32_t* out_length, int32_t* out_consumed, char* work_buffer,
                     int32_t work_size, int32_t* io_position_state)
{
    // Nothing is left of the row. Mode 1 gets -1 here and mode 2 gets 0, unlike fldr_null_length,
    // so the two are not interchangeable.
    if (length <= 0) {
        *out_value = start;
        *out_length = compat_mode == 1 ? -1 : 0;
        *out_consumed = 0;
        // A missing column is an error unless it is the last one or the load accepts missing
        // trailing columns. The outputs are already set in either case.
        const bool trailing = load != nullptr && load->trailing_nullcols != 0;
        return last == 0 && !trailing ? FLDR_E_FEW_COLUMNS : 0;
    }
    return fldr_get_nth_val_len_pos(load, col, last, row_term, row_term_len, start, length,
                                    char_code, compat_mode, priority_enclose, out_value, out_length,
                                    out_consumed, work_buffer, work_size, io_position_state);
}

// The position state links the calls for one row. A positioned field sets it to 1, or to 0 when
// the row has no bytes for it or ends before the field does. A column without a position then
// continues by separators if the state is not 0, and fails if it is.
int32_t
fldr_get_nth_val_len_pos(const fldr_load* load, const fldr_col* col, int32_t last,
                         const char* row_term, uint16_t row_term_len, char* start, int32_t length,
                         int32_t char_code, int32_t compat_mode, int32_t priority_enclose,
                         char** out_value, int32_t* out_length, int32_t* out_consumed,
                         char* work_buffer, int32_t work_size, int32_t* io_position_state)
{
    *out_consumed = 0;
    if (!fldr_col_has_position(col)) {
        if (*io_position_state == 0) {
            return FLDR_E_DATA;
        }
    } else {
        if (start == nullptr) {
            *out_value = nullptr;
            *out_length = 0;
            *io_position_state = 0;
            return 0;
        }
        *io_position_state = 1;
        *out_value = start;
        // A UTF-8 field from a continuation byte starts inside a character: its
        // bytes are no text of the file's code, and would be stored as they are
        // where no conversion follows.
        if (char_code == PG_UTF8 && length > 0 && (static_cast<uint8_t>(start[0]) & 0xC0) == 0x80) {
            return FLDR_E_DATA;
        }
        // Without an end position the field starts at its position but ends at a separator, so it
        // goes on to the scan below.
        if (col->pos_end != -1) {
            int64_t n = length;
            if (n > row_term_len && row_term_len > 0 &&
                memcmp(start + n - row_term_len, row_term, row_term_len) == 0) {
                n -= row_term_len;
            }
            const int64_t s = col->pos_start;
            const int64_t e = col->pos_end;
            int64_t len;
            // The bytes left are counted from pos_start, so s + n - 1 is the position of the last
            // one. With start 4 and 6 bytes left that is 9: an end of 12 gives a short field of 6
            // bytes and clears the state, while an end of 6 gives 3 bytes.
            if (s + n - 1 < e) {
                len = n;
                *io_position_state = 0;
                *out_consumed = static_cast<int32_t>(n);
            } else {
                len = e - s + 1;
                *out_consumed = static_cast<int32_t>(len);
            }
            // A cut by byte position can fall inside a character, and such a field is refused.
            if (pg_check_encoding(char_code) != 0 &&
                xq_get_valid_chars(start, static_cast<uint32_t>(len), char_code, nullptr,
                                   nullptr) == XQ_UCVT_NOT_INTEGRATED) {
                return FLDR_E_DATA;
            }
            *out_length = static_cast<int32_t>(len);
            return 0;
        }
    }
    return fldr_get_nth_val_len_low(load, col, last, row_term, row_term_len, start, length,
                                    char_code, compat_mode, priority_enclose, out_value, out_length,
                                    out_consumed, work_buffer, work_size, io_position_state);
}

// Walks the row from start, skipping over plain runs and deciding at each stop byte what it
// begins. Too few columns is reported with all outputs filled, so a caller can still read the
// value; after FLDR_E_DATA the outputs must not be used.
int32_t
fldr_get_nth_val_len_low(const fldr_load* load, const fldr_col* col, int32_t last,
                         const char* row_term, uint16_t row_term_len, char* start, int32_t length,
                         int32_t char_code, int32_t compat_mode, int32_t priority_enclose,
                         char** out_value, int32_t* out_length, int32_t* out_consumed,
                         char* work_buffer, int32_t work_size, int32_t* io_position_state)
{
    (void)io_position_state;
    const char* encl;
    const char* term;
    const char* esc;
    uint16_t encl_len;
    uint16_t term_len;
    uint16_t esc_len;
    int32_t null_flag;
    int32_t rc = fldr_get_separator(load, col, row_term, row_term_len, &encl, &encl_len, &term,
                                    &term_len, &esc, &esc_len, &null_flag);
    if (rc != 0) {
        return rc;
    }
    const bool escapes = compat_mode == 2 && esc_len > 0;
    const bool trailing = load != nullptr && load->trailing_nullcols != 0;
    const bool single = char_code == kSingleByte;
    // In a code of one byte per character, high bytes are plain data and need not stop a run.
    // Absent separators go in as null, since their first byte must not be read.
    const fldr_plain_scan plain(fldr_plain_set_of(
        single ? 0 : 1, term_len > 0 ? term : nullptr, encl_len > 0 ? encl : nullptr,
        row_term_len > 0 ? row_term : nullptr, escapes ? esc : nullptr));
    if (!escapes && term_len == 1 && encl_len <= 1 && row_term_len > 0) {
        fldr_short_field f;
        if (fldr_take_short_field(plain, start, length, term[0], encl_len == 1 ? encl : nullptr,
                                  row_term, row_term_len, single, compat_mode, &f)) {
            *out_value = f.value;
            const int32_t null_len = fldr_null_length(compat_mode);
            // In mode 1 an empty field between two terminators gets -1, while an empty enclosed
            // one gets 0.
            if (null_flag != 0 || (f.null_cand && f.value_len == 0)) {
                *out_length = null_len;
            } else {
                *out_length = f.value_len;
            }
            *out_consumed = f.consumed;
            return f.row_ended && last == 0 && !trailing ? FLDR_E_FEW_COLUMNS : 0;
        }
    }
    if (work_size < 0) {
        work_size = 0;
    }
    fldr_value v{start, 0, false, work_buffer, work_size, 0};
    // An escape byte is dropped from the value, so with escapes active the value is built from its
    // first byte. Even a field that contains no escape then needs a work buffer large enough for
    // it.
    if (escapes && !v.start_building()) {
        return FLDR_E_DATA;
    }
    // Data has been seen, after which an opening enclosure is an error.
    bool taken = false;
    bool open = false;
    // The closing enclosure has been passed; bytes from there to the terminator are skipped, not
    // added.
    bool closed = false;
    bool null_cand = compat_mode != 2;
    fldr_end ended = fldr_end::none;
    int64_t pos = 0;
    const int64_t n = length;
    // A character of the data file's code; 0 when it is cut by the end.
    auto char_len = [&](int64_t at) -> int64_t {
        int64_t c = 1;
        if (char_code != kSingleByte) {
            const uint8_t b = static_cast<uint8_t>(start[at]);
            // The second byte of a GB18030 character decides whether it has two or four bytes, so
            // a lead byte at the very end counts as cut before its length is asked for.
            if (char_code == PG_GB18030 && at + 1 >= n && b >= 0x81 && b <= 0xFE) {
                return 0;
            }
            c = encoding_mblen(char_code, start, static_cast<uint64_t>(at));
            // A length below one would leave the loop standing still.
            if (c < 1) {
                c = 1;
            }
        }
        return at + c <= n ? c : 0;
    };
    // A byte below 0x80 is a whole character in every code the loader reads, so
    // runs of such bytes that start no separator are taken at once.
    while (pos < n) {
        const int64_t q = plain.run_end(start, pos, n);
        if (q > pos) {
            if (!closed) {
                if (!v.take(start + pos, static_cast<int32_t>(q - pos))) {
                    return FLDR_E_DATA;
                }
                taken = true;
            }
            pos = q;
            continue;
        }
        char* p = start + pos;
        const int64_t rest = n - pos;
        // The escape is tested before the enclosure and the terminators, so that an escaped
        // separator becomes data: a\,b gives a,b.
        if (escapes && fldr_bytes_at(p, rest, esc, esc_len)) {
            pos += esc_len;
            if (pos >= n) {
                break;
            }
            // An escaped N marks a null and ends the scan. For \N, followed by more fields, pos
            // goes to 1, 2 and 3 and the empty value gets the null length. After data, as in ab\N,
            // the value is not empty and keeps its length 2.
            if (start[pos] == 'N') {
                null_cand = true;
                pos++;
                if (open && fldr_bytes_at(start + pos, n - pos, encl, encl_len)) {
                    pos += encl_len;
                    open = false;
                    closed = true;
                }
                if (fldr_bytes_at(start + pos, n - pos, term, term_len)) {
                    pos += term_len;
                    ended = fldr_end::field;
                } else if (fldr_bytes_at(start + pos, n - pos, row_term, row_term_len)) {
                    pos += row_term_len;
                    ended = fldr_end::row;
                }
                break;
            }
            // The character after the escape is taken whole, so none of its later bytes can be
            // mistaken for a separator.
            const int64_t c = char_len(pos);
            if (c == 0) {
                break;
            }
            if (!closed && !v.take(start + pos, static_cast<int32_t>(c))) {
                return FLDR_E_DATA;
            }
            taken = true;
            pos += c;
            continue;
        }
        if (fldr_bytes_at(p, rest, encl, encl_len)) {
            if (closed) {
                return FLDR_E_DATA;
            }
            if (open) {
                if (compat_mode == 0 &&
                    fldr_bytes_at(p + encl_len, rest - encl_len, encl, encl_len)) {
                    // One of the two enclosures is kept. In "a""b", the slice a is copied out, one
                    // enclosure and then b are added, and the value becomes a"b with length 3.
                    if (!v.start_building() || !v.take(p, encl_len)) {
                        return FLDR_E_DATA;
                    }
                    pos += 2 * encl_len;
                    continue;
                }
                open = false;
                closed = true;
                pos += encl_len;
                continue;
            }
            if (taken) {
                return FLDR_E_DATA;
            }
            open = true;
            // An enclosed empty value is an empty string, not a null.
            null_cand = false;
            pos += encl_len;
            // Nothing has been taken yet, so the slice can simply be moved behind the opening
            // enclosure.
            v.slice = start + pos;
            continue;
        }
        int64_t data_len = 0;
        if (fldr_bytes_at(p, rest, term, term_len)) {
            if (!open) {
                pos += term_len;
                ended = fldr_end::field;
                break;
            }
            data_len = term_len;
        } else if (fldr_bytes_at(p, rest, row_term, row_term_len)) {
            // Inside an enclosure a row terminator is data just in mode 1 with priority_enclose
            // set. Otherwise it ends the scan with open still true, and the check after the loop
            // refuses the field.
            if (!(open && compat_mode == 1 && priority_enclose != 0)) {
                pos += row_term_len;
                ended = fldr_end::row;
                break;
            }
            data_len = row_term_len;
        } else {
            // Stepping by whole characters matters where a trailing byte can equal a separator, as
            // in GB18030, whose second byte may be 0x7C, the code of a vertical bar.
            data_len = char_len(pos);
            if (data_len == 0) {
                break;
            }
        }
        if (!closed) {
            if (!v.take(p, static_cast<int32_t>(data_len))) {
                return FLDR_E_DATA;
            }
            taken = true;
        }
        pos += data_len;
    }
    // Catches each way of stopping before the closing enclosure: the end of the bytes, a row
    // terminator or a cut character.
    if (open) {
        return FLDR_E_DATA;
    }
    rc = 0;
    if (ended == fldr_end::field) {
        if (fldr_bytes_at(start + pos, n - pos, row_term, row_term_len)) {
            pos += row_term_len;
        }
    } else if (ended == fldr_end::row) {
        if (last == 0 && !trailing) {
            rc = FLDR_E_FEW_COLUMNS;
        }
    } else {
        // The bytes ended without a terminator. With no field terminator defined, that is a normal
        // end for any column.
        if (term_len > 0 && last == 0 && !trailing) {
            rc = FLDR_E_FEW_COLUMNS;
        }
        if (fldr_bytes_at(start + pos, n - pos, row_term, row_term_len)) {
            pos += row_term_len;
        }
        // The last column uses up whatever is left, such as the bytes of a cut character.
        if (last != 0) {
            pos = n;
        }
    }
    const int32_t vlen = v.length();
    if (v.building) {
        // Escapes and doubled enclosures only drop bytes, so the value fits in the
        // span it was built from.
        const int64_t room = (start + pos) - v.slice;
        // Checked before the copy, which would otherwise overwrite bytes of the next field.
        if (vlen > room) {
            return FLDR_E_DATA;
        }
        if (vlen > 0) {
            // Copying back keeps the result in the row, so the work buffer is free for the next
            // field.
            memmove(v.slice, v.work, static_cast<size_t>(vlen));
        }
    }
    *out_value = v.slice;
    // A column flagged as null is still scanned in full, because the count of used bytes must lead
    // to the next field.
    if (null_flag != 0) {
        *out_length = fldr_null_length(compat_mode);
    } else if (null_cand && vlen == 0) {
        *out_length = fldr_null_length(compat_mode);
    } else {
        *out_length = vlen;
    }
    *out_consumed = static_cast<int32_t>(pos);
    return rc;
}

}  // extern "C"
