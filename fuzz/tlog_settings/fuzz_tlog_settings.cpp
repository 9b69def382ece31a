// A parameter file from outside as the trace log takes its settings from it:
// read into the running set, then the trace-log record made and reloaded from
// TRC_LOG and TRC_LOG_MODULE. The record must follow the value read (switch
// mode, asynchronous flag, file limits), its module masks must be those of the
// text's ':' lists, and a reload of the same parameters must change nothing.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "cfg/ini_fam.h"
#include "cfg/ini_rd.h"
#include "xq/cfg_fam.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "../input_file.h"

namespace {

constexpr uint64_t kAll = 0xFFFF;
constexpr size_t kModuleMax = 256;

// The mask of one ':' list as the OR of its tokens taken one at a time; ALL
// anywhere gives every kind at once.
uint64_t
mask_by_tokens(const std::string& list)
{
    uint64_t mask = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = list.find(':', start);
        std::string token = list.substr(start, colon == std::string::npos ? colon : colon - start);
        if (token.find(':') != std::string::npos) {
            __builtin_trap();
        }
        uint64_t one = tlog_cfg_decode_sub_module(token.c_str());
        if (one == kAll && token.find_first_not_of(' ') != std::string::npos) {
            size_t b = token.find_first_not_of(' ');
            size_t e = token.find_last_not_of(' ');
            std::string word = token.substr(b, e - b + 1);
            if (word.size() == 3 && strncasecmp(word.c_str(), "ALL", 3) == 0) {
                return kAll;
            }
        }
        // One token names one kind or none.
        if (one != 0 && one != kAll && (one & (one - 1)) != 0) {
            __builtin_trap();
        }
        mask |= one;
        if (colon == std::string::npos) {
            return mask;
        }
        start = colon + 1;
    }
}

void
check_record(const tlog_cfg* cfg, int32_t v, const char* module)
{
    if (cfg->trc_flag != ((v & 1) != 0 ? 1u : 0u)) {
        __builtin_trap();
    }
    if ((v & 1) != 0) {
        const uint32_t mode = (static_cast<uint32_t>(v) >> 2) & 3u;
        static const uint32_t kLimit[] = {0, 10000, 128, 60};
        static const int32_t kFiles[] = {-1, -1, 64, 72};
        if (cfg->switch_mode != mode || cfg->asyn_flag != ((static_cast<uint32_t>(v) >> 1) & 1u) ||
            (mode != 0 && cfg->switch_limit != kLimit[mode]) || cfg->max_files != kFiles[mode]) {
            __builtin_trap();
        }
    }
    if (cfg->mdl_mask_all != (cfg->mdl_mask[0] | cfg->mdl_mask[1]) ||
        cfg->all_flag != (cfg->mdl_mask[0] == kAll && cfg->mdl_mask[1] == kAll ? 1u : 0u)) {
        __builtin_trap();
    }
    // The masks of the text as the record keeps it: cut to its room, then one
    // list for both classes or two split at the first comma.
    std::string text(module != nullptr ? module : "");
    if (text.size() > kModuleMax) {
        text.resize(kModuleMax);
    }
    size_t comma = text.find(',');
    uint64_t m0 = mask_by_tokens(text.substr(0, comma));
    uint64_t m1 = comma == std::string::npos ? m0 : mask_by_tokens(text.substr(comma + 1));
    if (cfg->mdl_mask[0] != m0 || cfg->mdl_mask[1] != m1) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile in("fuzz_tlog_settings", data, size);
    if (!in.ok()) {
        return 0;
    }
    ini_read_info_low(nullptr, in.path());

    if (tlog_cfg_init(nullptr) == 0 && global_tlog_cfg != nullptr) {
        const int32_t v = ini_get_value2(nullptr, INI_PARA_TRC_LOG);
        const char* module = ini_get_str_value(nullptr, INI_PARA_TRC_LOG_MODULE);
        check_record(global_tlog_cfg, v, module);
        tlog_cfg before = *global_tlog_cfg;
        int32_t trc_flag = -1, buf_size = -1, buf_limit = -1, asyn = -1, mode = -1, limit = -1,
                files = -2;
        uint16_t n_buf = 0;
        char dir[TLOG_PATH_SIZE];
        tlog_cfg_load(nullptr, &trc_flag, dir, &buf_size, &buf_limit, &n_buf, &asyn, &mode, &limit,
                      &files);
        const tlog_cfg* c = global_tlog_cfg;
        if (memcmp(&before, c, sizeof(before)) != 0 ||
            trc_flag != static_cast<int32_t>(c->trc_flag) ||
            memcmp(dir, c->path, TLOG_PATH_SIZE) != 0 ||
            buf_size != static_cast<int32_t>(c->buf_size_kb) ||
            buf_limit != static_cast<int32_t>(c->buf_limit_kb) || n_buf != c->n_buf ||
            asyn != static_cast<int32_t>(c->asyn_flag) ||
            mode != static_cast<int32_t>(c->switch_mode) ||
            limit != static_cast<int32_t>(c->switch_limit) || files != c->max_files) {
            __builtin_trap();
        }
        tlog_cfg_deinit(nullptr);
    }

    ini_info_release(&global_ini_info);
    ini_info_release(&default_ini_info);
    ini_get_exclude_db_name_deinit(nullptr);
    ini_file_access_directory_deinit();
    ctl_sys_destory();
    temp_ctl_sys_destory();
    return 0;
}
