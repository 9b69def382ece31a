// The server's row window of a SELECT ("SELECT TOP n, m ..." skips n rows and keeps
// m; "SELECT TOP m ..." keeps m) in SQLite's form: LIMIT m OFFSET n at the end.
#include <stdlib.h>

#include <string>

#include "peer_sqlite.h"

namespace xqpeer {

std::string
sql_top_as_limit(const std::string& sql)
{
    static const std::string kHead = "SELECT TOP ";
    if (sql.compare(0, kHead.size(), kHead) != 0) {
        return sql;
    }
    const char* p = sql.c_str() + kHead.size();
    char* end = nullptr;
    const long long first = strtoll(p, &end, 10);
    if (end == p) {
        return sql;
    }
    long long skip = 0;
    long long count = first;
    p = end;
    if (*p == ',') {
        p++;
        while (*p == ' ') {
            p++;
        }
        count = strtoll(p, &end, 10);
        if (end == p) {
            return sql;
        }
        skip = first;
        p = end;
    }
    while (*p == ' ') {
        p++;
    }
    return "SELECT " + std::string(p) + " LIMIT " + std::to_string(count) + " OFFSET " +
           std::to_string(skip);
}

}  // namespace xqpeer
