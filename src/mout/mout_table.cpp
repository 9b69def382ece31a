// Tool-message tables: texts hashed by id and converted once to the message code page.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xq/err.h"
#include "xq/mout.h"
#include "xq/ucvt.h"

namespace {

constexpr int32_t kNoMemory = -503;

uint32_t
fold_of(int32_t id)
{
    return static_cast<uint32_t>(id);
}

// A converted copy of a UTF-8 text, or null when memory ran out. Unmappable
// characters come out as question marks, so a conversion never fails on content.
char*
convert(const char* text, int32_t code)
{
    size_t len = strlen(text);
    // No code page takes more than four bytes for a character UTF-8 writes in one
    // to four.
    size_t cap = len * 4 + 1;
    auto* out = static_cast<char*>(malloc(cap));
    if (out == nullptr) {
        return nullptr;
    }
    uint64_t n_chars = 0;
    uint64_t n_used = 0;
    uint64_t n_written = 0;
    xq_UtfToLocal(text, len, code, out, cap - 1, &n_chars, &n_used, &n_written);
    out[n_written < cap ? n_written : cap - 1] = '\0';
    return out;
}

void
free_copies(mout_row* table, uint32_t n_rows)
{
    for (uint32_t i = 0; i < n_rows; i++) {
        free(table[i].cvt_cn);
        free(table[i].cvt_cnt);
        table[i].cvt_cn = nullptr;
        table[i].cvt_cnt = nullptr;
        table[i].hash_next = nullptr;
    }
}

const mout_row*
find(const hash_table* hash, int32_t id)
{
    auto* row = static_cast<const mout_row*>(
        hash_get_nth_cell(hash, hash_calc_hash(fold_of(id), hash))->node);
    while (row != nullptr && row->id != id) {
        row = row->hash_next;
    }
    return row;
}

const char*
text_of(const mout_row* row, int32_t lang)
{
    const char* text = nullptr;
    if (lang == MOUT_LANG_CN) {
        text = row->cvt_cn;
    } else if (lang == MOUT_LANG_CNT) {
        text = row->cvt_cnt;
    }
    return text != nullptr ? text : (row->text_en != nullptr ? row->text_en : "");
}

}  // namespace

extern "C" int32_t
mout_init(hash_table** hash, mout_row* table, uint32_t n_rows, int32_t code, int32_t lang)
{
    if (hash == nullptr) {
        return kNoMemory;
    }
    *hash = nullptr;
    hash_table* h = hash_create_from_os(n_rows);
    if (h == nullptr) {
        return kNoMemory;
    }
    for (uint32_t i = 0; i < n_rows && table != nullptr; i++) {
        mout_row* row = &table[i];
        row->cvt_cn = nullptr;
        row->cvt_cnt = nullptr;
        row->hash_next = nullptr;
        if (lang != MOUT_LANG_EN) {
            const char* cn = row->text_cn != nullptr ? row->text_cn : "";
            const char* cnt = row->text_cnt != nullptr ? row->text_cnt : "";
            // UTF-8 needs no copy: the source text is already in the code page.
            row->cvt_cn = code == PG_UTF8 ? strdup(cn) : convert(cn, code);
            row->cvt_cnt = code == PG_UTF8 ? strdup(cnt) : convert(cnt, code);
            if (row->cvt_cn == nullptr || row->cvt_cnt == nullptr) {
                free_copies(table, i + 1);
                hash_table_free_from_os(h);
                return kNoMemory;
            }
        }
        // Appended at the tail, so the first row of a repeated id is the one found.
        hash_cell* cell = hash_get_nth_cell(h, hash_calc_hash(fold_of(row->id), h));
        auto** link = reinterpret_cast<mout_row**>(&cell->node);
        while (*link != nullptr) {
            link = &(*link)->hash_next;
        }
        *link = row;
    }
    *hash = h;
    return 0;
}

extern "C" void
mout_deinit(hash_table* hash, mout_row* table, uint32_t n_rows, int32_t code)
{
    (void)code;
    if (table != nullptr) {
        free_copies(table, n_rows);
    }
    if (hash != nullptr) {
        hash_table_free_from_os(hash);
    }
}

extern "C" int32_t
mout_lookup(char* out, size_t out_size, hash_table* hash, int32_t id, int32_t base_id,
            int32_t n_args, int32_t lang, va_list args)
{
    if (out == nullptr || hash == nullptr) {
        return -1;
    }
    const mout_row* row = find(hash, id);
    if (row == nullptr) {
        row = find(hash, base_id);
    }
    const char* text = row != nullptr ? text_of(row, lang) : "";
    // Arguments fill the text only when the caller passes as many as the row
    // reads; otherwise the text is given unfilled, so a wrong count can never make
    // the formatter read arguments that were not passed.
    if (n_args == 0 || xqerr_fmt_conv_seq(text, nullptr, 0) != n_args) {
        size_t len = strlen(text);
        if (out_size > 0) {
            size_t n = len < out_size ? len : out_size - 1;
            memcpy(out, text, n);
            out[n] = '\0';
        }
        return static_cast<int32_t>(len);
    }
    // The formats are the tool's own compiled-in texts, never outside input.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int r = vsnprintf(out, out_size, text, args);
#pragma GCC diagnostic pop
    return r;
}
