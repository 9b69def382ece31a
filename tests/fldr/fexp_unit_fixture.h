// An export task system without a server: an instance with its own memory, a
// load record, table entries of given types and the load columns matched to
// them, as the description leaves them.
#ifndef XQ_TESTS_FLDR_FEXP_UNIT_FIXTURE_H
#define XQ_TESTS_FLDR_FEXP_UNIT_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fexp_int.h"
#include "fldr_test_env.h"

namespace fexp_test {

// Builds by hand the state that a table description would leave, so that export code can be tested
// with no connection. A test passes a list of entries to make(), which fills the table columns in
// ts_, appends one load column per entry to load_, and links the two through tab_col and out_cols.
// The instance supplies the memory for all of it and therefore has to outlive ts_.
struct Entry {
    std::string name;
    uint16_t type;
    uint16_t len = 20;
};

class ExportUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        inst_ = std::make_unique<fldr_test::Inst>();
        inst()->opts.silent = 1;
        ASSERT_EQ(fldr_inst_create_mem(inst()), 0);
        memset(&load_, 0, sizeof(load_));
        ASSERT_EQ(fldr_init_ctl(fldr_get_env(), inst()->heap, &load_), 0);
        fldr_init_data_file(&out_, "/tmp/out.txt");
        load_.first_file = load_.last_file = &out_;
    }
    void TearDown() override
    {
        // Must precede the reset of inst_, since the arrays in ts_ come from the instance's
        // memory.
        fexp_deinit_tsk_sys(&ts_);
        inst_.reset();
    }
    fldr_inst* inst() { return inst_->get(); }
    // A fresh task system over the entries, every one a load column in order.
    void make(const std::vector<Entry>& entries)
    {
        // Releases the task system of an earlier make() in the same test; on the first call ts_ is
        // still all zero.
        fexp_deinit_tsk_sys(&ts_);
        ts_ = {};
        // Only the list is dropped; the old columns stay in the instance's heap.
        load_.first_col = load_.last_col = nullptr;
        load_.n_cols = 0;
        ASSERT_EQ(fexp_init_tsk_sys(&ts_, inst(), &load_), 0);
        strcpy(ts_.table.schema, "SYSDBA");
        strcpy(ts_.table.name, "T");
        ts_.table.n_cols = static_cast<uint16_t>(entries.size());
        // One element more than there are entries, so an empty list still asks for a non-zero
        // size.
        ts_.table.cols = static_cast<fldr_table_col*>(
            fldr_mem_alloc(fldr_get_env(), inst()->mem,
                           sizeof(fldr_table_col) * (entries.size() + 1), __FILE__, __LINE__));
        memset(ts_.table.cols, 0, sizeof(fldr_table_col) * (entries.size() + 1));
        ts_.out_cols = static_cast<fldr_col**>(
            fldr_mem_alloc(fldr_get_env(), inst()->mem, sizeof(fldr_col*) * (entries.size() + 1),
                           __FILE__, __LINE__));
        for (size_t i = 0; i < entries.size(); i++) {
            fldr_table_col* e = &ts_.table.cols[i];
            snprintf(e->name, sizeof(e->name), "%s", entries[i].name.c_str());
            e->type = entries[i].type;
            e->prec = entries[i].len;
            fldr_col* col = add_col(entries[i].name.c_str());
            col->tab_col = e;
            // out_cols is not cleared, so only its first n_out pointers are valid.
            ts_.out_cols[ts_.n_out++] = col;
        }
        ts_.out_file = &out_;
    }
    fldr_col* add_col(const char* name)
    {
        auto* col = static_cast<fldr_col*>(mem_heap_alloc_low(
            fldr_get_env(), inst()->heap, sizeof(fldr_col), 0, __FILE__, __LINE__));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a pointer.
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
    // Counts from 0 along the list; i must be below n_cols, as the end is not checked.
    fldr_col* col(size_t i)
    {
        fldr_col* c = load_.first_col;
        while (i-- > 0) {
            c = c->next;
        }
        return c;
    }
    std::unique_ptr<fldr_test::Inst> inst_;
    fldr_load load_ = {};
    fldr_data_file out_ = {};
    fexp_tsk_sys ts_ = {};
};

}  // namespace fexp_test

#endif
