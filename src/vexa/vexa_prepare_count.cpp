// Parameter markers counted on the client: the local prepare, which describes the
// markers without asking the server, and the public count of input and output
// markers. Both walk the client lexer's word list; text inside quotes is never
// read for markers.
#include <string.h>
#include <strings.h>

#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "vexa_prep_int.h"
#include "xq/clex.h"
#include "vexa_bind_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Finds parameter markers in SQL text and turns them into a count and IPD records. The lexer
// builds a word list in a heap that lives for one walk, walk_markers steps through it, and a
// MarkerSink decides what each marker means. The local count gathers names first and fills the
// descriptor after the walk has succeeded, while the public count updates the caller's counters
// and the descriptor as it goes. In a text that starts with BEGIN or DECLARE, a repeated name
// stands for one parameter in both.
constexpr size_t kLexHeap = 8192;

bool
word_is(const sqlword* w, const char* text)
{
    return w->kind == SQLWORD_WORD && strcasecmp(w->text, text) == 0;
}

// Accepts null, so callers can pass the result of a next-word call without checking for the end of
// the list.
bool
lone(const sqlword* w, char c)
{
    return w != nullptr && w->kind == SQLWORD_WORD && w->len == 1 && w->text[0] == c;
}

// What the walk does with each marker it finds; VEXA_W_SUCCESS or a code that stops it.
struct MarkerSink {
    virtual ~MarkerSink() = default;
    // A question mark arrives with a null name and length 0. Other names point into the lexer's
    // list and are valid only while its heap lives.
    virtual int32_t marker(const char* name, uint32_t len) = 0;
    virtual void word(const sqlword* w) { (void)w; }
};

// The walk over the non-comment words, with one pending colon.
int32_t
walk_markers(const sqlword_lst* lst, MarkerSink* sink)
{
    // Set by a colon and cleared by the name, number or quoted name that completes the marker. For
    // :a the colon word sets it and the word a reports the marker.
    bool colon = false;
    for (const sqlword* w = clex_get_first_noncomment_node(lst); w != nullptr;
         w = clex_get_next_noncomment_node(w)) {
        int32_t rc = VEXA_W_SUCCESS;
        switch (w->kind) {
        case SQLWORD_WORD:
            if (lone(w, '?')) {
                // A colon must be followed by a name, so both a question mark and a second colon
                // after it are refused.
                if (colon) {
                    return VEXA_E_SQL_LEX;
                }
                rc = sink->marker(nullptr, 0);
            } else if (lone(w, ':')) {
                if (colon) {
                    return VEXA_E_SQL_LEX;
                }
                colon = true;
            } else if (colon) {
                colon = false;
                rc = sink->marker(w->text, w->len);
            } else {
                sink->word(w);
            }
            break;
        case SQLWORD_INT:
            // A number is a marker only after a colon: :1 is reported with the name 1, while a
            // plain 1 is passed over.
            if (colon) {
                colon = false;
                rc = sink->marker(w->text, w->len);
            }
            break;
        case SQLWORD_MARK: {
            const char m = w->text[0];
            // Of the marks, only a double quote may follow a colon, as in :"name".
            if (colon && m != '"') {
                return VEXA_E_SQL_LEX;
            }
            if (m == '[') {
                const sqlword* q = clex_get_next_noncomment_node(w);
                if (!lone(q, '?')) {
                    return VEXA_E_SQL_LEX;
                }
                rc = sink->marker(nullptr, 0);
                // The closing bracket belongs to the marker.
                const sqlword* close = clex_get_next_noncomment_node(q);
                // Moving w to the closing mark makes the loop go on after it. If no mark follows,
                // w stays on the question mark and the next word is examined normally.
                w = close != nullptr && close->kind == SQLWORD_MARK ? close : q;
                break;
            }
            // Jump over the quoted body to the closing mark.
            const sqlword* body = w->next;
            const sqlword* close = body;
            if (body != nullptr && body->kind != SQLWORD_MARK) {
                close = body->next;
            } else {
                // Two marks in a row are empty quotes: there is no body, and the second mark is
                // already the closing one.
                body = nullptr;
            }
            if (colon) {
                colon = false;
                if (body == nullptr || body->len == 0) {
                    return VEXA_E_SQL_LEX;
                }
                rc = sink->marker(body->text, body->len);
            }
            // The list ended inside the quotes, so nothing is left to walk; the sink's result is
            // returned as it is.
            if (close == nullptr) {
                return rc;
            }
            w = close;
            break;
        }
        case SQLWORD_STR:
        case SQLWORD_BLANK:
            break;
        default:
            if (colon) {
                return VEXA_E_SQL_LEX;
            }
            break;
        }
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
    }
    return VEXA_W_SUCCESS;
}

// The lexer heap of one walk.
struct LexHeap {
    // The block is handed to the heap as its first memory, which is why the struct must stay in
    // place while the heap is in use.
    uint8_t block[kLexHeap];
    mem_heap* heap = nullptr;
    ~LexHeap()
    {
        if (heap != nullptr) {
            clex_mem_heap_free(vexa_mdl_get_env(), heap);
        }
    }
};

// The answer decides whether repeated names are merged. A list with no words gives false.
bool
is_block(const sqlword_lst* lst)
{
    const sqlword* first = clex_get_first_noncomment_node(lst);
    return first != nullptr && (word_is(first, "begin") || word_is(first, "declare"));
}

// The local count: names recorded in an array of 128 entries that grows by 128.
struct LocalCount : MarkerSink {
    bool block = false;
    uint32_t count = 0;
    void* fixed[VEXA_PARAM_INFO_STEP] = {};
    void** names = fixed;
    bool any_named = false;

    ~LocalCount() override
    {
        // The array is heap memory only after it has grown; the built-in one must not be freed.
        if (names != fixed) {
            di_free(&vexa_mem_mgmt, names);
        }
    }
    int32_t marker(const char* name, uint32_t len) override
    {
        if (count >= VEXA_PARAM_MAX) {
            return VEXA_E_DESC_INDEX;
        }
        if (len > VEXA_NAME_LEN) {
            return VEXA_E_PARAMETER_VALUE;
        }
        // In a block, :a, :b, :a gives 2 parameters; outside a block it gives 3. The any_named
        // flag saves the scan while only question marks have been seen.
        if (block && name != nullptr && any_named) {
            for (uint32_t i = 0; i < count; i++) {
                if (names[i] != nullptr && strcasecmp(static_cast<char*>(names[i]), name) == 0) {
                    return VEXA_W_SUCCESS;
                }
            }
        }
        // True at 128, 256 and so on, when the array is exactly full, so the store below has room.
        if (count >= VEXA_PARAM_INFO_STEP && count % VEXA_PARAM_INFO_STEP == 0) {
            int32_t rc = vexa_inc_param_info_arr(&names, count);
            if (rc != VEXA_W_SUCCESS) {
                return rc;
            }
        }
        names[count++] = const_cast<char*>(name);
        any_named = any_named || name != nullptr;
        return VEXA_W_SUCCESS;
    }
};

void
marker_name_copy(vexa_ipd_rec* r, const char* name)
{
    if (name != nullptr) {
        strncpy(r->col.name, name, VEXA_NAME_LEN);
        // strncpy writes no terminator when the name fills the whole length, so it is added here.
        r->col.name[VEXA_NAME_LEN] = '\0';
        r->col.unnamed = 0;
    } else {
        r->col.name[0] = '\0';
        r->col.unnamed = 1;
    }
}

// The public count: named markers add to the input counter, or the output counter
// after RETURNING or RETURN; the IPD follows the total at once.
struct PublicCount : MarkerSink {
    vhstmt_t* stmt = nullptr;
    bool block = false;
    bool output = false;
    // The caller's total on entry. The counters are added to, not cleared, and records up to this
    // index are left out of the duplicate search.
    uint32_t start = 0;
    uint32_t* total = nullptr;
    uint32_t* input = nullptr;
    uint32_t* out = nullptr;
    uint32_t counted = 0;

    void word(const sqlword* w) override
    {
        if (word_is(w, "RETURNING") || word_is(w, "RETURN")) {
            // Stays set to the end of the walk. With counters at zero, VALUES (?, :a) RETURNING c
            // INTO :b gives total 3, input 1 and output 1, as the question mark adds to the total
            // alone.
            output = true;
        }
    }
    int32_t marker(const char* name, uint32_t len) override
    {
        if (counted >= VEXA_PARAM_MAX) {
            return VEXA_E_DESC_INDEX;
        }
        if (len > VEXA_NAME_LEN) {
            return VEXA_E_PARAMETER_VALUE;
        }
        if (name != nullptr) {
            (*(output ? out : input))++;
            if (block) {
                for (uint32_t i = start + 1; i <= *total; i++) {
                    auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i));
                    if (r != nullptr && strcasecmp(r->col.name, name) == 0) {
                        return VEXA_W_SUCCESS;
                    }
                }
            }
        }
        (*total)++;
        // Counts this walk's markers only, so the limit does not depend on the total the caller
        // came with.
        counted++;
        int32_t rc = vexa_set_desc_count(&stmt->imp_ipd, *total);
        if (rc != VEXA_W_SUCCESS) {
            return rc;
        }
        auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, *total));
        if (r != nullptr) {
            // An unnamed marker's record must not keep a name it had before.
            marker_name_copy(r, name);
        }
        return VEXA_W_SUCCESS;
    }
};

}  // namespace

extern "C" {

void
vexa_set_fcode_by_local_prepare(vhstmt_t* stmt, const sqlword* first)
{
    static const struct {
        const char* word;
        int32_t code;
    } kCodes[] = {{"INSERT", 2}, {"SELECT", 1}, {"DELETE", 3}, {"UPDATE", 4}, {"CALL", 28}};
    // Stays 0 for other first words, such as BEGIN, and when the text has no words.
    int32_t code = 0;
    for (const auto& c : kCodes) {
        if (first != nullptr && word_is(first, c.word)) {
            code = c.code;
        }
    }
    stmt->diag.dfc = code;
}

int32_t
vexa_get_param_nums_opt(vhstmt_t* stmt, const char* sql)
{
    // Must be declared before the LocalCount below: the names recorded there point into this heap,
    // and locals are destroyed in reverse order.
    LexHeap lh;
    lh.heap = clex_mem_heap_create_fast(vexa_mdl_get_env(), sizeof(lh.block), lh.block);
    if (lh.heap == nullptr) {
        return VEXA_EC_OUT_OF_MEMORY;
    }
    sqlword_lst* lst = nullptr;
    if (clex_get_word_lst_with_charset(vexa_mdl_get_env(), lh.heap, sql,
                                       static_cast<int32_t>(stmt->local_code), &lst) != 1 ||
        lst == nullptr) {
        return VEXA_E_SQL_LEX;
    }
    LocalCount lc;
    lc.block = is_block(lst);
    vexa_set_fcode_by_local_prepare(stmt, clex_get_first_noncomment_node(lst));
    int32_t rc = walk_markers(lst, &lc);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    // Reached only after a complete walk, so a text the walk refuses does not change the
    // descriptor's count before the server prepare takes over.
    rc = vexa_set_desc_count(&stmt->imp_ipd, lc.count);
    if (rc != VEXA_W_SUCCESS) {
        return rc;
    }
    for (uint32_t i = 0; i < lc.count; i++) {
        // Records are numbered from 1 while the names array starts at 0.
        auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i + 1));
        r->described = 1;
        marker_name_copy(r, static_cast<const char*>(lc.names[i]));
    }
    return VEXA_W_SUCCESS;
}

int32_t
vexa_get_param_nums_by_parse(vhstmt_t* stmt, const char* sql)
{
    // Bytes 0xBF and 0xBA end the full-width question mark and colon in GBK.
    if (strpbrk(sql, "?:\xBF\xBA") == nullptr) {
        return 0;
    }
    int32_t rc = vexa_get_param_nums_opt(stmt, sql);
    return rc < 0 ? rc : VEXA_W_SUCCESS;
}

int32_t
vexa_get_param_nums_opt_ex_inner(vhstmt_t* stmt, uint32_t* total, uint32_t* input, uint32_t* output)
{
    if (vexa_stmt_from_hndl(stmt) == nullptr) {
        return -2;
    }
    // An empty text or a missing counter is not an error: the call returns 0 and leaves the
    // counters alone.
    if (stmt->sql == nullptr || stmt->sql[0] == '\0' || total == nullptr || input == nullptr ||
        output == nullptr) {
        return 0;
    }
    int32_t rc = VEXA_W_SUCCESS;
    LexHeap lh;
    lh.heap = clex_mem_heap_create_fast(vexa_mdl_get_env(), sizeof(lh.block), lh.block);
    sqlword_lst* lst = nullptr;
    if (lh.heap == nullptr) {
        rc = VEXA_EC_OUT_OF_MEMORY;
    } else if (clex_get_word_lst(vexa_mdl_get_env(), lh.heap, stmt->sql, &lst) != 1 ||
               lst == nullptr) {
        rc = VEXA_E_SQL_LEX;
    } else {
        PublicCount pc;
        pc.stmt = stmt;
        pc.block = is_block(lst);
        pc.total = total;
        pc.input = input;
        pc.out = output;
        pc.start = *total;
        rc = walk_markers(lst, &pc);
    }
    // Here the code goes into the statement's diagnostics and the caller sees -1, unlike the local
    // count, which returns the code itself.
    if (rc < 0) {
        vexa_prep_diag(stmt, rc, -1, -1);
        return -1;
    }
    return 0;
}

}  // extern "C"
