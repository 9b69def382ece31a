/* "xqmal.ini" written back from the mail-site table. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "cfg_fam_priv.h"
#include "mal_cfg_priv.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os.h"
#include "xq/os_file.h"

extern "C" {

#define MAL_TEXT_MIN 160000u
#define MAL_HEADER "#Brenik Database Mail Configuration file\n#this is comments\n"

namespace {

struct text_buf {
    char* p;
    size_t cap;
    size_t len;
};

void put(text_buf& b, const char* fmt, ...) XQ_PRINTF(2, 3);
void
put(text_buf& b, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(b.p + b.len, b.cap - b.len, fmt, ap);
    va_end(ap);
    if (n > 0) {
        b.len += (size_t)n < b.cap - b.len ? (size_t)n : b.cap - b.len - 1;
    }
}

/* Room for the header, the system lines and every section. */
size_t
text_room(uint16_t n_site)
{
    size_t room = (size_t)n_site * MAL_SECTION_MAX + 10240u;
    return room < MAL_TEXT_MIN ? MAL_TEXT_MIN : room;
}

void
put_sections(text_buf& b)
{
    for (uint16_t i = 0; i < mal_cfg_sys.n_site; i++) {
        b.len += mal_cfg_to_buf(b.p + b.len, &mal_cfg_sys.site_arr[i]);
    }
}

/* A value the reader takes for key row `row`: inside the row's range (the setters
 * take any value, and a line outside the range would make the whole file refused
 * at the next load). */
bool
in_range(uint32_t row, uint32_t v)
{
    const ini_other_item* item = ini_get_other_ini_info_by_index(row);
    return item != nullptr && (int64_t)v >= item->min_value && (int64_t)v <= item->max_value;
}

/* The keys beyond the ten of the original layout, each only when it differs from
 * its default, so that a rewrite keeps what the file or a change set (message
 * encryption above all), and only when the reader takes it back: a value outside
 * its key's range is left out and the key reads back its default. */
void
put_extra_system(text_buf& b)
{
    const struct mal_cfg_sys* s = &mal_cfg_sys;
    if (s->leak_check != (uint32_t)ini_get_value2(nullptr, INI_PARA_MAL_LEAK_CHECK) &&
        in_range(MAL_ROW_LEAK_CHECK, s->leak_check)) {
        put(b, "MAL_LEAK_CHECK         = %u\n", s->leak_check);
    }
    if (s->message_check != 0 && in_range(MAL_ROW_MESSAGE_CHECK, s->message_check)) {
        put(b, "MAL_MESSAGE_CHECK      = %u\n", (unsigned)s->message_check);
    }
    if (s->rdma_flag != 0 && in_range(MAL_ROW_USE_RDMA, s->rdma_flag)) {
        put(b, "MAL_USE_RDMA           = %u\n", s->rdma_flag);
    }
    if (s->rdma_n_tsk != 10 && in_range(MAL_ROW_RDMA_N_TSK, s->rdma_n_tsk)) {
        put(b, "MAL_RDMA_N_TSK         = %u\n", s->rdma_n_tsk);
    }
    if (s->check_timeout != 0 && in_range(MAL_ROW_CHECK_TIMEOUT, s->check_timeout)) {
        put(b, "MAL_CHECK_TIMEOUT      = %u\n", s->check_timeout);
    }
    if (s->check_ip[0] != '\0') {
        put(b, "MAL_CHECK_IP           = %s\n", s->check_ip);
    }
    if (s->msg_encrypt != 0 && in_range(MAL_ROW_MSG_ENCRYPT, s->msg_encrypt)) {
        put(b, "MAL_MSG_ENCRYPT        = %u\n", s->msg_encrypt);
    }
}

}  // namespace

uint32_t
mal_cfg_to_buf(char* buf, const mal_cfg* c)
{
    text_buf b{buf, MAL_SECTION_MAX, 0};
    buf[0] = '\0';
    put(b, "\n[%s]\n", c->mal_name);
    put(b, "    MAL_INST_NAME    = %s\n", c->mal_inst_name);
    put(b, "    MAL_HOST         = %s\n", c->mal_host);
    put(b, "    MAL_PORT         = %d\n", (int)c->mal_port);
    if (c->mal_inst_host[0] != '\0') {
        put(b, "    MAL_INST_HOST    = %s\n", c->mal_inst_host);
        put(b, "    MAL_INST_PORT    = %d\n", (int)c->mal_inst_port);
    }
    put(b, "    MAL_DW_PORT      = %d\n", (int)c->mal_dw_port);
    put(b, "    MAL_LINK_MAGIC   = %d\n", (int)c->mal_link_magic);
    put(b, "    MAL_INST_DW_PORT = %d\n", (int)c->mal_inst_dw_port);
    put(b, "    MAL_RDMA_MAGIC   = %d\n", (int)c->mal_rdma_magic);
    return (uint32_t)b.len;
}

int32_t
mal_cfg_write_to_file(const char* dir)
{
    const struct mal_cfg_sys* s = &mal_cfg_sys;
    char path[1024];
    if (!mal_cfg_path_in(dir, path, sizeof path) || strlen(path) > MAL_PATH_SIZE - 1) {
        return CFG_FAM_ERR_PATH_LONG;
    }
    size_t room = text_room(s->n_site);
    char* text = (char*)os_malloc(room);
    if (text == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    text_buf b{text, room, 0};
    text[0] = '\0';
    put(b, "%s", MAL_HEADER);
    put(b, "MAL_CHECK_INTERVAL     = %d\n", (int)s->check_interval);
    put(b, "MAL_COMBIN_BUF_SIZE    = %d\n", (int)s->combin_buf_size);
    put(b, "MAL_SEND_THRESHOLD = %d\n", (int)s->send_threshold);
    put(b, "MAL_CONN_FAIL_INTERVAL = %d\n", (int)s->conn_fail_interval);
    put(b, "MAL_LOGIN_TIMEOUT      = %d\n", (int)s->login_timeout);
    put(b, "MAL_BUF_SIZE           = %d\n", (int)s->buf_size);
    put(b, "MAL_SYS_BUF_SIZE       = %d\n", (int)s->sys_buf_size);
    // 0 is the value of a server that set no MAIL_VPOOL_SIZE, and the reader
    // refuses it (the key's range starts at 1): the line would make the file
    // unreadable, so it is left out and the default comes back on reading.
    if (s->vpool_size != 0) {
        put(b, "MAL_VPOOL_SIZE         = %d\n", (int)s->vpool_size);
    }
    put(b, "MAL_COMPRESS_LEVEL     = %d\n", (int)s->compress_level);
    put(b, "MAL_TEMP_PATH          = %s\n", s->temp_path);
    put_extra_system(b);
    put_sections(b);

    bool missing = os_file_is_exist(path) != 1;
    if (missing) {
        aq_fprintf_inner(stderr, "Can not open ini file %s!Createing new file...\n", path);
    }
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_NO_ACCESS, CFG_FAM_ERR_CREATE_DATA,
                                               CFG_FAM_ERR_TRUNC, CFG_FAM_ERR_TRUNC,
                                               CFG_FAM_ERR_WRITE};
    int32_t rc = cfg_fam_file_replace(path, text, b.len, &kCodes);
    os_free(text);
    if (rc == CFG_FAM_ERR_CREATE_DATA) {
        aq_fprintf_inner(stderr, "fail to create file [%s]\n", path);
        return rc;
    }
    if (rc == 0 && missing) {
        aq_printf_inner("success to create file [%s]\n", path);
    }
    return rc;
}

int32_t
mal_cfg_write_to_file_with_name(const char* path)
{
    if (path == nullptr || os_file_is_exist(path) != 1) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    const struct mal_cfg_sys* s = &mal_cfg_sys;
    size_t room = (size_t)s->n_site * MAL_SECTION_MAX + sizeof MAL_HEADER;
    char* text = (char*)os_malloc(room);
    if (text == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    text_buf b{text, room, 0};
    text[0] = '\0';
    put(b, "%s", MAL_HEADER);
    put_sections(b);
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_NO_ACCESS, 0, CFG_FAM_ERR_TRUNC,
                                               CFG_FAM_ERR_TRUNC, CFG_FAM_ERR_WRITE};
    int32_t rc = cfg_fam_file_replace(path, text, b.len, &kCodes);
    os_free(text);
    return rc;
}

}  // extern "C"
