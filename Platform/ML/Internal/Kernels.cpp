#include "Platform/ML/Internal/Kernels.h"

// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined vector, which its
// flow analysis reports as uninitialised wherever they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <cblas.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Platform/ML/Internal/PackedProduct.h"
#include "Platform/ML/Internal/WorkerPool.h"

namespace ML::Internal {

namespace {

namespace scalar {

template <class Element>
inline void matrixVectorRows(const Element* matrix, std::size_t begin, std::size_t end,
                             std::size_t cols, std::size_t stride, const float* x,
                             const float* bias, float* y, bool accumulate) {
    for (std::size_t r = begin; r < end; ++r) {
        float sum = 0;
        for (std::size_t i = 0; i < cols; ++i)
            sum += static_cast<float>(matrix[r * stride + i]) * x[i];
        if (bias != nullptr)
            sum += bias[r];
        y[r] = accumulate ? y[r] + sum : sum;
    }
}

template <class Element>
inline void weightedRowSum(const Element* matrix, std::size_t rows, std::size_t cols,
                           std::size_t stride, const float* weights, float* y) {
    std::fill(y, y + cols, 0.0f);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c)
            y[c] += weights[r] * static_cast<float>(matrix[r * stride + c]);
    }
}

inline void addTo(float* y, const float* x, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        y[i] += x[i];
}

inline void gelu(float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        values[i] = 0.5f * values[i] * (1.0f + std::erf(values[i] * 0.70710678118654752f));
}

inline void softmax(float* row, std::size_t count) {
    const float largest = *std::max_element(row, row + count);
    float sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        row[i] = std::exp(row[i] - largest);
        sum += row[i];
    }
    const float scale = 1.0f / sum;
    for (std::size_t i = 0; i < count; ++i)
        row[i] *= scale;
}

inline void layerNorm(const float* in, float* out, std::size_t width, const float* gamma,
                      const float* beta) {
    double sum = 0;
    for (std::size_t i = 0; i < width; ++i)
        sum += in[i];
    const float mean = static_cast<float>(sum / static_cast<double>(width));
    double squares = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const float centred = in[i] - mean;
        squares += centred * centred;
    }
    const float scale =
        1.0f / std::sqrt(static_cast<float>(squares / static_cast<double>(width)) + 1e-5f);
    for (std::size_t i = 0; i < width; ++i)
        out[i] = (in[i] - mean) * scale * gamma[i] + beta[i];
}

}  // namespace scalar

#if defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("avx2,fma,f16c")
namespace avx2 {

using Vec = __m256;
constexpr std::size_t lanes = 8;
inline Vec zero() {
    return _mm256_setzero_ps();
}
inline Vec broadcast(float value) {
    return _mm256_set1_ps(value);
}
inline Vec load(const float* p) {
    return _mm256_loadu_ps(p);
}
inline Vec loadHalf(const Float16* p) {
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
inline void store(float* p, Vec v) {
    _mm256_storeu_ps(p, v);
}
inline Vec add(Vec a, Vec b) {
    return _mm256_add_ps(a, b);
}
inline Vec sub(Vec a, Vec b) {
    return _mm256_sub_ps(a, b);
}
inline Vec mul(Vec a, Vec b) {
    return _mm256_mul_ps(a, b);
}
inline Vec divide(Vec a, Vec b) {
    return _mm256_div_ps(a, b);
}
inline Vec fmadd(Vec a, Vec b, Vec c) {
    return _mm256_fmadd_ps(a, b, c);
}
inline Vec fnmadd(Vec a, Vec b, Vec c) {
    return _mm256_fnmadd_ps(a, b, c);
}
inline Vec minimum(Vec a, Vec b) {
    return _mm256_min_ps(a, b);
}
inline Vec maximum(Vec a, Vec b) {
    return _mm256_max_ps(a, b);
}
inline Vec negate(Vec a) {
    return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f));
}
inline Vec absolute(Vec a) {
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a);
}
inline Vec roundDown(Vec a) {
    return _mm256_floor_ps(a);
}
inline Vec powerOfTwo(Vec n) {
    return _mm256_castsi256_ps(
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23));
}
inline Vec whereAboveZero(Vec x, Vec above, Vec otherwise) {
    return _mm256_blendv_ps(otherwise, above, _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GT_OQ));
}
inline float horizontalSum(Vec v) {
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    return _mm_cvtss_f32(half);
}
inline float horizontalMaximum(Vec v) {
    __m128 half = _mm_max_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    half = _mm_max_ps(half, _mm_movehl_ps(half, half));
    half = _mm_max_ss(half, _mm_shuffle_ps(half, half, 1));
    return _mm_cvtss_f32(half);
}

#include "Platform/ML/Internal/VectorKernels.inc"

}  // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma,f16c")
namespace avx512 {

using Vec = __m512;
constexpr std::size_t lanes = 16;
inline Vec zero() {
    return _mm512_setzero_ps();
}
inline Vec broadcast(float value) {
    return _mm512_set1_ps(value);
}
inline Vec load(const float* p) {
    return _mm512_loadu_ps(p);
}
inline Vec loadHalf(const Float16* p) {
    return _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
inline void store(float* p, Vec v) {
    _mm512_storeu_ps(p, v);
}
inline Vec add(Vec a, Vec b) {
    return _mm512_add_ps(a, b);
}
inline Vec sub(Vec a, Vec b) {
    return _mm512_sub_ps(a, b);
}
inline Vec mul(Vec a, Vec b) {
    return _mm512_mul_ps(a, b);
}
inline Vec divide(Vec a, Vec b) {
    return _mm512_div_ps(a, b);
}
inline Vec fmadd(Vec a, Vec b, Vec c) {
    return _mm512_fmadd_ps(a, b, c);
}
inline Vec fnmadd(Vec a, Vec b, Vec c) {
    return _mm512_fnmadd_ps(a, b, c);
}
inline Vec minimum(Vec a, Vec b) {
    return _mm512_min_ps(a, b);
}
inline Vec maximum(Vec a, Vec b) {
    return _mm512_max_ps(a, b);
}
inline Vec negate(Vec a) {
    return _mm512_xor_ps(a, _mm512_set1_ps(-0.0f));
}
inline Vec absolute(Vec a) {
    return _mm512_abs_ps(a);
}
inline Vec roundDown(Vec a) {
    return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
inline Vec powerOfTwo(Vec n) {
    return _mm512_castsi512_ps(
        _mm512_slli_epi32(_mm512_add_epi32(_mm512_cvtps_epi32(n), _mm512_set1_epi32(127)), 23));
}
inline Vec whereAboveZero(Vec x, Vec above, Vec otherwise) {
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_GT_OQ), otherwise,
                                above);
}
inline float horizontalSum(Vec v) {
    return _mm512_reduce_add_ps(v);
}
inline float horizontalMaximum(Vec v) {
    return _mm512_reduce_max_ps(v);
}

#include "Platform/ML/Internal/VectorKernels.inc"

}  // namespace avx512
#pragma GCC pop_options

#endif

enum class InstructionSet { scalar, avx2, avx512 };

// Chosen once from what the processor offers: AVX-512 (with F16C), else AVX2 with FMA and F16C,
// else plain code.
InstructionSet instructionSet() {
    static const InstructionSet chosen = [] {
#if defined(__x86_64__)
        __builtin_cpu_init();
        const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                          __builtin_cpu_supports("f16c");
        if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
            return InstructionSet::avx512;
        if (avx2)
            return InstructionSet::avx2;
#endif
        return InstructionSet::scalar;
    }();
    return chosen;
}

#if defined(__x86_64__)
#define ML_DISPATCH(call)            \
    switch (instructionSet()) {      \
        case InstructionSet::avx512: \
            return avx512::call;     \
        case InstructionSet::avx2:   \
            return avx2::call;       \
        case InstructionSet::scalar: \
            break;                   \
    }                                \
    return scalar::call
#else
#define ML_DISPATCH(call) return scalar::call
#endif

template <class Element>
void matrixVectorRows(const Element* matrix, std::size_t begin, std::size_t end, std::size_t cols,
                      std::size_t stride, const float* x, const float* bias, float* y,
                      bool accumulate) {
    ML_DISPATCH(matrixVectorRows(matrix, begin, end, cols, stride, x, bias, y, accumulate));
}

template <class Element>
void weightedRowSum(const Element* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                    const float* weights, float* y) {
    ML_DISPATCH(weightedRowSum(matrix, rows, cols, stride, weights, y));
}

void addRow(float* y, const float* x, std::size_t count) {
    ML_DISPATCH(addTo(y, x, count));
}

void geluRow(float* values, std::size_t count) {
    ML_DISPATCH(gelu(values, count));
}

void softmaxRow(float* row, std::size_t count) {
    ML_DISPATCH(softmax(row, count));
}

void layerNormRow(const float* in, float* out, std::size_t width, const float* gamma,
                  const float* beta) {
    ML_DISPATCH(layerNorm(in, out, width, gamma, beta));
}

#undef ML_DISPATCH

template <class Element>
void splitMatrixVector(const Element* matrix, std::size_t rows, std::size_t cols,
                       std::size_t stride, const float* x, float* y, int threads, const float* bias,
                       bool accumulate) {
    // Parts of whole groups of four rows, the kernel's unit.
    const std::size_t groups = (rows + 3) / 4;
    parallelFor(groups, threadsFor(rows * cols, threads), [&](std::size_t first, std::size_t last) {
        matrixVectorRows(matrix, first * 4, std::min(rows, last * 4), cols, stride, x, bias, y,
                         accumulate);
    });
}

}  // namespace

void dotRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
             const float* x, float* y, int threads, const float* bias, bool accumulate) {
    splitMatrixVector(matrix, rows, cols, stride, x, y, threads, bias, accumulate);
}

void dotRowsHalf(const Float16* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                 const float* x, float* y, int threads, const float* bias, bool accumulate) {
    splitMatrixVector(matrix, rows, cols, stride, x, y, threads, bias, accumulate);
}

void accumulateRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                    const float* weights, float* y) {
    weightedRowSum(matrix, rows, cols, stride, weights, y);
}

void accumulateRowsHalf(const Float16* matrix, std::size_t rows, std::size_t cols,
                        std::size_t stride, const float* weights, float* y) {
    weightedRowSum(matrix, rows, cols, stride, weights, y);
}

void product(std::size_t rows, std::size_t cols, std::size_t depth, const float* a, std::size_t lda,
             const float* b, std::size_t ldb, bool transposedB, float* c, std::size_t ldc,
             bool accumulate) {
    if (packedProductAvailable()) {
        packedProduct(rows, cols, depth, a, lda, b, ldb, transposedB, nullptr, c, ldc, accumulate,
                      1);
        return;
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, transposedB ? CblasTrans : CblasNoTrans,
                static_cast<blasint>(rows), static_cast<blasint>(cols), static_cast<blasint>(depth),
                1.0f, a, static_cast<blasint>(lda), b, static_cast<blasint>(ldb),
                accumulate ? 1.0f : 0.0f, c, static_cast<blasint>(ldc));
}

void ProductOperand::prepare(std::size_t cols, std::size_t depth, const float* b, std::size_t ldb,
                             bool transposedB) {
    b_ = b;
    ldb_ = ldb;
    cols_ = cols;
    depth_ = depth;
    transposedB_ = transposedB;
    packed_ = nullptr;
    if (!packedProductAvailable())
        return;
    // Room to start the panels on a cache line, as the packed product's aligned loads need.
    constexpr std::size_t lineFloats = 64 / sizeof(float);
    storage_.resize(packedOperandSize(cols, depth) + lineFloats);
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    float* aligned = storage_.data() + ((64 - address % 64) % 64) / sizeof(float);
    packOperand(cols, depth, b, ldb, transposedB, aligned);
    packed_ = aligned;
}

void product(std::size_t rows, const float* a, std::size_t lda, const ProductOperand& b, float* c,
             std::size_t ldc) {
    if (b.packed_ != nullptr) {
        packedProduct(rows, b.cols_, b.depth_, a, lda, b.packed_, nullptr, c, ldc, false, 1);
        return;
    }
    product(rows, b.cols_, b.depth_, a, lda, b.b_, b.ldb_, b.transposedB_, c, ldc);
}

void linear(const float* x, std::size_t rows, std::size_t in, const float* weight,
            const float* bias, std::size_t out, float* y, bool accumulate, int threads) {
    // A few rows are matrix-vector products: packing the weights would cost as much as using them.
    if (rows < 4) {
        for (std::size_t r = 0; r < rows; ++r)
            dotRows(weight, out, in, in, x + r * in, y + r * out, threads, bias, accumulate);
        return;
    }
    if (packedProductAvailable()) {
        packedProduct(rows, out, in, x, in, weight, in, true, bias, y, out, accumulate, threads);
        return;
    }
    // Rows of at least 32 keep each part's product large enough for OpenBLAS's blocking.
    const std::size_t blocks = (rows + 31) / 32;
    parallelFor(
        blocks, threadsFor(rows * in * out, threads), [&](std::size_t first, std::size_t last) {
            const std::size_t begin = first * 32;
            const std::size_t count = std::min(rows, last * 32) - begin;
            float* target = y + begin * out;
            if (bias != nullptr) {
                for (std::size_t r = 0; r < count; ++r) {
                    if (accumulate)
                        addRow(target + r * out, bias, out);
                    else
                        std::copy(bias, bias + out, target + r * out);
                }
            }
            const float beta = (bias != nullptr || accumulate) ? 1.0f : 0.0f;
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(count),
                        static_cast<blasint>(out), static_cast<blasint>(in), 1.0f, x + begin * in,
                        static_cast<blasint>(in), weight, static_cast<blasint>(in), beta, target,
                        static_cast<blasint>(out));
        });
}

void layerNorm(const float* x, std::size_t rows, std::size_t width, const float* gamma,
               const float* beta, float* y, int threads) {
    parallelFor(rows, threadsFor(rows * width, threads), [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r)
            layerNormRow(x + r * width, y + r * width, width, gamma, beta);
    });
}

void gelu(float* values, std::size_t count, int threads) {
    constexpr std::size_t block = 4096;
    parallelFor((count + block - 1) / block, threadsFor(count, threads),
                [&](std::size_t first, std::size_t last) {
                    const std::size_t begin = first * block;
                    geluRow(values + begin, std::min(count, last * block) - begin);
                });
}

void add(float* y, const float* x, std::size_t count, int threads) {
    constexpr std::size_t block = 4096;
    parallelFor((count + block - 1) / block, threadsFor(count, threads),
                [&](std::size_t first, std::size_t last) {
                    const std::size_t begin = first * block;
                    addRow(y + begin, x + begin, std::min(count, last * block) - begin);
                });
}

void softmaxRows(float* values, std::size_t rows, std::size_t rowLength, std::size_t stride,
                 int threads) {
    parallelFor(rows, threadsFor(rows * rowLength, threads),
                [&](std::size_t begin, std::size_t end) {
                    for (std::size_t r = begin; r < end; ++r)
                        softmaxRow(values + r * stride, rowLength);
                });
}

int resolvedThreads(int requested) {
    const int threads = requested > 0
                            ? requested
                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(threads, WorkerPool::maximumThreads);
}

void prepareThreads(int threads) {
    // The stages split their products over the worker pool themselves, one OpenBLAS call per
    // part, so OpenBLAS's own threads would only compete with the pool's.
    static std::once_flag singleThreadedProducts;
    std::call_once(singleThreadedProducts, [] { openblas_set_num_threads(1); });
    WorkerPool::shared().reserve(threads);
}

std::string vectorInstructionSet() {
    switch (instructionSet()) {
        case InstructionSet::avx512:
            return "AVX-512";
        case InstructionSet::avx2:
            return "AVX2";
        case InstructionSet::scalar:
            break;
    }
    return "scalar";
}

std::string matrixKernelName() {
    const char* name = openblas_get_corename();
    return name != nullptr ? name : "unknown";
}

}  // namespace ML::Internal
