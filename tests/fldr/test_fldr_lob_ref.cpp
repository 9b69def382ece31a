/*
 * Checks how a reference text in a data file, naming a file, an offset and a length, becomes the
 * content of a LOB. The first fixture builds a temporary folder with plain files, links and FIFOs,
 * and its tests call fldr_lob_info_get directly for the offset, length, descriptor and error code.
 * The second fixture builds on that folder and sends columns of references through
 * fldr_char_cnvt_col, then looks at the stored bytes or the error of each row. A bad reference is
 * expected to fail its own row and leave the others loaded.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/other_user.h"
#include "fldr/fldr_convert.h"
#include "fldr_test_env.h"
#include "xq/bdta3.h"

namespace {

using fldr_test::ReadyInst;

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes can be read as soon as this returns.
void
write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The tree has two levels: dir_ is the folder references are resolved in, and root_ above it holds
// what they must not reach, such as outside.bin.
class FldrLobRef : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_lob_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        dir_ = root_ + "/box";
        std::filesystem::create_directories(dir_ + "/sub");
        write_file(dir_ + "/data.bin", std::string(100, 'd'));
        write_file(dir_ + "/sub/in.bin", "inside");
        write_file(dir_ + "/a.b.dat", "0123456789abcdef");
        write_file(root_ + "/outside.bin", "secret");
        // What a data file's author could plant in the folder.
        std::filesystem::create_symlink(root_ + "/outside.bin", dir_ + "/link.bin");
        std::filesystem::create_symlink(dir_ + "/data.bin", dir_ + "/inner_link.bin");
        std::filesystem::create_directory_symlink(root_, dir_ + "/up");
        std::filesystem::create_symlink("/dev/zero", dir_ + "/zero");
        // Opening a FIFO for reading normally waits for a writer, and there is none here, so a
        // plain blocking open would hang the test instead of failing it.
        mkfifo((dir_ + "/fifo").c_str(), 0600);
        mkfifo((root_ + "/fifo").c_str(), 0600);
    }
    // Removes the links themselves and not what they point to, so /dev/zero is untouched.
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::string root_;
    std::string dir_;
};

TEST_F(FldrLobRef, References)
{
    // Form 0 is name:offset:length and form 2 is name.offset.length/. The off and len of a row
    // count only when its rc is 0.
    struct Case {
        const char* name;
        std::string ref;
        bool with_dir;
        int32_t form;
        int32_t rc;
        uint64_t off;
        int32_t len;
    };
    const std::string abs = dir_ + "/data.bin";
    // data.bin has 100 bytes: 90 + 10 reaches the end and passes, 91 + 10 = 101 gives -9109, and
    // offset 101 gives -9110 whatever the length. The offset of 21 digits and the length of 11
    // both have the value 1, so they are refused for their digit count. In form 2 the offset and
    // length are the last two parts, which leaves a.b.dat as the name.
    const Case cases[] = {
        {"NULL keeps no file open", "data.bin:0:-1", true, 0, 0, 0, -1},
        {"empty", "data.bin:0:0", true, 0, 0, 0, 0},
        {"ends at the end", "data.bin:90:10", true, 0, 0, 90, 10},
        {"one past the end", "data.bin:91:10", true, 0, -9109, 0, 0},
        {"offset at the size", "data.bin:100:0", true, 0, 0, 100, 0},
        {"offset past the size", "data.bin:101:0", true, 0, -9110, 0, 0},
        {"length below -1", "data.bin:0:-2", true, 0, -9109, 0, 0},
        {"longer than the file", "data.bin:0:101", true, 0, -9109, 0, 0},
        {"no such file", "none.bin:0:1", true, 0, -9107, 0, 0},
        {"no separator", "data.bin", true, 0, -9114, 0, 0},
        {"offset of 21 digits", "data.bin:000000000000000000001:1", true, 0, -9110, 0, 0},
        {"length of 11 digits", "data.bin:0:00000000001", true, 0, -9109, 0, 0},
        {"a directory below", "sub/in.bin:1:5", true, 0, 0, 1, 5},
        {"absolute name under a directory", abs + ":0:1", true, 0, -9107, 0, 0},
        {"parent component", "../outside.bin:0:1", true, 0, -9107, 0, 0},
        {"parent inside the name", "sub/../data.bin:0:1", true, 0, -9107, 0, 0},
        {"absolute name without a directory", abs + ":2:3", false, 0, 0, 2, 3},
        {"a link out of the folder", "link.bin:0:1", true, 0, -9107, 0, 0},
        {"a link inside the folder", "inner_link.bin:0:1", true, 0, -9107, 0, 0},
        {"a linked folder out of it", "up/outside.bin:0:1", true, 0, -9107, 0, 0},
        {"a link to the zero device", "zero:0:1", true, 0, -9107, 0, 0},
        {"a FIFO in the folder", "fifo:0:1", true, 0, -9107, 0, 0},
        {"a FIFO without a directory", root_ + "/fifo:0:1", false, 0, -9107, 0, 0},
        {"db2 form, dots in the name", "a.b.dat.0.10/", true, 2, 0, 0, 10},
        {"db2 form, NULL", "a.b.dat.3.-1/", true, 2, 0, 3, -1},
        {"db2 form without slash", "a.b.dat.0.10", true, 2, -9114, 0, 0},
        {"db2 form, bad offset", "a.b.dat.x.10/", true, 2, -9110, 0, 0},
        {"path of 257 bytes", std::string(257 - dir_.size(), 'n') + ":0:1", true, 0, -9107, 0, 0},
        {"reference of 1,024 bytes", "data.bin:0:1" + std::string(1012, ' '), true, 0, -9114, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 77s are values no row expects, so an output the call leaves unset is noticed. On
        // failure the descriptor must have become -1.
        uint64_t off = 77;
        int32_t len = 77;
        int32_t fd = 77;
        const int32_t rc =
            fldr_lob_info_get(c.ref.data(), static_cast<uint32_t>(c.ref.size()),
                              c.with_dir ? dir_.c_str() : "", c.form, &off, &len, &fd);
        EXPECT_EQ(rc, c.rc);
        if (rc != 0) {
            EXPECT_EQ(fd, -1);
            continue;
        }
        EXPECT_EQ(off, c.off);
        EXPECT_EQ(len, c.len);
        // Length -1 (NULL) and length 0 (empty) succeed without an open file. Only a positive
        // length hands over a descriptor, which the caller must close.
        EXPECT_EQ(fd >= 0, c.len > 0);
        if (fd >= 0) {
            close(fd);
        }
    }
}

// LOB_DIRECTORY is chosen by no one but the user or root: reached through another
// user's link in a shared folder, or lying in a folder anyone may rename in, it
// gives every reference -9107 and nothing of the folder it would lead to.
TEST_F(FldrLobRef, LobDirectoryOnlyWhereNoOneElseChoosesIt)
{
    // cannot_act gives the reason as text, and an empty text means that the test can act as a
    // second user.
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);  // the other user reaches pub through it
    const std::string priv = root_ + "/private", pub = root_ + "/pub";
    std::filesystem::create_directory(priv);
    chmod(priv.c_str(), 0700);
    // Seven bytes, like the "public!" written below, so the same reference fits both files and
    // only the content tells which one was opened.
    write_file(priv + "/secret.txt", "SECRET!");
    chmod((priv + "/secret.txt").c_str(), 0600);
    struct Case {
        const char* name;
        mode_t pub_mode;
        bool their_link;  // pub/lobs is another user's link to priv, else a folder of ours
        int32_t rc;
    };
    // In a sticky folder others can't rename or remove an entry that isn't theirs, so our own
    // folder is accepted under 01777. Under plain 0777 anyone could swap it, and it is refused
    // although it is ours.
    const Case cases[] = {
        {"their link in a sticky 1777 folder", 01777, true, -9107},
        {"their link in a 0777 folder", 0777, true, -9107},
        {"our folder in a 0777 folder", 0777, false, -9107},
        {"our folder in a sticky 1777 folder", 01777, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(pub);
        std::filesystem::create_directory(pub);
        // Set by chmod because the umask may take bits from a newly created folder, and set before
        // the link is made because the other user needs write permission here.
        ASSERT_EQ(chmod(pub.c_str(), c.pub_mode), 0);
        const std::string lobs = pub + "/lobs";
        if (c.their_link) {
            ASSERT_TRUE(other_user::link_as_other(priv, lobs));
        } else {
            std::filesystem::create_directory(lobs);
            write_file(lobs + "/secret.txt", "public!");
        }
        const std::string ref = "secret.txt:0:7";
        uint64_t off = 0;
        int32_t len = 0;
        int32_t fd = 77;
        EXPECT_EQ(fldr_lob_info_get(ref.data(), static_cast<uint32_t>(ref.size()), lobs.c_str(), 0,
                                    &off, &len, &fd),
                  c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(fd, -1);
            continue;
        }
        // One byte longer than the read, so the text stays terminated for the string comparison.
        char buf[8] = {};
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pread(fd, buf, 7, 0), 7);
        EXPECT_STREQ(buf, "public!");
        close(fd);
    }
}

// A memory object that refuses blocks above 1 MiB.
void*
small_alloc(xqenv* env, void* ctx, size_t size, const char* file, int32_t line)
{
    // The context is the memory object being wrapped. Exactly 1,048,576 bytes still pass, and the
    // call goes on with that object's own context.
    auto* real = static_cast<rt_memobj*>(ctx);
    if (size > (1u << 20)) {
        return nullptr;
    }
    return real->alloc_fn(env, real->ctx, size, file, line);
}

// Runs whole columns of references through the conversion. A test calls cast() and then reads each
// row with value(); release() frees the blocks between casts and at the end.
class FldrLobColumn : public FldrLobRef {
protected:
    void SetUp() override
    {
        FldrLobRef::SetUp();
        snprintf(inst_->opts.lob_directory, sizeof inst_->opts.lob_directory, "%s", dir_.c_str());
        inst_->opts.client_lob = 1;
        // Equal codes on both sides, so a CLOB is stored as read unless a test changes one of them
        // before its cast.
        inst_->opts.character_code = 1;
        inst_->server_code = 1;
    }
    // Casts the reference texts into a column of the type and precision word.
    void cast(uint16_t type, uint16_t word, const std::vector<std::string>& refs,
              rt_memobj* mem = nullptr)
    {
        // A test may cast several times, so the blocks of the previous cast go first.
        release();
        // The source cells point into these strings and don't copy them, so refs_ has to stay
        // unchanged while the column is in use.
        refs_.assign(refs.begin(), refs.end());
        const auto n = static_cast<uint32_t>(refs.size());
        ASSERT_EQ(bdta3_col_data_create_for_fldr(env_, inst_->mem, &src_, 2, n), 0);
        auto* cells = static_cast<bdta3_colstr*>(src_.data->values);
        for (uint32_t i = 0; i < n; i++) {
            src_.data->states[i] = 1;
            cells[i] = bdta3_colstr{static_cast<int32_t>(refs_[i].size()), 0, refs_[i].data()};
        }
        src_.all_not_null = 1;
        // Both blocks come from the instance's memory object. Only the conversion below is given
        // mem, so a limited one can't make the setup fail.
        dst_ = bdta3_create_with_col_data_ex(env_, inst_->mem, 1, &type, n, __FILE__, __LINE__);
        ASSERT_NE(dst_, nullptr);
        fldr_table_col tc{};
        // The word travels in the scale field, where the tests put 0x2000 for JSON text or 0x0100
        // | 21 for the vector kind.
        tc.type = type;
        tc.scale = word;
        errs_.assign(n, 0);
        fldr_char_cnvt_col(inst_.get(), mem != nullptr ? mem : inst_->mem, &src_, &tc,
                           &dst_->cols[0], nullptr, 480, errs_.data(), n, 0);
    }
    // "<N>" for NULL, "!code" for a failure, else the stored bytes.
    std::string value(uint32_t row) const
    {
        // The error comes first, so the cell of a failed row is never read. An empty LOB gives "",
        // which stays distinct from "<N>".
        if (errs_[row] != 0) {
            return "!" + std::to_string(errs_[row]);
        }
        if (dst_->cols[0].data->states[row] == 0) {
            return "<N>";
        }
        const auto* cell = static_cast<const bdta3_colstr*>(dst_->cols[0].data->values) + row;
        return std::string(cell->data, static_cast<size_t>(cell->len));
    }
    // Clears each pointer after freeing it, so a second call, or one before any cast, does
    // nothing.
    void release()
    {
        if (dst_ != nullptr) {
            bdta3_free(env_, inst_->mem, dst_);
            dst_ = nullptr;
        }
        if (src_.data != nullptr) {
            bdta3_coldata_free(env_, inst_->mem, src_.data, 0);
            src_ = bdta3_col{};
        }
    }
    void TearDown() override
    {
        // The columns are freed before the folder is removed, while inst_ and its memory object
        // still exist.
        release();
        FldrLobRef::TearDown();
    }

    xqenv* env_ = fldr_get_env();
    ReadyInst inst_{1, 12};
    std::deque<std::string> refs_;
    bdta3_col src_{};
    bdta3* dst_ = nullptr;
    std::vector<int32_t> errs_;
};

TEST_F(FldrLobColumn, BlobPiecesAndJson)
{
    // Bytes 0 to 7 are a complete JSON object and bytes 8 to 11 are the broken "{bad", so one file
    // serves both outcomes.
    write_file(dir_ + "/j.json", "{\"a\": 1}{bad");
    const std::string big(5000, 'b');
    write_file(dir_ + "/big.bin", big);
    struct Case {
        const char* name;
        uint16_t word;
        std::vector<std::string> refs;
        std::vector<std::string> values;
    };
    // JSON is stored without the blank after the colon, and an empty piece is refused as JSON
    // though it is a valid plain value. In the row with 5,000 bytes, the short piece that follows
    // must hold its own two bytes and nothing left from the long one.
    const Case cases[] = {
        {"plain",
         0,
         {"data.bin:0:5", "data.bin:0:-1", "data.bin:0:0", "nothing", "../outside.bin:0:6"},
         {"ddddd", "<N>", "", "!-9114", "!-9107"}},
        {"json text",
         0x2000,
         {"j.json:0:8", "j.json:0:0", "j.json:8:4"},
         {"{\"a\":1}", "!-3105", "!-3105"}},
        // The vector kind stores the file's bytes as they are.
        {"vector kind", 0x0100 | 21, {"j.json:8:4"}, {"{bad"}},
        {"a piece larger than the first buffer",
         0,
         {"big.bin:0:5000", "data.bin:1:2"},
         {big, "dd"}},
        // What a data file's author planted fails its own row, the rest load.
        {"planted links and a FIFO",
         0,
         {"link.bin:0:6", "data.bin:0:2", "up/outside.bin:0:6", "fifo:0:1", "zero:0:4",
          "sub/in.bin:0:6"},
         {"!-9107", "dd", "!-9107", "!-9107", "!-9107", "inside"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cast(12, c.word, c.refs);
        for (uint32_t i = 0; i < c.values.size(); i++) {
            // Prints at most 80 bytes of a wrong value, since one of them is 5,000 long.
            EXPECT_TRUE(value(i) == c.values[i]) << i << ": " << value(i).substr(0, 80);
        }
    }
}

TEST_F(FldrLobColumn, ClobConvertedIntoTheConnectionsCode)
{
    // GBK "\xC4\xE3" is U+4F60; the second piece ends inside the character.
    write_file(dir_ + "/g.txt", "a\xC4\xE3");
    inst_->opts.character_code = 2;
    inst_->server_code = 1;
    // The three bytes of the first piece become four: "a" and the three-byte UTF-8 form of U+4F60.
    // The piece cut after \xC4 fails with -65004, while the same file cut after "a" loads.
    cast(19, 0, {"g.txt:0:3", "g.txt:0:2", "g.txt:0:1", "g.txt:0:0"});
    EXPECT_EQ(value(0), "a\xE4\xBD\xA0");
    EXPECT_EQ(value(1), "!-65004");
    EXPECT_EQ(value(2), "a");
    EXPECT_EQ(value(3), "");
}

TEST_F(FldrLobColumn, ClobOfTheSameCodeIsStoredAsRead)
{
    write_file(dir_ + "/u.txt", "caf\xC3\xA9");
    // Both codes are still 1 from SetUp, so the five bytes, with the two-byte last character, must
    // come back unchanged.
    cast(19, 0, {"u.txt:0:5"});
    EXPECT_EQ(value(0), "caf\xC3\xA9");
}

TEST_F(FldrLobColumn, PieceMemoryCannotGiveIsRefusedForItsRow)
{
    // A sparse file as long as the longest length a reference can name: the read
    // buffer it asks for is computed in 64 bits and refused by the memory object.
    const std::string huge = dir_ + "/huge.bin";
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Extends the file to 2,147,483,647 bytes, the largest int32_t, without writing any data.
    ASSERT_EQ(ftruncate(fd, 2147483647LL), 0);
    close(fd);
    // A copy, so the instance's own object keeps its allocator. Its context is that object, which
    // small_alloc passes the smaller requests to.
    rt_memobj limited = *inst_->mem;
    limited.alloc_fn = small_alloc;
    limited.ctx = inst_->mem;
    // The second row needs only three bytes and must still load after the first was refused with
    // -503.
    cast(12, 0, {"huge.bin:0:2147483647", "data.bin:0:3"}, &limited);
    EXPECT_EQ(value(0), "!-503");
    EXPECT_EQ(value(1), "ddd");
}

}  // namespace
