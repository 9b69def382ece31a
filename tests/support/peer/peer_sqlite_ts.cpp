// Table timestamps of the SQLite mode: every table of the database gets an id the
// first time a statement names it, and a timestamp that each INSERT, UPDATE and
// DELETE run on it moves. TABLE_TS answers from them, and a query's answer carries
// the ids and timestamps of the tables it read as its cache information.
#include <ctype.h>
#include <sqlite3.h>
#include <string.h>

#include "peer_sqlite.h"

namespace xqpeer {

namespace {

// Ids of this mode's tables start apart from the ids scripts and row ids use.
constexpr uint32_t kFirstTableId = 5001;

std::string
upper(const char* s)
{
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

void
add_once(std::vector<std::string>* v, std::string name)
{
    for (const std::string& n : *v) {
        if (n == name) {
            return;
        }
    }
    v->push_back(std::move(name));
}

// Records the tables of the main database a statement reads and writes while
// SQLite compiles it (triggers included); it never refuses anything.
int
watch(void* arg, int action, const char* a3, const char* /*a4*/, const char* db,
      const char* /*trigger*/)
{
    auto* use = static_cast<TableUse*>(arg);
    if (a3 == nullptr || db == nullptr || strcmp(db, "main") != 0 ||
        strncmp(a3, "sqlite_", 7) == 0) {
        return SQLITE_OK;
    }
    switch (action) {
    case SQLITE_READ:
        add_once(&use->reads, upper(a3));
        break;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        add_once(&use->writes, upper(a3));
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

}  // namespace

void
sql_watch_tables(sqlite3* db, TableUse* use)
{
    use->reads.clear();
    use->writes.clear();
    sqlite3_set_authorizer(db, watch, use);
}

void
sql_unwatch_tables(sqlite3* db)
{
    sqlite3_set_authorizer(db, nullptr, nullptr);
}

TableClock::Entry&
TableClock::entry(const std::string& name)
{
    auto it = by_name.find(name);
    if (it == by_name.end()) {
        const uint32_t id = kFirstTableId + static_cast<uint32_t>(by_name.size());
        it = by_name.emplace(name, Entry{id, ++tick}).first;
        by_id[id] = name;
    }
    return it->second;
}

void
TableClock::moved(const TableUse& use)
{
    std::lock_guard<std::mutex> g(mu);
    for (const std::string& t : use.writes) {
        entry(t).ts = ++tick;
    }
}

void
TableClock::write_cache_info(const TableUse& use, MsgWriter& w)
{
    std::lock_guard<std::mutex> g(mu);
    w.h32(55, static_cast<uint32_t>(w.size()));
    w.u16(static_cast<uint16_t>(use.reads.size()));
    for (const std::string& t : use.reads) {
        const Entry& e = entry(t);
        w.u32(e.id);
        w.u64(e.ts);
    }
}

bool
TableClock::ts_of(uint32_t id, uint64_t* ts)
{
    std::lock_guard<std::mutex> g(mu);
    auto it = by_id.find(id);
    if (it == by_id.end()) {
        return false;
    }
    *ts = by_name.at(it->second).ts;
    return true;
}

}  // namespace xqpeer
