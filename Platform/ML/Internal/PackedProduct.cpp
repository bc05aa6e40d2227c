#include "Platform/ML/Internal/PackedProduct.h"

// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined vector, which its
// flow analysis reports as uninitialised wherever they are inlined.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Platform/ML/Internal/Kernels.h"

namespace ML::Internal {

#if defined(__x86_64__)

namespace packed_product_detail {

// The blocking, BLIS-style: a block of B (depthBlock × colBlock, 512 KB) is packed into panels of
// 64 columns and stays in the core's L2 cache; six rows of A (6 KB of a depth block) stay in L1
// while they meet every panel, and C's 6 × 64 tile lives in 24 of the 32 vector registers.
constexpr std::size_t tileRows = 6;
constexpr std::size_t panelCols = 64;
constexpr std::size_t depthBlock = 256;
constexpr std::size_t colBlock = 512;

// Each thread's packed block, kept for the thread's life (pool threads live as long as the
// process): 512 KB, plus room to align it to a cache line.
float* packBuffer() {
    thread_local std::vector<float> buffer(depthBlock * colBlock + 16);
    const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
    return buffer.data() + ((64 - address % 64) % 64) / sizeof(float);
}

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma")

// Turns 16 rows of 16 into 16 columns: rows[i] comes back holding element i of every row.
inline void transpose16(__m512* rows) {
    __m512 t[16];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = _mm512_unpacklo_ps(rows[2 * i], rows[2 * i + 1]);
        t[2 * i + 1] = _mm512_unpackhi_ps(rows[2 * i], rows[2 * i + 1]);
    }
    const auto low = [](__m512 a, __m512 b) {
        return _mm512_castpd_ps(_mm512_unpacklo_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
    };
    const auto high = [](__m512 a, __m512 b) {
        return _mm512_castpd_ps(_mm512_unpackhi_pd(_mm512_castps_pd(a), _mm512_castps_pd(b)));
    };
    for (int g = 0; g < 4; ++g) {
        rows[4 * g] = low(t[4 * g], t[4 * g + 2]);
        rows[4 * g + 1] = high(t[4 * g], t[4 * g + 2]);
        rows[4 * g + 2] = low(t[4 * g + 1], t[4 * g + 3]);
        rows[4 * g + 3] = high(t[4 * g + 1], t[4 * g + 3]);
    }
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 4; ++i) {
            t[8 * h + i] = _mm512_shuffle_f32x4(rows[8 * h + i], rows[8 * h + 4 + i], 0x88);
            t[8 * h + 4 + i] = _mm512_shuffle_f32x4(rows[8 * h + i], rows[8 * h + 4 + i], 0xdd);
        }
    }
    for (int i = 0; i < 8; ++i) {
        rows[i] = _mm512_shuffle_f32x4(t[i], t[8 + i], 0x88);
        rows[8 + i] = _mm512_shuffle_f32x4(t[i], t[8 + i], 0xdd);
    }
}

// Panel p of the block holds columns [p·64, p·64 + 64) of op(B) for depths [0, depth) as
// depth-major rows of 64, zero past the block's last column.
void packPanel(const float* b, std::size_t ldb, bool transposedB, std::size_t depth,
               std::size_t cols, float* panel) {
    const __mmask16 all = 0xFFFF;
    if (transposedB) {
        // 16 × 16 blocks turned in registers: rows of B become the panel's columns.
        for (std::size_t j = 0; j < panelCols; j += 16) {
            for (std::size_t k = 0; k < depth; k += 16) {
                const std::size_t depthLeft = std::min<std::size_t>(16, depth - k);
                const __mmask16 mask =
                    depthLeft == 16 ? all : static_cast<__mmask16>((1u << depthLeft) - 1);
                __m512 rows[16];
                for (std::size_t r = 0; r < 16; ++r) {
                    rows[r] = j + r < cols ? _mm512_maskz_loadu_ps(mask, b + (j + r) * ldb + k)
                                           : _mm512_setzero_ps();
                }
                transpose16(rows);
                for (std::size_t i = 0; i < depthLeft; ++i)
                    _mm512_store_ps(panel + (k + i) * panelCols + j, rows[i]);
            }
        }
        return;
    }
    for (std::size_t k = 0; k < depth; ++k) {
        const float* source = b + k * ldb;
        float* target = panel + k * panelCols;
        for (std::size_t j = 0; j < panelCols; j += 16) {
            const std::size_t left = cols > j ? cols - j : 0;
            const __mmask16 mask = left >= 16 ? all : static_cast<__mmask16>((1u << left) - 1);
            _mm512_store_ps(target + j, _mm512_maskz_loadu_ps(mask, source + j));
        }
    }
}

// C's tile of `Rows` rows and `cols` (≤ 64) columns = A's rows · the panel (+ C when `add`)
// (+ the bias of each column when there is one).
template <int Rows>
void tile(std::size_t depth, const float* a, std::size_t lda, const float* panel, float* c,
          std::size_t ldc, std::size_t cols, bool add, const float* bias) {
    __m512 sums[Rows][4];
    for (int r = 0; r < Rows; ++r) {
        for (int j = 0; j < 4; ++j)
            sums[r][j] = _mm512_setzero_ps();
    }
    for (std::size_t k = 0; k < depth; ++k) {
        const float* row = panel + k * panelCols;
        const __m512 b0 = _mm512_load_ps(row);
        const __m512 b1 = _mm512_load_ps(row + 16);
        const __m512 b2 = _mm512_load_ps(row + 32);
        const __m512 b3 = _mm512_load_ps(row + 48);
        for (int r = 0; r < Rows; ++r) {
            const __m512 value = _mm512_set1_ps(a[r * lda + k]);
            sums[r][0] = _mm512_fmadd_ps(value, b0, sums[r][0]);
            sums[r][1] = _mm512_fmadd_ps(value, b1, sums[r][1]);
            sums[r][2] = _mm512_fmadd_ps(value, b2, sums[r][2]);
            sums[r][3] = _mm512_fmadd_ps(value, b3, sums[r][3]);
        }
    }
    for (int j = 0; j < 4; ++j) {
        const std::size_t first = static_cast<std::size_t>(j) * 16;
        const std::size_t left = cols > first ? cols - first : 0;
        if (left == 0)
            break;
        const __mmask16 mask =
            left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1);
        for (int r = 0; r < Rows; ++r) {
            float* target = c + r * ldc + first;
            __m512 value = sums[r][j];
            if (add)
                value = _mm512_add_ps(value, _mm512_maskz_loadu_ps(mask, target));
            if (bias != nullptr)
                value = _mm512_add_ps(value, _mm512_maskz_loadu_ps(mask, bias + first));
            _mm512_mask_storeu_ps(target, mask, value);
        }
    }
}

#pragma GCC pop_options

void tileOfRows(std::size_t rows, std::size_t depth, const float* a, std::size_t lda,
                const float* panel, float* c, std::size_t ldc, std::size_t cols, bool add,
                const float* bias) {
    switch (rows) {
        case 6:
            return tile<6>(depth, a, lda, panel, c, ldc, cols, add, bias);
        case 5:
            return tile<5>(depth, a, lda, panel, c, ldc, cols, add, bias);
        case 4:
            return tile<4>(depth, a, lda, panel, c, ldc, cols, add, bias);
        case 3:
            return tile<3>(depth, a, lda, panel, c, ldc, cols, add, bias);
        case 2:
            return tile<2>(depth, a, lda, panel, c, ldc, cols, add, bias);
        default:
            return tile<1>(depth, a, lda, panel, c, ldc, cols, add, bias);
    }
}

}  // namespace packed_product_detail

bool packedProductAvailable() {
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("fma");
    }();
    return available;
}

namespace packed_product_detail {

// Columns of op(B) rounded up to whole panels: a packed operand's panels hold that many columns.
std::size_t panelColumns(std::size_t cols) {
    return (cols + panelCols - 1) / panelCols * panelCols;
}

// Packs the panels of op(B)'s block of `blockCols` columns from `firstCol` and `blockDepth` depths
// from `firstDepth` into `packed`, split over `threads`.
void packBlock(const float* b, std::size_t ldb, bool transposedB, std::size_t cols,
               std::size_t firstCol, std::size_t blockCols, std::size_t firstDepth,
               std::size_t blockDepth, float* packed, int threads) {
    const std::size_t panels = (blockCols + panelCols - 1) / panelCols;
    parallelFor(panels, threads, [&](std::size_t firstPanel, std::size_t lastPanel) {
        for (std::size_t p = firstPanel; p < lastPanel; ++p) {
            const std::size_t col = firstCol + p * panelCols;
            const float* source =
                transposedB ? b + col * ldb + firstDepth : b + firstDepth * ldb + col;
            packPanel(source, ldb, transposedB, blockDepth, std::min(panelCols, cols - col),
                      packed + p * blockDepth * panelCols);
        }
    });
}

// C's columns [firstCol, firstCol + blockCols) (+)= A's depths [firstDepth, + blockDepth) times
// the packed block, its tiles of rows split over `threads`.
void multiplyBlock(std::size_t rows, const float* a, std::size_t lda, std::size_t firstCol,
                   std::size_t blockCols, std::size_t firstDepth, std::size_t blockDepth,
                   const float* packed, const float* bias, float* c, std::size_t ldc, bool add,
                   int threads) {
    const std::size_t tiles = (rows + tileRows - 1) / tileRows;
    const std::size_t panels = (blockCols + panelCols - 1) / panelCols;
    parallelFor(tiles, threads, [&](std::size_t firstTile, std::size_t lastTile) {
        for (std::size_t t = firstTile; t < lastTile; ++t) {
            const std::size_t row = t * tileRows;
            const float* aRows = a + row * lda + firstDepth;
            for (std::size_t p = 0; p < panels; ++p) {
                const std::size_t col = p * panelCols;
                tileOfRows(std::min(tileRows, rows - row), blockDepth, aRows, lda,
                           packed + p * blockDepth * panelCols, c + row * ldc + firstCol + col, ldc,
                           std::min(panelCols, blockCols - col), add,
                           bias != nullptr ? bias + firstCol + col : nullptr);
            }
        }
    });
}

// C = bias (+ C) where there is nothing to multiply.
void fillWithoutDepth(std::size_t rows, std::size_t cols, const float* bias, float* c,
                      std::size_t ldc, bool accumulate) {
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = c + r * ldc;
        for (std::size_t j = 0; j < cols; ++j)
            row[j] = (accumulate ? row[j] : 0.0f) + (bias != nullptr ? bias[j] : 0.0f);
    }
}

}  // namespace packed_product_detail

void packedProduct(std::size_t rows, std::size_t cols, std::size_t depth, const float* a,
                   std::size_t lda, const float* b, std::size_t ldb, bool transposedB,
                   const float* bias, float* c, std::size_t ldc, bool accumulate, int threads) {
    using namespace packed_product_detail;
    if (rows == 0 || cols == 0)
        return;
    if (depth == 0)
        return fillWithoutDepth(rows, cols, bias, c, ldc, accumulate);
    float* packed = packBuffer();
    const int shared = threadsFor(rows * cols * depth, threads);
    for (std::size_t firstCol = 0; firstCol < cols; firstCol += colBlock) {
        const std::size_t blockCols = std::min(colBlock, cols - firstCol);
        for (std::size_t firstDepth = 0; firstDepth < depth; firstDepth += depthBlock) {
            const std::size_t blockDepth = std::min(depthBlock, depth - firstDepth);
            packBlock(b, ldb, transposedB, cols, firstCol, blockCols, firstDepth, blockDepth,
                      packed, shared);
            multiplyBlock(rows, a, lda, firstCol, blockCols, firstDepth, blockDepth, packed,
                          firstDepth == 0 ? bias : nullptr, c, ldc, accumulate || firstDepth > 0,
                          shared);
        }
    }
}

std::size_t packedOperandSize(std::size_t cols, std::size_t depth) {
    return packed_product_detail::panelColumns(cols) * depth;
}

// The blocks lie one after another in the order the products visit them: column blocks, and
// within each its depth blocks. Every column block but the last is colBlock wide, whole panels.
void packOperand(std::size_t cols, std::size_t depth, const float* b, std::size_t ldb,
                 bool transposedB, float* packed) {
    using namespace packed_product_detail;
    for (std::size_t firstCol = 0; firstCol < cols; firstCol += colBlock) {
        const std::size_t blockCols = std::min(colBlock, cols - firstCol);
        for (std::size_t firstDepth = 0; firstDepth < depth; firstDepth += depthBlock) {
            packBlock(b, ldb, transposedB, cols, firstCol, blockCols, firstDepth,
                      std::min(depthBlock, depth - firstDepth),
                      packed + firstCol * depth + firstDepth * panelColumns(blockCols), 1);
        }
    }
}

void packedProduct(std::size_t rows, std::size_t cols, std::size_t depth, const float* a,
                   std::size_t lda, const float* packed, const float* bias, float* c,
                   std::size_t ldc, bool accumulate, int threads) {
    using namespace packed_product_detail;
    if (rows == 0 || cols == 0)
        return;
    if (depth == 0)
        return fillWithoutDepth(rows, cols, bias, c, ldc, accumulate);
    const int shared = threadsFor(rows * cols * depth, threads);
    for (std::size_t firstCol = 0; firstCol < cols; firstCol += colBlock) {
        const std::size_t blockCols = std::min(colBlock, cols - firstCol);
        for (std::size_t firstDepth = 0; firstDepth < depth; firstDepth += depthBlock) {
            multiplyBlock(rows, a, lda, firstCol, blockCols, firstDepth,
                          std::min(depthBlock, depth - firstDepth),
                          packed + firstCol * depth + firstDepth * panelColumns(blockCols),
                          firstDepth == 0 ? bias : nullptr, c, ldc, accumulate || firstDepth > 0,
                          shared);
        }
    }
}

#else

bool packedProductAvailable() {
    return false;
}

void packedProduct(std::size_t, std::size_t, std::size_t, const float*, std::size_t, const float*,
                   std::size_t, bool, const float*, float*, std::size_t, bool, int) {}

std::size_t packedOperandSize(std::size_t, std::size_t) {
    return 0;
}

void packOperand(std::size_t, std::size_t, const float*, std::size_t, bool, float*) {}

void packedProduct(std::size_t, std::size_t, std::size_t, const float*, std::size_t, const float*,
                   const float*, float*, std::size_t, bool, int) {}

#endif

}  // namespace ML::Internal
