/*
 * Exercises the diagnostic area of an instance: records are appended with or without a position,
 * read back by a number that starts at 1, and cleared. The single-threaded tests pin down storage
 * growth, cutting of long texts, the choice of built-in texts and the results for absent records.
 * The threaded tests let appends overlap with reads or clears and check that each record stays
 * whole. The area's fields are read directly only when no other thread is running; during the
 * overlap everything goes through the calls.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

// 512 bytes hold any text added by fldr_add_diag_rec, which is cut at 256 bytes. code may be null
// when a test needs only the text.
std::string
diag_text(fldr_handle h, int32_t n, int32_t* code = nullptr)
{
    char buf[512];
    int32_t full = 0;
    EXPECT_EQ(fldr_get_diag(h, n, code, buf, sizeof(buf), &full), 0);
    return buf;
}

TEST(FldrDiag, AreaGrowsByBlocksAndClearKeepsThem)
{
    Inst inst;
    for (int i = 1; i <= 6; i++) {
        EXPECT_EQ(fldr_jni_add_diag(inst.h, -i, ("failure " + std::to_string(i)).c_str()), 0);
    }
    EXPECT_EQ(inst->diag.count, 6u);
    // Six records with room for ten: the area starts with one block of five and chains a second
    // when the sixth arrives.
    EXPECT_EQ(inst->diag.capacity, 10u);
    int32_t code = 0;
    EXPECT_EQ(diag_text(inst.h, 6, &code), "failure 6");
    EXPECT_EQ(code, -6);
    // Record 6 is the first of the second block, and the lookup by number must follow the chain to
    // reach it.
    EXPECT_EQ(&inst->diag.first.next->recs[0], fldr_get_nth_diag_rec(&inst->diag.first, 6));

    fldr_clear_diag(&inst->diag);
    // After the clear there is no record 1, and the call accepts a null buffer of length 0 and a
    // null length pointer.
    EXPECT_EQ(fldr_get_diag(inst.h, 1, &code, nullptr, 0, nullptr), FLDR_NO_DATA);
    fldr_jni_add_diag(inst.h, -7, "again");
    EXPECT_EQ(diag_text(inst.h, 1, &code), "again");
    // The new record goes back into the first block while the capacity stays at 10, so clearing
    // resets the count and keeps the chained block for reuse.
    EXPECT_EQ(inst->diag.first.recs[0].code, -7);
    EXPECT_EQ(inst->diag.capacity, 10u);
}

TEST(FldrDiag, GetCutsToTheBufferAndReportsTheWholeLength)
{
    Inst inst;
    fldr_jni_add_diag(inst.h, -1, "abcdefgh");
    struct Case {
        int32_t n, buf_len, rc;
        const char* text;
        int32_t full;
    };
    // For the 8-byte text, a buffer of 9 holds all of it with its terminator, 8 leaves 7
    // characters, 1 leaves just the terminator, and 0 writes nothing yet still reports the length.
    // Records 0 and 2 do not exist, so neither the buffer nor the length is touched.
    const Case cases[] = {
        {1, 9, 0, "abcdefgh", 8},  {1, 8, 0, "abcdefg", 8},      {1, 1, 0, "", 8},
        {1, 0, 0, "untouched", 8}, {0, 9, 100, "untouched", -5}, {2, 9, 100, "untouched", -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.buf_len));
        // The filler text and the -5 below show whether the call wrote anything at all.
        char buf[16] = "untouched";
        int32_t full = -5;
        int32_t code = 0;
        EXPECT_EQ(fldr_get_diag(inst.h, c.n, &code, buf, c.buf_len, &full), c.rc);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(full, c.full);
    }
    EXPECT_EQ(fldr_get_diag(nullptr, 1, nullptr, nullptr, 0, nullptr), FLDR_INVALID_HANDLE);
    EXPECT_EQ(fldr_jni_add_diag(nullptr, -1, "x"), FLDR_INVALID_HANDLE);
}

// A program reads the record's text as it was given: control characters and
// all, with its own length (whatever prints it escapes it there).
TEST(FldrDiag, TextsAreKeptAsGiven)
{
    Inst inst;
    for (const std::string& text :
         {std::string("line1\nline2\ttab"), std::string("\x1b]0;title\x07 bell"),
          std::string("back\\slash \\x0a"), std::string("\x7f\x01")}) {
        SCOPED_TRACE(text);
        // Clearing in each round makes the new text record 1 again.
        fldr_clear_diag(&inst->diag);
        ASSERT_EQ(fldr_jni_add_diag(inst.h, -65027, text.c_str()), 0);
        char buf[64] = {};
        int32_t full = 0;
        ASSERT_EQ(fldr_get_diag(inst.h, 1, nullptr, buf, sizeof(buf), &full), 0);
        EXPECT_EQ(std::string(buf), text);
        // The length counts bytes without the terminator, and a control character counts as one
        // byte.
        EXPECT_EQ(full, static_cast<int32_t>(text.size()));
    }
}

struct LangCase {
    int32_t code;
    // Selects the language of the built-in text; 2 and 7 lead to the same one.
    int32_t lang;
    int32_t local_code;
    const char* text;
};

// The first three codes share the general text, while the record still keeps the code it was
// given.
const LangCase kLangs[] = {
    {-65045, 1, 1, "General error"},
    {-65005, 1, 1, "General error"},
    {-12345, 1, 1, "General error"},
    {-65040, 1, 1, "loading data to redundancy table"},
    {-65008, 1, 9, "Already  initialized"},
    // Simplified Chinese: UTF-8 for local code 1, the stored GB18030 bytes otherwise.
    {-65010, 0, 1, "\xe6\x97\xa0\xe6\x95\x88\xe7\x9a\x84\xe5\x8f\x82\xe6\x95\xb0"},
    {-65010, 0, 9, "\xce\xde\xd0\xa7\xb5\xc4\xb2\xce\xca\xfd"},
    {-65010, 0, 10, "\xce\xde\xd0\xa7\xb5\xc4\xb2\xce\xca\xfd"},
    // Traditional Chinese: UTF-8 for local code 1, BIG5 otherwise.
    {-65010, 2, 1, "\xe7\x84\xa1\xe6\x95\x88\xe7\x9a\x84\xe5\x8f\x83\xe6\x95\xb8"},
    {-65010, 2, 3, "\xb5\x4c\xae\xc4\xaa\xba\xb0\xd1\xbc\xc6"},
    {-65010, 7, 10, "\xb5\x4c\xae\xc4\xaa\xba\xb0\xd1\xbc\xc6"},
};

TEST(FldrDiag, TableTextsFollowLanguageAndLocalCode)
{
    Inst inst;
    for (const auto& c : kLangs) {
        SCOPED_TRACE(std::to_string(c.code) + " lang " + std::to_string(c.lang) + " code " +
                     std::to_string(c.local_code));
        fldr_clear_diag(&inst->diag);
        // A null text makes the record take its text from the built-in table. The position goes in
        // as column and then row, the reverse of the order in which fldr_get_diag_pos returns it.
        fldr_add_diag_rec(fldr_get_env(), &inst->diag, c.code, nullptr, 3, 4, c.lang, c.local_code);
        int32_t code = 0;
        EXPECT_EQ(diag_text(inst.h, 1, &code), c.text);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(inst->diag.first.recs[0].col, 3);
        EXPECT_EQ(inst->diag.first.recs[0].row, 4);
    }
}

TEST(FldrDiag, LongTextsAreCutOnACharacterBoundary)
{
    Inst inst;
    struct Case {
        std::string text;
        int32_t local_code;
        size_t kept;
    };
    std::string utf8;
    for (int i = 0; i < 100; i++) {
        utf8 += "\xe6\x95\x88";
    }
    std::string gb;
    for (int i = 0; i < 200; i++) {
        gb += "\xce\xde";
    }
    std::string gb_odd = "a" + gb;
    // The limit is 256 bytes. Three-byte characters fit 85 times, giving 255; two-byte pairs fill
    // 256 exactly. With a single byte in front, 127 pairs fit and 1 + 254 = 255 remain under local
    // code 10, while local code 9 is cut at 256 whatever the pairing.
    const Case cases[] = {
        {std::string(300, 'x'), 1, 256},
        {std::string(256, 'x'), 1, 256},
        {utf8, 1, 255},
        {gb, 10, 256},
        {gb_odd, 10, 255},
        {gb_odd, 9, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        fldr_clear_diag(&inst->diag);
        fldr_add_diag_rec(fldr_get_env(), &inst->diag, -1, c.text.c_str(), 0, 0, 1, c.local_code);
        std::string got = diag_text(inst.h, 1);
        EXPECT_EQ(got.size(), c.kept);
        EXPECT_EQ(got, c.text.substr(0, c.kept));
    }
}

TEST(FldrDiag, RecordsAreKeptOnlyWithTheKeepBit)
{
    Inst inst;
    // 2 has the lowest bit clear, and that bit decides whether a record is kept. 3 sets it again
    // before the instance goes away.
    inst->diag.flags = 2;
    fldr_jni_add_diag(inst.h, -1, "dropped");
    EXPECT_EQ(inst->diag.count, 0u);
    inst->diag.flags = 3;
}

TEST(FldrDiag, EightThreadsAppendWholeRecords)
{
    Inst inst;
    constexpr int kThreads = 8;
    constexpr int kEach = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&inst, t] {
            for (int i = 0; i < kEach; i++) {
                // Unique per record, as i stays below 1000: thread 2 starts at -2001. The text
                // repeats the code, so a text and a code from different records would not match.
                int32_t code = -(t * 1000 + i + 1);
                fldr_jni_add_diag(inst.h, code, ("record " + std::to_string(code)).c_str());
            }
        });
    }
    // A reader at the same time sees only whole records.
    std::thread reader([&inst] {
        for (int k = 0; k < 2000; k++) {
            // Record numbers are asked for through the call only: the area's fields
            // belong to its lock.
            uint32_t n = static_cast<uint32_t>(k % 64) + 1;
            char buf[64];
            int32_t code = 0;
            // A record not yet appended is a normal outcome here; only successful reads are
            // checked.
            if (fldr_get_diag(inst.h, static_cast<int32_t>(n), &code, buf, sizeof(buf), nullptr) ==
                0) {
                EXPECT_EQ(buf, "record " + std::to_string(code));
            }
        }
    });
    for (auto& th : threads) {
        th.join();
    }
    reader.join();
    ASSERT_EQ(inst->diag.count, static_cast<uint32_t>(kThreads * kEach));
    // Indexed by -code - 1, which is t * 1000 + i and at most 7299. With 2400 records and no index
    // seen twice, each append is present exactly once.
    std::vector<bool> seen(kThreads * 1000, false);
    for (int n = 1; n <= kThreads * kEach; n++) {
        int32_t code = 0;
        std::string text = diag_text(inst.h, n, &code);
        ASSERT_EQ(text, "record " + std::to_string(code));
        int idx = -code - 1;
        ASSERT_FALSE(seen[idx]);
        seen[idx] = true;
    }
}

// An API call clears the area at its entry while task threads still append: the
// clear and the appends take turns, and each record read is whole.
TEST(FldrDiag, ClearsWhileThreadsAppendKeepWholeRecords)
{
    Inst inst;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&inst, t] {
            for (int i = 0; i < kEach; i++) {
                const int32_t code = -(t * 1000 + i + 1);
                // The thread number is stored as the column and the loop index as the row, which
                // gives the ranges checked below.
                fldr_add_diag_rec(fldr_get_env(), &inst->diag, code,
                                  ("record " + std::to_string(code)).c_str(),
                                  static_cast<int16_t>(t), i, 1, 1);
            }
        });
    }
    for (int k = 0; k < 200; k++) {
        fldr_clear_diag(&inst->diag);
        int32_t code = 0;
        int32_t row = -1;
        int16_t col = -1;
        char buf[64];
        if (fldr_get_diag(inst.h, 1, &code, buf, sizeof(buf), nullptr) == 0) {
            EXPECT_EQ(buf, "record " + std::to_string(code));
        }
        // Checked apart from the read above, since the first record may arrive between the two
        // calls. The -1 start values fail the range checks if a successful call leaves them unset.
        if (fldr_get_diag_pos(inst.h, 1, &row, &col) == 0) {
            EXPECT_GE(row, 0);
            EXPECT_LT(row, kEach);
            EXPECT_GE(col, 0);
            EXPECT_LT(col, kThreads);
        }
    }
    for (auto& th : threads) {
        th.join();
    }
}

// The position a record names, and none for a record without one or beyond the
// count.
TEST(FldrDiag, PositionOfARecord)
{
    Inst inst;
    fldr_add_diag_rec(fldr_get_env(), &inst->diag, -65004, nullptr, 3, 41, 1, 1);
    fldr_jni_add_diag(inst.h, -1, "no position");
    int32_t row = -1;
    int16_t col = -1;
    EXPECT_EQ(fldr_get_diag_pos(inst.h, 1, &row, &col), 0);
    EXPECT_EQ(row, 41);
    EXPECT_EQ(col, 3);
    // A record without a position still counts as found and reports row 0. Either output pointer
    // may be null.
    EXPECT_EQ(fldr_get_diag_pos(inst.h, 2, &row, nullptr), 0);
    EXPECT_EQ(row, 0);
    // Only two records exist, so number 3 is past the end; number 0 below is refused the same way
    // because counting starts at 1.
    EXPECT_EQ(fldr_get_diag_pos(inst.h, 3, &row, &col), FLDR_NO_DATA);
    EXPECT_EQ(fldr_get_diag_pos(inst.h, 0, nullptr, nullptr), FLDR_NO_DATA);
    EXPECT_EQ(fldr_get_diag_pos(nullptr, 1, &row, &col), FLDR_INVALID_HANDLE);
}

TEST(FldrDiag, LastMessageKeepsAtMost4095Bytes)
{
    Inst inst;
    std::string big(5000, 'm');
    fldr_fill_inst_msg(inst.get(), big.c_str());
    // 4095 bytes plus the terminator make 4096. The short message that follows must end at its own
    // length, with nothing of the long one showing behind it.
    EXPECT_EQ(strlen(inst->last_msg), 4095u);
    fldr_fill_inst_msg(inst.get(), "short");
    EXPECT_STREQ(inst->last_msg, "short");
}

}  // namespace
