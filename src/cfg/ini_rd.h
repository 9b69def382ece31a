/* Internals shared by the parameter-file readers, validators and setters. */
#ifndef XQ_CFG_INI_RD_H
#define XQ_CFG_INI_RD_H

#include <stdint.h>
#include <stdio.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

#pragma GCC visibility push(hidden)

extern "C" {

#define INI_LIST_INLINE 512u /* inline buffer of a list-valued text */
#define INI_LIST_HEAP 32768u /* heap buffer of the cache-table lists */
#define INI_CACHE_NAMES_MAX 33u /* names of RS_CACHE_TABLES / CLT_CACHE_TABLES */
#define INI_PATH_MAX 256u /* characters of a path parameter */

/* Error codes of the configuration engine. */
#define INI_ERR_UNDEFINED (-2)
#define INI_ERR_STARTUP_ARG (-103)
#define INI_ERR_INVALID_FILE (-104)
#define INI_ERR_NO_ACCESS (-140)
#define INI_ERR_OOM (-503)
#define INI_ERR_BAD_VALUE (-803)
#define INI_ERR_BAD_KEY (-802)
#define INI_ERR_PARA_VALUE (-838)
#define INI_ERR_PARA_VALUE2 (-843)
#define INI_ERR_FNAME_CVT_ODD (-915)
#define INI_ERR_IP (-2158)
#define INI_ERR_SCOPE (-3503)
#define INI_ERR_READ (-4601)
#define INI_ERR_TRUNC (-6108)
#define INI_ERR_FILE_SIZE (-7119)
#define INI_ERR_INI_PATH (-8078)
#define INI_ERR_INSTANCE (-9401)
#define INI_ERR_INST_ADDR (-9424)
#define INI_ERR_NO_MAL (-9501)

/* One message on standard error and the same text in the event log at level. */
void ini_msg(int32_t level, const char* fmt, ...) XQ_PRINTF(2, 3);

/* The 32-bit and floating field of parameter n in a set (fields are aligned). */
static inline int32_t*
ini_i32(ini_info* set, uint32_t n)
{
    return (int32_t*)(void*)ini_field_in(set, n);
}
static inline double*
ini_f64(ini_info* set, uint32_t n)
{
    return (double*)(void*)ini_field_in(set, n);
}
static inline char*
ini_txt(ini_info* set, uint32_t n)
{
    return (char*)ini_field_in(set, n);
}
/* Capacity in bytes of an inline text field. */
static inline uint32_t
ini_txt_cap(uint32_t n)
{
    return ini_def_tbl[n].cap;
}

/* Stores a list-valued text (RS_CACHE_TABLES, LOAD_TABLE, LOAD_HTABLE,
 * CLT_CACHE_TABLES, DB_FILE_NAME_CONVERT) into set; file_set tells which rules of the
 * file set apply. */
void ini_long_str_store(ini_info* set, uint32_t n, const char* text, uint32_t len,
                        int32_t file_set);

/* Frees the heap list buffers and the lists a set owns. */
void ini_info_release(ini_info* set);

/* Existence of a directory / file through the host hooks, the OS layer without them. */
int32_t ini_dir_exist(const char* path);
int32_t ini_file_exist(const char* path);

/* Frees a name list's nodes and leaves it empty. */
void ini_name_lst_free(ini_name_lst* lst);
/* Appends a copy of len bytes of name; 0 or -503. */
int32_t ini_name_lst_append(ini_name_lst* lst, const char* name, uint32_t len, int32_t word);

/* The lists of a value set, seen through their public shapes. */
static inline ini_ip_lst*
ini_set_ip_lst(ini_lst* l)
{
    return (ini_ip_lst*)(void*)l;
}
static inline ini_name_lst*
ini_set_name_lst(ini_lst* l)
{
    return (ini_name_lst*)(void*)l;
}
static_assert(sizeof(ini_lst) == sizeof(ini_ip_lst) && sizeof(ini_lst) == sizeof(ini_name_lst),
              "list shapes");
static_assert(sizeof(ini_name_node) == 32 && sizeof(ini_ip_entry) == 32, "node sizes");

}  // extern "C"

#pragma GCC visibility pop

#endif
