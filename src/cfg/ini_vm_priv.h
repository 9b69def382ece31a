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
    INI_VM_SRC_RUNNING,     /* from the running set, copied when the version changed */
    INI_VM_SRC_RUNNING_MB,  /* running, megabytes kept as bytes */
    INI_VM_SRC_AUDIT,       /* the host's audit answer */
    INI_VM_SRC_ONE,
    INI_VM_SRC_ZERO,
    INI_VM_SRC_TMPRB,       /* running, 0 for fill mode 2 */
    INI_VM_SRC_NONE,
};

typedef struct ini_vm_field {
    uint16_t para_no;
    uint8_t width; /* 1, 4 or 8 */
    uint8_t source;
    uint16_t offset;
} ini_vm_field;

extern const ini_vm_field ini_vm_fields[INI_VM_FIELD_NUM];

}  // extern "C"

#pragma GCC visibility pop

#endif
