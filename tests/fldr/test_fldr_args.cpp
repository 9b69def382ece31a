/*
 * Checks how option records are built, merged and applied to a loader instance. A record starts
 * from zeros, from defaults or from not-given marks; fldr_cover_args lays the given values of one
 * record over another, and fldr_set_args_info writes the result into an instance, stopping at the
 * first value it refuses. The way back is fldr_cp_args_from_inst, which takes a snapshot of an
 * instance. The instance also holds the address of a global record and the code of the last
 * refusal, so the order of covering and applying decides which value ends up in force.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "fldr_test_env.h"
#include "xq/cpu.h"

// C linkage keeps the name unmangled, so the definition must have it too or the link fails.
extern "C" int fldr_args_c_fill(fldr_args* args);

namespace {

using fldr_test::Inst;

// Records are large; each test takes its own zero-filled ones from the heap.
std::unique_ptr<fldr_args>
record()
{
    auto a = std::make_unique<fldr_args>();
    // Clears the padding bytes as well as the fields, which matters where whole records are
    // compared with memcmp.
    memset(a.get(), 0, sizeof(fldr_args));
    return a;
}

std::unique_ptr<fldr_args>
defaults()
{
    auto a = record();
    fldr_init_args(a.get());
    // fldr_init_args leaves this field at 0, which fldr_set_args_info refuses with code 40, so a
    // usable record needs it set here.
    a->local_code = 1;
    return a;
}

int32_t
get_i32(fldr_handle h, int32_t id)
{
    // Stays 0 when the read fails; the failed expectation then prints the id.
    int32_t v = 0;
    EXPECT_EQ(fldr_get_attr(h, id, &v, 4, nullptr), 0) << id;
    return v;
}

TEST(FldrArgs, TheRecordIsPlainC)
{
    auto a = record();
    // The callee fills the record and the checks below read it here, so both sides must agree on
    // the offset and length of every field looked at. Index 2048 reaches the 2049th entry of
    // width.
    EXPECT_EQ(fldr_args_c_fill(a.get()), 129 + 257 + 1024 + 2049);
    EXPECT_STREQ(a->table, "T1");
    EXPECT_EQ(a->errors, 7);
    EXPECT_EQ(a->rows, -1);
    EXPECT_EQ(a->width[2048], 9);
}

TEST(FldrArgs, DefaultsApplyToANewInstance)
{
    auto a = defaults();
    int32_t plog_len = fldr_init_args(a.get());
    EXPECT_EQ(plog_len, static_cast<int32_t>(strlen(a->plog)));
    const std::string log = a->log;
    // A shorter name would make size() - 8 wrap round and substr throw, so the test stops here
    // first.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(log.substr(log.size() - 8), "fldr.log");
    EXPECT_EQ(std::string(a->badfile).substr(strlen(a->badfile) - 8), "fldr.bad");
    EXPECT_EQ(std::string(a->plog).substr(strlen(a->plog) - 8), "ldrp.log");
    // What stands before the file name is either nothing or a directory that exists.
    const std::string dir = log.substr(0, log.size() - 8);
    if (!dir.empty()) {
        struct stat st {};
        EXPECT_EQ(stat(dir.c_str(), &st), 0) << dir;
    }
    // The record caps the thread count at 128: 16 processors give 16, 200 give 128.
    EXPECT_EQ(a->task_thread_number, cpu_get_cpu_num() > 128 ? 128 : cpu_get_cpu_num());
    EXPECT_EQ(a->conflict_flag, 2);

    Inst inst;
    EXPECT_EQ(fldr_set_args_info(a.get(), inst.h), 0);
    // -1 means that no option was refused.
    EXPECT_EQ(fldr_get_arg_err_code(inst.h), -1);
    EXPECT_STREQ(inst->opts.log.path, a->log);
    EXPECT_EQ(get_i32(inst.h, FLDR_ATTR_CONFLICT_FLAG), 2);
    EXPECT_EQ(get_i32(inst.h, FLDR_ATTR_BUFFER_NODE_SIZE), 10);

    // LOCAL_CODE is left alone by the defaults: 0 is refused first of all.
    auto no_code = record();
    fldr_init_args(no_code.get());
    Inst other;
    EXPECT_EQ(fldr_set_args_info(no_code.get(), other.h), FLDR_ERROR);
    EXPECT_EQ(fldr_get_arg_err_code(other.h), 40);
}

TEST(FldrArgs, ApplyStopsAtTheFirstRefusal)
{
    auto a = defaults();
    auto c = record();
    fldr_init_ctrl_args(c.get());
    // 0 is a value and no not-given mark, so covering copies it and the refusal comes only from
    // fldr_set_args_info.
    c->rows = 0;  // given, and refused when applied
    c->mode = 2;
    c->errors = 3;
    strcpy(c->log, "/tmp/xq_fldr_args.log");
    fldr_cover_args(c.get(), a.get());
    EXPECT_EQ(a->rows, 0);
    Inst inst;
    EXPECT_EQ(fldr_set_args_info(a.get(), inst.h), FLDR_ERROR);
    EXPECT_EQ(fldr_get_arg_err_code(inst.h), 29);
    EXPECT_STREQ(inst->opts.log.path, "/tmp/xq_fldr_args.log");  // applied before ROWS
    // Nothing is rolled back on a refusal: the instance keeps the new log path but still has its
    // own 100 and 1 here, not the 3 and 2 of the record.
    EXPECT_EQ(inst->opts.errors, 100);  // after it: not applied
    EXPECT_EQ(inst->opts.mode, 1);
}

TEST(FldrArgs, NotGivenMarksCoverNothing)
{
    auto a = defaults();
    // Text, separator, length and list are all filled, so a mark copied over one of them would
    // show in the comparison.
    strcpy(a->table, "KEEP");
    strcpy(a->field_sep, "|");
    a->field_sep_len = 1;
    a->n_ep = 1;
    a->ep[0] = 4;
    auto before = record();
    // A byte copy takes the padding along, so the memcmp below can differ only through a change
    // made by the calls under test.
    memcpy(before.get(), a.get(), sizeof(fldr_args));
    auto marks = record();
    fldr_init_ctrl_args(marks.get());
    EXPECT_EQ(fldr_cover_args(marks.get(), a.get()), 0);
    EXPECT_EQ(memcmp(before.get(), a.get(), sizeof(fldr_args)), 0);
    fldr_cp_ctl_args(marks.get(), a.get());
    EXPECT_EQ(memcmp(before.get(), a.get(), sizeof(fldr_args)), 0);
    // A missing source counts as one that gives nothing and returns 0.
    EXPECT_EQ(fldr_cover_args(nullptr, a.get()), 0);
}

TEST(FldrArgs, SeparatorsTravelByTheirLength)
{
    struct Case {
        int16_t len;
        int32_t is_hex;
        const char* want_plain;
        const char* want_hex;
    };
    // A length other than 0 marks the separator as given, and the hex flag then picks which of the
    // two texts is copied. With {1, 1} "2C" replaces "7C" while the plain "|" stays, although the
    // source also holds ",".
    const Case cases[] = {
        {0, 0, "|", "7C"},  // length 0: the source gives no separator
        {1, 0, ",", "7C"},
        {1, 1, "|", "2C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len * 10 + c.is_hex);
        auto d = record();
        strcpy(d->field_sep, "|");
        strcpy(d->field_sep_hex, "7C");
        d->field_sep_len = 1;
        auto s = record();
        fldr_init_ctrl_args(s.get());
        strcpy(s->field_sep, ",");
        strcpy(s->field_sep_hex, "2C");
        s->field_sep_len = c.len;
        s->field_sep_is_hex = c.is_hex;
        fldr_cover_args(s.get(), d.get());
        EXPECT_STREQ(d->field_sep, c.want_plain);
        EXPECT_STREQ(d->field_sep_hex, c.want_hex);
        EXPECT_EQ(d->field_sep_is_hex, c.len != 0 ? c.is_hex : 0);
    }
    auto d = record();
    auto s = record();
    fldr_init_ctrl_args(s.get());
    // Turning the field separator off needs no length, while the row separator is given by its
    // length of 2.
    s->no_field_sep = 1;
    s->row_sep_len = 2;
    strcpy(s->row_sep, "\r\n");
    fldr_cover_args(s.get(), d.get());
    EXPECT_EQ(d->no_field_sep, 1);
    EXPECT_STREQ(d->row_sep, "\r\n");
    EXPECT_EQ(d->row_sep_len, 2);
}

TEST(FldrArgs, InstanceToRecordToSecondInstance)
{
    Inst first;
    uint16_t ep[] = {1, 2};
    uint16_t width[] = {5, 6, 7};
    ASSERT_EQ(fldr_set_attr(first.h, FLDR_ATTR_EP, ep, 2), 0);
    ASSERT_EQ(fldr_set_attr(first.h, FLDR_ATTR_WIDTH, width, 3), 0);
    // Mode 4 is kept as mode 1 with sub_mode 4. The record shows 4 again, so applying it to the
    // second instance rebuilds the same pair.
    ASSERT_EQ(fldr_set_attr(first.h, FLDR_ATTR_MODE, reinterpret_cast<void*>(4), 0), 0);
    // The value travels in the address argument, so a null pointer is the number 0, not a missing
    // value.
    ASSERT_EQ(fldr_set_attr(first.h, FLDR_ATTR_CONFLICT_FLAG, nullptr, 0), 0);
    ASSERT_EQ(fldr_set_attr(first.h, FLDR_ATTR_BUFFER_NODE_SIZE, reinterpret_cast<void*>(64), 0),
              0);
    ASSERT_EQ(fldr_set_attr(first.h, FLDR_ATTR_SEDF, const_cast<char*>("ab"), 2), 0);
    ASSERT_EQ(fldr_set_attr(first.h, FLDR_ATTR_ESCAPE, const_cast<char*>("0x5c"), 4), 0);

    auto a = record();
    fldr_cp_args_from_inst(first.h, a.get());
    EXPECT_EQ(a->mode, 4);
    EXPECT_EQ(a->conflict_flag, 0);
    EXPECT_EQ(a->buffer_node_size, 64);
    EXPECT_EQ(a->local_code, 1);

    Inst second;
    ASSERT_EQ(fldr_set_args_info(a.get(), second.h), 0);
    uint16_t back[4] = {};
    int32_t len = 0;
    EXPECT_EQ(fldr_get_attr(second.h, FLDR_ATTR_EP, back, sizeof(back), &len), 0);
    // Lengths come back in bytes: two 16-bit entries give 4, and the three widths below give 6.
    EXPECT_EQ(len, 4);
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[1], 2);
    EXPECT_EQ(fldr_get_attr(second.h, FLDR_ATTR_WIDTH, back, sizeof(back), &len), 0);
    EXPECT_EQ(len, 6);
    EXPECT_EQ(back[2], 7);
    EXPECT_EQ(get_i32(second.h, FLDR_ATTR_MODE), 1);
    EXPECT_EQ(second->opts.sub_mode, 4);
    EXPECT_EQ(get_i32(second.h, FLDR_ATTR_CONFLICT_FLAG), 0);
    EXPECT_EQ(get_i32(second.h, FLDR_ATTR_BUFFER_NODE_SIZE), 64);
    // SEDF was carried over but no SEDT was set, so there is nothing to translate to and the
    // character comes back as it is.
    EXPECT_EQ(fldr_get_replace_char(second.h, 'a'), 'a');
    EXPECT_EQ(second->opts.sedf_len, 2u);
    // "0x5c" was expanded to the single byte 5C, the backslash, before it was stored.
    EXPECT_EQ(second->opts.escape, '\\');

    auto again = record();
    // A snapshot of a copy must match the first one; reading back the stored mode 1 alone would
    // lose the 4.
    fldr_cp_args_from_inst(second.h, again.get());
    EXPECT_EQ(again->mode, 4);
}

TEST(FldrArgs, RowsBetweenCommitsAreBoundedWhenReconnecting)
{
    struct Case {
        int32_t reconn, commit, direct, read_rows;
        int64_t rows;
        int32_t rc, err;
    };
    // The bound of 500000 holds only with reconn above 0 and commit_option 0. With direct 1 it
    // applies to read_rows and gives code 27, with direct 0 to rows and gives code 29. The last
    // two rows each lift one condition, and 900000 passes.
    const Case cases[] = {
        {3, 0, 1, 500001, 50000, -1, 27},  {3, 0, 1, 500000, 50000, 0, -1},
        {3, 0, 0, 900000, 500001, -1, 29}, {3, 0, 0, 900000, 500000, 0, -1},
        {0, 0, 1, 900000, 900000, 0, -1},  {3, 1, 1, 900000, 900000, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.direct) + "/" + std::to_string(c.read_rows));
        Inst inst;
        // Written straight into the options, past the checks of the setters, so only
        // fldr_check_args_info can refuse the combination.
        inst->opts.reconn = c.reconn;
        inst->opts.commit_option = c.commit;
        inst->opts.direct = c.direct;
        inst->opts.read_rows = static_cast<uint32_t>(c.read_rows);
        inst->opts.rows = c.rows;
        EXPECT_EQ(fldr_check_args_info(inst.h), c.rc);
        EXPECT_EQ(fldr_get_arg_err_code(inst.h), c.err);
    }
}

TEST(FldrArgs, SecondGlobalRecordAddsItsGivenOptions)
{
    Inst inst;
    auto first = record();
    fldr_init_ctrl_args(first.get());
    first->errors = 1;
    auto second = record();
    fldr_init_ctrl_args(second.get());
    second->errors = 2;
    second->bdta_size = 300;
    strcpy(second->table, "OTHER");
    strcpy(second->field_sep, ";");
    second->field_sep_len = 1;
    second->local_code = 10;
    fldr_set_gbl_args(inst.h, first.get());
    fldr_set_gbl_args(inst.h, second.get());
    // The instance keeps the address of the first record, so that record has to outlive its use.
    // The second one is merged into it and is not kept.
    EXPECT_EQ(inst->gbl_args, first.get());
    EXPECT_EQ(first->errors, 2);
    EXPECT_EQ(first->bdta_size, 300);
    // Only the numbers errors and bdta_size came across; table, separator and local_code keep the
    // marks of the first record although the second one gives them.
    EXPECT_STREQ(first->table, "");
    EXPECT_EQ(first->field_sep_len, 0);
    EXPECT_EQ(first->local_code, -1);
}

// The merge of a control-file run: defaults, then the control file's OPTIONS,
// then the winning record.
void
run_merge(fldr_args* r, const fldr_args* c, const fldr_args* g, fldr_handle h)
{
    // Each covering overwrites what came before, so g has to come last for its values to win over
    // those of c.
    fldr_cover_args(c, r);
    fldr_cover_args(g, r);
    ASSERT_EQ(fldr_set_args_info(r, h), 0);
}

TEST(FldrArgs, PrecedenceOfTheThreeSources)
{
    auto ctl = record();
    fldr_init_ctrl_args(ctl.get());
    ctl->errors = 5;
    ctl->bdta_size = 200;
    strcpy(ctl->table, "FROM_CTL");

    {
        // A caller's ini record and its own arguments on not-given marks: its
        // arguments win, the control file fills the rest.
        Inst inst;
        auto ini = defaults();
        auto gbl = record();
        fldr_init_ctrl_args(gbl.get());
        gbl->errors = 9;
        fldr_set_ini_args(inst.h, ini.get());
        fldr_set_normal_args(inst.h, gbl.get());
        run_merge(ini.get(), ctl.get(), static_cast<fldr_args*>(inst->gbl_args), inst.h);
        // errors goes from the default 100 to 5 and then to 9; bdta_size stops at 200 because gbl
        // leaves it as not given.
        EXPECT_EQ(inst->opts.errors, 9);
        EXPECT_EQ(inst->opts.bdta_size, 200u);
        EXPECT_STREQ(ini->table, "FROM_CTL");
    }
    {
        // No ini record: the winning record is the instance's snapshot, defaults
        // included, so OPTIONS the instance holds have no effect; the table, which
        // the snapshot leaves empty, still comes from the control file.
        Inst inst;
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_BDTA_SIZE, reinterpret_cast<void*>(700), 0), 0);
        auto r = defaults();
        auto g = defaults();
        // The snapshot carries real values and not marks, so its errors of 100 later replaces the
        // 5 of the control file and its 700 replaces 200.
        fldr_cp_args_from_inst(inst.h, g.get());
        fldr_set_normal_args(inst.h, g.get());
        run_merge(r.get(), ctl.get(), g.get(), inst.h);
        EXPECT_EQ(inst->opts.errors, 100);
        EXPECT_EQ(inst->opts.bdta_size, 700u);
        EXPECT_STREQ(r->table, "FROM_CTL");
    }
    {
        // An argument-only run: the winning record over the ini record.
        Inst inst;
        auto r = defaults();
        auto g = record();
        fldr_init_ctrl_args(g.get());
        g->errors = 11;
        strcpy(g->table, "ARG");
        // With no control file, a single covering puts the arguments over the defaults.
        fldr_cover_args(g.get(), r.get());
        ASSERT_EQ(fldr_set_args_info(r.get(), inst.h), 0);
        EXPECT_EQ(inst->opts.errors, 11);
        EXPECT_STREQ(r->table, "ARG");
    }
}

TEST(FldrArgs, ExecCtlInitSnapshotsTheInstanceWhenNothingWins)
{
    Inst inst;
    inst->opts.errors = 42;
    auto a = record();
    EXPECT_EQ(fldr_exec_ctl_init(inst.h, a.get()), 0);
    EXPECT_EQ(a->errors, 42);
    EXPECT_STREQ(a->table, "");

    auto gbl = record();
    // Once a global record is set, the init call fills the target with not-given marks: the 42
    // from the call above turns into -1.
    fldr_set_normal_args(inst.h, gbl.get());
    EXPECT_EQ(fldr_exec_ctl_init(inst.h, a.get()), 0);
    EXPECT_EQ(a->errors, -1);
    // This run kind takes the snapshot again even though a global record is set.
    inst->run_kind = 5;
    EXPECT_EQ(fldr_exec_ctl_init(inst.h, a.get()), 0);
    EXPECT_EQ(a->errors, 42);

    // Stores a refusal code directly; without a handle the getter returns FLDR_INVALID_HANDLE in
    // place of a code.
    fldr_set_arg_type_err(inst.h, 43);
    EXPECT_EQ(fldr_get_arg_err_code(inst.h), 43);
    EXPECT_EQ(fldr_get_arg_err_code(nullptr), FLDR_INVALID_HANDLE);
}

}  // namespace
