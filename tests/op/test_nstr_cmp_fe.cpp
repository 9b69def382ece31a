#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nstr_test_util.h"
#include "xq/cyt.h"

namespace fs = std::filesystem;

namespace {

/* The plug-in's record of its last comparison call (test_fe_plugin.cpp). */
struct PlugInCall {
    uint32_t count;
    uint32_t id;
    const void* ctx;
    const uint8_t* a;
    uint32_t a_len;
    const uint8_t* b;
    uint32_t b_len;
};

/* The test plug-in loaded from a plug-in directory of its own, as the layer's
 * start-up would find it; unloaded after each test. */
class CmpFe : public NstrTest {
protected:
    void SetUp() override
    {
        NstrTest::SetUp();
        char tmpl[] = "/tmp/xq_nstr_fe_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::copy_file(FE_PLUGIN, dir / "libtest_fe.so");
        cyt_load_external_lib_dir(dir.c_str());
        const cyt_cipher* cipher = cyt_find_cipher_by_id(5100);
        ASSERT_NE(cipher, nullptr);
        ASSERT_NE(cipher->crypto, nullptr);
        last_call = reinterpret_cast<void (*)(PlugInCall*)>(
            dlsym(cipher->crypto->handle, "fe_plugin_last_call"));
        ASSERT_NE(last_call, nullptr);
    }
    void TearDown() override
    {
        for (nstr& v : held) {
            drop(v);
        }
        cyt_free_external_libs();
        std::error_code ec;
        fs::remove_all(dir, ec);
        NstrTest::TearDown();
    }
    nstr make(const std::string& bytes, int32_t state = 1)
    {
        nstr v = fresh();
        EXPECT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &v, (uint32_t)bytes.size(), bytes.data(),
                                            __FILE__, __LINE__),
                  0);
        held.push_back(v);
        held.back().state = state;
        return held.back();
    }
    PlugInCall call() const
    {
        PlugInCall c{};
        last_call(&c);
        return c;
    }

    fs::path dir;
    void (*last_call)(PlugInCall*) = nullptr;
    std::vector<nstr> held;
};

/* The plug-in orders the values from their last byte backwards: where that differs
 * from a byte comparison, only the plug-in's answer may count. */
TEST_F(CmpFe, PlugInDecidesTheOrder)
{
    const struct {
        std::string a, b;
        int32_t cmp;
    } cases[] = {
        {"ab", "ba", 1}, /* a byte comparison says -1 */
        {"ba", "ab", -1},
        {"xy", "xy", 0},
        {"y", "xy", -1}, /* the plug-in's own length rule */
        {"", "x", -1}, /* empty values go to the plug-in too */
        {"", "", 0},
        {std::string("\0", 1), "", 1},
        {std::string(70000, 'q'), std::string(70001, 'q'), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.size() << " vs " << c.b.size());
        nstr a = make(c.a), b = make(c.b);
        EXPECT_EQ(nbin_cmp_fe(env, &a, &b), c.cmp);
        /* The call: the cipher's id, no context, a's stored bytes and full length,
         * then b's. */
        PlugInCall got = call();
        EXPECT_EQ(got.id, 5100u);
        EXPECT_EQ(got.ctx, nullptr);
        EXPECT_EQ(got.a, (const uint8_t*)nstr_get_bytes(&a));
        EXPECT_EQ(got.a_len, c.a.size());
        EXPECT_EQ(got.b, (const uint8_t*)nstr_get_bytes(&b));
        EXPECT_EQ(got.b_len, c.b.size());
        EXPECT_EQ(nbin_cmp_fe(env, &b, &a), -c.cmp);
    }
}

TEST_F(CmpFe, NullIsDecidedBeforeThePlugIn)
{
    for (int32_t state : {0, 8}) {
        nstr n = make("x", state), v = make("x");
        uint32_t before = call().count;
        EXPECT_EQ(nbin_cmp_fe(env, &n, &v), 2);
        EXPECT_EQ(nbin_cmp_fe(env, &v, &n), 2);
        EXPECT_EQ(nbin_cmp_fe(env, &n, &n), 2);
        EXPECT_EQ(call().count, before);
    }
}

}  // namespace
