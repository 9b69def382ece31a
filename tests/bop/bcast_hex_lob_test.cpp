/*
 * Checks the casts between hex text and binary columns and the casts that turn text into in-row
 * LOB values. A table drives single-row hex casts through prefixes, padding, cutting and empty
 * input, and further tests cover the digit limit, the name on the error stack and a random round
 * trip. The LOB test passes each result to expect_lob, which checks the head and then the data
 * behind it. Oracle mode is process-wide state that a guard object switches on for one case at a
 * time.
 */
#include "bcast_test_util.h"

#include <random>

#include "xq/dta.h"
#include "xq/nstr.h"

namespace {

using BcastHexLob = BcastTest;
using LenCast = decltype(&bcast_hex_varchar_to_binary);

/* Oracle mode in the cast settings and in the data layer. */
struct OracleMode {
    // Keeps a copy of global_dta_var before the body changes it, also when on is false, so the
    // destructor can assign it back in either case.
    explicit OracleMode(bool on) : saved(global_dta_var)
    {
        if (on) {
            global_dta_var.compatible_mode = 2;
            bcast_dll_var_init(2, 0, 1, 1);
        }
    }
    // Restores the data layer's variable only. The cast settings made by bcast_dll_var_init stay
    // as they are and have to be reset by other means.
    ~OracleMode() { global_dta_var = saved; }
    dta_var saved;
};

struct HexCase {
    const char* what;
    LenCast cast;
    const char* text;
    // Counted in bytes of the result, not in hex digits: "a1b2c3" makes three bytes and does not
    // fit a length of 2.
    int32_t len;
    bool oracle;
    int32_t rc;
    std::optional<std::string> bytes; /* nullopt: a NULL row without failure */
};

// Expected bytes that contain zeros carry an explicit size, because a std::string built from a
// bare literal ends at the first zero byte. An odd number of digits leaves the first one alone in
// its byte, so "abc" gives 0A BC. The binary casts pad with zero bytes up to the length, while the
// varbinary casts keep the length of the data.
const HexCase kHexCases[] = {
    {"prefix varbinary", bcast_hex_varchar_to_varbinary, "0x1A2b", 4, false, 0,
     std::string("\x1A\x2B", 2)},
    {"prefix binary pads", bcast_hex_varchar_to_binary, "0x1A2b", 4, false, 0,
     std::string("\x1A\x2B\0\0", 4)},
    {"odd digits", bcast_varchar_to_varbinary, "abc", 4, false, 0, std::string("\x0A\xBC", 2)},
    {"upper prefix alone", bcast_char_to_varbinary, "0X", 4, false, 0, std::string()},
    {"prefix alone in Oracle mode", bcast_hex_varchar_to_varbinary, "0X", 4, true, 0, std::nullopt},
    {"prefix alone into binary", bcast_hex_char_to_binary, "0X", 3, false, 0, std::string(3, '\0')},
    {"trailing blank", bcast_hex_varchar_to_varbinary, "1A ", 4, false, -6147, {}},
    {"bad digit", bcast_varchar2_to_varbinary, "1G", 4, false, -6147, {}},
    {"too long", bcast_hex_varchar_to_binary, "a1b2c3", 2, false, -6108, {}},
    {"too long cut", bcast_hex_varchar_to_binary_explicit, "a1b2c3", 2, false, 0,
     std::string("\xA1\xB2", 2)},
    {"varbinary cut", bcast_hex_varchar_to_varbinary_explicit, "0xa1b2c3", 1, false, 0,
     std::string("\xA1", 1)},
    {"varbinary too long", bcast_hex_char_to_varbinary, "a1b2c3", 2, false, -6108, {}},
    {"empty varbinary", bcast_hex_varchar_to_varbinary, "", 4, false, 0, std::string()},
    {"empty varbinary in Oracle mode", bcast_hex_varchar_to_varbinary, "", 4, true, 0,
     std::nullopt},
    {"empty binary pads", bcast_varchar2_to_binary, "", 2, false, 0, std::string(2, '\0')},
    {"exact binary", bcast_char_to_binary, "ff00", 2, false, 0, std::string("\xFF\0", 2)},
    {"binary beyond the padding limit", bcast_hex_varchar_to_binary, "ab", 32768, false, -6108, {}},
    {"binary at the padding limit", bcast_hex_varchar_to_binary, "ab", 32767, false, 0,
     std::string("\xAB", 1) + std::string(32766, '\0')},
};

TEST_F(BcastHexLob, HexToBinary)
{
    for (const auto& c : kHexCases) {
        SCOPED_TRACE(c.what);
        OracleMode om(c.oracle);
        bdta3_col* src = texts({c.text});
        // The varbinary casts get the same column type as the binary ones, so the padding seen
        // here depends on the cast called and not on the column.
        bdta3_col* dst = column(17, 1);
        int32_t err = 0;
        int16_t cnt = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.len, dst, 1, &err, &cnt), c.rc);
        EXPECT_EQ(err, c.rc);
        EXPECT_EQ(cnt, c.rc != 0 ? 1 : 0);
        // A failure and a NULL result both leave state 0, but only the NULL clears the flag: "1G"
        // leaves it at 1, and "0X" in Oracle mode sets it to 0.
        if (c.rc != 0 || !c.bytes) {
            EXPECT_EQ(state(dst, 0), 0);
            EXPECT_EQ(dst->all_not_null, c.rc != 0 ? 1u : 0u);
        } else {
            EXPECT_EQ(state(dst, 0), 1);
            EXPECT_EQ(stored(dst, 0), *c.bytes);
            EXPECT_EQ(cell(dst, 0).n_blanks, 0);
        }
        // The guard does not undo the cast settings, so without this the case after an Oracle one
        // would still run with compatible mode 2.
        bcast_dll_var_init(0, 0, 1, 1);
    }
}

TEST_F(BcastHexLob, HexDigitLimit)
{
    // 65534 digits make 32767 bytes, exactly the length passed below. One digit more gives -6124,
    // not the -6108 of a result that is too long for its type.
    const struct {
        size_t digits;
        int32_t rc;
    } cases[] = {{65534, 0}, {65535, -6124}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        bdta3_col* src = texts({std::string(c.digits, 'f')});
        bdta3_col* dst = column(18, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_hex_varchar_to_varbinary(&env_, m(), src, 32767, dst, 1, &err, nullptr),
                  c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(stored(dst, 0), std::string(32767, '\xFF'));
        }
    }
}

TEST_F(BcastHexLob, FailureWithoutArrayIsPushedUnderTheWorker)
{
    // Rows 1 and 2 hold the same bad text, so a loop that went on after the first failure would
    // push a second error.
    bdta3_col* src = texts({"0a", "zz", "zz"});
    bdta3_col* dst = column(17, 3);
    dst->data->states[2] = 7;
    EXPECT_EQ(bcast_char_to_binary(&env_, m(), src, 2, dst, 3, nullptr, nullptr), -6147);
    EXPECT_EQ(n_pushed(), 1u);
    EXPECT_EQ(top_code(), -6147);
    EXPECT_EQ(top_func(), "bcast_hex_varchar_to_binary");
    // The length is 2, so the single byte 0A is padded with one zero byte.
    EXPECT_EQ(stored(dst, 0), std::string("\x0A\0", 2));
    EXPECT_EQ(state(dst, 1), 0);
    EXPECT_EQ(state(dst, 2), 7); /* later rows untouched */
}

TEST_F(BcastHexLob, HexRoundTrip)
{
    // The seed is fixed, so each run tests the same values.
    std::mt19937 rng(87);
    Texts values;
    for (int r = 0; r < 64; r++) {
        // Up to 199 bytes of any value, zero bytes included. That is at most 398 hex digits, far
        // below the length of 32767 used for both casts.
        std::string v(rng() % 200, '\0');
        for (char& ch : v) {
            ch = (char)(rng() & 0xFF);
        }
        values.push_back(v);
    }
    values.push_back(std::nullopt);
    const uint16_t n = (uint16_t)values.size();
    bdta3_col* src = bins(values);
    bdta3_col* text = column(2, n);
    ASSERT_EQ(bcast_varbinary_to_hex_varchar(&env_, m(), src, 32767, text, n, nullptr, nullptr), 0);
    bdta3_col* back = column(18, n);
    std::vector<int32_t> errs(n, 0);
    ASSERT_EQ(
        bcast_hex_varchar_to_varbinary(&env_, m(), text, 32767, back, n, errs.data(), nullptr), 0);
    for (uint16_t r = 0; r < n; r++) {
        SCOPED_TRACE(r);
        // Only the nullopt row may come back as NULL; an empty string counts as a value and must
        // return with state 1.
        if (!values[r]) {
            EXPECT_EQ(state(back, r), 0);
            continue;
        }
        EXPECT_EQ(state(back, r), 1);
        EXPECT_EQ(stored(back, r), *values[r]);
    }
}

/* The LOB head of an in-row value: flag, blob id, data length, table and column ids. */
void
expect_lob(const bdta3_col* c, uint32_t row, const std::string& data)
{
    const bdta3_colstr& s = ((const bdta3_colstr*)c->data->values)[row];
    // The head takes 47 bytes, so "abc  " fills a cell of 52. The assert leaves this helper when
    // the length is wrong, before the reads below could run past a short cell.
    ASSERT_EQ(s.len, (int32_t)(47 + data.size()));
    EXPECT_EQ(s.n_blanks, 0);
    const uint8_t* h = (const uint8_t*)s.data;
    EXPECT_EQ(h[0], 1);
    // A value made by a cast carries no real ids: the blob id is all ones, and so are the six
    // bytes from offset 21.
    EXPECT_EQ(nblob_data_get_blobid(h), UINT64_MAX);
    EXPECT_EQ(nblob_data_get_len(h), data.size());
    EXPECT_EQ(std::string(s.data + 21, 6), std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6));
    EXPECT_EQ(std::string(s.data + 47, data.size()), data);
}

TEST_F(BcastHexLob, TextToLob)
{
    const struct {
        const char* what;
        decltype(&bcast_varchar_to_blob) cast;
        bool sel;
        bool oracle;
    } cases[] = {
        {"blob", bcast_varchar_to_blob, false, false},
        {"text", bcast_varchar_to_text, false, false},
        {"blob with selector", bcast_varchar_to_blob, true, false},
        {"empty text stays a value in Oracle mode", bcast_varchar_to_text, false, true},
    };
    /* A text whose blanks take it past 32768 bytes. */
    const std::string big = std::string(30000, 'x') + std::string(5000, ' ');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OracleMode om(c.oracle);
        bdta3_col* src = texts({"abc  ", "", std::nullopt, big});
        // With the selector, output row 0 takes the long text and output row 3 the NULL.
        uint16_t sel[] = {3, 0, 1, 2};
        if (c.sel) {
            src->row_sel = sel;
        }
        bdta3_col* dst = column(12, 4);
        std::vector<int32_t> errs(4, 0);
        ASSERT_EQ(c.cast(&env_, m(), src, dst, 4, errs.data(), nullptr), 0);
        // Indexed by source row, not by output row. The entry for the NULL in row 2 is a filler
        // that is never compared. Trailing blanks belong to the data, so the long text is expected
        // with all its 35000 bytes.
        const std::string want[] = {"abc  ", "", "", big};
        for (uint32_t i = 0; i < 4; i++) {
            uint32_t sr = c.sel ? sel[i] : i;
            SCOPED_TRACE(i);
            if (sr == 2) {
                EXPECT_EQ(state(dst, i), 0);
                continue;
            }
            EXPECT_EQ(state(dst, i), 1);
            expect_lob(dst, i, want[sr]);
        }
        // The NULL source row clears the flag in each case, wherever the selector puts it.
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

}  // namespace
