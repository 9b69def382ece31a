// The compiled path record: option words, the builders the path grammar calls, the
// filter condition and the binding of its PASSING variable.
#include <string.h>

#include "jpath_int.h"
#include "xq/mem.h"

extern "C" {

// Memory comes from the given heap and nothing here frees it piece by piece, so path records last
// as long as that heap.
static void*
heap_alloc(xqenv* env, mem_heap* heap, size_t size)
{
    return mem_heap_alloc_low(env, heap, size, 0, __FILE__, __LINE__);
}

// ---------------------------------------------------------------- option words

uint32_t
jpath_encode_flag(uint32_t ret_class, uint32_t format, uint32_t wrapper, uint32_t on_error,
                  uint32_t on_empty, uint32_t scalars, uint32_t on_mismatch, uint32_t spare,
                  uint32_t on_null, uint32_t on_missing, uint32_t on_existing)
{
    // Fields are added and not masked, so each argument must fit its width or it spills into the
    // next field. Example: ret_class 3, wrapper 1 and on_error 2 give 3 + 64 + 512 = 0x243.
    return ret_class + (format << 4) + (wrapper << 6) + (on_error << 8) + (on_empty << 12) +
           (scalars << 16) + (on_mismatch << 18) + (spare << 20) + (on_null << 21) +
           (on_missing << 24) + (on_existing << 26);
}

void
jpath_decode_flag(jpath_expr* path, uint32_t option)
{
    path->ret_class = option & 0xFu;
    path->format = (option >> 4) & 0x3u;
    path->wrapper = (option >> 6) & 0x3u;
    path->on_error = (option >> 8) & 0xFu;
    path->on_empty = (option >> 12) & 0xFu;
    path->scalars = (option >> 16) & 0x3u;
    path->on_mismatch = (option >> 18) & 0x3u;
    path->spare = (option >> 20) & 0x1u;
    path->on_null = (option >> 21) & 0x7u;
    path->on_missing = (option >> 24) & 0x3u;
    path->on_existing = (option >> 26) & 0x3u;
    // There is no return code: ret_class 0 is the sign of an invalid option word, whichever field
    // was out of range, and callers have to test it.
    if (path->ret_class == 0 || path->ret_class > 10 || path->on_error > 8 || path->on_empty > 8 ||
        path->scalars > 2 || path->on_mismatch > 2 || path->on_null > 5) {
        path->ret_class = 0;
    }
}

void
jpath_decode_datatype(jpath_expr* path, uint32_t datatype)
{
    // Reads ret_class, so jpath_decode_flag must have run first.
    switch (path->ret_class) {
    case 1:
        // Two bytes are packed here: 0x0A02 gives length 10 and scale 2.
        path->length = (datatype >> 8) & 0xFFu;
        path->scale = datatype & 0xFFu;
        break;
    case 8:
        path->length = 0x8000u;
        path->scale = datatype;
        break;
    default:
        // scale is not touched in this case and keeps the zero that jpath_init put there.
        path->length = datatype;
        break;
    }
}

void
jpath_init(jpath_expr* path, uint32_t option, uint32_t datatype, uint64_t default_value,
           uint32_t syntax)
{
    // Clearing first also empties the step list, the condition and the marker, which the builders
    // and the walk expect to start as null.
    memset(path, 0, sizeof *path);
    jpath_decode_flag(path, option);
    if (path->wrapper == 0) {
        path->wrapper = 1;
    }
    jpath_decode_datatype(path, datatype);
    path->default_value = default_value;
    path->syntax = syntax;
    path->multi = 0;
}

// Sets fixed options directly without an option word, so the range checks of jpath_decode_flag do
// not come into play.
void
jpath_init_simple(jpath_expr* path, uint32_t syntax)
{
    memset(path, 0, sizeof *path);
    path->ret_class = 3;
    path->length = JPATH_SIMPLE_LENGTH;
    path->wrapper = 1;
    path->format = 0;
    path->on_error = 2;
    path->syntax = syntax;
}

// ---------------------------------------------------------------- builders

jpath_expr*
jpath_ctx_path(jlpca* ctx)
{
    // The context's node slot is used to carry the path, so the cast holds only while a jpath_expr
    // was stored there.
    return (jpath_expr*)(void*)ctx->first_node;
}

jpath_step*
jpath_ctx_step(jlpca* ctx)
{
    // Valid after jpath_add_filter, which stores the newest step in last_node.
    return (jpath_step*)(void*)ctx->last_node;
}

// Appends a step to the path. The step is linked in only after both allocations succeed, so
// running out of memory leaves the path as it was.
int32_t
jpath_add_filter_low(xqenv* env, mem_heap* heap, jpath_expr* path, const char* name, uint32_t len,
                     uint32_t kind)
{
    jpath_step* st = (jpath_step*)heap_alloc(env, heap, sizeof(jpath_step));
    if (st == nullptr) {
        return JSON_ERR_OOM;
    }
    memset(st, 0, sizeof *st);
    st->name = (char*)heap_alloc(env, heap, (size_t)len + 1);
    if (st->name == nullptr) {
        return JSON_ERR_OOM;
    }
    if (len > 0) {
        memcpy(st->name, name, len);
    }
    // The terminator is a convenience; key matching goes by name_len, so the name may contain zero
    // bytes.
    st->name[len] = '\0';
    st->name_len = len;
    st->kind = kind;
    // -1 stands for no subscript yet. The index builders rely on it to recognise the first
    // subscript, and 0 is still greater than last_index.
    st->first_index = -1;
    st->last_index = -1;
    st->path = path;
    st->prev = path->step_last;
    if (path->step_last != nullptr) {
        path->step_last->next = st;
    } else {
        path->step_first = st;
    }
    path->step_last = st;
    path->step_count++;
    // A wildcard can select several values, so the whole path is marked as such at once.
    if (kind == JPATH_STEP_WILDCARD) {
        path->multi = 1;
    }
    return 0;
}

int32_t
jpath_add_filter(jlpca* ctx, jpath_expr* path, const char* name, uint32_t len, uint32_t kind)
{
    int32_t rc = jpath_add_filter_low(ctx->env, ctx->heap, path, name, len, kind);
    if (rc == 0) {
        ctx->last_node = (json_node*)(void*)path->step_last;
    }
    return rc;
}

// Marks the step, which makes jsonb_path_filter_array_item go on past its first element, and also
// the path it belongs to.
static void
set_multi(jpath_step* step)
{
    step->multi = 1;
    if (step->path != nullptr) {
        step->path->multi = 1;
    }
}

static int32_t
append_idx(xqenv* env, mem_heap* heap, jpath_step* step, int32_t from, int32_t to)
{
    jpath_idx* e = (jpath_idx*)heap_alloc(env, heap, sizeof(jpath_idx));
    if (e == nullptr) {
        return JSON_ERR_OOM;
    }
    e->from = from;
    e->to = to;
    e->next = nullptr;
    if (step->idx_last != nullptr) {
        step->idx_last->next = e;
    } else {
        step->idx_first = e;
    }
    step->idx_last = e;
    step->idx_count++;
    return 0;
}

// Adds one subscript while keeping the list ascending: 1 then 3 is accepted, 3 then 1 is a syntax
// error.
int32_t
jpath_add_index(xqenv* env, mem_heap* heap, jpath_step* step, int32_t n)
{
    if (step->first_index == -1) {
        step->first_index = n;
    } else {
        set_multi(step);
    }
    if (n < step->last_index) {
        return JPATH_ERR_SYNTAX;
    }
    // A repeated subscript such as 2, 2 is stored once, yet the step still counts as multiple.
    if (n == step->last_index) {
        set_multi(step);
        return 0;
    }
    step->last_index = n;
    return append_idx(env, heap, step, n, 0);
}

int32_t
jpath_add_range(xqenv* env, mem_heap* heap, jpath_step* step, int32_t a, int32_t b)
{
    if (step->first_index == -1) {
        step->first_index = a;
    } else {
        set_multi(step);
    }
    if (b < a) {
        return JPATH_ERR_SYNTAX;
    }
    // A range of one element becomes a single index, and adds nothing if that index was the last
    // one stored.
    if (a == b) {
        return b == step->last_index ? 0 : jpath_add_index(env, heap, step, b);
    }
    if (a < step->last_index) {
        return JPATH_ERR_SYNTAX;
    }
    // The range begins on the index stored last, so that element is left out to avoid selecting it
    // twice: after 2, the range 2 to 5 is stored as 3 to 5, and 2 to 3 as the single index 3.
    if (a == step->last_index) {
        if (b == a + 1) {
            return jpath_add_index(env, heap, step, b);
        }
        a = a + 1;
    }
    step->last_index = b;
    set_multi(step);
    return append_idx(env, heap, step, a, b);
}

// Stores n without the order and duplicate checks, so negative positions get through; the array
// step resolves them from the end in json_mode 1.
int32_t
jpath_add_index_pg(xqenv* env, mem_heap* heap, jpath_step* step, int32_t n)
{
    step->first_index = n;
    step->last_index = n;
    return append_idx(env, heap, step, n, 0);
}

int32_t
jpath_create_by_key(jlpca* ctx, const char* name, uint32_t length, jpath_expr* path)
{
    // The root step must come first, because jsonb_path_filter refuses a path that does not begin
    // with one.
    int32_t rc = jpath_add_filter_low(ctx->env, ctx->heap, path, "", 0, JPATH_STEP_ROOT);
    if (rc == 0) {
        rc = jpath_add_filter_low(ctx->env, ctx->heap, path, name, length, JPATH_STEP_MEMBER);
    }
    return rc;
}

int32_t
jpath_create_by_pos(jlpca* ctx, int32_t n, jpath_expr* path)
{
    int32_t rc = jpath_add_filter_low(ctx->env, ctx->heap, path, "", 0, JPATH_STEP_ROOT);
    if (rc == 0) {
        rc = jpath_add_filter_low(ctx->env, ctx->heap, path, "", 0, JPATH_STEP_INDEX);
    }
    if (rc == 0) {
        // step_last is the index step added just above, so this call must follow it.
        rc = jpath_add_index_pg(ctx->env, ctx->heap, path->step_last, n);
    }
    return rc;
}

// ---------------------------------------------------------------- condition

int32_t
jpath_set_condition(jlpca* ctx, jpath_expr* path, int32_t op, json_node* var, int32_t left_kind,
                    json_node* left, int32_t right_kind, json_node* right)
{
    jpath_cond* c = (jpath_cond*)heap_alloc(ctx->env, ctx->heap, sizeof(jpath_cond));
    if (c == nullptr) {
        return JSON_ERR_OOM;
    }
    memset(c, 0, sizeof *c);
    c->op = (int16_t)op;
    // Undecided: 0 means the condition can never hold and 1 that it is known to be true.
    c->state = 2;
    if (var != nullptr) {
        // A name node that is not a string gives an empty name.
        uint32_t n = var->kind == JSON_KIND_STRING ? var->v.str.len : 0;
        c->var_name = (char*)heap_alloc(ctx->env, ctx->heap, (size_t)n + 1);
        if (c->var_name == nullptr) {
            return JSON_ERR_OOM;
        }
        if (n > 0) {
            memcpy(c->var_name, var->v.str.text, n);
        }
        c->var_name[n] = '\0';
        c->var_len = n;
    }
    if (left_kind < 0 || left_kind > 2 || right_kind < 0 || right_kind > 2) {
        return JPATH_ERR_SYNTAX;
    }
    c->left_kind = (int16_t)left_kind;
    c->right_kind = (int16_t)right_kind;
    // Only literal sides receive their node here. A variable side stays null until
    // jpath_condition_set_tmp_var fills it, and until then the item check returns 0.
    if (left_kind == JPATH_SIDE_LITERAL) {
        c->left = left;
    }
    if (right_kind == JPATH_SIDE_LITERAL) {
        c->right = right;
    }
    // Attached last, so a failure above leaves the path's earlier condition in place.
    path->cond = c;
    return 0;
}

// Binds the variable by pointer, not by copy, so vars must outlive the evaluation. The side keeps
// its variable kind, which stops constant_condition from treating the value as a literal.
int32_t
jpath_condition_set_tmp_var(jpath_expr* path, json_node* vars)
{
    jpath_cond* c = path->cond;
    if (c == nullptr ||
        (c->left_kind != JPATH_SIDE_VARIABLE && c->right_kind != JPATH_SIDE_VARIABLE)) {
        return 0;
    }
    if (vars == nullptr || vars->kind != JSON_KIND_OBJECT || vars->v.obj.count == 0) {
        return JPATH_ERR_NO_PASSING;
    }
    json_keyval* kv = vars->v.obj.first;
    // The first pair whose name matches is taken, so a later duplicate has no effect.
    while (kv != nullptr &&
           !json_object_keyval_name_equal(kv->key, kv->key_len, c->var_name, c->var_len)) {
        kv = kv->next;
    }
    if (kv == nullptr || kv->value == nullptr) {
        return JPATH_ERR_NO_VAR_VALUE;
    }
    // One side is bound per call, the left one if it is a variable.
    if (c->left_kind == JPATH_SIDE_VARIABLE) {
        c->left = kv->value;
    } else {
        c->right = kv->value;
    }
    // A later binding to a value other than null makes the condition undecided again,
    // so a path can be evaluated with new PASSING values after a null one.
    c->state = kv->value->kind == JSON_KIND_NULL ? 0 : 2;
    return 0;
}

}  // extern "C"
