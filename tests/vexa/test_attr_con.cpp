// Connection attributes on a connection that has not logged in: the value rules,
// the option text of the login, the texts read back and the refusals.
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_con_fixture.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_trace.h"
#include "vexa/vexa_attr_int.h"

namespace {

// Integer attributes travel in the pointer argument itself: the number is the pointer value, and
// nothing is ever pointed to.
void*
iv(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// The setter takes a plain void pointer, so const is cast away; the text may be a string literal
// and must not be written through this pointer.
void*
tv(const char* t)
{
    return const_cast<char*>(t);
}

class AttrCon : public ConLib {
protected:
    // Gives 0 when the connection holds fewer than n records, so a table row can expect 0 for a
    // call that leaves no diagnostic.
    int32_t code(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&con_->diag, n);
        return con_->diag.count >= n && r != nullptr ? r->code : 0;
    }
    int32_t set(int32_t id, intptr_t v) { return vexa_set_con_attr(con_, id, iv(v), 0); }
    int32_t set_text(int32_t id, const std::string& t)
    {
        return vexa_set_con_attr(con_, id, tv(t.c_str()), static_cast<int32_t>(t.size()));
    }
    // Reads into a zeroed 8-byte variable with a buffer length of 0, which integer attributes
    // accept. The reported length must equal the expected width, and the result is then narrowed
    // to that width so that a negative 2- or 4-byte value keeps its sign.
    int64_t get_int(int32_t id, int32_t width)
    {
        int64_t v = 0;
        int32_t len = 0;
        EXPECT_EQ(vexa_get_con_attr(con_, id, &v, 0, &len), 0) << id;
        EXPECT_EQ(len, width) << id;
        return width == 2 ? static_cast<int16_t>(v) : width == 4 ? static_cast<int32_t>(v) : v;
    }
    // The buffer is filled with 0x7f so that a missing terminator shows up as stray characters
    // instead of being hidden by zeros. A warning (1) still returns its text; only a negative
    // result gives an empty string, so callers that must tell the two apart pass rc.
    std::string get_text(int32_t id, int32_t* rc = nullptr, int32_t cap = 600)
    {
        std::string buf(static_cast<size_t>(cap), '\x7f');
        int32_t len = -1;
        int32_t r = vexa_get_con_attr(con_, id, buf.data(), cap, &len);
        if (rc != nullptr) {
            *rc = r;
        }
        return r < 0 ? std::string() : std::string(buf.c_str());
    }
    // Built from the stored length, so the comparison covers exactly the bytes counted as option
    // text and does not depend on a terminator.
    std::string option() const { return std::string(con_->svr_opt, con_->svr_opt_len); }
};

// One set call and its outcome: rc is 0 when the value is taken, 1 when the call ends with a
// warning and -1 when it is refused.
struct SetCase {
    int32_t id;
    intptr_t value;
    int32_t rc;
    int32_t code;  // diagnostic of the call, 0 none
};

// Each identifier's first refused value and an accepted one, by the table's codes.
const SetCase kSetCases[] = {
    {VSQL_ATTR_ACCESS_MODE, 2, -1, -70053},
    {VSQL_ATTR_ACCESS_MODE, 1, 0, 0},
    {VSQL_ATTR_AUTOCOMMIT, 2, -1, -70053},
    {VSQL_ATTR_TXN_ISOLATION, 2, -1, -70053},
    {VSQL_ATTR_TXN_ISOLATION, 4, -1, -70053},
    {VSQL_ATTR_TXN_ISOLATION, 3, 0, 0},
    {VSQL_ATTR_LOCAL_CODE, 12, -1, -70023},
    {VSQL_ATTR_LOCAL_CODE, 11, 0, 0},
    {VSQL_ATTR_LANG_ID, 3, -1, -70023},
    {VSQL_ATTR_MPP_LOGIN, 2, -1, -70023},
    {VSQL_ATTR_RWSEPARATE, 2, -1, -70053},
    {VSQL_ATTR_RWSEPARATE_PERCENT, 101, -1, -70053},
    {VSQL_ATTR_RWSEPARATE_PERCENT, 30, 1, 70007},  // separation is off
    {VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR, 3, -1, -70023},
    {VSQL_ATTR_UDP_FLAG, 0, -1, -70053},
    {VSQL_ATTR_OSAUTH_TYPE, 6, -1, -70023},
    {VSQL_ATTR_OSAUTH_TYPE, 5, 0, 0},
    {VSQL_ATTR_INET_TYPE, 5, -1, -70053},
    {VSQL_ATTR_SPACE_TRUNC, 2, -1, -70023},
    {VSQL_ATTR_COMPATIBLE_MODE, -1, -1, -70023},
    {VSQL_ATTR_TCNAME_LOWER, 1, 0, 0},
    {VSQL_ATTR_QUOTE_REPLACE, 2, -1, -70023},
    {VSQL_ATTR_FE_MODE, 2, -1, -70023},
    {VSQL_ATTR_DEC_WITH_ZERO, 2, -1, -70023},
    {VSQL_ATTR_TRACE, 1, -1, -70054},
    {VSQL_ATTR_PACKET_SIZE, 1, -1, -70054},
    {VSQL_ATTR_CONNECTION_DEAD, 0, -1, -70042},
    {VSQL_ATTR_LOGIN_USER, 0, -1, -70042},
    {VSQL_ATTR_PASSWORD_LIFE_REMAINING, 0, -1, -70042},
    {VSQL_ATTR_SERVER_MSG_VERSION_GE20, 0, -1, -70042},
    {12347, 0, -1, -70041},
    {VSQL_ATTR_SERVER_MODE, 0, -1, -70041},
    {VSQL_ATTR_CLIENT_VERSION, 0, -1, -70041},
    {13456, 0, -1, -70041},
};

TEST_F(AttrCon, SetTable)
{
    // The rows run in order on one connection. A row expecting code 0 after a refused one, such as
    // access mode 1 after 2, therefore also shows that a call drops the records of the call before
    // it.
    for (const SetCase& c : kSetCases) {
        SCOPED_TRACE(testing::Message() << c.id << " = " << c.value);
        EXPECT_EQ(set(c.id, c.value), c.rc);
        EXPECT_EQ(code(), c.code);
    }
    EXPECT_EQ(get_int(VSQL_ATTR_ACCESS_MODE, 4), 1);
    EXPECT_EQ(get_int(VSQL_ATTR_TXN_ISOLATION, 4), 3);
    EXPECT_EQ(get_int(VSQL_ATTR_LOCAL_CODE, 4), 11);
    EXPECT_EQ(get_int(VSQL_ATTR_OSAUTH_TYPE, 4), 5);
    EXPECT_EQ(get_int(VSQL_ATTR_TCNAME_LOWER, 4), 1);
    // The row that set 30 returned a warning, and the connection must still hold the library's
    // default percentage.
    EXPECT_EQ(con_->rw_percent, vexa_mdl_get_rw_sep_percent());
}

TEST_F(AttrCon, InitialValues)
{
    // The second argument is the width the getter must report: 8 bytes for the row limit, 2 for
    // the port and 4 for the others here.
    EXPECT_EQ(get_int(VSQL_ATTR_AUTOCOMMIT, 4), 1);
    EXPECT_EQ(get_int(VSQL_ATTR_TXN_ISOLATION, 4), 1);
    EXPECT_EQ(get_int(VSQL_ATTR_MAX_ROWS, 8), 0);
    EXPECT_EQ(get_int(VSQL_ATTR_LOGIN_PORT, 2), 5236);
    EXPECT_EQ(get_int(VSQL_ATTR_SPACE_TRUNC, 4), 1);
    EXPECT_EQ(get_int(VSQL_ATTR_CURSOR_ROLLBACK_BEHAVIOR, 4), 2);
    EXPECT_EQ(get_int(VSQL_ATTR_USE_STMT_POOL, 4), 1);
    EXPECT_EQ(get_int(VSQL_ATTR_AUTO_IPD, 4), 1);
    EXPECT_EQ(get_int(VSQL_ASYNC_MODE, 4), 2);
    EXPECT_EQ(get_int(VSQL_ATTR_CATALOG_PRIV_MODE, 4), 1);
    // Not logged in counts as dead.
    EXPECT_EQ(get_int(VSQL_ATTR_CONNECTION_DEAD, 4), 1);
}

TEST_F(AttrCon, QueryTimeoutAndMaxRows)
{
    // 4294967296 is 2^32, whose low 32 bits are all zero, so plain truncation would store 0. The
    // setter limits it to 2147483647 and warns instead; that maximum given directly is taken
    // without a record.
    EXPECT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_QUERY_TIMEOUT, iv(4294967296LL), 0), 1);
    EXPECT_EQ(code(), 70007);
    EXPECT_EQ(get_int(VSQL_ATTR_QUERY_TIMEOUT, 8), 2147483647);
    EXPECT_EQ(set(VSQL_ATTR_QUERY_TIMEOUT, 2147483647), 0);
    EXPECT_EQ(con_->diag.count, 0);
    EXPECT_EQ(set(VSQL_ATTR_MAX_ROWS, 25), 0);
    EXPECT_EQ(get_int(VSQL_ATTR_MAX_ROWS, 8), 25);
    EXPECT_EQ(set(VSQL_ATTR_MAX_ROWS, 0), 0);
    // Setting 0 means no limit. It is held as INT64_MAX but read back as 0, so the field and the
    // attribute differ on purpose here.
    EXPECT_EQ(con_->max_rows, INT64_MAX);
    EXPECT_EQ(get_int(VSQL_ATTR_MAX_ROWS, 8), 0);
}

TEST_F(AttrCon, LoginOptionText)
{
    EXPECT_EQ(set_text(VSQL_ATTR_CURRENT_SCHEMA, "SALES"), 0);
    EXPECT_EQ(set_text(VSQL_ATTR_PROXY_CLIENT, "app-7"), 0);
    // Options are joined by commas in the order of the calls, not in a fixed order of their own.
    EXPECT_EQ(option(), "SCHEMA=SALES,PROXY_CLIENT=app-7");

    // A value holding "," would add options of its own; empty and long ones are
    // out of range. Nothing changes.
    const std::string bad[] = {"A,ADMIN=1", "", std::string(129, 's')};
    for (const std::string& b : bad) {
        SCOPED_TRACE(b);
        EXPECT_EQ(set_text(VSQL_ATTR_CURRENT_SCHEMA, b), -1);
        EXPECT_EQ(code(), -70023);
        // The proxy client follows the same rules as the schema: no comma, not empty and at most
        // 128 characters.
        EXPECT_EQ(set_text(VSQL_ATTR_PROXY_CLIENT, b), -1);
    }
    // A negative length other than VSQL_NTS is refused, and so is a null text with a positive
    // length.
    EXPECT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_CURRENT_SCHEMA, tv("X"), -4), -1);
    EXPECT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_CURRENT_SCHEMA, nullptr, 3), -1);
    // Comparing the whole text shows that a refused call leaves nothing behind, not even a key
    // without its value.
    EXPECT_EQ(option(), "SCHEMA=SALES,PROXY_CLIENT=app-7");

    // The text grows past its inline room.
    std::string longest(128, 'q');
    // VSQL_NTS has the length taken from the terminator. The 31 characters already there grow by a
    // comma, the 7 of "SCHEMA=" and 128 of value, 167 in all.
    EXPECT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_CURRENT_SCHEMA, tv(longest.c_str()), VSQL_NTS), 0);
    // A repeated attribute is appended as a second SCHEMA entry; the first one is not replaced.
    EXPECT_EQ(option(), "SCHEMA=SALES,PROXY_CLIENT=app-7,SCHEMA=" + longest);
}

// Limits of one text attribute, counted in characters without the terminator.
struct TextCase {
    int32_t id;
    size_t longest;  // accepted; one more is refused
    bool empty_ok;
};

const TextCase kTextCases[] = {
    {VSQL_ATTR_APP_NAME, 128, true},      {VSQL_ATTR_SSL_PATH, 256, true},
    {VSQL_ATTR_UKEY_NAME, 128, true},     {VSQL_ATTR_LOGIN_CERTIFICATE, 256, false},
    {VSQL_ATTR_SHAKE_CRYPTO, 128, false},
};

TEST_F(AttrCon, TextLimitsAndReadBack)
{
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(set_text(c.id, std::string(c.longest + 1, 'x')), -1);
        EXPECT_EQ(code(), -70023);
        // Where empty text is allowed it is stored here and then replaced by the longest value
        // below, so the read-back also covers overwriting.
        EXPECT_EQ(set_text(c.id, ""), c.empty_ok ? 0 : -1);
        std::string ok(c.longest, 'a');
        EXPECT_EQ(set_text(c.id, ok), 0);
        // The default buffer of 600 bytes holds the longest value, 256 characters, with its
        // terminator, so no read is cut.
        EXPECT_EQ(get_text(c.id), ok);
    }
    // Secrets are taken and never handed back.
    EXPECT_EQ(set_text(VSQL_ATTR_SSL_PWD, "key-secret"), 0);
    EXPECT_EQ(set_text(VSQL_ATTR_UKEY_PIN, "123456"), 0);
    EXPECT_EQ(set_text(VSQL_ATTR_SSL_PWD, std::string(513, 'p')), -1);
    // The refusal does not depend on a value being present: the two secrets were set above, the
    // proxy client was not. The code is the one an unknown identifier gets.
    for (int32_t id : {VSQL_ATTR_SSL_PWD, VSQL_ATTR_UKEY_PIN, VSQL_ATTR_PROXY_CLIENT}) {
        int32_t rc = 0;
        get_text(id, &rc);
        EXPECT_EQ(rc, -1) << id;
        EXPECT_EQ(code(), -70041) << id;
    }
}

// Each connection keeps its own certificate directory, however many there are,
// and a connection freed without a logout hands none of it to a later one.
TEST_F(AttrCon, SslPathBelongsToItsConnection)
{
    constexpr int kCons = 80;
    std::vector<vhcon_t*> cons(kCons, nullptr);
    // Every connection gets its path before the first one is read, so storage shared between them
    // would show a later path in an earlier connection.
    for (int i = 0; i < kCons; i++) {
        ASSERT_EQ(vexa_alloc_con_inner(env_, &cons[i]), 0);
        std::string path = "/certs/" + std::to_string(i);
        ASSERT_EQ(vexa_set_con_attr(cons[i], VSQL_ATTR_SSL_PATH, tv(path.c_str()),
                                    static_cast<int32_t>(path.size())),
                  0);
    }
    for (int i = 0; i < kCons; i++) {
        char buf[300] = "";
        int32_t len = 0;
        ASSERT_EQ(vexa_get_con_attr(cons[i], VSQL_ATTR_SSL_PATH, buf, sizeof(buf), &len), 0);
        EXPECT_EQ(std::string(buf), "/certs/" + std::to_string(i));
        // Freed inside the reading loop, so the remaining connections must keep their paths while
        // earlier ones go away.
        EXPECT_EQ(vexa_free_con_inner(cons[i]), 0);
    }
    vhcon_t* later = nullptr;
    ASSERT_EQ(vexa_alloc_con_inner(env_, &later), 0);
    // Starts as "x", so the empty string below can only come from the getter writing a terminator.
    char buf[300] = "x";
    int32_t len = -1;
    EXPECT_EQ(vexa_get_con_attr(later, VSQL_ATTR_SSL_PATH, buf, sizeof(buf), &len), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(vexa_free_con_inner(later), 0);
}

TEST_F(AttrCon, ServiceFileDirectory)
{
    // A trailing slash is dropped before the value is stored.
    EXPECT_EQ(set_text(VSQL_ATTR_SVC_CONF_PATH, "/etc/xq/"), 0);
    EXPECT_EQ(get_text(VSQL_ATTR_SVC_CONF_PATH), "/etc/xq");
    // The file name and its "/" must fit a 256-byte path.
    EXPECT_EQ(set_text(VSQL_ATTR_SVC_CONF_PATH, std::string(244, 'd')), 0);
    // This text is 245 characters long, as is the refused one below. It passes because the slash
    // is dropped before the length is tested, which leaves 244.
    EXPECT_EQ(set_text(VSQL_ATTR_SVC_CONF_PATH, std::string(244, 'd') + "/"), 0);
    EXPECT_EQ(set_text(VSQL_ATTR_SVC_CONF_PATH, std::string(245, 'd')), -1);
    EXPECT_EQ(code(), -70023);
    EXPECT_EQ(set_text(VSQL_ATTR_SVC_CONF_PATH, ""), -1);
    // Neither the overlong nor the empty value replaced the last accepted directory.
    EXPECT_EQ(get_text(VSQL_ATTR_SVC_CONF_PATH), std::string(244, 'd'));
    // The root alone is accepted and becomes empty once its slash is dropped, although an empty
    // text given directly is refused.
    EXPECT_EQ(set_text(VSQL_ATTR_SVC_CONF_PATH, "/"), 0);
    EXPECT_EQ(get_text(VSQL_ATTR_SVC_CONF_PATH), "");
}

TEST_F(AttrCon, TextReadsCutWithWarning)
{
    std::string version = std::string(vexa_lib_version()) + " ";
    char buf[10];
    // Non-zero filling makes the terminator in the cut text the getter's own work.
    memset(buf, 0x7f, sizeof(buf));
    int32_t len = 0;
    EXPECT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_CLIENT_VERSION, buf, sizeof(buf), &len), 1);
    EXPECT_EQ(code(), 70004);
    // Ten bytes hold nine characters and the terminator. The length still reports the full text,
    // so a caller can size a second buffer from it.
    EXPECT_EQ(std::string(buf), version.substr(0, 9));
    EXPECT_EQ(len, static_cast<int32_t>(version.size()));
    EXPECT_EQ(get_text(VSQL_ATTR_CLIENT_VERSION), version);

    // Texts want a buffer length; integers do not.
    EXPECT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_APP_NAME, buf, 0, &len), -1);
    EXPECT_EQ(code(), -70001);
    EXPECT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_AUTOCOMMIT, nullptr, 4, &len), -1);
    EXPECT_EQ(code(), -70001);

    // Two separator characters need room for their terminator.
    EXPECT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_NLS_NUMERIC_CHARACTERS, buf, 2, &len), -1);
    EXPECT_EQ(code(), -70018);
    // Three bytes are just enough for the two characters and the terminator, which the reported
    // length of 2 leaves out.
    EXPECT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_NLS_NUMERIC_CHARACTERS, buf, 3, &len), 0);
    EXPECT_STREQ(buf, ".,");
    EXPECT_EQ(len, 2);
}

TEST_F(AttrCon, SessionValuesNeedLogin)
{
    // These attributes need a session and are refused with -70025 before login, which differs from
    // the code of an unsupported attribute (-70054) and of an unknown one (-70041) below.
    const int32_t ids[] = {VSQL_ATTR_LOGIN_USER,     VSQL_ATTR_CURRENT_SCHEMA,
                           VSQL_ATTR_SERVER_VERSION, VSQL_ATTR_TRX_STATE,
                           VSQL_ATTR_RWSEPARATE,     VSQL_ATTR_PASSWORD_LIFE_REMAINING};
    for (int32_t id : ids) {
        int64_t v = 0;
        EXPECT_EQ(vexa_get_con_attr(con_, id, &v, 8, nullptr), -1) << id;
        EXPECT_EQ(code(), -70025) << id;
    }
    int64_t v = 0;
    EXPECT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_TRACE, &v, 8, nullptr), -1);
    EXPECT_EQ(code(), -70054);
    EXPECT_EQ(vexa_get_con_attr(con_, 99999, &v, 8, nullptr), -1);
    EXPECT_EQ(code(), -70041);
}

TEST_F(AttrCon, LocalCodeReachesStatements)
{
    vhstmt_t* stmt = vexa_alloc_stmt_low(con_);
    ASSERT_NE(stmt, nullptr);
    // The test links the statement into the connection's list itself, under the connection mutex,
    // so that the set call below can find it. The two offsets tell the list which fields of the
    // statement hold its links.
    os_mutex2_enter(&con_->mutex);
    vexa_lst_append(&con_->stmts, stmt, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
    os_mutex2_exit(&con_->mutex);
    // A server code page different from the new local one makes conversion necessary in both
    // directions, which the two conversion fields below then show.
    con_->svr_code = 10;
    EXPECT_EQ(set(VSQL_ATTR_LOCAL_CODE, 1), 0);
    EXPECT_EQ(stmt->local_code, 1u);
    EXPECT_EQ(con_->cnvt_req, 1u);
    EXPECT_EQ(con_->cnvt_resp, 2u);
    os_mutex2_enter(&con_->mutex);
    // The statement must leave the list before it is freed, or the connection would keep a pointer
    // to released memory.
    vexa_lst_unlink(&con_->stmts, stmt, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
    os_mutex2_exit(&con_->mutex);
    vexa_free_stmt_low(stmt);
}

TEST_F(AttrCon, CompressionNeedsAnAlgorithm)
{
    // The algorithm is a library-wide setting, so it is saved here and put back at the end. The
    // checks in between are non-fatal, so a failing one does not skip the restore.
    uint8_t saved = vexa_mdl_get_msgcpr_fun_id();
    vexa_mdl_set_msgcpr_fun_id(255);
    EXPECT_EQ(set(VSQL_ATTR_COMPRESS_MSG, 1), -1);
    EXPECT_EQ(code(), -70067);
    // With no algorithm selected, 7 is accepted but reads back as 0, compression off, whereas 1 is
    // refused.
    EXPECT_EQ(set(VSQL_ATTR_COMPRESS_MSG, 7), 0);
    EXPECT_EQ(get_int(VSQL_ATTR_COMPRESS_MSG, 4), 0);
    vexa_mdl_set_msgcpr_fun_id(0);
    EXPECT_EQ(set(VSQL_ATTR_COMPRESS_MSG, 1), 0);
    EXPECT_EQ(get_int(VSQL_ATTR_COMPRESS_MSG, 4), 1);
    // Switching compression on must also reach the key of the connection's first server entry.
    EXPECT_EQ(con_->svr[0]->key.cpr_type, 2);
    vexa_mdl_set_msgcpr_fun_id(saved);
}

TEST_F(AttrCon, CallsAreTracedWithTheirNames)
{
    char saved[sizeof(vexa_trc_dir)];
    // The trace path is a global array, so its whole content is kept and restored before the file
    // is read; later calls then no longer write to this test's file.
    memcpy(saved, vexa_trc_dir, sizeof(saved));
    std::string path = (dir_ / "trace.log").string();
    snprintf(vexa_trc_dir, sizeof(vexa_trc_dir), "%s", path.c_str());
    // A refused call is used so that the exit line has to carry -1; the environment call below
    // covers the 0 case.
    EXPECT_EQ(set(VSQL_ATTR_AUTOCOMMIT, 2), -1);
    int32_t v = 0;
    EXPECT_EQ(vexa_get_env_attr(env_, VSQL_ATTR_LANG_ID, &v, 4, nullptr), 0);
    memcpy(vexa_trc_dir, saved, sizeof(saved));

    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    EXPECT_NE(text.find("ENTER vexa_set_con_attr\n"), std::string::npos) << text;
    EXPECT_NE(text.find("102(VSQL_ATTR_AUTOCOMMIT)"), std::string::npos) << text;
    EXPECT_NE(text.find("EXIT vexa_set_con_attr with return code (-1)"), std::string::npos);
    EXPECT_NE(text.find("12346(VSQL_ATTR_LANG_ID)"), std::string::npos);
    EXPECT_NE(text.find("EXIT vexa_get_env_attr with return code (0)"), std::string::npos);
}

}  // namespace
