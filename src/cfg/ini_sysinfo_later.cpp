/* Completed by "System information page and derived parameter values": the record
 * and inner-record limits derived from the database's page. A client has no system
 * page, so until then no record length is known to fit: both limits are 0. */
#include "xq/ini.h"

uint32_t
ini_get_max_rec_len(void)
{
    return 0;
}

uint32_t
ini_get_max_innr_data_len(void)
{
    return 0;
}
