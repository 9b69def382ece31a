/* Internal pieces of the registry and voting-disk code: the positioned I/O pair
 * every disk transfer goes through, the kind-4 checksum, the identification helpers
 * shared by both disk kinds and the one-disk registry's system record. */
#ifndef XQ_DCR_PRIV_H
#define XQ_DCR_PRIV_H

#include <stdint.h>

#include "xq/dcr.h"
#include "xq/os.h"

extern "C" {

typedef struct rt_memobj rt_memobj;

/* One positioned read or write of the disk code: 1 when all len bytes moved, else
 * 0. The defaults route by handle (OS descriptors, storage back-ends). Tests replace
 * the pair to fail, shorten or stall one handle; null restores the defaults.
 * Process-wide; set it while no disk call runs. */
typedef int32_t (*dcr_io_read_fn)(int32_t handle, int64_t off, void* buf, uint32_t len);
typedef int32_t (*dcr_io_write_fn)(int32_t handle, int64_t off, const void* buf, uint32_t len);
void dcr_io_set(dcr_io_read_fn read_fn, dcr_io_write_fn write_fn);
int32_t dcr_io_read(int32_t handle, int64_t off, void* buf, uint32_t len);
int32_t dcr_io_write(int32_t handle, int64_t off, const void* buf, uint32_t len);

/* Kind-4 checksum of os_file_gen_checksum. */
uint32_t dcr_checksum(const uint8_t* bytes, uint32_t len);

/* 1 when the identification block's checksum at 508 matches bytes 0..507. */
int32_t dcr_id_block_checksum_ok(const uint8_t* blk);

/* Open flags of every registry and voting disk. */
#define DCR_OPEN_FLAGS OS_FILE_FLAG_DIRECT

/* 1 when another disk of kind lies beside path (shared by both guards); dir is the
 * parent directory already taken. */
int32_t dcr_multi_disk_scan(xqenv* env, const char* dir, const char* path, uint16_t kind);

/* The one-disk registry (one per process; see xq/dcr.h for its rules). */
typedef struct dcr_sys {
    os_mutex2 mutex;
    rt_memobj* memobj;
    uint8_t* image; /* DCR_IMAGE_SIZE bytes from memobj */
    uint8_t* body; /* image rounded to 512; + DCR_REGION_BODY_OFF after loading */
    uint8_t* region; /* image rounded to 512: the region's first byte */
    uint32_t disk_ver;
    char path[DCR_PATH_LEN + 1];
    int32_t handle;
    uint16_t n_group;
    int32_t opened;
    uint16_t dcr_mode;
} dcr_sys;

extern dcr_sys global_dcr_sys;

/* The several-disk registry (one per process; see xq/dcr.h for its rules). */
typedef struct dcr3_sys {
    os_mutex2 mutex;
    rt_memobj* memobj;
    uint32_t version; /* 0x3001, or the disk version of the one-disk fallback */
    uint8_t* image_buf;
    uint8_t* image; /* image_buf rounded to 4,096: the registry body */
    uint16_t n_copies;
    uint32_t gen;
    char paths[DCR3_MAX_COPIES][DCR_PATH_LEN + 1];
    int32_t handles[DCR3_MAX_COPIES];
    uint64_t offsets[DCR3_MAX_COPIES];
    uint16_t disk_nos[DCR3_MAX_COPIES];
    uint16_t n_group;
    uint16_t own_grp;
    uint16_t own_ep;
    uint32_t au_size;
    uint32_t cmd_flag;
    uint32_t load_timeout;
    int32_t opened;
    uint16_t dcr_mode;
} dcr3_sys;

extern dcr3_sys global_dcr3_sys;

/* The set check shared by the registry and the voting side: steps up to the area
 * offsets; voting 1 takes only labelled disks and the voting directory entries. */
int32_t dcr3_set_check(uint32_t n, const int32_t* handles, uint64_t* offsets, uint16_t* no_of,
                       uint32_t* gen, uint32_t* ver, uint32_t* au, int32_t voting);
/* The extent-descriptor reader of both sides (voting picks the message's name). */
int32_t dcr3_read_xdesc_low(int32_t handle, uint32_t x, uint8_t* buf, uint8_t** desc, uint32_t au,
                            int32_t voting);

/* The liveness checks over a timestamp reader (version 1 or version 3). */
typedef int32_t (*vtd_ts_read_fn)(uint16_t g, uint16_t e, uint64_t* ts);
int32_t vtd_check_self_started_with(uint16_t e, uint16_t g, int32_t* code, vtd_ts_read_fn read_ts);
int32_t vtd_check_css_active_with(uint16_t g, uint16_t e, uint64_t* prev, uint64_t* cur,
                                  int32_t counting, uint16_t* count, uint16_t timeout,
                                  vtd_ts_read_fn read_ts);

/* Disk numbers of the places of the open version-3 set (0xFFFF: none), filled by
 * the directory search. */
extern uint16_t dcr3_sys_disk_no[DCR3_MAX_COPIES];

}  // extern "C"

#endif
