#pragma once

// Single-element access to the decoder's arrays whatever their element type: masks and counters
// are written as numbers, as the models may declare them as integers or as floats.

#include <cstdint>
#include <memory>

#include "TessaronCore/Tensor/MLMultiArray.h"

namespace Murmora {

// The stages pass arrays by shared reference, as the runtime's feature values hold them.
using MLArrayRef = std::shared_ptr<TessaronCore::MLMultiArray>;

}  // namespace Murmora

namespace Murmora::ArrayElements {

// The element at row-major position `flatIndex`, widened to float. The index must be in range.
float get(const TessaronCore::MLMultiArray& array, std::int64_t flatIndex);
// Writes `value` converted to the array's element type at row-major position `flatIndex`.
void set(TessaronCore::MLMultiArray& array, std::int64_t flatIndex, float value);

}  // namespace Murmora::ArrayElements
