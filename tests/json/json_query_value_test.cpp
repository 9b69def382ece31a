// JSON_QUERY and JSON_VALUE over stored documents: the clause tables across the
// three JSON modes, wrappers and bare strings, length limits, binary results with
// their boundary entries, conversions to numbers, date-times and booleans, the pg
// and mysql extraction, and the tree casts.
#include <string>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"
#include "xq/dta.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace json_test {
namespace {

// Runs SQL/JSON value and query calls on encoded documents and compares each outcome as a string.
// A case states its clause settings, which are packed into the path's option word when the path is
// compiled; the document is encoded first, and the JSON mode is then set for the call itself.
// Helpers turn the return code and output into "NULL", the value's text or "rc=<code>", so one
// table can hold values and failures alike. The last test works on parsed trees instead, covering
// extraction, casts and the checks on multi-item selections. The tests share one context, so modes
// set for a call are put back afterwards.
constexpr const char* kNull = "NULL";

// Clause settings for one call. The defaults add no wrapper and report failures as a return code.
struct Clause {
    // Result class as the tests use it: 1 for numbers, 2 for date-times and booleans, 3, 5 and 6
    // for text, 7 for binary JSON, 8 for vectors.
    uint32_t cls = 3;
    // 1 adds no brackets, 2 wraps even a single value, and 3 wraps when needed: $.arr[*] gives
    // [1,2] while $.o stays {"b":1}.
    uint32_t wrapper = 1;
    // In the text cases 0 gives NULL, 2 the error's own code, 3 "[]", 4 code 100 and 7 "{}".
    uint32_t on_error = 2;
    // 0 means no clause of its own, so the mode decides what a missing value gives. A nonzero
    // setting wins over on_error: on_empty 1 with on_error 2 still gives NULL.
    uint32_t on_empty = 0;
    // 2 refuses a lone scalar in a query-form call unless it gets wrapped: $.n fails with wrapper
    // 1 and gives [1] with wrapper 3. With 1 the same path gives a plain 1.
    uint32_t scalars = 0;
    // Covers values of the wrong type or form. 1 gives NULL even when on_error is 2, 2 gives the
    // code even when on_error is 0, and 0 leaves the choice to on_error.
    uint32_t on_mismatch = 0;
    uint32_t format = 0;
    // Its reading depends on the class: a length limit for text, precision and scale packed
    // together for numbers, a type code for date-times.
    uint32_t datatype = 100;
};

class QueryValue : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        jsonb_mode(0);
    }

    // Compiles a path under the given clause. The order of arguments to jpath_encode_flag differs
    // from the field order of Clause, so a new field must be matched by position there.
    int32_t compile_with(const std::string& text, const Clause& c, jpath_expr* path)
    {
        // The fixture keeps its own copy, since the context is handed a pointer into the text and
        // the argument may be a temporary that dies with the caller's statement.
        path_text_.push_back(text);
        const std::string& t = path_text_.back();
        uint32_t option = jpath_encode_flag(c.cls, c.format, c.wrapper, c.on_error, c.on_empty,
                                            c.scalars, c.on_mismatch, 0, 0, 0, 0);
        jpath_init(path, option, c.datatype, 0, 2);
        int32_t rc = jlpca_reinit(ctx_.get(), t.data(), (uint32_t)t.size());
        // The path is compiled only if the context accepted the text; otherwise that first error
        // code is returned.
        return rc != 0 ? rc : jpath_flex(ctx_.get(), path);
    }

    // Sets the JSON mode and the query-form flag for one call; documents are made
    // before, with decoded literals.
    void call_mode(uint32_t mode, uint32_t query_form)
    {
        ctx_->json_mode = mode;
        ctx_->text_kind = query_form;
    }

    // "text", "NULL", or "rc=<code>" (with ":text" when a result came with it).
    std::string result(int32_t rc, char* out, uint32_t len, bool binary)
    {
        // Stays in place when the call hands back no buffer, which is how SQL NULL is told from an
        // empty string.
        std::string text = kNull;
        if (out != nullptr) {
            std::string bytes(out, len);
            if (binary) {
                // A binary result must pass the validity check before its printed form is
                // compared, so a damaged layout fails even if it prints well.
                EXPECT_EQ(jsonb_check_is_valid(out, len), 1);
                EXPECT_EQ(print_jsonb(bytes, 0, 2, &text), 0);
            } else {
                text = bytes;
            }
            // A raw "[]" or "{}" is treated as a constant of the library and is not handed to the
            // free call; other buffers are freed here, so callers must not use out afterwards.
            bool constant = len == 2 && (bytes == "[]" || bytes == "{}");
            if (!constant) {
                json_memobj_free(&env_, memobj_, out);
            }
        }
        // A buffer that comes with an error is appended after a colon, so a case that expects
        // plain "rc=-3106" also proves that no result was returned.
        return rc == 0 ? text : "rc=" + std::to_string(rc) + (out ? ":" + text : "");
    }

    // Encodes the document, compiles the path, makes one call and renders the outcome. The mode
    // and form are set only after the first two steps, so they affect neither.
    std::string fun(uint32_t mode, uint32_t query_form, const std::string& doc_text,
                    const std::string& path_text, const Clause& c)
    {
        std::string doc = jsonb(doc_text);
        jpath_expr p;
        EXPECT_EQ(compile_with(path_text, c, &p), 0) << path_text;
        call_mode(mode, query_form);
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc =
            jsonb_fun_varchar(ctx_.get(), doc.data(), (uint32_t)doc.size(), &p, &out, &len);
        // Back to mode 0 before the result is checked and printed, and before the next document is
        // encoded.
        call_mode(0, 0);
        return result(rc, out, len, c.cls == 7);
    }

    // An operand result as text: the decimal, the date-time fields, or 0/1.
    std::string operand(int32_t rc, const dop_data& op, int kind)
    {
        std::string text = kNull;
        // The value fields are read only in the value state; in other states the text remains
        // "NULL".
        if (op.state == DOP_STATE_VALUE) {
            if (kind == 0) {
                char buf[64];
                uint32_t n = 0;
                xdec_to_char2(&op.dec.value, buf, sizeof buf, &n);
                text.assign(buf, n);
            } else if (kind == 1) {
                char buf[64];
                snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d",
                         xqtime_get_year(&op.dt.value), xqtime_get_month(&op.dt.value),
                         xqtime_get_day(&op.dt.value), xqtime_get_hour(&op.dt.value),
                         xqtime_get_min(&op.dt.value), xqtime_get_sec(&op.dt.value));
                text = buf;
            } else {
                text = std::to_string(op.i.value);
            }
        }
        return rc == 0 ? text : "rc=" + std::to_string(rc);
    }

    // Counterpart of fun() for typed results: kind 0 asks for a number, 1 for a date-time, and
    // other values for a boolean. The same kind tells operand() which field to print.
    std::string value(int kind, uint32_t mode, const std::string& doc_text,
                      const std::string& path_text, const Clause& c)
    {
        std::string doc = jsonb(doc_text);
        jpath_expr p;
        EXPECT_EQ(compile_with(path_text, c, &p), 0) << path_text;
        call_mode(mode, 0);
        dop_data op;
        // Filled with a junk pattern, so a state or value the call forgets to write does not pass
        // for a plausible zero.
        memset(&op, 0x5A, sizeof op);
        int32_t rc;
        switch (kind) {
        case 0:
            rc = jsonb_value_number(ctx_.get(), doc.data(), (uint32_t)doc.size(), &p, &op);
            break;
        case 1:
            rc = jsonb_value_date(ctx_.get(), doc.data(), (uint32_t)doc.size(), &p, &op);
            break;
        default:
            rc = jsonb_value_boolean(ctx_.get(), doc.data(), (uint32_t)doc.size(), &p, &op);
            break;
        }
        call_mode(0, 0);
        // operand() drops the value when there is an error code, so the state has to be checked
        // here.
        if (rc != 0) {
            EXPECT_EQ(op.state, DOP_STATE_NULL) << "a failure leaves no value";
        }
        return operand(rc, op, kind);
    }
};

// Shorthand for table rows. on_mismatch, format and datatype keep their defaults, so a case that
// needs them sets them on the returned copy.
Clause
cl(uint32_t cls, uint32_t wrapper, uint32_t on_error, uint32_t on_empty, uint32_t scalars = 0)
{
    Clause c;
    c.cls = cls;
    c.wrapper = wrapper;
    c.on_error = on_error;
    c.on_empty = on_empty;
    c.scalars = scalars;
    return c;
}

TEST_F(QueryValue, CharacterResultsByClause)
{
    // There is no member q, so $.q is the path that finds nothing; $.z finds a JSON null, which is
    // a different case.
    const char* obj = "{\"a\":\"x\",\"n\":1,\"o\":{\"b\":1},\"arr\":[1,2],\"z\":null,\"e\":\"\"}";
    struct Case {
        // 0 is Oracle, 1 is pg and 2 is mysql.
        uint32_t mode;
        // 1 for a call in query form, 0 for value form. The same $.a gives "x" with its quotes in
        // the first and without them in the second.
        uint32_t query;
        const char* path;
        Clause c;
        // Expected text in the format of result(). For class 7 it is the printed form of the
        // binary value.
        const char* want;
    } cases[] = {
        // Bare strings only in a value-form call of one scalar without wrapper 2.
        {0, 0, "$.a", cl(3, 1, 2, 0), "x"},
        {0, 1, "$.a", cl(3, 1, 2, 0), "\"x\""},
        {0, 0, "$.a", cl(3, 2, 2, 0), "[\"x\"]"},
        // Wrappers of JSON_QUERY.
        {0, 1, "$.arr[*]", cl(3, 1, 2, 0), "rc=-3103"},
        {0, 1, "$.arr[*]", cl(3, 1, 0, 0), kNull},
        {0, 1, "$.arr[*]", cl(3, 3, 2, 0), "[1,2]"},
        {0, 1, "$.arr[*]", cl(3, 2, 2, 0), "[1,2]"},
        {0, 1, "$.o", cl(3, 3, 2, 0), "{\"b\":1}"},
        {0, 1, "$.n", cl(3, 1, 2, 0, 2), "rc=-3103"},
        {0, 1, "$.n", cl(3, 3, 2, 0, 2), "[1]"},
        {0, 1, "$.n", cl(3, 3, 2, 0, 1), "1"},
        // A JSON null: SQL NULL in value form or without wrapper, else the text.
        {0, 0, "$.z", cl(3, 1, 2, 0), kNull},
        {0, 1, "$.z", cl(3, 2, 2, 0), "[null]"},
        // JSON_VALUE checks by mode.
        {0, 0, "$.o", cl(3, 1, 2, 0), "rc=-3106"},
        {2, 0, "$.o", cl(3, 1, 2, 0), "{\"b\":1}"},
        {1, 0, "$.o", cl(3, 1, 2, 0), "{\"b\":1}"},
        {0, 0, "$.arr[*]", cl(3, 1, 2, 0), "rc=-3107"},
        // No value: Oracle without ON EMPTY falls to ON ERROR, mysql is NULL, pg -3104.
        {0, 0, "$.q", cl(3, 1, 0, 0), kNull},
        {0, 0, "$.q", cl(3, 1, 2, 0), "rc=-3104"},
        {0, 0, "$.q", cl(3, 1, 3, 0), "[]"},
        {2, 0, "$.q", cl(3, 1, 2, 0), kNull},
        {1, 0, "$.q", cl(3, 1, 0, 0), "rc=-3104"},
        {0, 0, "$.q", cl(3, 1, 2, 1), kNull},
        {0, 0, "$.q", cl(3, 1, 2, 2), "rc=-3104"},
        {0, 0, "$.q", cl(3, 1, 0, 3), "[]"},
        {0, 0, "$.q", cl(3, 1, 0, 8), "[]"},
        {0, 0, "$.q", cl(3, 1, 0, 7), "{}"},
        {0, 0, "$.q", cl(7, 1, 0, 3), kNull},
        {0, 0, "$.q", cl(7, 1, 0, 7), kNull},
        {0, 0, "$.q", cl(3, 1, 0, 4), "rc=-3104"},
        {0, 0, "$.q", cl(3, 1, 0, 5), "rc=-3104"},
        // ON ERROR constants.
        {0, 0, "$.o", cl(3, 1, 4, 0), "rc=100"},
        {0, 0, "$.o", cl(3, 1, 3, 0), "[]"},
        {0, 0, "$.o", cl(3, 1, 7, 0), "{}"},
        {0, 0, "$.o", cl(7, 1, 7, 0), kNull},
        {0, 0, "$.o", cl(3, 1, 5, 0), kNull},
        // An empty text is SQL NULL in Oracle mode only.
        {0, 0, "$.e", cl(3, 1, 2, 0), kNull},
        {2, 0, "$.e", cl(3, 1, 2, 0), ""},
        // Binary JSON results.
        {0, 1, "$.arr[*]", cl(7, 3, 2, 0), "[1,2]"},
        {0, 1, "$.arr[0]", cl(7, 1, 2, 0), "1"},
        {0, 0, "$.a", cl(7, 1, 2, 0), "\"x\""},
        {0, 1, "$.o", cl(7, 2, 2, 0), "[{\"b\":1}]"},
    };
    for (const Case& c : cases) {
        // Many rows share a path, so the trace names the settings that tell them apart.
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.query) + " " + c.path +
                     " class " + std::to_string(c.c.cls) + " wrapper " +
                     std::to_string(c.c.wrapper) + " error " + std::to_string(c.c.on_error) +
                     " empty " + std::to_string(c.c.on_empty));
        EXPECT_EQ(fun(c.mode, c.query, obj, c.path, c.c), c.want);
    }
}

TEST_F(QueryValue, LengthLimitAndLayout)
{
    // The string is six bytes long, so a limit of 6 just fits and a limit of 5 is one short.
    const char* doc = "{\"s\":\"abcdef\",\"arr\":[1,2]}";
    struct Case {
        // Built by lambdas called on the spot, because cl() takes neither a length limit nor a
        // format.
        Clause c;
        uint32_t query;
        const char* path;
        const char* want;
    } cases[] = {
        {[] {
             Clause c = cl(3, 1, 2, 0);
             c.datatype = 6;
             return c;
         }(),
         0, "$.s", "abcdef"},
        {[] {
             Clause c = cl(3, 1, 2, 0);
             c.datatype = 5;
             return c;
         }(),
         0, "$.s", "rc=-3111"},
        {[] {
             // The same overflow as the row above, but on_error 0 turns it into NULL with return
             // code 0.
             Clause c = cl(3, 1, 0, 0);
             c.datatype = 5;
             return c;
         }(),
         0, "$.s", kNull},
        {[] {
             // Class 5 reports the same overflow with a code of its own, -6181 instead of -3111.
             Clause c = cl(5, 1, 2, 0);
             c.datatype = 5;
             return c;
         }(),
         0, "$.s", "rc=-6181"},
        {[] {
             Clause c = cl(6, 1, 3, 0);
             c.datatype = 5;
             return c;
         }(),
         0, "$.s", "[]"},
        {[] {
             // Format 2 puts each item on its own line, indented by two spaces per level. The path
             // yields two items, and the wrapper supplies the single pair of brackets.
             Clause c = cl(3, 2, 2, 0);
             c.format = 2;
             return c;
         }(),
         1, "$.arr[*]", "[\n  1,\n  2\n]"},
        {[] {
             // Here the path yields one value that is itself an array, so wrapper 2 adds a second
             // level around it.
             Clause c = cl(3, 2, 2, 0);
             c.format = 2;
             return c;
         }(),
         1, "$.arr", "[\n  [\n    1,\n    2\n  ]\n]"},
        {[] {
             Clause c = cl(3, 1, 2, 0);
             c.format = 1;
             return c;
         }(),
         0, "$.s", "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(fun(0, c.query, doc, c.path, c.c), c.want);
    }
}

TEST_F(QueryValue, VectorResults)
{
    // A vector must be one array holding numbers alone. The string inside w and the bare string s
    // give -14307, while an empty array is accepted.
    const char* doc = "{\"v\":[1,2.5,-3],\"w\":[1,\"x\"],\"s\":\"x\",\"z\":null,\"e\":[]}";
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"$.v", "[1,2.5,-3]"}, {"$.e", "[]"},  {"$.w", "rc=-14307"},
        {"$.s", "rc=-14307"},  {"$.z", kNull}, {"$.v[*]", "rc=-3107"},
    };
    // The path $.v[*] fails with the multi-value code although its items are numbers, because it
    // yields three items and not one array.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Clause k = cl(8, 1, 2, 0);
        k.datatype = 0;
        EXPECT_EQ(fun(0, 0, doc, c.path, k), c.want);
    }
}

TEST_F(QueryValue, NullAndDamagedDocuments)
{
    jpath_expr p;
    ASSERT_EQ(compile_with("$.a", cl(3, 1, 2, 0), &p), 0);
    // A non-null address and a length of 7 are planted first, so the checks below prove that a
    // null document resets both outputs.
    char* out = reinterpret_cast<char*>(&p);
    uint32_t len = 7;
    EXPECT_EQ(jsonb_fun_varchar(ctx_.get(), nullptr, 0, &p, &out, &len), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0u);
    dop_data op;
    // Planted for the same reason: the call has to change the state to NULL itself.
    op.state = DOP_STATE_VALUE;
    EXPECT_EQ(jsonb_value_number(ctx_.get(), nullptr, 0, &p, &op), 0);
    EXPECT_EQ(op.state, DOP_STATE_NULL);

    std::string doc = jsonb("{\"a\":1}");
    std::string bad = doc;
    // One flipped bit in the first byte is enough for the document to be refused with -3105.
    bad[0] ^= 1;
    EXPECT_EQ(jsonb_fun_varchar(ctx_.get(), bad.data(), (uint32_t)bad.size(), &p, &out, &len),
              -3105);
    EXPECT_EQ(jsonb_fun_varchar_ex(ctx_.get(), bad.data(), (uint32_t)bad.size(), &p, 0, &out, &len),
              -3105);
    EXPECT_EQ(jsonb_value_boolean(ctx_.get(), bad.data(), 10, &p, &op), -3105);
    jpath_expr quiet;
    // Damage also goes through ON ERROR: with setting 0 the same bytes give return code 0 and no
    // buffer.
    ASSERT_EQ(compile_with("$.a", cl(3, 1, 0, 0), &quiet), 0);
    EXPECT_EQ(jsonb_fun_varchar(ctx_.get(), bad.data(), (uint32_t)bad.size(), &quiet, &out, &len),
              0);
    EXPECT_EQ(out, nullptr);
}

TEST_F(QueryValue, BinaryListMarksEveryThirtySecondEntry)
{
    std::string text = "[";
    // Thirty-three items, numbered 0 to 32, are the fewest that reach a second marked entry, at
    // index 32.
    for (int i = 0; i < 33; i++) {
        text += (i ? "," : "") + std::to_string(i);
    }
    text += "]";
    std::string doc = jsonb(text);
    // The list is built with and without the checksum setting, and the entry table must come out
    // the same.
    for (uint32_t crc : {0u, 1u}) {
        SCOPED_TRACE(crc);
        jpath_expr p;
        ASSERT_EQ(compile_with("$[*]", cl(7, 2, 2, 0), &p), 0);
        // Query form, so that the wrapper builds one array from the selected items.
        ctx_->text_kind = 1;
        ctx_->jsonb_crc = crc;
        char* out = nullptr;
        uint32_t len = 0;
        ASSERT_EQ(jsonb_fun_varchar(ctx_.get(), doc.data(), (uint32_t)doc.size(), &p, &out, &len),
                  0);
        ctx_->text_kind = 0;
        std::string b(out, len);
        json_memobj_free(&env_, memobj_, out);
        // The checksum setting adds the 0x40000000 bit to this word; the top bit is set in both
        // rounds.
        EXPECT_EQ(word_at(b, 4), crc ? 0xC0000000u : 0x80000000u);
        EXPECT_EQ(jsonb_check_is_valid(b.data(), (uint32_t)b.size()), 1);
        // The word at byte 16 holds the item count in its low bits, with 0x40000000 set above it.
        // The entry table follows at byte 20.
        EXPECT_EQ(word_at(b, 16), 33u | 0x40000000u);
        for (uint32_t i = 0; i < 33; i++) {
            uint32_t w = word_at(b, 20 + 4 * i);
            // End of item i: 4 bytes for the count word, 132 for the 33 entries and 8 for each
            // value so far. That is 144 for item 0 and 400 for item 32.
            uint32_t end = 4 + 4 * 33 + 8 * (i + 1);
            // Entries 0 and 32 carry an end offset under 0x90000000; the entries between them
            // carry just their length, 8, under 0x10000000.
            EXPECT_EQ(w, i % 32 == 0 ? (0x90000000u | end) : 0x10000008u) << i;
        }
        std::string printed;
        ASSERT_EQ(print_jsonb(b, 0, 2, &printed), 0);
        // Shows that the items also kept their order and values.
        EXPECT_EQ(printed, text);
    }
}

TEST_F(QueryValue, NumberResults)
{
    const char* doc = "{\"s\":\"12.50\",\"d\":123.456,\"i\":12,\"big\":12345,\"t\":true,"
                      "\"f\":false,\"z\":null,\"e\":\"\",\"x\":\"abc\",\"o\":{\"a\":1}}";
    auto num = [](uint32_t prec, uint32_t scale, uint32_t on_error, uint32_t on_mismatch) {
        Clause c = cl(1, 1, on_error, 0);
        // Precision sits above the low eight bits and scale within them, so precision 10 with
        // scale 1 is 2561.
        c.datatype = (prec << 8) | scale;
        c.on_mismatch = on_mismatch;
        return c;
    };
    struct Case {
        uint32_t mode;
        const char* path;
        Clause c;
        // Scale rounds: 123.456 at scale 2 gives 123.46. An empty string is NULL in mode 0 but
        // fails with -6128 in mode 2, where on_mismatch 1 does not help.
        const char* want;
    } cases[] = {
        {0, "$.s", num(10, 1, 2, 0), "12.5"},     {0, "$.d", num(10, 2, 2, 0), "123.46"},
        {0, "$.i", num(10, 0, 2, 0), "12"},       {0, "$.t", num(10, 0, 2, 0), "1"},
        {0, "$.f", num(10, 0, 2, 0), "0"},        {0, "$.z", num(10, 0, 2, 0), kNull},
        {0, "$.e", num(10, 0, 2, 0), kNull},      {2, "$.e", num(10, 0, 2, 0), "rc=-6128"},
        {2, "$.e", num(10, 0, 2, 1), "rc=-6128"},  // not a mismatch
        {0, "$.x", num(10, 0, 2, 1), kNull},      {0, "$.x", num(10, 0, 0, 2), "rc=-6128"},
        {0, "$.x", num(10, 0, 0, 0), kNull},      {0, "$.x", num(10, 0, 4, 0), "rc=100"},
        {0, "$.o", num(10, 0, 2, 0), "rc=-3106"}, {0, "$.o", num(10, 0, 2, 1), "rc=-3106"},
        {1, "$.o", num(10, 0, 2, 0), "rc=-6128"}, {0, "$.q", num(10, 0, 2, 0), "rc=-3104"},
        {0, "$.q", num(10, 0, 0, 0), kNull},      {2, "$.q", num(10, 0, 2, 0), kNull},
        {1, "$.q", num(10, 0, 0, 0), "rc=-3104"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.path);
        EXPECT_EQ(value(0, c.mode, doc, c.path, c.c), c.want);
    }
    // A value that does not fit the precision is the formatter's refusal, which
    // ON MISMATCH does not cover.
    std::string r = value(0, 0, doc, "$.big", num(3, 0, 2, 1));
    // Only the "rc=-" prefix is checked, so this accepts any negative code. The value 12345 needs
    // five digits and the precision allows three.
    EXPECT_EQ(r.rfind("rc=-", 0), 0u) << r;
}

TEST_F(QueryValue, DateAndBooleanResults)
{
    const char* doc = "{\"ts\":\"2024-03-05 10:11:12\",\"n\":5,\"t\":true,\"f\":false,"
                      "\"z\":null,\"e\":\"\",\"x\":\"not a date\",\"o\":[1]}";
    auto dt = [](uint32_t datatype, uint32_t on_error, uint32_t on_mismatch) {
        Clause c = cl(2, 1, on_error, 0);
        // Type 3 keeps the date and clears the time, while 16 keeps both: the same string ends in
        // 00:00:00 or 10:11:12. Boolean rows pass 0.
        c.datatype = datatype;
        c.on_mismatch = on_mismatch;
        return c;
    };
    struct Case {
        // Passed on to value(): 1 for date-times, 2 for booleans.
        int kind;
        uint32_t mode;
        const char* path;
        Clause c;
        // A number is no date (-6118) and no boolean (-6111), and on_mismatch 1 turns either into
        // NULL. The array in mode 1 still fails as a date under that setting.
        const char* want;
    } cases[] = {
        {1, 0, "$.ts", dt(3, 2, 0), "2024-03-05 00:00:00"},
        {1, 0, "$.ts", dt(16, 2, 0), "2024-03-05 10:11:12"},
        {1, 0, "$.n", dt(3, 2, 0), "rc=-6118"},
        {1, 0, "$.n", dt(3, 2, 1), kNull},
        {1, 0, "$.t", dt(3, 0, 2), "rc=-6118"},
        {1, 0, "$.x", dt(3, 2, 1), kNull},
        {1, 0, "$.z", dt(3, 2, 0), kNull},
        {1, 0, "$.e", dt(3, 2, 0), kNull},
        {1, 2, "$.e", dt(3, 2, 1), "rc=-6118"},
        {1, 1, "$.o", dt(3, 2, 1), "rc=-6118"},
        {2, 0, "$.t", dt(0, 2, 0), "1"},
        {2, 0, "$.f", dt(0, 2, 0), "0"},
        {2, 0, "$.z", dt(0, 2, 0), kNull},
        {2, 0, "$.n", dt(0, 2, 0), "rc=-6111"},
        {2, 0, "$.n", dt(0, 2, 1), kNull},
        {2, 0, "$.ts", dt(0, 0, 2), "rc=-6111"},
        {2, 1, "$.o", dt(0, 2, 0), "rc=-3113"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.mode) + " " + c.path);
        EXPECT_EQ(value(c.kind, c.mode, doc, c.path, c.c), c.want);
    }
}

TEST_F(QueryValue, PgAndMysqlExtraction)
{
    const char* doc = "{\"a\":\"x\",\"z\":null,\"arr\":[1,\"y\"],\"o\":{\"b\":[true]}}";
    struct Case {
        uint32_t mode;
        const char* path;
        // With 1 the result is binary JSON, so strings keep their quotes and a JSON null stays a
        // value. With 0, mode 1 strips the quotes and turns that null into SQL NULL.
        uint32_t as_binary;
        // Several items come out as a bare list, 1,"y", for mode 1 text and as an array in the
        // other combinations. A path that finds nothing gives code 100 in both modes.
        const char* want;
    } cases[] = {
        {1, "$.a", 0, "x"},
        {1, "$.a", 1, "\"x\""},
        {1, "$.z", 0, kNull},
        {1, "$.z", 1, "null"},
        {2, "$.z", 0, "null"},
        {1, "$.o", 0, "{\"b\":[true]}"},
        {1, "$.arr[*]", 0, "1,\"y\""},
        {2, "$.arr[*]", 0, "[1,\"y\"]"},
        {2, "$.arr[*]", 1, "[1,\"y\"]"},
        {1, "$.arr[*]", 1, "[1,\"y\"]"},
        {2, "$.arr[0]", 1, "1"},
        {1, "$.q", 0, "rc=100"},
        {2, "$.q", 1, "rc=100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.path + " " + std::to_string(c.as_binary));
        std::string d = jsonb(doc);
        jpath_expr p;
        ASSERT_EQ(compile_with(c.path, cl(3, 1, 2, 0), &p), 0);
        // Set after the document is encoded and the path compiled, so only the extraction itself
        // sees it.
        ctx_->json_mode = c.mode;
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc = jsonb_fun_varchar_ex(ctx_.get(), d.data(), (uint32_t)d.size(), &p, c.as_binary,
                                          &out, &len);
        ctx_->json_mode = 0;
        EXPECT_EQ(result(rc, out, len, c.as_binary == 1), c.want);
    }
}

TEST_F(QueryValue, TreeExtractionAndCasts)
{
    text_mode(1);
    const char* doc = "{\"a\":{\"b\":\"x\\ty\"},\"z\":null,\"n\":[1,2]}";
    struct PgCase {
        const char* path;
        // With 1 the string comes out raw, with a real tab in it; with 0 it stays JSON, quoted and
        // with the tab escaped.
        uint32_t as_text;
        const char* want;
    } pg[] = {
        {"$.a.b", 1, "x\ty"}, {"$.a.b", 0, "\"x\\ty\""}, {"$.z", 1, kNull},
        {"$.z", 0, "null"},   {"$.n", 1, "[1,2]"},       {"$.q", 1, "rc=100"},
    };
    for (const PgCase& c : pg) {
        SCOPED_TRACE(c.path);
        jpath_expr p;
        ASSERT_EQ(compile(c.path, &p), 0);
        json_node* d = tree(doc);
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc = json_fun_varchar_pg(ctx_.get(), d, &p, c.as_text, &out, &len);
        EXPECT_EQ(result(rc, out, len, false), c.want);
    }
    jpath_expr p;
    ASSERT_EQ(compile("$.a", &p), 0);
    char* out = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(json_fun_varchar_pg(ctx_.get(), nullptr, &p, 1, &out, &len), 0);
    EXPECT_EQ(out, nullptr);

    // Each node goes through both casts, so a row gives one expected outcome per target type.
    struct CastCase {
        const char* text;
        uint32_t mode;
        const char* number;
        // A number or boolean node is refused by its type (-6149), whereas a string is tried and
        // fails on its text (-6118).
        const char* date;
    } casts[] = {
        {"12", 0, "12", "rc=-6149"},
        {"2.75", 0, "2.75", "rc=-6149"},
        {"\"7.5\"", 0, "7.5", "rc=-6118"},
        {"\"2024-01-02 03:04:05\"", 0, "rc=-6128", "2024-01-02 03:04:05"},
        {"\"\"", 0, kNull, kNull},
        {"\"\"", 2, "rc=-6128", "rc=-6128"},
        {"true", 0, "1", "rc=-6149"},
        {"null", 0, kNull, kNull},
        {"{\"a\":1}", 0, "rc=-3106", "rc=-3106"},
        {"[1]", 0, "rc=-3106", "rc=-3106"},
    };
    for (const CastCase& c : casts) {
        SCOPED_TRACE(c.text);
        json_node* n = tree(c.text);
        ASSERT_NE(n, nullptr);
        // Switched after the node is built, so the case's mode governs the two casts and not the
        // parsing.
        ctx_->json_mode = c.mode;
        dop_data op;
        int32_t rc = json_cast_to_number(ctx_.get(), n, &op);
        EXPECT_EQ(operand(rc, op, 0), c.number);
        rc = json_cast_to_date(ctx_.get(), n, &op);
        EXPECT_EQ(operand(rc, op, 1), c.date);
        // Documents after the first are therefore parsed under mode 1.
        ctx_->json_mode = 1;
    }
    // Several results of a tree path are a virtual array: a multi-value error.
    ctx_->json_mode = 0;
    json_node* d = tree("[1,2,3]");
    jpath_expr all;
    ASSERT_EQ(compile("$[0 to 1]", &all), 0);
    json_node* sel = nullptr;
    ASSERT_EQ(json_query(ctx_.get(), d, &all, &sel), 0);
    dop_data op;
    EXPECT_EQ(json_cast_to_number(ctx_.get(), sel, &op), -3107);
    // The check both reads and writes the wrapper. Setting 1 refuses the two-item selection, while
    // 3 is accepted and rewritten to 1 in place.
    uint32_t wrapper = 1;
    EXPECT_EQ(json_fun_query_check(&all, sel, &wrapper), -3103);
    wrapper = 3;
    EXPECT_EQ(json_fun_query_check(&all, sel, &wrapper), 0);
    EXPECT_EQ(wrapper, 1u);
    // The selection is refused as a vector although its items are numbers; the real array d, with
    // the same kind of items, passes.
    EXPECT_EQ(json_vector_query_check(sel), -14307);
    EXPECT_EQ(json_vector_query_check(d), 0);
}

}  // namespace
}  // namespace json_test
