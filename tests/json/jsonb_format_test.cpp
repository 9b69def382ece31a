// Binary JSON: golden bytes of the writer, the checksum against zlib, the reader
// back into a tree, the type probe, the validity test, and malformed data.
#include <zlib.h>

#include "json_test_util.h"

namespace json_test {
namespace {

// Words are copied in the byte order of the host, so the expected strings have the file layout on
// a little-endian machine.
std::string
le32(std::initializer_list<uint32_t> words)
{
    std::string s;
    for (uint32_t w : words) {
        char b[4];
        memcpy(b, &w, 4);
        s.append(b, 4);
    }
    return s;
}

class Jsonb : public JsonTest {
protected:
    // Uses whatever output settings the last init() chose, so call that first. A failed conversion
    // is recorded but the test goes on, because a fatal assertion needs a function that returns
    // void.
    std::string jsonb(const std::string& text)
    {
        std::string out;
        EXPECT_EQ(convert(text, &out), 0) << text;
        return out;
    }
};

TEST_F(Jsonb, GoldenEmptyObjectAndScalar)
{
    init(JSON_OUT_JSONB, 1, 0);
    // Four header words (magic, flags, checksum, zero) come before the count word, whose top bits
    // give the kind: 0x2 object, 0x4 array, 0x1 scalar.
    EXPECT_EQ(jsonb("{}"), le32({JSONB_MAGIC, 0x80000000u, 0, 0, 0x20000000u}));
    std::string seven = jsonb("7");
    // A scalar is stored as a container of one. Its entry has kind 0x1 and length 8, then come the
    // low and high words of a 64-bit 7. Unlike entry 0 of an array, this entry has no boundary
    // flag.
    EXPECT_EQ(seven, le32({JSONB_MAGIC, 0x80000000u, 0, 0, 0x10000001u, 0x10000008u, 7, 0}));
    EXPECT_EQ(jsonb("[]"), le32({JSONB_MAGIC, 0x80000000u, 0, 0, 0x40000000u}));
    EXPECT_EQ(jsonb("\"ab\""),
              le32({JSONB_MAGIC, 0x80000000u, 0, 0, 0x10000001u, 0x30000002u}) + "ab");
}

TEST_F(Jsonb, ChecksumIsZlibCrc32)
{
    init(JSON_OUT_JSONB, 1, 1);
    std::string b = jsonb("{\"a\":[1,2.5,\"x\",true,false,null]}");
    ASSERT_GT(b.size(), 16u);
    // The checksum setting adds 0x40000000 to the flags word, which is 0x80000000 without it.
    EXPECT_EQ(word_at(b, 4), 0xC0000000u);
    // The sum covers the bytes from 16 on, so storing it at byte 8 does not change its own input.
    uLong z = crc32(0, (const Bytef*)b.data() + 16, (uInt)(b.size() - 16));
    EXPECT_EQ(word_at(b, 8), (uint32_t)z);
    EXPECT_EQ(jsonb_check_is_valid(b.data(), (uint32_t)b.size()), 1);

    // Any changed body byte makes every reader refuse the value.
    for (size_t i = 16; i < b.size(); i++) {
        std::string bad = b;
        // CRC-32 detects every single-bit change, so each position must fail, even one inside a
        // string where the structure stays valid.
        bad[i] ^= 0x01;
        json_node* t = nullptr;
        EXPECT_EQ(json_create_from_jsonb_data(ctx_.get(), bad.data(), (uint32_t)bad.size(), &t),
                  -3105);
        EXPECT_EQ(jsonb_check_is_valid(bad.data(), (uint32_t)bad.size()), 0);
        int32_t ct, sk;
        uint32_t cnt, vl, vo;
        EXPECT_EQ(jsonb_get_type(bad.data(), (uint32_t)bad.size(), &ct, &cnt, &sk, &vl, &vo),
                  -3105);
        std::string text;
        EXPECT_EQ(print_jsonb(bad, 0, 2, &text), -3105);
    }
}

TEST_F(Jsonb, ArrayOf33MarksEntries0And32)
{
    init(JSON_OUT_JSONB, 1, 0);
    std::string text = "[";
    for (int i = 0; i < 33; i++) {
        text += i ? ",1" : "1";
    }
    std::string b = jsonb(text + "]");
    const size_t h = 16;
    EXPECT_EQ(word_at(b, h), 0x40000000u | 33);
    // Offsets are measured from the count word, so the data starts behind it and the 33 entries,
    // at 4 + 132 = 136.
    uint32_t data0 = 4 + 4 * 33;
    for (uint32_t i = 0; i < 33; i++) {
        uint32_t w = word_at(b, h + 4 + 4 * i);
        if (i % 32 == 0) {
            // A boundary entry holds the end offset of its element: 136 + 8 = 144 for entry 0 and
            // 136 + 264 = 400 for entry 32. A lookup can therefore start from a nearby boundary
            // instead of adding up the lengths from the first entry.
            EXPECT_EQ(w, 0x80000000u | 0x10000000u | (data0 + 8 * (i + 1))) << i;
        } else {
            EXPECT_EQ(w, 0x10000008u) << i;
        }
    }
    EXPECT_EQ(b.size(), h + data0 + 33 * 8);
}

TEST_F(Jsonb, ObjectOf17MarksKeyEntry32)
{
    init(JSON_OUT_JSONB, 1, 0);
    // Keys k00..k16: one length, so the sorted order is the byte order.
    std::string text = "{";
    // The keys are written in descending order, so the ascending order checked below must come
    // from the writer's sort.
    for (int i = 16; i >= 0; i--) {
        char k[16];
        snprintf(k, sizeof k, "\"k%02d\":%d", i, i);
        text += k;
        if (i) {
            text += ",";
        }
    }
    std::string b = jsonb(text + "}");
    const size_t h = 16;
    EXPECT_EQ(word_at(b, h), 0x20000000u | 17);
    // End offset of the data walked so far, from the count word. It starts behind 34 entries, at 4
    // + 136 = 140.
    uint32_t running = 4 + 8 * 17;
    for (uint32_t m = 0; m < 17; m++) {
        // Key and value entries alternate, so member m has its key at 2m and its value at 2m + 1.
        // Member 16 puts its key on boundary 32; values have odd indexes and stay plain.
        uint32_t j = 2 * m;
        // Moves to the end of the 3-byte key, which is what a boundary entry stores: 143 for
        // member 0 and 140 + 16 * 11 + 3 = 319 for member 16.
        running += 3;
        uint32_t kw = word_at(b, h + 4 + 4 * j);
        if (j % 32 == 0) {
            EXPECT_EQ(kw, 0xB0000000u | running) << m;
        } else {
            EXPECT_EQ(kw, 0x30000003u) << m;
        }
        char k[8];
        snprintf(k, sizeof k, "k%02u", m);
        EXPECT_EQ(b.substr(h + running - 3, 3), k);
        // Skips the 8-byte integer that follows its key directly.
        running += 8;
        EXPECT_EQ(word_at(b, h + 4 + 4 * (j + 1)), 0x10000008u) << m;
    }
}

TEST_F(Jsonb, BinaryKeyPolicies)
{
    struct Case {
        uint32_t kind;
        uint32_t mode;
        const char* text;
        const char* printed;
    };
    // Mode 1 sorts by key length and then by bytes, so b comes before aa; mode 0 keeps the first
    // position of a key. Both keep the last value of a duplicate. Text output leaves duplicates in
    // place.
    const Case cases[] = {
        {JSON_OUT_JSONB, 1, "{\"b\":1,\"a\":2,\"b\":3}", "{\"a\":2,\"b\":3}"},
        {JSON_OUT_JSONB, 1, "{\"b\":1,\"aa\":2,\"a\":3}", "{\"a\":3,\"b\":1,\"aa\":2}"},
        {JSON_OUT_JSONB, 0, "{\"b\":1,\"a\":2,\"b\":3}", "{\"b\":3,\"a\":2}"},
        {JSON_OUT_TEXT, 1, "{\"b\":1,\"a\":2,\"b\":3}", "{\"b\":1,\"a\":2,\"b\":3}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        init(c.kind, c.mode, 1);
        std::string out;
        ASSERT_EQ(convert(c.text, &out), 0);
        if (c.kind == JSON_OUT_JSONB) {
            std::string text;
            ASSERT_EQ(print_jsonb(out, 0, 2, &text), 0);
            EXPECT_EQ(text, c.printed);
        } else {
            EXPECT_EQ(out, c.printed);
        }
    }
    init(JSON_OUT_JSONB, 1, 1);
    // With this set, a duplicate is an error instead of being replaced by the later value.
    ctx_->unique_keys = 1;
    std::string out;
    EXPECT_EQ(convert("{\"b\":1,\"a\":2,\"b\":3}", &out), -3123);
    EXPECT_STREQ(ctx_->err.err_msg, "Duplicate key names in JSON object");
}

// Checks the reader in two ways: the tree written again must give the same bytes, and the tree's
// text must equal the text printed directly from the binary value.
TEST_F(Jsonb, ReaderRebuildsTheTree)
{
    Charset cs(kUtf8);
    init(JSON_OUT_JSONB, 1, 1);
    const char* texts[] = {
        "{\"a\":[1,-2.5e3,\"x\\ny\",true,false,null,{}],\"bb\":{\"c\":[]}}",
        "7",
        "\"s\\t\"",
        "[]",
        "{}",
        "null",
        "-9223372036854775808",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        std::string b = jsonb(t);
        json_node* tree = nullptr;
        ASSERT_EQ(json_create_from_jsonb_data(ctx_.get(), b.data(), (uint32_t)b.size(), &tree), 0);
        ASSERT_NE(tree, nullptr);
        char* again = nullptr;
        uint32_t len = 0;
        ASSERT_EQ(json_to_jsonb_data(ctx_.get(), memobj_, tree, &again, &len), 0);
        EXPECT_EQ(bytes_of(again, len), b);
        json_memobj_free(&env_, memobj_, again);
        std::string direct;
        ASSERT_EQ(print_jsonb(b, 0, 2, &direct), 0);
        EXPECT_EQ(print(tree), direct);
    }
    // Number check: an overflowing decimal text fails to read back; one whose
    // exponent is beyond the double reader's range but whose value is finite (as
    // the text reader took it) reads back; a text that is no number does not.
    struct NumberCase {
        const char* text;
        int32_t rc;
    };
    // 1e999 exceeds the largest double, about 1.8e308, and fails. 0e4654 is zero whatever its
    // exponent, and 1e-4654 only underflows, so both read back.
    const NumberCase numbers[] = {
        {"[1e999]", -6102},  {"[1e4654]", -6102}, {"[0e4654]", 0},
        {"[-0.0E+9999]", 0}, {"[1e-4654]", 0},    {"[12.5e-1001]", 0},
    };
    for (const NumberCase& c : numbers) {
        SCOPED_TRACE(c.text);
        // The check is off while the text is converted, so that 1e999 gets into the binary value,
        // and on for the read, which is the step under test.
        ctx_->number_check = 0;
        std::string b = jsonb(c.text);
        ctx_->number_check = 2;
        json_node* tree = nullptr;
        EXPECT_EQ(json_create_from_jsonb_data(ctx_.get(), b.data(), (uint32_t)b.size(), &tree),
                  c.rc);
    }
}

TEST_F(Jsonb, WriterRefusesDateTimes)
{
    init(JSON_OUT_JSONB, 1, 0);
    // The node is created directly because JSON text has no date syntax that could produce one.
    json_node* n = json_mem_create(ctx_.get(), JSON_KIND_DATETIME);
    char* out = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(json_to_jsonb_data(ctx_.get(), memobj_, n, &out, &len), -3113);
    EXPECT_EQ(out, nullptr);
    // A missing tree is no error: it gives a bare 16-byte header with zero flags and no count
    // word.
    ASSERT_EQ(json_to_jsonb_data(ctx_.get(), memobj_, nullptr, &out, &len), 0);
    EXPECT_EQ(bytes_of(out, len), le32({JSONB_MAGIC, 0, 0, 0}));
    json_memobj_free(&env_, memobj_, out);
}

TEST_F(Jsonb, TypeProbe)
{
    init(JSON_OUT_JSONB, 1, 1);
    struct Case {
        const char* text;
        int32_t ctype;
        uint32_t count;
        int32_t skind;
        // Offset of the value: 16 for a container, which starts at its count word, and 24 for a
        // scalar, whose data follows the count word and one entry.
        uint32_t voff;
    };
    const Case cases[] = {
        {"{\"a\":1,\"b\":2}", 0x20000000, 2, 0, 16}, {"[1,2,3]", 0x40000000, 3, 0, 16},
        {"7", 0x10000000, 1, 0x10000000, 24},        {"\"abc\"", 0x10000000, 1, 0x30000000, 24},
        {"true", 0x10000000, 1, 0x50000000, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string b = jsonb(c.text);
        int32_t ct, sk;
        uint32_t cnt, vl, vo;
        ASSERT_EQ(jsonb_get_type(b.data(), (uint32_t)b.size(), &ct, &cnt, &sk, &vl, &vo), 0);
        EXPECT_EQ(ct, c.ctype);
        EXPECT_EQ(cnt, c.count);
        EXPECT_EQ(sk, c.skind);
        EXPECT_EQ(vo, c.voff);
        // A container's length is everything behind the header; a scalar's is the low 28 bits of
        // its entry, such as 3 for "abc".
        EXPECT_EQ(vl, c.voff == 16 ? b.size() - 16 : word_at(b, 20) & 0x0FFFFFFFu);
    }
    std::string none = le32({JSONB_MAGIC, 0, 0, 0});
    // 99 is a marker that shows whether the probe wrote to an output.
    int32_t ct = 99, sk = 99;
    uint32_t cnt = 99, vl = 99, vo = 99;
    EXPECT_EQ(jsonb_get_type(none.data(), 16, &ct, &cnt, &sk, &vl, &vo), -3105);
    EXPECT_EQ(ct, 99);  // outputs untouched on short data
    // This value is long enough to hold a count word but has the wrong magic. The probe then sets
    // the container type to -1, unlike the short data above.
    std::string wrong = le32({1, 0x80000000u, 0, 0, 0x20000000u});
    EXPECT_EQ(jsonb_get_type(wrong.data(), 20, &ct, &cnt, &sk, &vl, &vo), -3105);
    EXPECT_EQ(ct, -1);
    EXPECT_EQ(jsonb_check_is_valid(wrong.data(), 20), 0);
    EXPECT_EQ(jsonb_check_is_valid(none.data(), 16), 0);
    EXPECT_EQ(jsonb_check_is_valid(none.data(), 15), 0);
}

TEST_F(Jsonb, MalformedEntriesAreRefused)
{
    init(JSON_OUT_JSONB, 1, 0);
    // The flags leave out the checksum bit, so the entry checks are reached without a matching
    // checksum.
    const std::string hdr = le32({JSONB_MAGIC, 0x80000000u, 0, 0});
    // In the fourth value, for example, the key entry claims 5 bytes but just the 2 bytes "ab"
    // follow.
    const std::string bad[] = {
        hdr + le32({0x40000002u, 0x10000008u}),  // entries past the end
        hdr + le32({0x40000001u, 0x10000008u}),  // element past the end
        hdr + le32({0x40000001u, 0x80000000u | 0x10000000u | 0xFFFFFFF}),
        hdr + le32({0x20000001u, 0x30000005u, 0x60000000u}) + "ab",
        hdr + le32({0x10000001u, 0x30000009u}) + "abc",  // scalar past the end
        hdr + le32({0x40000001u, 0x10000004u, 0}),  // int64 of 4 bytes
        hdr + le32({0x40000001u, 0x70000000u}),  // unknown element kind
        hdr + le32({0x40000001u, 0x00000008u, 0x40000001u, 0x40000001u}),  // nested too short
    };
    for (const auto& b : bad) {
        json_node* t = nullptr;
        EXPECT_EQ(json_create_from_jsonb_data(ctx_.get(), b.data(), (uint32_t)b.size(), &t), -3105);
        std::string text;
        int32_t rc = print_jsonb(b, 0, 2, &text);
        // The printer may print such a value or refuse it; the test accepts both and rejects other
        // codes.
        EXPECT_TRUE(rc == -3105 || rc == 0);
    }
    // Nesting is bounded even when every level is well-formed.
    std::string deep = hdr;
    const uint32_t levels = JSONB_MAX_DEPTH + 5;
    for (uint32_t i = 0; i < levels; i++) {
        // Bytes inside this level: 8 for each deeper one (count word and entry) plus 4 for the
        // empty array at the centre. The innermost entry thus says 4, and the lengths agree all
        // the way down.
        uint32_t rest = (levels - i - 1) * 8 + 4;
        deep += le32({0x40000001u, rest});
    }
    deep += le32({0x40000000u});
    json_node* t = nullptr;
    EXPECT_EQ(json_create_from_jsonb_data(ctx_.get(), deep.data(), (uint32_t)deep.size(), &t),
              -3105);
    std::string text;
    EXPECT_EQ(print_jsonb(deep, 0, 2, &text), -3105);
}

}  // namespace
}  // namespace json_test
