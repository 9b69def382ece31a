// The structured-event table: {id, level, argument count, format}, sorted by id.
// Each format reads exactly its row's argument count (checked by the tests).
#include "xq/elog.h"

namespace {

// Keeps the fixed set of structured events and finds a row by its id. An event report in the event
// log looks up its id here, checks its own argument count against the row's and then formats the
// message at the row's level; an unknown id or a wrong count logs nothing. The lookup halves the
// table at each step, so a new row must go in at its place by id, with no id used twice. The count
// check can't see argument types, so a caller's values must match the conversions in order and
// width, such as 64 bits for %llu. Formats may end in a newline or not, since the line writer
// strips trailing ones and adds its own.
const elog_st_row kRows[] = {
    {13, ELOG_ERROR, 3,
     "Load external cipher '%s' (id:%d) in file '%s' failed. Id has been used.\n"},
    {14, ELOG_ERROR, 3,
     "Load external cipher '%s' (id:%d) in file '%s' failed. Name has been used.\n"},
    {15, ELOG_ERROR, 4,
     "Load external cipher '%s' (id:%d) in file '%s' failed. Extend_size must be less than or "
     "equal to %d.\n"},
    {46, ELOG_FATAL, 2, "bdta coldata access row %d beyond size %d"},
    {50, ELOG_WARNING, 5, "VTD recover offset:%llu len:%u, copy:%d read:%d, check %d err."},
    {75, ELOG_WARNING, 2, "INI[%s] from mp can not found for %s!"},
    {77, ELOG_WARNING, 3, "INI[%s] is mismatch with mp for %s! mp_type:int, self_type:%s."},
    {79, ELOG_WARNING, 4, "INI[%s]'s value(%f) is out of range(%d - %d)"},
    {81, ELOG_FATAL, 2, "Set ini[%s] with out of range value[%d]."},
    {83, ELOG_FATAL, 1, "Set ini[%s] with mismatch type."},
    {85, ELOG_FATAL, 3, "CHECK INI[%s] is mismatch with mp! mp_val:%d, self_val:%d."},
    {86, ELOG_FATAL, 1, "CHECK INI[%s] with mismatch type."},
    {103, ELOG_INFO, 3, "INI[%s] changed from %d to %d."},
    {107, ELOG_INFO, 5,
     "VTD sys load disk %s with id %d. Group info updated: magic %x, version %u, copy num %d."},
    {108, ELOG_INFO, 2, "VTD sys load disk %s with id %d."},
    {109, ELOG_INFO, 1, "VTD sys find obsolete disk %s."},
    {110, ELOG_WARNING, 2, "Error %d occurred when VTD sys load disk %s."},
    {140, ELOG_INFO, 2,
     "The first local archive [%s]'s ARCH_HANG_FLAG %d is not 1, which may cause absence of "
     "archive log!\n"},
    {197, ELOG_INFO, 1, "self instance %s has been configured\n"},
    {200, ELOG_INFO, 1, "MAL_INST_DW_PORT has been configured in self mal %s, but arch_flag = 0\n"},
    {201, ELOG_INFO, 8,
     "mal_name '%s' and mal_name '%s' have same ip and %s:%d in mal_name '%s' is same to port %d "
     "in mal_name '%s' in %s!\n"},
    {233, ELOG_ERROR, 2, "OpenSSL: %s:%s\n"},
    {324, ELOG_ERROR, 2,
     "comm_create_lsnr_sockets_low failed to create socket or listen port:%d, errno:%d."},
    {325, ELOG_ERROR, 2, "%s failed, errno:%d."},
    {327, ELOG_FATAL, 1, "%s decrypt failed!!"},
    {363, ELOG_FATAL, 1, "ctl_read_from_file open file[%s] failed!!!"},
    {364, ELOG_ERROR, 0, "sysinfo is invalid, page(0, 0, 4) maybe broken"},
    {365, ELOG_ERROR, 4, "System information is invalid,please check %s%s (%s:%d)"},
    {401, ELOG_FATAL, 0, "Server exit!!"},
    {416, ELOG_ERROR, 1, "XQ Listener's unable to listen on socket, errno:%d"},
    {428, ELOG_ERROR, 1, "Cannot find self[%s] in netcfg ini file."},
    {429, ELOG_ERROR, 3, "Netusr[%s:%d] config is not completed netsvr[id:%d]"},
    {430, ELOG_ERROR, 3, "Netusr[%s:%d] cannot belongs to netcfg[id:%d]"},
    {431, ELOG_ERROR, 3, "Netusr[%s:%d] cannot find netsvr[id:%d]"},
    {432, ELOG_ERROR, 2, "Too many netusrs on netsvr[name:%s id:%d]"},
    {433, ELOG_ERROR, 2, "Netsvr[%s:%d] config is not completed"},
    {434, ELOG_ERROR, 2, "Netsvr has the same portnum, Netsvr[%s:%d] config is not completed"},
    {435, ELOG_ERROR, 1, "Netcfg[%s] config is not completed"},
    {436, ELOG_ERROR, 0, "Netcfg must be localhost when netsvr use localhost"},
    {437, ELOG_ERROR, 0, "Localhost is not allowed when external ip exists"},
    {438, ELOG_ERROR, 0, "Netcfg requires at least one netsvr or netusr"},
    {439, ELOG_ERROR, 1, "Netsvr name %s is invalid"},
    {440, ELOG_ERROR, 0, "Only one NETCFG allowed!"},
    {441, ELOG_ERROR, 1, "subname [%s] is invalid, the string must begin with NETSVR or NETUSR"},
    {442, ELOG_ERROR, 0, "Too many netsvrs in ini file"},
    {443, ELOG_INFO, 0, "Write netsvr config file"},
    {607, ELOG_FATAL, 0, "rec decrypt error!!"},
    {609, ELOG_FATAL, 2, "Group %d check %s failed"},
    {622, ELOG_FATAL, 3, "vtd3 read off %llu len %d res %d."},
    {632, ELOG_INFO, 1, "Add learner failed, invalid dest name:[%s]."},
    {637, ELOG_INFO, 3, "%s.lst_table_spaces add, TS_name[%s]TS_id=%d"},
    {639, ELOG_ERROR, 2, "%s ALLOWED_CLIENT_VERSIONS elements %s."},
    {644, ELOG_FATAL, 6, "check ini_info. ini(%s,%d)_offset = [%d], ini(%s,%d)_offset = [%d]."},
    {676, ELOG_ERROR, 1, "verify cert failed %s"},
    {677, ELOG_ERROR, 6,
     "VTD check failed, blk_info(ep_seqno:%d, dcr_seqno:%d, inst_name:%s) and "
     "inst_info(ep_seqno:%d, dcr_seqno:%d, inst_name:%s) is not match. Please check ini files."},
    {682, ELOG_ERROR, 1, "Read cert failed %s"},
    {684, ELOG_ERROR, 6,
     "load external cipher '%s' (id:%d) in work mode(%d) in file '%s' fail, %s(%u) error"},
    {687, ELOG_WARNING, 2, "INI[%s]'s value(%s) is invalid"},
};

}  // namespace

extern "C" {

// Binary search by id. The returned row is static and constant, so callers may keep the pointer
// and need no lock. An id that is not in the table gives null, which the event report takes as
// "log nothing".
const elog_st_row*
elog_st_get_row(int32_t id)
{
    // The search range is half open: lo is the first candidate and hi is one past the last, so hi
    // starts at the row count.
    uint32_t lo = 0, hi = sizeof(kRows) / sizeof(kRows[0]);
    while (lo < hi) {
        // With 58 rows the first mid is 29, the row with id 416. A search for 13 then goes down
        // through indexes 14, 7, 3 and 1 to 0, where it matches.
        uint32_t mid = lo + (hi - lo) / 2;
        if (kRows[mid].id == id) {
            return &kRows[mid];
        }
        // The row at mid is already ruled out, so lo moves past it; leaving lo at mid would loop
        // forever once hi is lo + 1.
        if (kRows[mid].id < id) {
            lo = mid + 1;
        } else {
            // hi is exclusive, so setting it to mid drops that row too.
            hi = mid;
        }
    }
    // Reached when the range is empty. Id 16, for example, falls between rows 15 and 46: lo and hi
    // meet at index 3.
    return nullptr;
}

// For the table checks: the number of rows and the row at index i.
uint32_t
elog_st_row_count(void)
{
    // Taken from the array's own size, so added rows are counted without another edit.
    return sizeof(kRows) / sizeof(kRows[0]);
}

// Gives null for an index at or past the row count, so a loop over the table can also end on null.
const elog_st_row*
elog_st_row_at(uint32_t i)
{
    return i < elog_st_row_count() ? &kRows[i] : nullptr;
}

}  // extern "C"
