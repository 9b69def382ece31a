// Shared helpers of the path tests: compiling a path text, describing a compiled
// path as a short string, and printing binary JSON selections.
#ifndef JPATH_TEST_UTIL_H
#define JPATH_TEST_UTIL_H

#include <string>
#include <vector>

#include "json/jpath_int.h"
#include "json_test_util.h"
#include "xq/cpu.h"

namespace json_test {

class PathTest : public JsonTest {
protected:
    // Context for JSON text with the given mode (0 Oracle, 1 PostgreSQL, 2 MySQL),
    // strictness off unless asked. A set-up forgets a grown token-text array, so the
    // context is ended first.
    void text_mode(uint32_t mode, uint32_t strict = 0)
    {
        jlpca_deinit(ctx_.get());
        init(JSON_OUT_TEXT, mode, 0);
        ctx_->strict = strict;
    }
    void jsonb_mode(uint32_t mode)
    {
        jlpca_deinit(ctx_.get());
        init(JSON_OUT_JSONB, mode, 0);
        ctx_->strict = 0;
    }

    int32_t compile(const std::string& text, jpath_expr* path)
    {
        path_text_.push_back(text);
        const std::string& t = path_text_.back();
        jpath_init_simple(path, 2);
        int32_t rc = jlpca_reinit(ctx_.get(), t.data(), (uint32_t)t.size());
        return rc != 0 ? rc : jpath_flex(ctx_.get(), path);
    }

    // The parser's own result code, below jpath_flex's single -3102.
    int32_t parse_code(const std::string& text, jpath_expr* path)
    {
        path_text_.push_back(text);
        const std::string& t = path_text_.back();
        jpath_init_simple(path, 2);
        jlpca_reinit(ctx_.get(), t.data(), (uint32_t)t.size());
        ctx_->first_node = (json_node*)(void*)path;
        jpath_scanner* s = nullptr;
        EXPECT_EQ(jpath_flex_scanner_init(ctx_.get(), &s), 0);
        int32_t rc = jpath_parse(s, ctx_.get());
        jpath_flex_scanner_deinit(ctx_.get(), s);
        ctx_->first_node = nullptr;
        ctx_->last_node = nullptr;
        return rc;
    }

    json_node* tree(const std::string& text)
    {
        json_node* t = nullptr;
        EXPECT_EQ(parse(text, &t), 0) << text;
        return t;
    }

    // Steps as "kind[:name][idx list]" joined by blanks, then the condition.
    static std::string describe(const jpath_expr& p)
    {
        std::string s;
        for (const jpath_step* st = p.step_first; st != nullptr; st = st->next) {
            if (!s.empty()) {
                s += ' ';
            }
            s += std::to_string(st->kind);
            if (st->kind == JPATH_STEP_MEMBER) {
                s += ":" + std::string(st->name, st->name_len);
            }
            if (st->idx_first != nullptr) {
                s += '[';
                for (const jpath_idx* e = st->idx_first; e != nullptr; e = e->next) {
                    if (e != st->idx_first) {
                        s += ',';
                    }
                    s += std::to_string(e->from);
                    if (e->to != 0) {
                        s += "-" + std::to_string(e->to);
                    }
                }
                s += ']';
            }
        }
        if (p.cond != nullptr) {
            s += " ?" + std::to_string(p.cond->op) + " " + std::to_string(p.cond->left_kind) + "/" +
                 std::to_string(p.cond->right_kind);
            if (p.cond->var_name != nullptr) {
                s += " " + std::string(p.cond->var_name, p.cond->var_len);
            }
        }
        return s;
    }

    std::string jsonb(const std::string& text)
    {
        std::string out;
        EXPECT_EQ(convert(text, &out), 0) << text;
        return out;
    }

    // A selection as text: its bytes wrapped into a document of their own.
    std::string view_text(const jsonb_node* n)
    {
        std::string doc(16, '\0');
        cpu_write_4bytes(&doc[0], JSONB_MAGIC);
        cpu_write_4bytes(&doc[4], JSONB_FLAG_VALUE);
        std::string body(n->data + n->pos2, n->pos3);
        if (n->pos1 != 0) {
            std::string wrap(8, '\0');
            cpu_write_4bytes(&wrap[0], 0x10000001u);
            cpu_write_4bytes(&wrap[4], n->pos1 | n->pos3);
            body = wrap + body;
        }
        doc += body;
        std::string out;
        EXPECT_EQ(print_jsonb(doc, 0, 2, &out), 0);
        return out;
    }

    // Evaluates path over the stored document; the selections joined by '|'.
    int32_t eval_jsonb(const std::string& doc, jpath_expr* path, std::string* out)
    {
        jsonb_node* top = nullptr;
        int32_t rc = jsonb_node_create_top(ctx_.get(), doc.data(), (uint32_t)doc.size(), &top);
        if (rc != 0) {
            return rc;
        }
        jsonb_node_lst list = {1, top, top};
        rc = jsonb_path_filter(ctx_.get(), path, &list);
        out->clear();
        for (jsonb_node* n = list.first; rc == 0 && n != nullptr; n = n->next) {
            if (!out->empty()) {
                *out += '|';
            }
            *out += view_text(n);
        }
        return rc;
    }

    std::vector<std::string> path_text_;
};

}  // namespace json_test

#endif
