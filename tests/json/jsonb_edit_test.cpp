// Binary JSON edited without a tree: each result equals, byte for byte, what the
// tree writer makes of the same value (checksum included), across the boundary
// entries at every 32nd index; refusals and damaged arguments give their codes.
#include <string>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"

namespace json_test {
namespace {

// Expected values come from passing the equivalent text through jsonb(), so no expected bytes are
// written by hand.
class JsonbEdit : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        jsonb_mode(0);
    }
    // Builds the elements 0 to n-1, then extra if given: array_text(2, "7") is [0,1,7] and
    // array_text(0, "7") is [7].
    static std::string array_text(int n, const std::string& extra = "")
    {
        std::string s = "[";
        for (int i = 0; i < n; i++) {
            s += (i ? "," : "") + std::to_string(i);
        }
        if (!extra.empty()) {
            s += (n ? "," : "") + extra;
        }
        return s + "]";
    }
    // Keys start at k100 so that they have one length for the counts used here; object_text(2) is
    // {"k100":0,"k101":1}.
    static std::string object_text(int n, const std::string& extra = "")
    {
        std::string s = "{";
        for (int i = 0; i < n; i++) {
            s += (i ? "," : "") + std::string("\"k") + std::to_string(100 + i) +
                 "\":" + std::to_string(i);
        }
        if (!extra.empty()) {
            s += (n ? "," : "") + extra;
        }
        return s + "}";
    }
    std::string take(int32_t rc, char* out, uint32_t len)
    {
        // A refusal becomes text such as rc=-6803, so a comparison with expected bytes fails and
        // shows the code.
        if (rc != 0) {
            return "rc=" + std::to_string(rc);
        }
        std::string b(out, len);
        // The bytes are copied before the block goes back to memobj_, so pass a result once, and
        // only if it was allocated there.
        json_memobj_free(&env_, memobj_, out);
        return b;
    }
};

// The new element gets index n. At a multiple of 32 its entry holds an end offset, elsewhere its
// length. The added entry also moves the data by 4 bytes, so the offsets in existing boundary
// entries must grow by 4: with n = 33, those at 0 and 32.
TEST_F(JsonbEdit, ArrayAppendMatchesTheWriter)
{
    const char* values[] = {"7", "\"str\"", "null", "[1,[2]]", "{\"a\":true}", "2.50", "false"};
    for (uint32_t crc : {0u, 1u}) {
        jlpca_deinit(ctx_.get());
        init(JSON_OUT_JSONB, 0, crc);
        for (int n : {0, 1, 30, 31, 32, 33, 63, 64, 65}) {
            for (const char* v : values) {
                SCOPED_TRACE(std::to_string(crc) + " " + std::to_string(n) + " " + v);
                std::string arr = jsonb(array_text(n));
                // The value is a complete binary value with its own header. For 7, the header and
                // the scalar's count word must be dropped; the entry and its 8 data bytes go into
                // the array.
                std::string val = jsonb(v);
                char* out = nullptr;
                uint32_t len = 0;
                int32_t rc = jsonb_array_append_value(ctx_.get(), arr.data(), (uint32_t)arr.size(),
                                                      val.data(), (uint32_t)val.size(), &out, &len);
                std::string got = take(rc, out, len);
                EXPECT_EQ(got, jsonb(array_text(n, v)));
                EXPECT_EQ(jsonb_check_is_valid(got.data(), (uint32_t)got.size()), 1);
            }
            // A null value is JSON null: the word 0x60000000 and no data.
            std::string arr = jsonb(array_text(n));
            char* out = nullptr;
            uint32_t len = 0;
            int32_t rc = jsonb_array_append_value(ctx_.get(), arr.data(), (uint32_t)arr.size(),
                                                  nullptr, 0, &out, &len);
            std::string got = take(rc, out, len);
            EXPECT_EQ(got, jsonb(array_text(n, "null")));
            // At a multiple of 32 the null's entry also carries the boundary flag and an offset,
            // so the bare word is expected at the other counts.
            if (n % 32 != 0) {
                // Entries start at byte 20, after the 16-byte header and the 4-byte count word;
                // for n = 33 the new one is at 20 + 132 = 152.
                EXPECT_EQ(word_at(got, 20 + 4 * (size_t)n), 0x60000000u);
            }
        }
    }
}

TEST_F(JsonbEdit, OneMemberObject)
{
    struct Case {
        const char* key;
        // Number of spaces added behind the key; they count in its stored length.
        uint32_t pad;
        const char* value;  // null: JSON null
        const char* text;  // the same object as text
    } cases[] = {
        {"k", 0, "1", "{\"k\":1}"},        {"key", 2, "\"v\"", "{\"key  \":\"v\"}"},
        {"", 0, "[1,2]", "{\"\":[1,2]}"},  {"", 3, "{}", "{\"   \":{}}"},
        {"n", 0, nullptr, "{\"n\":null}"},
    };
    for (uint32_t crc : {0u, 1u}) {
        jlpca_deinit(ctx_.get());
        init(JSON_OUT_JSONB, 0, crc);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            std::string val = c.value ? jsonb(c.value) : std::string();
            char* out = nullptr;
            uint32_t len = 0;
            int32_t rc = jsonb_object_create_from_key_and_value(
                ctx_.get(), c.key, (uint32_t)strlen(c.key), c.pad, c.value ? val.data() : nullptr,
                (uint32_t)val.size(), &out, &len);
            std::string got = take(rc, out, len);
            EXPECT_EQ(got, jsonb(c.text));
            // Key entry 0 is a boundary, so it holds an end offset measured from the count word: 4
            // bytes of count, 8 of entries, then the key. For "key" with pad 2 that is 12 + 5 =
            // 17. 0xB joins the boundary flag 0x8 and the string kind 0x3.
            EXPECT_EQ(word_at(got, 20), 0xB0000000u | (12 + (uint32_t)strlen(c.key) + c.pad));
        }
    }
    // A key cut inside a character of the database character set.
    Charset gb(kGb);
    char* out = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(
        jsonb_object_create_from_key_and_value(ctx_.get(), "a\x81", 2, 0, nullptr, 0, &out, &len),
        -6819);
    EXPECT_EQ(out, nullptr);
}

TEST_F(JsonbEdit, ObjectConcat)
{
    for (uint32_t crc : {0u, 1u}) {
        jlpca_deinit(ctx_.get());
        // Mode 0 keeps members in text order. Sorting by key length would put z before k100, and
        // the new member would not come last.
        init(JSON_OUT_JSONB, 0, crc);
        // A member takes two entries, so the new key has entry index 2n: 30 for n = 15, the
        // boundary 32 for 16, and 64 for 32.
        for (int n : {0, 1, 15, 16, 17, 31, 32}) {
            for (const char* member :
                 {"\"z\":1", "\"\":[1,2]", "\"zz\":{\"a\":null}", "\"s\":\"t\""}) {
                SCOPED_TRACE(std::to_string(crc) + " " + std::to_string(n) + " " + member);
                std::string left = jsonb(object_text(n));
                std::string right = jsonb(std::string("{") + member + "}");
                char* out = nullptr;
                uint32_t len = 0;
                int32_t rc = jsonb_object_concat(ctx_.get(), left.data(), (uint32_t)left.size(),
                                                 right.data(), (uint32_t)right.size(), &out, &len);
                std::string got = take(rc, out, len);
                EXPECT_EQ(got, jsonb(object_text(n, member)));
            }
        }
    }
    // An empty right object gives the left value itself.
    std::string left = jsonb(object_text(2));
    std::string empty = jsonb("{}");
    char* out = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(jsonb_object_concat(ctx_.get(), left.data(), (uint32_t)left.size(), empty.data(),
                                  (uint32_t)empty.size(), &out, &len),
              0);
    // out is the left buffer here, so it must not go to take(), which would free memory owned by
    // the string.
    EXPECT_EQ(out, left.data());
    EXPECT_EQ(len, left.size());
}

// Key comparison respects case, so key does not clash with Key. Without the unique check a
// duplicate is appended, not merged.
TEST_F(JsonbEdit, DuplicateCheckAndRefusals)
{
    std::string left = jsonb("{\"Key\":1,\"b\":2}");
    struct Case {
        const char* right;
        uint32_t unique;
        const char* want;  // text of the result, or the code
    } cases[] = {
        {"{\"Key\":3}", 1, "rc=-3123"},
        {"{\"key\":3}", 1, "{\"Key\":1,\"b\":2,\"key\":3}"},
        {"{\"Key\":3}", 0, "{\"Key\":1,\"b\":2,\"Key\":3}"},
        {"{\"x\":1,\"y\":2}", 0, "rc=-6803"},
        {"[1]", 0, "rc=-6803"},
        {"5", 0, "rc=-6803"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.right);
        std::string right = jsonb(c.right);
        ctx_->unique_keys = c.unique;
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc = jsonb_object_concat(ctx_.get(), left.data(), (uint32_t)left.size(),
                                         right.data(), (uint32_t)right.size(), &out, &len);
        // Reset so that the check is off when the next round converts its right value.
        ctx_->unique_keys = 0;
        // got starts as the code and is replaced by the printed text on success, so one column of
        // the table covers both outcomes.
        std::string got = "rc=" + std::to_string(rc);
        if (rc == 0) {
            EXPECT_EQ(print_jsonb(take(rc, out, len), 0, 2, &got), 0);
        }
        EXPECT_EQ(got, c.want);
    }
    // Wrong kinds and damaged arguments.
    std::string arr = jsonb("[1]");
    std::string obj = jsonb("{\"a\":1}");
    char* out = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(jsonb_array_append_value(ctx_.get(), obj.data(), (uint32_t)obj.size(), nullptr, 0,
                                       &out, &len),
              -6803);
    EXPECT_EQ(jsonb_object_concat(ctx_.get(), arr.data(), (uint32_t)arr.size(), obj.data(),
                                  (uint32_t)obj.size(), &out, &len),
              -6803);
    // Counts larger than the bytes behind them.
    std::string big = arr;
    // Byte 16 holds the count word. 1000 elements would need 4000 bytes of entries, while the
    // whole value has 32.
    cpu_write_4bytes(&big[16], 0x40000000u | 1000);
    EXPECT_EQ(jsonb_array_append_value(ctx_.get(), big.data(), (uint32_t)big.size(), nullptr, 0,
                                       &out, &len),
              -3105);
    std::string bigo = obj;
    cpu_write_4bytes(&bigo[16], 0x20000000u | 1000);
    EXPECT_EQ(jsonb_object_concat(ctx_.get(), bigo.data(), (uint32_t)bigo.size(), obj.data(),
                                  (uint32_t)obj.size(), &out, &len),
              -3105);
    std::string lying = obj;
    // The true key end is 12 + 1 = 13. The damaged object is tried as the right argument and then
    // as the left.
    cpu_write_4bytes(&lying[20], 0xB0000000u | 500);  // key end past the data
    EXPECT_EQ(jsonb_object_concat(ctx_.get(), obj.data(), (uint32_t)obj.size(), lying.data(),
                                  (uint32_t)lying.size(), &out, &len),
              -3105);
    EXPECT_EQ(jsonb_object_concat(ctx_.get(), lying.data(), (uint32_t)lying.size(), obj.data(),
                                  (uint32_t)obj.size(), &out, &len),
              -3105);
    std::string bad = arr;
    // Byte 0 belongs to the magic word, so the value is refused both as the element and as the
    // array.
    bad[0] ^= 1;
    EXPECT_EQ(jsonb_array_append_value(ctx_.get(), arr.data(), (uint32_t)arr.size(), bad.data(),
                                       (uint32_t)bad.size(), &out, &len),
              -3105);
    EXPECT_EQ(jsonb_array_append_value(ctx_.get(), bad.data(), (uint32_t)bad.size(), nullptr, 0,
                                       &out, &len),
              -3105);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace json_test
