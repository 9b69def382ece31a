// Start-up and tear-down steps whose subsystems are built by their own work:
// column encryption, Kerberos support, the TCP detect thread and the per-service
// registrations. Each keeps its final signature; until it is filled in
// it does what a client without the feature needs, which is nothing.
#include "vexa_mdl.h"

extern "C" int32_t
vexa_fenc_init(void)
{
    return 1;
}

extern "C" void
vexa_fenc_deinit(void)
{
}

extern "C" int32_t
xq_auth_init(void)
{
    return 0;
}

extern "C" void
xq_auth_destroy(void)
{
}

extern "C" int32_t
vexa_create_tcp_detect_thread(void)
{
    return 0;
}

extern "C" int32_t
vexa_destroy_tcp_detect_thread(void)
{
    return 0;
}

extern "C" void
vexa_mdl_set_enable_rs_cache(const char* svc_name, uint8_t enable, uint32_t size,
                             uint32_t interval, int32_t replace)
{
    (void)svc_name;
    (void)enable;
    (void)size;
    (void)interval;
    (void)replace;
}

extern "C" void
vexa_free_cached_rs_all(void)
{
}

extern "C" void
vexa_mdl_set_key_words(const char* svc_name, const char* text, int32_t replace)
{
    (void)svc_name;
    (void)text;
    (void)replace;
}

extern "C" void
vexa_mdl_free_key_words_hash_all(void)
{
}

extern "C" void
vexa_mdl_set_zid_adapt(const char* svc_name, const char* zid, uint32_t flag, int32_t replace)
{
    (void)svc_name;
    (void)zid;
    (void)flag;
    (void)replace;
}

extern "C" void
vexa_free_zid_adapt_all(void)
{
}

extern "C" void
vexa_free_g_svc(void)
{
}
