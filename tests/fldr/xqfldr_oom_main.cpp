// The loader's command-line program as the memory-exhaustion sweep runs it: the
// program's own source linked with the allocation refusals. XQ_OOM_AT=N:P:FILE[:S]
// refuses the Nth allocation after the libraries' start-up (P=1: that one and
// every later one; S=1: counted from before the start-up instead, libcrypto's own
// start-up done before the count begins); N=0 refuses
// nothing and writes the count of allocations at the end into FILE. Every thread of
// the program is on the road: the server it loads into runs in another process.
//
// Linked from the static archives, the libraries have no start-up objects of their
// own here: main brings them up and down around the program's main, as their
// loading and unloading do for the program linked with the shared libraries.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <stdlib.h>

#include <new>

#include "../support/oom_injector.h"
#include "../support/oom_new.h"
#include "fldr_int.h"
#include "os/os_heap.h"
#include "xqvexa.h"

bool
oomt::on_road()
{
    return true;
}

#define main xqfldr_main
#include "../../tools/xqfldr/xqfldr.cpp"
#undef main

int
main(int argc, char** argv)
{
    long long n = -1;
    int persist = 0;
    int startup = 0;
    char out[512] = "";
    const char* at = getenv("XQ_OOM_AT");
    if (at == nullptr || sscanf(at, "%lld:%d:%511[^:]:%d", &n, &persist, out, &startup) < 3 ||
        n < 0) {
        n = -1;
    }
    const auto arm = [&] {
        if (n >= 0) {
            os_heap_set_fault(oomt::heap_fault);
            oomt::arm(n == 0 ? INT64_MAX : n, persist != 0);
        }
    };
    if (startup != 0) {
        // libcrypto's own first start-up (its default context, providers and
        // random generator) does not survive a refusal of its own allocations: it
        // crashes in a lock it never made, or leaks. That is libcrypto's; it is
        // done here before the mark, as a host that uses libcrypto itself has it
        // done, and the libraries' start-up around it is swept.
        unsigned char seed[32];
        EVP_PKEY_CTX* dh = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
        if (OPENSSL_init_crypto(0, nullptr) != 1 || dh == nullptr ||
            RAND_bytes(seed, sizeof(seed)) != 1) {
            fprintf(stderr, "xqfldr_oom: libcrypto does not start\n");
            return 2;
        }
        EVP_PKEY_CTX_free(dh);
        arm();
    }
    vexa_init();
    fldr_comm_init();
    fldr_dll_init();
    if (startup == 0) {
        arm();
    }
    const int rc = xqfldr_main(argc, argv);
    fldr_dll_deinit();
    fldr_comm_deinit(nullptr);
    vexa_deinit();
    // The count is told for a run without refusals only: writing it needs memory.
    if (n == 0) {
        const long long count = oomt::g_inj.count.load();
        oomt::disarm();
        if (FILE* f = fopen(out, "w")) {
            fprintf(f, "%lld\n", count);
            fclose(f);
        }
    }
    return rc;
}
