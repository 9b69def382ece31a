/* The files the library refused while it read its settings, kept for the logins
 * they change: a login that fails names them beside its error, since the user
 * reads that diagnostic and not standard error. Process-wide, under a mutex of
 * its own. */
#ifndef XQ_VEXA_REFUSAL_H
#define XQ_VEXA_REFUSAL_H

#include <stdint.h>

struct vhcon_t;

extern "C" {

/* What was read when a text was refused: the service-name file (read again when it
 * changes), or the libraries start-up loads. */
#define VEXA_REFUSED_SVC_FILE 0
#define VEXA_REFUSED_LIBS 1

/* Forgets the texts of a kind (-1: every kind). */
void vexa_refused_clear(int32_t kind);
/* An os_refusal_take_fn keeping text under the kind *arg points to; leaves the text
 * to its bracket (returns 0), so that it also reaches standard error. */
int32_t vexa_refused_keep(void* arg, const char* text);
/* Adds each kept text, then each one gathered since mark (closing the bracket), to
 * the text of the connection's first diagnostic record, after "; " (a -70064
 * record when there is none); a text the record holds already is not added
 * twice. */
void vexa_refused_to_diag(vhcon_t* con, int32_t mark);
}

#endif
