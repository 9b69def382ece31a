// Data files: the file record's operations, and the INFILE part of a load turned
// into its list of data files (names with wildcards in the last part, LIST files
// of names, DIRECTORY trees).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fldr_int.h"
#include "xq/nbin.h"
#include "xq/os_file.h"
#include "xq/os_safe.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kBadPath = -65020;
constexpr int32_t kReadFailed = -65021;
constexpr int32_t kDeleteFailed = -65023;
constexpr int32_t kOpenFailed = -65024;
constexpr int32_t kWriteFailed = -65025;
constexpr int32_t kBadRowTerm = -65039;
constexpr int32_t kReadOver = 65001;
constexpr size_t kPathMax = FLDR_PATH_MAX;
constexpr size_t kEntryPathMax = 8191;

std::atomic<fldr_write_fault_fn> g_write_fault{nullptr};

bool
has_wildcard(const char* s)
{
    return strchr(s, '*') != nullptr || strchr(s, '?') != nullptr;
}

void
add_report(fldr_inst* inst, int32_t code, const char* text)
{
    if (inst != nullptr) {
        fldr_inst_add_diag(inst, code, text);
        fldr_print_err(inst, code, text, 0);
    }
}

// A negative resolution makes the run a success with warning and is reported
// with the name.
void
warn(fldr_inst* inst, int32_t rc, const char* name)
{
    if (inst == nullptr) {
        return;
    }
    inst->warn_flag = 1;
    fldr_print_err(inst, kBadPath, nullptr, 0);
    fldr_print_err(inst, rc, name, 0);
}

// One hexadecimal text of a data file into bytes: false for bad digits or a zero.
bool
decode_hex(const char* hex, char* bytes, uint16_t* len)
{
    if (hex[0] == '\0') {
        return true;
    }
    std::string text = std::string("0x") + hex;
    uint8_t out[FLDR_SEP_FIELD];
    uint32_t count = 0;
    if (nbin_from_char_ex2(text.c_str(), static_cast<int32_t>(text.size()), 1, out,
                           FLDR_SEP_FIELD - 1, &count) != 0 ||
        count == 0 || memchr(out, 0, count) != nullptr) {
        return false;
    }
    memcpy(bytes, out, count);
    bytes[count] = '\0';
    *len = static_cast<uint16_t>(count);
    return true;
}

void
append_given(fldr_load* load, fldr_data_file* f)
{
    f->prev = load->last_written;
    f->next = nullptr;
    if (load->last_written != nullptr) {
        load->last_written->next = f;
    } else {
        load->first_written = f;
    }
    load->last_written = f;
    load->n_written++;
}

fldr_data_file*
take_first(fldr_load* load)
{
    fldr_data_file* f = load->first_file;
    if (f == nullptr) {
        return nullptr;
    }
    load->first_file = f->next;
    if (load->first_file != nullptr) {
        load->first_file->prev = nullptr;
    } else {
        load->last_file = nullptr;
    }
    load->n_files--;
    return f;
}

bool
is_dir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The path before its first wildcard part into base, the parts from there on into
// patterns (the root keeps its "/", a relative path without a directory part
// starts at ".").
extern "C" int32_t
fldr_get_wildchar_node(const char* path, char* base, std::vector<std::string>* patterns)
{
    strcpy(base, path);
    if (!has_wildcard(path)) {
        return 0;
    }
    // The part holding the first wildcard and every part after it are patterns.
    const char* w = path + strcspn(path, "*?");
    const char* part = w;
    while (part > path && part[-1] != '/') {
        part--;
    }
    size_t cut = static_cast<size_t>(part - path);
    if (cut > 1 && base[cut - 1] == '/') {
        cut--;
    }
    base[cut == 0 ? 0 : cut] = '\0';
    if (cut == 0) {
        strcpy(base, ".");
    }
    std::string rest = part;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        std::string piece =
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!piece.empty()) {
            patterns->push_back(piece);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return 0;
}

namespace {

// The folders a walk has read, by device and inode.
using FolderSet = std::set<std::pair<uint64_t, uint64_t>>;

// Files under dir: a pattern at a level selects the entries of that level, and
// only files below the last patterned level are taken. Linked folders are
// entered like the others; a folder already read (reached again through a link
// that leads back up, or through a second link) is not read again, so a loop of
// links ends and no file is taken twice by the same folder.
void
collect_dir(xqenv* env, rt_memobj* mem, fldr_load* load, const fldr_data_file* tmpl,
            const char* dir, const std::vector<std::string>* patterns, size_t level,
            FolderSet* seen)
{
    if (strlen(dir) > kPathMax) {
        return;
    }
    DIR* d = opendir(dir);
    if (d == nullptr) {
        return;
    }
    struct stat self;
    if (fstat(dirfd(d), &self) != 0 ||
        !seen->insert({static_cast<uint64_t>(self.st_dev), static_cast<uint64_t>(self.st_ino)})
             .second) {
        closedir(d);
        return;
    }
    const bool patterned = patterns != nullptr && level < patterns->size();
    for (const dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (patterned && fnmatch((*patterns)[level].c_str(), e->d_name, FNM_PATHNAME) != 0) {
            continue;
        }
        std::string full = strcmp(dir, "/") == 0 ? std::string("/") + e->d_name
                                                 : std::string(dir) + "/" + e->d_name;
        if (full.size() > kEntryPathMax) {
            continue;
        }
        struct stat st;
        if (stat(full.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            collect_dir(env, mem, load, tmpl, full.c_str(), patterns, level + 1, seen);
            continue;
        }
        if (!patterned && fldr_is_valid_pathname(full.c_str(), 0) == 1) {
            fldr_add_new_datafile(env, mem, load, tmpl, full.c_str());
        }
    }
    closedir(d);
}

}  // namespace

extern "C" int32_t
fldr_collect_files_from_dir(xqenv* env, rt_memobj* mem, fldr_load* load, const fldr_data_file* tmpl,
                            const char* dir, const std::vector<std::string>* patterns, size_t level)
{
    FolderSet seen;
    collect_dir(env, mem, load, tmpl, dir, patterns, level, &seen);
    return 0;
}

namespace {

constexpr int kLinksMax = 8;

void say_why(char* why, size_t why_size, const char* fmt, ...) XQ_PRINTF(3, 4);

void
say_why(char* why, size_t why_size, const char* fmt, ...)
{
    if (why == nullptr || why_size == 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(why, why_size, fmt, ap);
    va_end(ap);
}

// Whether someone other than this user or root can put a name into the folder
// dir_fd: one writable by group or others (the shared temporary folder, a common
// drop folder), or another user's.
bool
others_can_write(int dir_fd)
{
    struct stat st;
    if (fstat(dir_fd, &st) != 0) {
        return true;
    }
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != geteuid() && st.st_uid != 0);
}

// The entry name of folder dir_fd as the user named it: what is there, or where a
// link there leads. In a folder others can write, what another user put there
// decides nothing: a link is followed only when it is this user's (its owner and
// its target read through a descriptor of the link itself, so a link swapped in
// meanwhile is not the one followed), and only a regular file of this user's
// under this one name is opened or made there. A link's target, kLinksMax deep at
// most, is judged the same way in its own folder; *target receives it (PATH_MAX
// bytes). The descriptor (>= 0), -1 with errno and why, or -2 when *target holds a
// link's target to open next.
int32_t
open_entry(int dir_fd, const char* name, int32_t flags, int32_t perm, int depth, char* target,
           char* why, size_t why_size)
{
    const bool shared = others_can_write(dir_fd);
    struct stat lst;
    if (fstatat(dir_fd, name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode)) {
        if (depth >= kLinksMax) {
            say_why(why, why_size, "leads through more than %d links", kLinksMax);
            errno = ELOOP;
            return -1;
        }
        const int link_fd = openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat own;
        if (link_fd < 0 || fstat(link_fd, &own) != 0) {
            const int saved = errno;
            say_why(why, why_size, "cannot be opened: %s", strerror(saved));
            if (link_fd >= 0) {
                close(link_fd);
            }
            errno = saved;
            return -1;
        }
        if (S_ISLNK(own.st_mode)) {
            if (shared && own.st_uid != geteuid()) {
                close(link_fd);
                say_why(why, why_size, "is a link of uid %u in a folder others can write",
                        static_cast<unsigned>(own.st_uid));
                errno = EPERM;
                return -1;
            }
            const ssize_t n = readlinkat(link_fd, "", target, PATH_MAX - 1);
            const int saved = errno;
            close(link_fd);
            if (n <= 0 || n >= PATH_MAX - 1) {
                say_why(why, why_size, "cannot be read as a link: %s",
                        n < 0 ? strerror(saved) : "too long");
                errno = n < 0 ? saved : ENAMETOOLONG;
                return -1;
            }
            target[n] = '\0';
            return -2;
        }
        // Another entry took the name since it was looked at: that one is judged.
        close(link_fd);
    }
    if (shared) {
        return os_file_open_safe_at(dir_fd, name, flags, perm, OS_SAFE_WRITER, why, why_size);
    }
    const int32_t fd = openat(dir_fd, name, flags | O_CLOEXEC, perm);
    if (fd < 0) {
        const int saved = errno;
        say_why(why, why_size, "cannot be opened: %s", strerror(saved));
        errno = saved;
    }
    return fd;
}

// An output file the user named (log, bad file, local output, export file),
// opened as named with what others planted in a shared folder refused
// (open_entry). Takes no memory: the log's note that memory ran out is written
// through it.
int32_t
open_named_output(const char* path, int32_t flags, int32_t perm, char* why, size_t why_size)
{
    if (why != nullptr && why_size > 0) {
        why[0] = '\0';
    }
    char cur[PATH_MAX];
    char next[PATH_MAX];
    if (strlen(path) >= sizeof(cur)) {
        say_why(why, why_size, "cannot be opened: %s", strerror(ENAMETOOLONG));
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(cur, path);
    int at_fd = AT_FDCWD;
    for (int depth = 0;; depth++) {
        // cur split at its last '/' into its folder and the name in it.
        char* slash = strrchr(cur, '/');
        const char* dir = ".";
        const char* name = cur;
        if (slash == cur) {
            dir = "/";
            name = cur + 1;
        } else if (slash != nullptr) {
            *slash = '\0';
            dir = cur;
            name = slash + 1;
        }
        const int dir_fd = openat(at_fd, dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int saved = errno;
        if (at_fd != AT_FDCWD) {
            close(at_fd);
        }
        if (dir_fd < 0) {
            say_why(why, why_size, "cannot be opened: %s", strerror(saved));
            errno = saved;
            return -1;
        }
        const int32_t fd = open_entry(dir_fd, name[0] == '\0' ? "." : name, flags, perm, depth,
                                      next, why, why_size);
        if (fd != -2) {
            const int keep = errno;
            close(dir_fd);
            errno = keep;
            return fd;
        }
        // A relative target is read from the link's own folder.
        strcpy(cur, next);
        at_fd = cur[0] == '/' ? (close(dir_fd), AT_FDCWD) : dir_fd;
    }
}

}  // namespace

extern "C" {

int32_t
fldr_open_output(const char* path, int32_t flags, int32_t perm)
{
    return open_named_output(path, flags, perm, nullptr, 0);
}

namespace {

// When a folder of dir could not be made because a file stands at its name (or at
// the name of a folder above it), why names that file: the folder step's own
// error (EEXIST, ENOTDIR) says nothing of where the fault lies.
void
name_file_in_the_way(const char* dir, char* why, size_t why_size)
{
    if (why == nullptr || why_size == 0) {
        return;
    }
    const size_t len = strlen(dir);
    char part[kEntryPathMax + 1];
    for (size_t end = 1; end <= len; end++) {
        if (end < len && dir[end] != '/') {
            continue;
        }
        memcpy(part, dir, end);
        part[end] = '\0';
        struct stat st;
        if (stat(part, &st) != 0) {
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            // A name too long for the reason is named by its last part.
            const char* shown = part;
            const char* slash = strrchr(part, '/');
            if (strlen(part) + sizeof(" is not a folder") > why_size && slash != nullptr) {
                shown = slash + 1;
            }
            snprintf(why, why_size, "%s is not a folder", shown);
            return;
        }
    }
}

// The reason of a refusal goes to why (empty when the system gave none).
int32_t
create_with(fldr_file* file, int32_t perm, char* why, size_t why_size)
{
    char dir[kEntryPathMax + 1];
    if (strlen(file->path) >= sizeof(dir) || utl_cut_path_filename(file->path, dir) != 1) {
        return FLDR_E_CREATE_FILE;
    }
    if (os_dir_is_exist(dir) != 1 && os_dir_create(dir) != 1) {
        name_file_in_the_way(dir, why, why_size);
        return FLDR_E_CREATE_FILE;
    }
    int32_t fd =
        os_file_path_is_asm(file->path) == 1 || os_file_path_is_dfs(file->path) == 1
            ? os_file_create_normal(file->path)
            : open_named_output(file->path, O_RDWR | O_CREAT | O_TRUNC, perm, why, why_size);
    if (fd < 0) {
        return FLDR_E_CREATE_FILE;
    }
    file->fd = fd;
    file->size = 0;
    file->offset = 0;
    return 0;
}

int32_t
open_with(fldr_file* file, char* why, size_t why_size)
{
    int32_t fd = os_file_path_is_asm(file->path) == 1 || os_file_path_is_dfs(file->path) == 1
                     ? os_file_open_normal(file->path)
                     : open_named_output(file->path, O_RDWR, 0, why, why_size);
    if (fd < 0) {
        return kOpenFailed;
    }
    file->fd = fd;
    file->size = os_file_size_in_bytes(fd);
    file->offset = 0;
    return 0;
}

}  // namespace

int32_t
fldr_create_file(fldr_file* file)
{
    return create_with(file, 0666, nullptr, 0);
}

int32_t
fldr_create_file_private(fldr_file* file)
{
    return create_with(file, 0600, nullptr, 0);
}

int32_t
fldr_create_file_private_why(fldr_file* file, char* why, size_t why_size)
{
    if (why != nullptr && why_size > 0) {
        why[0] = '\0';
    }
    return create_with(file, 0600, why, why_size);
}

void
fldr_file_close(fldr_file* file)
{
    if (file->fd != -1) {
        os_file_close(file->fd);
    }
    file->fd = -1;
    file->size = 0;
    file->offset = 0;
}

int32_t
fldr_open_file(fldr_file* file)
{
    return open_with(file, nullptr, 0);
}

int32_t
fldr_open_file_why(fldr_file* file, char* why, size_t why_size)
{
    if (why != nullptr && why_size > 0) {
        why[0] = '\0';
    }
    return open_with(file, why, why_size);
}

int32_t
fldr_open_file_read(fldr_file* file)
{
    int32_t fd = os_file_open_normal_ex(file->path);
    if (fd < 0) {
        return kOpenFailed;
    }
    file->fd = fd;
    file->size = os_file_size_in_bytes(fd);
    file->offset = 0;
    return 0;
}

int32_t
fldr_read_file_by_spec_bytes(fldr_file* file, void* buf, uint32_t n)
{
    if (file->offset >= file->size) {
        return kReadOver;
    }
    if (os_file_read_by_offset(file->fd, file->offset, buf, n) != 1) {
        return kReadFailed;
    }
    file->offset += n;
    return 0;
}

void
fldr_file_set_write_fault(fldr_write_fault_fn fn)
{
    g_write_fault.store(fn, std::memory_order_release);
}

int32_t
fldr_write_file_by_offset(fldr_file* file, const void* bytes, uint32_t n)
{
    const fldr_write_fault_fn fault = g_write_fault.load(std::memory_order_acquire);
    const uint32_t taken = fault != nullptr ? fault(file, n) : n;
    if (taken < n) {
        if (taken > 0) {
            os_file_write_by_offset(file->fd, file->offset, bytes, taken);
        }
        errno = ENOSPC;
        return kWriteFailed;
    }
    if (os_file_write_by_offset(file->fd, file->offset, bytes, n) != 1) {
        return kWriteFailed;
    }
    file->offset += n;
    return 0;
}

int32_t
fldr_write_file(fldr_file* file, os_mutex2* mutex, const void* bytes, uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    os_mutex2_enter(mutex);
    int32_t rc = 0;
    if (file->fd == -1) {
        rc = fldr_open_file(file);
        if (rc == 0) {
            file->offset = file->size;
        }
    }
    if (rc == 0) {
        rc = fldr_write_file_by_offset(file, bytes, n);
        if (rc == 0 && file->offset > file->size) {
            file->size = file->offset;
        }
        if (rc != 0) {
            // An append adds all its bytes or none: a record cut by a full disk
            // is taken off again, and the caller's errno stays the write's.
            const int err = errno;
            os_file_trunc_normal(file->fd, file->offset);
            errno = err;
        }
    }
    os_mutex2_exit(mutex);
    return rc;
}

int32_t
fldr_delete_file(fldr_file* file)
{
    return os_file_delete(file->path) == 1 ? 0 : kDeleteFailed;
}

void
fldr_add_new_datafile(xqenv* env, rt_memobj* mem, fldr_load* load, const fldr_data_file* tmpl,
                      const char* path)
{
    if (strlen(path) > kPathMax) {
        return;
    }
    auto* f = static_cast<fldr_data_file*>(
        fldr_mem_alloc(env, mem, sizeof(fldr_data_file), __FILE__, __LINE__));
    if (f == nullptr) {
        return;
    }
    fldr_init_data_file(f, path);
    if (tmpl != nullptr) {
        if (tmpl->row_term_hex[0] != '\0' && tmpl->row_term_len == 0) {
            memcpy(f->row_term_hex, tmpl->row_term_hex, sizeof(f->row_term_hex));
            f->row_term[0] = '\0';
            f->row_term_len = 0;
        } else {
            memcpy(f->row_term, tmpl->row_term, sizeof(f->row_term));
            f->row_term_len = tmpl->row_term_len;
        }
        if (tmpl->prefix_hex[0] != '\0' && tmpl->prefix_len == 0) {
            memcpy(f->prefix_hex, tmpl->prefix_hex, sizeof(f->prefix_hex));
        } else {
            memcpy(f->prefix, tmpl->prefix, sizeof(f->prefix));
            f->prefix_len = tmpl->prefix_len;
        }
        f->prefix_given = tmpl->prefix_given;
        f->row_term_given = tmpl->row_term_given;
    }
    f->prev = load->last_file;
    if (load->last_file != nullptr) {
        load->last_file->next = f;
    } else {
        load->first_file = f;
    }
    load->last_file = f;
    load->n_files++;
}

int32_t
fldr_resolve_datafile(xqenv* env, rt_memobj* mem, fldr_load* load, const fldr_data_file* tmpl,
                      const char* name)
{
    if (strcmp(name, "*") == 0) {
        return 1;
    }
    if (!has_wildcard(name)) {
        if (fldr_is_valid_pathname(name, 0) != 1) {
            return 1;
        }
        fldr_add_new_datafile(env, mem, load, tmpl, name);
        return 0;
    }
    const char* slash = strrchr(name, '/');
    const std::string dir =
        slash == nullptr ? "." : (slash == name ? "/" : std::string(name, slash));
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        return kBadPath;
    }
    for (const dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        const std::string full = (dir == "/" ? "/" : dir + "/") + e->d_name;
        const std::string& subject = slash == nullptr ? std::string(e->d_name) : full;
        if (is_dir(full) || fnmatch(name, subject.c_str(), FNM_PATHNAME) != 0 ||
            fldr_is_valid_pathname(full.c_str(), 0) != 1) {
            continue;
        }
        fldr_add_new_datafile(env, mem, load, tmpl, slash == nullptr ? e->d_name : full.c_str());
    }
    closedir(d);
    return 0;
}

int32_t
fldr_deal_file_list(xqenv* env, fldr_inst* inst, rt_memobj* mem, fldr_load* load)
{
    for (uint32_t n = load->n_files; n > 0; n--) {
        fldr_data_file* entry = take_first(load);
        if (entry == nullptr) {
            break;
        }
        append_given(load, entry);
        int32_t rc = fldr_resolve_datafile(env, mem, load, entry, entry->file.path);
        if (rc < 0) {
            warn(inst, rc, entry->file.path);
        }
    }
    return 0;
}

int32_t
fldr_resolve_file_list(xqenv* env, const char* text, uint32_t len, char*** out_names,
                       uint32_t* out_count)
{
    *out_names = nullptr;
    *out_count = 0;
    const size_t slots = static_cast<size_t>(len) + 1;
    auto* block = static_cast<char*>(
        fldr_mem_alloc(env, nullptr, slots * sizeof(char*) + slots, __FILE__, __LINE__));
    if (block == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    auto** names = reinterpret_cast<char**>(block);
    char* store = block + slots * sizeof(char*);
    uint32_t count = 0;
    size_t used = 0;
    uint32_t i = 0;
    while (i < len) {
        while (i < len &&
               (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
            i++;
        }
        if (i >= len) {
            break;
        }
        // The line ends at the next CR or LF, whichever comes first: a name never
        // holds a line end, even in a file that mixes both.
        const char* rest = text + i;
        const uint32_t left = len - i;
        const char* cr = static_cast<const char*>(memchr(rest, '\r', left));
        const char* lf = static_cast<const char*>(memchr(rest, '\n', left));
        const char* line_end = cr == nullptr ? lf : (lf == nullptr || cr < lf ? cr : lf);
        const uint32_t line_len =
            line_end != nullptr ? static_cast<uint32_t>(line_end - rest) : left;
        const char* comma = static_cast<const char*>(memchr(rest, ',', line_len));
        const uint32_t name_len = comma != nullptr ? static_cast<uint32_t>(comma - rest) : line_len;
        // A name ends at a NUL byte, as every file name does.
        const auto named = static_cast<uint32_t>(strnlen(rest, name_len));
        uint32_t out_len = 0;
        utl_trunc_str_ex(rest, store + used, named, &out_len);
        while (out_len > 0 &&
               (store[used + out_len - 1] == ' ' || store[used + out_len - 1] == '\t')) {
            store[used + --out_len] = '\0';
        }
        if (out_len > 0) {
            names[count++] = store + used;
            used += out_len + 1;
        }
        i += name_len + 1;
    }
    *out_names = names;
    *out_count = count;
    return 0;
}

int32_t
fldr_resolve_single_list_file(xqenv* env, fldr_file* list_file, char*** out_names,
                              uint32_t* out_count)
{
    *out_names = nullptr;
    *out_count = 0;
    if (fldr_is_valid_pathname(list_file->path, 0) != 1) {
        return kBadPath;
    }
    int32_t rc = fldr_open_file_read(list_file);
    if (rc != 0) {
        return rc;
    }
    if (list_file->size < 0 || list_file->size > UINT32_MAX - 1) {
        fldr_file_close(list_file);
        return kReadFailed;
    }
    const uint32_t size = static_cast<uint32_t>(list_file->size);
    auto* buf = static_cast<char*>(fldr_mem_alloc(env, nullptr, size + 1ull, __FILE__, __LINE__));
    if (buf == nullptr) {
        fldr_file_close(list_file);
        return FLDR_E_OUT_OF_MEMORY;
    }
    rc = size == 0 ? 0 : fldr_read_file_by_spec_bytes(list_file, buf, size);
    if (rc == 0) {
        buf[size] = '\0';
        rc = fldr_resolve_file_list(env, buf, size, out_names, out_count);
    }
    fldr_mem_free(env, nullptr, buf);
    fldr_file_close(list_file);
    return rc;
}

int32_t
fldr_resolve_path_file(xqenv* env, fldr_inst* inst, int32_t lang, int32_t char_code, rt_memobj* mem,
                       fldr_load* load)
{
    (void)lang;
    (void)char_code;
    for (uint32_t n = load->n_files; n > 0; n--) {
        fldr_data_file* entry = take_first(load);
        if (entry == nullptr) {
            break;
        }
        append_given(load, entry);
        if (entry->row_term_hex[0] != '\0' && entry->row_term_len == 0 &&
            !decode_hex(entry->row_term_hex, entry->row_term, &entry->row_term_len)) {
            add_report(inst, kBadRowTerm, nullptr);
            continue;
        }
        if (entry->prefix_hex[0] != '\0' && entry->prefix_len == 0 &&
            !decode_hex(entry->prefix_hex, entry->prefix, &entry->prefix_len)) {
            add_report(inst, kBadRowTerm, nullptr);
            continue;
        }
        char** names = nullptr;
        uint32_t count = 0;
        int32_t rc = fldr_resolve_single_list_file(env, &entry->file, &names, &count);
        if (rc != 0) {
            add_report(inst, rc, entry->file.path);
            continue;
        }
        for (uint32_t k = 0; k < count; k++) {
            int32_t r = fldr_resolve_datafile(env, mem, load, entry, names[k]);
            if (r < 0) {
                if (inst != nullptr) {
                    fldr_inst_add_diag(inst, r, names[k]);
                }
                warn(inst, r, names[k]);
            }
        }
        fldr_mem_free(env, nullptr, names);
    }
    return 0;
}

int32_t
fldr_dir_path_format(const char* path, char* out)
{
    if (strstr(path, "//") != nullptr) {
        return FLDR_ERROR;
    }
    std::string p = path;
    if (p.empty() || (p[0] != '/' && p[0] != '.')) {
        p = "./" + p;
    }
    if (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    if (p.size() > kEntryPathMax) {
        return FLDR_ERROR;
    }
    memcpy(out, p.c_str(), p.size() + 1);
    return 0;
}

int32_t
fldr_collect_datafiles_by_path(xqenv* env, rt_memobj* mem, fldr_load* load)
{
    if (load->n_written == 0) {
        load->first_written = load->first_file;
        load->last_written = load->last_file;
        load->n_written = load->n_files;
    }
    load->first_file = nullptr;
    load->last_file = nullptr;
    load->n_files = 0;
    for (const fldr_data_file* entry = load->first_written; entry != nullptr; entry = entry->next) {
        char path[kEntryPathMax + 3];
        if (entry->file.path[0] == '\0' || fldr_dir_path_format(entry->file.path, path) != 0) {
            return kBadPath;
        }
        char base[kEntryPathMax + 3];
        std::vector<std::string> patterns;
        fldr_get_wildchar_node(path, base, &patterns);
        if (!is_dir(base)) {
            return kBadPath;
        }
        fldr_collect_files_from_dir(env, mem, load, entry, base,
                                    patterns.empty() ? nullptr : &patterns, 0);
    }
    return 0;
}

}  // extern "C"
