// Address texts as configuration files give them: split, validated, star-split and
// tested for inclusion against each other. The input is two texts separated by the
// first zero byte (the second is the pattern).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "xq/comm.h"
#include "xq/utl.h"

namespace {

void
check(const char* a, const char* p)
{
    // Exactly-sized working texts, so that a write past what a function promises is
    // caught.
    char* norm = static_cast<char*>(malloc(IP_NORM_TEXT_LEN));
    uint32_t pf = 0;
    int32_t fam = 0;
    uint8_t bin[16];
    ip_cidr_split(p, norm, &pf);
    ip_validate_cidr(p, norm, &pf);
    if (ip_cidr_star_split(p, norm, &pf, &fam) == 1 && strlen(norm) >= IP_NORM_TEXT_LEN) {
        abort();
    }
    ip_raw_str2addr(p, bin, &fam, &pf);
    ip_validate_ex(p);
    free(norm);
    if (ip_is_included(a, p) > 1 || ip_is_included(p, a) > 1) {
        abort();
    }
    // The expansion helpers get only what the inclusion test would give them.
    if (ipv6_validate(p) != 0 && strlen(p) < 1000) {
        size_t need = strlen(p) + 16;
        char* t46 = static_cast<char*>(malloc(need));
        char* tx = static_cast<char*>(malloc(need + 16));
        uint32_t n = 0;
        ip46_to_ip6(p, t46);
        simple_format_ipv6_str(t46, tx, &n);
        free(t46);
        free(tx);
    }
    if (ip_validate(a) != 0 && ip_validate(p) != 0) {
        char out[16];
        ipv4_get_broadcast_address(a, p, out);
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) {
        return 0;
    }
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t z = in.find('\0');
    std::string a = z == std::string::npos ? in : in.substr(0, z);
    std::string p = z == std::string::npos ? in : in.substr(z + 1);
    p = p.substr(0, p.find('\0'));
    check(a.c_str(), p.c_str());
    return 0;
}
