/* The direct reader of the fast models against the fast readers with the general
 * separator machinery, on random texts near the model's form: wherever the direct
 * reader takes a text, the fast readers read it to the same fields, for dates and
 * timestamps in every compatibility mode of the conversion. */
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "calc/xqtime_todate_priv.h"
#include "xqtime3_test_util.h"

using namespace xqt3_test;
using xqt_test::ModeGuard;

namespace {

/* A text for the model: each element's digits (mostly its width, now and then one
 * more or less, values in and out of range), the model's separators or others. */
std::string
TextFor(const dfm* m, std::mt19937& rng)
{
    std::string t;
    if (rng() % 50 == 0) {
        t += ' ';
    }
    for (const dfm_node* n = m->first; n != nullptr; n = n->next) {
        int width = n->code == DFM_YYYY || n->code == DFM_SYYYY ? 4 : 2;
        const uint32_t r = rng() % 40;
        if (r == 0) {
            width--;
        } else if (r == 1) {
            width++;
        }
        int32_t v;
        switch (n->code) {
        case DFM_MM:
            v = (int32_t)(rng() % 14);
            break;
        case DFM_DD:
            v = (int32_t)(rng() % 33);
            break;
        case DFM_HH24:
        case DFM_HH:
        case DFM_HH12:
            v = (int32_t)(rng() % 26);
            break;
        case DFM_MI:
        case DFM_SS:
            v = (int32_t)(rng() % 62);
            break;
        default:
            v = (int32_t)(rng() % 10000);
            break;
        }
        std::string d = std::to_string(v);
        while ((int)d.size() < width) {
            d = "0" + d;
        }
        t += d.substr(d.size() - (size_t)std::max(width, 1));
        const dfm_split_info& s = n->split;
        const uint32_t k = rng() % 30;
        if (k == 0) {
            t += "-/.: "[rng() % 5];
        } else if (k == 1 && s.whole_len > 0) {
            t += std::string(s.whole, s.whole_len) + std::string(s.whole, s.whole_len);
        } else if (k != 2) {
            t += std::string(s.whole, s.whole_len);
        }
    }
    if (rng() % 40 == 0) {
        t += rng() % 2 ? " " : "9";
    }
    return t;
}

TEST(ToDateDirect, AgreesWithTheFastReaders)
{
    const char* models[] = {"YYYY-MM-DD HH24:MI:SS",
                            "YYYY-MM-DD",
                            "YYYY/MM/DD",
                            "YYYYMMDD",
                            "YYYYMMDD HH24:MI:SS",
                            "DD/MM/YYYY",
                            "MM/DD/YYYY",
                            "DD.MM.YYYY",
                            "YYYY-DD-MM",
                            "MM-YYYY-DD",
                            "DD-YYYY-MM",
                            "YYYY-MM-DD HH:MI:SS",
                            "YYYY-MM-DD HH12:MI:SS",
                            "HH24:MI:SS",
                            "SS:MI:HH24",
                            "SYYYY-MM-DD",
                            "YYYY-MM-DD HH24:MI:SS.FF3"};
    const int32_t modes[] = {CALC_MODE_ORACLE, CALC_MODE_MYSQL, CALC_MODE_PG, CALC_MODE_MSSQL};
    const struct {
        int16_t fun;
        int32_t dtype;
    } kinds[] = {{DFM_FUN_TO_DATE, XQ_TYPE_DATE}, {DFM_FUN_TIMESTAMP, XQ_TYPE_DATETIME}};
    std::mt19937 rng(70);
    // The fast models are made in the first mode; the conversions run in each.
    ModeGuard g(CALC_MODE_ORACLE);
    for (int32_t mode : modes) {
        for (const auto& k : kinds) {
            for (const char* model : models) {
                Parsed p = parse(model, k.fun, DFM_MODEL_NLS, 9);
                ASSERT_EQ(p.rc, 0) << model;
                ASSERT_GT(p.model->fast_kind, 0) << model << " fun " << k.fun;
                xqtime_info info;
                xqtime_info_set(nullptr, &info, k.dtype);
                info.comp_mode = mode;
                info.op_inv = rng() % 4 == 0 ? 2 : 1;
                info.strict_flag = (int32_t)(rng() % 2);
                int taken = 0;
                for (int i = 0; i < 3000; i++) {
                    const std::string t = TextFor(p.model, rng);
                    SCOPED_TRACE(std::string(model) + " <- '" + t + "' mode " +
                                 std::to_string(mode) + " fun " + std::to_string(k.fun));
                    xqtime_parse_info pi;
                    xqtime_parse_info_init(&pi, p.model);
                    int32_t direct[7] = {-1, -1, -1, -1, -1, -1, -1};
                    if (!xqtime_todate_direct(nullptr, t.data(), (uint32_t)t.size(), &info, &pi,
                                              direct)) {
                        ASSERT_EQ(direct[0], -1) << "nothing written when not taken";
                        continue;
                    }
                    taken++;
                    xqtime_parse_info_init(&pi, p.model);
                    int32_t fast[7] = {0, 0, 0, 0, 0, 0, 0};
                    const int rc =
                        char_to_date_fast(nullptr, t.data(), (uint32_t)t.size(), &info, &pi, fast);
                    ASSERT_GE(rc, 0);
                    for (int f = 0; f < 7; f++) {
                        ASSERT_EQ(direct[f], fast[f]) << "field " << f;
                    }
                }
                // Most texts have the exact form: the direct reader takes many of
                // them (the model with a fraction and the signed year none).
                const bool plain = strchr(model, 'F') == nullptr && strncmp(model, "SYYYY", 5) != 0;
                EXPECT_EQ(taken > 300, plain) << model << " mode " << mode << ": " << taken;
            }
        }
    }
}

}  // namespace
