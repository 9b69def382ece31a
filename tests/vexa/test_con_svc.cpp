// Key words, zone ids, shared service states and the re-reading of the
// service-name file when it changes.
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "test_con_fixture.h"

namespace {

class ConSvc : public ConLib {
protected:
    std::string initial_conf() override
    {
        return "KEYWORDS=(glob)\n"
               "A=(a1:1,a2:2,a3:3)\n"
               "B=(b1)\n"
               "[A]\nKEYWORDS=( select ,\tfrom, " +
               std::string(33, 'w') +
               " , x)\n"
               "IPV6_ZID=(eth7,eth8)\nIPV6_ZID_FLAG=(0)\n";
    }
    hash_table* words_for(const char* svc)
    {
        snprintf(con_->con_svc.svc_name, sizeof(con_->con_svc.svc_name), "%s", svc);
        hash_table* h = nullptr;
        return vexa_mdl_get_enable_keyword_replace(con_, &h) ? h : nullptr;
    }
};

TEST_F(ConSvc, KeyWordsAreTrimmedUpperCasedAndBounded)
{
    hash_table* a = words_for("a");
    ASSERT_NE(a, nullptr);
    for (const char* w : {"SELECT", "from", "X"}) {
        EXPECT_TRUE(vexa_key_word_exists(a, w, static_cast<uint32_t>(strlen(w)))) << w;
    }
    std::string long_word(33, 'W');
    EXPECT_FALSE(vexa_key_word_exists(a, long_word.c_str(), 33));
    EXPECT_FALSE(vexa_key_word_exists(a, "GLOB", 4));
    // A service without its own words takes the global entry.
    hash_table* b = words_for("B");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(vexa_key_word_exists(b, "glob", 4));

    struct {
        const char* text;
        std::vector<const char*> words;
    } cases[] = {
        {"one", {"ONE"}},
        {"", {}},
        {" , ,a,", {"A"}},
        {"\r\nab\t,\n", {"AB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        hash_table* h = vexa_key_words_hash_create();
        ASSERT_NE(h, nullptr);
        vexa_mdl_set_key_words_low(h, c.text);
        uint32_t n = 0;
        for (uint32_t i = 0; i < h->n_cells; i++) {
            for (auto* w = static_cast<vexa_key_word*>(h->array[i].node); w; w = w->next) {
                n++;
            }
        }
        EXPECT_EQ(n, c.words.size());
        for (const char* w : c.words) {
            EXPECT_TRUE(vexa_key_word_exists(h, w, static_cast<uint32_t>(strlen(w))));
        }
        vexa_mdl_free_key_words_hash_low(h);
    }

    // Replace 0 keeps a service's words; replace 1 swaps them.
    vexa_mdl_set_key_words("A", "other", 0);
    EXPECT_TRUE(vexa_key_word_exists(words_for("A"), "SELECT", 6));
    vexa_mdl_set_key_words("A", "other", 1);
    EXPECT_TRUE(vexa_key_word_exists(words_for("A"), "OTHER", 5));
    EXPECT_FALSE(vexa_key_word_exists(words_for("A"), "SELECT", 6));
}

TEST_F(ConSvc, ZoneIdsPerService)
{
    snprintf(con_->con_svc.svc_name, sizeof(con_->con_svc.svc_name), "a");
    auto* z = static_cast<comm_zid_adapt*>(vexa_mdl_get_zid_adapt(con_));
    ASSERT_NE(z, nullptr);
    char names[COMM_ZID_MAX][COMM_ZID_NAME_LEN];
    ASSERT_EQ(comm_zid_adapt_copy_names(z, names), 2u);
    EXPECT_STREQ(names[1], "eth8");
    // Without replacing, the same adaptation takes the new names.
    vexa_mdl_set_zid_adapt("A", "eth9", 0, 0);
    EXPECT_EQ(vexa_mdl_get_zid_adapt(con_), z);
    ASSERT_EQ(comm_zid_adapt_copy_names(z, names), 1u);
    EXPECT_STREQ(names[0], "eth9");
    snprintf(con_->con_svc.svc_name, sizeof(con_->con_svc.svc_name), "B");
    EXPECT_EQ(vexa_mdl_get_zid_adapt(con_), nullptr);

    // Service settings take the service's table.
    snprintf(con_->con_svc.svc_name, sizeof(con_->con_svc.svc_name), "A");
    conf_svc_node* node = nullptr;
    ASSERT_EQ(resolve("A", &node), 70000);
    ASSERT_EQ(vexa_set_svc_conf(con_, node), 70000);
    EXPECT_EQ(con_->zid_adapt, z);
}

TEST_F(ConSvc, ServiceElementsShareFailureMarks)
{
    ASSERT_EQ(resolve("A"), 70000);
    EXPECT_EQ(vexa_get_svc_from_global(con_, "A"), 0);
    vexa_mdl_add_svc_ele("A", &con_->con_svc);
    vexa_mdl_add_svc_ele("a", &con_->con_svc);  // one per name, whatever the case
    EXPECT_EQ(global_vexa_module.svc_ele_lst.count, 1u);

    vexa_server_addr a3 = *vexa_con_svc_addr(&con_->con_svc, 2);
    vexa_server_addr a1 = *vexa_con_svc_addr(&con_->con_svc, 0);
    strcpy(a1.host, "A1");
    vexa_mdl_svc_set_stat("A", 9, &a3, 1);  // index beyond the count: found by address
    vexa_mdl_svc_set_stat("A", 0, &a1, 1);  // host compared without case
    vexa_server_addr other = a1;
    other.port = 99;
    vexa_mdl_svc_set_stat("A", 1, &other, 1);  // no such server: nothing changes

    EXPECT_EQ(vexa_get_svc_from_global(con_, "A"), 1);
    std::vector<int> marks;
    for (uint32_t i = 0; i < 3; i++) {
        marks.push_back(*vexa_con_svc_stat(&con_->con_svc, i));
    }
    EXPECT_EQ(marks, (std::vector<int>{1, 0, 1}));

    vexa_mdl_reset_svc_ele_stat("A");
    EXPECT_EQ(vexa_get_svc_from_global(con_, "A"), 1);
    EXPECT_EQ(*vexa_con_svc_stat(&con_->con_svc, 0), 0);

    // 21 seconds old: the element is dropped and the marks are not taken.
    vexa_mdl_svc_set_stat("A", 0, vexa_con_svc_addr(&con_->con_svc, 0), 1);
    vexa_mdl_svc_enter();
    vexa_mdl_find_svc_ele("A")->ctime -= VEXA_SVC_ELE_FRESH_SEC;
    vexa_mdl_svc_exit();
    EXPECT_EQ(vexa_get_svc_from_global(con_, "A"), 0);
    EXPECT_EQ(global_vexa_module.svc_ele_lst.count, 0u);

    // Another server list under the same name does not match either.
    vexa_mdl_add_svc_ele("A", &con_->con_svc);
    vexa_reset_con_svc(&con_->con_svc);
    ASSERT_EQ(resolve("B"), 70000);
    EXPECT_EQ(vexa_get_svc_from_global(con_, "A"), 0);
}

TEST_F(ConSvc, ReReadAddsWhatServicesLack)
{
    write_conf("A=(a9)\nC=(c1)\n"
               "[A]\nKEYWORDS=(changed)\n"
               "[C]\nKEYWORDS=(gained)\nENABLE_RS_CACHE=(1)\nRS_CACHE_SIZE=(5)\n",
               1000000);
    // Same modification time: not read again.
    EXPECT_EQ(resolve("C"), 70000);
    EXPECT_EQ(server(0), "C:5236");

    touch(dir_ / "xq_svc.conf", 1000100);
    vexa_reset_con_svc(&con_->con_svc);
    EXPECT_EQ(resolve("C"), 70000);
    EXPECT_EQ(server(0), "c1:5236");
    EXPECT_TRUE(vexa_key_word_exists(words_for("C"), "GAINED", 6));
    EXPECT_TRUE(vexa_key_word_exists(words_for("A"), "SELECT", 6));
    EXPECT_FALSE(vexa_key_word_exists(words_for("A"), "CHANGED", 7));
    words_for("C");
    vexa_rs_cache_info* cache = nullptr;
    ASSERT_EQ(vexa_mdl_get_enable_rs_cache(con_, &cache), 1);
    EXPECT_EQ(cache->size_mb, 5u);
    // B left the file: its node is gone, its plain name is one server.
    vexa_reset_con_svc(&con_->con_svc);
    EXPECT_EQ(resolve("B"), 70000);
    EXPECT_EQ(server(0), "B:5236");

    // A file that disappears keeps the list that was read.
    std::filesystem::remove(dir_ / "xq_svc.conf");
    vexa_reset_con_svc(&con_->con_svc);
    EXPECT_EQ(resolve("A"), 70000);
    EXPECT_EQ(server(0), "a9:5236");
}

TEST_F(ConSvc, LookupsWhileTheFileIsReRead)
{
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&, t] {
            vexa_con_svc svc;
            vexa_init_con_svc(&svc);
            while (!stop.load()) {
                os_rwlock* lock = nullptr;
                conf_svc_node* node = nullptr;
                int32_t rc = vexa_resolve_svc_name(&svc, "A", 5236, &lock, &node);
                if (rc != 70000 || node == nullptr || svc.n_svr == 0) {
                    bad++;
                }
                if (lock != nullptr) {
                    os_rwlock_s_unlock(lock);
                }
                hash_table* h = nullptr;
                vhcon_t probe{};
                snprintf(probe.con_svc.svc_name, sizeof(probe.con_svc.svc_name), "S%d", t);
                vexa_mdl_get_enable_keyword_replace(&probe, &h);
                vexa_rs_cache_info* c = nullptr;
                vexa_mdl_get_enable_rs_cache(&probe, &c);
                vexa_reset_con_svc(&svc);
                // The list's lock prefers readers: back-to-back lookups would
                // keep the re-read waiting for good.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            vexa_reset_con_svc(&svc);
        });
    }
    for (int round = 0; round < 40; round++) {
        std::string text = "A=(a1,a2)\n";
        for (int s = 0; s <= round % 8; s++) {
            text += "S" + std::to_string(s) + "=(x)\n[S" + std::to_string(s) + "]\nKEYWORDS=(k" +
                    std::to_string(round) + ")\nENABLE_RS_CACHE=(1)\n";
        }
        // Replaced whole, as a deployment would: readers never see half a file.
        write_file(dir_ / "xq_svc.conf.new", text, 2000000 + round);
        std::filesystem::rename(dir_ / "xq_svc.conf.new", dir_ / "xq_svc.conf");
        os_rwlock_s_unlock(vexa_refresh_cfg_val());
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
    // Every service got its entries once, from the first read that named it.
    uint32_t named = 0;
    for (auto* e = static_cast<vexa_key_word_entry*>(global_vexa_module.key_word_lst.first); e;
         e = e->next) {
        named += e->svc_name != nullptr && e->svc_name[0] == 'S';
    }
    EXPECT_EQ(named, 8u);
}

}  // namespace
