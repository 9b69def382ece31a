/* A C program's use of the argument record: the public header alone, compiled as
 * C, fills a record field by field. */
#include <string.h>

#include "xqfldr.h"

int fldr_args_c_fill(fldr_args* args);

int
fldr_args_c_fill(fldr_args* args)
{
    fldr_init_ctrl_args(args);
    strcpy(args->table, "T1");
    args->errors = 7;
    args->ep[0] = 3;
    args->n_ep = 1;
    args->width[FLDR_ARGS_WIDTH_MAX - 1] = 9;
    return (int)(sizeof(args->schema) + sizeof(args->log) + sizeof(args->ep) / 2 +
                 sizeof(args->width) / 2);
}
