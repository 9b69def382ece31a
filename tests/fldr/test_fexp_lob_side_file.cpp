// LOB side files of an export: their names, the references rows carry, and the
// values split over numbered side files by OUT_FILE_ROWS and OUT_FILE_SIZE.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fexp_unit_fixture.h"

namespace {

using fexp_test::ExportUnit;

// Calls the export's side-file functions directly and compares what they leave on disk. A test
// sets the limits in the instance options, calls ready() to build a mode record with LOB columns
// and a fresh ep_, creates the side file, feeds it through value() and ends it with close().
// Contents are read back with slurp() only after close(). Other tests check the path building and
// the reference text on their own, with no file written.
std::string
slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LobSideFile : public ExportUnit {
protected:
    void SetUp() override
    {
        ExportUnit::SetUp();
        char tmpl[] = "/tmp/xq_fexp_lob_XXXXXX";
        // mkdtemp() writes the final name into its argument, so the template has to be a writable
        // array and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fldr_init_data_file(&out_, (dir_ + "/data/out.txt").c_str());
        std::filesystem::create_directories(dir_ + "/data");
        load_.method = 'R';
    }
    void TearDown() override
    {
        // Covers a test that stopped at a failed assertion before its own close(): a buffer or an
        // open file is still held then and is released here.
        if (ep_.lob.buf != nullptr || ep_.lob.opened != 0) {
            fexp_free_lob_file(&ts_, &ep_.lob);
        }
        // The record is the member sys_, not something the base fixture made, so the pointer is
        // withdrawn before the base class tears down.
        ts_.nmode = nullptr;
        ExportUnit::TearDown();
        std::filesystem::remove_all(dir_);
    }
    // A task system whose bound mode lists LOB columns of the given types.
    void ready(std::vector<uint16_t> lob_types)
    {
        ts_.nmode = nullptr;  // the test's own record
        make({{"A", 7}});
        sys_ = {};
        for (uint16_t t : lob_types) {
            // Both arrays are filled at the same index, because n_lob moves on only in the second
            // statement. With {19, 12} the positions become 0 and 1, the types 19 and 12, and
            // n_lob ends at 2.
            sys_.lob_pos[sys_.n_lob] = static_cast<int16_t>(sys_.n_lob);
            sys_.lob_type[sys_.n_lob++] = t;
        }
        ts_.nmode = &sys_;
        ep_ = {};
        ASSERT_EQ(fexp_init_lob_file(&ts_, &ep_), 0);
    }
    // One value written in pieces of at most piece bytes.
    void value(const std::string& bytes, size_t piece = 32768)
    {
        size_t at = 0;
        // The test comes after the body, so an empty value still makes one call, with zero bytes
        // and more set to 0.
        do {
            const size_t n = std::min(piece, bytes.size() - at);
            // Set while bytes remain after this piece. A 2500-byte value in pieces of 1000 goes
            // out as 1000, 1000 and 500 with more at 1, 1 and 0, and the full 2500 is passed as
            // the total each time.
            const int32_t more = at + n < bytes.size() ? 1 : 0;
            ASSERT_EQ(fexp_write_lob_file(&ts_, &ep_.lob, bytes.data() + at,
                                          static_cast<uint32_t>(n),
                                          static_cast<int64_t>(bytes.size()), more),
                      0);
            at += n;
        } while (at < bytes.size());
    }
    void close() { fexp_free_lob_file(&ts_, &ep_.lob); }
    std::string dir_;
    fexp_nmode_sys sys_ = {};
    fexp_ep ep_ = {};
};

TEST_F(LobSideFile, Names)
{
    struct Case {
        const char* name;
        std::string lob_dir;
        const char* file_name;
        // A negative number means no site is attached to the ep, which gives the name without a
        // node suffix.
        int16_t node;
        std::string path;
        const char* short_name;
    };
    const Case cases[] = {
        {"beside the data file", "", "", -1, "/data/xqfldr.lob", "xqfldr.lob"},
        {"LOB_DIRECTORY with its slash", "/lobs/", "b.lob", -1, "/lobs/b.lob", "b.lob"},
        {"LOB_DIRECTORY without it", "/lobs", "b.lob", -1, "/lobs/b.lob", "b.lob"},
        {"a node's file", "", "", 3, "/data/xqfldr_3.lob", "xqfldr_3.lob"},
        {"a node's file without extension", "/lobs", "blobs", 12, "/lobs/blobs_12", "blobs_12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for snprintf to copy from it.
        snprintf(inst()->opts.lob_directory, sizeof(inst()->opts.lob_directory), "%s",
                 c.lob_dir.empty() ? "" : (dir_ + c.lob_dir).c_str());
        snprintf(inst()->opts.lob_file_name, sizeof(inst()->opts.lob_file_name), "%s", c.file_name);
        make({{"A", 7}});
        fexp_ep ep = {};
        fldr_mpp_site site = {};
        // The node number goes in front of the extension, or at the end when there is none:
        // xqfldr.lob becomes xqfldr_3.lob and blobs becomes blobs_12.
        if (c.node >= 0) {
            ep.site = &site;
            ep.node_no = static_cast<uint16_t>(c.node);
        }
        ASSERT_EQ(fexp_init_lob_file(&ts_, &ep), 0);
        EXPECT_EQ(std::string(ep.lob.file.path), dir_ + c.path);
        EXPECT_STREQ(ep.lob_name, c.short_name);
    }
    // Other tests here expect the default name beside the data file, so neither option is left
    // set.
    inst()->opts.lob_directory[0] = '\0';
    inst()->opts.lob_file_name[0] = '\0';
}

TEST_F(LobSideFile, ReferenceForms)
{
    struct Case {
        int32_t compatible;
        uint64_t start;
        int64_t length;
        const char* text;
    };
    // Form 0 joins name, start and length with colons; form 1 uses dots and closes with a slash. A
    // length of -1 is written as it is and stays distinct from 0.
    const Case cases[] = {
        {0, 0, 10, "xqfldr.lob:0:10"},
        {1, 0, 10, "xqfldr.lob.0.10/"},
        {0, 77, -1, "xqfldr.lob:77:-1"},
        {0, 5, 0, "xqfldr.lob:5:0"},
    };
    for (const Case& c : cases) {
        char cell[306] = {};
        const uint32_t n =
            fexp_write_lob_info_to_rec("xqfldr.lob", c.compatible, c.start, c.length, cell, 306);
        EXPECT_EQ(std::string(cell, n), c.text);
    }
    char small[4];
    // The whole reference would take 14 characters; with a cell of 4 the returned count stops at
    // the cell's size.
    EXPECT_EQ(fexp_write_lob_info_to_rec("xqfldr.lob", 0, 1, 2, small, sizeof(small)), 4u);
}

// CLOB text taken into the row's cell piece by piece: the cell's length follows
// the text, and a piece that would run past the cell is refused and leaves both.
TEST_F(LobSideFile, ClobTextIntoItsCell)
{
    struct Step {
        const char* piece;
        int32_t rc;
        int64_t len;
        const char* cell;
    };
    const Step steps[] = {
        {"", 0, 0, ""},
        {"abc", 0, 3, "abc"},
        {"de", 0, 5, "abcde"},
        {"xyzw", FLDR_E_WRITE_FILE, 5, "abcde"},
        {"fgh", 0, 8, "abcdefgh"},
        {"", 0, 8, "abcdefgh"},
        {"i", FLDR_E_WRITE_FILE, 8, "abcdefgh"},
    };
    // Holds exactly eight bytes with no room for a terminator. From length 5, "xyzw" would need 9
    // and is refused, while "fgh" fills it to 8 and is accepted.
    char cell[8];
    int64_t len = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.piece);
        EXPECT_EQ(fexp_write_lob_info_to_rec_ex(s.piece, static_cast<uint32_t>(strlen(s.piece)),
                                                cell, sizeof(cell), &len),
                  s.rc);
        EXPECT_EQ(len, s.len);
        // The text is taken by its length, since a full cell has no NUL to stop at.
        EXPECT_EQ(std::string(cell, static_cast<size_t>(len)), s.cell);
    }
}

TEST_F(LobSideFile, RowLimitSpreadsValuesOverNumberedFiles)
{
    // The limit is in place before ready() initialises the side file. Five values at two per file
    // make files of 2, 2 and 1, numbered from 1.
    inst()->opts.out_file_rows = 2;
    ready({12});
    ASSERT_EQ(fexp_crt_lob_file(&ts_, &ep_.lob), 0);
    for (const char* v : {"v1", "v2", "v3", "v4", "v5"}) {
        value(v);
    }
    close();
    inst()->opts.out_file_rows = 0;
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr_1.lob"), "v1v2");
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr_2.lob"), "v3v4");
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr_3.lob"), "v5");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/data/xqfldr_4.lob"));
}

TEST_F(LobSideFile, SizeLimitKeepsValuesWholeAndAloneWhenTooLarge)
{
    // A limit of 1 admits a and b together, 900 bytes, but not c on top, which would make 1500.
    // The 2500 bytes of big exceed it alone, yet stay in one file although written in three
    // pieces, and the next value starts another.
    inst()->opts.out_file_size = 1;
    ready({12});
    ASSERT_EQ(fexp_crt_lob_file(&ts_, &ep_.lob), 0);
    const std::string a(600, 'a');
    const std::string b(300, 'b');
    const std::string c(600, 'c');
    const std::string big(2500, 'z');
    value(a);
    value(b);
    value(c);
    value(big, 1000);
    value("tail");
    close();
    inst()->opts.out_file_size = 0;
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr_1.lob"), a + b);
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr_2.lob"), c);
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr_3.lob"), big);
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr_4.lob"), "tail");
}

TEST_F(LobSideFile, OneFileWithoutLimitsAndNoneForClobsAsText)
{
    ready({19, 12});
    ASSERT_EQ(fexp_crt_lob_file(&ts_, &ep_.lob), 0);
    // The explicit length keeps the NUL and the b; a string built from the bare literal would end
    // after the a.
    value(std::string("a\0b", 3));
    value(std::string(40000, 'x'), 32768);
    close();
    // Bytes as they were read, NUL bytes included.
    EXPECT_EQ(slurp(dir_ + "/data/xqfldr.lob"), std::string("a\0b", 3) + std::string(40000, 'x'));

    // Removed so that the existence check below can only see a file made by the next run.
    std::filesystem::remove(dir_ + "/data/xqfldr.lob");
    inst()->opts.lob_as_varchar = 1;
    // With both columns of type 19 and lob_as_varchar set, creation still returns 0 but makes no
    // file.
    ready({19, 19});
    ASSERT_EQ(fexp_crt_lob_file(&ts_, &ep_.lob), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/data/xqfldr.lob"));
    // A BLOB still goes to a side file.
    ready({19, 12});
    ASSERT_EQ(fexp_crt_lob_file(&ts_, &ep_.lob), 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/data/xqfldr.lob"));
    inst()->opts.lob_as_varchar = 0;
}

}  // namespace
