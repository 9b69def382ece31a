// Arbitrary bytes as "xqmpp.ini" beside a mail table of four instances EP0..EP3:
// whatever the text, the reader gives 0 or a code, the record stays within its
// bounds (site count, error list, texts terminated within their fields), and a
// text that validates holds only sequence numbers below 1024. Such a text is
// written back by the writer, and the written file reads back to the same sites.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "xq/cfg_fam.h"
#include "xq/err.h"
#include "xq/cfg_mpp.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "cfg/ini_priv.h"

#include "../scratch_dir.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

std::string g_dir;

bool
set_up()
{
    static int state = 0;
    if (state != 0) {
        return state == 1;
    }
    state = 2;
    g_dir = scratch_dir("mpp_ini");
    if (g_dir.empty()) {
        return false;
    }
    aq_print_set_enable(0);
    ini_set_default_value_low(&global_ini_info, 0, 0);
    ini_set_str_value(INI_PARA_CONFIG_PATH, g_dir.c_str());
    ini_set_str_value(INI_PARA_SYSTEM_PATH, g_dir.c_str());
    ini_set_str_value(INI_PARA_INSTANCE_NAME, "EP0");
    ini_set_value(INI_PARA_MAX_EP_SITES, 1024);
    ini_set_value(INI_PARA_MAL_INI, 0);
    ini_set_value(INI_PARA_MAIL_INI, 0);
    mal_cfg_sys_pre_init();
    mal_cfg_sys_set_def_ini(nullptr);
    std::string mal;
    for (int i = 0; i < 4; i++) {
        mal += "[MAL" + std::to_string(i) + "]\nMAL_INST_NAME = EP" + std::to_string(i) +
               "\nMAL_HOST = 10.0.0." + std::to_string(i + 1) +
               "\nMAL_PORT = " + std::to_string(5000 + i) +
               "\nMAL_INST_PORT = " + std::to_string(6000 + i) + "\n";
    }
    const std::string path = g_dir + "/xqmal.ini";
    char msg[CFG_FAM_MSG_SIZE] = "";
    if (!scratch_put(path, mal.data(), mal.size()) ||
        mal_cfg_sys_init(nullptr, path.c_str(), 0, msg) != 0) {
        return false;
    }
    state = 1;
    return true;
}

void
clear_sys()
{
    memset(&mpp_cfg_sys, 0, sizeof mpp_cfg_sys);
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        mpp_cfg_sys.site_arr[i].seqno = MPP_SEQNO_NONE;
        mpp_cfg_sys.pos_arr[i] = MPP_SEQNO_NONE;
        mpp_cfg_sys.err_arr[i] = MPP_SEQNO_NONE;
    }
}

void
check_text(const char* t, size_t cap)
{
    check(memchr(t, '\0', cap) != nullptr);
}

int32_t
read_ini(const std::string& path)
{
    clear_sys();
    int32_t rc = ini_read_other_info_for_posix(nullptr, path.c_str(), INI_OTHER_MPP);
    const struct mpp_cfg_sys& s = mpp_cfg_sys;
    check(s.n_site <= MPP_MAX_SITES && s.n_err <= s.n_site);
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        const mpp_cfg& c = s.site_arr[i];
        check_text(c.service_name, MPP_NAME_SIZE);
        check_text(c.mpp_inst_name, MPP_NAME_SIZE);
    }
    return rc;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536 || !set_up()) {
        return 0;
    }
    const std::string path = g_dir + "/xqmpp.ini";
    if (!scratch_put(path, data, size)) {
        return 0;
    }
    int32_t rc = read_ini(path);
    if (rc == 0 && mpp_cfg_sys_validate() == 0 && mpp_cfg_sys.n_site != 0) {
        for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
            const uint16_t q = mpp_cfg_sys.site_arr[i].seqno;
            check(q == MPP_SEQNO_NONE || q < MPP_MAX_SITES);
        }
        std::unique_ptr<struct mpp_cfg_sys> first(new struct mpp_cfg_sys);
        memcpy(first.get(), &mpp_cfg_sys, sizeof mpp_cfg_sys);
        check(mpp_cfg_write_to_file() == 0);
        check(read_ini(path) == 0);
        check(mpp_cfg_sys_is_same(first.get(), &mpp_cfg_sys, 1) != 0);
    }
    clear_sys();
    unlink(path.c_str());
    return 0;
}
