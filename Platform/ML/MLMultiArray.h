#pragma once

// The model runtime's tensor: a typed, strided, row-major array over aligned storage, with the
// element types the speech models exchange (int32, fp16, fp32, fp64). Element access is typed:
// reading or writing with a C++ type that is not the array's element type is refused at compile
// time (unsupported type) or with an MLMultiArrayError (another supported type), never written
// silently. Copies share their storage, as the models' arrays are shared by reference. An array may
// also wrap storage its caller allocated, with strides of the caller's choosing (rows padded for
// aligned access, say), and views share another array's storage.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ML {

using Float16 = _Float16;

enum class MLMultiArrayDataType : std::int32_t {
    float16 = 0x10010,
    float32 = 0x10020,
    int32 = 0x20020,
    float64 = 0x10040,
};

std::string dataTypeName(MLMultiArrayDataType dataType);

// Bytes per element: 2 for float16, 4 for float32 and int32, 8 for float64.
std::size_t elementSize(MLMultiArrayDataType dataType);

template <class T>
inline constexpr bool isMLElement = std::is_same_v<T, std::int32_t> || std::is_same_v<T, Float16> ||
                                    std::is_same_v<T, float> || std::is_same_v<T, double>;

template <class T>
constexpr MLMultiArrayDataType dataTypeOf() {
    static_assert(isMLElement<T>,
                  "multi-arrays hold int32, Float16, float or double elements only");
    if constexpr (std::is_same_v<T, std::int32_t>)
        return MLMultiArrayDataType::int32;
    else if constexpr (std::is_same_v<T, Float16>)
        return MLMultiArrayDataType::float16;
    else if constexpr (std::is_same_v<T, double>)
        return MLMultiArrayDataType::float64;
    else
        return MLMultiArrayDataType::float32;
}

// An initial value of one of the four element types.
using MLElementValue = std::variant<std::int32_t, Float16, float, double>;

class MLMultiArrayError : public std::runtime_error {
  public:
    enum class Reason {
        // The shape is empty, has a dimension below 1, or its element count overflows.
        invalidShape,
        // A value or access whose type is not the array's element type.
        elementTypeMismatch,
        // An operation outside its contract (for example fillLastDimension on a shape not [1, 1,
        // N]).
        unsupportedShape,
        // Strides of another rank than the shape, or below 1, or no storage to wrap.
        invalidStrides,
        // A view that would reach past the end of its source's storage.
        outOfBounds,
    };
    MLMultiArrayError(Reason reason, const std::string& message)
        : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

  private:
    Reason reason_;
};

// A range of positions [lowerBound, upperBound).
struct IndexRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;
    bool operator==(const IndexRange&) const = default;
};

class MLMultiArray {
  public:
    // Storage is aligned for vector loads; row-major strides. An initial value of another element
    // type than `dataType` throws elementTypeMismatch; without one the contents are zero.
    MLMultiArray(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                 std::optional<MLElementValue> initialValue = std::nullopt);

    // A 32-bit integer array of shape [1, ..., 1, count] with `dimensions` axes. Throws
    // elementTypeMismatch when a value does not fit in 32 bits.
    static MLMultiArray fromIntegers(const std::vector<std::int64_t>& values, int dimensions);

    // Called once with the wrapped pointer when the last array sharing the storage is gone.
    using Deallocator = std::function<void(void* dataPointer)>;

    // Wraps caller-allocated storage laid out with `strides` (elements, one per dimension, each at
    // least 1); it must hold at least storageCount() elements. Without a deallocator the caller
    // keeps ownership and frees the storage only after every array over it is gone; with one, the
    // arrays own it. Throws invalidShape or invalidStrides (the deallocator is not called then:
    // the storage stays the caller's).
    MLMultiArray(void* dataPointer, std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                 std::vector<std::int64_t> strides, Deallocator deallocator);

    // An array of `shape` and `strides` over this array's storage from element `elementOffset`
    // on. It keeps the storage alive, so it may outlive this array. Throws outOfBounds when its
    // span would reach past this array's storage, and invalidShape or invalidStrides.
    MLMultiArray view(std::vector<std::int64_t> shape, std::vector<std::int64_t> strides,
                      std::int64_t elementOffset) const;

    static constexpr std::size_t alignment = 64;

    const std::vector<std::int64_t>& shape() const { return shape_; }
    const std::vector<std::int64_t>& strides() const { return strides_; }
    MLMultiArrayDataType dataType() const { return dataType_; }
    std::int64_t count() const { return count_; }
    // Elements from the first to the last one addressed, padding included: count() for dense
    // row-major strides, more for padded rows.
    std::int64_t storageCount() const;
    // Whether the strides are the dense row-major ones, so the elements are count() in a row.
    bool isContiguous() const;
    // A dense row-major copy with the same elements, or this array when it already is dense.
    MLMultiArray contiguous() const;

    // Typed views of the storage; throws elementTypeMismatch for another element type.
    template <class T>
    requires isMLElement<T> T* data() {
        checkElementType<T>();
        return reinterpret_cast<T*>(storage_.get());
    }
    template <class T>
    requires isMLElement<T>
    const T* data() const {
        checkElementType<T>();
        return reinterpret_cast<const T*>(storage_.get());
    }

    // The raw storage, for copies that keep the element type (storageCount() × elementSize
    // bytes; the elements lie at their linearOffset).
    void* dataPointer() { return storage_.get(); }
    const void* dataPointer() const { return storage_.get(); }

    // The sum of index[k] × strides[k] over the shorter of the two lists; the array's own strides
    // when none are given.
    std::int64_t linearOffset(const std::vector<std::int64_t>& index,
                              const std::optional<std::vector<std::int64_t>>& strides = {}) const;

    // Writes `value` at every index of the right rank whose components are all in range; other
    // indices are skipped. A value of another element type throws before anything is written.
    template <class T>
    requires isMLElement<T>
    void fill(const std::vector<std::vector<std::int64_t>>& indexes, T value) {
        T* elements = data<T>();
        for (const auto& index : indexes) {
            if (isValidIndex(index))
                elements[linearOffset(index)] = value;
        }
    }

    // For fp16 arrays of shape [1, 1, N]: writes `value` at positions lowerBound..<upperBound of
    // the last axis (clamped to 0..<N). Any other shape or element type throws.
    void fillLastDimension(IndexRange indexes, Float16 value);

    // Every element, in row-major order (whatever the strides), widened to float.
    std::vector<float> toFloatArray() const;
    // Every element of an int32 array, widened to 64 bits; other element types throw
    // "Unsupported scalar type: " and the type's name.
    std::vector<std::int64_t> toIntArray() const;

  private:
    template <class T>
    void checkElementType() const {
        if (dataTypeOf<std::remove_const_t<T>>() != dataType_)
            throwMismatch(dataTypeOf<std::remove_const_t<T>>());
    }
    [[noreturn]] void throwMismatch(MLMultiArrayDataType requested) const;
    bool isValidIndex(const std::vector<std::int64_t>& index) const;

    struct AlignedFree {
        void operator()(std::byte* pointer) const;
    };

    std::vector<std::int64_t> shape_;
    std::vector<std::int64_t> strides_;
    MLMultiArrayDataType dataType_;
    std::int64_t count_ = 0;
    std::shared_ptr<std::byte> storage_;
    // Elements available from storage_ on: what views of this array may span.
    std::int64_t capacity_ = 0;
};

}  // namespace ML
