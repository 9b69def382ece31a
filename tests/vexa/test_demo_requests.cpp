// The demo server (the peer's SQLite mode) answers what the call interface sends:
// a cursor name set with vexa_set_cursor_name and used by a positioned UPDATE,
// expression columns named within the protocol's 128 bytes, BLOB and CLOB values
// put at execution and read, written and cut through locators, row ids read as a
// column that find their rows wherever a statement compares ROWID, BFILE values
// read from the directory the server was given, object types made with CREATE
// CLASS, described through the call interface and holding object values.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_login_fixture.h"
#include "xqvexa.h"

namespace {

class DemoRequests : public LoginLib {
protected:
    void TearDown() override
    {
        for (vhstmt s : stmts_) {
            vexa_free_stmt(s);
        }
        LoginLib::TearDown();
    }

    void open(bool* ok, const std::string& bfile_dir = std::string(), uint64_t lob_store_max = 0)
    {
        xqpeer::Config cfg;
        cfg.bfile_dir = bfile_dir;
        if (lob_store_max != 0) {
            cfg.lob_store_max = lob_store_max;
        }
        open_with(ok, cfg);
    }

    void open_with(bool* ok, xqpeer::Config cfg)
    {
        *ok = false;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        *ok = true;
    }

    vhstmt stmt()
    {
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
        stmts_.push_back(s);
        return s;
    }

    static std::string stmt_error(vhstmt s)
    {
        int32_t code = 0;
        char text[256] = "";
        int16_t len = 0;
        vexa_get_diag_rec(VSQL_HANDLE_STMT, s, 1, &code, text, sizeof(text), &len);
        return std::to_string(code) + " " + text;
    }

    static bool good(int32_t rc) { return rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO; }

    // Column 1 of the current row read as UTF-16 in pieces of 4 MiB, joined. Each
    // piece ends in a two-byte zero; the texts read this way hold none of their own.
    static std::u16string wide_clob(vhstmt q)
    {
        std::u16string back;
        std::vector<char16_t> buf(1u << 21);
        int32_t rc = 0;
        slength ind = 0;
        while ((rc = vexa_get_data(q, 1, VSQL_C_WCHAR, buf.data(),
                                   static_cast<slength>(buf.size() * 2), &ind)) != VSQL_NO_DATA) {
            if (!good(rc)) {
                ADD_FAILURE() << stmt_error(q);
                break;
            }
            back.append(buf.data());
            if (rc == VSQL_SUCCESS) {
                break;
            }
        }
        return back;
    }

    void run(vhstmt s, const std::string& sql)
    {
        EXPECT_TRUE(good(vexa_exec_direct(s, sql.c_str()))) << sql << ": " << stmt_error(s);
    }

    // The texts of column 1 of a query, in order.
    std::vector<std::string> texts(const std::string& sql)
    {
        vhstmt s = stmt();
        std::vector<std::string> out;
        run(s, sql);
        char buf[256];
        slength ind = 0;
        while (vexa_fetch(s, nullptr) == VSQL_SUCCESS) {
            EXPECT_TRUE(good(vexa_get_data(s, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind)));
            out.emplace_back(ind < 0 ? "NULL" : buf);
        }
        vexa_close_cursor(s);
        return out;
    }

    // Runs sql on s with its one parameter a new object of the class POINT
    // (X INT, LABEL VARCHAR) described by d; *in receives the object, which stays
    // bound with its indicator in the fixture.
    void insert_point(vhstmt s, vhobjdesc d, const char* sql, int32_t x, const std::string& label,
                      vhobj* in)
    {
        ASSERT_EQ(vexa_alloc_obj(con_, in), VSQL_SUCCESS);
        ASSERT_EQ(vexa_bind_obj_desc(*in, d), VSQL_SUCCESS);
        ASSERT_EQ(vexa_set_obj_val(*in, 1, VSQL_C_SLONG, &x, 4), VSQL_SUCCESS);
        ASSERT_EQ(vexa_set_obj_val(*in, 2, VSQL_C_NCHAR, const_cast<char*>(label.data()),
                                   static_cast<slength>(label.size())),
                  VSQL_SUCCESS);
        obj_ind_ = sizeof(*in);
        ASSERT_EQ(vexa_prepare(s, sql), VSQL_SUCCESS) << stmt_error(s);
        ASSERT_EQ(vexa_bind_param(s, 1, VSQL_PARAM_INPUT, VSQL_C_CLASS, VSQL_CLASS, 0, 0, in,
                                  sizeof(*in), &obj_ind_),
                  VSQL_SUCCESS);
        ASSERT_TRUE(good(vexa_exec(s))) << stmt_error(s);
    }

    xqpeer::Peer* peer_ = nullptr;
    std::vector<vhstmt> stmts_;
    slength obj_ind_ = 0;
};

// The name the application gives a cursor is the server's: a positioned UPDATE of
// another statement names it and changes the row the cursor stands on, the last
// one the server handed out.
TEST_F(DemoRequests, CursorNameReachesTheServer)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt ddl = stmt();
    run(ddl, "CREATE TABLE T (ID INT, V VARCHAR(8))");
    run(ddl, "INSERT INTO T VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    vhstmt cur = stmt();
    ASSERT_EQ(vexa_set_cursor_name(cur, "ORDERS_CUR", VSQL_NTS), VSQL_SUCCESS) << stmt_error(cur);
    run(cur, "SELECT ID, V FROM T WHERE ID = 2");
    ASSERT_EQ(vexa_fetch(cur, nullptr), VSQL_SUCCESS);
    vhstmt upd = stmt();
    run(upd, "UPDATE T SET V = 'changed' WHERE CURRENT OF ORDERS_CUR");
    vexa_close_cursor(cur);
    EXPECT_EQ(texts("SELECT V FROM T ORDER BY ID"),
              (std::vector<std::string>{"a", "changed", "c"}));
}

// A name the application gave ends with its statement: the next statement has a
// name of its own and may take the freed one, while a statement that kept its
// default name is still handed on by the pool with that name.
TEST_F(DemoRequests, FreedStatementTakesItsCursorNameAlong)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    auto name_of = [](vhstmt s) {
        char buf[130] = "";
        int16_t len = 0;
        EXPECT_EQ(vexa_get_cursor_name(s, buf, sizeof(buf), &len), VSQL_SUCCESS);
        return std::string(buf);
    };
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        vhstmt named = nullptr;
        ASSERT_EQ(vexa_alloc_stmt(con_, &named), VSQL_SUCCESS);
        ASSERT_EQ(vexa_set_cursor_name(named, "PLAIN_NAME", VSQL_NTS), VSQL_SUCCESS)
            << stmt_error(named);
        ASSERT_EQ(vexa_free_stmt(named), VSQL_SUCCESS);
        vhstmt next = stmt();
        EXPECT_EQ(name_of(next).rfind("XQ7CUR", 0), 0u) << name_of(next);
        EXPECT_EQ(vexa_set_cursor_name(next, "PLAIN_NAME", VSQL_NTS), VSQL_SUCCESS)
            << stmt_error(next);
        run(next, "SELECT 1");
        vexa_close_cursor(next);
    }
    vhstmt plain = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con_, &plain), VSQL_SUCCESS);
    const std::string def = name_of(plain);
    ASSERT_EQ(vexa_free_stmt(plain), VSQL_SUCCESS);
    EXPECT_EQ(name_of(stmt()), def) << "the pooled statement comes back";
}

// SQLite names an expression column by its text; the description carries at most
// 128 bytes of it, cut before a character that would not fit whole, and the
// session goes on.
TEST_F(DemoRequests, ExpressionColumnsAreNamedWithinTheLimit)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    struct Case {
        const char* what;
        std::string literal;
        std::string name;
    };
    const std::string a200(200, 'a');
    // "'" and 126 x, then a two-byte character across byte 128.
    const std::string cut = std::string(126, 'x') + "\xC3\xA9" + "yyyy";
    const Case cases[] = {
        {"short", "abc", "'abc'"},
        {"exactly at the limit", std::string(126, 'b'), "'" + std::string(126, 'b') + "'"},
        {"long", a200, "'" + std::string(127, 'a')},
        {"character across the limit", cut, "'" + std::string(126, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhstmt s = stmt();
        const std::string sql = "SELECT '" + c.literal + "'";
        ASSERT_TRUE(good(vexa_exec_direct(s, sql.c_str()))) << stmt_error(s);
        char name[300] = {};
        int16_t len = 0;
        int16_t type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_TRUE(good(
            vexa_desc_column(s, 1, name, sizeof(name), &len, &type, &size, &digits, &nullable)))
            << stmt_error(s);
        EXPECT_EQ(std::string(name, static_cast<size_t>(len)), c.name);
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS);
        vexa_close_cursor(s);
    }
    EXPECT_EQ(texts("SELECT 'after'"), std::vector<std::string>{"after"});
}

// SELECT ROWID gives each row's 12-byte row id, and a parameter compared with
// ROWID anywhere in a statement finds that row again.
TEST_F(DemoRequests, RowIdsFindTheirRows)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE TABLE T (A INT, V VARCHAR(8))");
    run(s, "INSERT INTO T VALUES (10, 'a'), (20, 'b'), (30, 'c')");
    vhstmt q = stmt();
    run(q, "SELECT ROWID, A FROM T ORDER BY A");
    int16_t type = 0, digits = 0, nullable = 0, len = 0;
    uint64_t size = 0;
    char name[32] = {};
    ASSERT_TRUE(
        good(vexa_desc_column(q, 1, name, sizeof(name), &len, &type, &size, &digits, &nullable)));
    EXPECT_EQ(type, VSQL_ROWID);
    std::vector<std::vector<uint8_t>> ids;
    while (vexa_fetch(q, nullptr) == VSQL_SUCCESS) {
        std::vector<uint8_t> id(12);
        slength ind = 0;
        ASSERT_TRUE(good(vexa_get_data(q, 1, VSQL_C_BINARY, id.data(), 12, &ind))) << stmt_error(q);
        EXPECT_EQ(ind, 12);
        ids.push_back(id);
    }
    vexa_close_cursor(q);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], ids[1]);
    struct Case {
        const char* sql;
        std::vector<size_t> rows;  // the row ids bound, by position in ids
        std::vector<std::string> want;  // V of the rows the query gives
    };
    const Case cases[] = {
        {"SELECT V FROM T WHERE ROWID = ?", {1}, {"b"}},
        {"SELECT V FROM T WHERE ? = ROWID", {2}, {"c"}},
        {"SELECT V FROM T WHERE ROWID = ? AND A > 0", {0}, {"a"}},
        {"SELECT V FROM T WHERE rowid IN (?, ?) ORDER BY A", {0, 2}, {"a", "c"}},
        {"SELECT V FROM T WHERE A > 15 AND ROWID <> ? ORDER BY A", {1}, {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        vhstmt p = stmt();
        std::vector<slength> inds(c.rows.size(), 12);
        for (size_t i = 0; i < c.rows.size(); i++) {
            ASSERT_EQ(vexa_bind_param(p, static_cast<uint16_t>(i + 1), VSQL_PARAM_INPUT,
                                      VSQL_C_BINARY, VSQL_ROWID, 12, 0, ids[c.rows[i]].data(), 12,
                                      &inds[i]),
                      VSQL_SUCCESS);
        }
        ASSERT_TRUE(good(vexa_exec_direct(p, c.sql))) << stmt_error(p);
        std::vector<std::string> got;
        char v[16];
        slength ind = 0;
        while (vexa_fetch(p, nullptr) == VSQL_SUCCESS) {
            ASSERT_TRUE(good(vexa_get_data(p, 1, VSQL_C_NCHAR, v, sizeof(v), &ind)));
            got.emplace_back(v);
        }
        EXPECT_EQ(got, c.want);
    }
    vhstmt u = stmt();
    slength ind = 12;
    ASSERT_EQ(vexa_bind_param(u, 1, VSQL_PARAM_INPUT, VSQL_C_BINARY, VSQL_ROWID, 12, 0,
                              ids[1].data(), 12, &ind),
              VSQL_SUCCESS);
    run(u, "UPDATE T SET V = 'new' WHERE ROWID = ?");
    EXPECT_EQ(texts("SELECT V FROM T ORDER BY A"), (std::vector<std::string>{"a", "new", "c"}));
}

// A BFILE column keeps "DIR:FILE"; a handle bound as a parameter goes in, a
// fetched one reads the file from the server's BFILE directory, whatever the
// directory's name.
TEST_F(DemoRequests, BfileValuesReadTheServersFiles)
{
    const std::string dir =
        std::filesystem::temp_directory_path() / ("xq_demo_bfile_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string content(70000, ' ');
    for (size_t i = 0; i < content.size(); i++) {
        content[i] = static_cast<char>(i * 31 % 251);
    }
    std::ofstream(dir + "/doc.bin", std::ios::binary) << content;
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok, dir));
    vhstmt s = stmt();
    run(s, "CREATE TABLE F (ID INT, F BFILE)");
    vhbfile in = nullptr;
    ASSERT_EQ(vexa_alloc_bfile(con_, &in), VSQL_SUCCESS);
    ASSERT_EQ(vexa_bfile_construct(in, reinterpret_cast<const uint8_t*>("DOCS"),
                                   reinterpret_cast<const uint8_t*>("doc.bin")),
              VSQL_SUCCESS);
    slength ind = sizeof(in);
    ASSERT_EQ(vexa_bind_param(s, 1, VSQL_PARAM_INPUT, VSQL_C_BFILE, VSQL_BFILE, 0, 0, &in,
                              sizeof(in), &ind),
              VSQL_SUCCESS);
    run(s, "INSERT INTO F VALUES (1, ?)");
    EXPECT_EQ(texts("SELECT F FROM F"), std::vector<std::string>{"DOCS:doc.bin"});
    EXPECT_EQ(texts("SELECT ID FROM F WHERE F = 'DOCS:doc.bin'"), std::vector<std::string>{"1"});

    vhstmt q = stmt();
    vhbfile out = nullptr;
    ASSERT_EQ(vexa_alloc_bfile(con_, &out), VSQL_SUCCESS);
    slength oi = 0;
    run(q, "SELECT F FROM F");
    ASSERT_EQ(vexa_bind_col(q, 1, VSQL_C_BFILE, &out, sizeof(out), &oi), VSQL_SUCCESS);
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    uint8_t dname[32] = {}, fname[32] = {};
    uint32_t dl = 0, fl = 0;
    ASSERT_EQ(vexa_bfile_get_name(out, dname, sizeof(dname), &dl, fname, sizeof(fname), &fl),
              VSQL_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dname), dl), "DOCS");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fname), fl), "doc.bin");
    std::string back;
    std::vector<char> buf(30000);
    int32_t rc = 1;
    for (uint64_t start = 1; rc == 1 && back.size() < content.size();) {
        slength n = 0;
        rc = vexa_bfile_read(out, start, VSQL_C_BINARY, 0, buf.data(),
                             static_cast<slength>(buf.size()), &n);
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
        back.append(buf.data(), static_cast<size_t>(n));
        start += static_cast<uint64_t>(n);
    }
    EXPECT_TRUE(back == content) << back.size() << " bytes";
    vexa_close_cursor(q);
    vexa_free_bfile(in);
    vexa_free_bfile(out);
    std::filesystem::remove_all(dir);
}

// CREATE CLASS keeps a type in the server's catalogue; an object descriptor gets its
// fields from the server; DROP CLASS removes it, and a statement that is no class
// definition is refused with a text that says so.
TEST_F(DemoRequests, ClassesAreMadeDescribedAndDropped)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE CLASS POINT (X INT, Y DEC(10,2), LABEL VARCHAR(20))");
    run(s, "CREATE OR REPLACE TYPE PAIR AS OBJECT (A BIGINT, B DOUBLE)");
    struct Field {
        int32_t type;
        int32_t prec;  // as the descriptor gives it: the digits of a number
        int32_t scale;
    };
    struct Case {
        const char* name;
        std::vector<Field> fields;
    };
    const Case cases[] = {
        {"POINT", {{7, 10, 0}, {9, 10, 2}, {2, 20, 0}}},
        {"PAIR", {{8, 19, 0}, {11, 53, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhobjdesc d = nullptr;
        ASSERT_EQ(vexa_desc_obj(con_, nullptr, const_cast<char*>(c.name), &d), VSQL_SUCCESS)
            << diag_text();
        int32_t n = 0;
        ASSERT_EQ(vexa_get_obj_desc_attr(d, 0, VSQL_ATTR_OBJ_FIELD_COUNT, &n, 4, nullptr), 0);
        ASSERT_EQ(n, static_cast<int32_t>(c.fields.size()));
        for (size_t f = 0; f < c.fields.size(); f++) {
            int32_t type = 0, prec = 0, scale = 0;
            const auto no = static_cast<uint32_t>(f + 1);
            EXPECT_EQ(vexa_get_obj_desc_attr(d, no, VSQL_ATTR_OBJ_TYPE, &type, 4, nullptr), 0);
            EXPECT_EQ(vexa_get_obj_desc_attr(d, no, VSQL_ATTR_OBJ_PREC, &prec, 4, nullptr), 0);
            EXPECT_EQ(vexa_get_obj_desc_attr(d, no, VSQL_ATTR_OBJ_SCALE, &scale, 4, nullptr), 0);
            EXPECT_EQ(type, c.fields[f].type) << f;
            EXPECT_EQ(prec, c.fields[f].prec) << f;
            EXPECT_EQ(scale, c.fields[f].scale) << f;
        }
        vexa_free_obj_desc(d);
    }
    run(s, "DROP CLASS POINT");
    vhobjdesc gone = nullptr;
    EXPECT_EQ(vexa_desc_obj(con_, nullptr, const_cast<char*>("POINT"), &gone), -1);
    EXPECT_NE(diag_text().find("no such class POINT"), std::string::npos) << diag_text();
    EXPECT_EQ(vexa_exec_direct(s, "CREATE CLASS BROKEN"), VSQL_ERROR);
    EXPECT_NE(stmt_error(s).find("a field list"), std::string::npos) << stmt_error(s);
}

// A column of a class type takes an object bound as a parameter in the form the
// call interface packs, and a query gives it back as an object of that class.
TEST_F(DemoRequests, ClassValuesGoInAndComeBack)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE CLASS POINT (X INT, LABEL VARCHAR(20))");
    run(s, "CREATE TABLE SHAPES (ID INT, P POINT)");
    vhobjdesc d = nullptr;
    ASSERT_EQ(vexa_desc_obj(con_, nullptr, const_cast<char*>("POINT"), &d), VSQL_SUCCESS)
        << diag_text();
    vhobj in = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        insert_point(s, d, "INSERT INTO SHAPES VALUES (1, ?)", 42, "origin", &in));

    vhstmt q = stmt();
    run(q, "SELECT P FROM SHAPES");
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    vhobj out = nullptr;
    ASSERT_EQ(vexa_alloc_obj(con_, &out), VSQL_SUCCESS);
    ASSERT_EQ(vexa_bind_obj_desc(out, d), VSQL_SUCCESS);
    slength oi = 0;
    ASSERT_TRUE(good(vexa_get_data(q, 1, VSQL_C_CLASS, &out, sizeof(out), &oi))) << stmt_error(q);
    int32_t x2 = 0;
    char label2[32] = {};
    slength len = 0;
    ASSERT_TRUE(good(vexa_get_obj_val(out, 1, VSQL_C_SLONG, &x2, 4, &len)));
    ASSERT_TRUE(good(vexa_get_obj_val(out, 2, VSQL_C_NCHAR, label2, sizeof(label2), &len)));
    EXPECT_EQ(x2, 42);
    EXPECT_STREQ(label2, "origin");
    vexa_close_cursor(q);
    vexa_free_obj(in);
    vexa_free_obj(out);
    vexa_free_obj_desc(d);
}

// The object fields of a class column's description: each read of the object
// descriptor gives a descriptor of its own over the column's class, owned by the
// connection (it outlives the statement and reads and binds values of the class),
// the class id tells the classes apart, and other columns and descriptor kinds
// refuse the fields.
TEST_F(DemoRequests, ObjectFieldsOfAClassColumn)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE CLASS POINT (X INT, LABEL VARCHAR(20))");
    run(s, "CREATE CLASS PAIR (A BIGINT, B DOUBLE)");
    run(s, "CREATE TABLE SHAPES (ID INT, P POINT, Q PAIR)");
    vhobjdesc given = nullptr;
    ASSERT_EQ(vexa_desc_obj(con_, nullptr, const_cast<char*>("POINT"), &given), VSQL_SUCCESS)
        << diag_text();
    vhobj in = nullptr;
    vhstmt ins = stmt();
    ASSERT_NO_FATAL_FAILURE(
        insert_point(ins, given, "INSERT INTO SHAPES (ID, P) VALUES (1, ?)", 7, "seven", &in));

    vhstmt q = stmt();
    run(q, "SELECT ID, P, Q FROM SHAPES");
    vhdesc ird = nullptr;
    ASSERT_EQ(vexa_get_stmt_attr(q, VSQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), VSQL_SUCCESS);
    auto desc_error = [](vhdesc d) {
        int32_t code = 0;
        char text[256] = "";
        int16_t len = 0;
        vexa_get_diag_rec(VSQL_HANDLE_DESC, d, 1, &code, text, sizeof(text), &len);
        return code;
    };
    vhobjdesc od[2] = {};
    const int16_t fields[2] = {VSQL_DESC_OBJ_DESCRIPTOR, VSQL_DESC_OBJ_DESCRIPTOR2};
    for (int i = 0; i < 2; i++) {
        int32_t len = 0;
        ASSERT_EQ(vexa_get_desc_field(ird, 2, fields[i], &od[i], 8, &len), VSQL_SUCCESS)
            << desc_error(ird);
        EXPECT_EQ(len, 8);
        ASSERT_NE(od[i], nullptr);
    }
    EXPECT_NE(od[0], od[1]);
    int32_t cls[2] = {};
    for (int i = 0; i < 2; i++) {
        int32_t len = 0;
        ASSERT_EQ(vexa_get_desc_field(ird, static_cast<uint16_t>(2 + i), VSQL_DESC_OBJ_CLASSID,
                                      &cls[i], 4, &len),
                  VSQL_SUCCESS)
            << desc_error(ird);
        EXPECT_EQ(len, 4);
    }
    EXPECT_GT(static_cast<uint32_t>(cls[0]), 0xDFFFFFFu);
    EXPECT_NE(cls[0], cls[1]);
    // Neither the INTEGER column nor another kind of descriptor has object fields.
    int32_t v = 0;
    for (int16_t f : {VSQL_DESC_OBJ_DESCRIPTOR, VSQL_DESC_OBJ_DESCRIPTOR2, VSQL_DESC_OBJ_CLASSID}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(vexa_get_desc_field(ird, 1, f, &v, 8, nullptr), VSQL_ERROR);
        EXPECT_EQ(desc_error(ird), -70050);
    }
    vhdesc ipd = nullptr;
    ASSERT_EQ(vexa_get_stmt_attr(ins, VSQL_ATTR_IMP_PARAM_DESC, &ipd, 0, nullptr), VSQL_SUCCESS);
    vhobjdesc from_ipd = nullptr;
    EXPECT_EQ(vexa_get_desc_field(ipd, 1, VSQL_DESC_OBJ_DESCRIPTOR, &from_ipd, 8, nullptr),
              VSQL_SUCCESS)
        << desc_error(ipd);
    EXPECT_NE(from_ipd, nullptr);
    EXPECT_EQ(vexa_get_desc_field(ipd, 1, VSQL_DESC_OBJ_CLASSID, &v, 4, nullptr), VSQL_ERROR);
    EXPECT_EQ(desc_error(ipd), -70050);
    // An application descriptor takes the field but does not give it back.
    vhdesc ard = nullptr;
    ASSERT_EQ(vexa_get_stmt_attr(ins, VSQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), VSQL_SUCCESS);
    ASSERT_EQ(vexa_set_desc_field(ard, 1, VSQL_DESC_OBJ_DESCRIPTOR, given, 0), VSQL_SUCCESS);
    EXPECT_EQ(vexa_get_desc_field(ard, 1, VSQL_DESC_OBJ_DESCRIPTOR, &v, 8, nullptr), VSQL_ERROR);
    EXPECT_EQ(desc_error(ard), -70050);

    // The descriptor describes the class and reads its values, also once the
    // statement that gave it is gone.
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    vhobj out = nullptr;
    ASSERT_EQ(vexa_alloc_obj(con_, &out), VSQL_SUCCESS);
    ASSERT_EQ(vexa_bind_obj_desc(out, od[0]), VSQL_SUCCESS);
    slength oi = 0;
    ASSERT_TRUE(good(vexa_get_data(q, 2, VSQL_C_CLASS, &out, sizeof(out), &oi))) << stmt_error(q);
    int32_t x2 = 0;
    slength len = 0;
    ASSERT_TRUE(good(vexa_get_obj_val(out, 1, VSQL_C_SLONG, &x2, 4, &len)));
    EXPECT_EQ(x2, 7);
    vexa_close_cursor(q);
    vexa_free_stmt(q);
    stmts_.erase(std::find(stmts_.begin(), stmts_.end(), q));
    for (vhobjdesc d : {od[0], od[1], from_ipd}) {
        int32_t n = 0, type = 0;
        EXPECT_EQ(vexa_get_obj_desc_attr(d, 0, VSQL_ATTR_OBJ_FIELD_COUNT, &n, 4, nullptr), 0);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(vexa_get_obj_desc_attr(d, 2, VSQL_ATTR_OBJ_TYPE, &type, 4, nullptr), 0);
        EXPECT_EQ(type, 2);
    }
    vexa_free_obj(in);
    vexa_free_obj(out);
    for (vhobjdesc d : {od[0], od[1], from_ipd, given}) {
        EXPECT_EQ(vexa_free_obj_desc(d), VSQL_SUCCESS);
    }
}

// Data at execution puts a 17 MiB BLOB and a 12 MB CLOB in 1 MiB pieces; a
// query gives locators, through which the values come back byte for byte, in
// ranges, with their lengths, and are written and cut on the server's copy.
TEST_F(DemoRequests, LobsGoInAtExecutionAndComeBackThroughLocators)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE TABLE L (ID INT, B BLOB, C CLOB)");
    std::string blob(17u << 20, '\0');
    uint32_t x = 12345;
    for (char& ch : blob) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 24);
    }
    std::string clob(12000000, ' ');
    for (size_t i = 0; i < clob.size(); i++) {
        clob[i] = static_cast<char>('a' + i % 26);
    }
    int32_t id = 1;
    slength id_ind = 4, b_ind = VSQL_DATA_AT_EXEC, c_ind = VSQL_DATA_AT_EXEC;
    char tag_b = 'b', tag_c = 'c';
    ASSERT_EQ(
        vexa_bind_param(s, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 0, 0, &id, 4, &id_ind),
        VSQL_SUCCESS);
    ASSERT_EQ(
        vexa_bind_param(s, 2, VSQL_PARAM_INPUT, VSQL_C_BINARY, VSQL_BLOB, 0, 0, &tag_b, 1, &b_ind),
        VSQL_SUCCESS);
    ASSERT_EQ(
        vexa_bind_param(s, 3, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_CLOB, 0, 0, &tag_c, 1, &c_ind),
        VSQL_SUCCESS);
    ASSERT_EQ(vexa_prepare(s, "INSERT INTO L VALUES (?, ?, ?)"), VSQL_SUCCESS) << stmt_error(s);
    ASSERT_EQ(vexa_exec(s), VSQL_NEED_DATA) << stmt_error(s);
    void* which = nullptr;
    int32_t rc = 0;
    while ((rc = vexa_param_data(s, &which)) == VSQL_NEED_DATA) {
        const std::string& v = static_cast<char*>(which) == &tag_b ? blob : clob;
        for (size_t at = 0; at < v.size(); at += 1u << 20) {
            const size_t n = std::min<size_t>(1u << 20, v.size() - at);
            ASSERT_EQ(vexa_put_data(s, const_cast<char*>(v.data() + at), static_cast<slength>(n)),
                      VSQL_SUCCESS)
                << stmt_error(s);
        }
    }
    ASSERT_TRUE(good(rc)) << stmt_error(s);

    vhstmt q = stmt();
    vhloblctr b = nullptr, c = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator(q, &b), VSQL_SUCCESS);
    ASSERT_EQ(vexa_alloc_lob_locator(q, &c), VSQL_SUCCESS);
    slength bi = 0, ci = 0;
    run(q, "SELECT B, C FROM L");
    ASSERT_EQ(vexa_bind_col(q, 1, VSQL_C_LOB_HANDLE, &b, sizeof(b), &bi), VSQL_SUCCESS);
    ASSERT_EQ(vexa_bind_col(q, 2, VSQL_C_LOB_HANDLE, &c, sizeof(c), &ci), VSQL_SUCCESS);
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    int64_t len = 0;
    ASSERT_EQ(vexa_lob_get_length2(b, &len), VSQL_SUCCESS);
    EXPECT_EQ(len, static_cast<int64_t>(blob.size()));
    ASSERT_EQ(vexa_lob_get_length2(c, &len), VSQL_SUCCESS);
    EXPECT_EQ(len, static_cast<int64_t>(clob.size()));
    std::string back;
    std::vector<char> buf(3u << 20);
    for (uint64_t start = 1; back.size() < blob.size();) {
        slength n = 0, bytes = 0;
        rc = vexa_lob_read3(b, start, VSQL_C_BINARY, 0, buf.data(),
                            static_cast<slength>(buf.size()), &n, &bytes);
        ASSERT_TRUE(good(rc)) << rc;
        ASSERT_GT(bytes, 0);
        back.append(buf.data(), static_cast<size_t>(bytes));
        start += static_cast<uint64_t>(n);
    }
    EXPECT_TRUE(back == blob) << "the BLOB differs";
    // Read as an application loops: while the result is 1, the value goes on.
    back.clear();
    size_t cut = 0, calls = 0;
    for (rc = 1; rc == 1; calls++) {
        slength n = 0;
        rc = vexa_lob_read2(b, back.size() + 1, VSQL_C_BINARY, 0, buf.data(), 65536, &n);
        ASSERT_TRUE(good(rc)) << rc;
        cut += rc == 1 ? 1 : 0;
        back.append(buf.data(), static_cast<size_t>(n));
    }
    EXPECT_EQ(calls, blob.size() / 65536);
    EXPECT_EQ(cut, calls - 1);
    EXPECT_TRUE(back == blob) << "the BLOB read in 64 KiB pieces differs";
    back.clear();
    for (uint64_t start = 1; back.size() < clob.size();) {
        slength n = 0, bytes = 0;
        rc = vexa_lob_read3(c, start, VSQL_C_NCHAR, 0, buf.data(), static_cast<slength>(buf.size()),
                            &n, &bytes);
        ASSERT_TRUE(good(rc)) << rc;
        ASSERT_GT(n, 0);
        back.append(buf.data(), static_cast<size_t>(n));
        start += static_cast<uint64_t>(n);
    }
    EXPECT_TRUE(back == clob) << "the CLOB differs";

    struct Range {
        uint64_t start;
        slength count;
    };
    for (const Range& r : {Range{1, 10}, Range{9000001, 26}, Range{11999990, 10}}) {
        SCOPED_TRACE(r.start);
        char part[64] = {};
        slength n = 0;
        ASSERT_TRUE(good(vexa_lob_read(c, r.start, VSQL_C_NCHAR, r.count, part, sizeof(part), &n)));
        EXPECT_EQ(std::string(part, static_cast<size_t>(n)),
                  clob.substr(r.start - 1, static_cast<size_t>(r.count)));
    }
    uint64_t written = 0;
    char word[] = "XYZ";
    ASSERT_TRUE(good(vexa_lob_write(c, 3, VSQL_C_NCHAR, word, 3, &written)));
    EXPECT_EQ(written, 3u);
    uint64_t out_len = 0;
    ASSERT_TRUE(good(vexa_lob_truncate(c, 6, &out_len)));
    EXPECT_EQ(out_len, 6u);
    ASSERT_EQ(vexa_lob_get_length2(c, &len), VSQL_SUCCESS);
    EXPECT_EQ(len, 6);
    char head[16] = {};
    slength n = 0;
    ASSERT_TRUE(good(vexa_lob_read(c, 1, VSQL_C_NCHAR, 0, head, sizeof(head), &n)));
    EXPECT_EQ(std::string(head, static_cast<size_t>(n)), "abXYZf");
    vexa_close_cursor(q);
    vexa_free_lob_locator(b);
    vexa_free_lob_locator(c);
}

// A NULL LOB into a locator answers NULL through the locator; an empty CLOB
// into a character buffer is an empty, terminated text.
TEST_F(DemoRequests, NullAndEmptyLobs)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE TABLE E (ID INT, C CLOB)");
    run(s, "INSERT INTO E VALUES (1, NULL)");
    run(s, "INSERT INTO E VALUES (2, '')");

    vhstmt q = stmt();
    vhloblctr lob = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator(q, &lob), VSQL_SUCCESS);
    run(q, "SELECT C FROM E WHERE ID = 1");
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    slength ind = 0;
    ASSERT_EQ(vexa_get_data(q, 1, VSQL_C_LOB_HANDLE, &lob, sizeof(lob), &ind), VSQL_SUCCESS)
        << stmt_error(q);
    EXPECT_EQ(ind, VSQL_NULL_DATA);
    int64_t len = 0;
    EXPECT_EQ(vexa_lob_get_length2(lob, &len), VSQL_SUCCESS);
    EXPECT_EQ(len, -1);
    char buf[8] = "xxxxxxx";
    slength n = 0;
    EXPECT_EQ(vexa_lob_read(lob, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n), VSQL_SUCCESS);
    EXPECT_EQ(n, -1);
    vexa_close_cursor(q);
    // The same through a bound column.
    ASSERT_EQ(vexa_bind_col(q, 1, VSQL_C_LOB_HANDLE, &lob, sizeof(lob), &ind), VSQL_SUCCESS);
    run(q, "SELECT C FROM E WHERE ID = 1");
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    EXPECT_EQ(ind, VSQL_NULL_DATA);
    len = 0;
    EXPECT_EQ(vexa_lob_get_length2(lob, &len), VSQL_SUCCESS);
    EXPECT_EQ(len, -1);
    vexa_close_cursor(q);
    ASSERT_EQ(vexa_bind_col(q, 1, VSQL_C_LOB_HANDLE, nullptr, 0, nullptr), VSQL_SUCCESS);
    vexa_free_lob_locator(lob);

    struct Room {
        int16_t ctype;
        slength len;
        size_t nul;  // bytes of terminator written (VSQL_C_CHAR text has none)
    };
    const Room rooms[] = {
        {VSQL_C_NCHAR, 8, 1}, {VSQL_C_NCHAR, 1, 1}, {VSQL_C_CHAR, 8, 0},
        {VSQL_C_WCHAR, 8, 2}, {VSQL_C_WCHAR, 2, 2},
    };
    for (const Room& r : rooms) {
        SCOPED_TRACE(std::to_string(r.ctype) + " into " + std::to_string(r.len));
        run(q, "SELECT C FROM E WHERE ID = 2");
        ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
        memset(buf, 'x', sizeof(buf));
        ind = -7;
        ASSERT_EQ(vexa_get_data(q, 1, r.ctype, buf, r.len, &ind), VSQL_SUCCESS) << stmt_error(q);
        EXPECT_EQ(ind, 0);
        EXPECT_EQ(std::string(buf, r.nul + 1), std::string(r.nul, '\0') + "x");
        vexa_close_cursor(q);
    }
}

// UTF-16 code units of a UTF-8 text.
std::u16string
utf16_of(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const size_t k = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t u = k == 1 ? b : k == 2 ? (b & 0x1F) : k == 3 ? (b & 0x0F) : (b & 0x07);
        for (size_t j = 1; j < k; j++) {
            u = (u << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
        }
        if (u >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(u));
        }
        i += k;
    }
    return out;
}

std::string
repeat(const std::string& s, size_t n)
{
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; i++) {
        out += s;
    }
    return out;
}

// A CLOB is counted in characters: its length, the positions a locator reads
// from, and the end past which there is no data. Read in UTF-16 pieces, each
// piece the server sends ends on a whole character.
TEST_F(DemoRequests, ClobsAreCountedAndCutInCharacters)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE TABLE W (ID INT, C CLOB)");
    run(s, "INSERT INTO W VALUES (1, 'a\xC3\xBC"
           "b')");
    // replace() over a run of "00" makes the long texts without a long statement.
    run(s, "INSERT INTO W VALUES (2, replace(hex(zeroblob(300000)), '00', 'AA\xE6\x97\xA5'))");
    run(s, "INSERT INTO W VALUES (3, replace(hex(zeroblob(1000000)), '00', "
           "'ab\xE6\x97\xA5\xC3\xBC\xE2\x82\xAC'))");

    vhstmt q = stmt();
    vhloblctr c = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator(q, &c), VSQL_SUCCESS);
    slength ci = 0;
    run(q, "SELECT C FROM W WHERE ID = 1");
    ASSERT_EQ(vexa_bind_col(q, 1, VSQL_C_LOB_HANDLE, &c, sizeof(c), &ci), VSQL_SUCCESS);
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    int64_t len = 0;
    ASSERT_EQ(vexa_lob_get_length2(c, &len), VSQL_SUCCESS);
    EXPECT_EQ(len, 3);
    struct Read {
        uint64_t start;
        int32_t rc;
        std::string text;
        slength chars;
    };
    const Read kReads[] = {
        {3, VSQL_SUCCESS, "b", 1},
        {2, VSQL_SUCCESS,
         "\xC3\xBC"
         "b",
         2},
        {4, VSQL_NO_DATA, "", 0},
        {9, VSQL_NO_DATA, "", 0},
    };
    for (const Read& r : kReads) {
        SCOPED_TRACE(r.start);
        char part[16] = {};
        slength n = -7;
        EXPECT_EQ(vexa_lob_read(c, r.start, VSQL_C_NCHAR, 0, part, sizeof(part), &n), r.rc);
        if (r.rc == VSQL_SUCCESS) {
            EXPECT_EQ(std::string(part), r.text);
            EXPECT_EQ(n, r.chars);
        }
    }
    vexa_close_cursor(q);
    vexa_free_lob_locator(c);

    q = stmt();
    const std::string kWant[] = {repeat("AA\xE6\x97\xA5", 300000),
                                 repeat("ab\xE6\x97\xA5\xC3\xBC\xE2\x82\xAC", 1000000)};
    for (int id = 2; id <= 3; id++) {
        SCOPED_TRACE(id);
        const std::u16string want = utf16_of(kWant[id - 2]);
        run(q, "SELECT C FROM W WHERE ID = " + std::to_string(id));
        ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
        const std::u16string back = wide_clob(q);
        EXPECT_EQ(back.size(), want.size());
        EXPECT_TRUE(back == want) << "the CLOB differs";
        vexa_close_cursor(q);
    }
}

// A CLOB bound as wide text and put at execution in pieces of odd sizes, which
// end inside UTF-16 units and between the two halves of surrogate pairs, is cut
// at whole units for the server and reads back equal, past 10 MiB and to 24 MiB.
TEST_F(DemoRequests, WideClobsGoInAtExecutionInOddPieces)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE TABLE WL (ID INT, C CLOB)");
    // Characters of two and of four UTF-16 bytes, with a one-byte one between.
    const std::string kUnits[] = {"\xED\x95\x9C", "\xF0\x9F\x98\x80",
                                  "a\xED\x95\x9C\xF0\x9F\x98\x80"};
    const size_t kPieces[] = {1048577, 333333, 7, 65537, 1};
    for (int id = 1; id <= 3; id++) {
        SCOPED_TRACE(id);
        const std::u16string unit = utf16_of(kUnits[id - 1]);
        std::u16string text;
        text.reserve((24u << 20) / 2);
        while (text.size() * 2 + unit.size() * 2 <= (24u << 20)) {
            text += unit;
        }
        int32_t key = id;
        slength key_ind = 4, c_ind = VSQL_DATA_AT_EXEC;
        char tag = 'c';
        ASSERT_EQ(vexa_bind_param(s, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 0, 0, &key, 4,
                                  &key_ind),
                  VSQL_SUCCESS);
        ASSERT_EQ(
            vexa_bind_param(s, 2, VSQL_PARAM_INPUT, VSQL_C_WCHAR, VSQL_CLOB, 0, 0, &tag, 1, &c_ind),
            VSQL_SUCCESS);
        ASSERT_EQ(vexa_prepare(s, "INSERT INTO WL VALUES (?, ?)"), VSQL_SUCCESS) << stmt_error(s);
        ASSERT_EQ(vexa_exec(s), VSQL_NEED_DATA) << stmt_error(s);
        void* which = nullptr;
        int32_t rc = 0;
        const char* bytes = reinterpret_cast<const char*>(text.data());
        const size_t total = text.size() * 2;
        while ((rc = vexa_param_data(s, &which)) == VSQL_NEED_DATA) {
            size_t k = 0;
            for (size_t at = 0; at < total; k++) {
                const size_t n = std::min(kPieces[k % 5], total - at);
                ASSERT_EQ(vexa_put_data(s, const_cast<char*>(bytes + at), static_cast<slength>(n)),
                          VSQL_SUCCESS)
                    << "at " << at << ": " << stmt_error(s);
                at += n;
            }
        }
        ASSERT_TRUE(good(rc)) << stmt_error(s);

        vhstmt q = stmt();
        run(q, "SELECT C FROM WL WHERE ID = " + std::to_string(id));
        ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
        const std::u16string back = wide_clob(q);
        EXPECT_EQ(back.size(), text.size());
        EXPECT_TRUE(back == text) << "the wide CLOB differs";
        vexa_close_cursor(q);
    }
}

// A locator names its value for as long as the session lasts: after its
// statement ran another query it still reads it. Another session does not hold
// the value, and asking it for that LOB gets an error, not its own data.
TEST_F(DemoRequests, LocatorsOutliveTheirStatementsResult)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE TABLE L (ID INT, C CLOB)");
    run(s, "INSERT INTO L VALUES (1, 'first'), (2, 'second')");
    vhstmt q = stmt();
    vhloblctr c = nullptr, kept = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator(q, &c), VSQL_SUCCESS);
    ASSERT_EQ(vexa_alloc_lob_locator(q, &kept), VSQL_SUCCESS);
    slength ci = 0;
    ASSERT_EQ(vexa_bind_col(q, 1, VSQL_C_LOB_HANDLE, &c, sizeof(c), &ci), VSQL_SUCCESS);
    run(q, "SELECT C FROM L WHERE ID = 1");
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    ASSERT_EQ(vexa_lob_assign(c, kept), VSQL_SUCCESS);
    vexa_close_cursor(q);
    run(q, "SELECT C FROM L WHERE ID = 2");
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    vexa_close_cursor(q);
    struct Want {
        vhloblctr lob;
        const char* text;
    };
    for (const Want& w : {Want{kept, "first"}, Want{c, "second"}}) {
        SCOPED_TRACE(w.text);
        char text[16] = {};
        slength n = 0;
        EXPECT_EQ(vexa_lob_read(w.lob, 1, VSQL_C_NCHAR, 0, text, sizeof(text), &n), VSQL_SUCCESS);
        EXPECT_EQ(std::string(text), w.text);
    }

    vhcon other = nullptr;
    ASSERT_EQ(vexa_alloc_con(reinterpret_cast<vhenv>(env_), &other), VSQL_SUCCESS);
    ASSERT_EQ(vexa_login(other, addr(*peer_).c_str(), "SYSDBA", "secret"), VSQL_SUCCESS);
    vhloblctr theirs = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator2(other, &theirs), VSQL_SUCCESS);
    ASSERT_EQ(vexa_lob_assign(kept, theirs), VSQL_SUCCESS);
    char text[16] = {};
    slength n = 0;
    EXPECT_EQ(vexa_lob_read(theirs, 1, VSQL_C_NCHAR, 0, text, sizeof(text), &n), VSQL_ERROR);
    int32_t code = 0;
    char msg[256] = "";
    int16_t mlen = 0;
    vexa_get_diag_rec(VSQL_HANDLE_LOB_LOCATOR, theirs, 1, &code, msg, sizeof(msg), &mlen);
    EXPECT_EQ(code, -2207) << msg;
    EXPECT_STREQ(text, "");
    vexa_free_lob_locator(theirs);
    vexa_logout(other);
    vexa_free_con(other);
    vexa_free_lob_locator(kept);
    vexa_free_lob_locator(c);
}

// The LOB values a session holds have a bound: a query whose values would pass
// it is refused with an answer that says so, and the values already held stay.
// A character beyond the BMP written into a CLOB from UTF-16 is the one
// four-byte character a literal of it is; a lone surrogate keeps its own three
// bytes.
TEST_F(DemoRequests, WideLobWritesJoinSurrogatePairs)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt s = stmt();
    run(s, "CREATE TABLE W (ID INT, C CLOB)");
    run(s, "INSERT INTO W VALUES (1, 'abcd')");
    struct Case {
        std::u16string text;
        std::string bytes;  // the CLOB afterwards
    };
    const Case cases[] = {
        {u"\U0001F389", "a\xF0\x9F\x8E\x89"
                        "cd"},
        {std::u16string(1, char16_t(0xD83C)), "a\xED\xA0\xBC"
                                              "cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        vhstmt q = stmt();
        vhloblctr lob = nullptr;
        ASSERT_EQ(vexa_alloc_lob_locator(q, &lob), VSQL_SUCCESS);
        run(q, "SELECT C FROM W WHERE ID = 1");
        ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
        slength ind = 0;
        ASSERT_EQ(vexa_get_data(q, 1, VSQL_C_LOB_HANDLE, &lob, sizeof(lob), &ind), VSQL_SUCCESS)
            << stmt_error(q);
        std::u16string text = c.text;
        uint64_t n_put = 0;
        ASSERT_TRUE(
            good(vexa_lob_writeW(lob, 2, VSQL_C_NCHAR, text.data(), text.size() * 2, &n_put)));
        EXPECT_EQ(n_put, 1u);
        int64_t len = 0;
        ASSERT_EQ(vexa_lob_get_length2(lob, &len), VSQL_SUCCESS);
        EXPECT_EQ(len, 4);
        char buf[16] = {};
        slength n = 0;
        ASSERT_TRUE(good(vexa_lob_read(lob, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n)));
        EXPECT_EQ(n, 4);  // characters
        EXPECT_EQ(std::string(buf), c.bytes);
        vexa_close_cursor(q);
        vexa_free_lob_locator(lob);
    }
}

TEST_F(DemoRequests, ASessionsLobStoreHasABound)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok, std::string(), 16));
    vhstmt s = stmt();
    run(s, "CREATE TABLE L (ID INT, C CLOB)");
    run(s, "INSERT INTO L VALUES (1, 'first'), (2, 'second')");
    vhstmt q = stmt();
    vhloblctr c = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator(q, &c), VSQL_SUCCESS);
    slength ci = 0;
    ASSERT_EQ(vexa_bind_col(q, 1, VSQL_C_LOB_HANDLE, &c, sizeof(c), &ci), VSQL_SUCCESS);
    run(q, "SELECT C FROM L ORDER BY ID");  // 11 bytes held
    ASSERT_EQ(vexa_fetch(q, nullptr), VSQL_SUCCESS) << stmt_error(q);
    vexa_close_cursor(q);
    EXPECT_EQ(vexa_exec_direct(q, "SELECT C FROM L ORDER BY ID"), VSQL_ERROR);
    const std::string err = stmt_error(q);
    EXPECT_EQ(err.rfind("-9994 ", 0), 0u) << err;
    EXPECT_NE(err.find("LOB store is full"), std::string::npos) << err;
    char text[16] = {};
    slength n = 0;
    EXPECT_EQ(vexa_lob_read(c, 1, VSQL_C_NCHAR, 0, text, sizeof(text), &n), VSQL_SUCCESS);
    EXPECT_STREQ(text, "first");
    vexa_free_lob_locator(c);
}

// Column col of the current row read in UTF-16 pieces of buf_len bytes, as an
// ODBC application reads it: a cut piece holds every whole unit its room takes
// (buf_len less the terminator), the length told is the bytes still to come
// (unknown allowed where may_not_know), and every call brings at least one unit,
// so the loop ends within the text's units. The pieces joined.
std::u16string
wide_pieces(vhstmt q, uint16_t col, slength buf_len, size_t units, bool may_not_know)
{
    std::u16string back;
    std::vector<char> buf(static_cast<size_t>(buf_len));
    const size_t room = static_cast<size_t>(buf_len - 2) / 2 * 2;
    size_t calls = 0;
    for (; calls <= units; calls++) {
        std::fill(buf.begin(), buf.end(), 'x');
        slength ind = -7;
        const int32_t rc = vexa_get_data(q, col, VSQL_C_WCHAR, buf.data(), buf_len, &ind);
        const auto left = static_cast<slength>(2 * (units - back.size()));
        if (rc == VSQL_NO_DATA) {
            break;
        }
        if (rc != VSQL_SUCCESS && rc != VSQL_SUCCESS_WITH_INFO) {
            ADD_FAILURE() << "rc " << rc << " after " << back.size() << " units";
            break;
        }
        if (ind != left &&
            !(may_not_know && rc == VSQL_SUCCESS_WITH_INFO && ind == VSQL_NO_TOTAL)) {
            ADD_FAILURE() << "length " << ind << " told, " << left << " left after " << back.size()
                          << " units";
            break;
        }
        const size_t n = rc == VSQL_SUCCESS ? static_cast<size_t>(left) : room;
        if (n > static_cast<size_t>(left) || n + 2 > buf.size() || buf[n] != 0 || buf[n + 1] != 0) {
            ADD_FAILURE() << "piece of " << n << " bytes, " << left << " left, not terminated";
            break;
        }
        std::u16string piece(n / 2, u'\0');
        memcpy(piece.data(), buf.data(), n);
        back += piece;
    }
    EXPECT_LE(calls, units) << "calls without progress";
    return back;
}

// The same column read as narrow text in pieces of buf_len bytes (terminated):
// each piece ends on a whole character.
std::string
narrow_pieces(vhstmt q, uint16_t col, slength buf_len, size_t bytes)
{
    std::string back;
    std::vector<char> buf(static_cast<size_t>(buf_len));
    for (size_t calls = 0; calls <= bytes; calls++) {
        slength ind = -7;
        const int32_t rc = vexa_get_data(q, col, VSQL_C_NCHAR, buf.data(), buf_len, &ind);
        if (rc == VSQL_NO_DATA) {
            return back;
        }
        if (rc != VSQL_SUCCESS && rc != VSQL_SUCCESS_WITH_INFO) {
            ADD_FAILURE() << "rc " << rc << " after " << back.size() << " bytes";
            return back;
        }
        back.append(buf.data());
    }
    ADD_FAILURE() << "calls without progress";
    return back;
}

// Text beyond the BMP in a VARCHAR and a CLOB, alone and after 0 to 3 ASCII
// characters so that pairs meet the end of the pieces at every alignment, read in
// UTF-16 pieces of 4 to 8 bytes and of 4096, and as narrow text; then the steps
// around one split pair, with buffers too small for a unit between them.
class WidePieces : public DemoRequests {
protected:
    // The checks against a demo server started with cfg; exact_clob: every CLOB
    // piece tells its length.
    void check(const xqpeer::Config& cfg, bool exact_clob);
};

void
WidePieces::check(const xqpeer::Config& cfg, bool exact_clob)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open_with(&ok, cfg));
    vhstmt s = stmt();
    run(s, "CREATE TABLE A (ID INT, V VARCHAR(30000), C CLOB)");
    const std::string party = "\xF0\x9F\x8E\x89";
    struct Text {
        std::string utf8;
        std::vector<slength> bufs;
    };
    std::vector<Text> texts;
    for (int lead = 0; lead < 4; lead++) {
        texts.push_back({std::string(lead, 'a') + repeat(party, 1024), {4, 6, 7, 8, 4096}});
    }
    texts.push_back(
        {repeat("a\xC3\xBC\xE6\x97\xA5" + party + "\xF0\x9D\x84\x9E" + party, 400), {4, 7, 4096}});
    // Longer than one piece the server sends.
    texts.push_back({repeat(party + "ab", 9000), {4096, 10001}});
    for (size_t i = 0; i < texts.size(); i++) {
        const std::string& u = texts[i].utf8;
        run(s, "INSERT INTO A VALUES (" + std::to_string(i) + ", '" + u + "', '" + u + "')");
    }
    vhstmt q = stmt();
    auto row = [&](size_t id) {
        run(q, "SELECT ID, V, C FROM A WHERE ID = " + std::to_string(id));
        return vexa_fetch(q, nullptr) == VSQL_SUCCESS;
    };
    for (size_t i = 0; i < texts.size(); i++) {
        const std::u16string want = utf16_of(texts[i].utf8);
        for (uint16_t col = 2; col <= 3; col++) {
            for (slength len : texts[i].bufs) {
                SCOPED_TRACE("text " + std::to_string(i) + " column " + std::to_string(col) +
                             " buffer " + std::to_string(len));
                ASSERT_TRUE(row(i)) << stmt_error(q);
                EXPECT_TRUE(wide_pieces(q, col, len, want.size(), col == 3 && !exact_clob) == want);
                vexa_close_cursor(q);
            }
            for (slength len : {5, 4096}) {
                SCOPED_TRACE("narrow text " + std::to_string(i) + " column " + std::to_string(col) +
                             " buffer " + std::to_string(len));
                ASSERT_TRUE(row(i)) << stmt_error(q);
                EXPECT_EQ(narrow_pieces(q, col, len, texts[i].utf8.size()), texts[i].utf8);
                vexa_close_cursor(q);
            }
        }
    }

    run(s, "INSERT INTO A VALUES (98, 'a" + party + "b', 'a" + party + "b')");
    run(s, "INSERT INTO A VALUES (99, 'a" + party + "', 'a" + party + "')");
    struct Step {
        slength len;
        int32_t rc;
        slength ind;
        std::u16string units;  // written before the terminator; "-": nothing written
    };
    const std::u16string pair = utf16_of(party);
    const std::vector<Step> kSteps[] = {
        {
            {4, VSQL_SUCCESS_WITH_INFO, 8, u"a"},
            {4, VSQL_SUCCESS_WITH_INFO, 6, pair.substr(0, 1)},
            {2, VSQL_SUCCESS_WITH_INFO, 4, u"-"},
            {3, VSQL_SUCCESS_WITH_INFO, 4, u"-"},
            {0, VSQL_SUCCESS_WITH_INFO, 4, u"-"},
            {4, VSQL_SUCCESS_WITH_INFO, 4, pair.substr(1)},
            {4, VSQL_SUCCESS, 2, u"b"},
            {4, VSQL_NO_DATA, -7, u"-"},
        },
        {
            // The pair ends the value: its low unit alone is the last piece.
            {4, VSQL_SUCCESS_WITH_INFO, 6, u"a"},
            {4, VSQL_SUCCESS_WITH_INFO, 4, pair.substr(0, 1)},
            {2, VSQL_SUCCESS_WITH_INFO, 2, u"-"},
            {4, VSQL_SUCCESS, 2, pair.substr(1)},
            {4, VSQL_NO_DATA, -7, u"-"},
        },
    };
    for (size_t id = 98; id <= 99; id++) {
        for (uint16_t col = 2; col <= 3; col++) {
            ASSERT_TRUE(row(id)) << stmt_error(q);
            int k = 0;
            for (const Step& st : kSteps[id - 98]) {
                SCOPED_TRACE("row " + std::to_string(id) + " column " + std::to_string(col) +
                             " step " + std::to_string(k++));
                char16_t buf[3] = {u'x', u'x', u'x'};
                slength ind = -7;
                EXPECT_EQ(
                    vexa_get_data(q, col, VSQL_C_WCHAR, st.len == 0 ? nullptr : buf, st.len, &ind),
                    st.rc);
                EXPECT_EQ(ind, st.ind);
                if (st.units == u"-") {
                    EXPECT_EQ(buf[0], u'x') << "a buffer without room for a unit is left alone";
                } else {
                    EXPECT_EQ(buf[0], st.units[0]);
                    EXPECT_EQ(buf[1], u'\0');
                }
            }
            vexa_close_cursor(q);
        }
    }
}

TEST_F(WidePieces, SplitSurrogatePairs)
{
    check(xqpeer::Config(), false);
}

// The same with the CLOBs prefetched into the cursor's LOB result set, where the
// whole value is at hand and its UTF-16 length always told.
TEST_F(WidePieces, PrefetchedClobs)
{
    xqpeer::Config cfg;
    cfg.fetch_pack_sz = 256;
    check(cfg, true);
}

// The same with the rows in column blocks.
TEST_F(WidePieces, ColumnBlocks)
{
    xqpeer::Config cfg;
    cfg.rs_bdta_flag = 2;
    check(cfg, false);
}

}  // namespace
