/* Index keys: key spaces with their comparers bound once, keys built from values,
 * their clearing and release. */
#include <stdarg.h>
#include <string.h>

#include <initializer_list>

#include "tuple4_int.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/tuple4.h"

using namespace tuple4_int;

// Builds index keys as one block: a header, the parallel arrays items and tmp_items, a string kind
// per item, then the operand slots the items point to. pick chooses each comparer from type, order
// and flags when the key is made, and later comparisons call it through the item. space_create
// lays out a key with NULL operands, create_from fills one with a row id and column values, and
// the setters and tuple4_key_from_bdta refill existing keys. String clearing is steered by
// str_kinds and owns_data and has to come before the block is released.
static_assert(sizeof(tuple4_key) == 40, "key header is 40 bytes");
// tuple4_key_space_calc counts 32 bytes for an item pair, so a new item size has to reach that sum
// too.
static_assert(sizeof(tuple4_keyitem) == 16, "key item is 16 bytes");

namespace {

// Offset of the first item array in the block; it must equal sizeof(tuple4_key), or the items
// would overlap the header.
constexpr uint32_t kKeyHeader = 40;
// empty_str zeroes a whole nstr in such a slot, so this must not fall below sizeof(nstr).
constexpr uint32_t kStrSlot = 80;
constexpr uint32_t kRowidSlot = 24;
constexpr uint32_t kIntSlot = 8;
constexpr int16_t kBtreePtr = 52;

// 'A', 'L' and 'a' count as ascending; any other byte, 0 included, selects the descending
// comparers.
bool
ascending(uint8_t order)
{
    return order == 'A' || order == 'L' || order == 'a';
}

/* The string-valued item slots; B-tree pointers are compared as strings, so they get
 * a string slot as well. */
bool
string_slot(int32_t type)
{
    return is_nstr_type(type) || type == kBtreePtr;
}

// Sizing and slot placement both go through here, so they agree on where the next slot starts.
uint32_t
item_slot(int32_t type)
{
    return string_slot(type) ? kStrSlot : slot_size(type);
}

/* The comparer table; handled is false for the types the table leaves out. */
dta_cmp_fun
pick(int32_t type, bool asc, bool nn, bool real_rowid, bool encrypted, bool* handled)
{
    *handled = true;
    // The table has not-null comparers for ascending order alone; a descending item takes the
    // general descending comparer even if its column is not null.
    nn = nn && asc;
    switch (type) {
    case 0:
    case 1:
        return asc ? (nn ? tuple4_key_nstr_cmp : dta_cmp_str) : dta_cmp_str_desc;
    case 2:
        // Read at binding time, so an existing key keeps its comparers if the flag changes later.
        if (global_dta_var.blank_cmp_flag == 1) {
            return asc ? (nn ? tuple4_key_nstr_cmp_with_blank : dta_cmp_str_with_blank)
                       : dta_cmp_str_desc_with_blank;
        }
        return asc ? (nn ? tuple4_key_nstr_cmp : dta_cmp_str) : dta_cmp_str_desc;
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        return asc ? (nn ? dta_cmp_int_not_null : dta_cmp_int) : dta_cmp_int_desc;
    case 8:
        return asc ? (nn ? dta_cmp_int64_not_null : dta_cmp_int64) : dta_cmp_int64_desc;
    case 9:
    case 24:
    case 25:
        return asc ? dta_cmp_dec : dta_cmp_dec_desc;
    case 10:
        return asc ? dta_cmp_float : dta_cmp_float_desc;
    case 11:
        return asc ? dta_cmp_double : dta_cmp_double_desc;
    // In the table but without a comparer: handled stays true, the caller stores the null
    // comparer, and item_cmp then takes the pair as equal.
    case 12:
    case 53:
        return nullptr;
    case 14:
        return asc ? dta_cmp_date : dta_cmp_date_desc;
    case 15:
        return asc ? dta_cmp_time : dta_cmp_time_desc;
    case 16:
    case 26:
        return asc ? dta_cmp_timestamp : dta_cmp_timestamp_desc;
    case 17:
    case 18:
        if (encrypted) {
            return asc ? (nn ? tuple4_key_nbin_cmp_fe : dta_cmp_fe) : dta_cmp_fe_desc;
        }
        return asc ? (nn ? tuple4_key_nbin_cmp : dta_cmp_bin) : dta_cmp_bin_desc;
    case 20:
        return asc ? dta_cmp_ivym : dta_cmp_ivym_desc;
    case 21:
        return asc ? dta_cmp_ivdt : dta_cmp_ivdt_desc;
    case 22:
        return asc ? dta_cmp_time_tz : dta_cmp_time_tz_desc;
    case 23:
    case 27:
        return asc ? dta_cmp_datetime_tz : dta_cmp_datetime_tz_desc;
    case 28:
        if (real_rowid) {
            return asc ? dta_cmp_real_rowid : dta_cmp_real_rowid_desc;
        }
        return asc ? dta_cmp_rowid : dta_cmp_rowid_desc;
    case kBtreePtr:
        return asc ? dta_cmp_str : dta_cmp_str_desc;
    // Unlike the null comparer of 12 and 53, this makes tuple4_key_data_and_func_asgn_low and
    // tuple4_key_func_asgn_low leave the item untouched.
    default:
        *handled = false;
        return nullptr;
    }
}

/* Item count and whether the key carries the table id. */
uint16_t
n_items(const ndct_table* d, bool* has_tab)
{
    *has_tab = d->global == 1;
    // The 1 is the row id: 3 key columns give 4 items, or 5 with the table id.
    return (uint16_t)(d->n_keys + 1u + (*has_tab ? 1u : 0u));
}

// Rejects missing arrays and key columns outside cols, since key_type indexes without a check. At
// most 0xFFFD columns plus table id and row id make 0xFFFF items, the largest uint16_t count. A
// descriptor with no key columns passes.
bool
key_desc_ok(const ndct_table* d)
{
    if (d == nullptr || (d->n_keys != 0 && (d->keys == nullptr || d->cols == nullptr)) ||
        d->n_keys > 0xFFFDu) {
        return false;
    }
    for (uint16_t i = 0; i < d->n_keys; i++) {
        if (d->keys[i].column >= d->n_cols) {
            return false;
        }
    }
    return true;
}

// i is a position in the key, not a table column; keys[i].column does the translation.
const ntype*
key_type(const ndct_table* d, uint16_t i)
{
    return &d->cols[d->keys[i].column].type;
}

// Computed before allocation, so that key_alloc and the slot binding work from the same offsets.
struct Layout {
    uint16_t m;
    bool has_tab;
    uint64_t area; /* offset of the operand area */
    uint64_t size;
};

// With 2 key columns and a table id, m is 4, an item array takes 64 bytes and the kinds round up
// from 4 to 8, so area is 40 + 128 + 8 = 176.
Layout
layout_of(const ndct_table* d, uint64_t need)
{
    Layout l;
    l.m = n_items(d, &l.has_tab);
    uint64_t items = round8(sizeof(tuple4_keyitem) * (uint64_t)l.m);
    l.area = kKeyHeader + 2 * items + round8(l.m);
    l.size = l.area + need;
    return l;
}

// The item arrays and str_kinds point into the key's own block, so releasing the key gives them
// back too and they must not be released separately. Returns null without an allocator or when the
// allocation fails.
tuple4_key*
key_alloc(xqenv* env, rt_memobj* m, const Layout& l, const char* file, int32_t line)
{
    if (m == nullptr || m->alloc_fn == nullptr) {
        return nullptr;
    }
    uint8_t* mem = (uint8_t*)m->alloc_fn(env, m->ctx, (size_t)l.size, file, line);
    if (mem == nullptr) {
        return nullptr;
    }
    // The operand area is not cleared, so the binding code has to give each slot its state.
    memset(mem, 0, (size_t)l.area);
    tuple4_key* k = (tuple4_key*)mem;
    k->n_items = l.m;
    k->has_table_id = l.has_tab ? 1 : 0;
    k->items = (tuple4_keyitem*)(mem + kKeyHeader);
    k->tmp_items = (tuple4_keyitem*)(mem + kKeyHeader + round8(sizeof(tuple4_keyitem) * l.m));
    k->str_kinds = (tuple4_str_kind*)(mem + kKeyHeader + 2 * round8(sizeof(tuple4_keyitem) * l.m));
    return k;
}

/* Binds item to the slot at area (or none) with the comparer of the table. */
void
asgn(int32_t type, uint8_t order, tuple4_keyitem* item, uint8_t* area, bool nn, bool real_rowid,
     bool encrypted)
{
    bool handled;
    // handled is not looked at: a type outside the table gets a null comparer here.
    item->cmp = pick(type, ascending(order), nn, real_rowid, encrypted, &handled);
    item->data = (dop_data*)area;
    // A string needs more than a state, as empty_str also points its data at the slot's own
    // buffer. A null area means the operand is attached later.
    if (area != nullptr && string_slot(type)) {
        empty_str((dop_data*)area, DOP_STATE_NULL);
    }
}

/* The items behind the key columns, in both arrays: the table id (compared by
 * tab_cmp) when the key carries it, then the row id; each gets a NULL slot at p. */
void
bind_tail(tuple4_key* k, uint16_t at, bool has_tab, dta_cmp_fun tab_cmp, uint8_t* p)
{
    if (has_tab) {
        for (tuple4_keyitem* it : {&k->tmp_items[at], &k->items[at]}) {
            it->cmp = tab_cmp;
            it->data = (dop_data*)p;
            it->data->state = DOP_STATE_NULL;
            p += kIntSlot;
        }
        at++;
    }
    // Slots alternate tmp_items, items, first for the table id and then for the row id. The tail
    // takes 48 bytes, or 64 with the table id, and the callers' size sums must cover it.
    for (tuple4_keyitem* it : {&k->tmp_items[at], &k->items[at]}) {
        it->cmp = dta_cmp_real_rowid;
        it->data = (dop_data*)p;
        it->data->state = DOP_STATE_NULL;
        p += kRowidSlot;
    }
}

// own is for keys filled with values and rules out the not-null comparers; scan compares by the
// column types; scan_adjust takes its comparison types from the scan key.
enum class Form { own, scan, scan_adjust };

// Makes two passes over the key columns: the first sums slot sizes, the second binds tmp_items[i]
// and items[i] to neighbouring slots. Both must choose sizes by the same rule, or the second would
// run past the block. Returns null for a rejected descriptor, a missing scan key or a failed
// allocation.
tuple4_key*
space_create(xqenv* env, rt_memobj* m, const ndct_table* d, Form form, uint16_t n_equal,
             bool want_kinds, const tuple4_scan_key* scan, int32_t use_all, const char* file,
             int32_t line)
{
    if (!key_desc_ok(d) || (form == Form::scan_adjust && scan == nullptr)) {
        return nullptr;
    }
    /* Slot room from the types themselves: never less than the layout writes. */
    uint64_t need = 0;
    for (uint16_t i = 0; i < d->n_keys; i++) {
        int32_t own = key_type(d, i)->type;
        uint32_t s = item_slot(own);
        // The comparison type may differ from the column type, so the larger slot is reserved: an
        // 8-byte column compared as a string gets 80 bytes, 160 for the pair.
        if (form == Form::scan_adjust) {
            int32_t st = tuple4_for_csek2_get_cmp_sqltype(scan, i, use_all);
            uint32_t s2 = item_slot(st == TUPLE4_SCAN_OWN_TYPE ? own : st);
            if (s2 > s) {
                s = s2;
            }
        }
        need += 2u * s;
    }
    need += 2u * kRowidSlot + (d->global == 1 ? 2u * kIntSlot : 0u);
    // key_data_size counts one array, hence the doubling. It can enlarge the block but not shrink
    // it: one string column without a table id needs 2 * 80 + 48 = 208 bytes, so a key_data_size
    // of 100 is overruled.
    uint64_t given = d->key_data_size > 0 ? 2u * (uint64_t)d->key_data_size : 0;
    Layout l = layout_of(d, need > given ? need : given);
    tuple4_key* k = key_alloc(env, m, l, file, line);
    if (k == nullptr) {
        return nullptr;
    }
    uint8_t* p = (uint8_t*)k + l.area;
    for (uint16_t i = 0; i < d->n_keys; i++) {
        const ntype* t = key_type(d, i);
        int32_t type = t->type;
        uint32_t s = item_slot(type);
        if (form == Form::scan_adjust) {
            int32_t st = tuple4_for_csek2_get_cmp_sqltype(scan, i, use_all);
            type = st == TUPLE4_SCAN_OWN_TYPE ? t->type : st;
            // Only the slot takes the larger size, as in the first pass; the comparer still
            // follows the comparison type.
            if (item_slot(type) > s) {
                s = item_slot(type);
            }
        }
        // With n_equal 2, columns 0 and 1 of a scan key can get not-null comparers; column 2 does
        // not, even if key_not_null is set.
        bool nn = form != Form::own && d->key_not_null && i < n_equal;
        bool enc = ntype_is_gore(t) != 0;
        uint8_t order = d->keys[i].order;
        // Without want_kinds a scan key keeps kind 0, and the _no_desc functions, which go by the
        // kinds, skip its strings.
        k->str_kinds[i] = (form == Form::own || want_kinds) ? str_kind(t) : 0;
        asgn(type, order, &k->tmp_items[i], p, nn, false, enc);
        // A slot that is not a string is still raw memory here; the state makes it readable as
        // NULL.
        k->tmp_items[i].data->state = DOP_STATE_NULL;
        p += s;
        asgn(type, order, &k->items[i], p, nn, false, enc);
        k->items[i].data->state = DOP_STATE_NULL;
        p += s;
    }
    bind_tail(k, d->n_keys, l.has_tab, dta_cmp_int, p);
    k->owns_data = 1;
    return k;
}

/* The value of one key column, by the rules of key construction. */
int32_t
set_value(xqenv* env, rt_memobj* m, tuple4_key* k, uint16_t i, int32_t type, const dop_data* v)
{
    dop_data* it = k->items[i].data;
    // A range marker carries no value, so it is taken over before the type matters.
    if (v->state == DOP_STATE_LOW || v->state == DOP_STATE_HIGH) {
        it->state = v->state;
        return 0;
    }
    // Types above 28, like 4, 12 and 19 below, take no value; in a new key the item stays NULL.
    if (type > 28) {
        return 0;
    }
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 17:
    case 18:
        // Strings leave before the NULL test, so nstr_assign_fl also receives NULL strings. This
        // is the one path here that can fail.
        return nstr_assign_fl(env, m, &it->s, &v->s, kSrc, __LINE__);
    case 4:
    case 12:
    case 19:
        return 0;
    default:
        break;
    }
    if (v->state == DOP_STATE_NULL || v->state == DOP_STATE_NULL2) {
        // Both NULL states of the source end up as DOP_STATE_NULL.
        it->state = DOP_STATE_NULL;
        return 0;
    }
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        it->i.value = v->i.value;
        break;
    case 10:
        it->f.value = v->f.value;
        break;
    case 8:
        it->l.value = v->l.value;
        break;
    case 11:
        it->d.value = v->d.value;
        break;
    case 9:
    case 24:
    case 25:
        it->dec.value = v->dec.value;
        break;
    case 20:
        it->ym.value = v->ym.value;
        break;
    case 21:
        it->ds.value = v->ds.value;
        break;
    case 28:
        it->rd.value = v->rd.value;
        break;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
    case 26:
    case 27:
        it->dt.value = v->dt.value;
        break;
    default:
        break;
    }
    it->state = DOP_STATE_VALUE;
    return 0;
}

/* A key from values; a failing string copy releases the key. */
tuple4_key*
create_from(xqenv* env, rt_memobj* m, const ndct_table* d, const xqrd* rowid, uint64_t row,
            dop_data* const* values, uint32_t count, const char* file, int32_t line)
{
    tuple4_key* k = space_create(env, m, d, Form::own, 0, true, nullptr, 0, file, line);
    if (k == nullptr) {
        return nullptr;
    }
    // A null rowid selects the plain row number. The table id item, if the key has one, stays NULL
    // until tuple4_key_set_tabid.
    if (rowid != nullptr) {
        tuple4_key_set_xqrd(rowid, k);
    } else {
        tuple4_key_set_rowid(row, k);
    }
    // Surplus values are ignored, and columns without a value or with a null entry stay NULL: 2
    // values for 3 key columns leave the third NULL.
    uint32_t n = count < d->n_keys ? count : d->n_keys;
    for (uint16_t i = 0; i < n; i++) {
        if (values[i] == nullptr) {
            continue;
        }
        if (set_value(env, m, k, i, key_type(d, i)->type, values[i]) < 0) {
            // Releasing a half-filled key works because the own form has stored the kinds and made
            // the unset strings empty.
            tuple4_key_free_no_desc(env, m, k);
            return nullptr;
        }
    }
    return k;
}

/* A key from one value argument per key column; more than 64 columns take their
 * list from m. */
tuple4_key*
create_va(xqenv* env, rt_memobj* m, const ndct_table* d, const xqrd* rowid, uint64_t row,
          va_list ap, const char* file, int32_t line)
{
    dop_data* vals[64] = {};
    dop_data** values = vals;
    dop_data** heap_vals = nullptr;
    if (d->n_keys > 64) {
        heap_vals = (dop_data**)alloc(env, m, sizeof(dop_data*) * d->n_keys, __LINE__);
        if (heap_vals == nullptr) {
            return nullptr;
        }
        values = heap_vals;
    }
    for (uint16_t i = 0; i < d->n_keys; i++) {
        // Reads n_keys pointers whatever was passed, so the caller must supply that many; a null
        // one leaves its column NULL.
        values[i] = va_arg(ap, dop_data*);
    }
    tuple4_key* k = create_from(env, m, d, rowid, row, values, d->n_keys, file, line);
    // The key does not keep the list, so it goes back on success and failure alike; release
    // ignores the null of the stack case.
    release(env, m, heap_vals);
    return k;
}

/* Releases the string of item j in the temporary array and, when the key owns its
 * data, in the key array. */
void
clear_item_strs(xqenv* env, rt_memobj* m, tuple4_key* k, uint16_t j)
{
    if (k->tmp_items[j].data != nullptr) {
        nstr_clear(env, m, &k->tmp_items[j].data->s);
    }
    // Without owned data the key items point at operands held elsewhere, so their strings are left
    // alone.
    if (k->owns_data == 1 && k->items[j].data != nullptr) {
        nstr_clear(env, m, &k->items[j].data->s);
    }
}

}  // namespace

extern "C" {

// Operands arrive as dop_data pointers, so the cast relies on the string lying at the start of the
// operand.
int32_t
tuple4_key_nstr_cmp(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return nstr_cmp(env, (const nstr*)l, (const nstr*)r, flags);
}

int32_t
tuple4_key_nstr_cmp_with_blank(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return nstr_cmp_with_blank(env, (const nstr*)l, (const nstr*)r, flags);
}

int32_t
tuple4_key_nbin_cmp(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    (void)flags;
    return nbin_cmp(env, (const nstr*)l, (const nstr*)r);
}

int32_t
tuple4_key_nbin_cmp_fe(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    (void)flags;
    return nbin_cmp_fe(env, (const nstr*)l, (const nstr*)r);
}

// Binds an item and slot supplied by the caller. For string types area must not be null, because
// an empty NULL string is written there; other slots get no state here and need one from the
// caller.
void
tuple4_key_data_and_func_asgn_low(int16_t type, uint8_t order, tuple4_keyitem* item, void* area,
                                  int32_t not_null, int32_t real_rowid, int32_t encrypted)
{
    bool handled;
    dta_cmp_fun f =
        pick(type, ascending(order), not_null == 1, real_rowid != 0, encrypted != 0, &handled);
    if (!handled) {
        return;
    }
    item->cmp = f;
    item->data = (dop_data*)area;
    if (string_slot(type)) {
        empty_str((dop_data*)area, DOP_STATE_NULL);
    }
}

void
tuple4_key_data_and_func_asgn(const ntype* t, uint8_t order, tuple4_keyitem* item, void* area,
                              int32_t real_rowid)
{
    tuple4_key_data_and_func_asgn_low(t->type, order, item, area, 0, real_rowid, ntype_is_gore(t));
}

void
tuple4_key_data_and_func_asgn_not_null(const ntype* t, uint8_t order, tuple4_keyitem* item,
                                       void* area, int32_t real_rowid)
{
    tuple4_key_data_and_func_asgn_low(t->type, order, item, area, 1, real_rowid, 0);
}

// Rebinds the comparer and drops the operand pointer, so the caller has to attach data afterwards.
// A type outside the table leaves both fields as they were.
void
tuple4_key_func_asgn_low(const ntype* t, uint8_t order, tuple4_keyitem* item, int32_t not_null,
                         int32_t real_rowid)
{
    bool handled;
    dta_cmp_fun f = pick(t->type, ascending(order), not_null == 1, real_rowid != 0,
                         ntype_is_gore(t) != 0, &handled);
    if (!handled) {
        return;
    }
    item->cmp = f;
    item->data = nullptr;
}

// long_str is raised to 1 for a string column declared longer than kMaxInline but not reset
// otherwise, so the caller sets it to 0 first. 3 items and a key_data_size of 100 give 40 + 96 +
// 200 = 336.
uint64_t
tuple4_key_space_calc(const ndct_table* d, uint8_t* long_str)
{
    bool has_tab;
    uint16_t m = n_items(d, &has_tab);
    for (uint16_t i = 0; i < d->n_keys && d->keys != nullptr; i++) {
        if (long_str != nullptr && d->keys[i].column < d->n_cols && str_kind(key_type(d, i)) == 2) {
            *long_str = 1;
        }
    }
    return kKeyHeader + 32u * (uint64_t)m +
           2u * (uint64_t)(d->key_data_size > 0 ? d->key_data_size : 0);
}

tuple4_key*
tuple4_key_space_create_with_flinfo(xqenv* env, rt_memobj* m, const ndct_table* d, const char* file,
                                    int32_t line)
{
    return space_create(env, m, d, Form::own, 0, true, nullptr, 0, file, line);
}

tuple4_key*
tuple4_key_space_create_for_csek2(xqenv* env, rt_memobj* m, const ndct_table* d, uint16_t n_equal,
                                  uint8_t want_kinds)
{
    return space_create(env, m, d, Form::scan, n_equal, want_kinds != 0, nullptr, 0, kSrc,
                        __LINE__);
}

tuple4_key*
tuple4_key_space_create_for_csek2_adjust(xqenv* env, rt_memobj* m, const ndct_table* d,
                                         const tuple4_scan_key* scan, int32_t use_all)
{
    // Checked here because scan->n_equal is read while the arguments of the call below are formed.
    if (scan == nullptr) {
        return nullptr;
    }
    return space_create(env, m, d, Form::scan_adjust, scan->n_equal, true, scan, use_all, kSrc,
                        __LINE__);
}

tuple4_key*
tuple4_key_space_create_for_csek2_ex(xqenv* env, rt_memobj* m, const ndct_table* d,
                                     const tuple4_scan_key* scan, int32_t use_all,
                                     uint8_t want_kinds)
{
    if (scan == nullptr) {
        return nullptr;
    }
    // With blank comparison on, the scan key's comparison types decide slots and comparers, and
    // the kinds are stored regardless of want_kinds.
    if (global_dta_var.blank_cmp_flag == 1) {
        return tuple4_key_space_create_for_csek2_adjust(env, m, d, scan, use_all);
    }
    return tuple4_key_space_create_for_csek2(env, m, d, scan->n_equal, want_kinds);
}

// The column entries of items start with null data, and the caller points them at its own
// operands; owns_data 0 keeps the clearing code away from those. Table id and row id have slots in
// both arrays, so the setters work on this key too.
tuple4_key*
tuple4_key_space_without_data_create(xqenv* env, rt_memobj* m, const ndct_table* d)
{
    if (!key_desc_ok(d)) {
        return nullptr;
    }
    /* The temporary items own a slot each, the extra items of both arrays too. */
    uint64_t extra = kRowidSlot + (d->global == 1 ? kIntSlot : 0u);
    // One string column without a table id needs 2 * 24 + 80 = 128 bytes.
    uint64_t need = 2 * extra;
    for (uint16_t i = 0; i < d->n_keys; i++) {
        need += item_slot(key_type(d, i)->type);
    }
    uint64_t given = (d->key_data_size > 0 ? (uint64_t)d->key_data_size : 0) + extra;
    Layout l = layout_of(d, need > given ? need : given);
    tuple4_key* k = key_alloc(env, m, l, kSrc, __LINE__);
    if (k == nullptr) {
        return nullptr;
    }
    uint8_t* p = (uint8_t*)k + l.area;
    // Applies to the whole key, without the n_equal limit of scan keys.
    bool nn = d->key_not_null != 0;
    for (uint16_t i = 0; i < d->n_keys; i++) {
        const ntype* t = key_type(d, i);
        k->str_kinds[i] = str_kind(t);
        asgn(t->type, d->keys[i].order, &k->tmp_items[i], p, nn, false, ntype_is_gore(t) != 0);
        k->tmp_items[i].data->state = DOP_STATE_NULL;
        p += item_slot(t->type);
        asgn(t->type, d->keys[i].order, &k->items[i], nullptr, nn, false, ntype_is_gore(t) != 0);
    }
    bind_tail(k, d->n_keys, l.has_tab, dta_cmp_int_not_null, p);
    k->owns_data = 0;
    return k;
}

void
tuple4_key_set_rowid(uint64_t row, tuple4_key* k)
{
    // The row id is the last item with or without a table id. Node and table id are zeroed so that
    // nothing of an earlier row id survives.
    dop_data* it = k->items[k->n_items - 1].data;
    it->rd.value.node = 0;
    it->rd.value.table_id = 0;
    it->rd.value.row = row;
    it->rd.state = DOP_STATE_VALUE;
}

void
tuple4_key_set_xqrd(const xqrd* rowid, tuple4_key* k)
{
    dop_data* it = k->items[k->n_items - 1].data;
    it->rd.value = *rowid;
    it->rd.state = DOP_STATE_VALUE;
}

// The table id sits just before the row id. In a key without one that place belongs to a key
// column, so the call does nothing.
void
tuple4_key_set_tabid(int32_t table_id, tuple4_key* k)
{
    if (!k->has_table_id || k->n_items < 2) {
        return;
    }
    dop_data* it = k->items[k->n_items - 2].data;
    it->i.value = table_id;
    it->i.state = DOP_STATE_VALUE;
}

tuple4_key*
tuple4_key_create(xqenv* env, rt_memobj* m, const ndct_table* d, uint64_t row, const char* file,
                  int32_t line, ...)
{
    // Checked before create_va, which reads d->n_keys to size its list.
    if (!key_desc_ok(d)) {
        return nullptr;
    }
    va_list ap;
    va_start(ap, line);
    tuple4_key* k = create_va(env, m, d, nullptr, row, ap, file, line);
    va_end(ap);
    return k;
}

tuple4_key*
tuple4_key_create_with_xqrd(xqenv* env, rt_memobj* m, const ndct_table* d, const xqrd* rowid, ...)
{
    // A null rowid would make create_from fall back to the row number, so it is refused.
    if (!key_desc_ok(d) || rowid == nullptr) {
        return nullptr;
    }
    va_list ap;
    va_start(ap, rowid);
    tuple4_key* k = create_va(env, m, d, rowid, 0, ap, kSrc, __LINE__);
    va_end(ap);
    return k;
}

tuple4_key*
tuple4_key_create2(xqenv* env, rt_memobj* m, const ndct_table* d, uint64_t row,
                   dop_data* const* values, uint32_t count)
{
    // A count of 0 with null values is allowed and gives a key with just its row id set.
    if (!key_desc_ok(d) || (count != 0 && values == nullptr)) {
        return nullptr;
    }
    return create_from(env, m, d, nullptr, row, values, count, kSrc, __LINE__);
}

int32_t
tuple4_key_has_nstr_type(const ndct_table* d)
{
    for (uint16_t i = 0; i < d->n_keys; i++) {
        if (is_nstr_type(key_type(d, i)->type)) {
            return 1;
        }
    }
    return 0;
}

// Clears operands by column type and keeps the key block. The smaller of the two counts bounds the
// loop, so a descriptor with more columns than the key has items does not lead past the arrays.
void
tuple4_key_clear_data(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d)
{
    if (k == nullptr || d == nullptr) {
        return;
    }
    uint16_t n = d->n_keys < k->n_items ? d->n_keys : k->n_items;
    for (uint16_t j = 0; j < n; j++) {
        const ntype* t = key_type(d, j);
        if (k->owns_data == 1 && k->items[j].data != nullptr) {
            dop_data_clear(env, m, k->items[j].data, t);
        }
        if (k->tmp_items[j].data != nullptr) {
            dop_data_clear(env, m, k->tmp_items[j].data, t);
        }
    }
}

// Clears strings of kind 2, those declared longer than kMaxInline, and leaves the key block
// allocated.
void
tuple4_key_free_ex(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d)
{
    if (k == nullptr || d == nullptr) {
        return;
    }
    uint16_t n = d->n_keys < k->n_items ? d->n_keys : k->n_items;
    for (uint16_t j = 0; j < n; j++) {
        if (str_kind(key_type(d, j)) != 2) {
            continue;
        }
        clear_item_strs(env, m, k, j);
    }
}

// Selects like tuple4_key_free_ex, but by the kinds stored in the key; table id and row id have
// kind 0 and drop out.
void
tuple4_key_free_ex_no_desc(xqenv* env, rt_memobj* m, tuple4_key* k)
{
    if (k == nullptr) {
        return;
    }
    for (uint16_t j = 0; j < k->n_items; j++) {
        if (k->str_kinds == nullptr || k->str_kinds[j] != 2) {
            continue;
        }
        clear_item_strs(env, m, k, j);
    }
}

// Clears kinds 1 and 2, then releases the block. The strings go first because their operands live
// in that block.
void
tuple4_key_free_no_desc(xqenv* env, rt_memobj* m, tuple4_key* k)
{
    if (k == nullptr) {
        return;
    }
    for (uint16_t j = 0; j < k->n_items; j++) {
        if (k->str_kinds == nullptr || k->str_kinds[j] == 0) {
            continue;
        }
        clear_item_strs(env, m, k, j);
    }
    release(env, m, k);
}

// Suits keys whose items array is a block of its own, released before k because the pointer is
// read from k. Keys from key_alloc hold their items inside the key block and must not come here.
// Without a descriptor the values are not freed.
void
tuple4_key_free_for_stat(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d)
{
    if (k == nullptr) {
        return;
    }
    if (d != nullptr && k->items != nullptr) {
        uint16_t n = d->n_keys < k->n_items ? d->n_keys : k->n_items;
        for (uint16_t j = 0; j < n; j++) {
            tuple4_fld_data_free(env, m, k->items[j].data, key_type(d, j));
        }
    }
    release(env, m, k->items);
    release(env, m, k);
}

// Adjusts the operands in place and stops at the first error; items before the failing one keep
// their adjusted values.
int32_t
tuple4_key_adjust_fbi(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d)
{
    uint16_t n = d->n_keys < k->n_items ? d->n_keys : k->n_items;
    for (uint16_t i = 0; i < n; i++) {
        if (k->items[i].data == nullptr) {
            continue;
        }
        int32_t rc = dop_adjust_value(env, m, key_type(d, i), k->items[i].data);
        if (rc < 0) {
            xqerr_stk_push(env, rc, "tuple4_key_adjust_fbi", XQ_SRC_TAG);
            return rc;
        }
    }
    return 0;
}

/* The key from row r of a block: key columns, the table id after them, the row id in
 * the last column. */
int32_t
tuple4_key_from_bdta(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d, uint32_t ignored,
                     const bdta3* b, int32_t row)
{
    (void)ignored;
    // Input that does not fit leaves the key unchanged and returns 0, as success does. With 2 key
    // columns and a table id the block needs at least 4 columns.
    if (k == nullptr || d == nullptr || b == nullptr || row < 0 || (uint32_t)row >= b->n_rows ||
        b->n_cols < d->n_keys + 1u + (d->global == 1 ? 1u : 0u)) {
        return 0;
    }
    for (uint16_t i = 0; i < d->n_keys; i++) {
        if (k->items[i].data != nullptr) {
            bdta3_get_fld_data2(env, b, m, k->items[i].data, (uint32_t)row, i);
        }
    }
    if (d->global == 1) {
        const void* p = bdta3_get_fld_ptr(b, (uint32_t)row, d->n_keys);
        if (p != nullptr) {
            int32_t v;
            memcpy(&v, p, sizeof v);
            tuple4_key_set_tabid(v, k);
        }
    }
    // Counted from the end, so other columns may lie between: with 6 block columns the row id
    // comes from column 5. A null field pointer leaves the key's row id as it was.
    const void* p = bdta3_get_fld_ptr(b, (uint32_t)row, (uint16_t)(b->n_cols - 1));
    if (p != nullptr) {
        xqrd r;
        memcpy(&r, p, sizeof r);
        tuple4_key_set_xqrd(&r, k);
    }
    return 0;
}

}  // extern "C"
