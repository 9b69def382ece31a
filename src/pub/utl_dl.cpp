#include <dlfcn.h>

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
    return dlclose(handle) == 0 ? 0 : -1;
}
