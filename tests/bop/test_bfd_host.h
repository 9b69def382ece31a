/* A test host for the fold hooks: an in-memory LOB store behind slots 16, 17 and 35
 * and a small vector store behind slots 41-43, keyed by the blob id (bytes 1-8) of
 * the locator a cell or operand holds. Also block-column and settings helpers. */
#ifndef TEST_BFD_HOST_H
#define TEST_BFD_HOST_H

#include <stdint.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "xq/bdta3.h"
#include "xq/bfd.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace bfd_test {

struct Vec {
    std::vector<uint8_t> form; /* as stored: u16 dims, format, sparse, elements */
    std::vector<uint8_t> as_double; /* what slot 43 converts it to */
    uint16_t sparse = 0;
};

struct Host {
    std::map<uint64_t, std::string> lobs;
    std::map<uint64_t, Vec> vecs;
    int opens = 0, reads = 0, vec_reads = 0, converts = 0, sizes = 0;
    int fail_open = 0; /* the status slot 17 reports (0 succeeds) */
    int fail_read_at = -1; /* the read call (0-based) that fails with -7001 */
    uint32_t last_want = 0; /* the byte count the last read asked for */
    int last_slot = 0; /* 16 or 35 */
    uint16_t last_wanted_head = 0;
    bool got_memobj = true; /* every open was given a memory object */
};
extern Host g_host;

/* Saves the hook table and the settings, clears the host and installs its slots
 * (all = false: leaves the table empty); restores everything on destruction. */
class HostGuard {
public:
    explicit HostGuard(bool all = true);
    ~HostGuard();
    HostGuard(const HostGuard&) = delete;
    HostGuard& operator=(const HostGuard&) = delete;

private:
    dta_hook_fn saved_[DTA_HOOK_N_SLOTS];
    dta_var var_;
};

/* A 47-byte in-row locator head naming blob id, with length len. */
std::string locator(uint64_t id, uint32_t len, uint8_t kind = 1);

/* An arena-heap memory object and an environment for one test. */
struct Arena {
    Arena();
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    xqenv env;
    rt_memobj* mo = nullptr;
    std::deque<std::string> texts; /* the bytes string cells point at */
    /* The error stack's top entry (0 and "" when empty). */
    int32_t top_code() const;
    std::string top_func() const;
};

/* A column slot of type with rows rows, all in state 1, all_not_null 0. */
bdta3_col make_col(Arena& a, uint16_t type, uint32_t rows);
/* Points a string cell at a copy of bytes (nothing stripped), blanks counted apart. */
void set_str(Arena& a, bdta3_col& col, uint32_t row, const std::string& bytes, int32_t blanks = 0);
/* The address of the row's fixed cell. */
uint8_t* cell(bdta3_col& col, uint32_t row);

}  // namespace bfd_test

#endif
