// Random KEYWORDS values into a key-word table: every stored word is 1 to 32
// upper-case-folded characters and can be found again.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vexa/vexa_con_int.h"
#include "xqvexa.h"

// Loads the input as one word list into a fresh table, then walks the chain of each cell and looks
// every stored word up again through the public test, so storing and finding must agree on hash
// and case.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool up = [] {
        vexa_init();
        return true;
    }();
    (void)up;
    // The input has no terminator, so the scan is bounded by size. Text ends at the first zero
    // byte: "AB", 0, "CD" loads as "AB".
    std::string text(reinterpret_cast<const char*>(data),
                     strnlen(reinterpret_cast<const char*>(data), size));
    hash_table* h = vexa_key_words_hash_create();
    if (h == nullptr) {
        return 0;
    }
    vexa_mdl_set_key_words_low(h, text.c_str());
    for (uint32_t i = 0; i < h->n_cells; i++) {
        for (auto* w = static_cast<vexa_key_word*>(h->array[i].node); w != nullptr; w = w->next) {
            size_t n = strnlen(w->word, sizeof(w->word));
            if (n == 0 || n > VEXA_KEY_WORD_MAX) {
                abort();
            }
            for (size_t k = 0; k < n; k++) {
                if (w->word[k] >= 'a' && w->word[k] <= 'z') {
                    abort();
                }
            }
            if (!vexa_key_word_exists(h, w->word, static_cast<uint32_t>(n))) {
                abort();
            }
        }
    }
    vexa_mdl_free_key_words_hash_low(h);
    return 0;
}
