// The text of an exported row: separators, enclosures, NULL rules, WIDTH,
// ESCAPE/SEDF translation and REPLACE, and the row's way into a write node.
#include <stdio.h>
#include <string.h>

#include "fexp_int.h"
#include "xq/ucvt.h"

using namespace fexp;

namespace {

// Appends the n bytes whole or not at all. A piece that does not fit sets row->over, and every
// later put or put_byte is then refused, so the row never continues after a gap. Callers may
// therefore ignore the result and test over once at the end. With cap 10 and len 8, n = 2 fits,
// while n = 3 sets over and leaves len at 8. Comparing against cap - len avoids a sum that could
// wrap, as long as len stays within cap.
bool
put(fexp_row* row, const char* bytes, uint32_t n)
{
    if (row->over != 0 || n > row->cap - row->len) {
        row->over = 1;
        return false;
    }
    if (n > 0) {
        memcpy(row->p + row->len, bytes, n);
    }
    row->len += n;
    return true;
}

bool
put_byte(fexp_row* row, char c)
{
    if (row->over != 0 || row->len >= row->cap) {
        row->over = 1;
        return false;
    }
    row->p[row->len++] = c;
    return true;
}

// Decides between copying a value in one piece and passing it byte by byte through
// fldr_get_replace_char. Either option alone, an escape byte or a SEDF list, forces the slow path.
bool
translates(const fldr_inst* inst)
{
    return inst->opts.escape != 0 || inst->opts.sedf_len != 0;
}

// The length goes out beside the pointer, and callers copy by that length instead of looking for a
// terminator. Without a configured null_str the text is the four bytes NULL. Both formatters ask
// for it only when null_mode is 1; otherwise a NULL leaves the field empty.
const char*
null_text(const fldr_inst* inst, uint32_t* len)
{
    if (inst->opts.null_str_len != 0) {
        *len = inst->opts.null_str_len;
        return inst->opts.null_str;
    }
    *len = 4;
    return "NULL";
}

}  // namespace

extern "C" {

// Grows the buffer and never shrinks it. The old contents are not carried over, so reserve before
// writing, not halfway through a value.
int32_t
fexp_buf_reserve(fexp_buf* buf, uint32_t cap)
{
    if (buf->cap >= cap) {
        return 0;
    }
    char* p = static_cast<char*>(fldr_mem_alloc(env(), buf->mem, cap, __FILE__, __LINE__));
    if (p == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    // The old block is released only once the new one exists, so a failed allocation leaves data
    // and cap as they were and the buffer still usable.
    fldr_mem_free(env(), buf->mem, buf->data);
    buf->data = p;
    buf->cap = cap;
    return 0;
}

void
fexp_buf_free(fexp_buf* buf)
{
    fldr_mem_free(env(), buf->mem, buf->data);
    buf->data = nullptr;
    buf->cap = 0;
}

// Tells the two mixed pairs apart: 1 for a GB client with a UTF-8 file, 2 for a UTF-8 client with
// a GB file. Everything else gives 0, including GBK against GB18030 and equal codes.
int32_t
fexp_err_cnvt_mode(fldr_inst* inst)
{
    const int32_t client = inst->opts.local_code;
    const int32_t file = inst->opts.character_code;
    const bool client_gb = client == PG_GB18030 || client == PG_GBK;
    const bool file_gb = file == PG_GB18030 || file == PG_GBK;
    if (client_gb && file == PG_UTF8) {
        return 1;
    }
    if (client == PG_UTF8 && file_gb) {
        return 2;
    }
    return 0;
}

// Appends src to the row with each byte translated and the escape byte doubled. *out receives the
// number of bytes added, which can exceed len: with '"' as the escape and no other translation,
// the three bytes a"b become a""b and *out is 4.
int32_t
fexp_replace_str(fldr_inst* inst, fexp_row* dst, const char* src, uint32_t len, uint32_t* out)
{
    const uint32_t start = dst->len;
    if (!translates(inst)) {
        put(dst, src, len);
    } else {
        const uint8_t esc = inst->opts.escape;
        for (uint32_t i = 0; i < len && dst->over == 0; i++) {
            const uint8_t b = static_cast<uint8_t>(src[i]);
            const char t = static_cast<char>(fldr_get_replace_char(inst, b));
            put_byte(dst, t);
            // The test looks at the source byte, but the byte written twice is its translation, so
            // both halves of the pair are equal even when the escape byte is itself translated.
            if (esc != 0 && b == esc) {
                put_byte(dst, t);
            }
        }
    }
    *out = dst->len - start;
    return dst->over != 0 ? FLDR_E_TOO_LONG : 0;
}

// Applies the column's REPLACE to the raw value first and translates afterwards, so the search
// string is matched against source bytes and the replacement text is itself translated and
// escaped. With search "ab" and replace "x", the value 1ab2ab is appended as 1, x, 2, x. The pad
// blanks follow the value and count in *out.
int32_t
fexp_replace_fun(fldr_inst* inst, const fldr_col* col, fexp_row* dst, const char* src, uint32_t len,
                 uint32_t pad, uint32_t* out)
{
    const uint32_t start = dst->len;
    uint32_t n = 0;
    // An empty search string takes the plain copy below, because with slen 0 a hit would not move
    // pos forward in the loop.
    if (col != nullptr && col->fun_kind == FLDR_FUN_REPLACE && col->fun.search[0] != '\0') {
        const uint32_t slen = static_cast<uint32_t>(strlen(col->fun.search));
        const uint32_t rlen = static_cast<uint32_t>(strlen(col->fun.replace));
        uint32_t pos = 0;
        while (pos < len && dst->over == 0) {
            const char* hit =
                fldr_strstr(src + pos, static_cast<int32_t>(len - pos), col->fun.search, slen);
            if (hit == nullptr) {
                break;
            }
            const uint32_t at = static_cast<uint32_t>(hit - src);
            fexp_replace_str(inst, dst, src + pos, at - pos, &n);
            fexp_replace_str(inst, dst, col->fun.replace, rlen, &n);
            // The scan resumes behind the match in the source, so replacement text is never
            // searched again, even when it contains the search string.
            pos = at + slen;
        }
        if (pos < len) {
            fexp_replace_str(inst, dst, src + pos, len - pos, &n);
        }
    } else {
        fexp_replace_str(inst, dst, src, len, &n);
    }
    if (pad > 0) {
        const char blank =
            translates(inst) ? static_cast<char>(fldr_get_replace_char(inst, ' ')) : ' ';
        for (uint32_t i = 0; i < pad && dst->over == 0; i++) {
            put_byte(dst, blank);
        }
    }
    *out = dst->len - start;
    return dst->over != 0 ? FLDR_E_TOO_LONG : 0;
}

// Brings the field that began at pad_at to its configured width in bytes, by dropping the end or
// adding blanks. With width 5 and pad_at 10, a row length of 18 is set back to 15, and a length of
// 13 gets two blanks. A position past the configured widths is left alone. Nothing else may have
// been appended since the field, or it would be counted as part of it.
void
fexp_set_fix_width_if_necessary(fldr_inst* inst, uint16_t position, fexp_row* row, uint32_t pad_at)
{
    if (position >= inst->opts.n_width || row->over != 0) {
        return;
    }
    const uint32_t width = inst->opts.width[position];
    const uint32_t have = row->len - pad_at;
    if (have > width) {
        row->len = pad_at + width;
        return;
    }
    for (uint32_t i = have; i < width && row->over == 0; i++) {
        put_byte(row, ' ');
    }
}

// Terminator and enclosure are settled separately, so a column with its own terminator can still
// take the load's enclosure. A length of 0 on the column means "not set" and falls back to the
// load. The pointers handed out point into the separator structures, which must outlive their use.
void
fexp_col_seps(const fexp_tsk_sys* ts, const fldr_col* col, const char** term, uint16_t* term_len,
              const char** encl, uint16_t* encl_len)
{
    const fldr_sep_info* own = col->sep;
    const fldr_sep_info* load = ts->load->sep;
    if (own != nullptr && own->fld_term_len != 0) {
        *term = own->fld_term;
        *term_len = own->fld_term_len;
    } else if (load != nullptr) {
        *term = load->fld_term;
        *term_len = load->fld_term_len;
    } else {
        *term = "";
        *term_len = 0;
    }
    if (own != nullptr && own->enclose_len != 0) {
        *encl = own->enclose;
        *encl_len = own->enclose_len;
    } else if (load != nullptr) {
        *encl = load->enclose;
        *encl_len = load->enclose_len;
    } else {
        *encl = "";
        *encl_len = 0;
    }
}

// Copies one finished row and its terminator into the endpoint's current write node. When
// fexp_out_file refuses the row and the node already holds rows, that node is queued for writing,
// *node becomes a free one, and the row is tried again there. A row refused here for size or
// memory is counted in ts->discarded and printed, so the caller need not do either.
int32_t
fexp_put_row(fexp_tsk_sys* ts, fexp_ep* ep, fexp_write_node** node, const char* row, uint32_t len)
{
    fexp_write_sys* ws = ts->write_sys;
    fldr_inst* inst = ts->inst;
    const fldr_data_file* out = ts->out_file;
    const uint32_t term_len = out->row_term_len;
    const bool limited = inst->opts.out_file_rows != 0 || inst->opts.out_file_size != 0;
    for (;;) {
        fexp_write_node* cur = *node;
        if (fexp_out_file(inst, cur, len, ws->node_size, term_len) != 0) {
            if (cur->n_rows > 0) {
                fexp_set_write_node_used(ws, cur);
                *node = fexp_get_free_write_node(ws, ep);
                continue;
            }
            fldr_print_err(inst, FLDR_E_TOO_LONG, nullptr, 0);
            // Reached when even an empty node was refused. The sum is made in 64 bits so that a
            // very long row cannot wrap to a small number; a row that does fit the node goes on to
            // be written after the message.
            if (static_cast<uint64_t>(len) + term_len > ws->node_size) {
                // A row no node can take is refused, never written past the node.
                __atomic_add_fetch(&ts->discarded, 1, __ATOMIC_ACQ_REL);
                return FLDR_E_TOO_LONG;
            }
        }
        // row_ends holds one offset more than there are rows: entry 0 is 0 and entry k is the end
        // of row k. Adding a row writes index n_rows + 1, so the array must grow before that index
        // equals the capacity: with 1024 entries and 1023 rows it is doubled to 2048.
        if (limited && cur->n_rows + 1 >= cur->row_ends_cap) {
            const uint32_t cap = cur->row_ends_cap < 1024 ? 1024 : cur->row_ends_cap * 2;
            auto* grown = static_cast<uint32_t*>(
                fldr_mem_alloc(env(), ts->mem, sizeof(uint32_t) * cap, __FILE__, __LINE__));
            if (grown == nullptr) {
                __atomic_add_fetch(&ts->discarded, 1, __ATOMIC_ACQ_REL);
                fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
                return FLDR_E_OUT_OF_MEMORY;
            }
            if (cur->row_ends != nullptr) {
                memcpy(grown, cur->row_ends, sizeof(uint32_t) * (cur->n_rows + 1));
            } else {
                grown[0] = 0;
            }
            fldr_mem_free(env(), ts->mem, cur->row_ends);
            cur->row_ends = grown;
            cur->row_ends_cap = cap;
        }
        memcpy(cur->buf + cur->used, row, len);
        cur->used += len;
        memcpy(cur->buf + cur->used, out->row_term, term_len);
        cur->used += term_len;
        cur->n_rows++;
        if (limited) {
            // The offset is taken after the terminator, so row k spans row_ends[k - 1] to
            // row_ends[k] with its terminator included.
            cur->row_ends[cur->n_rows] = cur->used;
        }
        return 0;
    }
}

// Finishes one row of the scratch buffer: a row that overran it is refused.
static void
finish_row(fexp_tsk_sys* ts, fexp_ep* ep, fexp_write_node** node, fexp_row* row)
{
    if (row->over != 0) {
        fldr_print_err(ts->inst, FLDR_E_TOO_LONG, nullptr, 0);
        __atomic_add_fetch(&ts->discarded, 1, __ATOMIC_ACQ_REL);
        return;
    }
    fexp_put_row(ts, ep, node, row->p, row->len);
}

// Formats the rows of one bound node column by column. Cell r of column j lies r times the
// column's width into data[j], and its indicator holds the byte length or the NULL mark. Refused
// rows do not change the result, which is 0; they show only in ts->discarded.
int32_t
fldr_format_normal_data(fexp_tsk_sys* ts, fexp_bind_node* bind, fexp_write_node** node,
                        fexp_row* scratch)
{
    fldr_inst* inst = ts->inst;
    const fexp_nmode_sys* sys = ts->nmode;
    const bool null_mode = inst->opts.null_mode == 1;
    for (uint32_t r = 0; r < bind->n_rows; r++) {
        scratch->len = 0;
        scratch->over = 0;
        for (uint16_t j = 0; j < ts->n_out; j++) {
            const fldr_col* col = ts->out_cols[j];
            const char* term;
            const char* encl;
            uint16_t term_len;
            uint16_t encl_len;
            fexp_col_seps(ts, col, &term, &term_len, &encl, &encl_len);
            if (j > 0) {
                put(scratch, term, term_len);
            }
            put(scratch, encl, encl_len);
            // Taken after the opening enclosure, so that the fixed width measures the value alone
            // and cutting it cannot remove the enclosure.
            const uint32_t field_at = scratch->len;
            const int64_t ind = bind->ind[j][r];
            uint32_t n = 0;
            if (ind == VSQL_NULL_DATA) {
                if (null_mode) {
                    uint32_t nl = 0;
                    const char* nt = null_text(inst, &nl);
                    put(scratch, nt, nl);
                }
            } else {
                const char* cell = bind->data[j] + static_cast<uint64_t>(r) * sys->widths[j];
                uint64_t len = ind < 0 ? 0 : static_cast<uint64_t>(ind);
                // The indicated bytes are the value, NULs and all. A cut value holds
                // what its cell has room for: a column bound as text keeps its last
                // byte for the terminator, a LOB cell filled here holds no terminator.
                const bool lob =
                    fexp_coltype_is_lob(static_cast<const fldr_table_col*>(col->tab_col)->type);
                const uint64_t room = lob ? sys->widths[j] : sys->widths[j] - 1u;
                // A text cell 101 bytes wide has room for 100, so an indicator of 250 is cut to
                // 100 and the read stays inside the cell.
                if (len > room) {
                    len = room;
                }
                fexp_replace_fun(inst, col, scratch, cell, static_cast<uint32_t>(len), 0, &n);
            }
            fexp_set_fix_width_if_necessary(inst, j, scratch, field_at);
            put(scratch, encl, encl_len);
        }
        finish_row(ts, bind->ep, node, scratch);
    }
    return 0;
}

// Converts a value from the server's encoding to the file's. On success *out points into cnvt, so
// the text lasts only until the next call with the same buffer. When memory runs out *out is the
// source itself; when a byte does not convert it is the part converted so far. The caller thus has
// bytes to write in every case.
int32_t
fexp_cnvt_value(fexp_tsk_sys* ts, const char* src, uint32_t len, fexp_buf* cnvt, const char** out,
                uint32_t* out_len)
{
    fldr_inst* inst = ts->inst;
    const int32_t svr = static_cast<int32_t>(inst->server_code);
    const int32_t file = inst->opts.character_code;
    // Four output bytes are reserved for each source byte, plus four. The 64-bit product lets the
    // limit be tested before the cast: the longest accepted value is 1073741822 bytes, which needs
    // 4294967292.
    const uint64_t need = 4ull * len + 4;
    if (need > UINT32_MAX || fexp_buf_reserve(cnvt, static_cast<uint32_t>(need)) != 0) {
        *out = src;
        *out_len = len;
        return FLDR_E_OUT_OF_MEMORY;
    }
    uint32_t done = 0;
    uint32_t written = 0;
    // Each pass continues where the last conversion stopped. A converter that consumes less than
    // it was given has met something it cannot convert, and that is dealt with below before the
    // next pass.
    while (done < len) {
        uint64_t consumed = 0;
        uint64_t wrote = 0;
        const char* s = src + done;
        const uint64_t n = len - done;
        char* d = cnvt->data + written;
        const uint64_t room = cnvt->cap - written;
        if (file == PG_UTF8) {
            xq_LocalToUtf(s, n, static_cast<pg_encoding>(svr), d, room, nullptr, &consumed, &wrote);
        } else if (svr == PG_UTF8) {
            xq_UtfToLocal(s, n, static_cast<pg_encoding>(file), d, room, nullptr, &consumed,
                          &wrote);
        } else if (svr == PG_GB18030 && file == PG_GBK) {
            xq_Gb18030ToGbk(s, n, d, room, nullptr, &consumed, &wrote);
        } else {
            consumed = n < room ? n : room;
            memcpy(d, s, consumed);
            wrote = consumed;
        }
        done += static_cast<uint32_t>(consumed);
        written += static_cast<uint32_t>(wrote);
        if (done >= len) {
            break;
        }
        if (inst->opts.unrep_char_mode == 1 && written < cnvt->cap) {
            // The byte that does not convert is written as one '*' and passed over.
            cnvt->data[written++] = '*';
            done++;
            continue;
        }
        *out = cnvt->data;
        *out_len = written;
        return FLDR_E_CONVERT;
    }
    *out = cnvt->data;
    *out_len = written;
    return 0;
}

// Formats the rows of a fetched block. Unlike the bound path, it converts the encoding here when
// server and file differ, and trailing blanks arrive as a count on the cell instead of as bytes.
int32_t
fexp_format_bdta_data(fexp_tsk_sys* ts, const bdta3* text, const int16_t* types, fexp_ep* ep,
                      fexp_write_node** node, fexp_row* scratch, fexp_buf* cnvt)
{
    fldr_inst* inst = ts->inst;
    const bool null_mode = inst->opts.null_mode == 1;
    const bool db2 = inst->opts.compatible_mode == 1;
    const bool cvt =
        fldr_data_need_cvt(static_cast<int32_t>(inst->server_code), inst->opts.character_code) == 1;
    for (uint32_t r = 0; r < text->n_rows; r++) {
        scratch->len = 0;
        scratch->over = 0;
        for (uint16_t j = 0; j < ts->n_out && j < text->n_cols; j++) {
            const fldr_col* col = ts->out_cols[j];
            const char* term;
            const char* encl;
            uint16_t term_len;
            uint16_t encl_len;
            fexp_col_seps(ts, col, &term, &term_len, &encl, &encl_len);
            if (j > 0) {
                put(scratch, term, term_len);
            }
            const auto* cell =
                static_cast<const bdta3_colstr*>(bdta3_col_get_fld_ptr(&text->cols[j], r));
            const bool is_null = cell == nullptr;
            // In compatible mode 1, a NULL without a NULL text is written with no enclosures at
            // all, which keeps it apart from an empty string, whose enclosures are still written.
            const bool enclose = !(is_null && db2 && !null_mode);
            if (enclose) {
                put(scratch, encl, encl_len);
            }
            const uint32_t field_at = scratch->len;
            uint32_t n = 0;
            if (is_null) {
                if (null_mode) {
                    uint32_t nl = 0;
                    const char* nt = null_text(inst, &nl);
                    put(scratch, nt, nl);
                }
            } else {
                const char* bytes = cell->data;
                uint32_t len = cell->len > 0 ? static_cast<uint32_t>(cell->len) : 0;
                const int16_t type = types[j];
                if (cvt && len > 0 && type >= 0 && type <= 2) {
                    const char* out = nullptr;
                    uint32_t out_len = 0;
                    const int32_t rc = fexp_cnvt_value(ts, bytes, len, cnvt, &out, &out_len);
                    // A failed conversion is printed and the source bytes go to the bad file, but
                    // the row is not dropped: it continues with whatever fexp_cnvt_value handed
                    // back.
                    if (rc != 0) {
                        fldr_print_err(inst, FLDR_E_CONVERT, nullptr, 0);
                        fldr_log_err_data(inst, inst->opts.badfile.path, bytes, len,
                                          ts->table.schema, ts->table.name);
                    }
                    bytes = out;
                    len = out_len;
                }
                const uint32_t pad = cell->n_blanks > 0 ? static_cast<uint32_t>(cell->n_blanks) : 0;
                fexp_replace_fun(inst, col, scratch, bytes, len, pad, &n);
            }
            fexp_set_fix_width_if_necessary(inst, j, scratch, field_at);
            if (enclose) {
                put(scratch, encl, encl_len);
            }
        }
        finish_row(ts, ep, node, scratch);
    }
    return 0;
}

}  // extern "C"
