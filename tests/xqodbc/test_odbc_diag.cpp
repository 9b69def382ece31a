// Diagnostic areas: the SQLSTATE table in both ODBC versions, records over several
// blocks, copied call-interface records, the reading calls' edges and W forms.
#include <string.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "odbc_fixture.h"
#include "xq/mout.h"

// Exercises the driver's diagnostic code and its register of live handles from inside the process,
// with no server. The first tests put records on unconnected handles, through ddiag_add_xqodbc_err
// or a call that fails, and read them back through the ODBC reading calls, checking state, native
// code, text and length. Another group works on xqodbc_live_add, xqodbc_live_remove and
// xqodbc_live_is, which decide whether an address counts as a handle of a given kind. That
// register outlives a test, so these tests take out what they added before the storage behind the
// addresses goes away.
extern "C" size_t xqodbc_diag_info_layout(void);

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

// One native code with the SQLSTATE expected under ODBC 3 (s3) and under ODBC 2 (s2).
struct StateCase {
    int32_t code;
    const char* s3;
    const char* s2;
};
// The versions differ for some codes and agree for others: -6112 reads 22007 under ODBC 3 and
// 22008 under ODBC 2, while 08S01 is the same in both. Positive codes such as 100 and 71003 go
// through the same lookup.
const StateCase kStates[] = {
    {-2007, "42000", "37000"},   {-5515, "42000", "37000"},  {-5578, "42000", "37000"},
    {-71016, "08002", "08002"},  {-71002, "HY024", "S1009"}, {-71022, "07009", "S1002"},
    {71003, "01004", "01004"},   {-70019, "08S01", "08S01"}, {-6112, "22007", "22008"},
    {-6609, "23000", "23000"},   {100, "02000", "02000"},    {-7045, "21000", "21000"},
    {-424242, "HY000", "HY000"},  // no row: HY000 in both versions
};

TEST(OdbcDiag, TableHasEveryRowOnceAndTheHashFindsIt)
{
    // The driver's own figure must match the row count this test was compiled with, since the loop
    // below walks the table by this side's declaration.
    EXPECT_EQ(xqodbc_diag_info_layout(), static_cast<size_t>(DDIAG_INFO_ROWS));
    // Called here so that the lookups do not depend on another test having set up the hash first.
    xqodbc_diag_info_init();
    std::set<int32_t> codes;
    for (const auto& r : ddiag_info_table) {
        // insert().second is false for a code already in the set, so a duplicated row fails here.
        EXPECT_TRUE(codes.insert(r.code).second) << r.code;
        // Compares addresses, not contents: the hash must lead to this very row.
        EXPECT_EQ(xqodbc_diag_info_lookup(r.code), &r) << r.code;
    }
    // A code without a row has to give null, not a neighbouring row that shares its place in the
    // hash.
    EXPECT_EQ(xqodbc_diag_info_lookup(-5529), nullptr);
}

TEST(OdbcDiag, StateByOdbcVersion)
{
    // A fresh environment for each version, so that the second pass starts without records or
    // settings of the first.
    for (int ver : {SQL_OV_ODBC3, SQL_OV_ODBC2}) {
        odbct::EnvCon ec;
        // ODBC passes integer attributes in the pointer argument itself, hence the cast of a
        // number to a pointer.
        ASSERT_EQ(SQLSetEnvAttr(ec.env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(ver)), 0),
                  SQL_SUCCESS);
        for (const auto& c : kStates) {
            SCOPED_TRACE(c.code);
            // Records add up on a handle and odbct::diag is asked for no record number here.
            // Without the clear, the second code would land behind the first and the old record
            // would be read again.
            ddiag_clear(&static_cast<dcon*>(ec.con)->diag);
            ASSERT_EQ(ddiag_add_xqodbc_err(SQL_HANDLE_DBC, ec.con, c.code, "x"), 0);
            odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, ec.con);
            EXPECT_EQ(d.state, ver == SQL_OV_ODBC3 ? c.s3 : c.s2);
            // The version changes the state alone; the native code comes back as it was given.
            EXPECT_EQ(d.native, c.code);
        }
    }
}

// Codes without a row: the call interface's conversion refusals by their class,
// of range where the refused value is a number (or, for a buffer too small, a
// date-time), the server's session limit, and the cancel; anything else stays
// HY000.
TEST(OdbcDiag, UnlistedCodesGetTheirClass)
{
    // number is 1 when the refused value is numeric and 0 otherwise; it can change the class for
    // the same code.
    struct Case {
        int32_t code;
        int32_t number;
        const char* s3;
        const char* s2;
    };
    // For example, -70013 on a text is 22018 under ODBC 3 and 22005 under ODBC 2, but on a number
    // it is 22003 in both. -70012 is out of range whichever way the flag stands.
    const Case cases[] = {
        {-70012, 0, "22003", "22003"}, {-70012, 1, "22003", "22003"},
        {-70013, 0, "22018", "22005"}, {-70013, 1, "22003", "22003"},
        {-70014, 0, "22018", "22005"}, {-70014, 1, "22003", "22003"},
        {-9988, 0, "HY008", "S1008"},  {-9980, 0, "HYT00", "S1T00"},
        {-70018, 1, "22003", "22003"}, {-70018, 0, "HY000", "HY000"},
        {-6001, 0, "08004", "08004"},  {-424242, 1, "HY000", "HY000"},
    };
    xqodbc_diag_info_init();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " number " + std::to_string(c.number));
        // Guards the premise of the test: a code that gained a row in the table would no longer
        // belong among the unlisted ones.
        EXPECT_EQ(xqodbc_diag_info_lookup(c.code), nullptr) << "the table keeps its rows";
        EXPECT_STREQ(xqodbc_unlisted_state(c.code, 3, c.number), c.s3);
        EXPECT_STREQ(xqodbc_unlisted_state(c.code, 2, c.number), c.s2);
    }
}

TEST(OdbcDiag, FourRecordsSpanTwoBlocksAndAClearEmptiesThem)
{
    odbct::EnvCon ec;
    dcon* c = static_cast<dcon*>(ec.con);
    const int32_t codes[] = {-71001, -71007, -71016, -71019};
    for (int32_t code : codes) {
        // With a null message the driver supplies its own text for the code, which is read back
        // below.
        ASSERT_EQ(ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, code, nullptr), 0);
    }
    EXPECT_EQ(c->diag.n_blocks, 2);
    SQLINTEGER n = 0;
    // Record number 0 addresses the header, where the count of records is kept.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, c, 0, SQL_DIAG_NUMBER, &n, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(n, 4);
    for (int i = 0; i < 4; i++) {
        odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, c, static_cast<SQLSMALLINT>(i + 1));
        // Records come back in the order they were added, across the boundary between the blocks:
        // record 1 is codes[0] and record 4 is codes[3].
        EXPECT_EQ(d.native, codes[i]);
    }
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, c, 4).text, "Transaction is active");
    // One past the last record is the end of the list, not an error; applications loop until they
    // see this.
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, c, 5).rc, SQL_NO_DATA);
    // The next call on the handle starts with no records; the block stays.
    EXPECT_EQ(SQLDisconnect(c), SQL_ERROR);
    // The failed disconnect leaves its own record as number 1, in place of the four old ones.
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, c).state, "08003");
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, c, 2).rc, SQL_NO_DATA);
    EXPECT_EQ(c->diag.n_blocks, 2);
    // The records the clear let go of hold nothing of theirs, in either block.
    EXPECT_EQ(c->diag.first.recs[1].native, 0);
    EXPECT_EQ(c->diag.first.next->recs[0].native, 0);
    EXPECT_STREQ(c->diag.first.next->recs[0].msg, "");
}

TEST(OdbcDiag, CopiesTheCallInterfacesRecords)
{
    odbct::EnvCon ec;
    // Commit on a connection that never logged in fails in the call interface; its
    // record reaches both the connection and, for the environment form, the
    // environment.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, ec.con, SQL_COMMIT), SQL_ERROR);
    odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, ec.con);
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    // The exact code is left open; it only has to be negative, as an error is, and to come with a
    // text.
    EXPECT_LT(d.native, 0);
    EXPECT_FALSE(d.text.empty());
    // The environment form works through the environment's connections, here the single one that
    // is not logged in, and so fails for the same reason.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, ec.env, SQL_ROLLBACK), SQL_ERROR);
    odbct::Diag e = odbct::diag(SQL_HANDLE_ENV, ec.env);
    EXPECT_EQ(e.native, d.native);
    EXPECT_EQ(e.state, d.state);
}

TEST(OdbcDiag, EndTranOnAnEmptyEnvironmentSucceeds)
{
    SQLHENV env = nullptr;
    ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
    // An environment without connections has nothing to commit, which counts as success.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_COMMIT), SQL_SUCCESS);
    // A kind that SQLEndTran does not take is SQL_ERROR, whereas a null environment on the next
    // line is SQL_INVALID_HANDLE.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_STMT, env, SQL_COMMIT), SQL_ERROR);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, nullptr, SQL_COMMIT), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
}

TEST(OdbcDiag, ReadingCallsRefuseBadHandlesKindsAndNumbers)
{
    odbct::EnvCon ec;
    ASSERT_EQ(ddiag_add_xqodbc_err(SQL_HANDLE_DBC, ec.con, -71016, nullptr), 0);
    SQLCHAR st[6];
    SQLINTEGER native = 0;
    // The address of a plain local: not null, but not handed out by the driver either, so it must
    // be refused as a handle.
    int foreign = 0;
    // A wrong handle gives SQL_INVALID_HANDLE. An unknown kind, or record number 0, gives
    // SQL_ERROR even with a live connection, and a number past the last record gives SQL_NO_DATA.
    struct {
        SQLSMALLINT kind;
        SQLHANDLE h;
        SQLSMALLINT rec;
        SQLRETURN rc;
    } cases[] = {
        {SQL_HANDLE_DBC, nullptr, 1, SQL_INVALID_HANDLE},
        {SQL_HANDLE_DBC, &foreign, 1, SQL_INVALID_HANDLE},
        {SQL_HANDLE_ENV, ec.con, 1, SQL_INVALID_HANDLE},  // a connection named as an environment
        {5, ec.con, 1, SQL_ERROR},
        {SQL_HANDLE_DBC, ec.con, 0, SQL_ERROR},
        {SQL_HANDLE_DBC, ec.con, 2, SQL_NO_DATA},
        {SQL_HANDLE_DBC, ec.con, 1, SQL_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rec);
        // No message buffer is passed, so leaving out the text is plain success and not a cut.
        EXPECT_EQ(SQLGetDiagRec(c.kind, c.h, c.rec, st, &native, nullptr, 0, nullptr), c.rc);
    }
    // Row count and dynamic function code are header fields of statements; asking a connection for
    // them is an error.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, ec.con, 0, SQL_DIAG_ROW_COUNT, &native, 0, nullptr),
              SQL_ERROR);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, ec.con, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &native, 0,
                              nullptr),
              SQL_ERROR);
    // A negative buffer length is refused for a character field.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, ec.con, 1, SQL_DIAG_MESSAGE_TEXT, st, -1, nullptr),
              SQL_ERROR);
}

TEST(OdbcDiag, HandlesAllocateAndFreeInBothForms)
{
    SQLHANDLE h = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLAllocHandle(5, nullptr, &h), SQL_ERROR);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, nullptr, &h), SQL_INVALID_HANDLE);
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocConnect(env, &con), SQL_SUCCESS);
    // The environment keeps its connection: the free fails and says why.
    EXPECT_EQ(SQLFreeEnv(env), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_ENV, env).rc, SQL_SUCCESS);
    // No statement on a connection that is not logged in: the call interface's
    // record says why.
    EXPECT_EQ(SQLAllocStmt(con, &h), SQL_ERROR);
    // The failed allocation must leave no handle behind for the caller to use by mistake.
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, con).rc, SQL_SUCCESS);
    EXPECT_EQ(SQLFreeConnect(con), SQL_SUCCESS);
    // A freed record is no longer a handle.
    EXPECT_EQ(SQLFreeConnect(con), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, nullptr), SQL_INVALID_HANDLE);
    // An unknown kind is answered with success and touches nothing: the environment is still live
    // for the next line to free.
    EXPECT_EQ(SQLFreeHandle(9, env), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeEnv(env), SQL_INVALID_HANDLE);
}

// Records stand in for driver handles: only their addresses count.
struct alignas(16) FakeRec {
    // With the 16-byte alignment, neighbours in a vector lie 48 bytes apart, so the register sees
    // regularly spaced addresses.
    char pad[48];
};

TEST(OdbcDiag, LiveRecordsStayFoundAsOthersComeAndGo)
{
    constexpr size_t kN = 5000;
    std::vector<FakeRec> recs(kN);
    const int16_t kinds[] = {SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT, SQL_HANDLE_DESC};
    // Gives record i one of the four kinds in turn; raising turn by one gives the next kind. For i
    // = 1, turn 0 is a connection and turn 1 a statement.
    auto kind_of = [&](size_t i, size_t turn) { return kinds[(i + turn) % 4]; };
    for (size_t i = 0; i < kN; i++) {
        xqodbc_live_add(kind_of(i, 0), &recs[i]);
    }
    // The even records go, which leaves gaps between live neighbours that lookups must still get
    // past.
    for (size_t i = 0; i < kN; i += 2) {
        xqodbc_live_remove(&recs[i]);
    }
    for (size_t i = 0; i < kN; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(xqodbc_live_is(kind_of(i, 0), &recs[i]), i % 2 == 1 ? 1 : 0);
        // Being live is not enough: a record asked for under the wrong kind is not found.
        ASSERT_EQ(xqodbc_live_is(kind_of(i, 1), &recs[i]), 0);
    }
    // Freed addresses come back as records of another kind, as the allocator
    // hands them out again.
    for (size_t i = 0; i < kN; i += 2) {
        xqodbc_live_add(kind_of(i, 1), &recs[i]);
    }
    for (size_t i = 0; i < kN; i++) {
        SCOPED_TRACE(i);
        // Even records are now live under the shifted kind, odd ones still under their first.
        ASSERT_EQ(xqodbc_live_is(kind_of(i, i % 2 == 0 ? 1 : 0), &recs[i]), 1);
        ASSERT_EQ(xqodbc_live_is(kind_of(i, i % 2 == 0 ? 0 : 1), &recs[i]), 0);
        // Removing inside the loop means each later record is looked up after all earlier ones
        // have gone.
        xqodbc_live_remove(&recs[i]);
        ASSERT_EQ(xqodbc_live_is(kind_of(i, i % 2 == 0 ? 1 : 0), &recs[i]), 0);
    }
    FakeRec never;
    EXPECT_EQ(xqodbc_live_is(SQL_HANDLE_STMT, &never), 0);
    EXPECT_EQ(xqodbc_live_is(SQL_HANDLE_STMT, nullptr), 0);
}

// Random adds, removals and checks agree with a plain map of what is live.
TEST(OdbcDiag, LiveRecordsFollowAModelUnderRandomTraffic)
{
    std::vector<FakeRec> recs(3000);
    std::map<const void*, int16_t> model;
    // The fixed seed makes a failing step come up again on the next run.
    std::mt19937 rng(152);
    for (int step = 0; step < 200000; step++) {
        const void* r = &recs[rng() % recs.size()];
        // Gives 1 to 4, the values of the four ODBC handle kinds.
        const auto kind = static_cast<int16_t>(1 + rng() % 4);
        switch (rng() % 3) {
        case 0:
            // The address may be live already; adding it again must replace its kind, as the map
            // assignment does.
            xqodbc_live_add(kind, const_cast<void*>(r));
            model[r] = kind;
            break;
        case 1:
            // The address may also not be live, in which case the removal must change nothing.
            xqodbc_live_remove(const_cast<void*>(r));
            model.erase(r);
            break;
        default: {
            auto it = model.find(r);
            // Both the address and its kind must match the model for the register to answer 1.
            ASSERT_EQ(xqodbc_live_is(kind, r), it != model.end() && it->second == kind)
                << "step " << step;
        }
        }
    }
    for (const FakeRec& r : recs) {
        xqodbc_live_remove(const_cast<FakeRec*>(&r));
    }
}

// Records that come and go at ever new addresses, a few live at a time, as a
// long-running program's statements do: each stays found while live and is not
// found once gone, however many addresses went before it.
TEST(OdbcDiag, RecordsAtEverNewAddressesStayRight)
{
    constexpr size_t kN = 60000;
    // At most this many records are live once a step has ended; the ninth add takes out the first.
    constexpr size_t kWindow = 8;
    std::vector<FakeRec> recs(kN);
    for (size_t i = 0; i < kN; i++) {
        xqodbc_live_add(SQL_HANDLE_STMT, &recs[i]);
        if (i >= kWindow) {
            xqodbc_live_remove(&recs[i - kWindow]);
            ASSERT_EQ(xqodbc_live_is(SQL_HANDLE_STMT, &recs[i - kWindow]), 0) << i;
        }
        // Checks the whole window after each step. At i = 10 record 2 has just gone and records 3
        // to 10 must be found; at i = 3 nothing has gone and the check runs from 0.
        for (size_t j = i >= kWindow ? i - kWindow + 1 : 0; j <= i; j++) {
            ASSERT_EQ(xqodbc_live_is(SQL_HANDLE_STMT, &recs[j]), 1) << i << " " << j;
        }
    }
    // Looks back over records long gone. With these sizes the last index sampled is 59946, below
    // the window that starts at 59992.
    for (size_t i = 0; i < kN; i += 97) {
        EXPECT_EQ(xqodbc_live_is(SQL_HANDLE_STMT, &recs[i]), i + kWindow >= kN ? 1 : 0) << i;
    }
    for (size_t i = kN - kWindow; i < kN; i++) {
        xqodbc_live_remove(&recs[i]);
    }
}

// A thread checking its records meanwhile other threads' records come and go
// always finds them.
TEST(OdbcDiag, ChecksHoldWhileOtherRecordsComeAndGo)
{
    // Both vectors get their full size before a thread starts, so no address moves while it is
    // registered.
    std::vector<FakeRec> mine(64), others(4000);
    for (FakeRec& r : mine) {
        xqodbc_live_add(SQL_HANDLE_STMT, &r);
    }
    std::atomic<bool> done{false};
    std::atomic<uint64_t> misses{0}, checks{0};
    std::atomic<int> started{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 3; t++) {
        // The lambda holds references to locals of the test, so the threads must be joined before
        // it returns. They count misses instead of asserting, and the verdict waits until after
        // the joins.
        checkers.emplace_back([&] {
            started++;
            while (!done.load()) {
                for (FakeRec& r : mine) {
                    // Nobody removes these records while the checkers run, so an answer other than
                    // 1 means a lookup was upset by a change to other records.
                    if (xqodbc_live_is(SQL_HANDLE_STMT, &r) != 1) {
                        misses++;
                    }
                    checks++;
                }
            }
        });
    }
    // Waits for all three checkers, so that the adds and removals below overlap with lookups.
    while (started.load() < 3) {
        std::this_thread::yield();
    }
    // A few rounds at least, more while the checkers have had little time on a
    // busy machine (bounded).
    for (int round = 0; round < 3 || (checks.load() < 20000 && round < 300); round++) {
        for (FakeRec& r : others) {
            xqodbc_live_add(SQL_HANDLE_DBC, &r);
        }
        for (FakeRec& r : others) {
            xqodbc_live_remove(&r);
        }
    }
    // Has to come before the joins, or the checkers would loop forever.
    done = true;
    for (std::thread& t : checkers) {
        t.join();
    }
    EXPECT_EQ(misses.load(), 0u);
    // No misses would mean nothing if no check had run.
    EXPECT_GT(checks.load(), 0u);
    for (FakeRec& r : mine) {
        xqodbc_live_remove(&r);
        EXPECT_EQ(xqodbc_live_is(SQL_HANDLE_STMT, &r), 0);
    }
}

TEST(OdbcDiag, TextsAreCutToTheBuffer)
{
    odbct::EnvCon ec;
    ASSERT_EQ(ddiag_add_xqodbc_err(SQL_HANDLE_DBC, ec.con, -71016, nullptr), 0);
    SQLCHAR st[6];
    SQLCHAR msg[10];
    SQLSMALLINT len = 0;
    // Ten bytes hold nine characters and the terminator. The length reported is that of the whole
    // text, 22, so a caller can size a second buffer.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, ec.con, 1, st, nullptr, msg, sizeof(msg), &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<char*>(msg), "Connectio");
    EXPECT_EQ(len, 22);
    char buf[64];
    struct {
        SQLSMALLINT field;
        const char* text;
    } fields[] = {
        {SQL_DIAG_SQLSTATE, "08002"},        {SQL_DIAG_MESSAGE_TEXT, "Connection name in use"},
        {SQL_DIAG_CLASS_ORIGIN, "ISO 9075"}, {SQL_DIAG_SUBCLASS_ORIGIN, "ISO 9075"},
        {SQL_DIAG_SERVER_NAME, ""},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, ec.con, 1, f.field, buf, sizeof(buf), &len),
                  SQL_SUCCESS);
        EXPECT_STREQ(buf, f.text);
        EXPECT_EQ(len, static_cast<SQLSMALLINT>(strlen(f.text)));
    }
    // State 08S01 has a subclass defined by ODBC and not by ISO 9075, so as record 2 it shows the
    // other origin.
    ASSERT_EQ(ddiag_add_xqodbc_err(SQL_HANDLE_DBC, ec.con, -70019, "lost"), 0);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, ec.con, 2, SQL_DIAG_SUBCLASS_ORIGIN, buf, sizeof(buf),
                              &len),
              SQL_SUCCESS);
    EXPECT_STREQ(buf, "ODBC 3.0");
}

TEST(OdbcDiag, WideFormsCountCharactersForRecordsAndBytesForFields)
{
    odbct::EnvCon ec;
    ASSERT_EQ(ddiag_add_xqodbc_err(SQL_HANDLE_DBC, ec.con, -71016, nullptr), 0);
    SQLWCHAR st[6];
    SQLWCHAR msg[64];
    SQLSMALLINT len = 0;
    // The 64 is a count of characters here, and so is the length that comes back.
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_DBC, ec.con, 1, st, nullptr, msg, 64, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 22);
    EXPECT_EQ(st[0], u'0');
    EXPECT_EQ(st[4], u'2');
    EXPECT_EQ(st[5], 0);
    EXPECT_EQ(msg[21], u'e');
    EXPECT_EQ(msg[22], 0);
    // No room at all is a cut, yet the full length is still reported.
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_DBC, ec.con, 1, st, nullptr, msg, 0, &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, 22);
    // Room for five gives four characters, "Conn", and the terminator.
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_DBC, ec.con, 1, st, nullptr, msg, 5, &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(msg[3], u'n');
    EXPECT_EQ(msg[4], 0);
    // The field form takes and returns bytes: 22 characters of two bytes each are 44.
    EXPECT_EQ(
        SQLGetDiagFieldW(SQL_HANDLE_DBC, ec.con, 1, SQL_DIAG_MESSAGE_TEXT, msg, sizeof(msg), &len),
        SQL_SUCCESS);
    EXPECT_EQ(len, 44);
    // Ten bytes are five units, so the cut falls where it did for a room of five characters above.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, ec.con, 1, SQL_DIAG_MESSAGE_TEXT, msg, 10, &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(msg[3], u'n');
    EXPECT_EQ(msg[4], 0);
    SQLINTEGER native = 0;
    // A numeric field passes through the W form as a number, with nothing to convert.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_DBC, ec.con, 1, SQL_DIAG_NATIVE, &native, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(native, -71016);
}

TEST(OdbcDiag, DriverTextsInTheConnectionsLanguageAndCode)
{
    const std::string zhs_utf8 = "\xe8\xbf\x9e\xe6\x8e\xa5\xe5\x90\x8d\xe6\xad\xa3\xe5\x9c\xa8"
                                 "\xe4\xbd\xbf\xe7\x94\xa8";  // 连接名正在使用
    const std::string zht_utf8 = "\xe9\x80\xa3\xe6\x8e\xa5\xe5\x90\x8d\xe6\xad\xa3\xe5\x9c\xa8"
                                 "\xe4\xbd\xbf\xe7\x94\xa8";  // 連接名正在使用
    const std::string zhs_gb = "\xc1\xac\xbd\xd3\xc3\xfb\xd5\xfd\xd4\xda\xca\xb9\xd3\xc3";
    const std::string zht_big5 = "\xb3\x73\xb1\xb5\xa6\x57\xa5\xbf\xa6\x62\xa8\xcf\xa5\xce";
    struct {
        int32_t lang;
        pg_encoding code;
        std::string text;
    } cases[] = {
        {1, PG_UTF8, "Connection name in use"},
        {0, PG_UTF8, zhs_utf8},
        {2, PG_UTF8, zht_utf8},
        {0, PG_GB18030, zhs_gb},
        {2, PG_GB18030, zht_big5},
    };
    for (const auto& c : cases) {
        // Packs both values into one number for the trace: language 2 shows as 200 plus the code.
        SCOPED_TRACE(c.lang * 100 + c.code);
        odbct::EnvCon ec;
        dcon* con = static_cast<dcon*>(ec.con);
        // Set directly on the connection's record, since there is no login that could set them,
        // and before the diagnostic is added.
        con->lang = c.lang;
        con->local_code = c.code;
        // The null message matters: a text given by the caller would not show the driver's choice
        // of language.
        ASSERT_EQ(ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, -71016, nullptr), 0);
        odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, con);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.native, -71016);
    }
}

TEST(OdbcDiag, SystemErrorTextsFollowTheLocalCode)
{
    // "é" from a UTF-8 system reaches a Latin-1 handle as one byte, and stays as it
    // is for a UTF-8 handle.
    odbct::EnvVar lang("LANG", "en_US.UTF-8");
    // LC_ALL overrides LANG, so setting LANG alone could leave another locale in force.
    odbct::EnvVar all("LC_ALL", "en_US.UTF-8");
    char out[32];
    xqodbc_cnvt_os_err_desc("caf\xc3\xa9", PG_UTF8, out, sizeof(out));
    EXPECT_STREQ(out, "caf\xc3\xa9");
    int32_t os = 0;
    // Asks which code the driver really takes the system to use; where that is not UTF-8, the two
    // bytes of the input would be read as something else and the last check would not apply.
    mout_get_os_code_ex(&os, nullptr);
    if (os != PG_UTF8) {
        GTEST_SKIP() << "the system code page is not read as UTF-8 here";
    }
    xqodbc_cnvt_os_err_desc("caf\xc3\xa9", PG_ISO_8859_1, out, sizeof(out));
    EXPECT_STREQ(out, "caf\xe9");
}

}  // namespace
