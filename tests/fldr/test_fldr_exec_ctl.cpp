/*
 * Runs control files and argument records through the loader's entry points and checks what is
 * prepared, recorded and connected, without loading a row. The fixture starts a loopback peer,
 * makes a temporary directory the working directory and puts a recorder in place of the INSERT
 * road's body. A run then goes through parsing, login and preparation up to the recorder, which
 * notes the call in g_calls and the prepared load in g_loads. The loads belong to the run's
 * instance, so a test inspects them after fldr_exec_ctl returns and before its Inst goes out of
 * scope. The tests declared with plain TEST build their input by hand and use neither the peer nor
 * the recorder.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fldr/fldr_normal.h"
#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

using fldr_test::Inst;

// The INSERT road's runs in order, each answered 0.
std::vector<std::string> g_calls;
// Borrowed pointers to the loads the recorder saw, in the order of g_calls. They own nothing, so a
// test that loops over several instances has to clear the list before the next one runs.
std::vector<const fldr_load*> g_loads;

// Notes the call by name and takes the load from the instance. The three numbers are unnamed
// because nothing here reads them.
int32_t
record_path(const char* call, fldr_inst* inst, int64_t, int32_t, int64_t)
{
    g_calls.push_back(call);
    if (strcmp(call, "fldr_deal_normal") == 0) {
        g_loads.push_back(inst->cur_load);
    }
    if (strcmp(call, "fldr_prepare_exec_direct_multi") == 0) {
        for (uint32_t i = 0; i < inst->multi_set->count; i++) {
            g_loads.push_back(inst->multi_set->loads[i]);
        }
    }
    // The run goes on as if the rows had been inserted, which is why a successful case can expect
    // 0 although its data file does not exist.
    return 0;
}

// The INSERT road's body is recorded like the data path's calls.
int32_t
record_normal(fldr_inst* inst, fldr_load*)
{
    // The load argument is left aside: record_path reads inst->cur_load, so a test sees the load
    // the instance itself held as current.
    return record_path("fldr_deal_normal", inst, 0, 0, 0);
}

// A scripted peer: the server settings answer no row (value 0), the session
// audit calls succeed. The temporary directory is the working directory.
class FldrExecCtl : public ::testing::Test {
protected:
    // The order matters: directory, environment variable and configuration file come before
    // vexa_init, and the recorder goes in last. A failed ASSERT here leaves SetUp early; gtest
    // then skips the test body but still calls TearDown.
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/xq_fldr_exec_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
        xqpeer::Config cfg;
        cfg.users = {{"SYSDBA", "secret"}};
        // A result with a column but no rows: the query itself succeeds and the first fetch finds
        // nothing.
        xqpeer::Result none;
        xqpeer::Column value;
        value.name = "PARA_VALUE";
        none.columns = {value};
        cfg.script["SELECT SF_GET_NEW_HASH_VALUE()"] = none;
        cfg.script["SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME =*"] = none;
        xqpeer::Result done;
        done.ret_type = 157;
        cfg.script["SP_SET_SESS_AUD_INFO*"] = done;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        // Both lists are globals and outlive a test, so the loads of an earlier test's freed
        // instances have to go.
        g_calls.clear();
        g_loads.clear();
        fldr_deal_normal_set_body(record_normal);
    }
    void TearDown() override
    {
        // The body is set for the whole process. Without this reset the recorder would stay in
        // place for whichever test runs next in the same program.
        fldr_deal_normal_set_body(nullptr);
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        // Go back first, so that the process is not left standing in a directory that the next
        // line deletes.
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::filesystem::remove_all(dir_);
    }
    void aim(fldr_inst* inst)
    {
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
    }
    // Writes the text to t.ctl and gives its path. The unnamed stream is closed at the end of its
    // statement, so the text is in the file before the path is returned. A second call replaces
    // the first text; tests therefore run one control file before writing the next.
    std::string ctl(const std::string& text)
    {
        std::string path = dir_ + "/t.ctl";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // An instance aimed at the peer with the login the control file leaves out.
    void aim_login(fldr_inst* inst)
    {
        aim(inst);
        strcpy(inst->opts.server, "127.0.0.1");
        strcpy(inst->opts.user, "SYSDBA");
        strcpy(inst->opts.password, "secret");
    }
    // Counts the requests from index from onwards that carry a user field, taken as logins. The
    // peer keeps its requests for the whole test, so a caller notes requests().size() before a run
    // and passes it here to count that run alone.
    size_t logins(size_t from) const
    {
        size_t n = 0;
        const auto reqs = peer_->requests();
        for (size_t i = from; i < reqs.size(); i++) {
            n += reqs[i].s.count("user") != 0 ? 1 : 0;
        }
        return n;
    }
    // Looks through the whole diagnostic chain, since the wanted code need not be the first
    // record. Records are numbered from 1 up to diag.count. The cast is needed because the getter
    // takes a block that is not const.
    bool recorded(const fldr_inst* inst, int32_t code) const
    {
        for (uint32_t n = 1; n <= inst->diag.count; n++) {
            if (fldr_get_nth_diag_rec(const_cast<fldr_diag_block*>(&inst->diag.first), n)->code ==
                code) {
                return true;
            }
        }
        return false;
    }
    std::string dir_;
    char old_cwd_[4096] = {};
    std::unique_ptr<xqpeer::Peer> peer_;
};

// Each file has to fail before the loader logs in: the peer's request count stays as it was and
// the instance holds no connection.
TEST_F(FldrExecCtl, ControlFilesThatCannotRun)
{
    // The fault sits on the third line, where the column list holds just the word CHAR. The first
    // record's text has to contain both the 3 and that word.
    const std::string syntax = "OPTIONS(ERRORS=1)\nLOAD DATA INFILE 'a.txt'\nINTO TABLE t (CHAR)\n";
    struct Case {
        const char* name;
        bool create;
        std::string text;
        // 0 means that the case asks for no particular code, only for the result -1.
        int32_t code;
    };
    // The large file is 1,048,577 blanks, one byte more than 1 MiB (1,048,576).
    const Case cases[] = {
        {"missing", false, "", 0},
        {"empty", true, "", 0},
        {"too large", true, std::string(1048577, ' '), 0},
        {"syntax error on line 3", true, syntax, -10036},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = peer_->requests().size();
        Inst inst;
        aim_login(inst.get());
        std::string path = c.create ? ctl(c.text) : dir_ + "/none.ctl";
        EXPECT_EQ(fldr_exec_ctl(inst.h, path.c_str()), -1);
        EXPECT_EQ(peer_->requests().size(), before);  // nothing connects
        EXPECT_EQ(inst->hcon, nullptr);
        if (c.code != 0) {
            ASSERT_TRUE(recorded(inst.get(), c.code));
            EXPECT_NE(strstr(inst->diag.first.recs[0].text, "3"), nullptr)
                << inst->diag.first.recs[0].text;
            EXPECT_NE(strstr(inst->diag.first.recs[0].text, "CHAR"), nullptr)
                << inst->diag.first.recs[0].text;
        }
    }
    // A null handle gives -2, apart from the -1 of a run that failed on a valid instance.
    EXPECT_EQ(fldr_exec_ctl(nullptr, "x"), -2);
}

// Two INTO TABLE clauses either form a group, in which the second table gets an instance and a
// login of its own, or run one after the other on the main instance. The recorded calls and the
// number of logins tell the two apart.
TEST_F(FldrExecCtl, LoadsRunAloneOrAsGroups)
{
    struct Case {
        const char* name;
        const char* direct;
        const char* second_table;
        const char* second_cols;
        int32_t rc;
        std::vector<std::string> runs;  // data-path calls between the session ends
        // Logins beyond the main instance's one. The group case expects 1 + 1 = 2; the case
        // without a full POSITION expects 1, so it is refused before a second instance logs in.
        size_t extra_logins;
    };
    // Single loads take the INSERT road here (DIRECT=FALSE): the direct road reads
    // the table from the server first.
    const Case cases[] = {
        // The group's preparation asks the server for the first table, which this
        // peer does not describe.
        {"two tables, one group", "TRUE", "T2", "(a POSITION(1:2), b POSITION(3:4))", -1, {}, 1},
        {"DIRECT=FALSE",
         "FALSE",
         "T2",
         "(a POSITION(1:2))",
         0,
         {"fldr_deal_normal", "fldr_deal_normal"},
         0},
        {"continuation without POSITION", "TRUE", "T2", "(a POSITION(1))", -1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Left over from the previous case, these would spoil the comparison with c.runs, and the
        // loads would point into an instance already freed.
        g_calls.clear();
        g_loads.clear();
        // The instance's own settings win over the control file's OPTIONS.
        std::string text = std::string("LOAD DATA INFILE 'd1.txt', 'd2.txt'\n") +
                           "INTO TABLE T1 (a POSITION(1:2))\nINTO TABLE " + c.second_table + " " +
                           c.second_cols + "\n";
        size_t before = peer_->requests().size();
        Inst inst;
        aim_login(inst.get());
        inst->opts.direct = strcmp(c.direct, "TRUE") == 0 ? 1 : 0;
        EXPECT_EQ(fldr_exec_ctl(inst.h, ctl(text).c_str()), c.rc)
            << (inst->diag.count > 0 ? inst->diag.first.recs[0].text : "") << " "
            << (inst->diag.count > 0 ? inst->diag.first.recs[0].code : 0);
        EXPECT_EQ(g_calls, c.runs);
        EXPECT_EQ(logins(before), 1 + c.extra_logins);
        if (c.rc == 0) {
            ASSERT_EQ(g_loads.size(), 2u);
            // The continuation load reads the first load's data files.
            EXPECT_EQ(g_loads[1]->n_files, 2u);
            EXPECT_STREQ(g_loads[1]->first_file->file.path, "d1.txt");
        } else {
            // -65057 must be recorded exactly when the load is direct and the second table's
            // columns have no start:end range. The group case has "3:4" and must not record it;
            // "POSITION(1)" has no colon and must.
            EXPECT_EQ(recorded(inst.get(), -65057),
                      strcmp(c.direct, "TRUE") == 0 && strstr(c.second_cols, ":") == nullptr);
            EXPECT_TRUE(recorded(inst.get(), -65038));
        }
        // Every connection is released, the failing road's too.
        EXPECT_EQ(inst->hcon, nullptr);
        // Starts at 1 because the extra instances begin there. multi_set may be null when the run
        // formed no group, and the loop is then skipped.
        for (uint32_t i = 1; inst->multi_set != nullptr && i < inst->multi_set->count; i++) {
            EXPECT_EQ(inst->multi_set->insts[i]->hcon, nullptr);
            EXPECT_EQ(inst->multi_set->insts[i]->owner, inst.get());
        }
    }
}

// Checks the ranges and the WHEN condition as the INSERT road receives them, after preparation has
// worked out each POSITION.
TEST_F(FldrExecCtl, LoadsArePrepared)
{
    struct Case {
        const char* name;
        const char* cols;
        const char* when;
        int32_t code;  // recorded when the run fails
        // Expected start and end of the columns in list order, both counted from 1 and inclusive;
        // an end of -1 means that none was given.
        std::vector<std::pair<int64_t, int64_t>> ranges;
    };
    // A * starts right after the previous column's end: CHAR(5) from 1 gives 1 to 5, so CHAR(3)
    // gets 6 to 8. A start with a length ends at start + length - 1, here 3 + 4 - 1 = 6. The
    // refused cases lack one of these numbers, a length for the DATE or a previous range to
    // follow, or have G among the hexadecimal digits.
    const Case cases[] = {
        {"ranges follow each other",
         "(a POSITION(*) CHAR(5), b POSITION(*) CHAR(3))",
         "",
         0,
         {{1, 5}, {6, 8}}},
        {"a start with a length",
         "(a POSITION(3) CHAR(4), b POSITION(9))",
         "",
         0,
         {{3, 6}, {9, -1}}},
        {"a date after the previous", "(a POSITION(1:2), b POSITION(*) DATE)", "", -65010, {}},
        {"after a column without a range", "(a CHAR(2), b POSITION(*) CHAR(2))", "", -65010, {}},
        {"WHEN on a ranged column", "(a POSITION(2:4))", "WHEN a = 'x'", 0, {{2, 4}}},
        // Written with or without a blank, the digits are refused when the load is
        // prepared.
        {"WHEN with a bad hexadecimal text", "(a POSITION(2:4))", "WHEN a = X'4G'", -65010, {}},
        {"WHEN with a bad hexadecimal text after X",
         "(a POSITION(2:4))",
         "WHEN a = X '4G'",
         -65010,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_loads.clear();
        std::string text =
            std::string("LOAD DATA INFILE 'd.txt' INTO TABLE T1 ") + c.when + " " + c.cols + "\n";
        Inst inst;
        aim_login(inst.get());
        // The INSERT road is the one with the recorder, so g_loads is filled only with direct off.
        inst->opts.direct = 0;
        EXPECT_EQ(fldr_exec_ctl(inst.h, ctl(text).c_str()), c.code == 0 ? 0 : -1)
            << (inst->diag.count > 0 ? inst->diag.first.recs[0].text : "") << " / "
            << inst->last_msg;
        if (c.code != 0) {
            EXPECT_TRUE(recorded(inst.get(), c.code)) << inst->diag.first.recs[0].code;
            continue;
        }
        ASSERT_EQ(g_loads.size(), 1u);
        const fldr_col* col = g_loads[0]->first_col;
        for (const auto& [start, end] : c.ranges) {
            ASSERT_NE(col, nullptr);
            EXPECT_EQ(col->pos_start, start);
            EXPECT_EQ(col->pos_end, end);
            col = col->next;
        }
        // The condition was written with the column's name; preparation has turned that operand
        // into the column's range, 2 to 4, so it can be compared without looking up the column.
        if (c.when[0] != '\0') {
            const auto* w = static_cast<const fldr_bexp*>(g_loads[0]->when);
            EXPECT_EQ(w->operand->kind, FLDR_EXP_POSITION);
            EXPECT_EQ(w->operand->start, 2);
            EXPECT_EQ(w->operand->end, 4);
        }
    }
}

// A continuation load of the same table runs alone, with the first load's files.
TEST_F(FldrExecCtl, SameTableTwiceRunsTwiceWithTheFirstFiles)
{
    Inst inst;
    aim_login(inst.get());
    fldr_args run;
    fldr_init_ctrl_args(&run);
    fldr_init_args(&run);
    run.local_code = inst->opts.local_code;
    const std::string text =
        "LOAD DATA INFILE 'd1.txt', 'd2.txt'\nINTO TABLE T1 (a POSITION(1:2))\n"
        "INTO TABLE T1 (a POSITION(1:2))\n";
    ASSERT_EQ(fldr_exec_ctl_parse(inst.get(), text.c_str(), &run), 0);
    fpar_load_node* first = inst->ctl_result->first;
    fpar_load_node* next = nullptr;
    EXPECT_EQ(fldr_check_multi_load(inst.get(), first, &next), 1);
    ASSERT_EQ(next, first->next);
    // The second INTO TABLE names no file of its own, yet by now its load holds both of the first
    // load's.
    EXPECT_EQ(next->load->n_files, 2u);
    EXPECT_STREQ(next->load->first_file->file.path, "d1.txt");
    // next is passed by value and as the output at once; the call has its own copy of the old
    // node, so overwriting the variable does no harm. Null marks the end of the list.
    EXPECT_EQ(fldr_check_multi_load(inst.get(), next, &next), 1);
    EXPECT_EQ(next, nullptr);
}

// A hexadecimal WHEN literal becomes its bytes and stays hexadecimal (zero bytes
// pad it); one that does not decode is refused.
TEST(FldrLoadPrepare, HexWhenLiterals)
{
    struct Case {
        const char* hex;
        int32_t rc;
        std::string bytes;
    };
    // Two digits make a byte: 4142 becomes 41 42, "AB". An odd count is read as if a zero stood in
    // front, so 414 becomes 04 14. G is no hexadecimal digit.
    for (const Case& c : {Case{"4142", 0, "AB"}, Case{"414", 0, std::string("\x04\x14", 2)},
                          Case{"4G", -65010, ""}}) {
        SCOPED_TRACE(c.hex);
        Inst inst;
        // No run prepares this instance, so the test creates its memory before calling the
        // preparation step by itself.
        ASSERT_EQ(fldr_inst_create_mem(inst.get()), 0);
        fldr_exp op{FLDR_EXP_COLNAME, "A", -1, -1};
        // Starts with the digits as text and their count as length. Preparation updates this same
        // struct, so for 4142 the length goes from 4 to 2.
        fldr_exp_lt lit{FLDR_LT_HEX, static_cast<uint16_t>(strlen(c.hex)), c.hex};
        fldr_bexp cmp;
        memset(&cmp, 0, sizeof(cmp));
        cmp.kind = FLDR_BEXP_CMP;
        cmp.operand = &op;
        cmp.literal = &lit;
        fldr_load load;
        memset(&load, 0, sizeof(load));
        load.when = &cmp;
        fpar_load_node node{&load, nullptr, nullptr};
        fpar_result result;
        memset(&result, 0, sizeof(result));
        // A list of one node, which is therefore both first and last.
        result.first = result.last = &node;
        fldr_args args;
        fldr_init_ctrl_args(&args);
        EXPECT_EQ(fldr_load_lst_prepare(inst.get(), &result, &args), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::string(lit.text, lit.len), c.bytes);
            EXPECT_EQ(lit.type, FLDR_LT_HEX);
        }
    }
}

// The attached records compete with the control file: ERRORS=3 in the file loses to 7 in the
// record, and INFILE '*' takes the record's given.txt.
TEST_F(FldrExecCtl, CallersRecordsWinAndNameTheDataFile)
{
    fldr_args ini;
    fldr_init_ctrl_args(&ini);
    fldr_init_args(&ini);
    fldr_args gbl;
    fldr_init_ctrl_args(&gbl);
    fldr_args_file one;
    memset(&one, 0, sizeof(one));
    strcpy(one.name, "given.txt");
    gbl.data_files_first = gbl.data_files_last = &one;
    gbl.data_file_count = 1;
    // The separator and its length are separate fields and have to be set together; the load then
    // shows it as the file's row terminator.
    strcpy(gbl.row_sep, "@@");
    gbl.row_sep_len = 2;
    gbl.errors = 7;
    Inst inst;
    aim_login(inst.get());
    inst->opts.direct = 0;
    ini.local_code = inst->opts.local_code;  // a caller's record names its code
    ini.direct = 0;
    fldr_set_ini_args(inst.h, &ini);
    fldr_set_gbl_args(inst.h, &gbl);
    std::string text = "OPTIONS(ERRORS=3)\nLOAD DATA INFILE '*' INTO TABLE T1 (a POSITION(1:2))\n";
    ASSERT_EQ(fldr_exec_ctl(inst.h, ctl(text).c_str()), 0)
        << inst->diag.first.recs[0].text << " " << inst->diag.first.recs[0].code << " attr "
        << fldr_get_arg_err_code(inst.h);
    ASSERT_EQ(g_loads.size(), 1u);
    EXPECT_STREQ(g_loads[0]->first_file->file.path, "given.txt");
    EXPECT_STREQ(g_loads[0]->first_file->row_term, "@@");
    EXPECT_EQ(inst->opts.errors, 7);
    // Both records are locals of this test. Detaching them leaves the instance with no pointer to
    // them when it is freed.
    fldr_set_ini_args(inst.h, nullptr);
    inst->gbl_args = nullptr;
}

// Runs without an attached record use records of their own instance, so two
// instances never share them.
TEST_F(FldrExecCtl, RunRecordsBelongToTheirInstance)
{
    Inst a;
    Inst b;
    aim_login(a.get());
    aim_login(b.get());
    a->opts.direct = 0;
    b->opts.direct = 0;
    std::string text = "LOAD DATA INFILE 'd.txt' INTO TABLE T1 (a POSITION(1:2))\n";
    ASSERT_EQ(fldr_exec_ctl(a.h, ctl(text).c_str()), 0);
    ASSERT_EQ(fldr_exec_ctl(b.h, ctl(text).c_str()), 0);
    EXPECT_NE(a->gbl_args, nullptr);
    EXPECT_NE(a->gbl_args, b->gbl_args);
    // The instance's own record is run_args[1], and gbl_args still points to it after the run.
    EXPECT_EQ(a->gbl_args, a->run_args[1]);
}

// With no control file, the attached record has to supply the data file, the table and the
// separators. The cases leave out one needed item at a time and check which argument is reported.
TEST_F(FldrExecCtl, ArgumentOnlyRuns)
{
    struct Case {
        const char* name;
        bool data_file;
        const char* table;
        int32_t rc;
        // What fldr_get_arg_err_code gives after the run; -1 when no argument was at fault.
        int32_t arg_err;
    };
    const Case cases[] = {
        {"no data file", false, "T1", -65010, 43},
        {"no table, SQL or SQLFILE", true, "", -1, 5},
        {"a table and a file", true, "T1", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_loads.clear();
        fldr_args ini;
        fldr_init_ctrl_args(&ini);
        fldr_init_args(&ini);
        fldr_args_file f;
        memset(&f, 0, sizeof(f));
        strcpy(f.name, "only.txt");
        if (c.data_file) {
            ini.data_files_first = ini.data_files_last = &f;
            ini.data_file_count = 1;
        }
        strcpy(ini.table, c.table);
        strcpy(ini.field_sep, ",");
        ini.field_sep_len = 1;
        Inst inst;
        aim_login(inst.get());
        ini.local_code = inst->opts.local_code;
        ini.direct = 0;
        fldr_set_ini_args(inst.h, &ini);
        EXPECT_EQ(fldr_exec_without_ctl(inst.h), c.rc)
            << (inst->diag.count > 0 ? inst->diag.first.recs[0].text : "") << " "
            << (inst->diag.count > 0 ? inst->diag.first.recs[0].code : 0) << " attr "
            << fldr_get_arg_err_code(inst.h);
        EXPECT_EQ(fldr_get_arg_err_code(inst.h), c.arg_err);
        if (c.rc == 0) {
            ASSERT_EQ(g_loads.size(), 1u);
            EXPECT_STREQ(g_loads[0]->tab_name, "T1");
            EXPECT_STREQ(g_loads[0]->first_file->file.path, "only.txt");
            EXPECT_STREQ(g_loads[0]->sep->fld_term, ",");
        }
        fldr_set_ini_args(inst.h, nullptr);
    }
}

// An extra instance of a multi-table group takes every option of the main one,
// those the first table alone used to get included (NULL_STR, SEDF, SEDT, ESCAPE,
// LOCAL_CODE, FLUSH_FLAG, EP, WIDTH, the login's), each text a copy of its own;
// what is its own stays so: its table, its road and threads, no control file.
TEST(FldrExecInstSetAttr, AnExtraInstanceTakesEveryOptionOfTheMain)
{
    Inst m;
    Inst x;
    // Numeric attributes travel in the pointer argument itself. For text attributes the last
    // argument is the length in bytes, for the EP and WIDTH arrays the number of elements.
    const auto num = [](intptr_t v) { return reinterpret_cast<void*>(v); };
    int login_opts = 0;
    uint16_t eps[] = {1, 7};
    uint16_t widths[] = {3, 4, 5};
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_LOCAL_CODE, num(2), 0), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_FLUSH_FLAG, num(1), 0), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_NULL_STR, const_cast<char*>("XX"), 2), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_EP, eps, 2), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_WIDTH, widths, 3), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_SEDF, const_cast<char*>("ab"), 2), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_SEDT, const_cast<char*>("yz"), 2), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_ESCAPE, const_cast<char*>("#"), 1), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_OSAUTH_TYPE, num(2), 0), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_LOGIN_OPTIONS, &login_opts, 0), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_ERRORS, num(7), 0), 0);
    // Set to 0 on the main instance so that the 1 expected on the extra one below cannot be a
    // copied value.
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_DIRECT, num(0), 0), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_TABLE, const_cast<char*>("T1"), 2), 0);
    ASSERT_EQ(fldr_set_attr(m.h, FLDR_ATTR_CONTROL, const_cast<char*>("t.ctl"), 5), 0);
    ASSERT_EQ(fldr_exec_inst_set_attr(m.get(), x.get()), 0);
    const fldr_opts& o = x->opts;
    EXPECT_EQ(o.local_code, 2);
    EXPECT_EQ(o.flush_flag, 1);
    EXPECT_EQ(std::string(o.null_str, o.null_str_len), "XX");
    ASSERT_EQ(o.n_ep, 2u);
    EXPECT_EQ(o.ep[0], 1u);
    EXPECT_EQ(o.ep[1], 7u);
    ASSERT_EQ(o.n_width, 3u);
    EXPECT_EQ(o.width[2], 5u);
    ASSERT_EQ(o.sedf_len, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.sedf), 2), "ab");
    // The text is equal but the buffer is not: with a shared buffer, freeing one instance would
    // take the text from the other.
    EXPECT_NE(o.sedf, m->opts.sedf);
    ASSERT_EQ(o.sedt_len, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.sedt), 2), "yz");
    EXPECT_NE(o.sedt, m->opts.sedt);
    EXPECT_EQ(o.escape, '#');
    EXPECT_NE(o.escape_buf, m->opts.escape_buf);
    EXPECT_EQ(o.osauth_type, 2);
    // Unlike the texts, this is the caller's pointer passed on as it is, so both instances refer
    // to the same object.
    EXPECT_EQ(o.login_options, &login_opts);
    EXPECT_EQ(o.errors, 7);
    EXPECT_EQ(o.direct, 1);
    EXPECT_STREQ(o.table, "");
    EXPECT_STREQ(o.control, "");
    // The main instance's texts are still its own once the extra one is freed.
    EXPECT_EQ(fldr_free(x.h), 0);
    // The handle was freed just above; clearing it keeps the wrapper from holding on to it.
    x.h = nullptr;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->opts.sedf), 2), "ab");
}

// The same counters are read under two modes. Mode 1 gives the rows loaded and, in the last
// output, the rows in error.
TEST(FldrStatistic, CountersByMode)
{
    Inst inst;
    inst->load_rs.rows_loaded = 5;
    inst->load_rs.rows_error = 2;
    int64_t v[3] = {};
    inst->opts.mode = 1;
    EXPECT_EQ(fldr_get_statistic(inst.h, &v[0], &v[1], &v[2]), 0);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[2], 2);
    // rows_loaded is still 5, but under mode 4 the first output is -1 instead of that count.
    inst->opts.mode = 4;
    EXPECT_EQ(fldr_get_statistic(inst.h, &v[0], &v[1], &v[2]), 0);
    EXPECT_EQ(v[0], -1);
    EXPECT_EQ(fldr_get_statistic(nullptr, &v[0], &v[1], &v[2]), -2);
}

}  // namespace
