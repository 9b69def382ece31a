/* General utilities shared by every program of the product: strings, clocks and
 * random numbers, checksums and folds, dynamic loading, environment and paths. */
#ifndef XQ_UTL_H
#define XQ_UTL_H

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* ---- Strings (ASCII rules; bytes above 0x7F are never case-mapped) ---- */

/* Length in bytes up to the zero byte; 0 for a null text. */
XQ_API uint32_t xq_strlen(const char* text);

/* Case-insensitive comparison like strcasecmp: negative, 0 when equal, positive.
 * A null text sorts before any other text; two nulls are equal. */
XQ_API int xq_stricmp(const char* left, const char* right);

/* As xq_stricmp over at most n bytes; 0 for n 0. */
XQ_API int xq_strnicmp(const char* left, const char* right, size_t n);

/* As xq_strnicmp; env is not read (kept for the callers that pass their own). */
XQ_API int xq_strncmp_ncs(xqenv* env, const char* left, const char* right, size_t n);

/* Copies at most n characters of source (null copies as empty), fills the rest of
 * dest[0..n) with zero bytes and writes a zero byte at dest[n].
 * REQUIRES: dest holds n + 1 bytes. Returns dest. */
XQ_API char* xq_strncpy(char* dest, const char* source, size_t n);

/* First occurrence of part in text ignoring case; text for an empty part; null when
 * absent or either is null. */
XQ_API char* xq_stristr(const char* text, const char* part);

/* Upper-cases the ASCII letters of text in place; returns text (null stays null). */
XQ_API char* xq_strupr(char* text);

/* ASCII case mapping of one character; other values are returned unchanged. */
XQ_API int xqupper(int c);
XQ_API int xqlower(int c);

/* Formats into buf, storing at most size - 1 bytes and a zero byte. Returns the
 * number of bytes stored (never more than size - 1); size 0 writes nothing and
 * returns 0; a format error stores an empty text and returns 0. */
XQ_API int xq_snprintf(char* buf, size_t size, const char* fmt, ...) XQ_PRINTF(3, 4);

/* 1 for a space or a tab, else 0. */
XQ_API int utl_is_space(int c);

/* The text after its leading blanks (space, tab), looking at no more than length
 * bytes and stopping at a zero byte. Null stays null. */
XQ_API char* utl_trim_space_left(const char* text, uint32_t length);

/* Cuts the blanks (space, tab) at the end of the text first..last (last is its
 * final character) by writing a zero byte after the last non-blank; an all-blank
 * text becomes empty. Returns the new length. REQUIRES: last + 1 is writable. */
XQ_API uint32_t utl_trim_space_right(char* first, char* last);

/* Copies the first length bytes of text without leading and trailing spaces (0x20
 * only) to out, adds a zero byte and stores the copied length in *out_length (0 for
 * an all-blank text). REQUIRES: out holds length + 1 bytes. Returns out. */
XQ_API char* utl_trunc_str_ex(const char* text, char* out, uint32_t length,
                              uint32_t* out_length);

/* Copies the zero-terminated text to out writing every occurrence of c twice, adds
 * a zero byte and returns the length written. REQUIRES: out holds
 * 2 * strlen(text) + 1 bytes. */
XQ_API uint32_t dup_chr(const char* text, char* out, char c);

/* Decimal text of value (no zero byte) into buf and its length into *length.
 * size above 11 counts as 11. Returns 0, or -6149 (writing nothing) when the text
 * does not fit in size bytes. */
XQ_API int str_from_int(int32_t value, uint32_t size, char* buf, int32_t* length);

/* Byte length of a text up to its zero byte; with wide set, the bytes before the
 * first two-byte zero unit (counted in steps of two). 0 for null. */
XQ_API uint32_t xq_mb_len(const char* text, int wide);

/* Writes a zero byte at buf[length] and, with wide set, another at buf[length + 1]. */
XQ_API void xq_mb_set_end(char* buf, uint32_t length, int wide);

/* value rounded up to a multiple of alignment. REQUIRES: alignment a power of two. */
XQ_API uint64_t xq_calc_align(uint64_t value, uint64_t alignment);

/* Signed 64-bit decimal: optional white space, an optional sign, digits, nothing
 * after them. *code: 0; -6128 when characters follow the number or there is no
 * digit; -6102 on overflow. Any failure returns 0. */
XQ_API int64_t xq_atoi64_with_code(const char* text, int* code);

/* Boolean text: 1 true, 0 false, 2 not a boolean. Blanks (0x20) around the text are
 * ignored. Mode 4: leading '0' characters are skipped and only "1" gives 1, anything
 * else 0. Other modes, ignoring case: 1, y, t, on, yes, true give 1; 0, n, f, no,
 * off, false give 0. blank_count and reserved do not change the result. */
XQ_API int utl_string_to_bool(int32_t mode, const char* text, uint32_t length,
                              int32_t blank_count, void* reserved);

/* Constant text of a boolean: mode 4 "1"/"0", else "TRUE"/"FALSE" (value 1 is
 * true); its length goes to *length when length is not null. */
XQ_API const char* utl_bool_to_string(int32_t mode, int32_t value, int32_t* length);

/* 1 for a database or instance name: a letter, '_' or '$' first, then letters,
 * digits, '_' or '$'; else 0 (also for null or empty). */
XQ_API int utl_is_valid_db_or_ins_name(const char* text);

/* 1 when the first length bytes hold no line feed, else 0. */
XQ_API int utl_check_line_break(const char* text, uint32_t length);

/* Number of occurrences of c in the first length bytes. */
XQ_API uint32_t utl_get_chr_count(const char* text, uint32_t length, char c);

/* ---- Clocks and random numbers ---- */

/* Monotonic milliseconds; callers that keep 32 bits truncate. */
XQ_API int64_t xq_get_tick_count(void);

/* Milliseconds from start to end of two 32-bit ticks: end - start, or
 * 0xFFFFFFFF - start + end after a wrap-around. */
XQ_API uint32_t xq_get_tick_count_interval(uint32_t start, uint32_t end);

/* Monotonic microseconds. */
XQ_API uint64_t xq_get_usec_tick_count(void);

/* Microseconds from earlier to later (modulo 2^64, so a wrap is handled). */
XQ_API uint64_t xq_get_usec_tick_count_interval(uint64_t earlier, uint64_t later);

/* Real-time clock as Unix seconds and microseconds; tz is not read. 0 or -1. */
XQ_API int utl_gettimeofday(struct timeval* tv, void* tz);

/* Current offset of local time from UTC in minutes east, daylight saving included. */
XQ_API int32_t utl_get_local_tz(void);

/* Pseudo-random double in [0, 1) from two process-wide seeds (thread-safe). */
XQ_API double utl_rand(void);

/* Seeds the C library generator with seed and returns rand() / 2147483647. */
XQ_API double utl_rand_seed(double seed);

/* 64-bit pseudo-random number (thread-safe; not for keys or secrets). */
XQ_API uint64_t utl_rand_ulint64(void);

/* ---- Checksums and folds ---- */

/* CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial all ones, final complement):
 * the value of zlib's crc32(0, data, length). */
XQ_API uint32_t utl_calc_crc32(const void* data, size_t length);

/* 32-bit fold: h = 16777619; per byte h = (h ^ byte) * 16777619; h ^ 0x62946a4f. */
XQ_API uint32_t utl_hash_get_bkdr_fold(const void* bytes, uint32_t length);

/* MurmurHash64A of the bytes (blocks read little-endian), seed as unsigned 32 bits. */
XQ_API uint64_t utl_murmurhash64a(const void* bytes, uint32_t length, uint32_t seed);

/* Case-insensitive additive fold: sum of the bytes taken as signed characters, a-z
 * counted as A-Z, modulo 2^32. 0 for null. */
XQ_API uint32_t xq_hash_get_fold(const char* text);

/* The same fold over length bytes. */
XQ_API uint32_t hash_get_fold_ex(const char* bytes, uint32_t length);

/* ---- Dynamic loading ---- */

/* Loads a shared library binding all symbols at once. A name that is absolute or
 * begins with '.' is opened as given; any other name is tried in $XQ_HOME/bin, then
 * $XQ_HOME/bin/dependencies, then by the system's search. The working directory is
 * never searched implicitly (whoever controls it would choose the code loaded).
 * Returns the handle or null. */
XQ_API void* xq_dlopen2(const char* name);

/* Opens exactly the given path, binding all symbols at once; handle or null. */
XQ_API void* xq_dlopen_without_path(const char* path);

/* Address of an exported symbol or null (also for a null handle or name). */
XQ_API void* xq_dlsym(void* handle, const char* symbol);

/* Closes a handle of xq_dlopen2 / xq_dlopen_without_path; 0, or -1 (null ignored: 0). */
XQ_API int xq_dlclose(void* handle);

/* ---- Environment, paths, names ---- */

/* 1 and $XQ_HOME in buf when it is set, not empty and shorter than 257 characters;
 * else 0 with buf untouched. REQUIRES: buf holds 257 bytes. */
XQ_API int get_env_xqhome(char* buf);

/* 1 and $XQ_SVC_PATH in buf when its value has 1 to 256 characters; else 0 with
 * buf untouched. REQUIRES: buf holds 257 bytes. */
XQ_API int get_env_xqsvc_path(char* buf);

/* 1 and the working directory with a trailing '/' in buf; 0 when it cannot be read
 * or does not fit in size bytes. */
XQ_API int get_current_dir(char* buf, uint32_t size);

/* Removes one trailing '/' or '\' from a path longer than one character, in place;
 * returns the length before the cut (0 for null). */
XQ_API uint32_t cut_path_end_dir(char* path);

/* File-name part after the last '/' or '\' into out; 1, or 0 for a null path.
 * REQUIRES: out holds strlen(path) + 1 bytes. */
XQ_API int utl_cut_path(const char* path, char* out);

/* Directory part before the last '/' or '\' into out ("/" for a file in the root).
 * Without a separator: "+" or "$" when the path begins with one, else the working
 * directory (without trailing '/'). 1, or 0 for a null path or an unreadable working
 * directory. REQUIRES: out holds strlen(path) + 1 bytes and at least 257. */
XQ_API int utl_cut_path_filename(const char* path, char* out);

/* Part before the last '/' (the whole path when it has none) into out. 0, or -6108
 * when it does not fit in out_size bytes with its zero byte (or on a null path). */
XQ_API int utl_path_get_dir(const char* path, char* out, uint32_t out_size);

/* 1 for a storage-server path ("+" first), a distributed-file-system path ("$"
 * first) or an absolute Unix path; 0 for null, empty and everything else. */
XQ_API int is_absolute_dir(const char* path);

/* is_absolute: 1 when the path is absolute in Unix form ("/..."), Windows form
 * ("C:\", "C:/", "\\server") or starts with "+" or "$"; is_windows: 1 when the
 * Windows form matched. */
typedef struct utl_abs_dir {
    int32_t is_absolute;
    int32_t is_windows;
} utl_abs_dir;
XQ_API utl_abs_dir utl_is_absolute_dir_ex(const char* path);

/* 0 when every character after the first is '.' or '/' (a path naming only a root),
 * else 1. */
XQ_API int is_valid_absolute_path(const char* path);

/* 1 for a dotted IPv4 address (at least 7 characters, four parts of 1..3 digits
 * without a leading zero, each 0..255, one dot accepted after the fourth); else 0. */
XQ_API int ip_validate(const char* text);

/* 1 for an IPv6 address (optional [brackets], zone id or prefix after '%' or '/',
 * "::", IPv4 tails and ":*" tails); else 0. */
XQ_API int ipv6_validate(const char* text);

/* 1 for a valid IPv4 or IPv6 address or "localhost" (any case), else 0. */
XQ_API int utl_ip_is_valid(const char* text);

/* Product version text to number: an optional leading "V", then four dot-separated
 * decimal numbers a.b.c.d with d ended by "-" (a, b, c below 100, d below 10000).
 * Returns a << 24 | b << 16 | c << 8 | (d & 0xFF), or 0 for any other form. */
XQ_API uint32_t utl_version_to_number(const char* text);

/* Operating-system name (e.g. "Linux") into buf; 1, or 0 when it cannot be read or
 * does not fit (buf then holds an empty text when size > 0). */
XQ_API int xq_get_os(char* buf, uint32_t size);

/* Login name of the user running the process into buf (at most 128 bytes and a
 * zero byte; empty when unknown). REQUIRES: buf holds 129 bytes. */
XQ_API void utl_get_os_login_name(char* buf);

/* The platform's text for an error number (a per-thread buffer, valid until the
 * thread's next call); release it with utl_strerror_free. */
XQ_API char* utl_strerror(int errnum);
XQ_API void utl_strerror_free(char* text);

XQ_EXTERN_C_END

#endif
