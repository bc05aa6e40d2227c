#include "Platform/ML/Internal/HalfConversion.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ML::Internal {

namespace {

#if defined(__x86_64__)
__attribute__((target("avx2,f16c"))) void halfToFloatF16C(const Float16* source, float* target,
                                                          std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm256_storeu_ps(target + i, _mm256_cvtph_ps(half));
    }
    for (; i < count; ++i)
        target[i] = static_cast<float>(source[i]);
}

__attribute__((target("avx2,f16c"))) void floatToHalfF16C(const float* source, Float16* target,
                                                          std::size_t count) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i half =
            _mm256_cvtps_ph(_mm256_loadu_ps(source + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), half);
    }
    for (; i < count; ++i)
        target[i] = static_cast<Float16>(source[i]);
}

bool hasF16C() {
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("f16c");
    return available;
}
#endif

float paddedElementAsFloat(const std::byte* storage, std::int64_t element,
                           MLMultiArrayDataType dataType) {
    const std::byte* at = storage + element * static_cast<std::int64_t>(elementSize(dataType));
    switch (dataType) {
        case MLMultiArrayDataType::float16: {
            Float16 value;
            std::memcpy(&value, at, sizeof value);
            return static_cast<float>(value);
        }
        case MLMultiArrayDataType::float64: {
            double value;
            std::memcpy(&value, at, sizeof value);
            return static_cast<float>(value);
        }
        case MLMultiArrayDataType::int32: {
            std::int32_t value;
            std::memcpy(&value, at, sizeof value);
            return static_cast<float>(value);
        }
        case MLMultiArrayDataType::float32:
            break;
    }
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

void halfToFloat(const Float16* source, float* target, std::size_t count) {
#if defined(__x86_64__)
    if (hasF16C())
        return halfToFloatF16C(source, target, count);
#endif
    for (std::size_t i = 0; i < count; ++i)
        target[i] = static_cast<float>(source[i]);
}

void floatToHalf(const float* source, Float16* target, std::size_t count) {
#if defined(__x86_64__)
    if (hasF16C())
        return floatToHalfF16C(source, target, count);
#endif
    for (std::size_t i = 0; i < count; ++i)
        target[i] = static_cast<Float16>(source[i]);
}

void readFloats(const MLMultiArray& array, std::size_t offset, float* target, std::size_t count) {
    // Padded rows: read the elements in logical order, not the storage's.
    if (!array.isContiguous()) {
        const auto& shape = array.shape();
        const auto& strides = array.strides();
        const auto* storage = static_cast<const std::byte*>(array.dataPointer());
        for (std::size_t i = 0; i < count; ++i) {
            auto position = static_cast<std::int64_t>(offset + i);
            std::int64_t element = 0;
            for (std::size_t k = shape.size(); k-- > 0;) {
                element += (position % shape[k]) * strides[k];
                position /= shape[k];
            }
            target[i] = paddedElementAsFloat(storage, element, array.dataType());
        }
        return;
    }
    switch (array.dataType()) {
        case MLMultiArrayDataType::float64: {
            const double* source = array.data<double>() + offset;
            for (std::size_t i = 0; i < count; ++i)
                target[i] = static_cast<float>(source[i]);
            return;
        }
        case MLMultiArrayDataType::float16:
            return halfToFloat(array.data<Float16>() + offset, target, count);
        case MLMultiArrayDataType::float32: {
            const float* source = array.data<float>() + offset;
            std::copy(source, source + count, target);
            return;
        }
        case MLMultiArrayDataType::int32: {
            const std::int32_t* source = array.data<std::int32_t>() + offset;
            for (std::size_t i = 0; i < count; ++i)
                target[i] = static_cast<float>(source[i]);
            return;
        }
    }
}

}  // namespace ML::Internal
