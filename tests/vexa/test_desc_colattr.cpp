// Column attributes and column descriptions of statements the peer described: a
// query over a real SQLite schema, and scripted columns of the types SQLite
// cannot declare.
#include <gtest/gtest.h>

#include "test_desc_util.h"

namespace {

using xqdesc::Buf;

// A row checks either num or text, and a null text selects the number. Rows for text attributes
// carry 0 in num.
struct AttrCase {
    uint16_t col;
    uint16_t attr;
    int64_t num;  // numeric answers
    const char* text;  // text answers (null: numeric)
};

// SELECT ID, ENAME, SAL, NOTE FROM EMP: ID INTEGER PRIMARY KEY, ENAME VARCHAR(20)
// NOT NULL, SAL DEC(10,2), NOTE VARCHAR(40).
const AttrCase kEmpAttrs[] = {
    {1, VSQL_DESC_NAME, 0, "ID"},
    {1, VSQL_DESC_AUTO_UNIQUE_VALUE, 1, nullptr},
    {1, VSQL_DESC_NULLABLE, 0, nullptr},
    {1, VSQL_DESC_UNSIGNED, 0, nullptr},
    {1, VSQL_DESC_NUM_PREC_RADIX, 10, nullptr},
    {1, VSQL_DESC_CASE_SENSITIVE, 0, nullptr},
    {1, VSQL_DESC_LITERAL_PREFIX, 0, ""},
    {2, VSQL_DESC_NAME, 0, "ENAME"},
    {2, VSQL_DESC_LABEL, 0, "ENAME"},
    {2, VSQL_DESC_TABLE_NAME, 0, "EMP"},
    {2, VSQL_DESC_BASE_TABLE_NAME, 0, "EMP"},
    {2, VSQL_DESC_SCHEMA_NAME, 0, "SYSDBA"},
    {2, VSQL_DESC_BASE_COLUMN_NAME, 0, "ENAME"},
    {2, VSQL_DESC_CATALOG_NAME, 0, ""},
    {2, VSQL_DESC_TYPE_NAME, 0, "varchar"},
    {2, VSQL_DESC_LOCAL_TYPE_NAME, 0, "varchar"},
    {2, VSQL_DESC_NULLABLE, 0, nullptr},
    {2, VSQL_DESC_AUTO_UNIQUE_VALUE, 0, nullptr},
    {2, VSQL_DESC_CONCISE_TYPE, 2, nullptr},
    {2, VSQL_DESC_LENGTH, 20, nullptr},
    {2, VSQL_COLUMN_PRECISION, 20, nullptr},
    {2, VSQL_DESC_CASE_SENSITIVE, 1, nullptr},
    {2, VSQL_DESC_UNSIGNED, 1, nullptr},
    {2, VSQL_DESC_SEARCHABLE, 3, nullptr},
    {2, VSQL_DESC_LITERAL_PREFIX, 0, "'"},
    {2, VSQL_DESC_LITERAL_SUFFIX, 0, "'"},
    {2, VSQL_DESC_UNNAMED, 0, nullptr},
    {2, VSQL_DESC_FIXED_PREC_SCALE, 0, nullptr},
    {3, VSQL_DESC_CONCISE_TYPE, 9, nullptr},
    {3, VSQL_DESC_PRECISION, 10, nullptr},
    {3, VSQL_DESC_SCALE, 2, nullptr},
    {3, VSQL_COLUMN_SCALE, 2, nullptr},
    {3, VSQL_DESC_NUM_PREC_RADIX, 10, nullptr},
    {3, VSQL_DESC_SEARCHABLE, 2, nullptr},
    {4, VSQL_DESC_NULLABLE, 1, nullptr},
    {4, VSQL_DESC_LENGTH, 40, nullptr},
};

class ColAttr : public DescLib {};

TEST_F(ColAttr, AttributesFromTheSchema)
{
    open_sqlite();
    prepare(xqdesc::kEmpQuery);
    // -9 is no expected answer, so an output the call forgot to write shows up.
    slength num = -9;
    // The column count is answered for column 0 although bookmarks are off; BookmarkColumn shows
    // that other attributes of column 0 are refused in that state.
    EXPECT_EQ(vexa_col_attr(stmt_, 0, VSQL_DESC_COUNT, nullptr, 0, nullptr, &num), 0);
    EXPECT_EQ(num, 4);
    for (const AttrCase& c : kEmpAttrs) {
        SCOPED_TRACE(std::to_string(c.col) + "/" + std::to_string(c.attr));
        // A new buffer for each row, so text left by an earlier row cannot pass for an answer.
        Buf b(64);
        int16_t len = -1;
        num = -9;
        ASSERT_EQ(vexa_col_attr(stmt_, c.col, c.attr, b.data(), 64, &len, &num), 0) << stmt_text();
        // A text answer also sets the number to 0, and its length leaves out the terminating NUL.
        if (c.text != nullptr) {
            EXPECT_EQ(b.str(), c.text);
            EXPECT_EQ(len, static_cast<int16_t>(strlen(c.text)));
            EXPECT_EQ(num, 0);
        } else {
            EXPECT_EQ(num, c.num);
        }
        EXPECT_TRUE(b.intact());
    }
}

TEST_F(ColAttr, NamesLowerCasedOnRequest)
{
    open_sqlite();
    // The alias makes the label (WHO) differ from the base column (ENAME), so an attribute that
    // answers from the wrong one is caught.
    prepare("SELECT ENAME AS WHO FROM EMP");
    struct Lower {
        uint16_t attr;
        const char* off;
        const char* on;
    };
    // The type name is lower case with the switch off already, so both expectations are the same.
    const Lower cases[] = {
        {VSQL_DESC_NAME, "WHO", "who"},
        {VSQL_DESC_LABEL, "WHO", "who"},
        {VSQL_DESC_BASE_COLUMN_NAME, "ENAME", "ename"},
        {VSQL_DESC_TABLE_NAME, "EMP", "emp"},
        {VSQL_DESC_TYPE_NAME, "varchar", "varchar"},
    };
    for (uint8_t flag : {0, 1}) {
        // The statement was prepared once, before the loop. The switch therefore has to act when a
        // name is read, not when the description arrives.
        con_->tcname_lower = flag;
        for (const Lower& c : cases) {
            SCOPED_TRACE(std::to_string(flag) + "/" + std::to_string(c.attr));
            char buf[32];
            int16_t len = 0;
            slength num = 0;
            ASSERT_EQ(vexa_col_attr(stmt_, 1, c.attr, buf, 32, &len, &num), 0);
            EXPECT_STREQ(buf, flag ? c.on : c.off);
        }
        char name[32];
        int16_t len = 0;
        ASSERT_EQ(vexa_desc_column(stmt_, 1, name, 32, &len, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_STREQ(name, flag ? "who" : "WHO");
    }
}

TEST_F(ColAttr, TextsCutAtWholeCharacters)
{
    open_sqlite();
    // The second character of the label takes three bytes in UTF-8.
    prepare("SELECT ENAME, ENAME AS \"A\xE4\xB8\xAD"
            "B\" FROM EMP");
    // buf_len includes the NUL, while full is the length of the uncut text in bytes, reported
    // whether or not the text fits.
    struct Cut {
        uint16_t col;
        int16_t buf_len;
        const char* text;
        int16_t full;
        int32_t rc;
    };
    // The second label is 1 + 3 + 1 = 5 bytes long. A buffer of 4 has room for 3 bytes, which
    // would end inside the three-byte character, so only "A" is returned. A buffer of 5 has room
    // for 4 and takes the character whole.
    const Cut cases[] = {
        {1, 3, "EN", 5, 1},
        {1, 5, "ENAM", 5, 1},
        {1, 6, "ENAME", 5, 0},
        {2, 4, "A", 5, 1},
        {2, 5, "A\xE4\xB8\xAD", 5, 1},
        {2, 6,
         "A\xE4\xB8\xAD"
         "B",
         5, 0},
    };
    for (const Cut& c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "/" + std::to_string(c.buf_len));
        Buf b(static_cast<size_t>(c.buf_len));
        int16_t len = -1;
        slength num = 0;
        EXPECT_EQ(vexa_col_attr(stmt_, c.col, VSQL_DESC_NAME, b.data(), c.buf_len, &len, &num),
                  c.rc);
        EXPECT_EQ(b.str(), c.text);
        EXPECT_EQ(len, c.full);
        EXPECT_TRUE(b.intact());
        // A cut text leaves warning 70004. The rows that fit come after rows that warned, so the 0
        // also shows that a new call drops the old record.
        EXPECT_EQ(code(1), c.rc == 1 ? 70004 : 0);
        // vexa_desc_column has to cut the same name at the same place and report the same length
        // and result.
        Buf d(static_cast<size_t>(c.buf_len));
        len = -1;
        EXPECT_EQ(vexa_desc_column(stmt_, static_cast<int16_t>(c.col), d.data(), c.buf_len, &len,
                                   nullptr, nullptr, nullptr, nullptr),
                  c.rc);
        EXPECT_EQ(d.str(), c.text);
        EXPECT_EQ(len, c.full);
        EXPECT_TRUE(d.intact());
    }
    // No buffer: only the length; a length of 0 writes nothing.
    int16_t len = -1;
    EXPECT_EQ(vexa_desc_column(stmt_, 1, nullptr, 0, &len, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(len, 5);
    Buf z(4);
    // A real buffer of length 0 counts as a cut and returns 1, whereas the null buffer above
    // returned 0. Both report the full 5 bytes.
    EXPECT_EQ(vexa_col_attr(stmt_, 1, VSQL_DESC_NAME, z.data(), 0, &len, nullptr), 1);
    EXPECT_TRUE(z.untouched());
    EXPECT_EQ(len, 5);
}

// A null text means that the buffer must stay untouched. len is the expected length output, which
// for a cut literal is still the full length.
struct LiteralCase {
    uint16_t col;  // of the scripted query
    uint16_t attr;
    int16_t buf_len;
    const char* text;
    int16_t len;
    int32_t rc;
};

// "' day to second" is 15 bytes. A buffer of 10 takes 9 of them and the NUL, and a buffer of 15 is
// still one byte short, so both warn. The last row differs from the column names: with a buffer
// length of 0 the call succeeds and reports length 0.
const LiteralCase kLiterals[] = {
    {1, VSQL_DESC_LITERAL_SUFFIX, 32, "' day to second", 15, 0},
    {1, VSQL_DESC_LITERAL_SUFFIX, 10, "' day to ", 15, 1},
    {1, VSQL_DESC_LITERAL_SUFFIX, 15, "' day to secon", 15, 1},
    {1, VSQL_DESC_LITERAL_PREFIX, 32, "interval '", 10, 0},
    {2, VSQL_DESC_LITERAL_SUFFIX, 32, "' year", 6, 0},
    {3, VSQL_DESC_LITERAL_PREFIX, 32, "0x", 2, 0},
    {3, VSQL_DESC_LITERAL_SUFFIX, 32, "", 0, 0},
    {4, VSQL_DESC_LITERAL_PREFIX, 2, "0", 2, 1},
    {5, VSQL_DESC_LITERAL_PREFIX, 32, "0x", 2, 0},
    {6, VSQL_DESC_LITERAL_PREFIX, 32, "'", 1, 0},
    {6, VSQL_DESC_LITERAL_SUFFIX, 1, "", 1, 1},
    {8, VSQL_DESC_LITERAL_SUFFIX, 0, nullptr, 0, 0},
};

TEST_F(ColAttr, LiteralsByType)
{
    open_script();
    prepare(xqdesc::kTypesQuery);
    for (const LiteralCase& c : kLiterals) {
        SCOPED_TRACE(std::to_string(c.col) + "/" + std::to_string(c.attr) + "/" +
                     std::to_string(c.buf_len));
        // The buffer is exactly as long as the call is told, so a write past the stated length
        // does not go unnoticed.
        Buf b(static_cast<size_t>(c.buf_len));
        int16_t len = -1;
        slength num = -1;
        EXPECT_EQ(vexa_col_attr(stmt_, c.col, c.attr, b.data(), c.buf_len, &len, &num), c.rc);
        if (c.text != nullptr) {
            EXPECT_EQ(b.str(), c.text);
        } else {
            EXPECT_TRUE(b.untouched());
        }
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(num, 0);
        EXPECT_TRUE(b.intact());
    }
    // A qualifier out of range writes nothing, not even the length.
    Buf b(8);
    int16_t len = -1;
    EXPECT_EQ(vexa_col_attr(stmt_, 7, VSQL_DESC_LITERAL_SUFFIX, b.data(), 8, &len, nullptr), 0);
    EXPECT_TRUE(b.untouched());
    // The length goes from -1 to 0 while the buffer keeps its bytes.
    EXPECT_EQ(len, 0);
    // Neither prefix nor suffix without a buffer.
    len = -1;
    // The stated length of 8 does not matter when the pointer is null: the length is 0 and not the
    // 10 bytes of "interval '".
    EXPECT_EQ(vexa_col_attr(stmt_, 1, VSQL_DESC_LITERAL_PREFIX, nullptr, 8, &len, nullptr), 0);
    EXPECT_EQ(len, 0);
}

TEST_F(ColAttr, BookmarkColumn)
{
    open_sqlite();
    prepare(xqdesc::kEmpQuery);
    slength num = -1;
    int16_t type = -1;
    uint64_t size = 0;
    // Column 0 is the bookmark. While bookmarks are off, both calls refuse it with the code that
    // DescribeColumn expects for a column past the last one.
    EXPECT_EQ(vexa_col_attr(stmt_, 0, VSQL_DESC_TYPE, nullptr, 0, nullptr, &num), -1);
    EXPECT_EQ(code(1), -70045);
    EXPECT_EQ(vexa_desc_column(stmt_, 0, nullptr, 0, nullptr, &type, &size, nullptr, nullptr), -1);
    EXPECT_EQ(code(1), -70045);
    // Switching bookmarks on is enough; the statement is not prepared again before column 0
    // answers.
    stmt_->use_bookmarks = 1;
    const AttrCase nums[] = {
        {0, VSQL_DESC_TYPE, 8, nullptr},         {0, VSQL_DESC_CONCISE_TYPE, 8, nullptr},
        {0, VSQL_COLUMN_PRECISION, 19, nullptr}, {0, VSQL_DESC_DISPLAY_SIZE, 20, nullptr},
        {0, VSQL_DESC_OCTET_LENGTH, 8, nullptr}, {0, VSQL_DESC_SEARCHABLE, 2, nullptr},
        {0, VSQL_DESC_UNNAMED, 1, nullptr},      {0, VSQL_DESC_NUM_PREC_RADIX, 10, nullptr},
        {0, VSQL_DESC_TYPE_NAME, 0, "bigint"},   {0, VSQL_DESC_NAME, 0, ""},
        {0, VSQL_DESC_TABLE_NAME, 0, ""},
    };
    for (const AttrCase& c : nums) {
        SCOPED_TRACE(c.attr);
        // The filler shows that an empty name is really written as an empty string and not just
        // skipped.
        char buf[16] = "xxxx";
        int16_t len = -1;
        EXPECT_EQ(vexa_col_attr(stmt_, 0, c.attr, buf, 16, &len, &num), 0);
        if (c.text != nullptr) {
            EXPECT_STREQ(buf, c.text);
        } else {
            EXPECT_EQ(num, c.num);
        }
    }
    char small[4];
    int16_t len = -1;
    // "bigint" needs 7 bytes with its NUL. A buffer of 4 holds "big", and the length still says 6.
    EXPECT_EQ(vexa_col_attr(stmt_, 0, VSQL_DESC_TYPE_NAME, small, 4, &len, &num), 1);
    EXPECT_STREQ(small, "big");
    EXPECT_EQ(len, 6);
    // An empty text without a buffer warns.
    EXPECT_EQ(vexa_col_attr(stmt_, 0, VSQL_DESC_NAME, nullptr, 0, &len, &num), 1);
    EXPECT_EQ(code(1), 70004);
    // The same unknown attribute is refused with different codes for the bookmark and for an
    // ordinary column.
    EXPECT_EQ(vexa_col_attr(stmt_, 0, 7, small, 4, &len, &num), -1);
    EXPECT_EQ(code(1), -70041);
    EXPECT_EQ(vexa_col_attr(stmt_, 1, 7, small, 4, &len, &num), -1);
    EXPECT_EQ(code(1), -70071);
    int16_t digits = -5, nullable = -5;
    // The two calls describe the bookmark differently: vexa_col_attr gave type 8 and precision 19,
    // this one gives type 17 and size 12. It leaves digits and nullable unwritten, hence the -5
    // afterwards.
    EXPECT_EQ(vexa_desc_column(stmt_, 0, nullptr, 0, nullptr, &type, &size, &digits, &nullable), 0);
    EXPECT_EQ(type, 17);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(digits, -5);
    EXPECT_EQ(nullable, -5);
}

TEST_F(ColAttr, DescribeColumn)
{
    open_sqlite();
    prepare(xqdesc::kEmpQuery);
    struct Desc {
        int16_t col;
        const char* name;
        int16_t type;
        uint64_t size;
        int16_t digits;
        int16_t nullable;
    };
    // For SAL the size is the precision, 10, and the digits are the scale, 2. For the character
    // columns the size is the declared length. Columns without a scale report 0 digits.
    const Desc cases[] = {
        {1, "ID", 7, 10, 0, 0},
        {2, "ENAME", 2, 20, 0, 0},
        {3, "SAL", 9, 10, 2, 1},
        {4, "NOTE", 2, 40, 0, 1},
    };
    for (const Desc& c : cases) {
        SCOPED_TRACE(c.name);
        char name[32];
        int16_t len = -1, type = -1, digits = -1, nullable = -1;
        uint64_t size = 0;
        ASSERT_EQ(vexa_desc_column(stmt_, c.col, name, 32, &len, &type, &size, &digits, &nullable),
                  0)
            << stmt_text();
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(len, static_cast<int16_t>(strlen(c.name)));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(nullable, c.nullable);
    }
    struct Bad {
        int16_t col;
        int32_t code;
    };
    // -1 and 2049 are refused as numbers no column can have. 5 is a possible number but lies past
    // the four columns of the query, which is a different code.
    for (const Bad& b : {Bad{-1, -70033}, Bad{2049, -70033}, Bad{5, -70045}}) {
        SCOPED_TRACE(b.col);
        EXPECT_EQ(
            vexa_desc_column(stmt_, b.col, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            -1);
        // Exactly one record each time, so the records of the previous call do not pile up.
        EXPECT_EQ(stmt_->diag.count, 1);
        EXPECT_EQ(code(1), b.code);
    }
    EXPECT_EQ(vexa_col_attr(stmt_, 5, VSQL_DESC_NAME, nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(code(1), -70045);
    // A connection passed as a statement is answered with -2, just like a null handle.
    EXPECT_EQ(vexa_desc_column(con_, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              -2);
    EXPECT_EQ(vexa_col_attr(nullptr, 1, VSQL_DESC_NAME, nullptr, 0, nullptr, nullptr), -2);
}

TEST_F(ColAttr, StatementsWithoutAResult)
{
    open_sqlite();
    prepare("INSERT INTO EMP (ENAME) VALUES ('X')");
    slength num = -1;
    // An INSERT has no columns, but the count is still an answer, 0. Everything else asked here is
    // refused, with a different code from each call.
    EXPECT_EQ(vexa_col_attr(stmt_, 1, VSQL_DESC_COUNT, nullptr, 0, nullptr, &num), 0);
    EXPECT_EQ(num, 0);
    EXPECT_EQ(vexa_col_attr(stmt_, 1, VSQL_DESC_TYPE_NAME, nullptr, 0, nullptr, &num), -1);
    EXPECT_EQ(code(1), -70052);
    EXPECT_EQ(vexa_desc_column(stmt_, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(code(1), -70051);
}

TEST_F(ColAttr, LocallyPreparedIsDescribedFirst)
{
    open_sqlite();
    // With this switch on, the prepare leaves the statement prepared but without a column
    // description, which the count of 0 below confirms.
    con_->prepare_opt = 1;
    ASSERT_EQ(vexa_prepare(stmt_, xqdesc::kEmpQuery.c_str()), 0);
    ASSERT_EQ(stmt_is_prepared(stmt_), 1);
    EXPECT_EQ(stmt_->imp_ird.count, 0);
    char name[16];
    int16_t type = -1;
    // No execute comes in between, so this call itself has to obtain the description before it can
    // answer.
    ASSERT_EQ(vexa_desc_column(stmt_, 2, name, 16, nullptr, &type, nullptr, nullptr, nullptr), 0)
        << stmt_text();
    EXPECT_STREQ(name, "ENAME");
    EXPECT_EQ(type, 2);
}

}  // namespace
