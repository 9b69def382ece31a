// What the tests' stand-in librdmacm.so.1 asks of the stand-in libibverbs.so.1, and
// the tests' own knobs on both (reached with dlsym).
#ifndef XQ_TEST_FAKE_VERBS_H
#define XQ_TEST_FAKE_VERBS_H

#include <infiniband/verbs.h>
#include <stdint.h>

extern "C" {

#define FAKE_API __attribute__((visibility("default")))

// The one device's context, opened on first use.
FAKE_API ibv_context* fake_verbs_context(void);
FAKE_API ibv_qp* fake_verbs_create_qp(ibv_pd* pd, ibv_qp_init_attr* attr);
FAKE_API void fake_verbs_destroy_qp(ibv_qp* qp);
// Joins two queue pairs: what one sends arrives at the other's posted receives.
FAKE_API void fake_verbs_join(ibv_qp* a, ibv_qp* b);
// Breaks the pair: posted receives of both sides complete with a flush error.
FAKE_API void fake_verbs_break(ibv_qp* a);
// Test knobs: the immediate value of the next delivered send (0: as sent), and
// the sends posted so far with their sizes.
FAKE_API void fake_verbs_next_imm(uint32_t imm_host_order);
FAKE_API size_t fake_verbs_send_sizes(uint32_t* out, size_t n);
}

#endif
