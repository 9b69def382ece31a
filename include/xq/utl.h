/* General utilities shared by every program of the product: strings, clocks and
 * random numbers, checksums and folds, dynamic loading, environment and paths. */
#ifndef XQ_UTL_H
#define XQ_UTL_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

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
XQ_API char* utl_trunc_str_ex(const char* text, char* out, uint32_t length, uint32_t* out_length);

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
XQ_API int utl_string_to_bool(int32_t mode, const char* text, uint32_t length, int32_t blank_count,
                              void* reserved);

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

/* Loads the library file open at fd (through /proc/self/fd), binding all symbols at
 * once: the file judged is the file loaded, whatever its name leads to by now. The
 * caller may close fd afterwards. Handle or null. */
XQ_API void* xq_dlopen_fd(int fd);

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

/* ---- Connect strings ---- */

/* Sizes of the connect-string texts, terminator included. */
#define UTL_UID_NAME_SIZE 129 /* user, password */
#define UTL_UID_SVR_SIZE 257 /* server: a service name, host:port or [v6]:port */
#define UTL_UID_SVR_OPTS_SIZE 32768

/* Extension options of a connect string, read by the login. The SSL password, UKEY
 * PIN and new password are secrets: no routine prints, traces or logs this record. */
typedef struct utl_uid_ext {
    int16_t mpp_type; /* -1 not given, 0 GLOBAL, 1 LOCAL */
    int16_t inet_type; /* -1 not given, 0 TCP, 1 UDP, 2 IPC, 3 RDMA, 4 UNIXSOCKET */
    int16_t osauth_type; /* -1 not given, 1 SYSDBA, 2 SYSSSO, 3 SYSAUDITOR, 4 AUTO,
                            * 5 USERS */
    char ssl_path[257];
    char ssl_pwd[513];
    char ukey_name[129];
    char ukey_pin[513];
    char shake_crypto[129];
    char user_new_pwd[129];
    uint8_t fe_mode; /* 1 TRUE, 0 FALSE */
    char svr_suffix[129];
    char svr_opts[UTL_UID_SVR_OPTS_SIZE]; /* name=value items joined by "," */
    uint32_t svr_opts_len;
} utl_uid_ext;

/* Clears the record: the three choices -1, fe_mode 0, every text empty, length 0. */
XQ_API void utl_init_uid_ext(utl_uid_ext* ext);

/* Reads a connect string
 *
 *     [user][/password][@server][{name=value,...}]
 *
 * with blanks around the whole text and around each part ignored. user and password
 * may be written in double quotes (a doubled quote stands for one), which lets them
 * hold '/', '@', '{' or blanks; an unquoted password runs to the first '@' or '{'.
 * server is a name, host:port, [IPv6]:port or a bare ":port", stored as
 * "LOCALHOST:port"; a port is 1 to 5 digits up to 65535. Option values may be quoted
 * the same way. Client options (names without regard to case): MPP_TYPE (GLOBAL,
 * LOCAL), INET_TYPE (TCP, UDP, IPC, RDMA, UNIXSOCKET), OSAUTH_TYPE (SYSDBA, SYSSSO,
 * SYSAUDITOR, AUTO, USERS), SSL_PATH, SSL_PWD, UKEY_NAME, UKEY_PIN, SHAKE_CRYPTO,
 * USER_NEW_PWD, FE_MODE (a boolean text), SVR_SUFFIX; any other name=value item goes
 * to ext->svr_opts. ext is expected cleared by utl_init_uid_ext.
 * REQUIRES: user and password hold UTL_UID_NAME_SIZE bytes, server UTL_UID_SVR_SIZE.
 * Returns 0 when the text was read; 1 when it is malformed (a missing text, an
 * unclosed quote or brace, an empty or bad option, a repeated client option, a bad
 * port, a part too long for its field): the outputs are then emptied and ext
 * cleared, so no part of a secret stays behind. *pwd_given (when not null) is 1 when
 * the text held a password part, else 0. */
XQ_API int32_t utl_resolve_userid_low(const char* text, char* user, char* password, char* server,
                                      utl_uid_ext* ext, int32_t* pwd_given);

/* ---- Configuration texts and names ---- */

/* 1 when each of the first length bytes is a digit 0-9 (also for length 0), else 0. */
XQ_API int utl_str_is_digit(const char* text, uint32_t length);

/* 1 for an optional '+' or '-' followed by digits with at most one '.' among them
 * (the empty text and a lone sign also give 1); else 0 (also for null). */
XQ_API int utl_str_is_digit_include_and_sign(const char* text);

/* Cuts text at each ',' in place and stores up to max_n non-empty pieces, each cut
 * to 128 characters, in names. Returns the number stored; 0 for null, empty or
 * max_n 0. */
XQ_API uint32_t utl_str_to_name_arr(char* text, uint32_t max_n, char (*names)[129]);

/* 1 when id is among the first count entries of ids, else 0. */
XQ_API int utl_is_id_in(uint32_t count, const uint16_t* ids, uint16_t id);

/* Exact comparison of two file names (this system's file names are case-sensitive):
 * negative, 0 or positive; null sorts first. */
XQ_API int xq_os_filename_cmp(const char* left, const char* right);

/* 1 when path names a root directory: one or more '/' or '\' alone, or a drive
 * letter with a colon and optional separators ("C:", "C:\"); else 0. */
XQ_API int is_root_dir(const char* path);

/* Copies path to out and cuts its last component n times ('/' and '\' separate;
 * trailing separators go first); stops early when no separator is left or the text
 * is a root directory, which is never cut ("/a" becomes "/"). Returns the number of
 * components cut. REQUIRES: out holds strlen(path) + 1 bytes. */
XQ_API uint32_t utl_get_parent_dir(const char* path, uint32_t n, char* out);

/* Splits list at sep into entries (blanks around each cut, empty ones skipped) of at
 * most 256 characters, stored at 257-byte strides in table, and their number in
 * *out_n. reserved: pass 0. 0; -4552 for an entry too long; -803 for more than
 * max_n entries. REQUIRES: table holds max_n * 257 bytes. */
XQ_API int32_t utl_path_arg_decode(const char* list, char sep, uint32_t max_n, int32_t reserved,
                                   uint32_t* out_n, char* table);

/* The number of '/'-separated pieces of text (0 for null or empty), also stored in
 * *count. */
XQ_API int32_t utl_cfg_get_ip_port_num(const char* text, int16_t* count);

/* Copies the '/'-separated pieces of text into consecutive 257-byte slots of pieces
 * and their number into *count (0 for null or empty); returns the number, or -803
 * (nothing counted) when a piece has more than 256 characters.
 * REQUIRES: pieces has a slot for every piece (see utl_cfg_get_ip_port_num). */
XQ_API int32_t utl_cfg_get_ip_port_str(const char* text, int16_t* count, char (*pieces)[257]);

/* Splits "host:port" at the last colon. host: "localhost" (any case), a dotted IPv4
 * address, a domain name, or an IPv6 address in brackets (stored without them).
 * 0; -803 for no colon, a colon first, a bad host or one over 256 characters;
 * -2129 for a port that is empty, longer than 5 characters, not all digits or above
 * 65535. The port is unsigned: 65535 does not fit a signed 16-bit field.
 * REQUIRES: host holds 257 bytes. */
XQ_API int32_t utl_cfg_split_ip_port(const char* text, char* host, uint16_t* port);

/* 1 when two dotted IPv4 addresses lie in one subnet: the mask is that of the local
 * interface holding the first address, else /24. 0 otherwise or for bad texts. */
XQ_API int utl_is_same_subnet(const char* ip_a, const char* ip_b);

/* The first non-loopback local IPv4 address in dotted form into buf, "127.0.0.1"
 * when there is none. Returns buf. REQUIRES: buf holds 16 bytes. */
XQ_API char* ip_get_first_local_ip(char* buf);

/* Password-policy bits. */
#define PWD_POLICY_NOT_USER_NAME 0x01u
#define PWD_POLICY_MIN_LEN 0x02u
#define PWD_POLICY_MIXED_CASE 0x04u
#define PWD_POLICY_DIGIT 0x08u
#define PWD_POLICY_SPECIAL 0x10u
#define PWD_MAX_LEN 48

/* Checks password (null counts as empty) against the policy bits: 0; -2504 for 49
 * characters or more, or (bit 2) fewer than min_len; -2160 (bit 1) equal to user
 * ignoring case; -2502 when bit 4 (lower- and upper-case letters), bit 8 (a digit) or
 * bit 16 (one of ~!@#$%^&*()_+|-=\{}[]:;'<>?,./ or the grave accent) is not met.
 * security_mode is not read. */
XQ_API int32_t passwd_policy_check(const char* user, const char* password, uint32_t policy,
                                   uint32_t min_len, int32_t security_mode);

/* 1 for a valid password-policy value: below 32 with its low four bits all set (15,
 * 31), else 0. */
XQ_API int xq_check_passwd_policy(uint32_t value);

/* ---- BFILE and LOB references ---- */

/* Trims trailing blanks (0x20) from *length, then checks "directory:file": 0 when
 * there is no colon, the directory has 129 bytes or more, a second colon follows or
 * the file name has 257 bytes or more; else 1 with *is_null 1 when either part is
 * empty (else 0). The text is not changed. */
XQ_API int utl_is_valid_bfile_str(const char* text, uint32_t* length, int32_t* is_null);

/* A length above 9: when the text holds a colon and a second one after it, *length
 * becomes the second colon's offset and that position is returned; else null with
 * *length unchanged. */
XQ_API const char* utl_trunc_bfile_id(const char* text, uint16_t* length);

/* Checks a BFILE locator "directory:file[:id]": the first colon at offset 1 to 128;
 * with a second colon a file part of 1 to 256 bytes and exactly 10 digits or blanks
 * after it, *length then cut before the second colon; without one a file part of 1
 * to 256 bytes. 0, or -2255. */
XQ_API int32_t utl_trunc_bfile_id_ex(const char* text, uint32_t* length);

/* Splits a BFILE text into directory (buffer of 129 bytes) and file name (257) and
 * the id after a second colon (exactly 10 digits or blanks, blanks skipped; else 0).
 * Both buffers are emptied first; a directory of 129 bytes or more (or no colon)
 * fills nothing, a file name of 257 bytes or more is left empty. */
XQ_API void utl_get_bfile_info(const char* text, uint32_t length, char* dir, char* file,
                               int32_t* id);

/* A plain LOB reference "file:offset:length". REQUIRES: file holds 257 bytes.
 * 0; -9114 without a first or second colon; -9107 for an empty file name or one of
 * 257 bytes or more; -9110 for an offset empty, over 20 characters, not all digits or
 * beyond 64 bits; -9109 for a length empty, not starting with a digit or '-', or
 * with 0 or 11 and more digits, or outside 32 bits; -9110 for a non-digit among the
 * length's digits. */
XQ_API int32_t utl_lob_get_info(const char* text, char* file, uint64_t* offset, int32_t* length);

/* A reference of the other form "file.offset.length/": the text is cut in place at
 * the slash and the dots. REQUIRES: file holds 257 bytes. 0; -9114 without a slash
 * or without two dots before it; -9109 for a length part empty, over 20
 * characters, not starting with a digit or '-', holding a non-digit or outside 32
 * bits; -9110 for an offset part empty, over 20 characters, holding a non-digit or
 * beyond 64 bits; -9107 for a file name empty or over 256 bytes. */
XQ_API int32_t utl_lob_get_info_db2(char* text, char* file, uint64_t* offset, int32_t* length);

/* ---- Row-id layout of old servers ----
 *
 * The old 64-bit packed row id holds, from the top, nb node bits, then the table id,
 * then rb row bits, with nb + table bits + rb = 64. With several nodes (MPP_INI or
 * DPC_MODE non-zero and MAX_EP_SITES above 1) nb = ceil(log2(MAX_EP_SITES)), at most
 * 20; else nb = 0. rb = 48 while nb <= 6 (the table id keeps 16 - nb bits), else 44
 * (20 - nb bits), so a table id never has fewer than 10 bits up to 1024 nodes.
 * Largest page (table) number = 2^(table bits) - 1; largest node number =
 * 2^nb - 1 (0 for nb 0). */
XQ_API uint32_t utl_rowid_get_n_bits_for_epno_org(uint32_t max_ep_sites, uint32_t mpp_ini,
                                                  uint32_t dpc_mode);
XQ_API uint32_t utl_rowid_get_n_bits_for_real_org(uint32_t max_ep_sites, uint32_t mpp_ini,
                                                  uint32_t dpc_mode);
XQ_API uint32_t utl_rowid_get_max_hpno_org(uint32_t max_ep_sites, uint32_t mpp_ini,
                                           uint32_t dpc_mode);
/* ep_bits: the node bits of utl_rowid_get_n_bits_for_epno_org. */
XQ_API uint32_t utl_rowid_get_max_epno_org(uint32_t ep_bits, uint32_t mpp_ini, uint32_t dpc_mode);

XQ_EXTERN_C_END

#endif
