// Result-set cache store: one cache per configured service plus an optional global
// one, each with a byte limit, two hash indexes (SQL texts for prepares, full keys
// for executions), a least-recently-used order, reference counts and stale marks.
// Nodes leave a cache only under its mutex and are freed after it is released.
#include <string.h>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "vexa_con_int.h"
#include "vexa_init.h"
#include "xq/utl.h"
#include "vexa_pub_int.h"
#include "vexa_handle.h"
#include "vexa_stmt_int.h"
#include "vexa_login_int.h"
#include "vexa_xa_msg_int.h"
#include "vexa_desc_int.h"
#include "vexa_cursor_int.h"
#include "vexa_lob_rs_int.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"

// Answers repeated queries from results kept in memory. A finished result becomes a
// vexa_sql_info_node (texts, values, descriptor copies) joined to a vexa_cr_node (rows, table
// timestamps), and vexa_add_cr_node takes over the pair. Lookups fold the same texts and values,
// compare them in full under the cache mutex and return a node with one more reference, given back
// through vexa_dec_cr_ref. A node due for refresh is checked by vexa_chk_cached_rs_is_valid;
// vexa_fill_cursor_by_cached_rs copies its rows into a cursor. The list of caches is read without
// a lock.
#define M global_vexa_module

namespace {

constexpr int64_t kMiB = 1048576;
constexpr int32_t kCtypeUncacheable = 999; /* a LOB handle */
constexpr uint32_t kWideCode = 12; /* UTF-16 text */

// Header and cells are one block, so a single di_free releases the table. Zeroed cells are empty
// chains. Returns null without memory.
hash_table*
cells_create(uint32_t n)
{
    size_t bytes = sizeof(hash_table) + sizeof(hash_cell) * n;
    auto* h = static_cast<hash_table*>(di_malloc(&vexa_mem_mgmt, bytes, __FILE__, __LINE__));
    if (h != nullptr) {
        h->n_cells = n;
        h->array = reinterpret_cast<hash_cell*>(h + 1);
        memset(h->array, 0, sizeof(hash_cell) * n);
    }
    return h;
}

uint32_t
tick_now(void)
{
    return static_cast<uint32_t>(xq_get_tick_count());
}

// The 1 to 7 bytes of a text's end in one word, the rest 0. Overlapping reads put
// the same byte in the same place twice, which the or keeps once.
inline uint64_t
tail_word(const char* p, size_t n)
{
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    // For 6 bytes, lo holds bytes 0 to 3 and hi bytes 2 to 5, shifted by 16 bits so that bytes 2
    // and 3 fall on themselves.
    if (n >= 4) {
        uint32_t lo;
        uint32_t hi;
        memcpy(&lo, b, 4);
        memcpy(&hi, b + n - 4, 4);
        return lo | (static_cast<uint64_t>(hi) << (8 * (n - 4)));
    }
    // For 3 bytes the indexes are 0, 1 and 2; for 2 bytes they are 0, 1 and 1; for a single byte
    // all three terms are the same byte.
    return b[0] | (static_cast<uint64_t>(b[n / 2]) << (8 * (n / 2))) |
           (static_cast<uint64_t>(b[n - 1]) << (8 * (n - 1)));
}

#if defined(__SSE2__) && defined(__x86_64__)
// The text fold (each byte upper-cased, taken signed, summed) of one or more texts,
// sixteen bytes at a time and never past a text's end: the same value as the
// byte-wise fold, so keys and lookups agree whichever way they were folded.
class text_folder {
public:
    void add(const char* p, size_t len)
    {
        size_t i = 0;
        for (; len - i >= 16; i += 16) {
            put(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        }
        const size_t n = len - i;
        if (n == 0) {
            return;
        }
        // A 20-byte text folds bytes 0 to 15 first, leaving n at 4. This load takes bytes 4 to 19,
        // and the mask read at offset 4 is twelve zeros and four 0xFF, so only bytes 16 to 19
        // count again.
        if (i != 0) {
            // The last sixteen bytes, those folded already cleared.
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + len - 16));
            put(_mm_and_si128(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + n))));
            return;
        }
        // A text under sixteen bytes has nothing in front to overlap with, so its block is put
        // together from two words: 11 bytes give eight in lo and three in hi.
        uint64_t lo;
        if (n >= 8) {
            memcpy(&lo, p, 8);
        } else {
            lo = tail_word(p, n);
        }
        const uint64_t hi = n > 8 ? tail_word(p + 8, n - 8) : 0;
        put(_mm_set_epi64x(static_cast<int64_t>(hi), static_cast<int64_t>(lo)));
    }
    // A cleared byte counts 128 like a biased 0.
    uint32_t value() const
    {
        // Takes the bias of 128 per byte out again. For the text "a" the one block sums to 193 +
        // 15 * 128 = 2113, and less 2048 that leaves 65, the value of 'A'.
        const auto sum = static_cast<uint64_t>(_mm_cvtsi128_si64(acc_)) +
                         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc_, acc_)));
        return static_cast<uint32_t>(sum - 128 * 16 * blocks_);
    }

private:
    // Signed compares: bytes with the top bit are no letters.
    void put(__m128i b)
    {
        // _mm_sad_epu8 adds unsigned bytes only, so the signed values are moved up by 128 first:
        // -1 becomes 127 and 0 becomes 128. Upper-casing has to come before that step, while the
        // letters still have their own codes.
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8('a' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), b));
        b = _mm_sub_epi8(b, _mm_and_si128(lower, _mm_set1_epi8('a' - 'A')));
        b = _mm_xor_si128(b, _mm_set1_epi8(static_cast<char>(0x80)));  // value plus 128
        acc_ = _mm_add_epi64(acc_, _mm_sad_epu8(b, _mm_setzero_si128()));
        blocks_++;
    }
    // Sixteen 0 then sixteen 0xFF: from offset n, the mask of a block's last n bytes.
    static constexpr uint8_t kTailMask[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                              0,    0,    0,    0,    0,    0,    0,    0,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    __m128i acc_ = _mm_setzero_si128();
    uint64_t blocks_ = 0;
};
#else
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kPairs = 0x00FF00FF00FF00FFull;
constexpr uint64_t kHalves = 0x0000FFFF0000FFFFull;

// Eight bytes upper-cased and biased, as four 16-bit sums of byte pairs (each at
// most 510). Bytes with the top bit are no letters; for the others the two sums
// set the top bit at and above 'a' and above 'z'.
inline uint64_t
fold_word(uint64_t w)
{
    const uint64_t low7 = w & ~kHigh;
    // Adding 31 brings 'a' (97) to 128, and adding 5 leaves 'z' (122) at 127 but lifts '{' to 128.
    // A byte with the first top bit and without the second is a lower-case letter. With the top
    // bits cleared beforehand no sum carries into the next byte.
    const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
    const uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;
    w -= (from_a & ~past_z & ~w & kHigh) >> 2;  // 0x20 off each lower-case letter
    w ^= kHigh;  // each byte's signed value plus 128
    return (w & kPairs) + ((w >> 8) & kPairs);
}

// Widens in two steps, four 16-bit sums to two of 32 bits and those to one, so that no carry is
// lost.
inline uint64_t
lane_total(uint64_t lanes)
{
    const uint64_t h = (lanes & kHalves) + ((lanes >> 16) & kHalves);
    return (h & 0xFFFFFFFFu) + (h >> 32);
}

// The same fold eight bytes at a time, never past a text's end.
class text_folder {
public:
    void add(const char* p, size_t len)
    {
        // Counts the length rounded up to whole words, because the zero bytes filling the last
        // word are biased too: 11 bytes count as 16.
        padded_ += (len + 7) & ~uint64_t{7};
        size_t i = 0;
        for (; len - i >= 8; i += 8) {
            uint64_t w;
            memcpy(&w, p + i, 8);
            put(fold_word(w));
        }
        if (i < len) {
            put(fold_word(tail_word(p + i, len - i)));
        }
    }
    // A padding byte counts 128 like a biased 0.
    uint32_t value() const
    {
        return static_cast<uint32_t>(total_ + lane_total(lanes_) - 128 * padded_);
    }

private:
    void put(uint64_t pairs)
    {
        lanes_ += pairs;
        // 128 words of at most 510 reach 65280, which 16 bits hold; one more could reach 65790 and
        // spill into the neighbouring sum.
        if (++words_ == 128) {  // the most the 16-bit sums hold
            total_ += lane_total(lanes_);
            lanes_ = 0;
            words_ = 0;
        }
    }
    uint64_t lanes_ = 0;
    uint64_t total_ = 0;
    uint64_t padded_ = 0;
    uint32_t words_ = 0;
};

#endif

// The fold is a plain sum of upper-cased bytes, so case and order do not show in it: "ab" and "BA"
// both give 131. Equal folds therefore only pick candidates, and the lookups compare the bytes as
// well.
uint32_t
fold_bytes(const char* p, size_t len)
{
    text_folder f;
    f.add(p, len);
    return f.value();
}

// The four texts of a key as a lookup measured and folded them (a null text is
// empty).
struct lookup_key {
    // The pointers are borrowed from the caller, so a key is usable only as long as those strings
    // stay in place.
    const char* text[4]; /* identity, schema, user, SQL */
    size_t len[4];
    uint32_t fold;
};

// The four texts run into one sum, which does not show where one ends and the next begins.
// same_key separates such cases by the four lengths. A stored node and a lookup must both be
// folded here, or they would end up in different cells.
inline lookup_key
make_key(const char* ident, const char* schema, const char* user, const char* sql)
{
    lookup_key k{{ident, schema, user, sql}, {}, 0};
    text_folder f;
    for (int i = 0; i < 4; i++) {
        if (k.text[i] == nullptr) {
            k.text[i] = "";
        }
        k.len[i] = strlen(k.text[i]);
        f.add(k.text[i], k.len[i]);
    }
    k.fold = f.value();
    return k;
}

// Key texts are short: compared a word at a time without a call, the last word
// ending at the text's end (overlapping the one before), never past it.
inline bool
same_bytes(const void* a, const void* b, size_t n)
{
    const auto* x = static_cast<const char*>(a);
    const auto* y = static_cast<const char*>(b);
    if (n > 64) {
        return memcmp(x, y, n) == 0;
    }
    if (n < 8) {
        return n == 0 || tail_word(x, n) == tail_word(y, n);
    }
    // For 20 bytes the last word covers 12 to 19 and the loop adds the words at 0 and 8.
    // Differences are collected and tested once instead of branching per word.
    uint64_t u;
    uint64_t v;
    memcpy(&u, x + n - 8, 8);
    memcpy(&v, y + n - 8, 8);
    uint64_t diff = u ^ v;
    for (size_t i = 0; i + 8 < n; i += 8) {
        memcpy(&u, x + i, 8);
        memcpy(&v, y + i, 8);
        diff |= u ^ v;
    }
    return diff == 0;
}

// Lengths before bytes; the bytes of identity, schema and user are read from their
// side-by-side copy behind the text, in the cache lines the text is in.
bool
same_key(const vexa_sql_info_node* a, const lookup_key& k)
{
    if (a->sql_len != k.len[3] || a->ident_len != k.len[0] || a->schema_len != k.len[1] ||
        a->user_len != k.len[2]) {
        return false;
    }
    // The short texts begin behind the SQL text's terminator, in the order identity, schema, user,
    // as vexa_gen_sql_info_node_low lays them down. A change of the layout has to be made in both
    // places.
    const char* rest = a->sql + a->sql_len + 1;
    return same_bytes(a->sql, k.text[3], k.len[3]) && same_bytes(rest, k.text[0], k.len[0]) &&
           same_bytes(rest + k.len[0], k.text[1], k.len[1]) &&
           same_bytes(rest + k.len[0] + k.len[1], k.text[2], k.len[2]);
}

bool
same_key(const vexa_sql_info_node* a, const vexa_sql_info_node* b)
{
    // Once the four lengths agree, both nodes have their texts at the same offsets, so a single
    // memcmp covers SQL text, terminator and short texts.
    const size_t short_len = static_cast<size_t>(a->ident_len) + a->schema_len + a->user_len;
    return a->sql_len == b->sql_len && a->ident_len == b->ident_len &&
           a->schema_len == b->schema_len && a->user_len == b->user_len &&
           memcmp(a->sql, b->sql, a->sql_len + 1 + short_len) == 0;
}

// Small values (the fixed-width types) are compared without a call.
inline bool
same_value_bytes(const uint8_t* a, const uint8_t* b, int64_t len)
{
    // Stored values are packed one behind another without padding, so they are loaded with memcpy
    // instead of through typed pointers that would need alignment.
    uint64_t x = 0;
    uint64_t y = 0;
    switch (len) {
    case 0:
        return true;
    case 1:
        return *a == *b;
    case 2:
        memcpy(&x, a, 2);
        memcpy(&y, b, 2);
        return x == y;
    case 4:
        memcpy(&x, a, 4);
        memcpy(&y, b, 4);
        return x == y;
    case 8:
        memcpy(&x, a, 8);
        memcpy(&y, b, 8);
        return x == y;
    default:
        return memcmp(a, b, static_cast<size_t>(len)) == 0;
    }
}

inline bool
same_value(const vexa_cr_param& a, const vexa_cr_param& b)
{
    // A length of -1 is the SQL null. Two nulls match without a look at types or value pointers,
    // and a null does not match a value, not even an empty one.
    if (a.len == -1 || b.len == -1) {
        return a.len == b.len;
    }
    return a.c_type == b.c_type && a.sql_type == b.sql_type && a.len == b.len &&
           same_value_bytes(a.val, b.val, a.len);
}

hash_cell*
cell_of(hash_table* h, uint32_t fold)
{
    return hash_get_nth_cell(h, hash_calc_hash(fold, h));
}

// The ends of the list move only if they point at this node, so a node that is in no list changes
// nothing. Like the other list helpers it takes no lock itself.
void
lru_unlink(vexa_rs_cache_info* c, vexa_cr_node* n)
{
    if (n->lru_prev != nullptr) {
        n->lru_prev->lru_next = n->lru_next;
    } else if (c->lru_first == n) {
        c->lru_first = n->lru_next;
    }
    if (n->lru_next != nullptr) {
        n->lru_next->lru_prev = n->lru_prev;
    } else if (c->lru_last == n) {
        c->lru_last = n->lru_prev;
    }
    n->lru_prev = n->lru_next = nullptr;
}

void
lru_push_head(vexa_rs_cache_info* c, vexa_cr_node* n)
{
    n->lru_prev = nullptr;
    n->lru_next = c->lru_first;
    if (c->lru_first != nullptr) {
        c->lru_first->lru_prev = n;
    } else {
        // In an empty list the new node is the last one too; eviction starts from lru_last.
        c->lru_last = n;
    }
    c->lru_first = n;
}

// A node already in front is left alone, which spares a popular result four pointer updates per
// hit.
void
lru_touch(vexa_rs_cache_info* c, vexa_cr_node* n)
{
    if (c->lru_first != n) {
        lru_unlink(c, n);
        lru_push_head(c, n);
    }
}

// Past two nodes per cell a walk starts to cost more than the comparisons, so
// both indexes grow fourfold; without memory they simply stay as they are.
void
grow_indexes(vexa_rs_cache_info* c)
{
    // One test serves both indexes, because they are created and grown with equal cell counts and
    // each cached node has one entry in either. With 1000 cells the growth comes at 2000 nodes and
    // leads to 4000 cells.
    if (c->n_nodes < c->rs_hash->n_cells * 2 || c->rs_hash->n_cells > (1u << 24)) {
        return;
    }
    uint32_t n = c->rs_hash->n_cells * 4;
    hash_table* rs = cells_create(n);
    hash_table* sq = cells_create(n);
    // Both new tables are needed before a node is moved, so a failed allocation leaves the old
    // indexes complete.
    if (rs == nullptr || sq == nullptr) {
        di_free(&vexa_mem_mgmt, rs);
        di_free(&vexa_mem_mgmt, sq);
        return;
    }
    for (uint32_t i = 0; i < c->rs_hash->n_cells; i++) {
        auto* node = static_cast<vexa_cr_node*>(c->rs_hash->array[i].node);
        while (node != nullptr) {
            // The next node is read before hash_next is rewritten for the new chain. The stored
            // fold is enough to find the new cell, so no text is folded again.
            vexa_cr_node* next = node->hash_next;
            hash_cell* cell = hash_get_nth_cell(rs, hash_calc_hash(node->key_fold, rs));
            node->hash_next = static_cast<vexa_cr_node*>(cell->node);
            cell->node = node;
            node = next;
        }
    }
    for (uint32_t i = 0; i < c->sql_hash->n_cells; i++) {
        auto* info = static_cast<vexa_sql_info_node*>(c->sql_hash->array[i].node);
        while (info != nullptr) {
            vexa_sql_info_node* next = info->hash_next;
            hash_cell* cell = hash_get_nth_cell(sq, hash_calc_hash(info->sql_fold, sq));
            info->hash_next = static_cast<vexa_sql_info_node*>(cell->node);
            cell->node = info;
            info = next;
        }
    }
    di_free(&vexa_mem_mgmt, c->rs_hash);
    di_free(&vexa_mem_mgmt, c->sql_hash);
    c->rs_hash = rs;
    c->sql_hash = sq;
}

}  // namespace

// ---------------------------------------------------------------- nodes

namespace {

// The value fold, with the usual key values folded here as the general fold would.
inline uint32_t
value_fold(uint16_t c_type, const void* val, int64_t len)
{
    // A null value adds 0 here; params_fold still adds its two type codes.
    if (len == -1 || val == nullptr) {
        return 0;
    }
    switch (c_type) {
    case VSQL_C_SLONG:
    case VSQL_C_ULONG:
    case VSQL_C_FLOAT:
        if (len >= 4) {
            // The raw bits are used for integers and for floats, so the fold follows the stored
            // bytes and not the numeric value.
            uint32_t v;
            memcpy(&v, val, 4);
            return v;
        }
        return 0;
    case VSQL_C_SBIGINT:
    case VSQL_C_UBIGINT:
    case VSQL_C_DOUBLE:
        if (len >= 8) {
            uint64_t v;
            memcpy(&v, val, 8);
            // The halves are added so that the high one counts as well: 0x0000000100000002 gives
            // 3.
            return static_cast<uint32_t>(v) + static_cast<uint32_t>(v >> 32);
        }
        return 0;
    case VSQL_C_NCHAR:
    case VSQL_C_BINARY:
        if (len > 0 && len <= UINT32_MAX) {
            return fold_bytes(static_cast<const char*>(val), static_cast<size_t>(len));
        }
        break;
    default:
        break;
    }
    // A fixed-width value is read only when the stored length covers it.
    const int32_t width = vexa_get_fix_ctype_len(c_type);
    if (width > 0 && c_type != VSQL_C_NCHAR && c_type != VSQL_C_BINARY && len < width) {
        return 0;
    }
    return vexa_get_param_val_fold_low(c_type, val, len);
}

// A sum does not depend on the order: the values 1, 2 and 2, 1 of the same types fold alike and
// are told apart only by the comparison position by position.
inline uint32_t
params_fold(const vexa_cr_param* params, uint16_t n_params)
{
    uint32_t fold = 0;
    for (uint16_t i = 0; i < n_params; i++) {
        const vexa_cr_param& p = params[i];
        fold += static_cast<uint32_t>(p.c_type) + p.sql_type + value_fold(p.c_type, p.val, p.len);
    }
    return fold;
}

}  // namespace

extern "C" uint32_t
vexa_get_param_val_fold(uint16_t c_type, const void* val, int64_t len)
{
    return value_fold(c_type, val, len);
}

extern "C" uint32_t
vexa_gen_params_fold(const vexa_cr_param* params, uint16_t n_params)
{
    return params_fold(params, n_params);
}

/* The parameter fold of a statement's bound values (row 0 of its parameter
 * descriptors): a parameter that is unbound, an output or asks for data at
 * execution adds nothing. */
extern "C" uint32_t
vexa_gen_params_fold_by_stmt(vhstmt_t* stmt, uint16_t n_params)
{
    uint32_t fold = 0;
    for (uint16_t i = 0; i < n_params; i++) {
        vexa_cr_param p{};
        if (vexa_stmt_get_bound_param(stmt, i, &p) == 1) {
            // Folds of single records may be added up because the whole fold is such a sum,
            // wrapping at 32 bits like the one in params_fold.
            fold += vexa_gen_params_fold(&p, 1);
        }
    }
    return fold;
}

namespace {

// vexa_deinit_desc has to run before the block is given back, as it works on the descriptor inside
// that block.
void
free_desc_copy(void* copy)
{
    if (copy != nullptr) {
        vexa_deinit_desc(static_cast<vhdesc_t*>(copy));
        di_free(&vexa_mem_mgmt, copy);
    }
}

// A descriptor of the kind without owner holding a copy of src; null on failure.
vhdesc_t*
copy_desc(vhdesc_t* src, int32_t kind)
{
    auto* d =
        static_cast<vhdesc_t*>(di_malloc(&vexa_mem_mgmt, sizeof(vhdesc_t), __FILE__, __LINE__));
    if (d == nullptr) {
        return nullptr;
    }
    memset(static_cast<void*>(d), 0, sizeof(vhdesc_t));
    vexa_init_desc(d, nullptr, kind);
    const int32_t rc = kind == VEXA_DESC_IRD ? vexa_copy_ird(src, d) : vexa_copy_desc_low(src, d);
    if (rc < 0) {
        free_desc_copy(d);
        return nullptr;
    }
    return d;
}

}  // namespace

// Frees the descriptor copies, which are allocations of their own, and then the node. The linked
// vexa_cr_node is not touched; its owner releases it through vexa_free_cr_node.
extern "C" void
vexa_free_sql_info_node(vexa_sql_info_node* info)
{
    if (info == nullptr) {
        return;
    }
    free_desc_copy(info->ird);
    free_desc_copy(info->ipd);
    // The node, its parameter records, the SQL text and the values are one block.
    di_free(&vexa_mem_mgmt, info);
}

// Copies a key into a node of its own, so nothing points into the caller's strings or buffers
// afterwards. Returns null for a missing SQL text, missing or unusable parameter records, or no
// memory. The descriptor pointers stay null for vexa_gen_sql_info_node to fill.
extern "C" vexa_sql_info_node*
vexa_gen_sql_info_node_low(const char* ident, const char* schema, const char* user, const char* sql,
                           const vexa_cr_param* params, uint16_t n_params)
{
    if (sql == nullptr || (n_params != 0 && params == nullptr)) {
        return nullptr;
    }
    // The short texts are cut to their fields first: the key is made of what is kept.
    char kept[3][129];
    xq_strncpy(kept[0], ident, sizeof(vexa_sql_info_node::ident) - 1);
    xq_strncpy(kept[1], schema, sizeof(vexa_sql_info_node::schema) - 1);
    xq_strncpy(kept[2], user, sizeof(vexa_sql_info_node::user) - 1);
    const lookup_key k = make_key(kept[0], kept[1], kept[2], sql);
    const size_t short_len = k.len[0] + k.len[1] + k.len[2];
    size_t bytes =
        sizeof(vexa_sql_info_node) + sizeof(vexa_cr_param) * n_params + k.len[3] + 1 + short_len;
    for (uint16_t i = 0; i < n_params; i++) {
        // The checks sit in the size pass, so the copy loop below can rely on them. Null and empty
        // values add no bytes. Two values of 4 and 8 bytes add 12.
        if (params[i].len > 0) {
            if (params[i].val == nullptr || params[i].len > INT32_MAX) {
                return nullptr;
            }
            bytes += static_cast<size_t>(params[i].len);
        }
    }
    // One block keeps a lookup's comparisons within a few cache lines.
    auto* info =
        static_cast<vexa_sql_info_node*>(di_malloc(&vexa_mem_mgmt, bytes, __FILE__, __LINE__));
    if (info == nullptr) {
        return nullptr;
    }
    memset(info, 0, sizeof(*info));
    memcpy(info->ident, kept[0], k.len[0] + 1);
    memcpy(info->schema, kept[1], k.len[1] + 1);
    memcpy(info->user, kept[2], k.len[2] + 1);
    info->ident_len = static_cast<uint8_t>(k.len[0]);
    info->schema_len = static_cast<uint8_t>(k.len[1]);
    info->user_len = static_cast<uint8_t>(k.len[2]);
    info->sql_len = k.len[3];
    info->sql_fold = k.fold;
    // Records, values, text and the short texts follow one another: a lookup that
    // gets this far reads them all, and reads them from neighbouring lines.
    auto* rec = reinterpret_cast<vexa_cr_param*>(info + 1);
    auto* val = reinterpret_cast<uint8_t*>(rec + n_params);
    info->n_params = n_params;
    info->params = n_params != 0 ? rec : nullptr;
    for (uint16_t i = 0; i < n_params; i++) {
        vexa_cr_param& d = rec[i];
        d.c_type = params[i].c_type;
        d.sql_type = params[i].sql_type;
        // Negative lengths are all kept as -1, the one form that same_value treats as null.
        d.len = params[i].len < 0 ? -1 : params[i].len;
        d.val = nullptr;
        if (d.len > 0) {
            memcpy(val, params[i].val, static_cast<size_t>(d.len));
            d.val = val;
            val += d.len;
        }
    }
    auto* text = reinterpret_cast<char*>(val);
    memcpy(text, sql, k.len[3] + 1);
    char* rest = text + k.len[3] + 1;
    for (int i = 0; i < 3; i++) {
        // Copied without terminators, since their lengths mark the borders: "ab", "c" and "d"
        // become the four bytes abcd. Terminated copies are in the node's fixed fields.
        memcpy(rest, kept[i], k.len[i]);
        rest += k.len[i];
    }
    info->sql = text;
    return info;
}

// Joins the two nodes in both directions. On failure it returns null and the info node still
// belongs to the caller; on success vexa_free_cr_node frees both.
extern "C" vexa_cr_node*
vexa_gen_cr_node(vexa_sql_info_node* info, int32_t side)
{
    if (info == nullptr) {
        return nullptr;
    }
    auto* node = static_cast<vexa_cr_node*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_cr_node), __FILE__, __LINE__));
    if (node == nullptr) {
        return nullptr;
    }
    memset(node, 0, sizeof(*node));
    node->sql_info = info;
    info->cr_node = node;
    // Must give the same number as the key in vexa_chk_cr_node_exists_low, text fold plus
    // parameter fold, or the result could never be found.
    node->key_fold = info->sql_fold + vexa_gen_params_fold(info->params, info->n_params);
    node->side = side;
    node->rowid_pos = -1;
    return node;
}

// Replaces the rows by a copy. The new block is made before the old one goes, so a failure returns
// 0 and leaves the node as it was. Call it before vexa_add_cr_node: the cache adds data_len to its
// byte count there and subtracts it on removal, so the value must not change in between.
extern "C" int32_t
vexa_cr_node_set_data(vexa_cr_node* node, const void* data, uint32_t len, uint64_t row_count)
{
    uint8_t* copy = nullptr;
    if (len != 0) {
        copy = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, len, __FILE__, __LINE__));
        if (copy == nullptr) {
            return 0;
        }
        memcpy(copy, data, len);
    }
    di_free(&vexa_mem_mgmt, node->data);
    node->data = copy;
    node->data_len = len;
    node->row_count = row_count;
    return 1;
}

// Keeps both arrays in one block behind tab_ts: for three tables 24 bytes of timestamps, then the
// ids from byte 24 on, 36 in all. tab_ids points into that block and is not freed by itself. On
// failure the former arrays remain.
extern "C" int32_t
vexa_cr_node_set_tabs(vexa_cr_node* node, const uint32_t* ids, const uint64_t* ts, uint16_t n)
{
    if (n > VEXA_CR_TAB_MAX || (n != 0 && (ids == nullptr || ts == nullptr))) {
        return 0;
    }
    uint64_t* block = nullptr;
    if (n != 0) {
        // Time stamps first, so both arrays keep their alignment.
        block = static_cast<uint64_t*>(di_malloc(
            &vexa_mem_mgmt, n * (sizeof(uint64_t) + sizeof(uint32_t)), __FILE__, __LINE__));
        if (block == nullptr) {
            return 0;
        }
        memcpy(block, ts, n * sizeof(uint64_t));
        memcpy(block + n, ids, n * sizeof(uint32_t));
    }
    di_free(&vexa_mem_mgmt, node->tab_ts);
    node->tab_ts = block;
    node->tab_ids = block != nullptr ? reinterpret_cast<uint32_t*>(block + n) : nullptr;
    node->n_tabs = n;
    return 1;
}

// The node must be out of both indexes and the usage list by now, as nothing is unlinked here.
extern "C" void
vexa_free_cr_node(vexa_cr_node* node)
{
    if (node == nullptr) {
        return;
    }
    vexa_free_sql_info_node(node->sql_info);
    di_free(&vexa_mem_mgmt, node->tab_ts);
    di_free(&vexa_mem_mgmt, node->data);
    di_free(&vexa_mem_mgmt, node);
}

extern "C" int32_t
vexa_cr_params_is_same(const vexa_sql_info_node* a, const vexa_sql_info_node* b)
{
    if (a->n_params != b->n_params) {
        return 0;
    }
    for (uint16_t i = 0; i < a->n_params; i++) {
        if (!same_value(a->params[i], b->params[i])) {
            return 0;
        }
    }
    return 1;
}

namespace {

inline bool
bound_params_same(const vexa_sql_info_node* info, const vexa_cr_param* params, uint16_t n_params)
{
    if (info->n_params != n_params) {
        return false;
    }
    for (uint16_t i = 0; i < n_params; i++) {
        const vexa_cr_param& bound = params[i];
        // A lookup gets its records from outside, so odd lengths and missing pointers are turned
        // away before same_value reads through them.
        if (bound.len < -1 || (bound.len > 0 && bound.val == nullptr)) {
            return false;
        }
        if (!same_value(info->params[i], bound)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int32_t
vexa_cr_bind_params_is_same(const vexa_sql_info_node* info, const vexa_cr_param* params,
                            uint16_t n_params)
{
    return bound_params_same(info, params, n_params) ? 1 : 0;
}

// ---------------------------------------------------------------- caches

extern "C" int32_t
vexa_init_rs_cache_info(vexa_rs_cache_info* cache, uint32_t size, uint32_t interval)
{
    memset(cache, 0, sizeof(*cache));
    // All bits set in size or interval asks for the built-in default; other values, 0 included,
    // are taken as given.
    cache->size_mb = size == 0xFFFFFFFFu ? VEXA_RS_CACHE_SIZE_DEFAULT : size;
    cache->interval = interval == 0xFFFFFFFFu ? VEXA_RS_CACHE_INTV_DEFAULT : interval;
    cache->sql_hash = cells_create(VEXA_RS_CACHE_CELLS);
    cache->rs_hash = cells_create(VEXA_RS_CACHE_CELLS);
    if (cache->sql_hash == nullptr || cache->rs_hash == nullptr ||
        !vexa_create_mutex_low(&cache->mutex, nullptr, 0, 0)) {
        di_free(&vexa_mem_mgmt, cache->sql_hash);
        di_free(&vexa_mem_mgmt, cache->rs_hash);
        // The null table pointers tell vexa_free_cached_rs_low that there is nothing to release.
        cache->sql_hash = cache->rs_hash = nullptr;
        return 0;
    }
    return 1;
}

// Takes a node out of both indexes, the usage list and the counters, and frees nothing. The caller
// holds the mutex, except at tear-down. Afterwards hash_next is free for other use;
// vexa_add_cr_node chains its dropped nodes through it.
extern "C" void
vexa_rm_cr_node_from_hash(vexa_rs_cache_info* cache, vexa_cr_node* node)
{
    vexa_sql_info_node* info = node->sql_info;
    // Walks with a pointer to the link itself, so the head of a chain and a later node are
    // unlinked by the same assignment.
    auto** il =
        reinterpret_cast<vexa_sql_info_node**>(&cell_of(cache->sql_hash, info->sql_fold)->node);
    while (*il != nullptr && *il != info) {
        il = &(*il)->hash_next;
    }
    if (*il == info) {
        *il = info->hash_next;
    }
    auto** nl = reinterpret_cast<vexa_cr_node**>(&cell_of(cache->rs_hash, node->key_fold)->node);
    while (*nl != nullptr && *nl != node) {
        nl = &(*nl)->hash_next;
    }
    if (*nl == node) {
        *nl = node->hash_next;
    }
    info->hash_next = nullptr;
    node->hash_next = nullptr;
    lru_unlink(cache, node);
    cache->n_nodes--;
    cache->bytes -= node->data_len;
}

// For tear-down only: the mutex goes first and reference counts are not looked at, so no other
// thread may still be using the cache or one of its nodes.
extern "C" void
vexa_free_cached_rs_low(vexa_rs_cache_info* cache)
{
    if (cache->sql_hash == nullptr) {
        return;
    }
    di_free_mutex_with_desc(&vexa_mem_mgmt, &cache->mutex, nullptr);
    while (cache->lru_first != nullptr) {
        vexa_cr_node* n = cache->lru_first;
        vexa_rm_cr_node_from_hash(cache, n);
        vexa_free_cr_node(n);
    }
    di_free(&vexa_mem_mgmt, cache->sql_hash);
    di_free(&vexa_mem_mgmt, cache->rs_hash);
    cache->sql_hash = cache->rs_hash = nullptr;
}

namespace {

// The acquire loads pair with the release stores of the writers, so a reader sees an entry with
// its name and cache filled in. A null name finds only the entry without a name, the global one.
vexa_rs_cache_entry*
find_entry(const char* name)
{
    for (auto* e =
             __atomic_load_n(reinterpret_cast<vexa_rs_cache_entry* const*>(&M.rs_cache_lst.first),
                             __ATOMIC_ACQUIRE);
         e != nullptr; e = __atomic_load_n(&e->next, __ATOMIC_ACQUIRE)) {
        if (name == nullptr ? e->svc_name == nullptr
                            : (e->svc_name != nullptr && xq_stricmp(e->svc_name, name) == 0)) {
            return e;
        }
    }
    return nullptr;
}

void
free_entry(vexa_rs_cache_entry* e)
{
    vexa_free_cached_rs_low(&e->cache);
    di_free(&vexa_mem_mgmt, e);
}

}  // namespace

// Returns 1 when no entry of that name stands in the way any more, and 0 when one exists and
// replace does not allow dropping it. The changes to the list take no lock, so callers must not
// run two of them at once.
extern "C" int32_t
vexa_free_cached_rs(const char* name, int32_t replace)
{
    vexa_rs_cache_entry* e = find_entry(name);
    if (e == nullptr) {
        return 1;
    }
    if (replace != 1) {
        return 0;
    }
    vexa_lst* l = &M.rs_cache_lst;
    // Only the neighbours are changed. The entry's own next stays, so a reader standing on it
    // still reaches the rest of the list.
    if (e->prev != nullptr) {
        __atomic_store_n(&e->prev->next, e->next, __ATOMIC_RELEASE);
    } else {
        __atomic_store_n(reinterpret_cast<vexa_rs_cache_entry**>(&l->first), e->next,
                         __ATOMIC_RELEASE);
    }
    if (e->next != nullptr) {
        e->next->prev = e->prev;
    } else {
        l->last = e->prev;
    }
    l->count--;
    // Connections may hold the entry's cache (and nodes of it) they found before it
    // was dropped: it is retired, not freed, and goes at tear-down.
    e->retired_next = M.rs_cache_retired;
    M.rs_cache_retired = e;
    return 1;
}

// Sets up the cache of one service, or the global one for a null name. With enable 0 and replace 1
// the call just drops the existing cache. Without memory it returns with nothing added.
extern "C" void
vexa_mdl_set_enable_rs_cache(const char* svc_name, uint8_t enable, uint32_t size, uint32_t interval,
                             int32_t replace)
{
    if (!vexa_free_cached_rs(svc_name, replace) || enable == 0) {
        return;
    }
    size_t name_len = svc_name != nullptr ? strlen(svc_name) + 1 : 0;
    auto* e = static_cast<vexa_rs_cache_entry*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_rs_cache_entry) + name_len, __FILE__, __LINE__));
    if (e == nullptr) {
        return;
    }
    memset(e, 0, sizeof(*e));
    if (svc_name != nullptr) {
        e->svc_name = reinterpret_cast<char*>(e + 1);
        memcpy(e->svc_name, svc_name, name_len);
    }
    if (!vexa_init_rs_cache_info(&e->cache, size, interval)) {
        di_free(&vexa_mem_mgmt, e);
        return;
    }
    vexa_lst* l = &M.rs_cache_lst;
    auto* first = static_cast<vexa_rs_cache_entry*>(l->first);
    auto* last = static_cast<vexa_rs_cache_entry*>(l->last);
    // The global entry goes to the head because vexa_mdl_get_enable_rs_cache looks for it only
    // there. Named ones are appended, which keeps it in front.
    if (svc_name == nullptr) {
        e->next = first;
        if (first != nullptr) {
            first->prev = e;
        } else {
            l->last = e;
        }
        __atomic_store_n(reinterpret_cast<vexa_rs_cache_entry**>(&l->first), e, __ATOMIC_RELEASE);
    } else {
        e->prev = last;
        l->last = e;
        // The store that makes the entry reachable comes after its own fields are set, since
        // readers may follow it at once.
        if (last != nullptr) {
            __atomic_store_n(&last->next, e, __ATOMIC_RELEASE);
        } else {
            __atomic_store_n(reinterpret_cast<vexa_rs_cache_entry**>(&l->first), e,
                             __ATOMIC_RELEASE);
        }
    }
    l->count++;
}

// Frees the entries in use and the retired ones, with no wait for references, so connections must
// have finished with them before.
extern "C" void
vexa_free_cached_rs_all(void)
{
    vexa_lst_free_all<vexa_rs_cache_entry>(&M.rs_cache_lst, free_entry);
    while (M.rs_cache_retired != nullptr) {
        vexa_rs_cache_entry* e = M.rs_cache_retired;
        M.rs_cache_retired = e->retired_next;
        free_entry(e);
    }
}

extern "C" int32_t
vexa_mdl_get_enable_rs_cache(vhcon_t* con, vexa_rs_cache_info** cache)
{
    *cache = nullptr;
    // The first choice is the cache of the connection's private service, then the one found by
    // service name, then the global one. A private service without a cache skips the search by
    // name and goes on to the global one.
    if (con->svc_private != nullptr) {
        if (con->svc_private->rs_cache != nullptr) {
            *cache = con->svc_private->rs_cache;
            return 1;
        }
    } else if (con->con_svc.svc_name[0] != '\0') {
        vexa_rs_cache_entry* e = find_entry(con->con_svc.svc_name);
        if (e != nullptr) {
            *cache = &e->cache;
            return 1;
        }
    }
    auto* first = __atomic_load_n(
        reinterpret_cast<vexa_rs_cache_entry* const*>(&M.rs_cache_lst.first), __ATOMIC_ACQUIRE);
    if (first != nullptr && first->svc_name == nullptr) {
        *cache = &first->cache;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- use

extern "C" void
vexa_inc_cr_ref(vexa_cr_node* node)
{
    // A plain increment, so it has to run under the cache mutex, as it does in both lookups.
    node->ref++;
}

// An interval of 0 switches the check off. Otherwise the age must exceed the interval: with 1000,
// an age of 1000 is not yet due and 1001 is.
extern "C" int32_t
vexa_need_refresh_cached_rs(vexa_rs_cache_info* cache, vexa_cr_node* node)
{
    if (cache->interval == 0) {
        return 0;
    }
    return xq_get_tick_count_interval(node->check_time, tick_now()) > cache->interval;
}

// Finds a result by its texts alone, whatever values it was produced with. The reference is taken
// on the linked vexa_cr_node, and that is the node to hand to vexa_dec_cr_ref. The usage order is
// left as it is.
extern "C" vexa_sql_info_node*
vexa_chk_sql_exists(vexa_rs_cache_info* cache, const char* ident, const char* schema,
                    const char* user, const char* sql)
{
    if (cache == nullptr || sql == nullptr) {
        return nullptr;
    }
    const lookup_key k = make_key(ident, schema, user, sql);
    const uint32_t fold = k.fold;
    vexa_sql_info_node* hit = nullptr;
    os_mutex2_enter(&cache->mutex);
    for (auto* i = static_cast<vexa_sql_info_node*>(cell_of(cache->sql_hash, fold)->node);
         i != nullptr; i = i->hash_next) {
        if (i->sql_fold == fold && !i->cr_node->stale && same_key(i, k)) {
            vexa_inc_cr_ref(i->cr_node);
            hit = i;
            break;
        }
    }
    os_mutex2_exit(&cache->mutex);
    return hit;
}

// Finds the result of the same texts and the same values. The caller owns one reference on the
// returned node. When refresh comes back as 1, the node should be checked with
// vexa_chk_cached_rs_is_valid before its rows are used.
extern "C" vexa_cr_node*
vexa_chk_cr_node_exists_low(vexa_rs_cache_info* cache, const char* ident, const char* schema,
                            const char* user, const char* sql, const vexa_cr_param* params,
                            uint16_t n_params, uint8_t* refresh)
{
    if (refresh != nullptr) {
        *refresh = 0;
    }
    if (cache == nullptr || sql == nullptr || (n_params != 0 && params == nullptr)) {
        return nullptr;
    }
    // Measuring and folding happen before the mutex is entered, so that long texts do not hold up
    // other connections.
    const lookup_key k = make_key(ident, schema, user, sql);
    const uint32_t key = k.fold + params_fold(params, n_params);
    vexa_cr_node* hit = nullptr;
    os_mutex2_enter(&cache->mutex);
    for (auto* n = static_cast<vexa_cr_node*>(cell_of(cache->rs_hash, key)->node); n != nullptr;
         n = n->hash_next) {
        if (n->key_fold != key || n->stale) {
            continue;
        }
        const vexa_sql_info_node* i = n->sql_info;
        // The records, values and texts behind the node's head are fetched beside it.
        const char* tail = reinterpret_cast<const char*>(i + 1);
        __builtin_prefetch(tail);
        __builtin_prefetch(tail + 64);
        __builtin_prefetch(tail + 128);
        if (same_key(i, k) && bound_params_same(i, params, n_params)) {
            hit = n;
            break;
        }
    }
    if (hit != nullptr) {
        // Taken before the mutex is left; otherwise another thread could evict and free the node
        // between the search and its use.
        vexa_inc_cr_ref(hit);
        lru_touch(cache, hit);
        if (vexa_need_refresh_cached_rs(cache, hit)) {
            // The time moves on before the check is made, so that other lookups within the next
            // interval do not ask the server for the same node as well.
            hit->check_time = tick_now();
            if (refresh != nullptr) {
                *refresh = 1;
            }
        }
    }
    os_mutex2_exit(&cache->mutex);
    return hit;
}

// Hands out pointers into the connection and the statement, not copies, so they hold only while
// those are unchanged. Returns 0, with all four null, when there is no connection, no first server
// or no SQL text.
extern "C" int32_t
vexa_stmt_rs_cache_key(vhstmt_t* stmt, const char** ident, const char** schema, const char** user,
                       const char** sql)
{
    *ident = *schema = *user = *sql = nullptr;
    const vhcon_t* con = stmt->con;
    if (con == nullptr || con->svr[0] == nullptr || stmt->sql == nullptr) {
        return 0;
    }
    // Results are keyed by the server that produced them and by the login whose
    // rights produced them, beside the schema and the text. A server that gives
    // no identity text is known by its address.
    const vexa_key_info& key = con->svr[0]->key;
    *ident = key.login_text40[0] != '\0' ? key.login_text40 : key.host;
    *schema = key.cur_schema;
    *user = key.user;
    *sql = stmt->sql;
    return 1;
}

// Describes one bound value of row 0 as a cache record. It returns 1 with out->val pointing into
// the application's buffer, or 0 when the parameter cannot take part in a key; out is then all
// zero.
extern "C" int32_t
vexa_stmt_get_bound_param(vhstmt_t* stmt, uint16_t i, vexa_cr_param* out)
{
    memset(out, 0, sizeof(*out));
    vhdesc_t* apd = stmt->cur_apd;
    if (apd == nullptr || i >= apd->count || i >= stmt->imp_ipd.count) {
        return 0;
    }
    auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, i + 1u));
    auto* ip = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i + 1u));
    if (ar == nullptr || ip == nullptr || !ar->bound || ip->bind_param_type == VSQL_PARAM_OUTPUT) {
        return 0;
    }
    const int32_t c_type = ar->type.concise_type;
    if (c_type == kCtypeUncacheable) {
        return 0;
    }
    int64_t off = apd->bind_offset_ptr != nullptr ? *apd->bind_offset_ptr : 0;
    void* val = nullptr;
    int64_t len = 0;
    vexa_get_nth_row_ad_data(ar, apd->bind_type, apd->ind_bind_type, 0, off, &val, &len);
    if (len == VSQL_DATA_AT_EXEC || len <= VSQL_LEN_DATA_AT_EXEC_OFFSET) {
        return 0;
    }
    const bool fixed = vexa_ctype_is_fix_len(c_type) != 0;
    // Without a buffer only a null fits, or an empty value if the type has a variable width. Other
    // lengths would promise bytes that are not there.
    if (val == nullptr) {
        if ((fixed && len != -1) || (!fixed && len != 0 && len != -1)) {
            return 0;
        }
    }
    if (len == -3 && val != nullptr && !fixed) {
        len = static_cast<int64_t>(strlen(static_cast<const char*>(val)));
    }
    // For fixed-width types the length comes from the type and the indicator counts only for null,
    // so the same number gets the same key whatever length was bound.
    if (len != -1 && fixed) {
        len = vexa_get_fix_ctype_len(c_type);
    }
    // UTF-16 units have two bytes, so a half unit at the end is dropped: 7 bytes become 6.
    if (c_type == VSQL_C_NCHAR && ar->zone.app_code == kWideCode && len > 0 && (len & 1)) {
        len--;
    }
    if (len < -1) {
        return 0;
    }
    out->c_type = static_cast<uint16_t>(c_type);
    out->sql_type = static_cast<uint16_t>(ip->type.concise_type);
    out->len = len;
    // An empty value gets a null pointer, the same form in which vexa_gen_sql_info_node_low stores
    // it.
    out->val = len > 0 ? static_cast<uint8_t*>(val) : nullptr;
    return 1;
}

// The SQL-info node of a statement's result: its key and the bound values that
// produced it. Null when the result cannot be cached (a value that cannot be
// saved, or no memory).
extern "C" vexa_sql_info_node*
vexa_gen_sql_info_node(vhstmt_t* stmt)
{
    const char* ident = nullptr;
    const char* schema = nullptr;
    const char* user = nullptr;
    const char* sql = nullptr;
    if (!vexa_stmt_rs_cache_key(stmt, &ident, &schema, &user, &sql)) {
        return nullptr;
    }
    const uint32_t count = stmt->imp_ipd.count;
    if (count > UINT16_MAX) {
        return nullptr;
    }
    const auto n = static_cast<uint16_t>(count);
    // Up to 16 parameters use the stack; only longer lists cost an allocation, which is released
    // below on success and failure alike.
    vexa_cr_param local[16]{};
    vexa_cr_param* params = local;
    if (n > 16) {
        params = static_cast<vexa_cr_param*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_cr_param) * n, __FILE__, __LINE__));
        if (params == nullptr) {
            return nullptr;
        }
    }
    bool usable = true;
    // A single unusable parameter ends the loop and the result is not cached, because the key
    // could not tell which value produced it.
    for (uint16_t i = 0; i < n && usable; i++) {
        usable = vexa_stmt_get_bound_param(stmt, i, &params[i]) == 1;
    }
    // A statement without parameters hands over no records at all.
    vexa_sql_info_node* info =
        usable ? vexa_gen_sql_info_node_low(ident, schema, user, sql, n != 0 ? params : nullptr, n)
               : nullptr;
    if (params != local) {
        di_free(&vexa_mem_mgmt, params);
    }
    if (info == nullptr) {
        return nullptr;
    }
    // A later cursor over the rows describes them with these copies.
    info->ird = copy_desc(&stmt->imp_ird, VEXA_DESC_IRD);
    // Parameter descriptions are copied only if there are parameters. If the second copy fails,
    // vexa_free_sql_info_node releases the first along with the node.
    if (info->ird == nullptr ||
        (n > 0 && (info->ipd = copy_desc(&stmt->imp_ipd, VEXA_DESC_IPD)) == nullptr)) {
        vexa_free_sql_info_node(info);
        return nullptr;
    }
    return info;
}

extern "C" vexa_cr_node*
vexa_chk_cr_node_exists_with_param(vhstmt_t* stmt, uint16_t n_params, vexa_rs_cache_info* cache,
                                   uint8_t* refresh)
{
    if (refresh != nullptr) {
        *refresh = 0;
    }
    const char* ident = nullptr;
    const char* schema = nullptr;
    const char* user = nullptr;
    const char* sql = nullptr;
    if (stmt == nullptr || cache == nullptr ||
        !vexa_stmt_rs_cache_key(stmt, &ident, &schema, &user, &sql)) {
        return nullptr;
    }
    vexa_cr_param local[16]{};
    vexa_cr_param* params = local;
    if (n_params > 16) {
        params = static_cast<vexa_cr_param*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_cr_param) * n_params, __FILE__, __LINE__));
        if (params == nullptr) {
            return nullptr;
        }
    }
    vexa_cr_node* hit = nullptr;
    bool usable = true;
    for (uint16_t i = 0; i < n_params && usable; i++) {
        // Unbound, output or data-at-execution parameters never match a result.
        usable = vexa_stmt_get_bound_param(stmt, i, &params[i]) == 1;
    }
    // The records still point at the application's buffers here; the lookup only folds and
    // compares them, so no value has to be copied for a hit or a miss.
    if (usable) {
        hit =
            vexa_chk_cr_node_exists_low(cache, ident, schema, user, sql, params, n_params, refresh);
    }
    if (params != local) {
        di_free(&vexa_mem_mgmt, params);
    }
    return hit;
}

// Looks for a live node with the same key as one that is not cached yet. The caller holds the
// mutex, and no reference is added to the node returned.
extern "C" vexa_cr_node*
vexa_find_cr_node_inner(vexa_rs_cache_info* cache, vexa_cr_node* node)
{
    const vexa_sql_info_node* ni = node->sql_info;
    for (auto* n = static_cast<vexa_cr_node*>(cell_of(cache->rs_hash, node->key_fold)->node);
         n != nullptr; n = n->hash_next) {
        if (n->key_fold == node->key_fold && !n->stale && same_key(n->sql_info, ni) &&
            vexa_cr_params_is_same(n->sql_info, ni)) {
            return n;
        }
    }
    return nullptr;
}

// Takes ownership of the node in every case: it ends up in the cache or is freed here, so the
// caller must not touch it after the call. Data and table lists have to be set before.
extern "C" void
vexa_add_cr_node(vexa_rs_cache_info* cache, vexa_cr_node* node)
{
    if (node == nullptr) {
        return;
    }
    if (cache == nullptr || node->sql_info == nullptr) {
        vexa_free_cr_node(node);
        return;
    }
    // Computed in 64 bits, since 4096 MB already come to 4294967296 bytes. The limit counts row
    // data only, not the nodes, texts or indexes.
    const int64_t limit = static_cast<int64_t>(cache->size_mb) * kMiB;
    const int64_t len = node->data_len;
    if (len > limit) {
        vexa_free_cr_node(node);
        return;
    }
    vexa_cr_node* dropped = nullptr;  // chained through hash_next, freed after the mutex
    bool keep_new = true;
    os_mutex2_enter(&cache->mutex);
    vexa_cr_node* old = vexa_find_cr_node_inner(cache, node);
    if (old != nullptr) {
        // The same rows again: the cached node stays, with fresh time and place in the usage
        // order, and the new one is freed at the end.
        if (old->row_count == node->row_count && old->data_len == node->data_len &&
            (old->data_len == 0 || memcmp(old->data, node->data, old->data_len) == 0)) {
            lru_touch(cache, old);
            old->check_time = tick_now();
            keep_new = false;
        } else if (old->ref != 0) {
            // Somebody is still reading the old rows, so the node stays linked and counted.
            // Lookups pass over it, and the last vexa_dec_cr_ref removes it.
            old->stale = 1;
        } else {
            vexa_rm_cr_node_from_hash(cache, old);
            old->hash_next = dropped;
            dropped = old;
        }
    }
    if (keep_new) {
        vexa_cr_node* victim = cache->lru_last;
        // Evicts from the least recently used end and steps over nodes in use. With a limit of
        // 1048576, 900000 bytes held and 200000 to add, dropping one node of 100000 is enough.
        while (cache->bytes + len > limit && victim != nullptr) {
            // Read beforehand because the removal clears the node's list pointers.
            vexa_cr_node* toward_head = victim->lru_prev;
            if (victim->ref == 0) {
                vexa_rm_cr_node_from_hash(cache, victim);
                victim->hash_next = dropped;
                dropped = victim;
            }
            victim = toward_head;
        }
        // What remains is in use, so the new result is simply not kept.
        if (cache->bytes + len > limit) {
            keep_new = false;
        } else {
            vexa_sql_info_node* info = node->sql_info;
            hash_cell* ic = cell_of(cache->sql_hash, info->sql_fold);
            info->hash_next = static_cast<vexa_sql_info_node*>(ic->node);
            ic->node = info;
            hash_cell* nc = cell_of(cache->rs_hash, node->key_fold);
            node->hash_next = static_cast<vexa_cr_node*>(nc->node);
            nc->node = node;
            node->check_time = tick_now();
            node->ref = 0;
            node->stale = 0;
            cache->n_nodes++;
            lru_push_head(cache, node);
            cache->bytes += len;
            // Null says that the cache owns the node now, so the cleanup at the end leaves it
            // alone. The indexes may grow only after this, because ic and nc point into the
            // present tables.
            node = nullptr;
            grow_indexes(cache);
        }
    }
    os_mutex2_exit(&cache->mutex);
    // These nodes are out of the indexes already, so freeing them needs no lock and does not make
    // others wait.
    while (dropped != nullptr) {
        vexa_cr_node* next = dropped->hash_next;
        vexa_free_cr_node(dropped);
        dropped = next;
    }
    if (node != nullptr) {
        vexa_free_cr_node(node);
    }
}

// Gives back one reference and can mark the result as outdated at the same time. The node may be
// freed by this call, so the caller must not use it afterwards.
extern "C" void
vexa_dec_cr_ref(vexa_rs_cache_info* cache, vexa_cr_node* node, int32_t mark_stale)
{
    if (cache == nullptr || node == nullptr) {
        return;
    }
    bool release = false;
    os_mutex2_enter(&cache->mutex);
    if (node->ref != 0) {
        node->ref--;
    }
    // Only the last reference removes a stale node. A node that is not stale stays cached with a
    // count of 0 and may then be evicted.
    if (node->ref == 0 && (node->stale || mark_stale)) {
        vexa_rm_cr_node_from_hash(cache, node);
        release = true;
    } else if (mark_stale) {
        node->stale = 1;
    }
    os_mutex2_exit(&cache->mutex);
    if (release) {
        vexa_free_cr_node(node);
    }
}

// Revalidation of a cached result against its tables' timestamps on the server
// side that produced it: 1 with the caller's reference kept, or 0 with the
// reference dropped and the node marked stale (no diagnostic: the caller runs the
// statement on the server).
extern "C" int32_t
vexa_chk_cached_rs_is_valid(vhstmt_t* stmt, vexa_rs_cache_info* cache, vexa_cr_node* node)
{
    vhcon_t* con = stmt->con;
    uint64_t local_ts[16];
    uint64_t* ts = local_ts;
    if (node->n_tabs > 16) {
        ts = static_cast<uint64_t*>(
            di_malloc(&vexa_mem_mgmt, sizeof(uint64_t) * node->n_tabs, __FILE__, __LINE__));
    }
    bool valid = false;
    msgbuf* buf = ts != nullptr ? vexa_alloc_con_msgbuf(con) : nullptr;
    if (buf != nullptr) {
        uint16_t n = 0;
        if (vexa_req_table_ts(buf, stmt, node->n_tabs, node->tab_ids) == VEXA_W_SUCCESS) {
            // The question goes to the side the rows came from, since the stored timestamps are
            // those of that server.
            buf->svr_side = node->side;
            valid = vexa_msg(con, buf) >= 0 && vexa_resp_table_ts(buf, &n, ts) == VEXA_W_SUCCESS &&
                    n == node->n_tabs;
        }
        // Starts only if the answer was read and has as many timestamps as the node has tables.
        // One difference, older or newer, makes the result invalid.
        for (uint16_t i = 0; valid && i < n; i++) {
            valid = ts[i] == node->tab_ts[i];
        }
        vexa_release_con_msgbuf(con, buf);
    }
    if (ts != local_ts) {
        di_free(&vexa_mem_mgmt, ts);
    }
    // A failed exchange or missing memory counts as invalid too, so a result that could not be
    // confirmed is never reported as valid.
    if (!valid) {
        vexa_dec_cr_ref(cache, node, 1);
        return 0;
    }
    return 1;
}

// Opens the statement's cursor over a cached result: its descriptions and rows are
// copied, so the caller may drop its reference afterwards. 0, or -1 with a record.
extern "C" int32_t
vexa_fill_cursor_by_cached_rs(vhstmt_t* stmt, vexa_cr_node* node)
{
    const vexa_sql_info_node* info = node->sql_info;
    // The count is passed on below as a 32-bit number, so a larger one is refused instead of being
    // cut.
    if (info == nullptr || info->ird == nullptr || node->row_count > UINT32_MAX) {
        vexa_prep_diag(stmt, VEXA_E_INTERNAL, -1, -1);
        return -1;
    }
    stmt->diag.row_count = static_cast<int64_t>(node->row_count);
    stmt->rs_updatable = 0;
    stmt->executed = 1;
    stmt->diag.dfc = 1; /* a query */
    // A negative row id position, the initial value of a node, is handed over as 0.
    if (vexa_resp_open_cursor(stmt, node->rs_form,
                              static_cast<uint16_t>(node->rowid_pos < 0 ? 0 : node->rowid_pos)) <
        0) {
        return -1;
    }
    stmt->rs_side = node->side;
    int32_t rc = vexa_copy_ird(static_cast<vhdesc_t*>(info->ird), &stmt->imp_ird);
    if (rc < 0) {
        vexa_prep_diag(stmt, rc == VEXA_E_INTERNAL ? VEXA_EC_OUT_OF_MEMORY : rc, -1, -1);
        return -1;
    }
    rc = vexa_create_lob_rs_if_necessary(stmt);
    if (rc < 0) {
        return rc;
    }
    vexa_cursor* c = stmt->cursor;
    c->total_rows = static_cast<int64_t>(node->row_count);
    const auto rows = static_cast<uint32_t>(node->row_count);
    // The rows are stored the way they were received, so the form decides which reader takes them:
    // batch data here, single rows through vexa_fill_cursor below.
    if (stmt->rs_form != 0) {
        c->cache.bdta.server_total = c->total_rows;
        if (rows == 0) {
            return 0;
        }
        rc = vexa_resp_rs_bdta_data(stmt, c->total_rows, rows, node->data, node->data_len);
        if (rc < 0) {
            return rc;
        }
        // The window is declared only after the data was taken in. It starts at row 0 and spans
        // the whole result, as a cached result is complete.
        c->cache_first = 0;
        c->cache_rows = rows;
        c->cache.bdta.rows_received += rows;
        return 0;
    }
    // An empty result is a success with an open cursor; there are no bytes to read.
    if (rows == 0) {
        return 0;
    }
    return vexa_fill_cursor(stmt, 0, rows, node->data, node->data_len) < 0 ? -1 : 0;
}
