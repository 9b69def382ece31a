// Quote replacement and keyword quoting of statement texts: tables of texts and
// what goes to the server, and the road through execute-direct and prepare to the
// peer's SQLite mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../xqclientlex/clex_check.h"
#include "test_execute_util.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xqvexa.h"

namespace {

class Rewrite : public ExecuteLib {
protected:
    void SetUp() override
    {
        ExecuteLib::SetUp();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        peer_ = &open(cfg);
        ASSERT_NE(stmt_, nullptr);
    }
    void TearDown() override
    {
        if (words_ != nullptr) {
            vexa_mdl_free_key_words_hash_low(words_);
        }
        ExecuteLib::TearDown();
    }
    std::string stmt_text(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, n);
        return r != nullptr && stmt_->diag.count >= n ? std::string(r->text) : std::string();
    }
    hash_table* words(const char* list)
    {
        words_ = vexa_key_words_hash_create();
        EXPECT_NE(words_, nullptr);
        vexa_mdl_set_key_words_low(words_, list);
        return words_;
    }
    xqpeer::Peer* peer_ = nullptr;
    hash_table* words_ = nullptr;
};

struct QuoteCase {
    const char* sql;
    const char* sent;
};

const QuoteCase kQuoteCases[] = {
    {"SELECT * FROM t WHERE a = \"x\"", "SELECT * FROM t WHERE a = 'x'"},
    {"SELECT \"it's\" FROM t", "SELECT 'it''s' FROM t"},
    {"SELECT 'it''s' FROM t", "SELECT 'it''s' FROM t"},
    {"SELECT \"a\"\"b\" FROM t", "SELECT 'a\"b' FROM t"},
    {"SELECT 1 -- \"c\"\nFROM t", "SELECT 1 -- \"c\"\nFROM t"},
    {"SELECT \"\" FROM t", "SELECT '' FROM t"},
    // Texts that would join what stands right before them.
    {"SELECT b\"\" FROM t", "SELECT b '' FROM t"},
    {"SELECT x\"1f\" FROM t", "SELECT x '1f' FROM t"},
    {"SELECT q\"[a]\" FROM t", "SELECT q '[a]' FROM t"},
    {"SELECT q\"a\", ab\"c\" FROM t", "SELECT q'a', ab'c' FROM t"},
    {"SELECT ''\"\" FROM t", "SELECT '' '' FROM t"},
    {"SELECT \"\"'' FROM t", "SELECT '' '' FROM t"},
    {"SELECT 'a'\"b\"\"c\" FROM t", "SELECT 'a' 'b\"c' FROM t"},
    {"SELECT \"a\"\r\n\"b\", 'c'\n\"d\"\nFROM t", "SELECT 'a'  'b', 'c' 'd'\nFROM t"},
    {"SELECT \"a\" -- x\n'b' FROM t", "SELECT 'a' -- x\n'b' FROM t"},
    {"SELECT \"\"b'1' FROM t", "SELECT '' B'1' FROM t"},
    {"SELECT (\"a\") FROM t", "SELECT ('a') FROM t"},
    // The lexer writes 00 as 0: it must not join the name after it (0xAB is 171).
    {"SELECT 00xAB FROM T", "SELECT 0 xAB FROM T"},
    {"00X0x''", "0 X0x''"},
    {"SELECT 00x\"1\", 00xa\"1\" FROM t", "SELECT 0x '1', 0 xa'1' FROM t"},
    // A bit or hexadecimal literal between two string literals is no double-quoted
    // text: its apostrophes stay single; and it too continues across a line end.
    {"SELECT ''B'01''' FROM t", "SELECT '' B'01' '' FROM t"},
    {"SELECT ''x'1f'\"a\" FROM t", "SELECT '' X'1f' 'a' FROM t"},
    {"SELECT X'1f'\n\"a\" FROM t", "SELECT X'1f' 'a' FROM t"},
    // A literal continued across a line end is three words of kind 0: a text
    // right before or behind it, or on the line before or after, stays apart.
    {"\"\"''\r''", "'' ''\r''"},
    {"''\r''\"\"", "''\r'' ''"},
    {"'a'\r'b'\n\"x\"", "'a'\r'b' 'x'"},
    {"\"x\"\n'a'\r'b'", "'x' 'a'\r'b'"},
};

// Texts whose tokens could join once rewritten: lexing what is sent gives the
// tokens of the application's text, each double-quoted text as a string literal.
TEST_F(Rewrite, QuoteReplacementKeepsTheTokens)
{
    std::vector<std::string> texts = {
        "SELECT 00xAB FROM T",
        "00X0x''",
        "SELECT 0e1, 00e1, 1.e, 00.e, 00..5 FROM t",
        "SELECT 00b'1', 00x'1f', 00Xa1, 000xf, 00xg, 007x1 FROM t",
        "SELECT 00\"a\", 00'a', 00\"x1\", 0x\"1\", 1\"e5\", \"a\"00xA FROM t",
        "SELECT \"a\"0x1, \"a\"1e5, 'a'\"b\"'c', \"x\"\n'y' FROM t",
    };
    for (const QuoteCase& c : kQuoteCases) {
        texts.push_back(c.sql);
    }
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        std::vector<clex_check::Token> want;
        ASSERT_TRUE(clex_check::lex_tokens(t.c_str(), 1, true, &want));
        ASSERT_EQ(vexa_sql_quote_replace(stmt_, t.c_str()), 0) << stmt_text();
        std::vector<clex_check::Token> got;
        ASSERT_TRUE(clex_check::lex_tokens(stmt_->c2p->sql, 1, true, &got)) << stmt_->c2p->sql;
        EXPECT_EQ(clex_check::show(got), clex_check::show(want)) << stmt_->c2p->sql;
    }
}

TEST_F(Rewrite, QuoteReplacement)
{
    for (const QuoteCase& c : kQuoteCases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(vexa_sql_quote_replace(stmt_, c.sql), 0) << stmt_text();
        ASSERT_NE(stmt_->c2p, nullptr);
        EXPECT_STREQ(stmt_->c2p->sql, c.sent);
    }
    // A body longer than the work buffer's half takes a heap buffer.
    std::string body(3000, '\'');
    std::string sql = "SELECT \"" + body + "\" FROM t";
    ASSERT_EQ(vexa_sql_quote_replace(stmt_, sql.c_str()), 0);
    EXPECT_EQ(std::string(stmt_->c2p->sql), "SELECT '" + std::string(6000, '\'') + "' FROM t");
    EXPECT_EQ(vexa_sql_quote_replace(stmt_, "SELECT \"x FROM t"), -1);
    EXPECT_EQ(code(1), -70104);
}

struct KeywordCase {
    const char* sql;
    const char* sent;
};

const KeywordCase kKeywordCases[] = {
    {"select level, size from t", "select \"LEVEL\", \"SIZE\" from t"},
    {"select 'level', \"level\" from t", "select 'level', \"level\" from t"},
    {"select level'x' from t", "select level'x' from t"},
    {"select a from level", "select a from \"LEVEL\""},
    {"select levels, alevel, level_1 from t", "select levels, alevel, level_1 from t"},
    {"select 'it''s level' , level from t", "select 'it''s level' , \"LEVEL\" from t"},
    {"select x from t -- level", "select x from t -- \"LEVEL\""},
    {"select 'open", "select 'open"},
    {"LEVEL", "\"LEVEL\""},
    {"select \"'\"level from t", "select \"'\" \"LEVEL\" from t"},
    {"select 'a'level from t", "select 'a' \"LEVEL\" from t"},
    {"", ""},
};

TEST_F(Rewrite, KeywordQuoting)
{
    hash_table* w = words("LEVEL, size ,\tXX");
    for (const KeywordCase& c : kKeywordCases) {
        SCOPED_TRACE(c.sql);
        ASSERT_EQ(vexa_key_word_replace(w, c.sql, stmt_), VEXA_SUCCESS);
        EXPECT_STREQ(stmt_->sql, c.sent);
    }
    // A 33-byte word is never looked up, whatever the list says.
    std::string longer(33, 'X');
    ASSERT_EQ(vexa_key_word_replace(w, longer.c_str(), stmt_), VEXA_SUCCESS);
    EXPECT_EQ(std::string(stmt_->sql), longer);
    // Many quoted keywords grow the buffer in steps and keep what was written.
    std::string many, want;
    for (int i = 0; i < 400; i++) {
        many += "xx,";
        want += "\"XX\",";
    }
    ASSERT_EQ(vexa_key_word_replace(w, many.c_str(), stmt_), VEXA_SUCCESS);
    EXPECT_EQ(std::string(stmt_->sql), want);
    EXPECT_GE(stmt_->sql_cap, want.size());
    // The statement's own text as the input.
    ASSERT_EQ(vexa_key_word_replace(w, "level", stmt_), VEXA_SUCCESS);
    ASSERT_EQ(vexa_key_word_replace(w, stmt_->sql, stmt_), VEXA_SUCCESS);
    EXPECT_STREQ(stmt_->sql, "\"LEVEL\"");
}

// Double-quoted texts reach SQLite as string literals through execute-direct and
// prepare; the text the peer received is the rewritten one.
TEST_F(Rewrite, ThroughExecuteAndPrepare)
{
    ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE T (A VARCHAR(20))"), 0) << stmt_text();
    stmt_->quote_replace = 1;
    ASSERT_EQ(vexa_exec_direct(stmt_, "INSERT INTO T VALUES (\"it's\")"), 0) << stmt_text();
    EXPECT_EQ(count_sql(*peer_, "INSERT INTO T VALUES ('it''s')"), 1u);
    ASSERT_EQ(vexa_prepare(stmt_, "SELECT A FROM T WHERE A = \"it's\""), 0) << stmt_text();
    if (stmt_is_prepared(stmt_) == 1) {
        ASSERT_GE(vexa_reprepare(stmt_), 0);
    }
    EXPECT_EQ(count_sql(*peer_, "SELECT A FROM T WHERE A = 'it''s'"), 1u);
    ASSERT_EQ(vexa_exec(stmt_), 0) << stmt_text();
    uint64_t got = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &got), 0) << stmt_text();
    char buf[32];
    slength ind = 0;
    ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind), 0);
    EXPECT_STREQ(buf, "it's");
    EXPECT_EQ(vexa_close_cursor(stmt_), 0);
    // The number 0 named xAB, not the hexadecimal number 171.
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT 00xAB FROM T"), 0) << stmt_text();
    ASSERT_EQ(vexa_fetch(stmt_, &got), 0) << stmt_text();
    int32_t n = -1;
    ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &n, 4, &ind), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(vexa_close_cursor(stmt_), 0);
    size_t before = peer_->requests().size();
    EXPECT_EQ(vexa_exec_direct(stmt_, "SELECT \"x FROM T"), -1);
    EXPECT_EQ(code(1), -70104);
    EXPECT_EQ(peer_->requests().size(), before);
}

}  // namespace
