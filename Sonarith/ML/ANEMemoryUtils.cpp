#include "Sonarith/ML/ANEMemoryUtils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Sonarith/Diarizer/DiarizerError.h"

namespace Sonarith {

std::size_t ANEMemoryUtils::elementSize(ML::MLMultiArrayDataType dataType) {
    switch (dataType) {
        case ML::MLMultiArrayDataType::float16:
            return 2;
        case ML::MLMultiArrayDataType::float64:
            return 8;
        default:
            return 4;
    }
}

std::vector<std::int64_t> ANEMemoryUtils::calculateOptimalStrides(
    const std::vector<std::int64_t>& shape) {
    std::vector<std::int64_t> strides(shape.size(), 1);
    if (shape.size() < 2)
        return strides;
    const std::size_t rank = shape.size();
    strides[rank - 2] = (shape[rank - 1] + 15) / 16 * 16;
    for (std::size_t k = rank - 2; k > 0; --k)
        strides[k - 1] = strides[k] * shape[k];
    return strides;
}

std::size_t ANEMemoryUtils::alignedBlockSize(const std::vector<std::int64_t>& shape,
                                             ML::MLMultiArrayDataType dataType) {
    const auto strides = calculateOptimalStrides(shape);
    const std::int64_t elements = shape.empty() ? 0 : strides.front() * shape.front();
    const std::size_t bytes = static_cast<std::size_t>(std::max<std::int64_t>(elements, 0)) *
                              ANEMemoryUtils::elementSize(dataType);
    return bytes == 0 ? alignment : (bytes + alignment - 1) / alignment * alignment;
}

ML::MLMultiArray ANEMemoryUtils::createAlignedArray(const std::vector<std::int64_t>& shape,
                                                    ML::MLMultiArrayDataType dataType,
                                                    bool zeroClear) {
    for (const auto dimension : shape) {
        // Sizes a model never has; the product below must not overflow.
        if (dimension < 0 || dimension > (std::int64_t{1} << 31))
            throw ML::MLMultiArrayError(ML::MLMultiArrayError::Reason::invalidShape,
                                        "MLMultiArray shape is too large");
    }
    const std::size_t blockSize = alignedBlockSize(shape, dataType);
    void* block = nullptr;
    if (::posix_memalign(&block, alignment, blockSize) != 0 || block == nullptr)
        throw ANEMemoryError(ANEMemoryError::Kind::allocationFailed);
    if (zeroClear)
        std::memset(block, 0, blockSize);
    try {
        return ML::MLMultiArray(block, shape, dataType, calculateOptimalStrides(shape),
                                [](void* pointer) { std::free(pointer); });
    } catch (...) {
        // The runtime did not take the block: it is still ours to free.
        std::free(block);
        throw;
    }
}

void ANEMemoryUtils::copyArray(const ML::MLMultiArray& source, ML::MLMultiArray& destination) {
    if (source.shape() != destination.shape() || source.dataType() != destination.dataType() ||
        source.strides().back() != 1 || destination.strides().back() != 1)
        throw ML::MLMultiArrayError(ML::MLMultiArrayError::Reason::unsupportedShape,
                                    "copyArray needs equal shapes and types with unit innermost "
                                    "strides");
    const std::size_t size = ANEMemoryUtils::elementSize(source.dataType());
    const auto* from = static_cast<const std::byte*>(source.dataPointer());
    auto* to = static_cast<std::byte*>(destination.dataPointer());
    if (source.strides() == destination.strides()) {
        std::memcpy(to, from, static_cast<std::size_t>(source.storageCount()) * size);
        return;
    }
    const auto& shape = source.shape();
    const std::size_t rank = shape.size();
    const std::int64_t width = shape.back();
    const std::int64_t rows = source.count() / width;
    for (std::int64_t row = 0; row < rows; ++row) {
        std::int64_t sourceOffset = 0;
        std::int64_t destinationOffset = 0;
        std::int64_t rest = row;
        for (std::size_t k = rank - 1; k-- > 0;) {
            const std::int64_t index = rest % shape[k];
            rest /= shape[k];
            sourceOffset += index * source.strides()[k];
            destinationOffset += index * destination.strides()[k];
        }
        std::memcpy(to + destinationOffset * static_cast<std::int64_t>(size),
                    from + sourceOffset * static_cast<std::int64_t>(size),
                    static_cast<std::size_t>(width) * size);
    }
}

ML::MLMultiArray ANEMemoryOptimizer::createAlignedArray(const std::vector<std::int64_t>& shape,
                                                        ML::MLMultiArrayDataType dataType) const {
    try {
        return ANEMemoryUtils::createAlignedArray(shape, dataType, true);
    } catch (...) {
        throw DiarizerError::memoryAllocationFailed();
    }
}

ML::MLMultiArray ANEMemoryOptimizer::getPooledBuffer(const std::string& key,
                                                     const std::vector<std::int64_t>& shape,
                                                     ML::MLMultiArrayDataType dataType) {
    std::lock_guard lock(bufferLock_);
    if (const auto pooled = bufferPool_.find(key); pooled != bufferPool_.end() &&
                                                   pooled->second.shape() == shape &&
                                                   pooled->second.dataType() == dataType)
        return pooled->second;
    ML::MLMultiArray fresh = createAlignedArray(shape, dataType);
    bufferPool_.insert_or_assign(key, fresh);
    return fresh;
}

ML::MLMultiArray ANEMemoryOptimizer::createZeroCopyView(const ML::MLMultiArray& source,
                                                        const std::vector<std::int64_t>& shape,
                                                        std::int64_t offset) const {
    std::int64_t viewCount = 1;
    for (const auto dimension : shape) {
        if (dimension < 0 || __builtin_mul_overflow(viewCount, dimension, &viewCount))
            throw DiarizerError::invalidArrayBounds();
    }
    if (offset < 0 || offset > source.count() || viewCount > source.count() - offset)
        throw DiarizerError::invalidArrayBounds();
    try {
        return source.view(shape, ANEMemoryUtils::calculateOptimalStrides(shape), offset);
    } catch (const ML::MLMultiArrayError& error) {
        if (error.reason() == ML::MLMultiArrayError::Reason::outOfBounds)
            throw DiarizerError::invalidArrayBounds();
        throw;
    }
}

void ANEMemoryOptimizer::copyFloats(std::span<const float> values, ML::MLMultiArray& destination,
                                    std::int64_t offset, bool zeroRemaining) {
    if (destination.dataType() != ML::MLMultiArrayDataType::float32 || offset < 0 ||
        offset > destination.count())
        return;
    float* target = destination.data<float>();
    const std::int64_t copied = std::min<std::int64_t>(destination.count() - offset,
                                                       static_cast<std::int64_t>(values.size()));
    std::memcpy(target + offset, values.data(), static_cast<std::size_t>(copied) * sizeof(float));
    if (zeroRemaining)
        std::fill(target + offset + copied, target + destination.count(), 0.0f);
}

std::size_t ANEMemoryOptimizer::pooledBufferCount() const {
    std::lock_guard lock(bufferLock_);
    return bufferPool_.size();
}

std::set<std::string> ZeroCopyDiarizerFeatureProvider::featureNames() const {
    std::set<std::string> names;
    for (const auto& feature : features_)
        names.insert(feature.first);
    return names;
}

std::optional<ML::MLFeatureValue> ZeroCopyDiarizerFeatureProvider::featureValue(
    const std::string& name) const {
    const auto found = features_.find(name);
    if (found == features_.end())
        return std::nullopt;
    return found->second;
}

}  // namespace Sonarith
