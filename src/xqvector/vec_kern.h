// Element loops of the distance kernels, on AVX2 and POPCNT where the processor
// has them and in plain code on every other machine.
//
// Both paths give the same bits, so a distance does not depend on the machine that
// computed it: a floating-point sum keeps element i of each full block of 32 in
// partial sum i mod 32, combines the partial sums in one fixed order and adds the
// elements after the last full block in element order. Integer sums and counts
// are exact. No loop fuses a multiply and an add: every accumulation rule rounds
// the product (or the difference) to single precision before it is summed, so the
// loops use no FMA and their source is built with -ffp-contract=off.
//
// The path is process-wide: chosen from the processor's features on first use
// (an atomic pointer, so any thread may call at any time). vec_kern::select lets a
// test force the plain path.
#ifndef XQVECTOR_VEC_KERN_H
#define XQVECTOR_VEC_KERN_H

#include <stdint.h>

#include <atomic>

namespace vec_kern {

// Terms of a float32 sum, each in single precision: a x b, (a - b) squared, |a - b|.
enum Term : int { k_product = 0, k_square_diff = 1, k_abs_diff = 2 };
// Set bits counted: of a XOR b, of a AND b, of a OR b.
enum Bits : int { k_xor = 0, k_and = 1, k_or = 2 };

// x and y are element data (unaligned) of n elements of one format.
struct Tab {
    // float32 terms of kind Term summed in double.
    double (*f32_dsum[3])(const uint8_t* x, const uint8_t* y, uint32_t n);
    // The nearest of m stored dense vectors rows[0..m) to the stored dense vector
    // x (whole values: the element data follows the 4-byte head) by the f32_dsum
    // of kind Term, negated when neg: a row whose value is strictly below *best
    // replaces it, its position going to *at (so the first of equal values wins
    // and a NaN never does). Stops before the first row whose head (dimension
    // count, format, storage byte) differs from x's; returns the rows done. The
    // rows are fetched a few ahead.
    uint32_t (*f32_dsum_nearest[3])(const uint8_t* x, const uint8_t* const* rows, uint32_t m,
                                    int neg, double* best, uint32_t* at);
    // float32 terms of kind Term summed in single precision.
    float (*f32_fsum[3])(const uint8_t* x, const uint8_t* y, uint32_t n);
    // The single-precision sums x.y, x.x and y.y of the full cosine, into out.
    void (*f32_cos_sums)(const uint8_t* x, const uint8_t* y, uint32_t n, float out[3]);
    // int8, exact: products in 32 bits, squared differences in 64, absolute
    // differences in 32 (none can overflow below 65,536 dimensions).
    int32_t (*i8_dot)(const uint8_t* x, const uint8_t* y, uint32_t n);
    int64_t (*i8_l2)(const uint8_t* x, const uint8_t* y, uint32_t n);
    int32_t (*i8_l1)(const uint8_t* x, const uint8_t* y, uint32_t n);
    // Elements that differ as numbers: -0.0 equals 0.0, a NaN differs from all.
    uint32_t (*f32_ne)(const uint8_t* x, const uint8_t* y, uint32_t n);
    uint32_t (*f64_ne)(const uint8_t* x, const uint8_t* y, uint32_t n);
    // Elements of esize bytes (1, 4 or 8) whose bytes differ.
    uint32_t (*bytes_ne)(const uint8_t* x, const uint8_t* y, uint32_t n, uint32_t esize);
    // Set bits of x op y (Bits) over nbytes bytes.
    uint64_t (*bits)(const uint8_t* x, const uint8_t* y, uint32_t nbytes, int op);
    // Inner product of two sparse values of one format (whole values, strictly
    // ascending index lists): the products of the common indexes in index order,
    // float32 summed in single precision, float64 and int8 in double, binary counted.
    double (*sp_dot)(const uint8_t* a, const uint8_t* b);
};

extern std::atomic<const Tab*> g_tab;  // null until first use
const Tab& tab_init();

// The loops of this process's path.
inline const Tab&
tab()
{
    const Tab* t = g_tab.load(std::memory_order_acquire);
    return t != nullptr ? *t : tab_init();
}

// path 0: chosen by the processor (the default); 1: the plain path. Returns the
// previous setting. For tests.
int select(int path);

}  // namespace vec_kern

#endif
