/*
 * Builds a small file tree in a temporary directory and checks how plain names, wildcards, list
 * files and directory paths turn into the data files of a load. load_of chains the given names
 * into a list, the function under test rewrites that list in place, and files_of reads the paths
 * back in sorted order, so results do not depend on directory order. Relative names resolve only
 * because SetUp changes into the tree, and TearDown leaves it again. The last fixture test uses
 * the same directory to write, close, reopen and delete one file.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;
namespace fs = std::filesystem;

// A tree in a temporary directory that is also the working directory.
class FldrFileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The old directory is saved before chdir, because TearDown has to leave the tree before
        // it removes it.
        ASSERT_NE(getcwd(old_, sizeof(old_)), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        for (const char* f :
             {"a1.txt", "a2.txt", "b.txt", "dir/a1.txt", "dir/a10.txt", "data/x.txt",
              "data/2024a/y.txt", "data/2024b/z/w.txt", "data/other/q.txt", "elsewhere/c.txt"}) {
            // "a1.txt" has an empty parent path, so "." stands in for it; "data/2024b/z/w.txt"
            // gets its three levels in one call.
            fs::create_directories(fs::path(f).parent_path().empty() ? "."
                                                                     : fs::path(f).parent_path());
            std::ofstream(f) << "1\n";
        }
        // A relative link target is resolved from the folder that holds the link, so
        // "../elsewhere" inside data names the folder beside data.
        fs::create_directory_symlink(dir_ + "/data", "data/loop");
        fs::create_directory_symlink("../elsewhere", "data/linked_dir");
        fs::create_directory_symlink("../data", "elsewhere/back");
        fs::create_symlink(dir_ + "/b.txt", "data/linked.txt");
        mem_ = rt_memobj_mem2_pool_create_low(fldr_get_env(), "test", nullptr, 1 << 20, 1 << 20, 0,
                                              0, 0, nullptr, __FILE__, __LINE__);
    }
    void TearDown() override
    {
        // The nodes made by load_of come from this pool and are not freed one by one; a load must
        // not be read after this call.
        rt_memobj_destroy(fldr_get_env(), mem_);
        EXPECT_EQ(chdir(old_), 0);
        // remove_all deletes a symbolic link itself and does not follow it, so the circular links
        // do no harm here.
        fs::remove_all(dir_);
    }
    // A load whose INFILE entries are the names.
    fldr_load load_of(const std::vector<std::string>& names)
    {
        fldr_load load;
        // The append loop below relies on null first and last pointers and a zero count.
        memset(&load, 0, sizeof(load));
        for (const std::string& n : names) {
            auto* f = static_cast<fldr_data_file*>(
                fldr_mem_alloc(fldr_get_env(), mem_, sizeof(fldr_data_file), __FILE__, __LINE__));
            fldr_init_data_file(f, n.c_str());
            // The first node gets a null prev and becomes first_file; each later one is hung on
            // the next pointer of the current last node.
            f->prev = load.last_file;
            (load.last_file != nullptr ? load.last_file->next : load.first_file) = f;
            load.last_file = f;
            load.n_files++;
        }
        return load;
    }
    static std::vector<std::string> files_of(const fldr_load& load)
    {
        std::vector<std::string> out;
        for (const fldr_data_file* f = load.first_file; f != nullptr; f = f->next) {
            out.push_back(f->file.path);
        }
        // Expected lists must be in byte order: "./data/linked.txt" comes before
        // "./data/linked_dir/c.txt" because '.' is less than '_'.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dir_;
    char old_[4096] = {};
    rt_memobj* mem_ = nullptr;
};

TEST_F(FldrFileList, NamesAndWildcards)
{
    struct Case {
        std::string name;
        std::vector<std::string> files;
        bool warned;
    };
    // "?" stands for exactly one character, so dir/a10.txt is not matched by "dir/a?.txt". A lone
    // "*" gives no files although three lie at the top level, and unlike "nodir/x*" it raises no
    // warning.
    const Case cases[] = {
        {"a*.txt", {"a1.txt", "a2.txt"}, false},
        {"dir/a?.txt", {"dir/a1.txt"}, false},
        {"d*/a1.txt", {}, true},  // wildcards only in the last part: "d*" is no directory
        {"*", {}, false},
        {"b.txt", {"b.txt"}, false},
        {"nodir/x*", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance per case keeps warn_flag from carrying over.
        Inst inst;
        inst->opts.silent = 1;
        fldr_load load = load_of({c.name});
        EXPECT_EQ(fldr_deal_file_list(fldr_get_env(), inst.get(), mem_, &load), 0);
        EXPECT_EQ(files_of(load), c.files);
        // n_written stays at the number of entries given, here 1, whether the wildcard grew to two
        // files or to none.
        EXPECT_EQ(load.n_written, 1u);
        EXPECT_EQ(inst->warn_flag != 0, c.warned);
    }
}

TEST_F(FldrFileList, ListTextsSplitIntoNames)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
    };
    // The last text needs its explicit length of 24, since the literal alone would stop at the
    // first NUL. Its second name has only a blank before the NUL and is dropped, while " c \0.txt"
    // is cut to "c".
    const Case cases[] = {
        {"CR LF lines", "a.txt, b.txt\r\n  c.txt\r\n\r\n", {"a.txt", "b.txt", "c.txt"}},
        {"LF lines", "a.txt\nb.txt ,c.txt\n", {"a.txt", "b.txt", "c.txt"}},
        {"no line end", "a.txt,b.txt", {"a.txt", "b.txt"}},
        {"blanks only", " \t\r\n", {}},
        {"empty", "", {}},
        {"empty names", ",,a.txt,", {"a.txt"}},
        {"NUL alone", std::string(1, '\0'), {}},
        {"LF before a later CR", "a.txt\nb.txt\r\n", {"a.txt", "b.txt"}},
        {"NUL ends a name", std::string("a.txt\0x, \0b.txt\n c \0.txt", 24), {"a.txt", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char** names = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(fldr_resolve_file_list(fldr_get_env(), c.text.data(),
                                         static_cast<uint32_t>(c.text.size()), &names, &count),
                  0);
        // With a count of 0 the range is empty even if names is still null.
        EXPECT_EQ(std::vector<std::string>(names, names + count), c.names);
        // One call releases the result; the single names are not freed separately.
        fldr_mem_free(fldr_get_env(), nullptr, names);
    }

    std::ofstream("files.lst") << "a1.txt, b.txt\r\n  missing*\r\n";
    Inst inst;
    inst->opts.silent = 1;
    fldr_load load = load_of({"files.lst", "nofile.lst"});
    // Each entry is a list file and is replaced by the files it names. "missing*" matches nothing
    // and the absent list only leaves a diagnostic, so the call still returns 0.
    EXPECT_EQ(fldr_resolve_path_file(fldr_get_env(), inst.get(), 1, 1, mem_, &load), 0);
    EXPECT_EQ(files_of(load), (std::vector<std::string>{"a1.txt", "b.txt"}));
    EXPECT_EQ(load.n_written, 2u);
    EXPECT_GE(inst->diag.count, 1u);  // the missing list file
}

TEST_F(FldrFileList, DirectoryTrees)
{
    struct Case {
        std::string path;
        int32_t rc;
        std::vector<std::string> files;
    };
    // A linked folder is entered as any other (data/linked_dir leads out of the
    // tree); each folder is read once, so the links that lead back (data/loop to
    // data itself, elsewhere/back from the linked folder to data) end.
    const std::vector<std::string> all = {"./data/2024a/y.txt", "./data/2024b/z/w.txt",
                                          "./data/linked.txt",  "./data/linked_dir/c.txt",
                                          "./data/other/q.txt", "./data/x.txt"};
    const Case cases[] = {
        {"data", 0, all},
        {"data/", 0, all},
        {"data/2024*", 0, {"./data/2024a/y.txt", "./data/2024b/z/w.txt"}},
        {"data/2024*/z*", 0, {"./data/2024b/z/w.txt"}},
        {"data//x", -65020, {}},
        {"nothere", -65020, {}},
        {"b.txt", -65020, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fldr_load load = load_of({c.path});
        load.dir_flag = 1;
        EXPECT_EQ(fldr_collect_datafiles_by_path(fldr_get_env(), mem_, &load), c.rc);
        // After a failure the list is expected to be empty, so the given entry is gone from it as
        // well.
        EXPECT_EQ(files_of(load), c.files);
        if (c.rc == 0) {
            // A second resolution starts again from the given entries.
            EXPECT_EQ(fldr_collect_datafiles_by_path(fldr_get_env(), mem_, &load), 0);
            EXPECT_EQ(files_of(load), c.files);
        }
    }
}

TEST(FldrDirPath, Normalised)
{
    struct Case {
        const char* in;
        int32_t rc;
        const char* out;
    };
    // A bare relative name gains "./", and a trailing slash is dropped except for the root itself.
    const Case cases[] = {{"data", 0, "./data"}, {"data/", 0, "./data"}, {"/", 0, "/"},
                          {"/srv/", 0, "/srv"},  {"./x", 0, "./x"},      {"a//b", -1, ""},
                          {"../up", 0, "../up"}};
    for (const auto& c : cases) {
        char out[8200] = {};
        EXPECT_EQ(fldr_dir_path_format(c.in, out), c.rc) << c.in;
        if (c.rc == 0) {
            EXPECT_STREQ(out, c.out);
        }
    }
}

TEST_F(FldrFileList, AppendingOpensAClosedFileAtItsEnd)
{
    fldr_file f;
    // SetUp makes no "sub" folder, so creating the file has to create both parent folders too.
    fldr_init_file(&f, "sub/dir/bad.txt");
    ASSERT_EQ(fldr_create_file(&f), 0);
    fldr_file_close(&f);
    EXPECT_EQ(f.fd, -1);
    os_mutex2 mutex;
    os_mutex2_create(&mutex);
    // The descriptor is -1 at this point, so the write must reopen the file. Were it truncated on
    // reopening, the second write would leave "cd" instead of "abcd".
    EXPECT_EQ(fldr_write_file(&f, &mutex, "ab", 2), 0);
    fldr_file_close(&f);
    EXPECT_EQ(fldr_write_file(&f, &mutex, "cd", 2), 0);
    EXPECT_EQ(fldr_write_file(&f, &mutex, "", 0), 0);
    fldr_file_close(&f);
    os_mutex2_free(&mutex);
    std::ifstream in("sub/dir/bad.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(fldr_open_file_read(&f), 0);
    char buf[4];
    // Four bytes are exactly the whole file, so the next read of one byte meets the end and
    // returns a positive code, unlike the negative ones for a missing file below.
    EXPECT_EQ(fldr_read_file_by_spec_bytes(&f, buf, 4), 0);
    EXPECT_EQ(fldr_read_file_by_spec_bytes(&f, buf, 1), 65001);
    fldr_file_close(&f);
    EXPECT_EQ(fldr_delete_file(&f), 0);
    EXPECT_EQ(fldr_delete_file(&f), -65023);
    EXPECT_EQ(fldr_open_file_read(&f), -65024);
}

}  // namespace
