// The text writer of the catalogue builders and the query pieces several
// builders share (C++ only, inside the library).
#ifndef XQ_VEXA_DCATALOG_SQL_H
#define XQ_VEXA_DCATALOG_SQL_H

#include <stddef.h>

#include "vexa_dcatalog_int.h"

namespace xqdcata {

// How a name argument goes into a query: compared with "=", with LIKE and the
// escape clause, or not at all ("%").
enum Kind { kEq, kLike, kAll };

struct Value {
    const char* name;
    Kind kind;
};

// Classifies a pattern argument once (a name that is no pattern loses its
// escape backslashes).
Value classify(char* name);

// Appends to a text of cap bytes, cutting at cap - 1; o gives the quoting mode.
struct Sql {
    Sql(char* text, size_t size, const dcata_opts* opts) : t(text), cap(size), n(0), o(opts)
    {
        t[0] = '\0';
    }
    void raw(const char* x, size_t len);
    // A clause, a blank before it unless one is there.
    Sql& w(const char* x);
    Sql& f(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // A name as a quoted literal.
    Sql& q(const char* name);
    // The LIKE escape clause.
    Sql& esc();
    // " AND col = 'v'", " AND col LIKE 'v' ESCAPE ...", or nothing.
    Sql& cond(const char* col, const Value& v);
    char* t;
    size_t cap;
    size_t n;
    const dcata_opts* o;
};

bool dynamic_tables(const dcata_opts* o);
// "(SELECT ID[, NAME] FROM <schemas> [WHERE NAME = | LIKE ...]) AS SCHEMAS".
void schema_subquery(Sql& s, const Value& v, bool two_cols);
void schema_subquery_id(Sql& s, const char* schema);
// The columns joined with their infos, as alias.
void colinfo_subquery(Sql& s, const char* alias);
// The column description items on COLS, or on ARG for procedure columns.
void column_items(Sql& s, bool proc);

}  // namespace xqdcata

#endif
