// The MySQL-mode JSON functions, merges and the dataguide over outside documents.
// Byte 0 picks the road, byte 1 its options; the rest is split at newlines:
//   0 merge-preserve, 1 merge-patch of two documents: the tree result prints, and
//     the binary form of the same merge (json_merge_mysql) is valid binary JSON
//     that reads back to the text the tree merge printed;
//   2 dataguide of the rows (one document per line): both result forms print;
//   3 JSON_ARRAY_APPEND / INSERT of the paths after the first line, the values the
//     items of the array on the last line; 4 JSON_REMOVE of the paths;
//   5 JSON_EXTRACT of the paths over the first line taken as binary JSON as it
//     stands (received bytes), or converted from text first (option bit 0): results are 0, 100 or a negative code, and written
//     results are valid binary JSON;
//   6 containment and overlap of two documents: 1 or 0, and a document contains
//     itself in both dialects (also one with a repeated member name).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "json/json_int.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

struct World {
    xqenv env;
    mem_heap* heap = nullptr;
    rt_memobj* mo = nullptr;
    std::unique_ptr<jlpca> ctx{new jlpca};
    std::vector<std::string> keep; /* texts the context points into */

    bool open(uint32_t kind, uint32_t mode)
    {
        xqenv_init(&env);
        heap = mem_heap_create_low(&env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
        mo = rt_memobj_mem2_pool_create_low(&env, "fuzz json", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                            1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        if (heap == nullptr || mo == nullptr) {
            return false;
        }
        jlpca_init_simple(&env, ctx.get(), heap, mo, kind, mode, 0);
        ctx->strict = 0;
        ctx->sorted_keys = 0;
        ctx->replace_dup = 0;
        ctx->array_spare = 1;
        return true;
    }
    ~World()
    {
        if (heap != nullptr && mo != nullptr) {
            jlpca_deinit(ctx.get());
        }
        if (mo != nullptr) {
            rt_memobj_destroy(&env, mo);
        }
        if (heap != nullptr) {
            mem_heap_free(&env, heap);
        }
    }

    json_node* tree(const std::string& text)
    {
        keep.push_back(text);
        const std::string& t = keep.back();
        json_node* n = nullptr;
        if (jlpca_reinit(ctx.get(), t.data(), (uint32_t)t.size()) != 0 ||
            json_flex(ctx.get(), &n) != 0) {
            return nullptr;
        }
        return n;
    }
    bool path(const std::string& text, jpath_expr* p)
    {
        keep.push_back(text);
        const std::string& t = keep.back();
        jpath_init_simple(p, 2);
        return jlpca_reinit(ctx.get(), t.data(), (uint32_t)t.size()) == 0 &&
               jpath_flex(ctx.get(), p) == 0;
    }
    /* The tree printed; false when the printer refuses it. */
    bool print(json_node* n, std::string* out)
    {
        xqstr* s = xqstr_create(&env, mo, 64);
        if (s == nullptr) {
            return false;
        }
        int32_t rc = json_to_string(ctx.get(), mo, s, n, 0, 1, 0, 2);
        if (rc == 0) {
            out->assign(xqstr_getstr(&env, mo, s), s->len);
        }
        xqstr_free(&env, mo, s);
        return rc == 0;
    }
    /* Checks written binary JSON and gives it back as a tree (null when none). */
    json_node* binary(int32_t rc, char* out, uint32_t len)
    {
        if (rc != 0 || out == nullptr) {
            return nullptr;
        }
        check(jsonb_check_is_valid(out, len) == 1);
        keep.emplace_back(out, len);
        json_memobj_free(&env, mo, out);
        json_node* t = nullptr;
        check(json_create_from_jsonb_data(ctx.get(), keep.back().data(),
                                          (uint32_t)keep.back().size(), &t) == 0);
        return t;
    }
};

std::vector<std::string>
lines(const uint8_t* p, size_t n)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < n && out.size() <= 16; i++) {
        if (p[i] == '\n') {
            out.emplace_back();
        } else {
            out.back().push_back((char)p[i]);
        }
    }
    return out;
}

void
merges(World& w, const std::vector<std::string>& l, int32_t patch)
{
    const std::string a = l[0], b = l.size() > 1 ? l[1] : "{}";
    json_node* ta = w.tree(a);
    json_node* tb = w.tree(b);
    if (ta == nullptr || tb == nullptr) {
        return;
    }
    json_node* out = nullptr;
    int32_t rc = patch ? json_merge_patch_mysql(ta, tb, w.ctx.get(), &out)
                       : json_merge_preserve_mysql(ta, tb, w.ctx.get(), &out);
    check(rc == 0 || rc == -503);
    std::string want;
    if (rc != 0 || !w.print(out, &want)) {
        return;
    }
    char* buf = nullptr;
    uint32_t len = 0;
    ta = w.tree(a);
    tb = w.tree(b);
    check(ta != nullptr && tb != nullptr);
    rc = json_merge_mysql(ta, tb, patch, w.ctx.get(), &buf, &len);
    check(rc <= 0);
    json_node* back = w.binary(rc, buf, len);
    std::string got;
    if (back != nullptr && w.print(back, &got)) {
        check(got == want);
    }
}

void
dataguide(World& w, const std::vector<std::string>& l, uint8_t opt)
{
    json_node* guide = json_mem_create(w.ctx.get(), JSON_KIND_NULL);
    if (guide == nullptr) {
        return;
    }
    uint32_t rows = 0;
    for (const std::string& r : l) {
        json_node* row = w.tree(r);
        if (row == nullptr) {
            continue;
        }
        int32_t rc = json_dataguide_merge_one_row_adjust_self(w.ctx.get(), &row);
        check(rc <= 0);
        if (rc != 0 || json_dataguide_merge_value(w.ctx.get(), row, 1, &guide) != 0) {
            return;
        }
        rows++;
    }
    const uint32_t options = opt & 4;
    json_node* out = nullptr;
    std::string text;
    int32_t rc = json_dataguide_gen_hierarchical_result(w.ctx.get(), guide, options, rows, &out);
    check(rc <= 0);
    if (rc == 0) {
        check(w.print(out, &text));
    }
    rc = json_dataguide_gen_flat_result(w.ctx.get(), guide, options, rows, &out);
    check(rc <= 0);
    if (rc == 0) {
        check(w.print(out, &text));
    }
}

/* Lines 1..n-2 as paths (n-1 when the last line is not needed). */
bool
paths_of(World& w, const std::vector<std::string>& l, size_t end, std::vector<jpath_expr>* ps)
{
    if (end <= 1) {
        return false;
    }
    ps->resize(end - 1);
    for (size_t i = 1; i < end; i++) {
        if (!w.path(l[i], &(*ps)[i - 1])) {
            return false;
        }
    }
    return true;
}

void
edits(World& w, const std::vector<std::string>& l, uint8_t road, uint8_t opt)
{
    std::vector<jpath_expr> ps;
    const bool add = road == 3;
    if (!paths_of(w, l, add ? l.size() - 1 : l.size(), &ps)) {
        return;
    }
    json_node* values = add ? w.tree(l.back()) : nullptr;
    if (add &&
        (values == nullptr || values->kind != JSON_KIND_ARRAY || values->v.arr.count < ps.size())) {
        return;
    }
    json_node* doc = w.tree(l[0]);
    if (doc == nullptr) {
        return;
    }
    char* out = nullptr;
    uint32_t len = 0;
    int32_t rc =
        add ? json_array_add_element_mysql_path_array(doc, (uint32_t)ps.size(), ps.data(), values,
                                                      w.ctx.get(), opt & 1, &out, &len)
            : json_remove_mysql_path_array(doc, (uint32_t)ps.size(), ps.data(), w.ctx.get(), &out,
                                           &len);
    check(rc <= 0);
    w.binary(rc, out, len);
}

void
extract(World& w, const std::vector<std::string>& l, uint8_t opt)
{
    std::vector<jpath_expr> ps;
    if (!paths_of(w, l, l.size(), &ps)) {
        return;
    }
    std::string doc = l[0];
    if ((opt & 1) != 0) {
        char* b = nullptr;
        uint32_t n = 0;
        if (str_to_json_jsonb(w.ctx.get(), doc.data(), (uint32_t)doc.size(), 0, 0, &b, &n) != 0) {
            return;
        }
        doc.assign(b, n);
        json_memobj_free(&w.env, w.mo, b);
    }
    char* out = nullptr;
    uint32_t len = 0;
    int32_t rc = json_extract_mysql_path_array(w.ctx.get(), doc.data(), (uint32_t)doc.size(),
                                               (uint32_t)ps.size(), ps.data(), &out, &len);
    check(rc <= 0 || rc == 100);
    if (rc == 0) {
        w.binary(rc, out, len);
    }
}

void
contains(World& w, const std::vector<std::string>& l)
{
    json_node* a = w.tree(l[0]);
    json_node* b = w.tree(l.size() > 1 ? l[1] : l[0]);
    if (a == nullptr || b == nullptr) {
        return;
    }
    const int32_t c = json_contains_mysql(a, b), o = json_overlaps_mysql(a, b);
    check((c == 0 || c == 1) && (o == 0 || o == 1));
    check(json_contains_mysql(a, a) == 1 && json_contains_pg(a, a) == 1);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    if (size < 2 || size > 8192) {
        return 0;
    }
    const uint8_t road = data[0] % 7, opt = data[1];
    World w;
    const uint32_t kind = road == 2 ? JSON_OUT_TEXT_DECODED : JSON_OUT_JSONB;
    if (!w.open(kind, road == 2 ? 0 : 2)) {
        return 0;
    }
    const std::vector<std::string> l = lines(data + 2, size - 2);
    switch (road) {
    case 0:
    case 1:
        merges(w, l, road);
        break;
    case 2:
        dataguide(w, l, opt);
        break;
    case 3:
    case 4:
        edits(w, l, road, opt);
        break;
    case 5:
        extract(w, l, opt);
        break;
    default:
        contains(w, l);
        break;
    }
    return 0;
}
