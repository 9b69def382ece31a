// A normal load that meets a switch-over: the first peer of the service closes
// its connection, the call interface moves to the second and answers -70065, and
// the load rebuilds its statement there and goes on without losing or repeating
// committed rows.
#include "fldr_normal_fixture.h"

namespace {

using fldr_normal_test::col;
using fldr_normal_test::NormalPeer;
using fldr_normal_test::scripted_table;

class FldrNormalSwitchPeer : public NormalPeer {
protected:
    // Peers A (127.0.0.1) and B (127.0.0.2) of service SW; A closes at the fault,
    // B counts rows_on_b in the table. Six rows, two per batch, a commit every
    // four rows.
    void run(const xqpeer::FaultRule& fault, int64_t rows_on_b)
    {
        xqpeer::Config ca = scripted_table({col("A", 2, 10)}, 1);
        // A takes no second login, so the switch ends on B.
        ca.faults = {fault, {1, 2, xqpeer::Fault::kCloseBefore, 0, "", false}};
        xqpeer::Config cb = scripted_table({col("A", 2, 10)}, 1, rows_on_b);
        cb.host = "127.0.0.2";
        a_ = &start(ca);
        b_ = &start(cb);
        service("SW", {a_, b_});
        inst_ = login("SW", a_->port());
        ASSERT_NE(inst_->hcon, nullptr);
        fldr_load* load =
            make_load(inst_, "S", "T", {write("d.txt", "r0\nr1\nr2\nr3\nr4\nr5\n")}, {});
        inst_->normal_batch_rows = 2;
        inst_->opts.rows = 4;
        rc_ = fldr_deal_normal(inst_, load);
    }
    static std::vector<std::vector<std::string>> rows(std::initializer_list<const char*> names)
    {
        std::vector<std::vector<std::string>> out;
        for (const char* n : names) {
            out.push_back({n});
        }
        return out;
    }
    xqpeer::Peer* a_ = nullptr;
    xqpeer::Peer* b_ = nullptr;
    fldr_inst* inst_ = nullptr;
    int32_t rc_ = -1;
};

// Lost while executing the second batch: both batches since the last commit
// are read again from the file and executed on B.
TEST_F(FldrNormalSwitchPeer, MissingRowsAreReadAgainAcrossBatches)
{
    run({13, 2, xqpeer::Fault::kCloseBefore, 0, "", false}, 0);
    ASSERT_EQ(rc_, 0) << inst_->last_msg;
    EXPECT_EQ(executed(*b_), rows({"r0", "r1", "r2", "r3", "r4", "r5"}));
    EXPECT_EQ(count_cmd(*a_, 8), 0u);
    EXPECT_EQ(count_cmd(*b_, 8), 2u);
    EXPECT_EQ(inst_->load_rs.rows_loaded, 6);
    EXPECT_EQ(inst_->load_rs.rows_read, 6);
    // The statement was described and prepared again on B; the load mode was not
    // checked again there.
    EXPECT_EQ(b_->last(5).s["sql"], "INSERT INTO \"S\".\"T\"(\"A\") VALUES(?)");
    size_t counts = 0;
    for (const xqpeer::Request& r : b_->requests()) {
        counts += r.s.count("sql") != 0 && r.s.at("sql").rfind("SELECT COUNT(*)", 0) == 0;
    }
    EXPECT_EQ(counts, 0u);
}

// Lost at the commit: the rows B holds tell whether the commit took effect.
TEST_F(FldrNormalSwitchPeer, CommitLostInTheSwitch)
{
    struct Case {
        const char* name;
        int64_t rows_on_b;
        std::vector<std::vector<std::string>> on_b;
        size_t commits_on_b;
    };
    const Case cases[] = {
        {"applied: not repeated", 4, rows({"r4", "r5"}), 1},
        {"missing: read again", 0, rows({"r0", "r1", "r2", "r3", "r4", "r5"}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run({8, 1, xqpeer::Fault::kCloseBefore, 0, "", false}, c.rows_on_b);
        ASSERT_EQ(rc_, 0) << inst_->last_msg;
        EXPECT_EQ(executed(*b_), c.on_b);
        EXPECT_EQ(count_cmd(*b_, 8), c.commits_on_b);
        EXPECT_EQ(inst_->load_rs.rows_loaded, 6);
        insts_.clear();
        peers_.clear();
    }
}

}  // namespace
