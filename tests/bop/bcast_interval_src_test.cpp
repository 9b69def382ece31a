/*
 * Casts interval columns to text, to other interval qualifiers, to booleans, NULL and numbers, and
 * checks the rows that result. A year-month interval sits in a type 20 column as ivym and a
 * day-time one in type 21 as ivdt; the value carries its own qualifier word, and a text cast may
 * be given another that overrides it. Text results are compared with fixed strings, parsed back,
 * or matched against the date-time layer's own writer. Failure tests also check what must stay
 * untouched, such as the error array, the error stack or the target column.
 */
#include "bcast_test_util.h"

#include <random>

#include "xq/xqtime.h"

namespace {

using BcastIntervalSrc = BcastTest;

// Packs a qualifier word: the qualifier in the high byte, then one hex digit each for leading and
// fraction precision. kDt96 is 6 << 8 | 9 << 4 | 6 = 1686, DAY(9) TO SECOND(6); kYm9 is 1 << 8 | 9
// << 4 | 6 = 406, YEAR(9) TO MONTH.
constexpr uint16_t
qua(uint32_t q, uint32_t lead, uint32_t frac)
{
    return (uint16_t)(q << 8 | lead << 4 | frac);
}

const uint16_t kYm9 = 406, kDt96 = 1686;

TEST_F(BcastIntervalSrc, Text)
{
    // The value says YEAR(2), yet the text expected under kYm9 says YEAR(9): a nonzero src_prec
    // wins. With src_prec 0 the value's own word is used, as neg shows.
    const ivym ym{14, 3, qua(IV_YEAR_TO_MONTH, 2, 0)};
    const ivdt dt{3, 4, 0, 0, 0, qua(IV_DAY_TO_SECOND, 2, 6)};
    // Every field carries the sign, but the text shows it once, before the quote. The fraction is
    // in millionths, so -500000 at precision 3 prints as .500.
    const ivdt neg{-1, -2, -3, -4, -500000, qua(IV_DAY_TO_SECOND, 2, 3)};
    const struct {
        const char* what;
        bool is_ym;
        const void* v;
        uint16_t src_prec;
        int kind; /* 0 CHAR, 1 VARCHAR, 2 VARCHAR with precision word 8, 3 varchar2 */
        uint16_t len;
        int32_t mode;
        int32_t rc;
        const char* text;
        // The year-month text is 32 characters long, so length 40 leaves 8 blanks and 33 leaves 1.
        int32_t blanks;
    } cases[] = {
        {"export year-month", true, &ym, kYm9, 1, 32767, 0, 0, "INTERVAL '14-3' YEAR(9) TO MONTH",
         0},
        {"export day-time", false, &dt, kDt96, 1, 32767, 0, 0,
         "INTERVAL '3 4:0:0.000000' DAY(9) TO SECOND(6)", 0},
        {"own qualifier", false, &neg, 0, 1, 0, 0, 0, "INTERVAL -'1 2:3:4.500' DAY(2) TO SECOND(3)",
         0},
        {"char pads", true, &ym, kYm9, 0, 40, 0, 0, "INTERVAL '14-3' YEAR(9) TO MONTH", 8},
        {"varchar2 pads", true, &ym, kYm9, 3, 33, 0, 0, "INTERVAL '14-3' YEAR(9) TO MONTH", 1},
        {"char too short", true, &ym, kYm9, 0, 10, 0, -6149, nullptr, 0},
        {"char cut in mode 4", true, &ym, kYm9, 0, 10, 4, 0, "INTERVAL '", 0},
        {"char cut in mode 3", true, &ym, kYm9, 0, 10, 3, 0, "INTERVAL '", 0},
        {"varchar no padding", true, &ym, kYm9, 1, 40, 0, 0, "INTERVAL '14-3' YEAR(9) TO MONTH", 0},
        {"varchar fixed pads", true, &ym, kYm9, 2, 40, 0, 0, "INTERVAL '14-3' YEAR(9) TO MONTH", 8},
        {"varchar too short", false, &dt, kDt96, 1, 10, 0, -6149, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src =
            c.is_ym ? values<ivym>(20, std::vector<std::optional<ivym>>{*(const ivym*)c.v})
                    : values<ivdt>(21, std::vector<std::optional<ivdt>>{*(const ivdt*)c.v});
        bdta3_col* dst = column(2, 1);
        int32_t err = 0;
        int32_t rc;
        // Precision word 8 makes VARCHAR pad like CHAR; 0 leaves the text at its natural length.
        uint16_t p = c.kind == 2 ? 8 : 0;
        if (c.kind == 0) {
            rc = (c.is_ym ? bcast_iv_ym_to_char : bcast_iv_dt_to_char)(
                &env_, m(), src, dst, 1, 0, c.src_prec, c.len, 0, &err, nullptr);
        } else if (c.kind == 3) {
            rc = (c.is_ym ? bcast_iv_ym_to_varchar2 : bcast_iv_dt_to_varchar2)(
                &env_, m(), src, dst, 1, 0, c.src_prec, c.len, 0, &err, nullptr);
        } else {
            rc = (c.is_ym ? bcast_iv_ym_to_varchar : bcast_iv_dt_to_varchar)(
                &env_, m(), src, dst, 1, 0, c.src_prec, c.len, p, &err, nullptr);
        }
        EXPECT_EQ(rc, c.rc);
        if (c.text == nullptr) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(stored(dst, 0), c.text);
        EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
    }
}

/* A string store that fails ends the call at once: the row NULL, the code returned,
 * nothing pushed and nothing entered, with and without an error array. */
TEST_F(BcastIntervalSrc, StoreFailureEndsTheCall)
{
    // A copy, so that only the cast under test gets the failing allocator while the fixture still
    // builds its columns with m().
    rt_memobj none = *m();
    none.alloc_fn = [](xqenv*, void*, size_t, const char*, int32_t) -> void* { return nullptr; };
    const ivym ym{14, 3, qua(IV_YEAR_TO_MONTH, 2, 0)};
    constexpr uint16_t N = 8;
    std::vector<std::optional<ivym>> rows(N, ym);
    for (bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "CHAR" : "VARCHAR");
        bcast_dll_var_init(0, 0, 1, 1);
        bdta3_col* src = values<ivym>(20, rows);
        bdta3_col* dst = column(fixed ? 0 : 2, N);
        // The third row finds the block's own string space full.
        auto fill_after_two = [](bdta3_col* c) {
            // Room for two texts of 32 bytes, 64 of 70; the third needs memory that none refuses.
            // The check above makes sure the end is moved down and not past the block's real end.
            ASSERT_GE(c->data->space_end, c->data->space_used + 70);
            c->data->space_end = c->data->space_used + 70;
        };
        fill_after_two(dst);
        int32_t errs[N] = {};
        int16_t cnt = 0;
        const uint32_t pushed = n_pushed();
        int32_t rc =
            fixed ? bcast_iv_ym_to_char(&env_, &none, src, dst, N, 0, kYm9, 40, 0, errs, &cnt)
                  : bcast_iv_ym_to_varchar(&env_, &none, src, dst, N, 0, kYm9, 40, 0, errs, &cnt);
        EXPECT_EQ(rc, -503);
        EXPECT_EQ(cnt, 0);
        uint32_t stored_rows = 0;
        while (stored_rows < N && errs[stored_rows] == 0 && state(dst, stored_rows) == 1) {
            stored_rows++;
        }
        ASSERT_EQ(stored_rows, 2u);
        EXPECT_EQ(state(dst, stored_rows), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
        // The failure belongs to the call, not to a row, so even the third row's entry stays 0.
        for (int32_t e : errs) {
            EXPECT_EQ(e, 0);
        }
        EXPECT_EQ(n_pushed(), pushed);

        bdta3_col* again = column(fixed ? 0 : 2, N);
        fill_after_two(again);
        rc = fixed ? bcast_iv_ym_to_char(&env_, &none, src, again, N, 0, kYm9, 40, 0, nullptr,
                                         nullptr)
                   : bcast_iv_ym_to_varchar(&env_, &none, src, again, N, 0, kYm9, 40, 0, nullptr,
                                            nullptr);
        EXPECT_EQ(rc, -503);
        EXPECT_EQ(n_pushed(), pushed);
    }
}

TEST_F(BcastIntervalSrc, QualifierChange)
{
    const uint16_t y2 = qua(IV_YEAR, 2, 0), mo2 = qua(IV_MONTH, 2, 0);
    // Dropping months rounds half a year away from zero: 1-6 becomes 2, 1-5 becomes 1, -1-6
    // becomes -2. Twelve years are 144 months, too many for MONTH(2), while 99 still fit.
    const struct {
        ivym v;
        uint16_t q;
        int32_t rc;
        int32_t year, month;
    } cases[] = {
        {{1, 6, kYm9}, y2, 0, 2, 0},    {{1, 5, kYm9}, y2, 0, 1, 0},
        {{-1, -6, kYm9}, y2, 0, -2, 0}, {{12, 0, kYm9}, mo2, -6117, 0, 0},
        {{0, 99, kYm9}, mo2, 0, 0, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.year * 12 + c.v.month);
        bdta3_col* src = values<ivym>(20, std::vector<std::optional<ivym>>{c.v});
        bdta3_col* dst = column(20, 1);
        // Starts at 0 so that the 1 expected below must come from the cast.
        dst->all_not_null = 0;
        int32_t err = 0;
        EXPECT_EQ(bcast_iv_ym_to_ym(&env_, m(), src, dst, 1, 0, 0, 0, c.q, &err, nullptr), c.rc);
        EXPECT_EQ(dst->all_not_null, 1u);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(val<ivym>(dst, 0).year, c.year);
        EXPECT_EQ(val<ivym>(dst, 0).month, c.month);
        EXPECT_EQ(val<ivym>(dst, 0).qua, c.q);
    }
    // 1 day 2:29:30 becomes 24 + 2 = 26 hours, and the 30 seconds round 29 minutes up to 30.
    bdta3_col* src =
        values<ivdt>(21, std::vector<std::optional<ivdt>>{ivdt{1, 2, 29, 30, 0, kDt96}});
    bdta3_col* dst = column(21, 1);
    ASSERT_EQ(bcast_iv_dt_to_dt(&env_, m(), src, dst, 1, 0, 0, 0, qua(IV_HOUR_TO_MINUTE, 3, 0),
                                nullptr, nullptr),
              0);
    EXPECT_EQ(val<ivdt>(dst, 0).hour, 26);
    EXPECT_EQ(val<ivdt>(dst, 0).minute, 30);
}

TEST_F(BcastIntervalSrc, BooleansNullAndNumbers)
{
    bdta3_col* src =
        values<ivym>(20, std::vector<std::optional<ivym>>{ivym{1, 2, kYm9}, std::nullopt});
    bdta3_col* b = column(13, 2);
    EXPECT_EQ(bcast_iv_ym_to_boolean(&env_, m(), src, b, 2, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(val<int32_t>(b, 0), 1);
    EXPECT_EQ(state(b, 1), 0);
    bdta3_col* nul = column(29, 2);
    // Preset to not NULL, so the state 0 checked below must be written by the cast.
    memset(nul->data->states, 1, 2);
    EXPECT_EQ(bcast_iv_dt_to_null(&env_, m(), src, nul, 2, 0, 0, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(state(nul, 0), 0);

    using Type = decltype(&bcast_iv_ym_to_int);
    // The day-time casts get the year-month column as well, which works as long as they refuse the
    // call without reading a value.
    for (Type cast :
         {bcast_iv_ym_to_dec, bcast_iv_ym_to_tinyint, bcast_iv_ym_to_smallint, bcast_iv_ym_to_int,
          bcast_iv_ym_to_int64, bcast_iv_dt_to_dec, bcast_iv_dt_to_tinyint, bcast_iv_dt_to_smallint,
          bcast_iv_dt_to_int, bcast_iv_dt_to_int64}) {
        /* 1 at once: the target column is left exactly as it was. */
        bdta3_col* dst = column(7, 2);
        // Marks that a cast would hardly leave by chance: state 3, bytes 0x5A and flag 7. A write
        // to the target shows up as a changed mark.
        memset(dst->data->states, 3, 2);
        memset(dst->data->values, 0x5A, 2 * sizeof(int32_t));
        dst->all_not_null = 7;
        int32_t errs[2] = {};
        int16_t cnt = 0;
        EXPECT_EQ(cast(&env_, m(), src, dst, 2, 0, 0, 0, 0, errs, &cnt), 1);
        EXPECT_EQ(errs[0], 0);
        EXPECT_EQ(cnt, 0);
        EXPECT_EQ(state(dst, 0), 3);
        EXPECT_EQ(state(dst, 1), 3);
        EXPECT_EQ(val<int32_t>(dst, 0), 0x5A5A5A5A);
        EXPECT_EQ(dst->all_not_null, 7u);
        EXPECT_EQ(cast(&env_, m(), src, dst, 2, 0, 0, 0, 0, nullptr, nullptr), 1);
        EXPECT_EQ(n_pushed(), 0u);
    }
}

/* Interval to literal text and back through the text casts gives the same value. */
TEST_F(BcastIntervalSrc, LiteralRoundTrip)
{
    std::mt19937 rng(112);
    const uint16_t dq = qua(IV_DAY_TO_SECOND, 6, 6);
    std::vector<std::optional<ivdt>> v;
    for (int r = 0; r < 50; r++) {
        int32_t s = rng() % 2 ? -1 : 1;
        // One sign for all fields, since the literal has only one. Days stay below 999999 to fit
        // the 6-digit precision, and the braces fix the order of the rng() calls, so the seed
        // gives the same rows on each run.
        v.push_back(ivdt{s * (int32_t)(rng() % 999999), s * (int32_t)(rng() % 24),
                         s * (int32_t)(rng() % 60), s * (int32_t)(rng() % 60),
                         s * (int32_t)(rng() % 1000000), dq});
    }
    bdta3_col* src = values<ivdt>(21, v);
    bdta3_col* text = column(2, 50);
    ASSERT_EQ(bcast_iv_dt_to_varchar(&env_, m(), src, text, 50, 0, dq, 32767, 0, nullptr, nullptr),
              0);
    bdta3_col* back = column(21, 50);
    ASSERT_EQ(bcast_varchar_to_ivdt(&env_, m(), text, back, 50, 0, 0, 0, dq, nullptr, nullptr), 0);
    for (uint32_t r = 0; r < 50; r++) {
        SCOPED_TRACE(stored(text, r));
        const ivdt& a = ((const ivdt*)back->data->values)[r];
        // Compares the numeric fields and stops before the qualifier.
        EXPECT_EQ(memcmp(&a, &*v[r], 20), 0);
    }
}

}  // namespace

namespace {

/* The text casts write exactly the date-time layer's literal text, for every
 * qualifier word, sign mix and field size. */
TEST_F(BcastIntervalSrc, TextMatchesTheLiteralWriter)
{
    std::mt19937 rng(1120);
    // Draws 0 to 59, 0 to -59, a full 32-bit number or 0 with equal chance, so signs get mixed
    // within one interval and fields exceed their normal ranges.
    auto field = [&]() -> int32_t {
        switch (rng() % 4) {
        case 0:
            return (int32_t)(rng() % 60);
        case 1:
            return -(int32_t)(rng() % 60);
        case 2:
            return (int32_t)rng();
        default:
            return 0;
        }
    };
    // Both interval kinds are written under each word, so a year-month value also meets day-time
    // qualifiers and the reverse. That makes 14 * 4 * 4 = 224 words.
    for (uint32_t q = 0; q <= 13; q++) {
        for (uint32_t lead = 0; lead <= 9; lead += 3) {
            for (uint32_t frac = 0; frac <= 9; frac += 3) {
                const uint16_t w = qua(q, lead, frac);
                std::vector<std::optional<ivym>> ym;
                std::vector<std::optional<ivdt>> dt;
                for (int r = 0; r < 8; r++) {
                    ym.push_back(ivym{field(), field(), w});
                    int32_t fr = rng() % 3 == 0 ? (int32_t)rng() : (int32_t)(rng() % 1000000);
                    dt.push_back(ivdt{field(), field(), field(), field(), r % 2 ? -fr : fr, w});
                }
                bdta3_col* ys = values<ivym>(20, ym);
                bdta3_col* ds = values<ivdt>(21, dt);
                // 0 takes the qualifier from the value and w passes the same one in, so both must
                // give the same text.
                for (uint16_t src_prec : {(uint16_t)0, w}) {
                    bdta3_col* yt = column(2, 8);
                    bdta3_col* dtt = column(2, 8);
                    ASSERT_EQ(bcast_iv_ym_to_varchar(&env_, m(), ys, yt, 8, 0, src_prec, 0, 0,
                                                     nullptr, nullptr),
                              0);
                    ASSERT_EQ(bcast_iv_dt_to_varchar(&env_, m(), ds, dtt, 8, 0, src_prec, 0, 0,
                                                     nullptr, nullptr),
                              0);
                    for (uint32_t r = 0; r < 8; r++) {
                        char want[XQ_INTERVAL_TEXT_MAX];
                        // The reference gets the same src_prec as the cast. whole() includes the
                        // blanks, so unwanted padding fails the comparison too.
                        xq_interval_ym_to_char(&*ym[r], want, src_prec);
                        ASSERT_EQ(whole(yt, r), std::string(want))
                            << q << " " << lead << " " << frac;
                        xq_interval_dt_to_char(&*dt[r], want, src_prec);
                        ASSERT_EQ(whole(dtt, r), std::string(want))
                            << q << " " << lead << " " << frac;
                    }
                }
            }
        }
    }
}

}  // namespace
