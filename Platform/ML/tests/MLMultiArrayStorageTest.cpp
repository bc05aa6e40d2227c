#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Platform/ML/MLFeatureProvider.h"
#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLMultiArray.h"
#include "Platform/ML/tests/Support/TinyWhisper.h"

namespace ml_multi_array_storage_test {

using ML::MLMultiArray;
using ML::MLMultiArrayDataType;
using ML::MLMultiArrayError;

// Rows of the last dimension padded to 16 elements, as aligned model buffers lay them out.
std::vector<std::int64_t> paddedStrides(const std::vector<std::int64_t>& shape) {
    std::vector<std::int64_t> strides(shape.size(), 1);
    if (shape.size() < 2)
        return strides;
    strides[shape.size() - 2] = (shape.back() + 15) / 16 * 16;
    for (std::size_t k = shape.size() - 2; k > 0; --k)
        strides[k - 1] = strides[k] * shape[k];
    return strides;
}

MLMultiArray paddedCopy(const MLMultiArray& dense) {
    const auto strides = paddedStrides(dense.shape());
    const std::size_t size = ML::elementSize(dense.dataType());
    const std::size_t bytes = static_cast<std::size_t>(strides[0] * dense.shape()[0]) * size;
    void* block = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    // Padding that a reader mistaking the strides would pick up.
    std::memset(block, 0x7f, (bytes + 63) / 64 * 64);
    MLMultiArray padded(block, dense.shape(), dense.dataType(), strides,
                        [](void* p) { std::free(p); });
    const auto* source = static_cast<const std::byte*>(dense.dataPointer());
    auto* target = static_cast<std::byte*>(padded.dataPointer());
    const std::int64_t rows = dense.count() / dense.shape().back();
    const std::int64_t width = dense.shape().back();
    for (std::int64_t row = 0; row < rows; ++row)
        std::memcpy(target + row * strides[strides.size() - 2] * static_cast<std::int64_t>(size),
                    source + row * width * static_cast<std::int64_t>(size),
                    static_cast<std::size_t>(width) * size);
    return padded;
}

MLMultiArrayError::Reason reasonOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const MLMultiArrayError& error) {
        return error.reason();
    }
    ADD_FAILURE() << "no MLMultiArrayError thrown";
    return MLMultiArrayError::Reason::invalidShape;
}

TEST(MLMultiArrayStorageTest, DoubleElementsAreEightBytesWide) {
    MLMultiArray array({2, 3}, MLMultiArrayDataType::float64, ML::MLElementValue(2.5));
    EXPECT_EQ(ML::elementSize(MLMultiArrayDataType::float64), 8u);
    EXPECT_EQ(ML::dataTypeName(MLMultiArrayDataType::float64), "Float64");
    array.data<double>()[5] = -1.0;
    EXPECT_EQ(array.toFloatArray(), (std::vector<float>{2.5f, 2.5f, 2.5f, 2.5f, 2.5f, -1.0f}));
    EXPECT_EQ(reasonOf([&] { array.data<float>(); }),
              MLMultiArrayError::Reason::elementTypeMismatch);
}

TEST(MLMultiArrayStorageTest, WrappedStorageIsFreedOnceWhenTheLastSharerIsGone) {
    int released = 0;
    std::vector<float> storage(2 * 16, 0.0f);
    {
        MLMultiArray wrapped(storage.data(), {2, 3}, MLMultiArrayDataType::float32, {16, 1},
                             [&](void* pointer) {
                                 EXPECT_EQ(pointer, storage.data());
                                 ++released;
                             });
        const MLMultiArray copy = wrapped;
        EXPECT_EQ(wrapped.storageCount(), 19);
        EXPECT_FALSE(wrapped.isContiguous());
        storage[16 + 2] = 7.0f;
        EXPECT_EQ(copy.toFloatArray(), (std::vector<float>{0, 0, 0, 0, 0, 7}));
    }
    EXPECT_EQ(released, 1);
}

TEST(MLMultiArrayStorageTest, RefusesStridesThatDoNotDescribeTheShape) {
    float storage[64] = {};
    const MLMultiArray::Deallocator keep;
    EXPECT_EQ(reasonOf([&] {
                  MLMultiArray(storage, {2, 3}, MLMultiArrayDataType::float32, {1}, keep);
              }),
              MLMultiArrayError::Reason::invalidStrides);
    EXPECT_EQ(reasonOf([&] {
                  MLMultiArray(storage, {2, 3}, MLMultiArrayDataType::float32, {3, 0}, keep);
              }),
              MLMultiArrayError::Reason::invalidStrides);
    EXPECT_EQ(
        reasonOf([&] { MLMultiArray(nullptr, {2}, MLMultiArrayDataType::float32, {1}, keep); }),
        MLMultiArrayError::Reason::invalidStrides);
}

TEST(MLMultiArrayStorageTest, ViewsShareTheStorageKeepItAliveAndStayInsideIt) {
    std::optional<MLMultiArray> view;
    {
        MLMultiArray source({4, 8}, MLMultiArrayDataType::float32);
        view = source.view({8}, {1}, 24);
        view->data<float>()[7] = 3.0f;
        EXPECT_EQ(source.data<float>()[31], 3.0f);
        // Offset plus count equal to the source's end is the last view allowed.
        EXPECT_EQ(reasonOf([&] { source.view({9}, {1}, 24); }),
                  MLMultiArrayError::Reason::outOfBounds);
        // A padded view spans more than its count: the span is what must fit.
        EXPECT_EQ(reasonOf([&] {
                      source.view({2, 3}, {16, 1}, 14);
                  }),
                  MLMultiArrayError::Reason::outOfBounds);
        EXPECT_EQ(reasonOf([&] { source.view({1}, {1}, -1); }),
                  MLMultiArrayError::Reason::outOfBounds);
        const MLMultiArray nested = view->view({2}, {1}, 6);
        EXPECT_EQ(nested.toFloatArray(), (std::vector<float>{0.0f, 3.0f}));
        EXPECT_EQ(reasonOf([&] { view->view({3}, {1}, 6); }),
                  MLMultiArrayError::Reason::outOfBounds);
    }
    EXPECT_EQ(view->toFloatArray().back(), 3.0f);
}

TEST(MLMultiArrayStorageTest, TheEncoderPredictsTheSameFromPaddedRowsAsFromDenseOnes) {
    const auto& whisper = ML::Testing::TinyWhisper::shared();
    const auto mel = ML::MLModel::load(whisper.bundle("MelSpectrogram"));
    const auto encoder = ML::MLModel::load(whisper.bundle("AudioEncoder"));

    auto audio = std::make_shared<MLMultiArray>(std::vector<std::int64_t>{480000},
                                                MLMultiArrayDataType::float32);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (std::int64_t i = 0; i < audio->count(); ++i)
        audio->data<float>()[i] = noise(random);
    const auto melOutput = mel->prediction(ML::MLDictionaryFeatureProvider({{"audio", audio}}));
    const auto features = melOutput->featureValue("melspectrogram_features")->multiArrayValue();
    ASSERT_NE(features->shape().back() % 16, 0) << "the test needs rows that get padded";

    auto padded = std::make_shared<MLMultiArray>(paddedCopy(*features));
    ASSERT_FALSE(padded->isContiguous());
    const auto dense = encoder->prediction(
        ML::MLDictionaryFeatureProvider({{"melspectrogram_features", features}}));
    const auto fromPadded =
        encoder->prediction(ML::MLDictionaryFeatureProvider({{"melspectrogram_features", padded}}));
    EXPECT_EQ(dense->featureValue("encoder_output_embeds")->multiArrayValue()->toFloatArray(),
              fromPadded->featureValue("encoder_output_embeds")->multiArrayValue()->toFloatArray());
}

}  // namespace ml_multi_array_storage_test
