// The call a client's cancel runs on a second connection: SP_CANCEL_SESSION_OPERATION
// with the session id of the connection whose operation it stops (CALL before it
// is taken too), and the call that makes a session read-only or read-write again.
// Only the calls' forms are read here; peer_sqlite.cpp acts on them.
#include <errno.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "peer_sqlite.h"
#include "peer_sqlite_scan.h"

namespace xqpeer {

namespace {

// NAME(n) with CALL before it or not: true when sql is that call, *well_formed
// when its one argument is one decimal integer of 64 bits (sign allowed), then *v.
bool
one_integer_call(const std::string& sql, const char* name, int64_t* v, bool* well_formed)
{
    Scan sc(sql);
    sc.word("CALL");
    std::vector<std::string> args;
    if (!sc.word(name) || !sc.list(&args) || !sc.at_end()) {
        return false;
    }
    *well_formed = false;
    if (args.size() != 1 || args[0].empty()) {
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const long long n = strtoll(args[0].c_str(), &end, 10);
    if (errno != 0 || end == args[0].c_str() || *end != '\0') {
        return true;
    }
    *v = static_cast<int64_t>(n);
    *well_formed = true;
    return true;
}

}  // namespace

bool
sql_cancel_call(const std::string& sql, int64_t* sid, bool* well_formed)
{
    return one_integer_call(sql, "SP_CANCEL_SESSION_OPERATION", sid, well_formed);
}

bool
sql_readonly_call(const std::string& sql, bool* on, bool* well_formed)
{
    int64_t n = 0;
    if (!one_integer_call(sql, "SP_SET_SESSION_READONLY", &n, well_formed)) {
        return false;
    }
    *on = n != 0;
    return true;
}

}  // namespace xqpeer
