/* Names of the voting-disk codes of both versions. */
#include <string.h>

#include "xq/vtd.h"

namespace {

constexpr size_t kCmdBuf = 25;

struct CodeName {
    int32_t code;
    const char* name;
    bool v3_only;
};

const CodeName kCmds[] = {
    {0, "NONE", false},
    {1, "EP START", false},
    {2, "EP EXIT", false},
    {3, "CRASH RECV", false},
    {4, "ERROR EP ADD", false},
    {5, "EP RECV", false},
    {6, "EP OPEN", false},
    {7, "SYS HALT", false},
    {8, "SUSPEND EP WORKER THREAD", false},
    {9, "RESUME EP WORKER THREAD", false},
    {10, "START NOTIFY", false},
    {11, "EP REAL OPEN", false},
    {12, "CMD CLEAR", false},
    {13, "EP START2", false},
    {14, "CONFIG VIP", false},
    {15, "EXTEND_NODE", false},
    {16, "DCR_LOAD", false},
    {17, "ADJUST MASTER EP", false},
    {18, "PRE SUSPEND", true},
    {20, "EP_CRASH", false},
    {21, "EP_CRASH_STEP2", false},
    {33, "LINK_CHECK", false},
    {34, "MOD_DCRV", false},
    {35, "AUTO_RECOVER", false},
    {36, "SELF_LINK_CHECK", true},
    {37, "CRASH_ROLLBACK", false},
    {38, "CRASH_WAKEUP", false},
    {39, "ONE_NODE_AUTO_RESTART", false},
    {40, "TRANSFER_MODE", false},
    {41, "RELOCATE_NODE", false},
    {42, "SET MASTER CSS", false},
};

const char*
cmd_name(int16_t code, bool v3)
{
    for (const CodeName& c : kCmds) {
        if (c.code == code && (v3 || !c.v3_only)) {
            return c.name;
        }
    }
    return "UNKNOW CMD";
}

char*
copy_name(const char* name, char* buf)
{
    strncpy(buf, name, kCmdBuf - 1);
    buf[kCmdBuf - 1] = '\0';
    return buf;
}

const char* const kEpStatus[] = {"STARTUP", "AFTER_REDO", "MOUNT",     "OPEN",
                                 "SUSPEND", "SHUTDOWN",   "CRASH_RECV"};

const char* const kVtdStatus[] = {"STARTUP",     "STARTUP2", nullptr,    nullptr, nullptr,
                                  nullptr,       nullptr,    nullptr,    nullptr, "WORKING",
                                  "TO_SHUTDOWN", "SHUTDOWN", "SYSHALT",  "STOP",  "ADD_DCRV",
                                  "DEL_DCRV",    "READ_ERR", "WRITE_ERR"};
constexpr uint32_t kVtdStatusFirst = 160;

const char* const kIoKinds[] = {"NONE",      "EXIT",     "WRITE", "READ",
                                "WRITE_LOW", "READ_LOW", "INIT",  "READ_NO_CHECK"};

}  // namespace

extern "C" {

char*
vtd_cmd_str_get(int16_t code, char* buf)
{
    return copy_name(cmd_name(code, false), buf);
}

char*
vtd3_cmd_str_get(int16_t code, char* buf)
{
    return copy_name(cmd_name(code, true), buf);
}

const char*
vtd_ep_status_to_str(uint32_t code)
{
    uint32_t c = code & 0xFFu;
    return c >= 1 && c <= 7 ? kEpStatus[c - 1] : "INVALID EP STATUS";
}

const char*
vtd3_ep_status_to_str(uint32_t code)
{
    return vtd_ep_status_to_str(code);
}

const char*
vtd_status_str_get(uint32_t code)
{
    uint32_t c = code & 0xFFu;
    if (c < kVtdStatusFirst || c >= kVtdStatusFirst + sizeof(kVtdStatus) / sizeof(kVtdStatus[0])) {
        return "UNKNOWN";
    }
    const char* n = kVtdStatus[c - kVtdStatusFirst];
    return n != nullptr ? n : "UNKNOWN";
}

const char*
vtd3_status_str_get(uint32_t code)
{
    return vtd_status_str_get(code);
}

const char*
vtd_type_str_get(uint16_t type)
{
    switch (type) {
    case 2:
        return "CSS";
    case 3:
        return "ASM";
    case 4:
        return "DB";
    default:
        return "UNKNOWN";
    }
}

const char*
vtd3_dcrv_status_to_str(uint32_t state)
{
    switch (state & 0xFFu) {
    case 1:
        return "OK";
    case 2:
        return "UNUSED";
    case 3:
        return "FAILED";
    default:
        return "UNKNOWN";
    }
}

const char*
vtd3_mdcrv_type_str_get(uint32_t kind)
{
    switch (kind & 0xFFu) {
    case 0:
        return "ADD_DCRV";
    case 1:
        return "DEL_DCRV";
    default:
        return "UNKNOWN";
    }
}

const char*
vtd3_io_type_str_get(uint32_t kind)
{
    return kind < sizeof(kIoKinds) / sizeof(kIoKinds[0]) ? kIoKinds[kind] : "UNKNOWN";
}

}  // extern "C"
