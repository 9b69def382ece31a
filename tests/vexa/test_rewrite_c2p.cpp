// Constants turned into parameters: a table of texts with the text, parameter
// types and values generated from them, and the road through execute-direct to
// the peer's SQLite mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_execute_util.h"
#include "vexa/vexa_c2p_int.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xqvexa.h"

namespace {

class C2p : public ExecuteLib {
protected:
    void SetUp() override
    {
        ExecuteLib::SetUp();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        peer_ = &open(cfg);
        ASSERT_NE(stmt_, nullptr);
    }
    // Rewrites sql in a fresh record: the generator's result.
    int32_t gen(const char* sql, int32_t rebuild = -1, uint8_t digit_as_number = 0,
                uint8_t escape = 0)
    {
        if (stmt_->c2p == nullptr) {
            // Quote replacement makes the statement's record.
            EXPECT_EQ(vexa_sql_quote_replace(stmt_, "x"), 0);
        }
        vexa_reset_c2p_info(stmt_);
        stmt_->c2p->rebuild_mode = rebuild;
        stmt_->c2p->digit_as_number = digit_as_number;
        stmt_->c2p->escape = escape;
        vexa_zone_info zi;
        vexa_init_zone_info(&zi, con_);
        return vexa_gen_c2p_sql(stmt_->c2p, sql, &zi);
    }
    std::vector<uint32_t> types() const
    {
        std::vector<uint32_t> out;
        const vexa_c2p_info* c = stmt_->c2p;
        for (uint32_t i = 0; i + 13 <= c->desc_len; i += 13) {
            EXPECT_EQ(c->desc[i], 0);
            out.push_back(cpu_read_4bytes(c->desc + i + 1));
        }
        EXPECT_EQ(out.size(), c->n_params);
        return out;
    }
    // The bytes of value k.
    std::string value(uint32_t k) const
    {
        const vexa_c2p_info* c = stmt_->c2p;
        uint32_t off = 0;
        for (uint32_t i = 0; off + 2 <= c->row_len; i++) {
            uint16_t n = cpu_read_2bytes(c->row + off);
            if (i == k) {
                return std::string(reinterpret_cast<const char*>(c->row) + off + 2, n);
            }
            off += 2u + n;
        }
        return "<none>";
    }
    int32_t int_value(uint32_t k) const
    {
        std::string v = value(k);
        EXPECT_EQ(v.size(), 4u);
        return v.size() == 4 ? static_cast<int32_t>(cpu_read_4bytes(v.data())) : 0;
    }
    xqpeer::Peer* peer_ = nullptr;
};

struct GenCase {
    const char* sql;
    int32_t rebuild;
    int32_t result;
    const char* text; /* null: not checked */
    std::vector<uint32_t> types;
};

const GenCase kGenCases[] = {
    {"SELECT * FROM t WHERE a = 5 AND b = 'x'",
     -1,
     0,
     "SELECT * FROM t WHERE a = ? AND b = ?",
     {7, 2}},
    {"SELECT * FROM t WHERE a = -5", -1, 0, "SELECT * FROM t WHERE a = ?", {7}},
    {"SELECT * FROM t WHERE a - 5 > b", -1, 0, "SELECT * FROM t WHERE a - ? > b", {7}},
    {"SELECT * FROM t WHERE -1 = 1", -1, 0, "SELECT * FROM t WHERE -1 = 1", {}},
    {"SELECT * FROM t WHERE a IN (-1, -2)", -1, 0, "SELECT * FROM t WHERE a IN (?, ?)", {7, 7}},
    {"SELECT a FROM t ORDER BY 2", -1, 0, "SELECT a FROM t ORDER BY 2", {}},
    {"SELECT a FROM t GROUP BY 1 ORDER BY 'a''b'",
     -1,
     0,
     "SELECT a FROM t GROUP BY 1 ORDER BY 'a''b'",
     {}},
    {"SELECT a FROM t WHERE b = 1 LIMIT 10", -1, 0, "SELECT a FROM t WHERE b = ? LIMIT 10", {7}},
    {"SELECT TOP 10 a FROM t WHERE b = 1", -1, 0, "SELECT TOP 10 a FROM t WHERE b = ?", {7}},
    {"SELECT a FROM t WHERE b = 1 FETCH FIRST 10 ROWS ONLY",
     -1,
     0,
     "SELECT a FROM t WHERE b = ? FETCH FIRST 10 ROWS ONLY",
     {7}},
    {"SELECT a FROM t WHERE ROWNUM <= 10 AND b = 2",
     -1,
     0,
     "SELECT a FROM t WHERE ROWNUM <= 10 AND b = ?",
     {7}},
    {"SELECT 1e5, 1e5d, binary_double_infinity, 0x1F, 99999999999999999999, 2.5 FROM t",
     -1,
     0,
     "SELECT ?, ?, ?, ?, ?, ? FROM t",
     {9, 11, 11, 18, 9, 9}},
    {"SELECT 3000000000, -2147483648 FROM t", -1, 0, "SELECT ?, ? FROM t", {8, 7}},
    {"SELECT 'it''s' FROM t", -1, 0, "SELECT ? FROM t", {2}},
    {"SELECT 1; UPDATE t SET a = 2", -1, 0, "SELECT ?; UPDATE t SET a = ?", {7, 7}},
    {"EXPLAIN SELECT a FROM t WHERE b = 1", -1, 0, "EXPLAIN SELECT a FROM t WHERE b = ?", {7}},
    {"SELECT 1 /* c */ FROM t", -1, 0, "SELECT ? /* c */ FROM t", {7}},
    {"SELECT 1 /* c */ FROM t", 0, 0, "SELECT?FROMt", {7}},
    {"SELECT  a,b  FROM t WHERE x=1", 1, 0, "SELECT a , b FROM t WHERE x = ? ", {7}},
    {"SELECT a FROM t WHERE x = -1", 1, 0, "SELECT a FROM t WHERE x = ? ", {7}},
    {"SELECT 1", -1, 0, "SELECT ?", {7}},
    // Numbers kept as text were lexed without their leading zeros: 0 must not join
    // the name after it into a hexadecimal number.
    {"SELECT a FROM t WHERE b = 1 ORDER BY 00xAB",
     -1,
     0,
     "SELECT a FROM t WHERE b = ? ORDER BY 0 xAB",
     {7}},
    {"SELECT a FROM t WHERE 1 = 00xA AND ROWNUM <= 00xB",
     -1,
     0,
     "SELECT a FROM t WHERE 1 = 0 xA AND ROWNUM <= 0 xB",
     {}},
    {"SELECT a FROM t WHERE b = 1 LIMIT 00xA", 0, 0, "SELECTaFROMtWHEREb=?LIMIT0 xA", {7}},
    {"SELECT a FROM t WHERE b = 1 LIMIT 00xA",
     1,
     0,
     "SELECT a FROM t WHERE b = ? LIMIT 0 xA ",
     {7}},
    {"SELECT 00xAB, 00 FROM t", -1, 0, "SELECT ?xAB, ? FROM t", {7, 7}},
    {"SELECT a FROM t", -1, -2, nullptr, {}},
    {"WITH x AS (SELECT 1) SELECT * FROM x", -1, -2, nullptr, {}},
    {"(SELECT 1)", -1, -2, nullptr, {}},
    {"SELECT 'x", -1, -1, nullptr, {}},
    {"", -1, -2, nullptr, {}},
};

TEST_F(C2p, Generator)
{
    for (const GenCase& c : kGenCases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(gen(c.sql, c.rebuild), c.result);
        if (c.result != 0) {
            continue;
        }
        if (c.text != nullptr) {
            EXPECT_STREQ(stmt_->c2p->sql, c.text);
        }
        EXPECT_EQ(types(), c.types);
    }
}

TEST_F(C2p, Values)
{
    ASSERT_EQ(gen("SELECT * FROM t WHERE a = -5 AND b = 'it''s' AND c IN (0x1F, -2.5e0d)"), 0);
    EXPECT_EQ(int_value(0), -5);
    EXPECT_EQ(value(1), "it's");
    EXPECT_EQ(value(2), std::string("\x1f"));
    std::string d = value(3);
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(cpu_read_double(d.data()), -2.5);
    // The descriptions: direction 0, type, precision and scale.
    const uint8_t* desc = stmt_->c2p->desc;
    EXPECT_EQ(cpu_read_4bytes(desc + 5), 4u);
    EXPECT_EQ(cpu_read_4bytes(desc + 13 + 5), 8188u);

    ASSERT_EQ(gen("SELECT -binary_double_nan, -binary_float_infinity FROM t"), 0);
    EXPECT_EQ(types(), (std::vector<uint32_t>{11, 11}));
    EXPECT_TRUE(std::isnan(cpu_read_double(value(0).data())));
    EXPECT_EQ(cpu_read_double(value(1).data()), -HUGE_VAL);

    // Strings kept as text are written back in the form the server reads: with
    // backslash escapes a backslash is doubled as well as an apostrophe.
    ASSERT_EQ(gen("SELECT 1 FROM t ORDER BY 'a\\\\''b'", -1, 0, 1), 0);
    EXPECT_STREQ(stmt_->c2p->sql, "SELECT ? FROM t ORDER BY 'a\\\\''b'");
    ASSERT_EQ(gen("SELECT 1 FROM t ORDER BY 'a\\b'", -1, 0, 0), 0);
    EXPECT_STREQ(stmt_->c2p->sql, "SELECT ? FROM t ORDER BY 'a\\b'");

    // Digit-as-number sends integers as decimals.
    ASSERT_EQ(gen("SELECT 5", -1, 1), 0);
    EXPECT_EQ(types(), std::vector<uint32_t>{9});

    // Typed literals: one parameter when a word follows, ordinary words at the end.
    ASSERT_EQ(gen("SELECT * FROM t WHERE a = DATE '2020-01-01' AND b = 1"), 0);
    EXPECT_STREQ(stmt_->c2p->sql, "SELECT * FROM t WHERE a = ? AND b = ?");
    EXPECT_EQ(types(), (std::vector<uint32_t>{14, 7}));
    EXPECT_EQ(value(0).size(), 3u);
    ASSERT_EQ(gen("SELECT * FROM t WHERE a = DATE '2020-01-01'"), 0);
    EXPECT_STREQ(stmt_->c2p->sql, "SELECT * FROM t WHERE a = DATE ?");
    EXPECT_EQ(types(), std::vector<uint32_t>{2});
    ASSERT_EQ(gen("SELECT * FROM t WHERE a = INTERVAL '3' DAY AND b = INTERVAL '1-2' YEAR TO "
                  "MONTH AND c = TIMESTAMP '2020-01-01 10:00:00' ORDER BY 1"),
              0);
    EXPECT_STREQ(stmt_->c2p->sql, "SELECT * FROM t WHERE a = ? AND b = ? AND c = ? ORDER BY 1");
    EXPECT_EQ(types(), (std::vector<uint32_t>{21, 20, 16}));
    EXPECT_EQ(cpu_read_4bytes(stmt_->c2p->desc + 9), 0x696u);
    EXPECT_EQ(cpu_read_4bytes(stmt_->c2p->desc + 13 + 9), 0x196u);
    ASSERT_EQ(gen("SELECT * FROM t WHERE a = DATE 'not a date' AND b = 1"), 0);
    EXPECT_STREQ(stmt_->c2p->sql, "SELECT * FROM t WHERE a = DATE ? AND b = ?");

    // A hexadecimal constant above the value limit, a string above it.
    std::string hex = "SELECT 0x" + std::string(2 * 8189, 'A');
    EXPECT_EQ(gen(hex.c_str()), -1);
    std::string big = "SELECT '" + std::string(8189, 'a') + "'";
    EXPECT_EQ(gen(big.c_str()), -1);
    std::string fits = "SELECT '" + std::string(8188, 'a') + "'";
    ASSERT_EQ(gen(fits.c_str()), 0);
    EXPECT_EQ(value(0).size(), 8188u);

    // Many constants grow every buffer past its first size.
    std::string many = "INSERT INTO t VALUES (";
    for (int i = 0; i < 3000; i++) {
        many += (i != 0 ? ",'" : "'") + std::string(400, 'v') + "'";
    }
    many += ")";
    ASSERT_EQ(gen(many.c_str()), 0);
    EXPECT_EQ(stmt_->c2p->n_params, 3000u);
    EXPECT_EQ(value(2999), std::string(400, 'v'));
}

// Execute-direct with the server's rewrite option: one execute request carries
// the rewritten text and the values, and the rows hold the constants.
TEST_F(C2p, ThroughExecuteDirect)
{
    ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE T (A INT, B VARCHAR(20), C DOUBLE)"), 0)
        << diag_text();
    con_->c2p = 1;
    size_t before = peer_->requests().size();
    ASSERT_EQ(vexa_exec_direct(stmt_, "INSERT INTO T VALUES (-7, 'it''s', 2.5e0)"), 0)
        << diag_text();
    auto reqs = peer_->requests();
    ASSERT_EQ(reqs.size(), before + 1);
    const auto& r = reqs.back();
    EXPECT_EQ(r.cmd, 91);
    EXPECT_EQ(r.s.at("sql"), "INSERT INTO T VALUES (?, ?, ?)");
    EXPECT_EQ(r.params.size(), 3u);

    // A text without constants goes as it is.
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT A, B, C FROM T"), 0) << diag_text();
    EXPECT_EQ(count_sql(*peer_, "SELECT A, B, C FROM T"), 1u);
    uint64_t got = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &got), 0);
    int32_t a = 0;
    char b[32];
    double c = 0;
    slength ind = 0;
    ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &a, 4, &ind), 0);
    ASSERT_EQ(vexa_get_data(stmt_, 2, VSQL_C_NCHAR, b, sizeof(b), &ind), 0);
    ASSERT_EQ(vexa_get_data(stmt_, 3, VSQL_C_DOUBLE, &c, 8, &ind), 0);
    EXPECT_EQ(a, -7);
    EXPECT_STREQ(b, "it's");
    EXPECT_EQ(c, 2.5);
    EXPECT_EQ(vexa_close_cursor(stmt_), 0);

    // A query with constants is answered through the rewritten form.
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT B FROM T WHERE A = -7"), 0) << diag_text();
    ASSERT_EQ(vexa_fetch(stmt_, &got), 0);
    ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, b, sizeof(b), &ind), 0);
    EXPECT_STREQ(b, "it's");
    EXPECT_EQ(vexa_close_cursor(stmt_), 0);

    // A text the rewrite cannot take goes unchanged, without a diagnostic.
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT 'x"), -1);
    EXPECT_NE(code(1), 0);
}

// The server's login answer says in the last two values of its trailing list how
// string constants are typed: either flag 1 sends them as CHAR(0), else as
// VARCHAR(8188). Numbers are typed as before, and the server answers alike.
TEST_F(C2p, StringConstantsTypedByTheServersFlags)
{
    struct Case {
        std::vector<uint32_t> tail;
        uint32_t type, len;
    };
    const Case cases[] = {
        {{}, 2, 8188},     {{0, 0}, 2, 8188}, {{1, 0}, 0, 0},       {{0, 1}, 0, 0},
        {{1, 1}, 0, 0},    {{1}, 0, 0},       {{1, 0, 0}, 2, 8188}, {{7, 9, 1, 0}, 0, 0},
        {{2, 0}, 2, 8188}, {{5, 0, 1}, 0, 0},
    };
    drop_stmt();
    ASSERT_EQ(vexa_logout(con_), 0);
    for (const Case& c : cases) {
        std::string name;
        for (uint32_t v : c.tail) {
            name += std::to_string(v) + " ";
        }
        SCOPED_TRACE("trailing values: " + name);
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.c2p = 1;
        cfg.login_tail = c.tail;
        xqpeer::Peer& peer = open(cfg);
        ASSERT_NE(stmt_, nullptr);
        EXPECT_EQ(con_->c2p, 1);
        ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE T (A INT, B VARCHAR(20))"), 0)
            << diag_text();
        ASSERT_EQ(vexa_exec_direct(stmt_, "INSERT INTO T VALUES (5, 'abc')"), 0) << diag_text();
        const xqpeer::Request r = peer.last(91);
        EXPECT_EQ(r.s.at("sql"), "INSERT INTO T VALUES (?, ?)");
        ASSERT_EQ(r.params.size(), 2u);
        EXPECT_EQ(r.params[0].type, 7u);
        EXPECT_EQ(r.params[1].type, c.type);
        EXPECT_EQ(r.params[1].len, c.len);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(std::string(r.rows[0][1].bytes.begin(), r.rows[0][1].bytes.end()), "abc");

        ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT A FROM T WHERE B = 'abc'"), 0) << diag_text();
        EXPECT_EQ(peer.last(91).params.at(0).type, c.type);
        ASSERT_EQ(vexa_fetch(stmt_, nullptr), 0);
        int32_t a = 0;
        slength ind = 0;
        ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &a, 4, &ind), 0);
        EXPECT_EQ(a, 5);
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

}  // namespace

namespace {

// Under a UTF-8 local code the lexer reads a full-width blank as a blank that
// leaves no word: the rewritten text keeps the names on each side of it apart, so
// the server reads A and B, not the column AB.
TEST_F(C2p, FullWidthBlankKeepsTheWordsApart)
{
    ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE T (A INT, B INT, AB INT)"), 0) << diag_text();
    ASSERT_EQ(vexa_exec_direct(stmt_, "INSERT INTO T VALUES (1, 2, 3)"), 0) << diag_text();
    ASSERT_EQ(
        vexa_set_con_attr(con_, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(intptr_t{1}), 0), 0);
    ASSERT_EQ(stmt_->local_code, 1u);
    con_->c2p = 1;
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT A\xe3\x80\x80"
                                      "B FROM T WHERE A = 1"),
              0)
        << diag_text();
    const auto reqs = peer_->requests();
    const auto& r = reqs.back();
    EXPECT_EQ(r.s.at("sql"), "SELECT A B FROM T WHERE A = ?");
    EXPECT_EQ(r.params.size(), 1u);
    uint64_t got = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &got), 0);
    int32_t v = 0;
    slength ind = 0;
    ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &v, 4, &ind), 0);
    EXPECT_EQ(v, 1);  // A under the name B
    EXPECT_EQ(vexa_close_cursor(stmt_), 0);
}

}  // namespace
