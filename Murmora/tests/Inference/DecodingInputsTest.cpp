#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/DecodingInputs.h"

using namespace Murmora;
using TessaronCore::Float16;
using TessaronCore::MLMultiArray;
using TessaronCore::MLMultiArrayDataType;

namespace {

MLArrayRef array(std::vector<std::int64_t> shape, MLMultiArrayDataType type,
                 std::optional<TessaronCore::MLElementValue> value = std::nullopt) {
    return std::make_shared<MLMultiArray>(std::move(shape), type, value);
}

// Inputs over an 8-position cache, everything else small; the masks as a run leaves them after
// decoding up to position 5, and stale cache contents.
DecodingInputs usedInputs() {
    constexpr std::int64_t positions = 8;
    DecodingInputs inputs({50258, 50259}, array({1}, MLMultiArrayDataType::int32),
                          array({1}, MLMultiArrayDataType::int32),
                          array({1, 2, 1, positions}, MLMultiArrayDataType::float16, Float16(3)),
                          array({1, 2, 1, positions}, MLMultiArrayDataType::float16, Float16(4)),
                          array({positions, 3}, MLMultiArrayDataType::float16, Float16(5)),
                          array({1, positions}, MLMultiArrayDataType::int32),
                          array({1, positions}, MLMultiArrayDataType::float16, Float16(0)));
    inputs.cacheLength()->data<std::int32_t>()[0] = 5;
    inputs.kvCacheUpdateMask()->data<std::int32_t>()[5] = 1;
    return inputs;
}

std::vector<float> values(const MLArrayRef& array) {
    return array->toFloatArray();
}

}  // namespace

TEST(DecodingInputsTest, ResetRestoresMasksUpToTheLengthAndKeepsTheCache) {
    struct Case {
        int length;
        std::vector<float> paddingMask;
        std::vector<float> updateMask;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0}},
        {6, {0, -10000, -10000, -10000, -10000, -10000, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {8, {0, -10000, -10000, -10000, -10000, -10000, -10000, -10000}, {1, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        auto inputs = usedInputs();
        inputs.reset(c.length);
        EXPECT_EQ(inputs.cacheLength()->data<std::int32_t>()[0], 0) << c.length;
        EXPECT_EQ(values(inputs.decoderKeyPaddingMask()), c.paddingMask) << c.length;
        EXPECT_EQ(values(inputs.kvCacheUpdateMask()), c.updateMask) << c.length;
        EXPECT_EQ(values(inputs.keyCache()), std::vector<float>(16, 3));
        EXPECT_EQ(values(inputs.valueCache()), std::vector<float>(16, 4));
        EXPECT_EQ(values(inputs.alignmentWeights()), std::vector<float>(24, 5));
        EXPECT_EQ(inputs.initialPrompt(), (std::vector<int>{50258, 50259}));
    }
}

TEST(DecodingInputsTest, ResetRefusesLengthsOutsideTheCache) {
    for (const int length : {0, -1, 9}) {
        auto inputs = usedInputs();
        try {
            inputs.reset(length);
            ADD_FAILURE() << length;
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::prepareDecoderInputsFailed);
        }
        EXPECT_EQ(inputs.cacheLength()->data<std::int32_t>()[0], 5) << "nothing written";
    }
}

TEST(DecodingInputsTest, AdvancingMasksOpensAndTargetsTheNextPosition) {
    auto inputs = usedInputs();
    inputs.reset(8);
    inputs.advanceMasks(0);
    inputs.advanceMasks(1);
    EXPECT_EQ(values(inputs.decoderKeyPaddingMask()),
              (std::vector<float>{0, 0, 0, -10000, -10000, -10000, -10000, -10000}));
    EXPECT_EQ(values(inputs.kvCacheUpdateMask()), (std::vector<float>{0, 0, 1, 0, 0, 0, 0, 0}));

    inputs.advanceMasks(6);
    EXPECT_EQ(values(inputs.decoderKeyPaddingMask()).back(), 0);
    EXPECT_EQ(values(inputs.kvCacheUpdateMask()).back(), 1);
}

TEST(DecodingInputsTest, AdvancingPastTheLastPositionThrowsBeforeWriting) {
    for (const int position : {7, 8, 500, -1}) {
        auto inputs = usedInputs();
        const auto before = values(inputs.kvCacheUpdateMask());
        try {
            inputs.advanceMasks(position);
            ADD_FAILURE() << position;
        } catch (const WhisperError& error) {
            EXPECT_EQ(error.errorCase(), WhisperError::Case::decodingFailed);
        }
        EXPECT_EQ(values(inputs.kvCacheUpdateMask()), before);
    }
}
