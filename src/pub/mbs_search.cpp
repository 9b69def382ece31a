// Pattern search in multibyte text: Boyer-Moore and Shift-Or forms, the occurrence
// count and the character-wise searches.
#include <string.h>

#include "mbs_priv.h"
#include "xq/calc.h"
#include "xq/mbs.h"
#include "xq/mem.h"

namespace {

// Finds a byte pattern in multibyte text and answers with 1-based byte positions, a list of them,
// a count or, for the character-wise searches, a pointer into the text. The Boyer-Moore entries
// build or receive one shift table per byte value and one per pattern index and slide the pattern
// along the text. The Shift-Or entries run a 32-bit state over the text and leave patterns above
// 32 bytes to memmem. Searches that ignore case run on upper-cased copies, whose offsets are then
// applied to the caller's text. Scratch memory is on the stack or, when too large, from the
// caller's memory object.
void*
mo_alloc(xqenv* env, rt_memobj* mo, size_t size)
{
    if (mo == nullptr || mo->alloc_fn == nullptr) {
        return nullptr;
    }
    return mo->alloc_fn(env, mo->ctx, size, __FILE__, __LINE__);
}

void
mo_free(xqenv* env, rt_memobj* mo, void* p)
{
    if (p != nullptr && mo != nullptr && mo->ctx != nullptr && mo->free_fn != nullptr) {
        mo->free_fn(env, mo->ctx, p);
    }
}

// A work area on the stack up to N bytes, else from the memory object.
template <size_t N> struct work_area {
    xqenv* env;
    rt_memobj* mo;
    void* heap = nullptr;
    alignas(8) unsigned char local[N];

    work_area(xqenv* e, rt_memobj* m) : env(e), mo(m) {}
    ~work_area() { mo_free(env, mo, heap); }
    work_area(const work_area&) = delete;
    work_area& operator=(const work_area&) = delete;

    // Meant for one call per area: a second heap request would lose the first pointer. The buffer
    // dies with the area, so the area must outlive its use.
    void* get(size_t size)
    {
        if (size <= N) {
            return local;
        }
        heap = mo_alloc(env, mo, size);
        return heap;
    }
};

// An upper-cased copy of s[0..n) in w, or null when no memory.
template <size_t N>
const char*
upper_copy(xqenv* env, work_area<N>& w, const char* s, int32_t n)
{
    char* c = (char*)w.get((size_t)n + 1);
    if (c == nullptr) {
        return nullptr;
    }
    memcpy(c, s, (size_t)n);
    c[n] = '\0';
    xq_mbsupper_ex(env, c, (uint32_t)n);
    return c;
}

// The Boyer-Moore loop. on_match(j) answers the shift after a full match at j, or
// a negative value to stop; a shift below 1 from a damaged table still advances.
template <class F>
void
bm_loop(const uint8_t* t, int32_t n, const uint8_t* p, int32_t m, const int32_t* bc,
        const int32_t* gs, F on_match)
{
    int32_t j = 0;
    while (j <= n - m) {
        int32_t i = m - 1;
        while (i >= 0 && p[i] == t[i + j]) {
            i--;
        }
        int32_t s;
        if (i < 0) {
            s = on_match(j);
            if (s < 0) {
                return;
            }
        } else {
            // bc counts from the pattern's end, so the part already compared is taken off. With m
            // = 4, a mismatch at i = 2 on a byte the pattern lacks gives 4 - 4 + 1 + 2 = 3, which
            // puts the pattern just behind that byte. The value can be negative; then gs[i]
            // decides.
            int32_t s2 = bc[t[i + j]] - m + 1 + i;
            s = gs[i] > s2 ? gs[i] : s2;
        }
        j += s > 0 ? s : 1;
    }
}

// Character starts met in ascending order: a cursor instead of a flag array.
struct start_cursor {
    const char* s;
    uint32_t n;
    // Only grows, so one cursor must be asked about ascending offsets; an earlier j would get
    // false even at a character start.
    uint32_t c = 0;

    bool at(uint32_t j)
    {
        if (!mbs_selected) {
            return true;
        }
        // With a two-byte character at offset 0, at(1) moves c to 2 and answers false; at(2) then
        // answers true without another step.
        while (c < j) {
            c += (uint32_t)mbs_clen(s + c, n - c);
        }
        return c == j;
    }
};

struct bm_tables {
    int32_t bc[256];
    work_area<256 * sizeof(int32_t)> gs_area;
    int32_t* gs = nullptr;

    bm_tables(xqenv* env, rt_memobj* mo) : gs_area(env, mo) {}

    // 0, or -503 when the good-suffix table cannot be had.
    int32_t build(xqenv* env, rt_memobj* mo, const char* p, int32_t m)
    {
        gs = (int32_t*)gs_area.get((size_t)m * sizeof(int32_t));
        if (gs == nullptr) {
            return MBS_ERR_OUT_OF_MEMORY;
        }
        preprocess_bmbc(p, m, bc);
        // The result can be ignored: when its work memory fails, preprocess_bmgs fills gs with
        // shifts of 1, which the search can still use.
        preprocess_bmgs(env, mo, p, m, gs);
        return 0;
    }
};

// Appends at the tail, so the list keeps the order in which matches are met. The node is not freed
// here but passes to the holder of the list; a failed allocation leaves the list unchanged.
int32_t
list_append(xqenv* env, rt_memobj* mo, mbs_pos_lst* lst, int64_t pos)
{
    mbs_pos_node* node = (mbs_pos_node*)mo_alloc(env, mo, sizeof(mbs_pos_node));
    if (node == nullptr) {
        return MBS_ERR_OUT_OF_MEMORY;
    }
    node->pos = pos;
    node->reserved = 0;
    node->prev = lst->last;
    node->next = nullptr;
    if (lst->last != nullptr) {
        lst->last->next = node;
    } else {
        lst->first = node;
    }
    lst->last = node;
    lst->count++;
    return 0;
}

// Every match start of p in t (ascending, overlapping), by Shift-Or for patterns of
// up to 32 bytes and by memmem beyond, where the 32-bit state cannot hold them.
// on_match(start) answers 0 to go on, 1 to go on past the match without sharing
// its bytes, -1 to stop.
template <class F>
void
shiftor_loop(const uint8_t* t, int32_t n, const uint8_t* p, int32_t m, const uint32_t* table,
             uint32_t limit, F on_match)
{
    if (m <= 0 || n < m) {
        return;
    }
    if (m > 32) {
        int32_t j = 0;
        while (j <= n - m) {
            const void* hit = memmem(t + j, (size_t)(n - j), p, (size_t)m);
            if (hit == nullptr) {
                return;
            }
            int32_t start = (int32_t)((const uint8_t*)hit - t);
            int32_t r = on_match(start);
            if (r < 0) {
                return;
            }
            j = r == 1 ? start + m : start + 1;
        }
        return;
    }
    uint32_t state = ~0u;
    for (int32_t j = 0; j < n; j++) {
        // Bit k is 0 when the last k + 1 text bytes equal the first k + 1 pattern bytes. The shift
        // extends each partial match by a byte and lets a new one begin at bit 0; the OR sets the
        // bits where this byte does not fit.
        state = (state << 1) | table[t[j]];
        // True exactly when bit m - 1 is 0. For the pattern "ab" the limit is 0xFFFFFFFE; over the
        // text "ab" the state goes 0xFFFFFFFE, then 0xFFFFFFFD, and only the second is below it.
        if (state < limit) {
            int32_t r = on_match(j - m + 1);
            if (r < 0) {
                return;
            }
            if (r == 1) {
                // Setting all bits drops partial matches that began inside this one.
                state = ~0u;
            }
        }
    }
}

}  // namespace

extern "C" {

// ------------------------------------------------------------- table builders

void
preprocess_bmbc(const char* pattern, int32_t m, int32_t* bc)
{
    const uint8_t* p = (const uint8_t*)pattern;
    for (int i = 0; i < 256; i++) {
        bc[i] = m;
    }
    // The last byte is left out, as its distance of 0 would not move the pattern. Later
    // occurrences overwrite earlier ones, so the smallest distance stays: for "abab", a gets 3 and
    // then 1, b gets 2, other bytes keep 4.
    for (int32_t i = 0; i < m - 1; i++) {
        bc[p[i]] = m - 1 - i;
    }
}

// Sets suffix[i] to the length of the longest piece ending at i that also ends the whole pattern;
// "abab" gives 0, 2, 0, 4. The scan goes right to left and reuses the last matched window, g + 1
// to f.
void
preprocess_bm_suffix(const char* pattern, int32_t m, int32_t* suffix)
{
    if (m <= 0) {
        return;
    }
    const uint8_t* x = (const uint8_t*)pattern;
    int32_t f = 0;
    int32_t g = m - 1;
    suffix[m - 1] = m;
    for (int32_t i = m - 2; i >= 0; i--) {
        // Inside the window, i mirrors i + m - 1 - f, whose value is known. It is taken over if it
        // ends within the window; otherwise comparing goes on from g.
        if (i > g && suffix[i + m - 1 - f] < i - g) {
            suffix[i] = suffix[i + m - 1 - f];
        } else {
            if (i < g) {
                g = i;
            }
            f = i;
            while (g >= 0 && x[g] == x[g + m - 1 - f]) {
                g--;
            }
            suffix[i] = f - g;
        }
    }
}

// gs[i] is the shift after a mismatch at i when all bytes to its right matched, and gs[0] is also
// the step after a full match. "abab" gives 2, 2, 4, 1. Entries lie between 1 and m, the range
// xq_strbmncmp_arr_ex demands.
int32_t
preprocess_bmgs(xqenv* env, rt_memobj* memobj, const char* pattern, int32_t m, int32_t* gs)
{
    if (m <= 0) {
        return 0;
    }
    work_area<256 * sizeof(int32_t)> w(env, memobj);
    int32_t* suffix = (int32_t*)w.get((size_t)m * sizeof(int32_t));
    if (suffix == nullptr) {
        // Shifts of 1 never pass a match: slower, still right.
        for (int32_t i = 0; i < m; i++) {
            gs[i] = 1;
        }
        return MBS_ERR_OUT_OF_MEMORY;
    }
    preprocess_bm_suffix(pattern, m, suffix);
    for (int32_t i = 0; i < m; i++) {
        gs[i] = m;
    }
    int32_t j = 0;
    // Covers endings of the pattern that are also its beginning, which suffix[i] == i + 1 shows.
    // The longest comes first and j is not reset, so each entry gets its smallest such shift.
    for (int32_t i = m - 1; i >= 0; i--) {
        if (suffix[i] == i + 1) {
            for (; j < m - 1 - i; j++) {
                if (gs[j] == m) {
                    gs[j] = m - 1 - i;
                }
            }
        }
    }
    // Covers matched endings that occur again further left. It runs second because its shifts are
    // never larger than those set above, and i ascends so that the rightmost occurrence, with the
    // smallest shift, is written last.
    for (int32_t i = 0; i <= m - 2; i++) {
        gs[m - 1 - suffix[i]] = m - 1 - i;
    }
    return 0;
}

// ---------------------------------------------------------- Boyer-Moore forms

int32_t
xq_strbmncmp_arr_ex(const char* text, int32_t n, const char* pattern, int32_t m, int32_t wanted,
                    int32_t* pos, const int32_t* bc, const int32_t* gs, int32_t* err)
{
    // A result of 0 means either no such match or a table entry out of range; only err tells them
    // apart. pos is written for a found match alone.
    if (err != nullptr) {
        *err = 0;
    }
    if (m <= 0 || n < m) {
        return 0;
    }
    const uint8_t* t = (const uint8_t*)text;
    const uint8_t* p = (const uint8_t*)pattern;
    uint32_t last = 0;
    int32_t count = 0;
    int32_t j = 0;
    while (j <= n - m) {
        int32_t i = m - 1;
        while (i >= 0 && p[i] == t[i + j]) {
            i--;
        }
        if (i >= 0) {
            int32_t g = gs[i];
            int32_t b = bc[t[i + j]];
            // The tables come from the caller, so both entries are checked before use. With g at
            // least 1, the larger shift moves j forward.
            if (g < 1 || g > m || b < 1 || b > m) {
                if (err != nullptr) {
                    *err = MBS_ERR_BM_TABLE;
                }
                return 0;
            }
            int32_t s2 = b - m + 1 + i;
            j += g > s2 ? g : s2;
            continue;
        }
        // The bytes can also fit from the middle of one character into the next, and such a hit
        // must not count. When j equals last, it is already known to be a start.
        if ((uint32_t)j != last) {
            uint32_t base = last;
            if (!xq_char_start(text + last, (uint32_t)n - last, (uint32_t)j - last, &base)) {
                // Inside a character: resume at the next start, or stop at a cut end.
                last = base;
                if (last >= (uint32_t)n) {
                    return 0;
                }
                j = (int32_t)last;
                continue;
            }
        }
        if (++count == wanted) {
            *pos = j + 1;
            return 1;
        }
        last = (uint32_t)j;
        if (gs[0] < 1 || gs[0] > m) {
            if (err != nullptr) {
                *err = MBS_ERR_BM_TABLE;
            }
            return 0;
        }
        j += gs[0];
    }
    return 0;
}

int32_t
xq_strbmncmp(xqenv* env, rt_memobj* memobj, const char* text, int32_t n, const char* pattern,
             int32_t m, int32_t* pos, int32_t wanted, int32_t case_sensitive)
{
    if (text == nullptr || pattern == nullptr || m <= 0 || n < m) {
        return 0;
    }
    work_area<257> tw(env, memobj);
    work_area<257> pw(env, memobj);
    if (case_sensitive == 0) {
        text = upper_copy(env, tw, text, n);
        pattern = upper_copy(env, pw, pattern, m);
        // Lack of memory gives 0, the same answer as no match, here and for the tables below.
        if (text == nullptr || pattern == nullptr) {
            return 0;
        }
    }
    bm_tables tb(env, memobj);
    if (tb.build(env, memobj, pattern, m) != 0) {
        return 0;
    }
    int32_t err = 0;
    return xq_strbmncmp_arr_ex(text, n, pattern, m, wanted, pos, tb.bc, tb.gs, &err);
}

int32_t
xq_strbmncmp_arr_ret_lst(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                         const char* pattern, int32_t m, const int32_t* wanted, int32_t n_wanted,
                         int32_t max, int32_t case_sensitive, int32_t overlap, mbs_pos_lst* lst)
{
    lst->count = 0;
    lst->first = nullptr;
    lst->last = nullptr;
    if (text == nullptr || pattern == nullptr || m <= 0 || n < m) {
        return 0;
    }
    work_area<257> tw(env, memobj);
    work_area<257> pw(env, memobj);
    if (case_sensitive == 0) {
        text = upper_copy(env, tw, text, n);
        pattern = upper_copy(env, pw, pattern, m);
        if (text == nullptr || pattern == nullptr) {
            return MBS_ERR_OUT_OF_MEMORY;
        }
    }
    bm_tables tb(env, memobj);
    if (tb.build(env, memobj, pattern, m) != 0) {
        return MBS_ERR_OUT_OF_MEMORY;
    }
    int32_t rc = 0;
    bm_loop((const uint8_t*)text, n, (const uint8_t*)pattern, m, tb.bc, tb.gs, [&](int32_t j) {
        // wanted holds 1-based positions in ascending order, as xq_findnumber needs. A match
        // outside it is passed by gs[0] even when overlap is 0, so that it cannot hide a wanted
        // one overlapping it.
        if (wanted != nullptr && !xq_findnumber(j + 1, wanted, n_wanted)) {
            return tb.gs[0];
        }
        rc = list_append(env, memobj, lst, j + 1);
        if (rc != 0 || (max > 0 && lst->count >= max)) {
            return -1;
        }
        return overlap == 0 ? m : tb.gs[0];
    });
    return rc;
}

static int32_t
bm_all_at_starts(const char* text, int32_t n, const char* pattern, int32_t m, int32_t* positions,
                 const int32_t* bc, const int32_t* gs)
{
    start_cursor cur{text, (uint32_t)n};
    int32_t count = 0;
    bm_loop((const uint8_t*)text, n, (const uint8_t*)pattern, m, bc, gs, [&](int32_t j) {
        if (cur.at((uint32_t)j)) {
            positions[count++] = j + 1;
        }
        return gs[0];
    });
    return count;
}

void
xq_strbmncmp_arrex(xqenv* env, rt_memobj* memobj, const char* text, int32_t n, const char* pattern,
                   int32_t m, int32_t* positions, int32_t capacity, int32_t case_sensitive)
{
    int32_t count = 0;
    if (text != nullptr && pattern != nullptr && m > 0 && n >= m) {
        work_area<257> tw(env, memobj);
        work_area<257> pw(env, memobj);
        const char* t = text;
        const char* p = pattern;
        if (case_sensitive == 0) {
            t = upper_copy(env, tw, text, n);
            p = upper_copy(env, pw, pattern, m);
        }
        bm_tables tb(env, memobj);
        if (t != nullptr && p != nullptr && tb.build(env, memobj, p, m) == 0) {
            count = bm_all_at_starts(t, n, p, m, positions, tb.bc, tb.gs);
        }
    }
    // Positions start at 1, so a 0 can end the list. An empty or failed search leaves it in the
    // first slot.
    if (count < capacity) {
        positions[count] = 0;
    }
}

void
xq_strbmncmp_arrex2(xqenv* env, rt_memobj* memobj, const char* text, int32_t n, const char* pattern,
                    int32_t m, int32_t* positions, int32_t* count, const int32_t* bc,
                    const int32_t* gs)
{
    (void)env;
    (void)memobj;
    *count = 0;
    if (text == nullptr || pattern == nullptr || m <= 0 || n < m) {
        return;
    }
    *count = bm_all_at_starts(text, n, pattern, m, positions, bc, gs);
}

// ------------------------------------------------------------- Shift-Or forms

uint32_t
preshiftorprocess(const char* pattern, int32_t m, uint32_t* table)
{
    const uint8_t* p = (const uint8_t*)pattern;
    for (int i = 0; i < 256; i++) {
        table[i] = ~0u;
    }
    uint32_t bit = 1;
    uint32_t sum = 0;
    for (int32_t i = 0; i < m && i < 32; i++) {
        // A byte that occurs twice clears two bits: for "aba", a clears bits 0 and 2, b clears bit
        // 1. The state has 32 bits, hence the second bound of the loop.
        table[p[i]] &= ~bit;
        sum += bit;
        bit <<= 1;
    }
    // sum has the low m bits set, so this is the lowest state in which bit m - 1 is still 1. For m
    // = 3 it is ~(7 >> 1) = 0xFFFFFFFC.
    return ~(sum >> 1);
}

int32_t
xq_mbshiftor_ncmp(xqenv* env, rt_memobj* memobj, const char* text, int32_t n, const char* pattern,
                  int32_t m, int32_t* pos, int32_t wanted, int32_t case_sensitive)
{
    if (text == nullptr || pattern == nullptr || m <= 0 || n < m) {
        return 0;
    }
    work_area<257> tw(env, memobj);
    work_area<257> pw(env, memobj);
    if (case_sensitive == 0) {
        text = upper_copy(env, tw, text, n);
        pattern = upper_copy(env, pw, pattern, m);
        if (text == nullptr || pattern == nullptr) {
            return 0;
        }
    }
    uint32_t table[256];
    uint32_t limit = preshiftorprocess(pattern, m, table);
    int32_t count = 0;
    int32_t found = 0;
    shiftor_loop((const uint8_t*)text, n, (const uint8_t*)pattern, m, table, limit,
                 [&](int32_t start) {
                     // Overlapping matches count too, because answering 0 keeps the running state.
                     // wanted counts from 1.
                     if (++count == wanted) {
                         *pos = start + 1;
                         found = 1;
                         return -1;
                     }
                     return 0;
                 });
    return found;
}

int32_t
xq_mbshiftor_ncmp_arr_ret_lst(xqenv* env, rt_memobj* memobj, const char* text, int32_t n,
                              const char* pattern, int32_t m, const int32_t* wanted,
                              int32_t n_wanted, int32_t max, int32_t case_sensitive,
                              int32_t overlap, mbs_pos_lst* lst)
{
    lst->count = 0;
    lst->first = nullptr;
    lst->last = nullptr;
    if (text == nullptr || pattern == nullptr || m <= 0 || n < m) {
        return 0;
    }
    work_area<257> tw(env, memobj);
    work_area<257> pw(env, memobj);
    if (case_sensitive == 0) {
        text = upper_copy(env, tw, text, n);
        pattern = upper_copy(env, pw, pattern, m);
        if (text == nullptr || pattern == nullptr) {
            return MBS_ERR_OUT_OF_MEMORY;
        }
    }
    uint32_t table[256];
    uint32_t limit = preshiftorprocess(pattern, m, table);
    int32_t rc = 0;
    shiftor_loop((const uint8_t*)text, n, (const uint8_t*)pattern, m, table, limit,
                 [&](int32_t start) {
                     if (wanted != nullptr && !xq_findnumber(start + 1, wanted, n_wanted)) {
                         return 0;
                     }
                     rc = list_append(env, memobj, lst, start + 1);
                     if (rc != 0 || (max > 0 && lst->count >= max)) {
                         return -1;
                     }
                     return overlap == 0 ? 1 : 0;
                 });
    return rc;
}

void
xq_mbshiftor_ncmp_arr_ex(const char* text, int32_t n, const char* pattern, int32_t m,
                         const int32_t* wanted, int32_t n_wanted, int32_t wanted_occ, int32_t* pos,
                         const uint32_t* table, uint32_t limit, int32_t base)
{
    // Up to 32 bytes the table stands for the pattern, which may then be null; memmem needs the
    // bytes themselves.
    if (text == nullptr || (m > 32 && pattern == nullptr)) {
        return;
    }
    int32_t count = 0;
    shiftor_loop((const uint8_t*)text, n, (const uint8_t*)pattern, m, table, limit,
                 [&](int32_t start) {
                     // wanted is compared with positions shifted by base, while pos stays relative
                     // to text. With base = 100, a match at offset 4 is looked up as 105 and
                     // reported as 5.
                     if (wanted != nullptr && xq_findnumber(start + 1 + base, wanted, n_wanted)) {
                         count++;
                     }
                     // wanted_occ <= 0 takes the first match whatever wanted holds. Without a
                     // wanted list the count stays 0, so a positive wanted_occ leaves pos
                     // untouched.
                     if (count == wanted_occ || wanted_occ <= 0) {
                         *pos = start + 1;
                         return -1;
                     }
                     return 0;
                 });
}

// arr must be ascending: the scan gives up at the first larger entry, and a value behind it would
// be missed.
int32_t
xq_findnumber(int32_t value, const int32_t* arr, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        if (arr[i] == value) {
            return 1;
        }
        if (arr[i] > value) {
            return 0;
        }
    }
    return 0;
}

// ------------------------------------------------ counting, character searches

int32_t
xq_get_occur_num(xqenv* env, rt_memobj* memobj, const char* text, int32_t n, const char* pattern,
                 int32_t m)
{
    if (text == nullptr || pattern == nullptr || m <= 0 || n < m) {
        return 0;
    }
    int32_t cs = global_calc_var.str_case_sensitive;
    int32_t count = 0;
    int32_t off = 0;
    while (n - off >= m) {
        int32_t pos = 0;
        int32_t found =
            m < 32 ? xq_mbshiftor_ncmp(env, memobj, text + off, n - off, pattern, m, &pos, 1, cs)
                   : xq_strbmncmp(env, memobj, text + off, n - off, pattern, m, &pos, 1, cs);
        if (!found) {
            break;
        }
        count++;
        // pos is 1-based within the rest of the text, so off lands one byte past the match start
        // and overlapping occurrences count: "aa" is found twice in "aaa", with off going 0, 1, 2.
        off += pos;
    }
    return count;
}

char*
xq_mbsstr(xqenv* env, rt_memobj* memobj, const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr) {
        return nullptr;
    }
    return xq_mbsstr_low(env, memobj, text, xq_mbstrlen(text), pattern, xq_mbstrlen(pattern));
}

char*
xq_mbsstr_low(xqenv* env, rt_memobj* memobj, const char* text, uint32_t tchars, const char* pattern,
              uint32_t pchars)
{
    if (text == nullptr || tchars < pchars) {
        return nullptr;
    }
    if (pchars == 0) {
        return (char*)text;
    }
    const char* t = text;
    const char* p = pattern;
    work_area<4097> tw(env, memobj);
    work_area<4097> pw(env, memobj);
    if (global_calc_var.str_case_sensitive == 0) {
        // A character takes at most four bytes, which caps the scan if no terminator comes
        // earlier. With areas of 4097 bytes, up to 1024 characters stay on the stack.
        size_t tn = strnlen(text, (size_t)tchars * 4);
        size_t pn = strnlen(pattern, (size_t)pchars * 4);
        char* tc = (char*)tw.get((size_t)tchars * 4 + 1);
        char* pc = (char*)pw.get((size_t)pchars * 4 + 1);
        if (tc == nullptr || pc == nullptr) {
            return nullptr;
        }
        memcpy(tc, text, tn);
        tc[tn] = '\0';
        memcpy(pc, pattern, pn);
        pc[pn] = '\0';
        t = xq_mbsupr(env, tc);
        p = xq_mbsupr(env, pc);
    }
    uint32_t off = 0;
    for (uint32_t k = 0; k + pchars <= tchars; k++) {
        if (xq_mbsncmp(t + off, p, pchars) == 0) {
            return (char*)text + off;
        }
        // off serves both text and t, so it depends on upper-casing leaving each character's byte
        // length unchanged.
        off += (uint32_t)xq_mb_char_len_f(text + off);
    }
    return nullptr;
}

char*
xq_mbsrstr_low(const char* text, uint32_t tchars, const char* pattern, uint32_t pchars)
{
    if (text == nullptr || tchars < pchars) {
        return nullptr;
    }
    // Testing before the decrement lets the unsigned k reach 0. With 5 characters and a pattern of
    // 2, k runs 3, 2, 1, 0.
    for (uint32_t k = tchars - pchars + 1; k-- > 0;) {
        // Characters of varying length cannot simply be stepped backwards, so each start is found
        // by walking from the head of the text.
        char* at = xq_mbsninc(text, (int32_t)k);
        if (xq_mbsncmp(at, pattern, pchars) == 0) {
            return at;
        }
    }
    return nullptr;
}
}
