#pragma once

// The dense kernels the Whisper stages are built from: fp32 row-major matrices, matrix products on
// our packed AVX-512 product where the processor has it and on OpenBLAS elsewhere, matrix-vector
// products and element-wise steps in AVX-512 or AVX2 where the processor has them (chosen at run
// time, plain code elsewhere), all spread over the process's worker pool. `threads` counts the
// calling thread; 1 keeps a kernel on the caller.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Platform/ML/Internal/WorkerPool.h"
#include "Platform/ML/MLMultiArray.h"

namespace ML::Internal {

// Runs body(begin, end) over [0, count), split into contiguous ranges shared by up to `threads`
// threads of the worker pool.
template <class Body>
void parallelFor(std::size_t count, int threads, Body&& body) {
    if (count == 0)
        return;
    if (threads <= 1 || count == 1) {
        body(std::size_t{0}, count);
        return;
    }
    // A few parts per thread, so a thread that another program holds up is covered by the others.
    const std::size_t parts = std::min<std::size_t>(count, static_cast<std::size_t>(threads) * 4);
    const std::size_t chunk = (count + parts - 1) / parts;
    const std::size_t used = (count + chunk - 1) / chunk;
    WorkerPool::shared().run(used, threads, [&](std::size_t part) {
        const std::size_t begin = part * chunk;
        body(begin, std::min(count, begin + chunk));
    });
}

// Below this many multiply-adds (a few microseconds) a region costs more to share than it saves.
constexpr std::size_t sharedWork = std::size_t{1} << 14;

// The threads worth using for `work` multiply-adds, at most `threads`.
inline int threadsFor(std::size_t work, int threads) {
    return work < sharedWork ? 1 : threads;
}

// C[rows × cols] = A[rows × depth] · op(B) (+ C when `accumulate`), row-major with leading
// dimensions lda, ldb, ldc; op(B) is Bᵀ for B [cols × depth] when `transposedB`, else B
// [depth × cols]. On the calling thread.
void product(std::size_t rows, std::size_t cols, std::size_t depth, const float* a, std::size_t lda,
             const float* b, std::size_t ldb, bool transposedB, float* c, std::size_t ldc,
             bool accumulate = false);

// The op(B) of several products (see product): packed once where the packed product runs, so the
// products skip packing; elsewhere it only refers to B. Either way B must not change while the
// operand is used. Preparing it again reuses its storage.
class ProductOperand {
  public:
    void prepare(std::size_t cols, std::size_t depth, const float* b, std::size_t ldb,
                 bool transposedB);
    // Whether products by this operand pack nothing: then many small products cost no more than
    // a few large ones.
    bool packed() const { return packed_ != nullptr; }
    std::size_t cols() const { return cols_; }
    std::size_t depth() const { return depth_; }

  private:
    friend void product(std::size_t rows, const float* a, std::size_t lda, const ProductOperand& b,
                        float* c, std::size_t ldc);
    std::vector<float> storage_;
    const float* packed_ = nullptr;  // into storage_, aligned for the packed product
    const float* b_ = nullptr;       // the caller's B
    std::size_t ldb_ = 0, cols_ = 0, depth_ = 0;
    bool transposedB_ = false;
};

// C[rows × b.cols()] = A[rows × b.depth()] · op(B), on the calling thread.
void product(std::size_t rows, const float* a, std::size_t lda, const ProductOperand& b, float* c,
             std::size_t ldc);

// y[rows x out] = x[rows x in] · Wᵀ (+ bias) (+ y when `accumulate`), W being [out x in]: the
// packed product on AVX-512 processors, OpenBLAS products over blocks of rows elsewhere.
void linear(const float* x, std::size_t rows, std::size_t in, const float* weight,
            const float* bias, std::size_t out, float* y, bool accumulate = false, int threads = 1);

// y[r] = Σ_c matrix[r·stride + c] · x[c] (+ bias[r]) (+ y[r] when `accumulate`) for r < rows,
// split by rows.
void dotRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
             const float* x, float* y, int threads = 1, const float* bias = nullptr,
             bool accumulate = false);

// The same product over an fp16 matrix, widened in registers as it is read: half the memory
// traffic of the fp32 product, which is what a decoder step's time is made of.
void dotRowsHalf(const Float16* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                 const float* x, float* y, int threads = 1, const float* bias = nullptr,
                 bool accumulate = false);

// y[c] = Σ_r weights[r] · matrix[r·stride + c] for c < cols: a transposed matrix-vector product,
// on the calling thread.
void accumulateRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                    const float* weights, float* y);
void accumulateRowsHalf(const Float16* matrix, std::size_t rows, std::size_t cols,
                        std::size_t stride, const float* weights, float* y);

// Row-wise layer normalisation (ε = 1e-5) of x[rows x width] into y (may equal x).
void layerNorm(const float* x, std::size_t rows, std::size_t width, const float* gamma,
               const float* beta, float* y, int threads = 1);

// The exact (erf) GELU, in place.
void gelu(float* values, std::size_t count, int threads = 1);

// y += x, element by element.
void add(float* y, const float* x, std::size_t count, int threads = 1);

// Row-wise softmax in place; `rowLength` entries per row, `stride` between row starts.
void softmaxRows(float* values, std::size_t rows, std::size_t rowLength, std::size_t stride,
                 int threads = 1);

// The thread count a configuration asks for: `requested` when positive, else one per hardware
// thread; never above the pool's limit.
int resolvedThreads(int requested);

// Makes the worker pool ready for `threads` threads and keeps OpenBLAS to the calling thread:
// every product the stages make is split over the pool by the stages themselves.
void prepareThreads(int threads);

// The name of the OpenBLAS kernel set chosen for this processor, for benchmark reports.
std::string matrixKernelName();

// The instruction set of the element-wise kernels on this processor: "AVX-512", "AVX2" or "scalar".
std::string vectorInstructionSet();

}  // namespace ML::Internal
