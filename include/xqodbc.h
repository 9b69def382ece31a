/* The ODBC driver's own exports beside the ODBC entry points, which the driver
 * manager's headers declare: start-up, the SQLSTATE table, the browse-connect and
 * class-origin texts, and the data-source settings record with its readers.
 *
 * The settings record carries passwords (PWD, SSL_PWD, UKEY_PIN) in clear because
 * the ODBC output connection string hands them back to the application; no routine
 * of the driver writes a record or a connection string to a trace or a log. */
#ifndef XQODBC_H
#define XQODBC_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/utl.h"

XQ_EXTERN_C_BEGIN

/* The driver's version text (the loader's, which names the product build);
 * static storage. */
XQ_API const char* xqodbc_lib_version(void);

/* Load and unload of the driver: process environment, allocation registry,
 * SQLSTATE hash, installer library and the library-wide conversion settings. Run
 * once each by the library's static start-up object. */
XQ_API void xqodbc_init(void);
XQ_API void xqodbc_deinit(void);

/* One row of the SQLSTATE table: a code of the driver (-71001 ... / 71001 ...), the
 * call interface or the server, its ODBC 3 and ODBC 2 states and, for the driver's
 * own codes, its texts (Chinese forms in GB18030). */
typedef struct ddiag_info {
    int32_t code;
    char state3[6];
    char state2[6];
    const char* text_zhs;
    const char* text_zht;
    const char* text_en;
    struct ddiag_info* next; /* hash chain, set at start-up */
} ddiag_info;

#define DDIAG_INFO_ROWS 229
XQ_API extern ddiag_info ddiag_info_table[DDIAG_INFO_ROWS];

/* Answers of SQLBrowseConnect asking for the server, then for the login. */
XQ_API extern const char BROWSE_CONNECT_DSN[];
XQ_API extern const char BROWSE_CONNECT_SVR[];
/* SQL_DIAG_CLASS_ORIGIN and the subclass origin of the ODBC-specific states. */
XQ_API extern const char DIAG_ISO_CLASS_ORIGIN[];
XQ_API extern const char DIAG_ISO_SUBCLASS_ORIGIN[];

/* ---- driver information ----
 * Texts of SQLGetInfo: "Y", "N", ".", the terms, the collation "GBK", the quote
 * character, the special characters " +-", the X/Open year, the driver's file name
 * and ODBC version, the reserved words (KEYWORDS, comma-separated) and the
 * product's names: DATABASE_NAME, DBMS_NAME (Simplified Chinese) and
 * DBMS_NAME_CN_TRA (Traditional Chinese) in GB18030, DBMS_NAME_EN in ASCII. */
XQ_API extern const char XQ_GET_INFO_YES[];
XQ_API extern const char XQ_GET_INFO_NO[];
XQ_API extern const char XQ_SEPARATOR_DOT[];
XQ_API extern const char XQ_CATALOG_TERM[];
XQ_API extern const char XQ_COLLATION_SEQ[];
XQ_API extern const char XQ_IDENTIFIER_QUOTE_CHAR[];
XQ_API extern const char XQ_PROCEDURE_TERM[];
XQ_API extern const char XQ_SCHEMA_TERM[];
XQ_API extern const char XQ_SPECIAL_CHARACTERS[];
XQ_API extern const char XQ_TABLE_TERM[];
XQ_API extern const char XQ_XOPEN_CLI_YEAR[];
XQ_API extern const char DRIVER_NAME[];
XQ_API extern const char DRIVER_ODBC_VER[];
XQ_API extern const char ODBC_VER_30[];
XQ_API extern const char KEYWORDS[];
XQ_API extern const char OWNER_TERM[];
XQ_API extern const char PROCEDURE_TERM[];
XQ_API extern const char DATABASE_NAME[];
XQ_API extern const char DBMS_NAME[];
XQ_API extern const char DBMS_NAME_CN_TRA[];
XQ_API extern const char DBMS_NAME_EN[];
XQ_API extern const char DRIVER_TYPE[];
/* The ODBC function ids SQLGetFunctions reports as implemented, in its order. */
#define ODBC30_FUNCTION_COUNT 67
XQ_API extern const int32_t ODBC30_FUNCTIONS[ODBC30_FUNCTION_COUNT];

/* ---- data-source settings ---- */

#define INST_TEXT_SIZE 261
#define INST_LINK_ATTR_SIZE 2049

/* Settings gathered for one login. Positions count the pairs of one connection
 * string from 1 (0: the key did not occur). Numbers have an unset value: 2 for the
 * TRUE/FALSE flags, -1 for the percent and the compatible mode, 0 for the code. */
typedef struct inst_dsn_info {
    char dsn[INST_TEXT_SIZE];
    int16_t dsn_pos;
    char driver[INST_TEXT_SIZE];
    int16_t driver_pos;
    char filedsn[INST_TEXT_SIZE];
    int16_t filedsn_pos;
    char assist_connection[INST_TEXT_SIZE];
    char language[INST_TEXT_SIZE];
    char description[INST_TEXT_SIZE];
    char server[INST_TEXT_SIZE];
    char tcp_port[INST_TEXT_SIZE];
    char uid[INST_TEXT_SIZE];
    char pwd[INST_TEXT_SIZE];
    char link_attr[INST_LINK_ATTR_SIZE];
    char savefile[INST_TEXT_SIZE];
    int32_t character_code;
    int32_t fast_insert;
    int32_t rw_separate;
    int32_t rw_separate_percent;
    int32_t force_sql_wchar;
    int32_t compatible_mode;
    int32_t tcname_lower;
    int32_t quote_replace;
    utl_uid_ext ext;
} inst_dsn_info;

/* Empties every text, positions 0, numbers unset, the options record cleared. */
XQ_API void inst_init_dsn_info(inst_dsn_info* info);
/* Reads one key=value pair of text (blanks before the key skipped; key at most 127
 * bytes, value at most 260) into key (128 bytes) and value (261 bytes); *next is the
 * offset behind the separator or at the end. 1, or 0 when no pair can be read. */
XQ_API int32_t inst_read_key_value_pair(const char* text, char* key, char* value, char sep,
                                        int32_t* next);
/* Parses a connection string into info: 1 when every value was accepted, 0 when
 * any was refused (the others are applied; a TCP_PORT that is not decimal text is
 * refused). Stops at the first unreadable pair. The text is read by the characters
 * of the code page its CHARACTER_CODE names, when read in that page it names it
 * again, else byte by byte. */
XQ_API int32_t inst_read_config_attr_str(const char* text, char sep, inst_dsn_info* info);
/* The same for a LINK_ATTR value and its keys; positions are not noted. */
XQ_API int32_t inst_read_config_link_attr_str(const char* text, char sep, inst_dsn_info* info);
/* Notes the position of DSN, DRIVER or FILEDSN; other keys are ignored. */
XQ_API void inst_set_key_seq(inst_dsn_info* info, const char* key, int16_t pos);
/* Fills the still-empty entry keys from ODBC.INI for info->dsn. */
XQ_API void inst_read_dsn(inst_dsn_info* info);
/* Takes the name, reads its ODBC.INI entry and parses its LINK_ATTR: 1 when
 * LINK_ATTR held a refused value or the entry's TCP_PORT was not decimal text (it
 * is then not kept), else 0. */
XQ_API int32_t inst_read_dsn_info(const char* dsn, inst_dsn_info* info);
/* Reads the still-empty keys of a file DSN: 0, or -1 on an installer error (also
 * when the installer library is not loaded). */
XQ_API int32_t inst_read_filedsn(const char* file, inst_dsn_info* info);
/* Writes the non-empty keys (never PWD) to a file DSN: 0 or -1. */
XQ_API int32_t inst_write_filedsn(const char* file, const inst_dsn_info* info);
/* Fills the unset settings of dst from src; dst's values win. */
XQ_API void inst_copy_more_dsn_info(inst_dsn_info* dst, const inst_dsn_info* src);
/* The output connection string "KEY=value;..." into out (cut to len - 1 bytes and
 * terminated; nothing for a null out or len 0); *full gets the full length. 0, or 1
 * when cut. */
XQ_API int32_t inst_build_connstr_out(const inst_dsn_info* info, char* out, int32_t len,
                                      int32_t* full);
/* Accepts every record: 1. */
XQ_API int32_t inst_check_dsn_info_valid(const inst_dsn_info* info);

XQ_EXTERN_C_END

#endif
