#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

std::vector<uint8_t>
entries(std::initializer_list<std::array<uint32_t, 3>> list)
{
    std::vector<uint8_t> out;
    for (const auto& e : list) {
        for (int f = 0; f < 2; f++) {
            for (int b = 0; b < 4; b++) {
                out.push_back(static_cast<uint8_t>(e[f] >> (8 * b)));
            }
        }
        out.push_back(static_cast<uint8_t>(e[2]));
    }
    return out;
}

std::vector<std::array<uint32_t, 3>>
listed(const fldr_index_info& info)
{
    std::vector<std::array<uint32_t, 3>> out;
    for (const fldr_index_entry* e = info.first; e != nullptr; e = e->next) {
        out.push_back({e->index_id, e->table_id, e->state});
    }
    return out;
}

TEST(FldrIndexInfo, EntriesMergeByIndexAndTable)
{
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<std::array<uint32_t, 3>> want;
    };
    const Case cases[] = {
        {"or", 0, {{10, 1, 0x03}, {11, 1, 0x04}, {10, 2, 0x01}}},
        {"and", 1, {{10, 1, 0x00}, {11, 1, 0x04}, {10, 2, 0x01}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        auto first = entries({{10, 1, 0x01}, {11, 1, 0x04}, {10, 2, 0x01}});
        ASSERT_EQ(fldr_parse_index_info(inst.get(), 3, first.data(),
                                        static_cast<uint32_t>(first.size()), 0),
                  0);
        auto second = entries({{10, 1, 0x02}});
        ASSERT_EQ(fldr_parse_index_info(inst.get(), 1, second.data(), 9, c.mode), 0);
        EXPECT_EQ(listed(inst->index_info), c.want);
        EXPECT_EQ(inst->index_info.n_entries, 3u);
    }
}

TEST(FldrIndexInfo, ABodyThatIsNotWholeEntriesIsRefused)
{
    Inst inst;
    inst->opts.silent = 1;
    auto body = entries({{1, 2, 3}, {4, 5, 6}});
    for (uint32_t len : {17u, 19u, 0u}) {
        SCOPED_TRACE(len);
        fldr_clear_diag(&inst->diag);
        EXPECT_EQ(fldr_parse_index_info(inst.get(), 2, body.data(), len, 0), -65038);
        EXPECT_EQ(inst->diag.first.recs[0].code, -65038);
        EXPECT_EQ(inst->index_info.n_entries, 0u);
    }
    // A count whose byte size passes 32 bits does not wrap onto a short body.
    EXPECT_EQ(fldr_parse_index_info(inst.get(), 0x1C71C71D, body.data(), 5, 0), -65038);
    EXPECT_EQ(fldr_parse_index_info(inst.get(), 0, nullptr, 0, 0), 0);
}

TEST(FldrSites, AddressesGoInBrackets)
{
    char dst[FLDR_MPP_ADDR_FIELD];
    EXPECT_EQ(fldr_read_ip(reinterpret_cast<const uint8_t*>("10.0.0.1"), 8, dst, sizeof(dst)), 0);
    EXPECT_STREQ(dst, "[10.0.0.1]");
    std::string longest(127, '1');
    EXPECT_EQ(fldr_read_ip(reinterpret_cast<const uint8_t*>(longest.data()), 127, dst, sizeof(dst)),
              0);
    EXPECT_EQ(strlen(dst), 129u);
    std::string over(128, '1');
    EXPECT_EQ(fldr_read_ip(reinterpret_cast<const uint8_t*>(over.data()), 128, dst, sizeof(dst)),
              -65038);
    EXPECT_EQ(fldr_read_ip(reinterpret_cast<const uint8_t*>("ab"), 2, dst, 4), -65038);
}

TEST(FldrSites, EndpointListMustNameEverySite)
{
    auto info = std::make_unique<fldr_mpp_info>();
    memset(info.get(), 0, sizeof(*info));
    info->n_sites = 3;
    info->sites[0].site_no = 0;
    info->sites[1].site_no = 1;
    info->sites[2].site_no = 2;
    const uint16_t good[] = {2, 0, 1};
    const uint16_t unknown[] = {0, 1, 5};
    EXPECT_EQ(fldr_chk_ep_seq(info.get(), 3, good), 0);
    EXPECT_EQ(fldr_chk_ep_seq(info.get(), 3, unknown), -65046);
    EXPECT_EQ(fldr_chk_ep_seq(info.get(), 2, good), -65046);

    Inst inst;
    EXPECT_EQ(fldr_mpp_site_count(inst.get()), 0u);
    inst->mpp_info = info.get();
    EXPECT_EQ(fldr_mpp_site_count(inst.get()), 3u);
    inst->mpp_info = nullptr;
}

}  // namespace
