/* The control file: its image byte for byte, reading damaged files, storage-server
 * copies, the writer's safety copy and timed backups, the registry operations and
 * the self-contained operations on a real file in a scratch directory, and the
 * temporary control file. */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cfg/ctl_priv.h"
#include "cfg_read_test.h"
#include "xq/cpu.h"
#include "xq/ini.h"
#include "xq/utl.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test its own times: only the day varies, so At(4) and At(5) stay apart and a swapped
// creation and modification time shows up in a comparison. day must be a valid day of March.
xqtime
At(int32_t day)
{
    xqtime t;
    xqtime_encode_low(&t, 2024, 3, day, 10, 20, 30, 0, 1000);
    return t;
}

/* A record with the database-wide values a readable file needs. */
ctl_info*
NewInfo()
{
    ctl_info* info = ctl_info_create();
    // The reader refuses a file whose global or database version is 0, so both get a value here. A
    // record from this function still has no tablespace, and a count of 0 is refused as well;
    // tests add at least one before reading back.
    info->global_version = 0x08010203u;
    info->db_version = 0x00070001u;
    info->svr_mode = 1;
    info->oguid = 77;
    info->sguid = 88;
    // The values from here on are distinct numbers that later tests expect again, such as startup
    // count 12, sguid 88 and last startup At(1). Changing one means changing those expectations.
    info->n_node = 1;
    info->startup_cnt = 12;
    info->last_startup_time = At(1);
    info->rpkg_version = 4;
    info->db_role = 3;
    snprintf(info->name, sizeof info->name, "%s", "DB");
    return info;
}

// Lets unique_ptr free a record through the library's own destructor function, with its lists of
// tablespaces, files and paths. unique_ptr does not call the deleter for a null pointer, so an
// InfoPtr left empty by a failed read needs no special case.
struct InfoDeleter {
    void operator()(ctl_info* p) const { ctl_info_destory_low(p); }
};
using InfoPtr = std::unique_ptr<ctl_info, InfoDeleter>;

// Builds the file image in memory without touching the disk. The buffer is sized by
// ctl_info_len_calc, which is an upper bound, and then cut to the length the builder reports.
// EXPECT is used because ASSERT cannot return from a function that has a result.
Bytes
Image(ctl_info* info)
{
    Bytes b(ctl_info_len_calc(info));
    uint32_t len = 0;
    EXPECT_EQ(ctl_info_build_image(info, b.data(), (uint32_t)b.size(), &len), 0);
    b.resize(len);
    return b;
}

// Recomputes the checksum byte at offset 134 after a test has edited the body, so that the reader
// gets past the checksum and meets the edited field itself. The image must hold at least the full
// header.
void
Reseal(Bytes& b)
{
    uint32_t body_len = cpu_read_4bytes(b.data());
    // The length in the header may have been edited to exceed the real body; the smaller of the
    // two keeps the sum inside the vector.
    uint32_t n = std::min<uint32_t>(body_len, (uint32_t)b.size() - CTL_HEAD_LEN);
    b[134] = ctl_calc_chksum(0, b.data() + CTL_HEAD_LEN, n);
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed at the end of
// the statement and the bytes are on file before the next read.
void
WriteRaw(const std::string& path, const Bytes& b)
{
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

// Returns the whole file as bytes; a file that cannot be opened gives an empty vector, not an
// error.
Bytes
ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Lists the entries directly inside dir, without descending. The set makes comparisons independent
// of the order in which the file system returns them. A directory that does not exist throws.
std::set<std::string>
Names(const std::string& dir)
{
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        out.insert(e.path().filename().string());
    }
    return out;
}

// Walks the linked list in its own order and keeps duplicates, so a comparison checks both the
// sorting by id and repeated ids such as the two records with id 2.
std::vector<uint16_t>
Ids(const ctl_info* info)
{
    std::vector<uint16_t> v;
    for (const ctl_ts* ts = info->ts_first; ts != nullptr; ts = ts->next) {
        v.push_back(ts->id);
    }
    return v;
}

// Compares two times in the 12-byte form that the file stores, not as raw structs, so padding or
// detail which that form does not carry cannot make equal times differ.
bool
SameTime(const xqtime& a, const xqtime& b)
{
    uint8_t x[12], y[12];
    xqtime_to_org_fmt(&a, x);
    xqtime_to_org_fmt(&b, y);
    return memcmp(x, y, 12) == 0;
}

// Each test gets its own scratch directory and freshly initialised registries for the main and the
// temporary control file. Both registries are process-wide, so whatever a test registers has to be
// gone before the next one starts.
class CtlTest : public ::testing::Test {
protected:
    cfgt::ScratchDir dir;

    void SetUp() override
    {
        ASSERT_FALSE(dir.root().empty());
        cfgt::ResetEngine();
        // The settings are made after the reset, which would otherwise come behind them, and
        // before the registries are initialised. Tests that need another limit or backup number
        // override these two.
        ini_set_value(INI_PARA_TS_MAX_ID, 512);
        ini_set_value(INI_PARA_CTL_BAK_NUM, 3);
        ctl_sys_init();
        temp_ctl_sys_init();
        // Only the path is prepared; no file exists there until Install or a direct write creates
        // it.
        ctl = dir.Path("xq.ctl");
    }
    void TearDown() override
    {
        // The registries are taken down while the settings of the test are still in force, and
        // only then is the engine reset. ctl_sys_destory depends on the node kind, so a test that
        // changes that setting must restore it first.
        ctl_sys_destory();
        temp_ctl_sys_destory();
        cfgt::ResetEngine();
    }

    /* Writes info as the registered control file. */
    void Install(ctl_info* info)
    {
        // The file has to be written before it is registered: with 0 as second argument
        // ctl_sys_add_file ignores a path that does not exist. A failed ASSERT leaves only this
        // helper, not the calling test.
        ASSERT_EQ(ctl_write_to_file(nullptr, ctl.c_str(), __FILE__, __LINE__, info), 0);
        ctl_sys_add_file(ctl.c_str(), 0);
        ASSERT_EQ(ctl_sys_file_exist(ctl.c_str()), 1);
    }

    // Reads a file without strict mode, so problems come back as codes instead of stopping the
    // process. The caller owns the result, which is empty on failure; rc may be left out when only
    // the record matters.
    InfoPtr ReadBack(const std::string& path, int32_t* rc = nullptr)
    {
        ctl_info* info = nullptr;
        int32_t r = ctl_read_from_file(nullptr, path.c_str(), &info, 0);
        if (rc != nullptr) {
            *rc = r;
        }
        return InfoPtr(info);
    }

    // Adds an unencrypted tablespace without files, named after its id (id 6 gives TS6), with both
    // times set to At(2). A duplicate id makes the ASSERT fail.
    static void AddTs(ctl_info* info, uint16_t id, uint16_t seqno = 0)
    {
        xqtime t = At(2);
        std::string name = "TS" + std::to_string(id);
        ASSERT_EQ(ctl_add_table_space_low(info, id, seqno, 0, 0, name.c_str(), "", "", nullptr, 0,
                                          &t, &t, 0),
                  0);
    }

    std::string ctl;
};

/* ---------------------------------------------------------------- image */

TEST_F(CtlTest, ImageOfOnePlainTablespace)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    Install(info.get());
    Bytes b = ReadRaw(ctl);
    // The header takes 2048 bytes. The body needs 288 bytes for the tablespace record and 24 for
    // its two times, 312 in all, and is rounded up to 512: 2048 + 512 = 2560.
    ASSERT_EQ(b.size(), 2560u);
    EXPECT_EQ(cpu_read_4bytes(&b[0]), 512u);
    EXPECT_EQ(cpu_read_2bytes(&b[132]), 1u);
    EXPECT_EQ(cpu_read_4bytes(&b[258]), 288u); /* hts_off: end of section 1 */
    // This byte announces the record times and the one at 265 the further paths. Clearing either
    // makes the reader skip that section, as the damaged-file cases show.
    EXPECT_EQ(b[161], 0xAA);
    EXPECT_EQ(cpu_read_4bytes(&b[162]), 288u); /* no mirror paths */
    EXPECT_EQ(b[265], 31);
    // With no mirror paths the times start where section 1 ends, and the next section follows
    // them: 288 + 2 * 12 = 312.
    EXPECT_EQ(cpu_read_4bytes(&b[266]), 312u); /* 24 bytes of times */
    EXPECT_EQ(b[264], 1);
    EXPECT_EQ(cpu_read_4bytes(&b[143]), 0x08010203u);
    EXPECT_EQ(cpu_read_lint64(&b[170]), 12u);
    EXPECT_EQ(b[198], 3);
    for (size_t i = 2048 + 312; i < b.size(); i++) {
        ASSERT_EQ(b[i], 0) << i; /* 200 bytes of padding */
    }
    // Both sides are cast to the same signed byte, so the comparison does not depend on the
    // signedness of the checksum's type. The sum covers the full 512 bytes, padding included.
    EXPECT_EQ((int8_t)b[134], (int8_t)ctl_calc_chksum(0, &b[2048], 512));
}

TEST_F(CtlTest, ImageOfOneMirroredFile)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    xqtime t = At(3);
    std::string mirror = dir.Path("m/SYSTEM.DBF");
    // The mirror makes the image grow by a separate path section, which the file record points to
    // by offset.
    ASSERT_EQ(ctl_add_file_low(info.get(), 0, 0, 0, dir.Path("SYSTEM.DBF").c_str(), mirror.c_str(),
                               1, 2, 3, &t, &t, 1),
              0);
    Install(info.get());
    Bytes b = ReadRaw(ctl);
    // The body ends at 876 and is rounded up to the next multiple of 512, which is 1024; with the
    // header that makes 3072.
    ASSERT_EQ(b.size(), 3072u);
    EXPECT_EQ(cpu_read_4bytes(&b[0]), 1024u);
    // The tablespace record of 288 bytes is followed by a file record of 284, so section 1 ends at
    // 572.
    EXPECT_EQ(cpu_read_4bytes(&b[258]), 572u);
    // Offsets stored in the image count from the start of the body, so 2048 is added to find a
    // byte in the file. The file record begins at 288 and keeps its mirror offset 269 bytes in.
    EXPECT_EQ(cpu_read_4bytes(&b[2048 + 288 + 269]), 572u); /* the file's mirror_off */
    EXPECT_EQ(std::string((const char*)&b[2048 + 572]), mirror);
    // One mirror path occupies a fixed 256 bytes whatever its length: 572 + 256 = 828.
    EXPECT_EQ(cpu_read_4bytes(&b[162]), 828u);
    // The times now cover two records, the tablespace and its file, at 24 bytes each: 828 + 48 =
    // 876.
    EXPECT_EQ(cpu_read_4bytes(&b[266]), 876u);
    EXPECT_EQ(ctl_info_len_calc(info.get()), 3072u);
}

TEST_F(CtlTest, EveryFlippedBodyByteFailsTheChecksum)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    Bytes good = Image(info.get());
    std::string p = dir.Path("flip.ctl");
    // Starts behind the header because the checksum covers only the body. The loop runs to the end
    // of the image, so a changed padding byte must be detected too.
    for (size_t i = CTL_HEAD_LEN; i < good.size(); i++) {
        Bytes b = good;
        // One flipped bit is the smallest possible change, and each round starts again from the
        // good image, so two changes never cancel each other.
        b[i] ^= 0x01;
        WriteRaw(p, b);
        int32_t rc = 0;
        InfoPtr r = ReadBack(p, &rc);
        ASSERT_EQ(rc, CTL_ERR_DAMAGED) << i;
        ASSERT_EQ(r, nullptr);
    }
}

/* Every record kind written and read back, field by field. */
TEST_F(CtlTest, RoundTripOfEveryRecordKind)
{
    InfoPtr info(NewInfo());
    xqtime c = At(4), m = At(5);
    uint8_t key[40];
    // Gives a key of 40 different bytes, from 1 to 274 cut to 8 bits, so a shifted or shortened
    // copy cannot compare equal.
    for (uint32_t i = 0; i < sizeof key; i++) {
        key[i] = (uint8_t)(i * 7 + 1);
    }
    // Id 6 is added before 0 and 2, so the sorted result further down is the work of the
    // insertion. The last two values are wider than a byte, to show what the file format keeps of
    // them.
    ASSERT_EQ(ctl_add_table_space_ex_low(info.get(), 6, 0, 9, 2, "SECRET", "N2", "AES256_CBC", key,
                                         sizeof key, &c, &m, 300, 0x1FF, 0x1AB),
              0);
    AddTs(info.get(), 0);
    AddTs(info.get(), 2, 3);
    ASSERT_EQ(ctl_add_file_low(info.get(), 0, 0, 0, "/d/SYSTEM.DBF", "/m/SYSTEM.DBF", 0x1F1, 22, 33,
                               &c, &m, 3),
              0);
    ASSERT_EQ(ctl_add_file_low(info.get(), 0, 0, 1, "/d/SYSTEM1.DBF", nullptr, 4, 5, 6, &m, &c, 0),
              0);
    // The variant for the temporary control file takes one value more, 4242, which must come back
    // as fil_param5.
    ASSERT_EQ(temp_ctl_add_file_low(info.get(), 6, 0, 4, "/d/S.DBF", "", 7, 8, 9, &c, &c, 1, 4242),
              0);
    ASSERT_EQ(ctl_ts_add_huge_path_low(info.get(), 6, 0, "/h/one", 1, &c, &m), 0);
    ASSERT_EQ(ctl_ts_add_huge_path_low(info.get(), 6, 0, "/h/two", 1, &m, &m), 0);
    ASSERT_EQ(
        ctl_add_huge_table_space_low(info.get(), 3, "HMAIN", "$/dfs/h", 5, &c, &m, 11, 0xABCDEF),
        0);
    // A second path does not fit into the huge-tablespace record itself and goes to the section of
    // further paths, so this exercises that section as well.
    ASSERT_EQ(ctl_add_hts_path(info.get(), 3, "$/dfs/h2", 1, &m), 0);
    ASSERT_EQ(ctl_add_huge_table_space_low(info.get(), 1, "HPLAIN", "/hp", 2, &m, &c, 0, 0), 0);
    // Must exceed the largest tablespace id, here 6; the reader treats a stored next id that does
    // not as damage.
    info->next_tsid = 30;
    Install(info.get());

    InfoPtr r = ReadBack(ctl);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "DB");
    EXPECT_EQ(r->svr_mode, 1u);
    EXPECT_EQ(r->oguid, 77u);
    EXPECT_EQ(r->sguid, 88u);
    EXPECT_EQ(r->global_version, 0x08010203u);
    EXPECT_EQ(r->db_version, 0x00070001u);
    EXPECT_EQ(r->rpkg_version, 4u);
    EXPECT_EQ(r->db_role, 3);
    EXPECT_EQ(r->startup_cnt, 12u);
    EXPECT_TRUE(SameTime(r->last_startup_time, At(1)));
    EXPECT_EQ(r->next_tsid, 30);
    // Derived from the largest huge-tablespace id: 3 + 1 = 4.
    EXPECT_EQ(r->next_hts_id, 4);
    // A control file in an ordinary directory counts as a single copy; only the storage server
    // reports more.
    EXPECT_EQ(r->n_copy, 1);
    EXPECT_EQ(r->max_tsid, 6);
    // Tablespace 0 has two files and tablespace 6 has one, so the largest count is 2.
    EXPECT_EQ(r->max_n_fil, 2);
    EXPECT_EQ(Ids(r.get()), (std::vector<uint16_t>{0, 2, 6}));

    const ctl_ts* s = ctl_find_ts_by_id_low(r.get(), 6, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, "SECRET");
    EXPECT_STREQ(s->name2, "N2");
    EXPECT_STREQ(s->cipher_name, "AES256_CBC");
    ASSERT_EQ(s->key_len, sizeof key);
    EXPECT_EQ(memcmp(s->key, key, sizeof key), 0);
    EXPECT_EQ(s->state, 2);
    EXPECT_EQ(s->ts_param1, 300);
    EXPECT_EQ(s->ts_param2, 0xFFu); /* the file keeps the low byte */
    EXPECT_EQ(s->ts_param3, 9);
    // Like ts_param2, this value loses its upper bits on the way through the file: 0x1AB comes
    // back as 0xAB.
    EXPECT_EQ(s->ts_param4, 0xAB);
    EXPECT_EQ(s->huge_flag, 1u);
    EXPECT_TRUE(SameTime(s->ctime, c));
    ASSERT_EQ(s->n_fil, 1u);
    EXPECT_EQ(s->fil_first->fil_param5, 4242u);
    // A mirror given as an empty string or as null reads back as an empty string, never as a null
    // pointer, because the field is an array.
    EXPECT_EQ(s->fil_first->mirror[0], '\0');
    ASSERT_EQ(s->n_huge_path, 2u);
    EXPECT_STREQ(s->hp_first->path, "/h/one");
    EXPECT_STREQ(s->hp_last->path, "/h/two");
    EXPECT_TRUE(SameTime(s->hp_first->ctime, c));

    // Id 2 can exist several times, told apart by seqno. Such a record is addressed from outside
    // as 65534 minus its seqno, so 65531 means id 2 with seqno 3.
    const ctl_ts* sys2 = ctl_find_ts_by_id(r.get(), 65534 - 3);
    ASSERT_NE(sys2, nullptr);
    EXPECT_EQ(sys2->seqno, 3);

    const ctl_fil* f0 = ctl_find_file_by_id(r.get(), 0, 0);
    ASSERT_NE(f0, nullptr);
    EXPECT_STREQ(f0->path, "/d/SYSTEM.DBF");
    EXPECT_STREQ(f0->mirror, "/m/SYSTEM.DBF");
    // Only the low byte of 0x1F1 is kept by the file.
    EXPECT_EQ(f0->fil_param1, 0xF1u);
    EXPECT_EQ(f0->fil_param2, 22u);
    EXPECT_EQ(f0->fil_param3, 33u);
    // The value passed in was 3, yet 1 comes back: the file does not keep this field in full.
    EXPECT_EQ(f0->fil_param4, 1u);
    EXPECT_TRUE(SameTime(f0->ctime, c));
    EXPECT_TRUE(SameTime(f0->mtime, m));
    // File names are compared without regard to case; the stored path is /d/SYSTEM1.DBF.
    const ctl_fil* f1 = ctl_find_file_by_name(r.get(), 0, 0, "/D/system1.dbf");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->id, 1u);
    EXPECT_TRUE(SameTime(f1->ctime, m));

    ASSERT_EQ(r->n_hts, 2u);
    // Id 1 was added after id 3 and still comes first, since the huge tablespaces are kept in
    // order of id.
    const ctl_hts* h1 = r->hts_first;
    EXPECT_EQ(h1->id, 1);
    EXPECT_STREQ(h1->name, "HPLAIN");
    ASSERT_EQ(h1->n_path, 1);
    EXPECT_STREQ(h1->paths[0], "/hp");
    EXPECT_EQ(h1->hts_flag, 2u);
    const ctl_hts* h3 = r->hts_last;
    EXPECT_EQ(h3->id, 3);
    ASSERT_EQ(h3->n_path, 2);
    EXPECT_STREQ(h3->paths[0], "$/dfs/h");
    EXPECT_STREQ(h3->paths[1], "$/dfs/h2");
    EXPECT_EQ(h3->hts_param1, 11);
    EXPECT_EQ(h3->hts_param2, 0xABCDEFu);
    EXPECT_EQ(h3->hts_flag, 5u);
    EXPECT_TRUE(SameTime(h3->ctime, c));
    EXPECT_TRUE(SameTime(h3->mtime, m));
    // The calculated length may be larger than the written file but must not be smaller, because
    // buffers for the image are allocated from it.
    EXPECT_LE(ReadRaw(ctl).size(), ctl_info_len_calc(info.get()));
}

/* ---------------------------------------------------------------- damaged files */

TEST_F(CtlTest, DamagedAndUnusualFiles)
{
    /* One encrypted tablespace with a 148-byte key, a mirrored file, one huge
     * tablespace: every section is present. */
    InfoPtr info(NewInfo());
    xqtime t = At(6);
    uint8_t key[CTL_KEY_MAX];
    memset(key, 0x5A, sizeof key);
    ASSERT_EQ(
        ctl_add_table_space_low(info.get(), 4, 0, 0, 0, "E", "", "SM4", key, sizeof key, &t, &t, 0),
        0);
    ASSERT_EQ(ctl_add_file_low(info.get(), 4, 0, 0, "/d/E.DBF", "/m/E.DBF", 0, 0, 0, &t, &t, 0), 0);
    ASSERT_EQ(ctl_add_huge_table_space_low(info.get(), 1, "H", "/h", 0, &t, &t, 0, 0), 0);
    // The first path sits in the huge-tablespace record and this second one in the section of
    // further paths. When the reader skips that section, one path is left, which the last case
    // relies on.
    ASSERT_EQ(ctl_add_hts_path(info.get(), 1, "/h2", 1, &t), 0);
    // Larger than the only id 4. The cases below store 4, which is refused as not being above the
    // largest id, and 0, for which the reader derives 4 + 1 = 5.
    info->next_tsid = 9;
    // Kept unchanged; each case edits its own copy.
    const Bytes good = Image(info.get());
    // Positions in the whole file of the tablespace's key length, its file count and the file's
    // mirror offset. For the last, the 2048 header bytes are followed by the tablespace record of
    // 288, the cipher name of 128 and the key of 148, and the field lies 269 bytes into the file
    // record.
    const uint32_t kKeyLen = 2048 + 267, kNFil = 2048 + 262, kMirror = 2048 + 288 + 128 + 148 + 269;
    // Taken from the header instead of being added up by hand, so it follows the records of
    // section 1.
    const uint32_t hts = 2048 + cpu_read_4bytes(&good[258]);

    // Each case makes one edit to the good image and names the expected result. Edits at offsets
    // below 2048 hit the header, which the checksum does not cover; the others hit the body.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
        // True for edits to the body: without a new checksum the reader would stop at the sum, and
        // the case would pass without ever reaching the check it is about.
        bool reseal;
        int32_t rc;
        // Looks at the record after a successful read; null in the cases where reading must fail
        // and there is no record.
        std::function<void(const ctl_info*)> check;
    } cases[] = {
        {"untouched", [](Bytes&) {}, false, 0, [](const ctl_info* r) { EXPECT_EQ(r->n_ts, 1u); }},
        {"server mode 3", [](Bytes& b) { b[135] = 3; }, false, CTL_ERR_DAMAGED, nullptr},
        {"global version 0", [](Bytes& b) { cpu_write_4bytes(&b[143], 0); }, false, CTL_ERR_DAMAGED,
         nullptr},
        {"database version 0", [](Bytes& b) { cpu_write_4bytes(&b[147], 0); }, false,
         CTL_ERR_DAMAGED, nullptr},
        {"no tablespace", [](Bytes& b) { cpu_write_2bytes(&b[132], 0); }, false, CTL_ERR_DAMAGED,
         nullptr},
        {"body length 0", [](Bytes& b) { cpu_write_4bytes(&b[0], 0); }, false, CTL_ERR_DAMAGED,
         nullptr},
        {"body length over 64 MiB", [](Bytes& b) { cpu_write_4bytes(&b[0], CTL_BODY_MAX + 1); },
         false, CTL_ERR_DAMAGED, nullptr},
        {"body longer than the file", [](Bytes& b) { cpu_write_4bytes(&b[0], 4096); }, false,
         CTL_ERR_DAMAGED, nullptr},
        {"cut header", [](Bytes& b) { b.resize(1000); }, false, CTL_ERR_DAMAGED, nullptr},
        {"next id equal to the largest", [](Bytes& b) { cpu_write_2bytes(&b[155], 4); }, false,
         CTL_ERR_DAMAGED, nullptr},
        {"next id 0 derived", [](Bytes& b) { cpu_write_2bytes(&b[155], 0); }, false, 0,
         [](const ctl_info* r) { EXPECT_EQ(r->next_tsid, 5); }},
        {"key length 0 reads 148", [&](Bytes& b) { b[kKeyLen] = 0; }, true, 0,
         [](const ctl_info* r) { EXPECT_EQ(r->ts_first->key_len, 148u); }},
        {"key length 149", [&](Bytes& b) { b[kKeyLen] = 149; }, true, CTL_ERR_DAMAGED, nullptr},
        {"data-file count past the body", [&](Bytes& b) { cpu_write_2bytes(&b[kNFil], 60000); },
         true, CTL_ERR_DAMAGED, nullptr},
        {"mirror offset past the body", [&](Bytes& b) { cpu_write_4bytes(&b[kMirror], 1400); },
         true, CTL_ERR_DAMAGED, nullptr},
        {"huge-tablespace offset past the body",
         [](Bytes& b) { cpu_write_4bytes(&b[258], 1u << 30); }, false, CTL_ERR_DAMAGED, nullptr},
        {"huge-tablespace name of 129", [&](Bytes& b) { cpu_write_2bytes(&b[hts + 2], 129); }, true,
         CTL_ERR_DAMAGED, nullptr},
        {"huge-tablespace count past the body", [](Bytes& b) { cpu_write_2bytes(&b[256], 500); },
         false, CTL_ERR_DAMAGED, nullptr},
        {"record times past the body", [](Bytes& b) { cpu_write_4bytes(&b[162], 1530); }, false,
         CTL_ERR_DAMAGED, nullptr},
        {"further paths past the body", [](Bytes& b) { cpu_write_4bytes(&b[266], 1535); }, false,
         CTL_ERR_DAMAGED, nullptr},
        {"no record times", [](Bytes& b) { b[161] = 0; }, false, 0,
         [](const ctl_info* r) { EXPECT_FALSE(SameTime(r->ts_first->ctime, At(6))); }},
        {"no further paths", [](Bytes& b) { b[265] = 0; }, false, 0,
         [](const ctl_info* r) { EXPECT_EQ(r->hts_first->n_path, 1); }},
    };
    std::string p = dir.Path("damaged.ctl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.edit(b);
        if (c.reseal) {
            Reseal(b);
        }
        WriteRaw(p, b);
        // Starts at a value that no case expects, so a result of 0 must really come from the call.
        int32_t rc = 1;
        InfoPtr r = ReadBack(p, &rc);
        EXPECT_EQ(rc, c.rc);
        // Result code and record have to agree: a record on success, and none at all on failure,
        // so that no half-read record gets out.
        EXPECT_EQ(r != nullptr, c.rc == 0);
        if (r != nullptr && c.check) {
            c.check(r.get());
        }
    }
}

TEST_F(CtlTest, MissingFileCannotBeOpened)
{
    int32_t rc = 0;
    InfoPtr r = ReadBack(dir.Path("none.ctl"), &rc);
    EXPECT_EQ(rc, CTL_ERR_OPEN);
}

/* ---------------------------------------------------------------- storage-server copies */

/* A storage server in memory: one file "+DATA/xq.ctl" kept in three copies. */
struct MemAsm {
    // The callbacks are plain functions without a context argument, so the copies and the read
    // counters have to be static and each use must set them up first.
    static inline std::vector<Bytes> copies;
    static inline int32_t reads[3];
    static constexpr int32_t kHandle = -100;
    static int32_t IsExist(const char* path) { return strcmp(path, "+DATA/xq.ctl") == 0; }
    // With no copies loaded the file still exists by name but opening it fails, which lets the
    // test tell an open error from damaged contents.
    static int32_t Open(const char* path, int32_t, int32_t)
    {
        return IsExist(path) && !copies.empty() ? kHandle : OS_INVALID_HANDLE;
    }
    static int32_t Close(int32_t) { return 1; }
    static int32_t NCopy(int32_t, uint8_t* n)
    {
        *n = (uint8_t)copies.size();
        return 0;
    }
    // Answers 1 for a full read and 0 for a failure, the reverse of the 0 for success used by the
    // control-file functions. A read must fit completely into the copy; there are no partial
    // reads.
    static int32_t NthRead(xqenv*, int32_t h, int32_t copy, int64_t off, void* buf, uint32_t len)
    {
        if (h != kHandle || copy < 0 || (size_t)copy >= copies.size()) {
            return 0;
        }
        const Bytes& b = copies[(size_t)copy];
        if (off < 0 || (uint64_t)off + len > b.size()) {
            return 0;
        }
        // Counts successful reads only, so the test can see how often each copy was really used.
        reads[copy]++;
        memcpy(buf, b.data() + off, len);
        return 1;
    }
};

TEST_F(CtlTest, StorageServerCopyZeroDamagedReadsCopyOne)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    Bytes good = Image(info.get());
    Bytes bad = good;
    // The damage lies in the body, so the header of copy 0 is still accepted and its body is read
    // before the checksum fails.
    bad[CTL_HEAD_LEN + 10] ^= 0xFF;
    MemAsm::copies = {bad, good, good};
    memset(MemAsm::reads, 0, sizeof MemAsm::reads);
    os_file_backend be{};
    be.is_exist = MemAsm::IsExist;
    be.open = MemAsm::Open;
    be.close = MemAsm::Close;
    be.get_file_n_copy = MemAsm::NCopy;
    be.nth_copy_read_at = MemAsm::NthRead;
    // Installs the backend for the whole process; it is removed at the end of the test so that
    // later tests do not reach these callbacks.
    ASSERT_EQ(os_file_backend_set(OS_FILE_TYPE_ASM, &be), 0);

    int32_t rc = 1;
    InfoPtr r = ReadBack("+DATA/xq.ctl", &rc);
    EXPECT_EQ(rc, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->n_copy, 3);
    EXPECT_EQ(MemAsm::reads[0], 2); /* header and body of copy 0 */
    // Copy 1 is read from its header on, not just its body, and copy 2 is left alone once a good
    // copy has been found.
    EXPECT_EQ(MemAsm::reads[1], 2);
    EXPECT_EQ(MemAsm::reads[2], 0);

    // With every copy damaged the reader reports damage; the assignment to r also frees the record
    // of the previous read.
    MemAsm::copies = {bad, bad, bad};
    r = ReadBack("+DATA/xq.ctl", &rc);
    EXPECT_EQ(rc, CTL_ERR_DAMAGED);

    MemAsm::copies.clear();
    r = ReadBack("+DATA/xq.ctl", &rc);
    EXPECT_EQ(rc, CTL_ERR_OPEN);
    os_file_backend_set(OS_FILE_TYPE_ASM, nullptr);
}

/* ---------------------------------------------------------------- writer and backups */

TEST_F(CtlTest, SafetyCopyPathLimit)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    // The two lengths on either side of the limit for the directory. With /xq.ctl appended the
    // control file's own path has 234 or 235 characters.
    for (size_t len : {size_t(227), size_t(228)}) {
        SCOPED_TRACE(len);
        std::string d = dir.root();
        // A single name may have only 255 characters on common file systems, so the path is built
        // in steps of 101. With a root of 20 characters and a goal of 227 it grows to 121 and 222,
        // and a last part of 5 completes it. Stopping at 102 or less leaves at least 2 characters,
        // a slash and a letter. The root must be shorter than the goal, as the subtraction is
        // unsigned.
        while (len - d.size() > 102) {
            d += "/" + std::string(100, 'd');
            // In the second round these directories may exist already; mkdir then fails without
            // effect and its result is not needed.
            mkdir(d.c_str(), 0755);
        }
        d += "/" + std::string(len - d.size() - 1, 'e');
        mkdir(d.c_str(), 0755);
        ASSERT_EQ(d.size(), len);
        std::string p = d + "/xq.ctl";
        // The first write finds no file to preserve, so no safety copy is made and the limit on
        // its path does not matter yet.
        ASSERT_EQ(ctl_write_to_file(nullptr, p.c_str(), "f", 1, info.get()), 0); /* created */
        int32_t rc = ctl_write_to_file(nullptr, p.c_str(), "f", 1, info.get());
        // Now there is a file to copy first. At 227 the name of the copy still fits, at 228 it
        // does not and the write is refused.
        EXPECT_EQ(rc, len == 228 ? CTL_ERR_PATH_LONG : 0);
        /* The safety copy goes again after a successful write. */
        EXPECT_EQ(Names(d), std::set<std::string>{"xq.ctl"});
    }
}

TEST_F(CtlTest, TimedBackupsAreKeptToTheirNumber)
{
    std::string bak = dir.Path("ctl_bak");
    mkdir(bak.c_str(), 0755);
    ini_set_str_value(INI_PARA_CTL_BAK_PATH, bak.c_str());
    // Room for one old backup, while two are placed in the directory below, so exactly one has to
    // go.
    ini_set_value(INI_PARA_CTL_BAK_NUM, 1);
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    Bytes img = Image(info.get());
    WriteRaw(bak + "/xq_20240101000000_000000.ctl", img);
    // The newer of the two has upper-case letters. In plain byte order X sorts before x and this
    // one would count as the oldest; only an order without regard to case removes the file of the
    // first of January.
    WriteRaw(bak + "/XQ_20240102000000_000000.ctl", img);
    // Has the right extension but not the contents of a control file. It is neither counted
    // against the number nor deleted.
    WriteRaw(bak + "/junk.ctl", Bytes(700, 7));

    ASSERT_EQ(ctl_write_to_file(nullptr, ctl.c_str(), "f", 1, info.get()), 0);
    std::set<std::string> names = Names(bak);
    EXPECT_EQ(names.count("xq_20240101000000_000000.ctl"), 0u);
    EXPECT_EQ(names.count("XQ_20240102000000_000000.ctl"), 1u);
    EXPECT_EQ(names.count("junk.ctl"), 1u);
    // The clean-up comes before the new backup is added: one old backup stays, the new one joins
    // it, and junk.ctl makes three.
    ASSERT_EQ(names.size(), 3u); /* one new timed backup */
    for (const std::string& n : names) {
        // Skips the two known names, leaving the backup just made. Its time is not known in
        // advance, so only the length of its name and its contents are checked.
        if (n == "junk.ctl" || n[1] == 'Q') {
            continue;
        }
        EXPECT_EQ(n.size(), strlen("xq_20240101000000_000000.ctl")) << n;
        EXPECT_EQ(ReadRaw(bak + "/" + n), ReadRaw(ctl));
    }

    /* No backup of a temporary control file, nor of a record without a database
     * version. */
    std::set<std::string> before = Names(bak);
    ASSERT_EQ(ctl_write_to_file(nullptr, dir.Path("xqtemp3.ctl").c_str(), "f", 1, info.get()), 0);
    info->db_version = 0;
    ASSERT_EQ(ctl_write_to_file(nullptr, ctl.c_str(), "f", 1, info.get()), 0);
    // The backup of the second of January is now the older of two and is removed, leaving the one
    // made above and junk.ctl. A further backup would have made it three.
    EXPECT_EQ(Names(bak).size(), 2u); /* the clean-up ran again, nothing was added */
    (void)before;
}

TEST_F(CtlTest, CollectOrdersWithoutRegardToCase)
{
    std::string bak = dir.Path("c");
    mkdir(bak.c_str(), 0755);
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    Bytes img = Image(info.get());
    // Needs a file system that distinguishes case, since XQ_A.ctl and xq_a.ctl must be two files.
    for (const char* n : {"xq_b.ctl", "XQ_A.ctl", "xq_c.CTL", "xq_a.ctl"}) {
        WriteRaw(bak + "/" + n, img);
    }
    // Another extension is not collected, while .CTL in capitals is.
    WriteRaw(bak + "/xq_0.txt", img);
    ctl_bak_lst lst;
    ASSERT_EQ(ctl_collect_bak_files(nullptr, bak.c_str(), &lst), 0);
    std::vector<std::string> got;
    for (ctl_bak_node* n = lst.head; n != nullptr; n = n->next) {
        got.push_back(n->name);
    }
    // The list belongs to the caller and is freed here; the names were copied into got before.
    ctl_free_bak_files(&lst);
    ASSERT_EQ(got.size(), 4u);
    // The two names differ only in case and compare as equal, so either may come first. Both
    // places are therefore checked without regard to case.
    EXPECT_EQ(xq_stricmp(got[0].c_str(), "xq_a.ctl"), 0);
    EXPECT_EQ(xq_stricmp(got[1].c_str(), "xq_a.ctl"), 0);
    EXPECT_EQ(got[2], "xq_b.ctl");
    EXPECT_EQ(got[3], "xq_c.CTL");
    // A directory that is not there has a result of its own, apart from a directory without
    // backups.
    EXPECT_EQ(ctl_collect_bak_files(nullptr, dir.Path("missing").c_str(), &lst), CTL_NO_BAK_DIR);
}

/* ---------------------------------------------------------------- registration */

TEST_F(CtlTest, RegistrationKeepsOnePath)
{
    std::string missing = dir.Path("missing.ctl");
    ctl_sys_add_file(missing.c_str(), 0);
    // With 0 as second argument a path is taken only if the file exists; with 1, as in the next
    // call, it is registered regardless.
    EXPECT_EQ(ctl_sys_get()->count, 0u);
    ctl_sys_add_file(missing.c_str(), 1);
    EXPECT_EQ(ctl_sys_file_exist(missing.c_str()), 1);
    ctl_sys_add_file(ctl.c_str(), 1);
    EXPECT_EQ(ctl_sys_get()->count, 1u);
    // The registry holds a single path: the later registration replaced the earlier one instead of
    // joining it.
    EXPECT_EQ(ctl_sys_file_exist(ctl.c_str()), 0);
    // The temporary control file has a separate registry, so the path that was just replaced in
    // the main one can be registered here.
    temp_ctl_sys_add_file(missing.c_str(), 1);
    EXPECT_EQ(temp_ctl_sys_file_exist(missing.c_str()), 1);
    EXPECT_EQ(temp_ctl_sys_get()->count, 1u);

    ini_set_value(INI_PARA_DPC_MODE, 3);
    // In this mode the node has no control-file registry. Callers get null from ctl_sys_get and
    // must be ready for it.
    EXPECT_EQ(ctl_sys_get(), nullptr);
    ctl_sys_destory(); /* nothing on this node kind */
    // The path had been replaced before and still counts as present: without a registry the
    // question is answered with 1.
    EXPECT_EQ(ctl_sys_file_exist(missing.c_str()), 1);
    // Must be set back before TearDown, where ctl_sys_destory would otherwise do nothing and leave
    // the registry in place.
    ini_set_value(INI_PARA_DPC_MODE, 0);
}

/* ---------------------------------------------------------------- record operations */

TEST_F(CtlTest, TablespaceRecordOperations)
{
    InfoPtr info(NewInfo());
    xqtime t = At(7);
    auto add = [&](uint16_t id, uint16_t seqno) {
        return ctl_add_table_space_low(info.get(), id, seqno, 0, 0, "T", "", "", nullptr, 0, &t, &t,
                                       0);
    };
    // For id 2 the pair of id and seqno has to be unique; for other ids the id alone, so 7 with
    // seqno 4 is refused although only 7 with seqno 0 exists.
    struct AddCase {
        uint16_t id, seqno;
        int32_t rc;
    } adds[] = {{9, 0, 0},
                {5, 0, 0},
                {7, 0, 0},
                {7, 0, CTL_ERR_TS_EXIST},
                {2, 0, 0},
                {2, 1, 0},
                {2, 1, CTL_ERR_TS_EXIST},
                {7, 4, CTL_ERR_TS_EXIST}};
    for (const AddCase& c : adds) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.seqno));
        EXPECT_EQ(add(c.id, c.seqno), c.rc);
    }
    EXPECT_EQ(Ids(info.get()), (std::vector<uint16_t>{2, 2, 5, 7, 9}));
    EXPECT_EQ(info->n_ts, 5u);

    // Ids near 65534 stand for id 2 with a seqno: 65534 is seqno 0, 65533 is seqno 1 and 65519 is
    // seqno 15, which has not been added yet. For ids that are not found the seqno here is not
    // compared.
    struct FindCase {
        uint32_t id;
        bool found;
        uint16_t seqno;
    } finds[] = {
        {65534, true, 0}, {65533, true, 1}, {65519, false, 15}, {7, true, 0}, {8, false, 0}};
    for (const FindCase& c : finds) {
        SCOPED_TRACE(c.id);
        ctl_ts* ts = ctl_find_ts_by_id(info.get(), c.id);
        ASSERT_EQ(ts != nullptr, c.found);
        if (ts != nullptr) {
            EXPECT_EQ(ts->seqno, c.seqno);
        }
    }
    add(2, 15);
    ASSERT_NE(ctl_find_ts_by_id(info.get(), 65519), nullptr);
    EXPECT_EQ(ctl_find_ts_by_id(info.get(), 65519)->seqno, 15);

    /* Texts without room are refused and change nothing. */
    std::string n129(129, 'N'), p257(257, 'P');
    uint8_t key[CTL_KEY_MAX + 1] = {};
    EXPECT_EQ(ctl_add_table_space_low(info.get(), 11, 0, 0, 0, n129.c_str(), "", "", nullptr, 0, &t,
                                      &t, 0),
              CTL_ERR_TOO_LONG);
    EXPECT_EQ(
        ctl_add_table_space_low(info.get(), 11, 0, 0, 0, "K", "", "C", key, sizeof key, &t, &t, 0),
        CTL_ERR_TOO_LONG);
    EXPECT_EQ(
        ctl_add_table_space_low(info.get(), 11, 0, 0, 0, "K", "", n129.c_str(), key, 1, &t, &t, 0),
        CTL_ERR_TOO_LONG);
    EXPECT_EQ(ctl_add_file_low(info.get(), 5, 0, 0, p257.c_str(), nullptr, 0, 0, 0, &t, &t, 0),
              CTL_ERR_TOO_LONG);
    EXPECT_EQ(ctl_rename_ts_name(info.get(), 5, n129.c_str(), &t), CTL_ERR_TOO_LONG);
    // The six are the five from above and id 2 with seqno 15; none of the refused additions of id
    // 11 left a record behind.
    EXPECT_EQ(info->n_ts, 6u);
    EXPECT_EQ(ctl_find_ts_by_id(info.get(), 5)->n_fil, 0u);
    EXPECT_STREQ(ctl_find_ts_by_id(info.get(), 5)->name, "T");

    /* A missing tablespace is reported, not used. */
    ctl_fil dummy{};
    int32_t flag = -1;
    // Id 6 was never added. Most operations answer with the same code, but renaming reports the
    // record as damaged instead.
    EXPECT_EQ(ctl_add_file_low(info.get(), 6, 0, 0, "/x", nullptr, 0, 0, 0, &t, &t, 0),
              CTL_ERR_NO_TS);
    EXPECT_EQ(temp_ctl_add_file_low(info.get(), 6, 0, 0, "/x", nullptr, 0, 0, 0, &t, &t, 0, 0),
              CTL_ERR_NO_TS);
    EXPECT_EQ(ctl_reset_file(info.get(), 6, &dummy, "/x", nullptr, 0, 0, 0, &t), CTL_ERR_NO_TS);
    EXPECT_EQ(ctl_check_huge_size_flag(nullptr, info.get(), 6, 0, &flag), CTL_ERR_NO_TS);
    EXPECT_EQ(ctl_ts_add_huge_path_low(info.get(), 6, 0, "/h", 0, &t, &t), CTL_ERR_NO_TS);
    EXPECT_EQ(ctl_rename_ts_name(info.get(), 6, "X", &t), CTL_ERR_DAMAGED);

    /* Files: append, reset with and without a mirror, delete. */
    xqtime t2 = At(8);
    ASSERT_EQ(ctl_add_file_low(info.get(), 5, 0, 3, "/a", "/am", 1, 2, 3, &t, &t2, 0), 0);
    // A second file with the same id is accepted. Searching by id returns the first one, and
    // deleting by id removes only that one, as the steps below show.
    ASSERT_EQ(ctl_add_file_low(info.get(), 5, 0, 3, "/b", nullptr, 1, 2, 3, &t, &t, 0), 0);
    ctl_ts* ts5 = ctl_find_ts_by_id(info.get(), 5);
    EXPECT_TRUE(SameTime(ts5->mtime, t));
    ctl_fil* f = ctl_find_file_by_id(info.get(), 5, 3);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->path, "/a");
    // An empty mirror leaves the old one in place, so this call cannot be used to remove a mirror;
    // a non-empty one replaces it.
    ASSERT_EQ(ctl_reset_file(info.get(), 5, f, "/a2", "", 7, 8, 9, &t2), 0);
    EXPECT_STREQ(f->mirror, "/am");
    ASSERT_EQ(ctl_reset_file(info.get(), 5, f, "/a3", "/am3", 7, 8, 9, &t2), 0);
    EXPECT_STREQ(f->mirror, "/am3");
    EXPECT_EQ(f->fil_param3, 9u);
    EXPECT_TRUE(SameTime(ts5->mtime, t2));
    ASSERT_EQ(ctl_del_file(info.get(), 5, 3, &t), 0);
    EXPECT_EQ(ts5->n_fil, 1u);
    EXPECT_STREQ(ts5->fil_first->path, "/b");
    // Deleting a file that is not there counts as success.
    EXPECT_EQ(ctl_del_file(info.get(), 5, 99, &t2), 0);
    EXPECT_TRUE(SameTime(ts5->mtime, t2));

    /* Reset and delete tablespaces. */
    uint8_t k[3] = {1, 2, 3};
    ASSERT_EQ(ctl_reset_ts_ex(ts5, 1, 2, "R", "R2", "SM4", k, 3, 4, 5, &t, 6), 0);
    EXPECT_STREQ(ts5->cipher_name, "SM4");
    // A cipher name without a key is not kept: both the name and the key length are cleared,
    // although SM4 is passed in.
    ASSERT_EQ(ctl_reset_ts(ts5, 1, 2, "R", "R2", "SM4", nullptr, 0, &t, 6), 0);
    EXPECT_EQ(ts5->cipher_name[0], '\0');
    EXPECT_EQ(ts5->key_len, 0u);
    // Deleting accepts the same outside ids as searching, so this removes id 2 with seqno 1 and
    // leaves the other two records of id 2.
    EXPECT_EQ(ctl_del_table_space(info.get(), 65533), 0);
    EXPECT_EQ(ctl_find_ts_by_id(info.get(), 65533), nullptr);
    // An unknown id is no error, and the count of five shows that nothing further was removed.
    EXPECT_EQ(ctl_del_table_space(info.get(), 100), 0);
    EXPECT_EQ(info->n_ts, 5u);
}

TEST_F(CtlTest, HugePathsAndHugeTablespaces)
{
    InfoPtr info(NewInfo());
    xqtime t = At(9);
    AddTs(info.get(), 5);
    // Here 1 means accepted and 0 means refused. An incoming -1 asks for the value: the flag of
    // existing paths wins, and without paths the setting decides. An incoming 0 or 1 is checked
    // against existing paths, so 0 against a flag of 1 is refused, while without paths it is
    // accepted even if the setting says otherwise.
    struct FlagCase {
        int32_t dfs_ini;
        bool has_paths;
        uint32_t huge_flag;
        int32_t in;
        int32_t rc;
        int32_t out;
    } flags[] = {
        {1, false, 0, -1, 1, 1}, {0, false, 0, -1, 1, 0}, {0, true, 1, -1, 1, 1},
        {0, true, 1, 0, 0, 0},   {0, true, 1, 1, 1, 1},   {1, false, 0, 0, 1, 0},
    };
    for (const FlagCase& c : flags) {
        ctl_ts* ts = ctl_find_ts_by_id(info.get(), 5);
        // Clears paths and flag left by the previous case, so each case starts from a tablespace
        // without huge paths.
        ctl_drop_ts_huge_path(nullptr, info.get(), 5);
        if (c.has_paths) {
            ASSERT_EQ(ctl_ts_add_huge_path_low(info.get(), 5, 0, "/h", c.huge_flag, &t, &t), 0);
        }
        ini_set_value(INI_PARA_DFS_INI, c.dfs_ini);
        int32_t flag = c.in;
        EXPECT_EQ(ctl_check_huge_size_flag(nullptr, info.get(), 5, 0, &flag), c.rc);
        EXPECT_EQ(flag, c.out);
        (void)ts;
    }
    const char* paths[] = {"/r1", "/r2", "/r3"};
    ctl_ts* ts = ctl_find_ts_by_id(info.get(), 5);
    // Replaces the whole set of paths and the flag in one step.
    ASSERT_EQ(ctl_ts_reset_huge_path(ts, paths, 3, 2, &t), 0);
    EXPECT_EQ(ts->n_huge_path, 3u);
    EXPECT_EQ(ts->huge_flag, 2u);
    // Counts tablespaces that have huge paths, not the paths themselves: three paths in one
    // tablespace give 1.
    EXPECT_EQ(ctl_calc_ts_with_huge_path(info.get()), 1u);
    EXPECT_EQ(ctl_calc_ts_with_huge_path(nullptr), 0u);
    EXPECT_EQ(ctl_drop_ts_huge_path(nullptr, info.get(), 5), 1);
    EXPECT_EQ(ts->n_huge_path, 0u);
    EXPECT_EQ(ts->huge_flag, 0u);

    /* Huge tablespaces: ordered by id, next id, paths. */
    ASSERT_EQ(ctl_add_huge_table_space_low(info.get(), 4, "A", nullptr, 0, &t, &t, 0, 0), 0);
    ASSERT_EQ(ctl_add_huge_table_space_low(info.get(), 2, "B", "/b", 0, &t, &t, 0, 0), 0);
    // Huge tablespaces may share an id. The later one is placed behind the earlier, which gives
    // the order B, C, A, and a search for id 2 finds B.
    ASSERT_EQ(ctl_add_huge_table_space_low(info.get(), 2, "C", "/c", 0, &t, &t, 0, 0), 0);
    std::vector<std::string> order;
    for (ctl_hts* h = info->hts_first; h != nullptr; h = h->next) {
        order.push_back(h->name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "A"}));
    // Follows the largest id seen, 4, not the one added last, 2.
    EXPECT_EQ(info->next_hts_id, 5);
    EXPECT_EQ(ctl_add_hts_path(info.get(), 9, "/x", 0, nullptr), CTL_ERR_NO_TS);

    ctl_hts* a = ctl_find_hts_by_id(info.get(), 4);
    ASSERT_EQ(a->path_cap, CTL_HTS_FREE_SLOTS);
    // Fills the free slots exactly. The table must have at least six of them for /p5, which the
    // next step adds again, to exist.
    for (uint32_t i = 0; i < CTL_HTS_FREE_SLOTS; i++) {
        ASSERT_EQ(ctl_add_hts_path(info.get(), 4, ("/p" + std::to_string(i)).c_str(), 0, &t), 0);
    }
    EXPECT_EQ(a->path_cap, CTL_HTS_FREE_SLOTS);
    EXPECT_EQ(a->n_path, CTL_HTS_FREE_SLOTS);
    EXPECT_EQ(ctl_add_hts_path(info.get(), 4, "/p5", 0, &t), 0); /* present: unchanged */
    EXPECT_EQ(a->n_path, CTL_HTS_FREE_SLOTS);
    /* A full table grows instead of being written past its end. */
    ASSERT_EQ(ctl_add_hts_path(info.get(), 4, "/more", 0, &t), 0);
    EXPECT_EQ(a->n_path, CTL_HTS_FREE_SLOTS + 1);
    EXPECT_STREQ(a->paths[0], "/p0");
    EXPECT_STREQ(a->paths[CTL_HTS_FREE_SLOTS], "/more");

    ctl_hts* b = ctl_find_hts_by_id(info.get(), 2);
    ASSERT_EQ(ctl_add_hts_path(info.get(), 2, "/b2", 1, &t), 0);
    // B was created with one path and has no free slots, so adding a second enlarges its table to
    // just two.
    EXPECT_EQ(b->path_cap, 2);
    EXPECT_STREQ(b->paths[0], "/b");
    EXPECT_STREQ(b->paths[1], "/b2");
    EXPECT_GE(ctl_info_len_calc(info.get()), (uint32_t)Image(info.get()).size());
}

TEST_F(CtlTest, HugeDirectoryPreparation)
{
    std::string d = dir.Path("hmain");
    mkdir(d.c_str(), 0755);
    dir.Write("hmain/old", "x");
    dir.Write("xqhfsdw.tmp", "x");
    // Existing contents of the directory are removed, and so is the leftover xqhfsdw.tmp in the
    // directory given as second argument. Success is 1 here.
    EXPECT_EQ(ctl_path_create_for_hts(d.c_str(), dir.root().c_str()), 1);
    EXPECT_TRUE(Names(d).empty());
    EXPECT_EQ(access(dir.Path("xqhfsdw.tmp").c_str(), F_OK), -1);
    dir.Write("plain", "x");
    ::testing::internal::CaptureStderr();
    // plain is an ordinary file, so no directory can be created below it. Standard error is
    // captured around the call to keep its message out of the test output.
    EXPECT_EQ(ctl_path_create_for_hts(dir.Path("plain/sub").c_str(), dir.root().c_str()), 0);
    ::testing::internal::GetCapturedStderr();
}

/* ---------------------------------------------------------------- self-contained operations */

TEST_F(CtlTest, NextTablespaceIds)
{
    // A stored next id within the limit is handed out and counted up. Above the limit, free ids
    // are searched from the cursor and the stored value stays as it is. It must still be larger
    // than every id in the file, hence 601 beside id 600.
    struct Case {
        const char* what;
        std::vector<uint16_t> ids;
        uint16_t next_tsid;
        int32_t ts_max;
        uint16_t cursor;
        // Returned ids are not added to the file. In the second case 7 is therefore still free at
        // the second call, and it is the cursor that moves the search on to 9. In the last case 9
        // is written to the result although the call fails, so callers must look at the code.
        std::vector<uint16_t> answers; /* successive calls */
        uint16_t stored; /* next_tsid in the file afterwards */
        int32_t last_rc;
    } cases[] = {
        {"from the stored value", {0, 1}, 20, 512, 5, {20, 21}, 22, 0},
        {"stored value above the limit", {0, 1, 2, 3, 4, 5, 6, 8}, 513, 512, 5, {7, 9}, 513, 0},
        {"walk stops above the limit", {0, 1, 2, 3, 4, 5, 6, 600}, 601, 512, 550, {7}, 601, 0},
        {"no free id", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 600, 8, 5, {9}, 600, CTL_ERR_NO_TS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case with a fresh registry, so neither the file nor the cursor of the case
        // before has any influence.
        ctl_sys_destory();
        ctl_sys_init();
        ini_set_value(INI_PARA_TS_MAX_ID, c.ts_max);
        InfoPtr info(NewInfo());
        for (uint16_t id : c.ids) {
            AddTs(info.get(), id);
        }
        info->next_tsid = c.next_tsid;
        Install(info.get());
        // Set after Install, so that the registration cannot disturb the chosen starting point.
        ctl_sys_get()->tsid_cursor = c.cursor;
        int32_t rc = 0;
        for (uint16_t want : c.answers) {
            uint16_t id = 0;
            rc = ctl_get_next_tsid(nullptr, &id);
            EXPECT_EQ(id, want);
        }
        // Only the code of the last call is kept and compared.
        EXPECT_EQ(rc, c.last_rc);
        InfoPtr r = ReadBack(ctl);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->next_tsid, c.stored);
    }
}

TEST_F(CtlTest, AdjustAndReadNextId)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    AddTs(info.get(), 7);
    info->next_tsid = 10;
    Install(info.get());
    EXPECT_EQ(ctl_adjust_next_tsid(nullptr, 10), 0);
    // Using the stored id 10 itself moves the next one to 11.
    EXPECT_EQ(ctl_read_next_tsid(nullptr), 11);
    EXPECT_EQ(ctl_adjust_next_tsid(nullptr, 7), CTL_ERR_TS_EXIST);
    EXPECT_EQ(ctl_adjust_next_tsid(nullptr, 8), 0);
    // Id 8 is free and accepted, but lies below the stored value, which is never lowered.
    EXPECT_EQ(ctl_read_next_tsid(nullptr), 11);
    EXPECT_EQ(ctl_adjust_next_tsid(nullptr, 0x7FFE), 0);
    // After 0x7FFE, which is 32766, there is no further id; the answer is 0xFFFF and not 32767.
    EXPECT_EQ(ctl_read_next_tsid(nullptr), 0xFFFF);
}

TEST_F(CtlTest, DatabaseWideValuesAndFiles)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    AddTs(info.get(), 4);
    xqtime t = At(10);
    ASSERT_EQ(
        ctl_add_file_low(info.get(), 0, 0, 0, "/d/SYSTEM.DBF", "/m/SYSTEM.DBF", 0, 0, 0, &t, &t, 0),
        0);
    ASSERT_EQ(ctl_add_file_low(info.get(), 4, 0, 1, "/d/T.DBF", nullptr, 0, 0, 0, &t, &t, 0), 0);
    Install(info.get());

    EXPECT_EQ(ctl_set_svr_mode(nullptr, 2), 0);
    EXPECT_EQ(ctl_get_svr_mode(nullptr), 2);
    EXPECT_EQ(ctl_set_oguid(nullptr, 4711), 0);
    EXPECT_EQ(ctl_get_oguid(nullptr), 4711);
    EXPECT_EQ(ctl_get_sguid(nullptr), 88);
    EXPECT_EQ(ctl_set_db_role(nullptr, 9), 0);
    uint8_t role = 0;
    EXPECT_EQ(ctl_info_get_db_role(nullptr, &role), 0);
    EXPECT_EQ(role, 9);
    EXPECT_EQ(ctl_get_n_copy(nullptr), 1);

    // Only the paths of the files are searched, without regard to case; a mirror path is not
    // found.
    struct ExistCase {
        const char* path;
        int32_t found;
    } exists[] = {{"/d/system.dbf", 1}, {"/d/T.DBF", 1}, {"/m/SYSTEM.DBF", 0}, {"/d/none", 0}};
    for (const ExistCase& c : exists) {
        EXPECT_EQ(ctl_file_exist(nullptr, c.path), c.found) << c.path;
    }

    xqtime t2 = At(11);
    EXPECT_EQ(ctl_rename_file_name(nullptr, 4, 1, nullptr, "/d/T2.DBF", &t2), 0);
    // 0xFFFF in place of a file id means that the file is looked up by its old name, again without
    // regard to case.
    EXPECT_EQ(ctl_rename_file_name(nullptr, 4, 0xFFFF, "/D/t2.dbf", "/d/T3.DBF", &t2), 0);
    EXPECT_EQ(ctl_rename_file_name(nullptr, 4, 5, nullptr, "/x", &t2), CTL_ERR_DAMAGED);
    EXPECT_EQ(ctl_info_disable_mirror_file(nullptr, 0, 0, &t2), 0);
    // File 9 does not exist, and disabling its mirror still counts as success, unlike renaming an
    // unknown file above.
    EXPECT_EQ(ctl_info_disable_mirror_file(nullptr, 0, 9, &t2), 0);
    EXPECT_EQ(ctl_update_ts_state(nullptr, 4, 3, &t2), 0);
    // A tablespace that does not exist has a separate code here, not the CTL_ERR_NO_TS of the
    // record operations.
    EXPECT_EQ(ctl_update_ts_state(nullptr, 5, 3, &t2), CTL_ERR_NO_TS_STATE);

    // Reads the file itself, which shows that each operation above wrote its change to disk and
    // that later ones did not undo it.
    InfoPtr r = ReadBack(ctl);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->svr_mode, 2u);
    EXPECT_EQ(r->oguid, 4711u);
    EXPECT_EQ(r->db_role, 9);
    EXPECT_STREQ(ctl_find_file_by_id(r.get(), 4, 1)->path, "/d/T3.DBF");
    EXPECT_TRUE(SameTime(ctl_find_file_by_id(r.get(), 4, 1)->mtime, t2));
    EXPECT_EQ(ctl_find_file_by_id(r.get(), 0, 0)->mirror[0], '\0');
    EXPECT_EQ(ctl_find_ts_by_id(r.get(), 4)->state, 3);

    uint64_t cnt = 0;
    xqtime last;
    ctl_get_database_startup_info(&cnt, &last);
    EXPECT_EQ(cnt, 12u);
    EXPECT_TRUE(SameTime(last, At(1)));
}

TEST_F(CtlTest, FlushDropsAPathThatCannotBeWritten)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    EXPECT_EQ(ctl_info_flush_low(nullptr, "f", 1, info.get()), 0); /* nothing registered */
    dir.Write("file", "x");
    // file is an ordinary file, so a path below it can be registered by force but never opened for
    // writing.
    std::string bad = dir.Path("file/xq.ctl");
    ctl_sys_add_file(bad.c_str(), 1);
    // The flush is called with the registry's mutex held, since it changes the registry when it
    // drops a path.
    ctl_sys_enter();
    EXPECT_EQ(ctl_info_flush_low(nullptr, "f", 1, info.get()), CTL_ERR_OPEN);
    ctl_sys_exit();
    EXPECT_EQ(ctl_sys_get()->count, 0u);
}

TEST_F(CtlTest, GetForBackupGivesUpOnAMissingFile)
{
    ctl_sys_add_file(dir.Path("gone.ctl").c_str(), 1);
    ctl_info* info = nullptr;
    // The variant for backups returns an error where ctl_info_get stops the process on the same
    // missing file.
    EXPECT_EQ(ctl_info_get_for_backup(nullptr, &info), CTL_ERR_DAMAGED);
    EXPECT_EQ(info, nullptr);
    /* The mutex was released. */
    ctl_sys_enter();
    ctl_sys_exit();
}

/* ---------------------------------------------------------------- temporary control file */

TEST_F(CtlTest, TemporaryControlFile)
{
    std::string tmp = dir.Path("xqtemp.ctl");
    temp_ctl_sys_add_file(tmp.c_str(), 1);
    ctl_info* got = nullptr;
    EXPECT_EQ(temp_ctl_info_get_low(nullptr, &got, 0), CTL_ERR_DAMAGED); /* no file: not opened */
    EXPECT_EQ(temp_ctl_info_destory(nullptr), 0); /* releases nothing */
    temp_ctl_sys_enter();
    temp_ctl_sys_exit();

    InfoPtr info(NewInfo());
    AddTs(info.get(), 3);
    ASSERT_EQ(ctl_write_to_file(nullptr, tmp.c_str(), "f", 1, info.get()), 0);
    // On success the temporary registry stays locked until temp_ctl_info_destory is called with
    // the record, which also frees it. Changes and the flush belong between the two.
    ASSERT_EQ(temp_ctl_info_get(nullptr, &got), 0);
    xqtime t = At(12);
    ASSERT_EQ(temp_ctl_add_file_low(got, 3, 0, 0, "/t/TEMP.DBF", nullptr, 1, 2, 3, &t, &t, 1, 99),
              0);
    EXPECT_EQ(temp_ctl_file_exist("/T/temp.dbf", got), 1);
    /* The main control file's mutex is free while the temporary one is held. */
    ctl_sys_enter();
    ctl_sys_exit();
    EXPECT_EQ(temp_ctl_info_flush_low(nullptr, got), 0);
    temp_ctl_info_destory(got);
    InfoPtr r = ReadBack(tmp);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ts_first->fil_first->fil_param5, 99u);

    // The sequence number is put into the registered name, so xqtemp.ctl becomes xqtemp3.ctl and
    // the old path is no longer registered.
    ini_set_value(INI_PARA_KLT_SEQNO, 3);
    EXPECT_EQ(temp_ctl_path_adjust_for_klt(nullptr), 0);
    EXPECT_EQ(temp_ctl_sys_file_exist(dir.Path("xqtemp3.ctl").c_str()), 1);
    EXPECT_EQ(temp_ctl_sys_file_exist(tmp.c_str()), 0);
}

/* ---------------------------------------------------------------- fatal stops */

using CtlDeathTest = CtlTest;

TEST_F(CtlDeathTest, OpenFailureUnderStrictStops)
{
    ctl_info* info = nullptr;
    std::string p = dir.Path("none.ctl");
    // EXPECT_DEATH runs the call in a child process and searches its error output for the text.
    // The last argument 1 selects strict mode; with 0 the same missing file only gives
    // CTL_ERR_OPEN.
    EXPECT_DEATH(ctl_read_from_file(nullptr, p.c_str(), &info, 1),
                 "ctl_read_from_file open file failed, halt now!!!");
}

TEST_F(CtlDeathTest, ChecksumThatNeverMatchesUnderStrictStops)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    Bytes b = Image(info.get());
    // The header stays intact, so the read gets as far as the checksum before it stops.
    b[CTL_HEAD_LEN + 1] ^= 1;
    std::string p = dir.Path("bad.ctl");
    WriteRaw(p, b);
    ctl_info* out = nullptr;
    EXPECT_DEATH(ctl_read_from_file(nullptr, p.c_str(), &out, 1),
                 "ctl_read_from_file fail: check sum failed");
}

TEST_F(CtlDeathTest, GetThatNeverReadsStopsAfterSixTries)
{
    ctl_sys_add_file(dir.Path("gone.ctl").c_str(), 1);
    ctl_info* out = nullptr;
    EXPECT_DEATH(ctl_info_get(nullptr, &out), "ctl_info_get failed! Check if xq.ctl exists");
}

TEST_F(CtlDeathTest, FlushThatWritesNothingStops)
{
    InfoPtr info(NewInfo());
    AddTs(info.get(), 0);
    dir.Write("file", "x");
    ctl_sys_add_file(dir.Path("file/xq.ctl").c_str(), 1);
    // The path dropped by the flush is dropped only in the child process; the registry of the test
    // itself is unchanged.
    EXPECT_DEATH(ctl_info_flush_inner(nullptr, "f", 1, info.get()),
                 "ctl_info_flush failed! code: -2191");
    // No temporary control file is registered here, and that alone stops the process, whereas
    // ctl_info_flush_low returns 0 when nothing is registered.
    EXPECT_DEATH(temp_ctl_info_flush_low(nullptr, info.get()), "temp_ctl_info_flush_low failed!");
}

}  // namespace
