/* The client message catalogue: texts of the client errors VEXA_E_GENERAL to VEXA_E_ASYNC_SWITCH_STMT, the
 * client warnings VEXA_W_SUCCESS to VEXA_W_DTFMT_TOO_LONG, the server warnings 100 to 128 that may arrive
 * without a text, the server-state texts of the diagnostic field, and the login refusals the
 * client words itself (no matching server, control nodes only). */
#ifndef XQ_VEXA_MSG_TBL_H
#define XQ_VEXA_MSG_TBL_H

#include <stdint.h>
#include "vexa_msg_codes.h"

extern "C" {

/* One message in three languages: Simplified and Traditional Chinese in GB18030,
 * English in ASCII. */
typedef struct vexa_msg_row {
    const char* zhs;
    const char* zht;
    const char* en;
} vexa_msg_row;

#define VEXA_ERR_INFO_ROWS 119
#define VEXA_WARN_INFO_ROWS 18
#define SVR_WARN_INFO_ROWS 29
#define VEXA_SVR_MD_STAT_ROWS 10
#define VEXA_LOGIN_INFO_ROWS 2

extern const vexa_msg_row vexa_err_info[VEXA_ERR_INFO_ROWS]; /* row -code - VEXA_W_SUCCESS */
extern const vexa_msg_row vexa_warn_info[VEXA_WARN_INFO_ROWS]; /* row code - VEXA_W_SUCCESS */
extern const vexa_msg_row svr_warn_info[SVR_WARN_INFO_ROWS]; /* row code - 100 */
extern const vexa_msg_row vexa_svr_md_stat[VEXA_SVR_MD_STAT_ROWS];
extern const vexa_msg_row vexa_login_info[VEXA_LOGIN_INFO_ROWS]; /* row 0 or 1, as which */

/* The catalogue row of a client error, client warning or text-less server warning;
 * null for any other code. */
const vexa_msg_row* vexa_msg_tbl_row(int32_t code);
}

#endif
