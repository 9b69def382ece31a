/* A loader program on the public header: run from <instance>/bin, it takes the
 * defaults as every loader run does and prints the log file's path. */
#include <stdio.h>
#include <stdlib.h>

#include "xqfldr.h"

int
main(void)
{
    fldr_args* a = calloc(1, sizeof(*a));
    if (a == NULL) {
        return 1;
    }
    fldr_init_args(a);
    printf("%s\n", a->log);
    free(a);
    return 0;
}
