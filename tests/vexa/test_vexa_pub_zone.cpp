// The conversion context, the connection's date formats and their zone lock,
// with the real format models of the date-time library.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_pub_int.h"
#include "xq/xqtime.h"

namespace {

// A connection record with what the context and the format records use.
class vexa_pub_zone : public ::testing::Test {
protected:
    void SetUp() override
    {
        con_ = static_cast<vhcon_t*>(calloc(1, sizeof(vhcon_t)));
        ASSERT_NE(con_, nullptr);
        ASSERT_EQ(vexa_init_rw_lock(&con_->dtfmt_lock), 0);
        con_->local_code = 1;
        con_->svr_code = 1;
        con_->time_zone = 480;
        con_->db_tz = 60;
        con_->chr_trunc = 1;
        con_->fnum2char_mode = 2;
        con_->msg_ver = 9;
        memcpy(con_->dec_grp, ".,", 3);
    }
    void TearDown() override
    {
        vexa_deinit_con_dtfmt(con_);
        vexa_deinit_rw_lock(&con_->dtfmt_lock);
        free(con_);
    }
    int32_t set(int32_t kind, const char* text)
    {
        return vexa_set_dtfmt_str_low(kind, con_, text, static_cast<uint32_t>(strlen(text)), '.');
    }
    vhcon_t* con_ = nullptr;
};

TEST_F(vexa_pub_zone, InitFillRelease)
{
    vexa_zone_info zi;
    memset(&zi, 0x5A, sizeof(zi));
    vexa_init_zone_info(&zi, con_);
    EXPECT_EQ(zi.terminate, 1);
    EXPECT_EQ(zi.svr_side, -1);
    EXPECT_EQ(zi.obj_desc, nullptr);
    EXPECT_EQ(zi.tz, 0);
    EXPECT_EQ(zi.tz2, 60);
    EXPECT_EQ(zi.app_code, 1);
    EXPECT_EQ(zi.fnum2char_mode, 2);
    EXPECT_EQ(zi.msg_ver, 9);
    EXPECT_STREQ(zi.num_chars, ".,");
    for (const auto& f : zi.fmts) {
        EXPECT_EQ(f.present, 0);
    }

    ASSERT_EQ(set(VEXA_DTFMT_DATE, "YYYY/MM/DD"), 70000);
    ASSERT_EQ(set(VEXA_DTFMT_TIME, "HH24.MI.SS"), 70000);
    memcpy(con_->dec_grp, ",.", 3);
    vexa_set_dynamic_zone_info(&zi, con_, nullptr);
    EXPECT_EQ(zi.tz, 480);
    EXPECT_EQ(zi.fmts[VEXA_ZONE_DATE].present, 1);
    EXPECT_EQ(zi.fmts[VEXA_ZONE_TIME].present, 1);
    EXPECT_EQ(zi.fmts[VEXA_ZONE_TIMESTAMP].present, 0);
    EXPECT_STREQ(zi.num_chars, ",.");
    char buf[VEXA_DT_TEXT_MAX];
    vexa_date_struct d{2024, 3, 5};
    ASSERT_EQ(vexa_cdate_to_char(&d, &zi, buf), 70000);
    EXPECT_STREQ(buf, "2024/03/05");
    vexa_time_struct t{7, 8, 9};
    ASSERT_EQ(vexa_ctime_to_char(&t, &zi, buf), 70000);
    EXPECT_STREQ(buf, "07.08.09");
    // No timestamp format: the built-in form.
    vexa_timestamp_struct ts{2024, 3, 5, 1, 2, 3, 4000};
    ASSERT_EQ(vexa_ctimestamp_to_char(&ts, &zi, buf), 70000);
    EXPECT_STREQ(buf, "2024-03-05 01:02:03.000004");
    vexa_release_dynamic_zone_info(&zi, con_);
    EXPECT_EQ(zi.tz, 0);
    for (const auto& f : zi.fmts) {
        EXPECT_EQ(f.present, 0);
    }
    // The lock was given back: a writer gets it.
    EXPECT_EQ(set(VEXA_DTFMT_DATE, "DD.MM.YYYY"), 70000);
}

TEST_F(vexa_pub_zone, RecordFormatsWin)
{
    ASSERT_EQ(set(VEXA_DTFMT_TSTZ, "YYYY-MM-DD HH24:MI:SS TZH:TZM"), 70000);
    vexa_ad_rec rec;
    memset(&rec, 0, sizeof(rec));
    vexa_init_dtfmt(&rec.dtfmt);
    vexa_init_dtfmt(&rec.dtfmt2);
    ASSERT_EQ(vexa_parse_dtfmt("DD/MM/YYYY HH24:MI", &rec.dtfmt, '.', VEXA_DTFMT_TIMESTAMP), 70000);
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con_);
    vexa_set_dynamic_zone_info(&zi, con_, &rec);
    EXPECT_EQ(zi.fmts[VEXA_ZONE_TIMESTAMP].present, 1);
    EXPECT_EQ(zi.fmts[VEXA_ZONE_TSTZ].present, 1);
    char buf[VEXA_DT_TEXT_MAX];
    vexa_timestamp_struct ts{2024, 3, 5, 1, 2, 3, 0};
    ASSERT_EQ(vexa_ctimestamp_to_char(&ts, &zi, buf), 70000);
    EXPECT_STREQ(buf, "05/03/2024 01:02");
    vexa_release_dynamic_zone_info(&zi, con_);
    vexa_deinit_dtfmt(&rec.dtfmt);
    vexa_deinit_dtfmt(&rec.dtfmt2);
    EXPECT_EQ(rec.dtfmt.heap, nullptr);
}

// A record's own format wins in every slot, not only the timestamp ones: a DATE
// or TIME value given a format is written by it whatever the connection's is. The
// zoned slots take the record's second format.
TEST_F(vexa_pub_zone, RecordFormatWinsForEverySlot)
{
    ASSERT_EQ(set(VEXA_DTFMT_DATE, "YYYY-MM-DD"), 70000);
    ASSERT_EQ(set(VEXA_DTFMT_TIME, "HH24:MI:SS"), 70000);
    ASSERT_EQ(set(VEXA_DTFMT_TTZ, "HH24:MI:SS TZH:TZM"), 70000);
    struct Case {
        const char* own;  // the record's first format
        const char* own2;  // its second, or "" for none
        const char* date;  // 2024-03-05 in the date slot, or nullptr where the
            // format holds no date
        const char* time;  // 01:02:03 in the time slot, or nullptr likewise
    };
    const Case kCases[] = {
        {"DD/MM/YYYY", "", "05/03/2024", nullptr},
        {"HH24.MI.SS", "", nullptr, "01.02.03"},
        {"", "", "2024-03-05", "01:02:03"},
        {"", "YYYY-MM-DD HH24:MI:SS TZH:TZM", "2024-03-05", "01:02:03"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.own) + " / " + c.own2);
        vexa_ad_rec rec;
        memset(&rec, 0, sizeof(rec));
        vexa_init_dtfmt(&rec.dtfmt);
        vexa_init_dtfmt(&rec.dtfmt2);
        ASSERT_GE(vexa_parse_dtfmt(c.own, &rec.dtfmt, '.', VEXA_DTFMT_TIMESTAMP), 0);
        ASSERT_GE(vexa_parse_dtfmt(c.own2, &rec.dtfmt2, '.', VEXA_DTFMT_TSTZ), 0);
        vexa_zone_info zi;
        vexa_init_zone_info(&zi, con_);
        vexa_set_dynamic_zone_info(&zi, con_, &rec);
        EXPECT_EQ(zi.fmts[VEXA_ZONE_DATE].present, 1);
        EXPECT_EQ(zi.fmts[VEXA_ZONE_TIME].present, 1);
        EXPECT_EQ(zi.fmts[VEXA_ZONE_TIMESTAMP].present, c.own[0] != '\0' ? 1 : 0);
        EXPECT_EQ(zi.fmts[VEXA_ZONE_TSTZ].present, c.own2[0] != '\0' ? 1 : 0);
        EXPECT_EQ(zi.fmts[VEXA_ZONE_TTZ].present, 1);
        char buf[VEXA_DT_TEXT_MAX];
        if (c.date != nullptr) {
            const vexa_date_struct d{2024, 3, 5};
            ASSERT_EQ(vexa_cdate_to_char(&d, &zi, buf), 70000);
            EXPECT_STREQ(buf, c.date);
        }
        if (c.time != nullptr) {
            const vexa_time_struct t{1, 2, 3};
            ASSERT_EQ(vexa_ctime_to_char(&t, &zi, buf), 70000);
            EXPECT_STREQ(buf, c.time);
        }
        vexa_release_dynamic_zone_info(&zi, con_);
        vexa_deinit_dtfmt(&rec.dtfmt);
        vexa_deinit_dtfmt(&rec.dtfmt2);
    }
}

TEST_F(vexa_pub_zone, ParseAndReplace)
{
    vexa_dtfmt rec;
    vexa_init_dtfmt(&rec);
    ASSERT_EQ(vexa_parse_dtfmt("YYYY-MM-DD", &rec, '.', VEXA_DTFMT_DATE), 70000);
    const dfm* first = rec.fmt;
    ASSERT_NE(first, nullptr);
    // An empty text leaves the parsed model in place.
    EXPECT_EQ(vexa_parse_dtfmt("", &rec, '.', VEXA_DTFMT_DATE), 0);
    EXPECT_EQ(rec.fmt, first);
    // A date model with a meridian beside HH24 does not parse: the record empties.
    EXPECT_EQ(vexa_parse_dtfmt("HH24:MI AM", &rec, '.', VEXA_DTFMT_DATE), -70015);
    EXPECT_EQ(rec.fmt, nullptr);
    ASSERT_EQ(vexa_parse_dtfmt("YYYY", &rec, '.', VEXA_DTFMT_DATE), 70000);
    vexa_clear_dtfmt(&rec);
    EXPECT_EQ(rec.fmt, nullptr);
    EXPECT_NE(rec.heap, nullptr);
    vexa_deinit_dtfmt(&rec);
    EXPECT_EQ(rec.heap, nullptr);

    for (int32_t k = 0; k < VEXA_DTFMT_KINDS; k++) {
        const char* texts[] = {"YYYY-MM-DD", "HH24:MI:SS", "YYYY-MM-DD HH24:MI:SS.FF6",
                               "YYYY-MM-DD HH24:MI:SS TZH:TZM", "HH24:MI:SS TZH:TZM"};
        ASSERT_EQ(set(k, texts[k]), 70000) << k;
    }
    dfm* before[VEXA_DTFMT_KINDS];
    memcpy(before, con_->dtfmt, sizeof(before));
    EXPECT_LT(set(VEXA_DTFMT_DATE, "HH24:MI AM"), 0);
    EXPECT_EQ(con_->dtfmt[VEXA_DTFMT_DATE], nullptr);
    EXPECT_STREQ(con_->dtfmt_str[VEXA_DTFMT_DATE], "HH24:MI AM");
    for (int32_t k = 1; k < VEXA_DTFMT_KINDS; k++) {
        EXPECT_EQ(con_->dtfmt[k], before[k]) << k;
    }
    // A text the 75-byte slot cannot hold, and an unknown kind.
    std::string longer(76, 'Y');
    EXPECT_LT(set(VEXA_DTFMT_TIME, longer.c_str()), 0);
    EXPECT_EQ(con_->dtfmt[VEXA_DTFMT_TIME], nullptr);
    EXPECT_LT(set(5, "YYYY"), 0);
    EXPECT_LT(set(-1, "YYYY"), 0);
    vexa_clear_con_dtfmt(con_);
    for (int32_t k = 0; k < VEXA_DTFMT_KINDS; k++) {
        EXPECT_EQ(con_->dtfmt[k], nullptr);
    }
}

TEST_F(vexa_pub_zone, ServerDateTimes)
{
    xqtime v;
    xqtime_encode_low(&v, 2024, 3, 5, 13, 14, 15, 123456000, 1000);
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con_);
    char buf[VEXA_DT_TEXT_MAX];
    struct Case {
        int32_t dtype, prec;
        const char* text;
    };
    const Case plain[] = {{14, 0, "2024-03-05"},
                          {16, 6, "2024-03-05 13:14:15.123456"},
                          {16, 0x2000 | 6, "2024-03-05"},
                          {15, 0, "13:14:15"},
                          {2, 0, ""}};
    for (const auto& c : plain) {
        SCOPED_TRACE(c.dtype);
        vexa_type_desc td{c.dtype, 0, c.prec, nullptr};
        ASSERT_EQ(vexa_ddatetime_to_char(v.b, buf, &zi, &td), 70000);
        EXPECT_STREQ(buf, c.text);
    }
    ASSERT_EQ(set(VEXA_DTFMT_DATE, "DD.MM.YYYY"), 70000);
    ASSERT_EQ(set(VEXA_DTFMT_TIMESTAMP, "YYYY/MM/DD HH24:MI:SS.FF"), 70000);
    vexa_set_dynamic_zone_info(&zi, con_, nullptr);
    const Case formatted[] = {
        {14, 0, "05.03.2024"}, {16, 3, "2024/03/05 13:14:15.123"}, {16, 0x2000 | 6, "05.03.2024"}};
    for (const auto& c : formatted) {
        SCOPED_TRACE(c.dtype);
        vexa_type_desc td{c.dtype, 0, c.prec, nullptr};
        ASSERT_EQ(vexa_ddatetime_to_char(v.b, buf, &zi, &td), 70000);
        EXPECT_STREQ(buf, c.text);
    }
    vexa_release_dynamic_zone_info(&zi, con_);

    // The zoned types take their own slots (not the kind numbering).
    xqtime z;
    xqtime_encode_low(&z, 2024, 3, 5, 13, 14, 15, 0, 480);
    ASSERT_EQ(set(VEXA_DTFMT_TSTZ, "YYYY TZH:TZM"), 70000);
    ASSERT_EQ(set(VEXA_DTFMT_TTZ, "HH24 TZH:TZM"), 70000);
    vexa_set_dynamic_zone_info(&zi, con_, nullptr);
    const Case zoned[] = {{23, 0, "2024 +08:00"}, {27, 9, "2024 +08:00"}, {22, 0, "13 +08:00"}};
    for (const auto& c : zoned) {
        SCOPED_TRACE(c.dtype);
        vexa_type_desc td{c.dtype, 0, c.prec, nullptr};
        ASSERT_EQ(vexa_ddatetime_to_char(z.b, buf, &zi, &td), 70000);
        EXPECT_STREQ(buf, c.text);
    }
    vexa_release_dynamic_zone_info(&zi, con_);
}

TEST_F(vexa_pub_zone, CodeHelpers)
{
    EXPECT_EQ(vexa_cnvt_charset_to_dbcharset(1), 1);
    EXPECT_EQ(vexa_cnvt_charset_to_dbcharset(3), 1000);
    EXPECT_EQ(vexa_cnvt_charset_to_dbcharset(6), 2);
    EXPECT_EQ(vexa_cnvt_charset_to_dbcharset(2), 0);
    EXPECT_EQ(vexa_cnvt_charset_to_dbcharset(10), 0);

    // GBK: the letter after a two-byte character is lowered, the character kept.
    con_->local_code = 2;
    char text[] = "AB\xB0\x41Z";
    vexa_lower_case(con_, text);
    EXPECT_STREQ(text, "ab\xB0\x41z");
    con_->local_code = 1;
    char utf[] = "\xC3\x89X";
    vexa_lower_case(con_, utf);
    EXPECT_STREQ(utf, "\xC3\x89x");
}

// Conversion passes of many threads hold the zone lock shared while one thread
// replaces the timestamp format: every pass sees one whole format.
TEST_F(vexa_pub_zone, ConcurrentPassesAndReplace)
{
    const char* fmts[2] = {"YYYY-MM-DD HH24:MI:SS", "DD/MM/YYYY HH24.MI.SS"};
    const char* want[2] = {"2024-03-05 01:02:03", "05/03/2024 01.02.03"};
    ASSERT_EQ(set(VEXA_DTFMT_TIMESTAMP, fmts[0]), 70000);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> passes{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 6; i++) {
        readers.emplace_back([&] {
            vexa_timestamp_struct ts{2024, 3, 5, 1, 2, 3, 0};
            vexa_zone_info zi;
            vexa_init_zone_info(&zi, con_);
            while (!stop.load()) {
                vexa_set_dynamic_zone_info(&zi, con_, nullptr);
                char buf[VEXA_DT_TEXT_MAX];
                int32_t rc = vexa_ctimestamp_to_char(&ts, &zi, buf);
                if (rc != 70000 || (strcmp(buf, want[0]) != 0 && strcmp(buf, want[1]) != 0)) {
                    bad++;
                }
                vexa_release_dynamic_zone_info(&zi, con_);
                if (zi.fmts[VEXA_ZONE_TIMESTAMP].present != 0 || zi.tz != 0) {
                    bad++;
                }
                passes++;
            }
        });
    }
    // At least 200 replacements, and on until the readers (which a loaded machine
    // may start late) made 200 passes.
    for (int i = 0; i < 200 || passes.load() < 200; i++) {
        ASSERT_EQ(set(VEXA_DTFMT_TIMESTAMP, fmts[i & 1]), 70000);
        if (i >= 200) {
            // Past the first replacements the writer leaves the readers room, so
            // that a machine with fewer free cores than threads cannot starve them.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else if (i % 50 == 0) {
            std::this_thread::yield();
        }
    }
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(passes.load(), 0);
}

}  // namespace
