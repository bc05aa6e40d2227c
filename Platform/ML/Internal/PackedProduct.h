#pragma once

// A single-precision matrix product of our own for processors with AVX-512, where it runs about
// half again as fast as the AVX2 kernels OpenBLAS takes on processors it does not know (and on
// which test machines pin it). Elsewhere the callers use OpenBLAS.

#include <cstddef>

namespace ML::Internal {

// Whether this processor runs packedProduct (AVX-512 F, DQ, VL and BW).
bool packedProductAvailable();

// C[rows × cols] = A[rows × depth] · op(B) (+ bias[j] in every row when `bias` is given) (+ C
// when `accumulate`), all row-major with leading dimensions lda, ldb, ldc (in elements). op(B) is
// Bᵀ for B [cols × depth] when `transposedB` (a weight matrix, a head's keys), else B
// [depth × cols]. Rows of C are split over up to `threads` threads of the worker pool. Only on
// processors where packedProductAvailable().
void packedProduct(std::size_t rows, std::size_t cols, std::size_t depth, const float* a,
                   std::size_t lda, const float* b, std::size_t ldb, bool transposedB,
                   const float* bias, float* c, std::size_t ldc, bool accumulate, int threads);

// An op(B) that several products multiply by (an attention head's keys or values, for every block
// of queries) is packed once: packOperand lays op(B) [depth × cols] out as packedProduct would for
// each product, into `packed`, packedOperandSize(cols, depth) floats aligned to 64 bytes, on the
// calling thread; the second packedProduct then multiplies by it without packing.
std::size_t packedOperandSize(std::size_t cols, std::size_t depth);
void packOperand(std::size_t cols, std::size_t depth, const float* b, std::size_t ldb,
                 bool transposedB, float* packed);
void packedProduct(std::size_t rows, std::size_t cols, std::size_t depth, const float* a,
                   std::size_t lda, const float* packed, const float* bias, float* c,
                   std::size_t ldc, bool accumulate, int threads);

}  // namespace ML::Internal
