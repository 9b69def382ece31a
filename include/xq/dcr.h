/* Cluster registry: the shared byte layout of registry disks and the one-disk
 * registry system.
 *
 * Layout. A registry or voting disk starts with a 512-byte identification block
 * (kind 126 registry, 125 voting disk, magic DCR_DISK_MAGIC, disk version at 8,
 * checksum of bytes 0..507 at 508). A disk of version 0x1004 keeps a second copy of
 * that block at 1 MiB and everything behind it starts 1 MiB later. The registry
 * body (DCR_BODY_SIZE bytes) holds the 4 KiB header, 256 group slots of 4 KiB and
 * 16 endpoint slots of 64 KiB per group kind (CSS, ASM, DB). Every integer is
 * little-endian at an unaligned offset; every record carries the kind-4 checksum
 * of os_file_gen_checksum over its covered bytes.
 *
 * Accessors. The dcr_ and dcr3_ accessors read or write exactly one field of a
 * record in memory (a pointer to its first byte) and never test or compute a
 * checksum. REQUIRES: the record is whole (4,096 bytes for a header or group,
 * 65,536 for an endpoint); a getter that copies a text field gets a buffer of the
 * field's size plus one (the copy is always terminated); a setter that copies an
 * array gets the array's full size.
 *
 * One-disk system. One per process, guarded by one mutex. Open and destroy must not
 * run beside any other call. After a successful open every failed disk read or
 * write ends the process through the fatal stop: loss of the shared storage is
 * never handed back as a code. The disk is opened with OS_FILE_FLAG_DIRECT (a file
 * system that refuses it gets buffered I/O), so a block read after another node
 * rewrote it is never served from a stale page cache; every transfer is therefore
 * done from 512-aligned memory at 512-aligned offsets. */
#ifndef XQ_DCR_H
#define XQ_DCR_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* ---- identification block ---- */
#define DCR_ID_BLOCK_SIZE 512
#define DCR_ID_READ_SIZE 1024 /* bytes read when a disk is identified */
#define DCR_ID_KIND_REGISTRY 126
#define DCR_ID_KIND_VOTING 125
#define DCR_DISK_MAGIC 0x68658377u
#define DCR_DISK_VER_CHECKSUM 0x1002u /* from this version on the checksum is valid */
#define DCR_DISK_VER_MIN 0x1003u
#define DCR_DISK_VER_SHIFTED 0x1004u /* layout 1 MiB further, copy at 1 MiB */
#define DCR_DISK_SHIFT 0x100000u
#define DCR_ID_OFF_KIND 0
#define DCR_ID_OFF_VERSION 8
#define DCR_ID_OFF_MAGIC 12
#define DCR_ID_OFF_CHECKSUM 508

/* Wanted kinds of dcr_file_is_dcr_vote and the second-disk guards. */
#define DCR_KIND_REGISTRY 1
#define DCR_KIND_VOTING 2

/* ---- registry body ---- */
#define DCR_BODY_SIZE 0x401000u
#define DCR_HDR_SIZE 4096u
#define DCR_GRP_SIZE 4096u
#define DCR_EP_SIZE 0x10000u
#define DCR_MAX_GROUPS 256
#define DCR_MAX_EPS 16
#define DCR_GRP_OFF(g) (DCR_HDR_SIZE * ((uint32_t)(g) + 1u))
#define DCR_EP_AREA_CSS 0x101000u
#define DCR_EP_AREA_ASM 0x201000u
#define DCR_EP_AREA_DB 0x301000u

/* One-disk region: an 8 MiB leading area, then the body. */
#define DCR_REGION_SIZE 0xC01000u
#define DCR_REGION_BODY_OFF 0x800000u
#define DCR_IMAGE_SIZE 0xC01200u

#define DCR_SIGNATURE 0x58714852u
#define DCR_HDR_VER_NO_CHECK 0x101 /* loader tests no checksum */
#define DCR_HDR_VER_CHECKSUM 0x102 /* loader tests every checksum */
#define DCR_HDR_VER_VALIDATE 0x103 /* loader validates; systems test the header */
#define DCR_HDR_VER_MODE 0x104 /* registry mode at 322 */
#define DCR_HDR_VER_NETMASK 0x105 /* VIP netmask at 782 */
#define DCR_HDR_VER_CUR 0x105
#define DCR_DEFAULT_NETMASK "255.255.255.0"

/* Covered bytes of the checksums. */
#define DCR_REC_CHECK_LEN 4092u /* header, group, version-1 endpoint */
#define DCR_EP3_CHECK_LEN 65532u /* version-3 endpoint */

/* Group types. */
#define DCR_GRP_TYPE_CSS 2
#define DCR_GRP_TYPE_ASM 3
#define DCR_GRP_TYPE_DB 4

/* Header fields. */
#define DCR_HDR_OFF_SIG 0
#define DCR_HDR_OFF_VER 4
#define DCR_HDR_OFF_N_GROUP 6
#define DCR_HDR_OFF_VTD_PATH 8
#define DCR_HDR_OFF_OGUID 266
#define DCR_HDR_OFF_PWD 274
#define DCR_HDR_OFF_MODE 322
#define DCR_HDR_OFF_CHECKSUM 4092
#define DCR_PATH_LEN 256
#define DCR_PWD_LEN 48

/* Group fields. */
#define DCR_GRP_OFF_TYPE 0
#define DCR_GRP_OFF_NAME 2
#define DCR_GRP_OFF_N_EP 130
#define DCR_GRP_OFF_EP_ARR 131
#define DCR_GRP_OFF_ERR_N_EP 147
#define DCR_GRP_OFF_ERR_EP_ARR 148
#define DCR_GRP_OFF_CHECK_ERR 164
#define DCR_GRP_OFF_TIMESTAMP 176
#define DCR_GRP_OFF_CHECKSUM 4092
#define DCR_NAME_LEN 128

/* Endpoint fields. */
#define DCR_EP_OFF_GRP 0
#define DCR_EP_OFF_SEQNO 2
#define DCR_EP_OFF_NAME 4
#define DCR_EP_OFF_HOST 512
#define DCR_EP_OFF_PORT 640
#define DCR_EP_OFF_VIP 644
#define DCR_EP_OFF_CHECK_PORT 772
#define DCR_EP_OFF_TIMESTAMP 774
#define DCR_EP_OFF_NETMASK 782
#define DCR_EP_OFF_SHM_KEY 1024
#define DCR_EP_OFF_SHM_SIZE 1028
#define DCR_EP_OFF_ASM_PATH 1536
#define DCR_EP_OFF_BAK_PATH 1792
#define DCR_EP_OFF_CHECKSUM 65532

/* Start of endpoint slot n of a group type inside the body, or -1 for a type
 * without an endpoint area. n is not range-checked. */
XQ_API int64_t dcr_dll_calc_start_offset(uint16_t group_type, uint32_t n);

/* ---- header accessors ---- */
XQ_API uint32_t dcr_ctl_hdr_get_sig(const uint8_t* hdr);
XQ_API uint16_t dcr_ctl_hdr_get_ver(const uint8_t* hdr);
XQ_API uint16_t dcr_ctl_hdr_get_n_group(const uint8_t* hdr);
/* Copies the 256 bytes at 8 into out (257 bytes, terminated). */
XQ_API void dcr_hdr_get_vtd_path(const uint8_t* hdr, char* out);
XQ_API int64_t dcr_ctl_hdr_get_oguid(const uint8_t* hdr);
XQ_API uint16_t dcr_ctl_hdr_get_dcr_mode(const uint8_t* hdr);
XQ_API uint32_t dcr_ctl_hdr_get_checksum(const uint8_t* hdr);

/* ---- group accessors ---- */
XQ_API uint16_t dcr_grp_get_group_type(const uint8_t* grp);
XQ_API void dcr_grp_set_group_type(uint8_t* grp, uint16_t type);
/* out: 129 bytes. The setter stores at most 128 characters of name, zero-padded. */
XQ_API void dcr_grp_get_grp_name(const uint8_t* grp, char* out);
XQ_API void dcr_grp_set_grp_name(uint8_t* grp, const char* name);
XQ_API uint8_t dcr_grp_get_n_ep(const uint8_t* grp);
XQ_API void dcr_grp_set_n_ep(uint8_t* grp, uint8_t n);
/* 16 bytes each way. */
XQ_API void dcr_grp_get_ep_arr(const uint8_t* grp, uint8_t* out);
XQ_API void dcr_grp_set_ep_arr(uint8_t* grp, const uint8_t* arr);
XQ_API uint8_t dcr_grp_get_err_n_ep(const uint8_t* grp);
XQ_API void dcr_grp_set_err_n_ep(uint8_t* grp, uint8_t n);
XQ_API void dcr_grp_get_err_ep_arr(const uint8_t* grp, uint8_t* out);
XQ_API void dcr_grp_set_err_ep_arr(uint8_t* grp, const uint8_t* arr);
XQ_API uint32_t dcr_grp_get_disk_check_err_count(const uint8_t* grp);
XQ_API void dcr_grp_set_disk_check_err_count(uint8_t* grp, uint32_t count);
XQ_API uint32_t dcr_grp_get_checksum(const uint8_t* grp);
XQ_API void dcr_grp_set_checksum(uint8_t* grp, uint32_t sum);

/* ---- endpoint accessors (text getters: out of 129 bytes, 257 for paths) ---- */
XQ_API uint16_t dcr_ep_get_ep_seqno(const uint8_t* ep);
XQ_API void dcr_ep_get_ep_name(const uint8_t* ep, char* out);
XQ_API void dcr_ep_get_ep_hostname(const uint8_t* ep, char* out);
XQ_API uint16_t dcr_ep_get_ep_lsnr_port(const uint8_t* ep);
XQ_API void dcr_ep_get_ep_vip(const uint8_t* ep, char* out);
XQ_API uint16_t dcr_ep_get_ep_check_port(const uint8_t* ep);
XQ_API void dcr_ep_get_ep_vip_netmask(const uint8_t* ep, char* out);
XQ_API uint32_t dcr_ep_get_ep_shm_key(const uint8_t* ep);
XQ_API uint32_t dcr_ep_get_ep_shm_size(const uint8_t* ep);
XQ_API void dcr_ep_get_asm_load_path(const uint8_t* ep, char* out);
XQ_API void dcr_ep_get_dcr_bak_path(const uint8_t* ep, char* out);
XQ_API uint32_t dcr_ep_get_ep_checksum(const uint8_t* ep);

/* ---- the dcr3_ family: the same fields, plus the two change stamps ---- */
XQ_API uint32_t dcr3_ctl_hdr_get_sig(const uint8_t* hdr);
XQ_API uint16_t dcr3_ctl_hdr_get_ver(const uint8_t* hdr);
XQ_API uint16_t dcr3_ctl_hdr_get_n_group(const uint8_t* hdr);
XQ_API void dcr3_hdr_get_vtd_path(const uint8_t* hdr, char* out);
XQ_API int64_t dcr3_ctl_hdr_get_oguid(const uint8_t* hdr);
XQ_API uint16_t dcr3_ctl_hdr_get_dcr_mode(const uint8_t* hdr);
XQ_API uint32_t dcr3_ctl_hdr_get_checksum(const uint8_t* hdr);
XQ_API uint16_t dcr3_grp_get_group_type(const uint8_t* grp);
XQ_API void dcr3_grp_set_group_type(uint8_t* grp, uint16_t type);
XQ_API void dcr3_grp_get_grp_name(const uint8_t* grp, char* out);
XQ_API void dcr3_grp_set_grp_name(uint8_t* grp, const char* name);
XQ_API uint8_t dcr3_grp_get_n_ep(const uint8_t* grp);
XQ_API void dcr3_grp_set_n_ep(uint8_t* grp, uint8_t n);
XQ_API void dcr3_grp_get_ep_arr(const uint8_t* grp, uint8_t* out);
XQ_API void dcr3_grp_set_ep_arr(uint8_t* grp, const uint8_t* arr);
XQ_API uint8_t dcr3_grp_get_err_n_ep(const uint8_t* grp);
XQ_API void dcr3_grp_set_err_n_ep(uint8_t* grp, uint8_t n);
XQ_API void dcr3_grp_get_err_ep_arr(const uint8_t* grp, uint8_t* out);
XQ_API void dcr3_grp_set_err_ep_arr(uint8_t* grp, const uint8_t* arr);
XQ_API uint32_t dcr3_grp_get_disk_check_err_count(const uint8_t* grp);
XQ_API void dcr3_grp_set_disk_check_err_count(uint8_t* grp, uint32_t count);
XQ_API uint32_t dcr3_grp_get_checksum(const uint8_t* grp);
XQ_API void dcr3_grp_set_checksum(uint8_t* grp, uint32_t sum);
XQ_API int64_t dcr3_grp_get_timestamp(const uint8_t* grp);
XQ_API void dcr3_grp_set_timestamp(uint8_t* grp, int64_t ts);
XQ_API uint16_t dcr3_ep_get_ep_seqno(const uint8_t* ep);
XQ_API void dcr3_ep_get_ep_name(const uint8_t* ep, char* out);
XQ_API void dcr3_ep_get_ep_hostname(const uint8_t* ep, char* out);
XQ_API uint16_t dcr3_ep_get_ep_lsnr_port(const uint8_t* ep);
XQ_API void dcr3_ep_get_ep_vip(const uint8_t* ep, char* out);
XQ_API uint16_t dcr3_ep_get_ep_check_port(const uint8_t* ep);
XQ_API int64_t dcr3_ep_get_timestamp(const uint8_t* ep);
XQ_API void dcr3_ep_get_ep_vip_netmask(const uint8_t* ep, char* out);
XQ_API uint32_t dcr3_ep_get_ep_shm_key(const uint8_t* ep);
XQ_API uint32_t dcr3_ep_get_ep_shm_size(const uint8_t* ep);
XQ_API void dcr3_ep_get_asm_load_path(const uint8_t* ep, char* out);
XQ_API void dcr3_ep_get_dcr_bak_path(const uint8_t* ep, char* out);
XQ_API uint32_t dcr3_ep_get_ep_checksum(const uint8_t* ep);

/* ---- disk identification (shared with the voting disk) ---- */

/* 1 when path holds an identification block of the wanted kind (DCR_KIND_*; any
 * other value takes either), else 0. "+" paths answer 0 without I/O; a file shorter
 * than 1,024 bytes (not a raw device) answers 0. The checksum is not tested. */
XQ_API int32_t dcr_file_is_dcr_vote(const char* path, uint16_t kind);
/* 1 with the directory part of path in out (257 bytes), or 0 when the path has no
 * separator or is a root directory. */
XQ_API int32_t dcr_get_parent_dir(const char* path, char* out);
/* 1 when another disk of the wanted kind lies beside path (raw devices under
 * "/dev", else the directory's ".asm" files); the path itself never counts. env
 * gives the pool of a larger device table; may be null. */
XQ_API int32_t dcr_check_dcr_vtd_is_multi(xqenv* env, const char* path, uint16_t kind);

/* ---- one-disk registry ---- */

/* Header information (dcr_dll_get_hdr_info). */
typedef struct dcr_hdr_info {
    uint32_t sig;
    uint16_t ver;
    uint32_t checksum;
    uint16_t n_group;
    char vtd_path[DCR_PATH_LEN + 1];
    char dcr_path[DCR_PATH_LEN + 1];
    int64_t oguid;
    uint16_t dcr_mode; /* 0 below header version 0x104 */
    uint8_t pwd[DCR_PWD_LEN]; /* as stored, never decoded */
} dcr_hdr_info;

/* Opens the system on the registry disk at path (at most 256 characters kept):
 * identification block, its copy at 1 MiB on a 0x1004 disk, the 12 MiB region and
 * the header are checked; *disk_ver gets 0x1003 or 0x1004. 0 (also when already
 * open) or a negative code with its text in err_buf (512 bytes; may be null) and
 * the text's length in *err_len (may be null): -11055 another registry disk beside
 * the path, -503, -13307 empty path, -4546, -4601, -13217, -13218, -11033, -13306.
 * A failed open leaves the system closed. */
XQ_API int32_t dcr_sys_init(xqenv* env, const char* path, uint32_t* disk_ver, char* err_buf,
                            int32_t* err_len);
/* Closes the disk, frees the image and the mutex, then the communication layer's
 * zone-id list. Nothing when not open. */
XQ_API void dcr_sys_destroy(xqenv* env);
XQ_API void dcr_sys_enter(void);
XQ_API void dcr_sys_exit(void);
/* Handle of path opened read-write (direct I/O where the file system takes it), -1. */
XQ_API int32_t dcr_open_dcr_file(const char* path);
XQ_API void dcr_close_dcr_file(void);
/* 0x100000 on a 0x1004 disk, else 0. */
XQ_API uint32_t dcr_get_disk_offset(void);
XQ_API uint16_t dcr_get_dcr_mode(void);
/* Changes the mode in memory only; 0. */
XQ_API int32_t dcr_set_dcr_mode(uint16_t mode);
/* Reads the region (12 MiB) into the image. 0, or -4601 with its text. */
XQ_API int32_t dcr_load_metadata(char* err_buf);
/* Reads len bytes at body offset off into dest. Returns only on success; a failed
 * read ends the process. REQUIRES: dest, off and len 512-aligned (direct I/O). */
XQ_API void dcr_load_from_disk(uint8_t* dest, uint64_t off, uint32_t len);
/* Writes the image's bytes of the body range [off, off + len) back to disk, the
 * range widened to 512-byte bounds; len 0 writes the whole region. Only the range a
 * change names goes out, so blocks other nodes changed since the open are not
 * overwritten by a stale image. 0, or -4702 for a range outside the body or a
 * closed system; a failed write ends the process. */
XQ_API int32_t dcr_flush_to_disk(uint64_t off, uint32_t len);
/* Reads the header block from disk and fills *info (also on a checksum failure).
 * 0, or -13217 when the header version is above 0x102 and the checksum is wrong. */
XQ_API int32_t dcr_dll_get_hdr_info(dcr_hdr_info* info);
/* Copies the voting-disk path of the header into out (257 bytes); 0 or the header
 * error. */
XQ_API int32_t dcr_dll_get_vtd_path(char* out);

/* ---- version-3 disk sets: label, set check, discovery ----
 * Every disk of a set carries a label: a head at 0, an AU-1 block at one
 * allocation unit (AU; the head's size in MiB), a path table of five 512-byte slots
 * at 0x100400 and a directory whose entries point, through the extent descriptors
 * (32 bytes per AU), at the first AU of the registry copy and of the voting area.
 * Two disks belong to one set when their stamp and generation agree; a greater
 * stamp, or the same stamp and a greater generation, is a newer set. No label is
 * written here: disk-preparation tools write them. */
#define DCR3_MAX_COPIES 5
#define DCR3_OLD_DISK 100 /* a version-1 registry disk given alone */
#define DCR3_LABEL_MAGIC 0x21352811u
#define DCR3_LABEL_VER 0x3001u
#define DCR3_HEAD_OFF_AU 0
#define DCR3_HEAD_OFF_DISK_NO 2
#define DCR3_HEAD_OFF_VER 8
#define DCR3_HEAD_OFF_MAGIC 12
#define DCR3_HEAD_OFF_KIND 16
#define DCR3_HEAD_OFF_STAMP 18
#define DCR3_HEAD_OFF_ONE 110
#define DCR3_HEAD_CHECK_LEN 252
#define DCR3_AU1_OFF_KIND 0
#define DCR3_AU1_OFF_STAMP 2
#define DCR3_AU1_OFF_GEN 6
#define DCR3_AU1_OFF_TWO 10
#define DCR3_AU1_OFF_AU 44
#define DCR3_AU1_OFF_COPIES 52
#define DCR3_AU1_OFF_BELOW5 56
#define DCR3_AU1_OFF_DIR_AU 58
#define DCR3_AU1_CHECK_LEN 508
#define DCR3_PATH_TABLE_OFF 0x100400u
#define DCR3_DIR_REG_FIRST 7 /* registry entries: blocks 7..11, ids 8..12 */
#define DCR3_DIR_VTD_FIRST 12 /* voting entries: blocks 12..16, ids 13..17 */
#define DCR3_DIR_OFF_ID 0
#define DCR3_DIR_OFF_BELOW5 263
#define DCR3_DIR_OFF_FIRST_AU 265
#define DCR3_DIR_CHECK_LEN 508
#define DCR3_XDESC_SIZE 32
#define DCR3_XDESC_OFF_OWNER 24
#define DCR3_XDESC_OFF_CHECK 30

/* 1 when the uint32 at blk + n is the checksum of blk[0..n). */
XQ_API int32_t dcr3_check_chksum(const uint8_t* blk, uint32_t n);
/* 0x100000 for disk version 0x1004, else 0. */
XQ_API uint64_t dcr3_get_old_disk_offset(uint32_t disk_ver);
/* A version-1 identification block: DCR3_OLD_DISK with *offset the start of its
 * registry body and *version (may be null) its version; -13218 for a version other
 * than 0x1003/0x1004, -13217 for a wrong checksum or kind. */
XQ_API int32_t dcr3_old_dcr_check_and_get(const uint8_t* blk, uint64_t* offset, uint32_t* version);
/* Reads the extent descriptor of AU x (au bytes per AU) into buf (512 bytes,
 * 512-aligned) and points *desc at it. 0, -4601, or -13217 for a wrong check. */
XQ_API int32_t dcr3_read_xdesc_on_disk(int32_t handle, uint32_t x, uint8_t* buf, uint8_t** desc,
                                       uint32_t au);
/* Checks that the n opened disks form one set and gives every offsets[j] the start
 * of its registry copy; with compare 1 and n >= 2 also compares the copies and
 * sets *chosen to the first one that more than n / 2 copies equal. *disk_no gets
 * the number of the last disk, *gen the generation, *ver 0x3001 (a non-zero *ver
 * given is used as every disk's version), *au_size the AU in bytes; outputs may be
 * null except offsets. 0, DCR3_OLD_DISK for a version-1 disk given alone, or
 * -4601, -13217, -13218, -11009, -11055, -503. Reads only; opens and closes
 * nothing. */
XQ_API int32_t dcr3_dcrv_check_and_get(uint32_t n, const int32_t* handles, uint64_t* offsets,
                                       uint16_t* disk_no, uint32_t* gen, uint32_t* ver,
                                       uint32_t* au_size, int32_t compare, uint16_t* chosen);
/* 1 when the two paths are the same text. */
XQ_API int32_t dcr3_path_cmp(const char* a, const char* b);
/* Looks at one candidate of the search: keeps its handle in handles[its number]
 * when it belongs to the newest set seen (a newer set drops what was kept, taking
 * its path table into paths and copy count). 1 to go on (a refused candidate is
 * closed), 0 when two disks claim one place (everything closed). */
XQ_API int32_t dcr3_dll_load_disk(const char* path, uint32_t* newest_stamp, uint32_t* newest_gen,
                                  int32_t* handles, char (*paths)[DCR_PATH_LEN + 1],
                                  uint16_t* copy_count);
/* Searches the comma list of directories (".asm" files, or the raw devices of a
 * "/dev" directory) for the disks of the newest set. Without handles_out every
 * handle is closed and paths holds the places found, in disk-number order; with it
 * the handles of the set are handed out beside their paths. *found the disks
 * found, *copy_count the set's copy count, *gen (may be null) its generation. 0,
 * or -11002 unusable list, -11055 conflict, -4601 nothing found, -11061 no
 * majority of the copies, -503, or the list decoder's code. */
XQ_API int32_t dcr3_dll_load_disks(const char* list, int32_t* handles_out,
                                   char (*paths)[DCR_PATH_LEN + 1], uint16_t* found,
                                   uint16_t* copy_count, uint32_t* gen);
/* 1 when text is a single path, or a list of distinct existing directories. */
XQ_API int32_t dcr3_check_multipath_validate(const char* text);
/* 1 with the copy count when path is a labelled registry disk (at least 32 MiB
 * unless a raw device; the head's checksum is not tested); *stamp (may be null)
 * gets the head's stamp. */
XQ_API int32_t dcr3_dll_is_dcrv_asmdisk(const char* path, uint32_t* stamp, uint16_t* copy_count);

/* ---- the registry over several disks ----
 * One per process (global_dcr3_sys, hidden). Opened on a comma list of directories
 * holding the disks of a version-3 set; a single disk path opens the one-disk
 * system instead, and every dcr3_ call then goes to its dcr_ counterpart. Reads of
 * single blocks take the copy that a majority of copies agree on by change stamp
 * and retry until the load time-out; changes go to every copy. When no majority of
 * the copies can be read or written the process ends through the fatal stop. Open
 * and destroy must not run beside other calls; the rest is guarded by the system's
 * mutex (level -51). */

/* Opens the system on path. grp_type (0: none) names the caller's group kind: its
 * first group becomes the own group and its disk-check count x 1,000 ms the load
 * time-out (else 60 s). 0 (also when already open) or a negative code with its text
 * in err_buf (512 bytes; may be null) and the length in *err_len (may be null):
 * -13307, the search's codes, -503, the set check's codes, -11033, -4601, -13217,
 * -13306, -13203. A failed open closes every copy. */
XQ_API int32_t dcr3_sys_init(xqenv* env, const char* path, uint16_t grp_type, uint16_t ep_seqno,
                             char* err_buf, int32_t* err_len);
XQ_API void dcr3_sys_destroy(xqenv* env);
XQ_API void dcr3_sys_enter(void);
XQ_API void dcr3_sys_exit(void);
/* 1: a command-line tool; block reads make one attempt and need no majority. */
XQ_API void dcr3_sys_set_cmd_flag(uint32_t flag);
/* 0x3001, the disk version of the one-disk fallback, or 0 when closed. */
XQ_API uint32_t dcr3_sys_get_ver(void);
/* -1 closed, 0x800000 one disk, else the registry body's offset on the copies. */
XQ_API int64_t dcr3_sys_get_dcr_offset(void);
XQ_API uint16_t dcr3_get_dcr_mode(void);
XQ_API int32_t dcr3_set_dcr_mode(uint16_t mode);
/* From the image (no disk read); the registry path is the first copy's. 0, -4702
 * closed, or -13217 for a wrong checksum from header version 0x103 on. */
XQ_API int32_t dcr3_dll_get_hdr_info(dcr_hdr_info* info);
XQ_API int32_t dcr3_dll_get_vtd_path(char* out);
/* The copies' paths (paths: 5 entries of 257 bytes) and their count; 0. */
XQ_API int32_t dcr3_dll_get_disk_path(uint16_t* count, char (*paths)[DCR_PATH_LEN + 1]);
/* Reads the block of len bytes (at most 64 KiB) at body offset off into dest: kind 0
 * any copy, 1 a group block, 2 an endpoint block (decided by change stamp). Returns
 * once a block was taken: 0, or -4702 for a range outside the body / a closed
 * system, -503. REQUIRES: off and len multiples of 512. */
XQ_API int32_t dcr3_load_from_disk(uint8_t* dest, uint64_t off, uint32_t len, uint32_t kind);
/* One attempt over bufs (5 buffers of len bytes, 512-aligned): 1 when the block
 * taken is certain (kind 0, or a stamp held by copies / 2 + 1 copies), 0 when the
 * newest stamp was taken without majority. */
XQ_API int32_t dcr3_load_from_disk_low(uint8_t* dest, uint64_t off, uint32_t len, uint32_t kind,
                                       uint8_t** bufs);
/* Writes the image's body range [off, off + len) to every copy, widened to 512-byte
 * bounds (len 0: the whole body), so what other nodes changed elsewhere is kept.
 * 0 or -4702; fewer than a majority written ends the process. */
XQ_API int32_t dcr3_flush_to_disk(uint64_t off, uint32_t len);
/* A handle of path while it still carries the accepted generation, else -1. */
XQ_API int32_t dcr3_sys_reopen_disk(const char* path);
/* Adds (remove 0) or removes a copy; *old_n, *new_n (may be null) the copy counts.
 * 0, -6108 path too long, -11055 already a voting disk / set full / older
 * generation, -4546, -13218 another version, a set-check code, -11013 not in the
 * set, -14001 closed or one disk. */
XQ_API int32_t dcr3_sys_mod_disk(int32_t remove, const char* path, uint16_t* old_n,
                                 uint16_t* new_n);
/* Closes the handle of the copy of that disk number (reopened by the next I/O); 0. */
XQ_API int32_t dcr3_sys_close_handle(uint16_t disk_no);
/* Marks copies whose I/O thread is stuck as failed and hands failed copies that
 * open and check again back to the voting system; their paths (may be null: 5 x 257
 * bytes) and count. */
XQ_API int32_t dcr3_dcrv_disk_auto_open(char (*paths)[DCR_PATH_LEN + 1]);

/* ---- registry queries (dcr_dll_ over one disk, dcr3_dll_ over either) ----
 * Group numbers must be below the header's group count (-13203 otherwise),
 * positions below the group's endpoint count, endpoint numbers below 16 and group
 * types 2..4 (-13209 otherwise); nothing is read for a refused argument. Error-list
 * changes hold a process-wide change lock across read, change and write, so two
 * threads never lose each other's change; a change writes only its group's block. */
typedef struct dcr_grp_info {
    uint16_t grp_type;
    char name[DCR_NAME_LEN + 1];
    uint16_t grp_seq;
    uint8_t n_ep;
    uint8_t ep_arr[DCR_MAX_EPS];
    uint8_t pos_map[DCR_MAX_EPS]; /* position of each endpoint number, 0xFF: none */
    uint8_t err_n_ep;
    uint8_t err_ep_arr[DCR_MAX_EPS];
    uint32_t check_err_cnt;
    int64_t timestamp; /* version 3 only */
} dcr_grp_info;

typedef struct dcr_ep_info {
    uint16_t grp_type;
    uint16_t ep_seqno;
    char name[DCR_NAME_LEN + 1];
    char host[DCR_NAME_LEN + 1];
    uint16_t port;
    uint32_t shm_key;
    uint32_t shm_size;
    char asm_path[DCR_PATH_LEN + 1];
    char bak_path[DCR_PATH_LEN + 1];
    char netmask[DCR_NAME_LEN + 1];
    char vip[DCR_NAME_LEN + 1];
    uint16_t check_port;
} dcr_ep_info;

/* Decoders of one block (the fuzz target drives them directly). The
 * group block is 4,096 bytes, the endpoint block 65,536; hdr_ver decides the
 * netmask default. */
XQ_API void dcr_grp_info_decode(const uint8_t* blk, uint16_t g, dcr_grp_info* info);
XQ_API void dcr_ep_info_decode(const uint8_t* blk, uint16_t grp_type, uint16_t hdr_ver,
                               dcr_ep_info* info);

XQ_API int32_t dcr_dll_get_grp_info(uint16_t g, dcr_grp_info* info);
XQ_API int32_t dcr3_dll_get_grp_info(uint16_t g, dcr_grp_info* info);
XQ_API int32_t dcr3_dll_get_grp_info_ex(uint16_t g, dcr_grp_info* info, int32_t reload);
/* Writes the group record into its slot (version 3: raising info->timestamp by one
 * first) and the slot to disk. */
XQ_API int32_t dcr_dll_set_grp_info(uint16_t g, dcr_grp_info* info);
XQ_API int32_t dcr3_dll_set_grp_info(uint16_t g, dcr_grp_info* info);
XQ_API int32_t dcr_dll_get_ep_info_by_type(uint16_t grp_type, uint16_t ep_seqno, dcr_ep_info* info);
XQ_API int32_t dcr3_dll_get_ep_info_by_type(uint16_t grp_type, uint16_t ep_seqno,
                                            dcr_ep_info* info);
XQ_API int32_t dcr3_dll_get_ep_info_by_type_ex(uint16_t grp_type, uint16_t ep_seqno,
                                               dcr_ep_info* info, int32_t reload);
XQ_API int32_t dcr_dll_get_ep_info_by_name(uint16_t grp_type, const char* name, dcr_ep_info* info);
XQ_API int32_t dcr3_dll_get_ep_info_by_name(uint16_t grp_type, const char* name, dcr_ep_info* info);
/* The group number, or 0xFFFF. */
XQ_API uint16_t dcr_dll_find_group_seqno(uint16_t grp_type, uint16_t ep_seqno);
XQ_API uint16_t dcr3_dll_find_group_seqno(uint16_t grp_type, uint16_t ep_seqno);
/* name (may be null) is looked up in DB groups only. 0, -13203, or an endpoint
 * read's code; outputs may be null (*grp_seq 0xFFFF first). */
XQ_API int32_t dcr_dll_get_group_seq_by_type(uint16_t grp_type, const char* name, uint16_t* ep_type,
                                             uint16_t* ep_seqno, uint16_t* grp_seq);
XQ_API int32_t dcr3_dll_get_group_seq_by_type(uint16_t grp_type, const char* name,
                                              uint16_t* ep_type, uint16_t* ep_seqno,
                                              uint16_t* grp_seq);
XQ_API int32_t dcr_dll_get_group_seq_by_name(const char* name, uint16_t* grp_seq);
XQ_API int32_t dcr3_dll_get_group_seq_by_name(const char* name, uint16_t* grp_seq);
/* Arrays of 16 bytes. */
XQ_API int32_t dcr_dll_group_get_err_ep_arr(uint16_t g, uint8_t* n_err, uint8_t* err_arr,
                                            uint8_t* pos_map);
XQ_API int32_t dcr3_dll_group_get_err_ep_arr(uint16_t g, uint8_t* n_err, uint8_t* err_arr,
                                             uint8_t* pos_map);
XQ_API int32_t dcr_dll_group_get_ok_ep_arr_ex(uint16_t g, uint8_t* n_ep, uint8_t* n_ok,
                                              uint8_t* ok_arr, uint8_t* ep_arr, uint8_t* pos_map);
XQ_API int32_t dcr3_dll_group_get_ok_ep_arr_ex(uint16_t g, uint8_t* n_ep, uint8_t* n_ok,
                                               uint8_t* ok_arr, uint8_t* ep_arr, uint8_t* pos_map,
                                               int32_t reload);
XQ_API int32_t dcr_dll_group_get_ok_ep_arr(uint16_t g, uint8_t* n_ok, uint8_t* ok_arr,
                                           uint8_t* pos_map);
XQ_API int32_t dcr3_dll_group_get_ok_ep_arr(uint16_t g, uint8_t* n_ok, uint8_t* ok_arr,
                                            uint8_t* pos_map);
XQ_API int32_t dcr_dll_group_append_err_ep(uint16_t g, uint8_t pos);
XQ_API int32_t dcr3_dll_group_append_err_ep(uint16_t g, uint8_t pos);
XQ_API int32_t dcr_dll_group_remove_err_ep(uint16_t g, uint8_t pos);
XQ_API int32_t dcr3_dll_group_remove_err_ep(uint16_t g, uint8_t pos);
XQ_API int32_t dcr_dll_group_err_ep_clear(uint16_t g);
XQ_API int32_t dcr3_dll_group_err_ep_clear(uint16_t g);
XQ_API uint16_t dcr_dll_get_n_group(uint16_t grp_type);
XQ_API uint16_t dcr3_dll_get_n_group(uint16_t grp_type);
XQ_API uint16_t dcr_dll_get_version(void);
XQ_API uint16_t dcr3_dll_get_version(void);
/* From the image, no disk read; 0 for a group number out of range. */
XQ_API uint32_t dcr_dll_get_disk_err_cnt(uint16_t g);
XQ_API uint32_t dcr3_dll_get_disk_err_cnt(uint16_t g);
/* arr[idx & 0xFF] of a 16-byte array; 0xFF for an index beyond it. */
XQ_API uint8_t dcr_dll_get_dcr_seqno_by_ep_seqno(uint16_t idx, const uint8_t* arr);
XQ_API uint8_t dcr_dll_get_ep_seqno_by_dcr_seqno(uint16_t idx, const uint8_t* arr);
XQ_API uint8_t dcr3_dll_get_ep_seqno_by_dcr_seqno(uint16_t idx, const uint8_t* arr);

XQ_EXTERN_C_END

#endif
