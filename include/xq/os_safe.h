/* OS layer: opening and trusting files that someone else may have planted or
 * changed. For files in folders other users can write (a shared working folder, a
 * log folder under the shared temporary folder) and for files whose owner and mode
 * are their only protection.
 *
 * Each refusal gives a short reason in why (why_size bytes, OS_SAFE_WHY_SIZE is
 * enough; why may be null): "is a symbolic link", "is not a
 * regular file", "is owned by uid N ...", "has N hard links", "is readable or
 * writable by group or others (mode 0644)", "leads out of the folder", "does not
 * exist", "cannot be opened: <system text>". None of them writes to the event log,
 * which opens its own files through them. */
#ifndef XQ_OS_SAFE_H
#define XQ_OS_SAFE_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

XQ_EXTERN_C_BEGIN

#define OS_SAFE_WHY_SIZE 128
/* What os_file_open_safe demands beyond a regular file reached without a link. */
#define OS_SAFE_OWNED 0x1u /* owned by this process's effective user */
#define OS_SAFE_ONE_NAME 0x2u /* no other hard link: the name is the file's only one */
#define OS_SAFE_PRIVATE 0x4u /* no permission bit for group or others */
#define OS_SAFE_FOLLOW 0x8u /* a link at the name is followed (the file it leads to is checked) */
/* A file this process writes: its own, under this one name. */
#define OS_SAFE_WRITER (OS_SAFE_OWNED | OS_SAFE_ONE_NAME)

/* Opens path with open(2)'s flags (O_CLOEXEC added) so that a name planted by
 * someone else decides nothing: a link at the name is refused unless need has
 * OS_SAFE_FOLLOW, a FIFO or device cannot hold the open (O_NONBLOCK while opening,
 * cleared after), only a regular file passing need is kept, and O_TRUNC empties the
 * file only after it passed. perm is the mode of a file O_CREAT makes. The
 * descriptor, or -1 with errno (ELOOP, EINVAL, EPERM or the open's) and why. */
XQ_API int32_t os_file_open_safe(const char* path, int32_t flags, int32_t perm, uint32_t need,
                                 char* why, size_t why_size);
/* Opens dir/name read-only as os_file_open_safe with need, and refuses a name that
 * is absolute, has a link as its last part, or reaches, through a linked folder on
 * its way, a file outside dir. Descriptor or -1 with why. */
XQ_API int32_t os_file_open_in_dir(const char* dir, const char* name, uint32_t need, char* why,
                                   size_t why_size);
/* 1 when path, links resolved, exists, is owned by this user or root and is
 * writable by no one else (group or others); 0 with why otherwise. The rule for
 * files and folders whose contents steer the process (settings, libraries). */
XQ_API int32_t os_path_check_trusted(const char* path, char* why, size_t why_size);
/* The same rule for the file an open descriptor refers to: judging what was opened
 * leaves no time to swap the name between the check and the read. */
XQ_API int32_t os_fd_check_trusted(int32_t fd, char* why, size_t why_size);
/* 1 when dir, links resolved, is a folder this process may keep its own files in:
 * owned by this user or root, or else writable by no one but its owner. 0 with why
 * for a folder another user made and left writable by others (anyone could plant
 * names there first). */
XQ_API int32_t os_dir_check_owner(const char* dir, char* why, size_t why_size);

XQ_EXTERN_C_END

#endif
