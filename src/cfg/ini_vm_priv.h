/* The fill table of the VM parameter record (generated into ini_vm_table.cpp). */
#ifndef XQ_CFG_INI_VM_PRIV_H
#define XQ_CFG_INI_VM_PRIV_H

#include <stdint.h>

#include "xq/ini_para.h"
#include "xq/ini_vm_rec.h"

#pragma GCC visibility push(hidden)

extern "C" {

enum {
    INI_VM_SRC_SESSION = 0, /* from the session block */
    INI_VM_SRC_RUNNING, /* from the running set, copied when the version changed */
    INI_VM_SRC_RUNNING_MB, /* running, megabytes kept as bytes */
    INI_VM_SRC_AUDIT, /* the host's audit answer */
    INI_VM_SRC_ONE,
    INI_VM_SRC_ZERO,
    INI_VM_SRC_TMPRB, /* running, 0 for fill mode 2 */
    INI_VM_SRC_NONE,
};

typedef struct ini_vm_field {
    uint16_t para_no;
    uint8_t width; /* 1, 4 or 8 */
    uint8_t source;
    uint16_t offset;
} ini_vm_field;

extern const ini_vm_field ini_vm_fields[INI_VM_FIELD_NUM];

/* Sources of the planner record's fields. */
enum {
    INI_PHA_SRC_BLOCK = 0, /* the given value block */
    INI_PHA_SRC_RUNNING, /* ini_get_value2 with the environment */
    INI_PHA_SRC_BLOCK_U2D, /* an unsigned integer of the block as a double */
    INI_PHA_SRC_AUDIT,
    INI_PHA_SRC_NONE,
    INI_PHA_SRC_ZERO,
    INI_PHA_SRC_ZERO64,
    INI_PHA_SRC_SQLMASK,
    INI_PHA_SRC_CALC_DEC,
    INI_PHA_SRC_MERGE_OPT,
    INI_PHA_SRC_JOIN_WORD,
    INI_PHA_SRC_PAR_DEGREE,
    INI_PHA_SRC_SUBQ_WORD,
    INI_PHA_SRC_OPT_MODE,
    INI_PHA_SRC_QUERY_INFO,
};

extern const ini_vm_field ini_pha_fields[INI_PHA_FIELD_NUM];

}  // extern "C"

#pragma GCC visibility pop

#endif
