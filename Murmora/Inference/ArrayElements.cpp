#include "Murmora/Inference/ArrayElements.h"

namespace Murmora::ArrayElements {

float get(const TessaronCore::MLMultiArray& array, std::int64_t flatIndex) {
    switch (array.dataType()) {
        case TessaronCore::MLMultiArrayDataType::int32:
            return static_cast<float>(array.data<std::int32_t>()[flatIndex]);
        case TessaronCore::MLMultiArrayDataType::float16:
            return static_cast<float>(array.data<TessaronCore::Float16>()[flatIndex]);
        case TessaronCore::MLMultiArrayDataType::float32:
            return array.data<float>()[flatIndex];
    }
    return 0;
}

void set(TessaronCore::MLMultiArray& array, std::int64_t flatIndex, float value) {
    switch (array.dataType()) {
        case TessaronCore::MLMultiArrayDataType::int32:
            array.data<std::int32_t>()[flatIndex] = static_cast<std::int32_t>(value);
            return;
        case TessaronCore::MLMultiArrayDataType::float16:
            array.data<TessaronCore::Float16>()[flatIndex] =
                static_cast<TessaronCore::Float16>(value);
            return;
        case TessaronCore::MLMultiArrayDataType::float32:
            array.data<float>()[flatIndex] = value;
            return;
    }
}

}  // namespace Murmora::ArrayElements
