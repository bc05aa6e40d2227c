#include "Platform/ML/MLMultiArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace ML {

namespace {

std::int64_t checkedCount(const std::vector<std::int64_t>& shape) {
    if (shape.empty())
        throw MLMultiArrayError(MLMultiArrayError::Reason::invalidShape,
                                "MLMultiArray shape must not be empty");
    std::int64_t count = 1;
    for (const auto dimension : shape) {
        if (dimension < 1)
            throw MLMultiArrayError(MLMultiArrayError::Reason::invalidShape,
                                    "MLMultiArray dimensions must be at least 1");
        if (count > std::numeric_limits<std::int64_t>::max() / 16 / dimension)
            throw MLMultiArrayError(MLMultiArrayError::Reason::invalidShape,
                                    "MLMultiArray shape is too large");
        count *= dimension;
    }
    return count;
}

template <class T>
void fillAll(std::byte* storage, std::int64_t count, T value) {
    std::fill_n(reinterpret_cast<T*>(storage), count, value);
}

std::vector<std::int64_t> denseStrides(const std::vector<std::int64_t>& shape) {
    std::vector<std::int64_t> strides(shape.size(), 1);
    for (std::size_t k = shape.size() - 1; k > 0; --k)
        strides[k - 1] = strides[k] * shape[k];
    return strides;
}

// Elements from the first addressed to the last one, inclusive; throws when it overflows.
std::int64_t checkedSpan(const std::vector<std::int64_t>& shape,
                         const std::vector<std::int64_t>& strides) {
    if (strides.size() != shape.size())
        throw MLMultiArrayError(MLMultiArrayError::Reason::invalidStrides,
                                "MLMultiArray strides must have the rank of the shape");
    std::int64_t last = 0;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        if (strides[k] < 1)
            throw MLMultiArrayError(MLMultiArrayError::Reason::invalidStrides,
                                    "MLMultiArray strides must be at least 1");
        if (strides[k] > std::numeric_limits<std::int64_t>::max() / 16 / shape[k] ||
            last > std::numeric_limits<std::int64_t>::max() / 16 - strides[k] * shape[k])
            throw MLMultiArrayError(MLMultiArrayError::Reason::invalidStrides,
                                    "MLMultiArray strides are too large");
        last += (shape[k] - 1) * strides[k];
    }
    return last + 1;
}

// Calls `visit(denseOffset, storageOffset)` for every element in row-major order.
template <class Visit>
void forEachElement(const std::vector<std::int64_t>& shape,
                    const std::vector<std::int64_t>& strides, Visit visit) {
    const std::size_t rank = shape.size();
    std::vector<std::int64_t> index(rank, 0);
    std::int64_t dense = 0;
    while (true) {
        std::int64_t base = 0;
        for (std::size_t k = 0; k + 1 < rank; ++k)
            base += index[k] * strides[k];
        for (std::int64_t i = 0; i < shape[rank - 1]; ++i)
            visit(dense++, base + i * strides[rank - 1]);
        std::size_t k = rank - 1;
        while (k > 0) {
            --k;
            if (++index[k] < shape[k])
                break;
            index[k] = 0;
            if (k == 0)
                return;
        }
        if (rank == 1)
            return;
    }
}

}  // namespace

std::string dataTypeName(MLMultiArrayDataType dataType) {
    switch (dataType) {
        case MLMultiArrayDataType::float16:
            return "Float16";
        case MLMultiArrayDataType::float32:
            return "Float32";
        case MLMultiArrayDataType::int32:
            return "Int32";
        case MLMultiArrayDataType::float64:
            return "Float64";
    }
    return "unknown";
}

std::size_t elementSize(MLMultiArrayDataType dataType) {
    switch (dataType) {
        case MLMultiArrayDataType::float16:
            return 2;
        case MLMultiArrayDataType::float64:
            return 8;
        default:
            return 4;
    }
}

void MLMultiArray::AlignedFree::operator()(std::byte* pointer) const {
    std::free(pointer);
}

MLMultiArray::MLMultiArray(std::vector<std::int64_t> shape, MLMultiArrayDataType dataType,
                           std::optional<MLElementValue> initialValue)
    : shape_(std::move(shape)), dataType_(dataType), count_(checkedCount(shape_)) {
    strides_ = denseStrides(shape_);
    capacity_ = count_;

    if (initialValue) {
        const auto valueType =
            std::visit([](auto value) { return dataTypeOf<decltype(value)>(); }, *initialValue);
        if (valueType != dataType_)
            throwMismatch(valueType);
    }

    const std::size_t bytes = static_cast<std::size_t>(count_) * elementSize(dataType_);
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    auto* raw = static_cast<std::byte*>(std::aligned_alloc(alignment, rounded));
    if (raw == nullptr)
        throw std::bad_alloc();
    std::memset(raw, 0, rounded);
    storage_ = std::shared_ptr<std::byte>(raw, AlignedFree{});

    if (initialValue)
        std::visit([&](auto value) { fillAll(storage_.get(), count_, value); }, *initialValue);
}

MLMultiArray::MLMultiArray(void* dataPointer, std::vector<std::int64_t> shape,
                           MLMultiArrayDataType dataType, std::vector<std::int64_t> strides,
                           Deallocator deallocator)
    : shape_(std::move(shape)),
      strides_(std::move(strides)),
      dataType_(dataType),
      count_(checkedCount(shape_)) {
    capacity_ = checkedSpan(shape_, strides_);
    if (dataPointer == nullptr)
        throw MLMultiArrayError(MLMultiArrayError::Reason::invalidStrides,
                                "MLMultiArray storage must not be null");
    auto* raw = static_cast<std::byte*>(dataPointer);
    if (deallocator)
        storage_ = std::shared_ptr<std::byte>(
            raw,
            [deallocator = std::move(deallocator)](std::byte* pointer) { deallocator(pointer); });
    else
        storage_ = std::shared_ptr<std::byte>(raw, [](std::byte*) {});
}

MLMultiArray MLMultiArray::view(std::vector<std::int64_t> shape, std::vector<std::int64_t> strides,
                                std::int64_t elementOffset) const {
    checkedCount(shape);
    const std::int64_t span = checkedSpan(shape, strides);
    if (elementOffset < 0 || elementOffset > capacity_ || span > capacity_ - elementOffset)
        throw MLMultiArrayError(MLMultiArrayError::Reason::outOfBounds,
                                "MLMultiArray view reaches past its source's storage");
    MLMultiArray result = *this;
    result.shape_ = std::move(shape);
    result.strides_ = std::move(strides);
    result.count_ = checkedCount(result.shape_);
    result.capacity_ = capacity_ - elementOffset;
    result.storage_ = std::shared_ptr<std::byte>(
        storage_,
        storage_.get() + elementOffset * static_cast<std::int64_t>(elementSize(dataType_)));
    return result;
}

std::int64_t MLMultiArray::storageCount() const {
    std::int64_t last = 0;
    for (std::size_t k = 0; k < shape_.size(); ++k)
        last += (shape_[k] - 1) * strides_[k];
    return last + 1;
}

bool MLMultiArray::isContiguous() const {
    return strides_ == denseStrides(shape_);
}

MLMultiArray MLMultiArray::contiguous() const {
    if (isContiguous())
        return *this;
    MLMultiArray dense(shape_, dataType_);
    const std::size_t size = elementSize(dataType_);
    const std::byte* source = storage_.get();
    std::byte* target = dense.storage_.get();
    forEachElement(shape_, strides_, [&](std::int64_t denseOffset, std::int64_t storageOffset) {
        std::memcpy(target + denseOffset * static_cast<std::int64_t>(size),
                    source + storageOffset * static_cast<std::int64_t>(size), size);
    });
    return dense;
}

MLMultiArray MLMultiArray::fromIntegers(const std::vector<std::int64_t>& values, int dimensions) {
    std::vector<std::int64_t> shape(static_cast<std::size_t>(std::max(dimensions, 1)), 1);
    shape.back() = static_cast<std::int64_t>(values.size());
    MLMultiArray array(shape, MLMultiArrayDataType::int32);
    auto* elements = array.data<std::int32_t>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] < std::numeric_limits<std::int32_t>::min() ||
            values[i] > std::numeric_limits<std::int32_t>::max())
            throw MLMultiArrayError(MLMultiArrayError::Reason::elementTypeMismatch,
                                    "Value does not fit in Int32: " + std::to_string(values[i]));
        elements[i] = static_cast<std::int32_t>(values[i]);
    }
    return array;
}

void MLMultiArray::throwMismatch(MLMultiArrayDataType requested) const {
    throw MLMultiArrayError(MLMultiArrayError::Reason::elementTypeMismatch,
                            "Element type mismatch: array holds " + dataTypeName(dataType_) +
                                ", value is " + dataTypeName(requested));
}

std::int64_t MLMultiArray::linearOffset(
    const std::vector<std::int64_t>& index,
    const std::optional<std::vector<std::int64_t>>& strides) const {
    const auto& used = strides ? *strides : strides_;
    std::int64_t offset = 0;
    const std::size_t n = std::min(index.size(), used.size());
    for (std::size_t k = 0; k < n; ++k)
        offset += index[k] * used[k];
    return offset;
}

bool MLMultiArray::isValidIndex(const std::vector<std::int64_t>& index) const {
    if (index.size() != shape_.size())
        return false;
    for (std::size_t j = 0; j < index.size(); ++j) {
        if (index[j] < 0 || index[j] >= shape_[j])
            return false;
    }
    return true;
}

void MLMultiArray::fillLastDimension(IndexRange indexes, Float16 value) {
    if (shape_.size() != 3 || shape_[0] != 1 || shape_[1] != 1)
        throw MLMultiArrayError(MLMultiArrayError::Reason::unsupportedShape,
                                "fillLastDimension needs a shape of [1, 1, N]");
    Float16* elements = data<Float16>();
    const std::int64_t lower = std::clamp<std::int64_t>(indexes.lowerBound, 0, shape_[2]);
    const std::int64_t upper = std::clamp<std::int64_t>(indexes.upperBound, lower, shape_[2]);
    for (std::int64_t i = lower; i < upper; ++i)
        elements[i * strides_[2]] = value;
}

std::vector<float> MLMultiArray::toFloatArray() const {
    if (!isContiguous())
        return contiguous().toFloatArray();
    std::vector<float> values(static_cast<std::size_t>(count_));
    switch (dataType_) {
        case MLMultiArrayDataType::float64:
            std::transform(data<double>(), data<double>() + count_, values.begin(),
                           [](double value) { return static_cast<float>(value); });
            break;
        case MLMultiArrayDataType::float32:
            std::copy_n(data<float>(), count_, values.begin());
            break;
        case MLMultiArrayDataType::float16:
            std::transform(data<Float16>(), data<Float16>() + count_, values.begin(),
                           [](Float16 value) { return static_cast<float>(value); });
            break;
        case MLMultiArrayDataType::int32:
            std::transform(data<std::int32_t>(), data<std::int32_t>() + count_, values.begin(),
                           [](std::int32_t value) { return static_cast<float>(value); });
            break;
    }
    return values;
}

std::vector<std::int64_t> MLMultiArray::toIntArray() const {
    if (dataType_ != MLMultiArrayDataType::int32)
        throw MLMultiArrayError(MLMultiArrayError::Reason::elementTypeMismatch,
                                "Unsupported scalar type: " + dataTypeName(dataType_));
    if (!isContiguous())
        return contiguous().toIntArray();
    const auto* elements = data<std::int32_t>();
    return std::vector<std::int64_t>(elements, elements + count_);
}

}  // namespace ML
