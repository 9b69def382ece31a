// The service-name file: locating it, reading it whole, scanning its lines and
// sections, the service list, and freeing what a read produced.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dict_priv.h"
#include "xq/dict.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/os_safe.h"
#include "xq/utl.h"

namespace {

// The cast matters for bytes above 0x7F: where char is signed they would otherwise reach the
// lookup as negative numbers.
bool
is_blank(char c)
{
    return utl_is_space(static_cast<unsigned char>(c)) != 0;
}

// The length of the line end at text[i] (i < len): 1 for a line feed; a carriage
// return takes the byte after it too, but never reaches past the end of the text.
uint32_t
line_end_len(const char* text, uint32_t i, uint32_t len)
{
    if (text[i] == '\r') {
        return (i + 1 < len) ? 2 : 1;
    }
    return 1;
}

// Takes the pointer by reference so that the owner's field itself becomes null; a later destroy of
// the same structure then finds no stale address.
void
free_text(char*& p)
{
    os_free(p);
    p = nullptr;
}

// For texts that may hold secrets. The text must be null-terminated, because the wipe runs up to
// the terminator and has no length to go by.
void
wipe_free_text(char*& p)
{
    if (p != nullptr) {
        // Writing through a volatile pointer keeps the compiler from dropping these stores as
        // dead, which it could do since the memory is freed straight after.
        volatile char* v = p;
        while (*v != '\0') {
            *v++ = '\0';
        }
    }
    free_text(p);
}

void
free_remap_lst(conf_remap_lst*& list)
{
    if (list == nullptr) {
        return;
    }
    conf_remap_obj* obj = list->first;
    while (obj != nullptr) {
        // The link is read before the object is freed, since it lies inside that object.
        conf_remap_obj* next = obj->next;
        os_free(obj);
        obj = next;
    }
    os_free(list);
    list = nullptr;
}

// Takes the node out of the list without freeing it. The node must be on this conf's list: a null
// prev is read as "first" and a null next as "last", and the count goes down in either case.
void
unlink_node(conf_global_conf* conf, conf_svc_node* node)
{
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        conf->svc_first = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        conf->svc_last = node->prev;
    }
    node->prev = node->next = nullptr;
    conf->n_svc--;
}

}  // namespace

// Puts every field into its "not set" state without freeing anything, so a block that already owns
// texts must go through conf_destory_svc_conf first.
extern "C" void
conf_init_svc_conf(conf_svc_conf* c)
{
    if (c == nullptr) {
        return;
    }
    // The zeroing comes first and covers the pointers and counts, which the destroy code relies
    // on. The assignments below then replace zero wherever a marker is needed to tell "not given
    // in the file" from a real value of 0.
    memset(c, 0, sizeof(*c));
    c->language = CONF_LANG_UNSET;
    c->char_code = CONF_LANG_UNSET;
    c->ipv6_zid_flag = CONF_FLAG_UNSET;
    c->auto_reconnect = CONF_U32_UNSET;
    c->compress_msg = CONF_FLAG_UNSET;
    c->chr_chk = CONF_FLAG_UNSET;
    c->connect_timeout = CONF_U32_UNSET;
    c->c2p_rebuild_mode = CONF_I32_UNSET;
    c->dec2doub = CONF_FLAG_UNSET;
    c->enable_rs_cache = CONF_FLAG_UNSET;
    c->ep_selection = CONF_U32_UNSET;
    c->login_encrypt = CONF_FLAG_UNSET;
    c->login_mode = CONF_U16_UNSET;
    c->login_klt_ctrl = CONF_FLAG_UNSET;
    c->msg_validate = CONF_FLAG_UNSET;
    c->inet_type = CONF_U32_UNSET;
    c->prepare_opt = CONF_FLAG_UNSET;
    c->rs_cache_size = CONF_U32_UNSET;
    c->rs_refresh_freq = CONF_U32_UNSET;
    c->rw_separate = CONF_FLAG_UNSET;
    c->rw_percent = CONF_U32_UNSET;
    c->switch_time = CONF_I64_UNSET;
    c->switch_intv = CONF_I64_UNSET;
    c->time_zone = CONF_TZ_UNSET;
    c->tcp_ack_timeout = CONF_U32_UNSET;
    c->tls = CONF_FLAG_UNSET;
    c->enable_udp = CONF_U32_UNSET;
    c->udp_trace_mode = CONF_U32_UNSET;
    c->ukey_login = CONF_FLAG_UNSET;
    c->user_encrypt = CONF_FLAG_UNSET;
    c->vchr_mxsz_desc = CONF_U32_UNSET;
    c->oci_mode = CONF_U32_UNSET;
    c->batch_errors_adaptive = CONF_I32_UNSET;
}

// Like conf_init_svc_conf, this overwrites owned pointers and the service list without freeing
// them. Use it on fresh memory or after conf_destroy_global_conf has released the contents.
extern "C" void
conf_init_global_conf(conf_global_conf* c)
{
    if (c == nullptr) {
        return;
    }
    memset(c, 0, sizeof(*c));
    conf_init_svc_conf(&c->svc_conf);
    c->use_con_pool = CONF_FLAG_UNSET;
    c->con_cache_size = CONF_U32_UNSET;
    c->udp_max_idle = CONF_U32_UNSET;
    c->udp_btu_count = CONF_U32_UNSET;
    c->tcp_detect = CONF_FLAG_UNSET;
    c->fnum2char_mode = CONF_U32_UNSET;
    c->detect_timeout = CONF_U32_UNSET;
    c->oci_version = 0xFF;
    c->oci_errcode_mode = 0xFF;
    c->oci_errmsg_mode = 0xFFFF;
    c->dummy = CONF_FLAG_UNSET;
    c->direct = CONF_FLAG_UNSET;
    c->xa_trace = CONF_FLAG_UNSET;
}

// Frees what the block owns, and the block itself only when free_self is nonzero: 0 is for the
// block embedded in conf_global_conf, 1 for the ones allocated per section. A null block is
// accepted, so callers pass node->conf without testing it.
extern "C" void
conf_destory_svc_conf(conf_svc_conf* c, int32_t free_self)
{
    if (c == nullptr) {
        return;
    }
    free_text(c->key_words);
    free_text(c->server_option);
    os_free(c->reconnect_errors);
    c->reconnect_errors = nullptr;
    // The counts go to zero together with the array, so an embedded block that lives on never
    // claims entries it no longer has.
    c->n_reconnect_errors = 0;
    c->reconnect_errors_cap = 0;
    if (free_self != 0) {
        os_free(c);
    }
}

// Frees the settings block and the node. The name and the server list need no call of their own
// because conf_svc_node_create places them in the node's allocation. The node is not unlinked
// here; the caller does that, or is discarding the whole list.
extern "C" void
conf_svc_node_free(conf_svc_node* node)
{
    if (node == nullptr) {
        return;
    }
    conf_destory_svc_conf(node->conf, 1);
    os_free(node);
}

// Releases everything the structure owns but not the structure itself, which callers may keep on
// the stack.
extern "C" void
conf_destroy_global_conf(conf_global_conf* c)
{
    if (c == nullptr) {
        return;
    }
    conf_destory_svc_conf(&c->svc_conf, 0);
    free_remap_lst(c->address_remap);
    free_remap_lst(c->user_remap);
    free_text(c->vexa_trace);
    wipe_free_text(c->ssl_config);
    free_text(c->oci_trace);
    free_text(c->oci_err_map);
    free_text(c->dump_conn_str);
    wipe_free_text(c->dump_password);
    free_text(c->dpc_trace);
    free_text(c->cipher_path);
    free_text(c->auto_login);
    free_text(c->logmnr_trace);
    conf_svc_node* node = c->svc_first;
    while (node != nullptr) {
        conf_svc_node* next = node->next;
        conf_svc_node_free(node);
        node = next;
    }
    // Returning to the initial state clears the list ends, which still point at freed nodes, and
    // lets the structure be filled or destroyed again.
    conf_init_global_conf(c);
}

// ---------------------------------------------------------------- the file

namespace {

// Whether the file at path is to be read: 1 when it opens as the read opens it, 0
// when nothing is there (a link to no file too, as before the judging), -1 when
// something is there that the read would refuse (named with the reason).
int32_t
judge_candidate(const char* path)
{
    if (os_file_is_exist(path) == 0) {
        return 0;
    }
    char why[OS_SAFE_WHY_SIZE];
    int32_t fd = os_path_open_trusted(path, O_RDONLY, OS_SAFE_FOLLOW, why, sizeof(why));
    if (fd >= 0) {
        close(fd);
        return 1;
    }
    // The file can vanish between the check above and the open, which then counts as absent and
    // raises no warning. errno is tested before any other call can change it.
    if (errno == ENOENT || errno == ENOTDIR) {
        return 0;
    }
    char text[OS_REFUSAL_TEXT_SIZE];
    os_refusal_format(text, sizeof(text), "%s: service-name file not used: it %s", path, why);
    elog_report_ex(ELOG_WARNING, "%s", text);
    os_refusal_say("%s", text);
    return -1;
}

}  // namespace

// Tries the user's folder first, then the default one. The path buffer must hold
// CONF_PATH_BUF_SIZE bytes. Returns 1 with the chosen path in it, or 0 with an empty string.
extern "C" int32_t
conf_get_xqsvc_path(char* path)
{
    char dir[257];
    const char* named = getenv("XQ_SVC_PATH");
    // dir has room for 256 characters and the terminator, so a name of 256 is accepted and one of
    // 257 is not. The test comes before get_env_xqsvc_path is given the buffer, which carries no
    // size.
    if (named != nullptr && strlen(named) > sizeof(dir) - 1) {
        // Ignored as too long, and with it the user's own file and what it asks for
        // (TLS among them): the user learns it here, not from a login that went
        // elsewhere.
        char text[OS_REFUSAL_TEXT_SIZE];
        os_refusal_format(text, sizeof(text),
                          "%s: XQ_SVC_PATH not used: it has %zu characters, more than the %zu a "
                          "folder name may have; %s/%s is read instead",
                          named, strlen(named), sizeof(dir) - 1, CONF_DEFAULT_DIR, CONF_FILE_NAME);
        elog_report_ex(ELOG_WARNING, "%s", text);
        os_refusal_say("%s", text);
    } else if (get_env_xqsvc_path(dir) != 0) {
        size_t n = strlen(dir);
        // The slash is added only when the folder lacks one: "/opt/xq" and "/opt/xq/" give the
        // same path.
        xq_snprintf(path, CONF_PATH_BUF_SIZE, "%s%s%s", dir, dir[n - 1] == '/' ? "" : "/",
                    CONF_FILE_NAME);
        // A file the read would refuse (another user's, or one put where others
        // can change it) counts as no file here: the system's file still holds, so
        // what someone else plants can take away no setting but their own.
        if (judge_candidate(path) == 1) {
            return 1;
        }
    }
    // Reached when no folder was named, the name was too long, or the user's file was absent or
    // refused. It overwrites any candidate path left in the buffer.
    xq_snprintf(path, CONF_PATH_BUF_SIZE, "%s/%s", CONF_DEFAULT_DIR, CONF_FILE_NAME);
    // Only existence is tested at this point; conf_get_global_conf_value_with_path judges the file
    // when it opens it.
    if (os_file_is_exist(path) != 0) {
        return 1;
    }
    path[0] = '\0';
    return 0;
}

// Answers 1 or 0 by whether the open succeeds, and keeps no descriptor. O_PATH gives one that
// cannot read contents, which is enough for a yes or no, and unlike judge_candidate this builds no
// message.
extern "C" int32_t
conf_path_is_trusted(const char* path)
{
    int32_t fd = os_path_open_trusted(path, O_PATH, OS_SAFE_FOLLOW, nullptr, 0);
    if (fd < 0) {
        return 0;
    }
    close(fd);
    return 1;
}

// Modification time in whole seconds, or 0 when the path is null or cannot be examined, so a
// missing file compares like any other value.
extern "C" int64_t
conf_get_xqsvc_mtime(const char* path)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) {
        return 0;
    }
    return static_cast<int64_t>(st.st_mtime);
}

// Reports a change since the stored time and stores the new one, so the next call answers 0 until
// the file changes again.
extern "C" int32_t
conf_svc_node_need_refresh(const char* path, int64_t* mtime)
{
    int64_t now = conf_get_xqsvc_mtime(path);
    // Tests for a difference, not for a newer time. With 500 stored, a file put back with time 400
    // counts as changed, and so does a file that disappeared, which gives 0.
    if (now == *mtime) {
        return 0;
    }
    *mtime = now;
    return 1;
}

namespace {

// The whole file of fd, which it closes, as conf_read_file gives it.
int32_t
read_open_file(int32_t fd, char** text, uint32_t* len)
{
    int64_t size = os_file_size_in_bytes(fd);
    char* buf = nullptr;
    int32_t got = 0;
    // An empty file, a failed size query or a size beyond INT32_MAX leaves buf null and so fails
    // below. The upper limit fits the signed 32-bit count that the read reports.
    if (size > 0 && size <= INT32_MAX) {
        buf = static_cast<char*>(os_malloc(static_cast<size_t>(size)));
    }
    // The order of the tests matters: a null buffer ends the condition before the read could use
    // it.
    if (buf == nullptr || os_file_read_normal(fd, buf, static_cast<uint32_t>(size), &got) == 0 ||
        got <= 0) {
        os_free(buf);
        os_file_close_normal_ex(fd);
        return 0;
    }
    // The length handed out is what was read, not the size asked for. No terminator is added, so
    // the text must be scanned by length, as the line functions below do.
    os_file_close_normal_ex(fd);
    *text = buf;
    *len = static_cast<uint32_t>(got);
    return 1;
}

}  // namespace

// On success the caller owns the text and releases it with os_free; on failure the outputs stay
// null and 0.
extern "C" int32_t
conf_read_file(const char* path, char** text, uint32_t* len)
{
    *text = nullptr;
    *len = 0;
    int32_t fd = os_file_open_normal_ex(path);
    if (fd < 0) {
        return 0;
    }
    return read_open_file(fd, text, len);
}

// ---------------------------------------------------------------- lines

extern "C" int32_t
conf_is_newline(char c)
{
    return c == '\n' || c == '\r';
}

// Finds the next line that is not blank and returns how many bytes to advance, counting skipped
// blanks, empty lines and the line end; 0 means nothing is left. The line points into text and is
// not copied. For two spaces, a line feed, "A=(b)" and a CR LF pair, the line is 5 long and the
// result is 3 + 5 + 2 = 10.
extern "C" uint32_t
conf_read_line(const char* text, uint32_t len, const char** line, uint32_t* line_len)
{
    uint32_t i = 0;
    while (i < len && (is_blank(text[i]) || conf_is_newline(text[i]))) {
        // The newline test decides the step, so a CR LF pair is passed as one unit of two bytes.
        i += conf_is_newline(text[i]) ? line_end_len(text, i, len) : 1;
    }
    *line = text + i;
    *line_len = 0;
    if (i >= len) {
        return 0;
    }
    uint32_t start = i;
    while (i < len && !conf_is_newline(text[i])) {
        i++;
    }
    *line_len = i - start;
    if (i < len) {
        i += line_end_len(text, i, len);
    }
    return i;
}

// Answers 1 for a comment line, one whose first nonblank character is ';' or '#'. A line of blanks
// alone gives 0, but conf_read_line already skips those.
extern "C" int32_t
conf_is_empty_line(const char* line, uint32_t len)
{
    uint32_t i = 0;
    while (i < len && is_blank(line[i])) {
        i++;
    }
    return (i < len && (line[i] == ';' || line[i] == '#')) ? 1 : 0;
}

// Recognises a "[name]" heading and copies the name, which needs CONF_NAME_MAX + 1 bytes. The
// bracket must be the very first byte, which fits lines from conf_read_line since they start at a
// nonblank.
extern "C" int32_t
conf_is_svc_name(const char* line, uint32_t len, char* name)
{
    if (len == 0 || line[0] != '[') {
        return 0;
    }
    const char* close = static_cast<const char*>(memchr(line, ']', len));
    if (close == nullptr) {
        return 0;
    }
    uint32_t i = static_cast<uint32_t>(close - line) + 1;
    while (i < len && is_blank(line[i])) {
        i++;
    }
    // After the bracket only blanks or a comment may follow: "[db1] ; main" is a heading, "[db1]
    // x" is not.
    if (i < len && line[i] != ';' && line[i] != '#') {
        return 0;
    }
    // For "[db1]" the closing bracket is at offset 4, so n is 3. Blanks inside the brackets stay
    // part of the name.
    size_t n = static_cast<size_t>(close - line) - 1;
    // An overlong name becomes empty but the line still counts as a heading. That way it ends the
    // section before it, and conf_get_svc_conf_value, which looks up no node for an empty name,
    // skips its keys.
    if (n > CONF_NAME_MAX) {
        n = 0;
    }
    memcpy(name, line + 1, n);
    name[n] = '\0';
    return 1;
}

// Both pointers are inclusive: last is the final character, not one past it. Returns 1 with the
// trimmed copy, 2 with an empty out when only blanks were there, and 0 with out untouched when the
// result exceeds max. The buffer needs max + 1 bytes.
extern "C" int32_t
conf_trim_str(const char* first, const char* last, uint32_t max, char* out)
{
    while (first <= last && is_blank(*first)) {
        first++;
    }
    while (last >= first && is_blank(*last)) {
        last--;
    }
    if (last < first) {
        out[0] = '\0';
        return 2;
    }
    size_t n = static_cast<size_t>(last - first) + 1;
    if (n > max) {
        return 0;
    }
    memcpy(out, first, n);
    out[n] = '\0';
    return 1;
}

// Trims blanks from text[0..*len) in place of the pointers.
static void
trim_span(const char** text, uint32_t* len)
{
    const char* p = *text;
    uint32_t n = *len;
    // The count is tested before the byte is read, so a span of blanks shrinks to length 0 without
    // reading outside it.
    while (n > 0 && is_blank(*p)) {
        p++;
        n--;
    }
    while (n > 0 && is_blank(p[n - 1])) {
        n--;
    }
    *text = p;
    *len = n;
}

// Finds the parenthesis that closes the value and returns the trimmed text before it, still
// pointing into the input. Returns 0, with the outputs untouched, when it is never closed or holds
// only blanks.
extern "C" int32_t
conf_get_ssl_config(const char* text, uint32_t len, const char** value, uint32_t* value_len)
{
    // The caller has already passed the opening parenthesis, hence the start at 1. For "a=(b))"
    // the depth goes 2, 1, 0, and the value is "a=(b)".
    uint32_t depth = 1;
    for (uint32_t i = 0; i < len; i++) {
        if (text[i] == '(') {
            depth++;
        } else if (text[i] == ')' && --depth == 0) {
            const char* v = text;
            uint32_t n = i;
            trim_span(&v, &n);
            if (n == 0) {
                return 0;
            }
            *value = v;
            *value_len = n;
            return 1;
        }
    }
    return 0;
}

// Splits "key = ( value )": the key is copied, while the value points into the line and lives only
// as long as the text. From "K = ( 480 ) x" come "K" and "480"; what follows the closing
// parenthesis is ignored. A result of 0 may still have changed the key buffer.
extern "C" int32_t
conf_decode_line(const char* line, uint32_t len, char* key, const char** value, uint32_t* value_len)
{
    const char* eq = static_cast<const char*>(memchr(line, '=', len));
    // A line starting with '=' has no key, and rejecting it also keeps eq - 1 below from pointing
    // before the line.
    if (eq == nullptr || eq == line) {
        return 0;
    }
    // Comparing with 1 refuses both an overlong key (0) and a blank one (2).
    if (conf_trim_str(line, eq - 1, CONF_NAME_MAX, key) != 1) {
        return 0;
    }
    uint32_t i = static_cast<uint32_t>(eq - line) + 1;
    while (i < len && is_blank(line[i])) {
        i++;
    }
    if (i >= len || line[i] != '(') {
        return 0;
    }
    i++;
    const char* body = line + i;
    uint32_t rest = len - i;
    // This value may contain parentheses of its own, so it needs the matching close; any other
    // value ends at the first ')'.
    if (xq_stricmp(key, "SSL_CONFIG") == 0) {
        return conf_get_ssl_config(body, rest, value, value_len);
    }
    const char* close = static_cast<const char*>(memchr(body, ')', rest));
    if (close == nullptr) {
        return 0;
    }
    const char* v = body;
    uint32_t n = static_cast<uint32_t>(close - body);
    trim_span(&v, &n);
    if (n == 0) {
        return 0;
    }
    *value = v;
    *value_len = n;
    return 1;
}

// ---------------------------------------------------------------- services

extern "C" conf_svc_node*
conf_svc_node_create(const char* name, const char* value, uint32_t value_len)
{
    size_t name_len = strlen(name);
    // One allocation holds the node, the name and the server list, each text with its terminator.
    // A name of 2 characters and a value of 5 add 3 + 6 = 9 bytes to the node's size.
    size_t size = sizeof(conf_svc_node) + name_len + 1 + value_len + 1;
    auto* node = static_cast<conf_svc_node*>(os_malloc(size));
    if (node == nullptr) {
        return nullptr;
    }
    // node + 1 is the first byte after the structure, where the texts begin.
    char* p = reinterpret_cast<char*>(node + 1);
    node->name = p;
    memcpy(p, name, name_len + 1);
    node->server_list = p + name_len + 1;
    memcpy(node->server_list, value, value_len);
    // The value is a piece of the file text without a terminator, so one is written here; the
    // name's was copied along with it.
    node->server_list[value_len] = '\0';
    node->conf = nullptr;
    node->prev = node->next = nullptr;
    return node;
}

extern "C" conf_svc_node*
conf_get_svc_node(conf_global_conf* conf, const char* name)
{
    for (conf_svc_node* n = conf->svc_first; n != nullptr; n = n->next) {
        if (xq_stricmp(n->name, name) == 0) {
            return n;
        }
    }
    return nullptr;
}

// Appends a service, replacing an earlier one of the same name. The old node goes together with
// its settings, so pointers to it become invalid, and name must not point into it because it is
// freed before the new node is built.
extern "C" conf_svc_node*
conf_add_svc_node(conf_global_conf* conf, const char* name, const char* value, uint32_t value_len)
{
    conf_svc_node* old = conf_get_svc_node(conf, name);
    if (old != nullptr) {
        unlink_node(conf, old);
        conf_svc_node_free(old);
    }
    conf_svc_node* node = conf_svc_node_create(name, value, value_len);
    if (node == nullptr) {
        return nullptr;
    }
    node->prev = conf->svc_last;
    if (conf->svc_last != nullptr) {
        conf->svc_last->next = node;
    } else {
        conf->svc_first = node;
    }
    conf->svc_last = node;
    conf->n_svc++;
    return node;
}

// ---------------------------------------------------------------- reading

extern "C" int32_t
conf_read_contains_svc_node(uint32_t flags)
{
    return (flags & CONF_READ_SVC_MASK) != 0 ? 1 : 0;
}

namespace {

// The section being read: its node and a fresh block, attached at its end when the
// setter took one of its items.
struct section {
    // Borrowed: the node belongs to the service list.
    conf_svc_node* node = nullptr;
    // Owned by the section until close() hands it to the node or frees it.
    conf_svc_conf* block = nullptr;
    bool taken = false;

    // Ends the section and leaves it ready for the next one. It may run with nothing open, since a
    // null block is ignored. There is no destructor, so a reader must call it before leaving.
    void close()
    {
        if (node != nullptr && block != nullptr && taken) {
            // Overwriting the pointer leaks nothing, because the node's earlier block was released
            // when this section was opened.
            node->conf = block;
        } else {
            conf_destory_svc_conf(block, 1);
        }
        node = nullptr;
        block = nullptr;
        taken = false;
    }
};

}  // namespace

// Reads the text from the first heading to the end. A heading finds only services that are already
// in the list, so a service must be defined above its section; definitions between sections are
// accepted as well.
extern "C" void
conf_get_svc_conf_value(uint32_t flags, conf_global_conf* conf, const char* text, uint32_t len)
{
    // Without a service flag the sections are skipped altogether and the service nodes get no
    // settings.
    if (!conf_read_contains_svc_node(flags)) {
        return;
    }
    char name[CONF_NAME_MAX + 1];
    section cur;
    uint32_t pos = 0;
    while (pos < len) {
        const char* line;
        uint32_t line_len;
        uint32_t used = conf_read_line(text + pos, len - pos, &line, &line_len);
        if (used == 0) {
            break;
        }
        pos += used;
        if (conf_is_empty_line(line, line_len)) {
            continue;
        }
        if (conf_is_svc_name(line, line_len, name)) {
            // The previous section is finished before the lookup, even if the new name turns out
            // to be unknown; the keys that follow then have no block to go to and are ignored.
            cur.close();
            conf_svc_node* node = name[0] != '\0' ? conf_get_svc_node(conf, name) : nullptr;
            if (node != nullptr) {
                auto* block = static_cast<conf_svc_conf*>(os_malloc(sizeof(conf_svc_conf)));
                if (block != nullptr) {
                    // The old settings are dropped only once the new block exists, so a failed
                    // allocation leaves them in place. A repeated section replaces the earlier one
                    // rather than merging with it; if it sets nothing, the node ends up without a
                    // block.
                    conf_destory_svc_conf(node->conf, 1);
                    node->conf = nullptr;
                    conf_init_svc_conf(block);
                    cur.node = node;
                    cur.block = block;
                }
            }
            continue;
        }
        const char* value;
        uint32_t value_len;
        // The name buffer is reused for the key here, which is fine because the open section is
        // remembered by its node and not by its name.
        if (!conf_decode_line(line, line_len, name, &value, &value_len)) {
            continue;
        }
        int32_t kind = conf_is_preset_item_name(name);
        if (kind == CONF_ITEM_SVC) {
            // Redefining the service whose section this is frees its node: the
            // section's block has nowhere to go and is dropped.
            if (cur.node != nullptr && xq_stricmp(cur.node->name, name) == 0) {
                conf_destory_svc_conf(cur.block, 1);
                cur.node = nullptr;
                cur.block = nullptr;
                cur.taken = false;
            }
            conf_add_svc_node(conf, name, value, value_len);
        } else if (kind == CONF_ITEM_KEY && cur.block != nullptr) {
            // A block counts as worth attaching only after the setter accepted at least one item.
            if (conf_set_svc_value(flags, cur.block, name, value, value_len)) {
                cur.taken = true;
            }
        }
    }
    // The last section has no following heading to end it, so it is attached or freed here.
    cur.close();
}

// Fills conf from the file at path. Any contents conf owns must be released beforehand, since the
// first step resets it without freeing.
extern "C" void
conf_get_global_conf_value_with_path(uint32_t flags, const char* path, conf_global_conf* conf)
{
    // Done before any test, so every early return leaves usable defaults.
    conf_init_global_conf(conf);
    char* text;
    uint32_t len;
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    // Every key steers the process (where the login goes, which file receives the
    // SQL text, which code is loaded): a file that someone other than the user or
    // root could have written, or put at the name (a link, a folder on the way
    // others can change), decides nothing, and the library runs as without it. The
    // file read is the one judged, so the name cannot be swapped in between.
    char why[OS_SAFE_WHY_SIZE];
    int32_t fd = os_path_open_trusted(path, O_RDONLY, OS_SAFE_FOLLOW, why, sizeof(why));
    if (fd < 0) {
        // A file that is simply absent is normal and stays silent; any other refusal is reported
        // with its reason.
        if (errno != ENOENT) {
            char shown[OS_REFUSAL_TEXT_SIZE];
            os_refusal_format(shown, sizeof(shown), "%s: service-name file not used: it %s", path,
                              why);
            elog_report_ex(ELOG_WARNING, "%s", shown);
            os_refusal_say("%s", shown);
        }
        return;
    }
    text = nullptr;
    len = 0;
    // read_open_file closes the descriptor whether it succeeds or not, so there is nothing to
    // close here.
    if (!read_open_file(fd, &text, &len)) {
        return;
    }
    char key[CONF_NAME_MAX + 1];
    uint32_t pos = 0;
    while (pos < len) {
        const char* line;
        uint32_t line_len;
        uint32_t used = conf_read_line(text + pos, len - pos, &line, &line_len);
        if (used == 0) {
            break;
        }
        if (conf_is_empty_line(line, line_len)) {
            pos += used;
            continue;
        }
        // The first heading ends the global part, so global keys must stand above it. The text is
        // passed on from the heading itself, because the section reader has to see that line to
        // open the section, and it consumes everything that remains.
        if (conf_is_svc_name(line, line_len, key)) {
            uint32_t start = static_cast<uint32_t>(line - text);
            conf_get_svc_conf_value(flags, conf, text + start, len - start);
            break;
        }
        pos += used;
        const char* value;
        uint32_t value_len;
        if (!conf_decode_line(line, line_len, key, &value, &value_len)) {
            continue;
        }
        int32_t kind = conf_is_preset_item_name(key);
        if (kind != CONF_ITEM_IGNORED) {
            conf_set_global_value(kind, flags, conf, key, value, value_len);
        }
    }
    // The service nodes hold copies of their texts, so they outlive this buffer; the value
    // pointers from the line functions do not.
    os_free(text);
}

// Locates the file and reads it. Both path and mtime are optional outputs; a path buffer must hold
// CONF_PATH_BUF_SIZE bytes. With no file found, conf gets its defaults and mtime stays 0.
extern "C" void
conf_get_global_conf_value2(uint32_t flags, conf_global_conf* conf, char* path, int64_t* mtime)
{
    char buf[CONF_PATH_BUF_SIZE];
    char* p = path != nullptr ? path : buf;
    if (mtime != nullptr) {
        *mtime = 0;
    }
    if (!conf_get_xqsvc_path(p)) {
        conf_init_global_conf(conf);
        return;
    }
    // The time is taken before the read. If the file changes in between, the stored time is the
    // older one and the next conf_svc_node_need_refresh notices the difference.
    if (mtime != nullptr) {
        *mtime = conf_get_xqsvc_mtime(p);
    }
    conf_get_global_conf_value_with_path(flags, p, conf);
}

extern "C" void
conf_get_global_conf_value(uint32_t flags, conf_global_conf* conf)
{
    conf_get_global_conf_value2(flags, conf, nullptr, nullptr);
}

// Writes each output only when the file gave that setting, so the caller must put its defaults
// there first.
extern "C" void
conf_get_local_lang_code(int32_t* lang, int32_t* code)
{
    // The message language is chosen by every library and loader instance as it
    // starts; a file it cannot use is named by the call interface's start-up, which
    // runs first and reads the whole file, so this reading names nothing again.
    const int32_t mark = os_refusal_capture_begin();
    conf_global_conf conf;
    // Flags of 0 select no service part, so the sections are not read. conf needs no setup because
    // each way through the reading initialises it.
    conf_get_global_conf_value(0, &conf);
    os_refusal_capture_end(
        mark, [](void*, const char*) -> int32_t { return 1; }, nullptr);
    if (conf.svc_conf.language != CONF_LANG_UNSET) {
        *lang = static_cast<int32_t>(conf.svc_conf.language);
    }
    if (conf.svc_conf.char_code != CONF_LANG_UNSET) {
        *code = static_cast<int32_t>(conf.svc_conf.char_code);
    }
    // Only two numbers are used, but other global keys may have left allocated texts in conf,
    // which are released here after the numbers were copied out.
    conf_destroy_global_conf(&conf);
}
