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

bool
sql_cancel_call(const std::string& sql, int64_t* sid, bool* well_formed)
{
    Scan sc(sql);
    sc.word("CALL");
    std::vector<std::string> args;
    if (!sc.word("SP_CANCEL_SESSION_OPERATION") || !sc.list(&args) || !sc.at_end()) {
        return false;
    }
    *well_formed = false;
    if (args.size() != 1 || args[0].empty()) {
        return true;
    }
    // The whole argument is one decimal integer of 64 bits, sign allowed.
    errno = 0;
    char* end = nullptr;
    const long long v = strtoll(args[0].c_str(), &end, 10);
    if (errno != 0 || end == args[0].c_str() || *end != '\0') {
        return true;
    }
    *sid = static_cast<int64_t>(v);
    *well_formed = true;
    return true;
}

bool
sql_readonly_call(const std::string& sql, bool* on, bool* well_formed)
{
    Scan sc(sql);
    sc.word("CALL");
    std::vector<std::string> args;
    if (!sc.word("SP_SET_SESSION_READONLY") || !sc.list(&args) || !sc.at_end()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = args.size() == 1 ? strtoll(args[0].c_str(), &end, 10) : 0;
    *well_formed = args.size() == 1 && !args[0].empty() && errno == 0 && *end == '\0';
    *on = v != 0;
    return true;
}

}  // namespace xqpeer
