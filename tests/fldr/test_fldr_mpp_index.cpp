#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>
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

namespace {

struct SiteBody {
    std::vector<uint8_t> b;
    SiteBody& u16(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    SiteBody& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    SiteBody& site(uint16_t no, const std::string& addr, uint32_t port)
    {
        u16(no).u16(static_cast<uint32_t>(addr.size()));
        b.insert(b.end(), addr.begin(), addr.end());
        return u32(port);
    }
};

TEST(FldrSites, OrdinaryBodyGivesSitesAndDistribution)
{
    struct Case {
        uint16_t version;
        int16_t login_site;
    };
    for (const Case c : {Case{8, 1}, Case{7, -1}}) {
        SCOPED_TRACE(c.version);
        Inst inst;
        inst->svr_msg_version = c.version;
        SiteBody body;
        body.u16(2).site(0, "10.0.0.1", 5236).site(1, "10.0.0.2", 40000);
        body.u16(3).u16(1).u16(0).u32(0).u32(2).u16(1).u16(0).u16(1);
        ASSERT_EQ(
            fldr_inst_set_mpp_info(inst.get(), body.b.data(), static_cast<uint32_t>(body.b.size())),
            0);
        const fldr_mpp_info* info = inst->mpp_info;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->n_sites, 2);
        EXPECT_STREQ(info->sites[1].addr, "10.0.0.2");
        EXPECT_EQ(info->sites[1].port, 40000);  // above 32,767 stays whole
        EXPECT_EQ(info->dist_kind, 3);
        EXPECT_EQ(info->hash_map_size, 2);
        EXPECT_EQ(info->hash_map[0], 1);
        EXPECT_EQ(info->login_site, c.login_site);
        EXPECT_EQ(fldr_mpp_site_count(inst.get()), 2u);
    }
}

TEST(FldrSites, BodiesWithoutSitesOrDistributionKeepNone)
{
    Inst inst;
    SiteBody none;
    none.u16(0);
    EXPECT_EQ(fldr_inst_set_mpp_info(inst.get(), none.b.data(), 2), 0);
    EXPECT_EQ(inst->mpp_info, nullptr);
    SiteBody no_dist;
    no_dist.u16(1).site(0, "h", 1).u16(0);
    EXPECT_EQ(fldr_inst_set_mpp_info(inst.get(), no_dist.b.data(),
                                     static_cast<uint32_t>(no_dist.b.size())),
              0);
    EXPECT_EQ(inst->mpp_info, nullptr);
}

TEST(FldrSites, BrokenSiteBodiesAreRefused)
{
    SiteBody many;
    many.u16(1025);
    SiteBody empty_addr;
    empty_addr.u16(1).site(0, "", 1);
    SiteBody long_addr;
    long_addr.u16(1).site(0, std::string(130, 'a'), 1);
    SiteBody short_sites;
    short_sites.u16(3).site(0, "h", 1);
    SiteBody keys_past;
    keys_past.u16(1).site(0, "h", 1).u16(1).u16(500);
    SiteBody map_past;
    map_past.u16(1).site(0, "h", 1).u16(1).u16(0).u32(0).u32(9000);
    SiteBody block_past;
    block_past.u16(1).site(0, "h", 1).u16(1).u16(0).u32(100);
    const std::pair<const char*, SiteBody*> cases[] = {
        {"over 1024 sites", &many},           {"no address", &empty_addr},
        {"address too long", &long_addr},     {"sites past the body", &short_sites},
        {"keys past the body", &keys_past},   {"hash map past the body", &map_past},
        {"block past the body", &block_past},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        Inst inst;
        inst->opts.silent = 1;
        inst->svr_msg_version = 8;
        EXPECT_EQ(fldr_inst_set_mpp_info(inst.get(), body->b.data(),
                                         static_cast<uint32_t>(body->b.size())),
                  FLDR_ERROR);
        EXPECT_EQ(inst->diag.first.recs[0].code, -65038);
        EXPECT_EQ(inst->mpp_info, nullptr);
    }
}

}  // namespace

namespace {

struct DpcBody {
    std::vector<uint8_t> b;
    DpcBody& u16(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    DpcBody& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    DpcBody& text(const std::string& t)
    {
        u16(static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    DpcBody& site(uint16_t no, const std::string& addr, uint16_t port)
    {
        return u16(no).text(addr).u16(port);
    }
};

struct DpcInst : Inst {
    DpcInst()
    {
        get()->opts.silent = 1;
        get()->server_code = 1;
        get()->opts.local_code = 1;
    }
    int32_t decode(const DpcBody& body)
    {
        return fldr_inst_set_empp_info(get(), &get()->table, body.b.data(),
                                       static_cast<uint32_t>(body.b.size()));
    }
};

TEST(FldrSites, DpcLoadFormWithAndWithoutSubTables)
{
    {
        DpcInst inst;
        DpcBody body;
        body.u32(0)
            .u16(0)
            .u16(7)
            .u32(0)
            .u16(2)
            .site(0, "10.0.0.1", 5236)
            .site(3, "::1", 5237)
            .u16(3);
        ASSERT_EQ(inst.decode(body), 0);
        EXPECT_EQ(inst->table.site_no, 7);
        ASSERT_NE(inst->mpp_info, nullptr);
        EXPECT_EQ(inst->mpp_info->n_sites, 2);
        EXPECT_STREQ(inst->mpp_info->sites[1].addr, "[::1]");
        EXPECT_EQ(inst->mpp_info->login_site, 3);
    }
    {
        DpcInst inst;
        fldr_sub_table subs[2] = {};
        subs[0].sub_id = 11;
        subs[1].sub_id = 12;
        fldr_sub_table* list[] = {&subs[0], &subs[1]};
        fldr_htab_info h{};
        h.n_sub = 2;
        h.subs = list;
        inst->table.part_type = 2;
        inst->table.hp_info = &h;
        DpcBody body;
        body.u32(0).u16(2).u16(1).u32(12).u16(0).u32(11).u16(2).site(0, "a", 1).site(1, "b", 2).u16(
            1);
        ASSERT_EQ(inst.decode(body), 0);
        EXPECT_EQ(subs[0].site_no, 0);
        EXPECT_EQ(subs[1].site_no, 1);
        inst->table.hp_info = nullptr;
    }
}

TEST(FldrSites, DpcExportFormLinksTableNamesToSites)
{
    DpcInst inst;
    inst->opts.mode = 2;
    DpcBody names;
    names.u32(0).u16(3).u16(1).text("T_A").u16(1).text("T_B").u16(9).text("LOST");
    uint32_t o = static_cast<uint32_t>(names.b.size());
    names.b[0] = static_cast<uint8_t>(o);
    names.u16(2).site(0, "h0", 1).site(1, "h1", 2).u16(1);
    ASSERT_EQ(inst.decode(names), 0);
    const fldr_mpp_site& s1 = inst->mpp_info->sites[1];
    EXPECT_EQ(s1.n_names, 2u);
    ASSERT_NE(s1.head, nullptr);
    EXPECT_STREQ(s1.head->name, "T_B");
    EXPECT_STREQ(s1.tail->name, "T_A");
    EXPECT_EQ(inst->mpp_info->sites[0].n_names, 0u);
}

TEST(FldrSites, BrokenDpcBodiesAreRefused)
{
    DpcBody many;
    many.u32(0).u16(0).u16(0).u32(0).u16(1025);
    DpcBody long_addr;
    long_addr.u32(0).u16(0).u16(0).u32(0).u16(1).site(0, std::string(128, 'a'), 1).u16(0);
    DpcBody short_list;
    short_list.u32(0).u16(0).u16(0).u32(0).u16(2).site(0, "a", 1);
    DpcBody far_sites;
    far_sites.u32(5000).u16(0).u16(0);
    for (const auto& [name, body, mode] :
         {std::tuple{"over 1024 sites", &many, 1}, std::tuple{"address too long", &long_addr, 1},
          std::tuple{"sites past the body", &short_list, 1},
          std::tuple{"site list past the body", &far_sites, 2}}) {
        SCOPED_TRACE(name);
        DpcInst inst;
        inst->opts.mode = mode;
        EXPECT_EQ(inst.decode(*body), FLDR_ERROR);
        EXPECT_EQ(inst->diag.first.recs[0].code, -65038);
        EXPECT_EQ(inst->mpp_info, nullptr);
    }
}

}  // namespace
