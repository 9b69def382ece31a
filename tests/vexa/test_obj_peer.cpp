// Object types through the loopback peer: describing a named type, the schema
// name lookup, and type descriptions after the records of PREPARE answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_execute_util.h"
#include "test_obj_util.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/nstr.h"

namespace {

using namespace xqobj;

// Scripts a loopback peer with prepared answers and checks what the client builds from them.
// Answers are keyed by the SQL text, so a script entry also states the statement the client is
// expected to send, and entries are filled in before open() starts the session. Type descriptions
// reach the client as the bytes made by type_form(), either as a row value or attached to a column
// of a PREPARE answer. Results are inspected through object descriptors and statement descriptor
// records, while the peer's request log shows what was sent, or that nothing was.
class ObjPeer : public ExecuteLib {};

// One VARBINARY row holding the type's server form.
xqpeer::Result
describe_answer(const TypeNode& t, uint16_t msg_ver = 22)
{
    xqpeer::Result q;
    xqpeer::Column c;
    c.name = "SF_DESCRIBE_TYPE";
    c.type = 18;
    c.len = 8188;
    c.type_name = "VARBINARY";
    q.columns = {c};
    std::vector<std::vector<xqpeer::Field>> rows = {{{false, xqpeer::type_form(t)}}};
    q.rows = xqpeer::row_chunks(msg_ver, rows, 1, true);
    q.row_count = 1;
    return q;
}

std::string
describe_sql(const std::string& quoted)
{
    // The argument must arrive already quoted and escaped. Nothing is escaped here, so the tests
    // spell out the exact text they expect from the client.
    return "SELECT SF_DESCRIBE_TYPE('" + quoted + "')";
}

TEST_F(ObjPeer, DescribeNamedTypes)
{
    TypeNode i = scalar(7, 4);
    // Sixty fields with lengths from 10 to 69, to make a description longer than 512 bytes. The
    // assertion after open() keeps that true if the encoding changes.
    std::vector<TypeNode> many;
    for (int k = 0; k < 60; k++) {
        many.push_back(scalar(2, 10 + k));
    }
    xqpeer::Config cfg;
    cfg.script[describe_sql("\"PT\"")] = describe_answer(cls("PT", {i, record("R", {i})}, 150));
    cfg.script[describe_sql("\"SCH\".\"BIG\"")] = describe_answer(cls("BIG", many));
    cfg.script[describe_sql("\"SCH\".\"PKG\".\"R\"")] = describe_answer(record("R", {i}));
    // Every double quote is doubled for the identifier, then every single quote
    // for the literal, so neither name leaves its quotes.
    cfg.script[describe_sql("\"A\"\"B\".\"it''s\"\"\"")] = describe_answer(array("AR", i));
    // A record whose field has type number 4, which the client does not accept. The server's
    // answer is well formed, so the failure arises while the description is read.
    cfg.script[describe_sql("\"BAD\"")] = describe_answer(record("R", {scalar(4, 4)}));
    xqpeer::Result q;
    q.sqlcode = -2106;
    q.errtext = "no such type";
    cfg.script[describe_sql("\"NONE\"")] = q;
    open(cfg);
    ASSERT_GT(xqpeer::type_form(cls("BIG", many)).size(), 512u);

    // One lookup with its expected outcome. pkg takes effect only when two is set, since
    // vexa_desc_obj has no package argument.
    struct Case {
        const char* what;
        const char* schema;
        const char* pkg;
        const char* name;
        bool two;  // through vexa_desc_obj2
        int32_t rc;
        int32_t code;
        int32_t dtype;
        int32_t fields;
    };
    const Case cases[] = {
        {"type alone", nullptr, nullptr, "PT", false, 0, 0, 119, 2},
        {"empty schema counts as absent", "", nullptr, "PT", false, 0, 0, 119, 2},
        {"schema, over 512 bytes", "SCH", nullptr, "BIG", false, 0, 0, 119, 60},
        {"schema and package", "SCH", "PKG", "R", true, 0, 0, 121, 1},
        {"quotes in names", "A\"B", nullptr, "it's\"", false, 0, 0, 117, 1},
        {"unknown field type", nullptr, nullptr, "BAD", false, -1, -70099, 0, 0},
        {"server refuses", nullptr, nullptr, "NONE", false, -1, -2106, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A non-null marker, so the null expected after a failure must have been written by the
        // call.
        vhobjdesc out = reinterpret_cast<vhobjdesc>(0x1);
        char* schema = const_cast<char*>(c.schema);
        char* name = const_cast<char*>(c.name);
        int32_t rc = c.two ? vexa_desc_obj2(con_, schema, const_cast<char*>(c.pkg), name, &out)
                           : vexa_desc_obj(con_, schema, name, &out);
        EXPECT_EQ(rc, c.rc) << diag_text();
        if (rc != 0) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(diag_code(), c.code);
            continue;
        }
        auto* d = static_cast<vhobjdesc_t*>(out);
        // dtype is the server's type number: 119 for the classes, 121 for the record and 117 for
        // the array in this table.
        EXPECT_EQ(d->type->dtype, c.dtype);
        int32_t n = 0;
        EXPECT_EQ(vexa_get_obj_desc_attr(d, 0, VSQL_ATTR_OBJ_FIELD_COUNT, &n, 4, nullptr), 0);
        EXPECT_EQ(n, c.fields);
    }
    // Nothing half-made is left on the connection: the failures added none.
    EXPECT_EQ(con_->objdescs.count, 5);
}

// Bad names are refused before anything is sent, which the unchanged request count proves. The
// limit is 128 bytes for schema and name alike.
TEST_F(ObjPeer, NameChecksComeFirst)
{
    xqpeer::Peer& peer = open(xqpeer::Config{});
    std::string n128(128, 'T');
    std::string n129(129, 'T');
    char ctl[] = "A\nB";
    struct Case {
        const char* what;
        const char* schema;
        const char* name;
        bool null_out;
        int32_t code;
    };
    const Case cases[] = {
        {"no name", nullptr, nullptr, false, -70023},
        {"empty name", nullptr, "", false, -70023},
        {"129 bytes", nullptr, n129.c_str(), false, -70023},
        {"schema of 129 bytes", n129.c_str(), "T", false, -70023},
        {"control byte", nullptr, ctl, false, -70023},
        {"no output", nullptr, n128.c_str(), true, -70035},
    };
    // Taken after open(), so the login requests are not counted.
    size_t before = peer.requests().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhobjdesc out = reinterpret_cast<vhobjdesc>(0x1);
        EXPECT_EQ(vexa_desc_obj(con_, const_cast<char*>(c.schema), const_cast<char*>(c.name),
                                c.null_out ? nullptr : &out),
                  -1);
        EXPECT_EQ(diag_code(), c.code);
        if (!c.null_out) {
            // A failed name check leaves the output untouched, whereas a failure after the request
            // was sent sets it to null, as the describe test shows.
            EXPECT_EQ(out, reinterpret_cast<vhobjdesc>(0x1));
        }
    }
    EXPECT_EQ(peer.requests().size(), before);
    // 128 bytes pass the checks and reach the server.
    vhobjdesc out = nullptr;
    // No answer is scripted for this name, so the call still fails. The grown request count is
    // what shows that the name passed the checks.
    EXPECT_EQ(vexa_desc_obj(con_, nullptr, const_cast<char*>(n128.c_str()), &out), -1);
    EXPECT_GT(peer.requests().size(), before);
    EXPECT_EQ(vexa_desc_obj(nullptr, nullptr, const_cast<char*>("T"), &out), -2);
}

// The type description carries the schema's id, 150, and not its name. Reading the name therefore
// takes a query, whose result must be kept.
TEST_F(ObjPeer, SchemaNameIsLookedUpOnce)
{
    xqpeer::Config cfg;
    cfg.script[describe_sql("\"PT\"")] = describe_answer(cls("PT", {scalar(7, 4)}, 150));
    xqpeer::Result lookup;
    lookup.ret_type = 162;
    xqpeer::Column p;
    p.name = "NAME";
    p.type = 2;
    p.len = 128;
    p.dir = 1;
    lookup.params = {p};
    xqpeer::OutValue v;
    v.bytes = {'S', 'Y', 'S', 'D', 'B', 'A'};
    // The name comes back as an output parameter and not as a row, matching the INTO ? in the
    // statement.
    lookup.out_values = {{v}};
    cfg.script["SELECT NAME INTO ? FROM SYSOBJECTS WHERE ID=150"] = lookup;
    xqpeer::Peer& peer = open(cfg);
    vhobjdesc d = nullptr;
    ASSERT_EQ(vexa_desc_obj(con_, nullptr, const_cast<char*>("PT"), &d), 0) << diag_text();
    for (int k = 0; k < 2; k++) {
        char buf[16] = {};
        int64_t len = 0;
        EXPECT_EQ(vexa_get_obj_desc_attr(d, 0, VSQL_ATTR_OBJ_SCHAME, buf, sizeof(buf), &len), 0);
        EXPECT_STREQ(buf, "SYSDBA");
        EXPECT_EQ(len, 6);
    }
    // The attribute was read twice, yet the query went out once.
    EXPECT_EQ(count_sql(peer, "SELECT NAME INTO ? FROM SYSOBJECTS WHERE ID=150"), 1u);
}

// Composite columns are followed by their type descriptions after the records. The composite
// stands first among the parameters and second among the columns, so a description matched to the
// wrong record would be noticed.
TEST_F(ObjPeer, PrepareReadsTypesAfterTheRecords)
{
    TypeNode i = scalar(7, 4);
    xqpeer::Config cfg;
    xqpeer::Result r;
    r.ret_type = 160;
    xqpeer::Column pc;
    pc.name = "P";
    pc.type = 121;
    pc.len = 0;
    pc.dir = 0;
    pc.type_desc = xqpeer::type_form(record("PR", {i, scalar(2, 5)}));
    xqpeer::Column plain = xqexec::int_col("N", 0);
    xqpeer::Column cc = pc;
    cc.name = "C";
    cc.type = 119;
    cc.dir = 1;
    cc.type_desc = xqpeer::type_form(cltn("V", 1, {i}, 9));
    r.params = {pc, plain};
    r.columns = {xqexec::int_col("A", 1), cc};
    cfg.script["SELECT A, C FROM T WHERE B = ? AND N = ?"] = r;
    open(cfg);
    // The second pass prepares the same statement again, so the types from the first PREPARE have
    // to be replaced by new ones.
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        ASSERT_EQ(vexa_prepare(stmt_, "SELECT A, C FROM T WHERE B = ? AND N = ?"), 0) << code();
        // Descriptor records count from 1: the composite is parameter 1 and column 2.
        auto* ip = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
        auto* ic = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 2));
        ASSERT_NE(ip->col.type.comp, nullptr);
        ASSERT_NE(ic->col.type.comp, nullptr);
        EXPECT_EQ(static_cast<vexa_record_info*>(ip->col.type.comp)->n_fields, 2);
        EXPECT_EQ(vexa_type_cltn(&ic->col.type)->limit, 9u);
        // An object descriptor over its own copy of the column's type.
        vhobjdesc_t* d = nullptr;
        // The copy lets the descriptor outlive the column's type. The one from the first pass
        // still exists when the second PREPARE replaces that type.
        ASSERT_EQ(vexa_get_obj_desc_with_new_desc(&stmt_->diag, con_, &ic->col.type, &d), 0);
        int16_t kind = 0;
        EXPECT_EQ(vexa_get_obj_desc_attr(d, 0, VSQL_ATTR_OBJ_CLNT_TYPE, &kind, 2, nullptr), 0);
        EXPECT_EQ(kind, 1);
    }
    // Logout frees the descriptors left on the connection.
}

}  // namespace

namespace {

// Row ids and BFILE references as parameters, as the peer received them.
TEST_F(ObjPeer, RowIdAndBfileParameters)
{
    // Eighteen characters of row id text and a terminator. The indicator below says 18, without
    // the terminator.
    char t[19];
    // Node 0 fits the old layout of every session.
    xqrd_base64_encode(t, sizeof(t), 0, 2, 3);
    uint8_t bin[12];
    ASSERT_EQ(xqrd_base64_to_xqrd_bin(t, 18, bin, sizeof(bin)), 12);
    // The two versions sit on either side of a change in row id layout: 8 bytes are sent in
    // version 8 and 12 from version 9 on.
    for (uint16_t ver : {uint16_t{8}, uint16_t{9}}) {
        SCOPED_TRACE(ver);
        xqpeer::Config cfg = xqexec::scripts(ver);
        xqpeer::Column p = xqexec::int_col("R", 0);
        p.type = 28;
        p.len = 12;
        xqpeer::Result upd;
        upd.ret_type = 159;
        upd.row_count = 1;
        upd.params = {p};
        cfg.script["UPDATE T SET A = 1 WHERE ROWID = ?"] = upd;
        xqpeer::Column b = xqexec::int_col("F", 0);
        b.type = 2;
        b.len = 512;
        b.scale = 6;
        // The script already holds its own copy of upd, so changing the parameters here does not
        // alter the row id entry.
        upd.params = {b};
        cfg.script["UPDATE T SET F = ?"] = upd;
        xqpeer::Peer& peer = open(cfg);
        int64_t ind = 18;
        ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_ROWID, 12, 0, t,
                                  18, &ind),
                  0);
        ASSERT_EQ(vexa_exec_direct(stmt_, "UPDATE T SET A = 1 WHERE ROWID = ?"), 0) << code();
        // Ten characters and three trailing blanks, bound with the full length of 13. The peer
        // must receive the ten characters alone.
        char file[] = "DIR1:a.txt   ";
        int64_t find = 13;
        ASSERT_EQ(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 512, 6,
                                  file, 13, &find),
                  0);
        ASSERT_EQ(vexa_exec_direct(stmt_, "UPDATE T SET F = ?"), 0) << code();
        std::vector<xqpeer::Bytes> sent;
        for (const auto& r : peer.requests()) {
            // Picks out the executes that carried a parameter row; other traffic has no value to
            // compare. One such request per statement gives the two expected.
            if (xqexec::is_execute(r.cmd) && !r.rows.empty() && !r.rows[0].empty()) {
                sent.push_back(r.rows[0][0].bytes);
            }
        }
        ASSERT_EQ(sent.size(), 2u);
        if (ver >= 9) {
            EXPECT_EQ(sent[0], xqpeer::Bytes(bin, bin + 12));
        } else {
            EXPECT_EQ(sent[0].size(), 8u);
        }
        EXPECT_EQ(std::string(sent[1].begin(), sent[1].end()), "DIR1:a.txt");
        // The statement goes before its connection and the peer last, so the next version starts
        // with a new session.
        drop_stmt();
        EXPECT_EQ(vexa_logout(con_), 0);
        peers_.clear();
    }
}

}  // namespace
