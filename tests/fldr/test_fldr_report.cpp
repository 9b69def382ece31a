/*
 * Checks the text that the load reports write before, during and after a load, on standard output
 * and in the log. Each test points an instance at a temporary log through the fixture, captures
 * the output around the print call and searches it for expected pieces. The last test makes the
 * log refuse its writes and follows the loss through the reports_lost bits, the diagnostic record
 * and the note on standard error, up to the reset.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fldr_test_env.h"

namespace {

using fldr_test::slurp;

using fldr_test::Inst;

// Gives each test a directory of its own with an empty log in it, and removes both when the test
// ends.
class FldrReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/xq_fldr_rpt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        log_ = dir_ + "/r.log";
        // Creates the log at once: resize_file fails on a missing file, and a silent report may
        // never write one.
        std::ofstream(log_).close();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Must run before any print call, since it sets the log that the reports write to. The tests
    // rely on silent 1 keeping the before-load and during-load reports off standard output.
    void aim(fldr_inst* inst, int32_t silent)
    {
        inst->opts.silent = silent;
        fldr_file_init(&inst->opts.log, log_.c_str());
        strcpy(inst->opts.control, "t.ctl");
    }
    std::string dir_;
    std::string log_;
};

TEST_F(FldrReport, BeforeLoadShowsTheOptions)
{
    for (int32_t silent : {0, 1}) {
        SCOPED_TRACE(silent);
        // Both passes share one log, so without this the silent pass would find the report of the
        // first one.
        std::filesystem::resize_file(log_, 0);
        Inst inst;
        aim(inst.get(), silent);
        // Code 10 is shown as GBK, and direct 1 as Yes.
        inst->opts.character_code = 10;
        inst->opts.direct = 1;
        testing::internal::CaptureStdout();
        fldr_print_before_load(inst.get());
        const std::string out = testing::internal::GetCapturedStdout();
        if (silent == 1) {
            EXPECT_EQ(out, "");  // neither printed nor logged
            EXPECT_EQ(slurp(log_), "");
            continue;
        }
        for (const char* piece : {"Control file: t.ctl\n\nLoaded rows: All\n\n",
                                  "Whether to load direct: Yes\n\n", "Character sets: GBK\n\n"}) {
            EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n--\n" << out;
        }
        EXPECT_NE(slurp(log_).find("Loaded rows: All"), std::string::npos);
    }
}

TEST_F(FldrReport, DuringLoadShowsFilesTableAndColumns)
{
    Inst inst;
    aim(inst.get(), 1);
    fldr_sep_info load_sep;
    memset(&load_sep, 0, sizeof(load_sep));
    // The separator is held twice: the hex text, which the report shows as "X 09", and the tab
    // byte itself.
    strcpy(load_sep.fld_term_hex, "09");
    load_sep.fld_term_is_hex = 1;
    load_sep.fld_term[0] = '\t';
    load_sep.fld_term_len = 1;
    fldr_sep_info own;
    memset(&own, 0, sizeof(own));
    strcpy(own.fld_term, "|");
    own.fld_term_len = 1;
    fldr_col cols[2];
    // The zeroes leave cols[1].next null, which ends the list, and cols[0].sep null, so the ID
    // line shows the separator of the load. The second column has its own and shows '|'.
    memset(cols, 0, sizeof(cols));
    strcpy(cols[0].name, "ID");
    strcpy(cols[1].name, "D");
    strcpy(cols[1].date_fmt, "YYYY-MM-DD");
    cols[1].sep = &own;
    cols[0].next = &cols[1];
    fldr_data_file f;
    fldr_init_data_file(&f, "a.txt");
    fldr_load load;
    memset(&load, 0, sizeof(load));
    load.sep = &load_sep;
    load.first_col = &cols[0];
    // A list of one file: first and last are the same node, and n_files has to agree with it.
    load.first_file = load.last_file = &f;
    load.n_files = 1;
    strcpy(load.sch_name, "S");
    strcpy(load.tab_name, "T");
    fldr_file_init(&load.bad_file, "t.bad");
    testing::internal::CaptureStdout();
    fldr_print_during_load(&load, &inst->table, inst.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // SILENT: logged only
    const std::string log = slurp(log_);
    // Column lines are padded to fixed widths: ID and 126 spaces make 128, CHARACTER and 11 make
    // 20, YYYY-MM-DD and 10 make 20.
    for (const std::string& piece :
         {std::string("Data file counts: 1\na.txt\n"), std::string("Error file: t.bad\n"),
          std::string("Dest table: S.T\n"),
          std::string("ID") + std::string(126, ' ') + " " + std::string("CHARACTER") +
              std::string(11, ' ') + " X 09\n",
          std::string("YYYY-MM-DD") + std::string(10, ' ') + " |\n"}) {
        EXPECT_NE(log.find(piece), std::string::npos) << piece << "\n--\n" << log;
    }
}

TEST_F(FldrReport, AfterLoadOutcomesAndCounts)
{
    // Every string in has must appear in the output, and no string in lacks may.
    struct Case {
        const char* name;
        int32_t status;
        int64_t rejected;
        int32_t log_level;
        std::vector<std::string> has;
        std::vector<std::string> lacks;
    };
    const Case cases[] = {
        {"success",
         0,
         0,
         3,
         {"\nDest table: S.T\nload success.\n", "5 rows loaded success.\n",
          "Read logic record counts: 9\n", "The row count average send: 2\n",
          "\n12.345(ms) time used.\n"},
         {"failing reason"}},
        {"error limit", -1, 11, 3, {"load failed.\n", "Exceed max error counts(bad row)"}, {}},
        {"LOG_LEVEL 4",
         0,
         0,
         4,
         {"5 rows loaded success.\n", "rows not loaded due to data error"},
         {"Read logic record counts", "time used"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        aim(inst.get(), 1);
        inst->status = c.status;
        // Ten errors are allowed, so the case with 11 rejected rows is over the limit.
        inst->opts.errors = 10;
        inst->opts.log_level = c.log_level;
        // The message is stored for all cases, but the successful one must not print it as a
        // reason. The error limit case shows it in brackets: "Exceed max error counts(bad row)".
        fldr_fill_inst_msg(inst.get(), "bad row");
        EXPECT_EQ(inst->report_printed, 0u);
        testing::internal::CaptureStdout();
        // The table comes before the schema here, though the report prints S.T. The last two
        // arguments are the start and end times: 13345 - 1000 = 12345, printed as 12.345(ms).
        fldr_print_end(inst.get(), "T", "S", c.rejected, 5, 0, 0, 8, 9, 4, 1000, 13345);
        const std::string out = testing::internal::GetCapturedStdout();  // printed even SILENT
        EXPECT_EQ(inst->report_printed, 1u);
        for (const std::string& piece : c.has) {
            EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n--\n" << out;
        }
        for (const std::string& piece : c.lacks) {
            EXPECT_EQ(out.find(piece), std::string::npos) << piece << "\n--\n" << out;
        }
    }
}

// A disk that takes nothing for the file at g_full_path.
std::string g_full_path;

// Returns how many of the n bytes may be written: none for the chosen path, all for other files.
// The hook is a bare function, so the path reaches it through the global.
uint32_t
full_disk(const fldr_file* file, uint32_t n)
{
    return g_full_path == file->path ? 0 : n;
}

// A report the log could not take is not lost without a word: the note says
// which, and the run's record (fldr_reports_lost_record, 1: success with
// information) says so once, whichever reports were missing.
TEST_F(FldrReport, AReportTheLogCouldNotTakeIsNoted)
{
    struct Case {
        const char* name;
        bool full;
        // A plain function pointer, so the lambdas can't capture and get the instance as their
        // argument.
        void (*print)(fldr_inst*);
        uint32_t lost;
        const char* text;
    };
    // The lost bits add up when both reports fail, and the one text then names both, in the order
    // of the load.
    const Case kCases[] = {
        {"before, log full", true, [](fldr_inst* i) { fldr_print_before_load(i); },
         FLDR_REPORT_BEFORE, "Write file failed: the log lacks the before-load report"},
        {"after, log full", true,
         [](fldr_inst* i) { fldr_print_end(i, "T", "S", 0, 5, 0, 0, 8, 9, 4, 1000, 13345); },
         FLDR_REPORT_AFTER, "Write file failed: the log lacks the end-of-load report"},
        {"both, log full", true,
         [](fldr_inst* i) {
             fldr_print_before_load(i);
             fldr_print_end(i, "T", "", 0, 5, 0, 0, 8, 9, 4, 1000, 13345);
         },
         FLDR_REPORT_BEFORE | FLDR_REPORT_AFTER,
         "Write file failed: the log lacks the before-load report, the end-of-load report"},
        {"after, room", false,
         [](fldr_inst* i) { fldr_print_end(i, "T", "S", 0, 5, 0, 0, 8, 9, 4, 1000, 13345); }, 0,
         ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::resize_file(log_, 0);
        Inst inst;
        aim(inst.get(), 0);
        g_full_path = c.full ? log_ : "";
        fldr_file_set_write_fault(full_disk);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        c.print(inst.get());
        // Ends the capture. The text is dropped, because this test looks at the log and standard
        // error.
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // The hook outlives the instance, so it is removed before the checks. A failed ASSERT
        // leaves the test early and would otherwise keep it set for later tests.
        fldr_file_set_write_fault(nullptr);
        EXPECT_EQ(inst->reports_lost, c.lost);
        EXPECT_EQ(fldr_reports_lost_record(inst.get()), c.lost != 0 ? 1 : 0);
        if (c.lost == 0) {
            EXPECT_EQ(inst->diag.count, 0u);
            EXPECT_NE(slurp(log_).find("5 rows loaded success.\n"), std::string::npos);
            continue;
        }
        // One record even when two reports were lost. This is an ASSERT because the lines below
        // dereference record 1, and records count from 1.
        ASSERT_EQ(inst->diag.count, 1u);
        EXPECT_EQ(fldr_get_nth_diag_rec(&inst->diag.first, 1)->code, -65025);
        EXPECT_EQ(std::string(fldr_get_nth_diag_rec(&inst->diag.first, 1)->text), c.text);
        // The note of the last report lost is the last message, and on standard error.
        EXPECT_NE(err.find("the log lacks"), std::string::npos) << err;
        EXPECT_NE(std::string(inst->last_msg).find("the log lacks"), std::string::npos);
        fldr_reports_lost_reset(inst.get());
        EXPECT_EQ(inst->reports_lost, 0u);
    }
}

}  // namespace
