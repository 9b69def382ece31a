/* A stand-in, until the binary control file's reader and writer complete it:
 * registration of the control file and the temporary control file, the part of the
 * control-file registry that the parameter-file reader needs. Each list holds at most
 * one path, with its own copy of the text. */
#include <string.h>

#include "ini_fam.h"
#include "xq/os.h"
#include "xq/os_file.h"

namespace {

struct ctl_path_lst {
    uint32_t count;
    char* path;
};

ctl_path_lst g_ctl_lst;
ctl_path_lst g_temp_ctl_lst;

void ctl_lst_add(ctl_path_lst* lst, const char* path, int32_t force)
{
    if (path == nullptr || lst->count != 0)
        return;
    if (!os_file_path_is_dfs(path) && !os_file_path_is_asm(path) && force == 0 &&
        !os_file_is_exist(path))
        return;
    size_t len = strlen(path);
    char* copy = (char*)os_malloc(len + 1);
    if (copy == nullptr)
        return;
    memcpy(copy, path, len + 1);
    lst->path = copy;
    lst->count = 1;
}

int32_t ctl_lst_has(const ctl_path_lst* lst, const char* path)
{
    return path != nullptr && lst->count != 0 && strcmp(lst->path, path) == 0;
}

void ctl_lst_free(ctl_path_lst* lst)
{
    os_free(lst->path);
    lst->path = nullptr;
    lst->count = 0;
}

}  // namespace

extern "C" {

void ctl_sys_add_file(const char* path, int32_t force)
{
    ctl_lst_add(&g_ctl_lst, path, force);
}

int32_t ctl_sys_file_exist(const char* path)
{
    return ctl_lst_has(&g_ctl_lst, path);
}

void ctl_sys_destory(void)
{
    ctl_lst_free(&g_ctl_lst);
}

void temp_ctl_sys_add_file(const char* path, int32_t force)
{
    ctl_lst_add(&g_temp_ctl_lst, path, force);
}

int32_t temp_ctl_sys_file_exist(const char* path)
{
    return ctl_lst_has(&g_temp_ctl_lst, path);
}

void temp_ctl_sys_destory(void)
{
    ctl_lst_free(&g_temp_ctl_lst);
}

}  // extern "C"
