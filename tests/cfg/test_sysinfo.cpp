/* The system information page on a real SYSTEM data file and its mirror found
 * through a real control file, the page check words, the key hooks of a test host,
 * the key files, and the values derived from the running set. */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "cfg_read_test.h"
#include "xq/cfg.h"
#include "xq/cpu.h"
#include "xq/ini.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads a whole file as bytes. A file that can't be opened gives an empty vector, so a missing
// file shows up only through the size of the result.
Bytes
ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file: opening an ofstream this way truncates what was there, so a shorter
// image leaves no old bytes behind it.
void
WriteRaw(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

// Reads an integer parameter straight out of global_ini_info, so the tests see what a start has
// applied and not what the page holds.
int32_t
RunV(uint32_t n)
{
    return *ini_i32(&global_ini_info, n);
}

/* Fixed key bytes of the test host: each key is its own letter repeated. */
int32_t
SvrKey(xqenv*, const uint8_t*, uint8_t* out, const uint8_t*, uint32_t, uint32_t* len)
{
    // The fixed pattern lets DbKey recognise that the server key really was handed on to it.
    memset(out, 'S', 16);
    *len = 16;
    return 1;
}
int32_t
DbKey(xqenv*, const uint8_t*, const uint8_t* svr, uint32_t svr_len, const uint8_t*, uint32_t,
      uint8_t* out, uint32_t* len)
{
    // Refuses anything but the 16 'S' bytes from SvrKey, so a start that skips the server key or
    // passes a wrong length fails here.
    if (svr_len != 16 || svr[0] != 'S') {
        return 0;
    }
    memset(out, 'D', 32);
    *len = 32;
    return 1;
}
// Indexed by the template argument of SubKey: 0 fills the block key with 'B', 1 the rlog key with
// 'R' and 2 the hmac key with 'H'.
uint8_t g_letter[3] = {'B', 'R', 'H'};
// Number of the SubKey hook that has to fail. No hook has the number -1, so that value lets all
// three succeed.
int32_t g_fail_at = -1;
template <int I>
int32_t
SubKey(xqenv*, const uint8_t*, const uint8_t* db, uint32_t db_len, uint8_t* out, uint32_t* len)
{
    // Fails on request, or when the database key is not the 32 'D' bytes of DbKey. Together the
    // hooks form a chain in which each step depends on the result of the one before it.
    if (g_fail_at == I || db_len != 32 || db[0] != 'D') {
        return 0;
    }
    memset(out, g_letter[I], 24);
    *len = 24;
    return 1;
}

// Fixture for tests that share process-wide engine state. A typical test seals a file with
// WriteSystem, names it in a control file with WriteCtl and then calls Start. WriteSystem changes
// the checksum policy of the running set, so parameters a test wants to keep are set after it.
class SysinfoTest : public ::testing::Test {
protected:
    cfgt::ScratchDir dir;

    void SetUp() override
    {
        ASSERT_FALSE(dir.root().empty());
        cfgt::ResetEngine();
        // A start rewrites these two bounds in the shared parameter table to suit the page size.
        // They are kept here so that TearDown can put them back for later tests.
        saved_min_ = xqini_alter_array_1[INI_PARA_TEMP_SIZE].min_value;
        saved_max_ = xqini_alter_array_1[INI_PARA_TEMP_SIZE].max_value;
        ctl_sys_init();
        aq_print_set_enable(1);
        main_ = dir.Path("SYSTEM.DBF");
        mirror_ = dir.Path("SYSTEM_M.DBF");
        // Set again for each test, because KeysThroughTheHostHooks leaves the number of its last
        // failing hook in this global.
        g_fail_at = -1;
    }
    void TearDown() override
    {
        xqini_alter_array_1[INI_PARA_TEMP_SIZE].min_value = saved_min_;
        xqini_alter_array_1[INI_PARA_TEMP_SIZE].max_value = saved_max_;
        // The hook table is global too. Without clearing it, the test hooks would still be
        // installed when the next test starts.
        memset(&global_cfg_hook, 0, sizeof global_cfg_hook);
        ctl_sys_destory();
        cfgt::ResetEngine();
    }

    void InstallKeyHooks()
    {
        // The arguments are told apart by position only: SvrKey, DbKey, SubKey<0> and SubKey<1>
        // are the 13th to 16th, SubKey<2> is the 32nd. A nullptr added or dropped moves a hook
        // into another slot.
        cfg_dll_hook_init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, SvrKey, DbKey, SubKey<0>, SubKey<1>,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, SubKey<2>,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr);
    }

    /* A control file naming the SYSTEM file (and its mirror when given). */
    void WriteCtl(bool with_mirror, uint32_t rpkg_version = 4, uint32_t db_version = 0x7000B)
    {
        ctl_info* info = ctl_info_create();
        info->global_version = 0x08010203;
        info->db_version = db_version;
        info->rpkg_version = rpkg_version;
        info->n_node = 1;
        xqtime t = xqtime_now(nullptr, 0);
        // A failing ASSERT in this helper returns from the helper only; the calling test carries
        // on and fails later at its start.
        ASSERT_EQ(
            ctl_add_table_space_low(info, 0, 0, 0, 0, "SYSTEM", "", "", nullptr, 0, &t, &t, 0), 0);
        // A null mirror path records the SYSTEM file without a second copy, which decides whether
        // a start has anything to fall back on.
        ASSERT_EQ(ctl_add_file_low(info, 0, 0, 0, main_.c_str(),
                                   with_mirror ? mirror_.c_str() : nullptr, 0, 0, 0, &t, &t, 0),
                  0);
        std::string ctl = dir.Path("xq.ctl");
        ASSERT_EQ(ctl_write_to_file(nullptr, ctl.c_str(), "t", 1, info), 0);
        // The engine is given the path and not this structure, so the structure can be freed once
        // the file is written.
        ctl_info_destory_low(info);
        ctl_sys_add_file(ctl.c_str(), 0);
    }

    /* Page 4 with the values every start reads. */
    static Bytes Page(uint32_t ps, uint16_t policy)
    {
        Bytes p(ps, 0);
        // The offsets are the page's on-disk layout, and the tests compare against these numbers.
        // Byte 45 is the charset, 47 the database magic, 513 the time zone in minutes, 977 the
        // pmnt magic and 2379 the minimum password length.
        p[44] = 1;
        p[45] = 2;
        cpu_write_4bytes(&p[47], 0xDB0001);
        p[51] = 1;
        p[53] = 1;
        p[516] = 1;
        cpu_write_4bytes(&p[517], 5);
        cpu_write_4bytes(&p[977], 0xAB0002);
        cpu_write_2bytes(&p[513], (uint16_t)(int16_t)480);
        p[2373] = 17;
        p[2376] = 1;
        p[2378] = 15; /* password policy */
        p[2379] = 9;
        p[2380] = 1;
        p[2388] = 1; /* SEC_PRIV_MODE */
        p[2389] = 0;
        // The policy is stored in the page itself, so it has to match the one WriteSystem seals
        // with; callers pass the same value to both.
        cpu_write_2bytes(&p[3313], policy);
        // The recovery count. Starting at 7 makes a rise to 8 on a writable start easy to tell
        // from a count that was reset.
        cpu_write_4bytes(&p[3319], 7);
        // The plain block key: 32 rising bytes from 0x40 to 0x5F, so its first byte identifies it
        // in the running set.
        for (uint32_t i = 0; i < 32; i++) {
            p[340 + i] = (uint8_t)(0x40 + i);
        }
        return p;
    }

    /* A SYSTEM file of 8 pages: page 0 with the geometry, page 4 given; each page
     * sealed under its policy. */
    static void WriteSystem(const std::string& path, uint32_t ps, const Bytes& page4,
                            uint16_t policy)
    {
        Bytes f((size_t)ps * 8, 0);
        // ini_set_check_code takes the policy from the running set, so this must come before both
        // sealing calls.
        ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, policy);
        // The geometry in page 0: page size at 132, extent size at 136 and log page size at 138.
        cpu_write_4bytes(&f[132], ps);
        cpu_write_2bytes(&f[136], 16);
        cpu_write_2bytes(&f[138], 512);
        ini_set_check_code(f.data(), ps);
        // Page 4 starts at four times the page size, for example at byte 32768 with 8192-byte
        // pages. It is sealed after the copy, since the check word depends on its contents.
        memcpy(&f[(size_t)ps * 4], page4.data(), ps);
        ini_set_check_code(&f[(size_t)ps * 4], ps);
        WriteRaw(path, f);
        // Back to 0, so that a later start has to take the policy from the page and can't profit
        // from the value used for sealing.
        ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, 0);
    }

    int32_t Start(int32_t writable, ini_sysinfo* rec = nullptr)
    {
        ::testing::internal::CaptureStderr();
        // The messages of this one call go to err, replacing those of the previous start. The
        // tests search err and also print it when an assertion fails.
        int32_t rc = ini_sysinfo_read_and_check(nullptr, writable, rec);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }

    /* A clean engine that still knows the control file. */
    void Reset()
    {
        // Needs an earlier WriteCtl in the same test, because it registers the control file
        // already on disk instead of writing a new one.
        cfgt::ResetEngine();
        ctl_sys_add_file(dir.Path("xq.ctl").c_str(), 0);
    }

    Bytes Page4(const std::string& path, uint32_t ps)
    {
        Bytes f = ReadRaw(path);
        // Cuts out bytes 4 * ps to 5 * ps without checking the size, so the file must hold at
        // least five pages of the size given.
        return Bytes(f.begin() + (long)ps * 4, f.begin() + (long)ps * 5);
    }

    std::string main_, mirror_, err;

private:
    int32_t saved_min_ = 0, saved_max_ = 0;
};

/* ---------------------------------------------------------------- check words */

TEST_F(SysinfoTest, CheckWordsOfBothPolicies)
{
    for (uint16_t policy : {uint16_t(0), uint16_t(1)}) {
        for (uint32_t ps : {4096u, 8192u, 16384u, 32768u}) {
            SCOPED_TRACE(std::to_string(policy) + "/" + std::to_string(ps));
            ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, policy);
            Bytes orig(ps);
            for (uint32_t i = 0; i < ps; i++) {
                orig[i] = (uint8_t)(i * 31 + 7);
            }
            // For 8192 bytes this clears 16 bytes from 8176 on: two words of 4 bytes and the last
            // 8 bytes. For 16384 it is 24 bytes from 16360 on.
            memset(&orig[ps - 8 - (ps / 4096) * 4], 0,
                   (ps / 4096) * 4 + 8); /* the tail the words use */
            Bytes p = orig;
            ini_set_check_code(p.data(), ps);
            // A copy from before the check is needed, because under policy 1 checking changes the
            // page in place.
            Bytes sealed = p;
            EXPECT_EQ(ini_check_code(p.data(), ps), 1);
            // A 4096-byte page is a single slice, so it has no inner word whose data would have to
            // be restored.
            if (policy == 1 && ps > 4096) {
                /* Verifying restores the data under each slice's word. */
                for (uint32_t s = 1; s < ps / 4096; s++) {
                    EXPECT_EQ(memcmp(&p[s * 4096 - 4], &orig[s * 4096 - 4], 4), 0) << s;
                }
                /* A page checked once (words restored) is still accepted. */
                EXPECT_EQ(ini_check_code(p.data(), ps), 1);
            }
            // One flipped bit near the start, just past the middle and at the end of the covered
            // data. With 8192 bytes the offsets are 100, 4099 and 8179; under policy 1 the last is
            // the byte directly before the page's final check word.
            for (uint32_t at : {100u, ps / 2 + 3, ps - 13}) {
                // Each damage starts from a fresh sealed copy, so that a refusal comes from this
                // one bit alone.
                Bytes bad = sealed;
                bad[at] ^= 0x10;
                EXPECT_EQ(ini_check_code(bad.data(), ps), 0) << at;
            }
            Bytes tail = sealed;
            tail[ps - 1] ^= 1; /* the last 8 bytes are not covered */
            EXPECT_EQ(ini_check_code(tail.data(), ps), 1);
        }
    }
    ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, 0);
    Bytes z(8192, 3);
    // Under policy 0 the check word is the 4 bytes at offset 24.
    cpu_write_4bytes(&z[24], 0);
    EXPECT_EQ(ini_check_code(z.data(), 8192), 1); /* a stored 0 is accepted */
    // 1000 is no valid page size, so the page is refused even though its stored word is still 0.
    EXPECT_EQ(ini_check_code(z.data(), 1000), 0);
    // With this parameter set the page passes although its word is no longer 0 and was never
    // computed from the data.
    ini_set_value(INI_PARA_DFS_INI, 1);
    z[24] = 1;
    EXPECT_EQ(ini_check_code(z.data(), 8192), 1);
}

// Pins the on-disk layout of policy 1. A 16384-byte page has four slices; the first three keep
// their word in their own last 4 bytes, and the data displaced there is saved near the end of the
// page.
TEST_F(SysinfoTest, SliceLayoutOfA16KPage)
{
    ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, 1);
    Bytes p(16384);
    for (uint32_t i = 0; i < p.size(); i++) {
        // Mixing in the high byte of the index makes the displaced words differ: offsets 4092,
        // 8188 and 12284 hold 0xF3, 0xE3 and 0xD3. With i alone all three would be equal and a
        // swapped save slot would go unnoticed.
        p[i] = (uint8_t)(i ^ (i >> 8));
    }
    Bytes orig = p;
    ini_set_check_code(p.data(), 16384);
    const uint32_t words[] = {4092, 8188, 12284};
    const uint32_t saved[] = {16360, 16364, 16368};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(cpu_read_4bytes(&p[words[i]]),
                  os_file_gen_page_checksum_new(&p[words[i] - 4092], 1, 4092));
        EXPECT_EQ(cpu_read_4bytes(&p[saved[i]]), cpu_read_4bytes(&orig[words[i]]));
    }
    // The last slice covers 4084 bytes, 12288 to 16371. That range includes the three saved words,
    // so they must be stored before this word is computed.
    EXPECT_EQ(cpu_read_4bytes(&p[16372]), os_file_gen_page_checksum_new(&p[12288], 1, 4084));
    // The last 8 bytes belong to no slice and must come through sealing unchanged.
    EXPECT_EQ(memcmp(&p[16376], &orig[16376], 8), 0);
}

// Reads the page size from the header alone, and separates a file that can't be used
// (INI_ERR_SYS_IO) from one that is not there (INI_ERR_SYS_MISSING).
TEST_F(SysinfoTest, PageSizeOfAFile)
{
    EXPECT_EQ(ini_page_size_is_valid(8192), 1);
    EXPECT_EQ(ini_page_size_is_valid(2048), 0);
    EXPECT_EQ(ini_page_size_is_valid(65536), 0);
    WriteSystem(main_, 16384, Page(16384, 0), 0);
    uint32_t ps = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_get_sys_page_size(nullptr, main_.c_str(), &ps), 0);
    EXPECT_EQ(ps, 16384u);
    Bytes f = ReadRaw(main_);
    cpu_write_4bytes(&f[132], 1000);
    WriteRaw(main_, f);
    EXPECT_EQ(ini_get_sys_page_size(nullptr, main_.c_str(), &ps), INI_ERR_SYS_IO);
    // 100 bytes end before the page size field at offset 132, so the read comes up short.
    WriteRaw(main_, Bytes(100, 0));
    EXPECT_EQ(ini_get_sys_page_size(nullptr, main_.c_str(), &ps), INI_ERR_SYS_IO);
    EXPECT_EQ(ini_get_sys_page_size(nullptr, dir.Path("none").c_str(), &ps), INI_ERR_SYS_MISSING);
    std::string e = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(e.find("Invalid page_size[1000]"), std::string::npos);
    EXPECT_NE(e.find("not exist!"), std::string::npos);
}

/* ---------------------------------------------------------------- the start-up read */

TEST_F(SysinfoTest, StartAppliesThePage)
{
    struct Case {
        uint32_t ps;
        uint16_t policy;
        int32_t writable;
    } cases[] = {{8192, 0, 1}, {8192, 1, 1}, {16384, 1, 0}, {4096, 0, 1}, {32768, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ps) + "/" + std::to_string(c.policy) + "/" +
                     std::to_string(c.writable));
        cfgt::ResetEngine();
        // Zeroed so that the check at the end of the loop can tell a read-only start, which leaves
        // it at 0, from a writable one, which sets it to 8.
        sys_set_global_pseg_recv_times(0);
        WriteSystem(main_, c.ps, Page(c.ps, c.policy), c.policy);
        WriteCtl(false);
        // 10 lies below the lower bound of every page size used here: 16, 32, 64 and 128 for 4096,
        // 8192, 16384 and 32768. So each case expects the value to be raised.
        ini_set_value(INI_PARA_TEMP_SIZE, 10);
        // Differs from the 15 in the page, so the check below proves that the page's value
        // replaced it.
        ini_set_value(INI_PARA_PWD_POLICY, 31);
        ini_sysinfo rec;
        ASSERT_EQ(Start(c.writable, &rec), 0) << err;
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_PAGE_SIZE), (int32_t)c.ps);
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_EXTENT_SIZE), 16);
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_LOG_PAGE_SIZE), 512);
        EXPECT_EQ(RunV(INI_PARA_PAGE_CHKSUM_POLICY), c.policy);
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_STR_CASE_SENSITIVE), 1);
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_CHARSET), 2);
        EXPECT_EQ(RunV(INI_PARA_PAGE_TAIL_SIZE), 8);
        EXPECT_EQ(RunV(INI_PARA_DB_BLOCK_ENC_ID), 2049);
        EXPECT_EQ(RunV(INI_PARA_ENABLE_PAGE_CHECK), 1);
        EXPECT_EQ(RunV(INI_PARA_TIME_ZONE), 480);
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_PAGE_TAIL_POS), (int32_t)c.ps - 8);
        // The negated size works as a mask that rounds an offset down to a page start: -8192 is
        // 0xFFFFE000.
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_PAGE_SIZE_MASK), -(int32_t)c.ps);
        // An extent of 16 pages counted in units of 1024 bytes: 16 * 8192 / 1024 is 128, the same
        // as 8192 / 64.
        EXPECT_EQ(RunV(INI_PARA_GLOBAL_EXTENT_N), (int32_t)c.ps / 64);
        EXPECT_EQ(RunV(INI_PARA_KLT_NODE), 1);
        EXPECT_EQ(ini_get_db_magic(), 0xDB0001u);
        EXPECT_EQ(ini_get_pmnt_magic(), 0xAB0002u);
        EXPECT_EQ(ini_get_global_version(), 0x08010203u);
        EXPECT_EQ(ini_get_db_version(), 0x7000Bu);
        EXPECT_EQ(RunV(INI_PARA_PWD_POLICY), 15);
        EXPECT_EQ(RunV(INI_PARA_PWD_MIN_LEN), 9);
        EXPECT_EQ(RunV(INI_PARA_ENABLE_OBJ_REUSE), 1);
        EXPECT_EQ(RunV(INI_PARA_SEC_PRIV_MODE), 1);
        EXPECT_EQ(RunV(INI_PARA_RESTRICT_DBA), 1); /* SEC_PRIV_MODE 1 */
        EXPECT_EQ(RunV(INI_PARA_ENABLE_AUDIT), 1);
        EXPECT_EQ(global_sysinfo_load, 1);
        /* Key switch 0: the plain block key at 340 and no key length. */
        EXPECT_EQ((uint8_t)ini_txt(&global_ini_info, INI_PARA_DB_BLOCK_ENC_KEY)[0], 0x40);
        EXPECT_EQ(rec.block_key_len, 0u);
        /* TEMP_SIZE bounds follow the page size. */
        int32_t tmin = (int32_t)((int64_t)c.ps * 4096 / 1048576);
        EXPECT_EQ(xqini_alter_array_1[INI_PARA_TEMP_SIZE].min_value, tmin);
        // The product is formed in 64 bits because 8 * 2147483647 no longer fits 32. For 8192 it
        // gives 16777215 after the division drops the remainder.
        EXPECT_EQ(xqini_alter_array_1[INI_PARA_TEMP_SIZE].max_value,
                  (int32_t)((int64_t)(c.ps / 1024) * 2147483647LL / 1024));
        EXPECT_EQ(RunV(INI_PARA_TEMP_SIZE), 10 < tmin ? tmin : 10);
        if (c.ps == 8192) {
            EXPECT_EQ(tmin, 32);
            EXPECT_EQ(xqini_alter_array_1[INI_PARA_TEMP_SIZE].max_value, 16777215);
            EXPECT_NE(err.find("TEMP_SIZE is illegal, use min value!"), std::string::npos);
        }
        /* The recovery count rises only on the writable path. */
        Bytes p4 = Page4(main_, c.ps);
        // The page starts with 7. A read-only start must not write to the file, so the count there
        // stays at 7.
        EXPECT_EQ(cpu_read_4bytes(&p4[3319]), c.writable ? 8u : 7u);
        EXPECT_EQ(sys_get_pseg_recv_times(), c.writable ? 8 : 0);
    }
}

// The mirror stands in for a main page that fails its check, and a writable start then repairs the
// main file from it.
TEST_F(SysinfoTest, DamagedMainCopyIsReadFromTheMirror)
{
    Bytes good = Page(8192, 1);
    WriteSystem(mirror_, 8192, good, 1);
    Bytes p = good;
    p[45] = 3; /* the main copy differs and is not sealed */
    WriteSystem(main_, 8192, p, 1);
    Bytes f = ReadRaw(main_);
    // Changed after sealing, at file offset 32813, so the stored check word no longer fits. The 3
    // set above was sealed along with the page and would not by itself make the check fail.
    f[8192 * 4 + 45] = 9;
    WriteRaw(main_, f);
    WriteCtl(true);
    ASSERT_EQ(Start(1), 0) << err;
    EXPECT_EQ(RunV(INI_PARA_GLOBAL_CHARSET), 2);
    /* Both files now hold the mirror's page, sealed. */
    Bytes m4 = Page4(main_, 8192), r4 = Page4(mirror_, 8192);
    // Compared before the check below, since checking a page under policy 1 rewrites bytes in the
    // buffer.
    EXPECT_EQ(m4, r4);
    EXPECT_EQ(m4[45], 2);
    ini_set_value(INI_PARA_PAGE_CHKSUM_POLICY, 1);
    EXPECT_EQ(ini_check_code(m4.data(), 8192), 1);

    /* A missing mirror file: only the main file is read and written. */
    Reset();
    // The control file still names the mirror, so this start meets a second copy that is recorded
    // but absent.
    unlink(mirror_.c_str());
    EXPECT_EQ(Start(1), 0) << err;
}

TEST_F(SysinfoTest, SecurityBytesOnWritableAndReadOnlyStarts)
{
    for (int32_t writable : {1, 0}) {
        SCOPED_TRACE(writable);
        cfgt::ResetEngine();
        Bytes p = Page(8192, 0);
        // Clears bytes 2378 to 2388, from the password policy to SEC_PRIV_MODE, as in a page whose
        // security settings were never filled in.
        memset(&p[2378], 0, 11);
        p[2418] = 0;
        WriteSystem(main_, 8192, p, 0);
        WriteCtl(false);
        // These running values are what a writable start is expected to copy into the empty page
        // fields, hence numbers other than those of Page.
        ini_set_value(INI_PARA_PWD_POLICY, 31);
        ini_set_value(INI_PARA_PWD_MIN_LEN, 12);
        ini_set_value(INI_PARA_SEC_PRIV_MODE, 0);
        ASSERT_EQ(Start(writable), 0) << err;
        Bytes p4 = Page4(main_, 8192);
        // A read-only start leaves the zeros in the file, so page and running set differ
        // afterwards.
        EXPECT_EQ(p4[2378], writable ? 31 : 0);
        EXPECT_EQ(p4[2379], writable ? 12 : 0);
        /* A 0 from the page is outside PWD_MIN_LEN's range: the value stays; the
         * policy byte 0 fails the policy test and becomes 15 (low bits set). */
        EXPECT_EQ(RunV(INI_PARA_PWD_POLICY), writable ? 31 : 15);
        EXPECT_EQ(RunV(INI_PARA_PWD_MIN_LEN), 12);
    }
}

// A page with 0 at 2373 is converted on a writable start. The length-prefixed block moves from
// 2020 to 1892, and its old length is set to 0.
TEST_F(SysinfoTest, LayoutUpgrade)
{
    Bytes p = Page(8192, 0);
    p[2373] = 0;
    cpu_write_2bytes(&p[2020], 5);
    memcpy(&p[2022], "KEYBL", 5);
    p[2170] = 1;
    p[3000] = 0x77;
    WriteSystem(main_, 8192, p, 0);
    // The control file carries rpkg_version 3 here instead of the default 4 of the other tests.
    WriteCtl(false, 3);
    ASSERT_EQ(Start(1), 0) << err;
    Bytes p4 = Page4(main_, 8192);
    // 2373 lies inside the range cleared from 2044 on, so the new mark can only be written after
    // the clearing.
    EXPECT_EQ(p4[2373], 17);
    EXPECT_EQ(cpu_read_2bytes(&p4[1892]), 5u);
    EXPECT_EQ(memcmp(&p4[1894], "KEYBL", 5), 0);
    EXPECT_EQ(cpu_read_2bytes(&p4[2020]), 0u);
    EXPECT_EQ(p4[2043], 1);
    EXPECT_EQ(RunV(INI_PARA_ENABLE_AUDIT), 1);
    EXPECT_EQ(p4[3000], 0); /* cleared from 2044 on */
}

TEST_F(SysinfoTest, KeysThroughTheHostHooks)
{
    Bytes p = Page(8192, 0);
    // Switches on encrypted keys. With 0 here the plain key at 340 is used and the hooks play no
    // part.
    cpu_write_2bytes(&p[671], 1);
    WriteSystem(main_, 8192, p, 0);
    WriteCtl(false);
    InstallKeyHooks();
    ini_sysinfo rec;
    ASSERT_EQ(Start(0, &rec), 0) << err;
    // The lengths follow the hook chain: 16 for the server key, 32 for the database key made from
    // it, and 24 for each key made from that.
    EXPECT_EQ(rec.svr_key_len, 16u);
    EXPECT_EQ(rec.db_key_len, 32u);
    EXPECT_EQ(rec.block_key_len, 24u);
    EXPECT_EQ(global_ini_info.global_svr_key_len, 16);
    EXPECT_EQ(global_ini_info.global_db_key[0], 'D');
    EXPECT_EQ(RunV(INI_PARA_DB_BLOCK_ENC_KEY_LEN), 24);
    EXPECT_EQ(ini_txt(&global_ini_info, INI_PARA_DB_BLOCK_ENC_KEY)[0], 'B');
    EXPECT_EQ(RunV(INI_PARA_RLOG_ENC_KEY_LEN), 24);
    EXPECT_EQ(global_ini_info.global_hmac_key[0], 'H');
    // The record holds key bytes of its own, so they are wiped separately from the copies in
    // global_ini_info.
    ini_sysinfo_wipe_keys(&rec);
    EXPECT_EQ(rec.db_key[0], 0);

    const char* texts[] = {"Global DB block key decrypt failed!!",
                           "Global rlog key decrypt failed!!", "Global hmac key decrypt failed!!"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Lets one hook of the last stage fail at a time. Its number is also the index of the
        // message that is expected.
        g_fail_at = i;
        EXPECT_EQ(Start(0), INI_ERR_SYS_INVALID);
        EXPECT_NE(err.find(texts[i]), std::string::npos) << err;
        EXPECT_NE(err.find("Server exit!!"), std::string::npos);
    }
    // Without hooks the start stops at the server key, the first link of the chain, so the message
    // differs from the three above.
    memset(&global_cfg_hook, 0, sizeof global_cfg_hook);
    EXPECT_EQ(Start(0), INI_ERR_SYS_INVALID);
    EXPECT_NE(err.find("Server key decrypt failed!!"), std::string::npos);
}

// Each row breaks one rule of an otherwise valid page. The edit happens before sealing, so a
// refusal comes from the field and not from the check word.
TEST_F(SysinfoTest, RefusedPages)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        int32_t rc;
    } cases[] = {
        {"page check id without hash check", [](Bytes& p) { cpu_write_4bytes(&p[61], 5); },
         INI_ERR_SYS_INVALID},
        {"crypto name longer than its field", [](Bytes& p) { p[1247] = 200; }, INI_ERR_SYS_INVALID},
        {"kept text longer than its field", [](Bytes& p) { p[380] = 133; }, INI_ERR_SYS_INVALID},
        {"block longer than 148", [](Bytes& p) { cpu_write_2bytes(&p[1892], 149); },
         INI_ERR_SYS_INVALID},
        {"page check id with hash check",
         [](Bytes& p) {
             // The same id 5 that the first row has refused is accepted here, because byte 516 is
             // 2 and not the 1 set by Page.
             cpu_write_4bytes(&p[61], 5);
             p[516] = 2;
         },
         0},
        {"crypto name of 131",
         [](Bytes& p) {
             // 131 characters fit the page field, while 200 do not. The running parameter takes
             // fewer than the page, so the name is cut.
             p[1247] = 131;
             memset(&p[1248], 'c', 131);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cfgt::ResetEngine();
        Bytes p = Page(8192, 0);
        c.edit(p);
        WriteSystem(main_, 8192, p, 0);
        WriteCtl(false);
        EXPECT_EQ(Start(0), c.rc) << err;
    }
    // Looks at what the last row left in the running set, so the row with 131 characters must stay
    // last. 128 of them are kept.
    EXPECT_EQ(strlen(ini_txt(&global_ini_info, INI_PARA_EXTERNAL_CRYPTO_NAME)), 128u);

    /* A page that fails its check in both copies, a header that fails. */
    Reset();
    Bytes f = ReadRaw(main_);
    // One bit of page 4 changed after sealing. The control file names no mirror here, so there is
    // no other copy to read.
    f[8192 * 4 + 100] ^= 1;
    WriteRaw(main_, f);
    EXPECT_EQ(Start(0), INI_ERR_SYS_COPY);
    // Now page 0 is damaged as well. Page 4 is still bad, yet the error changes, which shows that
    // the header is checked first.
    f[100] ^= 1;
    WriteRaw(main_, f);
    EXPECT_EQ(Start(0), INI_ERR_SYS_INVALID);
    EXPECT_NE(err.find("System information is invalid,please check"), std::string::npos);
    unlink(main_.c_str());
    EXPECT_EQ(Start(0), INI_ERR_SYS_MISSING);
}

// Byte 981 marks the pending first start, and the control file has the older database version
// 0x7000A. Only the writable start is refused; a read-only one upgrades nothing and succeeds.
TEST_F(SysinfoTest, FirstStartPendingRefusesTheUpgradePath)
{
    Bytes p = Page(8192, 0);
    p[981] = 1;
    WriteSystem(main_, 8192, p, 0);
    WriteCtl(false, 4, 0x7000A);
    EXPECT_EQ(Start(1), -1);
    EXPECT_NE(err.find("cannot upgrade"), std::string::npos);
    EXPECT_EQ(Start(0), 0);
}

TEST_F(SysinfoTest, NoSystemFileInTheControlFile)
{
    ctl_info* info = ctl_info_create();
    info->global_version = 1;
    info->db_version = 1;
    xqtime t = xqtime_now(nullptr, 0);
    // The only table space has id 1, whereas WriteCtl records SYSTEM under id 0, so the lookup of
    // the SYSTEM id finds nothing.
    ASSERT_EQ(ctl_add_table_space_low(info, 1, 0, 0, 0, "MAIN", "", "", nullptr, 0, &t, &t, 0), 0);
    std::string ctl = dir.Path("xq.ctl");
    ASSERT_EQ(ctl_write_to_file(nullptr, ctl.c_str(), "t", 1, info), 0);
    ctl_info_destory_low(info);
    ctl_sys_add_file(ctl.c_str(), 0);
    EXPECT_EQ(Start(1), INI_ERR_SYS_MISSING);
    EXPECT_NE(err.find("FIL_TS_SYSTEM_ID can not find in ctl file."), std::string::npos);
    ctl_sys_enter(); /* the control file's mutex was released */
    ctl_sys_exit();
}

// This start path gets the caller's page size of 8192 but reports the 16384 found in the file,
// next to the extent size, magics and modes.
TEST_F(SysinfoTest, BufferPoolNodePath)
{
    Bytes p = Page(16384, 0);
    p[2389] = 2;
    cpu_write_4bytes(&p[2390], 0x5150);
    p[2374] = 1;
    p[2712] = 1;
    WriteSystem(main_, 16384, p, 0);
    WriteCtl(false);
    uint32_t pm = 0, dm = 0, hps = 0;
    // Starting values differ from the expected results, so an output that is never written can't
    // pass by chance: mode begins at 9 and must become 2, redo begins at 9 and must become 0.
    uint8_t mode = 9, delta = 0, redo = 9, check = 0;
    uint16_t ext = 0, lps = 0;
    ASSERT_EQ(ini_sysinfo_read_for_bp(nullptr, 8192, &pm, &dm, &mode, &delta, &redo, &check, &hps,
                                      &ext, &lps, 1, 0),
              0);
    EXPECT_EQ(hps, 16384u);
    EXPECT_EQ(ext, 16);
    EXPECT_EQ(pm, 0xAB0002u);
    EXPECT_EQ(dm, 0xDB0001u);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(delta, 1);
    EXPECT_EQ(redo, 0);
    EXPECT_EQ(check, 1);
    EXPECT_EQ(ini_get_dpc_magic(), 0x5150u);
    EXPECT_EQ(RunV(INI_PARA_DPC_TENANCY), 1);
}

// The two cipher readers return 1 for success and 0 for failure, while the sbpc function returns 0
// for success. len goes in as the buffer size and comes back as the key length, so it is set again
// before a call that needs the full size.
TEST_F(SysinfoTest, KeyFiles)
{
    ini_set_str_value(INI_PARA_SYSTEM_PATH, dir.root().c_str());
    uint8_t buf[64];
    uint32_t len = sizeof buf;
    EXPECT_EQ(ini_get_dbctrl_svr_key_file_cipher(nullptr, buf, &len, nullptr, 0), 0);
    dir.Write("xq_service.prikey", "0123456789");
    EXPECT_EQ(ini_get_dbctrl_svr_key_file_cipher(nullptr, buf, &len, nullptr, 0), 1);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(memcmp(buf, "0123456789", 10), 0);
    // Less room than the 10 bytes of the key: the call fails instead of giving back a shortened
    // key.
    len = 5;
    EXPECT_EQ(ini_get_dbctrl_svr_key_file_cipher(nullptr, buf, &len, nullptr, 0), 0);

    Bytes ext(1100, 0);
    // The external file holds a 4-byte length at 1024 and the key right after it at 1028.
    cpu_write_4bytes(&ext[1024], 6);
    memcpy(&ext[1028], "EXTKEY", 6);
    WriteRaw(dir.Path("xq_external.config"), ext);
    len = sizeof buf;
    EXPECT_EQ(ini_get_dbctrl_svr_key_external_cipher(nullptr, buf, &len), 1);
    EXPECT_EQ(len, 6u);
    // A length of 8188 goes beyond both the 1100-byte file and the 64-byte buffer, so the reader
    // must refuse it.
    cpu_write_4bytes(&ext[1024], 8188);
    WriteRaw(dir.Path("xq_external.config"), ext);
    len = sizeof buf;
    EXPECT_EQ(ini_get_dbctrl_svr_key_external_cipher(nullptr, buf, &len), 0);

    len = sizeof buf;
    EXPECT_EQ(ini_sysinfo_get_svrkey_file_for_sbpc(nullptr, buf, &len), 0);
    EXPECT_EQ(len, 10u);
    // With a crypto name set, the call that has just succeeded fails, while the external file
    // still states the length 8188.
    ini_set_str_value(INI_PARA_EXTERNAL_CRYPTO_NAME, "plug");
    len = sizeof buf;
    EXPECT_EQ(ini_sysinfo_get_svrkey_file_for_sbpc(nullptr, buf, &len), INI_ERR_SYS_INVALID);
    // The flag takes precedence over the crypto name: the call succeeds again, with an empty key.
    ini_set_value(INI_PARA_USBKEY_FLAG, 1);
    len = sizeof buf;
    EXPECT_EQ(ini_sysinfo_get_svrkey_file_for_sbpc(nullptr, buf, &len), 0);
    EXPECT_EQ(len, 0u);
}

// A refused value is expected to show what was there before: 14 shows the initial 15, 32 shows 31,
// 7 shows the initial 8 and -1 shows 48. The rows therefore depend on their order.
TEST_F(SysinfoTest, SecuritySetterKeepsToTheRange)
{
    struct Case {
        uint32_t n;
        int32_t value;
        int32_t want;
    } cases[] = {{INI_PARA_PWD_POLICY, 14, 15},  {INI_PARA_PWD_POLICY, 31, 31},
                 {INI_PARA_PWD_POLICY, 32, 31},  {INI_PARA_PWD_MIN_LEN, 7, 8},
                 {INI_PARA_PWD_MIN_LEN, 48, 48}, {INI_PARA_PWD_MIN_LEN, -1, 48}};
    ini_set_value(INI_PARA_PWD_POLICY, 15);
    ini_set_value(INI_PARA_PWD_MIN_LEN, 8);
    for (const Case& c : cases) {
        ini_set_secini(c.n, c.value);
        EXPECT_EQ(RunV(c.n), c.want) << c.n << " " << c.value;
    }
}

TEST_F(SysinfoTest, DatabaseVersionInTheControlFile)
{
    WriteCtl(false, 4, 0x70001);
    // Set beforehand so that the test can see the version update clear it.
    ini_set_db_version_ddl_lock(1);
    EXPECT_EQ(ini_ctl_update_db_version(nullptr, 0x70009), 0);
    EXPECT_EQ(ini_get_db_version(), 0x70009u);
    EXPECT_EQ(ini_get_db_version_ddl_lock(), 0);
    // Read back from disk, because the running value alone would not prove that the control file
    // was rewritten. The reader allocates the structure and the test frees it.
    ctl_info* info = nullptr;
    ASSERT_EQ(ctl_read_from_file(nullptr, dir.Path("xq.ctl").c_str(), &info, 0), 0);
    EXPECT_EQ(info->db_version, 0x70009u);
    ctl_info_destory_low(info);
}

/* ---------------------------------------------------------------- derived values */

TEST_F(SysinfoTest, DerivedValuesTable)
{
    // Each row sets parameters on a reset engine and compares one derived number. Examples: two
    // 4096-byte slices with 16 extra bytes each plus a tail of 8 make 40; 4 and 2 parallel threads
    // make 6; of 4 and 9 the larger counts; the maximum record of 4041 is half the free size of
    // 8082.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int32_t>> set;
        std::function<int64_t()> get;
        int64_t want;
    } cases[] = {
        {"rlog size unset", {}, [] { return ini_get_ckpt_rlog_size(); }, -2},
        {"dirty pages unset", {}, [] { return ini_get_ckpt_dirty_pages(); }, -2},
        {"redos parallel unset", {}, [] { return ini_get_real_redos_parallel_num(nullptr); }, 1},
        {"write time-out unset", {}, [] { return ini_rlog_write_timeout_get(nullptr); }, 0},
        {"async suspend unset", {}, [] { return ini_get_async_suspend_timeout(nullptr); }, 15},
        {"backup cipher unset",
         {},
         [] { return ini_get_external_cipher_id_for_backup(nullptr); },
         2052},
        {"backup hash unset",
         {},
         [] { return ini_get_external_hash_id_for_backup(nullptr); },
         4608},
        {"sql log mask unset", {}, [] { return ini_get_sql_log_mask(); }, 0},
        {"recv parallel unset", {}, [] { return ini_get_real_redos_recv_pll_num(nullptr); }, 0},
        {"mysql div zero unset", {}, [] { return ini_is_mysql_div_zero(nullptr); }, 0},
        {"oracle date unset", {}, [] { return ini_enable_oracle_date_fmt(); }, 0},
        {"io 10 one node",
         {{INI_PARA_IO_TIMEOUT, 10}, {INI_PARA_KLT_N_OK_EP, 1}},
         [] { return ini_rlog_write_timeout_get(nullptr); },
         15},
        {"io 300 two nodes",
         {{INI_PARA_IO_TIMEOUT, 300},
          {INI_PARA_KLT_N_OK_EP, 2},
          {INI_PARA_KLT_SLOT_WAIT_TIMEOUT, 100}},
         [] { return ini_rlog_write_timeout_get(nullptr); },
         50},
        {"suspend below time-out",
         {{INI_PARA_IO_TIMEOUT, 300}, {INI_PARA_DW_SUSPEND_TIME, 20}},
         [] { return ini_calc_suspend_time(nullptr, 0); },
         20},
        {"free size",
         {{INI_PARA_GLOBAL_PAGE_SIZE, 8192}, {INI_PARA_PAGE_TAIL_SIZE, 8}},
         [] { return ini_get_page_free_size(); },
         8082},
        {"max record",
         {{INI_PARA_GLOBAL_PAGE_SIZE, 8192}, {INI_PARA_PAGE_TAIL_SIZE, 8}},
         [] { return (int64_t)ini_get_max_rec_len(); },
         4041},
        {"page tail with slices",
         {{INI_PARA_GLOBAL_PAGE_SIZE, 8192},
          {INI_PARA_PAGE_ENC_SLICE_SIZE, 4096},
          {INI_PARA_DB_ENC_EXTEND_SIZE, 16}},
         [] { return (int64_t)ini_calc_page_tail_size(8); },
         40},
        {"redos parallel",
         {{INI_PARA_REDOS_PARALLEL_NUM, 4}, {INI_PARA_REDOS_ROLL_PARALLEL_NUM, 2}},
         [] { return (int64_t)ini_get_real_redos_parallel_num(nullptr); },
         6},
        {"redo recv max",
         {{INI_PARA_REDOS_PARALLEL_NUM, 4}, {INI_PARA_REDO_PARALLEL_NUM, 9}},
         [] { return (int64_t)ini_get_real_redo_recv_pll_num(nullptr); },
         9},
        {"scan pages",
         {{INI_PARA_KLT_NODE, 4}},
         [] { return (int64_t)ini_max_scan_pages_get(nullptr, 2, 0, 0); },
         128},
        {"mysql strict 1 tolerant",
         {{INI_PARA_COMPATIBLE_MODE, 4}, {INI_PARA_MY_STRICT_TABLES, 1}},
         [] { return ini_is_mysql_fault_tolerant_tenant(nullptr); },
         0},
        {"mysql strict 1 div",
         {{INI_PARA_COMPATIBLE_MODE, 4}, {INI_PARA_MY_STRICT_TABLES, 1}},
         [] {
             // Four checks are added up, so the expected 4 stands for one from each. A lower sum
             // means that at least one is off, without saying which.
             return ini_is_mysql_div_zero(nullptr) + ini_is_mysql_cast_char_compatible(nullptr) +
                    ini_is_mysql_cast_charn_compatible(nullptr) +
                    ini_is_mysql_illegal_varchar_cast_digit(nullptr);
         },
         4},
        {"mysql strict 0",
         {{INI_PARA_COMPATIBLE_MODE, 4}, {INI_PARA_MY_STRICT_TABLES, 0}},
         [] { return ini_is_mysql_fault_tolerant_tenant(nullptr); },
         1},
        {"oracle date",
         {{INI_PARA_COMPATIBLE_MODE, 2}, {INI_PARA_ORA_DATE_FMT, 1}},
         [] { return ini_enable_oracle_date_fmt(); },
         1},
        {"bs is sp or bp",
         {{INI_PARA_DPC_MODE, 4}},
         [] { return is_dpc_sp_or_bp() + is_dpc_bs() + is_dpc_bp(); },
         2},
        {"heart beat raised",
         {{INI_PARA_CONN_HEART_BEAT_INTERVAL, 10}, {INI_PARA_CONN_HEART_BEAT_TIMEOUT, 20}},
         [] {
             // The function corrects the parameter in place, so the row reads it back afterwards.
             // A time-out of 20 with an interval of 10 becomes 30, three intervals.
             ini_check_heart_beat(nullptr);
             return (int64_t)RunV(INI_PARA_CONN_HEART_BEAT_TIMEOUT);
         },
         30},
        {"heart beat off",
         {{INI_PARA_CONN_HEART_BEAT_INTERVAL, 0}, {INI_PARA_CONN_HEART_BEAT_TIMEOUT, 20}},
         [] {
             // An interval of 0 turns the heart beat off, and the time-out of 20 drops to 0 with
             // it.
             ini_check_heart_beat(nullptr);
             return (int64_t)RunV(INI_PARA_CONN_HEART_BEAT_TIMEOUT);
         },
         0},
        {"monitor bp",
         {{INI_PARA_ENABLE_MONITOR, 1}, {INI_PARA_ENABLE_MONITOR_BP, 1}},
         [] { return ini_enable_monitor_bp(); },
         1},
        {"presearch bit",
         {{INI_PARA_USE_PLN_POOL, 1}, {INI_PARA_ENABLE_PLN_PRESEARCH, 2}},
         [] { return ini_enable_pln_presearch(nullptr); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a reset for each row, parameters of earlier rows would leak into later ones, and
        // the rows that expect unset values would depend on their place.
        cfgt::ResetEngine();
        for (const auto& kv : c.set) {
            ini_set_value(kv.first, kv.second);
        }
        EXPECT_EQ(c.get(), c.want);
    }
    cfgt::ResetEngine();
    EXPECT_EQ(ini_get_dpc_mode_by_name("bs"), 4);
    EXPECT_EQ(ini_get_dpc_mode_by_name("xx"), 0);
    // The name is matched without regard to case, while the unknown "xx" above gives 0.
    EXPECT_EQ(ini_get_dpc_mode_by_name("Mp"), 1);
    // Larger than 32 bits can hold, so a parser that narrows the number would be noticed.
    strcpy(global_ini_info.redo_until_lsn, "12345678901");
    EXPECT_EQ(ini_get_redo_until_lsn(), 12345678901ull);
    // One trailing letter makes the whole text invalid: the result is 0 and not the leading 12.
    strcpy(global_ini_info.redo_until_lsn, "12a");
    EXPECT_EQ(ini_get_redo_until_lsn(), 0u);
    global_ini_info.global_version = 0x08010203;
    // Five characters and the terminating zero. The limit of 5 passed below leaves the zero out,
    // and so the version text is cut after "V8.1.".
    char v[6];
    EXPECT_STREQ(ini_get_global_version_str(v, 5), "V8.1.");
    EXPECT_NE(ini_get_instance_addr()[0], '\0');
    global_ini_info.max_data_len = 8000;
    // 3200 is two fifths of 8000.
    EXPECT_EQ(ini_get_max_innr_data_len(), 3200u);
    // -1 means not yet worked out. The getter then derives the mode from the text and stores it,
    // which the last expectation checks.
    global_ini_info.commit_write_mode = -1;
    strcpy(global_ini_info.commit_write, "WAIT");
    EXPECT_EQ(ini_get_commit_write_value(nullptr), 1);
    EXPECT_EQ(global_ini_info.commit_write_mode, 1);
}

}  // namespace

namespace {

using SysinfoDeathTest = SysinfoTest;

// googletest runs suites whose names end in DeathTest before the others, which is why this test
// uses the alias instead of the fixture's own name.
TEST_F(SysinfoDeathTest, OldEncryptedDatabaseWithPageCheckStops)
{
    Bytes p = Page(8192, 0);
    // Together with the cipher id 2050 at 972, and with page checking left on by Page, this is the
    // combination that ends the process.
    p[2376] = 0;
    cpu_write_4bytes(&p[972], 2050);
    WriteSystem(main_, 8192, p, 0);
    WriteCtl(false);
    // The call runs in a child process, so its exit doesn't take the test program with it. The
    // text is matched against what the child writes to stderr.
    EXPECT_DEATH(ini_sysinfo_read_and_check(nullptr, 0, nullptr),
                 "not support db with page check and encrpt");
}

}  // namespace

namespace {

// A record that agrees with the page causes no write; a difference is written to every copy the
// control file names.
TEST_F(SysinfoTest, BufferPoolPageFollowsTheMp)
{
    Bytes p = Page(8192, 0);
    WriteSystem(main_, 8192, p, 0);
    WriteSystem(mirror_, 8192, p, 0);
    WriteCtl(true);
    ini_sysinfo rec{};
    Bytes sealed = Page4(main_, 8192);
    // Filling the record from the page itself gives the matching starting point, so each later
    // difference is one that the test introduces.
    ASSERT_EQ(ini_fill_sysinfo2(nullptr, &rec, sealed.data()), 0);
    rec.page_tail_size = 0; /* as the page holds it */
    Bytes m0 = ReadRaw(main_), r0 = ReadRaw(mirror_);

    /* The record agrees with the page: nothing is written. */
    ASSERT_EQ(ini_sysinfo_modify_bp_from_mp(nullptr, 8192, &rec), 0);
    EXPECT_EQ(ReadRaw(main_), m0);
    EXPECT_EQ(ReadRaw(mirror_), r0);
    // The counter in memory is one above the page's 7 although the file wasn't touched.
    EXPECT_EQ(sys_get_pseg_recv_times(), 8);

    /* A differing field is written into both files with the counter. */
    rec.charset = 3;
    // Entry 5 of sec_2383 belongs to page byte 2388, which is checked below.
    rec.sec_2383[5] = 2;
    ASSERT_EQ(ini_sysinfo_modify_bp_from_mp(nullptr, 8192, &rec), 0);
    for (const std::string& f : {main_, mirror_}) {
        SCOPED_TRACE(f);
        Bytes p4 = Page4(f, 8192);
        EXPECT_EQ(p4[45], 3);
        EXPECT_EQ(p4[2388], 2);
        // 8 and not 9: the call before wrote nothing, so the file still had 7 when this one raised
        // it.
        EXPECT_EQ(cpu_read_4bytes(&p4[3319]), 8u);
        EXPECT_EQ(ini_check_code(p4.data(), 8192), 1);
    }

    /* Without a mirror only the main file changes. */
    ctl_sys_destory();
    WriteCtl(false);
    Bytes before = ReadRaw(mirror_);
    rec.charset = 4;
    ASSERT_EQ(ini_sysinfo_modify_bp_from_mp(nullptr, 8192, &rec), 0);
    EXPECT_EQ(Page4(main_, 8192)[45], 4);
    EXPECT_EQ(ReadRaw(mirror_), before);
    // A page size that is not valid is refused with an error.
    EXPECT_EQ(ini_sysinfo_modify_bp_from_mp(nullptr, 1000, &rec), INI_ERR_SYS_INVALID);
}

}  // namespace
