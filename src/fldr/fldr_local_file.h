/* LOCAL_FILE output: each endpoint writes the raw text of the rows routed to its
 * node into numbered local files "<table>_<node>s_<counter>d.dta" (counter from
 * 0), appending to an existing first file; a file is closed and the next one
 * begun when a node would take it past ROWS MiB. Used by the endpoint's send
 * thread only; the rows-loaded statistic is shared under the load-result mutex. */
#ifndef XQ_FLDR_LOCAL_FILE_H
#define XQ_FLDR_LOCAL_FILE_H

#include <stdint.h>

#include "fldr_int.h"

XQ_EXTERN_C_BEGIN

/* One endpoint's output: its current file, counter, node and table name. */
typedef struct fldr_local_out {
    fldr_file file;
    uint32_t counter;
    uint16_t node_no;
    char table[FLDR_NAME_FIELD];
    char dir[FLDR_PATH_FIELD]; /* empty: the working directory */
    os_mutex2 mutex;
    int32_t made;
} fldr_local_out;

/* "%s_%us_%ud.dta" of the table (every '/' replaced by '_'), the node and the
 * counter, after dir and a '/' when dir is not empty, into out (cap bytes): 0,
 * or -65018 when it does not fit. */
int32_t fldr_local_file_name(char* out, size_t cap, const char* dir, const char* table,
                             uint32_t node_no, uint32_t counter);
/* The first file of the endpoint (counter 0): created when missing, else written
 * at its end. 0 or -65018. */
int32_t fldr_local_out_open(fldr_local_out* out, const char* dir, const char* table,
                            uint16_t node_no);
/* Appends one node's len bytes of rows rows, beginning the next file first when
 * the current one would pass ROWS MiB; the rows count as loaded. 0 or the
 * file's code (-65018 and the write codes). */
int32_t fldr_local_out_write(fldr_inst* inst, fldr_local_out* out, const void* bytes, uint32_t len,
                             int64_t rows);
void fldr_local_out_close(fldr_local_out* out);

XQ_EXTERN_C_END

#endif
