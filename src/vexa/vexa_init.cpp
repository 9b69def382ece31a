// Library start-up and tear-down: the entry guard, the reference count and the
// steps that bring the process-wide state up once and take it down again.
#include <signal.h>
#include <string.h>

#include <atomic>
#include <new>

#include "xq/dict.h"
#include "vexa_init.h"
#include "vexa_mdl.h"
#include "vexa_refusal.h"
#include "xq/comm.h"
#include "xq/cpr.h"
#include "xq/cyt.h"
#include "xq/mem.h"
#include "xq/mout.h"
#include "xq/os.h"
#include "xq/os_safe.h"
#include "xq/utl.h"
#include "xq/xqtime.h"
#include "xqvexa.h"

extern "C" {
di_mem_mgmt vexa_mem_mgmt;
/* The arena heaps' block cache of this thread (src/pub/mem_heap_priv.h). */
void mem_heap_cache_release(void);
}

namespace {

constexpr const char* kLeakLog = "vexa_leak.log";

// The initialised flag is read without the guard by every entry point, hence
// atomic; the reference count is touched only inside the guard.
std::atomic<uint8_t> g_initialized{0};
int32_t g_n_fix = 0;
volatile int32_t g_entry = 0;

xqenv g_env;
vexa_init_os_info g_os_info;

// Ignoring SIGPIPE for the process keeps a peer that closes its socket from ending
// the application; blocking it in the calling thread covers a host that installs
// its own handler later for other threads only.
bool
ignore_sigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        return false;
    }
    struct sigaction act;
    memset(&act, 0, sizeof(act));
    act.sa_handler = SIG_IGN;
    sigfillset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    return sigaction(SIGPIPE, &act, nullptr) == 0;
}

void
release_env_res(xqenv* env)
{
    os_env_res_deinit(env);
    auto* res = static_cast<vexa_env_res_obj*>(xqenv_attr_get(env, VEXA_ENV_RES_SLOT));
    if (res != nullptr) {
        if (res->handle != nullptr && res->release != nullptr) {
            res->release(env, res->handle);
        }
        os_free(res);
        xqenv_attr_reset(env, VEXA_ENV_RES_SLOT);
    }
}

}  // namespace

extern "C" xqenv*
vexa_get_env(void)
{
    return &g_env;
}

extern "C" const vexa_init_os_info*
vexa_init_get_os_info(void)
{
    return &g_os_info;
}

extern "C" void
vexa_init_enter(void)
{
    while (os_interlock_inc(&g_entry) != 1) {
        os_interlock_dec(&g_entry);
        os_thread_sleep(1);
    }
}

extern "C" void
vexa_init_leave(void)
{
    os_interlock_dec(&g_entry);
}

extern "C" int32_t
vexa_init_n_fix_inc(void)
{
    return ++g_n_fix;
}

extern "C" int32_t
vexa_init_n_fix_dec(void)
{
    return --g_n_fix;
}

extern "C" void
vexa_mdl_set_initialized(uint8_t flag)
{
    g_initialized.store(flag, std::memory_order_release);
}

extern "C" uint8_t
vexa_mdl_get_initialized(void)
{
    return g_initialized.load(std::memory_order_acquire);
}

namespace {

// The steps after the settings record exists, in reverse order of start-up; shared
// by tear-down and by a start-up whose column encryption failed.
// What a start-up in progress has brought up: its memory registry and mutexes, and
// the layers from the module elements to the crypto layer.
bool g_mem_up = false;
bool g_layers_up = false;

void
stop_layers(bool fenc_started)
{
    vexa_deinit_module_ele();
    cpr_dll_deinit();
    if (fenc_started) {
        vexa_fenc_deinit();
    }
    cyt_sys_destroy(nullptr);
    vio_ssl_client_destroy();
    vio_gmssl_client_destroy();
    xq_auth_destroy();
    comm_destroy(&g_env);
    mout_set_cfg_reader(nullptr);
    release_env_res(&g_env);
    di_mem_deinit(&vexa_mem_mgmt);
    os_mutex2_deinit();
}

int32_t
start_fenc()
{
    return vexa_seam_fenc_init != nullptr ? vexa_seam_fenc_init() : vexa_fenc_init();
}

}  // namespace

namespace {

void init_layers();

}  // namespace

// A refused C++ allocation of the start-up (which may run inside the library's
// load) takes down what came up, so that the next call starts again instead of
// finding the guard or the count taken.
extern "C" void
vexa_init_low(void)
{
    if (vexa_init_n_fix_inc() != 1) {
        return;
    }
    try {
        init_layers();
    } catch (const std::bad_alloc&) {
        if (g_layers_up) {
            stop_layers(false);
        } else if (g_mem_up) {
            di_mem_deinit(&vexa_mem_mgmt);
            os_mutex2_deinit();
        }
        g_layers_up = false;
        g_mem_up = false;
        vexa_init_n_fix_dec();
        vexa_mdl_set_initialized(0);
    }
}

namespace {

void init_layers_low();

void
init_layers()
{
    struct Bracket {
        int32_t mark = os_refusal_capture_begin();
        ~Bracket() { os_refusal_capture_end(mark, nullptr, nullptr); }
    } bracket;
    init_layers_low();
}

void
init_layers_low()
{
    if (!ignore_sigpipe()) {
        vexa_init_n_fix_dec();
        return;
    }
    di_mem_init(1, &vexa_mem_mgmt, kLeakLog);
    os_mutex2_init();
    g_mem_up = true;
    if (!vexa_init_module_ele()) {
        g_mem_up = false;
        vexa_init_n_fix_dec();
        di_mem_deinit(&vexa_mem_mgmt);
        os_mutex2_deinit();
        return;
    }
    g_layers_up = true;
    // A start-up reads its files anew and names once, when it ends, what it refused
    // (several parts read the service-name file).
    vexa_refused_clear(-1);

    uint32_t zid_flag;
    char zid[129];
    vexa_read_cfg_ipv6_zid_flag(&g_env, &zid_flag, zid);
    comm_init(&g_env, static_cast<int32_t>(zid_flag), zid, 1, 128, 512, 100, 29696, 256);
    xq_auth_init();

    // The message-language choice reads LANGUAGE and CHAR_CODE of the service-name
    // file; the full read below may override all three values again.
    mout_set_cfg_reader(conf_get_local_lang_code);
    mout_get_local_code_ex(&g_os_info.local_code, &g_os_info.lang_id);
    g_os_info.time_zone = utl_get_local_tz();
    vexa_mdl_set_local_coding(static_cast<uint32_t>(g_os_info.local_code));
    vexa_mdl_set_langid(static_cast<uint32_t>(g_os_info.lang_id));
    vexa_mdl_set_tz(static_cast<int16_t>(g_os_info.time_zone));

    vexa_read_cfg_val();
    vexa_load_cpr_dll();

    // A missing TLS or GmSSL library only switches that transport off.
    int32_t libs = VEXA_REFUSED_LIBS;
    int32_t mark = os_refusal_capture_begin();
    vio_ssl_client_init(vexa_mdl_get_libssl_path());
    vio_gmssl_client_init();
    // A libcrypto that cannot be loaded only switches key exchange off; one whose
    // start-up ran out of memory fails this start-up, so that the next call tries
    // again instead of running without it for the life of the process.
    const int32_t crypto = cyt_sys_init(nullptr);
    os_refusal_capture_end(mark, vexa_refused_keep, &libs);
    if (crypto == MEM_ERR_OUT_OF_MEMORY) {
        g_layers_up = false;
        g_mem_up = false;
        vexa_init_n_fix_dec();
        stop_layers(false);
        return;
    }

    if (!start_fenc()) {
        g_layers_up = false;
        g_mem_up = false;
        vexa_init_n_fix_dec();
        stop_layers(false);
        return;
    }
    // Past here a failure would also have to stop the column encryption.
    g_layers_up = false;
    g_mem_up = false;

    xqtime_init_date_str();
    vexa_mdl_init_udp_info();
    vexa_mdl_set_initialized(1);
}

}  // namespace

extern "C" void
vexa_deinit_low(void)
{
    if (vexa_init_n_fix_dec() != 0) {
        return;
    }
    vexa_destroy_tcp_detect_thread();
    vioudp_deinit_sys(static_cast<vioudp_sys*>(vexa_mdl_get_udp_info()));
    stop_layers(true);
}

extern "C" void
vexa_init(void)
{
    vexa_init_enter();
    vexa_init_low();
    vexa_init_leave();
}

extern "C" void
vexa_deinit(void)
{
    if (vexa_mdl_get_initialized() == 0) {
        return;
    }
    vexa_init_enter();
    // Another thread may have taken the library down while this one waited at the
    // guard; counting down again would leave the count below zero, and no later
    // start-up could then begin.
    if (vexa_mdl_get_initialized() != 0) {
        vexa_deinit_low();
    }
    vexa_init_leave();
    mem_heap_cache_release();
}

extern "C" int32_t
vexa_module_init(void)
{
    if (vexa_mdl_get_initialized() != 0) {
        return 0;
    }
    // Checked again inside the guard: a thread that lost the race to bring the
    // library up must not count itself as a user, or the unload would leave the
    // library up.
    vexa_init_enter();
    if (vexa_mdl_get_initialized() == 0) {
        vexa_init_low();
    }
    vexa_init_leave();
    return vexa_mdl_get_initialized() != 0 ? 0 : -1;
}

extern "C" int32_t
vexa_module_deinit(void)
{
    if (vexa_mdl_get_initialized() != 0) {
        vexa_deinit();
    }
    return 0;
}
