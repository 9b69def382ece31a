// Exports against the loopback peer: an instance logged in to a peer (scripted or
// SQLite mode), a load record of one output file, the column-description answer
// the peer gives, and a run of the task system that hands back the text its
// writer kept.
#ifndef XQ_TESTS_FLDR_FEXP_FIXTURE_H
#define XQ_TESTS_FLDR_FEXP_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fldr/fexp_int.h"
#include "fldr_test_env.h"
#include "xq/utl.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace fexp_test {

struct DescCol {
    std::string name;
    uint16_t type;
    uint16_t len;
    uint16_t scale;
};

// The body of a column-description answer: table flag, schema, table, columns.
inline xqpeer::Bytes
col_info_body(uint8_t flag, const std::string& schema, const std::string& table,
              const std::vector<DescCol>& cols)
{
    xqpeer::Bytes b;
    auto u16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto text = [&](const std::string& s) {
        u16(static_cast<uint16_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    };
    b.push_back(flag);
    text(schema);
    text(table);
    for (const DescCol& c : cols) {
        text(c.name);
        u16(0);
        u16(c.type);
        u16(c.len);
        u16(c.scale);
    }
    return b;
}

inline xqpeer::CmdAnswer
col_info_answer(const std::string& schema, const std::string& table,
                const std::vector<DescCol>& cols, uint8_t dpc = 0)
{
    xqpeer::CmdAnswer a;
    a.head = {{20, 2, cols.size()}, {28, 1, dpc}};
    a.body = col_info_body(1, schema, table, cols);
    return a;
}

class ExportPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fexp_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
    }
    void TearDown() override
    {
        inst_.reset();
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir_);
    }
    // Starts the peer, logs a fresh instance in, and makes a load of one output
    // file with the default separators.
    void start(xqpeer::Config cfg)
    {
        peer_ = std::make_unique<xqpeer::Peer>(std::move(cfg));
        ASSERT_TRUE(peer_->start()) << peer_->why();
        inst_ = std::make_unique<fldr_test::Inst>();
        fldr_inst* inst = inst_->get();
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
        inst->opts.task_thread_number = 2;
        inst->opts.mpp_client = 0;
        strcpy(inst->opts.user, "SYSDBA");
        ASSERT_EQ(fldr_inst_create_mem(inst), 0);
        ASSERT_EQ(fldr_connect(inst, "127.0.0.1", "SYSDBA", "secret"), 0);
        memset(&load_, 0, sizeof(load_));
        ASSERT_EQ(fldr_init_ctl(fldr_get_env(), inst->heap, &load_), 0);
        fldr_init_data_file(&out_, (dir_ + "/out.txt").c_str());
        load_.first_file = load_.last_file = &out_;
        load_.n_files = 1;
        strcpy(load_.tab_name, "T");
        load_.method = 'R';
    }
    fldr_inst* inst() { return inst_->get(); }
    void sql(const std::string& text)
    {
        ASSERT_EQ(vexa_exec_direct(inst()->hstmt, text.c_str()) & 0xFFFE, 0) << text;
        vexa_close_cursor(inst()->hstmt);
    }
    // A column of the load list, with its own separators.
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
    // Builds, runs and tears down one export: the build's code and the kept text.
    int32_t run(std::string* text, int64_t* discarded = nullptr)
    {
        fexp_tsk_sys ts = {};
        ts.start_tick = xq_get_usec_tick_count();
        const int32_t rc = fexp_build_tsk_sys(&ts, &load_, inst());
        fexp_set_tsk_over(&ts);
        sql_ = ts.sql != nullptr ? ts.sql : "";
        if (discarded != nullptr) {
            *discarded = ts.discarded;
        }
        written_ = ts.written;
        fldr_print_after_export(&ts, inst(), rc);
        fexp_deinit_tsk_sys(&ts);
        *text = read(out_.file.path);
        return rc;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string dir_;
    std::unique_ptr<xqpeer::Peer> peer_;
    std::unique_ptr<fldr_test::Inst> inst_;
    fldr_load load_ = {};
    fldr_data_file out_ = {};
    std::string sql_;
    int64_t written_ = 0;
};

}  // namespace fexp_test

#endif
