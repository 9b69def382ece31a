// Path evaluation straight over stored binary JSON: selections are views (kind,
// offset, length) into the document, and the filter compares the scalars reached
// from its current item with a literal or a bound variable. Every header and entry
// read is checked against the extent of its container and the document length.
#include <math.h>
#include <string.h>

#include "jpath_int.h"
#include "xq/cpu.h"
#include "xq/utl.h"
#include "xq/xdec.h"

namespace {

// An open container: header at h, data from data up to end.
struct BCont {
    // Base of the whole stored document, not of the container: h, end and data are all offsets
    // from this pointer.
    const char* d;
    uint32_t h;
    uint32_t end;
    // Counts elements of an array or members of an object; an object has two entry words per
    // member, so it holds 2 * n entries.
    uint32_t n;
    uint32_t type;
    // Offset of the first value byte, straight after the entry words. Positions start here and
    // grow by the extent of each entry.
    uint32_t data;
};

// Opens the container at off and fills c only if the header, all its entry words and the container
// end fit. A nonzero return leaves c partly set or untouched, so callers must not use it then.
int32_t
bopen_at(const char* d, uint32_t doc_len, uint32_t off, uint32_t len, BCont* c)
{
    // The sum is taken in 64 bits because off + len can pass the 32-bit range and would otherwise
    // wrap to a small value that passes the test.
    uint64_t end = (uint64_t)off + len;
    if (end > doc_len || (uint64_t)off + 4 > end) {
        return JSON_ERR_SYNTAX;
    }
    uint32_t hdr = cpu_read_4bytes(d + off);
    c->d = d;
    c->h = off;
    c->end = (uint32_t)end;
    c->n = hdr & JSONB_WORD_LEN;
    c->type = hdr & JSONB_WORD_KIND;
    if (c->type != JSONB_HDR_ARRAY && c->type != JSONB_HDR_OBJECT) {
        return JSON_ERR_SYNTAX;
    }
    // An array has one 4-byte entry per element and an object two per member: with n = 3 at offset
    // 0, data starts at 4 + 4 * 3 = 16 for an array and 4 + 8 * 3 = 28 for an object. This check
    // is what lets entry() read without one of its own.
    uint64_t data = (uint64_t)off + 4 + (c->type == JSONB_HDR_OBJECT ? 8ull : 4ull) * c->n;
    if (data > end) {
        return JSON_ERR_SYNTAX;
    }
    c->data = (uint32_t)data;
    return 0;
}

int32_t
bopen(const jsonb_node* n, BCont* c)
{
    return bopen_at(n->data, n->length, JSONB_NODE_OFF(n), JSONB_NODE_LEN(n), c);
}

// Reads raw entry word i with no bound check, so i must be below n for an array or 2 * n for an
// object in a container that bopen_at accepted.
uint32_t
entry(const BCont& c, uint64_t i)
{
    return cpu_read_4bytes(c.d + c.h + 4 + 4 * i);
}

// One member of an open object: the key's and the value's extents, each checked
// against the container.
struct BMember {
    uint32_t kpos;
    uint32_t klen;
    // The value's raw entry word, kept so that callers can take its kind from the JSONB_WORD_KIND
    // bits.
    uint32_t vw;
    uint32_t vpos;
    uint32_t vlen;
};

// Reads member m, whose key data starts at *pos; *pos moves past its value.
int32_t
bmember(const BCont& o, uint32_t m, uint32_t* pos, BMember* e)
{
    // Key and value words alternate: member m has its key at entry 2m and its value at 2m + 1.
    // Since the start of a member is known only from the extents before it, members must be read
    // in order from 0 with the same pos.
    uint32_t kw = entry(o, 2ull * m);
    e->vw = entry(o, 2ull * m + 1);
    int32_t rc = jsonb_entry_extent(kw, o.h, *pos, o.end, &e->klen);
    if (rc != 0) {
        return rc;
    }
    e->kpos = *pos;
    *pos += e->klen;
    rc = jsonb_entry_extent(e->vw, o.h, *pos, o.end, &e->vlen);
    if (rc != 0) {
        return rc;
    }
    e->vpos = *pos;
    *pos += e->vlen;
    return 0;
}

// Takes over n and overwrites its next pointer, so n must not be linked in a list at this point;
// nodes from lst_pop qualify.
void
lst_append(jsonb_node_lst* l, jsonb_node* n)
{
    n->next = nullptr;
    if (l->last != nullptr) {
        l->last->next = n;
    } else {
        l->first = n;
    }
    l->last = n;
    l->count++;
}

jsonb_node*
lst_pop(jsonb_node_lst* l)
{
    jsonb_node* n = l->first;
    if (n == nullptr) {
        return nullptr;
    }
    l->first = n->next;
    // When the last node leaves, last has to be cleared too, or the next lst_append would link
    // behind a node that is no longer in the list.
    if (l->first == nullptr) {
        l->last = nullptr;
    }
    l->count--;
    n->next = nullptr;
    return n;
}

// The container type of a nested container value at pos (0 when unreadable).
uint32_t
value_type(const char* d, uint32_t end, uint32_t pos, uint32_t len)
{
    // The first test amounts to len < 4: a value too short for a header has no container type. The
    // second keeps the read inside the enclosing container.
    if ((uint64_t)pos + 4 > (uint64_t)pos + len || (uint64_t)pos + 4 > end) {
        return 0;
    }
    return cpu_read_4bytes(d + pos) & JSONB_WORD_KIND;
}

bool
key_equal(const char* key, uint32_t klen, const jpath_step* step)
{
    // Lengths are compared first and then raw bytes, so matching is case-sensitive. An empty key
    // equals an empty step name without touching either pointer.
    return klen == step->name_len && (klen == 0 || memcmp(key, step->name, klen) == 0);
}

// A NaN operand would come out as 0, that is equal, so callers reject NaN before they call this.
int32_t
sign_of(double a, double b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

extern "C" {

// Makes the node that a walk starts from. It views the top value inside data, which has to stay in
// place as long as nodes derived from it are used.
int32_t
jsonb_node_create_top(jlpca* ctx, const char* data, uint32_t length, jsonb_node** out)
{
    *out = nullptr;
    int32_t ctype;
    uint32_t count;
    int32_t skind;
    uint32_t vlen;
    uint32_t voff;
    int32_t rc = jsonb_get_type(data, length, &ctype, &count, &skind, &vlen, &voff);
    if (rc != 0) {
        return rc;
    }
    // A negative kind or a value that runs past the document is refused here; the sum is 64-bit so
    // that it cannot wrap.
    if (skind < 0 || (uint64_t)voff + vlen > length) {
        return JSON_ERR_SYNTAX;
    }
    jsonb_node* n = jsonb_node_create(ctx, data, length, (uint32_t)skind, voff, vlen);
    if (n == nullptr) {
        return JSON_ERR_OOM;
    }
    *out = n;
    return 0;
}

// With reuse == 1 the incoming record is rewritten in place, so the caller must already have read
// what it needs from it, and may do so only once per node: a second append of the same record
// would link it to itself. Otherwise node serves just as the source of the document pointer and
// length.
int32_t
jsonb_path_filter_add_jsonb_node_to_res_lst(jlpca* ctx, uint32_t reuse, uint32_t kind,
                                            uint32_t offset, uint32_t length, jsonb_node* node,
                                            jsonb_node_lst* list)
{
    jsonb_node* n = node;
    if (reuse == 1) {
        JSONB_NODE_KIND(n) = kind;
        JSONB_NODE_OFF(n) = offset;
        JSONB_NODE_LEN(n) = length;
    } else {
        n = jsonb_node_create(ctx, node->data, node->length, kind, offset, length);
        if (n == nullptr) {
            return JSON_ERR_OOM;
        }
    }
    lst_append(list, n);
    return 0;
}

// ---------------------------------------------------------------- [*]

int32_t
jsonb_path_filter_all_array(jlpca* ctx, jpath_step* step, jsonb_node* node, jsonb_node_lst* list)
{
    (void)step;
    BCont c;
    int32_t rc;
    // Kind 0 marks a container; other kinds are scalars and skip the array branch.
    if (JSONB_NODE_KIND(node) == 0) {
        if ((rc = bopen(node, &c)) != 0) {
            return rc;
        }
        if (c.type == JSONB_HDR_ARRAY) {
            uint32_t pos = c.data;
            for (uint32_t i = 0; i < c.n; i++) {
                uint32_t w = entry(c, i);
                uint32_t len;
                // The extent is computed before it is used to build the selection. Nodes appended
                // before a later entry fails stay in the list, but walk gives up on such an error.
                if ((rc = jsonb_entry_extent(w, c.h, pos, c.end, &len)) != 0 ||
                    (rc = jsonb_path_filter_add_jsonb_node_to_res_lst(ctx, 0, w & JSONB_WORD_KIND,
                                                                      pos, len, node, list)) != 0) {
                    return rc;
                }
                pos += len;
            }
            // An empty array selects nothing, which is reported as no value and not as an error in
            // the document.
            return c.n > 0 ? 0 : JPATH_ERR_NO_VALUE;
        }
    }
    // An object or scalar counts as its own single element in json_mode 0, so the node itself goes
    // on to the next step; in other modes it does not match.
    if (ctx->json_mode != 0) {
        return JPATH_ERR_NO_VALUE;
    }
    lst_append(list, node);
    return 0;
}

// ---------------------------------------------------------------- members

int32_t
jsonb_path_filter_field_item_for_array(jlpca* ctx, jpath_step* step, jsonb_node* node,
                                       jsonb_node_lst* list, uint32_t wildcard)
{
    BCont a;
    int32_t rc = bopen(node, &a);
    if (rc != 0) {
        return rc;
    }
    int32_t found = 0;
    uint32_t pos = a.data;
    for (uint32_t i = 0; i < a.n; i++) {
        uint32_t w = entry(a, i);
        uint32_t len;
        if ((rc = jsonb_entry_extent(w, a.h, pos, a.end, &len)) != 0) {
            return rc;
        }
        // pos moves on before the element is judged, because a skipped element still takes up its
        // bytes and the next one starts after it.
        uint32_t epos = pos;
        pos += len;
        if ((w & JSONB_WORD_KIND) != 0 || value_type(a.d, a.end, epos, len) != JSONB_HDR_OBJECT) {
            continue;
        }
        BCont o;
        if ((rc = bopen_at(a.d, node->length, epos, len, &o)) != 0) {
            return rc;
        }
        uint32_t mpos = o.data;
        for (uint32_t m = 0; m < o.n; m++) {
            BMember e;
            if ((rc = bmember(o, m, &mpos, &e)) != 0) {
                return rc;
            }
            // Matches go on being collected through every object, repeated keys included. Each
            // gets a new record because node is needed as the source for further matches.
            if (wildcard || key_equal(o.d + e.kpos, e.klen, step)) {
                rc = jsonb_path_filter_add_jsonb_node_to_res_lst(ctx, 0, e.vw & JSONB_WORD_KIND,
                                                                 e.vpos, e.vlen, node, list);
                if (rc != 0) {
                    return rc;
                }
                found++;
            }
        }
    }
    return found > 0 ? 0 : JPATH_ERR_NO_VALUE;
}

int32_t
jsonb_path_filter_field_item(jlpca* ctx, jpath_step* step, jsonb_node* node, jsonb_node_lst* list,
                             uint32_t wildcard)
{
    // Only containers have members, so a scalar ends here in every mode.
    if (JSONB_NODE_KIND(node) != 0) {
        return JPATH_ERR_NO_VALUE;
    }
    // The container is opened into a local copy. The loop below works from c, so rewriting node
    // for the first selection does not disturb it.
    BCont c;
    int32_t rc = bopen(node, &c);
    if (rc != 0) {
        return rc;
    }
    if (c.type == JSONB_HDR_ARRAY) {
        return ctx->json_mode == 0
                   ? jsonb_path_filter_field_item_for_array(ctx, step, node, list, wildcard)
                   : JPATH_ERR_NO_VALUE;
    }
    const jpath_step* nx = step->next;
    // Oracle mode with further steps takes every match but stops at the first value
    // the following step can descend into.
    bool all = ctx->json_mode == 0 && nx != nullptr;
    // A following single subscript can be applied to an array or an object, so then any container
    // value ends the search; otherwise only an object does.
    bool stop_at_container = nx != nullptr && nx->kind == JPATH_STEP_INDEX && !nx->multi;
    int32_t found = 0;
    uint32_t pos = c.data;
    for (uint32_t m = 0; m < c.n; m++) {
        BMember e;
        if ((rc = bmember(c, m, &pos, &e)) != 0) {
            return rc;
        }
        if (!wildcard && !key_equal(c.d + e.kpos, e.klen, step)) {
            continue;
        }
        uint32_t vkind = e.vw & JSONB_WORD_KIND;
        if (all && vkind == JSONB_ENT_UNKNOWN) {
            return JSON_ERR_PROC;
        }
        // The first selection takes over the record this node came in.
        rc = jsonb_path_filter_add_jsonb_node_to_res_lst(ctx, found == 0 ? 1 : 0, vkind, e.vpos,
                                                         e.vlen, node, list);
        if (rc != 0) {
            return rc;
        }
        found++;
        if (all) {
            // Example in json_mode 0 with a path $.a.b: if {"a":1,"a":{"b":2}} is stored in that
            // order, both values of a are selected and the search stops at the object. The next
            // step then drops the 1 and finds b in the object.
            if (vkind == 0 &&
                (stop_at_container || value_type(c.d, c.end, e.vpos, e.vlen) == JSONB_HDR_OBJECT)) {
                break;
            }
        } else if (!wildcard) {
            // Outside that mode, or on the last step, the first member with the name wins; a
            // wildcard carries on through all members.
            break;
        }
    }
    return found > 0 ? 0 : JPATH_ERR_NO_VALUE;
}

// ---------------------------------------------------------------- index lists

int32_t
jsonb_path_filter_array_item(jlpca* ctx, jpath_step* step, jsonb_node* node, jsonb_node_lst* list)
{
    BCont c;
    int32_t rc;
    uint32_t kind = JSONB_NODE_KIND(node);
    // c is filled only for kind 0, so the next test must look at kind before it looks at c.type.
    if (kind == 0 && (rc = bopen(node, &c)) != 0) {
        return rc;
    }
    if (kind != 0 || c.type != JSONB_HDR_ARRAY) {
        // Something that is not an array acts as an array of one element, which only a subscript
        // list starting at 0 can reach, and not in json_mode 1.
        if (ctx->json_mode == 1 || step->first_index != 0) {
            return JPATH_ERR_NO_VALUE;
        }
        // An object passes through subscript 0 only as the last step or when the next step names
        // members; with another step following it is no match.
        if (kind == 0 && ctx->json_mode == 0 && step->next != nullptr &&
            step->next->kind != JPATH_STEP_MEMBER && step->next->kind != JPATH_STEP_WILDCARD) {
            return JPATH_ERR_NO_VALUE;
        }
        lst_append(list, node);
        return 0;
    }
    // Signed and 64 bits wide, so that it can be compared with and added to negative subscripts
    // without conversion to unsigned.
    const int64_t count = c.n;
    // A step without multi yields at most one element, so the incoming record can be rewritten;
    // the loop returns right after that selection.
    const uint32_t reuse = step->multi ? 0 : 1;
    int32_t selected = 0;
    for (const jpath_idx* e = step->idx_first; e != nullptr; e = e->next) {
        int64_t f = e->from;
        // A stored to of 0 stands for a single index. It cannot clash with a range, because
        // jpath_add_range stores a range only when its end is above its start.
        int64_t to = e->to == 0 ? f : e->to;
        // A negative index counts from the end: with 5 elements, -2 becomes 3, while -7 becomes -2
        // and is turned away by the next test.
        if (ctx->json_mode == 1 && e->to == 0 && f < 0) {
            f += count;
            to = f;
        }
        if (f < 0) {
            return JPATH_ERR_NO_VALUE;
        }
        // A range that runs past the array is cut, so 3 to 9 over 5 elements reads 3 and 4. If
        // even its start is outside, the search can end, because the builders keep the entries of
        // a list in ascending order.
        if (to >= count) {
            if (f >= count) {
                return selected > 0 ? 0 : JPATH_ERR_NO_VALUE;
            }
            to = count - 1;
        }
        // Start from the stored end offset of the nearest boundary entry below f.
        uint32_t pos = c.data;
        int64_t i = 0;
        if (f > 0) {
            // Entries at multiples of 32 hold an end offset instead of a length. For f = 70, b is
            // 64 and the scan starts at element 65; for f = 64, b must step back to 32, since
            // entry 64 gives the end of that element and not its start.
            int64_t b = f / 32 * 32;
            if (b == f) {
                b -= 32;
            }
            uint32_t w = entry(c, (uint64_t)b);
            // A boundary entry without the end flag would hold a length, and using that as an
            // offset would place the scan wrongly.
            if (!(w & JSONB_WORD_END)) {
                return JSON_ERR_SYNTAX;
            }
            uint64_t p = (uint64_t)c.h + (w & JSONB_WORD_LEN);
            // The stored offset counts from the container header and must land within the data
            // area before it becomes a position.
            if (p < c.data || p > c.end) {
                return JSON_ERR_SYNTAX;
            }
            pos = (uint32_t)p;
            i = b + 1;
        }
        for (; i <= to; i++) {
            uint32_t w = entry(c, (uint64_t)i);
            uint32_t len;
            if ((rc = jsonb_entry_extent(w, c.h, pos, c.end, &len)) != 0) {
                return rc;
            }
            // Elements between the boundary and f are visited just for their lengths.
            if (i >= f) {
                rc = jsonb_path_filter_add_jsonb_node_to_res_lst(ctx, reuse, w & JSONB_WORD_KIND,
                                                                 pos, len, node, list);
                if (rc != 0) {
                    return rc;
                }
                selected++;
                if (reuse) {
                    return 0;
                }
            }
            pos += len;
        }
    }
    return selected > 0 ? 0 : JPATH_ERR_NO_VALUE;
}

// ---------------------------------------------------------------- condition

namespace {

// The literal's text when it is a decimal or a string node.
bool
lit_text(const json_node* lit, const char** t, uint32_t* n)
{
    if (lit->kind != JSON_KIND_DECIMAL && lit->kind != JSON_KIND_STRING) {
        return false;
    }
    *t = lit->v.str.text != nullptr ? lit->v.str.text : "";
    *n = lit->v.str.len;
    return true;
}

// Text against text as numbers: decimals when both convert, else doubles. 0 with
// *cmp set, or -1 when a conversion fails.
int32_t
text_num_cmp(const char* a, uint32_t an, const char* b, uint32_t bn, int32_t* cmp)
{
    xdec xa;
    xdec xb;
    if (xdec_from_char(&xa, a, an) == 0 && xdec_from_char(&xb, b, bn) == 0) {
        int r = xdec_cmp(&xa, &xb);
        *cmp = r < 0 ? -1 : r > 0 ? 1 : 0;
        return 0;
    }
    double da;
    double db;
    if (xq_double_from_char(a, an, &da, 0) != 0 || xq_double_from_char(b, bn, &db, 0) != 0 ||
        isnan(da) || isnan(db)) {
        return -1;
    }
    *cmp = sign_of(da, db);
    return 0;
}

// Text against an int64: as a decimal, else as a double.
int32_t
text_int_cmp(const char* a, uint32_t an, int64_t v, int32_t* cmp)
{
    xdec xa;
    xdec xv;
    if (xdec_from_char(&xa, a, an) == 0 && xdec_from_int64(&xv, v, 255) == 0) {
        int r = xdec_cmp(&xa, &xv);
        *cmp = r < 0 ? -1 : r > 0 ? 1 : 0;
        return 0;
    }
    double da;
    if (xq_double_from_char(a, an, &da, 0) != 0 || isnan(da)) {
        return -1;
    }
    *cmp = sign_of(da, (double)v);
    return 0;
}

bool
lit_is_word(const json_node* lit, const char* word)
{
    // The length must agree before memcmp runs, so the word has to match whole and in the same
    // case.
    size_t n = strlen(word);
    return lit->kind == JSON_KIND_STRING && lit->v.str.len == n &&
           memcmp(lit->v.str.text, word, n) == 0;
}

}  // namespace

// Compares one scalar with the fixed side of the condition. The result is 0 when the two cannot be
// converted, when the node is a container or when the fixed side is not set; otherwise
// json_compare_get_result decides from the operator and the sign.
int32_t
jsonb_node_check_by_jcondition(xqenv* env, jsonb_node* node, jpath_cond* cond)
{
    if (cond == nullptr) {
        return 0;
    }
    const json_node* lit;
    bool mirror;
    // The comparison below is written as node against literal. When the item is on the right,
    // mirror records that the sign must be reversed at the end.
    if (cond->left_kind == JPATH_SIDE_ITEM) {
        lit = cond->right;
        mirror = false;
    } else {
        lit = cond->left;
        mirror = true;
    }
    uint32_t off = JSONB_NODE_OFF(node);
    uint32_t len = JSONB_NODE_LEN(node);
    if (lit == nullptr || (uint64_t)off + len > node->length) {
        return 0;
    }
    const char* t = node->data + off;
    const char* lt;
    uint32_t ln;
    // 2 means that no order was found, as for an integer against a boolean; it stays so unless a
    // branch below sets -1, 0 or 1.
    int32_t cmp = 2;
    switch (JSONB_NODE_KIND(node)) {
    case JSONB_ENT_INT64: {
        if (len != 8) {
            return 0;
        }
        int64_t v = (int64_t)cpu_read_lint64(t);
        if (lit->kind == JSON_KIND_INT64) {
            cmp = v < lit->v.i64 ? -1 : v > lit->v.i64 ? 1 : 0;
        } else if (lit_text(lit, &lt, &ln)) {
            if (text_int_cmp(lt, ln, v, &cmp) != 0) {
                return 0;
            }
            // For node 5 and literal "7", text_int_cmp gives 1 for 7 against 5, and the negation
            // turns it into -1, node below literal.
            cmp = -cmp;  // computed literal against node
        }
        break;
    }
    case JSONB_ENT_DECIMAL:
        if (lit->kind == JSON_KIND_INT64) {
            if (text_int_cmp(t, len, lit->v.i64, &cmp) != 0) {
                return 0;
            }
        } else if (lit_text(lit, &lt, &ln) && text_num_cmp(t, len, lt, ln, &cmp) != 0) {
            return 0;
        }
        break;
    case JSONB_ENT_STRING:
        if (lit->kind == JSON_KIND_BOOL) {
            const char* w = lit->v.b ? "true" : "false";
            uint32_t wn = lit->v.b ? 4 : 5;
            // A string can only equal a boolean, never sort before or after it, so a mismatch
            // leaves cmp at 2.
            if (len == wn && xq_strncmp_ncs(env, t, w, wn) == 0) {
                cmp = 0;
            }
        } else if (lit->kind == JSON_KIND_INT64) {
            if (text_int_cmp(t, len, lit->v.i64, &cmp) != 0) {
                return 0;
            }
        } else if (lit->kind == JSON_KIND_DECIMAL) {
            lit_text(lit, &lt, &ln);
            if (text_num_cmp(t, len, lt, ln, &cmp) != 0) {
                return 0;
            }
        } else if (lit->kind == JSON_KIND_STRING) {
            lit_text(lit, &lt, &ln);
            uint32_t n = len < ln ? len : ln;
            int r = n > 0 ? memcmp(t, lt, n) : 0;
            // Bytes decide first and length breaks the tie: "ab" against "abc" agrees on 2 bytes
            // and then gives -1 because it is shorter.
            cmp = r < 0 ? -1 : r > 0 ? 1 : len < ln ? -1 : len > ln ? 1 : 0;
        }
        break;
    case JSONB_ENT_FALSE:
        if ((lit->kind == JSON_KIND_BOOL && lit->v.b == 0) || lit_is_word(lit, "false")) {
            cmp = 0;
        }
        break;
    case JSONB_ENT_TRUE:
        if ((lit->kind == JSON_KIND_BOOL && lit->v.b == 1) || lit_is_word(lit, "true")) {
            cmp = 0;
        }
        break;
    case JSONB_ENT_NULL:
        // The word "null" equals a stored null only when the literal stands on the left of the
        // operator; a null literal does so on either side.
        if (lit->kind == JSON_KIND_NULL || (mirror && lit_is_word(lit, "null"))) {
            cmp = 0;
        }
        break;
    default:
        return 0;
    }
    // For 5 > @.a with a = 3, node against literal gives -1; reversed to 1 it reads 5 against 3,
    // as the operator expects. 0 and 2 have no direction and stay.
    if (mirror && (cmp == -1 || cmp == 1)) {
        cmp = -cmp;
    }
    return json_compare_get_result(cond->op, cmp);
}

// ---------------------------------------------------------------- filter

int32_t
jsonb_path_filter_current(jlpca* ctx, jpath_step* step, jsonb_node* node, jsonb_node_lst* list)
{
    jpath_expr* path = step->path;
    // The nested walk rewrites and drops the records it is given, while node must survive
    // unchanged to be selected, so the walk gets a copy.
    jsonb_node* copy = jsonb_node_create(ctx, node->data, node->length, JSONB_NODE_KIND(node),
                                         JSONB_NODE_OFF(node), JSONB_NODE_LEN(node));
    if (copy == nullptr) {
        return JSON_ERR_OOM;
    }
    jsonb_node_lst reached = {1, copy, copy};
    // This re-enters jsonb_path_filter while path->marker points to this step, which makes the
    // nested call start at the step after @. A no-value result goes back to walk, which just drops
    // the item.
    int32_t rc = jsonb_path_filter(ctx, path, &reached);
    if (rc != 0) {
        return rc;
    }
    // Arrays reached are unwrapped one level: their elements join the end of the
    // walk while values reached directly remain to be looked at.
    int32_t left = reached.count;
    while (jsonb_node* v = lst_pop(&reached)) {
        if (JSONB_NODE_KIND(v) != 0) {
            if (jsonb_node_check_by_jcondition(ctx->env, v, path->cond) == 1) {
                lst_append(list, node);
                return 0;
            }
            if (left > 0) {
                left--;
            }
            continue;
        }
        // At left == 0 the container came out of an unwrapped array, and skipping it is what
        // limits unwrapping to one level.
        if (left == 0) {
            continue;
        }
        left--;
        BCont c;
        if ((rc = bopen(v, &c)) != 0) {
            return rc;
        }
        if (c.type != JSONB_HDR_ARRAY) {
            continue;
        }
        uint32_t pos = c.data;
        for (uint32_t i = 0; i < c.n; i++) {
            uint32_t w = entry(c, i);
            uint32_t len;
            // v has been popped, so it only supplies the document pointer and length while its
            // elements are appended to the same list.
            if ((rc = jsonb_entry_extent(w, c.h, pos, c.end, &len)) != 0 ||
                (rc = jsonb_path_filter_add_jsonb_node_to_res_lst(ctx, 0, w & JSONB_WORD_KIND, pos,
                                                                  len, v, &reached)) != 0) {
                return rc;
            }
            pos += len;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- the walk

static int32_t
constant_condition(jlpca* ctx, jpath_cond* c)
{
    // State 0 is set when the PASSING variable is bound to null; such a condition selects nothing.
    if (c->state == 0) {
        return JPATH_ERR_NO_VALUE;
    }
    // State 2 with a literal on both sides is the case that can be settled without an item. Any
    // other condition is left for the check of each item.
    if (c->state != 2 || c->left_kind != JPATH_SIDE_LITERAL ||
        c->right_kind != JPATH_SIDE_LITERAL) {
        return 0;
    }
    // Literals of different types are an error that ends the evaluation, unlike a comparison that
    // is merely false.
    if (c->left == nullptr || c->right == nullptr || !json_type_is_same(c->left, c->right)) {
        return JSON_ERR_PROC;
    }
    // Literals that cannot be compared (a number beyond a double) satisfy nothing,
    // as a failed conversion inside the condition check does.
    int32_t res = 2;
    if (json_compare(c->left, c->right, ctx->json_mode == 1 ? 1 : 2, &res) != 0 ||
        json_compare_get_result(c->op, res) != 1) {
        return JPATH_ERR_NO_VALUE;
    }
    // A true result is remembered in the condition, so the nested calls made for each item do not
    // compare the literals again.
    c->state = 1;
    return 0;
}

// Runs the steps with list as a queue: each step pops the nodes it received and its handler
// appends the selections at the tail, which become the input of the next step.
static int32_t
walk(jlpca* ctx, jpath_expr* path, jpath_step* st, jsonb_node_lst* list)
{
    for (; st != nullptr; st = st->next) {
        // Kinds outside this range select nothing and leave the list as it is. The test depends on
        // the numeric order of the step kinds.
        if (st->kind < JPATH_STEP_ALL || st->kind > JPATH_STEP_CURRENT) {
            continue;
        }
        bool filter = st->kind == JPATH_STEP_CURRENT;
        if (filter) {
            // A marker that is already set means this is the nested walk of a filter, so a second
            // @ is refused.
            if (path->marker != nullptr) {
                return JPATH_ERR_SYNTAX;
            }
            path->marker = st;
        }
        // The count is fixed before the loop because handlers append to this same list; without it
        // the step would be applied to its own results.
        int32_t n = list->count;
        for (int32_t i = 0; i < n; i++) {
            jsonb_node* node = lst_pop(list);
            if (node == nullptr) {
                break;
            }
            int32_t rc;
            switch (st->kind) {
            case JPATH_STEP_ALL:
                rc = jsonb_path_filter_all_array(ctx, st, node, list);
                break;
            case JPATH_STEP_WILDCARD:
                rc = jsonb_path_filter_field_item(ctx, st, node, list, 1);
                break;
            case JPATH_STEP_MEMBER:
                rc = jsonb_path_filter_field_item(ctx, st, node, list, 0);
                break;
            case JPATH_STEP_INDEX:
                rc = jsonb_path_filter_array_item(ctx, st, node, list);
                break;
            default:
                rc = jsonb_path_filter_current(ctx, st, node, list);
                break;
            }
            // No value from one node only drops that node; the others may still match. Other
            // negative codes end the walk.
            if (rc < 0 && rc != JPATH_ERR_NO_VALUE) {
                return rc;
            }
        }
        if (list->count == 0) {
            return JPATH_ERR_NO_VALUE;
        }
        if (filter) {
            break;  // the steps after @ belong to the filter
        }
    }
    return 0;
}

int32_t
jsonb_path_filter(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list)
{
    int32_t rc;
    // Runs before the steps, so a condition that is already false costs no walk.
    if (path->cond != nullptr && (rc = constant_condition(ctx, path->cond)) != 0) {
        return rc;
    }
    jpath_step* start;
    // An unset marker identifies the outermost call. With a marker set, this is the call from
    // jsonb_path_filter_current.
    bool outer = path->marker == nullptr;
    if (!outer) {
        if (path->marker->kind != JPATH_STEP_CURRENT) {
            return JPATH_ERR_SYNTAX;
        }
        start = path->marker->next;
    } else {
        if (path->step_first == nullptr || path->step_first->kind != JPATH_STEP_ROOT) {
            return JPATH_ERR_SYNTAX;
        }
        start = path->step_first->next;
    }
    rc = walk(ctx, path, start, list);
    // Only the outer call clears the marker, and it does so on failure too; a marker left behind
    // would make the next evaluation of this path start after @ instead of at the root.
    if (outer) {
        path->marker = nullptr;
    }
    if (rc != 0) {
        return rc;
    }
    return list->count > 0 ? 0 : JPATH_ERR_NO_VALUE;
}

}  // extern "C"
