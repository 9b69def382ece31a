// The connection record: initial values, settings from a service and back,
// message-buffer lists, ports by protocol kind, the statement pool's rules and the
// names a login sends.
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_con_fixture.h"

namespace {

// Each ConRecord test starts from a freshly initialised library and connection that ConLib brings
// up with the text of initial_conf, then reads and changes the connection record directly through
// con_. Service settings reach the record in two steps: node resolves a name to its service node,
// and vexa_set_svc_conf applies that node to the connection. The other tests call the buffer,
// port, statement and batch functions directly and check the counters, pointers and flags they
// leave behind. Pointer comparisons with global_vexa_module tell a value borrowed from the library
// from one the connection holds itself.
class ConRecord : public ConLib {
protected:
    std::string initial_conf() override
    {
        // The lines before the first section are library-wide, so the library has two reconnect
        // errors. Section M sets nothing but the login mode, which lets a test prove that all
        // other settings stay put; section R has a list of its own to replace the library's.
        return "RECONNECTERRORS=(-1,-2)\n"
               "M=(m)\nR=(r)\n"
               "[M]\nLOGIN_MODE=(3)\n"
               "[R]\nRECONNECTERRORS=(-7)\nSERVER_OPTION=(opt=1)\nCOMPRESS_MSG=(0)\n";
    }
    // The list's read lock is already released when the node comes back; that works here because
    // no test in this file rewrites the service-name file. A name that fails to resolve is
    // reported here, since vexa_set_svc_conf also returns 70000 for a null node.
    conf_svc_node* node(const char* name)
    {
        conf_svc_node* n = nullptr;
        EXPECT_EQ(resolve(name, &n), 70000);
        return n;
    }
};

TEST_F(ConRecord, InitialValues)
{
    EXPECT_EQ(con_->cur_percent, 25u);
    EXPECT_EQ(con_->autocommit, 1);
    EXPECT_EQ(con_->no_open_trx, 1);
    EXPECT_EQ(con_->cursor_rollback, 2u);
    EXPECT_EQ(con_->max_rows, INT64_MAX);
    EXPECT_EQ(con_->query_timeout, 0);
    EXPECT_EQ(con_->use_stmt_pool, 1);
    EXPECT_EQ(con_->sync_thread, -1);
    EXPECT_STREQ(con_->dec_grp, ".,");
    EXPECT_EQ(con_->msg_free.count, 1u);
    // The first free buffer is embedded in the record itself, so it needs no allocation.
    EXPECT_EQ(con_->msg_free.first, &con_->msg_local);
    EXPECT_EQ(con_->msg_busy.count, 0u);
    // Same pointer, not just equal contents: the list is the library's, and the borrowed flag
    // records that.
    EXPECT_EQ(con_->reconnect_errors, global_vexa_module.reconnect_errors);
    EXPECT_EQ(con_->reconnect_errors_borrowed, 1);
    EXPECT_EQ(con_->server_option_borrowed, 1);
    EXPECT_EQ(con_->login_mode, global_vexa_module.login_mode);
    EXPECT_EQ(con_->svr_ini[0], 1u);
    EXPECT_NE(con_->host_name[0], '\0');
}

TEST_F(ConRecord, ServiceSettingsAndBackToTheLibrary)
{
    // Taken before any service is applied. The error list is kept as a pointer, so later checks
    // show whether it is still the very same list, while the certificate setting is copied as
    // text.
    struct {
        int32_t ep_selection, auto_reconnect, c2p_rebuild_mode;
        uint64_t switch_times;
        int16_t time_zone;
        uint16_t login_mode;
        uint32_t local_code;
        uint8_t msg_chk;
        int32_t* reconnect_errors;
        std::string login_cert;
    } lib = {con_->ep_selection, con_->auto_reconnect, con_->c2p_rebuild_mode,
             con_->switch_times, con_->time_zone,      con_->login_mode,
             con_->local_code,   con_->msg_chk,        con_->reconnect_errors,
             con_->login_cert};
    ASSERT_EQ(vexa_set_svc_conf(con_, node("M")), 70000);
    EXPECT_EQ(con_->login_mode, 3);
    EXPECT_EQ(con_->ep_selection, lib.ep_selection);
    EXPECT_EQ(con_->auto_reconnect, lib.auto_reconnect);
    EXPECT_EQ(con_->switch_times, lib.switch_times);
    EXPECT_EQ(con_->time_zone, lib.time_zone);
    EXPECT_EQ(con_->local_code, lib.local_code);
    EXPECT_EQ(con_->c2p_rebuild_mode, lib.c2p_rebuild_mode);
    EXPECT_EQ(con_->msg_chk, lib.msg_chk);
    EXPECT_EQ(con_->reconnect_errors, lib.reconnect_errors);
    EXPECT_EQ(con_->login_cert, lib.login_cert);

    // Values planted so that changes show: COMPRESS_MSG=(0) of service R must turn the 2 into 0,
    // and the later reset must turn port 7000 into 5236.
    con_->svr[0]->key.cpr_type = 2;
    con_->svr[0]->key.port = 7000;
    ASSERT_EQ(vexa_set_svc_conf(con_, node("R")), 70000);
    // The service's list replaces the library's instead of extending it: one entry, not three.
    ASSERT_EQ(con_->n_reconnect_errors, 1u);
    EXPECT_EQ(con_->reconnect_errors[0], -7);
    EXPECT_EQ(con_->reconnect_errors_borrowed, 0);
    EXPECT_STREQ(con_->server_option, "opt=1");
    EXPECT_EQ(con_->server_option_borrowed, 0);
    EXPECT_EQ(con_->svr[0]->key.cpr_type, 0);
    EXPECT_EQ(con_->login_mode, 3);  // applied on top of the earlier service

    // After logout the library's list is borrowed again and the port is 5236.
    vexa_reset_svc_conf(con_);
    EXPECT_EQ(con_->reconnect_errors, global_vexa_module.reconnect_errors);
    EXPECT_EQ(con_->n_reconnect_errors, 2u);
    EXPECT_EQ(con_->reconnect_errors_borrowed, 1);
    EXPECT_EQ(con_->server_option, global_vexa_module.server_option);
    EXPECT_EQ(con_->login_mode, lib.login_mode);
    EXPECT_EQ(con_->svr[0]->key.port, 5236);
    // A node without settings changes nothing.
    EXPECT_EQ(vexa_set_svc_conf(con_, nullptr), 70000);
}

TEST_F(ConRecord, BuffersComeFromTheTailAndGoBackToTheHead)
{
    msgbuf* a = vexa_alloc_con_msgbuf(con_);
    ASSERT_EQ(a, &con_->msg_local);
    // The embedded buffer is busy now, so the free list is empty and a second buffer has to be
    // created.
    msgbuf* b = vexa_alloc_con_msgbuf(con_);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, MSGBUF_KIND_OTHER);
    EXPECT_EQ(con_->msg_busy.count, 2u);
    // Makes the buffer look used, so that the reset of svr_side to -1 on release can be seen.
    b->svr_side = 1;
    msgbuf_set_ncmd(b, 200);
    // The order matters: a goes to the head, then b in front of it, which leaves a at the tail to
    // be handed out first.
    vexa_release_con_msgbuf(con_, a);
    vexa_release_con_msgbuf(con_, b);
    vexa_release_con_msgbuf(con_, b);  // a second give-back changes nothing
    EXPECT_EQ(con_->msg_free.count, 2u);
    EXPECT_EQ(con_->msg_busy.count, 0u);
    EXPECT_EQ(b->svr_side, -1);
    // Tail first: A, then B; a heap buffer is reused, never freed meanwhile.
    EXPECT_EQ(vexa_alloc_con_msgbuf(con_), a);
    EXPECT_EQ(vexa_alloc_con_msgbuf(con_), b);
    vexa_release_con_msgbuf(con_, a);
    // b stays busy: the release of the connection frees it too.
}

TEST_F(ConRecord, PortsByProtocolKind)
{
    struct {
        uint32_t protocol;
        int32_t kind;
        char marker;
    } cases[] = {
        {0, VIO_KIND_TCP, 0},  {1, VIO_KIND_UDP, 0},  {2, VIO_KIND_IPC, 'C'},
        {3, VIO_KIND_RDMA, 0}, {4, VIO_KIND_UNIX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        con_->protocol_type = c.protocol;
        // Set for every kind, yet only the TCP port may take it over; the others must show 0.
        con_->tcp_ack_timeout = 33;
        ASSERT_EQ(vexa_init_comm_port(con_), 1);
        comm_port* p = con_->svr[0]->port;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->vio.kind, c.kind);
        EXPECT_EQ(p->ipc.marker, c.marker);
        EXPECT_EQ(p->ack_timeout, c.protocol == 0 ? 33u : 0u);
        // The cast relies on the comm_port being the start of a larger vexa_port block.
        EXPECT_EQ(reinterpret_cast<vexa_port*>(p)->detect_reg, 0);
        vexa_deinit_comm_port(con_, con_->svr[0]);
        EXPECT_EQ(con_->svr[0]->port, nullptr);
    }
    // Released with the record; the primary block kept when asked.
    ASSERT_EQ(vexa_init_comm_port(con_), 1);
    vexa_free_con_svr(con_, 1);
    ASSERT_NE(con_->svr[0], nullptr);
    EXPECT_EQ(con_->svr[0]->port, nullptr);
}

TEST_F(ConRecord, StatementPoolRules)
{
    vhstmt_t stmt{};
    stmt.con = con_;
    stmt.svr_stmt = 1;
    // Above the signed 32-bit range: printed as signed, the name would end in -294967296.
    stmt.stmt_id = 4000000000u;
    vexa_create_default_cursorname(&stmt);
    EXPECT_STREQ(stmt.cursor_name, "XQ7CUR4000000000");
    EXPECT_TRUE(vexa_stmt_can_reuse(&stmt));
    strcpy(stmt.cursor_name, "xq7cur4000000000");
    EXPECT_TRUE(vexa_stmt_can_reuse(&stmt));  // same name in other case
    strcpy(stmt.cursor_name, "MINE");
    EXPECT_FALSE(vexa_stmt_can_reuse(&stmt));
    vexa_create_default_cursorname(&stmt);

    // Each case spoils one condition of a reusable statement. The last two mark the limit: with 14
    // parked one more fits, with 15 the pool is full.
    struct {
        const char* what;
        void (*set)(vhcon_t*, vhstmt_t*);
        bool reuse;
    } cases[] = {
        {"not on the server", [](vhcon_t*, vhstmt_t* s) { s->svr_stmt = 0; }, false},
        {"pool switched off", [](vhcon_t* c, vhstmt_t*) { c->use_stmt_pool = 0; }, false},
        {"standby session", [](vhcon_t* c, vhstmt_t*) { c->standby_sess = 1; }, false},
        {"fourteen parked", [](vhcon_t* c, vhstmt_t*) { c->stmt_pool.count = 14; }, true},
        {"fifteen parked", [](vhcon_t* c, vhstmt_t*) { c->stmt_pool.count = 15; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement is copied because a case may change it. The connection is shared by all
        // cases, so its fields are put back by hand, including a count that no linked statements
        // stand behind.
        vhstmt_t s = stmt;
        c.set(con_, &s);
        EXPECT_EQ(vexa_stmt_can_reuse(&s) != 0, c.reuse);
        con_->use_stmt_pool = 1;
        con_->standby_sess = 0;
        con_->stmt_pool.count = 0;
    }
}

TEST(ConNames, ProcessAndHostName)
{
    char name[128];
    vexa_get_app_name(name, sizeof(name));
    // This ties the test to the name of its executable; renaming the binary breaks it.
    EXPECT_STREQ(name, "test_vexa_con");
    // Five bytes hold four characters and the terminator, so the name is cut to fit.
    char small[5];
    vexa_get_app_name(small, sizeof(small));
    EXPECT_STREQ(small, "test");
    char host[256];
    vexa_get_host_name(host, sizeof(host));
    char want[256] = {};
    // One byte less than the zeroed array, so the text stays terminated even if the name is cut.
    gethostname(want, sizeof(want) - 1);
    EXPECT_STREQ(host, want);
}

}  // namespace

namespace {

TEST_F(ConRecord, BatchRowsStopAtTheArraySize)
{
    vexa_batch_info b;
    vexa_init_batch_info(&b);
    int row = 0;
    // Without an array the size is 0 and there is no room for even one row.
    EXPECT_EQ(vexa_inc_batch_row_cnt(&b, &row), 0);
    b.rows = static_cast<void**>(di_malloc(&vexa_mem_mgmt, 2 * sizeof(void*), __FILE__, __LINE__));
    b.size = 2;
    EXPECT_EQ(vexa_inc_batch_row_cnt(&b, &row), 1);
    EXPECT_EQ(vexa_inc_batch_row_cnt(&b, &row), 1);
    // With size 2 the calls return 1, 1 and 0, and the refused one leaves the count at 2.
    EXPECT_EQ(vexa_inc_batch_row_cnt(&b, &row), 0);
    EXPECT_EQ(b.count, 2u);
    vexa_reset_batch_row_cnt(&b);
    EXPECT_EQ(b.count, 0u);
    vexa_reset_batch_info(&b);
    EXPECT_EQ(b.rows, nullptr);
    EXPECT_EQ(b.size, 0u);
}

}  // namespace

namespace {

// The detect thread still holds the port: its memory is freed only after the
// thread has let go, never while it may touch it.
TEST_F(ConRecord, PortReleaseWaitsForTheDetectThread)
{
    ASSERT_EQ(vexa_init_comm_port(con_), 1);
    auto* p = reinterpret_cast<vexa_port*>(con_->svr[0]->port);
    // Registered before the thread starts; otherwise the release below could find 0 and return
    // without waiting.
    __atomic_store_n(&p->detect_reg, 1, __ATOMIC_RELEASE);
    std::atomic<bool> let_go{false};
    std::thread detect([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Must come before detect_reg is cleared: once the release sees 0 it may free the port and
        // go on to read let_go. For the same reason the thread does not touch p after its store.
        let_go = true;
        __atomic_store_n(&p->detect_reg, 0, __ATOMIC_RELEASE);
    });
    vexa_deinit_comm_port(con_, con_->svr[0]);
    EXPECT_TRUE(let_go.load());
    EXPECT_EQ(con_->svr[0]->port, nullptr);
    // The thread refers to locals of this test, so it has to end before they do.
    detect.join();
}

// A server switch drops the parked statements and marks the others as gone from
// the server; nothing is sent.
TEST_F(ConRecord, UnableStatementsDropsThePool)
{
    vhstmt_t* live = vexa_alloc_stmt_low(con_);
    vhstmt_t* parked = vexa_alloc_stmt_low(con_);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(parked, nullptr);
    live->svr_stmt = parked->svr_stmt = 1;
    // Both lists are changed under the connection's mutex, which is released again before the
    // functions under test are called.
    os_mutex2_enter(&con_->mutex);
    // The links live inside the statement, and the offsets say which pair to use: prev and next
    // for the connection's list, pool_prev and pool_next for the pool.
    vexa_lst_append(&con_->stmts, live, offsetof(vhstmt_t, prev), offsetof(vhstmt_t, next));
    vexa_reset_stmt_for_pool(parked);
    vexa_lst_append(&con_->stmt_pool, parked, offsetof(vhstmt_t, pool_prev),
                    offsetof(vhstmt_t, pool_next));
    os_mutex2_exit(&con_->mutex);
    EXPECT_FALSE(vexa_stmt_pool_is_empty(con_));
    vexa_unable_stmts(con_);
    EXPECT_TRUE(vexa_stmt_pool_is_empty(con_));
    EXPECT_EQ(con_->stmt_pool.first, nullptr);
    // The live statement stays in the connection's list and only loses its server side; the parked
    // one is not looked at again after being dropped.
    EXPECT_EQ(live->svr_stmt, 0);
    EXPECT_EQ(con_->stmts.count, 1u);
}

}  // namespace
