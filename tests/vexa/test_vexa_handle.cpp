// Handles, diagnostic areas, the message catalogue and the call trace, from the
// component archive: the library is brought up once for the whole run, and the
// records are reached directly where a state (logged in, pooled, in use) cannot be
// produced without a server.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_mdl.h"
#include "vexa/vexa_msg_tbl.h"
#include "vexa/vexa_trace.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

namespace fs = std::filesystem;

// Brings the library up before the first test of the run and down after the last one, so the tests
// share its global settings and must put back what they change.
class LibraryUp : public ::testing::Environment {
public:
    void SetUp() override { vexa_init(); }
    void TearDown() override { vexa_deinit(); }
};

// Registered while static objects are initialized, which is before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const ::testing::Environment* const kLibrary = ::testing::AddGlobalTestEnvironment(new LibraryUp);

// An environment and a connection whose diagnostics read in English UTF-8.
class Handles : public ::testing::Test {
protected:
    // The language and code page are set on the environment before the connection is allocated,
    // because a connection takes its settings from its environment at that moment. Expected texts
    // in the tests rely on this.
    void SetUp() override
    {
        ASSERT_EQ(vexa_alloc_env(&env_), 0);
        E()->lang_id = VEXA_LANG_EN;
        E()->local_code = PG_UTF8;
        ASSERT_EQ(vexa_alloc_con(env_, &con_), 0);
    }
    void TearDown() override
    {
        // A connection that is logged in or has an asynchronous operation pending is refused by
        // vexa_free_con, so both marks are cleared first. A test that frees con_ itself sets it to
        // null to skip this step. The environment goes last, since it cannot be freed while it has
        // a connection.
        if (con_ != nullptr) {
            C()->login = 0;
            C()->async = 0;
            EXPECT_EQ(vexa_free_con(con_), 0);
        }
        EXPECT_EQ(vexa_free_env(env_), 0);
    }
    vhenv_t* E() { return static_cast<vhenv_t*>(env_); }
    vhcon_t* C() { return static_cast<vhcon_t*>(con_); }

    // Code and text of record n of a handle.
    static std::pair<int32_t, std::string> rec(int16_t kind, vhandle h, int16_t n = 1)
    {
        int32_t code = 0;
        char text[512];
        int16_t len = 0;
        int32_t rc = vexa_get_diag_rec(kind, h, n, &code, text, sizeof(text), &len);
        // When the record cannot be read, the return code takes the place of the diagnostic code,
        // so a test comparing the pair sees why the read failed. The text is built from the
        // reported length, which checks that length as well.
        return {rc == 0 ? code : rc, rc == 0 ? std::string(text, len) : std::string()};
    }

    // A statement as the server would have created it, listed on the connection.
    vhstmt_t* server_stmt()
    {
        // The low-level allocation makes the record without talking to a server; the marks that a
        // real exchange would leave are then set by hand.
        vhstmt_t* s = vexa_alloc_stmt_low(C());
        s->svr_stmt = 1;
        s->stmt_id = 7;
        // The default name a server statement gets, which keeps it fit for the pool.
        snprintf(s->cursor_name, sizeof(s->cursor_name), "XQ7CUR7");
        // The list is threaded through the records themselves, so it needs the offsets of the link
        // fields. Being listed makes the statement part of the connection, which releases it when
        // it is freed.
        vexa_lst_append(&C()->stmts, s, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
        return s;
    }

    vhenv env_ = nullptr;
    vhcon con_ = nullptr;
};

TEST(HandleHeader, MagicWords)
{
    const uint64_t words[] = {0x6EC730A9589CF1DAull, 0x3165C89ACB408217ull, 0xCF88291D720A4403ull,
                              0x812CA6D8B12963B6ull, 0x7DCF59201BA85C72ull, 0x4C149D3F4A513EF2ull,
                              0x3B5F27683C902341ull, 0x4CFF3A792388ECA2ull};
    // Each of the eight kinds has its own word. A header must pass for its kind, fail for a
    // neighbouring one (8 wraps round to 1), and fail for its own kind once it has been wiped,
    // which is how a freed handle is told from a live one.
    for (int16_t kind = 1; kind <= 8; kind++) {
        SCOPED_TRACE(kind);
        uint64_t rec = 0;
        hhead_set_magic(&rec, kind);
        EXPECT_EQ(rec, words[kind - 1]);
        EXPECT_TRUE(hhead_magic_valid(&rec, kind));
        EXPECT_FALSE(hhead_magic_valid(&rec, kind == 8 ? 1 : kind + 1));
        hhead_bzero(&rec);
        EXPECT_FALSE(hhead_magic_valid(&rec, kind));
    }
    // Kinds outside 1 to 8 leave the header as it was and do not validate, so no number from a
    // caller can turn up a match by accident.
    for (int16_t kind : {0, 9, -1}) {
        uint64_t rec = 0x1234;
        hhead_set_magic(&rec, kind);
        EXPECT_EQ(rec, 0x1234u);
        EXPECT_FALSE(hhead_magic_valid(&rec, kind));
    }
}

TEST(HandleEnv, EnvironmentTakesTheLibrarySettings)
{
    // Set to 1 here because allocating an environment turns it to 0, and earlier tests may have
    // done so. Otherwise the check for 0 below would prove nothing.
    vexa_mdl_set_can_modify(1);
    vexa_mdl_set_langid(2);
    vexa_mdl_set_local_coding(PG_BIG5);
    vhenv env = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    // Library-wide attributes are refused from the first environment on.
    EXPECT_EQ(vexa_mdl_get_can_modify(), 0);
    auto* e = static_cast<vhenv_t*>(env);
    EXPECT_EQ(e->lang_id, 2u);
    EXPECT_EQ(e->local_code, static_cast<uint32_t>(PG_BIG5));
    EXPECT_EQ(e->client_type, 1);
    // A fresh diagnostic area has no row count (-99), no execution id (-1) and room for one
    // record, the one built into the area itself.
    EXPECT_EQ(e->diag.row_count, -99);
    EXPECT_EQ(e->diag.exec_id, -1);
    EXPECT_EQ(e->diag.capacity, 1);
    vhcon con = nullptr;
    ASSERT_EQ(vexa_alloc_con(env, &con), 0);
    auto* c = static_cast<vhcon_t*>(con);
    EXPECT_EQ(c->lang_id, 2u);
    EXPECT_EQ(c->cur_side, 0);
    EXPECT_EQ(c->use_stmt_pool, 1);
    // The first server entry exists from the start but has no port until a connection is made, and
    // the second is not allocated. State 0xFFFF is the one that ServerStateText reads as "Unknown
    // stat".
    EXPECT_EQ(c->svr[0]->port, nullptr);
    EXPECT_EQ(c->svr[1], nullptr);
    EXPECT_EQ(c->svr[0]->key.svr_stat, 0xFFFF);
    EXPECT_EQ(vexa_free_con(con), 0);
    EXPECT_EQ(vexa_free_env(env), 0);
    // These settings are global to the library, so they are set back for the tests that follow.
    vexa_mdl_set_langid(1);
    vexa_mdl_set_local_coding(PG_UTF8);
}

TEST_F(Handles, EnvironmentWithAConnectionIsNotFreed)
{
    // The refusal is -1, not -2: the handle is good and stays usable, and the reason can be read
    // from its own diagnostic area.
    EXPECT_EQ(vexa_free_env(env_), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_ENV, env_),
              std::make_pair(-70026, std::string("Invalid function sequence")));
    EXPECT_EQ(vexa_free_con(con_), 0);
    // The fixture would otherwise free the connection a second time in TearDown and fail there.
    con_ = nullptr;
    // A second free of the same pointer reads no released memory and gives -2.
    vhenv env2 = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env2), 0);
    EXPECT_EQ(vexa_free_env(env2), 0);
    EXPECT_EQ(vexa_free_env(env2), -2);
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_ENV, env2, 1, nullptr, nullptr, 0, nullptr), -2);
}

TEST_F(Handles, WrongKindNullAndUnknownKinds)
{
    struct Case {
        const char* what;
        int32_t rc;
        int32_t want;
    };
    vhandle out = nullptr;
    int dummy[4] = {};
    // The calls run while the array is being initialized, and the loop below then compares the
    // results. They all give -2, the code for a handle that is null, of another kind or not a
    // handle at all; unlike -1, it has no record to read.
    const Case cases[] = {
        {"free con as env", vexa_free_env(con_), -2},
        {"free env as con", vexa_free_con(env_), -2},
        {"free null stmt", vexa_free_stmt(nullptr), -2},
        {"free stranger desc", vexa_free_desc(dummy), -2},
        {"alloc stmt on env", vexa_alloc_stmt(env_, &out), -2},
        {"alloc con on null", vexa_alloc_con(nullptr, &out), -2},
        {"alloc kind 7", vexa_alloc_handle(7, con_, &out), -2},
        {"alloc kind 1 with parent", vexa_alloc_handle(1, env_, &out), -2},
        {"alloc kind 0", vexa_alloc_handle(0, nullptr, &out), -2},
        {"free kind 7", vexa_free_handle(7, con_), -2},
        {"free kind 9", vexa_free_handle(9, con_), -2},
        {"lob on null stmt", vexa_alloc_lob_locator(nullptr, &out), -2},
        {"explain on con", vexa_get_explain(con_), -2},
        {"end tran kind 3", vexa_end_tran(3, con_, 0), -2},
        {"end tran null", vexa_end_tran(1, nullptr, 0), -2},
        {"diag of con as stmt",
         vexa_get_diag_rec(VSQL_HANDLE_STMT, con_, 1, nullptr, nullptr, 0, nullptr), -2},
        {"diag field of kind 9", vexa_get_diag_field(9, con_, 0, 1, nullptr, 0, nullptr), -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rc, c.want) << c.what;
    }
    // All the refused allocations were given the same output variable, and none of them may have
    // written to it.
    EXPECT_EQ(out, nullptr);
    vhandle env2 = nullptr;
    // The valid counterpart to the cases above: an environment has no parent, so kind 1 wants a
    // null one.
    EXPECT_EQ(vexa_alloc_handle(1, nullptr, &env2), 0);
    EXPECT_EQ(vexa_free_handle(1, env2), 0);
}

TEST_F(Handles, OrderOfTheStatementAndBfileTests)
{
    vhandle out = nullptr;
    // Statement: null output before login; BFILE: login before null output.
    EXPECT_EQ(vexa_alloc_stmt(con_, nullptr), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_).first, -70023);
    EXPECT_EQ(vexa_alloc_stmt(con_, &out), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_),
              std::make_pair(-70025, std::string("Connection not opened")));
    EXPECT_EQ(vexa_alloc_bfile(con_, nullptr), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_).first, -70025);
    EXPECT_EQ(vexa_alloc_desc(con_, &out), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_).first, -70025);
    // A pending asynchronous operation is tested before anything else: with a null output and no
    // login, the code is -70026. Freeing the connection is refused for the same reason.
    C()->async = 1;
    EXPECT_EQ(vexa_alloc_stmt(con_, nullptr), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_).first, -70026);
    EXPECT_EQ(vexa_free_con(con_), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_).first, -70026);
    C()->async = 0;
    EXPECT_EQ(vexa_alloc_con(env_, nullptr), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_ENV, env_).first, -70023);
    // There is no parent to hold a record, so a null output for an environment gives the bare -1.
    EXPECT_EQ(vexa_alloc_env(nullptr), -1);
}

TEST_F(Handles, LoggedInConnectionStaysUsable)
{
    // Only the mark is set and no server is involved. It is enough for the calls that just need a
    // logged-in connection, and it makes vexa_free_con refuse with -70024.
    C()->login = 1;
    EXPECT_EQ(vexa_free_con(con_), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_), std::make_pair(-70024, std::string("Connection in use")));
    vhbfile bf = nullptr;
    vhdesc desc = nullptr;
    vhobj obj = nullptr;
    // BFILE, descriptor and object handles are made without an exchange, so they succeed on a
    // connection that has no port. BFILEs and descriptors are counted on the connection's lists.
    ASSERT_EQ(vexa_alloc_bfile(con_, &bf), 0);
    ASSERT_EQ(vexa_alloc_desc(con_, &desc), 0);
    ASSERT_EQ(vexa_alloc_handle(VSQL_HANDLE_OBJECT, con_, &obj), 0);
    EXPECT_EQ(C()->bfiles.count, 1u);
    EXPECT_EQ(C()->descs.count, 1u);
    EXPECT_EQ(vexa_free_bfile(bf), 0);
    EXPECT_EQ(vexa_free_handle(VSQL_HANDLE_DESC, desc), 0);
    EXPECT_EQ(vexa_free_handle(VSQL_HANDLE_OBJECT, obj), 0);
    // The handle was released a few lines above, and a second free is answered with -2, just as
    // for an environment.
    EXPECT_EQ(vexa_free_bfile(bf), -2);
    // The connection is marked logged in but has no port: the server cannot be
    // reached, the statement is released again and the exchange code is on the
    // connection.
    vhstmt stmt = nullptr;
    // A statement, unlike the handles above, needs the server. The failed allocation must leave
    // nothing behind: the output is still null and the connection's list is empty again.
    EXPECT_EQ(vexa_alloc_stmt(con_, &stmt), -1);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_).first, -70025);
    EXPECT_EQ(C()->stmts.count, 0u);
}

TEST_F(Handles, LobLocatorsNeedNoLogin)
{
    vhloblctr lob = nullptr;
    // No login is set in this test, so the locator is allocated on a connection that was never
    // opened. It joins the connection's list and leaves it again when freed.
    ASSERT_EQ(vexa_alloc_lob_locator2(con_, &lob), 0);
    EXPECT_EQ(C()->lobs.count, 1u);
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);
    EXPECT_EQ(C()->lobs.count, 0u);
    EXPECT_EQ(vexa_free_lob_locator(lob), -2);
    // One left listed is released with its connection.
    ASSERT_EQ(vexa_alloc_lob_locator2(con_, &lob), 0);
    vhstmt_t* s = server_stmt();
    vhloblctr lob2 = nullptr;
    // The generic call takes a statement as the parent of a locator, while vexa_alloc_lob_locator2
    // takes the connection itself.
    EXPECT_EQ(vexa_alloc_handle(VSQL_HANDLE_LOB_LOCATOR, s, &lob2), 0);
    EXPECT_EQ(vexa_free_lob_locator(lob2), 0);
    EXPECT_EQ(vexa_alloc_lob_locator(s, nullptr), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_STMT, s).first, -70023);
    // Without its server side the statement no longer counts as a usable handle for these two
    // calls: they answer -2 and do not add a record.
    s->svr_stmt = 0;
    EXPECT_EQ(vexa_alloc_lob_locator(s, &lob2), -2);
    EXPECT_EQ(vexa_get_explain(s), -2);
}

TEST_F(Handles, PooledStatementRefusesItsOldPointer)
{
    vhstmt_t* s = server_stmt();
    // The server free fails without an exchange: only the pool path is taken.
    ASSERT_EQ(vexa_free_stmt(s), 0);
    // Freeing moved the statement from the list to the pool. Its memory is still there, but its
    // handle is no longer valid, so the old pointer is refused with -2 even though it points at an
    // existing record.
    EXPECT_EQ(C()->stmts.count, 0u);
    EXPECT_EQ(C()->stmt_pool.count, 1u);
    EXPECT_EQ(vexa_free_stmt(s), -2);
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_STMT, s, 1, nullptr, nullptr, 0, nullptr), -2);
    // An allocation needs the login mark. The changed quote setting shows that a reused statement
    // takes over the connection's current settings and does not keep its earlier ones.
    C()->login = 1;
    C()->quote_replace = 1;
    vhstmt again = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con_, &again), 0);
    // The same record comes back with its server id 7, so no exchange was needed. That is why the
    // allocation succeeds without a port, while LoggedInConnectionStaysUsable fails at this step
    // with an empty pool.
    EXPECT_EQ(again, s);
    EXPECT_EQ(s->stmt_id, 7u);
    EXPECT_EQ(s->quote_replace, 1);
    EXPECT_EQ(C()->stmt_pool.count, 0u);
    EXPECT_EQ(C()->stmts.count, 1u);
    // A statement pending another asynchronous operation is not freed.
    s->async_op = 3;
    // The refusal leaves the statement valid, so its diagnostic area can still be read and the
    // operation cleared afterwards.
    EXPECT_EQ(vexa_free_stmt(s), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_STMT, s).first, -70026);
    s->async_op = 0;
    // Statements still listed and pooled go with the connection.
    C()->use_stmt_pool = 0;
    // This second statement stays on the list, next to the first, for TearDown to release along
    // with the connection.
    server_stmt();
}

TEST_F(Handles, FreedDescriptorGivesTheImplicitOnesBack)
{
    C()->login = 1;
    vhdesc d = nullptr;
    ASSERT_EQ(vexa_alloc_desc(con_, &d), 0);
    auto* desc = static_cast<vhdesc_t*>(d);
    // The statement is made by the low-level call and listed by hand, without the server marks
    // that server_stmt() sets.
    vhstmt_t* s = vexa_alloc_stmt_low(C());
    vexa_lst_append(&C()->stmts, s, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
    // The statement uses one explicit descriptor for both rows and parameters. It is on the
    // descriptor's user list once, through its own pair of links, so it can be on the connection's
    // list at the same time.
    s->cur_ard = desc;
    s->cur_apd = desc;
    vexa_lst_append(&desc->users, s, offsetof(vhstmt_t, desc_prev), offsetof(vhstmt_t, desc_next));
    // Freeing the descriptor walks its users and points each back at the descriptors built into
    // the statement. Without that, cur_ard and cur_apd would refer to released memory.
    EXPECT_EQ(vexa_free_desc(d), 0);
    EXPECT_EQ(s->cur_ard, &s->imp_ard);
    EXPECT_EQ(s->cur_apd, &s->imp_apd);
    EXPECT_EQ(C()->descs.count, 0u);
    // An implicit descriptor is part of its statement and cannot be freed on its own. The refusal
    // is recorded on the descriptor, which stays valid.
    EXPECT_EQ(vexa_free_desc(&s->imp_ard), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DESC, &s->imp_ard),
              std::make_pair(-70043, std::string("Ivalid descriptor type")));
    EXPECT_EQ(vexa_free_stmt(s), 0);
    // Releasing the statement invalidates the descriptors inside it too, so their old handles give
    // -2.
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_DESC, &s->imp_ard, 1, nullptr, nullptr, 0, nullptr),
              -2);
}

TEST_F(Handles, EndTransaction)
{
    // No connections: every one (none) failed.
    vhenv env2 = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env2), 0);
    EXPECT_EQ(vexa_end_tran(VSQL_HANDLE_ENV, env2, VSQL_COMMIT), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_ENV, env2).first, -70022);
    EXPECT_EQ(vexa_free_env(env2), 0);

    // The value 2 is neither commit nor rollback and is refused with -70021 before any connection
    // is looked at, for a connection and for an environment alike.
    EXPECT_EQ(vexa_end_tran(VSQL_HANDLE_DBC, con_, 2), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_), std::make_pair(-70021, std::string("Invalid operation")));
    EXPECT_EQ(vexa_end_tran(VSQL_HANDLE_ENV, env_, 2), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_ENV, env_).first, -70021);
    // A connection that is not logged in cannot commit: all failed.
    EXPECT_EQ(vexa_end_tran(VSQL_HANDLE_ENV, env_, VSQL_ROLLBACK), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_ENV, env_),
              std::make_pair(-70022, std::string("Transaction state unknown")));
    // Asked directly, the connection records the real reason, -70025. Through the environment the
    // caller sees just the summary code -70022.
    EXPECT_EQ(vexa_end_tran(VSQL_HANDLE_DBC, con_, VSQL_COMMIT), -1);
    EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_).first, -70025);
}

TEST(HandleThreads, ManyThreadsAllocateAndFree)
{
    // All eight threads hang their connections on this one environment, so its list and its
    // counter are shared; the environments they allocate for themselves test the library-wide
    // registration.
    vhenv env = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; t++) {
        // The threads count failures in an atomic and the main thread checks it after joining, so
        // a failing round does not stop the others.
        threads.emplace_back([&] {
            for (int i = 0; i < 200; i++) {
                vhcon con = nullptr;
                vhloblctr lob = nullptr;
                vhenv own = nullptr;
                if (vexa_alloc_con(env, &con) != 0 || vexa_alloc_lob_locator2(con, &lob) != 0 ||
                    vexa_alloc_env(&own) != 0) {
                    failures++;
                    continue;
                }
                // A stale handle of another thread never reads released memory.
                if (vexa_free_lob_locator(lob) != 0 || vexa_free_lob_locator(lob) != -2 ||
                    vexa_free_con(con) != 0 || vexa_free_con(con) != -2 ||
                    vexa_free_env(own) != 0) {
                    failures++;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // 8 * 200 = 1600 connections came and went. A count other than zero would mean that an
    // increment or a decrement was lost between threads, and the environment could not be freed.
    EXPECT_EQ(static_cast<vhenv_t*>(env)->n_con, 0u);
    EXPECT_EQ(vexa_free_env(env), 0);
}

// Threads allocating and freeing connections on one environment clear and fill its
// diagnostic area (a null output gives -70023) while others read it: every read
// sees a whole record or none.
TEST(HandleThreads, EnvironmentDiagnosticsUnderConnectionsComingAndGoing)
{
    vhenv env = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    // done tells the readers to stop, and bad gathers the failures of both groups; both are atomic
    // because all the threads share them.
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; t++) {
        readers.emplace_back([&] {
            while (!done.load()) {
                int32_t code = 0;
                char text[256];
                int16_t len = 0;
                int32_t rc =
                    vexa_get_diag_rec(VSQL_HANDLE_ENV, env, 1, &code, text, sizeof(text), &len);
                // The writers cause no error but the null output, so a record that can be read
                // must have code -70023, a text, and a terminator exactly at the reported length.
                // Anything else would be a mixture of two writes. A return other than 0 means
                // there was no record at that moment, which is allowed.
                if (rc == 0 && (code != -70023 || len == 0 || text[len] != '\0')) {
                    bad++;
                }
                // Each allocation clears the area and then adds its record, two steps
                // under the area's lock: writers side by side may leave one record each.
                int32_t n = -1;
                // The upper bound is the number of writers: each can leave one record if several
                // clear the area before any of them adds to it.
                if (vexa_get_diag_field(VSQL_HANDLE_ENV, env, 0, VSQL_DIAG_NUMBER, &n, 0,
                                        nullptr) != 0 ||
                    n < 0 || n > 4) {
                    bad++;
                }
            }
        });
    }
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; t++) {
        writers.emplace_back([&] {
            for (int i = 0; i < 300; i++) {
                vhcon con = nullptr;
                // One round in three fails by design and fills the area. The other two allocate
                // and free a connection, which clears it, so the readers meet both states.
                if (i % 3 == 0) {
                    if (vexa_alloc_con(env, nullptr) != -1) {
                        bad++;
                    }
                } else if (vexa_alloc_con(env, &con) != 0 || vexa_free_con(con) != 0) {
                    bad++;
                }
            }
        });
    }
    // The writers are joined before done is set, so reading goes on for as long as anything is
    // written. The readers are joined before the environment they read from is freed.
    for (std::thread& t : writers) {
        t.join();
    }
    done = true;
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(vexa_free_env(env), 0);
}

// ---------------------------------------------------------------- diagnostics

class Diag : public Handles {
protected:
    vexa_diag* D() { return &C()->diag; }
    // Adds a record at column 3, row 9, in the connection's own language and code page. Without a
    // text the catalogue supplies one for the code.
    void add(int32_t code, const char* text = nullptr)
    {
        vexa_diag_add_rec(D(), code, 3, 9, text, C()->lang_id, C()->local_code);
    }
};

TEST_F(Diag, RecordsGrowInBlocksOfThree)
{
    struct Step {
        int32_t count;
        int32_t capacity;
    };
    // One record is built into the area and further ones come in blocks of three, so the capacity
    // goes 1, 4, 7, 10. The second, fifth and eighth records each open a new block.
    const Step steps[] = {{1, 1}, {2, 4}, {4, 4}, {5, 7}, {7, 7}, {8, 10}};
    int32_t n = 0;
    for (const Step& s : steps) {
        while (n < s.count) {
            add(-70000 - n);
            n++;
        }
        EXPECT_EQ(D()->capacity, s.capacity) << s.count;
    }
    // Record numbers start at 1. Number 1 is the built-in record, 2 to 4 fill the first block and
    // 5 is the first of the next, so a look-up takes 1 off and walks the chain of blocks.
    EXPECT_EQ(vexa_get_diag_nth_rec(D(), 1), &D()->rec1);
    EXPECT_EQ(vexa_get_diag_nth_rec(D(), 2), &D()->first->recs[0]);
    EXPECT_EQ(vexa_get_diag_nth_rec(D(), 4), &D()->first->recs[2]);
    EXPECT_EQ(vexa_get_diag_nth_rec(D(), 5), &D()->first->next->recs[0]);
    for (int16_t i = 1; i <= 8; i++) {
        EXPECT_EQ(rec(VSQL_HANDLE_DBC, con_, i).first, -70000 - (i - 1));
    }
    int32_t col = 0;
    int64_t row = 0;
    EXPECT_EQ(
        vexa_get_diag_field(VSQL_HANDLE_DBC, con_, 8, VSQL_DIAG_COLUMN_NUMBER, &col, 0, nullptr),
        0);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_DBC, con_, 8, VSQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
              0);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 9);
    // Clearing drops the chained blocks as well, leaving the area at its starting capacity.
    vexa_diag_clear(D());
    EXPECT_EQ(D()->count, 0);
    EXPECT_EQ(D()->capacity, 1);
    EXPECT_EQ(D()->first, nullptr);
}

TEST_F(Diag, LongTextsAndTheTextRule)
{
    std::string text(300, 'x');
    // The last character differs from the rest, so a text cut short or put together wrongly cannot
    // pass the comparison.
    text[299] = 'z';
    add(-6001, text.c_str());
    char big[512];
    slength len = 0;
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_DBC, con_, 1, VSQL_DIAG_MESSAGE_TEXT, big,
                                  sizeof(big), &len),
              0);
    EXPECT_EQ(std::string(big), text);
    EXPECT_EQ(len, 300);

    char msg[100];
    int16_t tl = 0;
    int32_t code = 0;
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_DBC, con_, 1, &code, msg, sizeof(msg), &tl), 0);
    EXPECT_EQ(code, -6001);
    // vexa_get_diag_rec reports the length it delivered, 99 characters in a 100-byte buffer, and
    // returns 0 although the text was cut. vexa_get_diag_field, below, reports the full length of
    // 300 and returns 1 instead.
    EXPECT_EQ(tl, 99);
    EXPECT_EQ(std::string(msg), text.substr(0, 99));

    struct Cut {
        slength buf;
        int32_t rc;
        std::string got;  // "?" bytes stay untouched
    };
    // Buffers of 0 and 1 leave the output untouched and return 1; 3 bytes hold two characters and
    // the terminator; 301 is the smallest size that takes all 300 characters. A negative size is
    // an error, and then the length is not written either.
    const Cut cuts[] = {
        {1, 1, "????"}, {0, 1, "????"}, {3, 1, "xx"}, {-1, -1, "????"}, {301, 0, text}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.buf);
        char out[512];
        memcpy(out, "????", 5);
        // A length no call would report, so the check below can tell "not written" from a real
        // value.
        len = -5;
        EXPECT_EQ(
            vexa_get_diag_field(VSQL_HANDLE_DBC, con_, 1, VSQL_DIAG_MESSAGE_TEXT, out, c.buf, &len),
            c.rc);
        EXPECT_EQ(std::string(out), c.got);
        EXPECT_EQ(len, c.rc == -1 ? -5 : 300);
    }
}

TEST_F(Diag, RecordNumbersAndFieldIds)
{
    add(-70017);
    struct Case {
        int16_t rec;
        int16_t field;
        int32_t rc;
    };
    // The record number is looked at before the field: number 2 gives 100, no such record, even
    // with the unknown field 999, while the same field on record 1 gives -1. Number 0 stands for
    // the header and accepts header fields only; the function code and execution id are refused
    // there because the handle is a connection.
    const Case cases[] = {
        {0, VSQL_DIAG_ERROR_CODE, -1},
        {-1, VSQL_DIAG_ERROR_CODE, -1},
        {2, VSQL_DIAG_ERROR_CODE, 100},
        {1, VSQL_DIAG_ERROR_CODE, 0},
        {1, 999, -1},
        {2, 999, 100},
        {0, VSQL_DIAG_NUMBER, 0},
        {0, VSQL_DIAG_DYNAMIC_FUNCTION_CODE, -1},
        {0, VSQL_DIAG_EXECID, -1},
        {0, VSQL_DIAG_SERVER_STAT, 0},
    };
    for (const Case& c : cases) {
        char v[64];
        slength len = 0;
        EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_DBC, con_, c.rec, c.field, v, sizeof(v), &len),
                  c.rc)
            << c.rec << " " << c.field;
    }
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_DBC, con_, 0, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_DBC, con_, 2, nullptr, nullptr, 0, nullptr), 100);
    // Without a buffer only the code is reported; nothing is cleared by reading.
    int32_t code = 0;
    EXPECT_EQ(vexa_get_diag_rec(VSQL_HANDLE_DBC, con_, 1, &code, nullptr, 10, nullptr), 0);
    EXPECT_EQ(code, -70017);
    // Reading does not use records up: after all the calls above the area still holds its one
    // record.
    EXPECT_EQ(D()->count, 1);
}

TEST_F(Diag, StatementHeaderFields)
{
    vhstmt_t* s = server_stmt();
    vexa_diag* d = &s->diag;
    uint8_t rowid[12];
    slength len = 0;
    // With a size of 0 the call succeeds and still reports 12, the length of a row id. A size of 8
    // is an error rather than a truncation, because part of a row id is of no use.
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_ROWID, rowid, 0, &len), 0);
    EXPECT_EQ(len, 12);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_ROWID, rowid, 8, &len), -1);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_ROWID, rowid, 12, &len), 0);
    // Twelve bytes of 0xFF are what an area without a row id holds, and clearing it brings them
    // back.
    EXPECT_EQ(std::vector<uint8_t>(rowid, rowid + 12), std::vector<uint8_t>(12, 0xFF));
    // The server state belongs to connections, so asking a statement is an error. Print and
    // explain texts are statement fields, and their absence is reported as 100, no data.
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_SERVER_STAT, rowid, 12, &len),
              -1);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_PRINT_INFO, rowid, 12, &len),
              100);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_EXPLAIN, rowid, 12, &len), 100);

    int64_t rows = 0;
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_ROW_COUNT, &rows, 0, nullptr),
              0);
    EXPECT_EQ(rows, -1);
    // What the execute path would leave: an UPDATE of 5 rows with a row id.
    d->dfc = vexa_sqlret2fcode(159);
    d->row_count = 5;
    d->exec_id = 42;
    memset(d->rowid, 1, sizeof(d->rowid));
    // The area takes this text over and vexa_diag_clear drops it, so it is allocated from the
    // library's own memory manager and not with plain malloc or new.
    d->print_info = static_cast<char*>(di_malloc(&vexa_mem_mgmt, 6, __FILE__, __LINE__));
    memcpy(d->print_info, "hello", 6);
    vexa_diag_add_rec(d, 104, -1, -1, nullptr, 1, 1);
    char text[8];
    // Texts in the header follow the same rule as message texts: 4 bytes hold "hel" and the
    // terminator, the return is 1 and the length is the full 5.
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_PRINT_INFO, text, 4, &len), 1);
    EXPECT_STREQ(text, "hel");
    EXPECT_EQ(len, 5);
    int32_t v = 0;
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_DYNAMIC_FUNCTION_CODE, &v, 0,
                                  nullptr),
              0);
    EXPECT_EQ(v, 4);

    // Clearing resets the records, the execution id, the row id and the print text, but leaves the
    // row count: it still reads 5 afterwards.
    vexa_diag_clear(d);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_NUMBER, &v, 0, nullptr), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_EXECID, &v, 0, nullptr), 0);
    EXPECT_EQ(v, -1);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_STMT, s, 0, VSQL_DIAG_ROW_COUNT, &rows, 0, nullptr),
              0);
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(d->rowid[0], 0xFF);
    EXPECT_EQ(d->print_info, nullptr);
    s->svr_stmt = 0;
}

TEST_F(Diag, ServerStateText)
{
    char text[128];
    slength len = 0;
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_DBC, con_, 0, VSQL_DIAG_SERVER_STAT, text,
                                  sizeof(text), &len),
              0);
    // The state of a connection that was never opened is 0xFFFF, which has no row in the state
    // table.
    EXPECT_STREQ(text, "Unknown stat");
    vexa_key_info& k = C()->svr[0]->key;
    snprintf(k.host, sizeof(k.host), "db1");
    // State 4 reads as open and mode 1 as primary. No port was set, so the text shows 5236.
    k.svr_stat = 4;
    k.svr_mode = 1;
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_DBC, con_, 0, VSQL_DIAG_SERVER_STAT, text,
                                  sizeof(text), &len),
              0);
    EXPECT_STREQ(text, "Server[db1:5236]:mode is primary, state is open");
    // Over a local socket there is no port and the text shows 0. Mode 7 is not a known mode and
    // reads as normal.
    C()->unix_socket = 1;
    k.svr_stat = 5;
    k.svr_mode = 7;
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_DBC, con_, 0, VSQL_DIAG_SERVER_STAT, text,
                                  sizeof(text), &len),
              0);
    EXPECT_STREQ(text, "Server[db1:0]:mode is normal, state is suspend");

    struct Row {
        uint16_t state, mode;
        int32_t row;
    };
    // Each known state has three rows: primary, standing at mode 1, then mode 2, then everything
    // else as normal. So state 5 uses rows 1 to 3, state 3 rows 4 to 6 and state 4 rows 7 to 9.
    // Any other state falls to row 0, the unknown one, whatever its mode.
    const Row rows[] = {{5, 1, 1}, {5, 2, 2}, {5, 0, 3}, {3, 1, 4}, {3, 2, 5},     {3, 9, 6},
                        {4, 1, 7}, {4, 2, 8}, {4, 3, 9}, {1, 1, 0}, {0xFFFF, 1, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(vexa_svr_stat_mode_chk(r.state, r.mode), r.row) << r.state << "/" << r.mode;
    }
}

TEST_F(Diag, CopyAppendsAndCopyOntoItselfChangesNothing)
{
    add(-70001);
    add(-6001, std::string(280, 'q').c_str());
    // Source and target are the same area, which has to be noticed first: appending while walking
    // the same records would double them or never come to an end.
    vexa_copy_diag_info(D(), D());
    EXPECT_EQ(D()->count, 2);
    vexa_diag other;
    vexa_init_diag(&other, VSQL_HANDLE_STMT, nullptr);
    vexa_diag_add_rec(&other, 70004, -1, -1, nullptr, 1, 1);
    // The copy goes behind the record already present, so 1 + 2 = 3, with the order of the source
    // kept. Long texts and the column number come along unchanged.
    vexa_copy_diag_info(D(), &other);
    ASSERT_EQ(other.count, 3);
    EXPECT_STREQ(vexa_get_diag_nth_rec(&other, 1)->text, "String truncate");
    EXPECT_EQ(vexa_get_diag_nth_rec(&other, 2)->code, -70001);
    EXPECT_EQ(vexa_get_diag_nth_rec(&other, 3)->text, std::string(280, 'q'));
    EXPECT_EQ(vexa_get_diag_nth_rec(&other, 3)->col, 3);
    // The area is not part of any handle, so no handle's release will clean it up; it is cleared
    // and closed here.
    vexa_diag_clear(&other);
    vexa_deinit_diag(&other);
}

TEST(DiagCodes, DynamicFunctionCodes)
{
    // The pairs include numbers at the edges of the known range and in its gaps (127, 156, 163,
    // 276), which must give 0 and not the code of a neighbour.
    const std::pair<uint16_t, uint16_t> pairs[] = {
        {128, 5},  {143, 81}, {157, 2}, {158, 3},  {159, 4},  {160, 1},
        {162, 28}, {166, 19}, {197, 1}, {248, 79}, {249, 78}, {275, 99},
        {0, 0},    {127, 0},  {156, 0}, {163, 0},  {276, 0},  {0xFFFF, 0}};
    for (const auto& p : pairs) {
        EXPECT_EQ(vexa_sqlret2fcode(p.first), p.second) << p.first;
    }
}

// ---------------------------------------------------------------- catalogue

std::string
text_of(int32_t code, uint32_t lang, uint32_t local)
{
    vexa_diag d;
    vexa_init_diag(&d, VSQL_HANDLE_STMT, nullptr);
    vexa_diag_add_rec(&d, code, -1, -1, nullptr, lang, local);
    std::string t = d.count == 1 ? d.rec1.text : "<none>";
    vexa_diag_clear(&d);
    vexa_deinit_diag(&d);
    return t;
}

TEST(Catalogue, TextsByLanguageAndCodePage)
{
    struct Case {
        int32_t code;
        uint32_t lang, local;
        std::string want;
    };
    // The same code is asked for in several languages and code pages. Language 7 is not known and
    // falls back to English. Several codes inside the tables have an empty text on purpose of the
    // table itself, and codes one past either end must give an empty text as well, not the content
    // of a neighbouring row.
    const Case cases[] = {
        {-70019, 1, 1, "Network communication failure"},
        {-70019, 7, 10, "Network communication failure"},
        {-70019, 0, 1, "\xe7\xbd\x91\xe7\xbb\x9c\xe9\x80\x9a\xe4\xbf\xa1\xe5\xbc\x82\xe5\xb8\xb8"},
        {-70019, 0, 10, "\xcd\xf8\xc2\xe7\xcd\xa8\xd0\xc5\xd2\xec\xb3\xa3"},
        {101, 2, 3, "\xa6\x72\xb2\xc5\xa6\xea\xba\x49\xc2\x5f"},
        {101, 2, 1, "\xe5\xad\x97\xe7\xac\xa6\xe4\xb8\xb2\xe6\x88\xaa\xe6\x96\xb7"},
        {-70065, 1, 1, "Connection exception, switch the current connection sucessful"},
        {-70066, 1, 1, "Connection exception, failed to switch the current connection"},
        {-70118, 1, 1, "The async execting can not switch stmt"},
        {70017, 1, 1, "Client date format is too long after transcoding"},
        {128, 1, 1, "The server connection option error"},
        {70016, 0, 1, ""},
        {116, 2, 3, ""},
        {118, 1, 1, ""},
        {124, 0, 1, ""},
        // Outside the tables: no lookup beyond their ends.
        {-70119, 1, 1, ""},
        {70018, 1, 1, ""},
        {129, 0, 1, ""},
        {-6001, 2, 3, ""},
        {99, 1, 1, ""},
        {0, 1, 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_of(c.code, c.lang, c.local), c.want) << c.code << " lang " << c.lang;
    }
}

bool
converts(const char* text, pg_encoding from, pg_encoding to, std::string* out)
{
    char buf[1024];
    uint64_t chars = 0, used = 0, written = 0;
    size_t n = strlen(text);
    // One side of each conversion is UTF-8, so the direction follows from the source alone. Going
    // from GB18030 to BIG5 therefore takes two calls, as the test below does.
    int32_t rc = from == PG_UTF8
                     ? xq_UtfToLocal(text, n, to, buf, sizeof(buf), &chars, &used, &written)
                     : xq_LocalToUtf(text, n, from, buf, sizeof(buf), &chars, &used, &written);
    out->assign(buf, written);
    // Success needs the whole input to be used; a conversion that stops early at a bad byte
    // sequence counts as failed.
    return rc == 0 && used == n;
}

TEST(Catalogue, EveryRowIsValidInEveryForm)
{
    struct Table {
        const vexa_msg_row* rows;
        int32_t n;
        int32_t want;
    };
    // The row counts are fixed here as well, so a row added or removed without changing this test
    // is noticed. The look-up finds a row by its position, which makes a shifted row give wrong
    // texts for the codes after it.
    const Table tables[] = {{vexa_err_info, VEXA_ERR_INFO_ROWS, 119},
                            {vexa_warn_info, VEXA_WARN_INFO_ROWS, 18},
                            {svr_warn_info, SVR_WARN_INFO_ROWS, 29},
                            {vexa_svr_md_stat, VEXA_SVR_MD_STAT_ROWS, 10}};
    for (const Table& t : tables) {
        EXPECT_EQ(t.n, t.want);
        for (int32_t i = 0; i < t.n; i++) {
            const vexa_msg_row& r = t.rows[i];
            SCOPED_TRACE(r.en);
            // A code either has a text in all three languages or in none.
            bool empty = r.en[0] == '\0';
            EXPECT_EQ(empty, r.zhs[0] == '\0');
            EXPECT_EQ(empty, r.zht[0] == '\0');
            for (const char* p = r.en; *p != '\0'; p++) {
                EXPECT_LT(static_cast<unsigned char>(*p), 0x80);
            }
            std::string zhs, zht, big5;
            EXPECT_TRUE(converts(r.zhs, PG_GB18030, PG_UTF8, &zhs));
            EXPECT_TRUE(converts(r.zht, PG_GB18030, PG_UTF8, &zht));
            // Every Traditional character has a BIG5 form (no replacement marks).
            EXPECT_TRUE(converts(zht.c_str(), PG_UTF8, PG_BIG5, &big5));
            EXPECT_EQ(big5.find('?'), std::string::npos);
            EXPECT_LE(zhs.size(), 256u);
        }
    }
    // The texts are compared letter by letter, spelling included, because applications may match
    // on them.
    const std::pair<int32_t, const char*> spelled[] = {
        {-70000, "General error"},
        {-70043, "Ivalid descriptor type"},
        {-70046, "Invalid curosr position"},
        {-70102, "Encryption and decryption device failre"},
        {112, "Not intergrated UTF8 charactor"},
        {70000, "Success"},
        {100, "Empty result"}};
    for (const auto& s : spelled) {
        ASSERT_NE(vexa_msg_tbl_row(s.first), nullptr);
        EXPECT_STREQ(vexa_msg_tbl_row(s.first)->en, s.second);
    }
}

// ---------------------------------------------------------------- trace

// A temporary working directory, and the trace path restored afterwards.
class Trace : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_vexa_trace_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        old_ = fs::current_path();
        // The switch value "1" writes to a relative path, so the test moves into a directory of
        // its own and finds the file there.
        fs::current_path(dir_);
        memcpy(saved_, vexa_trc_dir, sizeof(saved_));
    }
    void TearDown() override
    {
        memcpy(vexa_trc_dir, saved_, sizeof(saved_));
        // The working directory is left before it is removed, and the global trace path is put
        // back so that later tests do not write to a deleted place.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static unsigned mode_of(const fs::path& p)
    {
        struct stat st;
        // Keeps the nine permission bits. A file that cannot be examined gives 0, which no
        // expected mode in these tests equals.
        return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
    fs::path dir_, old_;
    char saved_[VEXA_TRC_DIR_MAX + 1];
};

TEST_F(Trace, SwitchValues)
{
    struct Case {
        std::string value;
        std::string path;
    };
    // "0" turns the trace off, "1" chooses the default file and anything else is a path. 256
    // characters is the longest path accepted; one of 257 turns the trace off rather than being
    // cut to a different file name.
    const Case cases[] = {{"0", ""},
                          {"1", "./vexa_trace.log"},
                          {"/x/t.log", "/x/t.log"},
                          {std::string(256, 'a'), std::string(256, 'a')},
                          {std::string(257, 'a'), ""}};
    for (const Case& c : cases) {
        // A path is set first, so that an empty result shows the value really cleared it and was
        // not just ignored.
        vexa_trace_init("/stale");
        vexa_trace_init(c.value.c_str());
        EXPECT_EQ(std::string(vexa_trc_dir), c.path) << c.value.size();
    }
    vexa_trace_init(nullptr);
    EXPECT_FALSE(vexa_trace_on());
    vhenv env = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    EXPECT_EQ(vexa_free_env(env), 0);
    // With the trace off, calls into the library must not create a file at all.
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Trace, RecordsAndTheirLayout)
{
    vexa_trace_init("1");
    vhenv env = nullptr;
    // The generic call passes on to vexa_alloc_env, which traces itself too, so the log shows one
    // pair of records nested in another.
    ASSERT_EQ(vexa_alloc_handle(VSQL_HANDLE_ENV, nullptr, &env), 0);
    vhcon con = nullptr;
    EXPECT_EQ(vexa_alloc_con(nullptr, &con), -2);
    EXPECT_EQ(vexa_get_diag_field(VSQL_HANDLE_ENV, env, 0, 999, nullptr, 0, nullptr), -1);
    EXPECT_EQ(vexa_free_env(env), 0);
    std::string log = read(dir_ / "vexa_trace.log");
    EXPECT_EQ(mode_of(dir_ / "vexa_trace.log"), 0600u);

    // Each record: header, call text ending in a newline, then an empty line.
    std::regex head(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\[\d+\]\[\d+\]\t(ENTER|EXIT) (\w+))");
    std::vector<std::string> calls;
    size_t pos = 0;
    while (pos < log.size()) {
        // An empty line ends each record, so the log is cut at double newlines. A tail without one
        // fails the test instead of being skipped.
        size_t end = log.find("\n\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string record = log.substr(pos, end - pos);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(record, m, head)) << record;
        calls.push_back(m[1].str() + " " + m[2].str());
        pos = end + 2;
    }
    const std::vector<std::string> want = {"ENTER vexa_alloc_handle",   "ENTER vexa_alloc_env",
                                           "EXIT vexa_alloc_env",       "EXIT vexa_alloc_handle",
                                           "ENTER vexa_alloc_con",      "EXIT vexa_alloc_con",
                                           "ENTER vexa_get_diag_field", "EXIT vexa_get_diag_field",
                                           "ENTER vexa_free_env",       "EXIT vexa_free_env"};
    EXPECT_EQ(calls, want);
    // Parameter lines start with 19 blanks and three tabs, followed by the type, a tab and the
    // value, with the symbolic name in brackets where there is one.
    const std::string par = std::string(19, ' ') + "\t\t\t";
    EXPECT_NE(log.find("\tENTER vexa_alloc_handle\n" + par + "svint2\t1(VSQL_HANDLE_ENV)\n" + par +
                       "vhandle\t"),
              std::string::npos);
    EXPECT_NE(log.find("EXIT vexa_alloc_con with return code (-2)\n" + par + "vhenv\t"),
              std::string::npos);
    // The out-parameter that was not written shows its null value.
    EXPECT_NE(log.find(par + "vhcon*\t"), std::string::npos);
    EXPECT_NE(log.find("(nil))\n"), std::string::npos);
    EXPECT_NE(log.find(par + "svint2\t999(NOT IMP)\n"), std::string::npos);
    EXPECT_NE(log.find("EXIT vexa_get_diag_field with return code (-1)\n"), std::string::npos);
}

TEST_F(Trace, UnwritableFileLosesTheRecordOnly)
{
    vexa_trace_init((dir_ / "missing" / "t.log").c_str());
    vhenv env = nullptr;
    // The folder does not exist, so the file cannot be opened. The traced call still has to
    // succeed, and the trace must not create the folder.
    EXPECT_EQ(vexa_alloc_env(&env), 0);
    EXPECT_EQ(vexa_free_env(env), 0);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// A link planted at the trace or dump file's name in the working folder, to a file
// of the user's or to one not yet there, receives nothing; nor does a FIFO.
TEST_F(Trace, PlantedLinksReceiveNothing)
{
    const fs::path target = dir_ / "target.txt";
    const fs::path absent = dir_ / "absent.txt";
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    // One writer for each of the two log files, both of which use a fixed name in the working
    // directory.
    const Case cases[] = {
        {"vexa_trace.log",
         [] {
             vexa_trace_init("1");
             vhenv env = nullptr;
             EXPECT_EQ(vexa_alloc_env(&env), 0);
             EXPECT_EQ(vexa_free_env(env), 0);
         }},
        {"vexa_msg_trc.log",
         [] {
             const char msg[] = "0123456789";
             vexa_trc_smsg(1, msg, 10);
             vexa_trc_rmsg(1, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link is tried with a target that exists, which must keep its content and mode, and
        // with one that does not, which must not come into being through the link.
        for (const fs::path& to : {target, absent}) {
            {
                std::ofstream(target) << "keep\n";
            }
            fs::permissions(target, fs::perms(0644));
            fs::remove(absent);
            // remove() deletes the link itself and not what it points to, so the target is still
            // there for the next round.
            fs::remove(dir_ / c.name);
            fs::create_symlink(to, dir_ / c.name);
            c.write();
            EXPECT_EQ(read(target), "keep\n");
            EXPECT_EQ(mode_of(target), 0644u);
            EXPECT_FALSE(fs::exists(absent));
        }
        fs::remove(dir_ / c.name);
        // Nobody reads from this FIFO, so an ordinary open for writing would wait for ever. The
        // call has to come back by itself.
        ASSERT_EQ(mkfifo((dir_ / c.name).c_str(), 0600), 0);
        c.write();
        fs::remove(dir_ / c.name);
        // Without a planted name the file is made, for the user alone.
        c.write();
        // Shows that the writer does produce output, so the untouched targets above are not simply
        // the result of a call that wrote nothing.
        EXPECT_FALSE(read(dir_ / c.name).empty());
        EXPECT_EQ(mode_of(dir_ / c.name), 0600u);
    }
}

TEST(TraceNames, TablesAndFallbacks)
{
    struct Case {
        const char* got;
        const char* want;
    };
    // Each table has its own answer for an unknown number: "UNKNOWN", "NOT IMP" or "UKNOWN". Names
    // and fallbacks are compared exactly as the trace prints them, odd spellings included.
    const Case cases[] = {
        {vexa_trc_get_hndl_type(5), "VSQL_HANDLE_LOB_LOCATOR"},
        {vexa_trc_get_hndl_type(8), "UNKNOWN"},
        {vexa_trc_get_type(1), "VSQL_ROLLBACK"},
        {vexa_trc_get_type(2), "UNKNOWN"},
        {vexa_trc_get_identifiertype_type(2), "VSQL_ROWVER"},
        {vexa_trc_get_cmd(200), "CMD_STARTUP"},
        {vexa_trc_get_cmd(11), "CMD_CANCLE"},
        {vexa_trc_get_cmd(10), "UNKNOWN"},
        {vexa_trc_get_env_attr(12353), "VSQL_ATTR_FNUM2CHAR_MODE"},
        {vexa_trc_get_env_attr(1), "NOT IMP"},
        {vexa_trc_get_con_attr(13457), "VSQL_ATTR_CATALOG_PRIV_MODE"},
        {vexa_trc_get_con_attr(12421), "NOT IMP"},
        {vexa_trc_get_stmt_attr(-2), "VSQL_ATTR_CURSOR_SENSITIVITY"},
        {vexa_trc_get_stmt_attr(20006), "VSQL_ATTR_PARAM_AFFECT_ROWS_PTR"},
        {vexa_trc_get_stmt_attr(13), "NOT IMP"},
        {vexa_trc_get_obj_desc_attr_id(7), "VSQL_ATTR_OBJ_SCHAME"},
        {vexa_trc_get_obj_attr_id(1), "VSQL_ATTR_OBJ_VAL_COUNT"},
        {vexa_trc_get_diag_id(104), "VSQL_DIAG_ROW_NUMBER"},
        {vexa_trc_get_desc_field_id(30001), "VSQL_DESC_OBJ_DESCRIPTOR2"},
        {vexa_trc_get_desc_field_id(3), "NOT IMP"},
        {vexa_trc_get_col_attr_id(3), "VSQL_COLUMN_LENGTH"},
        {vexa_trc_get_col_attr_id(1099), "VSQL_DESC_ALLOC_TYPE"},
        {vexa_trc_get_param_type(16), "VSQL_PARAM_OUTPUT_STREAM"},
        {vexa_trc_get_param_type(3), "UNKNOWN"},
        {vexa_trc_get_c_type(1003), "VSQL_C_CHAR"},
        {vexa_trc_get_c_type(0), "VSQL_C_NCHAR"},
        {vexa_trc_get_d_type(1), "VSQL_CHAR"},
        {vexa_trc_get_d_type(4), "NOT IMP"},
        {vexa_trc_get_bulk_op(7), "VSQL_FETCH_BY_BOOKMARK"},
        {vexa_trc_get_bulk_op(1), "UKNOWN"},
        {vexa_trc_get_fetch_type(8), "VSQL_FETCH_BOOKMARK"},
        {vexa_trc_get_fetch_type(0), "UKNOWN"},
        {vexa_trc_get_setpos_op(4), "VSQL_ADD"},
        {vexa_trc_get_setpos_locktype(2), "VSQL_LOCK_UNLOCK"},
        {vexa_trc_get_setpos_locktype(3), "UKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.got, c.want);
    }
}

TEST_F(Trace, MessageDumpsKeepCredentialsOut)
{
    // A message has its command at byte 4 and its body from byte 20. The bodies differ between the
    // three messages, so the log shows which of them were written out.
    uint8_t exec[24] = {};
    exec[4] = 6;  // EXECUTE
    memcpy(exec + 20, "SQL!", 4);
    uint8_t login[24] = {};
    login[4] = 1;  // LOGIN
    memcpy(login + 20, "PWD!", 4);
    uint8_t pwd[24] = {};
    pwd[4] = 25;
    memcpy(pwd + 20, "NEW!", 4);
    vexa_trc_smsg(3, exec, sizeof(exec));
    vexa_trc_smsg(3, login, sizeof(login));
    vexa_trc_smsg(4, pwd, sizeof(pwd));
    // Three bytes do not reach the command at byte 4, so the message has no command to judge by.
    // It is written out as it is, without reading past its end.
    vexa_trc_smsg(5, exec, 3);
    vexa_trc_rmsg(7, -1);
    vexa_trc_rmsg(7, 0);
    std::string log = read(dir_ / "vexa_msg_trc.log");
    EXPECT_EQ(mode_of(dir_ / "vexa_msg_trc.log"), 0600u);
    // For the login and for command 25 the line with the connection and the size remains, but the
    // content is left out. The expected string is built with explicit lengths because the messages
    // contain zero bytes, at which a plain C string would stop. Receive lines carry the outcome
    // alone and end in a single newline.
    std::string want =
        "Connection 3 sending 24 bytes: " +
        std::string(reinterpret_cast<char*>(exec), sizeof(exec)) + "\r\n" +
        "Connection 3 sending 24 bytes: \r\n" + "Connection 4 sending 24 bytes: \r\n" +
        "Connection 5 sending 3 bytes: " + std::string(reinterpret_cast<char*>(exec), 3) + "\r\n" +
        "Connection 7 recving : Failed.\n" + "Connection 7 recving : Succeeded.\n";
    EXPECT_EQ(log, want);
}

}  // namespace
