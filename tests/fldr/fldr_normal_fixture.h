// Normal loads against loopback peers: a temporary directory holding the
// service-name file, the data files and the bad file; instances logged in to a
// peer (or a service of peers) with run memory; loads built in the instance's
// heap; and the answers a scripted peer gives the loader's statements.
#ifndef XQ_TESTS_FLDR_NORMAL_FIXTURE_H
#define XQ_TESTS_FLDR_NORMAL_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fldr/fldr_normal.h"
#include "fldr_test_env.h"
#include "xq/cpu.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace fldr_normal_test {

struct LoadCol {
    std::string name;
    std::string fun;  // column function text, empty for none
    int32_t filler = 0;
};

inline xqpeer::Column
col(const std::string& name, uint32_t type, uint32_t len, uint16_t dir = 1)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.dir = dir;
    c.type_name = type == 7 ? "INT" : type == 8 ? "BIGINT" : "VARCHAR";
    return c;
}

// The answer of "SELECT COUNT(*) ..." with one BIGINT row.
inline xqpeer::Result
count_answer(uint16_t msg_ver, int64_t n)
{
    xqpeer::Result r;
    r.columns = {col("COUNT(*)", 8, 8)};
    xqpeer::Bytes v(8);
    cpu_write_lint64(v.data(), static_cast<uint64_t>(n));
    r.rows = xqpeer::row_chunks(msg_ver, {{{false, v}}}, 1, true);
    r.row_count = 1;
    return r;
}

inline xqpeer::Result
done_answer()
{
    xqpeer::Result r;
    r.ret_type = 157;
    return r;
}

// A scripted server of table "S"."T" with the given columns: describe, identity
// insert, the row count and an INSERT of n_params VARCHAR parameters.
inline xqpeer::Config
scripted_table(const std::vector<xqpeer::Column>& cols, uint32_t n_params, int64_t count = 0)
{
    xqpeer::Config cfg;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::Result desc;
    desc.columns = cols;
    for (xqpeer::Column& c : desc.columns) {
        c.table = "T";
        c.schema = "S";
    }
    cfg.script["SELECT * FROM \"S\".\"T\" WHERE 1=0"] = desc;
    cfg.script["SET IDENTITY_INSERT*"] = done_answer();
    cfg.script["SELECT COUNT(*) FROM*"] = count_answer(cfg.msg_ver, count);
    xqpeer::Result ins = done_answer();
    for (uint32_t i = 0; i < n_params; i++) {
        ins.params.push_back(col("P" + std::to_string(i), 2, 50, 0));
    }
    cfg.script["INSERT INTO*"] = ins;
    return cfg;
}

class NormalPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_normal_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
    }
    void TearDown() override
    {
        insts_.clear();
        peers_.clear();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir_);
    }
    xqpeer::Peer& start(xqpeer::Config cfg)
    {
        peers_.push_back(std::make_unique<xqpeer::Peer>(std::move(cfg)));
        xqpeer::Peer& p = *peers_.back();
        EXPECT_TRUE(p.start()) << p.why();
        return p;
    }
    // A service of the peers, switched over in their order.
    void service(const std::string& name, const std::vector<xqpeer::Peer*>& list)
    {
        std::string text = name + "=(";
        for (size_t i = 0; i < list.size(); i++) {
            text += (i ? "," : "") + list[i]->config().host + ":" + std::to_string(list[i]->port());
        }
        text += ")\n[" + name + "]\nEP_SELECTION=(1)\nAUTO_RECONNECT=(1)\n";
        const std::string path = dir_ + "/xq_svc.conf";
        std::ofstream(path, std::ios::trunc) << text;
        // A new date makes the library read the file again.
        const time_t when = 2000000 + ++conf_gen_;
        struct timespec ts[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
    }
    // A new instance logged in to server (port for an address) with run memory.
    fldr_inst* login(const std::string& server, uint16_t port)
    {
        insts_.push_back(std::make_unique<fldr_test::Inst>());
        fldr_inst* inst = insts_.back()->get();
        inst->opts.silent = 1;
        inst->opts.direct = 0;
        inst->opts.port = port;
        inst->opts.bad_file_mode = 1;  // rows as read, without record heads
        EXPECT_EQ(fldr_inst_create_mem(inst), 0);
        EXPECT_EQ(fldr_connect(inst, server.c_str(), "SYSDBA", "secret"), 0);
        return inst;
    }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A load of the data files into schema.table with the column list (none when
    // empty), the bad file "t.bad", and the instance's table named after it.
    fldr_load* make_load(fldr_inst* inst, const std::string& schema, const std::string& table,
                         const std::vector<std::string>& files, const std::vector<LoadCol>& cols,
                         const char* field_term = "|")
    {
        xqenv* env = fldr_get_env();
        auto* load = static_cast<fldr_load*>(heap_alloc(inst, sizeof(fldr_load)));
        EXPECT_EQ(fldr_init_ctl(env, inst->heap, load), 0);
        snprintf(load->sch_name, sizeof(load->sch_name), "%s", schema.c_str());
        snprintf(load->tab_name, sizeof(load->tab_name), "%s", table.c_str());
        snprintf(load->sep->fld_term, sizeof(load->sep->fld_term), "%s", field_term);
        load->sep->fld_term_len = static_cast<uint16_t>(strlen(field_term));
        load->method = 'A';
        for (const std::string& f : files) {
            auto* df = static_cast<fldr_data_file*>(heap_alloc(inst, sizeof(fldr_data_file)));
            fldr_init_data_file(df, f.c_str());
            df->prev = load->last_file;
            (load->last_file != nullptr ? load->last_file->next : load->first_file) = df;
            load->last_file = df;
            load->n_files++;
        }
        for (const LoadCol& lc : cols) {
            auto* c = static_cast<fldr_col*>(heap_alloc(inst, sizeof(fldr_col)));
            EXPECT_EQ(fldr_init_col(env, inst->heap, c), 0);
            snprintf(c->name, sizeof(c->name), "%s", lc.name.c_str());
            if (!lc.fun.empty()) {
                c->exp_text = static_cast<char*>(heap_alloc(inst, lc.fun.size() + 1));
                memcpy(c->exp_text, lc.fun.c_str(), lc.fun.size() + 1);
            }
            c->filler = lc.filler;
            c->prev = load->last_col;
            (load->last_col != nullptr ? load->last_col->next : load->first_col) = c;
            load->last_col = c;
            load->n_cols++;
        }
        fldr_file_init(&load->bad_file, bad_path().c_str());
        fldr_process_single_load_in_chk(inst, load);
        return load;
    }
    std::string bad_path() const { return dir_ + "/t.bad"; }
    // The bad file's rows (its header record left out).
    std::string bad_rows() const
    {
        std::string text = read(bad_path());
        const std::string head = "XQFLDR BAD FILE";
        size_t at = text.find(head);
        if (at != std::string::npos) {
            size_t nl = text.find('\n', at);
            text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
        }
        return text;
    }
    // The parameter rows of every EXECUTE of a peer, as text.
    static std::vector<std::vector<std::string>> executed(const xqpeer::Peer& p)
    {
        std::vector<std::vector<std::string>> out;
        for (const xqpeer::Request& r : p.requests()) {
            if (r.cmd != 6 && r.cmd != 13) {
                continue;
            }
            for (const auto& row : r.rows) {
                std::vector<std::string> vals;
                for (const xqpeer::Value& v : row) {
                    vals.push_back(v.kind == xqpeer::Value::kNull
                                       ? "NULL"
                                       : std::string(v.bytes.begin(), v.bytes.end()));
                }
                out.push_back(vals);
            }
        }
        return out;
    }
    static size_t count_cmd(const xqpeer::Peer& p, uint16_t cmd)
    {
        size_t n = 0;
        for (const xqpeer::Request& r : p.requests()) {
            n += r.cmd == cmd ? 1 : 0;
        }
        return n;
    }
    static void* heap_alloc(fldr_inst* inst, size_t n)
    {
        void* p = mem_heap_alloc_low(fldr_get_env(), inst->heap, n, 0, __FILE__, __LINE__);
        memset(p, 0, n);
        return p;
    }

    std::string dir_;
    int conf_gen_ = 0;
    std::vector<std::unique_ptr<xqpeer::Peer>> peers_;
    std::vector<std::unique_ptr<fldr_test::Inst>> insts_;
};

}  // namespace fldr_normal_test

#endif
