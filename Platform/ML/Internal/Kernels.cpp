#include "Platform/ML/Internal/Kernels.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace ML::Internal {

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
    if (rows == 1) {
        cblas_sgemv(CblasRowMajor, CblasNoTrans, n, k, 1.0f, weight, k, x, 1, beta, y, 1);
        return;
    }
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
