// The frame the catalogue entries share inside the library (C++ only): name
// arguments, their checks and copies, the switches of a call and the start of
// every inner function.
#ifndef XQ_VEXA_DCATALOG_FRAME_H
#define XQ_VEXA_DCATALOG_FRAME_H

#include <stdint.h>

#include "vexa_dcatalog_int.h"
#include "vexa_handle.h"

namespace xqdcata {

// A name argument: text and length (-3: up to its NUL); a null text is missing.
struct Name {
    const uint8_t* text;
    int16_t len;
};

// Adds the client record of code to the statement; -1.
int32_t frame_fail(vhstmt_t* stmt, int32_t code);
bool view_form(vhstmt_t* stmt);
int32_t back_slash_mode(const vhstmt_t* stmt);
bool given(const Name& n);
// Missing, length 0, or -3 with an empty text.
bool empty(const Name& n);
// A length below 0 other than -3, or a NUL inside a counted name.
bool bad_len(const Name& n);
// At most 128 bytes of whole characters and a NUL into out (129 bytes); dflt for
// a missing name.
void copy_name(const vhstmt_t* stmt, const Name& n, const char* dflt, char* out);
// The connection's current schema (129 bytes).
void current_schema(vhstmt_t* stmt, char* out);
// VSQL_ATTR_SERVER_VERSION through the public call (128 bytes): its result.
int32_t server_version(vhstmt_t* stmt, char* out);
// Clears the diagnostics and checks the pending operation: 0 to go on, or -1
// with *rc the call's result (refused, or the pending execution resumed).
int32_t frame_start(vhstmt_t* stmt, uint16_t op, bool* resumed, int32_t* rc);
// One trace line pair for a name argument.
void trace_name(const char* type, const Name& n);

}  // namespace xqdcata

#endif
