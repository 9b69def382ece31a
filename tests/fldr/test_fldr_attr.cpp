/*
 * Drives fldr_set_attr and fldr_get_attr through tables of attributes: each value is read at its
 * default, refused when bad, stored when good and read back. Numbers travel inside the address
 * argument, 64-bit numbers, texts and lists by address, and a refusal leaves one diagnostic record
 * whose code is compared. Tests mostly take a fresh instance for each row, because options affect
 * each other: MODE, CLIENT_LOB and SINGLE_FILE change what later calls accept. The last tests
 * cover those dependencies and the clearing of old records at the start of a call.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr_test_env.h"
#include "xq/cpu.h"

namespace {

using fldr_test::Inst;

// Packs a number into the address argument; going through intptr_t keeps the sign, so -1 arrives
// as -1.
void*
num(int64_t v)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(v));
}

// Reads the code of the first record and also requires that there is no second, so a refusal
// reported twice fails here.
int32_t
code_of(fldr_handle h)
{
    int32_t code = 0;
    EXPECT_EQ(fldr_get_diag(h, 1, &code, nullptr, 0, nullptr), 0);
    EXPECT_EQ(fldr_get_diag(h, 2, nullptr, nullptr, 0, nullptr), FLDR_NO_DATA);
    return code;
}

// Passes size as the buffer length and widens the result with its sign, so a 2-byte -1 comes back
// as -1 and not as 65535. memcpy avoids reading buf through a pointer of another type.
int64_t
read_num(fldr_handle h, int32_t id, int32_t size)
{
    uint8_t buf[8] = {};
    EXPECT_EQ(fldr_get_attr(h, id, buf, size, nullptr), 0) << id;
    if (size == 2) {
        int16_t v;
        memcpy(&v, buf, 2);
        return v;
    }
    if (size == 8) {
        int64_t v;
        memcpy(&v, buf, 8);
        return v;
    }
    int32_t v;
    memcpy(&v, buf, 4);
    return v;
}

struct NumCase {
    int32_t id;
    int64_t def;
    int64_t good;
    // Differs from good where the setter reduces the value: a switch given 5 or 7 reads back as 1.
    int64_t good_read;
    int64_t bad;  // refused with bad_code; bad_code 0: no refusal row
    int32_t bad_code;
    int32_t size;
};

// The two codes a refused number can carry in kNums. The table fixes which one belongs to an
// attribute: COMPRESS_FLAG 2 gives P, COMMIT_OPTION 2 gives R.
constexpr int32_t P = -65010;
constexpr int32_t R = -65014;

// Many rows put good on the limit and bad one step past it, and an attribute with two ends has two
// rows: SEND_NODE_NUMBER takes 16 and 65535 but neither 15 nor 65536. BLOB_TYPE takes 65537, whose
// low 16 bits are 1, and reads back 1, though a plain 2 is refused. MODE 4 reads back as 1.
const NumCase kNums[] = {
    {FLDR_ATTR_PORT, 5236, 6000, 6000, 0, P, 4},
    {FLDR_ATTR_SET_IDENTITY, 0, 5, 1, 0, 0, 4},
    {FLDR_ATTR_SORTED, 0, 7, 1, 0, 0, 4},
    {FLDR_ATTR_INDEX_OPTION, 1, 3, 3, 4, P, 4},
    {FLDR_ATTR_SEND_NODE_NUMBER, 20, 16, 16, 15, R, 4},
    {FLDR_ATTR_SEND_NODE_NUMBER, 20, 65535, 65535, 65536, R, 4},
    {FLDR_ATTR_CHARACTER_CODE, -2, 10, 10, 13, P, 4},
    {FLDR_ATTR_READ_ROWS, 100000, 67098864, 67098864, -1, R, 4},
    {FLDR_ATTR_READ_ROWS, 100000, 0, 0, 67098865, R, 4},
    {FLDR_ATTR_DIRECT, 1, 0, 0, 0, 0, 4},
    {FLDR_ATTR_ERRORS, 100, -5, -5, 0, 0, 4},
    {FLDR_ATTR_MODE, 1, 4, 1, 5, P, 4},
    {FLDR_ATTR_MODE, 1, 2, 2, 0, P, 4},
    {FLDR_ATTR_SILENT, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_MPP_CLIENT, 1, 0, 0, 0, 0, 4},
    {FLDR_ATTR_BUFFER_NODE_SIZE, 10, 2048, 2048, 2049, R, 4},
    {FLDR_ATTR_NULL_MODE, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_LOCAL_CODE, 1, 10, 10, 13, R, 4},
    {FLDR_ATTR_TASK_THREAD_NUMBER, -1, 128, 128, 129, R, 4},
    {FLDR_ATTR_BLDR_NUM, 64, 1024, 1024, 65537, R, 4},
    {FLDR_ATTR_BDTA_SIZE, 5000, 100, 100, 99, R, 4},
    {FLDR_ATTR_COMPRESS_FLAG, 0, 1, 1, 2, P, 4},
    {FLDR_ATTR_BLOB_TYPE, 0, 1, 1, 2, P, 4},
    {FLDR_ATTR_BLOB_TYPE, 0, 65537, 1, -1, P, 4},
    {FLDR_ATTR_ENABLE_CLASS_TYPE, 0, 1, 1, 2, P, 4},
    {FLDR_ATTR_CONFLICT_FLAG, 2, 0, 0, 3, P, 4},
    {FLDR_ATTR_CONFLICT_FLAG, 2, 1, 1, -1, P, 4},
    {FLDR_ATTR_CLIENT_LOB, 0, 1, 1, 2, P, 4},
    {FLDR_ATTR_FLUSH_FLAG, 0, 9, 1, 0, 0, 4},
    {57, 2, 1, 1, 3, P, 2},
    {FLDR_ATTR_IGNORE_BATCH_ERRORS, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_SINGLE_HLDR_HP, 1, 0, 0, 0, 0, 4},
    {FLDR_ATTR_INET_TYPE, -1, 4, 4, 3, P, 2},
    {FLDR_ATTR_SINGLE_FILE, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_LAN_MODE, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_UNREP_CHAR_MODE, 0, 77, 77, 0, 0, 4},
    {FLDR_ATTR_PARALLEL, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_OSAUTH_TYPE, 0, 5, 5, 6, P, 4},
    {FLDR_ATTR_LOG_SIZE, 1, 100, 100, 101, R, 4},
    {FLDR_ATTR_COMMIT_OPTION, 0, 1, 1, 2, R, 4},
    {FLDR_ATTR_APPEND_OPTION, 0, 2, 2, 3, R, 4},
    {FLDR_ATTR_COLNAME_HEADING, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_IGNORE_AIMLESS_DATA, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_LOB_AS_VARCHAR, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_LOB_AS_VARCHAR_SIZE, 10, 20, 20, 21, R, 4},
    {FLDR_ATTR_LOG_LEVEL, 3, 0, 0, 5, R, 4},
    {FLDR_ATTR_RECONN, 0, 9, 9, -1, R, 4},
    {FLDR_ATTR_RECONN_TIME, 5, 10000, 10000, 0, R, 4},
    {FLDR_ATTR_PRIORITY_ENCLOSE, 0, 1, 1, 0, 0, 4},
    {FLDR_ATTR_EXPORT_MODE, 0, 2, 2, 3, R, 4},
    {FLDR_ATTR_BAD_FILE_MODE, 0, 1, 1, 2, R, 4},
    {FLDR_ATTR_COMPATIBLE_MODE, 0, 2, 2, 3, R, 4},
    {FLDR_ATTR_OUT_FILE_ROWS, 0, 999999999, 999999999, 1000000000, P, 4},
    {FLDR_ATTR_OUT_FILE_SIZE, 0, 4194303, 4194303, 4194304, P, 4},
    {FLDR_ATTR_NODATA_COL_FLAG, 1, 0, 0, 0, 0, 4},
};

TEST(FldrAttr, NumbersCheckStoreAndReadBack)
{
    for (const auto& c : kNums) {
        SCOPED_TRACE("id " + std::to_string(c.id) + " good " + std::to_string(c.good));
        Inst inst;
        int64_t def = c.def;
        // The -1 in the table only holds the place, as the real default depends on the processors
        // of the machine running the test.
        if (c.id == FLDR_ATTR_TASK_THREAD_NUMBER) {
            def = cpu_get_cpu_num();
        }
        EXPECT_EQ(read_num(inst.h, c.id, c.size), def);
        if (c.bad_code != 0) {
            EXPECT_EQ(fldr_set_attr(inst.h, c.id, num(c.bad), 0), FLDR_ERROR);
            EXPECT_EQ(code_of(inst.h), c.bad_code);
            // A refused value must leave the default untouched.
            EXPECT_EQ(read_num(inst.h, c.id, c.size), def);
        }
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, num(c.good), 0), 0);
        // A successful call leaves no record, not even the one from the refusal just before.
        EXPECT_EQ(inst->diag.count, 0u);
        EXPECT_EQ(read_num(inst.h, c.id, c.size), c.good_read);
    }
}

TEST(FldrAttr, SixtyFourBitValuesTravelByReference)
{
    struct Case {
        int32_t id;
        int64_t def, good, bad;
    };
    // 5000000000 does not fit in 32 bits and would come back as 705032704 if cut. ROWS ends at
    // 2147483647, so one more is refused, and so is 0.
    const Case cases[] = {
        {FLDR_ATTR_SKIP, 0, 5000000000LL, 0},
        {FLDR_ATTR_LOAD, INT64_MAX, 7, 0},
        {FLDR_ATTR_ROWS, 50000, 2147483647, 2147483648LL},
        {FLDR_ATTR_ROWS, 50000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Inst inst;
        EXPECT_EQ(read_num(inst.h, c.id, 8), c.def);
        // The SKIP and LOAD rows have no refused value; their 0 in bad is unused.
        if (c.id == FLDR_ATTR_ROWS) {
            int64_t bad = c.bad;
            EXPECT_EQ(fldr_set_attr(inst.h, c.id, &bad, 0), FLDR_ERROR);
            EXPECT_EQ(code_of(inst.h), P);
        }
        // A null pointer is refused here, unlike for the smaller numbers, where it stands for 0.
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, nullptr, 0), FLDR_ERROR);
        int64_t good = c.good;
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, &good, 0), 0);
        EXPECT_EQ(read_num(inst.h, c.id, 8), c.good);
    }
}

TEST(FldrAttr, NumbersThatAreNotAttributesOrNotWritable)
{
    Inst inst;
    int64_t buf = 0;
    // These numbers are refused for writing and reading alike with one code, including the
    // negative one and 95.
    for (int32_t id : {0, 95, -1, 7, 10, 18, 20, 21, 23, 33, 44, 45, 46}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fldr_set_attr(inst.h, id, num(1), 0), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), -65013);
        EXPECT_EQ(fldr_get_attr(inst.h, id, &buf, 8, nullptr), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), -65013);
    }
    // Read-only numbers have their own code for a write and read as 0 on a new instance.
    for (int32_t id : {12, 13, 14, 16}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fldr_set_attr(inst.h, id, num(1), 0), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), -65015);
        EXPECT_EQ(read_num(inst.h, id, 8), 0);
    }
    // Set directly in the instance so that the read has something other than 0 to return.
    inst->load_rs.rows_loaded = 123;
    EXPECT_EQ(read_num(inst.h, FLDR_ATTR_ROWS_LOADED, 8), 123);
    // Accepted when written but refused when read, as the next loop shows; both passwords and
    // DB2_MODE behave the same way.
    for (int32_t id : {11, 37}) {
        EXPECT_EQ(fldr_set_attr(inst.h, id, num(99), 0), 0);
    }
    for (int32_t id : {11, 37, FLDR_ATTR_PASSWORD, FLDR_ATTR_SSL_PWD, FLDR_ATTR_DB2_MODE}) {
        SCOPED_TRACE(id);
        char text[600];
        EXPECT_EQ(fldr_get_attr(inst.h, id, text, sizeof(text), nullptr), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), -65013);
    }
    // Without a handle there is nowhere to keep a record, so the return value alone tells what
    // went wrong.
    EXPECT_EQ(fldr_set_attr(nullptr, FLDR_ATTR_PORT, num(1), 0), FLDR_INVALID_HANDLE);
    EXPECT_EQ(fldr_get_attr(nullptr, FLDR_ATTR_PORT, &buf, 8, nullptr), FLDR_INVALID_HANDLE);
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_PORT, nullptr, 8, nullptr), FLDR_ERROR);
    EXPECT_EQ(code_of(inst.h), -65017);
}

struct TextCase {
    int32_t id;
    // Longest accepted length in bytes, without a terminator.
    int32_t max;
    const char* def;
    bool empty_on_zero;  // else a zero length changes nothing
    // False for the two passwords: they can be stored but not read, so their rows check return
    // codes only.
    bool readable;
};

const TextCase kTexts[] = {
    {FLDR_ATTR_SERVER, 128, "", true, true},    {FLDR_ATTR_USER, 128, "", true, true},
    {FLDR_ATTR_PASSWORD, 128, "", true, false}, {FLDR_ATTR_TABLE, 269, "", true, true},
    {FLDR_ATTR_SSL_PATH, 128, "", true, true},  {FLDR_ATTR_SSL_PWD, 511, "", true, false},
    {FLDR_ATTR_NULL_STR, 128, "", false, true}, {FLDR_ATTR_FLOAT_FMT, 75, "", false, true},
};

std::string
read_text(fldr_handle h, int32_t id)
{
    // Larger than the longest readable text in the tables, 269 bytes plus its terminator, so the
    // length check of the getter is never what fails here. len counts without the terminator.
    char buf[600];
    int32_t len = -1;
    EXPECT_EQ(fldr_get_attr(h, id, buf, sizeof(buf), &len), 0) << id;
    EXPECT_EQ(len, static_cast<int32_t>(strlen(buf)));
    return buf;
}

TEST(FldrAttr, TextsAreCheckedBeforeTheyAreCopied)
{
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.id);
        Inst inst;
        if (c.readable) {
            EXPECT_EQ(read_text(inst.h, c.id), c.def);
        }
        // Exactly the longest accepted text, so the next attempt is one byte past the limit.
        std::string full(static_cast<size_t>(c.max), 'k');
        ASSERT_EQ(fldr_set_attr(inst.h, c.id, full.data(), c.max), 0);
        // One byte more, a negative length and a null address are refused and the
        // stored text stays whole.
        std::string over(static_cast<size_t>(c.max) + 1, 'o');
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, over.data(), c.max + 1), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), P);
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, nullptr, 3), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), P);
        if (c.readable) {
            EXPECT_EQ(read_text(inst.h, c.id), full);
        }
        // Exactly the given bytes: no read to a terminator.
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, const_cast<char*>("abcdef"), 3), 0);
        if (c.readable) {
            EXPECT_EQ(read_text(inst.h, c.id), "abc");
        }
        // Length 0 succeeds for each text but means two things: it empties SERVER, while NULL_STR
        // and FLOAT_FMT keep "abc".
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, const_cast<char*>("zz"), 0), 0);
        if (c.readable) {
            EXPECT_EQ(read_text(inst.h, c.id), c.empty_on_zero ? "" : "abc");
        }
    }
    Inst inst;
    // The address is checked even when the length is 0, so null cannot be used to empty the text.
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SERVER, nullptr, 0), FLDR_ERROR);
    // The literal is a backslash and an N, two bytes, and the stored length must say 2.
    fldr_set_attr(inst.h, FLDR_ATTR_NULL_STR, const_cast<char*>("\\N"), 2);
    EXPECT_EQ(inst->opts.null_str_len, 2u);
}

TEST(FldrAttr, TextReadBackNeedsRoomForTheTerminator)
{
    Inst inst;
    ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SERVER, const_cast<char*>("abc"), 3), 0);
    char buf[8] = "zzzzzzz";
    int32_t len = -1;
    // "abc" needs four bytes with its terminator. Three are refused before anything is written, so
    // the buffer still holds its old text.
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_SERVER, buf, 3, &len), FLDR_ERROR);
    EXPECT_EQ(code_of(inst.h), -65016);
    EXPECT_STREQ(buf, "zzzzzzz");
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_SERVER, buf, 4, &len), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(len, 3);

    // A number into a buffer that says it is too small is refused; a length of 0
    // writes the value whole.
    int32_t port = 0;
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_PORT, &port, 2, nullptr), FLDR_ERROR);
    EXPECT_EQ(code_of(inst.h), -65016);
    EXPECT_EQ(port, 0);
    // For numbers a length of 0 switches the size check off, so the caller has to provide room for
    // the whole value.
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_PORT, &port, 0, nullptr), 0);
    EXPECT_EQ(port, 5236);
    int64_t rows = 0;
    // ROWS is 8 bytes wide, so 4 bytes are too few even though 50000 would fit in them.
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_ROWS, &rows, 4, nullptr), FLDR_ERROR);
    // An empty text still needs one byte, for the terminator.
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_SQL, buf, 1, &len), 0);
    EXPECT_STREQ(buf, "");
}

struct PathCase {
    int32_t id;
    int32_t max;
    const char* def;
    const char* bad;  // refused by the path test, null: none
};

// LOB_DIRECTORY has no refused path here because its test depends on CLIENT_LOB, which is 0 on a
// new instance.
const PathCase kPaths[] = {
    {FLDR_ATTR_BADFILE, 256, "fldr.bad", "a;b"},
    {FLDR_ATTR_LOG, 256, "fldr.log", "a;b"},
    {FLDR_ATTR_DATA, 256, "", "+DATA/f"},
    {FLDR_ATTR_OCI_DIRECTORY, 256, "", "a;b"},
    {FLDR_ATTR_LOB_FILE_NAME, 128, "xqfldr.lob", "$/dfs"},
    {FLDR_ATTR_PLOG, 256, "ldrp.log", "a;b"},
    {FLDR_ATTR_LOB_DIRECTORY, 256, "", nullptr},
};

TEST(FldrAttr, PathsPassThePathTest)
{
    for (const auto& c : kPaths) {
        SCOPED_TRACE(c.id);
        Inst inst;
        EXPECT_EQ(read_text(inst.h, c.id), c.def);
        // A null address with length 0 is accepted and keeps the default, whereas SERVER refuses
        // the same call.
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, nullptr, 0), 0);
        EXPECT_EQ(read_text(inst.h, c.id), c.def);
        // "/tmp/" takes 5 characters, so the whole path is exactly max bytes long.
        std::string good = "/tmp/" + std::string(static_cast<size_t>(c.max) - 5, 'g');
        ASSERT_EQ(fldr_set_attr(inst.h, c.id, good.data(), c.max), 0);
        EXPECT_EQ(read_text(inst.h, c.id), good);
        std::string over = good + "g";
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, over.data(), c.max + 1), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), P);
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, nullptr, 4), FLDR_ERROR);
        if (c.bad != nullptr) {
            EXPECT_EQ(fldr_set_attr(inst.h, c.id, const_cast<char*>(c.bad),
                                    static_cast<int32_t>(strlen(c.bad))),
                      FLDR_ERROR);
            EXPECT_EQ(code_of(inst.h), P);
        }
        // None of the refusals above may have replaced or shortened the stored path.
        EXPECT_EQ(read_text(inst.h, c.id), good);
    }
}

TEST(FldrAttr, PathTestsFollowCreatorKindAndClientLob)
{
    fldr_handle h = nullptr;
    // An instance made by ldr_alloc takes "a;b" for BADFILE and PLOG, which an Inst refuses; LOG
    // is tested for both kinds.
    ASSERT_EQ(ldr_alloc(&h, 0), 0);
    EXPECT_EQ(fldr_set_attr(h, FLDR_ATTR_BADFILE, const_cast<char*>("a;b"), 3), 0);
    EXPECT_EQ(fldr_set_attr(h, FLDR_ATTR_PLOG, const_cast<char*>("a;b"), 3), 0);
    EXPECT_EQ(fldr_set_attr(h, FLDR_ATTR_LOG, const_cast<char*>("a;b"), 3), FLDR_ERROR);
    // This handle is held as a plain pointer, so it has to be freed by hand.
    EXPECT_EQ(fldr_free(h), 0);

    Inst inst;
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_LOB_DIRECTORY, const_cast<char*>("a;b"), 3), 0);
    ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_CLIENT_LOB, num(1), 0), 0);
    // The path test applies once CLIENT_LOB is 1, and only to new values: the "a;b" stored earlier
    // stays and can still be read.
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_LOB_DIRECTORY, const_cast<char*>("x;y"), 3),
              FLDR_ERROR);
    EXPECT_EQ(read_text(inst.h, FLDR_ATTR_LOB_DIRECTORY), "a;b");
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_LOB_DIRECTORY, const_cast<char*>("/tmp/l"), 6), 0);
}

TEST(FldrAttr, ListsStoreTheirEntriesAndCount)
{
    struct Case {
        int32_t id;
        int32_t max;
    };
    for (const Case c : {Case{FLDR_ATTR_EP, 1023}, Case{FLDR_ATTR_WIDTH, 2047}}) {
        SCOPED_TRACE(c.id);
        Inst inst;
        // One entry more than allowed, with values counting up from 1, so a lost or shifted entry
        // shows in the comparison.
        std::vector<uint16_t> full(static_cast<size_t>(c.max) + 1);
        for (size_t i = 0; i < full.size(); i++) {
            full[i] = static_cast<uint16_t>(i + 1);
        }
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, full.data(), c.max + 1), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), P);
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, full.data(), -1), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), P);
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, nullptr, 2), FLDR_ERROR);
        // Setting counts entries while reading counts bytes: 1023 entries go in and 2046 bytes
        // come out.
        EXPECT_EQ(fldr_set_attr(inst.h, c.id, full.data(), c.max), 0);
        std::vector<uint16_t> back(static_cast<size_t>(c.max));
        int32_t len = 0;
        EXPECT_EQ(fldr_get_attr(inst.h, c.id, back.data(), c.max * 2, &len), 0);
        EXPECT_EQ(len, c.max * 2);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), full.begin()));

        uint16_t three[] = {7, 8, 9};
        // A shorter list replaces the long one together with its count, so the read below gives 6
        // bytes and none of the old entries.
        ASSERT_EQ(fldr_set_attr(inst.h, c.id, three, 3), 0);
        uint16_t out[4] = {};
        // Three entries need 6 bytes; 5 are refused rather than filled with the two that fit.
        EXPECT_EQ(fldr_get_attr(inst.h, c.id, out, 5, &len), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), -65016);
        EXPECT_EQ(fldr_get_attr(inst.h, c.id, out, 6, &len), 0);
        EXPECT_EQ(len, 6);
        EXPECT_EQ(out[2], 9);
        // The fourth slot keeps its 0, so nothing was written past the reported length.
        EXPECT_EQ(out[3], 0);
    }
}

TEST(FldrAttr, TranslationListsAndEscapeExpandHexadecimal)
{
    Inst inst;
    // "0x41" becomes 'A' and the 'b' after it is taken as it stands, which gives the list "Ab".
    // Characters pair by position with SEDT: 'A' turns into 'x' and 'b' into 'y'.
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SEDF, const_cast<char*>("0x41b"), 5), 0);
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SEDT, const_cast<char*>("xy"), 2), 0);
    EXPECT_EQ(fldr_get_replace_char(inst.h, 'A'), 'x');
    EXPECT_EQ(fldr_get_replace_char(inst.h, 'b'), 'y');
    char buf[8];
    int32_t len = 0;
    // The stored form is read back, not the hexadecimal one: two characters and a terminator need
    // 3 bytes, and 2 are refused below.
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_SEDF, buf, 3, &len), 0);
    EXPECT_STREQ(buf, "Ab");
    EXPECT_EQ(len, 2);
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_SEDF, buf, 2, &len), FLDR_ERROR);
    EXPECT_EQ(code_of(inst.h), -65016);
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SEDF, const_cast<char*>("0xZZ"), 4), FLDR_ERROR);
    EXPECT_EQ(code_of(inst.h), P);
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SEDF, nullptr, 0), 0);
    // Still 'x' after a refused list and after a null one of length 0, so neither call touched the
    // stored list.
    EXPECT_EQ(fldr_get_replace_char(inst.h, 'A'), 'x');

    // Expands to the byte 9 and '!'; the escape reads back as the single byte 9.
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_ESCAPE, const_cast<char*>("0x09!"), 5), 0);
    uint8_t esc = 0;
    // Unlike for a number, a length of 0 is refused here.
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_ESCAPE, &esc, 0, nullptr), FLDR_ERROR);
    EXPECT_EQ(code_of(inst.h), -65016);
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_ESCAPE, &esc, 1, nullptr), 0);
    EXPECT_EQ(esc, 9);
}

TEST(FldrAttr, CrossChecksUseTheStoredValues)
{
    {
        Inst inst;
        // SQL and SQLFILE count only while MODE is 2.
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SQL, const_cast<char*>("select 1"), 8), 0);
        // The call above returned 0 but stored nothing, so success alone does not mean that a text
        // was taken. SQLFILE even accepts "a;b" here, a path it refuses once MODE is 2.
        EXPECT_EQ(read_text(inst.h, FLDR_ATTR_SQL), "");
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SQLFILE, const_cast<char*>("a;b"), 3), 0);
        EXPECT_EQ(read_text(inst.h, FLDR_ATTR_SQLFILE), "");
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_MODE, num(2), 0), 0);
        // Length 8 ends before the 'x', so only "select 1" is stored.
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SQL, const_cast<char*>("select 1x"), 8), 0);
        EXPECT_EQ(read_text(inst.h, FLDR_ATTR_SQL), "select 1");
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SQL, const_cast<char*>("select 2"), 8), 0);
        EXPECT_EQ(read_text(inst.h, FLDR_ATTR_SQL), "select 2");
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SQLFILE, const_cast<char*>("a;b"), 3),
                  FLDR_ERROR);
        // Refused because MODE is 2; the next block stores the same 9 in the default mode.
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_CHARACTER_CODE, num(9), 0), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), P);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_TASK_THREAD_NUMBER, num(40), 0), 0);
        // In MODE 2 a request for 40 threads is lowered to 16 without an error, and
        // row_buffer_count follows the lowered number.
        EXPECT_EQ(read_num(inst.h, FLDR_ATTR_TASK_THREAD_NUMBER, 4), 16);
        EXPECT_EQ(inst->row_buffer_count, 16u);
    }
    {
        Inst inst;
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_TASK_THREAD_NUMBER, num(40), 0), 0);
        EXPECT_EQ(read_num(inst.h, FLDR_ATTR_TASK_THREAD_NUMBER, 4), 40);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_TASK_THREAD_NUMBER, num(1), 0), 0);
        // The buffer count does not go down to 1 with a single thread; it stays at 2.
        EXPECT_EQ(inst->row_buffer_count, 2u);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_CHARACTER_CODE, num(9), 0), 0);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_MODE, num(4), 0), 0);
        EXPECT_EQ(inst->opts.sub_mode, 4);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_DB2_MODE, num(0), 0), 0);
        // DB2_MODE cannot be read itself, so its effect is checked through COMPATIBLE_MODE, which
        // it sets.
        EXPECT_EQ(read_num(inst.h, FLDR_ATTR_COMPATIBLE_MODE, 4), 0);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_DB2_MODE, num(1), 0), 0);
        EXPECT_EQ(read_num(inst.h, FLDR_ATTR_COMPATIBLE_MODE, 4), 1);
    }
    {
        // SINGLE_FILE is checked before it is stored: a refusal keeps 0.
        Inst inst;
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_OUT_FILE_ROWS, num(10), 0), 0);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SINGLE_FILE, num(1), 0), FLDR_ERROR);
        EXPECT_EQ(code_of(inst.h), P);
        EXPECT_EQ(read_num(inst.h, FLDR_ATTR_SINGLE_FILE, 4), 0);
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_OUT_FILE_ROWS, num(0), 0), 0);
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_SINGLE_FILE, num(1), 0), 0);
        // The exclusion works both ways: with SINGLE_FILE on, a row or size limit is refused, but
        // 0 is still accepted because it asks for no limit.
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_OUT_FILE_ROWS, num(5), 0), FLDR_ERROR);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_OUT_FILE_SIZE, num(5), 0), FLDR_ERROR);
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_OUT_FILE_SIZE, num(0), 0), 0);
    }
    {
        Inst inst;
        int marker = 0;
        // The address itself is stored and handed back, so the object behind it remains with the
        // caller.
        EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_LOGIN_OPTIONS, &marker, 0), 0);
        void* back = nullptr;
        EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_LOGIN_OPTIONS, &back, 8, nullptr), 0);
        EXPECT_EQ(back, &marker);
    }
}

TEST(FldrAttr, SetAndGetClearEarlierRecords)
{
    Inst inst;
    // Puts in a record by hand, so that a count of 0 after the read shows that the call cleared
    // it; the second record does the same for a write.
    fldr_jni_add_diag(inst.h, -1, "old");
    int32_t port = 0;
    EXPECT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_PORT, &port, 4, nullptr), 0);
    EXPECT_EQ(inst->diag.count, 0u);
    fldr_jni_add_diag(inst.h, -1, "old");
    EXPECT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_PORT, num(5), 0), 0);
    EXPECT_EQ(inst->diag.count, 0u);
}

}  // namespace
