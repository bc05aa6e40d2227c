#include "Platform/ML/Internal/LayerKernels.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/ML/Internal/Kernels.h"

namespace ML::Internal {

namespace layer_kernels_detail {

// Output positions unfolded per product: large enough for an efficient product, small enough that
// the unfolded block stays in cache-friendly sizes whatever the layer.
constexpr std::size_t positionsPerBlock = 512;

inline float sigmoid(float value) {
    return 1.0f / (1.0f + std::exp(-value));
}

}  // namespace layer_kernels_detail

using layer_kernels_detail::positionsPerBlock;

std::size_t Conv1dShape::outputLength(std::size_t length) const {
    const std::size_t padded = length + 2 * padding;
    if (padded < kernel || stride == 0)
        return 0;
    return (padded - kernel) / stride + 1;
}

std::size_t Conv2dShape::outputSize(std::size_t size) const {
    const std::size_t padded = size + 2 * padding;
    if (padded < kernel || stride == 0)
        return 0;
    return (padded - kernel) / stride + 1;
}

void conv1d(const float* x, std::size_t length, const Conv1dShape& shape, const float* weight,
            const float* bias, float* y, int threads) {
    const std::size_t outLength = shape.outputLength(length);
    const std::size_t depth = shape.inChannels * shape.kernel;
    const std::size_t blocks = (outLength + positionsPerBlock - 1) / positionsPerBlock;
    parallelFor(
        blocks, threadsFor(outLength * depth * shape.outChannels, threads),
        [&](std::size_t first, std::size_t last) {
            std::vector<float> columns(depth * positionsPerBlock);
            for (std::size_t block = first; block < last; ++block) {
                const std::size_t begin = block * positionsPerBlock;
                const std::size_t count = std::min(positionsPerBlock, outLength - begin);
                for (std::size_t c = 0; c < shape.inChannels; ++c) {
                    const float* row = x + c * length;
                    for (std::size_t k = 0; k < shape.kernel; ++k) {
                        float* column = columns.data() + (c * shape.kernel + k) * count;
                        for (std::size_t p = 0; p < count; ++p) {
                            const auto at =
                                static_cast<std::ptrdiff_t>((begin + p) * shape.stride + k) -
                                static_cast<std::ptrdiff_t>(shape.padding);
                            column[p] = at < 0 || at >= static_cast<std::ptrdiff_t>(length)
                                            ? 0.0f
                                            : row[at];
                        }
                    }
                }
                for (std::size_t o = 0; o < shape.outChannels; ++o)
                    std::fill_n(y + o * outLength + begin, count, bias ? bias[o] : 0.0f);
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans,
                            static_cast<blasint>(shape.outChannels), static_cast<blasint>(count),
                            static_cast<blasint>(depth), 1.0f, weight, static_cast<blasint>(depth),
                            columns.data(), static_cast<blasint>(count), 1.0f, y + begin,
                            static_cast<blasint>(outLength));
            }
        });
}

void conv2d(const float* x, std::size_t height, std::size_t width, const Conv2dShape& shape,
            const float* weight, const float* bias, const float* residual, bool relu, float* y,
            int threads) {
    const std::size_t outHeight = shape.outputSize(height);
    const std::size_t outWidth = shape.outputSize(width);
    const std::size_t positions = outHeight * outWidth;
    const std::size_t area = shape.kernel * shape.kernel;
    const std::size_t depth = shape.inChannels * area;
    const std::size_t blocks = (positions + positionsPerBlock - 1) / positionsPerBlock;
    parallelFor(
        blocks, threadsFor(positions * depth * shape.outChannels, threads),
        [&](std::size_t first, std::size_t last) {
            std::vector<float> columns(depth * positionsPerBlock);
            // Each output position's top-left input corner, found once per block rather than
            // once per kernel tap.
            std::vector<std::ptrdiff_t> cornerY(positionsPerBlock);
            std::vector<std::ptrdiff_t> cornerX(positionsPerBlock);
            const auto rows = static_cast<std::ptrdiff_t>(height);
            const auto cols = static_cast<std::ptrdiff_t>(width);
            for (std::size_t block = first; block < last; ++block) {
                const std::size_t begin = block * positionsPerBlock;
                const std::size_t count = std::min(positionsPerBlock, positions - begin);
                for (std::size_t p = 0; p < count; ++p) {
                    cornerY[p] =
                        static_cast<std::ptrdiff_t>(((begin + p) / outWidth) * shape.stride) -
                        static_cast<std::ptrdiff_t>(shape.padding);
                    cornerX[p] =
                        static_cast<std::ptrdiff_t>(((begin + p) % outWidth) * shape.stride) -
                        static_cast<std::ptrdiff_t>(shape.padding);
                }
                for (std::size_t c = 0; c < shape.inChannels; ++c) {
                    const float* plane = x + c * height * width;
                    for (std::size_t ky = 0; ky < shape.kernel; ++ky) {
                        for (std::size_t kx = 0; kx < shape.kernel; ++kx) {
                            float* column =
                                columns.data() + (c * area + ky * shape.kernel + kx) * count;
                            const auto dy = static_cast<std::ptrdiff_t>(ky);
                            const auto dx = static_cast<std::ptrdiff_t>(kx);
                            for (std::size_t p = 0; p < count; ++p) {
                                const std::ptrdiff_t iy = cornerY[p] + dy;
                                const std::ptrdiff_t ix = cornerX[p] + dx;
                                column[p] = iy >= 0 && iy < rows && ix >= 0 && ix < cols
                                                ? plane[iy * cols + ix]
                                                : 0.0f;
                            }
                        }
                    }
                }
                for (std::size_t o = 0; o < shape.outChannels; ++o) {
                    float* out = y + o * positions + begin;
                    if (residual != nullptr)
                        std::copy_n(residual + o * positions + begin, count, out);
                    else
                        std::fill_n(out, count, 0.0f);
                    if (bias != nullptr)
                        for (std::size_t p = 0; p < count; ++p)
                            out[p] += bias[o];
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans,
                            static_cast<blasint>(shape.outChannels), static_cast<blasint>(count),
                            static_cast<blasint>(depth), 1.0f, weight, static_cast<blasint>(depth),
                            columns.data(), static_cast<blasint>(count), 1.0f, y + begin,
                            static_cast<blasint>(positions));
                if (relu) {
                    for (std::size_t o = 0; o < shape.outChannels; ++o) {
                        float* out = y + o * positions + begin;
                        for (std::size_t p = 0; p < count; ++p)
                            out[p] = std::max(out[p], 0.0f);
                    }
                }
            }
        });
}

void lstmDirection(const float* x, std::size_t steps, std::size_t inputSize, const float* wIh,
                   const float* wHh, const float* bias, std::size_t hiddenSize, bool reverse,
                   float* y, std::size_t yStride, std::size_t yOffset) {
    using layer_kernels_detail::sigmoid;
    const std::size_t gates = 4 * hiddenSize;
    // The input's share of every gate for all steps at once: one product instead of one per step.
    std::vector<float> projected(steps * gates);
    for (std::size_t t = 0; t < steps; ++t)
        std::copy_n(bias, gates, projected.data() + t * gates);
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<blasint>(steps),
                static_cast<blasint>(gates), static_cast<blasint>(inputSize), 1.0f, x,
                static_cast<blasint>(inputSize), wIh, static_cast<blasint>(inputSize), 1.0f,
                projected.data(), static_cast<blasint>(gates));
    std::vector<float> hidden(hiddenSize, 0.0f);
    std::vector<float> cell(hiddenSize, 0.0f);
    for (std::size_t i = 0; i < steps; ++i) {
        const std::size_t t = reverse ? steps - 1 - i : i;
        float* g = projected.data() + t * gates;
        cblas_sgemv(CblasRowMajor, CblasNoTrans, static_cast<blasint>(gates),
                    static_cast<blasint>(hiddenSize), 1.0f, wHh, static_cast<blasint>(hiddenSize),
                    hidden.data(), 1, 1.0f, g, 1);
        float* out = y + t * yStride + yOffset;
        for (std::size_t h = 0; h < hiddenSize; ++h) {
            const float input = sigmoid(g[h]);
            const float forget = sigmoid(g[hiddenSize + h]);
            const float candidate = std::tanh(g[2 * hiddenSize + h]);
            const float output = sigmoid(g[3 * hiddenSize + h]);
            cell[h] = forget * cell[h] + input * candidate;
            hidden[h] = output * std::tanh(cell[h]);
            out[h] = hidden[h];
        }
    }
}

void instanceNorm(float* x, std::size_t rows, std::size_t length, const float* gamma,
                  const float* beta) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * length;
        double sum = 0;
        for (std::size_t i = 0; i < length; ++i)
            sum += row[i];
        const double mean = sum / static_cast<double>(length);
        double squares = 0;
        for (std::size_t i = 0; i < length; ++i)
            squares += (row[i] - mean) * (row[i] - mean);
        const double scale = 1.0 / std::sqrt(squares / static_cast<double>(length) + 1e-5);
        const auto a = static_cast<float>(scale * gamma[r]);
        const auto b = static_cast<float>(beta[r] - mean * scale * gamma[r]);
        for (std::size_t i = 0; i < length; ++i)
            row[i] = row[i] * a + b;
    }
}

void maxPoolRows(const float* x, std::size_t rows, std::size_t length, std::size_t window,
                 float* y) {
    const std::size_t outLength = length / window;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = x + r * length;
        float* out = y + r * outLength;
        for (std::size_t i = 0; i < outLength; ++i)
            out[i] = *std::max_element(row + i * window, row + (i + 1) * window);
    }
}

void leakyRelu(float* x, std::size_t count, float slope) {
    for (std::size_t i = 0; i < count; ++i)
        x[i] = x[i] < 0.0f ? x[i] * slope : x[i];
}

void absolute(float* x, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        x[i] = std::abs(x[i]);
}

void logSoftmaxRows(float* x, std::size_t rows, std::size_t width) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * width;
        const float peak = *std::max_element(row, row + width);
        double sum = 0;
        for (std::size_t i = 0; i < width; ++i)
            sum += std::exp(static_cast<double>(row[i] - peak));
        const auto offset = static_cast<float>(peak + std::log(sum));
        for (std::size_t i = 0; i < width; ++i)
            row[i] -= offset;
    }
}

void weightedStatistics(const float* x, std::size_t rows, std::size_t frames, const float* weights,
                        float* y) {
    // The small constants keep an all-zero weighting finite (zero mean and deviation).
    double v1 = 1e-8;
    double v2 = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        v1 += weights[f];
        v2 += static_cast<double>(weights[f]) * weights[f];
    }
    const double denominator = v1 - v2 / v1 + 1e-8;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* row = x + r * frames;
        double sum = 0;
        for (std::size_t f = 0; f < frames; ++f)
            sum += static_cast<double>(row[f]) * weights[f];
        const double mean = sum / v1;
        double squares = 0;
        for (std::size_t f = 0; f < frames; ++f)
            squares += (row[f] - mean) * (row[f] - mean) * weights[f];
        y[r] = static_cast<float>(mean);
        y[rows + r] = static_cast<float>(std::sqrt(std::max(0.0, squares / denominator)));
    }
}

}  // namespace ML::Internal
