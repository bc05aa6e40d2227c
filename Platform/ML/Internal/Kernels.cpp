#include "Platform/ML/Internal/Kernels.h"

#include <cblas.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace ML::Internal {

namespace {

float dot(const float* a, const float* b, std::size_t count) {
    float sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) float dotAvx2(const float* a, const float* b,
                                                  std::size_t count) {
    __m256 sum0 = _mm256_setzero_ps();
    __m256 sum1 = _mm256_setzero_ps();
    __m256 sum2 = _mm256_setzero_ps();
    __m256 sum3 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum0);
        sum1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), sum1);
        sum2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), sum2);
        sum3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), sum3);
    }
    for (; i + 8 <= count; i += 8)
        sum0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), sum0);
    const __m256 total = _mm256_add_ps(_mm256_add_ps(sum0, sum1), _mm256_add_ps(sum2, sum3));
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(total), _mm256_extractf128_ps(total, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    float sum = _mm_cvtss_f32(half);
    for (; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

__attribute__((target("avx2,fma"))) void axpyAvx2(float weight, const float* x, float* y,
                                                  std::size_t count) {
    const __m256 w = _mm256_set1_ps(weight);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(w, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < count; ++i)
        y[i] += weight * x[i];
}

__attribute__((target("avx2,fma,f16c"))) float dotHalfAvx2(const Float16* a, const float* b,
                                                           std::size_t count) {
    __m256 sum0 = _mm256_setzero_ps();
    __m256 sum1 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256 a0 = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
        const __m256 a1 =
            _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 8)));
        sum0 = _mm256_fmadd_ps(a0, _mm256_loadu_ps(b + i), sum0);
        sum1 = _mm256_fmadd_ps(a1, _mm256_loadu_ps(b + i + 8), sum1);
    }
    const __m256 total = _mm256_add_ps(sum0, sum1);
    __m128 half = _mm_add_ps(_mm256_castps256_ps128(total), _mm256_extractf128_ps(total, 1));
    half = _mm_add_ps(half, _mm_movehl_ps(half, half));
    half = _mm_add_ss(half, _mm_shuffle_ps(half, half, 1));
    float sum = _mm_cvtss_f32(half);
    for (; i < count; ++i)
        sum += static_cast<float>(a[i]) * b[i];
    return sum;
}

// e^x to about one part in 10⁷ (range reduction by ln 2 and a degree-5 polynomial), eight lanes
// at a time; the softmax of the encoder's attention is millions of these per layer.
__attribute__((target("avx2,fma"))) __m256 expAvx2(__m256 x) {
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.3f)), _mm256_set1_ps(88.3f));
    __m256 n = _mm256_floor_ps(
        _mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(n, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 y = _mm256_set1_ps(1.9875691500e-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073e-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894e-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459e-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201e-1f));
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), _mm256_add_ps(x, _mm256_set1_ps(1.0f)));
    const __m256i exponent =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(exponent));
}

__attribute__((target("avx2,fma"))) void softmaxRowAvx2(float* row, std::size_t count) {
    float largest = -INFINITY;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max(largest, row[i]);
    const __m256 shift = _mm256_set1_ps(largest);
    __m256 sums = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 e = expAvx2(_mm256_sub_ps(_mm256_loadu_ps(row + i), shift));
        _mm256_storeu_ps(row + i, e);
        sums = _mm256_add_ps(sums, e);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, sums);
    float sum =
        lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
    for (; i < count; ++i) {
        row[i] = std::exp(row[i] - largest);
        sum += row[i];
    }
    const __m256 scale = _mm256_set1_ps(1.0f / sum);
    for (i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_ps(row + i, _mm256_mul_ps(_mm256_loadu_ps(row + i), scale));
    for (; i < count; ++i)
        row[i] *= 1.0f / sum;
}

bool hasAvx2() {
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                                  __builtin_cpu_supports("f16c");
    return available;
}
#endif

void axpy(float weight, const float* x, float* y, std::size_t count) {
#if defined(__x86_64__)
    if (hasAvx2())
        return axpyAvx2(weight, x, y, count);
#endif
    for (std::size_t i = 0; i < count; ++i)
        y[i] += weight * x[i];
}

void dotRowsSerial(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                   const float* x, float* y) {
#if defined(__x86_64__)
    if (hasAvx2()) {
        for (std::size_t r = 0; r < rows; ++r)
            y[r] = dotAvx2(matrix + r * stride, x, cols);
        return;
    }
#endif
    for (std::size_t r = 0; r < rows; ++r)
        y[r] = dot(matrix + r * stride, x, cols);
}

void dotRowsHalfSerial(const Float16* matrix, std::size_t rows, std::size_t cols, const float* x,
                       float* y) {
#if defined(__x86_64__)
    if (hasAvx2()) {
        for (std::size_t r = 0; r < rows; ++r)
            y[r] = dotHalfAvx2(matrix + r * cols, x, cols);
        return;
    }
#endif
    for (std::size_t r = 0; r < rows; ++r) {
        float sum = 0;
        for (std::size_t c = 0; c < cols; ++c)
            sum += static_cast<float>(matrix[r * cols + c]) * x[c];
        y[r] = sum;
    }
}

// Below a few million products, starting threads costs more than it saves.
constexpr std::size_t threadedProducts = std::size_t{1} << 22;

}  // namespace

void dotRowsHalf(const Float16* matrix, std::size_t rows, std::size_t cols, const float* x,
                 float* y, int threads) {
    if (threads <= 1 || rows * cols < threadedProducts)
        return dotRowsHalfSerial(matrix, rows, cols, x, y);
    parallelFor(rows, threads, [&](std::size_t begin, std::size_t end) {
        dotRowsHalfSerial(matrix + begin * cols, end - begin, cols, x, y + begin);
    });
}

void dotRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
             const float* x, float* y, int threads) {
    if (threads <= 1 || rows * cols < threadedProducts)
        return dotRowsSerial(matrix, rows, cols, stride, x, y);
    parallelFor(rows, threads, [&](std::size_t begin, std::size_t end) {
        dotRowsSerial(matrix + begin * stride, end - begin, cols, stride, x, y + begin);
    });
}

void accumulateRows(const float* matrix, std::size_t rows, std::size_t cols, std::size_t stride,
                    const float* weights, float* y) {
    std::fill(y, y + cols, 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        axpy(weights[r], matrix + r * stride, y, cols);
}

void linear(const float* x, std::size_t rows, std::size_t in, const float* weight,
            const float* bias, std::size_t out, float* y, bool accumulate) {
    if (bias != nullptr && !accumulate) {
        for (std::size_t r = 0; r < rows; ++r)
            std::copy(bias, bias + out, y + r * out);
    } else if (bias != nullptr) {
        for (std::size_t r = 0; r < rows; ++r) {
            float* row = y + r * out;
            for (std::size_t o = 0; o < out; ++o)
                row[o] += bias[o];
        }
    }
    const float beta = (bias != nullptr || accumulate) ? 1.0f : 0.0f;
    const auto m = static_cast<blasint>(rows);
    const auto n = static_cast<blasint>(out);
    const auto k = static_cast<blasint>(in);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, x, k, weight, k, beta, y,
                n);
}

void layerNorm(const float* x, std::size_t rows, std::size_t width, const float* gamma,
               const float* beta, float* y, int threads) {
    parallelFor(rows, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            const float* in = x + r * width;
            float* out = y + r * width;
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
    });
}

void gelu(float* values, std::size_t count, int threads) {
    parallelFor(count, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            values[i] = 0.5f * values[i] * (1.0f + std::erf(values[i] * 0.70710678118654752f));
    });
}

void softmaxRows(float* values, std::size_t rows, std::size_t rowLength, std::size_t stride,
                 int threads) {
    parallelFor(rows, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            float* row = values + r * stride;
#if defined(__x86_64__)
            if (hasAvx2()) {
                softmaxRowAvx2(row, rowLength);
                continue;
            }
#endif
            const float largest = *std::max_element(row, row + rowLength);
            float sum = 0;
            for (std::size_t i = 0; i < rowLength; ++i) {
                row[i] = std::exp(row[i] - largest);
                sum += row[i];
            }
            const float scale = 1.0f / sum;
            for (std::size_t i = 0; i < rowLength; ++i)
                row[i] *= scale;
        }
    });
}

void parallelFor(std::size_t count, int threads,
                 const std::function<void(std::size_t, std::size_t)>& body) {
    const std::size_t parts = std::min<std::size_t>(std::max(threads, 1), count);
    if (parts <= 1) {
        body(0, count);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    const std::size_t chunk = (count + parts - 1) / parts;
    for (std::size_t begin = chunk; begin < count; begin += chunk)
        workers.emplace_back(body, begin, std::min(count, begin + chunk));
    body(0, std::min(count, chunk));
    for (auto& worker : workers)
        worker.join();
}

int resolvedThreads(int requested) {
    if (requested > 0)
        return requested;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void setMatrixThreads(int threads) {
    openblas_set_num_threads(std::max(threads, 1));
}

}  // namespace ML::Internal
