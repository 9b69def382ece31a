// The export from an Oracle source against the tests' stand-in client library
// (fake_oci.cpp), loaded from OCI_DIRECTORY: the calls in their order, the
// SELECT text, the rows as text and the LOB values in the side file.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fldr/fexp_int.h"
#include "fldr_test_env.h"

namespace {

std::string
slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string>
lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

class OraExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fexp_ora_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        log_ = dir_ + "/calls.log";
        setenv("FAKE_OCI_LOG", log_.c_str(), 1);
        inst_ = std::make_unique<fldr_test::Inst>();
        inst()->opts.silent = 1;
        inst()->opts.mode = 3;
        strcpy(inst()->opts.server, "orcl");
        strcpy(inst()->opts.user, "SCOTT");
        strcpy(inst()->opts.password, "tiger");
        snprintf(inst()->opts.oci_directory, sizeof(inst()->opts.oci_directory), "%s",
                 FAKE_OCI_DIR);
        ASSERT_EQ(fldr_inst_create_mem(inst()), 0);
        memset(&load_, 0, sizeof(load_));
        ASSERT_EQ(fldr_init_ctl(fldr_get_env(), inst()->heap, &load_), 0);
        fldr_init_data_file(&out_, (dir_ + "/out.txt").c_str());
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
    fldr_col* add_col(const char* name)
    {
        auto* col = static_cast<fldr_col*>(mem_heap_alloc_low(
            fldr_get_env(), inst()->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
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
    ASSERT_EQ(fldr_export_ora(&load_, inst()), 0);
    EXPECT_EQ(sql(), "SELECT \"C1\",\"C2\",TO_CHAR(\"C3\",'YYYY-MM-DD HH24:MI:SS.SSSSS'),\"C4\","
                     "\"C5\" FROM \"SCH\".\"T\"");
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
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + head.size()), head);
    const std::vector<std::string> tail = {
        "OCISessionEnd",   "OCIServerDetach", "OCIHandleFree 7",
        "OCIHandleFree 4", "OCIHandleFree 9", "OCIHandleFree 8",
        "OCIHandleFree 3", "OCIHandleFree 2", "OCIHandleFree 1",
    };
    EXPECT_EQ(std::vector<std::string>(c.end() - tail.size(), c.end()), tail);
    // Reads of 32 KiB: more data (99) and then the rest.
    EXPECT_NE(std::find(c.begin(), c.end(), "OCILobRead 32769 0"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), "OCILobRead 1 1"), c.end());
}

TEST_F(OraExport, ViewFormatsAndFiller)
{
    strcpy(load_.tab_name, "V");
    add_col("C1");
    fldr_col* c2 = add_col("C2");
    fldr_col* c3 = add_col("C3");
    add_col("C4");
    add_col("C5");
    c2->filler = 1;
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
    ts.table.cols = &entry;
    ts.table.n_cols = 1;
    ts.col_map = map;
    strcpy(ts.table.name, "T");
    char* text = nullptr;
    ASSERT_EQ(fexp_ora_gen_sql(&ts, &text), 0);
    EXPECT_STREQ(text, "SELECT TO_CHAR(\"D\"\"1\",'YYYY''x''') FROM \"T\"");
    fldr_mem_free(fldr_get_env(), nullptr, text);
    ts.table.cols = nullptr;
    fexp_deinit_tsk_sys(&ts);
}

TEST_F(OraExport, LibraryThatCannotBeHad)
{
    struct Case {
        const char* name;
        std::string dir;
    };
    const Case cases[] = {
        {"no library", dir_},
        {"a function missing", FAKE_OCI_LACKING_DIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snprintf(inst()->opts.oci_directory, sizeof(inst()->opts.oci_directory), "%s",
                 c.dir.c_str());
        EXPECT_EQ(fldr_export_ora(&load_, inst()), -65048);
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.txt"));
    }
}

TEST_F(OraExport, MissingTableIsReported)
{
    strcpy(load_.tab_name, "NOPE");
    EXPECT_EQ(fldr_export_ora(&load_, inst()), FLDR_E_TABLE_INFO);
    const std::vector<std::string> c = calls();
    EXPECT_EQ(c.back(), "OCIHandleFree 1");
}

}  // namespace
