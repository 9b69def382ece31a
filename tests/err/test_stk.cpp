/*
 * Checks the error stack inside the environment: when an entry is added, dropped, replaced or cut.
 * Entries have a fixed place each, while their texts share one pool and are found by offset and
 * length. Pushing takes the text from the catalogue, reporting formats its own. Both are ignored
 * until the catalogue is loaded, so the fixture loads it before each test and unloads it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xq/err.h"

namespace {

// Each test gets its own environment, initialised after the catalogue has been reloaded, so
// neither entries nor texts carry over.
class Stack : public ::testing::Test {
protected:
    void SetUp() override
    {
        xqerr_sys_deinit();
        xqerr_sys_init(0, 1);
        xqenv_init(env.get());
    }
    void TearDown() override { xqerr_sys_deinit(); }

    // The length is taken from the entry and not from the terminator, so a wrong length shows up
    // in the comparison.
    std::string text(uint32_t i) const
    {
        const xqerr_stk_ent& e = env->err_stk.ents[i];
        return std::string(env->err_stk.pool + e.text_off, e.text_len);
    }

    // Filled with garbage first: nothing may rely on a zeroed record.
    std::unique_ptr<xqenv> env{[] {
        auto* e = static_cast<xqenv*>(::operator new(sizeof(xqenv)));
        memset(static_cast<void*>(e), 0x5A, sizeof(xqenv));
        return e;
    }()};
};

TEST_F(Stack, IgnoredBeforeCatalogueAndForNullEnv)
{
    // Undoes the fixture's loading to show that a push and a report before init leave the stack
    // empty.
    xqerr_sys_deinit();
    EXPECT_EQ(xqerr_sys_is_inited(), 0);
    xqerr_stk_push(env.get(), -6102, "f", XQ_SRC_TAG);
    xqerr_report_ex(env.get(), XQ_SRC_TAG, 0, "f", "x%d", 1);
    EXPECT_EQ(env->err_stk.n_ents, 0u);
    xqerr_sys_init(0, 1);
    EXPECT_EQ(xqerr_sys_is_inited(), 1);
    xqerr_stk_push(nullptr, -6102, "f", XQ_SRC_TAG);  // no crash
    xqerr_stk_push(env.get(), -6102, "f", XQ_SRC_TAG);
    EXPECT_EQ(env->err_stk.n_ents, 1u);
}

TEST_F(Stack, EntryKeepsCodeNameTagAndArgumentFreeText)
{
    xqerr_stk_push(env.get(), -6102, "xdec_add", XQ_SRC_TAG);
    xqerr_stk_push(env.get(), -2405, "open_it", 3);  // its text takes an argument
    xqerr_stk_push(env.get(), -987654, "unknown", 1);  // unknown code: the -2 row
    ASSERT_EQ(env->err_stk.n_ents, 3u);
    const xqerr_stk_ent* e = env->err_stk.ents;
    EXPECT_EQ(e[0].code, -6102);
    EXPECT_STREQ(e[0].func, "xdec_add");
    EXPECT_EQ(e[0].src_tag, XQ_SRC_TAG);
    EXPECT_EQ(text(0), "Data overflow");
    EXPECT_EQ(e[1].code, -2405);
    // A push has no arguments to fill in, so a text that needs one is stored empty and not with
    // its "%s" showing.
    EXPECT_EQ(text(1), "");
    EXPECT_EQ(text(2), "Undefined exception");

    xqerr_report_ex(env.get(), 2, 0, "ini_read", "Read ini file(%s) error in line %d", "a.ini", 7);
    EXPECT_EQ(text(3), "Read ini file(a.ini) error in line 7");

    xqerr_stk_clear(env.get());
    EXPECT_EQ(env->err_stk.n_ents, 0u);
    // Clearing gives back the text pool too; otherwise later texts would run out of room although
    // the stack is empty.
    EXPECT_EQ(env->err_stk.pool_used, 0u);
}

TEST_F(Stack, DuplicateTopSuppressedIgnoringCase)
{
    struct Case {
        int32_t code;
        const char* func;
        uint32_t n_after;
    };
    // A push is compared with the top entry alone. The last case repeats the first one's code and
    // name but is kept, because two other entries lie above it.
    const Case cases[] = {
        {-6102, "nstr_cmp", 1},
        {-6102, "NSTR_CMP", 1},  // same code and name without case: dropped
        {-6108, "nstr_cmp", 2},  // other code
        {-6108, "nstr_cmp2", 3},  // other name
        {-6102, "nstr_cmp", 4},  // equal to an entry below the top only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        xqerr_stk_push(env.get(), c.code, c.func, XQ_SRC_TAG);
        EXPECT_EQ(env->err_stk.n_ents, c.n_after);
    }
}

TEST_F(Stack, FullStackReplacesTopAndKeepsBottom)
{
    for (int i = 0; i < XQERR_STK_MAX_ENTS; i++) {
        // Both the numbered names and the alternating codes keep neighbours different, so no push
        // is dropped as a duplicate and the stack really fills up.
        xqerr_stk_push(env.get(), -6102 - (i % 2), ("f" + std::to_string(i)).c_str(), 5);
    }
    ASSERT_EQ(env->err_stk.n_ents, 100u);
    // Taken when the stack is full, to follow the exchange: the old top gives back its length plus
    // one, and the new text takes 23 + 1 = 24 bytes.
    uint32_t pool_before = env->err_stk.pool_used;
    uint32_t top_text = env->err_stk.ents[99].text_len;
    ASSERT_GT(top_text, 0u);

    xqerr_stk_push(env.get(), -503, "newest", 5);  // the 101st
    EXPECT_EQ(env->err_stk.n_ents, 100u);
    EXPECT_EQ(env->err_stk.ents[0].code, -6102);
    EXPECT_STREQ(env->err_stk.ents[0].func, "f0");
    // The entry just below the top must survive, which shows that exactly one entry was replaced.
    EXPECT_STREQ(env->err_stk.ents[98].func, "f98");
    EXPECT_EQ(env->err_stk.ents[99].code, -503);
    EXPECT_STREQ(env->err_stk.ents[99].func, "newest");
    EXPECT_EQ(text(99), "Server is out of memory");
    // The replaced top's text was given back: the pool did not grow by a whole text.
    EXPECT_EQ(env->err_stk.pool_used,
              pool_before - (top_text + 1) + (strlen("Server is out of memory") + 1));
}

TEST_F(Stack, TextPoolLimitCutsAndTerminates)
{
    std::string big(XQERR_MSG_MAX, 'x');
    for (int i = 0; i < 40; i++) {
        // The changing name prevents duplicate suppression; with the same name the code and name
        // would match the top and the pool would never fill.
        xqerr_report_ex(env.get(), 5, -1, ("f" + std::to_string(i)).c_str(), "%s", big.c_str());
    }
    const xqerr_stk& stk = env->err_stk;
    EXPECT_EQ(stk.n_ents, 40u);
    EXPECT_LE(stk.pool_used, static_cast<uint32_t>(XQERR_STK_POOL_SIZE));
    uint32_t total = 0;
    bool cut_seen = false;
    for (uint32_t i = 0; i < stk.n_ents; i++) {
        const xqerr_stk_ent& e = stk.ents[i];
        ASSERT_LE(e.text_off + e.text_len, static_cast<uint32_t>(XQERR_STK_POOL_SIZE));
        EXPECT_EQ(stk.pool[e.text_off + e.text_len], '\0');
        // Neither empty nor full length: this is the text that met the end of the pool and was
        // shortened to fit.
        if (e.text_len > 0 && e.text_len < XQERR_MSG_MAX) {
            cut_seen = true;
        }
        total += e.text_len;
    }
    EXPECT_TRUE(cut_seen);
    // An entry without room for its text is still added, so code and function name are not lost.
    EXPECT_EQ(stk.ents[39].text_len, 0u);  // nothing left for the last ones
    // Each of the 40 entries can cost one terminator, so apart from at most 40 bytes the pool must
    // be filled with text.
    EXPECT_GT(total, static_cast<uint32_t>(XQERR_STK_POOL_SIZE - 40));
    // Function names longer than the entry keeps are cut, not overrun.
    std::string longname(300, 'n');
    xqerr_stk_clear(env.get());
    xqerr_stk_push(env.get(), -1, longname.c_str(), 5);
    EXPECT_EQ(strlen(env->err_stk.ents[0].func), static_cast<size_t>(XQERR_FUNC_NAME_MAX));
}

}  // namespace
