// JSON_VALUE, JSON_QUERY and the mysql-mode set and remove over random documents
// and paths, compared with SQLite's json_extract, json_set and json_remove where
// the two dialects agree: paths that follow the document (members of objects,
// in-range positions of arrays), misses on a last member or position, no
// duplicate names and no booleans (SQLite gives them as 0 and 1).
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"

namespace json_test {
namespace {

// A seed fixes the sequence for a given standard library. The engine's numbers are set by the C++
// standard but the distribution's are not, so another library may produce other documents from the
// same seed.
class Gen {
public:
    explicit Gen(uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be at least 1, so callers test for an empty container before they
    // pick from it.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string scalar()
    {
        // The strings cover the empty text, a blank and the characters where escaping matters:
        // quote, newline, backslash and slash.
        static const char* const kStrings[] = {"\"x\"",     "\"\"",       "\"a b\"", "\"q\\\"t\"",
                                               "\"l\\nf\"", "\"b\\\\s\"", "\"t/s\""};
        // Integers run from -1000 to 999. Picks 3 and 4 both reach the default, so two scalars in
        // five are strings on average.
        switch (pick(5)) {
        case 0:
            return std::to_string(pick(2000) - 1000);
        case 1:
            return pick(2) ? "2.5" : "-0.25";
        case 2:
            return "null";
        default:
            return kStrings[pick(7)];
        }
    }

    std::string value(int depth)
    {
        // The depth limit ends the recursion: containers can appear at depths 0, 1 and 2, and
        // whatever lies at depth 3 is a scalar. Above the limit about a third of the values are
        // scalars too.
        if (depth >= 3 || pick(3) == 0) {
            return scalar();
        }
        // Between 0 and 3 entries, so empty containers occur and i stays inside kNames.
        int n = pick(4);
        std::string s;
        if (pick(2)) {
            s = "{";
            for (int i = 0; i < n; i++) {
                // Distinct names: one per position.
                s += std::string(i ? "," : "") + "\"" + kNames[i] + "\":" + value(depth + 1);
            }
            return s + "}";
        }
        s = "[";
        for (int i = 0; i < n; i++) {
            s += (i ? "," : "") + value(depth + 1);
        }
        return s + "]";
    }

    // The name with a blank makes walk_path write a quoted step.
    static constexpr const char* kNames[] = {"a", "bb", "c d", "e"};

private:
    std::mt19937 rng_;
};

class SqliteDiff : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        jsonb_mode(0);
        // Results are compared as strings, so members have to keep the order of the text, as they
        // do in SQLite's output.
        ctx_->sorted_keys = 0;
        ctx_->array_spare = 1;
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(db_);
        PathTest::TearDown();
    }

    // One SQL function over (doc, path[, value]): "NULL" or the text.
    std::string sql(const char* fn, const std::string& doc, const std::string& path,
                    const char* value = nullptr)
    {
        std::string q = std::string("SELECT ") + fn + "(?1, ?2" + (value ? ", json(?3))" : ")");
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, q.c_str(), -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_text(st, 1, doc.data(), (int)doc.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, path.data(), (int)path.size(), SQLITE_TRANSIENT);
        if (value != nullptr) {
            sqlite3_bind_text(st, 3, value, -1, SQLITE_TRANSIENT);
        }
        // Capital NULL stands for SQL NULL. For a path that leads to nothing json_type gives this,
        // but for a JSON null it gives lowercase null, and the test relies on that difference.
        std::string out = "NULL";
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
            out.assign((const char*)sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0));
        }
        sqlite3_finalize(st);
        return out;
    }

    // A path that follows doc, ending at a node or a miss on its last step, in the
    // syntax both sides read.
    std::string walk_path(Gen& g, json_node* doc)
    {
        std::string p = "$";
        json_node* n = doc;
        while (n != nullptr && g.pick(4) != 0) {
            if (n->kind == JSON_KIND_OBJECT) {
                if (n->v.obj.count == 0 || g.pick(5) == 0) {
                    // No generated object has this name, so the step is sure to miss.
                    return p + ".zz";
                }
                uint32_t k = (uint32_t)g.pick((int)n->v.obj.count);
                json_keyval* kv = n->v.obj.first;
                for (uint32_t i = 0; i < k; i++) {
                    kv = kv->next;
                }
                std::string name(kv->key, kv->key_len);
                p += name.find(' ') != std::string::npos ? ".\"" + name + "\"" : "." + name;
                n = kv->value;
            } else if (n->kind == JSON_KIND_ARRAY) {
                uint32_t c = n->v.arr.count;
                if (c == 0 || g.pick(5) == 0) {
                    // The index lies 0 to 2 places past the last element: for an array of two it
                    // is 2, 3 or 4.
                    return p + "[" + std::to_string(c + (uint32_t)g.pick(3)) + "]";
                }
                uint32_t i = (uint32_t)g.pick((int)c);
                p += "[" + std::to_string(i) + "]";
                n = n->v.arr.items[i];
            } else {
                break;
            }
        }
        return p;
    }

    // Frees out once it is printed, so the caller must not use it again. On an error the code
    // becomes the text and out is left alone.
    std::string jsonb_text(int32_t rc, char* out, uint32_t len)
    {
        if (rc != 0) {
            return "rc=" + std::to_string(rc);
        }
        std::string t;
        EXPECT_EQ(print_jsonb(std::string(out, len), 0, 2, &t), 0);
        json_memobj_free(&env_, memobj_, out);
        return t;
    }

    // Set and remove each get a tree built anew from the binary document, so edits by one cannot
    // show in the other. The tree used for walking paths stays apart from both.
    json_node* rebuilt(const std::string& b)
    {
        json_node* t = nullptr;
        EXPECT_EQ(json_create_from_jsonb_data(ctx_.get(), b.data(), (uint32_t)b.size(), &t), 0);
        return t;
    }

    sqlite3* db_ = nullptr;
};

TEST_F(SqliteDiff, ValueQuerySetRemove)
{
    Gen g(20240625);
    int compared = 0;
    for (int d = 0; d < 300; d++) {
        std::string text = g.value(0);
        std::string doc = jsonb(text);
        json_node* tree_doc = rebuilt(doc);
        for (int k = 0; k < 6; k++) {
            std::string path = walk_path(g, tree_doc);
            SCOPED_TRACE(text + "  " + path);
            std::string type = sql("json_type", text, path);
            std::string want = sql("json_extract", text, path);

            // JSON_VALUE for scalars, JSON_QUERY for containers.
            bool container = type == "object" || type == "array";
            uint32_t option = jpath_encode_flag(3, 0, 1, 2, 2, 0, 0, 0, 0, 0, 0);
            jpath_expr p;
            // The lexer is pointed at the copy kept by the fixture, not at the loop's own string,
            // and it must be pointed there before the path is compiled.
            path_text_.push_back(path);
            jpath_init(&p, option, 32767, 0, 2);
            ASSERT_EQ(jlpca_reinit(ctx_.get(), path_text_.back().data(),
                                   (uint32_t)path_text_.back().size()),
                      0);
            ASSERT_EQ(jpath_flex(ctx_.get(), &p), 0);
            // Containers need this switch to come back as JSON text. It is reset right after the
            // call so that it does not affect later ones.
            ctx_->text_kind = container ? 1 : 0;
            char* out = nullptr;
            uint32_t len = 0;
            int32_t rc =
                jsonb_fun_varchar(ctx_.get(), doc.data(), (uint32_t)doc.size(), &p, &out, &len);
            ctx_->text_kind = 0;
            std::string got = rc != 0 ? "rc=" + std::to_string(rc)
                                      : (out ? std::string(out, len) : std::string("NULL"));
            if (out != nullptr) {
                json_memobj_free(&env_, memobj_, out);
            }
            // A missing path must be an error here, while a JSON null gives success with no
            // output, which reads NULL on both sides.
            if (type == "NULL") {
                EXPECT_EQ(got, "rc=-3104");
            } else if (type == "text" && want.empty()) {
                EXPECT_EQ(got, "NULL");  // an empty text is SQL NULL in this mode
            } else {
                EXPECT_EQ(got, want);
            }

            // The mysql-mode set and remove of the same path. SQLite creates no
            // array element past the end, so those paths compare only for remove.
            if (path == "$") {
                continue;
            }
            // $.a[4] on a shorter array counts as past the end; $.zz does not, because both sides
            // create a missing member.
            bool past_end = path.back() == ']' && type == "NULL";
            jpath_expr sp;
            ASSERT_EQ(compile(path, &sp), 0);
            ctx_->set_mode = 2;
            ctx_->json_mode = 2;
            out = nullptr;
            rc = jsonb_set_with_path(&env_, rebuilt(doc), tree("77"), &sp, ctx_.get(), &out, &len);
            if (!past_end) {
                EXPECT_EQ(jsonb_text(rc, out, len), sql("json_set", text, path, "77"));
            } else if (rc == 0) {
                json_memobj_free(&env_, memobj_, out);
            }
            out = nullptr;
            // The path argument is a list, here of one. Removing something that does not exist
            // returns the document unchanged, so misses are compared as well.
            rc = json_remove_mysql_path_array(rebuilt(doc), 1, &sp, ctx_.get(), &out, &len);
            EXPECT_EQ(jsonb_text(rc, out, len), sql("json_remove", text, path));
            // The next round's value query must run without the mysql mode.
            ctx_->json_mode = 0;
            compared++;
        }
    }
    // Paths that are just $ never reach the counter. About half of the 1800 tries should get
    // there, so the floor catches a generator that stops producing useful paths.
    EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace json_test
