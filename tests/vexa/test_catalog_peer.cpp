// The catalogue functions end to end: tables, views and columns made in the
// peer's SQLite database come back through the entries, fetched and compared
// with what the schema holds.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>
#include <chrono>

#include "test_execute_util.h"
#include "xq/clex.h"
#include "xq/err.h"
#include "xqvexa.h"

namespace {

// Run in order by open_sqlite, so EMP has to stand before V_EMP, which selects from it. A_B, A_BC
// and AXB1 tell a literal underscore from a wildcard one: A\_B% must find the first two and leave
// out AXB1, which A_B% would also match.
const char* const kSchema[] = {
    "CREATE TABLE EMP (ID INTEGER PRIMARY KEY, ENAME VARCHAR(20) NOT NULL, SAL DEC(10,2))",
    "CREATE TABLE \"O'BRIEN\" (X INT)",
    "CREATE TABLE A_B (K INT)",
    "CREATE TABLE A_BC (K INT)",
    "CREATE TABLE AXB1 (K INT)",
    "CREATE VIEW V_EMP AS SELECT ID, ENAME FROM EMP",
};

// The words of sql outside its string literals, lexed as a server that reads
// backslash escapes (escape 1) or not; empty when the text does not lex.
std::vector<std::string>
outside_words(const std::string& sql, int32_t escape)
{
    xqenv env;
    xqenv_init(&env);
    // Static, so the 65536 bytes stay off the stack. The calls share the block, so two of them
    // must not run at the same time.
    static char block[1 << 16];
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(block), block);
    std::vector<std::string> out;
    sqlword_lst* lst = nullptr;
    if (heap != nullptr && clex_get_word_lst_without_escape_mark(&env, heap, sql.c_str(), 0, escape,
                                                                 0, &lst, nullptr) == 1) {
        for (sqlword* w = lst->first; w != nullptr; w = w->next) {
            // String literals are dropped along with marks and blanks, so two queries that differ
            // just in the value of a literal give equal lists. Text that got out of its literal
            // would show up here as extra words.
            if (w->kind != SQLWORD_STR && w->kind != SQLWORD_MARK && w->kind != SQLWORD_BLANK) {
                // The word is copied into a std::string because the list lives on the heap that is
                // freed below.
                out.emplace_back(w->text);
            }
        }
    }
    clex_mem_heap_free(&env, heap);
    return out;
}

// The entries take uint8_t* while the tests hold C strings. The const is cast away, so this suits
// arguments that the callee reads and does not write. A null pointer stays null, which table_names
// relies on for omitted arguments.
uint8_t*
u(const char* s)
{
    return reinterpret_cast<uint8_t*>(const_cast<char*>(s));
}

// Fixture that runs the catalogue entries against a peer backed by SQLite. A test calls
// open_sqlite first, since peer_ is null until then. The accessors are public so that the free
// function check_all_tables can reach the statement and the peer.
class Catalog : public ExecuteLib {
public:
    vhstmt_t* stmt() { return stmt_; }
    xqpeer::Peer* peer() { return peer_; }
    // msg_ver 22: the view form; 21: the base form with the inner flag.
    void open_sqlite(uint16_t msg_ver = 22, uint8_t back_slash = 0)
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.msg_ver = msg_ver;
        cfg.back_slash = back_slash;
        // The address of what open() returns is borrowed, and nothing in this class frees it.
        peer_ = &open(cfg);
        ASSERT_NE(stmt_, nullptr);
        for (const char* sql : kSchema) {
            // A fatal assertion leaves just this helper and not the test that called it. The
            // statements run here also come before the test's own traffic, which is why tests take
            // the size of requests() before counting what they send.
            ASSERT_EQ(vexa_exec_direct(stmt_, sql), 0) << stmt_text();
        }
    }
    std::string stmt_text(int32_t n = 1)
    {
        // Records are numbered from 1. The count is checked as well as the pointer, so a number
        // past the last record gives an empty string rather than the text of a record that is not
        // set.
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, n);
        return r != nullptr && stmt_->diag.count >= n ? std::string(r->text) : std::string();
    }
    // Every row of the open result as texts ("<null>" for NULL), then closed.
    std::vector<std::vector<std::string>> rows()
    {
        std::vector<std::vector<std::string>> out;
        slength ncol = 0;
        // Column 0 with VSQL_DESC_COUNT asks about the result as a whole and puts the number of
        // columns in ncol.
        EXPECT_EQ(vexa_col_attr(stmt_, 0, VSQL_DESC_COUNT, nullptr, 0, nullptr, &ncol), 0);
        for (;;) {
            uint64_t got = 0;
            int32_t rc = vexa_fetch(stmt_, &got);
            // 100 marks the end of the rows. 0 and 1 both count as a fetched row, and another code
            // fails the test and also breaks out, because a lasting error would otherwise loop
            // forever.
            if (rc == 100) {
                break;
            }
            EXPECT_TRUE(rc == 0 || rc == 1) << rc << " " << stmt_text();
            if (rc != 0 && rc != 1) {
                break;
            }
            std::vector<std::string> row;
            // Columns are numbered from 1 but stored from 0, so the fourth column, COLUMN_NAME in
            // a column listing, is found at r[3] in the tests.
            for (uint16_t c = 1; c <= ncol; c++) {
                char buf[512];
                slength ind = 0;
                int32_t g = vexa_get_data(stmt_, c, VSQL_C_NCHAR, buf, sizeof(buf), &ind);
                EXPECT_TRUE(g == 0 || g == 1) << g << " " << stmt_text();
                // An indicator of -1 means NULL, and buf is then not read, as nothing here
                // initialises it. The marker keeps NULL apart from an empty string, a difference
                // the tests check.
                row.push_back(ind == -1 ? "<null>" : std::string(buf));
            }
            out.push_back(row);
        }
        // Closing is needed before the statement can be used again: an execution over an open
        // cursor is refused with -70027, as RefusalsSendNothing shows.
        EXPECT_EQ(vexa_close_cursor(stmt_), 0);
        return out;
    }
    // Reads the names from the open result without fetching, so callers use it before rows(),
    // which closes that result.
    std::vector<std::string> column_names()
    {
        std::vector<std::string> out;
        slength ncol = 0;
        vexa_col_attr(stmt_, 0, VSQL_DESC_COUNT, nullptr, 0, nullptr, &ncol);
        for (uint16_t c = 1; c <= ncol; c++) {
            char buf[64];
            vexa_col_attr(stmt_, c, VSQL_DESC_NAME, buf, sizeof(buf), nullptr, nullptr);
            out.emplace_back(buf);
        }
        return out;
    }
    // A null argument goes out with length 0 and any other as a NUL-terminated string. The names,
    // at index 2 of each row, are gathered in a set, so neither the order of the rows nor a
    // repeated name affects the comparison.
    std::set<std::string> table_names(const char* sch, const char* tab, const char* types)
    {
        std::set<std::string> out;
        EXPECT_EQ(vexa_tables(stmt_, nullptr, 0, u(sch), sch ? VSQL_NTS : 0, u(tab),
                              tab ? VSQL_NTS : 0, u(types), types ? VSQL_NTS : 0),
                  0)
            << stmt_text();
        for (const auto& r : rows()) {
            out.insert(r.at(2));
        }
        return out;
    }
    // The text of the last catalogue query the peer received.
    std::string last_query()
    {
        std::string out;
        for (const auto& r : peer_->requests()) {
            // The words TABLE_SCHEM pick the catalogue queries out of the schema statements in the
            // same log. Each match overwrites the one before, which leaves the latest. The key is
            // looked for first because at() throws when it is absent.
            if (r.s.count("sql") != 0 && r.s.at("sql").find("TABLE_SCHEM") != std::string::npos) {
                out = r.s.at("sql");
            }
        }
        return out;
    }
    xqpeer::Peer* peer_ = nullptr;
};

// Every table and view of the schema, in the view form (message version 22) or in
// the base form with the inner flag (21).
void
check_all_tables(Catalog* t, uint16_t ver)
{
    // With all arguments null nothing is filtered, so the five tables and the view of kSchema must
    // come back, and no others.
    ASSERT_EQ(vexa_tables(t->stmt(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0)
        << t->stmt_text();
    EXPECT_EQ(t->column_names(), (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME",
                                                           "TABLE_TYPE", "REMARKS"}));
    std::map<std::string, std::string> types;
    for (const auto& r : t->rows()) {
        // The catalogue is an empty string and not NULL, which rows() would have shown as
        // "<null>".
        EXPECT_EQ(r[0], "");
        EXPECT_EQ(r[1], "SYSDBA");
        types[r[2]] = r[3];
    }
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"A_B", "TABLE"},
                                                         {"A_BC", "TABLE"},
                                                         {"AXB1", "TABLE"},
                                                         {"EMP", "TABLE"},
                                                         {"O'BRIEN", "TABLE"},
                                                         {"V_EMP", "VIEW"}}));
    bool inner = false;
    for (const auto& r : t->peer()->requests()) {
        if (r.s.count("sql") != 0 && r.s.at("sql").find("TABLE_SCHEM") != std::string::npos) {
            // Assigned rather than accumulated, so the flag of the last catalogue query counts. It
            // must be 1 for version 21 and something else for 22.
            inner = r.get("inner_dv_flag") == 1;
        }
    }
    EXPECT_EQ(inner, ver == 21);
}

TEST_F(Catalog, TablesViewForm)
{
    open_sqlite(22);
    check_all_tables(this, 22);
}

TEST_F(Catalog, TablesBaseForm)
{
    open_sqlite(21);
    check_all_tables(this, 21);
}

// One call of table_names and the names it must find. A null member leaves that argument out, and
// what labels the case in a failure message.
struct TableCase {
    const char* what;
    const char* schema;
    const char* table;
    const char* types;
    std::set<std::string> names;
};

// In C++ text "A\\_B" is the pattern A\_B, whose underscore stands for itself. The type list is
// accepted in lower case and with its items in quotes, and a type or schema that matches nothing
// gives an empty result, not an error.
const TableCase kTableCases[] = {
    {"lower-case view", nullptr, nullptr, "view", {"V_EMP"}},
    {"user tables", nullptr, "%", "TABLE", {"A_B", "A_BC", "AXB1", "EMP", "O'BRIEN"}},
    {"system tables", nullptr, nullptr, "SYSTEM TABLE", {}},
    {"quoted list",
     nullptr,
     "%",
     "'TABLE','VIEW'",
     {"A_B", "A_BC", "AXB1", "EMP", "O'BRIEN", "V_EMP"}},
    {"unknown type", nullptr, nullptr, "SYNONYM", {}},
    {"escaped underscore", "SYSDBA", "A\\_B", nullptr, {"A_B"}},
    {"escaped underscore and percent", "%", "A\\_B%", nullptr, {"A_B", "A_BC"}},
    {"underscore pattern", nullptr, "A_B", nullptr, {"A_B", "AXB"}},
    {"quote in a name", nullptr, "O'BRIEN", nullptr, {"O'BRIEN"}},
    {"schema pattern", "SYS%", "EMP", nullptr, {"EMP"}},
    {"two percent signs", "%%", "EMP", nullptr, {"EMP"}},
    {"other schema", "other", nullptr, nullptr, {}},
};

TEST_F(Catalog, TableSelections)
{
    open_sqlite();
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE(c.what);
        // A copy, since the table of cases is const. kSchema creates no AXB, so it is taken out
        // before the comparison. The pattern A_B covers exactly three characters, so AXB1 with its
        // four does not match and {"A_B"} is what remains.
        std::set<std::string> want = c.names;
        want.erase("AXB");
        EXPECT_EQ(table_names(c.schema, c.table, c.types), want);
    }
    // The schema list and the type list.
    ASSERT_EQ(vexa_tables(stmt_, u(""), 0, u("%"), VSQL_NTS, u(""), 0, nullptr, 0), 0)
        << stmt_text();
    // A schema of "%" with an empty catalogue and table name lists the schemas instead of the
    // tables, and just the schema column is filled.
    auto sch = rows();
    ASSERT_EQ(sch.size(), 1u);
    EXPECT_EQ(sch[0], (std::vector<std::string>{"<null>", "SYSDBA", "<null>", "<null>", "<null>"}));
    ASSERT_EQ(vexa_tables(stmt_, nullptr, 0, u(""), 0, u(""), 0, u("%"), VSQL_NTS), 0)
        << stmt_text();
    // Likewise a type of "%" with the other names empty lists the table types. SYSTEM TABLE is
    // among them although the earlier case found no table of that type.
    std::set<std::string> kinds;
    for (const auto& r : rows()) {
        kinds.insert(r.at(3));
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"SYSTEM TABLE", "TABLE", "VIEW"}));
    // A 200-byte name is cut and finds nothing.
    std::string longer(200, 'T');
    EXPECT_EQ(table_names(nullptr, longer.c_str(), nullptr), std::set<std::string>());
}

TEST_F(Catalog, IdentifierMode)
{
    open_sqlite();
    uint64_t on = 1;
    // The value itself travels in the pointer argument, not the address of on. From here the
    // statement takes names as identifiers instead of patterns.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_METADATA_ID, reinterpret_cast<void*>(on), 0), 0);
    // The underscore stands for itself without an escape, and in the next check A% finds nothing,
    // because no table has that exact name.
    EXPECT_EQ(table_names("SYSDBA", "A_B", nullptr), std::set<std::string>{"A_B"});
    EXPECT_EQ(table_names("SYSDBA", "A%", nullptr), std::set<std::string>());
    // A null schema, which means no restriction in pattern mode, is refused in this mode. The null
    // column name further down is refused with the same code.
    EXPECT_EQ(vexa_tables(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70035);
    ASSERT_EQ(vexa_columns(stmt_, nullptr, 0, u("SYSDBA"), VSQL_NTS, u("EMP"), VSQL_NTS, u("ENAME"),
                           VSQL_NTS),
              0)
        << stmt_text();
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][1], "SYSDBA");
    EXPECT_EQ(r[0][2], "EMP");
    EXPECT_EQ(r[0][3], "ENAME");
    EXPECT_EQ(
        vexa_columns(stmt_, nullptr, 0, u("SYSDBA"), VSQL_NTS, u("EMP"), VSQL_NTS, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70035);
}

TEST_F(Catalog, Columns)
{
    open_sqlite();
    ASSERT_EQ(vexa_columns(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, nullptr, 0), 0)
        << stmt_text();
    std::vector<std::string> names = column_names();
    ASSERT_EQ(names.size(), 18u);
    EXPECT_EQ(names[3], "COLUMN_NAME");
    EXPECT_EQ(names[10], "NULLABLE");
    EXPECT_EQ(names[16], "ORDINAL_POSITION");
    EXPECT_EQ(names[17], "IS_NULLABLE");
    auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    struct Want {
        const char* name;
        const char* type_name;
        const char* size;
        const char* digits;
        const char* nullable;
        const char* pos;
        const char* is_nullable;
    };
    // Rows are expected in the order of the column positions. ENAME is the one column declared NOT
    // NULL, hence "0" and "NO". SAL DEC(10,2) gives size 10 and digits 2, while a VARCHAR has no
    // digits and answers NULL. ID is reported as nullable, since its declaration says just PRIMARY
    // KEY.
    const Want want[] = {
        {"ID", "INT", "10", "0", "1", "1", "YES"},
        {"ENAME", "VARCHAR", "20", "<null>", "0", "2", "NO"},
        {"SAL", "DEC", "10", "2", "1", "3", "YES"},
    };
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(r[i][1], "SYSDBA");
        EXPECT_EQ(r[i][2], "EMP");
        EXPECT_EQ(r[i][3], want[i].name);
        EXPECT_EQ(r[i][5], want[i].type_name);
        EXPECT_EQ(r[i][6], want[i].size);
        EXPECT_EQ(r[i][8], want[i].digits);
        EXPECT_EQ(r[i][10], want[i].nullable);
        EXPECT_EQ(r[i][16], want[i].pos);
        EXPECT_EQ(r[i][17], want[i].is_nullable);
    }
    // A column pattern; the view's columns; the own type codes of the 2 entry.
    ASSERT_EQ(vexa_columns(stmt_, nullptr, 0, nullptr, 0, u("%"), VSQL_NTS, u("EN%"), VSQL_NTS), 0);
    // EN% matches ENAME in the table and again in the view that selects it, so both names must
    // turn up.
    std::set<std::string> tables;
    for (const auto& row : rows()) {
        EXPECT_EQ(row[3], "ENAME");
        tables.insert(row[2]);
    }
    EXPECT_EQ(tables, (std::set<std::string>{"EMP", "V_EMP"}));
    ASSERT_EQ(
        vexa_columns2(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, u("ENAME"), VSQL_NTS), 0)
        << stmt_text();
    r = rows();
    ASSERT_EQ(r.size(), 1u);
    // The same column is asked for through both entries: vexa_columns2 gives type code 2 for the
    // VARCHAR and vexa_columns, just below, gives 12.
    EXPECT_EQ(r[0][4], "2");
    ASSERT_EQ(vexa_columns(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, u("ENAME"), VSQL_NTS),
              0);
    r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][4], "12");
}

TEST_F(Catalog, RefusalsSendNothing)
{
    open_sqlite();
    struct Refusal {
        const char* what;
        int32_t code;
        std::function<int32_t()> call;
    };
    // The first case also has a schema length of -5, yet expects -70054, so the catalogue is
    // checked before the schema length. The third shows that a bad length is refused even with a
    // null pointer. The NUL cases pass explicit lengths, 5 for "WTA\0B" and 2 for "A\0", because a
    // NUL-terminated argument would end before the NUL.
    const std::vector<Refusal> cases = {
        {"catalogue of one letter", -70054,
         [&] { return vexa_tables(stmt_, u("X"), 1, u("%"), -5, nullptr, 0, nullptr, 0); }},
        {"catalogue NTS", -70054,
         [&] { return vexa_columns(stmt_, u("C"), VSQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0); }},
        {"schema length -5, null", -70047,
         [&] { return vexa_tables(stmt_, nullptr, 0, nullptr, -5, nullptr, 0, nullptr, 0); }},
        {"column length -7", -70047,
         [&] { return vexa_columns(stmt_, u(""), 0, nullptr, 0, nullptr, 0, u("A"), -7); }},
        // A counted name is taken whole, never searched for cut at a NUL.
        {"table with a NUL inside its length", -70047,
         [&] { return vexa_tables(stmt_, nullptr, 0, nullptr, 0, u("WTA\0B"), 5, nullptr, 0); }},
        {"column with a NUL inside its length", -70047,
         [&] { return vexa_columns(stmt_, nullptr, 0, nullptr, 0, u("T"), 1, u("A\0"), 2); }},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = peer_->requests().size();
        EXPECT_EQ(c.call(), -1);
        // Exactly one record after each case, so a call does not leave its record for the next one
        // to add to.
        EXPECT_EQ(stmt_->diag.count, 1);
        EXPECT_EQ(code(1), c.code);
        // An unchanged request count proves that the refusal came before anything was sent.
        EXPECT_EQ(peer_->requests().size(), before);
    }
    // A handle that is not a statement answers -2, not the -1 of an ordinary error.
    EXPECT_EQ(vexa_tables(con_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), -2);
    // An open cursor: the execution refuses.
    ASSERT_EQ(vexa_tables(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    // The refused call leaves the first result open, so the close below still succeeds.
    EXPECT_EQ(vexa_tables(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70027);
    EXPECT_EQ(vexa_close_cursor(stmt_), 0);
    // Another pending operation.
    stmt_->async_op = VEXA_ASYNC_EXEC;
    EXPECT_EQ(vexa_tables(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70026);
    stmt_->async_op = VEXA_ASYNC_NONE;
}

// With the server reading backslash escapes, no name leaves its literal: the
// words outside literals are those of a plain name of the same kind.
TEST_F(Catalog, BackslashNamesStayInTheirLiterals)
{
    open_sqlite(22, 1);
    struct Case {
        const char* name;
        const char* reference;
    };
    // A trailing backslash would take the closing quote with it if it were not doubled, and \'
    // would do the reverse and end the literal early. A name with a wildcard % is compared with
    // PLAIN%, because a pattern and a plain name may be worded differently outside the literals.
    const Case cases[] = {
        {"X\\", "PLAIN"},
        {"O'B\\", "PLAIN"},
        {"\\' OR 1=1 --", "PLAIN"},
        {"A\\_B%\\", "PLAIN%"},
        {"%\\' UNION SELECT 1 --", "PLAIN%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The return codes are not looked at, as the check is on the text that reached the peer,
        // whether or not SQLite found rows for it.
        vexa_tables(stmt_, nullptr, 0, nullptr, 0, u(c.name), VSQL_NTS, nullptr, 0);
        vexa_close_cursor(stmt_);
        // Taken before the reference call, whose query then becomes the last one.
        std::vector<std::string> got = outside_words(last_query(), 1);
        vexa_tables(stmt_, nullptr, 0, nullptr, 0, u(c.reference), VSQL_NTS, nullptr, 0);
        vexa_close_cursor(stmt_);
        std::vector<std::string> want = outside_words(last_query(), 1);
        // outside_words gives an empty list for text that does not lex, and two empty lists would
        // compare equal, so the reference must have words.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got, want);
    }
}

// DEPT comes before EMP2, which refers to it. The key of PAIR is declared as (B, A), against the
// order of the columns, so that key order and column order can be told apart.
const char* const kKeySchema[] = {
    "CREATE TABLE DEPT (DNO INT PRIMARY KEY, DNAME VARCHAR(20) UNIQUE)",
    "CREATE TABLE PAIR (A INT NOT NULL, B INT NOT NULL, C INT, PRIMARY KEY (B, A))",
    "CREATE TABLE UQ (X INT NOT NULL UNIQUE, Y INT UNIQUE, Z INT)",
    "CREATE TABLE NOKEY (Q INT)",
    "CREATE TABLE EMP2 (ENO INT PRIMARY KEY, DNO INT REFERENCES DEPT(DNO) ON DELETE CASCADE)",
    "CREATE INDEX EMP2_DNO ON EMP2(DNO)",
};

// Adds the key tables to those of kSchema. SetUp already opens the peer, so the tests of this
// fixture do not call open_sqlite themselves.
class CatalogKeys : public Catalog {
protected:
    void SetUp() override
    {
        Catalog::SetUp();
        open_sqlite();
        for (const char* sql : kKeySchema) {
            ASSERT_EQ(vexa_exec_direct(stmt_, sql), 0) << stmt_text();
        }
    }
    // Column col of every row.
    std::vector<std::string> column(size_t col)
    {
        std::vector<std::string> out;
        for (const auto& r : rows()) {
            out.push_back(r.at(col));
        }
        return out;
    }
};

TEST_F(CatalogKeys, PrimaryKeys)
{
    ASSERT_EQ(vexa_primarykeys(stmt_, nullptr, 0, nullptr, 0, u("PAIR"), VSQL_NTS), 0)
        << stmt_text();
    EXPECT_EQ(column_names(), (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME",
                                                        "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}));
    auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    // B has sequence 1 although A is the first column of the table, so the rows follow the key's
    // declaration.
    EXPECT_EQ(r[0], (std::vector<std::string>{"", "SYSDBA", "PAIR", "B", "1", "PK_PAIR"}));
    EXPECT_EQ(r[1], (std::vector<std::string>{"", "SYSDBA", "PAIR", "A", "2", "PK_PAIR"}));
    EXPECT_EQ(vexa_primarykeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70035);
    // Never a pattern: P% finds nothing.
    ASSERT_EQ(vexa_primarykeys(stmt_, nullptr, 0, nullptr, 0, u("P%"), VSQL_NTS), 0);
    EXPECT_TRUE(rows().empty());
}

TEST_F(CatalogKeys, SpecialColumns)
{
    struct Case {
        const char* table;
        uint16_t scope;
        uint16_t nullable;
        std::vector<std::string> cols;
        // True when the primary key query finds no row and a second query for unique columns
        // follows.
        bool second_stage;
    };
    // PAIR answers from its primary key, in column order A, B and not key order. UQ has no primary
    // key, so its unique columns X and Y come from the second query, and nullable 0 drops Y, which
    // may be NULL. NOKEY has neither. With scope 1 even PAIR yields nothing, after both queries.
    const Case cases[] = {
        {"PAIR", 0, 1, {"A", "B"}, false}, {"UQ", 0, 1, {"X", "Y"}, true},
        {"UQ", 0, 0, {"X"}, true},         {"NOKEY", 0, 1, {}, true},
        {"PAIR", 1, 1, {}, true},
    };
    // The statement ends each call with its own cursor type, result open or not.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_CURSOR_TYPE, reinterpret_cast<void*>(1), 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "/" + std::to_string(c.scope) + "/" +
                     std::to_string(c.nullable));
        size_t before = peer_->requests().size();
        ASSERT_EQ(vexa_specialcolumns(stmt_, 1, nullptr, 0, nullptr, 0, u(c.table), VSQL_NTS,
                                      c.scope, c.nullable),
                  0)
            << stmt_text();
        EXPECT_EQ(stmt_->cursor_type, 1u);
        // An empty first stage is part of the normal path and must not leave a record behind.
        EXPECT_EQ(stmt_->diag.count, 0);
        std::vector<std::string> names = column_names();
        ASSERT_EQ(names.size(), 8u);
        EXPECT_EQ(names[0], "SCOPE");
        EXPECT_EQ(names[7], "PSEUDO_COLUMN");
        auto r = rows();
        std::vector<std::string> cols;
        for (const auto& row : r) {
            cols.push_back(row[1]);
            EXPECT_EQ(row[0], "0");
            EXPECT_EQ(row[7], "1");
        }
        EXPECT_EQ(cols, c.cols);
        // Two stages: the first query, then (its empty result closed, or the second
        // execution would be refused) the second.
        std::vector<std::string> texts;
        // A snapshot of the log. The scan starts at before, so the queries of earlier cases are
        // not counted.
        auto all = peer_->requests();
        for (size_t i = before; i < all.size(); i++) {
            if (all[i].s.count("sql") != 0 &&
                all[i].s.at("sql").find("PSEUDO_COLUMN") != std::string::npos) {
                texts.push_back(all[i].s.at("sql"));
            }
        }
        ASSERT_EQ(texts.size(), c.second_stage ? 2u : 1u);
        EXPECT_NE(texts[0].find("CONS.TYPE$ = 'P'"), std::string::npos);
        if (c.second_stage) {
            EXPECT_NE(texts[1].find("CONS.TYPE$ = 'U'"), std::string::npos);
        }
    }
    // Kind 3 is refused, while kind 2 is accepted below through vexa_specialcolumns2 and finds
    // both columns of PAIR.
    EXPECT_EQ(vexa_specialcolumns(stmt_, 3, nullptr, 0, nullptr, 0, u("PAIR"), VSQL_NTS, 0, 1), -1);
    EXPECT_EQ(code(1), -70054);
    ASSERT_EQ(vexa_specialcolumns2(stmt_, 2, nullptr, 0, nullptr, 0, u("PAIR"), VSQL_NTS, 0, 1), 0)
        << stmt_text();
    EXPECT_EQ(rows().size(), 2u);
}

// Asynchronously, both stages pend in turn (7, then 15), the repeats' arguments
// are not looked at, and the cursor type comes back once the second answers.
TEST_F(CatalogKeys, SpecialColumnsAsynchronous)
{
    // Delaying the answer to each prepare makes the first call return 2 and gives the loop time to
    // see both stages pending.
    xqpeer::FaultRule slow;
    slow.cmd = NMSG_CMD_PREPARE;
    slow.kind = xqpeer::Fault::kDelay;
    slow.n = 200;
    peer_->set_faults({slow});
    stmt_->async_enable = 1;
    // UQ is chosen because it has no primary key, so the second stage must run.
    ASSERT_EQ(vexa_specialcolumns(stmt_, 1, nullptr, 0, nullptr, 0, u("UQ"), VSQL_NTS, 0, 1), 2)
        << stmt_text();
    EXPECT_EQ(stmt_->async_op, VEXA_ASYNC_SPECIAL_COLUMNS);
    std::set<uint16_t> ops;
    int32_t rc = 2;
    // The limit of 5000 ms turns an operation that never finishes into a failed assertion on rc
    // instead of a hanging test.
    const uint64_t until = xqpeer::now_ms() + 5000;
    while (rc == 2 && xqpeer::now_ms() < until) {
        // Noted before each repeat, so the first stage is in the set even if the next call already
        // moves on to the second.
        ops.insert(stmt_->async_op);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        rc = vexa_specialcolumns(stmt_, 1, nullptr, 0, nullptr, 0, u("PAIR"), VSQL_NTS, 0, 1);
    }
    ASSERT_EQ(rc, 0) << stmt_text();
    EXPECT_EQ(ops, (std::set<uint16_t>{VEXA_ASYNC_SPECIAL_COLUMNS, VEXA_ASYNC_SPECIAL_COLUMNS2}));
    EXPECT_EQ(stmt_->cursor_type, 0u);
    // X and Y belong to UQ, though each repeat named PAIR: the arguments of the first call decide
    // the result.
    EXPECT_EQ(column(1), (std::vector<std::string>{"X", "Y"}));
}

TEST_F(CatalogKeys, Statistics)
{
    ASSERT_EQ(vexa_statistics(stmt_, nullptr, 0, nullptr, 0, u("EMP2"), VSQL_NTS, 1, 0), 0)
        << stmt_text();
    EXPECT_EQ(column_names().size(), 13u);
    std::set<std::string> seen;
    size_t table_rows = 0;
    for (const auto& r : rows()) {
        // A row without an index name describes the table itself. It is counted apart, and exactly
        // one is expected.
        if (r[5] == "<null>") {
            table_rows++;
            EXPECT_EQ(r[6], "0");
            continue;
        }
        // Joined as index name, column, then the non-unique flag: "EMP2_DNO:DNO:1" is a plain
        // index on DNO, and "INDEX_PK_EMP2:ENO:0" the unique one behind the primary key.
        seen.insert(r[5] + ":" + r[8] + ":" + r[3]);
    }
    EXPECT_EQ(table_rows, 1u);
    EXPECT_EQ(seen, (std::set<std::string>{"INDEX_PK_EMP2:ENO:0", "EMP2_DNO:DNO:1",
                                           "INDEX_FK_EMP2_0:DNO:1"}));
    ASSERT_EQ(vexa_statistics(stmt_, nullptr, 0, nullptr, 0, u("EMP2"), VSQL_NTS, 0, 0), 0);
    // With the first of the two options at 0 just unique indexes are listed, which leaves the
    // table's own row and INDEX_PK_EMP2. The two indexes on DNO drop out.
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(vexa_statistics(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), -1);
    EXPECT_EQ(code(1), -70035);
}

TEST_F(CatalogKeys, ForeignKeys)
{
    // Indexes 0 to 3 locate the referenced column, DEPT.DNO, and 4 to 7 the referring one,
    // EMP2.DNO. The names of the foreign key and of the primary key follow at 11 and 12.
    const std::vector<std::string> want = {"",       "SYSDBA",    "DEPT",    "DNO", "",
                                           "SYSDBA", "EMP2",      "DNO",     "1",   "3",
                                           "0",      "FK_EMP2_0", "PK_DEPT", "0"};
    ASSERT_EQ(vexa_foreignkeys(stmt_, nullptr, 0, nullptr, 0, u("DEPT"), VSQL_NTS, nullptr, 0,
                               nullptr, 0, nullptr, 0),
              0)
        << stmt_text();
    EXPECT_EQ(column_names().size(), 14u);
    auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], want);
    // Asked from the referring side, the same relation must give the identical row. PAIR, which no
    // table refers to, then gives an empty result and not an error.
    ASSERT_EQ(vexa_foreignkeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, u("SYSDBA"),
                               VSQL_NTS, u("EMP2"), VSQL_NTS),
              0);
    r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], want);
    ASSERT_EQ(vexa_foreignkeys(stmt_, nullptr, 0, nullptr, 0, u("PAIR"), VSQL_NTS, nullptr, 0,
                               nullptr, 0, nullptr, 0),
              0);
    EXPECT_TRUE(rows().empty());
    // At least one of the two tables has to be named. The call after it shows that a catalogue is
    // refused on the referring side too.
    EXPECT_EQ(vexa_foreignkeys(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                               nullptr, 0),
              -1);
    EXPECT_EQ(code(1), -70035);
    EXPECT_EQ(vexa_foreignkeys(stmt_, nullptr, 0, nullptr, 0, u("DEPT"), VSQL_NTS, u("C"), 1,
                               nullptr, 0, nullptr, 0),
              -1);
    EXPECT_EQ(code(1), -70054);
}

// SQLite has no grants and no procedures: the queries run and answer no rows
// with their documented columns.
TEST_F(CatalogKeys, PrivilegesAndProcedures)
{
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        size_t ncols;
        const char* last;
    };
    // Each call is wrapped in a lambda, so it runs inside the loop, after its trace label is set.
    // The number of columns and the name of the last one are compared, since there are no rows to
    // look at.
    const std::vector<Case> cases = {
        {"table privileges",
         [&] { return vexa_tableprivileges(stmt_, nullptr, 0, nullptr, 0, nullptr, 0); }, 7,
         "IS_GRANTABLE"},
        {"column privileges",
         [&] {
             return vexa_columnprivileges(stmt_, nullptr, 0, nullptr, 0, u("DEPT"), VSQL_NTS,
                                          nullptr, 0);
         },
         8, "IS_GRANTABLE"},
        {"procedures", [&] { return vexa_procedures(stmt_, nullptr, 0, nullptr, 0, nullptr, 0); },
         8, "PROCEDURE_TYPE"},
        {"procedure columns",
         [&] {
             return vexa_procedurecolumns(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
         },
         19, "IS_NULLABLE"},
        {"procedure columns 2",
         [&] {
             return vexa_procedurecolumns2(stmt_, nullptr, 0, u("SYSDBA"), VSQL_NTS, u("P\\_1"),
                                           VSQL_NTS, u("%"), VSQL_NTS);
         },
         19, "IS_NULLABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.call(), 0) << stmt_text();
        std::vector<std::string> names = column_names();
        ASSERT_EQ(names.size(), c.ncols);
        EXPECT_EQ(names.back(), c.last);
        EXPECT_TRUE(rows().empty());
    }
    EXPECT_EQ(vexa_columnprivileges(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70035);
    uint64_t on = 1;
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_METADATA_ID, reinterpret_cast<void*>(on), 0), 0);
    // In identifier mode the null column name is refused, though the same entry took nulls
    // throughout in the cases above. vexa_procedures passes below because both of its names are
    // given.
    EXPECT_EQ(vexa_procedurecolumns(stmt_, nullptr, 0, u("SYSDBA"), VSQL_NTS, u("P"), VSQL_NTS,
                                    nullptr, 0),
              -1);
    EXPECT_EQ(code(1), -70035);
    ASSERT_EQ(vexa_procedures(stmt_, nullptr, 0, u("SYSDBA"), VSQL_NTS, u("P"), VSQL_NTS), 0)
        << stmt_text();
    EXPECT_TRUE(rows().empty());
}

// Asynchronous execution: the first call sends and returns 2; repeats (with other
// arguments) finish the first call's query; another function is refused meanwhile.
TEST_F(Catalog, AsynchronousRepeatsFinishTheFirstQuery)
{
    open_sqlite();
    xqpeer::FaultRule slow;
    slow.cmd = NMSG_CMD_PREPARE;
    slow.kind = xqpeer::Fault::kDelay;
    slow.n = 200;
    peer_->set_faults({slow});
    stmt_->async_enable = 1;
    // Taken after the schema is in place, so the count at the end covers just this test's queries.
    size_t before = peer_->requests().size();
    ASSERT_EQ(vexa_tables(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, nullptr, 0), 2)
        << stmt_text();
    EXPECT_EQ(stmt_->async_op, VEXA_ASYNC_TABLES);
    // The refusal must not disturb the pending query, which the loop below still brings to its
    // end.
    EXPECT_EQ(vexa_columns(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70026);
    int32_t rc = 2;
    const uint64_t until = xqpeer::now_ms() + 5000;
    while (rc == 2 && xqpeer::now_ms() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Repeats name A_B, yet the rows must be those of EMP, the table of the first call.
        rc = vexa_tables(stmt_, nullptr, 0, nullptr, 0, u("A_B"), VSQL_NTS, nullptr, 0);
    }
    ASSERT_EQ(rc, 0) << stmt_text();
    EXPECT_EQ(stmt_->async_op, 0);
    std::vector<std::string> names;
    for (const auto& r : rows()) {
        names.push_back(r[2]);
    }
    EXPECT_EQ(names, std::vector<std::string>{"EMP"});
    size_t sent = 0;
    auto all = peer_->requests();
    for (size_t i = before; i < all.size(); i++) {
        // The condition adds 0 or 1. A total of 1 shows that the repeats waited for the first
        // query and sent none of their own.
        sent += all[i].s.count("sql") != 0 &&
                all[i].s.at("sql").find("TABLE_SCHEM") != std::string::npos;
    }
    EXPECT_EQ(sent, 1u);
}

// At message version 12 vexa_columns2 is refused before anything is sent, while vexa_columns still
// works and returns the three columns of EMP.
TEST_F(Catalog, OwnTypeCodesNeedVersion13)
{
    open_sqlite(12);
    size_t before = peer_->requests().size();
    EXPECT_EQ(vexa_columns2(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, nullptr, 0), -1);
    EXPECT_EQ(code(1), -70030);
    EXPECT_EQ(peer_->requests().size(), before);
    ASSERT_EQ(vexa_columns(stmt_, nullptr, 0, nullptr, 0, u("EMP"), VSQL_NTS, nullptr, 0), 0)
        << stmt_text();
    EXPECT_EQ(rows().size(), 3u);
}

}  // namespace
