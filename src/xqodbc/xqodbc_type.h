// Type numbers between ODBC and the call interface. Pure functions: no handle, no
// diagnostic; callers add the record for a refused type.
#ifndef XQ_XQODBC_TYPE_H
#define XQ_XQODBC_TYPE_H

#include "xqodbc_int.h"

extern "C" {

#define XQODBC_TYPE_UNSUPPORTED (-1000)
#define XQODBC_E_SQL_TYPE (-71013)

// ODBC C type -> call-interface C type, or XQODBC_TYPE_UNSUPPORTED. The second form
// also takes the verbose SQL_DATETIME / SQL_INTERVAL (9, 10 -> 50, 51).
int16_t xqodbc_sqlctype_to_vexactype_low(int16_t ctype);
int16_t xqodbc_sqlctype_to_vexactype(int16_t ctype);
// Call-interface C type -> ODBC C type; SQL_C_DEFAULT (99) when unknown.
int16_t xqodbc_vexactype_to_octype(int16_t vtype);
// ODBC SQL type -> call-interface SQL type in *out: 0, or -71013 with *out untouched.
int32_t xqodbc_sqltype_to_vexadtype_low(int16_t sqltype, int16_t* out);
int32_t xqodbc_sqltype_to_vexadtype(int16_t sqltype, int16_t* out);
// Call-interface SQL type -> ODBC SQL type (99 when unknown). wide is the
// connection's FORCE_SQL_WCHAR, char_flag the column's character-length flag; DEC
// and ROWID adjust the in/out values (null pointers are skipped).
int16_t xqodbc_vexatype_to_sqltype(int16_t vtype, int32_t char_flag, uint64_t* size,
                                   uint64_t* octets, int16_t* prec, int16_t* scale, int32_t wide);
// 1 when the driver takes the ODBC SQL type, else 0.
int32_t xqodbc_sqltype_supported(int32_t sqltype);
// The fixed size of a fixed-length C type, else len.
int64_t xqodbc_get_default_buflen_by_sqlctype(int16_t ctype, int64_t len);
// The server type name of an ODBC type name (any case) into out (32 bytes or
// more): 0, or -71013.
int32_t xqodbc_str_sqltype_to_dtype_name(const char* name, char* out);
}

#endif
