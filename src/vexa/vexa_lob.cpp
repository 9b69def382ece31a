// The LOB calls of the call interface: length, read, write, truncate, assign and
// compare on a locator. Values kept in the row are answered from the locator's
// copy; everything else is one or more exchanges on the locator's connection.
// GET_LOB_LEN and GET_LOB_DATA go to the side the value was read on,
// SET_LOB_DATA and LOB_TRUNCATE to the primary.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_cvt_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "vexa_wide.h"
#include "xq/imem.h"
#include "xq/ucvt.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Carries out the LOB calls on a locator handle. The server-facing calls pass through as_lob and
// enter, which settle the handle, its diagnostics and its state, and then either use the copy in
// lob->info or send requests through exchange with a pooled buffer. Assign and compare work on the
// locators' fields alone and contact no server. Results are 0, 1 for success with a warning, a
// negative code for a failure, and -2 for a bad handle. Write and truncate go to the server first
// and adjust row_flag, the in-row copy or len_known afterwards, because later length and read
// calls trust those fields.
constexpr int32_t kUtf16 = 12;
// The highest start position accepted when the connection lacks the long-LOB flag: 2147483647.
constexpr uint64_t kShortMax = 0x7fffffffull;
// Converted wide text up to this many bytes stays on the stack in vexa_lob_write_inner; longer
// text goes to the heap.
constexpr uint32_t kWideLocal = 4096;
constexpr uint32_t kConvBuf = 32768;

// Side 1 without server information falls back to side 0. With neither known the result is 0, so
// the shorter limits apply.
int32_t
llob(const vhcon_t* con, int32_t side)
{
    const vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    if (svr == nullptr) {
        svr = con->svr[0];
    }
    return svr != nullptr ? svr->key.llob_flag : 0;
}

int32_t
read_side(const vhloblctr_t* lob)
{
    return lob->svr_side == 1 ? 1 : 0;
}

// Returns -1 whatever the code is; the code itself is found in the locator's record. lob must not
// be null.
int32_t
fail(vhloblctr_t* lob, int32_t code)
{
    vexa_diag_add_rec(&lob->diag, code, -1, -1, nullptr, lob->con->lang_id, lob->con->local_code);
    return -1;
}

vhloblctr_t*
as_lob(void* h)
{
    return h != nullptr && vexa_hndl_valid(h, VSQL_HANDLE_LOB_LOCATOR) != 0
               ? static_cast<vhloblctr_t*>(h)
               : nullptr;
}

// The entry of length, read, write and truncate: 0, or the failure (-2 without a
// record).
int32_t
enter(vhloblctr_t* lob)
{
    // Comes first because without a locator there is nowhere to keep a record; as_lob turns a null
    // or wrong handle into this null.
    if (lob == nullptr) {
        return -2;
    }
    vexa_diag_clear(&lob->diag);
    // While the connection has an asynchronous call under way, the locator must not start an
    // exchange on it.
    if (lob->con->async) {
        return fail(lob, VEXA_E_SEQUENCE);
    }
    if (!lob->valid) {
        return fail(lob, VEXA_E_HANDLE_STATUS);
    }
    return 0;
}

uint8_t
is_clob(const vhloblctr_t* lob)
{
    return lob->type.dtype == 19 ? 1 : 0;
}

// A block of the allocation registry freed at the end of its scope.
struct Block {
    uint8_t* p;
    explicit Block(size_t n)
        : p(static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, n, __FILE__, __LINE__)))
    {}
    // Runs on every way out of the scope, so the early returns in the write loop need no clean-up.
    // Copying is deleted because two owners would free the same block twice.
    ~Block() { di_free(&vexa_mem_mgmt, p); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

// A pooled buffer of the connection given back at the end of its scope.
struct PoolBuf {
    vhcon_t* con;
    msgbuf* b;
    explicit PoolBuf(vhcon_t* c) : con(c), b(vexa_alloc_con_msgbuf(c)) {}
    // Gives the buffer back on early returns too, such as a failed piece in the middle of a read.
    ~PoolBuf() { vexa_release_con_msgbuf(con, b); }
    PoolBuf(const PoolBuf&) = delete;
    PoolBuf& operator=(const PoolBuf&) = delete;
};

// Sends the request built in buf to side: 0, or -1 with the failure's record.
int32_t
exchange(vhloblctr_t* lob, msgbuf* buf, int32_t built, int32_t side)
{
    // built is the result of the request builder, which callers run inside the argument list. A
    // negative one means the request was not built, so nothing is sent and that code is recorded.
    if (built < 0) {
        return fail(lob, built);
    }
    buf->svr_side = side;
    int32_t rc = vexa_msg(lob->con, buf);
    return rc < 0 ? fail(lob, rc) : 0;
}

// The copy of a value kept in row is given up: the server holds the value and
// the next call asks it.
void
forget_copy(vhloblctr_t* lob)
{
    // Any value but 1 sends later calls to the server. len_known is cleared too, or the length
    // call would still answer from the old total_len.
    lob->info.row_flag = 2;
    lob->info.inrow_len = 0;
    lob->len_known = 0;
}

}  // namespace

extern "C" {

int32_t
vexa_lob_get_length_inner(void* h, int64_t* len)
{
    vhloblctr_t* lob = as_lob(h);
    int32_t rc = enter(lob);
    if (rc != 0) {
        return rc;
    }
    if (len == nullptr) {
        return fail(lob, VEXA_E_NULL_POINTER);
    }
    vexa_lob_info& li = lob->info;
    // A locator in state 1 has -1 as its length and needs no exchange. vexa_lob_write_inner sets
    // the state back to 0.
    if (li.state == 1) {
        *len = -1;
        return 0;
    }
    if (li.row_flag == 1) {
        // The length of a CLOB is in characters, so the copy is counted in the server's character
        // set: two characters of three bytes each give 2, not 6. Other values take total_len as it
        // stands.
        if (is_clob(lob)) {
            int64_t chars = 0, bytes = 0;
            vexa_cacl_chars(reinterpret_cast<const char*>(li.inrow_data), li.inrow_len,
                            static_cast<int32_t>(lob->con->svr_code), &chars, &bytes);
            *len = chars;
        } else {
            *len = li.total_len;
        }
        return 0;
    }
    // An earlier answer is reused until a write or forget_copy clears len_known.
    if (lob->len_known) {
        *len = li.total_len;
        return 0;
    }
    PoolBuf pb(lob->con);
    if (pb.b == nullptr) {
        return fail(lob, VEXA_E_OUT_OF_MEMORY);
    }
    if (exchange(lob, pb.b, vexa_req_get_lob_len(lob, pb.b, is_clob(lob)), read_side(lob)) < 0) {
        return -1;
    }
    rc = vexa_resp_get_lob_len(lob, pb.b);
    // 1 is a success with a warning, so the length is kept and cached just as for 0.
    if (rc == 0 || rc == 1) {
        lob->len_known = 1;
        *len = li.total_len;
    }
    return rc;
}

// start counts from 1, and a count of 0 means as much as buf holds. n_read receives the units
// copied and n_written the bytes. Both are left untouched on failure, even if earlier pieces
// already reached buf.
int32_t
vexa_lob_read_inner(void* h, uint64_t start, int16_t ctype, int64_t count, void* buf,
                    int64_t buf_len, int64_t* n_read, int64_t* n_written, int32_t wide)
{
    vhloblctr_t* lob = as_lob(h);
    int32_t rc = enter(lob);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* con = lob->con;
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    if (wide) {
        zi.app_code = kUtf16;
    }
    // Both character types are folded into VSQL_C_NCHAR so that the checks and copies below deal
    // with one. VSQL_C_WCHAR selects UTF-16 output even when wide is 0.
    if (ctype == VSQL_C_CHAR) {
        ctype = VSQL_C_NCHAR;
        zi.char_flag = 0;
    } else if (ctype == VSQL_C_WCHAR) {
        ctype = VSQL_C_NCHAR;
        zi.app_code = kUtf16;
    }
    vexa_lob_info& li = lob->info;
    // Tested before start, buffer and type, so such a value can be read without a usable buffer.
    // n_read is required here because the -1 in it is how the caller learns of this state.
    if (li.state == 1) {
        if (n_read == nullptr) {
            return fail(lob, VEXA_E_NULL_POINTER);
        }
        *n_read = -1;
        if (n_written != nullptr) {
            *n_written = -1;
        }
        return 0;
    }
    // Positions start at 1, so 0 is refused. The long-LOB flag is taken from the side that will
    // serve the read.
    if (start == 0 || (start > kShortMax && !llob(con, read_side(lob)))) {
        return fail(lob, VEXA_E_DESC_INDEX);
    }
    if (buf == nullptr || buf_len <= 0) {
        return fail(lob, VEXA_E_DATA_BUFFER);
    }
    const bool clob = is_clob(lob) != 0;
    // No conversion between the kinds: a CLOB is read as characters, and binary output needs dtype
    // 12.
    if (!(ctype == VSQL_C_NCHAR && clob) && !(ctype == VSQL_C_BINARY && lob->type.dtype == 12)) {
        return fail(lob, VEXA_E_C_TYPE);
    }
    if (count < 0) {
        return fail(lob, VEXA_E_PARAMETER_VALUE);
    }
    // Gives the character and the byte copy one shape, so both the in-row path and the loop can
    // use it. Positions passed to it count from 1.
    auto copy = [&](int64_t pos, int64_t max, uint8_t* out, int64_t room, int64_t* bytes,
                    int64_t* units) {
        int64_t ind = 0;
        return clob ? vexa_copy_chars_from_pos(lob, pos, ctype, max, &zi, out, room, &ind, bytes,
                                               units)
                    : vexa_copy_bytes_from_pos(lob, pos, ctype, max, &zi, out, room, &ind, bytes,
                                               units);
    };
    if (li.row_flag == 1) {
        int64_t bytes = 0, units = 0;
        rc = copy(static_cast<int64_t>(start), count, static_cast<uint8_t*>(buf), buf_len, &bytes,
                  &units);
        if (rc == 0 || rc == 1) {
            if (n_read != nullptr) {
                *n_read = units;
            }
            if (n_written != nullptr) {
                *n_written = bytes;
            }
        }
        return rc;
    }
    PoolBuf pb(con);
    if (pb.b == nullptr) {
        return fail(lob, VEXA_E_OUT_OF_MEMORY);
    }
    // Requests count from 0 while callers count from 1: start 1 becomes pos 0.
    const int64_t pos = static_cast<int64_t>(start) - 1;
    int64_t units_read = 0, bytes_written = 0, room = buf_len;
    auto* out = static_cast<uint8_t*>(buf);
    int32_t last = 0;
    for (;;) {
        // 0 stands for no limit, so a limited read must not arrive here with nothing left; the
        // units_read >= count test below ends the loop before that. With count 10 and 4 units
        // read, want is 6.
        const int64_t want = count == 0 ? 0 : count - units_read;
        // The next request starts after the units actually copied, not after the piece received,
        // so whatever part of a piece was not copied is asked for again.
        if (exchange(lob, pb.b, vexa_req_read_lob(lob, pb.b, pos + units_read, clob ? 1 : 0),
                     read_side(lob)) < 0) {
            return -1;
        }
        int32_t more = 0;
        rc = vexa_resp_read_lob(lob, pb.b, &more);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        int64_t bytes = 0, units = 0;
        if (li.inrow_len != 0) {
            // The piece sits in the locator's data area, read from its start.
            last = copy(1, want, out + bytes_written, room, &bytes, &units);
            if (last != 0 && last != 1) {
                return last;
            }
        }
        units_read += units;
        bytes_written += bytes;
        room -= bytes;
        // The bytes == 0 test guarantees an end: without progress the next request would ask for
        // the same position again. The other tests stop at a full buffer, a satisfied count, the
        // end of the value or a cut already reported.
        if (bytes == 0 || room <= 0 || (count != 0 && units_read >= count) || li.read_over == 1 ||
            last == 1) {
            break;
        }
    }
    // A buffer used up on a piece boundary, while the server says the value goes
    // on, cut the value as surely as one used up inside a piece: an application
    // that reads while the result is 1 must come back for the rest.
    if (last == 0 && room <= 0 && li.read_over != 1) {
        vexa_diag_add_rec(&lob->diag, VEXA_W_STR_TRUNCATED, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        last = 1;
    }
    if (n_read != nullptr) {
        *n_read = units_read;
    }
    if (n_written != nullptr) {
        *n_written = bytes_written;
    }
    return last;
}

// Text is brought to the local character set, checked for whole characters and sent in pieces, and
// the in-row copy is then brought in line. start counts from 1; n_written is in the units the
// server reports.
int32_t
vexa_lob_write_inner(void* h, uint64_t start, int16_t ctype, void* data, uint64_t len,
                     uint64_t* n_written, int32_t wide)
{
    vhloblctr_t* lob = as_lob(h);
    int32_t rc = enter(lob);
    if (rc != 0) {
        return rc;
    }
    vhcon_t* con = lob->con;
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    // Writes go to the primary, so conversion and the start limit use side 0 even if the value was
    // read elsewhere.
    zi.svr_side = 0;
    if (start == 0 || (start > kShortMax && !llob(con, 0))) {
        return fail(lob, VEXA_E_DESC_INDEX);
    }
    if (data == nullptr) {
        return fail(lob, VEXA_E_DATA_BUFFER);
    }
    // Unlike the read, this does not fold VSQL_C_CHAR or VSQL_C_WCHAR: the caller passes
    // VSQL_C_NCHAR and sets wide for UTF-16.
    if (ctype != VSQL_C_NCHAR && ctype != VSQL_C_BINARY) {
        return fail(lob, VEXA_E_C_TYPE);
    }
    // Set to 0 up front and to the total only at the end, so a failure after some pieces still
    // leaves 0.
    if (n_written != nullptr) {
        *n_written = 0;
    }
    if (len == 0) {
        return 0;
    }
    const auto local = static_cast<pg_encoding>(con->local_code);
    const char* src = static_cast<const char*>(data);
    uint64_t src_len = len;
    char small[kWideLocal];
    char* heap = nullptr;
    struct HeapGuard {
        // A reference, not a copy: heap is still null here and is assigned later, and the guard
        // has to free what it points to at the end.
        char*& p;
        ~HeapGuard() { di_free(&vexa_mem_mgmt, p); }
    } heap_guard{heap};
    if (ctype == VSQL_C_NCHAR) {
        if (wide) {
            uint64_t need = 0;
            // This first pass counts the bytes needed. Clearing the lowest bit keeps whole 2-byte
            // units: a len of 7 is taken as 6. Broken input gives a warning, and the write goes on
            // unless nothing could be converted.
            if (xq_get_utf16_to_local_byte_num(data, len & ~1ull, local, &need) != 0) {
                vexa_diag_add_rec(&lob->diag, VEXA_W_CHAR_BROKEN, -1, -1, nullptr, con->lang_id,
                                  con->local_code);
                if (need == 0) {
                    return 1;
                }
            }
            char* dst = small;
            if (need > sizeof(small)) {
                heap = static_cast<char*>(di_malloc(&vexa_mem_mgmt, need, __FILE__, __LINE__));
                if (heap == nullptr) {
                    return fail(lob, VEXA_E_OUT_OF_MEMORY);
                }
                dst = heap;
            }
            // A surrogate pair becomes one character, as it does in the SQL text
            // and in parameter values, so the CLOB holds what a literal would.
            uint64_t chars = 0, got = 0;
            // need is the room in dst, while got is what was really written and becomes the source
            // length.
            vexa_wide_value_to_svr(data, len & ~1ull, local, dst, need, &chars, &got);
            src = dst;
            src_len = got;
        }
        int64_t chars = 0, bytes = 0;
        // src_len shrinks to the bytes of the characters counted, so a broken tail is not sent.
        // The loop depends on this length to recognise its last piece. If no character is left,
        // the call ends with the warning and no exchange.
        if (vexa_cacl_chars(src, static_cast<int64_t>(src_len), local, &chars, &bytes) !=
            VEXA_W_SUCCESS) {
            vexa_diag_add_rec(&lob->diag, VEXA_W_CHAR_BROKEN, -1, -1, nullptr, con->lang_id,
                              con->local_code);
            if (chars == 0) {
                return 1;
            }
        }
        src_len = static_cast<uint64_t>(bytes);
    }
    PoolBuf pb(con);
    if (pb.b == nullptr) {
        return fail(lob, VEXA_E_OUT_OF_MEMORY);
    }
    Block conv(kConvBuf);
    if (conv.p == nullptr) {
        return fail(lob, VEXA_E_OUT_OF_MEMORY);
    }
    // Remembered before the exchanges, because row_flag is read again after them and the copy may
    // be patched only if it was there from the start.
    const bool was_inrow = lob->info.row_flag == 1;
    uint64_t total = 0, off = 0;
    int64_t pos = static_cast<int64_t>(start) - 1;
    rc = 0;
    while (off < src_len) {
        uint64_t chunk = 0;
        if (ctype == VSQL_C_NCHAR) {
            char piece[VEXA_LOB_WRITE_CHARS];
            int32_t code = 0;
            int64_t next = 0, chars = 0;
            // Called to find how many bytes hold whole characters; what it puts in piece is not
            // used, as the conversion below reads from src. Cutting at a fixed byte count could
            // split a character between two requests.
            chunk = static_cast<uint64_t>(vexa_strcpy_n_chars(piece, sizeof(piece), src + off,
                                                              static_cast<int64_t>(src_len - off),
                                                              0, local, 0, &code, &next, &chars));
            // A piece of 0 bytes would leave off unchanged and the loop would not end.
            if (chunk == 0) {
                break;
            }
        } else {
            chunk = src_len - off < VEXA_LOB_WRITE_BYTES ? src_len - off : VEXA_LOB_WRITE_BYTES;
        }
        uint64_t m = 0, consumed = 0, src_total = 0;
        int32_t cr = vexa_ctype2dtype(src + off, static_cast<int64_t>(chunk), ctype, conv.p,
                                      kConvBuf, &lob->type, &zi, &m, &consumed, &src_total);
        if (cr < 0) {
            return fail(lob, cr);
        }
        // Tell the server where the sequence begins and ends. A binary value of
        // VEXA_LOB_WRITE_BYTES + 1 bytes goes out as 1/0 and then 0/1; a value that fits one piece
        // has both set.
        const int32_t first = off == 0 ? 1 : 0;
        const int32_t last = off + chunk == src_len ? 1 : 0;
        if (exchange(lob, pb.b,
                     vexa_req_lob_write(lob, pb.b, first, last, pos, conv.p,
                                        static_cast<uint32_t>(m), is_clob(lob)),
                     0) < 0) {
            return -1;
        }
        uint32_t units = 0;
        rc = vexa_resp_lob_write(lob, pb.b, &units);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        total += units;
        // pos moves by the units the server reports and off by source bytes. The two differ when a
        // character takes several bytes, so neither can stand in for the other.
        pos += units;
        off += chunk;
    }
    vexa_lob_info& li = lob->info;
    li.state = 0;
    if (li.row_flag == 1) {
        int32_t up = VEXA_LOB_COPY_DROPPED;
        // A copy held since before the call gets the same change as the server's value, with start
        // still counted from 1. If row_flag became 1 during the call, there is no earlier copy to
        // patch, so up stays VEXA_LOB_COPY_DROPPED and the copy is given up.
        if (was_inrow) {
            up = is_clob(lob) ? vexa_set_chars_from_pos(lob, static_cast<int64_t>(start), ctype,
                                                        &zi, src, static_cast<int64_t>(src_len))
                              : vexa_set_bytes_from_pos(lob, static_cast<int64_t>(start), ctype,
                                                        &zi, src, static_cast<int64_t>(src_len));
        }
        if (up == VEXA_LOB_COPY_DROPPED) {
            forget_copy(lob);
        } else {
            rc = up;
        }
    } else {
        // The old length no longer holds, and the data area may still contain a piece from an
        // earlier read.
        lob->len_known = 0;
        li.inrow_len = 0;
    }
    if (n_written != nullptr) {
        *n_written = total;
    }
    return rc;
}

int32_t
vexa_lob_truncate_inner(void* h, uint64_t new_len, uint64_t* out_len)
{
    vhloblctr_t* lob = as_lob(h);
    int32_t rc = enter(lob);
    if (rc != 0) {
        return rc;
    }
    // Without the long-LOB flag the length travels in 4 bytes: one that does not
    // fit is refused rather than sent cut.
    if (new_len > 0xFFFFFFFEull && !llob(lob->con, 0)) {
        return fail(lob, VEXA_E_DESC_INDEX);
    }
    // The length is passed on as a signed 64-bit number, where anything larger would turn
    // negative.
    if (new_len > static_cast<uint64_t>(INT64_MAX)) {
        return fail(lob, VEXA_E_DESC_INDEX);
    }
    PoolBuf pb(lob->con);
    if (pb.b == nullptr) {
        return fail(lob, VEXA_E_OUT_OF_MEMORY);
    }
    const bool was_inrow = lob->info.row_flag == 1;
    // The server cuts first, so a refused truncation leaves the local copy at its full length.
    if (exchange(lob, pb.b,
                 vexa_req_lob_trunc(lob, pb.b, static_cast<int64_t>(new_len), is_clob(lob)),
                 0) < 0) {
        return -1;
    }
    int64_t n = 0;
    rc = vexa_resp_lob_trunc(lob, pb.b, &n);
    if (rc != 0 && rc != 1) {
        return rc;
    }
    lob->resume_pos = 0;
    // The copy is cut only if it was there before the call and the answer has not changed
    // row_flag.
    if (was_inrow && lob->info.row_flag == 1) {
        int32_t cut = vexa_trunc_lob_to_pos(lob, static_cast<int64_t>(new_len));
        if (cut < 0) {
            return cut;
        }
    }
    if (out_len != nullptr) {
        *out_len = static_cast<uint64_t>(n);
    }
    return rc;
}

int32_t
vexa_lob_info_assign(const vexa_lob_info* src, vexa_lob_info* dst)
{
    dst->state = src->state;
    dst->row_flag = src->row_flag;
    // The data area is copied only for in-row values, and no further than VEXA_LOB_INROW_MAX.
    // Otherwise dst keeps its inrow_len, which is why vexa_lob_assign_inner initialises dst first.
    if (src->row_flag == 1) {
        const uint32_t n =
            src->inrow_len < VEXA_LOB_INROW_MAX ? src->inrow_len : VEXA_LOB_INROW_MAX;
        memcpy(dst->inrow_data, src->inrow_data, n);
        dst->inrow_len = n;
    }
    dst->table_id = src->table_id;
    dst->col_id = src->col_id;
    dst->blob_id = src->blob_id;
    memcpy(dst->rowid, src->rowid, sizeof(dst->rowid));
    dst->total_len = src->total_len;
    dst->group_id = src->group_id;
    dst->file_id = src->file_id;
    dst->page_no = src->page_no;
    // The cur_ fields and read_over are reset instead of copied, so progress made in reading src
    // does not carry over to dst.
    dst->cur_file = 0xFFFF;
    dst->cur_page = 0xFFFFFFFFu;
    dst->cur_offset = 0;
    dst->valid = 1;
    dst->read_over = 0;
    return VEXA_W_SUCCESS;
}

int32_t
vexa_lob_assign_inner(void* s, void* d)
{
    vhloblctr_t* src = as_lob(s);
    vhloblctr_t* dst = as_lob(d);
    // enter is not used here: no exchange takes place, and an invalid source is allowed.
    if (src == nullptr || dst == nullptr) {
        return -2;
    }
    vexa_diag_clear(&src->diag);
    vexa_diag_clear(&dst->diag);
    // Has to come before the reset below, which would otherwise wipe the value about to be copied.
    if (src == dst) {
        return 0;
    }
    // dst is emptied before src is looked at, so assigning from an invalid locator succeeds and
    // leaves dst invalid as well.
    dst->valid = 0;
    dst->type = vexa_type_desc{0, 0, 0, nullptr};
    dst->resume_pos = 0;
    dst->len_known = 0;
    vexa_init_lob_info(&dst->info);
    if (!src->valid) {
        return 0;
    }
    dst->valid = 1;
    dst->type = src->type;
    // Later reads through dst must ask the side src was read on. dst keeps its own connection,
    // since con is not assigned.
    dst->svr_side = src->svr_side;
    dst->len_known = src->len_known;
    vexa_lob_info_assign(&src->info, &dst->info);
    return 0;
}

// Compares what identifies the value, not content fetched from the server: two LOBs with equal
// bytes but different blob_id are not the same. The reading position is ignored.
int32_t
vexa_lob_info_is_same(const vexa_lob_info* a, const vexa_lob_info* b)
{
    if (a == b) {
        return 1;
    }
    // Two separate invalid descriptions do not count as the same.
    if (a->valid != b->valid || a->valid == 0) {
        return 0;
    }
    if (a->state != b->state) {
        return 0;
    }
    // Both are in state 1 here, and the remaining fields do not matter for that state.
    if (a->state == 1) {
        return 1;
    }
    if (a->row_flag != b->row_flag || a->table_id != b->table_id || a->col_id != b->col_id ||
        a->blob_id != b->blob_id || memcmp(a->rowid, b->rowid, sizeof(a->rowid)) != 0 ||
        a->total_len != b->total_len || a->group_id != b->group_id || a->file_id != b->file_id ||
        a->page_no != b->page_no) {
        return 0;
    }
    // Outside the row the matching identifiers are enough; for in-row values the bytes held in the
    // copies decide as well.
    if (a->row_flag != 1) {
        return 1;
    }
    // The lengths are compared first, so a->inrow_len is a valid bound for both areas.
    return a->inrow_len == b->inrow_len && memcmp(a->inrow_data, b->inrow_data, a->inrow_len) == 0
               ? 1
               : 0;
}

int32_t
vexa_lob_is_equal_inner(void* ha, void* hb, int32_t* result)
{
    vhloblctr_t* a = as_lob(ha);
    vhloblctr_t* b = as_lob(hb);
    if (a == nullptr || b == nullptr) {
        return -2;
    }
    vexa_diag_clear(&a->diag);
    vexa_diag_clear(&b->diag);
    int32_t same = 0;
    // An invalid locator equals nothing, not even itself, and that is a result of 0 in a
    // successful call, not a failure. The types must match before the descriptions are compared.
    if (a->valid && b->valid) {
        same = a->type.dtype == b->type.dtype && vexa_lob_info_is_same(&a->info, &b->info) ? 1 : 0;
    }
    if (result != nullptr) {
        *result = same;
    }
    return 0;
}

}  // extern "C"
