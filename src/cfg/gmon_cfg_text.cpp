/* The group monitor's configuration as text, and groups added at run time from a
 * command of KEY = VALUE pairs. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg_watch.h"
#include "xq/ini.h"
#include "xq/os.h"
#include "xq/utl.h"

extern "C" {

#define GMON_ERR_NO_ROOM (-6124)

namespace {

/* The key's written line from the key table (the formats are the compiled-in
 * table's, never outside text). */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static void
line_int(std::string& out, const char* key, long long v)
{
    const ini_other_item* it =
        ini_get_other_ini_info_by_index((uint32_t)ini_get_other_ini_array_index(key));
    char buf[512];
    int n = snprintf(buf, sizeof buf, it->wb_line, (int)v);
    if (n > 0) {
        out.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
    }
}

static void
line_text(std::string& out, const char* key, const std::string& v)
{
    const ini_other_item* it =
        ini_get_other_ini_info_by_index((uint32_t)ini_get_other_ini_array_index(key));
    int n = snprintf(nullptr, 0, it->wb_line, v.c_str());
    if (n <= 0) {
        return;
    }
    size_t at = out.size();
    out.resize(at + (size_t)n + 1);
    snprintf(&out[at], (size_t)n + 1, it->wb_line, v.c_str());
    out.resize(at + (size_t)n);
}
#pragma GCC diagnostic pop

static std::string
colon_list(const uint16_t* p, const int32_t* q, uint16_t n)
{
    std::string s;
    for (uint16_t i = 0; i < n; i++) {
        if (i > 0) {
            s += ":";
        }
        s += std::to_string(p != nullptr ? (long long)p[i] : (long long)q[i]);
    }
    return s;
}

}  // namespace

int32_t
gmon_cfg_sys_write_to_rec(char* buf, uint32_t cap)
{
    const gmon_cfg_sys* s = &g_gmon_cfg_sys;
    std::string out;
    try {
        out = "#grpmon configuration file\n\n";
        line_int(out, "MON_DW_CONFIRM", s->dw_confirm);
        if (s->log_interval != 1) {
            line_int(out, "MON_LOG_INTERVAL", s->log_interval);
        }
        if (s->log_file_size != 64) {
            line_int(out, "MON_LOG_FILE_SIZE", s->log_file_size);
        }
        if (s->log_space_limit != 0) {
            line_int(out, "MON_LOG_SPACE_LIMIT", s->log_space_limit);
        }
        if (s->log_flag != 0) {
            line_int(out, "MON_LOG_FLAG", s->log_flag);
        }
        if (s->inst_num != 0) {
            line_int(out, "MON_INST_NUM", s->inst_num);
        }
        if (s->hb_interval != 0) {
            line_int(out, "MON_HB_INTERVAL", s->hb_interval);
        }
        if (s->bro_interval != 0) {
            line_int(out, "MON_BRO_INTERVAL", s->bro_interval);
        }
        if (s->vote_interval != 0) {
            line_int(out, "MON_VOTE_INTERVAL", s->vote_interval);
        }
        if (s->mon_id != 0) {
            line_int(out, "MON_ID", s->mon_id);
        }
        line_text(out, "MON_NAME", s->mon_name);
        if (s->takeover_shutdown != 0) {
            line_int(out, "MON_TAKEOVER_SHUTDOWN", s->takeover_shutdown);
        }
        if (s->message_check != 0) {
            line_int(out, "MON_MESSAGE_CHECK", s->message_check);
        }
        if (s->wallet_location[0] != '\0') {
            line_text(out, "MON_WALLET_LOCATION", s->wallet_location);
        }
        if (s->gmon_port != 0) {
            line_int(out, "GMON_PORT", s->gmon_port);
        }
        if (s->log_path[0] != '\0') {
            line_text(out, "GMON_LOG_PATH", s->log_path);
        }
        if (s->startup_cmd[0] != '\0') {
            line_text(out, "GMON_STARTUP_CMD", s->startup_cmd);
        }
        if (s->restart_interval != 60) {
            line_int(out, "GMON_RESTART_INTERVAL", s->restart_interval);
        }
        if (s->gmon_log_flag != 0) {
            line_int(out, "GMON_LOG_FLAG", s->gmon_log_flag);
        }
        for (const gmon_cfg_grp* g = s->grp_first; g != nullptr; g = g->next) {
            out += "\n[" + std::string(g->name) + "]\n";
            if (g->log_path[0] != '\0') {
                line_text(out, "MON_LOG_PATH", g->log_path);
            }
            if (g->mon_mid != 0) {
                line_int(out, "MON_MID", g->mon_mid);
            }
            line_int(out, "MON_INST_OGUID", g->inst_oguid);
            for (uint32_t e = 0; e < g->n_entry && e < GMON_MAX_ENTRY; e++) {
                const gmon_dw_entry& en = g->entries[e];
                std::string v = en.priority < 8 ? "(" + std::to_string(en.priority) + "," : "";
                for (uint32_t a = 0; a < en.n_addr && a < GMON_MAX_ADDR; a++) {
                    if (a > 0) {
                        v += "/";
                    }
                    v += en.ipv6[a] ? "[" + std::string(en.hosts[a]) + "]"
                                    : std::string(en.hosts[a]);
                    v += ":" + std::to_string(en.ports[a]);
                }
                if (en.priority < 8) {
                    v += ")";
                }
                line_text(out, "MON_DW_IP", v);
            }
            if (g->n_raft_port > 0) {
                line_text(out, "MON_RAFT_PORT", colon_list(g->raft_ports, nullptr, g->n_raft_port));
            }
            if (g->n_raft_prio > 0) {
                line_text(out, "MON_RAFT_PRIORITY",
                          colon_list(nullptr, g->raft_prios, g->n_raft_prio));
            }
            if (g->startup_cmd[0] != '\0') {
                line_text(out, "MON_STARTUP_CMD", g->startup_cmd);
            }
        }
        for (const dwmon_cfg_inst* i = s->inst_first; i != nullptr; i = i->next) {
            out += "\n[" + std::string(i->name) + "]\n";
            if (i->host[0] != '\0') {
                line_text(out, "MON_HOST", i->host);
            }
            if (i->inst_id != 0) {
                line_int(out, "MON_INST_ID", i->inst_id);
            }
            if (i->vote_priority != 1) {
                line_int(out, "MON_VOTE_PRIORITY", i->vote_priority);
            }
            if (i->port != 0) {
                line_int(out, "GMON_INST_PORT", i->port);
            }
        }
    } catch (...) {
        return CFG_FAM_ERR_OOM;
    }
    // The caller's buffer has its size: a text that does not fit is refused whole.
    if (buf == nullptr || out.size() + 1 > cap) {
        return GMON_ERR_NO_ROOM;
    }
    memcpy(buf, out.c_str(), out.size() + 1);
    return 0;
}

int32_t
gmon_cfg_parse_key_value_str(const char* text, char* key, char* value, const char** rest)
{
    key[0] = '\0';
    value[0] = '\0';
    *rest = nullptr;
    if (text == nullptr || text[0] == '\0') {
        return -1;
    }
    const char* b = text;
    while (*b == ' ') {
        b++;
    }
    const char* e = b + strlen(b);
    while (e > b && e[-1] == ' ') {
        e--;
    }
    std::string t(b, (size_t)(e - b));
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
        return CFG_FAM_ERR_BAD_OPTION;
    }
    std::string k = t.substr(0, eq);
    while (!k.empty() && k.back() == ' ') {
        k.pop_back();
    }
    while (!k.empty() && k.front() == ' ') {
        k.erase(0, 1);
    }
    if (k.empty() || k.size() >= 129) {
        return CFG_FAM_ERR_BAD_OPTION;
    }
    memcpy(key, k.c_str(), k.size() + 1);
    size_t vs = eq + 1;
    while (vs < t.size() && t[vs] == ' ') {
        vs++;
    }
    std::string after = t.substr(vs);
    size_t eq2 = after.find('=');
    if (eq2 == std::string::npos) {
        if (after.empty() || after.size() > 512) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(value, after.c_str(), after.size() + 1);
        return 0;
    }
    if (eq2 <= 3 || eq2 >= 513) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    std::string upto = after.substr(0, eq2);
    while (!upto.empty() && upto.back() == ' ') {
        upto.pop_back();
    }
    size_t sp = upto.rfind(' ');
    if (sp == std::string::npos) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    std::string v = upto.substr(0, sp);
    while (!v.empty() && v.back() == ' ') {
        v.pop_back();
    }
    if (v.empty()) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    memcpy(value, v.c_str(), v.size() + 1);
    // The rest starts at that space, inside the caller's text.
    *rest = b + vs + sp;
    return 0;
}

int32_t
gmon_cfg_grp_free(gmon_cfg_grp* g)
{
    gmon_cfg_sys* s = &g_gmon_cfg_sys;
    if (g->prev != nullptr) {
        g->prev->next = g->next;
    } else if (s->grp_first == g) {
        s->grp_first = g->next;
    }
    if (g->next != nullptr) {
        g->next->prev = g->prev;
    } else if (s->grp_last == g) {
        s->grp_last = g->prev;
    }
    s->n_grp--;
    os_free(g);
    return 0;
}

/* The caller's message buffer holds GMON_MSG_SIZE bytes. */
static void
gmon_msg(char* msg, const char* text)
{
    if (msg != nullptr) {
        snprintf(msg, GMON_MSG_SIZE, "%s", text);
    }
}

int32_t
gmon_cfg_add_grp(gmon_cfg_grp** out, const char* text, const char* label, char* msg, char* shown)
{
    *out = nullptr;
    char key[129];
    char value[513];
    const char* rest = nullptr;
    int32_t rc = gmon_cfg_parse_key_value_str(text, key, value, &rest);
    if (shown != nullptr) {
        if (strlen(value) < DWMON_NAME_SIZE) {
            memcpy(shown, value, strlen(value) + 1);
        } else {
            snprintf(shown, DWMON_NAME_SIZE, "%.13s...", value);
        }
    }
    if (rc != 0 || rest == nullptr) {
        gmon_msg(msg, "Invalid configuration format.\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (xq_stricmp(key, "GROUP_NAME") != 0) {
        gmon_msg(msg, "The first configuration item should be GROUP_NAME!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    gmon_cfg_sys* s = &g_gmon_cfg_sys;
    void* made = nullptr;
    rc = gmon_cfg_grp_create(s, value, &made, label, msg, 1);
    if (rc < 0) {
        return rc;
    }
    gmon_cfg_grp* g = (gmon_cfg_grp*)made;
    while (rest != nullptr && rc == 0) {
        const char* next = nullptr;
        if (gmon_cfg_parse_key_value_str(rest, key, value, &next) != 0) {
            gmon_msg(msg, "Invalid configuration format.\n");
            rc = CFG_FAM_ERR_BAD_VALUE;
            break;
        }
        rc = gmon_cfg_grp_add_value(s, g, key, value, msg, 1);
        rest = next;
    }
    if (rc == 0) {
        rc = gmon_cfg_sys_validate(s, g, 1, msg);
    }
    if (rc < 0) {
        os_free(g);
        return rc;
    }
    g->next = nullptr;
    g->prev = s->grp_last;
    if (s->grp_last != nullptr) {
        s->grp_last->next = g;
    } else {
        s->grp_first = g;
    }
    s->grp_last = g;
    s->n_grp++;
    *out = g;
    return 0;
}

}  // extern "C"
