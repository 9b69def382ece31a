// The common header of the product's binary files.
#include "xq/xqf.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "xq/cpu.h"
#include "xq/utl.h"

extern "C" {

int32_t
xqf_file_type_is_valid(uint32_t type)
{
    return type >= XQF_TYPE_FIRST && type <= XQF_TYPE_LAST ? 1 : 0;
}

void
xqf_build_head(uint8_t* head, uint32_t type)
{
    // Bytes not set below stay zero, so the checksum depends on no leftover memory.
    memset(head, 0, XQF_HEAD_LEN);
    memcpy(head, XQF_MAGIC, 6);
    cpu_write_4bytes(head + 6, type);
    // The version reader wants its suffix after the fourth number, as every
    // caller hands it a version text with "-" appended.
    cpu_write_4bytes(head + 10, utl_version_to_number(XQF_PRODUCT_VERSION "-"));
    time_t now = time(nullptr);
    if (now < 0) {
        now = 0x7FFFFFFF;
    }
    struct tm tmv;
    // Gives the fields defined values should localtime_r fail.
    memset(&tmv, 0, sizeof tmv);
    localtime_r(&now, &tmv);
    cpu_write_2bytes(head + 14, (uint16_t)(tmv.tm_year + 1900));
    head[16] = (uint8_t)(tmv.tm_mon + 1);
    head[17] = (uint8_t)tmv.tm_mday;
    head[18] = (uint8_t)tmv.tm_hour;
    head[19] = (uint8_t)tmv.tm_min;
    head[20] = (uint8_t)tmv.tm_sec;
    // Must come last: the checksum covers bytes 0 to 59, so a later change to any of them would
    // make xqf_file_is_valid refuse the head.
    cpu_write_4bytes(head + 60, utl_calc_crc32(head, 60));
}

int32_t
xqf_resolve_head_info(const uint8_t* head, uint32_t* type, uint32_t* version, char* text)
{
    *type = cpu_read_4bytes(head + 6);
    *version = cpu_read_4bytes(head + 10);
    // The remainders hold each field to its width, so even a damaged head gives 19 characters. The
    // head is not validated here.
    int n = snprintf(text, XQF_TIME_TEXT_LEN, "%04d-%02d-%02d %02d:%02d:%02d",
                     cpu_read_2bytes(head + 14) % 10000, head[16] % 100, head[17] % 100,
                     head[18] % 100, head[19] % 100, head[20] % 100);
    return n;
}

int32_t
xqf_file_is_valid(const uint8_t* head, uint32_t expected)
{
    // The type is read only after checksum and magic match. It must then be both in the known
    // range and the expected one.
    if (utl_calc_crc32(head, 60) != cpu_read_4bytes(head + 60) || memcmp(head, XQF_MAGIC, 6) != 0) {
        return 0;
    }
    uint32_t type = cpu_read_4bytes(head + 6);
    return xqf_file_type_is_valid(type) && type == expected ? 1 : 0;
}

}  // extern "C"
