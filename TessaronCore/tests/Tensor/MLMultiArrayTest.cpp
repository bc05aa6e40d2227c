#include <gtest/gtest.h>

#include <cstdint>

#include "TessaronCore/Tensor/MLMultiArray.h"

using namespace TessaronCore;

namespace {

// Whether `fill` compiles for a value type: only the four element types do.
template <class T>
concept Fillable = requires(MLMultiArray array, T value) {
    array.fill({}, value);
};

static_assert(Fillable<float> && Fillable<Float16> && Fillable<std::int32_t> && Fillable<double>);
static_assert(!Fillable<long double> && !Fillable<std::int8_t> && !Fillable<std::int64_t>);

}  // namespace

TEST(MLMultiArrayTest, InitialValueFillsEveryElementOfItsOwnType) {
    const MLMultiArray half({1, 4}, MLMultiArrayDataType::float16, Float16(0));
    EXPECT_EQ(half.toFloatArray(), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(half.data<Float16>()) % MLMultiArray::alignment, 0u);

    const MLMultiArray floats({2, 3}, MLMultiArrayDataType::float32, -1.5f);
    EXPECT_EQ(floats.toFloatArray(), std::vector<float>(6, -1.5f));
    EXPECT_EQ(floats.strides(), (std::vector<std::int64_t>{3, 1}));

    const MLMultiArray ints({3}, MLMultiArrayDataType::int32, std::int32_t{3});
    EXPECT_EQ(ints.toIntArray(), (std::vector<std::int64_t>{3, 3, 3}));
    EXPECT_EQ(ints.toFloatArray(), (std::vector<float>{3.0f, 3.0f, 3.0f}));
}

TEST(MLMultiArrayTest, MismatchedValuesAreRefusedNotWritten) {
    try {
        MLMultiArray({1, 2}, MLMultiArrayDataType::float32, Float16(1));
        FAIL() << "expected a mismatch";
    } catch (const MLMultiArrayError& error) {
        EXPECT_EQ(error.reason(), MLMultiArrayError::Reason::elementTypeMismatch);
    }

    MLMultiArray floats({1, 3}, MLMultiArrayDataType::float32, 0.0f);
    EXPECT_THROW(floats.fill({{0, 1}}, std::int32_t{7}), MLMultiArrayError);
    EXPECT_THROW(floats.fill({{0, 1}}, Float16(7)), MLMultiArrayError);
    EXPECT_EQ(floats.toFloatArray(), (std::vector<float>{0, 0, 0}));
    EXPECT_THROW(floats.data<std::int32_t>(), MLMultiArrayError);
    EXPECT_THROW(floats.toIntArray(), MLMultiArrayError);
}

TEST(MLMultiArrayTest, InvalidShapesAreRefused) {
    for (const auto& shape :
         std::vector<std::vector<std::int64_t>>{{}, {0}, {1, -2}, {1LL << 40, 1LL << 40}})
        EXPECT_THROW(MLMultiArray(shape, MLMultiArrayDataType::float16), MLMultiArrayError);
}

TEST(MLMultiArrayTest, LinearOffset) {
    const MLMultiArray array({4, 10}, MLMultiArrayDataType::float32);
    EXPECT_EQ(array.linearOffset({1, 2}, std::vector<std::int64_t>{10, 1}), 12);
    EXPECT_EQ(array.linearOffset({1, 2}, std::vector<std::int64_t>{10}), 10);
    EXPECT_EQ(array.linearOffset({}), 0);
    EXPECT_EQ(array.linearOffset({3, 9}), 39);
}

TEST(MLMultiArrayTest, FillSkipsIndicesOfWrongRankOrOutOfRange) {
    MLMultiArray array({1, 3}, MLMultiArrayDataType::float32, 0.0f);
    array.fill({{0, 5}, {0, 1}, {1}, {-1, 0}, {0, 0, 0}}, 2.0f);
    EXPECT_EQ(array.toFloatArray(), (std::vector<float>{0, 2, 0}));
}

TEST(MLMultiArrayTest, FillLastDimension) {
    MLMultiArray logits({1, 1, 5}, MLMultiArrayDataType::float16, Float16(1));
    logits.fillLastDimension({2, 2}, Float16(-1));
    EXPECT_EQ(logits.toFloatArray(), (std::vector<float>{1, 1, 1, 1, 1}));
    logits.fillLastDimension({1, 3}, Float16(-1));
    logits.fillLastDimension({4, 99}, Float16(0));
    EXPECT_EQ(logits.toFloatArray(), (std::vector<float>{1, -1, -1, 1, 0}));

    MLMultiArray wrongShape({1, 2, 5}, MLMultiArrayDataType::float16);
    EXPECT_THROW(wrongShape.fillLastDimension({0, 1}, Float16(0)), MLMultiArrayError);
    MLMultiArray wrongType({1, 1, 5}, MLMultiArrayDataType::float32);
    EXPECT_THROW(wrongType.fillLastDimension({0, 1}, Float16(0)), MLMultiArrayError);
}

TEST(MLMultiArrayTest, IntegersArray) {
    const auto array = MLMultiArray::fromIntegers({1, 2, 3}, 3);
    EXPECT_EQ(array.shape(), (std::vector<std::int64_t>{1, 1, 3}));
    EXPECT_EQ(array.toIntArray(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_THROW(MLMultiArray::fromIntegers({1LL << 33}, 1), MLMultiArrayError);
}

TEST(MLComputeUnitsTest, Names) {
    EXPECT_EQ(description(MLComputeUnits::cpuAndNeuralEngine), "cpuAndNeuralEngine");
    EXPECT_EQ(displayName(MLComputeUnits::cpuAndGPU), "GPU");
    EXPECT_EQ(description(static_cast<MLComputeUnits>(9)), "unknown");
    EXPECT_EQ(displayName(static_cast<MLComputeUnits>(9)), "Unknown");
}
