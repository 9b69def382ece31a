/* Tuples, index keys and stored records side by side: descriptors laid out as the
 * dictionary lays them out (fixed columns first, then the variable ones), tuples
 * filled by column, and the support field walker behind host slots 10, 11 and 12. */
#ifndef TEST_KEY_REC_FIXTURE_H
#define TEST_KEY_REC_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cfg/ini_info.h"
#include "support/rec_walker.h"
#include "test_bdta3_row_fixture.h"
#include "test_rec_fixture.h"
#include "xq/nstr.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace keyrec {

using Bytes = std::vector<uint8_t>;
using rec_test::Kind;
using rec_test::make_type;

/* A descriptor whose fixed-size columns (all before the first variable one) sit at
 * running offsets; identity position map; no defaults. */
struct Table {
    // Declared before map and built first; the constructor body then fills both and links them.
    rec_test::Desc desc;
    std::vector<uint16_t> map;
    ndct_table& d() { return desc.d; }

    // Walks the columns once and hands out offsets until the first variable column appears. For
    // int, text, int the first column gets offset 0, the text ends the fixed part at position 1,
    // and the last int gets -1 although its type has a fixed size.
    Table(const std::vector<ntype>& types, Kind kind, std::vector<uint16_t> keys = {})
        : desc(types, kind)
    {
        int16_t off = 0;
        // The column count stands for "no variable column yet", and remains as the result when
        // there is none.
        uint16_t first_var = (uint16_t)types.size();
        for (uint16_t i = 0; i < types.size(); i++) {
            ndct_column& c = desc.cols[i];
            c.default_len = -2;
            c.rec_pos = i;
            int16_t code = types[i].type;
            // The code is checked against the array's bounds before it is used as an index; codes
            // outside count as variable.
            bool fixed = code >= 0 && code < NTYPE_FLAG_ARR_LEN &&
                         ntype_represent_fixed_flag_arr[code] != 0 && first_var == types.size();
            if (fixed) {
                c.fixed_offset = off;
                off = (int16_t)(off + ntype_get_internal_len(&c.type));
            } else {
                c.fixed_offset = -1;
                if (first_var == types.size()) {
                    first_var = i;
                }
            }
            map.push_back(i);
        }
        desc.d.first_var_pos = first_var;
        // Taken only after the loop, because a growing vector may move its storage. The descriptor
        // borrows this memory, so a copied Table would still point at the first one's map.
        desc.d.pos_map = map.data();
        desc.d.pseudo_fields = desc.d.row_info;
        desc.d.hidden64 = desc.d.cluster_addr;
        desc.d.sec_roll_addr = kind == Kind::secondary_addr;
        for (uint16_t k : keys) {
            desc.keys.push_back(ndct_keycol{'A', k});
        }
        desc.d.n_keys = (uint16_t)desc.keys.size();
        // The same holds for the keys: the pointer is taken once all of them have been added.
        desc.d.keys = desc.keys.data();
    }
};

/* Slot 13 scripted, and the walker's slots reporting a stored form for one column. */
struct Stored {
    // A negative status is what convert() returns instead of converting. These members are static
    // because the hooks are plain functions without an object; install() resets them between
    // tests.
    static inline int32_t status = 0;
    static inline int calls = 0;
    // The field number is unsigned and is widened for the comparison, so -1 matches no column.
    static inline int32_t stored_col = -1;

    // Passes the bytes through unchanged, so a test sees the stored form again in the output. The
    // call is counted before anything can fail, and a scripted status or too little room leaves
    // the output untouched.
    static int32_t convert(xqenv*, uint8_t* out, uint32_t cap, const uint8_t* bytes, uint16_t len,
                           uint16_t* out_len, const void*)
    {
        calls++;
        if (status < 0) {
            return status;
        }
        if (len > cap) {
            return -6105;
        }
        memcpy(out, bytes, len);
        *out_len = len;
        return 0;
    }
    // The walker does the real work; only its flag is replaced afterwards, so that just stored_col
    // is reported as stored in the other form. Setting the flag first would let the walker
    // overwrite it.
    static const uint8_t* after(xqenv* env, const ndct_table* d, const uint8_t* rec, uint16_t f,
                                uint8_t* buf, uint16_t* off, uint16_t* len, uint16_t* stored,
                                uint32_t* flag, int32_t mode)
    {
        const uint8_t* r = rec_walker::slot11(env, d, rec, f, buf, off, len, stored, flag, mode);
        *flag = f == stored_col ? 1 : 0;
        return r;
    }
    // The same replacement of the flag for slot 12, with the starting position passed on
    // unchanged.
    static const uint8_t* from(xqenv* env, const ndct_table* d, const uint8_t* rec, uint16_t f,
                               uint8_t* buf, uint16_t* len, uint16_t cfld, uint16_t coff,
                               uint16_t cstored, uint16_t* off, uint16_t* stored, uint32_t* flag,
                               int32_t mode)
    {
        const uint8_t* r = rec_walker::slot12(env, d, rec, f, buf, len, cfld, coff, cstored, off,
                                              stored, flag, mode);
        *flag = f == stored_col ? 1 : 0;
        return r;
    }
    // Every record reports table id 7, whatever it contains.
    static uint32_t tabid(const ndct_table*, const uint8_t*) { return 7; }

    // Call this from a test after SetUp, since it replaces the walker's functions in slots 11 and
    // 12. Run the other way round, the walker would take the slots back and stored_col would have
    // no effect.
    static void install()
    {
        status = 0;
        calls = 0;
        stored_col = -1;
        global_dta_hook[DTA_HOOK_FLD_CONVERT] = (dta_hook_fn)convert;
        global_dta_hook[DTA_HOOK_FLD_AFTER] = (dta_hook_fn)after;
        global_dta_hook[DTA_HOOK_FLD_FROM] = (dta_hook_fn)from;
        global_dta_hook[DTA_HOOK_REC_TABID] = (dta_hook_fn)tabid;
    }
};

class Fixture : public rowtest::RowFixture {
protected:
    dta_test::HookGuard guard;
    int32_t saved_page_ = 0;
    // Each tuple is kept with its descriptor because tuple4_free needs both.
    std::vector<std::pair<tuple4*, const ndct_table*>> tuples_;
    std::vector<std::unique_ptr<Table>> tables_;

    /* A descriptor that outlives the tuples of the test. */
    Table& table(const std::vector<ntype>& types, Kind kind, std::vector<uint16_t> keys = {})
    {
        // Held by pointer, so the reference returned here stays valid when later calls make the
        // vector grow.
        tables_.push_back(std::make_unique<Table>(types, kind, std::move(keys)));
        return *tables_.back();
    }

    void SetUp() override
    {
        // The base comes first here and last in TearDown, so its environment and memory object are
        // there for everything in between.
        RowFixture::SetUp();
        saved_page_ = ini_global_ini_info_get()->global_page_size;
        // A process-wide setting, fixed for the test so that limits derived from the page size do
        // not depend on the configuration.
        ini_global_ini_info_get()->global_page_size = 8192;
        rec_walker::install();
        rec_walker::g_rec_size = 0xFFFFFFFFu;
    }
    void TearDown() override
    {
        // Tuples go before tables_ is cleared, since freeing one reads its descriptor.
        for (auto& [t, d] : tuples_) {
            tuple4_free(&env_, m(), t, d);
        }
        tuples_.clear();
        tables_.clear();
        ini_global_ini_info_get()->global_page_size = saved_page_;
        RowFixture::TearDown();
    }

    /* A tuple of d, freed by the fixture. */
    tuple4* tuple(const ndct_table* d)
    {
        // Creates the tuple and gives row id, roll address and transaction id neutral starting
        // values, so a test sets only what it is about. Creation is checked with EXPECT because
        // ASSERT cannot be used in a function that returns a value; a null result is passed on and
        // not registered.
        tuple4* t = tuple4_space_create_org(&env_, m(), d);
        EXPECT_NE(t, nullptr);
        if (t != nullptr) {
            tuples_.push_back({t, d});
            tuple4_set_rowid(t, 0);
            nrec_roll_addr roll = nrec_roll_addr_null();
            tuple4_set_rollptr(t, &roll, d);
            tuple4_set_trxid(t, 0, d);
        }
        return t;
    }
    // For a tuple the test frees itself: without this, TearDown would free it a second time. The
    // tuple is only taken off the list, and an unknown one is ignored.
    void forget(tuple4* t)
    {
        for (auto it = tuples_.begin(); it != tuples_.end(); ++it) {
            if (it->first == t) {
                tuples_.erase(it);
                return;
            }
        }
    }
    // An empty optional makes the column null and sets the value to 0, so no older number remains
    // behind the null state. The column has to be of an integer type, as the field is written
    // directly.
    static void put_int(tuple4* t, uint16_t c, std::optional<int32_t> v)
    {
        t->flds[c]->i.state = v ? DOP_STATE_VALUE : DOP_STATE_NULL;
        t->flds[c]->i.value = v.value_or(0);
    }
    static void put_i64(tuple4* t, uint16_t c, std::optional<int64_t> v)
    {
        t->flds[c]->l.state = v ? DOP_STATE_VALUE : DOP_STATE_NULL;
        t->flds[c]->l.value = v.value_or(0);
    }
    void put_text(tuple4* t, uint16_t c, std::optional<std::string> v) { put_text(t->flds[c], v); }
    void put_text(dop_data* d, std::optional<std::string> v)
    {
        if (!v) {
            // The old value is cleared before the state is set, so that null is what remains.
            nstr_clear(&env_, m(), &d->s);
            d->s.state = DOP_STATE_NULL;
            return;
        }
        // A failed assignment ends the function here, so the state does not claim a value that was
        // never stored.
        ASSERT_EQ(nstr_assign_const_ex_fl(&env_, m(), &d->s, (uint32_t)v->size(), v->data(),
                                          __FILE__, __LINE__),
                  0);
        d->s.state = DOP_STATE_VALUE;
    }
    static std::string text(const dop_data* d)
    {
        // Built from the length, so zero bytes inside are kept; trailing blanks held only as a
        // count do not show up.
        return std::string(nstr_get_bytes(&d->s), d->s.len);
    }

    /* The tuple written as a record of d; empty with *code on failure. */
    Bytes write(const tuple4* t, const ndct_table* d, int32_t* code = nullptr)
    {
        // The 0xAB filler makes bytes the conversion did not write stand out in a comparison.
        Bytes rec(40000, 0xAB);
        // Starts at 1, so a code the conversion did not set can be told from success.
        int32_t rc = 1;
        uint8_t* r = tuple4_convert_to_nrec(&env_, m(), t, d, rec.data(), &rc);
        if (code != nullptr) {
            *code = rc;
        }
        if (r == nullptr) {
            return {};
        }
        // The length is read from the record itself, which is possible only after a successful
        // conversion; the rest of the buffer is cut off.
        rec.resize(nrec_get_len_low(rec.data()));
        return rec;
    }
};

}  // namespace keyrec

#endif
