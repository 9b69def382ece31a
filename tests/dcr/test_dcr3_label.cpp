/*
 * Checks how disk labels are judged and how a set of labelled disks is discovered, with sparse
 * files standing in for disks. The tests build their files with the disk_util.h builders, mostly
 * through Set, change bytes in them by path, and then let the dcr3_ functions read them through
 * open handles or find them by directory name. Where a field value is the fault, its block gets a
 * fresh checksum, so that the field check and not the checksum refuses it. The read hook and g_bad
 * are shared by the whole process, so the test that installs the hook takes it out again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "dcr/dcr_priv.h"
#include "disk_util.h"
#include "xq/dcr.h"

namespace {

// Owns the directory, the files and the handles of one set. The destructor body closes the handles
// first; dir is destroyed after it and removes the files.
struct Set {
    dcrt::TempDir dir;
    std::vector<std::string> paths;
    std::vector<int32_t> handles;
    std::vector<uint8_t> body = dcrt::body(0x105, {});

    // The defaults 5 and 2 differ from the 1 and 1 of SetDisk, so a test that reads them back sees
    // values that came from these labels.
    explicit Set(int n, uint32_t stamp = 5, uint32_t gen = 2)
    {
        // The names are gathered before the first disk is written, because every label carries the
        // path table of the whole set.
        for (int i = 0; i < n; i++) {
            paths.push_back(dir.file("d" + std::to_string(i) + ".asm"));
        }
        for (int i = 0; i < n; i++) {
            dcrt::SetDisk d;
            d.no = (uint16_t)i;
            d.stamp = stamp;
            d.gen = gen;
            d.copies = (uint16_t)n;
            d.paths = paths;
            EXPECT_TRUE(dcrt::make_set_disk(paths[i], d, &body));
        }
    }
    ~Set() { close_all(); }
    // Starts from closed handles, so repeated calls leak none. A failed open leaves its negative
    // result in the list, which keeps handles[i] in step with paths[i].
    void open_all()
    {
        close_all();
        for (const auto& p : paths) {
            handles.push_back(os_file_open_real(p.c_str(), OS_FILE_MODE_READ_WRITE,
                                                OS_FILE_FLAG_DIRECT, __FILE__, __LINE__));
        }
    }
    void close_all()
    {
        for (int32_t h : handles) {
            if (h >= 0) {
                os_file_close(h);
            }
        }
        handles.clear();
    }
    // Opens the files afresh and runs the label check on them. compare is 0 for the label alone
    // and 1 to compare the registry copies as well; chosen and ver may be null.
    int32_t check(int32_t compare, uint16_t* chosen = nullptr, uint32_t* ver = nullptr)
    {
        open_all();
        uint64_t off[5];
        return dcr3_dcrv_check_and_get((uint32_t)handles.size(), handles.data(), off, nullptr,
                                       nullptr, ver, nullptr, compare, chosen);
    }
};

TEST(Dcr3Label, OldDiskCheck)
{
    struct Case {
        std::vector<uint8_t> blk;
        int32_t rc;
        uint64_t off;
    };
    // Byte 200 lies inside the 508 summed bytes, so changing it without a new checksum makes the
    // block fail its sum.
    auto bad = dcrt::id_block(126, 0x1003);
    bad[200] = 1;
    // 0x1004 has a disk base of 1 MiB, which gives 0x100000 + 0x800000 = 0x900000; 0x1003 starts
    // at 0. The versions just outside this pair get their own code, -13218, while a bad sum or a
    // wrong kind gives -13217.
    const Case cases[] = {
        {dcrt::id_block(126, 0x1003), 100, 0x800000},
        {dcrt::id_block(126, 0x1004), 100, 0x900000},
        {dcrt::id_block(126, 0x1002), -13218, 0},
        {dcrt::id_block(126, 0x1005), -13218, 0},
        {bad, -13217, 0},
        {dcrt::id_block(125, 0x1003), -13217, 0},
    };
    for (const auto& c : cases) {
        uint64_t off = 0;
        uint32_t ver = 0;
        EXPECT_EQ(dcr3_old_dcr_check_and_get(c.blk.data(), &off, &ver), c.rc);
        if (c.rc == 100) {
            EXPECT_EQ(off, c.off);
        }
    }
    EXPECT_EQ(dcr3_get_old_disk_offset(0x1004), 0x100000u);
    EXPECT_EQ(dcr3_get_old_disk_offset(0x3001), 0u);
}

TEST(Dcr3Label, SetOfThreeIsConsistent)
{
    Set s(3);
    s.open_all();
    uint64_t off[5];
    // The seeds are values the call must not return, so an output left unwritten shows up.
    uint16_t no = 9, chosen = 9;
    uint32_t gen = 0, ver = 0, au = 0;
    ASSERT_EQ(dcr3_dcrv_check_and_get(3, s.handles.data(), off, &no, &gen, &ver, &au, 1, &chosen),
              0);
    // The registry extent starts at AU 4 of 1 MiB, hence 4 * 0x100000 on each disk. All copies are
    // equal here, so the first one, 0, is chosen.
    EXPECT_EQ(off[0], 4u * 0x100000);
    EXPECT_EQ(off[2], 4u * 0x100000);
    EXPECT_EQ(no, 2);
    EXPECT_EQ(gen, 2u);
    EXPECT_EQ(ver, 0x3001u);
    EXPECT_EQ(au, 0x100000u);
    EXPECT_EQ(chosen, 0);
}

TEST(Dcr3Label, LabelFaults)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> spoil;
        int32_t rc;
    };
    // Makes a spoiler that stores v at byte at of the block at off and then renews the checksum
    // kept at byte sum_n, over the bytes before it: 252 for the head, 508 for the AU-1 block.
    auto field16 = [](int64_t off, uint32_t at, uint16_t v, uint32_t sum_n) {
        return [=](const std::string& p) {
            std::vector<uint8_t> b = dcrt::get(p, off, 512);
            cpu_write_2bytes(&b[at], v);
            dcrt::put(p, off, b);
            dcrt::reseal(p, off, sum_n);
        };
    };
    // Each spoiler receives the path of disk 1. Writing number 0 there therefore repeats the
    // number of disk 0, and 7 lies outside the set of three.
    const Case cases[] = {
        {"head checksum",
         [](const std::string& p) {
             uint8_t x = 9;
             dcrt::put(p, 40, &x, 1);
         },
         -13217},
        {"magic", field16(0, 12, 0x1111, 252), -13217},
        {"no disk number", field16(0, 2, 0xFFFF, 252), -11055},
        {"disk number 7", field16(0, 2, 7, 252), -11009},
        {"number used twice", field16(0, 2, 0, 252), -11055},
        {"other kind", field16(0, 16, 125, 252), -11009},
        {"other AU size", field16(0, 0, 2, 252), -11009},
        {"byte 110 not 1", field16(0, 110, 0, 252), -11009},
        {"AU-1 checksum",
         [](const std::string& p) {
             uint8_t x = 9;
             dcrt::put(p, 0x100000 + 300, &x, 1);
         },
         -13217},
        {"AU-1 field 10", field16(0x100000, 10, 3, 508), -11009},
        {"other generation", field16(0x100000, 6, 7, 508), -11009},
        {"AU-1 field 56 of the last disk",
         [=](const std::string& p) {
             // The path passed in ends in "d1.asm"; dropping those six characters and adding
             // "d2.asm" turns the fault onto the last disk.
             field16(0x100000, 56, 5, 508)(p.substr(0, p.size() - 6) + "d2.asm");
         },
         -11009},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage stays in the files, so each case needs a set of its own.
        Set s(3);
        c.spoil(s.paths[1]);
        EXPECT_EQ(s.check(0), c.rc);
    }
    // Directory and descriptor faults are judged on the first disk.
    {
        Set s(3);
        std::vector<uint8_t> e = dcrt::get(s.paths[0], 0x200000 + 7 * 512, 512);
        cpu_write_2bytes(&e[0], 9);  // entry id not block + 1
        // With the sum renewed, the id is the one thing wrong: block 7 must hold id 8.
        cpu_write_4bytes(&e[508], dcrt::cks(e.data(), 508));
        dcrt::put(s.paths[0], 0x200000 + 7 * 512, e);
        EXPECT_EQ(s.check(0), -13217);
    }
    {
        Set s(3);
        uint8_t x = 0x77;
        // The descriptor of AU 4 starts at 4 * 32 = 128 and its own check at byte 158. The head is
        // resealed afterwards, so the head checksum does not hide this fault.
        dcrt::put(s.paths[0], 4 * 32 + 30, &x, 1);  // descriptor check of the registry AU
        dcrt::reseal(s.paths[0], 0, 252);
        EXPECT_EQ(s.check(0), -13217);
    }
    {
        // A registry entry in a later block, with a voting descriptor before it.
        Set s(3);
        std::vector<uint8_t> e = dcrt::get(s.paths[0], 0x200000 + 7 * 512, 512);
        // Block 7 is emptied and the entry moves to block 9 under id 10, again block + 1. Its
        // first-AU field stays 4, so the entry still leads to the same registry copy.
        dcrt::put(s.paths[0], 0x200000 + 7 * 512, std::vector<uint8_t>(512, 0));
        cpu_write_2bytes(&e[0], 10);
        cpu_write_4bytes(&e[508], dcrt::cks(e.data(), 508));
        dcrt::put(s.paths[0], 0x200000 + 9 * 512, e);
        EXPECT_EQ(s.check(0), 0);
    }
}

TEST(Dcr3Label, OldDiskOnlyAlone)
{
    dcrt::TempDir dir;
    std::string old = dir.file("old.asm");
    ASSERT_TRUE(dcrt::make_registry(old, 0x1004, dcrt::body(0x105, {})));
    int32_t h = os_file_open_real(old.c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    ASSERT_GE(h, 0);
    uint64_t off[5];
    uint32_t ver = 0;
    // A lone old disk answers 100 rather than 0, which tells the caller that this is not a
    // labelled set.
    EXPECT_EQ(dcr3_dcrv_check_and_get(1, &h, off, nullptr, nullptr, &ver, nullptr, 1, nullptr),
              100);
    EXPECT_EQ(off[0], 0x900000u);
    EXPECT_EQ(ver, 0x1004u);
    Set s(2);
    s.open_all();
    // The labelled disk is sound in itself; the pair is refused because an old disk may not be one
    // of several.
    int32_t two[2] = {h, s.handles[0]};
    EXPECT_EQ(dcr3_dcrv_check_and_get(2, two, off, nullptr, nullptr, nullptr, nullptr, 1, nullptr),
              -13217);
    os_file_close(h);
}

// The first copy that more than half of the copies equal.
TEST(Dcr3Label, CopyChoice)
{
    // With copy 0 odd out of three, copies 1 and 2 match, two of three, so 1 is chosen. Two copies
    // that differ give one of two, which is not more than half. With five copies and 0 and 1 odd,
    // copy 2 has three of five.
    struct Case {
        int n;
        std::vector<int> odd;
        int32_t rc;
        uint16_t chosen;
    };
    const Case cases[] = {
        {3, {}, 0, 0},       {3, {0}, 0, 1},    {3, {0, 1}, -13217, 0},
        {2, {1}, -13217, 0}, {5, {0, 1}, 0, 2}, {5, {0, 1, 2}, -13217, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " copies, " << c.odd.size() << " odd");
        Set s(c.n);
        for (int i : c.odd) {
            // The value depends on i, so odd copies also differ from one another and cannot form a
            // majority themselves. The byte lies past the header page, which shows that the
            // comparison goes beyond the header.
            uint8_t x = (uint8_t)(0x40 + i);
            dcrt::put(s.paths[i], 4 * 0x100000 + 4096 + 100, &x, 1);
        }
        uint16_t chosen = 99;
        EXPECT_EQ(s.check(1, &chosen), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(chosen, c.chosen);
        }
    }
}

// A copy that cannot be read is neither chosen nor counted.
int32_t g_bad = -2;
// Returns 0, a failed read, for handle g_bad from the registry copy onwards. Reads at lower
// offsets still work, so the label of that disk passes.
int32_t
skip_bad_read(int32_t h, int64_t off, void* buf, uint32_t len)
{
    if (h == g_bad && off >= 4 * 0x100000) {
        return 0;
    }
    return os_file_read_by_offset(h, off, buf, len);
}

TEST(Dcr3Label, UnreadableCopyIsNotCounted)
{
    // Copy 0 is unreadable and copy 2 differs from copy 1, so neither readable copy has a partner.
    // Once byte 50 of copy 2 is back to 0, copies 1 and 2 agree and 1 is chosen.
    Set s(3);
    uint8_t x = 1;
    dcrt::put(s.paths[2], 4 * 0x100000 + 50, &x, 1);
    s.open_all();
    g_bad = s.handles[0];
    dcr_io_set(skip_bad_read, nullptr);
    uint64_t off[5];
    uint16_t chosen = 9;
    EXPECT_EQ(dcr3_dcrv_check_and_get(3, s.handles.data(), off, nullptr, nullptr, nullptr, nullptr,
                                      1, &chosen),
              -13217);
    dcr_io_set(nullptr, nullptr);
    dcrt::put(s.paths[2], 4 * 0x100000 + 50, std::vector<uint8_t>(1, 0));
    dcr_io_set(skip_bad_read, nullptr);
    EXPECT_EQ(dcr3_dcrv_check_and_get(3, s.handles.data(), off, nullptr, nullptr, nullptr, nullptr,
                                      1, &chosen),
              0);
    EXPECT_EQ(chosen, 1);
    dcr_io_set(nullptr, nullptr);
}

TEST(Dcr3Label, DiscoveryFindsTheNewestSet)
{
    Set s(3, 5, 2);
    char paths[5][257];
    uint16_t found = 0, copies = 0;
    uint32_t gen = 0;
    // Null handles ask for the search results alone; with an array, as below, the opened handles
    // pass to the caller, who closes them.
    ASSERT_EQ(dcr3_dll_load_disks(s.dir.path.c_str(), nullptr, paths, &found, &copies, &gen), 0);
    EXPECT_EQ(found, 3);
    EXPECT_EQ(copies, 3);
    EXPECT_EQ(gen, 2u);
    EXPECT_EQ(std::string(paths[2]), s.paths[2]);
    EXPECT_EQ(paths[3][0], '\0');

    int32_t handles[5];
    ASSERT_EQ(dcr3_dll_load_disks(s.dir.path.c_str(), handles, paths, &found, &copies, &gen), 0);
    EXPECT_EQ(found, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_GE(handles[i], 0);
        EXPECT_EQ(dcr3_sys_disk_no[i], i);
        os_file_close(handles[i]);
    }

    // A disk of an older generation is ignored; one of a newer stamp wins alone.
    dcrt::SetDisk old;
    // Its number 0 is also that of d0.asm, so counting this disk would make two claim one place;
    // its generation 1 against 2 keeps it out.
    old.no = 0;
    old.gen = 1;
    old.stamp = 5;
    old.paths = {s.dir.file("z_old.asm")};
    ASSERT_TRUE(dcrt::make_set_disk(s.dir.file("z_old.asm"), old));
    ASSERT_EQ(dcr3_dll_load_disks(s.dir.path.c_str(), nullptr, paths, &found, &copies, &gen), 0);
    EXPECT_EQ(found, 3);
    dcrt::SetDisk newer;
    // Stamp 9 beats stamp 5 although this disk has the lower generation, so the stamp is weighed
    // first. It has no registry copy, which discovery does not need.
    newer.no = 1;
    newer.stamp = 9;
    newer.copies = 1;
    newer.paths = {"", s.dir.file("z_new.asm")};
    ASSERT_TRUE(dcrt::make_set_disk(s.dir.file("z_new.asm"), newer));
    ASSERT_EQ(dcr3_dll_load_disks(s.dir.path.c_str(), nullptr, paths, &found, &copies, &gen), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(copies, 1);
    // The disk carries number 1 but is returned in place 0, since the found disks fill the array
    // from the front.
    EXPECT_EQ(std::string(paths[0]), s.dir.file("z_new.asm"));
}

TEST(Dcr3Label, DiscoveryRefusals)
{
    {
        Set s(3);
        // Two copies missing of three: no majority.
        unlink(s.paths[1].c_str());
        unlink(s.paths[2].c_str());
        char paths[5][257];
        uint16_t found = 0, copies = 0;
        EXPECT_EQ(dcr3_dll_load_disks(s.dir.path.c_str(), nullptr, paths, &found, &copies, nullptr),
                  -11061);
        // The count of disks found is reported even when the set is refused.
        EXPECT_EQ(found, 1);
        int32_t handles[5] = {-1, -1, -1, -1, -1};
        EXPECT_EQ(dcr3_dll_load_disks(s.dir.path.c_str(), handles, paths, &found, &copies, nullptr),
                  -11061);
        // The one disk that was found is not handed out open after a refusal.
        EXPECT_EQ(handles[0], -1);
    }
    {
        // Same set, another copy count on one disk: two disks claim one place.
        Set s(3);
        dcrt::SetDisk d;
        d.no = 2;
        d.stamp = 5;
        d.gen = 2;
        d.copies = 4;
        d.paths = s.paths;
        ASSERT_TRUE(dcrt::make_set_disk(s.paths[2], d));
        char paths[5][257];
        uint16_t found = 0, copies = 0;
        EXPECT_EQ(dcr3_dll_load_disks(s.dir.path.c_str(), nullptr, paths, &found, &copies, nullptr),
                  -11055);
    }
    dcrt::TempDir a;
    char paths[5][257];
    uint16_t found = 0, copies = 0;
    EXPECT_EQ(dcr3_dll_load_disks(a.path.c_str(), nullptr, paths, &found, &copies, nullptr), -4601);
    std::string lower = a.file("disks"), upper = a.file("DISKS");
    ASSERT_EQ(mkdir(lower.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(upper.c_str(), 0700), 0);
    // Both directories exist; their names differ only in case and a trailing slash, and such a
    // pair is refused.
    std::string list = lower + "," + upper + "/";
    EXPECT_EQ(dcr3_check_multipath_validate(list.c_str()), 0);
    EXPECT_EQ(dcr3_dll_load_disks(list.c_str(), nullptr, paths, &found, &copies, nullptr), -11002);
    EXPECT_EQ(dcr3_dll_load_disks((a.path + ",/nonexistent_dir").c_str(), nullptr, paths, &found,
                                  &copies, nullptr),
              -11002);
    EXPECT_EQ(dcr3_dll_load_disks("+DG", nullptr, paths, &found, &copies, nullptr), -11002);
    // A single name passes without a look at the file system, and a trailing slash alone does no
    // harm.
    EXPECT_EQ(dcr3_check_multipath_validate("/some/disk/file"), 1);
    EXPECT_EQ(dcr3_check_multipath_validate((a.path + "/").c_str()), 1);
}

TEST(Dcr3Label, LabelledDiskTest)
{
    Set s(3);
    uint32_t stamp = 0;
    uint16_t copies = 0;
    EXPECT_EQ(dcr3_dll_is_dcrv_asmdisk(s.paths[0].c_str(), &stamp, &copies), 1);
    EXPECT_EQ(stamp, 5u);
    EXPECT_EQ(copies, 3);
    ASSERT_EQ(truncate(s.paths[1].c_str(), 0x1000000), 0);  // below 32 MiB
    EXPECT_EQ(dcr3_dll_is_dcrv_asmdisk(s.paths[1].c_str(), &stamp, &copies), 0);
    EXPECT_EQ(dcr3_dll_is_dcrv_asmdisk("+DG/disk", &stamp, &copies), 0);
    dcrt::TempDir d;
    ASSERT_TRUE(dcrt::make_registry(d.file("v1"), 0x1003, dcrt::body(0x105, {})));
    // This grows the file from 0xC01000 bytes to 32 MiB, so the answer 0 comes from its old label
    // and not from its size.
    ASSERT_EQ(truncate(d.file("v1").c_str(), 0x2000000), 0);
    EXPECT_EQ(dcr3_dll_is_dcrv_asmdisk(d.file("v1").c_str(), &stamp, &copies), 0);
}

}  // namespace
