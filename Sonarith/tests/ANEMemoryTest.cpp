#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "Sonarith/Diarizer/DiarizerError.h"
#include "Sonarith/ML/ANEMemoryUtils.h"

namespace ane_memory_test {

using namespace Sonarith;
using ML::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;

DiarizerError::Kind diarizerErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DiarizerError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no DiarizerError thrown";
    return DiarizerError::Kind::memoryAllocationFailed;
}

TEST(ANEMemoryTest, RowsArePaddedToSixteenElementsInWholeSixtyFourByteBlocks) {
    const struct {
        Shape shape;
        MLMultiArrayDataType type;
        Shape strides;
        std::size_t block;
    } cases[] = {
        {{2, 3, 20}, MLMultiArrayDataType::float32, {96, 32, 1}, 768},
        {{4, 64}, MLMultiArrayDataType::float32, {64, 1}, 1024},
        {{100}, MLMultiArrayDataType::float32, {1}, 448},
        {{3, 10}, MLMultiArrayDataType::float32, {16, 1}, 192},
        {{2, 5}, MLMultiArrayDataType::float16, {16, 1}, 64},
        {{3, 10}, MLMultiArrayDataType::float64, {16, 1}, 384},
        {{2, 0}, MLMultiArrayDataType::int32, {0, 1}, 64},
        {{}, MLMultiArrayDataType::float32, {}, 64},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(ANEMemoryUtils::calculateOptimalStrides(item.shape), item.strides);
        EXPECT_EQ(ANEMemoryUtils::alignedBlockSize(item.shape, item.type), item.block);
    }
}

TEST(ANEMemoryTest, AlignedArraysAreZeroedPaddingIncludedAndCarryThePaddedStrides) {
    const auto array =
        ANEMemoryUtils::createAlignedArray({3, 10}, MLMultiArrayDataType::float32, true);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.dataPointer()) % 64, 0u);
    EXPECT_EQ(array.strides(), (Shape{16, 1}));
    EXPECT_EQ(array.count(), 30);
    const auto* bytes = static_cast<const unsigned char*>(array.dataPointer());
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 192), std::vector<unsigned char>(192, 0));
    EXPECT_THROW(ANEMemoryUtils::createAlignedArray({}, MLMultiArrayDataType::float32, true),
                 ML::MLMultiArrayError);
    ANEMemoryOptimizer optimizer;
    EXPECT_EQ(
        diarizerErrorOf([&] { optimizer.createAlignedArray({}, MLMultiArrayDataType::float32); }),
        DiarizerError::Kind::memoryAllocationFailed);
}

TEST(ANEMemoryTest, ThePoolReusesABufferByKeyShapeAndTypeAndReplacesItOtherwise) {
    ANEMemoryOptimizer optimizer;
    auto first = optimizer.getPooledBuffer("waveform", {1, 160}, MLMultiArrayDataType::float32);
    first.data<float>()[5] = 2.0f;
    const auto again =
        optimizer.getPooledBuffer("waveform", {1, 160}, MLMultiArrayDataType::float32);
    EXPECT_EQ(again.dataPointer(), first.dataPointer());
    EXPECT_EQ(again.data<float>()[5], 2.0f);

    const auto reshaped =
        optimizer.getPooledBuffer("waveform", {2, 80}, MLMultiArrayDataType::float32);
    EXPECT_NE(reshaped.dataPointer(), first.dataPointer());
    EXPECT_EQ(reshaped.data<float>()[5], 0.0f);
    const auto retyped =
        optimizer.getPooledBuffer("waveform", {2, 80}, MLMultiArrayDataType::float16);
    EXPECT_NE(retyped.dataPointer(), reshaped.dataPointer());
    optimizer.getPooledBuffer("mask", {1, 589}, MLMultiArrayDataType::float32);
    EXPECT_EQ(optimizer.pooledBufferCount(), 2u);
    EXPECT_EQ(diarizerErrorOf(
                  [&] { optimizer.getPooledBuffer("bad", {}, MLMultiArrayDataType::float32); }),
              DiarizerError::Kind::memoryAllocationFailed);
    EXPECT_EQ(optimizer.pooledBufferCount(), 2u);
}

TEST(ANEMemoryTest, ViewsShareTheSourceAndStayInsideIt) {
    ANEMemoryOptimizer optimizer;
    auto embeddings = optimizer.createAlignedArray({3, 256}, MLMultiArrayDataType::float32);
    auto second = optimizer.createZeroCopyView(embeddings, {256}, 256);
    second.data<float>()[0] = 4.0f;
    EXPECT_EQ(embeddings.data<float>()[256], 4.0f);
    EXPECT_NO_THROW(optimizer.createZeroCopyView(embeddings, {256}, 512));
    EXPECT_EQ(diarizerErrorOf([&] { optimizer.createZeroCopyView(embeddings, {257}, 512); }),
              DiarizerError::Kind::invalidArrayBounds);
    EXPECT_EQ(diarizerErrorOf([&] { optimizer.createZeroCopyView(embeddings, {1}, -1); }),
              DiarizerError::Kind::invalidArrayBounds);
    // Six elements fit after offset 740, but their padded rows (16 + 3) would not.
    EXPECT_EQ(diarizerErrorOf([&] {
                  optimizer.createZeroCopyView(embeddings, {2, 3}, 750);
              }),
              DiarizerError::Kind::invalidArrayBounds);
}

TEST(ANEMemoryTest, FloatCopiesStopAtTheEndAndClearWhatFollows) {
    const std::vector<float> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ML::MLMultiArray eight({8}, MLMultiArrayDataType::float32, ML::MLElementValue(-1.0f));
    ANEMemoryOptimizer::copyFloats(ten, eight, 2, false);
    EXPECT_EQ(eight.toFloatArray(), (std::vector<float>{-1, -1, 1, 2, 3, 4, 5, 6}));

    ML::MLMultiArray cleared({8}, MLMultiArrayDataType::float32, ML::MLElementValue(-1.0f));
    const std::deque<float> three{1, 2, 3};
    const std::vector<float> contiguous(three.begin(), three.end());
    ANEMemoryOptimizer::copyFloats(contiguous, cleared, 2, true);
    EXPECT_EQ(cleared.toFloatArray(), (std::vector<float>{-1, -1, 1, 2, 3, 0, 0, 0}));

    ML::MLMultiArray half({8}, MLMultiArrayDataType::float16);
    ANEMemoryOptimizer::copyFloats(ten, half, 0, true);
    EXPECT_EQ(half.toFloatArray(), std::vector<float>(8, 0.0f));
    ANEMemoryOptimizer::copyFloats(ten, cleared, 9, true);
    EXPECT_EQ(cleared.toFloatArray()[7], 0.0f);
}

TEST(ANEMemoryTest, ArraysCopyRowByRowBetweenPaddedAndDenseLayouts) {
    ML::MLMultiArray dense({2, 3, 20}, MLMultiArrayDataType::float32);
    for (int i = 0; i < 120; ++i)
        dense.data<float>()[i] = static_cast<float>(i);
    auto padded =
        ANEMemoryUtils::createAlignedArray({2, 3, 20}, MLMultiArrayDataType::float32, true);
    ANEMemoryUtils::copyArray(dense, padded);
    EXPECT_EQ(padded.data<float>()[32], 20.0f) << "row 1 starts at the padded stride";
    EXPECT_EQ(padded.data<float>()[20], 0.0f) << "padding stays untouched";
    EXPECT_EQ(padded.toFloatArray(), dense.toFloatArray());

    auto again =
        ANEMemoryUtils::createAlignedArray({2, 3, 20}, MLMultiArrayDataType::float32, false);
    ANEMemoryUtils::copyArray(padded, again);
    EXPECT_EQ(again.toFloatArray(), dense.toFloatArray());
    ML::MLMultiArray other({3, 2, 20}, MLMultiArrayDataType::float32);
    EXPECT_THROW(ANEMemoryUtils::copyArray(dense, other), ML::MLMultiArrayError);
}

TEST(ANEMemoryTest, TheProviderAnswersItsOwnNamesWithTheCallersArrays) {
    auto waveform = std::make_shared<ML::MLMultiArray>(Shape{1, 16}, MLMultiArrayDataType::float32);
    const ZeroCopyDiarizerFeatureProvider provider({{"waveform", ML::MLFeatureValue(waveform)}});
    EXPECT_EQ(provider.featureNames(), (std::set<std::string>{"waveform"}));
    EXPECT_EQ(provider.featureValue("waveform")->multiArrayValue()->dataPointer(),
              waveform->dataPointer());
    EXPECT_FALSE(provider.featureValue("mask"));
    EXPECT_TRUE(ZeroCopyDiarizerFeatureProvider({}).featureNames().empty());
}

}  // namespace ane_memory_test
