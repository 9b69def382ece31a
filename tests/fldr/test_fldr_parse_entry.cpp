/*
 * Checks the loader's control-text parser, from its small name tables up to its entry points. The
 * first tests turn option words into codes, codes back into names and separators into a
 * single-byte verdict. The later ones hand whole texts to fpar_main, fpar_main_ex and
 * fldr_par_main, then compare the return code, result, error record and filled arguments. Where
 * the test supplies the heap, it reads the result and error before freeing it. The last test
 * repeats one parse under an allocation hook driven by g_allow.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "fldr/fldr_int.h"
#include "os/os_heap.h"
#include "fldr_test_env.h"

namespace {

TEST(FldrNames, OptionValueNamesAndCodes)
{
    // Each name goes through the three lookups, and 0 also stands for an unknown name. The tables
    // differ in spelling: "EUC-KR" is charset 6 but local 0, while "EUC KR" is charset 0 but local
    // 6.
    struct Case {
        const char* name;
        int32_t charset;
        int32_t local;
        int32_t mode;
    };
    const Case cases[] = {
        {"utf-8", 1, 1, 0},        {"GBK", 2, 2, 0},
        {"EUC-KR", 6, 0, 0},       {"EUC KR", 0, 6, 0},
        {"euc jp", 0, 5, 0},       {"BIG5", 0, 3, 0},
        {"ISO 8859 11", 0, 11, 0}, {"SINGLE_BYTE", 9, 0, 0},
        {"gb18030", 10, 10, 0},    {"KOI8R", 0, 7, 0},
        {"ASCII", 0, 9, 0},        {"outora", 0, 0, 3},
        {"IN", 0, 0, 1},           {"local_file", 0, 0, 4},
        {"EXPORT", 0, 0, 0},       {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fpar_get_charactor_code(c.name), c.charset);
        EXPECT_EQ(fpar_get_local_code(c.name), c.local);
        EXPECT_EQ(fpar_get_mode_code(c.name), c.mode);
    }
    EXPECT_EQ(fpar_get_blob_type("hex"), 1);
    EXPECT_EQ(fpar_get_blob_type("HEX_CHAR"), 0);
    EXPECT_EQ(fpar_get_blob_type("BIN"), 0xFFFF);
    EXPECT_EQ(fpar_get_blob_type(nullptr), 0xFFFF);
}

TEST(FldrNames, CodesBackToNames)
{
    struct Case {
        int32_t code;
        const char* charset;
        const char* local;
    };
    const Case cases[] = {
        {1, "UTF-8", "UTF-8"},
        {6, "EUC-KR", "EUC KR"},
        {4, "", "ISO 8859 9"},
        {10, "GB18030", "GB18030"},
        {11, "", "ISO 8859 11"},
        {12, "", ""},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The junk must be overwritten even when a code has no name: code 4 leaves an empty string
        // from the charset lookup, then "ISO 8859 9" from the local one.
        char out[16] = "junk";
        EXPECT_EQ(fpar_get_charactor(c.code, out, 0), out);
        EXPECT_STREQ(out, c.charset);
        EXPECT_EQ(fpar_get_local_code_str(c.code, out, 0), out);
        EXPECT_STREQ(out, c.local);
    }
}

TEST(FldrNames, SeparatorsMustBeSingleByte)
{
    struct Case {
        std::string bytes;
        int32_t want;
    };
    // The length is given explicitly so that a zero byte inside a separator counts as data. The
    // limit is 0x7F: one higher byte at any position, as in "ab\xFF", makes the answer 0.
    const Case cases[] = {
        {"|", 1},      {"", 1},         {std::string("a\0b", 3), 1}, {"\x7F", 1}, {"\x80", 0},
        {"ab\xFF", 0}, {"\xC4\xE3", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(
            fpar_delimiter_is_single_byte(c.bytes.data(), static_cast<int32_t>(c.bytes.size())),
            c.want);
    }
}

struct EntryCase {
    std::string text;
    int32_t rc;
    int32_t line;
    int32_t code;
    const char* msg;
    uint32_t loads;
};

TEST(FldrParseEntry, ResultsAndErrorRecords)
{
    const EntryCase cases[] = {
        {"", 0, 0, 0, "", 0},
        {"OPTIONS(ROWS=1) -- c", 0, 0, 0, "", 0},
        {"LOAD INFILE 'a' INTO TABLE t", 0, 0, 0, "", 1},
        {"\n\n\n\n\n\nOPTIONS(LOG='a\n\n", FPAR_E_SYNTAX, 9, -4, "String  not terminated properly",
         0},
        {"\n\n\n\n\n\nLOAD b'012'", FPAR_E_SYNTAX, 7, -1, "invalid bit string", 1},
        {"LOAD INFILE 'a'\nINTO", FPAR_E_SYNTAX, 2, 0, "syntax error", 1},
    };
    xqenv* env = fldr_get_env();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        mem_heap* heap =
            mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
        std::unique_ptr<fldr_args> args(new fldr_args());
        fldr_init_args(args.get());
        fpar_result* r = nullptr;
        fpar_err* e = nullptr;
        EXPECT_EQ(fpar_main(env, c.text.c_str(), &r, &e, args.get(), heap), c.rc);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(r->n_loads, c.loads);
        EXPECT_EQ(r->args, args.get());
        EXPECT_EQ(r->text, c.text.c_str());
        EXPECT_EQ(r->line_comment, c.text.find("--") != std::string::npos ? 1 : 0);
        EXPECT_EQ(e->code, c.code);
        EXPECT_STREQ(e->msg, c.msg);
        if (c.rc != 0) {
            EXPECT_EQ(e->line, c.line);
            EXPECT_NE(e->text, nullptr);
        }
        mem_heap_free(env, heap);
    }
}

TEST(FldrParseEntry, ColumnFunctionErrorsCarryNoScannerMessage)
{
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 8192, nullptr, __FILE__, __LINE__, 0);
    fldr_col col;
    ASSERT_EQ(fldr_init_col(env, heap, &col), 0);
    fpar_result* r = nullptr;
    fpar_err* e = nullptr;
    EXPECT_EQ(fpar_main_ex(env, "REPLACE(:c, 'a", &r, &e, &col, heap), FPAR_E_SYNTAX);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, -4);
    EXPECT_EQ(e->line, 1);
    // The grammar's own report stays: the scanner's message is not copied here.
    EXPECT_STREQ(e->msg, "syntax error");
    // This entry point is given a column instead of an argument block, so the result refers to no
    // arguments.
    EXPECT_EQ(r->args, nullptr);
    mem_heap_free(env, heap);
}

TEST(FldrParseEntry, StandAloneFormTakesTheFirstLoadsSeparators)
{
    // A separator written as X '...' lands in the hex field and leaves the plain one empty; a
    // quoted one does the reverse. A LOAD naming neither gets a newline and "|". Without a LOAD,
    // or when the parse fails, these fields and the file name stay empty.
    struct Case {
        const char* text;
        int32_t rc;
        const char* first_file;
        const char* row_sep;
        const char* row_sep_hex;
        const char* field_sep;
        const char* field_sep_hex;
    };
    const Case cases[] = {
        {"LOAD INFILE 'a.txt' STR X '0D0A' INTO TABLE t FIELDS X '09'", 0, "a.txt", "", "0D0A", "",
         "09"},
        {"LOAD INFILE 'b.txt' STR ';' INTO TABLE t FIELDS ','", 0, "b.txt", ";", "", ",", ""},
        {"LOAD INFILE 'c.txt' INTO TABLE t", 0, "c.txt", "\n", "", "|", ""},
        {"OPTIONS(ROWS=1)", 0, "", "", "", "", ""},
        {"LOAD INFILE", FPAR_E_SYNTAX, "", "", "", "", ""},
    };
    xqenv* env = fldr_get_env();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<fldr_args> args(new fldr_args());
        // Both pointers start out non-null, so the null checks below prove that the call itself
        // stored null, on success and on failure alike.
        fpar_result* r = reinterpret_cast<fpar_result*>(&args);
        fpar_err* e = reinterpret_cast<fpar_err*>(&args);
        EXPECT_EQ(fldr_par_main(env, c.text, &r, &e, args.get()), c.rc);
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(e, nullptr);
        EXPECT_STREQ(args->first_data_file, c.first_file);
        EXPECT_STREQ(args->row_sep, c.row_sep);
        EXPECT_STREQ(args->row_sep_hex, c.row_sep_hex);
        EXPECT_STREQ(args->field_sep, c.field_sep);
        EXPECT_STREQ(args->field_sep_hex, c.field_sep_hex);
        // The test does not call fldr_init_args, so these defaults must be in place after
        // fldr_par_main alone, even when the parse fails.
        EXPECT_EQ(args->skip, -1);
        EXPECT_EQ(args->errors, -1);
        EXPECT_EQ(args->sql, nullptr);
        EXPECT_STREQ(args->log, "");
    }
}

std::atomic<int> g_allow{0};

int32_t
refuse_after(size_t)
{
    // fetch_sub returns the value before the decrement: starting at 2, the calls see 2, 1 and 0,
    // so the third is refused. The count then goes negative, and later calls stay refused until
    // g_allow is set again.
    return g_allow.fetch_sub(1) <= 0 ? 1 : 0;
}

TEST(FldrParseEntry, ExhaustionAnywhereGivesMinus503)
{
    // Each run refuses one more allocation later, until the parse completes.
    const std::string text = "OPTIONS(DATA='a','b' SQL='select 1')\nLOAD INFILE 'a' STR 'x'\n"
                             "INTO TABLE s.t WHEN c = 'v' AND (1:2) = BLANKS\n"
                             "(c CHAR(3), d DATE 'YYYY-MM-DD', e \"TRIM\")\n"
                             "INTO TABLE u (f)\n--\n'" +
                             std::string(70000, 'l') + "'";
    xqenv* env = fldr_get_env();
    bool completed = false;
    // The bound of 400 ends the loop if no run gets through; the check after the loop then reports
    // it.
    for (int allow = 0; allow < 400 && !completed; allow++) {
        SCOPED_TRACE(allow);
        // Created while no hook is set, so that the refusals fall on the parse and not on this
        // setup.
        mem_heap* heap =
            mem_heap_create_low(env, nullptr, nullptr, 256, nullptr, __FILE__, __LINE__, 0);
        ASSERT_NE(heap, nullptr);
        std::unique_ptr<fldr_args> args(new fldr_args());
        fldr_init_args(args.get());
        fpar_result* r = nullptr;
        fpar_err* e = nullptr;
        g_allow = allow;
        os_heap_set_fault(refuse_after);
        int32_t rc = fpar_main(env, text.c_str(), &r, &e, args.get(), heap);
        // Removed at once, because the hook would otherwise go on refusing allocations outside the
        // parse.
        os_heap_set_fault(nullptr);
        // The text ends in a stray literal: a whole parse refuses it as a syntax error.
        EXPECT_TRUE(rc == MEM_ERR_OUT_OF_MEMORY || rc == FPAR_E_SYNTAX) << rc;
        completed = rc == FPAR_E_SYNTAX;
        if (allow == 0) {
            EXPECT_EQ(rc, MEM_ERR_OUT_OF_MEMORY);
        }
        if (completed) {
            EXPECT_GT(allow, 5);
        }
        EXPECT_EQ(heap->oom_jmp, nullptr);
        mem_heap_free(env, heap);
    }
    EXPECT_TRUE(completed);
}

}  // namespace
