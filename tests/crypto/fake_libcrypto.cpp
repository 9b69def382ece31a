// A stand-in libcrypto for the loader's tests: every name of the entry-point table
// as an empty function, less the names the build leaves out. Nothing here is ever
// called; the loader only resolves and checks the names.
#include "xq/cyt.h"

#if defined(FAKE_NO_SHA224_FINAL)
#define SHA224_Final SHA224_Final_left_out
#endif
#if defined(FAKE_NO_RSA_ACCESS)
#define RSA_get0_key RSA_get0_key_left_out
#define RSA_get0_factors RSA_get0_factors_left_out
#define RSA_get0_crt_params RSA_get0_crt_params_left_out
#define RSA_set0_key RSA_set0_key_left_out
#define RSA_set0_factors RSA_set0_factors_left_out
#define RSA_set0_crt_params RSA_set0_crt_params_left_out
#endif
#if defined(FAKE_NO_SHA224)
#define SHA224_Init SHA224_Init_left_out
#define SHA224_Update SHA224_Update_left_out
#define SHA224_Final SHA224_Final_left_out
#endif

#define FAKE_ENTRY(ret, name, args)                                                                \
    extern "C" __attribute__((visibility("default"))) void name(void)                              \
    {}
CYT_LIB_ENTRIES(FAKE_ENTRY)
