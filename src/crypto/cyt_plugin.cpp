/* External crypto plug-ins: the directory scan, the load checks and the registry. */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cyt_priv.h"
#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/os_safe.h"
#include "xq/utl.h"

namespace {

// Opens plug-in libraries, binds their exported functions into a cyt_crypto record and registers
// the ciphers they offer. The directory scan and the single-file entry both open the folder first
// and hand its descriptor to load_one_at, which opens, binds and registers one library and then
// passes its ciphers one at a time to load_one_cipher. The registry from cyp_get_external_ciphers
// is the shared state: three linked lists (libraries, accepted ciphers, rejected ciphers) with
// their counts and a loaded flag. Cipher rows point back at their library's record, so a record
// has to outlive its rows. Failed allocations set g_refused, which the start-up collects through
// cyp_take_plugin_refusal.
constexpr const char* kDefaultDir = "external_crypto_libs";
// Longest folder plus slash plus file name, without the NUL; buffers for such a path need one byte
// more.
constexpr uint32_t kPathMax = 256;
constexpr uint32_t kExtendMax = 256;

/* Set when a plug-in, a cipher row or a list node could not be allocated: the
 * start-up then fails instead of going on with a registry missing part. */
bool g_refused = false;

// Pairs an exported symbol with the byte offset of its pointer in cyt_crypto, so one loop can fill
// or clear the whole function table.
struct crypto_slot {
    const char* name;
    size_t offset;
};

// The field name is turned into the symbol string, so renaming an entry in CYT_CRYPTO_ENTRIES also
// changes the symbol a plug-in has to export.
#define CYT_CRYPTO_NAME(ret, name, args) {#name, offsetof(cyt_crypto, name)},
const crypto_slot kCryptoSlots[] = {CYT_CRYPTO_ENTRIES(CYT_CRYPTO_NAME)};
#undef CYT_CRYPTO_NAME

// Adding or dropping an entry point stops the build here until the number is changed on purpose.
static_assert(sizeof(kCryptoSlots) / sizeof(kCryptoSlots[0]) == 48, "48 plug-in entry points");

// Compares the last three characters without regard to case: "A.SO" passes, while "libx.so.1"
// fails because it ends in "o.1". The length test keeps the pointer from stepping before the start
// of a short name.
bool
ends_with_so(const char* path)
{
    size_t n = strlen(path);
    return n >= 3 && xq_strnicmp(path + n - 3, ".so", 3) == 0;
}

// Appends at the tail, so the lists keep load order. On a null return nothing was linked and item
// still belongs to the caller, who has to free it; on success the list's teardown frees it.
cyt_list_node*
list_append(cyt_list* list, void* item)
{
    cyt_list_node* node = static_cast<cyt_list_node*>(os_malloc(sizeof(cyt_list_node)));
    if (node == nullptr) {
        g_refused = true;
        return nullptr;
    }
    node->item = item;
    node->reserved = 0;
    node->prev = list->last;
    node->next = nullptr;
    if (list->last != nullptr) {
        list->last->next = node;
    } else {
        list->first = node;
    }
    list->last = node;
    return node;
}

// Frees the nodes and the rows they carry, but not row->name, which is the pointer the plug-in
// supplied. The registry's counters are left to the caller to reset.
void
free_row_list(cyt_list* list)
{
    cyt_list_node* node = list->first;
    while (node != nullptr) {
        // Read before the node is freed, since the link lives inside it.
        cyt_list_node* next = node->next;
        os_free(node->item);
        os_free(node);
        node = next;
    }
    list->first = nullptr;
    list->last = nullptr;
}

bool
is_builtin_name(const char* name)
{
    for (const cyt_cipher& row : xq_syscips) {
        if (xq_stricmp(row.name, name) == 0) {
            return true;
        }
    }
    return false;
}

// Either a matching id or a matching name (case ignored) makes a duplicate. Only the accepted list
// is searched, so a rejected row does not block a later cipher that uses its id or name.
bool
is_accepted_dup(const cyt_cipher* cipher)
{
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    for (const cyt_list_node* node = reg->ciphers.first; node != nullptr; node = node->next) {
        const cyt_cipher* row = static_cast<const cyt_cipher*>(node->item);
        if (row->id == cipher->id || xq_stricmp(row->name, cipher->name) == 0) {
            return true;
        }
    }
    return false;
}

// Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0 and passes, 24 &
// 23 is 16 and fails. Zero is excluded by the first test.
bool
is_power_of_two(uint32_t v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

// Takes ownership of row: it goes to the rejected list, or is freed when no node can be allocated.
// The caller must not touch it afterwards, and n_rejected counts only the rows that were linked.
void
reject(cyt_cipher* row)
{
    cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    if (list_append(&reg->rejected, row) == nullptr) {
        os_free(row);
        return;
    }
    reg->n_rejected++;
}

void
report_684(const cyt_cipher* row, const char* file, const char* field, uint32_t value)
{
    elog_st_report(684, 6, row->name, static_cast<int>(row->id),
                   static_cast<int>(row->work_mode & 0xFF), file, field, value);
}

/* One cipher of a registered library. */
void
load_one_cipher(cyt_crypto* crypto, uint32_t index, const char* file)
{
    cyt_cipher_id id = 0;
    char* name = nullptr;
    uint8_t kind = 0;
    uint32_t blk_size = 0;
    uint32_t kh_size = 0;
    uint8_t work_mode = 0;
    // The extended query is preferred because it also delivers the work mode. With the plain one,
    // work_mode stays 0 unless cipher_get_para supplies it below.
    int ok =
        crypto->cipher_get_info_ex != nullptr
            ? crypto->cipher_get_info_ex(index, &id, &name, &kind, &blk_size, &kh_size, &work_mode)
            : crypto->cipher_get_info(index, &id, &name, &kind, &blk_size, &kh_size);
    if (!ok) {
        return;
    }
    uint32_t extend_size = 0;
    uint32_t asym_key_size = 0;
    // These optional answers override the defaults: parameter 0 replaces the work mode, 1 gives
    // the extend size and 2 the asymmetric key size. Parameter 0 is received in a single byte, the
    // other two in a uint32_t. A refused query leaves the earlier value in place.
    if (crypto->cipher_get_para != nullptr) {
        uint8_t mode_para = 0;
        uint32_t value = 0;
        if (crypto->cipher_get_para(id, 0, &mode_para)) {
            work_mode = mode_para;
        }
        if (crypto->cipher_get_para(id, 1, &value)) {
            extend_size = value;
        }
        // Cleared so that the answer to parameter 1 cannot carry over into the asymmetric key
        // size.
        value = 0;
        if (crypto->cipher_get_para(id, 2, &value)) {
            asym_key_size = value;
        }
    }
    cyt_cipher* row = static_cast<cyt_cipher*>(os_malloc(sizeof(cyt_cipher)));
    if (row == nullptr) {
        g_refused = true;
        return;
    }
    memset(row, 0, sizeof(*row));
    row->id = id;
    /* A plug-in that names nothing still gets a row that lookups can compare. */
    row->name = name != nullptr ? name : "";
    row->kind = kind;
    row->blk_size = blk_size;
    row->kh_size = kh_size;
    row->asym_key_size = asym_key_size;
    row->extend_size = extend_size;
    row->work_mode = work_mode;
    row->crypto = crypto;

    uint32_t mode = work_mode;
    // The order matters: the general check comes first and writes its own report, whereas the
    // work-mode and key-size checks only return a verdict, so their reports are written here. A
    // row leaves this chain on the accepted list, on the rejected list, or freed.
    if (!cyt_check_external_cipher_info(row, file) ||
        (mode == CYT_MODE_KEY_ID &&
         (crypto->cipher_get_key_id == nullptr || crypto->cipher_free_key_id == nullptr))) {
        reject(row);
    } else if (!cyt_check_external_work_mode(row)) {
        report_684(row, file, "blk_size", row->blk_size);
        reject(row);
    } else if (!cyt_check_external_kh_size(row)) {
        report_684(row, file, "kh_size", row->kh_size);
        reject(row);
    } else {
        cyt_ext_ciphers* reg = cyp_get_external_ciphers();
        if (list_append(&reg->ciphers, row) == nullptr) {
            os_free(row);
            return;
        }
        reg->n_ciphers++;
    }
}

/* Appends n bytes of src to the path in buf (len bytes of cap used); false, and the
 * path left as it was, when the result and its NUL do not fit. */
bool
path_append(char* buf, size_t cap, size_t* len, const char* src, size_t n)
{
    // Counts the NUL as well: with cap 8 and 3 bytes used, 4 more fit exactly (3 + 4 + 1 = 8) and
    // 5 do not.
    if (*len + n + 1 > cap) {
        return false;
    }
    memcpy(buf + *len, src, n);
    *len += n;
    buf[*len] = '\0';
    return true;
}

}  // namespace

// Length, without the NUL, of the path a named folder gets in cyt_get_external_lib_dir, closing
// slash included; 0 when a relative path has no product home to lie under. "/opt/plug/" loses its
// slash (9) and gets one back, giving 10; "plug" under the home "/opt/xq" gives 7 + 1 + 4 + 1 =
// 13. The two functions have to keep the same joining rules.
size_t
cyt_named_lib_dir_len(const char* cipher_path)
{
    size_t n = strlen(cipher_path);
    if (n > 0 && (cipher_path[n - 1] == '/' || cipher_path[n - 1] == '\\')) {
        n--;
    }
    if (n == 0 || cipher_path[0] == '/') {
        return n + 1;
    }
    char home[257];
    if (get_env_xqhome(home) != 1) {
        return 0;
    }
    const size_t home_len = strlen(home);
    return home_len + (home_len == 0 || home[home_len - 1] != '/' ? 1 : 0) + n + 1;
}

/* Built in fixed buffers: the start-up that asks may run inside the library's load,
 * where nothing may throw. A path too long for them is one no directory has. */
int32_t
cyt_get_external_lib_dir(const char* cipher_path, char* out, uint32_t cap)
{
    // Without a configured path the default folder name is used and gets no closing slash; a
    // configured path gets exactly one, whichever slash it ended in.
    const char* tail = kDefaultDir;
    size_t tail_len = strlen(kDefaultDir);
    bool tail_sep = false;
    if (cipher_path != nullptr && cipher_path[0] != '\0') {
        tail = cipher_path;
        tail_len = strlen(cipher_path);
        if (cipher_path[tail_len - 1] == '/' || cipher_path[tail_len - 1] == '\\') {
            tail_len--;
        }
        tail_sep = true;
    }
    char home[257];
    const bool have_home = get_env_xqhome(home) == 1;
    const size_t home_len = have_home ? strlen(home) : 0;
    const bool home_sep = home_len == 0 || home[home_len - 1] != '/';

    char dir[PATH_MAX + 1];
    size_t len = 0;
    dir[0] = '\0';
    bool fits = true;
    // A path of just "/" is stripped to length 0, so its first character no longer counts as part
    // of the tail; tail_sep then marks it as absolute, and the result is "/" again.
    const bool absolute = tail_len > 0 ? tail[0] == '/' : tail_sep;
    if (!absolute) {
        /* The working directory is whoever started the process's choice: a relative
         * plug-in directory lies under the product home or nowhere. */
        if (have_home) {
            fits = path_append(dir, sizeof(dir), &len, home, home_len) &&
                   (!home_sep || path_append(dir, sizeof(dir), &len, "/", 1));
        } else {
            fits = false;
        }
    }
    fits = fits && path_append(dir, sizeof(dir), &len, tail, tail_len) &&
           (!tail_sep || path_append(dir, sizeof(dir), &len, "/", 1));
    // A partly built path could name some other existing folder, so it is dropped whole before the
    // existence test.
    if (!fits) {
        len = 0;
        dir[0] = '\0';
    }
    // Falls back to the bin folder under the home when the first choice does not fit or is not
    // there, even if that choice was configured. With the home "/opt/xq" the default is tried as
    // "/opt/xq/external_crypto_libs" and then becomes "/opt/xq/bin/external_crypto_libs". The
    // fallback is returned untested; the directory scan checks existence itself.
    if ((len == 0 || os_dir_is_exist(dir) != 1) && have_home) {
        len = 0;
        dir[0] = '\0';
        if (!path_append(dir, sizeof(dir), &len, home, home_len) ||
            (home_sep && !path_append(dir, sizeof(dir), &len, "/", 1)) ||
            !path_append(dir, sizeof(dir), &len, "bin/", 4) ||
            !path_append(dir, sizeof(dir), &len, kDefaultDir, strlen(kDefaultDir))) {
            return 0;
        }
    }
    // The NUL needs room too: a path of 20 characters requires cap to be at least 21. On a 0
    // return out is not written.
    if (len == 0 || len >= cap) {
        return 0;
    }
    memcpy(out, dir, len + 1);
    return 1;
}

namespace {

// Every plug-in runs in this process: its folder is opened once (flags as
// os_path_open_trusted takes them), judged with every folder and link on its way;
// -1, named with the reason, when it is refused.
int
open_plugin_dir(const char* dir, int flags)
{
    char why[OS_SAFE_WHY_SIZE];
    int dir_fd = os_path_open_trusted(dir, flags, OS_SAFE_FOLLOW, why, sizeof(why));
    if (dir_fd < 0) {
        char text[OS_REFUSAL_TEXT_SIZE];
        os_refusal_format(text, sizeof(text), "%s: plug-in folder not used: it %s", dir, why);
        // The text holds a folder name, so it goes through "%s"; a percent sign in the name would
        // otherwise be read as a format.
        elog_report_ex(ELOG_WARNING, "%s", text);
        os_refusal_say("%s", text);
    }
    return dir_fd;
}

int open_plugin(int dir_fd, const char* name, const char* path);
int32_t load_from_fd(cyt_crypto* crypto, int fd, const char* path);
void load_one_at(int dir_fd, const char* dir, const char* file);

}  // namespace

void
cyt_load_external_lib_dir(const char* dir)
{
    // A folder that does not exist is skipped quietly, so an installation without plug-ins logs no
    // refusal.
    if (dir == nullptr || os_dir_is_exist(dir) != 1) {
        return;
    }
    // Listed and loaded from through what was opened, so the folder's name leading
    // elsewhere a moment later changes nothing.
    int dir_fd = open_plugin_dir(dir, O_RDONLY | O_DIRECTORY);
    if (dir_fd < 0) {
        return;
    }
    // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate is
    // spent on the listing, while dir_fd stays open as the base from which the files are opened.
    int list_fd = dup(dir_fd);
    DIR* d = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
    if (d == nullptr) {
        if (list_fd >= 0) {
            close(list_fd);
        }
        close(dir_fd);
        return;
    }
    size_t dir_len = strlen(dir);
    while (struct dirent* e = readdir(d)) {
        // Some file systems report no entry type, so unknown entries are let through along with
        // links, and the open that follows decides about them.
        const bool file_or_link =
            e->d_type == DT_REG || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        if (file_or_link && ends_with_so(e->d_name) &&
            dir_len + strlen(e->d_name) + 1 <= kPathMax) {
            load_one_at(dir_fd, dir, e->d_name);
        }
    }
    closedir(d);
    close(dir_fd);
    cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    // Raised once any library is registered, even if its ciphers were all rejected.
    // cyt_find_crypto answers null until this flag is set.
    if (reg->n_cryptos > 0) {
        reg->loaded = 1;
    }
}

// Binds a library into a record the caller owns, without adding it to the registry or reading its
// ciphers. Returns 1 on success; the library then stays open until crypto_engine_unload is called
// on the record.
int32_t
external_ciphers_load(cyt_crypto* crypto, const char* path)
{
    if (crypto == nullptr || path == nullptr || !ends_with_so(path)) {
        return 0;
    }
    return load_from_fd(crypto, open_plugin(AT_FDCWD, path, path), path);
}

namespace {

// The plug-in name in the folder dir_fd (AT_FDCWD: name is the whole path, judged
// with every folder on its way) opened as a file no one but the user or root can
// change, never through a link; -1, named with the reason, otherwise.
int
open_plugin(int dir_fd, const char* name, const char* path)
{
    char why[OS_SAFE_WHY_SIZE];
    int fd =
        dir_fd == AT_FDCWD
            ? os_path_open_trusted(name, O_RDONLY, OS_SAFE_FOLLOW, why, sizeof(why))
            : os_file_open_safe_at(dir_fd, name, O_RDONLY, 0, OS_SAFE_TRUSTED, why, sizeof(why));
    if (fd < 0) {
        char text[OS_REFUSAL_TEXT_SIZE];
        os_refusal_format(text, sizeof(text), "%s: plug-in not loaded: it %s", path, why);
        elog_report_ex(ELOG_WARNING, "%s", text);
        os_refusal_say("%s", text);
    }
    return fd;
}

// Loads the plug-in open at fd (closed here) from the descriptor judged: 1 when it
// is complete, else 0 with the record left without a handle.
int32_t
load_from_fd(cyt_crypto* crypto, int fd, const char* path)
{
    // A failed open is accepted here, which lets callers pass the result of open_plugin straight
    // in; the reason has already been reported there.
    if (fd < 0) {
        return 0;
    }
    void* handle = xq_dlopen_fd(fd);
    close(fd);
    if (handle == nullptr) {
        elog_report_dlerror(path);
        return 0;
    }
    // Each slot is written, with null for a symbol that was not found, so stale pointers in the
    // record do not survive. memcpy stores the address into function pointers of differing types
    // through their offsets.
    for (const crypto_slot& s : kCryptoSlots) {
        void* fn = xq_dlsym(handle, s.name);
        memcpy(reinterpret_cast<char*>(crypto) + s.offset, &fn, sizeof(fn));
    }
    const cyt_crypto* c = crypto;
    // The minimum a plug-in must export: the count, one form of the info query, one form each of
    // encrypt and decrypt init, the three hash steps, encrypt and decrypt, the text size and
    // cleanup. Entry points outside this list may be null and are tested where a feature needs
    // them.
    bool complete =
        c->cipher_get_count != nullptr &&
        (c->cipher_get_info != nullptr || c->cipher_get_info_ex != nullptr) &&
        (c->cipher_encrypt_init != nullptr || c->cipher_encrypt_init_with_iv != nullptr) &&
        (c->cipher_decrypt_init != nullptr || c->cipher_decrypt_init_with_iv != nullptr) &&
        c->cipher_hash_init != nullptr && c->cipher_hash_update != nullptr &&
        c->cipher_hash_final != nullptr && c->cipher_encrypt != nullptr &&
        c->cipher_decrypt != nullptr && c->cipher_get_cipher_text_size != nullptr &&
        c->cipher_cleanup != nullptr;
    if (!complete) {
        xq_dlclose(handle);
        // The addresses point into the library just closed, so they are wiped; a later null test
        // would otherwise take them for usable functions.
        for (const crypto_slot& s : kCryptoSlots) {
            void* none = nullptr;
            memcpy(reinterpret_cast<char*>(crypto) + s.offset, &none, sizeof(none));
        }
        return 0;
    }
    crypto->handle = handle;
    return 1;
}

// Loads file of the folder dir_fd (dir is its path as named) and its ciphers.
void
load_one_at(int dir_fd, const char* dir, const char* file)
{
    const size_t dir_len = strlen(dir);
    const size_t file_len = strlen(file);
    // Both limits guard the copies below: path holds 256 characters and a NUL, and file_name
    // receives the file name with its NUL.
    if (dir_len + 1 + file_len > kPathMax || file_len > CYT_CRYPTO_FILE_MAX) {
        return;
    }
    char path[kPathMax + 1];
    memcpy(path, dir, dir_len);
    path[dir_len] = '/';
    memcpy(path + dir_len + 1, file, file_len + 1);
    cyt_crypto* crypto = static_cast<cyt_crypto*>(os_malloc(sizeof(cyt_crypto)));
    if (crypto == nullptr) {
        g_refused = true;
        return;
    }
    // Zeroing matters for the failure path, since crypto_engine_unload looks at handle, and for a
    // library that reports no name, whose name must read as null.
    memset(crypto, 0, sizeof(*crypto));
    memcpy(crypto->file_name, file, file_len + 1);
    if (!ends_with_so(path) || !load_from_fd(crypto, open_plugin(dir_fd, file, path), path)) {
        crypto_engine_unload(crypto);
        os_free(crypto);
        return;
    }
    // Name and type are taken only when both functions exist. Without them the library is still
    // registered and its ciphers load, but cyt_find_crypto cannot find it because its name stays
    // null.
    if (crypto->crypto_get_name != nullptr && crypto->crypto_get_type != nullptr) {
        char* name = nullptr;
        uint32_t name_len = 0;
        int32_t type = 0;
        crypto->crypto_get_name(&name, &name_len);
        crypto->crypto_get_type(&type);
        const char* shown = name != nullptr ? name : "";
        // Both the length the plug-in states and the string itself are tested. strnlen stops one
        // past the limit, so a very long string is not read to its end.
        bool too_long =
            name_len > CYT_CRYPTO_NAME_MAX ||
            (name != nullptr && strnlen(name, CYT_CRYPTO_NAME_MAX + 1) > CYT_CRYPTO_NAME_MAX);
        // The check returns 1 for a free pair and 0 for a taken one, hence the comparison with 0.
        // A null name counts as free.
        bool used = !too_long && cyt_check_external_crypto_info(name, type) == 0;
        if (too_long || used) {
            /* A name beyond the limit is only ever shown cut to it. */
            char cut[CYT_CRYPTO_NAME_MAX + 1];
            snprintf(cut, sizeof(cut), "%.*s", static_cast<int>(CYT_CRYPTO_NAME_MAX), shown);
            if (too_long) {
                elog_report_ex(ELOG_ERROR,
                               "load external crypto '%s' in file '%s' fail, name is too long.\n",
                               cut, file);
            } else {
                elog_report_ex(ELOG_ERROR,
                               "load external crypto '%s' in file '%s' fail, name or id has "
                               "been used.\n",
                               cut, file);
            }
            crypto_engine_unload(crypto);
            os_free(crypto);
            return;
        }
        crypto->name = name;
        crypto->type = type;
    }
    cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    // Registered before its ciphers are read, because the rows store this pointer. From here on
    // the registry owns the record, and cyt_free_external_libs closes and frees it.
    if (list_append(&reg->cryptos, crypto) == nullptr) {
        crypto_engine_unload(crypto);
        os_free(crypto);
        return;
    }
    reg->n_cryptos++;
    uint32_t count = crypto->cipher_get_count();
    // Plug-ins number their ciphers from 1, so a count of 3 asks for 1, 2 and 3. One refused
    // cipher does not stop the rest.
    for (uint32_t i = 1; i <= count; i++) {
        load_one_cipher(crypto, i, crypto->file_name);
    }
}

}  // namespace

void
cyt_load_one_external_lib(const char* dir, const char* file)
{
    if (dir == nullptr || file == nullptr) {
        return;
    }
    // O_PATH is enough here: the folder is only a base for opening one file and is not listed.
    int dir_fd = open_plugin_dir(dir, O_PATH | O_DIRECTORY);
    if (dir_fd < 0) {
        return;
    }
    load_one_at(dir_fd, dir, file);
    close(dir_fd);
}

// Returns 1 when the pair is free and 0 when a registered library has the same type and the same
// name, ignoring case. The same name under another type is allowed.
int32_t
cyt_check_external_crypto_info(const char* name, int32_t type)
{
    if (name == nullptr) {
        return 1;
    }
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    for (const cyt_list_node* node = reg->cryptos.first; node != nullptr; node = node->next) {
        const cyt_crypto* c = static_cast<const cyt_crypto*>(node->item);
        if (c->name != nullptr && c->type == type && xq_stricmp(c->name, name) == 0) {
            return 0;
        }
    }
    return 1;
}

// Returns 1 when the cipher may be accepted, else 0 after reporting the first rule it broke; a
// null cipher gives 0 without a report. It compares against the accepted list, so it has to run
// before the row is added, or the row would be found as its own duplicate.
int32_t
cyt_check_external_cipher_info(const cyt_cipher* cipher, const char* file_name)
{
    if (cipher == nullptr) {
        return 0;
    }
    const char* name = cipher->name != nullptr ? cipher->name : "";
    const char* file = file_name != nullptr ? file_name : "";
    int id = static_cast<int>(cipher->id);
    /* A name beyond the limit is only ever shown cut to it. */
    char shown[CYT_CRYPTO_NAME_MAX + 1];
    snprintf(shown, sizeof(shown), "%.*s", static_cast<int>(CYT_CRYPTO_NAME_MAX), name);
    if (cipher->id < CYT_EXT_ID_MIN) {
        elog_st_report(13, 3, shown, id, file);
        return 0;
    }
    if (is_builtin_name(name)) {
        elog_report_ex(ELOG_ERROR,
                       "Load external cipher '%s' (id:%d) in file '%s' failed. Name has been "
                       "used.\n",
                       shown, id, file);
        return 0;
    }
    if (is_accepted_dup(cipher)) {
        elog_st_report(14, 3, shown, id, file);
        return 0;
    }
    // Exactly 256 is still accepted.
    if (cipher->extend_size > kExtendMax) {
        elog_st_report(15, 4, shown, id, file, static_cast<int>(kExtendMax));
        return 0;
    }
    if (strnlen(name, CYT_CRYPTO_NAME_MAX + 1) > CYT_CRYPTO_NAME_MAX) {
        elog_report_ex(ELOG_ERROR,
                       "Load external cipher '%s' (id:%d) in file '%s' failed. Cipher's name "
                       "must be less than or equal to %d.\n",
                       shown, id, file, static_cast<int>(CYT_CRYPTO_NAME_MAX));
        return 0;
    }
    const cyt_crypto* c = cipher->crypto;
    // Only the low byte of work_mode selects the mode. The switching modes need extra entry points
    // that the load itself does not demand, so their absence rejects this cipher and not the whole
    // library.
    uint32_t mode = cipher->work_mode & 0xFF;
    bool missing = false;
    if (mode == CYT_MODE_TRANS) {
        missing = c == nullptr || c->cipher_gen_respective_key == nullptr ||
                  c->cipher_gen_common_key == nullptr;
    } else if (mode == CYT_MODE_UPDATE_KEY || mode == CYT_MODE_UPDATE_KEY2) {
        missing = c == nullptr || c->cipher_encrypt_update_init == nullptr ||
                  c->cipher_encrypt_update == nullptr;
    }
    if (missing) {
        elog_report_ex(ELOG_ERROR,
                       "Load external cipher '%s' (id:%d) in file '%s' failed. No necessary "
                       "functions.\n",
                       shown, id, file);
        return 0;
    }
    return 1;
}

// Only the CYT_MODE_EXTKEY mode restricts the block size, to a power of two: 16 passes, 0 and 24
// fail. Other modes return 1 whatever the size.
int32_t
cyt_check_external_work_mode(const cyt_cipher* cipher)
{
    if ((cipher->work_mode & 0xFF) == CYT_MODE_EXTKEY && !is_power_of_two(cipher->blk_size)) {
        return 0;
    }
    return 1;
}

// kh_size is limited by kind: CYT_KEY_MAX for encryption ciphers, 64 for hash and HMAC ones, both
// inclusive. Other kinds are not limited.
int32_t
cyt_check_external_kh_size(const cyt_cipher* cipher)
{
    if (cyt_cipher_is_encrypt(cipher)) {
        return cipher->kh_size <= CYT_KEY_MAX;
    }
    if (cyt_cipher_is_hash(cipher) || cyt_cipher_is_hmac(cipher)) {
        return cipher->kh_size <= 64;
    }
    return 1;
}

// The result is the registry's own record, not a copy; it becomes invalid once
// cyt_free_external_libs runs.
cyt_crypto*
cyt_find_crypto(const char* name, int32_t type)
{
    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    if (name == nullptr || name[0] == '\0' || !reg->loaded) {
        return nullptr;
    }
    for (const cyt_list_node* node = reg->cryptos.first; node != nullptr; node = node->next) {
        cyt_crypto* c = static_cast<cyt_crypto*>(node->item);
        if (c->name != nullptr && c->type == type && xq_stricmp(c->name, name) == 0) {
            return c;
        }
    }
    return nullptr;
}

// Closes the library but does not free the record. Clearing handle makes a second call harmless,
// though the function pointers in the record keep their old values and must not be called.
void
crypto_engine_unload(cyt_crypto* crypto)
{
    if (crypto != nullptr && crypto->handle != nullptr) {
        xq_dlclose(crypto->handle);
        crypto->handle = nullptr;
    }
}

// Rows go before libraries because they point at the library records. Afterwards the lists, counts
// and loaded flag are back at their empty state, so a new scan can start; cipher or library
// pointers handed out earlier are dangling.
void
cyt_free_external_libs(void)
{
    cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    free_row_list(&reg->ciphers);
    free_row_list(&reg->rejected);
    cyt_list_node* node = reg->cryptos.first;
    while (node != nullptr) {
        cyt_list_node* next = node->next;
        cyt_crypto* c = static_cast<cyt_crypto*>(node->item);
        crypto_engine_unload(c);
        os_free(c);
        os_free(node);
        node = next;
    }
    reg->cryptos.first = nullptr;
    reg->cryptos.last = nullptr;
    reg->n_cryptos = 0;
    reg->n_ciphers = 0;
    reg->n_rejected = 0;
    reg->loaded = 0;
}

// Reports and clears in one step: after a failed allocation the first call returns 1, and the next
// returns 0 unless another allocation failed in between.
int32_t
cyp_take_plugin_refusal(void)
{
    const bool refused = g_refused;
    g_refused = false;
    return refused ? 1 : 0;
}

cyt_ext_ciphers*
cyt_get_external_ciphers(void)
{
    return cyp_get_external_ciphers();
}
