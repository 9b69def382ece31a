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

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* ---- identification block ---- */
#define DCR_ID_BLOCK_SIZE 512
#define DCR_ID_READ_SIZE 1024          /* bytes read when a disk is identified */
#define DCR_ID_KIND_REGISTRY 126
#define DCR_ID_KIND_VOTING 125
#define DCR_DISK_MAGIC 0x68658377u
#define DCR_DISK_VER_CHECKSUM 0x1002u  /* from this version on the checksum is valid */
#define DCR_DISK_VER_MIN 0x1003u
#define DCR_DISK_VER_SHIFTED 0x1004u   /* layout 1 MiB further, copy at 1 MiB */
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
#define DCR_HDR_VER_NO_CHECK 0x101     /* loader tests no checksum */
#define DCR_HDR_VER_CHECKSUM 0x102     /* loader tests every checksum */
#define DCR_HDR_VER_VALIDATE 0x103     /* loader validates; systems test the header */
#define DCR_HDR_VER_MODE 0x104         /* registry mode at 322 */
#define DCR_HDR_VER_NETMASK 0x105      /* VIP netmask at 782 */
#define DCR_HDR_VER_CUR 0x105
#define DCR_DEFAULT_NETMASK "255.255.255.0"

/* Covered bytes of the checksums. */
#define DCR_REC_CHECK_LEN 4092u        /* header, group, version-1 endpoint */
#define DCR_EP3_CHECK_LEN 65532u       /* version-3 endpoint */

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
    uint16_t dcr_mode;     /* 0 below header version 0x104 */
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

XQ_EXTERN_C_END

#endif
