// JSON_QUERY and JSON_VALUE: a path's selection becomes text, binary JSON, a number,
// a date-time or a boolean, under the wrapper and the ON EMPTY, ON ERROR and
// ON MISMATCH clauses. Errors are returned, never pushed, so the server can apply
// its own DEFAULT on 100.
#include <string.h>

#include "json_fun_int.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/mem.h"
#include "xq/utl.h"
#include "xq/xdec.h"
#include "xq/xqstr.h"
#include "xq/xqtime.h"
#include "xq/xqtime2.h"

namespace {

// Runs a path over a stored binary document or a parsed tree and turns what it selects into a
// result. For binary input, evaluate seeds a list with the top value and the path filter narrows
// it. A check then judges the count and kinds, and a converter writes text, binary JSON or an
// operand. The number, date and boolean entries share value_to_operand and differ in the converter
// they pass. Failures go through the ON EMPTY, ON MISMATCH and ON ERROR rules, and outputs are set
// to NULL first, so a plain return of 0 means SQL NULL.
constexpr uint32_t kWrapWithout = 1;
constexpr uint32_t kWrapWith = 2;
// Under text_kind 1 the query check settles this value to kWrapWith or kWrapWithout before
// anything is written; the writers themselves compare only with kWrapWith.
constexpr uint32_t kWrapConditional = 3;
constexpr uint32_t kDisallowScalars = 2;
constexpr uint32_t kModeOracle = 0;
constexpr uint32_t kModePg = 1;
constexpr uint32_t kModeMysql = 2;
constexpr uint32_t kClassJsonb = 7;
constexpr uint32_t kClassVector = 8;
constexpr uint32_t kDocLimit = 0x10000000u;

// Kind 0 is an object or array, which carries its own header word; every other kind is a scalar
// described by its entry word.
bool
is_scalar(const jsonb_node* n)
{
    return JSONB_NODE_KIND(n) != 0;
}

bool
is_null(const jsonb_node* n)
{
    return JSONB_NODE_KIND(n) == JSONB_ENT_NULL;
}

// The sum is taken in 64 bits because offset and length are both 32-bit: 0xFFFFFFF0 + 0x20 would
// wrap to 0x10 and pass. Test this before reading through value_bytes.
bool
node_in_bounds(const jsonb_node* n)
{
    return (uint64_t)JSONB_NODE_OFF(n) + JSONB_NODE_LEN(n) <= n->length;
}

void
set_null(char** out, uint32_t* out_len)
{
    *out = nullptr;
    *out_len = 0;
}

// "[]" and "{}" are two bytes of the first heap, not terminated.
int32_t
constant_result(jlpca* ctx, const char* text, char** out, uint32_t* out_len)
{
    // This block comes from the context's heap, not from the memory object that join_text uses, so
    // it must not be given back through json_memobj_free.
    char* b = (char*)mem_heap_alloc_low(ctx->env, ctx->heap, 2, 0, __FILE__, __LINE__);
    if (b == nullptr) {
        return JSON_ERR_OOM;
    }
    memcpy(b, text, 2);
    *out = b;
    *out_len = 2;
    return 0;
}

// The clause's constant for character results: 3 and 8 "[]", 7 "{}"; binary JSON
// results get SQL NULL instead. Any other clause leaves SQL NULL.
int32_t
clause_constant(jlpca* ctx, jpath_expr* path, uint32_t clause, char** out, uint32_t* out_len)
{
    // Returns without touching the outputs, so callers must have run set_null first.
    if (path->ret_class == kClassJsonb) {
        return 0;
    }
    if (clause == 3 || clause == 8) {
        return constant_result(ctx, "[]", out, out_len);
    }
    if (clause == 7) {
        return constant_result(ctx, "{}", out, out_len);
    }
    return 0;
}

// The text of str as one block of the context's memory object, so the caller may
// give it back.
int32_t
join_text(jlpca* ctx, xqstr* str, char** out, uint32_t* out_len)
{
    // One byte more than the text for the terminator, which out_len leaves out: a text of 5 bytes
    // takes 6 and reports 5.
    char* joined = (char*)json_memobj_alloc(ctx->env, ctx->memobj, (size_t)str->len + 1);
    // The second step is skipped when the first failed, so the one null test below covers both.
    char* all = joined != nullptr ? xqstr_getstr(ctx->env, ctx->memobj, str) : nullptr;
    if (all == nullptr) {
        json_memobj_free(ctx->env, ctx->memobj, joined);
        return JSON_ERR_OOM;
    }
    memcpy(joined, all, (size_t)str->len + 1);
    // xqstr_getstr can hand back the string's own first buffer, which xqstr_free releases later.
    // Only a separately joined block is freed here, otherwise that buffer would be freed twice.
    if (str->first == nullptr || all != str->first->buf) {
        json_memobj_free(ctx->env, ctx->memobj, all);
    }
    *out = joined;
    *out_len = str->len;
    return 0;
}

int32_t
put(jlpca* ctx, xqstr* s, const char* text, uint32_t n)
{
    return xqstr_append_with_length(ctx->env, ctx->memobj, s, text, n);
}

bool
pretty(uint32_t format)
{
    // PRETTY is a bit that may be combined with others, while INDENT counts only when it is the
    // whole format value.
    return (format & JSON_FMT_PRETTY) != 0 || format == JSON_FMT_INDENT;
}

// Evaluates path over the stored document into *list (one view of the top value to
// start with).
int32_t
evaluate(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path, jsonb_node_lst* list)
{
    // Emptied first, so the list is well formed even when the top view can't be created.
    list->count = 0;
    list->first = list->last = nullptr;
    jsonb_node* top = nullptr;
    int32_t rc = jsonb_node_create_top(ctx, data, len, &top);
    if (rc != 0) {
        return rc;
    }
    // The count and both ends have to agree, since the filter works on this list in place and
    // leaves the selection in it.
    list->count = 1;
    list->first = list->last = top;
    return jsonb_path_filter(ctx, path, list);
}

using lst_conv = int32_t (*)(jlpca*, jpath_expr*, jsonb_node_lst*, uint32_t*, dop_data*);

// The common frame of the three operand results.
int32_t
value_to_operand(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path, dop_data* op,
                 lst_conv conv)
{
    // The operand is NULL until a converter stores a value, which lets every early return of 0
    // mean SQL NULL.
    op->state = DOP_STATE_NULL;
    if (data == nullptr) {
        return 0;
    }
    int32_t ctype;
    uint32_t count, vlen, voff;
    int32_t skind;
    // Only the return code matters here: a document whose type can't be read goes to ON ERROR
    // before the path is tried. The type, count and offsets are not used further.
    int32_t rc = jsonb_get_type(data, len, &ctype, &count, &skind, &vlen, &voff);
    if (rc != 0) {
        return jpath_dop_ret_code(path, op, rc, 0);
    }
    jsonb_node_lst list;
    rc = evaluate(ctx, data, len, path, &list);
    // Set here because evaluate can fail before conv runs, and the flag is still read at the end.
    uint32_t mismatch = 0;
    if (rc == 0) {
        rc = conv(ctx, path, &list, &mismatch, op);
        if (rc == 0) {
            return 0;
        }
    }
    if (rc == JPATH_ERR_NO_VALUE) {
        // In Oracle mode an absent ON EMPTY clause (0) hands the empty case to ON ERROR: with
        // on_error 2 the caller gets JPATH_ERR_NO_VALUE, with on_error 1 it gets NULL.
        if (ctx->json_mode == kModeOracle && path->on_empty == 0) {
            return jpath_dop_ret_code(path, op, rc, 0);
        }
        op->state = DOP_STATE_NULL;
        // NULL is the answer for an explicit clause 1, and for no clause in MySQL mode. Other
        // clauses return the no-value code, leaving the server to act on it.
        if (path->on_empty == 1 || (path->on_empty == 0 && ctx->json_mode == kModeMysql)) {
            return 0;
        }
        return rc;
    }
    return jpath_dop_ret_code(path, op, rc, mismatch);
}

// The first selection's bytes.
const char*
value_bytes(const jsonb_node* n)
{
    // Valid only for a node that passed node_in_bounds.
    return n->data + JSONB_NODE_OFF(n);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- clause handling

int32_t
jpath_varchar_ret_code(jlpca* ctx, jpath_expr* path, char** out, uint32_t* out_len, int32_t code)
{
    // Whatever was produced before the failure is dropped, so each branch below starts from SQL
    // NULL.
    set_null(out, out_len);
    switch (path->on_error) {
    case 2:
        return code;
    // ON ERROR 4 is reported as JPATH_EMPTY and the original code is lost; the server supplies the
    // value.
    case 4:
        return JPATH_EMPTY;
    default:
        return clause_constant(ctx, path, path->on_error, out, out_len);
    }
}

int32_t
jpath_dop_ret_code(jpath_expr* path, dop_data* op, int32_t code, uint32_t mismatch)
{
    // A mismatch is settled here only by clauses 1 (NULL) and 2 (raise). With other values it
    // falls through and is treated as an ordinary error, so on_mismatch 0 with on_error 2 still
    // returns the code.
    if (mismatch) {
        if (path->on_mismatch == 1) {
            op->state = DOP_STATE_NULL;
            return 0;
        }
        if (path->on_mismatch == 2) {
            return code;
        }
    }
    if (path->on_error == 2) {
        return code;
    }
    op->state = DOP_STATE_NULL;
    return path->on_error == 4 ? JPATH_EMPTY : 0;
}

// ---------------------------------------------------------------- result checks

int32_t
jsonb_fun_value_check(jsonb_node_lst* list, uint32_t json_mode)
{
    // Several selections are refused in every mode. An empty list passes, and the converters read
    // list->first straight after this check, so the filter has to have reported an empty selection
    // already.
    if (list->count > 1) {
        return JSON_ERR_MULTI_VALUE;
    }
    // Only Oracle mode refuses objects and arrays here. In other modes they reach the converters,
    // which reject kind 0 with codes of their own.
    if (list->count == 1 && !is_scalar(list->first) && json_mode == kModeOracle) {
        return JSON_ERR_NON_SCALAR;
    }
    return 0;
}

// Settles the conditional wrapper from the selection. Two matches turn 3 into 2 and one object
// turns it into 1, while an explicit 2 stays 2 whatever was selected.
int32_t
jsonb_fun_query_check(jpath_expr* path, jsonb_node_lst* list, uint32_t* wrapper)
{
    // One scalar also needs an array around it when the path disallows scalars.
    bool needs_array = list->count > 1 || (list->count == 1 && is_scalar(list->first) &&
                                           path->scalars == kDisallowScalars);
    if (needs_array) {
        if (*wrapper == kWrapWithout) {
            return JSON_ERR_NO_WRAPPER;
        }
        if (*wrapper == kWrapConditional) {
            *wrapper = kWrapWith;
        }
    } else if (*wrapper == kWrapConditional) {
        *wrapper = kWrapWithout;
    }
    return 0;
}

int32_t
jsonb_vector_value_check_low(const char* data, uint32_t length, uint32_t offset)
{
    // The header word must fit before it is read.
    if ((uint64_t)offset + 4 > length) {
        return JSON_ERR_VECTOR;
    }
    uint32_t hdr = cpu_read_4bytes(data + offset);
    if ((hdr & JSONB_WORD_KIND) != JSONB_HDR_ARRAY) {
        return JSON_ERR_VECTOR;
    }
    uint32_t n = hdr & JSONB_WORD_LEN;
    // The entry table must fit too, in 64-bit arithmetic so that a large count can't wrap. With
    // offset 16 and 3 entries, the length must be at least 16 + 4 + 12 = 32.
    if ((uint64_t)offset + 4 + 4 * (uint64_t)n > length) {
        return JSON_ERR_VECTOR;
    }
    for (uint32_t i = 0; i < n; i++) {
        // Only the entry words are read, not the values. A null, string, boolean or nested array
        // among the elements fails the vector; an empty array passes.
        uint32_t kind = cpu_read_4bytes(data + offset + 4 + 4 * i) & JSONB_WORD_KIND;
        if (kind != JSONB_ENT_INT64 && kind != JSONB_ENT_DECIMAL) {
            return JSON_ERR_VECTOR;
        }
    }
    return 0;
}

int32_t
jsonb_vector_value_check(jsonb_node_lst* list, uint32_t json_mode)
{
    (void)json_mode;
    if (list->count > 1) {
        return JSON_ERR_MULTI_VALUE;
    }
    // Nothing selected and a JSON null are both accepted; jsonb_fun_varchar then turns the null
    // into SQL NULL.
    if (list->count == 0 || is_null(list->first)) {
        return 0;
    }
    const jsonb_node* n = list->first;
    if (is_scalar(n) || !node_in_bounds(n)) {
        return JSON_ERR_VECTOR;
    }
    // The low check takes offsets from the start of n->data, so its limit is the node's end, not
    // its length: offset 40 and length 20 give 60.
    return jsonb_vector_value_check_low(n->data, JSONB_NODE_OFF(n) + JSONB_NODE_LEN(n),
                                        JSONB_NODE_OFF(n));
}

// ---------------------------------------------------------------- list conversions

int32_t
jsonb_lst_to_str(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t wrapper, char** out,
                 uint32_t* out_len)
{
    set_null(out, out_len);
    xqstr* s = xqstr_create(ctx->env, ctx->memobj, 100);
    if (s == nullptr) {
        return JSON_ERR_OOM;
    }
    // Elements inside the added brackets sit one level deeper, which matters for indented output.
    uint32_t level = wrapper == kWrapWith ? 2 : 1;
    // Quote is 0 only for a lone, unwrapped scalar under text_kind 0. In every other case the
    // scalar stays JSON text and takes 2.
    uint32_t quote =
        (ctx->text_kind == 0 && list->count == 1 && wrapper != kWrapWith && is_scalar(list->first))
            ? 0
            : 2;
    int32_t rc = 0;
    if (wrapper == kWrapWith) {
        rc = put(ctx, s, "[", 1);
    }
    int32_t i = 0;
    for (jsonb_node* n = list->first; rc == 0 && n != nullptr; n = n->next, i++) {
        // The comma goes before every element but the first; i also tells the closing step whether
        // anything was printed.
        if (i > 0 && (rc = put(ctx, s, ",", 1)) != 0) {
            break;
        }
        if (wrapper == kWrapWith && pretty(path->format) &&
            (rc = json_out_indent(ctx->env, ctx->memobj, s, 2)) != 0) {
            break;
        }
        // Checked per node before its bytes are touched. A failure sets rc, which ends the loop.
        if (!node_in_bounds(n)) {
            rc = JSON_ERR_SYNTAX;
        } else if (is_scalar(n)) {
            rc = jsonb_scalar_to_string(ctx->env, ctx->memobj, s, value_bytes(n), JSONB_NODE_LEN(n),
                                        JSONB_NODE_KIND(n), path->format, quote, 0);
        } else {
            rc = jsonb_to_string_low(ctx->env, ctx->memobj, s, n->data,
                                     JSONB_NODE_OFF(n) + JSONB_NODE_LEN(n), JSONB_NODE_OFF(n), 0,
                                     path->format, level, 2, 1);
        }
    }
    if (rc == 0 && wrapper == kWrapWith) {
        // This is narrower than pretty(): under INDENT an empty list gets no closing indent and
        // stays "[]", while PRETTY indents the bracket even then.
        if ((path->format & JSON_FMT_PRETTY) || (path->format == JSON_FMT_INDENT && i > 0)) {
            rc = json_out_indent(ctx->env, ctx->memobj, s, 0);
        }
        if (rc == 0) {
            rc = put(ctx, s, "]", 1);
        }
    }
    // The limit is in bytes, without the terminator, and is inclusive: with length 10, a text of
    // 10 passes and one of 11 fails.
    if (rc == 0 && s->len > path->length) {
        // Checked before anything is copied out: the caller's buffer is the limit.
        xqstr_free(ctx->env, ctx->memobj, s);
        int32_t code =
            (path->ret_class == 5 || path->ret_class == 6) ? JSON_ERR_CLOB_LEN : JSON_ERR_PRECISION;
        // Being too long is an ON ERROR case, so the result can still be NULL or a constant
        // instead of the code.
        return jpath_varchar_ret_code(ctx, path, out, out_len, code);
    }
    // In Oracle mode an empty text is SQL NULL, so the outputs keep the null set at the start.
    // Other modes return an empty, terminated block.
    if (rc == 0 && !(ctx->json_mode == kModeOracle && s->len == 0)) {
        rc = join_text(ctx, s, out, out_len);
    }
    xqstr_free(ctx->env, ctx->memobj, s);
    return rc;
}

int32_t
jsonb_lst_to_jsonb(jlpca* ctx, jsonb_node_lst* list, uint32_t wrapper, char** out,
                   uint32_t* out_len)
{
    set_null(out, out_len);
    // The first pass only checks and adds up, so nothing is allocated for a bad node. The total is
    // 64-bit because many 32-bit lengths are added.
    uint64_t body = 0;
    uint32_t count = 0;
    for (jsonb_node* n = list->first; n != nullptr; n = n->next, count++) {
        if (!node_in_bounds(n)) {
            return JSON_ERR_SYNTAX;
        }
        body += JSONB_NODE_LEN(n);
    }
    // Binary output has to be one value, so several selections become an array even without a
    // wrapper.
    bool as_array = count > 1 || wrapper == kWrapWith;
    // An empty selection is an error unless a wrapper was asked for, which yields an empty array.
    if (count == 0 && !as_array) {
        return JPATH_ERR_NO_VALUE;
    }
    if (as_array) {
        // One header word and one entry word per element. Two values of 8 bytes give 16 + 4 + 8 =
        // 28 bytes of body.
        body += 4 + 4 * (uint64_t)count;
    } else if (is_scalar(list->first)) {
        // A lone scalar needs a header word and an entry word, since its kind and length lived in
        // the entry of its parent. An object or array brings its own header and adds nothing.
        body += 8;
    }
    uint64_t total = JSONB_HEADER_LEN + body;
    // The cap also keeps the total within 32 bits, which the casts and entry lengths below depend
    // on.
    if (total >= kDocLimit) {
        return JSON_ERR_PROC;
    }
    char* b = (char*)json_memobj_alloc(ctx->env, ctx->memobj, (size_t)total);
    if (b == nullptr) {
        return JSON_ERR_OOM;
    }
    uint32_t flags = JSONB_FLAG_VALUE | (ctx->jsonb_crc ? JSONB_FLAG_CRC : 0);
    cpu_write_4bytes(b, JSONB_MAGIC);
    cpu_write_4bytes(b + 4, flags);
    // The checksum slot stays 0 unless jsonb_crc is set; it is filled once the body is complete.
    cpu_write_4bytes(b + 8, 0);
    cpu_write_4bytes(b + 12, 0);
    uint32_t pos = JSONB_HEADER_LEN;
    if (as_array) {
        cpu_write_4bytes(b + pos, count | JSONB_HDR_ARRAY);
        uint32_t ent = pos + 4;
        // The running offset counts from the array's header word, so it starts past the header and
        // the entry table.
        uint32_t running = 4 + 4 * count;
        uint32_t d = pos + running;
        uint32_t i = 0;
        for (jsonb_node* n = list->first; n != nullptr; n = n->next, i++) {
            uint32_t len = JSONB_NODE_LEN(n);
            memcpy(b + d, value_bytes(n), len);
            d += len;
            running += len;
            // Entries 0, 32, 64 and so on hold the element's end offset, marked with
            // JSONB_WORD_END; the others hold its plain length. For lengths 8 and 3, running
            // starts at 12, entry 0 stores 20 and entry 1 stores 3. A reader can thus find an
            // element without adding up all earlier lengths.
            uint32_t word = (i % 32 == 0) ? (JSONB_NODE_KIND(n) | JSONB_WORD_END | running)
                                          : (JSONB_NODE_KIND(n) | len);
            cpu_write_4bytes(b + ent + 4 * i, word);
        }
    } else if (is_scalar(list->first)) {
        jsonb_node* n = list->first;
        cpu_write_4bytes(b + pos, JSONB_HDR_WRAPPER | 1);
        // This entry holds the plain length without JSONB_WORD_END, unlike the first entry of an
        // array built above.
        cpu_write_4bytes(b + pos + 4, JSONB_NODE_KIND(n) | JSONB_NODE_LEN(n));
        memcpy(b + pos + 8, value_bytes(n), JSONB_NODE_LEN(n));
    } else {
        // The bytes can be copied unchanged because offsets inside a container count from its own
        // header.
        memcpy(b + pos, value_bytes(list->first), JSONB_NODE_LEN(list->first));
    }
    if (ctx->jsonb_crc) {
        // Covers only the body, not the header, so it must come after the last body write.
        cpu_write_4bytes(b + 8, utl_calc_crc32(b + JSONB_HEADER_LEN, (uint32_t)total - 16));
    }
    *out = b;
    *out_len = (uint32_t)total;
    return 0;
}

int32_t
jsonb_lst_to_number(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t* mismatch,
                    dop_data* op)
{
    *mismatch = 0;
    op->state = DOP_STATE_NULL;
    int32_t rc = jsonb_fun_value_check(list, ctx->json_mode);
    if (rc != 0) {
        return rc;
    }
    const jsonb_node* n = list->first;
    if (!node_in_bounds(n)) {
        return JSON_ERR_SYNTAX;
    }
    // Only the low 8 bits of the declared length and scale are used.
    uint8_t prec = (uint8_t)(path->length & 0xFFu);
    uint8_t scale = (uint8_t)(path->scale & 0xFFu);
    xdec x;
    switch (JSONB_NODE_KIND(n)) {
    case JSONB_ENT_INT64:
        // The read below takes 8 bytes, so a stored integer of another size is refused as
        // malformed.
        if (JSONB_NODE_LEN(n) != 8) {
            return JSON_ERR_SYNTAX;
        }
        rc = xdec_from_int64(&x, (int64_t)cpu_read_lint64(value_bytes(n)), 255);
        if (rc < 0) {
            *mismatch = 1;
            return rc;
        }
        break;
    case JSONB_ENT_STRING:
        // An empty string is NULL, except in MySQL mode, where it is an error. That error leaves
        // mismatch at 0, so ON ERROR decides it.
        if (JSONB_NODE_LEN(n) == 0) {
            return ctx->json_mode == kModeMysql ? JSON_ERR_NUMBER : 0;
        }
        // Numeric strings and stored decimals are both text and share one conversion.
        [[fallthrough]];
    case JSONB_ENT_DECIMAL:
        rc = xdec_from_char_with_len_prec2(ctx->env, value_bytes(n), JSONB_NODE_LEN(n), prec, scale,
                                           '.', &x);
        // 109 is positive and would slip past the negative test below, so it is mapped to an error
        // first.
        if (rc == 109) {
            rc = JSON_ERR_NUMBER;
        }
        // Only text that isn't a number counts as a mismatch; other failures leave the flag at 0
        // and go to ON ERROR.
        if (rc < 0) {
            *mismatch = rc == JSON_ERR_NUMBER;
            return rc;
        }
        break;
    case JSONB_ENT_FALSE:
        xdec_from_int64(&x, 0, 255);
        break;
    case JSONB_ENT_TRUE:
        xdec_from_int64(&x, 1, 255);
        break;
    case JSONB_ENT_NULL:
        return 0;
    // Objects and arrays arrive here in the modes where the value check lets them through.
    default:
        return JSON_ERR_NUMBER;
    }
    // Integers and booleans meet the declared precision and scale only here. A value that doesn't
    // fit is an ON ERROR case, as mismatch stays 0.
    rc = xdec_format(ctx->env, &x, prec, scale);
    if (rc < 0) {
        return rc;
    }
    op->dec.value = x;
    op->state = DOP_STATE_VALUE;
    return 0;
}

int32_t
jsonb_lst_to_date(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t* mismatch,
                  dop_data* op)
{
    *mismatch = 0;
    op->state = DOP_STATE_NULL;
    int32_t rc = jsonb_fun_value_check(list, ctx->json_mode);
    if (rc != 0) {
        return rc;
    }
    const jsonb_node* n = list->first;
    if (!node_in_bounds(n)) {
        return JSON_ERR_SYNTAX;
    }
    switch (JSONB_NODE_KIND(n)) {
    // An object or array gives the same code as a number or boolean does, but without the mismatch
    // flag, so ON MISMATCH doesn't apply to it.
    case 0:
        return JSON_ERR_DATETIME;
    case JSONB_ENT_INT64:
    case JSONB_ENT_DECIMAL:
    case JSONB_ENT_FALSE:
    case JSONB_ENT_TRUE:
        *mismatch = 1;
        return JSON_ERR_DATETIME;
    case JSONB_ENT_NULL:
        return 0;
    case JSONB_ENT_STRING: {
        if (JSONB_NODE_LEN(n) == 0) {
            return ctx->json_mode == kModeMysql ? JSON_ERR_DATETIME : 0;
        }
        xqtime t;
        memset(&t, 0, sizeof t);
        rc = xqtime_from_char_ex2(ctx->env, value_bytes(n), JSONB_NODE_LEN(n), 16, &t, nullptr);
        // As for numbers, 109 must become a negative code before the tests on rc.
        if (rc == 109) {
            rc = JSON_ERR_DATETIME;
        }
        if (rc >= 0) {
            // A path length of 3 resets the parsed time to 14; any other length keeps 16.
            rc = xqtime_reset(ctx->env, &t, path->length == 3 ? 14 : 16);
        }
        // Unlike numbers, every failure to read or reset the time counts as a mismatch.
        if (rc < 0) {
            *mismatch = 1;
            return rc;
        }
        op->dt.value = t;
        op->state = DOP_STATE_VALUE;
        return 0;
    }
    default:
        return JSON_ERR_NUMBER;
    }
}

int32_t
jsonb_lst_to_boolean(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t* mismatch,
                     dop_data* op)
{
    (void)path;
    *mismatch = 0;
    op->state = DOP_STATE_NULL;
    int32_t rc = jsonb_fun_value_check(list, ctx->json_mode);
    if (rc != 0) {
        return rc;
    }
    // Only the kind is looked at and no value bytes are read, so no bounds test is needed.
    switch (JSONB_NODE_KIND(list->first)) {
    case JSONB_ENT_INT64:
    case JSONB_ENT_DECIMAL:
    case JSONB_ENT_STRING:
        *mismatch = 1;
        // There is no cast from numbers or strings: 1 and "true" are both mismatches.
        return JSON_ERR_CAST_STRING;
    case JSONB_ENT_FALSE:
    case JSONB_ENT_TRUE:
        op->i.value = JSONB_NODE_KIND(list->first) == JSONB_ENT_TRUE ? 1 : 0;
        op->state = DOP_STATE_VALUE;
        return 0;
    case JSONB_ENT_NULL:
        return 0;
    default:
        return JSON_ERR_PROC;
    }
}

// ---------------------------------------------------------------- binary entry points

int32_t
jsonb_fun_varchar(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path, char** out,
                  uint32_t* out_len)
{
    set_null(out, out_len);
    if (data == nullptr) {
        return 0;
    }
    jsonb_node_lst list;
    int32_t rc = evaluate(ctx, data, len, path, &list);
    // A local copy, because the query check may rewrite it; the path keeps its own clause for
    // further documents.
    uint32_t wrapper = path->wrapper;
    if (rc == 0) {
        // Only text_kind 1 settles the wrapper; the other two checks leave it as the path gave it.
        if (ctx->text_kind == 1) {
            rc = jsonb_fun_query_check(path, &list, &wrapper);
        } else if (path->ret_class == kClassVector) {
            rc = jsonb_vector_value_check(&list, ctx->json_mode);
        } else {
            rc = jsonb_fun_value_check(&list, ctx->json_mode);
        }
    }
    if (rc == 0) {
        // A single JSON null becomes SQL NULL, unless text_kind 1 asked for a wrapper, where it
        // prints as [null].
        if (list.count == 1 && is_null(list.first) &&
            (ctx->text_kind == 0 || wrapper == kWrapWithout)) {
            return 0;
        }
        if (path->ret_class == kClassJsonb) {
            return jsonb_lst_to_jsonb(ctx, &list, wrapper, out, out_len);
        }
        // Codes from the writers are returned directly; the ON ERROR clause was already applied
        // inside jsonb_lst_to_str for text over the limit.
        return jsonb_lst_to_str(ctx, path, &list, wrapper, out, out_len);
    }
    // An empty selection is handled here unless Oracle mode has no ON EMPTY clause; that case
    // falls to ON ERROR below.
    if (rc == JPATH_ERR_NO_VALUE && !(ctx->json_mode == kModeOracle && path->on_empty == 0)) {
        if (path->on_empty == 1 || (path->on_empty == 0 && ctx->json_mode == kModeMysql)) {
            return 0;
        }
        if (path->on_empty == 3 || path->on_empty == 8 || path->on_empty == 7) {
            return clause_constant(ctx, path, path->on_empty, out, out_len);
        }
        return rc;
    }
    return jpath_varchar_ret_code(ctx, path, out, out_len, rc);
}

int32_t
jsonb_value_number(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path, dop_data* op)
{
    return value_to_operand(ctx, data, len, path, op, jsonb_lst_to_number);
}

int32_t
jsonb_value_date(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path, dop_data* op)
{
    return value_to_operand(ctx, data, len, path, op, jsonb_lst_to_date);
}

int32_t
jsonb_value_boolean(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path, dop_data* op)
{
    return value_to_operand(ctx, data, len, path, op, jsonb_lst_to_boolean);
}

// The operator form: no ON EMPTY or ON ERROR clause chooses the result for an empty selection, and
// a null document is an error here, not NULL.
int32_t
jsonb_fun_varchar_ex(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path,
                     uint32_t as_binary, char** out, uint32_t* out_len)
{
    set_null(out, out_len);
    if (data == nullptr) {
        return JSON_ERR_SYNTAX;
    }
    jsonb_node* top = nullptr;
    int32_t rc = jsonb_node_create_top(ctx, data, len, &top);
    if (rc != 0) {
        return rc;
    }
    jsonb_node_lst list = {1, top, top};
    // A failing path and an empty selection both end as JPATH_EMPTY, so the filter's own code
    // isn't passed on.
    if (jsonb_path_filter(ctx, path, &list) != 0 || list.count == 0) {
        return JPATH_EMPTY;
    }
    // In this mode text output turns a JSON null into SQL NULL, while binary output keeps it as a
    // JSON value.
    if (ctx->json_mode == kModePg && !as_binary && list.count == 1 && is_null(list.first)) {
        return 0;
    }
    // In MySQL mode a path that can match several values wraps even a single match: 5 comes out as
    // [5].
    uint32_t wrapper = (ctx->json_mode == kModeMysql && path->multi) ? kWrapWith : kWrapWithout;
    if (as_binary) {
        return jsonb_lst_to_jsonb(ctx, &list, wrapper, out, out_len);
    }
    return jsonb_lst_to_str(ctx, path, &list, wrapper, out, out_len);
}

// ---------------------------------------------------------------- value trees

int32_t
json_fun_value_check(json_node* node)
{
    switch (node->kind) {
    case JSON_KIND_OBJECT:
        return JSON_ERR_NON_SCALAR;
    case JSON_KIND_ARRAY:
        // A virtual array stands for several selected values, so it is reported as too many, while
        // a real array is a non-scalar.
        return json_node_is_virtual_array(node) ? JSON_ERR_MULTI_VALUE : JSON_ERR_NON_SCALAR;
    default:
        return 0;
    }
}

int32_t
json_fun_query_check(jpath_expr* path, json_node* node, uint32_t* wrapper)
{
    // Several selections always need brackets. Wrapping again would print [[1,2]] for 1 and 2, so
    // kWrapWith and kWrapConditional both become kWrapWithout.
    if (node->kind == JSON_KIND_ARRAY && json_node_is_virtual_array(node)) {
        if (*wrapper == kWrapWithout) {
            return JSON_ERR_NO_WRAPPER;
        }
        // The virtual array prints as the wrapping array itself.
        *wrapper = kWrapWithout;
        return 0;
    }
    bool scalar = node->kind != JSON_KIND_OBJECT && node->kind != JSON_KIND_ARRAY;
    // When scalars are disallowed, a lone scalar needs a real wrapper, because nothing about the
    // node prints brackets by itself.
    if (scalar && path->scalars == kDisallowScalars) {
        if (*wrapper == kWrapWithout) {
            return JSON_ERR_NO_WRAPPER;
        }
        if (*wrapper == kWrapConditional) {
            *wrapper = kWrapWith;
        }
        return 0;
    }
    if (*wrapper == kWrapConditional) {
        *wrapper = kWrapWithout;
    }
    return 0;
}

// Reads items directly, so the array must have been through json_adjust_array, as trees returned
// by json_flex have. An empty array passes; a virtual one doesn't.
int32_t
json_vector_query_check(json_node* node)
{
    if (node->kind != JSON_KIND_ARRAY || json_node_is_virtual_array(node)) {
        return JSON_ERR_VECTOR;
    }
    for (uint32_t i = 0; i < node->v.arr.count; i++) {
        int32_t k = node->v.arr.items[i]->kind;
        if (k != JSON_KIND_INT64 && k != JSON_KIND_DECIMAL) {
            return JSON_ERR_VECTOR;
        }
    }
    return 0;
}

int32_t
json_fun_varchar_pg(jlpca* ctx, json_node* doc, jpath_expr* path, uint32_t as_text, char** out,
                    uint32_t* out_len)
{
    set_null(out, out_len);
    if (doc == nullptr) {
        return 0;
    }
    json_node* node = nullptr;
    // A query error and no match give the same answer, JPATH_EMPTY.
    if (json_query(ctx, doc, path, &node) != 0 || node == nullptr) {
        return JPATH_EMPTY;
    }
    // Only the text form maps JSON null to SQL NULL; otherwise the null is printed.
    if (node->kind == JSON_KIND_NULL && as_text == 1) {
        return 0;
    }
    xqstr* s = xqstr_create(ctx->env, ctx->memobj, 100);
    if (s == nullptr) {
        return JSON_ERR_OOM;
    }
    int32_t rc =
        json_to_string(ctx, ctx->memobj, s, node, path->format, 1, 0, as_text == 1 ? 1 : 2);
    if (rc == 0) {
        rc = join_text(ctx, s, out, out_len);
    }
    xqstr_free(ctx->env, ctx->memobj, s);
    return rc;
}

// Writes op only on success, so the caller sets the NULL state first, as json_cast_to_number does.
int32_t
json_cast_datetime_to_number(xqenv* env, json_node* node, dop_data* op)
{
    xqtime t;
    memcpy(t.b, node->v.dt, XQTIME_SIZE);
    int64_t seconds = 0;
    int rc = xqtime_unix_timestamp(env, &t, &seconds, 0);
    if (rc < 0) {
        return rc;
    }
    xdec x;
    rc = xqtime_unix_timestamp_num_to_dec(env, &t, seconds, &x);
    if (rc < 0) {
        return rc;
    }
    op->dec.value = x;
    op->state = DOP_STATE_VALUE;
    return 0;
}

int32_t
json_cast_number_to_datetime(xqenv* env, json_node* node, dop_data* op)
{
    xqtime t;
    memset(&t, 0, sizeof t);
    int rc;
    if (node->kind == JSON_KIND_INT64) {
        // Tested before the narrowing cast below, which would change the value: 2147483648 is
        // refused, 2147483647 is accepted.
        if (node->v.i64 < INT32_MIN || node->v.i64 > INT32_MAX) {
            return JSON_ERR_DATA_LOSE;
        }
        rc = xqtime_from_unix_time(env, 0, (int32_t)node->v.i64, &t);
    } else {
        if (node->kind != JSON_KIND_DECIMAL && node->kind != JSON_KIND_STRING) {
            return JSON_ERR_DATA_LOSE;
        }
        xdec x;
        // Strings take the same road as decimals, so a string has to hold a number of seconds, not
        // a date.
        rc = json_decimal_string_to_xdec(env, node, &x);
        if (rc >= 0) {
            rc = xqtime_from_unix_time_dec_to_dt(env, &x, 0, &t);
        }
    }
    if (rc < 0) {
        return rc;
    }
    op->dt.value = t;
    op->state = DOP_STATE_VALUE;
    return 0;
}

int32_t
json_cast_to_number(jlpca* ctx, json_node* node, dop_data* op)
{
    op->state = DOP_STATE_NULL;
    xdec x;
    int32_t rc;
    switch (node->kind) {
    case JSON_KIND_OBJECT:
    case JSON_KIND_ARRAY:
        // For these two kinds the check always returns an error, so no operand is produced.
        return json_fun_value_check(node);
    case JSON_KIND_INT64:
        rc = xdec_from_int64(&x, node->v.i64, 255);
        break;
    case JSON_KIND_DECIMAL:
        rc = json_decimal_string_to_xdec(ctx->env, node, &x);
        break;
    case JSON_KIND_STRING:
        if (node->v.str.len == 0) {
            return ctx->json_mode == kModeMysql ? JSON_ERR_NUMBER : 0;
        }
        // No path is involved, so the number isn't fitted to a precision and scale as in
        // jsonb_lst_to_number.
        rc = xdec_from_char(&x, node->v.str.text, node->v.str.len);
        if (rc == 109) {
            rc = JSON_ERR_NUMBER;
        }
        break;
    case JSON_KIND_BOOL:
        rc = xdec_from_int64(&x, node->v.b ? 1 : 0, 255);
        break;
    case JSON_KIND_NULL:
        return 0;
    case JSON_KIND_DATETIME:
    case JSON_KIND_DATETIME2:
        // Stores the operand itself, so it bypasses the shared store at the end.
        return json_cast_datetime_to_number(ctx->env, node, op);
    default:
        return JSON_ERR_DATA_LOSE;
    }
    if (rc < 0) {
        return rc;
    }
    op->dec.value = x;
    op->state = DOP_STATE_VALUE;
    return 0;
}

int32_t
json_cast_to_date(jlpca* ctx, json_node* node, dop_data* op)
{
    op->state = DOP_STATE_NULL;
    switch (node->kind) {
    case JSON_KIND_OBJECT:
    case JSON_KIND_ARRAY:
        return json_fun_value_check(node);
    case JSON_KIND_STRING: {
        if (node->v.str.len == 0) {
            return ctx->json_mode == kModeMysql ? JSON_ERR_NUMBER : 0;
        }
        xqtime t;
        memset(&t, 0, sizeof t);
        int rc = xqtime_from_char_ex2(ctx->env, node->v.str.text, node->v.str.len, 16, &t, nullptr);
        if (rc == 109) {
            rc = JSON_ERR_DATETIME;
        }
        if (rc < 0) {
            return rc;
        }
        op->dt.value = t;
        op->state = DOP_STATE_VALUE;
        return 0;
    }
    case JSON_KIND_NULL:
        return 0;
    // Numbers and booleans aren't read as dates here, and date-time nodes are refused too;
    // json_cast_number_to_datetime is the separate way in for numbers.
    default:
        return JSON_ERR_DATA_LOSE;
    }
}

}  // extern "C"
