// An SSL_CONFIG value comes from the service-name file: any text must parse into
// the bounded table without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vexa/vexa_mdl.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    vexa_mdl_set_ssl(text.c_str());
    char pwd[129];
    char path[257];
    vexa_mdl_get_ssl_user("a", pwd, path);
    return 0;
}
