// Column functions: the text of a load column parsed into its kind and checked
// against the target table, and REPLACE applied to a whole column of a batch.
#include <string.h>
#include <strings.h>

#include "fldr_ctl.h"
#include "fldr_int.h"
#include "xq/bdta3.h"
#include "xq/mbs.h"

namespace {

// Prepares the functions a control file attaches to load columns, and runs REPLACE over batches.
// fldr_map_fun_str parses the expression text into the column, then checks the result by function
// kind against the target table and the load mode, storing the index of the source column where
// one is named. fldr_replace_fun works later on filled column data and relies on the search and
// replacement strings kept in the column. Failures come back as negative codes or as
// FLDR_E_OUT_OF_MEMORY, and it is left to the caller to report them.
constexpr int32_t kParseError = -65022;
constexpr int32_t kBadColName = -65029;
constexpr int32_t kBadParam = -65032;
constexpr int32_t kUnsupported = -65047;
constexpr int32_t kDpcRefused = -65064;
constexpr size_t kLocalWork = 2048;

// Names match without regard to case and the first match wins. A table without columns, or with
// the count 0xFFFF, gives -1 like an unknown name.
int32_t
find_col(const fldr_table* t, const char* name)
{
    if (t->cols == nullptr || t->n_cols == 0xFFFF) {
        return -1;
    }
    for (int32_t i = 0; i < t->n_cols; i++) {
        if (strcasecmp(t->cols[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

bool
is_char_type(uint16_t type)
{
    return type <= 2;
}

// The list differs from is_char_type: code 0 is accepted there but not here.
bool
is_date_target(uint16_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        return true;
    default:
        return false;
    }
}

// A generated value cannot feed a partition key of a direct load: the server
// routes rows by key values it never sees.
int32_t
direct_check(const fldr_inst* inst, const fldr_col* col)
{
    const auto* tc = static_cast<const fldr_table_col*>(col->tab_col);
    // A column not tied to a table column passes, as there is no partition key to test.
    if (tc != nullptr && tc->part_key != 0 && inst->opts.direct != 0) {
        return kUnsupported;
    }
    return 0;
}

int32_t
col_args(const fldr_table* t, fldr_fun_arg_list* list, int32_t depth)
{
    if (list == nullptr) {
        return 0;
    }
    // The outermost list has depth 0, so nesting up to FLDR_PARSE_DEPTH_MAX is accepted. The limit
    // bounds the recursion on deeply nested calls.
    if (depth > FLDR_PARSE_DEPTH_MAX) {
        return kBadParam;
    }
    for (fldr_fun_arg* a = list->head; a != nullptr; a = a->next) {
        int32_t rc = 0;
        if (a->kind == FLDR_ARG_COL) {
            int32_t i = find_col(t, a->text);
            // Stored even when the name is unknown, so a failed check leaves -1 in the argument.
            a->col_index = static_cast<int16_t>(i);
            rc = i < 0 ? kBadParam : 0;
        } else if (a->kind == FLDR_ARG_TEXT) {
            // An empty text argument is refused; kinds other than the three tested here pass
            // unchecked.
            rc = a->text[0] == '\0' ? kBadParam : 0;
        } else if (a->kind == FLDR_ARG_CALL) {
            rc = col_args(t, a->args, depth + 1);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Grows a work block of the instance memory to hold need bytes; false when short.
template <typename T>
bool
grow(xqenv* env, rt_memobj* mem, T** block, size_t* cap, size_t need)
{
    // need counts elements of T, not bytes. The old block is freed before the new one is taken, so
    // its contents are lost and callers must fill it again.
    if (need <= *cap) {
        return true;
    }
    fldr_mem_free(env, mem, *block);
    *block = static_cast<T*>(fldr_mem_alloc(env, mem, need * sizeof(T), __FILE__, __LINE__));
    *cap = *block == nullptr ? 0 : need;
    return *block != nullptr;
}

}  // namespace

extern "C" {

// Writes each quote three times: a"b becomes a"""b. out therefore needs 3 * strlen(text) + 1
// bytes, and the result is the length without the final zero.
uint32_t
fldr_reparse_col_fun_str(const char* text, char* out, char quote)
{
    uint32_t n = 0;
    for (const char* c = text; *c != '\0'; c++) {
        out[n++] = *c;
        if (*c == quote) {
            out[n++] = quote;
            out[n++] = quote;
        }
    }
    out[n] = '\0';
    return n;
}

int32_t
fldr_col_args(const fldr_table* table, void* list)
{
    return col_args(table, static_cast<fldr_fun_arg_list*>(list), 0);
}

// src_col is set to -1 when the named column is not in the table.
int32_t
fldr_fun_set_ref_col(const fldr_table* table, fldr_col* col)
{
    int32_t i = find_col(table, col->fun.col_name);
    col->fun.src_col = static_cast<int16_t>(i);
    return i < 0 ? kBadColName : 0;
}

// Looks up the loaded column itself, not a source column, because the generated date goes into it.
int32_t
fldr_fun_set_sysdate_col(const fldr_table* table, fldr_col* col)
{
    int32_t i = find_col(table, col->name);
    return i >= 0 && is_date_target(table->cols[i].type) ? 0 : kBadColName;
}

int32_t
fldr_fun_set_substr_col(const fldr_table* table, fldr_col* col)
{
    // Tested before the lookup, so a negative length is reported ahead of a wrong column name and
    // src_col stays untouched.
    if (col->fun.sub_len < 0) {
        return kBadParam;
    }
    int32_t i = find_col(table, col->fun.col_name);
    col->fun.src_col = static_cast<int16_t>(i);
    return i >= 0 && is_char_type(table->cols[i].type) ? 0 : kBadColName;
}

// Fields count from 0 and constant columns take no number. For a plain column, a constant, a plain
// column and a SYSDATE column the result is 1, or 2 with the flag set. It is -1 when no column
// qualifies.
int32_t
fldr_last_read_field(const fldr_load* load, int32_t nodata_col_flag)
{
    int32_t last = -1;
    int32_t f = 0;
    for (const fldr_col* c = load->first_col; c != nullptr; c = c->next) {
        if (c->constant != nullptr) {
            continue;
        }
        const bool no_field = c->fun_kind == FLDR_FUN_SYSDATE || c->fun_kind == FLDR_FUN_SEQ ||
                              c->fun_kind == FLDR_FUN_DEFAULT;
        if (!no_field || nodata_col_flag != 0) {
            last = f;
        }
        // Columns without a field of their own still take a number, so the numbering is the same
        // whatever the flag.
        f++;
    }
    return last;
}

int32_t
fldr_fun_set_function_col(const fldr_table* table, fldr_col* col)
{
    if (col->fun.fun_name[0] == '\0') {
        return kBadParam;
    }
    return fldr_col_args(table, col->fun.args);
}

int32_t
fldr_map_fun_str(xqenv* env, fldr_inst* inst, const fldr_table* table, fldr_col* col,
                 mem_heap* heap)
{
    if (col->exp_text == nullptr) {
        return 0;
    }
    const size_t len = strlen(col->exp_text);
    char local[kLocalWork];
    char* work = local;
    // Worst case is a text made only of quotes. Up to 682 characters fit the local buffer (3 * 682
    // + 1 = 2047); longer ones go to instance memory.
    if (3 * len + 1 > sizeof(local)) {
        work = static_cast<char*>(fldr_mem_alloc(env, inst->mem, 3 * len + 1, __FILE__, __LINE__));
        if (work == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
    }
    fldr_reparse_col_fun_str(col->exp_text, work, '"');
    fpar_result* result = nullptr;
    fpar_err* err = nullptr;
    int32_t prc = fpar_main_ex(env, work, &result, &err, col, heap);
    // Released before the result is judged, so neither outcome leaks it.
    if (work != local) {
        fldr_mem_free(env, inst->mem, work);
    }
    if (prc != 0) {
        // Out of memory is passed on only when the parser recorded no other error; otherwise the
        // expression itself is blamed.
        const bool recorded =
            err != nullptr && err->code != 0 && err->code != MEM_ERR_OUT_OF_MEMORY;
        return prc == MEM_ERR_OUT_OF_MEMORY && !recorded ? FLDR_E_OUT_OF_MEMORY : kParseError;
    }
    int32_t rc = 0;
    switch (col->fun_kind) {
    case FLDR_FUN_REPLACE:
        // REPLACE only needs its source column to exist; the partition key check is not made for
        // it.
        return fldr_fun_set_ref_col(table, col);
    case FLDR_FUN_SYSDATE:
        rc = fldr_fun_set_sysdate_col(table, col);
        return rc != 0 ? rc : direct_check(inst, col);
    case FLDR_FUN_SEQ:
        // The mode is tested first, so kDpcRefused comes back even when the sequence name is
        // missing too.
        if (inst->dpc_mode != 0) {
            return kDpcRefused;
        }
        if (col->fun.seq_name[0] == '\0') {
            return kUnsupported;
        }
        return direct_check(inst, col);
    case FLDR_FUN_SUBSTR:
    case FLDR_FUN_SUBSTRB:
        rc = fldr_fun_set_substr_col(table, col);
        return rc != 0 ? rc : direct_check(inst, col);
    case FLDR_FUN_CALL:
        rc = fldr_fun_set_function_col(table, col);
        // A function call is refused for every direct load, partition key or not, but errors in
        // its name or arguments are reported first.
        if (rc == 0 && inst->opts.direct != 0) {
            rc = kUnsupported;
        }
        return rc;
    case FLDR_FUN_DEFAULT:
        return direct_check(inst, col);
    default:
        return 0;
    }
}

int32_t
fldr_replace_fun(xqenv* env, rt_memobj* mem, const fldr_col* col, const bdta3_col* src,
                 bdta3_col* dst, uint32_t rows)
{
    dst->all_not_null = src->all_not_null;
    const char* search = col->fun.search;
    const char* repl = col->fun.replace;
    const int32_t s_len = static_cast<int32_t>(strlen(search));
    const int32_t r_len = static_cast<int32_t>(strlen(repl));
    // An empty search string changes nothing, so the column is copied whole. This also keeps s_len
    // from being zero in the division below.
    if (s_len == 0) {
        return bdta3_col_append(env, mem, dst, src, rows, 0) < 0 ? FLDR_E_OUT_OF_MEMORY : 0;
    }
    int32_t* positions = nullptr;
    size_t pos_cap = 0;
    char* out = nullptr;
    size_t out_cap = 0;
    int32_t bc[256];
    int32_t* gs = nullptr;
    int32_t rc = 0;
    gs = static_cast<int32_t*>(
        fldr_mem_alloc(env, mem, sizeof(int32_t) * static_cast<size_t>(s_len), __FILE__, __LINE__));
    if (gs == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    // Both Boyer-Moore tables depend only on the search string, so they are built once and serve
    // all rows.
    preprocess_bmbc(search, s_len, bc);
    preprocess_bmgs(env, mem, search, s_len, gs);
    for (uint32_t row = 0; row < rows && rc >= 0; row++) {
        const auto* cell = static_cast<const bdta3_colstr*>(bdta3_col_get_fld_ptr(src, row));
        // The state is written for each row, 0 for null; a null cell is left without data.
        dst->data->states[row] = cell == nullptr ? 0 : 1;
        if (cell == nullptr) {
            continue;
        }
        const int32_t L = cell->len;
        int32_t count = 0;
        if (L >= s_len) {
            // Room for a match at every possible start, overlapping ones included: a cell of 5
            // bytes and a search of 2 give 4 entries.
            if (!grow(env, mem, &positions, &pos_cap, static_cast<size_t>(L - s_len + 1))) {
                rc = FLDR_E_OUT_OF_MEMORY;
                break;
            }
            xq_strbmncmp_arrex2(env, mem, cell->data, L, search, s_len, positions, &count, bc, gs);
        }
        if (count == 0) {
            // A cell without a match keeps its bytes and its count of trailing blanks.
            rc = bdta3_col_assign_str(env, mem, dst, row, cell->data, L, cell->n_blanks);
            rc = rc < 0 ? FLDR_E_OUT_OF_MEMORY : rc;
            continue;
        }
        // Room for every match replaced; L x R / S bounds it when R is longer.
        size_t need = static_cast<size_t>(L);
        if (r_len > s_len) {
            // With L 7, S 2 and R 5 the bound is 17, while three matches give 16 bytes. The
            // product is taken in 64 bits because two 32-bit lengths could overflow.
            need = static_cast<size_t>(static_cast<int64_t>(L) * r_len / s_len);
            need = need == 0 ? static_cast<size_t>(L) : need;
        }
        if (!grow(env, mem, &out, &out_cap, need + 1)) {
            rc = FLDR_E_OUT_OF_MEMORY;
            break;
        }
        size_t n = 0;
        int32_t next = 0;  // first byte not yet copied (0-based)
        for (int32_t k = 0; k < count; k++) {
            // Positions count from 1, while offsets into the cell count from 0.
            const int32_t at = positions[k] - 1;
            // Searching aa in aaa finds positions 1 and 2. The first replaces bytes 0 and 1 and
            // sets next to 2, so the second is skipped and the last a is copied as the tail.
            if (at < next) {
                continue;  // starts inside the occurrence just replaced
            }
            memcpy(out + n, cell->data + next, static_cast<size_t>(at - next));
            n += static_cast<size_t>(at - next);
            memcpy(out + n, repl, static_cast<size_t>(r_len));
            n += static_cast<size_t>(r_len);
            next = at + s_len;
        }
        memcpy(out + n, cell->data + next, static_cast<size_t>(L - next));
        n += static_cast<size_t>(L - next);
        // The value REPLACE made is stored as made: the source's trailing blanks
        // stay only with a value it left as it came.
        rc = bdta3_col_assign_str(env, mem, dst, row, out, static_cast<int32_t>(n), 0);
        rc = rc < 0 ? FLDR_E_OUT_OF_MEMORY : rc;
    }
    // The breaks above also arrive here, so the work blocks are released on failure as well.
    fldr_mem_free(env, mem, positions);
    fldr_mem_free(env, mem, out);
    fldr_mem_free(env, mem, gs);
    return rc;
}

}  // extern "C"
