/* Internal pieces of the key-store reader: the reader state, the credential records,
 * the message catalogue and the reading steps. */
#ifndef XQ_MKSTORE_INT_H
#define XQ_MKSTORE_INT_H

#include <stddef.h>
#include <stdint.h>

#include "xq/mkstore.h"

extern "C" {

#define MKSTORE_FILE_NAME "xqwallet.prikey"
#define MKSTORE_BAK_NAME "xqwallet.prikey.bak"
#define MKSTORE_HEAD_LEN 120u
#define MKSTORE_BODY_MAX 0x4000000u
#define MKSTORE_NAME_MAX 256u
#define MKSTORE_RSA_LEN 256u
#define MKSTORE_KEY_LEN 32u
#define MKSTORE_PATH_MAX 256u
#define MKSTORE_VERSION_MAX 2u
#define MKSTORE_ERR_FIRST (-86500)
#define MKSTORE_ERR_COUNT 43

#define MKSTORE_ERR_NO_DIR (-86504)
#define MKSTORE_ERR_DIR_LONG (-86505)
#define MKSTORE_ERR_NO_FILE (-86506)
#define MKSTORE_ERR_OOM (-86513)
#define MKSTORE_ERR_OPEN (-86516)
#define MKSTORE_ERR_DIGEST (-86521)
#define MKSTORE_ERR_CHECK_DIGEST (-86522)
#define MKSTORE_ERR_DECRYPT (-86524)
#define MKSTORE_ERR_DUP_CMD (-86527)
#define MKSTORE_ERR_CLOSE (-86528)
#define MKSTORE_ERR_FILE (-86529)
#define MKSTORE_ERR_MODULE (-86530)
#define MKSTORE_ERR_MAC (-86531)
#define MKSTORE_ERR_CVT (-86538)
#define MKSTORE_ERR_LENGTH (-86539)
#define MKSTORE_ERR_VERSION (-86540)

typedef struct mkstore_err_info {
    int32_t code;
    int16_t args;
    const char* zh_cn; /* GB18030 */
    const char* zh_tw; /* GB18030 */
    const char* en;
} mkstore_err_info;

extern const mkstore_err_info mkstore_err_tbl[MKSTORE_ERR_COUNT];

typedef struct mkstore_service mkstore_service;
struct mkstore_service {
    uint32_t value;
    char service[MKSTORE_NAME_MAX + 1];
    char user[MKSTORE_NAME_MAX + 1];
    char password[MKSTORE_NAME_MAX + 1];
    uint8_t* enc_password;
    uint32_t enc_len;
    mkstore_service* prev;
    mkstore_service* next;
};

typedef struct mkstore_ctl_info {
    xqenv* env;
    int32_t lang;
    int32_t local_code;
    int32_t file_code; /* -1 until the file is read */
    int32_t to_local; /* conversion directions, -1 until read */
    int32_t to_file;
    int32_t msg_flag;
    char wallet_pwd[97];
    uint8_t* pwd_digest;
    uint32_t pwd_digest_len;
    void* rsa;
    uint8_t* rsa_bytes;
    uint32_t rsa_len;
    char* pem;
    uint32_t pem_len;
    char wallet_dir[MKSTORE_PATH_MAX + 1];
    char file_path[MKSTORE_PATH_MAX + 1];
    char bak_path[MKSTORE_PATH_MAX + 1];
    uint32_t version;
    int64_t plain_crc;
    int64_t stored_crc;
    int64_t plain_len;
    int64_t stored_len;
    uint8_t time_stamp[12];
    uint8_t key_time_stamp[12];
    uint8_t body_key[MKSTORE_KEY_LEN + 1];
    uint32_t cipher_id;
    uint32_t hash_id;
    uint32_t n_services;
    mkstore_service* first;
    mkstore_service* last;
} mkstore_ctl_info;

void mkstore_ctl_info_init(xqenv* env, mkstore_ctl_info* ctl);
void mkstore_ctl_info_destroy(mkstore_ctl_info* ctl);
int32_t mkstore_parse_cmd_wrl(mkstore_ctl_info* ctl, const char* dir);
int32_t mkstore_ctl_read_from_file(mkstore_ctl_info* ctl);
mkstore_service* mkstore_find_service_by_name(mkstore_ctl_info* ctl, const char* name);
int32_t mkstore_ctl_data_cvt(mkstore_ctl_info* ctl, const char* text, uint32_t len, int32_t to_file,
                             char* dst, uint32_t dst_size);
void* mkstore_mem_alloc(size_t size);
void mkstore_mem_free(void* block);
int32_t mkstore_report_error(mkstore_ctl_info* ctl, int32_t code, const char* arg);
int32_t mkstore_report_info(mkstore_ctl_info* ctl, int32_t code, int32_t newline);
/* The message of code in the given language (0 Simplified Chinese, 1 English, 2
 * Traditional Chinese), with arg for rows that take one, as the reader prints it;
 * out holds 1024 bytes. */
void mkstore_format(int32_t lang, int32_t local_code, int32_t code, const char* arg, char* out,
                    uint32_t cap);
}

#endif
