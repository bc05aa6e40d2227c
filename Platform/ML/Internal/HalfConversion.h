#pragma once

// Bulk conversions between fp16 and fp32. The models exchange fp16 tensors on every step (caches,
// logits, embeddings), so these use the processor's conversion instructions where it has them.

#include <cstddef>

#include "Platform/ML/MLMultiArray.h"

namespace ML::Internal {

void halfToFloat(const Float16* source, float* target, std::size_t count);
void floatToHalf(const float* source, Float16* target, std::size_t count);

// Reads `count` elements of a float16 or float32 array starting at `offset`, widened to fp32.
// int32 and float64 arrays are converted too; `offset` counts elements in row-major order, whatever
// the array's strides.
void readFloats(const MLMultiArray& array, std::size_t offset, float* target, std::size_t count);

}  // namespace ML::Internal
