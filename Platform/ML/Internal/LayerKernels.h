#pragma once

// The layers the diarization stages are built from, on fp32 channel-major tensors: convolutions
// as im2col products over OpenBLAS, the recurrent layer, normalisation, pooling and activations.
// Every tensor of one batch item is [channels × positions] row-major, so a convolution's output
// is one matrix product of the kernel with the unfolded input.

#include <cstddef>

namespace ML::Internal {

struct Conv1dShape {
    std::size_t inChannels = 1;
    std::size_t outChannels = 1;
    std::size_t kernel = 1;
    std::size_t stride = 1;
    std::size_t padding = 0;
    // Output positions for `length` input positions; 0 when the kernel does not fit.
    std::size_t outputLength(std::size_t length) const;
};

// y[out × L'] = W[out × in·k] · unfold(x[in × L]) + bias, with zero padding on both sides.
void conv1d(const float* x, std::size_t length, const Conv1dShape& shape, const float* weight,
            const float* bias, float* y, int threads = 1);

struct Conv2dShape {
    std::size_t inChannels = 1;
    std::size_t outChannels = 1;
    std::size_t kernel = 3;  // square
    std::size_t stride = 1;
    std::size_t padding = 0;
    std::size_t outputSize(std::size_t size) const;
};

// y[out × H' × W'] = W[out × in·k·k] · unfold(x[in × H × W]) + bias (zero padding), then, when
// given, + residual[out × H' × W'], then ReLU when `relu`.
void conv2d(const float* x, std::size_t height, std::size_t width, const Conv2dShape& shape,
            const float* weight, const float* bias, const float* residual, bool relu, float* y,
            int threads = 1);

// One direction of an LSTM layer (gate order input, forget, cell, output) over a sequence:
// x[steps × inputSize] → h written to y[step · yStride + yOffset ...] for `hiddenSize` values.
// wIh [4h × in], wHh [4h × h], bias the summed input and hidden biases [4h]. `reverse` runs from
// the last step to the first.
void lstmDirection(const float* x, std::size_t steps, std::size_t inputSize, const float* wIh,
                   const float* wHh, const float* bias, std::size_t hiddenSize, bool reverse,
                   float* y, std::size_t yStride, std::size_t yOffset);

// Per-row normalisation to zero mean and unit (biased) variance, ε = 1e-5, then × gamma + beta per
// row: x[rows × length], in place.
void instanceNorm(float* x, std::size_t rows, std::size_t length, const float* gamma,
                  const float* beta);

// Non-overlapping max pooling of each row: x[rows × length] → y[rows × length / window].
void maxPoolRows(const float* x, std::size_t rows, std::size_t length, std::size_t window,
                 float* y);

void leakyRelu(float* x, std::size_t count, float slope = 0.01f);
void absolute(float* x, std::size_t count);

// Log-softmax of each row of x[rows × width], in place.
void logSoftmaxRows(float* x, std::size_t rows, std::size_t width);

// Weighted mean and standard deviation of each row of x[rows × frames] with frame weights w
// (unbiased for weights: Σw(x−μ)² / (V1 − V2/V1)), written as y[0..rows) means, y[rows..2rows)
// deviations.
void weightedStatistics(const float* x, std::size_t rows, std::size_t frames, const float* weights,
                        float* y);

}  // namespace ML::Internal
