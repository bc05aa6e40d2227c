#pragma once

// The dense kernels the Whisper stages are built from: fp32 row-major matrices, matrix products on
// OpenBLAS, and the element-wise steps spread over a few threads where the rows are many.

#include <cstddef>
#include <functional>

#include "Platform/ML/MLMultiArray.h"

namespace ML::Internal {

// y[rows x out] = x[rows x in] · Wᵀ (+ bias) (+ y when `accumulate`), W being [out x in]: one
// OpenBLAS product, threaded as OpenBLAS is told.
void linear(const float* x, std::size_t rows, std::size_t in, const float* weight,
            const float* bias, std::size_t out, float* y, bool accumulate = false);

// y[r] = Σ_c matrix[r·stride + c] · x[c] for r < rows: one matrix-vector product on the calling
// thread, or split over `threads` by rows.
void dotRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
             const float* x, float* y, int threads = 1);

// The same product over an fp16 matrix (stride = cols), widened as it is read: half the memory
// traffic of the fp32 product, for the largest matrix the decoder reads on every step.
void dotRowsHalf(const Float16* matrix, std::size_t rows, std::size_t cols, const float* x,
                 float* y, int threads = 1);

// y[c] = Σ_r weights[r] · matrix[r·stride + c] for c < cols: a transposed matrix-vector product.
void accumulateRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                    const float* weights, float* y);

// Row-wise layer normalisation (ε = 1e-5) of x[rows x width] into y (may equal x).
void layerNorm(const float* x, std::size_t rows, std::size_t width, const float* gamma,
               const float* beta, float* y, int threads = 1);

// The exact (erf) GELU, in place.
void gelu(float* values, std::size_t count, int threads = 1);

// Row-wise softmax in place; `rowLength` entries per row, `stride` between row starts.
void softmaxRows(float* values, std::size_t rows, std::size_t rowLength, std::size_t stride,
                 int threads = 1);

// Runs body(begin, end) over [0, count) split into at most `threads` contiguous ranges, the first
// on the calling thread. Meant for loops of milliseconds, not microseconds.
void parallelFor(std::size_t count, int threads,
                 const std::function<void(std::size_t, std::size_t)>& body);

// The thread count a configuration asks for: `requested` when positive, else the hardware's.
int resolvedThreads(int requested);

// Tells OpenBLAS how many threads its products may use.
void setMatrixThreads(int threads);

}  // namespace ML::Internal
