// The key-store reader used at login.
#include "xq/mkstore.h"

extern "C" {

int32_t
mkstore_file_find_service(xqenv* env, pg_encoding code_id, const char* wallet_dir,
                          const char* service, char* user, char* pwd)
{
    (void)env;
    (void)code_id;
    (void)wallet_dir;
    (void)service;
    user[0] = '\0';
    pwd[0] = '\0';
    // The wallet file is not read yet: the login treats this as not found.
    return 0;
}

}  // extern "C"
