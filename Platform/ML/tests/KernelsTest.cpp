#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/PackedProduct.h"
#include "Platform/ML/Internal/WorkerPool.h"

using namespace ML;
using namespace ML::Internal;

namespace {

// Values spread over [-scale, scale], the same for the same seed.
std::vector<float> values(std::size_t count, std::uint32_t seed, float scale = 4.0f) {
    std::vector<float> result(count);
    for (auto& value : result) {
        seed = seed * 1664525u + 1013904223u;
        value = scale * (static_cast<float>(seed >> 8) / static_cast<float>(1 << 23) - 1.0f);
    }
    return result;
}

// Lengths around every vector width (8 and 16 lanes) and the row lengths the stages use.
const std::size_t lengths[] = {1, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 384, 1500, 4099};

}  // namespace

TEST(WorkerPoolTest, RunsEveryPartOnceFromConcurrentAndNestedRegions) {
    WorkerPool::shared().reserve(4);
    constexpr std::size_t outer = 24;
    constexpr std::size_t inner = 37;
    std::vector<std::vector<std::atomic<int>>> runs(3);
    for (auto& caller : runs)
        caller = std::vector<std::atomic<int>>(outer * inner);
    std::vector<std::thread> callers;
    for (std::size_t c = 0; c < runs.size(); ++c) {
        callers.emplace_back([&, c] {
            for (int round = 0; round < 20; ++round) {
                WorkerPool::shared().run(outer, 4, [&](std::size_t i) {
                    WorkerPool::shared().run(
                        inner, 3, [&](std::size_t j) { runs[c][i * inner + j].fetch_add(1); });
                });
            }
        });
    }
    for (auto& caller : callers)
        caller.join();
    for (std::size_t c = 0; c < runs.size(); ++c) {
        for (std::size_t i = 0; i < runs[c].size(); ++i)
            ASSERT_EQ(runs[c][i].load(), 20) << "caller " << c << ", part " << i;
    }
}

// The vector paths (AVX-512 or AVX2, whichever this processor has) and their scalar tails against
// double-precision formulas, on one thread and split over three.
TEST(KernelsTest, ElementWiseStepsMatchTheirDefinitions) {
    for (const std::size_t length : lengths) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(length) + " values, " + std::to_string(threads) +
                         " thread(s)");
            auto activations = values(length, 7, 6.0f);
            const auto original = activations;
            gelu(activations.data(), length, threads);
            for (std::size_t i = 0; i < length; ++i) {
                const double x = original[i];
                const double expected = 0.5 * x * (1.0 + std::erf(x / std::sqrt(2.0)));
                ASSERT_NEAR(activations[i], expected, 2e-6 * std::max(1.0, std::abs(x))) << i;
            }

            // Two rows with a stride, so the gap between them must stay untouched.
            const std::size_t stride = length + 5;
            auto scores = values(2 * stride, 11, 30.0f);
            const auto scoresBefore = scores;
            softmaxRows(scores.data(), 2, length, stride, threads);
            for (std::size_t r = 0; r < 2; ++r) {
                const float* row = scoresBefore.data() + r * stride;
                double largest = row[0];
                for (std::size_t i = 0; i < length; ++i)
                    largest = std::max<double>(largest, row[i]);
                double sum = 0;
                for (std::size_t i = 0; i < length; ++i)
                    sum += std::exp(row[i] - largest);
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_NEAR(scores[r * stride + i], std::exp(row[i] - largest) / sum, 2e-6)
                        << r << ", " << i;
                for (std::size_t i = length; i < stride; ++i)
                    ASSERT_EQ(scores[r * stride + i], scoresBefore[r * stride + i]);
            }

            // Rows far from zero: a one-pass variance that cancels would fail these.
            auto rows = values(3 * length, 5, 2.0f);
            for (std::size_t i = 0; i < length; ++i)
                rows[2 * length + i] += 1000.0f;
            const auto gamma = values(length, 9, 1.5f);
            const auto beta = values(length, 13, 0.5f);
            std::vector<float> normed(rows.size());
            layerNorm(rows.data(), 3, length, gamma.data(), beta.data(), normed.data(), threads);
            for (std::size_t r = 0; r < 3; ++r) {
                const float* in = rows.data() + r * length;
                double mean = 0;
                for (std::size_t i = 0; i < length; ++i)
                    mean += in[i];
                mean /= static_cast<double>(length);
                double variance = 0;
                for (std::size_t i = 0; i < length; ++i)
                    variance += (in[i] - mean) * (in[i] - mean);
                variance /= static_cast<double>(length);
                for (std::size_t i = 0; i < length; ++i) {
                    const double expected =
                        (in[i] - mean) / std::sqrt(variance + 1e-5) * gamma[i] + beta[i];
                    ASSERT_NEAR(normed[r * length + i], expected, 2e-4) << r << ", " << i;
                }
            }
        }
    }
}

// A NaN that reaches a kernel comes out as NaN, so the stages' callers can tell bad weights from
// a result.
TEST(KernelsTest, NaNIsPassedOnNotHidden) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const std::size_t length : {std::size_t{5}, std::size_t{40}}) {
        auto scores = values(length, 3);
        scores[length / 2] = nan;
        softmaxRows(scores.data(), 1, length, length);
        EXPECT_TRUE(std::isnan(scores[0])) << length;
        auto activations = values(length, 3);
        activations[length - 1] = nan;
        gelu(activations.data(), length);
        EXPECT_TRUE(std::isnan(activations[length - 1])) << length;
        auto row = values(length, 3);
        const std::vector<float> gamma(length, 1.0f);
        std::vector<float> beta(length, 0.0f);
        beta[1] = nan;
        layerNorm(row.data(), 1, length, gamma.data(), beta.data(), row.data());
        EXPECT_TRUE(std::isnan(row[1])) << length;
    }
}

// Matrix products split by rows over the pool, at sizes above and below the split threshold and
// with row counts that leave a short last block.
TEST(KernelsTest, ProductsSplitOverThePoolMatchTheSerialSum) {
    const struct {
        std::size_t rows, in, out;
    } shapes[] = {{1, 9, 5}, {33, 64, 17}, {70, 200, 130}, {1500, 64, 48}, {3, 1500, 40}};
    for (const auto& shape : shapes) {
        for (const int threads : {1, 3, 8}) {
            SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.in) + "x" +
                         std::to_string(shape.out) + ", " + std::to_string(threads) + " thread(s)");
            const auto x = values(shape.rows * shape.in, 3, 1.0f);
            const auto weight = values(shape.out * shape.in, 4, 1.0f);
            const auto bias = values(shape.out, 6, 1.0f);
            const auto start = values(shape.rows * shape.out, 8, 1.0f);
            auto y = start;
            linear(x.data(), shape.rows, shape.in, weight.data(), bias.data(), shape.out, y.data(),
                   true, threads);
            std::vector<Float16> half(weight.size());
            for (std::size_t i = 0; i < weight.size(); ++i)
                half[i] = static_cast<Float16>(weight[i]);
            std::vector<float> rowProducts(shape.out), halfProducts(shape.out);
            dotRows(weight.data(), shape.out, shape.in, shape.in, x.data(), rowProducts.data(),
                    threads);
            dotRowsHalf(half.data(), shape.out, shape.in, shape.in, x.data(), halfProducts.data(),
                        threads);
            // The transposed products weigh the matrix's rows by the first row's products.
            std::vector<float> columnSums(shape.in), halfColumnSums(shape.in);
            accumulateRows(weight.data(), shape.out, shape.in, shape.in, rowProducts.data(),
                           columnSums.data());
            accumulateRowsHalf(half.data(), shape.out, shape.in, shape.in, rowProducts.data(),
                               halfColumnSums.data());
            for (std::size_t i = 0; i < shape.in; ++i) {
                double sum = 0;
                double halfSum = 0;
                for (std::size_t o = 0; o < shape.out; ++o) {
                    sum += static_cast<double>(rowProducts[o]) * weight[o * shape.in + i];
                    halfSum += static_cast<double>(rowProducts[o]) *
                               static_cast<float>(half[o * shape.in + i]);
                }
                ASSERT_NEAR(columnSums[i], sum, 1e-4 * static_cast<double>(shape.out)) << i;
                ASSERT_NEAR(halfColumnSums[i], halfSum, 1e-4 * static_cast<double>(shape.out)) << i;
            }
            for (std::size_t r = 0; r < shape.rows; ++r) {
                for (std::size_t o = 0; o < shape.out; ++o) {
                    double sum = 0;
                    double halfSum = 0;
                    for (std::size_t i = 0; i < shape.in; ++i) {
                        sum += static_cast<double>(x[r * shape.in + i]) * weight[o * shape.in + i];
                        halfSum += static_cast<double>(x[r * shape.in + i]) *
                                   static_cast<float>(half[o * shape.in + i]);
                    }
                    ASSERT_NEAR(y[r * shape.out + o], start[r * shape.out + o] + bias[o] + sum,
                                1e-4 * static_cast<double>(shape.in))
                        << r << ", " << o;
                    if (r == 0) {
                        ASSERT_NEAR(rowProducts[o], sum, 1e-5 * static_cast<double>(shape.in));
                        ASSERT_NEAR(halfProducts[o], halfSum, 1e-5 * static_cast<double>(shape.in));
                    }
                }
            }
        }
    }
}

// The decoder's products take their bias and the residual they add to in the same pass: every row
// count around the kernel's groups of four, on one thread and split.
TEST(KernelsTest, RowProductsAddBiasAndAccumulate) {
    const std::size_t cols = 77;
    for (const std::size_t rows : {std::size_t{1}, std::size_t{6}, std::size_t{130}}) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(threads) + " thread(s)");
            const auto matrix = values(rows * (cols + 3), 21, 1.0f);
            std::vector<Float16> half(matrix.size());
            for (std::size_t i = 0; i < matrix.size(); ++i)
                half[i] = static_cast<Float16>(matrix[i]);
            const auto x = values(cols, 22, 1.0f);
            const auto bias = values(rows, 23, 1.0f);
            const auto start = values(rows, 24, 1.0f);
            for (const bool accumulate : {false, true}) {
                auto y = start;
                auto halfY = start;
                dotRows(matrix.data(), rows, cols, cols + 3, x.data(), y.data(), threads,
                        bias.data(), accumulate);
                dotRowsHalf(half.data(), rows, cols, cols + 3, x.data(), halfY.data(), threads,
                            bias.data(), accumulate);
                for (std::size_t r = 0; r < rows; ++r) {
                    double sum = bias[r] + (accumulate ? start[r] : 0.0);
                    double halfSum = sum;
                    for (std::size_t c = 0; c < cols; ++c) {
                        sum += static_cast<double>(matrix[r * (cols + 3) + c]) * x[c];
                        halfSum +=
                            static_cast<double>(static_cast<float>(half[r * (cols + 3) + c])) *
                            x[c];
                    }
                    ASSERT_NEAR(y[r], sum, 1e-4) << r << (accumulate ? ", accumulating" : "");
                    ASSERT_NEAR(halfY[r], halfSum, 1e-4)
                        << r << (accumulate ? ", accumulating" : "");
                }
            }
        }
    }
}

// The AVX-512 product against a double-precision sum, at sizes that leave short tiles, panels and
// blocks on every side (rows not a multiple of six, columns past a 64-wide panel and a 512-wide
// block, depths past a 256-deep block), with padded leading dimensions, B in both layouts, with and
// without bias and accumulation, on one thread and split.
TEST(KernelsTest, PackedProductMatchesTheSum) {
    if (!packedProductAvailable())
        GTEST_SKIP() << "this processor has no AVX-512; the products run on OpenBLAS";
    const struct {
        std::size_t rows, cols, depth;
    } shapes[] = {{1, 1, 1}, {7, 65, 3}, {13, 600, 300}, {6, 64, 256}, {25, 130, 513}};
    for (const auto& shape : shapes) {
        for (const bool transposedB : {false, true}) {
            for (const bool accumulate : {false, true}) {
                for (const int threads : {1, 3}) {
                    SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.cols) +
                                 "x" + std::to_string(shape.depth) +
                                 (transposedB ? ", B transposed" : "") +
                                 (accumulate ? ", accumulating" : "") + ", " +
                                 std::to_string(threads) + " thread(s)");
                    const std::size_t lda = shape.depth + 2;
                    const std::size_t ldb = (transposedB ? shape.depth : shape.cols) + 5;
                    const std::size_t ldc = shape.cols + 3;
                    const auto a = values(shape.rows * lda, 31, 1.0f);
                    const auto b = values((transposedB ? shape.cols : shape.depth) * ldb, 32, 1.0f);
                    const auto bias = values(shape.cols, 33, 1.0f);
                    const auto start = values(shape.rows * ldc, 34, 1.0f);
                    auto c = start;
                    const bool withBias = shape.cols % 2 == 1;
                    packedProduct(shape.rows, shape.cols, shape.depth, a.data(), lda, b.data(), ldb,
                                  transposedB, withBias ? bias.data() : nullptr, c.data(), ldc,
                                  accumulate, threads);
                    for (std::size_t r = 0; r < shape.rows; ++r) {
                        for (std::size_t j = 0; j < ldc; ++j) {
                            if (j >= shape.cols) {
                                ASSERT_EQ(c[r * ldc + j], start[r * ldc + j]) << "padding";
                                continue;
                            }
                            double sum = (accumulate ? start[r * ldc + j] : 0.0) +
                                         (withBias ? bias[j] : 0.0);
                            for (std::size_t k = 0; k < shape.depth; ++k)
                                sum += static_cast<double>(a[r * lda + k]) *
                                       (transposedB ? b[j * ldb + k] : b[k * ldb + j]);
                            ASSERT_NEAR(c[r * ldc + j], sum,
                                        1e-5 * static_cast<double>(shape.depth))
                                << r << ", " << j;
                        }
                    }
                }
            }
        }
    }
}

// Products by an operand prepared once (packed once on AVX-512 processors, B itself elsewhere)
// against a double-precision sum: several products by one operand, as attention makes one per
// block of queries, at sizes past a panel, a 512-wide column block and a 256-deep block, B in
// both layouts with padded leading dimensions; preparing the operand again for another B reuses
// it.
TEST(KernelsTest, ProductsByAPreparedOperandMatchTheSum) {
    const struct {
        std::size_t cols, depth;
    } shapes[] = {{1, 1}, {1500, 64}, {64, 1500}, {600, 300}, {65, 3}};
    ProductOperand operand;
    for (const auto& shape : shapes) {
        for (const bool transposedB : {false, true}) {
            SCOPED_TRACE(std::to_string(shape.cols) + "x" + std::to_string(shape.depth) +
                         (transposedB ? ", B transposed" : ""));
            const std::size_t ldb = (transposedB ? shape.depth : shape.cols) + 5;
            const auto b = values((transposedB ? shape.cols : shape.depth) * ldb, 41, 1.0f);
            operand.prepare(shape.cols, shape.depth, b.data(), ldb, transposedB);
            ASSERT_EQ(operand.packed(), packedProductAvailable());
            for (const std::size_t rows : {std::size_t{1}, std::size_t{13}, std::size_t{64}}) {
                const std::size_t lda = shape.depth + 2;
                const std::size_t ldc = shape.cols + 3;
                const auto a = values(rows * lda, 42 + static_cast<std::uint32_t>(rows), 1.0f);
                const auto start = values(rows * ldc, 43, 1.0f);
                auto c = start;
                product(rows, a.data(), lda, operand, c.data(), ldc);
                for (std::size_t r = 0; r < rows; ++r) {
                    for (std::size_t j = 0; j < ldc; ++j) {
                        if (j >= shape.cols) {
                            ASSERT_EQ(c[r * ldc + j], start[r * ldc + j]) << "padding";
                            continue;
                        }
                        double sum = 0;
                        for (std::size_t k = 0; k < shape.depth; ++k)
                            sum += static_cast<double>(a[r * lda + k]) *
                                   (transposedB ? b[j * ldb + k] : b[k * ldb + j]);
                        ASSERT_NEAR(c[r * ldc + j], sum, 1e-5 * static_cast<double>(shape.depth))
                            << rows << " rows: " << r << ", " << j;
                    }
                }
            }
        }
    }
}
