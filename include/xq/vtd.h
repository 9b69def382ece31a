/* Voting disks: the layouts of both versions, their in-memory records and code
 * names, and the version-1 voting disk.
 *
 * Version 1 lives on one shared file or raw device. Inside its region (the whole
 * disk, or everything from 1 MiB on when the identification block carries version
 * 0x1004) the header lies at H = vtd_asm_head_size, group g's area at
 * H + g * VTD_GRP_STRIDE, and endpoint slot e of a group at area + 5,120 + e * 8,192
 * (eight 512-byte blocks). Version 3 frames every 512-byte block with a write
 * version, a block kind and a checksum; its operations are vtd3_ ones.
 *
 * Version-1 access. One open disk per process. Every read and write is tried seven
 * times (sleeps of 1, 2, 4, 8, 16, 32 ms); when all fail the process ends through
 * the fatal stop: unreachable storage is never handed back as a code. The disk is
 * opened with OS_FILE_FLAG_DIRECT (buffered where the file system refuses it), so
 * a block another node rewrote is never served from a stale cache; callers of
 * vtd_read_buf and vtd_write_buf therefore pass 512-aligned buffers, offsets and
 * lengths. Each single attempt holds the disk's spin mutex; link-lost updates are
 * serialised by a second mutex taken before it. Open and close must not run beside
 * other calls. g is a group index, e an endpoint slot 0..15; pointer outputs may be
 * null unless said otherwise. */
#ifndef XQ_VTD_H
#define XQ_VTD_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/os.h"

typedef struct xqenv xqenv;

XQ_EXTERN_C_BEGIN

#define VTD_BLK 512
#define VTD_MAX_EPS 16
#define VTD_MAX_GROUPS 20
#define VTD_NAME_LEN 128
#define VTD_TS_INFO_LEN 256
#define VTD_WRITE_TIME_LEN 13

/* ---- version 1 ---- */
#define VTD_HEAD_SIZE_DEFAULT 32768
#define VTD_HDR_SIZE 1024
#define VTD_HDR_SIG "VTDSK"
#define VTD_HDR_FMT_V1 0x101u
#define VTD_HDR_OFF_FMT 5
#define VTD_HDR_OFF_N_GROUP 17
#define VTD_HDR_OFF_CHECKSUM 1020
#define VTD_GRP_STRIDE 0x21000u
#define VTD_GRP_OFF_EPS 1024u
#define VTD_GRP_OFF_STAS 1536u
#define VTD_GRP_OFF_BINFO 2048u
#define VTD_EP_OFF_FIRST 5120u
#define VTD_EP_STRIDE 8192u
#define VTD_EP_INFO_IO 8192u /* bytes an endpoint read or flush moves */

/* Blocks of an endpoint area, as offsets inside it (both versions). */
#define VTD_EP_BLK_INFO 0
#define VTD_EP_BLK_TS 512
#define VTD_EP_BLK_REQ 1024
#define VTD_EP_BLK_RES 1536
#define VTD_EP_BLK_CRASH 2048
#define VTD_EP_BLK_LINK 2560
#define VTD_EP_BLK_MASTER 3072
#define VTD_EP_BLK_WORK 3584

/* ---- version 3 ---- */
#define VTD3_HDR_FMT 0x102u
#define VTD3_GRP_STRIDE 0x11000u
#define VTD3_GRP_OFF_EPS 4096u
#define VTD3_GRP_OFF_STAS 4608u
#define VTD3_GRP_OFF_BINFO 5120u
#define VTD3_EP_OFF_FIRST 8192u
#define VTD3_EP_STRIDE 4096u
#define VTD3_FAIL_VER_OFF 0x34000u
#define VTD3_FAIL_VER_PREV_OFF 0x34200u
#define VTD3_BLK_OFF_VER 0
#define VTD3_BLK_OFF_KIND 504
#define VTD3_BLK_OFF_CHECKSUM 508
#define VTD3_BLK_KIND_TS 16
#define VTD3_BLK_KIND_REQ 17

/* Endpoint status codes (sys_status), voting status codes (vtd_status). */
#define VTD_EP_STATUS_SHUTDOWN 6
#define VTD_STATUS_SYSHALT 172

/* One endpoint, decoded from its eight blocks. */
typedef struct vtd_ep_info {
    uint8_t ep_seqno;
    uint8_t dcr_seqno;
    char inst_name[VTD_NAME_LEN + 1];
    uint8_t work_sta;
    uint64_t guid_ts;
    uint8_t write_time[VTD_WRITE_TIME_LEN]; /* version 3 only */
    uint32_t pid;
    uint64_t ts;
    uint32_t sys_status;
    uint32_t vtd_status;
    char ts_info[VTD_TS_INFO_LEN + 1]; /* version 3 only */
    uint8_t master_ep;
    uint8_t crash_over;
    uint8_t link_lost[VTD_MAX_EPS];
    uint8_t link_lost_b16;
    uint16_t info_val16;
} vtd_ep_info;

/* One group with its 16 endpoint slots. */
typedef struct vtd_group {
    uint16_t group_type;
    uint16_t grp_seq;
    uint8_t sta0;
    uint8_t sta1;
    uint8_t n_ep;
    vtd_ep_info eps[VTD_MAX_EPS];
    uint8_t eps_b0;
    uint8_t eps_b1;
    uint8_t eps_list[VTD_MAX_EPS];
    uint8_t eps_b2;
    uint64_t eps_val64;
} vtd_group;

/* ---- names (constant texts; the _get forms copy into buf of 25 bytes) ---- */
XQ_API char* vtd_cmd_str_get(int16_t code, char* buf);
XQ_API char* vtd3_cmd_str_get(int16_t code, char* buf);
XQ_API const char* vtd_ep_status_to_str(uint32_t code);
XQ_API const char* vtd3_ep_status_to_str(uint32_t code);
XQ_API const char* vtd_status_str_get(uint32_t code);
XQ_API const char* vtd3_status_str_get(uint32_t code);
XQ_API const char* vtd_type_str_get(uint16_t type);
XQ_API const char* vtd3_dcrv_status_to_str(uint32_t state);
XQ_API const char* vtd3_mdcrv_type_str_get(uint32_t kind);
XQ_API const char* vtd3_io_type_str_get(uint32_t kind);

/* ---- version-1 disk ---- */

/* H of the version-1 layout; process-wide, set before the disk is opened. */
XQ_API extern int32_t vtd_asm_head_size;
XQ_API void vtd_asm_head_size_set(int32_t size);

/* Opens the voting disk at path; check 1 also runs vtd_hdr_check_checksum. 0, or
 * -14007 already open, -14006 no such path, -11055 a second voting disk beside it,
 * -4546 open failed, or a check's code. */
XQ_API int32_t vtd_sys_open(const char* path, int32_t check);
/* Forgets n_group, closes the disk and destroys both mutexes. 0. */
XQ_API int32_t vtd_sys_close(void);
/* Closes the handle (the mutexes stay) and clears the path. */
XQ_API void vtd_close(void);
XQ_API void vtd_enter(void);
XQ_API void vtd_exit(void);
/* Raises the disk version to 0x1004 when the identification block is a valid
 * 0x1004 one; the argument is not read. 0 or the read's code. */
XQ_API int32_t vtd_set_disk_version(int32_t ignored);
XQ_API void vtd_set_disk_version_ex(uint32_t version);
XQ_API int32_t vtd_file_is_dcr_vote(const char* path, uint16_t kind);
/* 1 with out (257 bytes) cut at the path's last separator; 0 with out holding the
 * whole path when there is none or the path is a root directory. */
XQ_API int32_t vtd_get_parent_dir(const char* path, char* out);
XQ_API int32_t vtd_check_dcr_vtd_is_multi(const char* path, uint16_t kind);

/* len bytes at region offset off. 0, or -14001 when no disk is open; the write
 * flushes a file (not a raw device) and answers -14003 when that fails. */
XQ_API int32_t vtd_read_buf(uint64_t off, uint8_t* buf, uint32_t len);
XQ_API int32_t vtd_write_buf(uint64_t off, const uint8_t* buf, uint32_t len);

/* Block operations: one 512-byte block each; 0 or the I/O code. */
XQ_API int32_t vtd_blk_timestamp_read(uint16_t g, uint16_t e, uint64_t* ts);
XQ_API int32_t vtd_blk_timestamp_flush(uint16_t g, uint16_t e, uint64_t ts, uint32_t sys_status,
                                       uint32_t vtd_status);
XQ_API int32_t vtd_blk_master_ep_read(uint16_t g, uint16_t e, uint8_t* b);
XQ_API int32_t vtd_blk_master_ep_flush(uint16_t g, uint16_t e, uint8_t b);
/* list: 16 bytes. */
XQ_API int32_t vtd_blk_req_cmd_read(uint16_t g, uint16_t e, uint64_t* cmd_seq, int16_t* cmd_code,
                                    uint64_t* cmd_arg, uint8_t* cmd_b1, uint8_t* cmd_b2,
                                    uint8_t* list);
/* Note the order: group, sequence, endpoint. A null list leaves the stored one. */
XQ_API int32_t vtd_blk_req_cmd_flush(uint16_t g, uint64_t cmd_seq, uint16_t e, int16_t cmd_code,
                                     uint64_t cmd_arg, uint8_t cmd_b1, uint8_t cmd_b2,
                                     const uint8_t* list);
XQ_API int32_t vtd_blk_res_cmd_read(uint16_t g, uint16_t e, uint16_t* res_w1, uint16_t* res_w2,
                                    uint32_t* res_code, uint64_t* res_val);
XQ_API int32_t vtd_blk_res_cmd_flush(uint16_t g, uint16_t e, uint16_t res_w1, uint16_t res_w2,
                                     uint32_t res_code, uint64_t res_val);
XQ_API int32_t vtd_blk_crash_over_read(uint16_t g, uint16_t e, uint8_t* flag);
XQ_API int32_t vtd_blk_crash_over_flush(uint16_t g, uint16_t e, uint32_t v);
/* pos 0..15 sets that flag, 255 clears all 16; other positions lie over other
 * fields of the block and are refused with -14009. link_lost_b16 gets v's low byte. */
XQ_API int32_t vtd_blk_mal_link_lost_flush(uint16_t g, uint16_t e, uint16_t pos, uint32_t v);
XQ_API int32_t vtd_blk_work_sta_flush(uint16_t g, uint16_t e, uint32_t ignored, uint8_t v);
/* Decodes the eight blocks of an endpoint area (8,192 bytes read) into *info. */
XQ_API int32_t vtd_blk_info_get(uint16_t g, uint16_t e, vtd_ep_info* info);
XQ_API void vtd_blk_info_get_low(const uint8_t* buf, vtd_ep_info* info);
/* Writes the endpoint area from *info with the initial command values. */
XQ_API int32_t vtd_blk_info_flush(uint16_t g, uint16_t e, const vtd_ep_info* info);
/* Initialises endpoint e with a fresh identity (written to *guid), the caller's
 * sys_status, the process id and val16; mode 4 leaves crash_over 0. -14009 when the
 * stored ep_seqno is not e. */
XQ_API int32_t vtd_blk_info_init(uint16_t g, uint16_t e, uint64_t* guid, uint32_t sys_status,
                                 int32_t mode, uint16_t val16);

/* Group and header operations. */
XQ_API int32_t vtd_group_binfo_read(uint16_t g, uint16_t* grp_type, uint8_t* n_ep);
XQ_API int32_t vtd_group_binfo_flush(uint16_t g, uint16_t grp_type, uint8_t n_ep);
XQ_API int32_t vtd_group_eps_read(uint16_t g, uint8_t* eps_b0, uint8_t* eps_b1, uint8_t* list,
                                  uint8_t* eps_b2, uint64_t* eps_val64);
XQ_API int32_t vtd_group_eps_flush(uint16_t g, uint8_t eps_b0, uint8_t eps_b1, const uint8_t* list,
                                   uint8_t eps_b2, uint64_t eps_val64);
/* Both outputs required. */
XQ_API int32_t vtd_group_stas_read(uint16_t g, uint8_t* sta0, uint8_t* sta1);
XQ_API int32_t vtd_group_stas_flush(uint16_t g, uint8_t sta0, uint8_t sta1);
XQ_API int32_t vtd_group_hdr_flush(const vtd_group* grp);
XQ_API int32_t vtd_group_info_get(uint16_t g, vtd_group* grp);
/* buf: the group endpoints block, status block, and the endpoint areas at
 * 4,096 + e * 8,192 for the first grp->n_ep slots. */
XQ_API void vtd_group_info_get_low(const uint8_t* buf, vtd_group* grp);
/* An empty group record for group g; a g beyond n_group (or unreadable base
 * information with strict 1) ends the process. */
XQ_API int32_t vtd_group_init(uint16_t g, vtd_group* grp, int32_t strict);
XQ_API int32_t vtd_n_group_get(uint16_t* n);
/* n 1..20, else -14008 with nothing written. Writes the complete header. */
XQ_API int32_t vtd_n_group_set(uint16_t n);
/* Writes the complete header with the known n_group; -14008 while it is unknown. */
XQ_API int32_t vtd_hdr_set_checksum(void);
XQ_API int32_t vtd_hdr_check_checksum(void);

/* Liveness. */
XQ_API void vtd_guid_ts_gen(uint64_t old, uint64_t* out);
/* Note the order: endpoint first. 1 when the endpoint's timestamp moves within
 * about 3 s, 0 when it stands or a read fails (*code then gets the read's code). */
XQ_API int32_t vtd_check_self_started(uint16_t e, uint16_t g, int32_t* code);
/* One heartbeat check; 0 when the caller must stop the process, else 1. */
XQ_API int32_t vtd_check_css_active(uint16_t g, uint16_t e, uint64_t* prev, uint64_t* cur,
                                    int32_t counting, uint16_t* count, uint16_t timeout);

/* ---- version-3 voting system: the disk set ----
 * One process-wide record (g_vtd_sys, reached through vtd3_sys_get). tbl_mutex
 * guards the disk table, n_dcrv, dcrv_gen and every disk entry; entries 0 to
 * n_dcrv - 1 are the set in table order (table index and disk number may differ).
 * Every version-3 operation acts on the version-1 disk when version is at most
 * 0x3000. */
#define VTD3_N_DISKS 5
#define VTD3_STATE_OK 1
#define VTD3_STATE_UNUSED 2
#define VTD3_STATE_FAILED 3
#define VTD3_NOT_A_SET_DISK 100 /* vtd3_sys_load_disk: kind or generation skipped */

typedef struct vtd3_io_tsk vtd3_io_tsk;

typedef struct vtd3_io_obj {
    uint16_t n_pending;
    uint16_t disk_no; /* 0xFFFF: none */
    int32_t handle; /* -1: none */
    int32_t hdl_wait; /* replacement handle, -1: none */
    uint8_t state; /* VTD3_STATE_* */
    char path[257];
    uint64_t offset; /* of the voting area; all ones: unknown */
} vtd3_io_obj;

typedef struct vtd3_io_queue {
    uint32_t count;
    vtd3_io_tsk* head;
    vtd3_io_tsk* tail;
} vtd3_io_queue;

typedef struct vtd3_sys {
    uint32_t inited;
    os_mutex2 tbl_mutex;
    os_mutex2 tsk_mutex;
    os_mutex2 io_mutex[VTD3_N_DISKS];
    uint64_t ver;
    uint16_t n_dcrv;
    uint32_t dcrv_gen;
    vtd3_io_obj dcrv[VTD3_N_DISKS];
    uint16_t n_group;
    os_semaphore io_sem[VTD3_N_DISKS];
    volatile int32_t io_start[VTD3_N_DISKS];
    uint32_t n_free_tsk;
    vtd3_io_tsk* free_head;
    vtd3_io_tsk* free_tail;
    vtd3_io_queue io_queue[VTD3_N_DISKS];
    uint16_t grp_seq;
    uint16_t ep_seq;
    uint32_t au_size;
    uint32_t version;
    os_event2 rm_event;
    volatile int32_t n_running;
    uint32_t timeout;
    uint32_t tolerant;
    uint32_t ts_cnt[VTD3_N_DISKS];
    uint32_t aux60[VTD3_N_DISKS];
    os_mutex2 link_mutex;
} vtd3_sys;

XQ_API vtd3_sys* vtd3_sys_get(void);
XQ_API uint32_t vtd3_sys_inited(void);
XQ_API uint32_t vtd3_sys_get_version(void);
XQ_API uint32_t vtd3_sys_get_au_size(void);

XQ_API void vtd3_io_obj_init(vtd3_io_obj* obj);
/* Closes handle and hdl_wait when set, then as vtd3_io_obj_init. */
XQ_API void vtd3_io_obj_deinit(vtd3_io_obj* obj);
XQ_API void vtd3_io_obj_info_set(vtd3_io_obj* obj, uint16_t n_pending, uint16_t disk_no,
                                 int32_t handle, int32_t hdl_wait, uint8_t state, const char* path,
                                 uint64_t offset);
XQ_API void vtd3_io_obj_copy(const vtd3_io_obj* from, vtd3_io_obj* to);

/* 1 when the uint32 at buf + n is the checksum of buf[0..n). */
XQ_API int32_t vtdsk3_check_chksum(const uint8_t* buf, uint32_t n);
/* The 16-bit extent-descriptor check: (checksum of buf[0..n) + 0x1111) mod 0x10000. */
XQ_API uint16_t alst3_calc_chksum_usint(const uint8_t* buf, uint32_t n);
/* As dcr3_read_xdesc_on_disk. */
XQ_API int32_t vtdsk3_read_xdesc_on_disk(int32_t handle, uint32_t au_no, uint8_t* buf,
                                         uint8_t** desc, uint32_t au_size);
/* Checks that the n opened disks form one labelled set and finds the voting area:
 * offsets[0..n) its start, disk_nos[i] the number of handle i, *gen, *version
 * (0x3001), *au_size (bytes); every output may be null. 0, -4601, -13217, -11055,
 * -11009. Reads only. */
XQ_API int32_t vtdsk3_dcrv_check_and_get(uint32_t n, const int32_t* handles, uint64_t* offsets,
                                         uint16_t* disk_nos, uint32_t* gen, uint32_t* version,
                                         uint32_t* au_size);
/* One candidate of the search into the disk table. 0 kept, VTD3_NOT_A_SET_DISK
 * skipped, or -4546, -4601, -13217, -13218, -11009 (also a copy count above
 * VTD3_N_DISKS), -11007, -11089, -11090 (the table emptied, n_dcrv 0); a refused
 * candidate is closed. */
XQ_API int32_t vtd3_sys_load_disk(const char* path, uint32_t* best_stamp, uint32_t* best_gen);
/* Fills the disk table from the comma list of directories. 0, or -11002, -11090,
 * -4601 (nothing found), -11061 (too few disks), -503, the list decoder's code; after
 * -11090, -11061 and -503 the table is empty and n_dcrv 0. */
XQ_API int32_t vtd3_sys_load_disks(const char* list);
/* 1 when a disk of the set has exactly this path. */
XQ_API int32_t vtd3_dcrv_is_exist(const char* path);
/* Marks the disk of that number FAILED (its handle is closed once its pending I/O
 * is done). 0. */
XQ_API int32_t vtd3_sys_close_handle(uint16_t disk_no);
/* State of disk disk_no; with 0xFFFF fills buf (5 bytes by disk number, may be
 * null) and answers 2. Disks outside the set and a closed system read 2. */
XQ_API uint8_t vtd3_get_dcrv_stat(uint8_t* buf, uint16_t disk_no);
/* Copies the paths of the set into buf at 257-byte strides; answers n_dcrv. */
XQ_API uint16_t vtd3_get_dcrv_path(char* buf);

/* ---- version-3 parallel I/O: tasks and the copy choice ---- */
#define VTD3_TSK_INLINE 65536u
#define VTD3_POOL_MAX 160
#define VTD3_IO_EXIT 1
#define VTD3_IO_WRITE 2
#define VTD3_IO_READ 3
#define VTD3_IO_WRITE_LOW 4
#define VTD3_IO_READ_LOW 5
#define VTD3_IO_INIT 6
#define VTD3_IO_READ_NO_CHECK 7
#define VTD3_NO_COPY 0xFFFF

/* One request to one disk. */
struct vtd3_io_tsk {
    uint8_t kind;
    uint16_t disk_no;
    int32_t handle;
    uint64_t offset;
    uint8_t* buf; /* 512-aligned: in inline_buf, or in heap_buf above 64 KiB */
    uint8_t* heap_buf;
    uint8_t inline_buf[VTD3_TSK_INLINE + 512];
    uint32_t len;
    volatile int32_t result; /* 2 pending, 1 success, 0 failure */
    volatile int32_t refs;
    os_event2 done;
    vtd3_io_tsk* next;
    vtd3_io_tsk* prev;
};

/* A new zeroed task with its event; no memory ends the process. */
XQ_API vtd3_io_tsk* vtd3_io_tsk_create(void);
/* Drops one reference; the last one returns the task to the pool (or destroys it
 * when the pool is full or the system closed). Null is ignored. */
XQ_API void vtd3_io_tsk_free(vtd3_io_tsk* task);
/* The copy to believe for the block at buffer offset off, over the copies k with
 * results[k] 1: the highest write version for timestamp blocks and MOD_DCRV
 * request blocks, else the first version more than half of the n copies hold.
 * VTD3_NO_COPY when none. */
XQ_API uint16_t vtd3_pll_read_get_most_ver_idx(uint32_t n, vtd3_io_tsk* const* tasks, uint32_t off,
                                               const int32_t* results);
/* The first successful copy with the highest version; VTD3_NO_COPY when none
 * succeeded or the highest is all ones. */
XQ_API uint16_t vtd3_pll_read_get_max_ver_idx(uint32_t n, vtd3_io_tsk* const* tasks, uint32_t off,
                                              const int32_t* results);

/* ---- version-3 block decoding ---- */

/* Decodes a 4,096-byte version-3 endpoint area. Of write_time only the first eight
 * bytes are stored (info_val16 and pid follow them); the rest reads as zero. */
XQ_API void vtd3_blk_info_get_low(const uint8_t* buf, vtd_ep_info* info);
/* buf: the group endpoints block at 0, the status block at 512, endpoint area e at
 * 4,096 + e * 4,096 for the first grp->n_ep slots (the record's count). */
XQ_API void vtd3_group_info_get_low(const uint8_t* buf, vtd_group* grp);

/* ---- version-3 parallel I/O ----
 * Every request goes to all usable disks of the set at once, one I/O thread per
 * disk number, and completes when a majority (INIT: every copy) answered; reads
 * choose each block's copy by version and majority. A copy that fails marks its
 * disk FAILED. A copy that does not answer within the system's time limit counts
 * as failed. Offsets of WRITE, READ, INIT and READ_NO_CHECK are relative to each
 * disk's voting area, those of WRITE_LOW and READ_LOW absolute. Buffers of up to
 * 64 KiB live in the task; larger ones are allocated per request. */
XQ_API void vtd3_sys_io_tsk_enqueue(vtd3_io_tsk* task);
XQ_API vtd3_io_tsk* vtd3_sys_io_tsk_check(uint16_t d);
XQ_API void* vtd3_pll_io_thread(void* arg);
/* tasks[k]: the task of table entry k, or null for a disk not in use. */
XQ_API void vtd3_pll_io_prepare(uint8_t kind, uint32_t len, uint32_t* n, vtd3_io_tsk** tasks);
/* 1 with *idx the first pending task that finished (its result in results[idx]),
 * after waiting at most 10 ms for each; 0 with *idx 0xFFFF. */
XQ_API int32_t vtd3_pll_io_wait(uint32_t n, vtd3_io_tsk** tasks, int32_t* results, uint16_t* idx);
XQ_API void vtd3_pll_io_finish(uint16_t d, int32_t ok);
XQ_API void vtd3_pll_io_exit(void);
/* 1 when enough copies were written. */
XQ_API int32_t vtd3_pll_write_exec(uint8_t kind, uint64_t offset, const uint8_t* buf, uint32_t len);
/* 0 failed, 1 read, 2 read but the copies disagree (READ only); vers[k] the write
 * version of copy k's first block (0 when it was not read). */
XQ_API int32_t vtd3_pll_read_exec(uint8_t kind, uint64_t offset, uint8_t* dst, uint32_t len,
                                  int32_t dump, uint64_t* vers);
/* Reads at an absolute offset into bufs[k] (len bytes each) for every copy k that
 * answered (oks[k] 1); *n the copies; returns the number read. */
XQ_API int32_t vtd3_pll_read_exec_ex(uint64_t offset, uint8_t** bufs, uint32_t len, int32_t* oks,
                                     uint32_t* n);
/* Rewrites the 512-byte block at offset on every usable disk from its best copy
 * (the newest of the copies with a good checksum; zeros when none), as stored, and
 * leaves that content in buf. 0, -4601 when too few copies were read, -4602 when
 * too few were written. */
XQ_API int32_t vtd3_pll_recover_exec(uint64_t offset, uint32_t len, uint8_t* buf);
/* One write, or 512-byte pieces on a distributed-file-system handle. 1 or 0. */
XQ_API int32_t vtd3_file_write_by_offset(int32_t handle, uint64_t offset, const uint8_t* buf,
                                         uint32_t len);
/* Stamps every 512-byte block of buf (the next write version, 0 for init) with its
 * checksum and writes it to the set; *ver (may be null) the version. 0, -14001, or
 * -14003 for a failed initialising write; a failed versioned write ends the
 * process. REQUIRES: len a multiple of 512. */
XQ_API int32_t vtd3_write_buf(uint64_t offset, uint8_t* buf, uint32_t len, int32_t init,
                              uint64_t* ver);
/* One read: 0, 100 when the copies disagree, -14001, or -14000 when no majority
 * answered on a tolerant system (otherwise the process ends). */
XQ_API int32_t vtd3_read_buf_low(uint64_t offset, uint8_t* dst, uint32_t len, int32_t no_check,
                                 int32_t dump, uint64_t* vers);
/* Reads until the copies agree; after the time limit the process ends. */
XQ_API int32_t vtd3_read_buf(uint64_t offset, uint8_t* dst, uint32_t len);

/* ---- version-3 voting system: open and close ---- */

/* Opens the set found in path (a directory or a comma list of directories; a
 * single file opens the version-1 disk instead). check 1 runs the header check;
 * grp_seq 0xFFFF: no own endpoint; timeout_s 0 means 60 s; tolerant 1 accepts a
 * read without majority. Starts the five I/O threads. 0 or a code; a failed open
 * leaves no disk open and no thread running. */
XQ_API int32_t vtd3_sys_open(const char* path, int32_t check, uint16_t grp_seq, uint16_t ep_seq,
                             uint32_t timeout_s, uint32_t tolerant);
/* Stops the threads and closes every disk. 0. */
XQ_API int32_t vtd3_sys_close(void);
/* Reads the 4,096-byte header: -13217 for n_group 0 or, in format 0x102, a wrong
 * signature, -14008 for more than three groups; else 0 (block checksums are
 * checked by the read). */
XQ_API int32_t vtd3_hdr_check_checksum(void);

/* Removes (remove != 0) or adds the disk at path while the system is open; *old_n
 * and *new_n (may be null) get n_dcrv before and after (0 on failure). A removal
 * raises the generation and returns once the disk's pending I/O is done. 0, or
 * -11013 no such disk, -6108 path too long, -11055 already in the set / set full /
 * older generation, -4546, -13218 another version, a set-check code, -14001 closed. */
XQ_API int32_t vtd3_sys_mod_disk(int32_t remove, const char* path, uint16_t* old_n,
                                 uint16_t* new_n);

/* ---- version-3 timestamp blocks and header ----
 * A fourth group's part would lie on the failure-version blocks at 0x34000, so a
 * version-3 set holds one to three groups. */
XQ_API int32_t vtd3_n_group_validate(uint16_t n);
/* ts = the write version of the endpoint's timestamp block (unchecked read with
 * no_check, else a single read; copies that disagree still answer). */
XQ_API int32_t vtd3_blk_timestamp_read(uint16_t g, uint16_t e, uint64_t* ts, int32_t no_check);
/* Versioned write of the timestamp block; text (may be null) the 256 bytes of
 * ts_info; *ver (may be null) gets ts, then the version written. */
XQ_API int32_t vtd3_blk_timestamp_flush(uint16_t g, uint16_t e, uint64_t ts, uint32_t sys_status,
                                        uint32_t vtd_status, const char* text, uint64_t* ver);
/* pos 0..15 sets that flag (a first flag of 255 clears the unset block first), 255
 * writes all flags clear without reading; other positions lie over other fields
 * and are refused with -14009. link_lost_b16 gets v's low byte. */
XQ_API int32_t vtd3_blk_mal_link_lost_flush(uint16_t g, uint16_t e, uint16_t pos, uint32_t v);
XQ_API int32_t vtd3_n_group_get(uint16_t* n);

/* Failure versions: a uint32 per group in the blocks at 0x34000 (current) and
 * 0x34200 (previous). The init clears both. A getter answers 0 (with a level-3
 * line) when the read fails; a setter then returns the read's code and writes
 * nothing. g beyond the block's entries: 0 / -14008. */
XQ_API int32_t vtd3_other_info_init(void);
XQ_API uint32_t vtd3_grp_fail_ver_get(uint16_t g);
XQ_API uint32_t vtd3_grp_pre_fail_ver_get(uint16_t g);
XQ_API int32_t vtd3_grp_fail_ver_set(uint16_t g, uint32_t v);
XQ_API int32_t vtd3_grp_pre_fail_ver_set(uint16_t g, uint32_t v);
/* As vtd_check_self_started / vtd_check_css_active, reading the heartbeat unchecked. */
XQ_API int32_t vtd3_check_self_started(uint16_t e, uint16_t g, int32_t* code);
XQ_API int32_t vtd3_check_css_active(uint16_t g, uint16_t e, uint64_t* prev, uint64_t* cur,
                                     int32_t counting, uint16_t* count, uint16_t timeout);
/* n 1..3, else -14008 with nothing written; writes the complete header. */
XQ_API int32_t vtd3_n_group_set(uint16_t n);
/* Writes the complete header with the known count; -14008 while it is unknown. */
XQ_API int32_t vtd3_hdr_set_checksum(void);

/* ---- version-3 endpoint blocks, endpoint areas and groups ----
 * Each operation acts on the version-1 disk when version is at most 0x3000, with the
 * arguments version 1 lacks dropped; those marked "set only" answer -14001 then
 * (and while no set is open), since the version-3 layout would lie over the
 * version-1 one. Reads: "retrying" reads until the copies agree (the process ends
 * after the time limit), "single" is one read that may answer 100 when the copies
 * disagree. Writes are versioned (a missed majority ends the process) unless
 * "initialising" (every copy, version 0, -14003 on failure). */

/* Single read, up to three times 200 ms apart: 1 when the stored block's version,
 * sys_status and vtd_status equal the arguments or the copies disagree; 0 after the
 * third mismatch. The last argument is not used. */
XQ_API int32_t vtd3_blk_timestamp_check(uint16_t g, uint16_t e, uint64_t ts, uint32_t sys_status,
                                        uint32_t vtd_status, int32_t ignored);
/* Retrying read; b required. */
XQ_API int32_t vtd3_blk_master_ep_read(uint16_t g, uint16_t e, uint8_t* b);
XQ_API int32_t vtd3_blk_master_ep_flush(uint16_t g, uint16_t e, uint8_t b);
/* Single read; outputs may be null; list 16 bytes, text 257 (256 and a terminator).
 * 100 when the copies disagree (the outputs are filled from the chosen copy). */
XQ_API int32_t vtd3_blk_req_cmd_read(uint16_t g, uint16_t e, uint64_t* cmd_seq, int16_t* cmd_code,
                                     uint64_t* cmd_arg, uint8_t* cmd_b1, uint8_t* cmd_b2,
                                     uint8_t* list, char* text);
/* Note the order: group, sequence, endpoint. A null list keeps the stored one (the
 * block is read first); a null text stores an empty one. */
XQ_API int32_t vtd3_blk_req_cmd_flush(uint16_t g, uint64_t cmd_seq, uint16_t e, int16_t cmd_code,
                                      uint64_t cmd_arg, uint8_t cmd_b1, uint8_t cmd_b2,
                                      const uint8_t* list, const char* text);
XQ_API int32_t vtd3_blk_res_cmd_read(uint16_t g, uint16_t e, uint16_t* res_w1, uint16_t* res_w2,
                                     uint32_t* res_code, uint64_t* res_val);
XQ_API int32_t vtd3_blk_res_cmd_flush(uint16_t g, uint16_t e, uint16_t res_w1, uint16_t res_w2,
                                      uint32_t res_code, uint64_t res_val);
XQ_API int32_t vtd3_blk_crash_over_read(uint16_t g, uint16_t e, uint8_t* flag);
/* Stores v's low byte. */
XQ_API int32_t vtd3_blk_crash_over_flush(uint16_t g, uint16_t e, uint32_t v);
XQ_API int32_t vtd3_blk_work_sta_flush(uint16_t g, uint16_t e, uint32_t ignored, uint8_t v);
/* Retrying read of the 4,096-byte endpoint area, decoded into *info. */
XQ_API int32_t vtd3_blk_info_get(uint16_t g, uint16_t e, vtd_ep_info* info);
/* Writes the endpoint area from *info with the initial command values and env's
 * current date-time; init 1 initialising, 0 versioned. info->ts is not stored: the
 * timestamp block's version takes its place. Set only. */
XQ_API int32_t vtd3_blk_info_flush_low(xqenv* env, uint16_t g, uint16_t e, const vtd_ep_info* info,
                                       int32_t init);
XQ_API int32_t vtd3_blk_info_flush(xqenv* env, uint16_t g, uint16_t e, const vtd_ep_info* info);
/* Initialises endpoint e with a fresh identity (written to *guid, all ones until
 * then). Copies of the info block that disagree start a fresh identity from e and
 * inst_name; a stored identity other than (e, e, inst_name) is event 677 and
 * -14009. A halted endpoint (or mode 2 with work status 1) waits 2 s first; mode 4
 * leaves crash_over 0. Versioned write. */
XQ_API int32_t vtd3_blk_info_init(xqenv* env, uint16_t g, uint16_t e, uint64_t* guid,
                                  uint32_t sys_status, int32_t mode, uint16_t val16,
                                  const char* inst_name);

/* 1 when g is below the set's n_group (read once when unknown), else 0 with a
 * level-3 line. Set only (0). */
XQ_API int32_t vtd3_group_seq_validate(uint16_t g);
/* Retrying read of the base-info block: grp->group_type (grp may be null) must be
 * 2..4, *n_ep (may be null) 1..16, else event 609 and -14009. strict 1 repeats a
 * refused block up to six reads 200 ms apart and ends the process when it stays
 * refused (-14009) or cannot be read (-4601). Set only. */
XQ_API int32_t vtd3_group_binfo_read(uint16_t g, vtd_group* grp, uint8_t* n_ep, int32_t strict);
/* Initialising write of the base-info block. Set only. */
XQ_API int32_t vtd3_group_binfo_flush(uint16_t g, uint16_t group_type, uint8_t n_ep);
XQ_API int32_t vtd3_group_eps_read(uint16_t g, uint8_t* eps_b0, uint8_t* eps_b1, uint8_t* list,
                                   uint8_t* eps_b2, uint64_t* eps_val64);
/* init 1 initialising, 0 versioned; a null list stores zeros. Set only. */
XQ_API int32_t vtd3_group_eps_flush_low(uint16_t g, uint8_t eps_b0, uint8_t eps_b1,
                                        const uint8_t* list, uint8_t eps_b2, uint64_t eps_val64,
                                        int32_t init);
XQ_API int32_t vtd3_group_eps_flush(uint16_t g, uint8_t eps_b0, uint8_t eps_b1, const uint8_t* list,
                                    uint8_t eps_b2, uint64_t eps_val64);
/* Both outputs required. */
XQ_API int32_t vtd3_group_stas_read(uint16_t g, uint8_t* sta0, uint8_t* sta1);
XQ_API int32_t vtd3_group_stas_flush_low(uint16_t g, uint8_t sta0, uint8_t sta1, int32_t init);
XQ_API int32_t vtd3_group_stas_flush(uint16_t g, uint8_t sta0, uint8_t sta1);
/* Initialising writes of base info, endpoints and status of group grp->grp_seq,
 * then zeros over the rest of its group part; stops at the first failure. Set only. */
XQ_API int32_t vtd3_group_hdr_flush(const vtd_group* grp);
/* Single read of the group part and the first grp->n_ep endpoint areas (the
 * record's count, not re-read); copies that disagree are accepted. */
XQ_API int32_t vtd3_group_info_get(uint16_t g, vtd_group* grp);
/* As vtd3_group_info_get; *reread 1 first reads the base information (strict) and
 * clears *reread; copies that disagree answer 100 with nothing decoded. */
XQ_API int32_t vtd3_group_info_get_ex(uint16_t g, vtd_group* grp, int32_t* reread);
/* An empty group record for group g; a g beyond n_group, or strict 1 with base
 * information that stays unreadable or invalid, ends the process. */
XQ_API int32_t vtd3_group_init(uint16_t g, vtd_group* grp, int32_t strict);

XQ_EXTERN_C_END

#endif
