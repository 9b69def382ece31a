// LOB piece messages (command 61) sent on an endpoint's connection to the
// loopback peer, which reassembles every value and checks the flags.
#include "fldr/fldr_lob_piece.h"
#include "fldr_normal_fixture.h"
#include "xq/bdta3.h"

namespace {

using fldr_normal_test::NormalPeer;

// Passed to each send and expected back as the first part of the key (set id, column, row) of a
// reassembled value.
constexpr uint32_t kSetId = 7;

class FldrLobPiecePeer : public NormalPeer {
protected:
    void SetUp() override
    {
        NormalPeer::SetUp();
        xqpeer::Config cfg;
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.commands[61] = xqpeer::CmdAnswer();
        peer_ = &start(cfg);
        inst_ = login("127.0.0.1", peer_->port());
        // The endpoint is filled by hand: zeroed, then given only the connection and memory object
        // of the logged-in instance, which it borrows.
        memset(&ep_, 0, sizeof(ep_));
        ep_.con = inst_->hcon;
        ep_.mem = inst_->mem;
    }
    // A LOB block of one VARCHAR column per entry of cols; nullopt-like: a value
    // of "\x01NULL" stands for NULL.
    bdta3* block(const std::vector<std::vector<std::string>>& cols, uint32_t rows)
    {
        xqenv* env = fldr_get_env();
        std::vector<uint16_t> types(cols.size(), 2);
        bdta3* b = fldr_bdta_create(env, inst_->mem, rows, static_cast<uint16_t>(cols.size()),
                                    types.data());
        for (size_t c = 0; c < cols.size(); c++) {
            for (uint32_t r = 0; r < rows; r++) {
                const std::string& v = cols[c][r];
                // A NULL cell gets no value: its state is 0 and the column loses all_not_null,
                // which must not stay set once one row is NULL.
                if (v == kNull) {
                    b->cols[c].data->states[r] = 0;
                    b->cols[c].all_not_null = 0;
                } else {
                    EXPECT_GE(bdta3_col_assign_str(env, inst_->mem, &b->cols[c], r, v.data(),
                                                   static_cast<int32_t>(v.size()), 0),
                              0);
                    b->cols[c].data->states[r] = 1;
                }
            }
        }
        b->n_rows = rows;
        return b;
    }
    std::vector<xqpeer::Request> pieces() const
    {
        std::vector<xqpeer::Request> out;
        for (const xqpeer::Request& r : peer_->requests()) {
            if (r.cmd == 61) {
                out.push_back(r);
            }
        }
        return out;
    }
    // A marker for block() only. It starts with byte 1 so that it can't be mistaken for the
    // ordinary texts used in these tests.
    static inline const std::string kNull = "\x01NULL";
    xqpeer::Peer* peer_ = nullptr;
    fldr_inst* inst_ = nullptr;
    fldr_send_ep ep_;
};

TEST_F(FldrLobPiecePeer, LargeValueInPieces)
{
    // 25 MiB, or 26,214,400 bytes. The pattern repeats every 23 bytes, so a piece put back at an
    // offset wrong by a power of two doesn't match.
    std::string big(25u << 20, ' ');
    for (size_t i = 0; i < big.size(); i++) {
        big[i] = static_cast<char>('a' + i % 23);
    }
    bdta3* b = block({{big}}, 1);
    // The block's column 0 is sent as column 4: the number in the message comes from this array,
    // not from the position in the block.
    const uint16_t cols[1] = {4};
    ASSERT_EQ(fldr_lob_send_block(&ep_, b, 1, 1, cols, kSetId), 0);
    bdta3_free(fldr_get_env(), inst_->mem, b);
    const xqpeer::LobPieces got = xqpeer::lob_pieces(pieces());
    EXPECT_EQ(got.error, "");
    EXPECT_GE(got.messages, 3u);
    const auto key = std::make_tuple(kSetId, uint16_t{4}, uint16_t{0});
    ASSERT_EQ(got.values.count(key), 1u);
    // Compared inside EXPECT_TRUE so that a failure doesn't print both 25 MiB values.
    EXPECT_TRUE(got.values.at(key) == xqpeer::Bytes(big.begin(), big.end()));
    // Every message but the last carries no flag; the last both.
    for (size_t i = 0; i + 1 < got.flags.size(); i++) {
        EXPECT_EQ(got.flags[i], (std::pair<uint32_t, uint32_t>{0, 0})) << i;
    }
    EXPECT_EQ(got.flags.back(), (std::pair<uint32_t, uint32_t>{1, 1}));
    for (const xqpeer::Request& r : pieces()) {
        EXPECT_LE(r.msg.size(), FLDR_LOB_MSG_LIMIT + 16u);
    }
}

// A NULL in the last row of the last column ends the final message with its
// 8-byte record; each column's final message carries the end-of-column flag.
TEST_F(FldrLobPiecePeer, NullInTheLastRow)
{
    // Three rows in two columns, with an empty string in row 1 and a NULL in row 2 of the second,
    // so the two must arrive as different things.
    bdta3* b = block({{"x", "yy", "zzz"}, {"a", "", kNull}}, 3);
    const uint16_t cols[2] = {2, 5};
    ASSERT_EQ(fldr_lob_send_block(&ep_, b, 3, 2, cols, kSetId), 0);
    bdta3_free(fldr_get_env(), inst_->mem, b);
    const xqpeer::LobPieces got = xqpeer::lob_pieces(pieces());
    EXPECT_EQ(got.error, "");
    // The second flag ends a column and the first ends the whole block, so column 2 closes with
    // {0, 1} and column 5, the last, with {1, 1}.
    EXPECT_EQ(got.flags, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 1}}));
    auto v = [&](uint16_t c, uint16_t r) {
        const xqpeer::Bytes& b2 = got.values.at(std::make_tuple(kSetId, c, r));
        return std::string(b2.begin(), b2.end());
    };
    EXPECT_EQ(v(2, 0), "x");
    EXPECT_EQ(v(2, 2), "zzz");
    EXPECT_EQ(v(5, 1), "");
    EXPECT_EQ(got.nulls.count(std::make_tuple(kSetId, uint16_t{5}, uint16_t{2})), 1u);
    const auto msgs = pieces();
    const xqpeer::Bytes& last = msgs.back().msg;
    const size_t n = last.size();
    // The NULL record read from its end: two bytes of column (5), two of row (2), then four bytes
    // of 0xFF where no length could stand.
    EXPECT_EQ(cpu_read_2bytes(last.data() + n - 8), 5u);
    EXPECT_EQ(cpu_read_2bytes(last.data() + n - 6), 2u);
    EXPECT_EQ(cpu_read_4bytes(last.data() + n - 4), 0xFFFFFFFFu);
}

// A 9,000-byte value that meets a nearly full message starts the next whole.
TEST_F(FldrLobPiecePeer, ShortValueIsNotSplit)
{
    // With 80 bytes set aside for headers, this value leaves about 5,000 bytes of the first
    // message free. The 9,000 bytes of the second could only go there in part.
    const std::string first(FLDR_LOB_MSG_LIMIT - 80 - 5000, 'f');
    const std::string second(9000, 's');
    bdta3* b = block({{first, second}}, 2);
    const uint16_t cols[1] = {1};
    ASSERT_EQ(fldr_lob_send_block(&ep_, b, 2, 1, cols, kSetId), 0);
    bdta3_free(fldr_get_env(), inst_->mem, b);
    const auto msgs = pieces();
    ASSERT_EQ(msgs.size(), 2u);
    const xqpeer::Bytes& m2 = msgs[1].msg;
    // Offsets are from the start of the message. The fields read here end at byte 80, the same 80
    // taken off the limit above.
    EXPECT_EQ(cpu_read_2bytes(m2.data() + 66), 1u);  // row 1
    EXPECT_EQ(cpu_read_4bytes(m2.data() + 72), 0u);  // offset 0
    EXPECT_EQ(cpu_read_4bytes(m2.data() + 76), 9000u);  // whole
    EXPECT_EQ(xqpeer::lob_pieces(msgs).error, "");
}

}  // namespace
