#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "xq/utl.h"

namespace {

std::string
join_dir(const char* dir, const char* sub, const char* name)
{
    std::string path(dir);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += sub;
    path += name;
    return path;
}

using FdName = char[40];

void
fd_name(int fd, FdName& out)
{
    snprintf(out, sizeof(out), "/proc/self/fd/%d", fd);
}

// The loader keeps every name an object was opened under, and hands that object to
// a later open of the same name: "/proc/self/fd/N" must not lead a later load to
// the object of an earlier one. So the descriptor behind each such name stays held
// while its object may be loaded, and a file loaded again is opened under the name
// held for it. One entry per file, process-wide, under a mutex a library's
// constructor may take again; a full table keeps a descriptor for good.
struct Held {
    void* handle;
    int fd;
    dev_t dev;
    ino_t ino;
};
constexpr int kHeldMax = 64;
pthread_mutex_t g_held_mu = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
Held g_held[kHeldMax];
int g_n_held = 0;

// After a close of handle: the descriptors of its files go once no object is
// loaded under their names any more.
void
release(void* handle)
{
    pthread_mutex_lock(&g_held_mu);
    for (int i = 0; i < g_n_held;) {
        if (g_held[i].handle != handle) {
            i++;
            continue;
        }
        FdName name;
        fd_name(g_held[i].fd, name);
        void* still = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (still != nullptr) {
            dlclose(still);
            i++;
            continue;
        }
        close(g_held[i].fd);
        g_held[i] = g_held[--g_n_held];
    }
    pthread_mutex_unlock(&g_held_mu);
}

}  // namespace

void*
xq_dlopen_without_path(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    return dlopen(path, RTLD_NOW);
}

void*
xq_dlopen_fd(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        return nullptr;
    }
    pthread_mutex_lock(&g_held_mu);
    void* h = nullptr;
    int i = 0;
    while (i < g_n_held && !(g_held[i].dev == st.st_dev && g_held[i].ino == st.st_ino)) {
        i++;
    }
    if (i < g_n_held) {
        // The held descriptor is the same file, so its name is as good as ours.
        FdName name;
        fd_name(g_held[i].fd, name);
        h = dlopen(name, RTLD_NOW);
        if (h != nullptr) {
            g_held[i].handle = h;
        }
    } else if (int own = fcntl(fd, F_DUPFD_CLOEXEC, 0); own >= 0) {
        FdName name;
        fd_name(own, name);
        h = dlopen(name, RTLD_NOW);
        if (h == nullptr) {
            close(own);
        } else if (g_n_held < kHeldMax) {
            g_held[g_n_held++] = Held{h, own, st.st_dev, st.st_ino};
        }
    }
    pthread_mutex_unlock(&g_held_mu);
    return h;
}

void*
xq_dlopen2(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    /* The caller chose an explicit place. */
    if (name[0] == '/' || name[0] == '.') {
        return dlopen(name, RTLD_NOW);
    }
    /* The working directory is left out on purpose: whoever controls it would
     * choose the code loaded as the crypto, TLS or compression library. */
    char home[257];
    if (get_env_xqhome(home)) {
        static const char* const kSubdirs[] = {"bin/", "bin/dependencies/"};
        for (const char* sub : kSubdirs) {
            std::string path = join_dir(home, sub, name);
            void* handle = dlopen(path.c_str(), RTLD_NOW);
            if (handle != nullptr) {
                return handle;
            }
        }
    }
    return dlopen(name, RTLD_NOW);
}

void*
xq_dlsym(void* handle, const char* symbol)
{
    if (handle == nullptr || symbol == nullptr) {
        return nullptr;
    }
    return dlsym(handle, symbol);
}

int
xq_dlclose(void* handle)
{
    if (handle == nullptr) {
        return 0;
    }
    const int rc = dlclose(handle) == 0 ? 0 : -1;
    release(handle);
    return rc;
}
