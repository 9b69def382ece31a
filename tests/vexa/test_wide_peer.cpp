// The wide forms on a session with a loopback peer: attributes, diagnostics,
// login, execute-direct and prepare, get data and BFILE names, with texts that
// hold surrogate pairs and a table of the inputs they refuse.
#include <gtest/gtest.h>

#include "test_wide_util.h"
#include "vexa/vexa_attr_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_obj_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"

namespace {

using xqwide::bytes;
using xqwide::Guarded;
using xqwide::nts;

// The name is seven units or 14 bytes in UTF-16, and 13 bytes in UTF-8 (6 for the CJK characters,
// 4 for the pair, 3 for ASCII). A length counted in the wrong form therefore shows.
const std::u16string kName = u"\u5E94\u7528\U0001F600app";  // CJK, a pair, ASCII

// Helpers for cases that work on a connection. The cases set or send UTF-16 text, then look at
// what the narrow side of the library or the loopback peer received, and read results back into
// guarded buffers. Most refusals are judged by the first diagnostic record, and some also by the
// number of records or of requests the peer has seen.
class WidePeer : public WideLib {
protected:
    int32_t count() { return con_->diag.count; }
    bool has(int32_t code)
    {
        for (int32_t n = 1; n <= con_->diag.count; n++) {
            if (diag_code(n) == code) {
                return true;
            }
        }
        return false;
    }
    // Reads one attribute through the wide form into a buffer of exactly buf_len bytes and checks
    // that nothing was written outside it. Result and length go out through rc and len. When the
    // call writes nothing, the returned text is made of the guard bytes, which is how a refused
    // read is recognised.
    std::string read_attr(int32_t id, int32_t buf_len, int32_t* rc, int32_t* len)
    {
        Guarded g(static_cast<size_t>(buf_len));
        *rc = vexa_get_con_attrW(con_, id, g.data(), buf_len, len);
        EXPECT_TRUE(g.intact());
        return g.text();
    }
};

TEST_F(WidePeer, AttributeRoundTrip)
{
    // APP_NAME is taken before login only; it is read back from the session.
    use_utf8();
    // The string holds raw UTF-16 bytes, so its size is already the byte length the call expects:
    // 14 here.
    std::string w = bytes(kName);
    ASSERT_EQ(
        vexa_set_con_attrW(con_, VSQL_ATTR_APP_NAME, w.data(), static_cast<int32_t>(w.size())), 0)
        << diag_text();
    open_utf8();
    char narrow[200];
    int32_t nlen = 0;
    ASSERT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_APP_NAME, narrow, sizeof(narrow), &nlen), 0);
    EXPECT_STREQ(narrow, "\xE5\xBA\x94\xE7\x94\xA8\xF0\x9F\x98\x80"
                         "app");

    // Neither -9 nor -1 is an expected outcome, so a value the call failed to set cannot pass for
    // a good one.
    int32_t rc = -9, len = -1;
    EXPECT_EQ(read_attr(VSQL_ATTR_APP_NAME, 100, &rc, &len), w);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(len, static_cast<int32_t>(w.size()));
    // The session's own texts come back too.
    EXPECT_EQ(read_attr(VSQL_ATTR_INSTANCE_NAME, 100, &rc, &len), bytes(u"XQSVR"));
    // Five characters of two bytes each, without the terminator.
    EXPECT_EQ(len, 10);

    // An integer attribute passes unchanged both ways.
    ASSERT_EQ(vexa_set_con_attrW(con_, VSQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<void*>(7), 0), 0);
    int64_t v = 0;
    EXPECT_EQ(vexa_get_con_attrW(con_, VSQL_ATTR_QUERY_TIMEOUT, &v, 8, nullptr), 0);
    // The attribute is compared as a 32-bit number, though the buffer offered has eight bytes.
    EXPECT_EQ(static_cast<int32_t>(v), 7);
}

TEST_F(WidePeer, AttributeTerminatedInput)
{
    use_utf8();
    auto t = nts(u"plain😀");
    ASSERT_EQ(vexa_set_con_attrW(con_, VSQL_ATTR_APP_NAME, t.data(), -3), 0);
    open_utf8();
    int32_t rc = -9, len = -1;
    EXPECT_EQ(read_attr(VSQL_ATTR_APP_NAME, 100, &rc, &len), bytes(u"plain😀"));
    // Five ASCII units and a pair make seven units, 14 bytes. The zero unit that ended the input
    // is not counted.
    EXPECT_EQ(len, 14);
}

TEST_F(WidePeer, AttributeCutWithWarning)
{
    use_utf8();
    std::string w = bytes(u"abcdefghij");
    ASSERT_EQ(vexa_set_con_attrW(con_, VSQL_ATTR_APP_NAME, w.data(), 20), 0);
    open_utf8();
    int32_t rc = -9, len = -1;
    // Ten characters take 20 bytes and the terminator 2, so 22 is the smallest buffer that gives
    // no warning.
    EXPECT_EQ(read_attr(VSQL_ATTR_APP_NAME, 22, &rc, &len), w);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(len, 20);
    EXPECT_EQ(count(), 0);

    // With two bytes less the terminator takes the place of the last character: 18 bytes of text
    // remain, and len still tells the 20 needed.
    EXPECT_EQ(read_attr(VSQL_ATTR_APP_NAME, 20, &rc, &len), bytes(u"abcdefghi"));
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(len, 20);
    EXPECT_EQ(diag_code(1), 70004);

    // Two bytes hold the terminator alone. That is still a cut with a warning and not a failure.
    EXPECT_EQ(read_attr(VSQL_ATTR_APP_NAME, 2, &rc, &len), "");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(len, 20);

    // The number characters need six bytes of UTF-16; nothing is written.
    EXPECT_EQ(read_attr(VSQL_ATTR_NLS_NUMERIC_CHARACTERS, 4, &rc, &len),
              std::string(4, static_cast<char>(xqwide::kGuard)));
    // Too small a buffer is an error for this attribute, where APP_NAME above was cut with a
    // warning.
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(diag_code(1), -70018);
}

// One refused input: value holds the raw bytes, len is what the call is told and may contradict
// value on purpose, and code is the first diagnostic expected. Both the attribute and the
// statement tables use it.
struct BadIn {
    const char* name;
    std::string value;
    int32_t len;
    int32_t code;
};

TEST_F(WidePeer, AttributeBadInputs)
{
    open_utf8();
    std::string pair = bytes(u"\U0001F600");
    const BadIn cases[] = {
        {"length -1", "ab", -1, -70047},
        {"length -4", "ab", -4, -70047},
        {"odd length", bytes(u"ab"), 3, -70023},
        {"lone high surrogate", pair.substr(0, 2), 2, -70023},
        {"lone low surrogate", pair.substr(2, 2), 2, -70023},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            vexa_set_con_attrW(con_, VSQL_ATTR_APP_NAME, const_cast<char*>(c.value.data()), c.len),
            -1);
        // Each refusal leaves one record, so those of earlier cases do not pile up.
        EXPECT_EQ(count(), 1);
        EXPECT_EQ(diag_code(1), c.code);
    }
    // A null handle and a handle of another kind both give -2. There is no valid connection to
    // hold a record then, so no code is checked.
    EXPECT_EQ(vexa_set_con_attrW(nullptr, VSQL_ATTR_APP_NAME, pair.data(), 4), -2);
    EXPECT_EQ(vexa_get_con_attrW(env_, VSQL_ATTR_APP_NAME, nullptr, 0, nullptr), -2);
    // Without a code page that pairs with UTF-16 nothing converts.
    con_->local_code = PG_BIG5;
    EXPECT_EQ(vexa_set_con_attrW(con_, VSQL_ATTR_APP_NAME, pair.data(), 4), -1);
    // The code page is put back at once, because later calls on this connection convert with it.
    con_->local_code = PG_UTF8;
    EXPECT_EQ(diag_code(1), -70023);
}

TEST_F(WidePeer, DiagnosticsAreReadNotCleared)
{
    open_utf8();
    // The refused length -7 is only a simple way to get one known record, -70047, to read in
    // several ways.
    EXPECT_EQ(vexa_set_con_attrW(con_, VSQL_ATTR_APP_NAME, const_cast<char*>("ab"), -7), -1);
    ASSERT_EQ(count(), 1);
    const std::string narrow = diag_text(1);
    ASSERT_FALSE(narrow.empty());
    // The expected wide message is made from the narrow one with the library's own converter, so
    // the case does not depend on the wording of the message.
    Guarded want(200);
    int64_t want_len = 0;
    ASSERT_EQ(vexa_local_to_wide(narrow.data(), static_cast<uint32_t>(narrow.size()), PG_UTF8,
                                 want.data(), 200, &want_len),
              0);

    Guarded g(200);
    int32_t native = 0;
    int16_t tl = -1;
    EXPECT_EQ(vexa_get_diag_recW(VSQL_HANDLE_DBC, con_, 1, &native, g.data(), 200, &tl), 0);
    EXPECT_EQ(native, -70047);
    EXPECT_EQ(g.text(), want.text());
    EXPECT_EQ(tl, want_len);

    // A short buffer: cut, result 0, no record added.
    Guarded s(8);
    EXPECT_EQ(vexa_get_diag_recW(VSQL_HANDLE_DBC, con_, 1, &native, s.data(), 8, &tl), 0);
    EXPECT_TRUE(s.intact());
    // Eight bytes leave six for text, three units, beside the terminator. The length still
    // describes the whole message.
    EXPECT_EQ(s.text(), want.text().substr(0, 6));
    EXPECT_EQ(tl, want_len);
    // Reading a record must not change the area being read, even when the text is cut, so the
    // count stays 1.
    EXPECT_EQ(count(), 1);
    // Asking past the last record gives 100, which means no data and is not an error.
    EXPECT_EQ(vexa_get_diag_recW(VSQL_HANDLE_DBC, con_, 2, &native, s.data(), 8, &tl), 100);
    EXPECT_EQ(vexa_get_diag_recW(VSQL_HANDLE_DBC, nullptr, 1, &native, s.data(), 8, &tl), -2);

    // The message field gives the same record and leaves the area as it was.
    Guarded f(200);
    slength fl = -1;
    EXPECT_EQ(
        vexa_get_diag_fieldW(VSQL_HANDLE_DBC, con_, 1, VSQL_DIAG_MESSAGE_TEXT, f.data(), 200, &fl),
        0);
    // This form must agree with vexa_get_diag_recW in text and in length.
    EXPECT_EQ(f.text(), want.text());
    EXPECT_EQ(fl, want_len);
    EXPECT_EQ(count(), 1);
    int32_t code = 0;
    EXPECT_EQ(
        vexa_get_diag_fieldW(VSQL_HANDLE_DBC, con_, 1, VSQL_DIAG_ERROR_CODE, &code, 4, nullptr), 0);
    EXPECT_EQ(code, -70047);
    // Cut: warning 70004 joins the area.
    Guarded c(6);
    EXPECT_EQ(
        vexa_get_diag_fieldW(VSQL_HANDLE_DBC, con_, 1, VSQL_DIAG_MESSAGE_TEXT, c.data(), 6, &fl),
        1);
    EXPECT_TRUE(c.intact());
    EXPECT_EQ(fl, want_len);
    EXPECT_EQ(count(), 2);
    // The warning goes behind the record being read, which stays first. This is where the field
    // form differs from vexa_get_diag_recW, which cuts with result 0 and adds nothing.
    EXPECT_EQ(diag_code(2), 70004);
}

TEST_F(WidePeer, LongPrintInfoIsReadWhole)
{
    open_utf8();
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0);
    // The text is far longer than the messages above, and its pair comes at the very end, so
    // losing the tail would be noticed.
    std::string info(3000, 'p');
    info += "\xF0\x9F\x98\x80";
    // The text is planted directly in the statement's area. It comes from strdup because it is
    // released with free below.
    stmt_->diag.print_info = strdup(info.c_str());
    // 6000 bytes for the letters, 4 for the pair and 2 for the terminator make 6006, an exact fit.
    // The reported length is 6004.
    const size_t n = 2 * 3000 + 4 + 2;
    Guarded g(n);
    slength len = 0;
    // Record number 0 is passed because the print text belongs to the area as a whole and not to
    // one record.
    EXPECT_EQ(vexa_get_diag_fieldW(VSQL_HANDLE_STMT, stmt_, 0, VSQL_DIAG_PRINT_INFO, g.data(),
                                   static_cast<slength>(n), &len),
              0);
    EXPECT_EQ(len, static_cast<slength>(n - 2));
    EXPECT_EQ(g.text(), bytes(std::u16string(3000, u'p') + u"\U0001F600"));
    EXPECT_TRUE(g.intact());
    // The planted text is released here, and the pointer is cleared so that the statement keeps no
    // address of freed memory.
    free(stmt_->diag.print_info);
    stmt_->diag.print_info = nullptr;
}

TEST_F(WidePeer, ExecDirectAndPrepareSendUtf8)
{
    xqpeer::Config cfg = xqexec::scripts();
    xqpeer::Result upd;
    upd.ret_type = 159;
    upd.row_count = 1;
    const std::string pair_sql = "UPDATE T SET B = '\xE4\xB8\xAD\xF0\x9F\x98\x80'";
    // The peer finds its answer by the exact bytes of the SQL, so this entry is hit only if the
    // wide text arrives as correct UTF-8, pair included.
    cfg.script[pair_sql] = upd;
    xqpeer::Peer& peer = open_utf8(cfg);
    // The statement's SQL code page is something else: the wide form switches it.
    stmt_->local_code = PG_GBK;

    auto sql = nts(u"UPDATE T SET A = 1");
    EXPECT_EQ(vexa_exec_directW(stmt_, sql.data(), -3), 0) << code();
    // What counts is the text in the peer's last prepare request, not only the result of the call.
    EXPECT_EQ(peer.last(NMSG_CMD_PREPARE).s["sql"], xqexec::kUpdate);
    // The switch to UTF-8 lasts only for the call: the statement must have its own GBK setting
    // back, or later narrow calls would have their SQL read in the wrong code page.
    EXPECT_EQ(stmt_->local_code, static_cast<uint32_t>(PG_GBK));

    std::string w = bytes(u"UPDATE T SET B = '\u4E2D\U0001F600'");
    EXPECT_EQ(vexa_exec_directW(stmt_, w.data(), static_cast<int32_t>(w.size())), 0) << code();
    EXPECT_EQ(peer.last(NMSG_CMD_PREPARE).s["sql"], pair_sql);

    std::string q = bytes(u"SELECT A FROM T");
    EXPECT_EQ(vexa_prepareW(stmt_, q.data(), static_cast<int32_t>(q.size())), 0) << code();
    // The peer has seen this query once, sent by vexa_prepareW.
    EXPECT_EQ(count_sql(peer, xqexec::kQuery), 1u);
    EXPECT_EQ(stmt_->local_code, static_cast<uint32_t>(PG_GBK));

    // Unlike the attribute calls, these two also refuse zero units inside a counted text. The
    // lengths are in bytes, so 16 units are given as 32.
    const BadIn cases[] = {
        {"length 0", w, 0, -70047},
        {"length -1", w, -1, -70047},
        {"length -4", w, -4, -70047},
        {"odd length", w, 7, -70023},
        {"lone surrogate", bytes(u"\U0001F600").substr(0, 2), 2, -70023},
        // A text given with its length is taken whole: a zero unit inside it
        // would run the statement cut there.
        {"NUL inside", bytes(std::u16string(u"DELETE FROM T\0 WHERE A = 1", 27)), 54, -70047},
        {"NUL last", bytes(std::u16string(u"SELECT A FROM T\0", 16)), 32, -70047},
    };
    // The number of requests is taken before the refusals and compared after them, which proves
    // that no refused text, whole or cut, reached the server.
    size_t before = peer.requests().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both calls get every case, since either of them could let a bad text through. Each must
        // report the code itself, so the record read after the second call is the second call's.
        EXPECT_EQ(vexa_exec_directW(stmt_, c.value.data(), c.len), -1);
        EXPECT_EQ(code(1), c.code);
        EXPECT_EQ(vexa_prepareW(stmt_, c.value.data(), c.len), -1);
        EXPECT_EQ(code(1), c.code);
    }
    EXPECT_EQ(peer.requests().size(), before);
    // The statement's code page must survive the refused calls as well as the successful ones.
    EXPECT_EQ(stmt_->local_code, static_cast<uint32_t>(PG_GBK));
    // A null text is the narrow call's to refuse.
    EXPECT_EQ(vexa_exec_directW(stmt_, nullptr, 10), -1);
    // Only the presence of a code is checked, since the choice of code is left to the narrow call.
    EXPECT_NE(code(1), 0);
    EXPECT_EQ(vexa_exec_directW(nullptr, sql.data(), -3), -2);
    EXPECT_EQ(vexa_prepareW(nullptr, sql.data(), -3), -2);
}

TEST_F(WidePeer, GetDataDeliversUtf16)
{
    xqpeer::Config cfg = xqexec::scripts();
    xqpeer::Result q;
    xqpeer::Column c;
    c.name = "S";
    c.type = 2;
    c.len = 50;
    c.type_name = "VARCHAR";
    c.dir = 1;
    q.columns = {c};
    // The value is 8 bytes in UTF-8 (1 + 3 + 4), and its four UTF-16 units are 8 bytes too. The
    // indicator alone therefore cannot show that a conversion took place; the comparison of the
    // text does.
    const std::string v = "x\xE4\xB8\xAD\xF0\x9F\x98\x80";
    std::vector<std::vector<xqpeer::Field>> rows = {{{false, xqpeer::Bytes(v.begin(), v.end())}}};
    q.rows = xqpeer::row_chunks(22, rows, 1, true);
    q.row_count = 1;
    q.first_rows = 1;
    cfg.script["SELECT S FROM T"] = q;
    open_utf8(cfg);
    auto sql = nts(u"SELECT S FROM T");
    // The query must be executed and a row fetched before vexa_get_dataW has a value to deliver.
    ASSERT_EQ(vexa_exec_directW(stmt_, sql.data(), -3), 0) << code();
    ASSERT_EQ(vexa_fetch(stmt_, nullptr), 0) << code();
    Guarded g(40);
    slength ind = 0;
    EXPECT_EQ(vexa_get_dataW(stmt_, 1, VSQL_C_NCHAR, g.data(), 40, &ind), 0) << code();
    EXPECT_EQ(g.text(), bytes(u"x\u4E2D\U0001F600"));
    EXPECT_EQ(ind, 8);
    EXPECT_TRUE(g.intact());
    EXPECT_EQ(vexa_get_dataW(nullptr, 1, VSQL_C_NCHAR, g.data(), 40, &ind), -2);
}

// For cases that log in by themselves: they start the peer but do not open a session, so
// vexa_loginW is the first call to reach it.
class WideLogin : public WideLib {
protected:
    // The peer's address as a terminated UTF-16 text.
    static std::vector<char16_t> wide_addr(const xqpeer::Peer& peer)
    {
        // The address is plain ASCII, so each char can be widened as it is.
        std::u16string server;
        for (char ch : addr(peer)) {
            server += static_cast<char16_t>(ch);
        }
        return nts(server);
    }
};

TEST_F(WideLogin, LoginConvertsEachText)
{
    // The code page has to be set by hand because no helper opens the session here. The wide login
    // converts its texts into it.
    con_->local_code = PG_UTF8;
    xqpeer::Config cfg = xqexec::scripts();
    xqpeer::User u;
    u.name = "\xE7\x94\xA8\xE6\x88\xB7";
    u.password = "pw\xF0\x9F\x98\x80";
    cfg.users = {u};
    xqpeer::Peer& peer = start_peer(cfg);
    auto s = wide_addr(peer);
    auto user = nts(u"\u7528\u6237");
    // The wrong password comes first. The failed login must leave the connection logged out but
    // usable, since the same handle then logs in with the right one.
    auto bad = nts(u"wrong");
    auto pwd = nts(u"pw\U0001F600");
    EXPECT_EQ(vexa_loginW(con_, s.data(), user.data(), bad.data()), -1);
    EXPECT_FALSE(con_->login);
    EXPECT_EQ(vexa_loginW(con_, s.data(), user.data(), pwd.data()), 0) << diag_text();
    EXPECT_TRUE(con_->login);
}

TEST_F(WideLogin, LoginBadInputs)
{
    con_->local_code = PG_UTF8;
    xqpeer::Peer& peer = start_peer(xqexec::scripts());
    auto s = wide_addr(peer);
    auto pwd = nts(u"secret");
    // 600 bytes of UTF-16 convert into a buffer of their own; the narrow login then
    // judges the 300-byte name.
    auto longer = nts(std::u16string(300, u'u'));
    EXPECT_EQ(vexa_loginW(con_, s.data(), longer.data(), pwd.data()), -1);
    EXPECT_EQ(diag_code(1), -70023);
    // A high surrogate directly followed by the terminator: it has no second half, so the text
    // cannot be converted.
    std::vector<char16_t> lone = {0xD83D, 0};
    EXPECT_EQ(vexa_loginW(con_, s.data(), lone.data(), pwd.data()), -1);
    EXPECT_EQ(con_->diag.count, 1);
    EXPECT_EQ(diag_code(1), -70023);
    // Neither the overlong name nor the broken one caused a request, so both were refused on the
    // client's side.
    EXPECT_EQ(peer.requests().size(), 0u);
    // A null text goes on as null: the narrow login refuses it.
    EXPECT_EQ(vexa_loginW(con_, s.data(), nullptr, pwd.data()), -1);
    EXPECT_EQ(vexa_loginW(nullptr, s.data(), pwd.data(), pwd.data()), -2);
    EXPECT_FALSE(con_->login);
}

// A null user and password, as an operating-system login gives them, leave the
// other texts converted: the wide server text still names the server, where
// handing the call on unconverted would read its UTF-16 as narrow text.
TEST_F(WideLogin, NullTextsBesideConvertedOnes)
{
    con_->local_code = PG_UTF8;
    xqpeer::Peer& peer = start_peer(xqexec::scripts());
    auto s = wide_addr(peer);
    // The login type has to be set before the login. With it a null user and password are
    // accepted, while LoginBadInputs shows that an ordinary login refuses a null user.
    ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_OSAUTH_TYPE, reinterpret_cast<void*>(1), 0), 0);
    EXPECT_EQ(vexa_loginW(con_, s.data(), nullptr, nullptr), 0) << diag_text();
    EXPECT_TRUE(con_->login);
    // One connection at the peer shows that the converted address was the one used.
    EXPECT_EQ(peer.connections(), 1u);
}

// Fixture for BFILE locators. It owns the one locator that open_bfile makes, and the cases read
// the stored names straight from it.
class WideBfile : public WideLib {
protected:
    void TearDown() override
    {
        // The locator is freed before the base class takes down the connection it was allocated
        // on. It is null when a case never got that far.
        if (bf_ != nullptr) {
            vexa_free_bfile(bf_);
        }
        WideLib::TearDown();
    }
    // Opens the session and allocates the locator. A failure is recorded without ending the case,
    // and the result is then null, so callers assert on it before use.
    vhbfile_t* open_bfile()
    {
        open_utf8();
        void* h = nullptr;
        EXPECT_EQ(vexa_alloc_bfile(con_, &h), 0) << diag_text();
        bf_ = static_cast<vhbfile_t*>(h);
        return bf_;
    }
    // Code of the n-th record of the locator, or 0 when the current count does not reach n.
    int32_t bcode(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&bf_->diag, n);
        return r != nullptr && bf_->diag.count >= n ? r->code : 0;
    }
    vhbfile_t* bf_ = nullptr;
};

TEST_F(WideBfile, NamesRoundTrip)
{
    vhbfile_t* bf = open_bfile();
    ASSERT_NE(bf, nullptr);
    // The locator keeps its names in the server's code page. The UTF-8 bytes expected below hold
    // only while that is UTF-8.
    ASSERT_EQ(bf->con->svr_code, static_cast<uint32_t>(PG_UTF8));
    auto dir = nts(u"D\u4E2D\U0001F600");
    std::string file = bytes(u"f.txt");
    // The two names use different length forms on purpose: the directory is terminated text marked
    // by -3, the file name is counted as 10 bytes.
    ASSERT_EQ(vexa_bfile_constructW(bf, dir.data(), -3, file.data(), 10), 0);
    EXPECT_STREQ(bf->dir, "D\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_STREQ(bf->file, "f.txt");

    Guarded d(40), f(40);
    int32_t dl = -1, fl = -1;
    EXPECT_EQ(vexa_bfile_get_nameW(bf, d.data(), 40, &dl, f.data(), 40, &fl), 0);
    EXPECT_EQ(d.text(), bytes(u"D\u4E2D\U0001F600"));
    EXPECT_EQ(f.text(), file);
    // D, one CJK character and a pair are four units, 8 bytes, although the stored UTF-8 name
    // happens to take 8 bytes as well. The file name tells the two counts apart: 5 bytes stored,
    // 10 reported.
    EXPECT_EQ(dl, 8);
    EXPECT_EQ(fl, 10);

    // Buffers of 2 bytes: empty texts, full lengths, warning.
    Guarded d2(2), f2(2);
    EXPECT_EQ(vexa_bfile_get_nameW(bf, d2.data(), 2, &dl, f2.data(), 2, &fl), 1);
    EXPECT_TRUE(d2.intact() && f2.intact());
    EXPECT_TRUE(d2.terminated_at(0) && f2.terminated_at(0));
    EXPECT_EQ(dl, 8);
    EXPECT_EQ(bcode(1), 70004);
    // A pair is never split by a cut.
    Guarded d7(7);
    EXPECT_EQ(vexa_bfile_get_nameW(bf, d7.data(), 7, &dl, f.data(), 40, &fl), 1);
    // Seven bytes hold three whole units and an odd byte that stays unused. One unit is the
    // terminator, so D and the CJK character fit and the pair is left out as a whole.
    EXPECT_EQ(d7.text(), bytes(u"D\u4E2D"));
    EXPECT_TRUE(d7.intact());

    // An empty file name succeeds and stays empty; null names are empty.
    EXPECT_EQ(vexa_bfile_constructW(bf, dir.data(), -3, file.data(), 0), 0);
    EXPECT_STREQ(bf->file, "");
    // With null pointers the length of 5 does not matter: both names become empty and the call
    // succeeds.
    EXPECT_EQ(vexa_bfile_constructW(bf, nullptr, 5, nullptr, 5), 0);
    EXPECT_STREQ(bf->dir, "");
}

TEST_F(WideBfile, RefusedNames)
{
    vhbfile_t* bf = open_bfile();
    ASSERT_NE(bf, nullptr);
    // The limits are 128 bytes for a directory and 256 for a file name, counted after conversion.
    // Each is tried at the limit and one above it.
    std::string d128 = bytes(std::u16string(128, u'd'));
    std::string d129 = bytes(std::u16string(129, u'd'));
    std::string d200 = bytes(std::u16string(200, u'd'));
    std::string f256 = bytes(std::u16string(256, u'f'));
    std::string f257 = bytes(std::u16string(257, u'f'));
    // 43 characters are only 86 bytes of UTF-16 but 43 * 3 = 129 bytes once converted, one more
    // than a directory may have. A check of the UTF-16 length alone would let it pass.
    std::string cjk = bytes(std::u16string(43, u'\u4E2D'));  // 129 bytes in UTF-8
    std::string lone = bytes(u"\U0001F600").substr(0, 2);
    // One pair of names with the byte lengths passed to the call, which may differ from the
    // strings' own. The code is looked at only when rc is not 0.
    struct Case {
        const char* name;
        const std::string* dir;
        int32_t dlen;
        const std::string* file;
        int32_t flen;
        int32_t rc;
        int32_t code;
    };
    // The order matters. The accepted case comes first and fills both names, so the refusal right
    // after it shows that a failed call empties them and does not keep the old ones.
    const Case cases[] = {
        {"limits", &d128, 256, &f256, 512, 0, 0},
        {"dir 129", &d129, 258, &f256, 512, -1, -70023},
        {"dir 200", &d200, 400, &f256, 10, -1, -70023},
        {"file 257", &d128, 256, &f257, 514, -1, -70023},
        {"cjk over", &cjk, 86, &f256, 10, -1, -70023},
        {"odd", &d128, 3, &f256, 10, -1, -70023},
        {"lone", &lone, 2, &f256, 10, -1, -70023},
        {"length -2", &d128, -2, &f256, 10, -1, -70047},
        {"file length -9", &d128, 4, &f256, -9, -1, -70047},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vexa_bfile_constructW(bf, c.dir->data(), c.dlen, c.file->data(), c.flen), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(bf->diag.count, 1);
            EXPECT_EQ(bcode(1), c.code);
            // Both names are empty even when only one was bad: a refused call never leaves half of
            // a new pair behind.
            EXPECT_STREQ(bf->dir, "");
            EXPECT_STREQ(bf->file, "");
        } else {
            EXPECT_EQ(strlen(bf->dir), 128u);
            EXPECT_EQ(strlen(bf->file), 256u);
        }
    }
    // With state at 1 the locator takes no new names and answers -70036. The field is set by hand,
    // and put back so that the calls below meet the usual state.
    bf->state = 1;
    EXPECT_EQ(vexa_bfile_constructW(bf, d128.data(), 4, f256.data(), 4), -1);
    EXPECT_EQ(bcode(1), -70036);
    bf->state = 0;

    Guarded g(10);
    int32_t dl = 0, fl = 0;
    EXPECT_EQ(vexa_bfile_get_nameW(bf, nullptr, 10, &dl, g.data(), 10, &fl), -1);
    EXPECT_EQ(bcode(1), -70023);
    EXPECT_EQ(vexa_bfile_get_nameW(bf, g.data(), 10, &dl, nullptr, 10, &fl), -1);
    // One byte cannot hold even the terminator, so this is refused, while two bytes gave a warning
    // in NamesRoundTrip. The guard check after it shows that the other name's buffer was not
    // written outside its bounds.
    EXPECT_EQ(vexa_bfile_get_nameW(bf, g.data(), 1, &dl, g.data(), 10, &fl), -1);
    EXPECT_TRUE(g.intact());
    // A stored name that is not valid in the server's code page cannot be measured.
    strcpy(bf->dir, "a\xC3");
    // The byte C3 opens a two-byte UTF-8 character, and the text ends before its second byte. The
    // name was written into the locator directly, past the checks of vexa_bfile_constructW.
    EXPECT_EQ(vexa_bfile_get_nameW(bf, g.data(), 10, &dl, g.data(), 10, &fl), -1);
    EXPECT_EQ(bcode(1), -70037);
    EXPECT_EQ(vexa_bfile_constructW(nullptr, nullptr, 0, nullptr, 0), -2);
    EXPECT_EQ(vexa_bfile_get_nameW(con_, g.data(), 10, &dl, g.data(), 10, &fl), -2);
}

// The LOB forms hand the UTF-16 flag on: text leaves and enters as UTF-16, a
// locator that holds nothing is refused.
TEST_F(WidePeer, LobFormsReachTheLobWork)
{
    // The peer holds the same four bytes under id 42 that the in-row value below carries, and the
    // locator is later filled with that id.
    xqpeer::Config cfg = xqexec::scripts();
    cfg.lobs[42].bytes = {'a', 'b', 'c', 'd'};
    cfg.lobs[42].clob = true;
    open_utf8(cfg);
    void* lob = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator2(con_, &lob), 0) << diag_text();
    auto* l = static_cast<vhloblctr_t*>(lob);
    char16_t buf[8];
    slength n_read = -1;
    uint64_t n_put = 9;
    // The locator is allocated but not yet filled, so reading and writing are both refused. The
    // count of 1 afterwards shows that the write replaced the record of the read.
    EXPECT_EQ(vexa_lob_readW(lob, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n_read), -1);
    EXPECT_EQ(vexa_lob_writeW2(lob, 1, VSQL_C_NCHAR, buf, 4, &n_put), -1);
    EXPECT_EQ(l->diag.count, 1);
    EXPECT_EQ(vexa_get_diag_nth_rec(&l->diag, 1)->code, -70036);
    EXPECT_EQ(vexa_lob_readW(nullptr, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n_read), -2);
    EXPECT_EQ(vexa_lob_writeW2(con_, 1, VSQL_C_NCHAR, buf, 4, &n_put), -2);

    // An in-row CLOB "abcd" as a fetched row carries it.
    std::vector<uint8_t> head(47, 0);
    // Head of the in-row value: a leading 1, the LOB id 42 in the eight bytes from offset 1, and
    // the data length 4 in the four bytes from offset 9. The rest of the 47 bytes stays zero and
    // the data follows, 51 bytes in all.
    head[0] = 1;
    cpu_write_lint64(head.data() + 1, 42);
    cpu_write_4bytes(head.data() + 9, 4);
    head.insert(head.end(), {'a', 'b', 'c', 'd'});
    vexa_desc_col_info desc{};
    desc.type.dtype = 19;
    ASSERT_EQ(
        vexa_fill_loblctr_info(l, static_cast<int64_t>(head.size()), &desc, head.data(), 1, 0), 0);
    // Positions count from 1, so a read from 2 skips the a. The buffer size is in bytes, but
    // n_read counts characters: 3 for bcd.
    ASSERT_EQ(vexa_lob_readW(lob, 2, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n_read), 0);
    EXPECT_EQ(n_read, 3);
    EXPECT_EQ(std::u16string(buf), u"bcd");
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);
}

// UTF-16 text written into an in-row CLOB reaches the server and the copy.
TEST_F(WidePeer, LobWideWrite)
{
    xqpeer::Config cfg = xqexec::scripts();
    cfg.lobs[42].bytes = {'a', 'b', 'c', 'd'};
    cfg.lobs[42].clob = true;
    open_utf8(cfg);
    void* lob = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator2(con_, &lob), 0) << diag_text();
    auto* l = static_cast<vhloblctr_t*>(lob);
    std::vector<uint8_t> head(47, 0);
    // The same head as in LobFormsReachTheLobWork. Its id must be the peer's 42, since the write
    // below goes to the server too.
    head[0] = 1;
    cpu_write_lint64(head.data() + 1, 42);
    cpu_write_4bytes(head.data() + 9, 4);
    head.insert(head.end(), {'a', 'b', 'c', 'd'});
    vexa_desc_col_info desc{};
    desc.type.dtype = 19;
    ASSERT_EQ(
        vexa_fill_loblctr_info(l, static_cast<int64_t>(head.size()), &desc, head.data(), 1, 0), 0);
    char16_t buf[8];
    slength n_read = -1, n_written = -1;
    uint64_t n_put = 9;
    const char16_t xy[] = u"XY";
    // Two characters are passed as 4 bytes and replace the b and c at positions 2 and 3, which
    // turns abcd into aXYd. n_put counts characters, so it is 2.
    const int32_t wrc = vexa_lob_writeW(lob, 2, VSQL_C_NCHAR, const_cast<char16_t*>(xy), 4, &n_put);
    // A build may refuse text for CLOB values with this one code, and the case is then skipped.
    // Any other failure goes on to the assertion. The locator is freed first because GTEST_SKIP
    // leaves the function.
    if (wrc == -1 && vexa_get_diag_nth_rec(&l->diag, 1)->code == VEXA_E_NOT_CONVERTIBLE) {
        vexa_free_lob_locator(lob);
        GTEST_SKIP() << "text into CLOB values is not converted in this build";
    }
    ASSERT_EQ(wrc, 0);
    EXPECT_EQ(n_put, 2u);
    ASSERT_EQ(vexa_lob_readW3(lob, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n_read, &n_written), 0);
    EXPECT_EQ(std::u16string(buf), u"aXYd");
    // n_written is in bytes: four units make 8, though the server holds the text in four bytes.
    EXPECT_EQ(n_written, 8);
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);
}

TEST_F(WidePeer, ObjectDescriptorAttribute)
{
    open_utf8();
    // A descriptor over a record whose second field is the record INNER.
    xqpeer::TypeNode inner;
    inner.code = 121;
    inner.name = "INNER";
    inner.kids = {xqpeer::TypeNode{}};
    // The copy takes over the record code, then gets its own name and fields: field 1 is a default
    // node, the scalar, and field 2 is the record INNER.
    xqpeer::TypeNode outer = inner;
    outer.name = "OUTER";
    outer.kids = {xqpeer::TypeNode{}, inner};
    xqpeer::Bytes form = xqpeer::type_form(outer);
    vexa_type_desc td{};
    uint32_t pos = 0;
    // This internal call reports success as 70000, while the calls around it use 0.
    ASSERT_EQ(vexa_type_unpack(form.data(), static_cast<uint32_t>(form.size()), &pos, &td), 70000);
    vhobjdesc_t* d = nullptr;
    ASSERT_EQ(vexa_get_obj_desc_with_new_desc(&con_->diag, con_, &td, &d), 0);
    // The unpacked type is released before the descriptor is first used, so the descriptor must
    // not depend on td.
    vexa_free_type_desc(&td);
    Guarded g(20);
    slength len = -1;
    EXPECT_EQ(vexa_get_obj_desc_attrW(d, 2, 6, g.data(), 20, &len), 0);
    EXPECT_TRUE(g.intact());
    // The length of 10 is given because the literal holds zero bytes. Without it the string would
    // end after the I.
    EXPECT_EQ(g.text(), std::string("I\0N\0N\0E\0R\0", 10));
    // A scalar field has no name; other attributes take the narrow road.
    EXPECT_EQ(vexa_get_obj_desc_attrW(d, 1, 6, g.data(), 20, &len), -1);
    EXPECT_EQ(vexa_get_diag_nth_rec(&d->diag, 1)->code, -70041);
    int16_t prec = 0;
    EXPECT_EQ(vexa_get_obj_desc_attrW(d, 1, 2, &prec, 2, &len), 0);
    // Null and a connection passed as a descriptor are both refused with -2.
    EXPECT_EQ(vexa_get_obj_desc_attrW(nullptr, 1, 6, g.data(), 20, &len), -2);
    EXPECT_EQ(vexa_get_obj_desc_attrW(con_, 1, 6, g.data(), 20, &len), -2);
    EXPECT_EQ(vexa_free_obj_desc(d), 0);
}

}  // namespace
