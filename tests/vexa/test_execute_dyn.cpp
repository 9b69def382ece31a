// Data at execution over loopback: parameters whose indicators ask for their
// data are handed out one by one, take their values in pieces and go out in the
// row of the request the last vexa_param_data sends.
#include <string.h>

#include <string>
#include <vector>

#include "test_execute_util.h"
#include "vexa/vexa_lob_msg_int.h"
#include "xq/cpu.h"

namespace {

using DynPeer = ExecuteLib;

// This string is both the key of the peer's scripted answer and the text the tests prepare, so
// both uses have to share one spelling.
const std::string kTwo = "UPDATE T SET A = ?, B = ?";

// Describes one VARCHAR parameter the way the server would in its prepare answer. The length of 50
// matches the size given to the binds below; a test that needs another type overwrites the fields
// after the call.
xqpeer::Column
text_col(const std::string& name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = 2;
    c.len = 50;
    c.type_name = "VARCHAR";
    c.dir = 0;
    return c;
}

// Adds one entry to the common scripts: kTwo takes two parameters and reports one changed row. The
// order of params is the order of the markers, so A belongs to bind number 1 and B to bind number
// 2.
xqpeer::Config
two_params()
{
    xqpeer::Config cfg = xqexec::scripts();
    xqpeer::Result upd;
    upd.ret_type = 159;
    upd.row_count = 1;
    upd.params = {text_col("A"), text_col("B")};
    cfg.script[kTwo] = upd;
    return cfg;
}

// Builds the string from the byte range and not from a C string, because the bytes of a value
// carry their own length and need no terminator.
std::string
text_of(const xqpeer::Value& v)
{
    return std::string(v.bytes.begin(), v.bytes.end());
}

// Walks the whole protocol once: vexa_exec opens the execution, each vexa_param_data names the
// next parameter wanted, vexa_put_data fills it, and the vexa_param_data that finds none left
// sends the row.
TEST_F(DynPeer, TwoParametersInOneRow)
{
    xqpeer::Peer& peer = open(two_params());
    char a[8] = "a-buf", b[8] = "b-buf";
    // Both forms of the indicator are covered. The plain constant gives no length; the second form
    // subtracts one from the offset and so announces 7 bytes. Only 3 bytes are put for b below and
    // the execution still succeeds, so the announced length does not bind the pieces.
    slength ia = VSQL_DATA_AT_EXEC, ib = VSQL_LEN_DATA_AT_EXEC_OFFSET - 7;
    ASSERT_EQ(
        vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, a, 8, &ia),
        0);
    ASSERT_EQ(
        vexa_bind_param(stmt_, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, b, 8, &ib),
        0);
    ASSERT_EQ(vexa_prepare2(stmt_, kTwo.c_str()), 0) << code();
    // 99 is the need-data answer known from ODBC: it is neither success nor failure, and the
    // execution stays open until every wanted parameter has been passed.
    ASSERT_EQ(vexa_exec(stmt_), 99) << code();
    void* which = nullptr;
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    // The caller gets back the address it bound, which serves as a token to recognise the
    // parameter. The contents of that buffer are not the value: "a-buf" does not turn up in the
    // row.
    EXPECT_EQ(which, a);
    // Pieces for one parameter are appended in call order, here 5 and then 7 bytes, which make the
    // 12 bytes of "hello, world".
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("hello"), 5), 0) << code();
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>(", world"), 7), 0) << code();
    // Counted before the step to the second parameter, so that the checks can tell the two calls
    // apart: stepping to b sends nothing, and the call after it sends exactly one request.
    const size_t before = count_exec(peer);
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    EXPECT_EQ(which, b);
    EXPECT_EQ(count_exec(peer), before);
    // With VSQL_NTS the length comes from the terminator, so this piece is 3 bytes long.
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("xyz"), VSQL_NTS), 0) << code();
    ASSERT_EQ(vexa_param_data(stmt_, &which), 0) << code();
    EXPECT_EQ(count_exec(peer), before + 1);
    xqpeer::Request ex = peer.last(NMSG_CMD_EXECUTE);
    // The execution may travel under either command. A cmd of 0 means the peer has seen no request
    // of the first kind, so the other is looked up.
    if (ex.cmd == 0) {
        ex = peer.last(NMSG_CMD_EXECUTE2);
    }
    ASSERT_EQ(ex.rows.size(), 1u);
    ASSERT_EQ(ex.rows[0].size(), 2u);
    EXPECT_EQ(text_of(ex.rows[0][0]), "hello, world");
    EXPECT_EQ(text_of(ex.rows[0][1]), "xyz");

    // Nothing pending now.
    EXPECT_EQ(vexa_param_data(stmt_, &which), -1);
    EXPECT_EQ(code(), VEXA_E_SEQUENCE);
}

// Builds a rule for the first request of the given command only. The resend case depends on that:
// the second request has to get the normal answer. For an error the code travels in n; a closed
// connection has no use for it and passes 0.
xqpeer::FaultRule
exec_fault(uint16_t cmd, xqpeer::Fault kind, int32_t code)
{
    xqpeer::FaultRule f;
    f.cmd = cmd;
    f.nth = 1;
    f.kind = kind;
    f.n = code;
    f.text = "not now";
    return f;
}

// The last vexa_param_data sends the completed request: once, again while the
// answer asks for a resend, and an execution whose request failed takes no more.
TEST_F(DynPeer, LastParamDataSendsTheRequest)
{
    xqpeer::Peer& peer = open(two_params());
    char a[8] = "", b[8] = "";
    // Only the first parameter is wanted at execution. The indicator of b is an ordinary length of
    // 1, so its byte comes from the bound buffer, and the second vexa_param_data of a round is
    // already the one that sends.
    slength ia = VSQL_DATA_AT_EXEC, ib = 1;
    ASSERT_EQ(
        vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, a, 8, &ia),
        0);
    ASSERT_EQ(
        vexa_bind_param(stmt_, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, b, 8, &ib),
        0);
    ASSERT_EQ(vexa_prepare2(stmt_, kTwo.c_str()), 0) << code();
    const struct {
        const char* what;
        bool fault;
        xqpeer::Fault kind;
        int32_t answer;
        int32_t rc;
        // How many execute requests the peer counts during the last call. The answer -6543 makes
        // it 2, because the request that was turned away counts as well as its repetition.
        size_t sent;
        // The diagnostic expected, where 0 means that the code is not compared. The lost
        // connection uses that: a diagnostic must exist, but its number is left open.
        int32_t code;
    } cases[] = {
        {"one answer", false, xqpeer::Fault::kError, 0, 0, 1, 0},
        {"an answer asking for a resend", true, xqpeer::Fault::kError, -6543, 0, 2, 0},
        {"a refusal", true, xqpeer::Fault::kError, -6001, -1, 1, -6001},
        {"the connection lost", true, xqpeer::Fault::kCloseBefore, 0, -1, 1, 0},
    };
    // All cases run on one connection and one prepared statement, so the case that loses the
    // connection has to stay last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rules left from the case before must go first, or they could strike this round's
        // execution.
        peer.set_faults({});
        ASSERT_EQ(vexa_exec(stmt_), 99) << code();
        void* which = nullptr;
        ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
        ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("q"), 1), 0) << code();
        // The rules are set only now, directly before the call that sends. Both execute commands
        // get one, so the case works whichever of them the statement uses.
        if (c.fault) {
            peer.set_faults({exec_fault(NMSG_CMD_EXECUTE, c.kind, c.answer),
                             exec_fault(NMSG_CMD_EXECUTE2, c.kind, c.answer)});
        }
        const size_t before = count_exec(peer);
        EXPECT_EQ(vexa_param_data(stmt_, &which), c.rc);
        EXPECT_EQ(count_exec(peer), before + c.sent);
        if (c.rc == 0) {
            // A resend that ends well must leave no trace: the -6543 of the first answer may not
            // remain as a diagnostic.
            EXPECT_EQ(stmt_->diag.count, 0);
            continue;
        }
        EXPECT_GT(stmt_->diag.count, 0);
        if (c.code != 0) {
            EXPECT_EQ(code(), c.code);
        }
        // The execution is over: no piece and no further parameter is taken.
        EXPECT_EQ(vexa_put_data(stmt_, const_cast<char*>("r"), 1), -1);
        EXPECT_EQ(code(), VEXA_E_SEQUENCE);
        EXPECT_EQ(vexa_param_data(stmt_, &which), -1);
        EXPECT_EQ(code(), VEXA_E_SEQUENCE);
    }
}

// Calls out of order abandon the execution; NULL rules of the pieces.
TEST_F(DynPeer, SequenceAndNullRules)
{
    // The peer itself is not needed here, since all checks are on return codes and diagnostics of
    // the client calls.
    open(two_params());
    char a[8] = "", b[8] = "";
    slength ia = VSQL_DATA_AT_EXEC, ib = VSQL_DATA_AT_EXEC;
    ASSERT_EQ(
        vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, a, 8, &ia),
        0);
    ASSERT_EQ(
        vexa_bind_param(stmt_, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, b, 8, &ib),
        0);
    ASSERT_EQ(vexa_prepare2(stmt_, kTwo.c_str()), 0) << code();
    void* which = nullptr;
    // The statement is prepared but not executed, so no parameter is waiting and a piece has
    // nowhere to go.
    EXPECT_EQ(vexa_put_data(stmt_, a, 1), -1);
    EXPECT_EQ(code(), VEXA_E_SEQUENCE);

    struct Step {
        const char* what;
        bool param_data;  // else a put of len
        // Besides a byte count this may be -1, which puts NULL, or -7, which is neither a length
        // nor a known special value. A positive value must not exceed the two letters of the "zz"
        // that every put passes.
        int64_t len;
        int32_t rc;
        int32_t code;
    };
    // Each run starts from a new execution whose first parameter has just been asked for. In the
    // first run the second vexa_param_data comes without a put, which fails and ends the
    // execution, so the put after it fails with the same sequence code. The next two runs show
    // that NULL can be neither followed nor preceded by data: after the accepted NULL, 2 more
    // bytes give VEXA_E_CONCAT_NULL, and so does a NULL after 2 bytes.
    const std::vector<std::vector<Step>> runs = {
        {{"twice without a put", true, 0, -1, VEXA_E_SEQUENCE},
         {"a put after that", false, 1, -1, VEXA_E_SEQUENCE}},
        {{"NULL", false, -1, 0, 0}, {"a piece after NULL", false, 2, -1, VEXA_E_CONCAT_NULL}},
        {{"a piece", false, 2, 0, 0}, {"NULL after data", false, -1, -1, VEXA_E_CONCAT_NULL}},
        {{"bad length", false, -7, -1, VEXA_E_LENGTH}},
    };
    // Executing again while a parameter is wanted gives that execution up.
    ASSERT_EQ(vexa_exec(stmt_), 99) << code();
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    // This piece belongs to the execution that is about to be given up.
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("zz"), 2), 0) << code();
    ASSERT_EQ(vexa_exec(stmt_), 99) << code();
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    // The new execution starts again at the first parameter. Had the old state survived, the call
    // would have moved on to b.
    EXPECT_EQ(which, a);
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("1"), 1), 0) << code();
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    EXPECT_EQ(which, b);
    ASSERT_EQ(vexa_put_data(stmt_, const_cast<char*>("2"), 1), 0) << code();
    // The restarted execution can be completed normally, which shows that giving up the first one
    // left nothing behind.
    ASSERT_EQ(vexa_param_data(stmt_, &which), 0) << code();

    for (const auto& run : runs) {
        SCOPED_TRACE(run[0].what);
        // A run may leave its execution open, for example after an accepted NULL. Executing again
        // is allowed in that state, so no clean-up is needed between runs.
        ASSERT_EQ(vexa_exec(stmt_), 99) << code();
        ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
        for (const Step& s : run) {
            SCOPED_TRACE(s.what);
            const int32_t rc = s.param_data ? vexa_param_data(stmt_, &which)
                                            : vexa_put_data(stmt_, const_cast<char*>("zz"), s.len);
            EXPECT_EQ(rc, s.rc);
            if (s.code != 0) {
                EXPECT_EQ(code(), s.code);
            }
        }
    }
}

// Column-wise arrays: the pointer handed out is the record's for its row.
TEST_F(DynPeer, PointerOfTheRowInAnArray)
{
    xqpeer::Config cfg = xqexec::scripts();
    open(cfg);
    int32_t v[3] = {1, 2, 3};
    // The first two rows have ordinary lengths and are read from v; only the third asks for its
    // data. One vexa_param_data therefore leads straight to row index 2.
    slength ind[3] = {4, 4, VSQL_DATA_AT_EXEC};
    ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 10, 0, v, 4, ind),
              0);
    // The row count is set directly in the descriptor. Without it the execution would look at the
    // first row alone, whose indicator asks for nothing.
    stmt_->cur_apd->array_size = 3;
    ASSERT_EQ(vexa_prepare2(stmt_, xqexec::kUpdateParam.c_str()), 0) << code();
    ASSERT_EQ(vexa_exec(stmt_), 99) << code();
    void* which = nullptr;
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    // The bound address is v, but the token is moved on by the row: 2 rows of 4 bytes each give v
    // + 8 bytes, which is &v[2].
    EXPECT_EQ(which, &v[2]);
    int32_t nine = 9;
    // A fixed-length C type is complete with one put, so a second put for the same row is refused
    // instead of being appended as text would be.
    ASSERT_EQ(vexa_put_data(stmt_, &nine, 4), 0) << code();
    EXPECT_EQ(vexa_put_data(stmt_, &nine, 4), -1);
    EXPECT_EQ(code(), VEXA_E_PUT_DATA_ALREADY);
}

// A value given at execution is converted once: a fixed-length C type at its put
// (its warning reported there, the sending call quiet), a text when the row is
// built (its warning or error reported by the sending call). Either way the
// server gets the bytes a bound buffer would have sent, and the value's warning
// appears once.
TEST_F(DynPeer, EachValueConvertedOnce)
{
    const std::string sql = "UPDATE T SET D = ?";
    // One row of the table drives two executions of the same value, first from the bound buffer
    // and then put at execution, and both have to agree.
    struct Case {
        const char* what;
        uint32_t type, len, scale;  // the parameter as the server describes it
        int16_t ctype;
        // A result of 1 is success with a warning. For one case at most one of the two is not 0,
        // because the diagnostic belongs either to the put or to the sending call.
        int32_t put_rc, send_rc;  // the put, then the vexa_param_data that sends
        int32_t code;  // the one diagnostic of the value, 0 none
    };
    // Traced: 12.34 into scale 0 loses the .34, so the put returns 1 with 70005 and the sending
    // call returns 0. The 7 letters "abcdefg" into a length of 4 pass the put, which only stores
    // them, and fail at the sending call with -70005.
    const Case cases[] = {
        {"DECIMAL losing scale", 8, 8, 0, VSQL_C_NUMERIC, 1, 0, 70005},
        {"DECIMAL that fits", 9, 5, 2, VSQL_C_NUMERIC, 0, 0, 0},
        {"integer into DECIMAL", 9, 5, 1, VSQL_C_SLONG, 0, 0, 0},
        {"text too long", 2, 4, 0, VSQL_C_NCHAR, 0, -1, -70005},
        {"text that fits", 2, 8, 0, VSQL_C_NCHAR, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The description of the parameter is part of the peer's script, so each case needs its
        // own configuration and connection.
        xqpeer::Config cfg = xqexec::scripts();
        xqpeer::Result upd;
        upd.ret_type = 159;
        upd.row_count = 1;
        xqpeer::Column d = text_col("D");
        d.type = c.type;
        d.len = c.len;
        d.scale = c.scale;
        d.type_name = c.type == 9 ? "DEC" : c.type == 8 ? "BIGINT" : "VARCHAR";
        upd.params = {d};
        cfg.script[sql] = upd;
        xqpeer::Peer& peer = open(cfg);

        vexa_numeric_struct num{};
        // The numeric holds an unscaled integer, lowest byte first, and the scale places the
        // point: 1234 is 0x04D2, so val[0] is 0xD2 and val[1] is 0x04, and scale 2 makes it 12.34.
        num.precision = 4;
        num.scale = 2;
        num.sign = 1;
        num.val[0] = 1234 & 0xFF;  // 12.34
        num.val[1] = 1234 >> 8;
        int32_t whole = 12;
        char text[16];
        // The 7 letters are chosen to exceed the length of 4 in one text case and to stay within 8
        // in the other.
        strcpy(text, c.type == 2 ? "abcdefg" : "12.34");
        void* buf = c.ctype == VSQL_C_NUMERIC ? static_cast<void*>(&num)
                    : c.ctype == VSQL_C_SLONG ? static_cast<void*>(&whole)
                                              : static_cast<void*>(text);
        // The byte count matching the C type. It serves as buffer length and indicator of the
        // bound execution and as piece length of the put, so both send the same input.
        const slength len = c.ctype == VSQL_C_NCHAR   ? static_cast<slength>(strlen(text))
                            : c.ctype == VSQL_C_SLONG ? 4
                                                      : static_cast<slength>(sizeof(num));
        const int16_t sqltype = c.type == 9 ? VSQL_DEC : c.type == 8 ? VSQL_BIGINT : VSQL_VARCHAR;

        // The bound buffer's road, for the bytes the server must get.
        slength ind = len;
        ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, c.ctype, sqltype, c.len, c.scale, buf,
                                  len, &ind),
                  0);
        ASSERT_EQ(vexa_prepare2(stmt_, sql.c_str()), 0) << code();
        const int32_t direct = vexa_exec(stmt_);
        // The sign of the expected code gives the return value: -70005 means -1, 70005 means 1 and
        // 0 means 0.
        EXPECT_EQ(direct, c.code < 0 ? -1 : c.code > 0 ? 1 : 0) << code();
        EXPECT_EQ(code(), c.code);
        // Kept as a copy, because the second execution becomes the last request of this command.
        // It is compared only for values that are sent.
        const xqpeer::Request bound = peer.last(NMSG_CMD_EXECUTE2);

        // The bind holds the address of ind, so changing the variable turns the same bind into
        // data at execution. Neither a new bind nor a new prepare is needed.
        ind = VSQL_DATA_AT_EXEC;
        ASSERT_EQ(vexa_exec(stmt_), 99) << code();
        void* which = nullptr;
        ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
        EXPECT_EQ(which, buf);
        const size_t before = count_exec(peer);
        EXPECT_EQ(vexa_put_data(stmt_, buf, len), c.put_rc) << code();
        // Checked directly after the put, because the next call starts with its own diagnostics:
        // for the first case the count is 1 here and 0 after the sending call.
        EXPECT_EQ(stmt_->diag.count, c.put_rc == 1 ? 1 : 0);
        EXPECT_EQ(code(), c.put_rc == 1 ? c.code : 0);
        EXPECT_EQ(vexa_param_data(stmt_, &which), c.send_rc) << code();
        EXPECT_EQ(stmt_->diag.count, c.send_rc != 0 ? 1 : 0) << code(2);
        EXPECT_EQ(code(), c.send_rc != 0 ? c.code : 0);
        if (c.send_rc >= 0) {
            ASSERT_EQ(count_exec(peer), before + 1);
            const xqpeer::Request sent = peer.last(NMSG_CMD_EXECUTE2);
            ASSERT_EQ(sent.rows.size(), 1u);
            ASSERT_EQ(bound.rows.size(), 1u);
            EXPECT_EQ(sent.rows[0][0].bytes, bound.rows[0][0].bytes);
        } else {
            // The text is found too long while the row is being built, so the failure comes before
            // anything goes out.
            EXPECT_EQ(count_exec(peer), before);
        }
        // The next case opens a connection of its own, so the statement and then the login of this
        // one are given up first.
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

}  // namespace

namespace {

const std::string kLobParam = "UPDATE T SET C = ?";

// The message version is a parameter because it decides how a long value travels; the rest of the
// script is the same for all versions.
xqpeer::Config
lob_param(uint16_t msg_ver)
{
    xqpeer::Config cfg = xqexec::scripts(msg_ver);
    xqpeer::Column c;
    c.name = "C";
    c.type = 19;
    c.len = 0x7fffffff;
    c.type_name = "CLOB";
    c.dir = 0;
    xqpeer::Result upd;
    upd.ret_type = 159;
    upd.row_count = 1;
    upd.params = {c};
    cfg.script[kLobParam] = upd;
    return cfg;
}

// A CLOB value of more than 16384 bytes is put on the server before its row:
// PUT_DATA2 and a reference in the row from message version 10, PUT_DATA and an
// empty entry below it.
TEST_F(DynPeer, LongLobParameterGoesApart)
{
    struct Case {
        uint16_t msg_ver;
        size_t size;
        size_t put2;
        size_t put;
    };
    // The first two cases sit on both sides of the limit: 16384 bytes still go in the row and
    // 16385 go apart. The third is well above the limit and differs by its version, 9, which
    // selects PUT_DATA.
    const Case cases[] = {{22, 16384, 0, 0}, {22, 16385, 1, 0}, {9, 20000, 0, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.msg_ver << " " << k.size);
        xqpeer::Peer& peer = open(lob_param(k.msg_ver));
        std::string text(k.size, 'q');
        // The value is an ordinary bound one here; going apart depends on its size and not on
        // being put at execution.
        slength ind = static_cast<slength>(k.size);
        ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_CLOB, k.size, 0,
                                  text.data(), static_cast<slength>(k.size), &ind),
                  0);
        ASSERT_EQ(vexa_prepare2(stmt_, kLobParam.c_str()), 0) << code();
        const int32_t rc = vexa_exec(stmt_);
        // Only this one code leads to a skip, which leaves the whole test and not just the case.
        // Any other failure falls through to the assertion.
        if (rc == -1 && code() == VEXA_E_NOT_CONVERTIBLE) {
            GTEST_SKIP() << "text into CLOB values is not converted in this build";
        }
        ASSERT_EQ(rc, 0) << code();
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_PUT_DATA2), k.put2);
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_PUT_DATA), k.put);
        if (k.put2 + k.put != 0) {
            // A value put apart comes with exactly one PRE_EXEC request, whichever of the two
            // commands carries it.
            EXPECT_EQ(count_cmd(peer, NMSG_CMD_PRE_EXEC), 1u);
            const xqpeer::Request piece =
                peer.last(k.put2 != 0 ? NMSG_CMD_PUT_DATA2 : NMSG_CMD_PUT_DATA);
            EXPECT_EQ(piece.s.at("data"), text);
            // The index in the message counts from 0, so the parameter bound as number 1 is 0
            // here.
            EXPECT_EQ(piece.get("para_index"), 0u);
        }
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

}  // namespace

namespace {

// A 30 MiB CLOB put at execution in 1 MiB pieces: the first ten wait in the
// value buffer, the eleventh sends them and itself to the server, the rest go
// straight out; the row refers to the value by the header the server returned.
TEST_F(DynPeer, LargeValueStreamsOutOfRow)
{
    xqpeer::Peer& peer = open(lob_param(22));
    // Serves only as the address handed back by vexa_param_data; the value itself comes from the
    // pieces.
    char tag[4] = {};
    slength ind = VSQL_DATA_AT_EXEC;
    ASSERT_EQ(
        vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_CLOB, 0, 0, tag, 4, &ind),
        0);
    ASSERT_EQ(vexa_prepare2(stmt_, kLobParam.c_str()), 0) << code();
    ASSERT_EQ(vexa_exec(stmt_), 99) << code();
    void* which = nullptr;
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    std::string piece(1u << 20, 'm');
    for (int i = 0; i < 30; i++) {
        SCOPED_TRACE(i);
        piece[0] = static_cast<char>('A' + i % 26);
        const int32_t rc = vexa_put_data(stmt_, piece.data(), static_cast<slength>(piece.size()));
        if (rc == -1 && code() == VEXA_E_NOT_CONVERTIBLE) {
            GTEST_SKIP() << "text into CLOB values is not converted in this build";
        }
        ASSERT_EQ(rc, 0) << code();
        // The count jumps from 0 to 2 at i = 10: one request for the ten buffered pieces and one
        // for the eleventh. After that each piece adds one, so i = 29 gives 2 + 19 = 21.
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_PUT_DATA2), i < 10 ? 0u : 2u + (i - 10));
    }
    ASSERT_EQ(vexa_param_data(stmt_, &which), 0) << code();
    uint64_t total = 0;
    uint64_t id = 0;
    // Adds up what really went out: 10 MiB in the first request and 20 requests of 1 MiB make 30
    // MiB. A buffered piece that was lost or sent twice would change the sum.
    for (const auto& r : peer.requests()) {
        if (r.cmd == NMSG_CMD_PUT_DATA2) {
            total += r.s.at("data").size();
        }
    }
    EXPECT_EQ(total, 30u << 20);
    xqpeer::Request ex = peer.last(NMSG_CMD_EXECUTE);
    if (ex.cmd == 0) {
        ex = peer.last(NMSG_CMD_EXECUTE2);
    }
    ASSERT_EQ(ex.rows.size(), 1u);
    ASSERT_EQ(ex.rows[0].size(), 1u);
    // The row must hold the reference and not the data, which has already reached the server.
    EXPECT_EQ(ex.rows[0][0].kind, xqpeer::Value::kLobHead);
    ASSERT_GE(ex.rows[0][0].bytes.size(), 21u);
    // The identifier takes 8 bytes after the first byte of the header. Finding the same one in the
    // row and in the last PUT_DATA2 proves that both mean the same value.
    id = cpu_read_lint64(ex.rows[0][0].bytes.data() + 1);
    EXPECT_EQ(id, cpu_read_lint64(peer.last(NMSG_CMD_PUT_DATA2).s.at("lob_head").data() + 1));
}

// A value that may not reach the server whole is refused before it is
// buffered: more than 10 MiB of text for a VARCHAR.
TEST_F(DynPeer, LongTextForAVarchar)
{
    open(two_params());
    char a[8] = "", b[8] = "";
    slength ia = VSQL_DATA_AT_EXEC, ib = 1;
    ASSERT_EQ(
        vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, a, 8, &ia),
        0);
    ASSERT_EQ(
        vexa_bind_param(stmt_, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 50, 0, b, 8, &ib),
        0);
    ASSERT_EQ(vexa_prepare2(stmt_, kTwo.c_str()), 0) << code();
    ASSERT_EQ(vexa_exec(stmt_), 99) << code();
    void* which = nullptr;
    ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
    std::string piece(1u << 20, 'v');
    int32_t rc = 0;
    int i = 0;
    // The counter also moves on after the put that fails, so 11 means that ten pieces, exactly 10
    // MiB, were accepted and the eleventh was refused. The bound of 12 only stops the loop should
    // no put fail.
    for (; i < 12 && rc == 0; i++) {
        rc = vexa_put_data(stmt_, piece.data(), static_cast<slength>(piece.size()));
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(i, 11);
    EXPECT_EQ(code(), VEXA_E_STRING_TRUNCATED);
    // The refusal ended the execution, so even a single byte is now out of sequence.
    EXPECT_EQ(vexa_put_data(stmt_, piece.data(), 1), -1);
    EXPECT_EQ(code(), VEXA_E_SEQUENCE);
}

}  // namespace

namespace {

// A CLOB put at execution in pieces reaches the table whole, in the row, apart
// in PUT_DATA2 pieces, or apart in PUT_DATA pieces below message version 10.
TEST_F(DynPeer, ClobPutAtExecutionReadsBackEqual)
{
    // 9000 bytes stay below the 16384 limit and travel in the row; 40000 exceed it, once for each
    // of the two put commands.
    const struct {
        uint16_t msg_ver;
        size_t size;
        bool apart;
    } cases[] = {{22, 9000, false}, {22, 40000, true}, {9, 40000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg_ver) + " " + std::to_string(c.size));
        // No script is used here: the peer has to keep a real table, since the test reads the
        // value back through SQL.
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.sqlite_lob_params = true;
        cfg.msg_ver = c.msg_ver;
        cfg.users = {{"SYSDBA", "secret"}};
        xqpeer::Peer& peer = open(cfg);
        ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE L (ID INT, C CLOB)"), 0) << code();
        std::string value(c.size, 'x');
        // The letters repeat every 23 bytes, so the end of the value depends on its size: 9000
        // bytes end in "efg" and 40000 in "abc".
        for (size_t i = 0; i < value.size(); i++) {
            value[i] = static_cast<char>('a' + i % 23);
        }
        char tag[4] = {};
        slength ind = VSQL_DATA_AT_EXEC;
        ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_CLOB, 0, 0, tag, 4,
                                  &ind),
                  0);
        ASSERT_EQ(vexa_prepare2(stmt_, "INSERT INTO L VALUES (1, ?)"), 0) << code();
        ASSERT_EQ(vexa_exec(stmt_), 99) << code();
        void* which = nullptr;
        ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << code();
        // Pieces of 7000 bytes with a shorter last one: 9000 is 7000 + 2000, and 40000 is five
        // full pieces and one of 5000. No single piece reaches the limit, so it is the collected
        // value that decides.
        for (size_t at = 0; at < value.size(); at += 7000) {
            const size_t n = std::min<size_t>(7000, value.size() - at);
            ASSERT_EQ(vexa_put_data(stmt_, value.data() + at, static_cast<slength>(n)), 0)
                << code();
        }
        ASSERT_EQ(vexa_param_data(stmt_, &which), 0) << code();
        const uint16_t put = c.msg_ver >= 10 ? NMSG_CMD_PUT_DATA2 : NMSG_CMD_PUT_DATA;
        EXPECT_EQ(count_cmd(peer, put) != 0, c.apart);
        drop_stmt();
        ASSERT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0);
        // SUBSTR counts from 1, so starting at LENGTH - 2 yields the last three characters.
        // Together with the length they show a piece missing from the value without fetching all
        // of it.
        ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT LENGTH(C), SUBSTR(C, LENGTH(C) - 2) FROM L"), 0)
            << code();
        uint64_t rows = 0;
        ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
        int32_t len = 0;
        char tail[8] = {};
        slength li = 0;
        ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &len, 4, &li), 0) << code();
        ASSERT_EQ(vexa_get_data(stmt_, 2, VSQL_C_NCHAR, tail, sizeof(tail), &li), 0) << code();
        EXPECT_EQ(len, static_cast<int32_t>(c.size));
        EXPECT_EQ(std::string(tail), value.substr(value.size() - 3));
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// Pieces put below message version 10 that no row took are dropped by
// CLEAR_BLOB, so a later row does not take them.
TEST_F(DynPeer, ClearedPiecesAreNotTaken)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.sqlite_lob_params = true;
    // Below version 10 the row's entry is empty and holds no reference, so the server matches it
    // with the pieces that are waiting. That is why leftovers would matter.
    cfg.msg_ver = 9;
    cfg.users = {{"SYSDBA", "secret"}};
    open(cfg);
    ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE L (ID INT, C CLOB)"), 0) << code();
    ASSERT_EQ(vexa_prepare2(stmt_, "INSERT INTO L VALUES (1, ?)"), 0) << code();
    std::string value(20000, 'q');
    // Passed by address to the put and then, as the put left it, to the clearing call, so that
    // both speak of the same server.
    int32_t side = -1;
    // The value is put directly and without an execution, which leaves 20000 bytes waiting that no
    // row has claimed.
    ASSERT_EQ(vexa_put_lob_data(&side, stmt_, reinterpret_cast<const uint8_t*>(value.data()),
                                value.size(), 0, 19, 1, 0),
              0)
        << code();
    ASSERT_EQ(vexa_clear_svr_blob(stmt_, side, nullptr), 0) << code();
    // An empty value's entry is as empty as that of a value put apart.
    std::string small;
    // Length 0 is an empty value and not NULL, so the row has an entry that could be taken for a
    // value put apart.
    slength ind = 0;
    ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_CLOB, 0, 0,
                              small.data(), 4, &ind),
              0);
    ASSERT_EQ(vexa_exec(stmt_), 0) << code();
    drop_stmt();
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0);
    ASSERT_EQ(vexa_exec_direct(stmt_, "SELECT LENGTH(C) FROM L"), 0) << code();
    uint64_t rows = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
    int32_t len = 0;
    slength li = 0;
    ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &len, 4, &li), 0) << code();
    // The row must keep its own empty value; 20000 here would mean that it took the cleared bytes.
    EXPECT_EQ(len, 0);
}

}  // namespace
