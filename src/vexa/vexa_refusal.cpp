// The files refused while the settings were read, for the diagnostics of the
// logins they change.
#include "vexa_refusal.h"

#include <stdio.h>
#include <string.h>

#include <mutex>

#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_msg_codes.h"
#include "xq/os_safe.h"

namespace {

constexpr int kKinds = 2;
constexpr int kPerKind = 4;

struct Kept {
    char texts[kPerKind][OS_REFUSAL_TEXT_SIZE];
    int n = 0;
};

std::mutex g_mu;
Kept g_kept[kKinds];

// The texts ride on the call's first record, its error: a program, a driver
// manager or a language binding that shows one record shows them too, and the
// error keeps its code and state.
void
add_once(vhcon_t* con, const char* text)
{
    vexa_diag* diag = &con->diag;
    if (diag->count == 0) {
        vexa_diag_add_rec(diag, VEXA_E_CONFIG_VALUE, -1, -1, text, con->lang_id, con->local_code);
        return;
    }
    const vexa_diag_rec* first = vexa_get_diag_nth_rec(diag, 1);
    if (first != nullptr && first->text != nullptr && strstr(first->text, text) == nullptr) {
        vexa_diag_append_text(diag, 1, text);
    }
}

int32_t
take_into_diag(void* arg, const char* text)
{
    add_once(static_cast<vhcon_t*>(arg), text);
    return 1;
}

}  // namespace

extern "C" void
vexa_refused_clear(int32_t kind)
{
    std::lock_guard<std::mutex> lock(g_mu);
    for (int k = 0; k < kKinds; k++) {
        if (kind < 0 || kind == k) {
            g_kept[k].n = 0;
        }
    }
}

extern "C" int32_t
vexa_refused_keep(void* arg, const char* text)
{
    const int32_t kind = *static_cast<const int32_t*>(arg);
    if (kind < 0 || kind >= kKinds) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_mu);
    Kept& k = g_kept[kind];
    for (int i = 0; i < k.n; i++) {
        if (strcmp(k.texts[i], text) == 0) {
            return 0;
        }
    }
    if (k.n < kPerKind) {
        snprintf(k.texts[k.n++], sizeof(k.texts[0]), "%s", text);
    }
    return 0;
}

extern "C" void
vexa_refused_to_diag(vhcon_t* con, int32_t mark)
{
    Kept copy[kKinds];
    {
        std::lock_guard<std::mutex> lock(g_mu);
        memcpy(copy, g_kept, sizeof(copy));
    }
    for (const Kept& k : copy) {
        for (int i = 0; i < k.n; i++) {
            add_once(con, k.texts[i]);
        }
    }
    os_refusal_capture_end(mark, take_into_diag, con);
}
