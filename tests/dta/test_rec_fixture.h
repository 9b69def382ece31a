/* Descriptors of each record kind with their tuple layout computed the way
 * tuple4_space_create_org lays a tuple out, and the record hooks of a host (slots
 * 20, 21 and 24). */
#ifndef TEST_REC_FIXTURE_H
#define TEST_REC_FIXTURE_H

#include <stdint.h>
#include <string.h>

#include <vector>

#include "support/dta_test_host.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace rec_test {

// The struct is zeroed first, so a field without a parameter, such as `char_len`, is 0 until the
// test sets it. `prec` also carries flags and interval qualifiers for some types.
inline ntype
make_type(int16_t code, uint16_t len = 0, uint16_t prec = 0)
{
    ntype t;
    memset(&t, 0, sizeof t);
    t.type = code;
    t.len = len;
    t.prec = prec;
    return t;
}

enum class Kind { cluster, cluster_rowinfo, cluster_single_oid, secondary, secondary_addr };

/* A table or index descriptor that owns its columns and layout arrays. */
struct Desc {
    // Holds raw pointers into `cols` and `kinds` below. Resizing those vectors later, or copying a
    // `Desc`, would leave the pointers aimed at the wrong storage.
    ndct_table d{};
    std::vector<ndct_column> cols;
    std::vector<tuple4_str_kind> kinds;
    std::vector<ndct_keycol> keys;

    Desc(const std::vector<ntype>& types, Kind kind, bool cpr = false)
    {
        cols.resize(types.size());
        for (size_t i = 0; i < types.size(); i++) {
            memset(&cols[i], 0, sizeof cols[i]);
            cols[i].type = types[i];
        }
        d.n_cols = (uint16_t)types.size();
        d.n_rec_pos = d.n_cols;
        d.cols = cols.data();
        d.cluster = kind == Kind::cluster || kind == Kind::cluster_rowinfo ||
                    kind == Kind::cluster_single_oid;
        d.row_info = kind == Kind::cluster_rowinfo || kind == Kind::cluster_single_oid;
        d.single_oid = kind == Kind::cluster_single_oid;
        d.cluster_addr = kind == Kind::secondary_addr;
        d.hidden64 = d.cluster_addr;
        d.has_cpr = cpr ? 1 : 0;
        // Has to come last, since the layout is computed from the flags and columns set above.
        layout();
    }

    static uint64_t round8(uint64_t n) { return (n + 7) & ~7ull; }
    // Rounds the operand length up to 8 bytes, with 8 as the minimum, so a type of length 0 still
    // gets a slot of its own: 13 gives 16 and 0 gives 8.
    static uint64_t slot(int16_t code)
    {
        uint64_t n = round8(ntype_get_dop_length_by_plsql_type(code));
        return n < 8 ? 8 : n;
    }

    // Three columns give 5 fields in a plain index, 6 with a cluster address or a single OID, and
    // 7 with full row info.
    uint16_t n_flds() const
    {
        uint16_t n = (uint16_t)(d.n_cols + 2 + (d.cluster_addr ? 1 : 0));
        if (d.row_info == 1 && d.cluster) {
            n += d.single_oid ? 1 : 2;
        }
        return n;
    }

    /* The dictionary's precomputed layout: header, pointer arrays, columns, then the
     * hidden fields. */
    void layout()
    {
        uint64_t nf = n_flds();
        d.ptr_arr_offset = 32;
        d.cpr_arr_offset = d.has_cpr ? 32 + 8 * nf : 0;
        // Columns start after the 32-byte header and one or two pointer arrays. With 5 fields the
        // first array covers 32 to 71; with `has_cpr` the second starts at 72 and the columns at
        // 112.
        uint64_t at = 32 + 8 * nf * (d.has_cpr ? 2 : 1);
        uint64_t data = 0;
        kinds.assign(nf, 0);
        for (size_t i = 0; i < cols.size(); i++) {
            cols[i].dop_offset = at;
            at += slot(cols[i].type.type);
            data += slot(cols[i].type.type);
            int16_t c = cols[i].type.type;
            // The range test comes first because the type code indexes the flag array.
            if (c >= 0 && c < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[c]) {
                kinds[i] = cols[i].type.len <= 48 ? 1 : 2;
            }
        }
        // For a cluster with full row info this comes to 32 + 24 + 160 = 216 bytes.
        uint64_t hidden = 32 + 24 + (d.cluster_addr ? 16 : 0);
        if (d.row_info == 1 && d.cluster) {
            hidden += d.single_oid ? 80 : 160;
            // The row info strings take the entries right after the columns, which `n_flds` has
            // already counted.
            size_t p = cols.size();
            if (!d.single_oid) {
                kinds[p++] = 1;
            }
            kinds[p] = 2;
        }
        // Covers column slots and hidden fields but not the header and pointer arrays;
        // `tuple_size` includes those through `at`.
        d.tuple_data_size = (int32_t)(data + hidden);
        d.tuple_size = at + hidden;
        d.str_kinds = kinds.data();
    }
};

/* Hook slots 20, 21 and 24 of a host that stores ROWIDs in 8 bytes. */
struct RecHost {
    static inline int32_t rowid_mode = 1; /* slot 20's answer */
    static inline int32_t to64_status = 0; /* slot 21's status */
    static inline int to64_calls = 0;
    static inline int lob_calls = 0;
    static inline int32_t lob_status = 0;

    static int32_t mode(void*) { return rowid_mode; }
    // The call is counted before the status is tested, and a failure leaves `out` unwritten. A row
    // of -1 passes through as -1. Tests repeat the same shifts and XOR to get the expected number.
    static int32_t to64(xqenv*, uint16_t node, uint32_t table, int64_t row, int64_t* out)
    {
        to64_calls++;
        if (to64_status < 0) {
            return to64_status;
        }
        *out = row == -1
                   ? -1
                   : (int64_t)(((uint64_t)node << 56) ^ ((uint64_t)table << 40) ^ (uint64_t)row);
        return 0;
    }
    static int32_t lob(xqenv*, const uint8_t*, uint32_t, int32_t)
    {
        lob_calls++;
        return lob_status;
    }

    dta_test::HookGuard guard;
    RecHost()
    {
        // The answers and counters are static because the hooks are plain functions, so a new host
        // starts by resetting what an earlier test left.
        rowid_mode = 1;
        to64_status = 0;
        to64_calls = 0;
        lob_calls = 0;
        lob_status = 0;
        global_dta_hook[DTA_HOOK_ROWID_MODE] = (dta_hook_fn)mode;
        global_dta_hook[DTA_HOOK_ROWID_TO64] = (dta_hook_fn)to64;
        global_dta_hook[DTA_HOOK_LOB_LOCATOR] = (dta_hook_fn)lob;
    }
};

}  // namespace rec_test

#endif
