// The loader's global state for tests linked with the archives: the library's
// start-up object is not in them, so each test program brings the loader up
// itself, with LANG fixed so that instance defaults are known.
#ifndef XQ_TESTS_FLDR_TEST_ENV_H
#define XQ_TESTS_FLDR_TEST_ENV_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fldr/fldr_int.h"
#include "xqvexa.h"

namespace fldr_test {

// The whole content of a file; empty when it cannot be read.
inline std::string
slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of a text, without their line ends.
inline std::vector<std::string>
lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

class LoaderEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("LANG", "en_US.UTF-8", 1);
        fldr_comm_init();
    }
    void TearDown() override { fldr_comm_deinit(nullptr); }
};

// The call interface with an empty service-name file in a temporary directory,
// for the scope of a test.
struct VexaScope {
    VexaScope()
    {
        char tmpl[] = "/tmp/xq_fldr_vexa_XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("XQ_SVC_PATH", dir.c_str(), 1);
        std::ofstream(dir + "/xq_svc.conf") << "# empty\n";
        vexa_init();
    }
    ~VexaScope()
    {
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir);
    }
    VexaScope(const VexaScope&) = delete;
    VexaScope& operator=(const VexaScope&) = delete;
    std::string dir;
};

// One new instance, freed at the end of the scope.
struct Inst {
    Inst() { EXPECT_EQ(fldr_alloc(&h), 0); }
    ~Inst()
    {
        if (h != nullptr) {
            EXPECT_EQ(fldr_free(h), 0);
        }
    }
    Inst(const Inst&) = delete;
    Inst& operator=(const Inst&) = delete;
    fldr_inst* operator->() const { return static_cast<fldr_inst*>(h); }
    fldr_inst* get() const { return static_cast<fldr_inst*>(h); }
    fldr_handle h = nullptr;
};

// An instance as fldr_initialize leaves it, without a server: its own memory and
// a table of the given columns {name, server type}.
struct ReadyInst : Inst {
    explicit ReadyInst(std::initializer_list<std::pair<const char*, uint16_t>> cols)
    {
        make(std::vector<std::pair<const char*, uint16_t>>(cols));
    }
    // n columns C1..Cn of one type.
    ReadyInst(int n, uint16_t type)
    {
        std::vector<std::string> names;
        for (int i = 1; i <= n; i++) {
            names.push_back("C" + std::to_string(i));
        }
        std::vector<std::pair<const char*, uint16_t>> cols;
        for (const std::string& name : names) {
            cols.emplace_back(name.c_str(), type);
        }
        make(cols);
    }

private:
    void make(const std::vector<std::pair<const char*, uint16_t>>& cols)
    {
        fldr_inst* inst = get();
        inst->opts.silent = 1;
        inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "test", nullptr, 1 << 20,
                                                   1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        fldr_table* t = &inst->table;
        t->n_cols = static_cast<uint16_t>(cols.size());
        t->cols = static_cast<fldr_table_col*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, sizeof(fldr_table_col) * cols.size() + 1,
                           __FILE__, __LINE__));
        t->lob_cols = static_cast<uint16_t*>(fldr_mem_alloc(
            fldr_get_env(), inst->mem, sizeof(uint16_t) * cols.size() + 1, __FILE__, __LINE__));
        memset(t->cols, 0, sizeof(fldr_table_col) * cols.size());
        uint16_t i = 0;
        for (const auto& [name, type] : cols) {
            snprintf(t->cols[i].name, sizeof(t->cols[i].name), "%s", name);
            t->cols[i].col_id = i;
            t->cols[i].type = type;
            i++;
        }
        strcpy(t->svr_schema, "SYSDBA");
        strcpy(t->svr_name, "T1");
        inst->initialized = 1;
    }
};

}  // namespace fldr_test

#endif
