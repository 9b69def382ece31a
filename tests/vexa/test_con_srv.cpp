// Server texts into server lists: item syntax, service lists, service names with a
// port, and a connection's own service-file directory.
#include <string.h>

#include <vector>

#include "test_con_fixture.h"

namespace {

struct ItemCase {
    const char* item;
    int32_t rc;
    const char* host;
    int32_t port;
    const char* suffix;
};

const std::string kHost64(64, 'h');
const std::string kHost65(65, 'h');
const std::string kSfx16(16, 's');
const std::string kSfx17(17, 's');

TEST(ServerItem, Syntax)
{
    const std::string h64 = kHost64, h65 = kHost65;
    const std::string s16 = "h/" + kSfx16, s17 = "h/" + kSfx17;
    const ItemCase cases[] = {
        {"[::1]", 70000, "::1", -1, ""},
        {"[::1]:5237/abc", 70000, "::1", 5237, "abc"},
        {"[fe80::1]/xy", 70000, "fe80::1", -1, "xy"},
        {"  host:1  ", 70000, "host", 1, ""},
        {"10.0.0.1:65535/s", 70000, "10.0.0.1", 65535, "s"},
        {h64.c_str(), 70000, h64.c_str(), -1, ""},
        {s16.c_str(), 70000, "h", -1, kSfx16.c_str()},
        {"host/abc", 70000, "host", -1, "abc"},
        {h65.c_str(), -70064, "", -1, ""},
        {s17.c_str(), -70064, "", -1, ""},
        {"host:123456", -70064, "", -1, ""},
        {"host:65536", -70064, "", -1, ""},
        {"host:", -70064, "", -1, ""},
        {"host:12a", -70064, "", -1, ""},
        {"host/", -70064, "", -1, ""},
        {"host:1/", -70064, "", -1, ""},
        {"   ", -70064, "", -1, ""},
        {":5236", -70064, "", -1, ""},
        {"[]", -70064, "", -1, ""},
        {"[::1", -70064, "", -1, ""},
        {"[::1]x", -70064, "", -1, ""},
        {"[::1]:", -70064, "", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        char host[65], suffix[17];
        int32_t port = 7;
        EXPECT_EQ(vexa_resolve_ip_port(c.item, static_cast<uint32_t>(strlen(c.item)), host, &port,
                                       suffix),
                  c.rc);
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_STREQ(suffix, c.suffix);
    }
}

// The item's length bounds the parse: nothing past it is read.
TEST(ServerItem, LengthBoundsTheItem)
{
    const char text[] = "host:52/abc";
    char host[65], suffix[17];
    int32_t port = 0;
    EXPECT_EQ(vexa_resolve_ip_port(text, 7, host, &port, suffix), 70000);
    EXPECT_STREQ(host, "host");
    EXPECT_EQ(port, 52);
    EXPECT_STREQ(suffix, "");
    EXPECT_EQ(vexa_resolve_ip_port(text, 5, host, &port, suffix), -70064);
}

TEST(ServerList, ItemsGrowAndStopAtTheFirstBadOne)
{
    vexa_con_svc svc;
    vexa_init_con_svc(&svc);
    EXPECT_EQ(vexa_deal_conf_ip_strs(&svc, "[::1], a:1, b/s, c:3,d,", 5236), 70000);
    ASSERT_EQ(svc.n_svr, 5u);
    EXPECT_EQ(svc.capacity, 6u);
    const char* hosts[] = {"::1", "a", "b", "c", "d"};
    const int16_t ports[] = {5236, 1, 5236, 3, 5236};
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_STREQ(vexa_con_svc_addr(&svc, i)->host, hosts[i]);
        EXPECT_EQ(vexa_con_svc_addr(&svc, i)->port, ports[i]);
        EXPECT_EQ(*vexa_con_svc_stat(&svc, i), 0);
    }
    EXPECT_STREQ(vexa_con_svc_addr(&svc, 2)->suffix, "s");
    vexa_reset_con_svc(&svc);

    EXPECT_EQ(vexa_deal_conf_ip_strs(&svc, "a:1,b:99999,c", 5236), -70064);
    EXPECT_EQ(svc.n_svr, 1u);
    vexa_reset_con_svc(&svc);
    EXPECT_EQ(vexa_deal_conf_ip_strs(&svc, "a,,b", 5236), -70064);
    EXPECT_EQ(svc.n_svr, 1u);
    vexa_reset_con_svc(&svc);
    EXPECT_EQ(svc.capacity, 2u);
}

class ConServers : public ConLib {
protected:
    std::string initial_conf() override
    {
        return "S1=(a:1,b,[::1]:7/x)\n"
               "BAD=(a:1,b:1:2,c)\n"
               "[S1]\nLOGIN_MODE=(2)\n";
    }
};

TEST_F(ConServers, ServiceNamesAndPlainAddresses)
{
    struct {
        const char* text;
        int32_t rc;
        std::vector<std::string> servers;
        bool svc;
    } cases[] = {
        {"s1", 70000, {"a:1", "b:5236", "::1:7/x"}, true},
        {"S1:6000", 70000, {"a:1", "b:5236", "::1:7/x"}, true},
        {"S2:6000", 70000, {"S2:6000"}, false},
        {"S1.x:6000", 70000, {"S1.x:6000"}, false},
        {"S1", 70000, {"a:1", "b:5236", "::1:7/x"}, true},
        {"localhost", 70000, {"localhost:5236"}, false},
        {"a:1,b:2", -70064, {}, false},
        {"BAD", -70064, {"a:1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        vexa_reset_con_svc(&con_->con_svc);
        conf_svc_node* node = nullptr;
        EXPECT_EQ(resolve(c.text, &node), c.rc);
        EXPECT_EQ(con_->con_svc.n_svr, c.servers.size());
        for (uint32_t i = 0; i < c.servers.size() && i < con_->con_svc.n_svr; i++) {
            EXPECT_EQ(server(i), c.servers[i]);
        }
        if (c.rc == 70000) {
            EXPECT_EQ(node != nullptr, c.svc);
            EXPECT_STREQ(con_->con_svc.svc_name, c.text);
        }
    }
    std::string long_text(129, 'x');
    EXPECT_EQ(resolve(long_text.c_str()), -70064);
}

TEST_F(ConServers, LoginTextAppliesTheServiceSettings)
{
    con_->login_mode = 4;
    con_->login_port = 6000;
    ASSERT_EQ(vexa_get_conf_server(con_, "S1"), 70000);
    EXPECT_EQ(con_->login_mode, 2);
    EXPECT_EQ(server(1), "b:6000");
    // A second login starts from an empty list.
    ASSERT_EQ(vexa_get_conf_server(con_, "h.example"), 70000);
    EXPECT_EQ(con_->con_svc.n_svr, 1u);
    EXPECT_EQ(server(0), "h.example:6000");
}

TEST_F(ConServers, OwnServiceFileDirectoryComesFirst)
{
    auto own = dir_ / "own";
    std::filesystem::create_directory(own);
    write_file(own / "xq_svc.conf",
               "S1=(own1,own2:9)\n[S1]\nKEYWORDS=(alpha, beta)\nENABLE_RS_CACHE=(1)\n"
               "RS_CACHE_SIZE=(3)\nLOGIN_MODE=(3)\n",
               2000000);
    snprintf(con_->svc_conf_path, sizeof(con_->svc_conf_path), "%s", own.c_str());
    ASSERT_EQ(vexa_get_conf_server(con_, "s1"), 70000);
    ASSERT_EQ(con_->con_svc.n_svr, 2u);
    EXPECT_EQ(server(1), "own2:9");
    EXPECT_EQ(con_->login_mode, 3);
    ASSERT_NE(con_->svc_private, nullptr);
    hash_table* kw = nullptr;
    ASSERT_EQ(vexa_mdl_get_enable_keyword_replace(con_, &kw), 1);
    EXPECT_TRUE(vexa_key_word_exists(kw, "Beta", 4));
    vexa_rs_cache_info* cache = nullptr;
    ASSERT_EQ(vexa_mdl_get_enable_rs_cache(con_, &cache), 1);
    EXPECT_EQ(cache->size_mb, 3u);

    // A name the own file lacks falls back to the library's services.
    vexa_free_svc_private(con_->svc_private);
    con_->svc_private = nullptr;
    ASSERT_EQ(vexa_get_conf_server(con_, "BAD"), -70064);
    EXPECT_EQ(con_->svc_private, nullptr);
}

}  // namespace
