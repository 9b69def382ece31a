// LOCAL_FILE output files in a temporary directory: their names, appending to an
// existing first file, and the next file begun at the ROWS size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/other_user.h"
#include "fldr/fldr_local_file.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

struct TempDir {
    TempDir()
    {
        char tmpl[] = "/tmp/xq_fldr_local_XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        path = tmpl;
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string path;
};

TEST(FldrLocalFile, Names)
{
    struct Case {
        const char* table;
        uint32_t node;
        uint32_t counter;
        int32_t rc;
        const char* name;
    };
    const Case cases[] = {
        {"T", 2, 0, 0, "T_2s_0d.dta"},
        {"ORDERS", 17, 12, 0, "ORDERS_17s_12d.dta"},
        {"../x/y", 1, 0, 0, ".._x_y_1s_0d.dta"},
    };
    for (const auto& c : cases) {
        char out[FLDR_PATH_FIELD];
        EXPECT_EQ(fldr_local_file_name(out, sizeof(out), "", c.table, c.node, c.counter), c.rc);
        EXPECT_STREQ(out, c.name);
    }
    char out[FLDR_PATH_FIELD];
    EXPECT_EQ(fldr_local_file_name(out, sizeof(out), std::string(250, 'd').c_str(), "T", 1, 0),
              -65018);
    EXPECT_EQ(fldr_local_file_name(out, sizeof(out), "/tmp/o", "T", 1, 0), 0);
    EXPECT_STREQ(out, "/tmp/o/T_1s_0d.dta");
}

TEST(FldrLocalFile, AppendsToTheFirstFile)
{
    TempDir dir;
    std::ofstream(dir.path + "/T_2s_0d.dta", std::ios::binary) << "old\n";
    Inst inst;
    inst->opts.rows = 100;
    fldr_local_out out;
    ASSERT_EQ(fldr_local_out_open(&out, dir.path.c_str(), "T", 2), 0);
    ASSERT_EQ(fldr_local_out_write(inst.get(), &out, "a\nb\n", 4, 2), 0);
    fldr_local_out_close(&out);
    EXPECT_EQ(dir.read("T_2s_0d.dta"), "old\na\nb\n");
    EXPECT_EQ(inst->load_rs.rows_loaded, 2);
}

// ROWS 1: a file of 0.8 MiB cannot take a node of 0.3 MiB, which begins file 1.
TEST(FldrLocalFile, NextFileAtTheSizeLimit)
{
    TempDir dir;
    const std::string first = dir.path + "/T_2s_0d.dta";
    std::ofstream(first, std::ios::binary) << "x";
    std::filesystem::resize_file(first, 800 * 1024);
    Inst inst;
    inst->opts.rows = 1;
    fldr_local_out out;
    ASSERT_EQ(fldr_local_out_open(&out, dir.path.c_str(), "T", 2), 0);
    const std::string node(300 * 1024, 'n');
    ASSERT_EQ(
        fldr_local_out_write(inst.get(), &out, node.data(), static_cast<uint32_t>(node.size()), 10),
        0);
    EXPECT_EQ(out.counter, 1u);
    // A small node still fits the new file.
    ASSERT_EQ(fldr_local_out_write(inst.get(), &out, "z\n", 2, 1), 0);
    fldr_local_out_close(&out);
    EXPECT_EQ(std::filesystem::file_size(first), 800u * 1024);
    EXPECT_EQ(dir.read("T_2s_1d.dta"), node + "z\n");
    EXPECT_EQ(inst->load_rs.rows_loaded, 11);
}

// A link another user planted at an output file's name in a folder others can
// write receives nothing, whether it points at a file of the user's or at one not
// yet there; a link of the user's own in the user's folder is followed as named.
// A file the endpoint makes keeps the user's umask.
TEST(FldrLocalFile, PlantedLinkReceivesNothing)
{
    TempDir dir;
    const std::string target = dir.path + "/target.txt";
    const std::string absent = dir.path + "/absent.txt";
    if (other_user::cannot_act().empty()) {
        ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);  // the other user reaches pub through it
        const std::string pub = dir.path + "/pub";
        for (const other_user::Shared& sh : other_user::kShared) {
            std::filesystem::remove_all(pub);
            std::filesystem::create_directory(pub);
            ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
            for (const std::string& to : {target, absent}) {
                SCOPED_TRACE(std::string(sh.name) + " -> " + to);
                std::ofstream(target) << "keep\n";
                std::filesystem::remove(absent);
                std::filesystem::remove(pub + "/T_2s_0d.dta");
                ASSERT_TRUE(other_user::link_as_other(to, pub + "/T_2s_0d.dta"));
                fldr_local_out out;
                EXPECT_EQ(fldr_local_out_open(&out, pub.c_str(), "T", 2), -65018);
                fldr_local_out_close(&out);
                EXPECT_EQ(dir.read("target.txt"), "keep\n");
                EXPECT_FALSE(std::filesystem::exists(absent));
            }
        }
    } else {
        GTEST_LOG_(INFO) << other_user::cannot_act();
    }
    for (const std::string& to : {target, absent}) {
        SCOPED_TRACE("own link -> " + to);
        std::ofstream(target) << "keep\n";
        std::filesystem::remove(absent);
        std::filesystem::remove(dir.path + "/T_2s_0d.dta");
        std::filesystem::create_symlink(to, dir.path + "/T_2s_0d.dta");
        fldr_local_out out;
        ASSERT_EQ(fldr_local_out_open(&out, dir.path.c_str(), "T", 2), 0);
        fldr_local_out_close(&out);
        EXPECT_TRUE(std::filesystem::exists(to));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "/T_2s_0d.dta"));
    }
    const mode_t mask = umask(027);
    fldr_local_out out;
    ASSERT_EQ(fldr_local_out_open(&out, dir.path.c_str(), "U", 2), 0);
    fldr_local_out_close(&out);
    umask(mask);
    EXPECT_EQ(std::filesystem::status(dir.path + "/U_2s_0d.dta").permissions(),
              std::filesystem::perms(0640));
    // A table name that climbs out stays in the folder.
    const std::string sub = dir.path + "/out";
    std::filesystem::create_directories(sub);
    ASSERT_EQ(fldr_local_out_open(&out, sub.c_str(), "../../escape", 1), 0);
    fldr_local_out_close(&out);
    EXPECT_TRUE(std::filesystem::exists(sub + "/.._.._escape_1s_0d.dta"));
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/escape_1s_0d.dta"));
}

}  // namespace
