/* Control-file internals shared by its sources and tests: list links, the path
 * lists with their mutexes, and the hooks tests use to shorten the retry pauses. */
#ifndef XQ_CFG_CTL_PRIV_H
#define XQ_CFG_CTL_PRIV_H

#include <stddef.h>
#include <stdint.h>

#include "xq/cfg.h"

#pragma GCC visibility push(hidden)

extern "C" {

/* Appends at the tail of the record's lists. */
void ctl_info_append_ts(ctl_info* info, ctl_ts* ts);
void ctl_ts_append_fil(ctl_ts* ts, ctl_fil* fil);
void ctl_ts_append_hp(ctl_ts* ts, ctl_huge_path* hp);
void ctl_info_append_hts(ctl_info* info, ctl_hts* hts);
/* A zeroed huge tablespace whose path table has cap empty slots (one block), or
 * null. Freed with ctl_hts_free. */
ctl_hts* ctl_hts_alloc(uint32_t cap);
void ctl_hts_free(ctl_hts* hts);

/* The two path lists; their mutexes are created on first use and live for the
 * process. */
ctl_sys* ctl_sys_main(void);
ctl_sys* ctl_sys_temp(void);
/* Registration, lookup and release shared by both lists (caller decides locking). */
void ctl_sys_lst_add(ctl_sys* sys, const char* path, int32_t force);
int32_t ctl_sys_lst_has(const ctl_sys* sys, const char* path);
void ctl_sys_lst_free(ctl_sys* sys);
void ctl_sys_lst_drop(ctl_sys* sys, ctl_path_node* node);
/* Takes the list's mutex and reads its paths in order until one reads: 0 with
 * *out and the mutex held, else CTL_ERR_DAMAGED with it released. skip_missing
 * passes over a path that does not exist unless strict. */
int32_t ctl_sys_get_low(ctl_sys* sys, xqenv* env, ctl_info** out, int32_t strict,
                        int32_t skip_missing);
/* Halt code of a failed get or flush: -1 with a storage-server connection, else 0. */
int32_t ctl_halt_code(void);
/* Directory part of path into out of cap bytes; false when it does not fit. */
bool ctl_dir_of(const char* path, char* out, size_t cap);

}  // extern "C"

#pragma GCC visibility pop

#endif
