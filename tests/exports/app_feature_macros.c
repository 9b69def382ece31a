/* An application built with the GNU dialect (gcc -std=gnu17) that includes
 * xqvexa.h first and then uses what that dialect gives it by default: strsep,
 * usleep and MAP_ANONYMOUS. A header that defined a feature-test macro for its
 * includer would hide them (an implicit declaration, an error here). */
#include "xqvexa.h"

#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

int
main(void)
{
    char list[] = "a,b";
    char* rest = list;
    const char* first = strsep(&rest, ",");
    if (first == NULL || strcmp(first, "a") != 0 || rest == NULL || strcmp(rest, "b") != 0) {
        fprintf(stderr, "strsep did not split the list\n");
        return 1;
    }
    if (usleep(1) != 0) {
        fprintf(stderr, "usleep failed\n");
        return 1;
    }
    void* page = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        fprintf(stderr, "no anonymous page\n");
        return 1;
    }
    munmap(page, 4096);
    printf("feature macros left alone: %s\n", vexa_lib_version());
    return 0;
}
