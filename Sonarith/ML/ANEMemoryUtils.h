#pragma once

// Model input and output memory for the diarizers: allocated once, 64-byte aligned in whole 64-byte
// blocks with rows padded to 16 elements, reused by name, viewed without copies, and handed to the
// runtime through a provider that wraps the caller's own arrays.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLMultiArray.h"

namespace Sonarith {

namespace ANEMemoryUtils {

class ANEMemoryError : public std::runtime_error {
  public:
    enum class Kind { allocationFailed, invalidShape, unsupportedDataType };
    explicit ANEMemoryError(Kind kind) : std::runtime_error("ANE memory error"), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

inline constexpr std::size_t alignment = 64;

std::size_t elementSize(ML::MLMultiArrayDataType dataType);
// Row-major, innermost 1; for rank 2 or more the next stride is the innermost size rounded up to
// a multiple of 16 elements. [2, 3, 20] gives [96, 32, 1].
std::vector<std::int64_t> calculateOptimalStrides(const std::vector<std::int64_t>& shape);
// Bytes of the block an aligned array of that shape and type takes: the padded element count
// times the element size, rounded up to whole 64-byte blocks, at least 64.
std::size_t alignedBlockSize(const std::vector<std::int64_t>& shape,
                             ML::MLMultiArrayDataType dataType);
// A new array over a fresh 64-byte aligned block, freed with the last array over it. Throws
// ANEMemoryError (allocationFailed), or the runtime's MLMultiArrayError for an unusable shape.
ML::MLMultiArray createAlignedArray(const std::vector<std::int64_t>& shape,
                                    ML::MLMultiArrayDataType dataType, bool zeroClear);

// Copies `source` into `destination`, which have equal shapes and types and an innermost stride
// of 1: at once when the strides are equal too, otherwise innermost row by row following each
// array's strides. Throws MLMultiArrayError (unsupportedShape) for arrays outside that contract.
void copyArray(const ML::MLMultiArray& source, ML::MLMultiArray& destination);

}  // namespace ANEMemoryUtils

class ANEMemoryOptimizer {
  public:
    ANEMemoryOptimizer() = default;
    ANEMemoryOptimizer(const ANEMemoryOptimizer&) = delete;
    ANEMemoryOptimizer& operator=(const ANEMemoryOptimizer&) = delete;

    // A zero-filled aligned array; every failure is DiarizerError::memoryAllocationFailed.
    ML::MLMultiArray createAlignedArray(const std::vector<std::int64_t>& shape,
                                        ML::MLMultiArrayDataType dataType) const;

    // The pool's array for the key when its shape and type match (contents as its last user left
    // them); otherwise a fresh zero-filled one that replaces it. Arrays share storage, so a key
    // is used by one task at a time.
    ML::MLMultiArray getPooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                                     ML::MLMultiArrayDataType dataType);

    // A view of `shape` over the source's storage from element `offset` on. It keeps that storage
    // alive. Throws DiarizerError::invalidArrayBounds when offset plus the view's element count
    // passes the source's count, or its padded span passes the source's storage.
    ML::MLMultiArray createZeroCopyView(const ML::MLMultiArray& source,
                                        const std::vector<std::int64_t>& shape,
                                        std::int64_t offset) const;

    // Copies min(values, count − offset) floats to the linear positions from `offset` on, then,
    // with `zeroRemaining`, clears every position after them. Writes nothing into an array that
    // is not float32 or for an offset outside 0...count.
    static void copyFloats(std::span<const float> values, ML::MLMultiArray& destination,
                           std::int64_t offset, bool zeroRemaining);

    // The names the diarizers use for the same two operations.
    ML::MLMultiArray getOrCreateBuffer(const std::string& key,
                                       const std::vector<std::int64_t>& shape,
                                       ML::MLMultiArrayDataType dataType) {
        return getPooledBuffer(key, shape, dataType);
    }
    static void copyValues(std::span<const float> values, ML::MLMultiArray& destination,
                           std::int64_t offset, bool clearRemainder) {
        copyFloats(values, destination, offset, clearRemainder);
    }

    std::size_t pooledBufferCount() const;

  private:
    mutable std::mutex bufferLock_;
    std::map<std::string, ML::MLMultiArray> bufferPool_;
};

// A feature provider over a fixed dictionary of the caller's values; nothing is copied.
class ZeroCopyDiarizerFeatureProvider : public ML::MLFeatureProvider {
  public:
    explicit ZeroCopyDiarizerFeatureProvider(std::map<std::string, ML::MLFeatureValue> features)
        : features_(std::move(features)) {}

    std::set<std::string> featureNames() const override;
    std::optional<ML::MLFeatureValue> featureValue(const std::string& name) const override;

  private:
    std::map<std::string, ML::MLFeatureValue> features_;
};

}  // namespace Sonarith
