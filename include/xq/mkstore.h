/* The key-store (wallet) reader: the login asks it for the user name and password
 * stored under a service name in the file "xqwallet.prikey" of a wallet directory,
 * when the application connects without either. The reader keeps no state between
 * calls. */
#ifndef XQ_MKSTORE_H
#define XQ_MKSTORE_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/ucvt.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* Size of each credential output, terminator included. */
#define MKSTORE_TEXT_LEN 257

/* Looks the service name up in the wallet of wallet_dir: 1 when the wallet was
 * read, 0 when it was not. Both outputs are set to empty text first and receive the
 * stored user name and password, in the code page of code_id, only when the wallet
 * holds the service (names compare ignoring ASCII case); a wallet without it answers
 * 1 with both empty. A missing or damaged wallet answers 0; nothing is printed.
 * Wallet texts in UTF-8 or GB18030 are converted to and from code_id (GBK counts as
 * GB18030). The wallet's only protection is its file permissions: a wallet file
 * (links resolved) that group or others may read or write, or that another user
 * owns, answers 0 and is named with the reason on standard error (while the
 * console switch is on) and in the event log. The reader wipes what it decrypted
 * before it returns.
 * REQUIRES: user and pwd hold MKSTORE_TEXT_LEN bytes each. */
XQ_API int32_t mkstore_file_find_service(xqenv* env, pg_encoding code_id, const char* wallet_dir,
                                         const char* service, char* user, char* pwd);

XQ_EXTERN_C_END

#endif
