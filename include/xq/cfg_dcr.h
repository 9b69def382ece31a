/* Registry configuration: "xqdcr_cfg.ini" read into dcr_cfg_sys (a header, groups
 * and their endpoints), its validation per group kind, loading from a registry disk
 * (one-disk or version-3), copying, release, and the writer that lays the registry
 * body out on one disk or the same offsets of up to five disks.
 *
 * One process-wide record, dcr_cfg_sys. Filling it (the reader's callbacks, the
 * init functions) runs under its mutex; lookups walk the lists without it, so
 * callers that change the lists hold it. Group and endpoint objects come from the
 * OS heap and belong to the record until dcr_cfg_sys_destroy (or
 * dcr_cfg_sys_destroy_low on a private record). Where the registry body lies on a
 * disk is the host's answer (slots 46 to 48 of global_cfg_hook). */
#ifndef XQ_CFG_DCR_H
#define XQ_CFG_DCR_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/os.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

#define DCR_CFG_FILE_NAME "xqdcr_cfg.ini"
#define DCR_CFG_MAX_GRPS 48
#define DCR_CFG_EP_KIND 5 /* kind marker of endpoints read from the file */
#define DCR_CFG_CHECK_CNT_DEFAULT 60
#define DCR_CFG_TEXT_MAX 128
#define DCR_CFG_PATH_MAX 256
#define DCR_CFG_NAME_MAX 32 /* names the validation accepts */

typedef struct dcr_grp_obj dcr_grp_obj;
typedef struct dcr_ep_obj dcr_ep_obj;

typedef struct dcr_ep_lst {
    uint32_t n;
    dcr_ep_obj* first;
    dcr_ep_obj* last;
} dcr_ep_lst;

struct dcr_grp_obj {
    uint16_t grp_type; /* 2 CSS, 3 ASM, 4 DB; 0 until given */
    char name[DCR_CFG_TEXT_MAX + 1];
    uint16_t grp_seq; /* from 1 in the file, from 0 on disk */
    uint8_t n_ep;
    uint8_t ep_arr[16];
    uint8_t err_n_ep;
    uint8_t err_arr[16];
    uint32_t check_cnt;
    uint32_t checksum; /* after a load */
    int64_t timestamp;
    dcr_ep_lst eps;
    dcr_grp_obj* prev;
    dcr_grp_obj* next;
};

struct dcr_ep_obj {
    uint16_t kind; /* DCR_CFG_EP_KIND from the file; the group's type from disk */
    char name[DCR_CFG_TEXT_MAX + 1];
    uint16_t pos;
    uint16_t seqno;
    char host[DCR_CFG_TEXT_MAX + 2];
    uint16_t port;
    uint32_t shm_key;
    uint32_t shm_size;
    char asm_path[DCR_CFG_PATH_MAX + 1];
    char bak_path[DCR_CFG_PATH_MAX + 1];
    uint32_t checksum; /* after a load */
    char vip[DCR_CFG_TEXT_MAX + 1];
    char netmask[DCR_CFG_TEXT_MAX + 1];
    uint16_t check_port;
    int64_t timestamp;
    dcr_grp_obj* grp;
    dcr_ep_obj* prev;
    dcr_ep_obj* next;
};

typedef struct dcr_cfg_rec {
    os_mutex2 mutex;
    uint16_t n_grp;
    char disk_path[DCR_CFG_PATH_MAX + 1]; /* voting-disk path (one disk) or disk load path */
    uint32_t sig;
    uint16_t ver;
    uint32_t checksum;
    int64_t oguid;
    uint16_t mode;
    uint32_t n_grp_made;
    dcr_grp_obj* first;
    dcr_grp_obj* last;
    uint32_t mutex_made; /* 1 once the mutex exists */
} dcr_cfg_rec;

XQ_API extern dcr_cfg_rec dcr_cfg_sys;

/* ---- the file's callbacks and lookups ---- */

/* The object of section name: "GRP" (any case) a new group, any other name a new
 * endpoint of the group of that name. 0 with *cur, or -840 (empty or over 128
 * characters), -1 (49th group, no such group, group full); *cur null then. */
XQ_API int32_t dcr_obj_create(const char* name, void** cur);
/* Clears obj (a group when name is "GRP", else an endpoint) and links it in. 0/-1. */
XQ_API int32_t dcr_obj_init(void* obj, const char* name);
/* One KEY = VALUE line for the current object (null before the first section). 0,
 * -802, -803, -840, -902, -904, -2129, -2174, -2176, -4552, -13213, -13214, -13215. */
XQ_API int32_t dcr_cfg_add_value(void* cur, const char* key, const char* value);
XQ_API dcr_cfg_rec* dcr_cfg_sys_get(void);
XQ_API void dcr_cfg_sys_enter(void);
XQ_API void dcr_cfg_sys_exit(void);
XQ_API dcr_grp_obj* dcr_grp_find_by_name(const char* name);
XQ_API dcr_grp_obj* dcr_grp_find_by_type(uint16_t type);
XQ_API dcr_grp_obj* dcr_grp_find_by_type_low(const dcr_cfg_rec* rec, uint16_t type);
XQ_API dcr_grp_obj* dcr_grp_find_by_seqno(uint16_t grp_seq);
XQ_API dcr_ep_obj* dcr_cfg_find_by_inst_name(const dcr_grp_obj* grp, const char* name);
XQ_API dcr_ep_obj* dcr_cfg_find_by_dcr_seqno(const dcr_grp_obj* grp, uint16_t pos);
/* Sum of the endpoint counts of the groups of that type. */
XQ_API uint16_t dcr_cfg_get_n_ep(uint16_t type);
/* 2, 3, 4, or 0xFFFF with a line on standard error. */
XQ_API uint16_t dcr_cfg_type_by_label(const char* text);
XQ_API const char* dcr_get_type_str_by_id(uint16_t type);
/* Fills arr (16 bytes) with n endpoint numbers from text "{a,b,...}" (blanks and
 * tabs removed in place), or 0..n-1 when text is null. 0, -803 (no braces, count
 * differs), -902 (a number above 15 or twice). */
XQ_API int32_t dcr_cfg_encode_to_byte_array(uint8_t n, uint8_t* arr, char* text);
/* The first n bytes of arr as "a,b,c" into out (4 bytes a number); out. */
XQ_API char* dcr_cfg_decode_from_byte_array(char* out, int32_t ignored, uint8_t n,
                                            const uint8_t* arr);

/* ---- validation: each refusal prints one line on standard error ---- */

/* 1 valid, 0 invalid; *ep_flag (may be null) 1 when an endpoint count failed. */
XQ_API int32_t dcr_cfg_sys_validate(int32_t ignored, uint32_t disk_ver, int32_t* ep_flag);
XQ_API int32_t dcr_cfg_sys_validate_low(dcr_cfg_rec* rec, int32_t ignored, uint32_t disk_ver,
                                        int32_t* ep_flag);
/* 0, -1 or -1502 (endpoint count). */
XQ_API int32_t dcr_grp_validate(dcr_cfg_rec* rec, dcr_grp_obj* grp, uint32_t disk_ver);
XQ_API int32_t dcr_css_grp_validate(dcr_grp_obj* grp);
XQ_API int32_t dcr_asm_grp_validate(dcr_cfg_rec* rec, dcr_grp_obj* grp, uint32_t disk_ver);
XQ_API int32_t dcr_db_grp_validate(dcr_cfg_rec* rec, dcr_grp_obj* grp);
XQ_API int32_t dcr_port_is_valid(uint32_t port);
/* 1 when a and b lie in one network under netmask m (four dotted parts). */
XQ_API int32_t dcr_cfg_check_ip_netseg(const char* a, const char* b, const char* m);

/* ---- loading, copying, release ---- */

/* Reads and validates the file into dcr_cfg_sys. 0, the reader's code, -1502, -802
 * (also for a mode other than 0). A failure leaves the record empty. */
XQ_API int32_t dcr_cfg_sys_init_from_ctl(xqenv* env, const char* path, uint32_t disk_ver);
/* Reads the file into dcr_cfg_sys without validation and copies it into dst (may
 * be null). */
XQ_API int32_t dcr_cfg_init_from_ctl(xqenv* env, const char* path, dcr_cfg_rec* dst);
/* Fills dcr_cfg_sys from the registry on the disk at path. 0, -2191, -4601, -503,
 * -13210, -1502, -802, or the offset hook's code. */
XQ_API int32_t dcr_cfg_sys_init_from_dcr(const char* path, uint32_t* disk_ver);
/* Fills dst from the version-3 disk open as handle (au bytes an allocation unit);
 * *body_off (may be null) the registry's offset. 0, -503, -4601, -11009, -13210,
 * -1502, -802. */
XQ_API int32_t dcr_cfg_init_from_dcrv(int32_t handle, uint32_t au, dcr_cfg_rec* dst,
                                      uint64_t* body_off);
XQ_API int32_t dcr_cfg_get_grp_info(int32_t handle);
/* buf: 4,096 bytes, 512-aligned. */
XQ_API int32_t dcr_cfg_get_grp_info_low(int32_t handle, uint64_t body_off, dcr_cfg_rec* rec,
                                        uint8_t* buf);
XQ_API int32_t dcr_cfg_get_ep_info(int32_t handle, uint16_t grp_seq, uint16_t hdr_ver);
/* buf: 65,536 bytes, 512-aligned. */
XQ_API int32_t dcr_cfg_get_ep_info_low(int32_t handle, uint64_t body_off, uint32_t disk_ver,
                                       dcr_cfg_rec* rec, uint16_t grp_seq, uint8_t* buf,
                                       uint16_t hdr_ver);
/* Deep copy (dst's mutex is not made; checksums and stamps are not copied). 0, or
 * -503 with dst emptied. */
XQ_API int32_t dcr_cfg_copy(dcr_cfg_rec* dst, const dcr_cfg_rec* src);
XQ_API int32_t dcr_cfg_sys_destroy(void);
XQ_API void dcr_cfg_sys_destroy_low(dcr_cfg_rec* rec);
XQ_API void dcr_cfg_lst_free(dcr_ep_lst* lst);

/* ---- the writer and the password blob ---- */

/* Writes the registry of rec to n (at most 5, else -2191 before anything is opened)
 * existing files. 0, -2191, -4601, -4602; a failure leaves the copies partly
 * written. */
XQ_API int32_t dcr_ctl_write_to_file(uint32_t n, const char* const* paths, dcr_cfg_rec* rec);
/* The same to one open disk at body_off with everything from rec; endpoint areas in
 * the version-3 form, those of absent group types untouched. */
XQ_API int32_t dcr_ctl_write_to_file_low(int32_t handle, uint64_t body_off, dcr_cfg_rec* rec);
XQ_API int32_t dcr_ctl_write_grp_infos(dcr_cfg_rec* rec, uint32_t n, const int32_t* handles,
                                       const uint64_t* offs, uint64_t first, uint8_t* buf,
                                       int32_t ignored);
XQ_API int32_t dcr_ctl_write_ep_infos(uint32_t n, const int32_t* handles, const uint64_t* offs,
                                      uint64_t area, dcr_ep_lst* lst, uint8_t* buf,
                                      uint32_t disk_ver);
/* 1 when every file took the bytes at its offset + off, else 0 (later files are not
 * written). */
XQ_API int32_t dcr_ctl_write(uint32_t n, const int32_t* handles, const uint64_t* offs, uint64_t off,
                             const uint8_t* bytes, uint32_t len);
/* Replaces / reads the 48 bytes at 274 of the header at hdr_off (read: 1 MiB further
 * when the host's disk version is 0x1004). 0, -2191, -4601, -4602, with the code's
 * text in text (512 bytes, may be null) and its length in *len (may be null). */
XQ_API int32_t dcr_ctl_write_enc_passwd(const char* path, uint64_t hdr_off, const uint8_t* blob,
                                        uint32_t* len, char* text);
XQ_API int32_t dcr_ctl_read_enc_passwd(const char* path, uint64_t hdr_off, uint8_t* blob,
                                       uint32_t* len, char* text);

XQ_EXTERN_C_END

#endif
