/* OS layer: opening and trusting files that someone else may have planted or
 * changed. For files in folders other users can write (a shared working folder, a
 * log folder under the shared temporary folder) and for files whose owner and mode
 * are their only protection.
 *
 * Each refusal gives a short reason in why (why_size bytes, OS_SAFE_WHY_SIZE is
 * enough; why may be null): "is a symbolic link", "is not a
 * regular file", "is owned by uid N ...", "has N hard links", "is readable or
 * writable by group or others (mode 0644)", "leads out of the folder", "lies in
 * <folder>, ...", "cannot be opened: <system text>", with the control characters
 * of the names in it shown as os_refusal_format shows them. A reason is built to
 * the room why_size gives it: a folder or link it names is shortened around "..."
 * (never inside a character or an escape) and what is wrong there stays whole.
 * None of them writes to the event log, which opens its own files through them. */
#ifndef XQ_OS_SAFE_H
#define XQ_OS_SAFE_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

XQ_EXTERN_C_BEGIN

/* Half a refusal's text (OS_REFUSAL_TEXT_SIZE): a reason this size goes whole into
 * the text that names its file first, with room left for that name. */
#define OS_SAFE_WHY_SIZE 256
/* What os_file_open_safe demands beyond a regular file reached without a link. */
#define OS_SAFE_OWNED 0x1u /* owned by this process's effective user */
#define OS_SAFE_ONE_NAME 0x2u /* no other hard link: the name is the file's only one */
#define OS_SAFE_PRIVATE 0x4u /* no permission bit for group or others */
#define OS_SAFE_FOLLOW 0x8u /* a link at the name is followed (the file it leads to is checked) */
#define OS_SAFE_TRUSTED 0x10u /* owned by this user or root and writable by no one else */
/* A file this process writes: its own, under this one name. */
#define OS_SAFE_WRITER (OS_SAFE_OWNED | OS_SAFE_ONE_NAME)

/* Opens path with open(2)'s flags (O_CLOEXEC added) so that a name planted by
 * someone else decides nothing: a link at the name is refused unless need has
 * OS_SAFE_FOLLOW, a FIFO or device cannot hold the open (O_NONBLOCK while opening,
 * cleared after), only a regular file passing need is kept (a folder with
 * O_DIRECTORY; either with O_PATH), and O_TRUNC empties the file only after it
 * passed. perm is the mode of a file O_CREAT makes. The descriptor, or -1 with
 * errno (ELOOP, EINVAL, ENOTDIR, EPERM or the open's) and why. */
XQ_API int32_t os_file_open_safe(const char* path, int32_t flags, int32_t perm, uint32_t need,
                                 char* why, size_t why_size);
/* The same for name looked up in the folder dir_fd (AT_FDCWD: the working folder),
 * as openat(2): files made in a folder that was opened and judged once stay in it
 * whatever its name leads to later. */
XQ_API int32_t os_file_open_safe_at(int32_t dir_fd, const char* name, int32_t flags, int32_t perm,
                                    uint32_t need, char* why, size_t why_size);
/* Opens a file or folder whose content decides something (a library loaded, a
 * settings file, a log folder) so that no one but this user or root can have chosen
 * what is opened, and the caller uses the descriptor, never the name again. The way
 * is walked from the root down (a relative path from the working folder): every
 * folder on it must be owned by this user or root and writable by no one else
 * unless it is root's and sticky (as /tmp); a link on the way is followed only when
 * it is the user's or root's (its folder passed already). A link at the last name
 * is refused, unless need has OS_SAFE_FOLLOW: then a link there that is the user's
 * or root's is followed and where it leads is walked and judged the same way
 * (another user's is refused, "is a link of uid N"); for files and folders that
 * exist and are read, never for a folder files are made in. What was opened is
 * judged by fstat as os_file_open_safe judges it, with OS_SAFE_TRUSTED added to
 * need. flags: O_RDONLY for a file, with O_DIRECTORY
 * for a folder to list, O_PATH | O_DIRECTORY for a folder to open names in, O_PATH
 * for either kind. Descriptor, or -1 with errno and why ("lies in /x, writable by
 * group or others (mode 0777)", "lies behind /x/l, a link of uid 65534", ...). */
XQ_API int32_t os_path_open_trusted(const char* path, int32_t flags, uint32_t need, char* why,
                                    size_t why_size);
/* Opens dir/name read-only as os_file_open_in_dir_at does, in the folder dir opened
 * as os_path_open_trusted opens a folder (every folder and link on the way judged,
 * no link at its name), so no one but this user or root chooses the folder.
 * Descriptor or -1 with why. */
XQ_API int32_t os_file_open_in_dir(const char* dir, const char* name, uint32_t need, char* why,
                                   size_t why_size);
/* Opens name read-only in the folder dir_fd (opened once, O_PATH | O_DIRECTORY) as
 * os_file_open_safe_at with need, and refuses a name that is absolute, has a link as
 * its last part, or reaches, through a linked folder on its way, a file outside the
 * folder. Descriptor or -1 with why. */
XQ_API int32_t os_file_open_in_dir_at(int32_t dir_fd, const char* name, uint32_t need, char* why,
                                      size_t why_size);
/* 1 when os_path_open_trusted would open path (a file or a folder), else 0 with
 * why. A check only: whoever loads or reads opens with os_path_open_trusted and
 * uses what was opened. */
XQ_API int32_t os_path_check_trusted(const char* path, char* why, size_t why_size);
/* The owner and mode rule for the file an open descriptor refers to: owned by this
 * user or root, writable by no one else. 1, or 0 with why. */
XQ_API int32_t os_fd_check_trusted(int32_t fd, char* why, size_t why_size);
/* 1 when dir is a folder, reached as os_path_open_trusted walks (no link at its
 * last name), that is owned by this user or root, or else writable by no one but
 * its owner. 0 with why otherwise. */
XQ_API int32_t os_dir_check_owner(const char* dir, char* why, size_t why_size);

/* ---- refusals the user sees ----
 * A file or folder a user's setting names and the library refused changes what the
 * call that needed it does (a login without its service-name file goes elsewhere).
 * Its reason goes to the diagnostics of that call where the call keeps them, else
 * to standard error whatever the console switch: a refusal left unseen leaves the
 * user's settings ignored without a word. The texts a call gathers are per
 * thread; within one bracket a text is kept once (one start-up reads the same file
 * for several parts). */
#define OS_REFUSAL_TEXT_SIZE 512
/* Every refusal's text shows each control character as \xHH (an escape 1B as
 * \x1b, a line end as \x0a; the C1 controls in their UTF-8 form as the two bytes,
 * a lone 8-bit one as its byte), every byte that is not part of valid,
 * shortest-form UTF-8, and the characters that reorder or break the line on a
 * screen (the bidirectional marks, embeddings, overrides and isolates, U+2028 and
 * U+2029), so a name cannot move the terminal, forge a line or show itself
 * reversed where the text lands.
 * A format that begins with "%s" and goes on ("%s: <what> not used: it %s") names
 * the file or folder first: when the text does not fit, that name is shortened
 * around "..." (its start and its end kept) and the reason after it stays whole.
 * A format of "%s" alone is cut at its end. */
/* Formats one refusal into text (size bytes; cut as os_refusal_say cuts with
 * size OS_REFUSAL_TEXT_SIZE), its controls shown: the one text for the event log
 * and for os_refusal_say("%s", text). Showing a shown text changes nothing. */
XQ_API void os_refusal_format(char* text, size_t size, const char* fmt, ...) XQ_PRINTF(3, 4);
/* Formats one refusal (cut to OS_REFUSAL_TEXT_SIZE - 1 bytes): queued for the call
 * this thread runs inside os_refusal_capture_begin/end, else on standard error. */
XQ_API void os_refusal_say(const char* fmt, ...) XQ_PRINTF(1, 2);
/* The same straight to standard error, for a refusal no call of the user's waits
 * on (the event log's folder). */
XQ_API void os_refusal_tell(const char* fmt, ...) XQ_PRINTF(1, 2);
/* Opens a call's gathering on this thread; the mark to give to the end. Brackets
 * nest: an inner end leaves what it does not take to the outer one. */
XQ_API int32_t os_refusal_capture_begin(void);
/* 1 when the text went to the call's diagnostics, 0 to leave it. */
typedef int32_t (*os_refusal_take_fn)(void* arg, const char* text);
/* Closes the bracket opened at mark: each text gathered since goes to take (may be
 * null); what take leaves goes to the enclosing bracket, or to standard error. */
XQ_API void os_refusal_capture_end(int32_t mark, os_refusal_take_fn take, void* arg);

XQ_EXTERN_C_END

#endif
