/* Version-3 disk sets: the disk label, the consistency check of a set of opened
 * disks (with the copy comparison of the registry), the directory search for the
 * disks of the newest set, and the test whether a path is a labelled disk. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dcr_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os_file.h"
#include "xq/utl.h"

namespace {

constexpr uint32_t kMiB = 0x100000;
constexpr uint32_t kMaxDirs = 8;
// Raw device names that fit the table on the stack; dcr3_dll_load_disks goes to the heap for a
// longer listing.
constexpr uint32_t kRawFirst = 24;
constexpr uint32_t kCmpArea = DCR_BODY_SIZE;
// choose_copy keeps two registry images in this one buffer, the second starting at kCmpArea, so
// the size must stay at least twice kCmpArea.
constexpr uint32_t kCmpBuf = 0x803000;
// 32 MiB, applied by dcr3_dll_is_dcrv_asmdisk to paths that are not raw devices.
constexpr int64_t kMinLabelledSize = 0x2000000;

struct Block {
    alignas(512) uint8_t b[512];
};

// Non-zero means the read succeeded, so callers test it with "!" and then pick their own error
// code.
int32_t
read_at(int32_t h, uint64_t off, void* buf, uint32_t len)
{
    return dcr_io_read(h, (int64_t)off, buf, len);
}

/* The label head a searched candidate must carry. */
bool
head_is_current(const uint8_t* head)
{
    // The allocation unit (AU) must be 1 MiB here because dcr3_dll_load_disk reads the second
    // label block at the fixed offset kMiB. Allowing other sizes means changing that read as well.
    return dcr3_check_chksum(head, DCR3_HEAD_CHECK_LEN) &&
           cpu_read_4bytes(head + DCR3_HEAD_OFF_MAGIC) == DCR3_LABEL_MAGIC &&
           cpu_read_4bytes(head + DCR3_HEAD_OFF_VER) == DCR3_LABEL_VER &&
           cpu_read_2bytes(head + DCR3_HEAD_OFF_AU) == 1 &&
           cpu_read_2bytes(head + DCR3_HEAD_OFF_KIND) == DCR_ID_KIND_REGISTRY;
}

// Each closed slot goes back to -1, so a second call on the same array does nothing and the slots
// can be filled again.
void
close_all(int32_t* handles)
{
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        if (handles[i] != -1) {
            os_file_close(handles[i]);
            handles[i] = -1;
        }
    }
}

// A failed allocation shows only as a null get(), which the user must test before use; the
// destructor can then still run, as free accepts null.
struct AlignedBuf {
    void* p = nullptr;
    explicit AlignedBuf(size_t n)
    {
        if (posix_memalign(&p, 4096, n) != 0) {
            p = nullptr;
        }
    }
    ~AlignedBuf() { free(p); }
    uint8_t* get() const { return (uint8_t*)p; }
};

/* Step 6 of the set check: the first disk that more than half of the copies equal. */
int32_t
choose_copy(uint32_t n, const int32_t* handles, const uint64_t* offsets, const uint16_t* no_of,
            uint16_t* chosen)
{
    AlignedBuf buf(kCmpBuf);
    if (buf.get() == nullptr) {
        return -503;
    }
    uint8_t* a = buf.get();
    uint8_t* b = buf.get() + kCmpArea;
    // Comparing disk j only with later disks is enough: if a majority of equal copies exists, its
    // first member meets all the others after it. A disk that cannot be read counts as not equal,
    // yet still counts in n.
    for (uint32_t j = 0; j < n; j++) {
        if (!read_at(handles[j], offsets[j], a, kCmpArea)) {
            continue;
        }
        uint32_t count = 1;
        for (uint32_t k = j + 1; k < n; k++) {
            if (!read_at(handles[k], offsets[k], b, kCmpArea)) {
                continue;
            }
            if (memcmp(a, b, kCmpArea) != 0) {
                elog_report_ex(ELOG_WARNING,
                               "dcr metadata check fail src_disk_id:%d dst_disk_id:%d", no_of[j],
                               no_of[k]);
                continue;
            }
            // The count starts at 1 for disk j itself. With n = 3, n / 2 is 1 and one equal
            // partner gives 2, enough; with n = 5 two partners are needed; with n = 2 both must
            // agree. The result is the index into handles, not the disk number from the label.
            if (++count > n / 2) {
                if (chosen != nullptr) {
                    *chosen = (uint16_t)j;
                }
                return 0;
            }
        }
    }
    return -13217;
}

}  // namespace

extern "C" {

// Maps a slot of the handle array that dcr3_dll_load_disks hands out to the disk number in the
// label; 0xFFFF marks a slot without a disk. It is rewritten only when that function is called
// with a handle array.
uint16_t dcr3_sys_disk_no[DCR3_MAX_COPIES] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// n is both the length covered and the position of the stored sum, so blk must hold at least n + 4
// bytes.
int32_t
dcr3_check_chksum(const uint8_t* blk, uint32_t n)
{
    return cpu_read_4bytes(blk + n) == dcr_checksum(blk, n) ? 1 : 0;
}

uint64_t
dcr3_get_old_disk_offset(uint32_t disk_ver)
{
    return disk_ver == DCR_DISK_VER_SHIFTED ? DCR_DISK_SHIFT : 0;
}

// Success is DCR3_OLD_DISK, not 0, so that callers can tell an old layout from a version-3 set. A
// version out of range gives -13218, a bad checksum or kind -13217, and in both cases the outputs
// stay untouched.
int32_t
dcr3_old_dcr_check_and_get(const uint8_t* blk, uint64_t* offset, uint32_t* version)
{
    uint32_t v = cpu_read_4bytes(blk + DCR_ID_OFF_VERSION);
    if (v > DCR_DISK_VER_SHIFTED || v < DCR_DISK_VER_MIN) {
        return -13218;
    }
    if (!dcr_id_block_checksum_ok(blk) ||
        cpu_read_2bytes(blk + DCR_ID_OFF_KIND) != DCR_ID_KIND_REGISTRY) {
        return -13217;
    }
    if (version != nullptr) {
        *version = v;
    }
    if (offset != nullptr) {
        *offset = dcr3_get_old_disk_offset(v) + DCR_REGION_BODY_OFF;
    }
    return DCR3_OLD_DISK;
}

int32_t
dcr3_read_xdesc_on_disk(int32_t handle, uint32_t x, uint8_t* buf, uint8_t** desc, uint32_t au)
{
    return dcr3_read_xdesc_low(handle, x, buf, desc, au, 0);
}

// Reads the one sector that holds the descriptor of AU x and verifies it. buf needs 512 bytes, and
// *desc points into buf, so it is valid only until buf is reused or goes away.
int32_t
dcr3_read_xdesc_low(int32_t handle, uint32_t x, uint8_t* buf, uint8_t** desc, uint32_t au,
                    int32_t voting)
{
    uint32_t per = au / DCR3_XDESC_SIZE;
    if (per == 0) {
        return -13217;
    }
    // Descriptors are stored in groups: the first AU of every per AUs holds the descriptors of
    // that group. If per were 4, x = 10 would give q = 8, and the descriptor would lie at 8 * au +
    // 2 * DCR3_XDESC_SIZE. The 64-bit types keep the product from wrapping on large disks.
    uint64_t q = (uint64_t)x - x % per;
    uint64_t pos = q * au + ((uint64_t)x - q) * DCR3_XDESC_SIZE;
    if (!read_at(handle, pos & ~(uint64_t)511, buf, 512)) {
        return -4601;
    }
    uint8_t* d = buf + (pos & 511);
    // The stored check is 16 bits wide, so the sum is cut to that width after the constant is
    // added: a checksum of 0xF000 gives 0x10111 and is compared as 0x0111.
    uint16_t want = (uint16_t)((dcr_checksum(d, DCR3_XDESC_OFF_CHECK) + 0x1111u) % 0x10000u);
    uint16_t got = cpu_read_2bytes(d + DCR3_XDESC_OFF_CHECK);
    if (want != got) {
        elog_report_ex(ELOG_ERROR, "%s checksum fail calc chksum:%d read chksum:%d.\n",
                       voting ? "vtdsk3_read_xdesc_on_disk" : "dcr3_read_xdesc_on_disk", want, got);
        return -13217;
    }
    if (desc != nullptr) {
        *desc = d;
    }
    return 0;
}

// Checks each disk alone, then against the first one, and last looks up where the registry or
// voting area starts. Returns 0 for a version-3 set, DCR3_OLD_DISK for a single old disk, with
// only offsets[0] and *ver filled in, and a negative code otherwise. A non-zero *ver on entry
// replaces the version read from the disk when the shifted old layout is looked for.
int32_t
dcr3_set_check(uint32_t n, const int32_t* handles, uint64_t* offsets, uint16_t* no_of,
               uint32_t* gen_out, uint32_t* ver, uint32_t* au_out, int32_t voting)
{
    if (n == 0 || n > DCR3_MAX_COPIES) {
        return -11061;
    }
    // Offsets not found stay at UINT64_MAX, so a caller cannot take a failed check for offset 0.
    for (uint32_t j = 0; j < n; j++) {
        offsets[j] = UINT64_MAX;
    }
    bool seen[DCR3_MAX_COPIES] = {};
    uint32_t au = 0, generation = 0;
    Block head, copy, au1;
    for (uint32_t j = 0; j < n; j++) {
        if (!read_at(handles[j], 0, head.b, 512)) {
            return -4601;
        }
        if (voting) {
            if (!dcr3_check_chksum(head.b, DCR3_HEAD_CHECK_LEN)) {
                return -13217;
            }
        } else {
            uint32_t v =
                ver != nullptr && *ver != 0 ? *ver : cpu_read_4bytes(head.b + DCR3_HEAD_OFF_VER);
            if (v == DCR_DISK_VER_SHIFTED && !read_at(handles[j], DCR_DISK_SHIFT, copy.b, 512)) {
                return -4601;
            }
            uint32_t bv = cpu_read_4bytes(head.b + DCR_ID_OFF_VERSION);
            bool old = cpu_read_4bytes(head.b + DCR_ID_OFF_MAGIC) == DCR_DISK_MAGIC &&
                       (bv == DCR_DISK_VER_MIN || bv == DCR_DISK_VER_SHIFTED);
            // Only a set of one disk may be in the old layout; with more disks, an old or damaged
            // head fails the whole set.
            if (!dcr3_check_chksum(head.b, DCR3_HEAD_CHECK_LEN) || old) {
                if (n > 1) {
                    return -13217;
                }
                int32_t rc = dcr3_old_dcr_check_and_get(head.b, &offsets[0], ver);
                // In the shifted layout the block at DCR_DISK_SHIFT has the last word: its result
                // replaces the one from the start of the disk, including a failure.
                if (rc == DCR3_OLD_DISK && v == DCR_DISK_VER_SHIFTED) {
                    rc = dcr3_old_dcr_check_and_get(copy.b, &offsets[0], ver);
                }
                return rc;
            }
        }
        if (cpu_read_4bytes(head.b + DCR3_HEAD_OFF_MAGIC) != DCR3_LABEL_MAGIC ||
            cpu_read_4bytes(head.b + DCR3_HEAD_OFF_VER) != DCR3_LABEL_VER) {
            return -13217;
        }
        uint16_t kind = cpu_read_2bytes(head.b + DCR3_HEAD_OFF_KIND);
        uint16_t no = cpu_read_2bytes(head.b + DCR3_HEAD_OFF_DISK_NO);
        if (kind == DCR_ID_KIND_REGISTRY && no == 0xFFFF) {
            return -11055;
        }
        // This bound must come before seen[no], which is indexed by the number from the disk.
        if (kind != DCR_ID_KIND_REGISTRY || no >= DCR3_MAX_COPIES) {
            return -11009;
        }
        if (seen[no]) {
            return -11055;
        }
        uint16_t au_mib = cpu_read_2bytes(head.b + DCR3_HEAD_OFF_AU);
        // The first disk sets the AU size and the others must match it, since one size is used for
        // all offsets below. A label value of 4 gives 4 * 0x100000 = 0x400000 bytes.
        if (j == 0) {
            au = (uint32_t)au_mib * kMiB;
        } else if ((uint32_t)au_mib * kMiB != au) {
            return -11009;
        }
        if (au == 0 || cpu_read_2bytes(head.b + DCR3_HEAD_OFF_ONE) != 1) {
            return -11009;
        }
        // The second label block starts one AU into the disk. It repeats the stamp, kind and AU
        // size of the head, and a difference means that the two blocks were not written for the
        // same set.
        if (!read_at(handles[j], au, au1.b, 512)) {
            return -4601;
        }
        if (!dcr3_check_chksum(au1.b, DCR3_AU1_CHECK_LEN)) {
            return -13217;
        }
        uint32_t stamp = cpu_read_4bytes(head.b + DCR3_HEAD_OFF_STAMP);
        if (cpu_read_2bytes(au1.b + DCR3_AU1_OFF_TWO) != 2 ||
            cpu_read_2bytes(au1.b + DCR3_AU1_OFF_KIND) != kind ||
            cpu_read_4bytes(au1.b + DCR3_AU1_OFF_STAMP) != stamp ||
            cpu_read_2bytes(au1.b + DCR3_AU1_OFF_AU) != au_mib) {
            return -11009;
        }
        // Disks of one set must carry the same generation; one that lags behind fails the check
        // instead of being left out.
        uint32_t g = cpu_read_4bytes(au1.b + DCR3_AU1_OFF_GEN);
        if (j == 0) {
            generation = g;
        } else if (g != generation) {
            return -11009;
        }
        seen[no] = true;
        no_of[j] = no;
    }
    if (cpu_read_2bytes(au1.b + DCR3_AU1_OFF_BELOW5) >= 5) {
        return -11009;
    }
    uint64_t dir_au = cpu_read_4bytes(au1.b + DCR3_AU1_OFF_DIR_AU);
    uint32_t first_blk = voting ? DCR3_DIR_VTD_FIRST : DCR3_DIR_REG_FIRST;
    uint16_t owner_lo = voting ? 13 : 8;
    Block ent, xbuf;
    uint64_t first = 0;
    bool found = false;
    // Looks for the first usable directory entry among DCR3_MAX_COPIES consecutive blocks of the
    // first disk. An entry with a bad checksum or number is skipped, but an unreadable or damaged
    // descriptor ends the whole check.
    for (uint32_t k = 0; k < DCR3_MAX_COPIES && !found; k++) {
        uint32_t blk = first_blk + k;
        if (!read_at(handles[0], dir_au * au + (uint64_t)blk * 512, ent.b, 512)) {
            return -4601;
        }
        if (!dcr3_check_chksum(ent.b, DCR3_DIR_CHECK_LEN) ||
            cpu_read_2bytes(ent.b + DCR3_DIR_OFF_ID) != blk + 1 ||
            cpu_read_2bytes(ent.b + DCR3_DIR_OFF_BELOW5) >= 5) {
            continue;
        }
        uint32_t x = cpu_read_4bytes(ent.b + DCR3_DIR_OFF_FIRST_AU);
        uint8_t* d = nullptr;
        int32_t rc = dcr3_read_xdesc_low(handles[0], x, xbuf.b, &d, au, voting);
        if (rc < 0) {
            return rc;
        }
        uint16_t owner = cpu_read_2bytes(d + DCR3_XDESC_OFF_OWNER);
        // The owner must lie in a window of five numbers: 8 to 12 for the registry, 13 to 17 for
        // voting.
        if (owner >= owner_lo && owner <= owner_lo + 4 && d[26] == 0 && d[27] == 0 && d[28] == 0) {
            first = x;
            found = true;
        }
    }
    if (!found) {
        return -13217;
    }
    // The area starts at the same place on every disk. With first = 20 and an AU of 1 MiB the
    // offset is 0x1400000; first is 64 bits wide so the product cannot wrap.
    for (uint32_t j = 0; j < n; j++) {
        offsets[j] = first * au;
    }
    if (gen_out != nullptr) {
        *gen_out = generation;
    }
    if (ver != nullptr) {
        *ver = DCR3_LABEL_VER;
    }
    if (au_out != nullptr) {
        *au_out = au;
    }
    return 0;
}

// Runs dcr3_set_check for a registry set and, on request, the majority comparison. An old disk
// returns early with DCR3_OLD_DISK, so disk_no, gen and au_size are filled only on 0. Without a
// comparison *chosen stays 0, the first disk.
int32_t
dcr3_dcrv_check_and_get(uint32_t n, const int32_t* handles, uint64_t* offsets, uint16_t* disk_no,
                        uint32_t* gen, uint32_t* ver, uint32_t* au_size, int32_t compare,
                        uint16_t* chosen)
{
    if (chosen != nullptr) {
        *chosen = 0;
    }
    uint16_t no_of[DCR3_MAX_COPIES] = {};
    uint32_t generation = 0, au = 0, v = ver != nullptr ? *ver : 0;
    int32_t rc = dcr3_set_check(n, handles, offsets, no_of, &generation, &v, &au, 0);
    // The check works on the local v, so a failed check leaves the caller's version as it was.
    if (ver != nullptr && (rc == 0 || rc == DCR3_OLD_DISK)) {
        *ver = v;
    }
    if (rc != 0) {
        return rc;
    }
    if (compare == 1 && n >= 2) {
        rc = choose_copy(n, handles, offsets, no_of, chosen);
        if (rc < 0) {
            return rc;
        }
    }
    // This is the number of the last disk passed in, not of the chosen copy.
    if (disk_no != nullptr) {
        *disk_no = no_of[n - 1];
    }
    if (gen != nullptr) {
        *gen = generation;
    }
    if (au_size != nullptr) {
        *au_size = au;
    }
    return 0;
}

// Returns 1 for equal paths, the reverse of strcmp; a null path equals nothing.
int32_t
dcr3_path_cmp(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0 ? 1 : 0;
}

// Offers one candidate to the set being collected. The caller passes the same stamp, generation,
// handles, paths and count for each candidate, and they describe the newest set so far. Returns 1
// to go on, also when the candidate is refused, and 0 only for a conflict within that set. An
// accepted handle moves into handles[no]; otherwise it is closed here.
int32_t
dcr3_dll_load_disk(const char* path, uint32_t* newest_stamp, uint32_t* newest_gen, int32_t* handles,
                   char (*paths)[DCR_PATH_LEN + 1], uint16_t* copy_count)
{
    int32_t h =
        os_file_open_real(path, OS_FILE_MODE_READ_WRITE, DCR_OPEN_FLAGS, __FILE__, __LINE__);
    if (h == -1) {
        return 1;
    }
    auto refuse = [&] {
        os_file_close(h);
        return 1;
    };
    Block head, au1;
    if (!read_at(h, 0, head.b, 512) || !head_is_current(head.b)) {
        return refuse();
    }
    uint32_t stamp = cpu_read_4bytes(head.b + DCR3_HEAD_OFF_STAMP);
    uint16_t no = cpu_read_2bytes(head.b + DCR3_HEAD_OFF_DISK_NO);
    if (stamp < *newest_stamp || no >= DCR3_MAX_COPIES) {
        return refuse();
    }
    if (!read_at(h, kMiB, au1.b, 512) || !dcr3_check_chksum(au1.b, DCR3_AU1_CHECK_LEN) ||
        cpu_read_2bytes(au1.b + DCR3_AU1_OFF_TWO) != 2 ||
        cpu_read_2bytes(au1.b + DCR3_AU1_OFF_KIND) != DCR_ID_KIND_REGISTRY ||
        cpu_read_4bytes(au1.b + DCR3_AU1_OFF_STAMP) != stamp ||
        cpu_read_2bytes(au1.b + DCR3_AU1_OFF_AU) != 1) {
        return refuse();
    }
    uint32_t gen = cpu_read_4bytes(au1.b + DCR3_AU1_OFF_GEN);
    uint16_t copies = cpu_read_2bytes(au1.b + DCR3_AU1_OFF_COPIES);
    alignas(512) uint8_t table[DCR3_MAX_COPIES * 512];
    if (!read_at(h, DCR3_PATH_TABLE_OFF, table, sizeof(table))) {
        return refuse();
    }
    char own[DCR_PATH_LEN + 1];
    // The label lists the path of every disk by number, and a disk counts only if opened under its
    // own listed path. A disk reached under another name is refused. The added terminator covers a
    // path that fills the whole field.
    memcpy(own, table + no * 512, DCR_PATH_LEN);
    own[DCR_PATH_LEN] = '\0';
    if (!dcr3_path_cmp(own, path)) {
        return refuse();
    }
    // Older stamps are already gone, so a higher generation matters only at an equal stamp.
    // Holding stamp 100 and generation 7, both 100/8 and 101/1 start a new set, while 100/6 is
    // refused below. The old handles must be closed before the slots are reused.
    if (stamp > *newest_stamp || gen > *newest_gen) {
        *newest_stamp = stamp;
        *newest_gen = gen;
        close_all(handles);
        for (int i = 0; i < DCR3_MAX_COPIES; i++) {
            memcpy(paths[i], table + i * 512, DCR_PATH_LEN);
            paths[i][DCR_PATH_LEN] = '\0';
        }
        *copy_count = copies;
        handles[no] = h;
        return 1;
    }
    if (gen < *newest_gen) {
        return refuse();
    }
    // The same stamp and generation must also agree on the number of copies and the path, and the
    // slot must still be free.
    if (copies == *copy_count && handles[no] == -1 && dcr3_path_cmp(paths[no], path)) {
        handles[no] = h;
        return 1;
    }
    // Two disks claim the same set but contradict each other. All handles are closed here, which
    // is why the caller can return at once on 0.
    close_all(handles);
    os_file_close(h);
    return 0;
}

int32_t
dcr3_check_multipath_validate(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    // A single value that is no existing directory passes as valid; only directories and lists are
    // checked entry by entry.
    if (!os_dir_is_exist(text) && strchr(text, ',') == nullptr) {
        return 1;
    }
    char table[kMaxDirs * OS_PATH_BUF_SIZE];
    uint32_t n = 0;
    if (utl_path_arg_decode(text, ',', kMaxDirs, 0, &n, table) < 0) {
        return 0;
    }
    for (uint32_t i = 0; i < n; i++) {
        char* p = table + i * OS_PATH_BUF_SIZE;
        cut_path_end_dir(p);
        if (p[0] == '\0' || !os_dir_is_exist(p)) {
            return 0;
        }
        // Comparing with earlier entries only covers each pair once.
        for (uint32_t k = 0; k < i; k++) {
            if (xq_stricmp(p, table + k * OS_PATH_BUF_SIZE) == 0) {
                return 0;
            }
        }
    }
    return 1;
}

// Searches the listed directories for the newest set. With handles_out the caller receives the
// open handles and must close them; with null this is only a probe that reports paths and counts.
// A set is usable only if more than half of its copies were opened, and failures hand out no
// handles.
int32_t
dcr3_dll_load_disks(const char* list, int32_t* handles_out, char (*paths)[DCR_PATH_LEN + 1],
                    uint16_t* found, uint16_t* copy_count, uint32_t* gen_out)
{
    char dirs[kMaxDirs * OS_PATH_BUF_SIZE];
    uint32_t n_dir = 0;
    int32_t rc = utl_path_arg_decode(list != nullptr ? list : "", ',', kMaxDirs, 0, &n_dir, dirs);
    if (rc < 0) {
        return rc;
    }
    for (uint32_t i = 0; i < n_dir; i++) {
        const char* d = dirs + i * OS_PATH_BUF_SIZE;
        if (d[0] == '\0' || strlen(d) > DCR_PATH_LEN || !os_dir_is_exist(d) ||
            os_file_path_is_asm(d)) {
            return -11002;
        }
    }
    if (n_dir == 0 || !dcr3_check_multipath_validate(list)) {
        return -11002;
    }
    int32_t handles[DCR3_MAX_COPIES] = {-1, -1, -1, -1, -1};
    uint32_t stamp = 0, gen = 0;
    uint16_t copies = 0;
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        paths[i][0] = '\0';
    }
    char full[DCR_PATH_LEN + 1];
    for (uint32_t i = 0; i < n_dir; i++) {
        char* d = dirs + i * OS_PATH_BUF_SIZE;
        cut_path_end_dir(d);
        if (strncmp(d, "/dev", 4) == 0) {
            char first[kRawFirst * OS_PATH_BUF_SIZE];
            char* table = first;
            uint32_t count = 0;
            // The first call reports how many names exist, and the second reads them into a table
            // of that size. Devices may come or go in between, so the smaller count is used: 40
            // then 42 gives 40, 40 then 38 gives 38.
            if (!os_dir_get_raw_dev(d, first, kRawFirst, &count) && count > kRawFirst) {
                table = (char*)malloc((size_t)count * OS_PATH_BUF_SIZE);
                if (table == nullptr) {
                    close_all(handles);
                    return -503;
                }
                uint32_t again = 0;
                os_dir_get_raw_dev(d, table, count, &again);
                count = again < count ? again : count;
            } else if (count > kRawFirst) {
                count = kRawFirst;
            }
            bool conflict = false;
            for (uint32_t k = 0; k < count && !conflict; k++) {
                xq_snprintf(full, DCR_PATH_LEN, "%s%c%s", d, '/',
                            table + (size_t)k * OS_PATH_BUF_SIZE);
                conflict = !dcr3_dll_load_disk(full, &stamp, &gen, handles, paths, &copies);
            }
            // The table must be freed before the conflict return; the handles were already closed
            // by dcr3_dll_load_disk.
            if (table != first) {
                free(table);
            }
            if (conflict) {
                return -11055;
            }
            continue;
        }
        char name[OS_PATH_BUF_SIZE];
        os_dir_handle* dh = os_dir_get_first_file(d, ".asm", name);
        // A directory without matching files is no error, as another one in the list may hold the
        // disks.
        if (dh == nullptr) {
            continue;
        }
        bool conflict = false;
        do {
            xq_snprintf(full, DCR_PATH_LEN, "%s%c%s", d, '/', name);
            conflict = !dcr3_dll_load_disk(full, &stamp, &gen, handles, paths, &copies);
        } while (!conflict && os_dir_get_next_file(dh, d, ".asm", name));
        os_dir_close(dh);
        if (conflict) {
            return -11055;
        }
    }
    // No disk with a non-zero stamp was taken from any directory.
    if (stamp == 0) {
        return -4601;
    }
    if (gen_out != nullptr) {
        *gen_out = gen;
    }
    *copy_count = copies;
    // The smallest majority: 3 copies need 2, 5 need 3, and 2 need both.
    uint32_t need = copies / 2u + 1u;
    if (handles_out == nullptr) {
        uint16_t m = 0;
        for (int i = 0; i < DCR3_MAX_COPIES; i++) {
            if (handles[i] != -1) {
                if (m != i) {
                    memcpy(paths[m], paths[i], DCR_PATH_LEN + 1);
                }
                m++;
            }
        }
        for (int i = m; i < DCR3_MAX_COPIES; i++) {
            paths[i][0] = '\0';
        }
        close_all(handles);
        *found = m;
        return m < need ? -11061 : 0;
    }
    uint16_t m = 0, n_path = 0, n_handle = 0;
    // Closes the gaps between listed disks while keeping path, handle and number in step. Paths in
    // slots 0, 2 and 4 move to 0, 1 and 2, and dcr3_sys_disk_no becomes 0, 2, 4. A listed disk
    // that was not opened keeps its slot with handle -1. Since m never exceeds i, the reset to
    // 0xFFFF cannot wipe an entry already set.
    for (int i = 0; i < DCR3_MAX_COPIES; i++) {
        dcr3_sys_disk_no[i] = 0xFFFF;
        if (paths[i][0] == '\0') {
            continue;
        }
        n_path++;
        if (m != i) {
            memcpy(paths[m], paths[i], DCR_PATH_LEN + 1);
            handles[m] = handles[i];
            handles[i] = -1;
        }
        dcr3_sys_disk_no[m] = (uint16_t)i;
        if (handles[m] != -1) {
            n_handle++;
        }
        m++;
    }
    for (int i = m; i < DCR3_MAX_COPIES; i++) {
        paths[i][0] = '\0';
    }
    *found = n_handle;
    // Every copy must have a path, but only a majority must be open, so handles_out may contain -1
    // entries that the caller has to skip.
    if (n_path == copies && n_handle >= need) {
        memcpy(handles_out, handles, sizeof(handles));
        return 0;
    }
    close_all(handles);
    elog_report_ex(ELOG_WARNING, "dcr3 load disks load %d fail %d copy %d.", n_handle,
                   DCR3_MAX_COPIES - n_path, copies);
    return -11061;
}

// Returns 1 when the head has the version-3 magic and the registry kind. Every failure gives 0, so
// an unreadable path and an unlabelled one look the same to the caller.
int32_t
dcr3_dll_is_dcrv_asmdisk(const char* path, uint32_t* stamp, uint16_t* copy_count)
{
    if (path == nullptr || os_file_path_is_asm(path)) {
        return 0;
    }
    int32_t h =
        os_file_open_real(path, OS_FILE_MODE_READ_WRITE, DCR_OPEN_FLAGS, __FILE__, __LINE__);
    if (h == -1) {
        return 0;
    }
    // The size limit applies only to paths that are not raw devices.
    if (os_file_type_via_id(h) != OS_FILE_TYPE_RAW && os_file_size_in_bytes(h) < kMinLabelledSize) {
        os_file_close(h);
        return 0;
    }
    Block head, au1;
    if (!read_at(h, 0, head.b, 512)) {
        aq_fprintf_inner(stderr, "read file [%s] error\n", path);
        os_file_close(h);
        return 0;
    }
    // The stamp is stored before the label is judged, so it means something only when the result
    // is 1.
    if (stamp != nullptr) {
        *stamp = cpu_read_4bytes(head.b + DCR3_HEAD_OFF_STAMP);
    }
    uint16_t au_mib = cpu_read_2bytes(head.b + DCR3_HEAD_OFF_AU);
    // An AU size of 0 would place the second block on top of the head.
    if (au_mib == 0) {
        os_file_close(h);
        return 0;
    }
    if (!read_at(h, (uint64_t)au_mib * kMiB, au1.b, 512)) {
        aq_fprintf_inner(stderr, "read file [%s] error\n", path);
        os_file_close(h);
        return 0;
    }
    // Both blocks are in memory now, so the returns below need no close.
    os_file_close(h);
    if (cpu_read_4bytes(head.b + DCR3_HEAD_OFF_MAGIC) != DCR3_LABEL_MAGIC ||
        cpu_read_2bytes(head.b + DCR3_HEAD_OFF_KIND) != DCR_ID_KIND_REGISTRY) {
        return 0;
    }
    if (copy_count != nullptr) {
        *copy_count = cpu_read_2bytes(au1.b + DCR3_AU1_OFF_COPIES);
    }
    return 1;
}

}  // extern "C"
