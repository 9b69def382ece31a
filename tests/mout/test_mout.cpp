/*
 * Checks how the message code page and language are derived from LANG and, for the local calls,
 * from a configuration reader that may override it. Two case tables drive the tests: a guard sets
 * LANG for one row, the outputs are preset to -1 so that an unwritten value shows up, and the
 * calls are compared with the row. The configuration comes from a fake reader that returns two
 * globals, so a test changes it by assigning to them before the call.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "xq/mout.h"
#include "xq/ucvt.h"

namespace {

// Sets LANG (or unsets it) for one scope and puts the old value back.
class LangGuard {
public:
    explicit LangGuard(const char* value)
    {
        const char* old = getenv("LANG");
        if (old != nullptr) {
            // Copied into a string because the setenv or unsetenv below may invalidate the storage
            // that getenv returned.
            old_ = old;
        }
        if (value != nullptr) {
            setenv("LANG", value, 1);
        } else {
            unsetenv("LANG");
        }
    }
    ~LangGuard()
    {
        if (old_) {
            setenv("LANG", old_->c_str(), 1);
        } else {
            unsetenv("LANG");
        }
    }
    // A copy would restore LANG a second time, perhaps after another guard had set it.
    LangGuard(const LangGuard&) = delete;
    LangGuard& operator=(const LangGuard&) = delete;

private:
    // Empty means LANG was not set at all, which differs from LANG set to an empty string; the
    // destructor needs this to choose between unsetenv and setenv.
    std::optional<std::string> old_;
};

struct LangCase {
    const char* lang;
    int32_t code;
    int32_t language;
};

// The part before the dot selects the language and the part after it the code page. A missing or
// unknown code page name falls back to PG_GB18030, so "en_US.UTF-88" is not taken as a prefix
// match for UTF-8, and a modifier such as "@euro" does not spoil the match.
const LangCase kLangCases[] = {
    {nullptr, PG_GB18030, MOUT_LANG_EN},
    {"", PG_GB18030, MOUT_LANG_EN},
    {"C", PG_SQL_ASCII, MOUT_LANG_EN},
    {"POSIX", PG_SQL_ASCII, MOUT_LANG_EN},
    {"C.UTF-8", PG_UTF8, MOUT_LANG_EN},
    {"zh_CN.GBK", PG_GB18030, MOUT_LANG_CN},
    {"zh_CN.GB18030", PG_GB18030, MOUT_LANG_CN},
    {"zh_SG.UTF-8", PG_UTF8, MOUT_LANG_CN},
    {"zh_CN", PG_GB18030, MOUT_LANG_CN},
    {"zh_TW.Big5", PG_BIG5, MOUT_LANG_CNT},
    {"zh_HK.utf8", PG_UTF8, MOUT_LANG_CNT},
    {"zh_MO.GB18030", PG_GB18030, MOUT_LANG_CNT},
    {"en_US.UTF-8", PG_UTF8, MOUT_LANG_EN},
    {"ja_JP.eucJP", PG_EUC_JP, MOUT_LANG_EN},
    {"ko_KR.EUC-KR", PG_EUC_KR, MOUT_LANG_EN},
    {"ru_RU.KOI8-R", PG_KOI8R, MOUT_LANG_EN},
    {"de_DE.ISO-8859-1@euro", PG_ISO_8859_1, MOUT_LANG_EN},
    {"tr_TR.iso88599", PG_ISO_8859_9, MOUT_LANG_EN},
    {"th_TH.TIS-620", PG_ISO_8859_11, MOUT_LANG_EN},
    {"th_TH.ISO-8859-11", PG_ISO_8859_11, MOUT_LANG_EN},
    {"en_US.", PG_GB18030, MOUT_LANG_EN},
    {"en_US.UTF-88", PG_GB18030, MOUT_LANG_EN},
    // The code page cannot show the language: English.
    {"zh_CN.ISO-8859-1", PG_ISO_8859_1, MOUT_LANG_EN},
    {"zh_CN.Big5", PG_BIG5, MOUT_LANG_EN},
    {"zh_TW.EUC-KR", PG_EUC_KR, MOUT_LANG_EN},
};

TEST(Mout, CodePageAndLanguageFromLang)
{
    for (const auto& c : kLangCases) {
        SCOPED_TRACE(c.lang == nullptr ? "(unset)" : c.lang);
        // Declared inside the loop so that LANG is put back before the next row sets its own.
        LangGuard guard(c.lang);
        int32_t code = -1;
        int32_t lang = -1;
        mout_get_os_code(&code, &lang);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lang, c.language);
        code = lang = -1;
        mout_get_os_code_ex(&code, &lang);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lang, c.language);
        code = lang = -1;
        mout_get_local_code_ex(&code, &lang);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lang, c.language);
    }
    LangGuard guard("zh_CN.UTF-8");
    int32_t code = -1;
    // The language output is optional: a null pointer is accepted and the code page is still
    // delivered.
    mout_get_local_code(&code, nullptr);
    EXPECT_EQ(code, PG_UTF8);
}

// What fake_cfg reports. MOUT_CFG_UNSET in one of them leaves that half of the answer to LANG.
int32_t g_cfg_lang = MOUT_CFG_UNSET;
int32_t g_cfg_code = MOUT_CFG_UNSET;

void
fake_cfg(int32_t* lang, int32_t* code)
{
    *lang = g_cfg_lang;
    *code = g_cfg_code;
}

struct CfgCase {
    const char* lang_env;
    int32_t cfg_lang;
    int32_t cfg_code;
    int32_t code;
    int32_t language;
};

// Language and code page are overridden separately, and the language is then checked against the
// final code page: zh_TW with PG_ISO_8859_1 configured ends in English. The values 7 and 99 in the
// last row are not accepted, so LANG decides both.
const CfgCase kCfgCases[] = {
    {"en_US.UTF-8", MOUT_CFG_UNSET, MOUT_CFG_UNSET, PG_UTF8, MOUT_LANG_EN},
    {"en_US.UTF-8", MOUT_LANG_CN, MOUT_CFG_UNSET, PG_UTF8, MOUT_LANG_CN},
    {"zh_CN.UTF-8", MOUT_LANG_EN, MOUT_CFG_UNSET, PG_UTF8, MOUT_LANG_EN},
    {"zh_CN.UTF-8", MOUT_CFG_UNSET, PG_GBK, PG_GBK, MOUT_LANG_CN},
    {"zh_TW.UTF-8", MOUT_CFG_UNSET, PG_ISO_8859_1, PG_ISO_8859_1, MOUT_LANG_EN},
    {nullptr, MOUT_LANG_CNT, PG_BIG5, PG_BIG5, MOUT_LANG_CNT},
    {"en_US.UTF-8", 7, 99, PG_UTF8, MOUT_LANG_EN},
};

TEST(Mout, ClientConfigurationOverridesLang)
{
    mout_set_cfg_reader(fake_cfg);
    for (const auto& c : kCfgCases) {
        SCOPED_TRACE(testing::Message() << (c.lang_env ? c.lang_env : "(unset)") << " "
                                        << c.cfg_lang << " " << c.cfg_code);
        LangGuard guard(c.lang_env);
        g_cfg_lang = c.cfg_lang;
        g_cfg_code = c.cfg_code;
        int32_t code = -1;
        int32_t lang = -1;
        mout_get_local_code_ex(&code, &lang);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lang, c.language);
        code = lang = -1;
        mout_get_local_code(&code, &lang);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(lang, c.language);
    }
    // The OS choice never reads the configuration.
    LangGuard guard("en_US.UTF-8");
    g_cfg_lang = MOUT_LANG_CN;
    g_cfg_code = PG_GBK;
    int32_t code = -1;
    int32_t lang = -1;
    mout_get_os_code_ex(&code, &lang);
    EXPECT_EQ(code, PG_UTF8);
    EXPECT_EQ(lang, MOUT_LANG_EN);
    // The globals still hold Chinese and GBK here, so getting UTF-8 and English shows that
    // removing the reader, not clearing its values, restores the LANG result.
    mout_set_cfg_reader(nullptr);
    mout_get_local_code_ex(&code, &lang);
    EXPECT_EQ(code, PG_UTF8);
    EXPECT_EQ(lang, MOUT_LANG_EN);
}

}  // namespace
