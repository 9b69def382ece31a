// Stored records (any bytes whose length word the page holds) read into operands
// through the host field walker: a whole tuple, and fill information of columns
// and pseudo columns in any order. Whatever fills without error agrees: a column
// has the tuple's value, a pseudo column the record trailer's; a skip list keeps
// its entries out of the refill. The index keys of two such records order
// consistently: a key
// equals itself, the two orders are opposite, a full prefix orders as the whole
// key, "full same" is "equal without a blank difference", and the temporary-key
// forms order as the two-key forms.
//
// Input: b0 descriptor, b1 id count (low 4 bits), b2..b13 ids (below 0x80 a column,
// else a pseudo column -1 to -27), b14 where the second record starts, then the
// two records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/rec_walker.h"
#include "test_rec_fixture.h"
#include "xq/err.h"
#include "xq/ntype.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

void*
heap_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    return malloc(n == 0 ? 1 : n);
}

void
heap_free(xqenv*, void*, void* p)
{
    free(p);
}

struct Seeds {
    rec_test::Desc a{{rec_test::make_type(7), rec_test::make_type(2, 20), rec_test::make_type(8)},
                     rec_test::Kind::cluster};
    rec_test::Desc b{{rec_test::make_type(8), rec_test::make_type(11), rec_test::make_type(2, 30),
                      rec_test::make_type(9, 12, 2), rec_test::make_type(14)},
                     rec_test::Kind::cluster};
    rec_test::Desc c{{rec_test::make_type(12), rec_test::make_type(2, 10)},
                     rec_test::Kind::secondary_addr};
    rec_test::Desc e{{rec_test::make_type(0, 8), rec_test::make_type(7)},
                     rec_test::Kind::secondary};
    Seeds()
    {
        a.cols[0].fixed_offset = 0;
        a.cols[1].fixed_offset = -1;
        a.cols[2].fixed_offset = -1;
        a.d.first_var_pos = 1;
        b.cols[0].fixed_offset = 0;
        b.cols[1].fixed_offset = 8;
        b.cols[2].fixed_offset = -1;
        b.cols[3].fixed_offset = -1;
        b.cols[4].fixed_offset = -1;
        b.d.first_var_pos = 2;
        c.cols[0].fixed_offset = -1;
        c.cols[1].fixed_offset = -1;
        c.d.first_var_pos = 0;
        e.cols[0].fixed_offset = -1;
        e.cols[1].fixed_offset = -1;
        e.d.first_var_pos = 0;
        e.d.table_id = 4711;
        a.keys = {{'A', 1}, {'D', 0}};
        b.keys = {{'A', 2}, {'A', 3}, {'D', 0}, {'A', 4}};
        c.keys = {{'A', 1}, {'A', 0}};
        e.keys = {{'A', 0}, {'D', 1}};
        for (rec_test::Desc* s : {&a, &b, &c, &e}) {
            s->d.keys = s->keys.data();
            s->d.n_keys = (uint16_t)s->keys.size();
        }
    }
};

int
sign(int32_t v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// The pseudo columns whose values come from the record itself.
void
check_pseudo(int16_t id, const dop_data* v, const uint8_t* rec, const ndct_table* d,
             const tuple4* t)
{
    switch (id) {
    case -1:
        check(v->rd.state == 1 &&
              v->rd.value.row == (d->cluster ? nrec_get_clu_rowid(rec) : nrec_get_sec_rowid(rec)));
        if (t != nullptr) {
            check(v->rd.value.row == tuple4_ptr_xqrd(t)->row);
        }
        break;
    case -2:
        check(v->l.state == 1 && (uint64_t)v->l.value == nrec_get_trx_id(rec));
        if (t != nullptr) {
            check((uint64_t)v->l.value == tuple4_get_trxid(t, d));
        }
        break;
    case -3:
        check(v->l.state == 1 && (uint64_t)v->l.value == nrec_get_orascn(rec, d->rowid_by_host));
        break;
    case -13:
        check(v->i.state == 1 && (uint32_t)v->i.value == d->table_id);
        break;
    case -27:
        check(v->l.state == 1 &&
              (uint64_t)v->l.value == nrec_get_sec_clu_rec_addr_ex(rec, d->sec_roll_addr));
        break;
    default:
        if (id <= -16 && id >= -26) {
            check(v->i.state == 1 && v->i.value == 30);
        }
        break;
    }
}

// The operand comparer judges no LOB: a LOB value is its head, compared as bytes.
bool
same_value(xqenv* env, int16_t type, const dop_data* a, const dop_data* b)
{
    if (type != NTYPE_BLOB && type != NTYPE_TEXT) {
        return dop_is_same(env, (uint16_t)type, a, b) == 1;
    }
    if (a->s.state != b->s.state || a->s.len != b->s.len) {
        return false;
    }
    return a->s.len == 0 || memcmp(nstr_get_bytes(&a->s), nstr_get_bytes(&b->s), a->s.len) == 0;
}

void
check_fill(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d, const tuple4* t,
           std::vector<uint16_t>& ids)
{
    tuple4_fillinfo* f =
        tuple4_fillinfo_space_create_low(env, m, d, ids.data(), (uint16_t)ids.size(), 1);
    if (f == nullptr) {
        return;
    }
    for (int pass = 0; pass < 2; pass++) {
        // The second pass skips the first id (whose string slot the per-row
        // release has emptied); every other entry is filled again.
        const int16_t skip[1] = {(int16_t)ids[0]};
        const int32_t rc = pass == 0
                               ? tuple4_fill_data(env, nullptr, f, rec, rec, m, d)
                               : tuple4_fill_data_by_slct(env, nullptr, f, rec, rec, m, d, skip, 1);
        xqerr_stk_clear(env);
        if (rc != 0) {
            break;
        }
        for (size_t k = 0; k < ids.size(); k++) {
            const auto id = (int16_t)ids[k];
            if (pass == 1 && id == skip[0]) {
                continue;
            }
            if (id >= 0) {
                if (t != nullptr) {
                    check(same_value(env, d->cols[id].type.type, f->slots[k], t->flds[id]));
                }
            } else {
                check_pseudo(id, f->slots[k], rec, d, t);
            }
        }
    }
    tuple4_fillinfo_free(env, m, f, d);
}

void
check_keys(xqenv* env, tuple4_key* x, tuple4_key* y)
{
    check(tuple4_key_cmp(env, x, x) == 0);
    const int xy = sign(tuple4_key_cmp(env, x, y));
    const uint8_t marked = x->blank_diff;
    check(x->blank_diff == y->blank_diff);
    const int yx = sign(tuple4_key_cmp(env, y, x));
    check(xy == -yx);
    check(sign(tuple4_prefix_key_cmp(env, x, y, x->n_items)) == xy);
    check(tuple4_key_full_same(env, x, y) == (xy == 0 && marked == 0 ? 1 : 0));
    if (xy == 0) {
        check(tuple4_key_cmp_without_rowid(env, x, y) == 0);
    }
    int16_t equal = 0;
    const int32_t stat = tuple4_key_cmp_for_stat(env, x, y, &equal);
    check(equal >= -1 && equal < (int16_t)x->n_items);
    if (x->n_items > 0) {
        check(sign(stat) == sign(tuple4_prefix_key_cmp(env, x, y, (uint16_t)(x->n_items - 1))));
    }
    check(tuple4_key_cmp_for_assert(env, x, y, 0) == 1);
    // The key against its temporary items: y's items there.
    tuple4_keyitem* own = x->tmp_items;
    x->tmp_items = y->items;
    check(sign(tuple4_key_cmp_tmp_key(env, x)) == xy);
    check(x->blank_diff == marked);
    x->tmp_items = own;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Seeds* seeds = nullptr;
    if (seeds == nullptr) {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        seeds = new Seeds();
        rec_walker::install();
    }
    if (size < 16 || size > 8192) {
        return 0;
    }
    rec_test::Desc* pick[4] = {&seeds->a, &seeds->b, &seeds->c, &seeds->e};
    ndct_table* d = &pick[data[0] % 4]->d;
    std::vector<uint16_t> ids;
    const int n_ids = 1 + (data[1] & 15) % 12;
    for (int i = 0; i < n_ids; i++) {
        const uint8_t v = data[2 + i];
        ids.push_back(v < 0x80 ? (uint16_t)(v % d->n_cols) : (uint16_t)(int16_t)(-1 - (v % 27)));
    }
    const size_t body = size - 15;
    const size_t cut = body * data[14] / 255;
    std::vector<uint8_t> recs[2] = {std::vector<uint8_t>(data + 15, data + 15 + cut),
                                    std::vector<uint8_t>(data + 15 + cut, data + size)};

    xqenv env;
    xqenv_init(&env);
    rt_memobj m{};
    m.alloc_fn = heap_alloc;
    m.free_fn = heap_free;
    m.ctx = &m;
    tuple4_key* keys[2] = {nullptr, nullptr};
    for (int r = 0; r < 2; r++) {
        std::vector<uint8_t>& rec = recs[r];
        // A record is read as far as its length word, which its page holds.
        if (rec.size() < 2 || nrec_get_len_low(rec.data()) > rec.size()) {
            continue;
        }
        rec_walker::g_rec_size = (uint32_t)rec.size();
        int32_t code = 0;
        tuple4* t = tuple4_from_nrec(&env, &m, rec.data(), d, &code);
        xqerr_stk_clear(&env);
        check((t == nullptr) == (code != 0));
        check_fill(&env, &m, rec.data(), d, t, ids);
        if (t != nullptr) {
            tuple4_free(&env, &m, t, d);
        }
        keys[r] = tuple4_key_from_nrec(&env, &m, rec.data(), d);
        xqerr_stk_clear(&env);
    }
    if (keys[0] != nullptr && keys[1] != nullptr) {
        check_keys(&env, keys[0], keys[1]);
    }
    for (tuple4_key* k : keys) {
        if (k != nullptr) {
            tuple4_key_free(&env, &m, k, d);
        }
    }
    xqerr_stk_clear(&env);
    return 0;
}
