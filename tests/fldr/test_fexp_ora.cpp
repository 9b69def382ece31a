// The export from an Oracle source against the tests' stand-in client library
// (fake_oci.cpp), loaded from OCI_DIRECTORY: the calls in their order, the
// SELECT text, the rows as text and the LOB values in the side file.
#include <stdlib.h>
#include <string.h>
#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../support/other_user.h"
#include "fldr/fexp_int.h"
#include "fldr_test_env.h"
#include "os/os_heap.h"
#include "xq/os_safe.h"

namespace {

using fldr_test::lines_of;
using fldr_test::slurp;

// Exports from a fake OCI client library that logs its calls, so a test can check the call order
// and SQL as well as the files written. SetUp() fills load_ by hand with one data file and table
// SCH.T; add_col() can then narrow or format the columns. fldr_export_ora() does the whole run
// from loading the library to freeing its handles, after which calls() and sql() read the log.
// Further tests cover a library that is missing or refused, an absent table and a failed
// allocation.
class OraExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fexp_ora_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        log_ = dir_ + "/calls.log";
        // Set before any export loads the library, so that its calls land in this test's own
        // folder.
        setenv("FAKE_OCI_LOG", log_.c_str(), 1);
        inst_ = std::make_unique<fldr_test::Inst>();
        inst()->opts.silent = 1;
        inst()->opts.mode = 3;
        strcpy(inst()->opts.server, "orcl");
        strcpy(inst()->opts.user, "SCOTT");
        strcpy(inst()->opts.password, "tiger");
        snprintf(inst()->opts.oci_directory, sizeof(inst()->opts.oci_directory), "%s",
                 FAKE_OCI_DIR);
        // Gives the instance the heap from which fldr_init_ctl() and add_col() take their memory,
        // so it has to come first.
        ASSERT_EQ(fldr_inst_create_mem(inst()), 0);
        memset(&load_, 0, sizeof(load_));
        ASSERT_EQ(fldr_init_ctl(fldr_get_env(), inst()->heap, &load_), 0);
        fldr_init_data_file(&out_, (dir_ + "/out.txt").c_str());
        // The file list has one element, a member of the fixture, so load_ must not be used beyond
        // the fixture's life.
        load_.first_file = load_.last_file = &out_;
        load_.method = 'R';
        strcpy(load_.sch_name, "SCH");
        strcpy(load_.tab_name, "T");
    }
    void TearDown() override
    {
        inst_.reset();
        unsetenv("FAKE_OCI_LOG");
        std::filesystem::remove_all(dir_);
    }
    fldr_inst* inst() { return inst_->get(); }
    // Appends a column to the end of the linked list in load_ and returns it for further settings.
    // The memory belongs to the instance's heap, so callers don't free it. The order of calls is
    // the order of the columns in the SELECT.
    fldr_col* add_col(const char* name)
    {
        auto* col = static_cast<fldr_col*>(mem_heap_alloc_low(
            fldr_get_env(), inst()->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(fldr_init_col(fldr_get_env(), inst()->heap, col), 0);
        snprintf(col->name, sizeof(col->name), "%s", name);
        col->prev = load_.last_col;
        if (load_.last_col != nullptr) {
            load_.last_col->next = col;
        } else {
            load_.first_col = col;
        }
        load_.last_col = col;
        load_.n_cols++;
        return col;
    }
    std::vector<std::string> calls() const { return lines_of(slurp(log_)); }
    std::string sql() const
    {
        for (const std::string& l : calls()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. The first such line is returned without its four leading characters,
            // and an empty string if none was logged.
            if (l.rfind("SQL ", 0) == 0) {
                return l.substr(4);
            }
        }
        return "";
    }
    std::string dir_;
    std::string log_;
    std::unique_ptr<fldr_test::Inst> inst_;
    fldr_load load_ = {};
    fldr_data_file out_ = {};
};

TEST_F(OraExport, RowsAndLobValues)
{
    // No columns were added, so the SELECT takes all five from the table's description.
    ASSERT_EQ(fldr_export_ora(&load_, inst()), 0);
    EXPECT_EQ(sql(), "SELECT \"C1\",\"C2\",TO_CHAR(\"C3\",'YYYY-MM-DD HH24:MI:SS.SSSSS'),\"C4\","
                     "\"C5\" FROM \"SCH\".\"T\"");
    // References carry the offset reached in the side file. "hello" covers 0 to 4, the 40000 bytes
    // that follow start at 5, and the next free offset is 40005. Row 2 adds nothing: a null value
    // shows length -1 and an empty one 0, both at 40005. Row 3 stores one byte there, which moves
    // its last reference to 40006.
    EXPECT_EQ(lines_of(slurp(dir_ + "/out.txt")),
              (std::vector<std::string>{
                  "a|1|2024-01-02 03:04:05.00000|xqfldr.lob:0:5|xqfldr.lob:5:40000",
                  "|2||xqfldr.lob:40005:-1|xqfldr.lob:40005:0",
                  "c|3|2024-12-31 23:59:59.00000|xqfldr.lob:40005:1|xqfldr.lob:40006:-1"}));
    EXPECT_EQ(slurp(dir_ + "/xqfldr.lob"), "hello" + std::string(40000, 'b') + "x");
    const std::vector<std::string> c = calls();
    for (const std::string& l : c) {
        EXPECT_EQ(l.rfind("REFUSED", 0), std::string::npos) << l;
    }
    // The calls of a run, in their order.
    const std::vector<std::string> head = {
        "OCIInitialize",         "OCIEnvInit",        "OCIHandleAlloc 3",
        "OCIHandleAlloc 8",      "OCIHandleAlloc 9",  "OCIHandleAlloc 2",
        "OCIHandleAlloc 4",      "OCIHandleAlloc 7",  "OCIServerAttach orcl",
        "OCIAttrSet 9 22 SCOTT", "OCIAttrSet 9 23",   "OCIAttrSet 3 6",
        "OCIAttrSet 3 7",        "OCISessionBegin 1", "OCIDescribeAny \"SCH\".\"T\" 1",
        "OCIAttrGet 7 124",      "OCIAttrGet 53 102", "OCIAttrGet 53 103",
        "OCIParamGet 1",         "OCIAttrGet 53 4",   "OCIAttrGet 53 32",
        "OCIAttrGet 53 2",       "OCIAttrGet 53 1",   "OCIParamGet 2",
        "OCIAttrGet 53 4",       "OCIAttrGet 53 32",  "OCIAttrGet 53 2",
        "OCIAttrGet 53 1",       "OCIAttrGet 53 5",
    };
    ASSERT_GE(c.size(), head.size());
    // Only the start of the log is compared, up to the second column's attributes; the fetches and
    // LOB reads in between are left open.
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + head.size()), head);
    const std::vector<std::string> tail = {
        "OCISessionEnd",   "OCIServerDetach", "OCIHandleFree 7",
        "OCIHandleFree 4", "OCIHandleFree 9", "OCIHandleFree 8",
        "OCIHandleFree 3", "OCIHandleFree 2", "OCIHandleFree 1",
    };
    // Compared from the end of the log. The session ends before the server is detached, then each
    // handle type allocated at the start is freed once, and type 1 goes last.
    EXPECT_EQ(std::vector<std::string>(c.end() - tail.size(), c.end()), tail);
    // Reads of 32 KiB: more data (99) and then the rest.
    EXPECT_NE(std::find(c.begin(), c.end(), "OCILobRead 32769 0"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), "OCILobRead 1 1"), c.end());
}

// With a file limit the side file is numbered from the start: the references
// name the file that holds the bytes, and a reload finds them there.
TEST_F(OraExport, LobReferencesNameTheNumberedSideFile)
{
    inst()->opts.out_file_rows = 2;
    ASSERT_EQ(fldr_export_ora(&load_, inst()), 0);
    inst()->opts.out_file_rows = 0;
    std::string text;
    // The row limit applies to the text output too, so it is gathered from every file whose name
    // begins with "out". A directory is listed in no fixed order, so the joined text is only
    // searched and never compared as a whole.
    for (const auto& f : std::filesystem::directory_iterator(dir_)) {
        const std::string name = f.path().filename().string();
        if (name.rfind("out", 0) == 0) {
            text += slurp(f.path().string());
        }
    }
    EXPECT_NE(text.find("|xqfldr_1.lob:0:5|xqfldr_1.lob:5:40000"), std::string::npos) << text;
    EXPECT_EQ(text.find("xqfldr.lob"), std::string::npos) << text;
    // All 40006 bytes are expected in the first numbered file, the single byte of the third row
    // included.
    EXPECT_EQ(slurp(dir_ + "/xqfldr_1.lob"), "hello" + std::string(40000, 'b') + "x");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/xqfldr.lob"));
}

TEST_F(OraExport, ViewFormatsAndFiller)
{
    strcpy(load_.tab_name, "V");
    add_col("C1");
    fldr_col* c2 = add_col("C2");
    fldr_col* c3 = add_col("C3");
    add_col("C4");
    add_col("C5");
    // C2 is left out of the SELECT and of the rows. The second row, "|2||..." in the full export,
    // therefore begins "||" here: an empty C1 and an empty C3 with nothing between them.
    c2->filler = 1;
    // Replaces the default format with the time of day that the SELECT uses when a date column has
    // none of its own.
    strcpy(c3->date_fmt, "YYYY-MM-DD");
    ASSERT_EQ(fldr_export_ora(&load_, inst()), 0);
    EXPECT_EQ(sql(), "SELECT \"C1\",TO_CHAR(\"C3\",'YYYY-MM-DD'),\"C4\",\"C5\" FROM \"SCH\".\"V\"");
    const std::vector<std::string> c = calls();
    EXPECT_NE(std::find(c.begin(), c.end(), "OCIDescribeAny \"SCH\".\"V\" 2"), c.end());
    // FILLER is neither selected, defined nor written; positions follow the SELECT.
    EXPECT_EQ(lines_of(slurp(dir_ + "/out.txt"))[1], "||xqfldr.lob:40005:-1|xqfldr.lob:40005:0");
    for (const std::string& l : c) {
        EXPECT_EQ(l.rfind("REFUSED", 0), std::string::npos) << l;
    }
}

// Two quoting rules meet in one column: a double quote inside the identifier is doubled, so D"1
// becomes "D""1", and a single quote inside the format is doubled, so YYYY'x' becomes 'YYYY''x'''.
TEST_F(OraExport, DateFormatQuotesAreDoubled)
{
    fldr_col* c = add_col("D\"1");
    strcpy(c->date_fmt, "YYYY'x'");
    fexp_tsk_sys ts = {};
    ASSERT_EQ(fexp_init_tsk_sys(&ts, inst(), &load_), 0);
    fldr_table_col entry = {};
    strcpy(entry.name, "D\"1");
    entry.type = 12;
    uint16_t map[1] = {0};
    // The table is described by hand from locals: one column, with col_map sending the first load
    // column to table entry 0.
    ts.table.cols = &entry;
    ts.table.n_cols = 1;
    ts.col_map = map;
    strcpy(ts.table.name, "T");
    char* text = nullptr;
    ASSERT_EQ(fexp_ora_gen_sql(&ts, &text), 0);
    EXPECT_STREQ(text, "SELECT TO_CHAR(\"D\"\"1\",'YYYY''x''') FROM \"T\"");
    // The generated text belongs to the caller and is released through the loader's own free
    // function.
    fldr_mem_free(fldr_get_env(), nullptr, text);
    // The entry lives on this stack frame, so the pointer is withdrawn before the clean-up of the
    // task system can meet it.
    ts.table.cols = nullptr;
    fexp_deinit_tsk_sys(&ts);
}

TEST_F(OraExport, LibraryThatCannotBeHad)
{
    struct Case {
        const char* name;
        std::string dir;
    };
    // dir_ is a fresh folder with no library in it. The second folder's library loads but lacks a
    // function, and the outcome is the same code.
    const Case cases[] = {
        {"no library", dir_},
        {"a function missing", FAKE_OCI_LACKING_DIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snprintf(inst()->opts.oci_directory, sizeof(inst()->opts.oci_directory), "%s",
                 c.dir.c_str());
        EXPECT_EQ(fldr_export_ora(&load_, inst()), -65048);
        // The library is needed before any output is opened, so a failed load leaves no empty file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.txt"));
    }
}

int32_t
collect(void* arg, const char* text)
{
    // The text is copied into a string, so the list stays valid after the capture ends.
    static_cast<std::vector<std::string>*>(arg)->push_back(text);
    return 1;
}

// The client library runs in this process: one that another user could have
// chosen, in a folder others can write or owned by someone else, or a file of
// someone else's, is refused with the reason and nothing is exported, while the
// user's own copy in the same kind of folder loads.
TEST_F(OraExport, ALibraryAnotherUserCouldChooseIsRefused)
{
    // The cases hand files to another uid and expect messages that name uid 0, so they run only
    // where that is possible.
    const std::string skip = other_user::cannot_act();
    if (!skip.empty()) {
        GTEST_SKIP() << skip;
    }
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        mode_t dir_mode;
        bool dir_other;
        bool lib_other;
        const char* why;  // the refusal's reason, or null when the library loads
    };
    const Case kCases[] = {
        {"the user's own copy", 0755, false, false, nullptr},
        {"a folder others can write", 0777, false, false,
         "writable by group or others (mode 0777)"},
        {"another user's folder", 0755, true, false, "owned by uid 65534"},
        {"another user's library", 0755, false, true,
         "is owned by uid 65534, neither this user (uid 0) nor root"},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // An output file left by an earlier case would spoil the check that a refused library
        // exports nothing.
        fs::remove(dir_ + "/out.txt");
        // Each case gets a new folder, oci0 to oci3, so owners and modes set for one never carry
        // over.
        const fs::path dir = fs::path(dir_) / ("oci" + std::to_string(n++));
        fs::create_directory(dir);
        fs::copy_file(fs::path(FAKE_OCI_DIR) / "libclntsh.so", dir / "libclntsh.so");
        // The mode is set explicitly, because the one given at creation is cut down by the process
        // umask and 0777 might not be reached.
        ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
        if (c.dir_other) {
            ASSERT_TRUE(other_user::give(dir, c.dir_mode));
        }
        if (c.lib_other) {
            ASSERT_TRUE(other_user::give(dir / "libclntsh.so", 0755));
        }
        snprintf(inst()->opts.oci_directory, sizeof(inst()->opts.oci_directory), "%s", dir.c_str());
        std::vector<std::string> said;
        // The capture spans both the direct load and the whole export, so the accepted case has to
        // stay silent in both.
        const int32_t mark = os_refusal_capture_begin();
        fexp_ora_info ora = {};
        const int32_t loaded = fldr_load_oci(&ora, (dir / "libclntsh.so").c_str());
        fldr_unload_oci(&ora);
        const int32_t rc = fldr_export_ora(&load_, inst());
        os_refusal_capture_end(mark, collect, &said);
        if (c.why == nullptr) {
            EXPECT_EQ(loaded, 1);
            EXPECT_EQ(rc, 0);
            // The message operand is evaluated only when the check fails, so said[0] is not
            // touched while the list is empty.
            EXPECT_TRUE(said.empty()) << said[0];
            continue;
        }
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(rc, -65048);
        EXPECT_FALSE(fs::exists(dir_ + "/out.txt"));
        // Fatal, since the checks below index the first message.
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0].rfind((dir / "libclntsh.so").string() + ": library not loaded: it ", 0),
                  0u)
            << said[0];
        EXPECT_NE(said[0].find(c.why), std::string::npos) << said[0];
    }
}

TEST_F(OraExport, MissingTableIsReported)
{
    strcpy(load_.tab_name, "NOPE");
    EXPECT_EQ(fldr_export_ora(&load_, inst()), FLDR_E_TABLE_INFO);
    const std::vector<std::string> c = calls();
    // The failed run still goes through the full clean-up: the last call is the same as after a
    // successful export.
    EXPECT_EQ(c.back(), "OCIHandleFree 1");
}

// Refuses every allocation of the export's handling thread, which then has no
// row buffer.
int32_t
refuse_handler(size_t)
{
    // The hook runs inside an allocation, so it works with a stack buffer and allocates nothing
    // itself. Comparing only the first 11 characters also matches thread names that continue after
    // "fexp_handle". If the name can't be read, the allocation is let through.
    char name[32] = "";
    return pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 &&
                   strncmp(name, "fexp_handle", 11) == 0
               ? 1
               : 0;
}

// A handling thread without its row buffer still takes every rowset, so the
// run ends, and the run fails with the code it printed: no output is taken
// for an export.
TEST_F(OraExport, AHandlerWithoutItsRowBufferFailsTheRun)
{
#if !(defined(XQ_MEM_DIRECT) && XQ_MEM_DIRECT)
    GTEST_SKIP() << "the loader's pool serves the row buffer from memory it holds: only a build "
                    "whose pools hand every block to the OS heap can refuse it";
#endif
    os_heap_set_fault(refuse_handler);
    const int32_t rc = fldr_export_ora(&load_, inst());
    // The hook is taken out before the results are checked, so that the checks and the teardown
    // allocate normally.
    os_heap_set_fault(nullptr);
    EXPECT_EQ(rc, FLDR_E_OUT_OF_MEMORY);
    // The failure has to reach the instance's status as well as the return code, although it arose
    // in a thread and not in the calling function.
    EXPECT_EQ(inst()->status, FLDR_ERROR);
    EXPECT_EQ(slurp(dir_ + "/out.txt"), "");
}

}  // namespace
