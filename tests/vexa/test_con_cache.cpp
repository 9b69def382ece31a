// Result-set cache store: registration per service, lookups, equal and changed
// results, references, stale marks, eviction and refresh.
#include <string.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_con_fixture.h"
#include "vexa/vexa_pub_int.h"
#include "xq/utl.h"

namespace {

class ConCache : public ConLib {
protected:
    std::string initial_conf() override
    {
        return "ENABLE_RS_CACHE=(1)\nRS_CACHE_SIZE=(1)\n"
               "A=(a)\nB=(b)\nZ=(z)\n"
               "[A]\nENABLE_RS_CACHE=(1)\nRS_CACHE_SIZE=(7)\nRS_REFRESH_FREQ=(0)\n"
               "[Z]\nENABLE_RS_CACHE=(0)\n";
    }
    vexa_rs_cache_info* cache_for(const char* svc)
    {
        snprintf(con_->con_svc.svc_name, sizeof(con_->con_svc.svc_name), "%s", svc);
        vexa_rs_cache_info* c = nullptr;
        return vexa_mdl_get_enable_rs_cache(con_, &c) ? c : nullptr;
    }
    // A result for sql with one integer parameter and len bytes of fill.
    static vexa_cr_node* result(const char* sql, int32_t param, uint32_t len, uint8_t fill = 1)
    {
        vexa_cr_param p{4, 4, 4, reinterpret_cast<uint8_t*>(&param)};
        vexa_sql_info_node* info = vexa_gen_sql_info_node_low("SVR1", "SYSDBA", "U1", sql, &p, 1);
        vexa_cr_node* n = vexa_gen_cr_node(info, 0);
        std::vector<uint8_t> bytes(len, fill);
        EXPECT_EQ(vexa_cr_node_set_data(n, bytes.data(), len, 1), 1);
        return n;
    }
    static vexa_cr_node* lookup(vexa_rs_cache_info* c, const char* sql, int32_t param,
                                uint8_t* refresh = nullptr)
    {
        vexa_cr_param p{4, 4, 4, reinterpret_cast<uint8_t*>(&param)};
        uint8_t r = 0;
        return vexa_chk_cr_node_exists_low(c, "SVR1", "SYSDBA", "U1", sql, &p, 1,
                                           refresh != nullptr ? refresh : &r);
    }
};

TEST_F(ConCache, CachePerServiceWithGlobalFallback)
{
    vexa_rs_cache_info* global = cache_for("nosuch");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->size_mb, 1u);
    EXPECT_EQ(global->interval, 10u);
    vexa_rs_cache_info* a = cache_for("a");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, global);
    EXPECT_EQ(a->size_mb, 7u);
    EXPECT_EQ(a->interval, 0u);
    EXPECT_EQ(cache_for("Z"), global);
    // Replace with enable 0 only removes; without replace nothing changes.
    vexa_mdl_set_enable_rs_cache("A", 1, 9, 9, 0);
    EXPECT_EQ(cache_for("A")->size_mb, 7u);
    vexa_mdl_set_enable_rs_cache("A", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    EXPECT_EQ(cache_for("A"), global);
    vexa_mdl_set_enable_rs_cache("A", 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    EXPECT_EQ(cache_for("A")->size_mb, 20u);
}

TEST_F(ConCache, LookupsFindOnlyTheSameKeyAndValues)
{
    vexa_rs_cache_info* c = cache_for("A");
    vexa_add_cr_node(c, result("select 1", 7, 100));
    ASSERT_EQ(c->n_nodes, 1u);

    vexa_cr_node* hit = lookup(c, "select 1", 7);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->ref, 1u);
    vexa_dec_cr_ref(c, hit, 0);
    EXPECT_EQ(lookup(c, "select 1", 8), nullptr);
    EXPECT_EQ(lookup(c, "SELECT 1", 7), nullptr);  // the fold ignores case, the compare not
    uint8_t r = 0;
    EXPECT_EQ(vexa_chk_cr_node_exists_low(c, "SVR1", "OTHER", "U1", "select 1", nullptr, 0, &r),
              nullptr);

    vexa_sql_info_node* info = vexa_chk_sql_exists(c, "SVR1", "SYSDBA", "U1", "select 1");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->cr_node->ref, 1u);
    vexa_dec_cr_ref(c, info->cr_node, 0);
    EXPECT_EQ(vexa_chk_sql_exists(c, "SVR1", "SYSDBA", "U2", "select 1"), nullptr);

    // NULL values match NULL values only.
    vexa_cr_param null_p{4, 4, -1, nullptr};
    vexa_cr_node* n =
        vexa_gen_cr_node(vexa_gen_sql_info_node_low("SVR1", "SYSDBA", "U1", "q", &null_p, 1), 0);
    vexa_add_cr_node(c, n);
    hit = vexa_chk_cr_node_exists_low(c, "SVR1", "SYSDBA", "U1", "q", &null_p, 1, &r);
    EXPECT_EQ(hit, n);
    vexa_dec_cr_ref(c, hit, 0);
    int32_t zero = 0;
    vexa_cr_param zero_p{4, 4, 4, reinterpret_cast<uint8_t*>(&zero)};
    EXPECT_EQ(vexa_chk_cr_node_exists_low(c, "SVR1", "SYSDBA", "U1", "q", &zero_p, 1, &r), nullptr);
    // Table lists: at most 100 tables, copied with the node.
    std::vector<uint32_t> ids(101, 5);
    std::vector<uint64_t> ts(101, 9);
    EXPECT_EQ(vexa_cr_node_set_tabs(n, ids.data(), ts.data(), 101), 0);
    ASSERT_EQ(vexa_cr_node_set_tabs(n, ids.data(), ts.data(), 100), 1);
    EXPECT_EQ(n->n_tabs, 100);
    EXPECT_EQ(n->tab_ids[99], 5u);
    EXPECT_EQ(n->tab_ts[99], 9u);
    // The statement form finds nothing for a statement without cached key.
    EXPECT_EQ(vexa_chk_cr_node_exists_with_param(nullptr, 1, c, &r), nullptr);
}

TEST_F(ConCache, EqualResultKeepsTheOldNodeChangedOneMarksItStale)
{
    vexa_rs_cache_info* c = cache_for("A");
    vexa_cr_node* first = result("s", 1, 10, 1);
    vexa_add_cr_node(c, first);
    vexa_add_cr_node(c, result("s", 1, 10, 1));
    EXPECT_EQ(c->n_nodes, 1u);
    EXPECT_EQ(lookup(c, "s", 1), first);

    // first is referenced now: a changed result marks it stale.
    vexa_cr_node* second = result("s", 1, 10, 2);
    vexa_add_cr_node(c, second);
    EXPECT_EQ(first->stale, 1);
    EXPECT_EQ(c->n_nodes, 2u);
    EXPECT_EQ(c->bytes, 20);
    vexa_cr_node* hit = lookup(c, "s", 1);
    EXPECT_EQ(hit, second);
    vexa_dec_cr_ref(c, hit, 0);
    vexa_dec_cr_ref(c, first, 0);  // its last reference: it goes
    EXPECT_EQ(c->n_nodes, 1u);
    EXPECT_EQ(c->bytes, 10);

    // Unreferenced, a changed result replaces the old node at once.
    vexa_add_cr_node(c, result("s", 1, 12, 3));
    EXPECT_EQ(c->n_nodes, 1u);
    EXPECT_EQ(c->bytes, 12);

    // Dropping a reference with the stale mark removes an unused node.
    hit = lookup(c, "s", 1);
    vexa_dec_cr_ref(c, hit, 1);
    EXPECT_EQ(c->n_nodes, 0u);
    EXPECT_EQ(c->bytes, 0);
}

TEST_F(ConCache, LimitsAndEvictionSkipNodesInUse)
{
    vexa_rs_cache_info* c = cache_for("nosuch");  // 1 MiB
    ASSERT_EQ(c->size_mb, 1u);
    vexa_add_cr_node(c, result("big", 1, 1048577));
    EXPECT_EQ(c->n_nodes, 0u);

    vexa_add_cr_node(c, result("a", 1, 400000));
    vexa_add_cr_node(c, result("b", 1, 400000));
    vexa_cr_node* in_use = lookup(c, "a", 1);  // a becomes the most recently used
    ASSERT_NE(in_use, nullptr);
    // Only b can go; a stays and the full-sized result does not fit.
    vexa_add_cr_node(c, result("full", 1, 1048576));
    EXPECT_EQ(c->n_nodes, 1u);
    EXPECT_EQ(lookup(c, "b", 1), nullptr);
    EXPECT_EQ(c->bytes, 400000);
    // Once nothing is in use, the full-sized result evicts everything.
    vexa_dec_cr_ref(c, in_use, 0);
    vexa_add_cr_node(c, result("full", 1, 1048576));
    EXPECT_EQ(c->n_nodes, 1u);
    EXPECT_EQ(c->bytes, 1048576);

    // LRU order: the least recently used goes first.
    vexa_mdl_set_enable_rs_cache(nullptr, 1, 1, 10, 1);
    c = cache_for("nosuch");
    for (const char* s : {"x", "y", "z"}) {
        vexa_add_cr_node(c, result(s, 1, 300000));
    }
    vexa_dec_cr_ref(c, lookup(c, "x", 1), 0);
    vexa_add_cr_node(c, result("w", 1, 300000));
    EXPECT_EQ(lookup(c, "y", 1), nullptr);
    for (const char* s : {"x", "z", "w"}) {
        vexa_cr_node* n = lookup(c, s, 1);
        EXPECT_NE(n, nullptr) << s;
        vexa_dec_cr_ref(c, n, 0);
    }
}

TEST_F(ConCache, RefreshAfterTheInterval)
{
    vexa_rs_cache_info* never = cache_for("A");  // RS_REFRESH_FREQ=(0)
    vexa_add_cr_node(never, result("r", 1, 1));
    vexa_cr_node* n = lookup(never, "r", 1);
    n->check_time -= 100000;
    vexa_dec_cr_ref(never, n, 0);
    uint8_t refresh = 9;
    vexa_dec_cr_ref(never, lookup(never, "r", 1, &refresh), 0);
    EXPECT_EQ(refresh, 0);

    vexa_rs_cache_info* c = cache_for("nosuch");  // 10 ms
    vexa_add_cr_node(c, result("r", 1, 1));
    n = lookup(c, "r", 1, &refresh);
    EXPECT_EQ(refresh, 0);
    n->check_time -= 1000;
    vexa_dec_cr_ref(c, n, 0);
    vexa_dec_cr_ref(c, lookup(c, "r", 1, &refresh), 0);
    EXPECT_EQ(refresh, 1);
    vexa_dec_cr_ref(c, lookup(c, "r", 1, &refresh), 0);
    EXPECT_EQ(refresh, 0);
    // The 32-bit tick wraps: a check just before the wrap is a few ms old.
    EXPECT_EQ(xq_get_tick_count_interval(0xFFFFFFF0u, 5u), 20u);
}

}  // namespace

namespace {

// Connections keep using the cache they found while the service-name file is read
// again and the service's cache is replaced: the old one stays readable (under
// AddressSanitizer a freed one is caught at once).
TEST_F(ConCache, ReplacedCacheStaysValidForItsUsers)
{
    vexa_rs_cache_info* first = cache_for("A");
    ASSERT_NE(first, nullptr);
    vexa_add_cr_node(first, result("select 1", 7, 100));
    std::atomic<bool> done{false};
    std::atomic<uint64_t> lookups{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 4; t++) {
        users.emplace_back([&] {
            while (!done.load()) {
                vexa_rs_cache_info* c = nullptr;
                if (vexa_mdl_get_enable_rs_cache(con_, &c) == 1) {
                    vexa_cr_node* hit = lookup(c, "select 1", 7);
                    if (hit != nullptr) {
                        vexa_dec_cr_ref(c, hit, 0);
                    }
                    vexa_chk_sql_exists(c, "SVR1", "SYSDBA", "U1", "select 2");
                    lookups++;
                }
            }
        });
    }
    // Replace while the users look (at least 200 times and 2000 lookups).
    for (int i = 0; (i < 200 || lookups.load() < 2000) && i < 1000000; i++) {
        vexa_mdl_set_enable_rs_cache("A", 1, 7, 0, 1);
    }
    done = true;
    for (auto& t : users) {
        t.join();
    }
    vexa_rs_cache_info* now = cache_for("A");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->n_nodes, 0u);  // a fresh cache took the old one's place
}

}  // namespace

namespace {

struct KeyCase {
    const char* ident;
    const char* schema;
    const char* user;
    const char* sql;
    bool found;
};

// A result is found only under all four parts of its key: no user gets rows that
// another user's rights produced, and no server's rows answer another server.
const KeyCase kKeyCases[] = {
    {"SVR1", "SYSDBA", "U1", "select k", true},  {"SVR2", "SYSDBA", "U1", "select k", false},
    {"SVR1", "OTHER", "U1", "select k", false},  {"SVR1", "SYSDBA", "U2", "select k", false},
    {"SVR1", "SYSDBA", "U1", "select K", false}, {"", "SYSDBA", "U1", "select k", false},
    {"SVR1", "SYSDBA", "", "select k", false},
};

TEST_F(ConCache, KeyHoldsServerSchemaUserAndText)
{
    vexa_rs_cache_info* c = cache_for("A");
    int32_t v = 3;
    vexa_cr_param p{4, 4, 4, reinterpret_cast<uint8_t*>(&v)};
    vexa_add_cr_node(
        c,
        vexa_gen_cr_node(vexa_gen_sql_info_node_low("SVR1", "SYSDBA", "U1", "select k", &p, 1), 0));
    for (const KeyCase& k : kKeyCases) {
        SCOPED_TRACE(std::string(k.ident) + "/" + k.schema + "/" + k.user + "/" + k.sql);
        uint8_t r = 0;
        vexa_cr_node* hit =
            vexa_chk_cr_node_exists_low(c, k.ident, k.schema, k.user, k.sql, &p, 1, &r);
        EXPECT_EQ(hit != nullptr, k.found);
        if (hit != nullptr) {
            vexa_dec_cr_ref(c, hit, 0);
        }
        vexa_sql_info_node* info = vexa_chk_sql_exists(c, k.ident, k.schema, k.user, k.sql);
        EXPECT_EQ(info != nullptr, k.found);
        if (info != nullptr) {
            vexa_dec_cr_ref(c, info->cr_node, 0);
        }
    }
    // Texts up to their field sizes are kept whole.
    std::string schema(128, 'S');
    vexa_sql_info_node* info =
        vexa_gen_sql_info_node_low("SVR1", schema.c_str(), "U1", "q", nullptr, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->schema), schema);
    vexa_free_sql_info_node(info);
}

// Lookups, additions, evictions and references from several threads on one cache;
// run under ThreadSanitizer by scripts/tsan.sh.
TEST_F(ConCache, ThreadsShareOneCache)
{
    vexa_rs_cache_info* c = cache_for("nosuch");  // 1 MiB: additions evict
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> hits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([c, t, &hits] {
            for (int i = 0; i < kRounds; i++) {
                std::string sql = "select " + std::to_string((i + t) % 17);
                if (i % 3 == 0) {
                    vexa_add_cr_node(
                        c, result(sql.c_str(), i % 5, 60000 + 1000 * t, static_cast<uint8_t>(i)));
                }
                vexa_cr_node* n = lookup(c, sql.c_str(), i % 5);
                if (n != nullptr) {
                    hits++;
                    // A held node keeps its bytes while others evict around it.
                    EXPECT_GT(n->data_len, 0u);
                    vexa_dec_cr_ref(c, n, i % 7 == 0 ? 1 : 0);
                }
                vexa_sql_info_node* info =
                    vexa_chk_sql_exists(c, "SVR1", "SYSDBA", "U1", sql.c_str());
                if (info != nullptr) {
                    vexa_dec_cr_ref(c, info->cr_node, 0);
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_GT(hits.load(), 0);
    EXPECT_LE(c->bytes, 1048576);
    int64_t bytes = 0;
    uint32_t nodes = 0;
    for (vexa_cr_node* n = c->lru_first; n != nullptr; n = n->lru_next) {
        EXPECT_EQ(n->ref, 0u);
        bytes += n->data_len;
        nodes++;
    }
    EXPECT_EQ(nodes, c->n_nodes);
    EXPECT_EQ(bytes, c->bytes);
}

}  // namespace

namespace {

// Bytes that sit beside the letters or carry the top bit, in both cases.
const unsigned char kFoldBytes[] = {'a',  'A',  'z',  'Z',  '`',  '{', '@', '[', ' ',
                                    0x80, 0xE1, 0xFA, 0xFF, 0x7F, '0', '_', 'q', 0x01};

std::string
fold_text(size_t len, size_t seed)
{
    std::string s;
    for (size_t i = 0; i < len; i++) {
        s += static_cast<char>(kFoldBytes[(i * 7 + seed) % sizeof(kFoldBytes)]);
    }
    return s;
}

// Keys fold to the text fold of their parts whatever their lengths (within a word,
// across words and across the longest run folded at once), and a lookup folds
// them the same way.
TEST_F(ConCache, KeysFoldAsTheirTexts)
{
    vexa_rs_cache_info* c = cache_for("A");
    for (size_t len : {0,  1,  2,  3,  4,  5,   6,    7,    8,    9,    15,
                       16, 17, 63, 64, 65, 127, 1023, 1024, 1025, 1031, 3000}) {
        SCOPED_TRACE(len);
        const std::string sql = fold_text(len, len);
        const std::string schema = fold_text(len < 128 ? len : 128, len + 3);
        const std::string value = fold_text(len, len + 5);
        vexa_cr_param p{VSQL_C_NCHAR, 1, static_cast<int64_t>(len),
                        reinterpret_cast<uint8_t*>(const_cast<char*>(value.data()))};
        vexa_sql_info_node* info =
            vexa_gen_sql_info_node_low("SVR1", schema.c_str(), "U1", sql.c_str(), &p, 1);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->sql_fold, xq_hash_get_fold("SVR1") + xq_hash_get_fold(schema.c_str()) +
                                      xq_hash_get_fold("U1") + xq_hash_get_fold(sql.c_str()));
        vexa_cr_node* n = vexa_gen_cr_node(info, 0);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->key_fold, info->sql_fold + VSQL_C_NCHAR + 1 +
                                   hash_get_fold_ex(value.data(), static_cast<uint32_t>(len)));
        vexa_add_cr_node(c, n);
        uint8_t r = 0;
        vexa_cr_node* hit =
            vexa_chk_cr_node_exists_low(c, "SVR1", schema.c_str(), "U1", sql.c_str(), &p, 1, &r);
        EXPECT_EQ(hit, n);
        vexa_dec_cr_ref(c, hit, 0);
    }
}

// The usual key values fold as the general value fold does, and a stored length
// short of the type's width folds to 0.
TEST(ConCacheFold, UsualValuesFoldAsTheGeneralFold)
{
    const uint8_t bytes[8] = {0x81, 0x02, 0xF3, 0x04, 0x65, 0x86, 0x07, 0xE8};
    const struct {
        uint16_t c_type;
        int64_t width;
    } kTypes[] = {{VSQL_C_SLONG, 4},   {VSQL_C_ULONG, 4},   {VSQL_C_FLOAT, 4},
                  {VSQL_C_SBIGINT, 8}, {VSQL_C_UBIGINT, 8}, {VSQL_C_DOUBLE, 8},
                  {VSQL_C_NCHAR, 8},   {VSQL_C_BINARY, 8},  {VSQL_C_SSHORT, 2}};
    for (const auto& t : kTypes) {
        SCOPED_TRACE(t.c_type);
        EXPECT_EQ(vexa_get_param_val_fold(t.c_type, bytes, t.width),
                  vexa_get_param_val_fold_low(t.c_type, bytes, t.width));
        EXPECT_EQ(vexa_get_param_val_fold(t.c_type, bytes, -1), 0u);
        if (t.c_type != VSQL_C_NCHAR && t.c_type != VSQL_C_BINARY) {
            EXPECT_EQ(vexa_get_param_val_fold(t.c_type, bytes, t.width - 1), 0u);
        }
    }
    EXPECT_EQ(vexa_get_param_val_fold(VSQL_C_NCHAR, bytes, 3), hash_get_fold_ex("\x81\x02\xF3", 3));
}

struct FoldTwin {
    const char* ident;
    const char* schema;
    const char* user;
    const char* sql;
    int32_t v[2];
};

// Keys that fold alike but differ: an anagram, a case, swapped values, the same
// bytes split otherwise between the texts, a difference past the first words.
const FoldTwin kTwins[] = {
    {"SVR1", "SYSDBA", "U1", "select ab", {1, 2}},
    {"SVR1", "SYSDBA", "U1", "select ba", {1, 2}},
    {"SVR1", "SYSDBA", "U1", "SELECT ab", {1, 2}},
    {"SVR1", "SYSDBA", "U1", "select ab", {2, 1}},
    {"SVR1S", "YSDBA", "U1", "select ab", {1, 2}},
    {"SVR1", "SYSDBAU", "1", "select ab", {1, 2}},
    {"SVR1", "SYSDBA", "U1select", " ab", {1, 2}},
    {"SVR1", "SYSDBA", "U1", "select 1234567890ab", {1, 2}},
    {"SVR1", "SYSDBA", "U1", "select 1234567890ba", {1, 2}},
};

TEST_F(ConCache, KeysThatFoldAlikeStayApart)
{
    vexa_rs_cache_info* c = cache_for("A");
    std::vector<vexa_cr_node*> nodes;
    for (size_t i = 0; i < std::size(kTwins); i++) {
        const FoldTwin& t = kTwins[i];
        vexa_cr_param p[2];
        for (int j = 0; j < 2; j++) {
            p[j] = {VSQL_C_SLONG, 4, 4, reinterpret_cast<uint8_t*>(const_cast<int32_t*>(&t.v[j]))};
        }
        vexa_cr_node* n =
            vexa_gen_cr_node(vexa_gen_sql_info_node_low(t.ident, t.schema, t.user, t.sql, p, 2), 0);
        ASSERT_NE(n, nullptr);
        const uint8_t fill = static_cast<uint8_t>(i);
        ASSERT_EQ(vexa_cr_node_set_data(n, &fill, 1, 1), 1);
        nodes.push_back(n);
        vexa_add_cr_node(c, n);
    }
    ASSERT_EQ(c->n_nodes, std::size(kTwins));  // no twin took another's place
    for (size_t i = 0; i < std::size(kTwins); i++) {
        const FoldTwin& t = kTwins[i];
        SCOPED_TRACE(std::string(t.ident) + "/" + t.schema + "/" + t.user + "/" + t.sql);
        vexa_cr_param p[2];
        for (int j = 0; j < 2; j++) {
            p[j] = {VSQL_C_SLONG, 4, 4, reinterpret_cast<uint8_t*>(const_cast<int32_t*>(&t.v[j]))};
        }
        uint8_t r = 0;
        vexa_cr_node* hit =
            vexa_chk_cr_node_exists_low(c, t.ident, t.schema, t.user, t.sql, p, 2, &r);
        EXPECT_EQ(hit, nodes[i]);
        vexa_dec_cr_ref(c, hit, 0);
        vexa_sql_info_node* info = vexa_chk_sql_exists(c, t.ident, t.schema, t.user, t.sql);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->ident, t.ident);
        EXPECT_STREQ(info->schema, t.schema);
        EXPECT_STREQ(info->user, t.user);
        EXPECT_STREQ(info->sql, t.sql);
        vexa_dec_cr_ref(c, info->cr_node, 0);
    }
}

}  // namespace

namespace {

// Readers drop their references while a writer keeps replacing the result they
// read: every replaced result goes, whether the writer or its last reader saw it
// go, and only the newest stays.
TEST_F(ConCache, ReplacedResultsGoWithTheirLastReader)
{
    vexa_rs_cache_info* c = cache_for("A");
    vexa_add_cr_node(c, result("hot", 1, 16, 0));
    std::atomic<bool> done{false};
    std::atomic<uint64_t> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; t++) {
        readers.emplace_back([&] {
            while (!done.load()) {
                vexa_cr_node* n = lookup(c, "hot", 1);
                if (n != nullptr) {
                    EXPECT_EQ(n->data_len, 16u);
                    vexa_dec_cr_ref(c, n, 0);
                    reads++;
                }
            }
        });
    }
    for (int i = 1; i <= 2000 || reads.load() < 2000; i++) {
        vexa_add_cr_node(c, result("hot", 1, 16, static_cast<uint8_t>(i)));
        if (i > 1000000) {
            break;
        }
    }
    done = true;
    for (std::thread& th : readers) {
        th.join();
    }
    EXPECT_EQ(c->n_nodes, 1u);
    EXPECT_EQ(c->bytes, 16);
    ASSERT_NE(c->lru_first, nullptr);
    EXPECT_EQ(c->lru_first->ref, 0u);
    EXPECT_EQ(c->lru_first->stale, 0);
}

}  // namespace
