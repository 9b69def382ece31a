// NLS parameter texts: quoted and bare values, the number reader's checks and
// repeats, the territory table, and the TO_CHAR reader with the date language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xq/mem.h"
#include "xdec3_test_util.h"

namespace {

// Feeds NLS parameter texts to two readers and checks what they store or refuse. The number reader
// writes into a parsed model record, so ReadNumberNls first parses a minimal model to get one,
// applies the text and copies the fields into this struct. The TO_CHAR reader needs no record and
// sets a language number and a decimal character directly. Both refuse a text with -4038 but
// differ on repeated parameters. The territory table behind the ISO currency is also checked by
// itself.
struct NlsResult {
    int rc;
    char dec_char;
    char grp_char;
    std::string currency;
    std::string iso;
};

NlsResult
ReadNumberNls(const std::string& text, int lenient)
{
    // The heap is set up over this local buffer, so the buffer has to outlive it; the heap is
    // freed before the function returns.
    alignas(16) unsigned char area[NUM_FMT_AREA_SIZE];
    mem_heap* heap = mem_heap_create_low2(nullptr, nullptr, nullptr, sizeof(area), area, __FILE__,
                                          __LINE__, 0, MEM_HEAP_FLAG_DEFAULT);
    num_to_char_fmt* f = nullptr;
    num_to_char_fmt_ctx* c = nullptr;
    EXPECT_EQ(xdec_to_char_fmt_parse(nullptr, "9", 1, &f, &c, heap, nullptr), 0);
    std::string buf = text;
    NlsResult r{};
    r.rc = num_to_char_nls_str_parse(buf.c_str(), (uint32_t)buf.size(), f, lenient);
    // Copied before the heap goes, because the record comes from a parse that was given that heap.
    // The copy is made on a refusal too, so rc has to be looked at first.
    r.dec_char = f->dec_char;
    r.grp_char = f->grp_char;
    r.currency = f->currency;
    r.iso = f->iso_currency;
    mem_heap_free(nullptr, heap);
    return r;
}

TEST(NumNls, NumberParameters)
{
    // An empty text is accepted and leaves the defaults in place.
    NlsResult e = ReadNumberNls("", 0);
    EXPECT_EQ(e.rc, 0);
    EXPECT_EQ(e.dec_char, '.');
    EXPECT_EQ(e.iso, "CNY");

    // The pair names the decimal character first, then the group character.
    NlsResult n = ReadNumberNls("NLS_NUMERIC_CHARACTERS = ',.'", 0);
    EXPECT_EQ(n.rc, 0);
    EXPECT_EQ(n.dec_char, ',');
    EXPECT_EQ(n.grp_char, '.');

    // Inside quotes a doubled quote stands for one, so 'ab''c' is read as ab'c. A currency of 12
    // characters is cut to its first 10 without an error.
    NlsResult c = ReadNumberNls("nls_currency = 'ab''c'", 1);
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.currency, "ab'c");
    EXPECT_EQ(ReadNumberNls("NLS_CURRENCY = 'abcdefghijkl'", 1).currency, "abcdefghij");

    NlsResult i = ReadNumberNls("NLS_ISO_CURRENCY = 'united kingdom'", 0);
    EXPECT_EQ(i.rc, 0);
    EXPECT_EQ(i.iso, "GBP");

    // Blanks around the equals sign are optional, a tab separates parameters and a bare value ends
    // at white space. A blank as group character therefore has to be quoted.
    NlsResult all = ReadNumberNls(
        " NLS_NUMERIC_CHARACTERS=', ' NLS_CURRENCY=EUR\tNLS_ISO_CURRENCY = japan ", 1);
    EXPECT_EQ(all.rc, 0);
    EXPECT_EQ(all.dec_char, ',');
    EXPECT_EQ(all.grp_char, ' ');
    EXPECT_EQ(all.currency, "EUR");
    EXPECT_EQ(all.iso, "JPY");
}

TEST(NumNls, RefusedTexts)
{
    // Refused are equal decimal and group characters, a repeated parameter, an unknown territory
    // or name, a bare value with a blank or a quote in it, an unclosed quote, and a missing name
    // or value.
    const char* bad[] = {
        "NLS_NUMERIC_CHARACTERS = '..'",
        "NLS_NUMERIC_CHARACTERS = ',.' NLS_NUMERIC_CHARACTERS = ',.'",
        "NLS_ISO_CURRENCY = MARS",
        "NLS_ISO_CURRENCY = UNITED KINGDOM",
        "NLS_CURRENCY = 'abc",
        "NLS_CURRENCY = ab'c",
        "NLS_SORT = BINARY",
        "NLS_CURRENCY",
        "= 'x'",
        "   = 'x'",
        "NLS_NUMERIC_CHARACTERS_AND_MORE_TEXT_X = ',.'",
    };
    for (const char* t : bad) {
        // The flag is 1 here, so it lifts none of these refusals.
        EXPECT_EQ(ReadNumberNls(t, 1).rc, -4038) << t;
    }
    // The number reader takes names of at most 31 characters.
    EXPECT_EQ(ReadNumberNls(std::string(32, 'A') + " = x", 1).rc, -4038);
}

TEST(NumNls, TerritoryTable)
{
    const struct {
        const char* name;
        const char* code;
    } cases[] = {{"CHINA", "CNY"},          {"taiwan", "TWD"}, {"America", "USD"},
                 {"UNITED KINGDOM", "GBP"}, {"CANADA", "CAD"}, {"FRANCE", "EUR"},
                 {"GERMANY", "EUR"},        {"ITALY", "EUR"},  {"JAPAN", "JPY"},
                 {"KOREA", "KRW"},          {"BRAZIL", "BRL"}, {"PORTUGAL", "EUR"},
                 {"SPAIN", "EUR"}};
    for (const auto& c : cases) {
        ASSERT_NE(ndec_get_currency(c.name), nullptr) << c.name;
        EXPECT_STREQ(ndec_get_currency(c.name), c.code);
    }
    EXPECT_EQ(ndec_get_currency("MARS"), nullptr);
    // A mere prefix of a name must not match.
    EXPECT_EQ(ndec_get_currency("CHIN"), nullptr);
}

TEST(NumNls, ToCharParameters)
{
    // Start values that no check below expects, so the results must come from the calls.
    int32_t lang = -9;
    char dec = 0;
    std::string t = "NLS_DATE_LANGUAGE = ENGLISH";
    EXPECT_EQ(to_char_nls_parse(nullptr, t.data(), (uint32_t)t.size(), 1, &lang, &dec), 0);
    EXPECT_EQ(lang, 1);
    // This reader accepts a repeated parameter and the last one wins, so ';' replaces ','.
    t = "NLS_DATE_LANGUAGE = 'SIMPLIFIED CHINESE' NLS_NUMERIC_CHARACTERS = ',.' "
        "NLS_NUMERIC_CHARACTERS = ';.'";
    EXPECT_EQ(to_char_nls_parse(nullptr, t.data(), (uint32_t)t.size(), 1, &lang, &dec), 0);
    EXPECT_EQ(lang, 0);
    EXPECT_EQ(dec, ';');
    t = "NLS_DATE_LANGUAGE = american";
    EXPECT_EQ(to_char_nls_parse(nullptr, t.data(), (uint32_t)t.size(), 1, &lang, &dec), 0);
    EXPECT_EQ(lang, 1);
    {
        // The same text gives language 3 in mode 2 and 1 outside it. The block bounds the guard's
        // lifetime, so the refusals below run without it.
        xdec3_test::ModeGuard g(2);
        EXPECT_EQ(to_char_nls_parse(nullptr, t.data(), (uint32_t)t.size(), 1, &lang, &dec), 0);
        EXPECT_EQ(lang, 3);
    }
    for (const char* bad :
         {"NLS_DATE_LANGUAGE = KLINGON", "NLS_SORT = BINARY", "NLS_CURRENCY = 'x'"}) {
        EXPECT_EQ(to_char_nls_parse(nullptr, bad, (uint32_t)strlen(bad), 1, &lang, &dec), -4038)
            << bad;
    }
    // Names of 32 characters pass this reader's name check (and then fail as unknown).
    std::string n32 = std::string(32, 'A') + " = x";
    std::string n33 = std::string(33, 'A') + " = x";
    EXPECT_EQ(to_char_nls_parse(nullptr, n32.data(), (uint32_t)n32.size(), 1, &lang, &dec), -4038);
    EXPECT_EQ(to_char_nls_parse(nullptr, n33.data(), (uint32_t)n33.size(), 1, &lang, &dec), -4038);
}

}  // namespace
