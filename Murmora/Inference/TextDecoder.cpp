#include "Murmora/Inference/TextDecoder.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Murmora/Core/WhisperError.h"
#include "Murmora/Inference/DecoderPrompt.h"
#include "Murmora/Inference/ModelFeatureProviders.h"
#include "Murmora/Models/ModelDimensions.h"
#include "Platform/Async/Cancellation.h"
#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

TextDecoderMLMultiArrayInputType stepInput(const DecodingInputs& inputs, MLArrayRef encoderOutput) {
    return {inputs.inputIds(),
            inputs.cacheLength(),
            inputs.keyCache(),
            inputs.valueCache(),
            inputs.kvCacheUpdateMask(),
            std::move(encoderOutput),
            inputs.decoderKeyPaddingMask()};
}

namespace {

using TessaronCore::Float16;
using TessaronCore::MLMultiArray;
using TessaronCore::MLMultiArrayDataType;

[[noreturn]] void refuseCacheWrite(const std::string& what) {
    throw WhisperError(WhisperError::Case::decodingFailed, what);
}

void requireHalfFloats(std::initializer_list<const MLMultiArray*> arrays, const char* operation) {
    for (const auto* array : arrays) {
        if (array->dataType() != MLMultiArrayDataType::float16)
            refuseCacheWrite(std::string(operation) + " needs Float16 arrays, got " +
                             TessaronCore::dataTypeName(array->dataType()));
    }
}

std::string printed(const char* format, auto... values) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// One step's required output, or the error that ends the step.
MLArrayRef requiredOutput(const ML::MLFeatureProvider& output, const char* name) {
    auto array = multiArrayFeature(output, name);
    if (!array)
        throw WhisperError(WhisperError::Case::decodingLogitsFailed,
                           "Unable to decode logits from the model output");
    return array;
}

Async::Task<std::optional<TextDecoderMLMultiArrayOutputType>> predictStep(
    std::shared_ptr<ML::MLModel> model, TextDecoderMLMultiArrayInputType input) {
    const TextDecoderInput provider(input.inputIds, input.cacheLength, input.keyCache,
                                    input.valueCache, input.kvCacheUpdateMask,
                                    input.encoderOutputEmbeds, input.decoderKeyPaddingMask);
    co_await Async::checkCancellation();
    const auto output = model->prediction(provider, ML::MLPredictionOptions{});
    TextDecoderMLMultiArrayOutputType result;
    result.logits = requiredOutput(*output, FeatureNames::logits);
    requireFiniteOutput(*result.logits, "TextDecoder");
    result.cache = DecodingCache{requiredOutput(*output, FeatureNames::keyCacheUpdates),
                                 requiredOutput(*output, FeatureNames::valueCacheUpdates),
                                 multiArrayFeature(*output, FeatureNames::alignmentHeadsWeights)};
    co_return result;
}

}  // namespace

std::shared_ptr<DecodingInputs> TextDecoding::prepareDecoderInputs(std::vector<int> prompt) {
    const auto embedDim = kvCacheEmbedDim();
    if (!embedDim)
        throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                           "Unable to determine kvCacheEmbedDim");
    const auto sequenceLength = kvCacheMaxSequenceLength();
    if (!sequenceLength)
        throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                           "Unable to determine kvCacheMaxSequenceLength");
    const auto encoderOutputDim = windowSize();
    if (!encoderOutputDim)
        throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                           "Unable to determine encoderOutputDim");

    const std::int64_t e = *embedDim;
    const std::int64_t s = *sequenceLength;
    const std::int64_t f = *encoderOutputDim;
    auto make = [](std::vector<std::int64_t> shape, MLMultiArrayDataType type,
                   TessaronCore::MLElementValue value) {
        return std::make_shared<MLMultiArray>(std::move(shape), type, value);
    };
    auto inputIds = make({1}, MLMultiArrayDataType::int32, std::int32_t(0));
    auto cacheLength = make({1}, MLMultiArrayDataType::int32, std::int32_t(0));
    auto keyCache = make({1, e, 1, s}, MLMultiArrayDataType::float16, Float16(0));
    auto valueCache = make({1, e, 1, s}, MLMultiArrayDataType::float16, Float16(0));
    auto alignmentWeights = make({s, f}, MLMultiArrayDataType::float16, Float16(0));
    auto kvCacheUpdateMask = make({1, s}, MLMultiArrayDataType::int32, std::int32_t(0));
    auto decoderKeyPaddingMask =
        make({1, s}, MLMultiArrayDataType::float16, Float16(DecodingInputs::maskedPosition));
    kvCacheUpdateMask->data<std::int32_t>()[0] = 1;
    decoderKeyPaddingMask->data<Float16>()[0] = 0;
    return std::make_shared<DecodingInputs>(
        std::move(prompt), std::move(inputIds), std::move(cacheLength), std::move(keyCache),
        std::move(valueCache), std::move(alignmentWeights), std::move(kvCacheUpdateMask),
        std::move(decoderKeyPaddingMask));
}

Async::Task<std::shared_ptr<DecodingInputs>> TextDecoding::prefill(
    std::shared_ptr<DecodingInputsType> inputs, std::optional<DecodingOptions> options) {
    const auto decoderTokenizer = tokenizer();
    // Null inputs never reach the shared prefill as a reference; the missing tokenizer is still
    // named first, as the shared prefill names it.
    if (!decoderTokenizer)
        throw WhisperError(WhisperError::Case::tokenizerUnavailable, "Tokenizer is unavailable");
    if (!inputs)
        throw WhisperError(WhisperError::Case::prepareDecoderInputsFailed,
                           "Unable to cast decoderInputs to DecodingInputs");
    prefillDecoderInputs(*inputs, options, decoderTokenizer.get(), isModelMultilingual());
    co_return std::dynamic_pointer_cast<DecodingInputs>(std::move(inputs));
}

void TextDecoding::updateKVCache(MLMultiArray& keyTensor, const MLMultiArray& keySlice,
                                 MLMultiArray& valueTensor, const MLMultiArray& valueSlice,
                                 int insertAtIndex) {
    requireHalfFloats({&keyTensor, &keySlice, &valueTensor, &valueSlice}, "Cache update");
    const auto& cacheShape = keyTensor.shape();
    const auto& sliceShape = keySlice.shape();
    if (cacheShape.size() != 4 || sliceShape.size() != 4 || valueTensor.shape() != cacheShape ||
        valueSlice.shape() != sliceShape || sliceShape[1] != cacheShape[1])
        refuseCacheWrite("Cache update shapes do not match the cache");
    const std::int64_t positions = cacheShape[3];
    const std::int64_t newPositions = sliceShape[3];
    if (insertAtIndex < 0 || insertAtIndex + newPositions > positions)
        refuseCacheWrite("Cache position " + std::to_string(insertAtIndex + newPositions - 1) +
                         " is beyond the cache length " + std::to_string(positions));

    // Both caches and both updates share one layout, so one set of offsets serves keys and
    // values. The copy is a few thousand 2-byte moves per step: spreading it over threads would
    // cost more than it saves.
    const auto& cacheStrides = keyTensor.strides();
    const auto& sliceStrides = keySlice.strides();
    Float16* keys = keyTensor.data<Float16>();
    Float16* values = valueTensor.data<Float16>();
    const Float16* keyUpdates = keySlice.data<Float16>();
    const Float16* valueUpdates = valueSlice.data<Float16>();
    for (std::int64_t e = 0; e < cacheShape[1]; ++e) {
        for (std::int64_t j = 0; j < newPositions; ++j) {
            const auto from = e * sliceStrides[1] + j * sliceStrides[3];
            const auto to = e * cacheStrides[1] + (insertAtIndex + j) * cacheStrides[3];
            keys[to] = keyUpdates[from];
            values[to] = valueUpdates[from];
        }
    }
}

void TextDecoder::updateAlignmentWeights(MLMultiArray& alignmentTensor,
                                         const MLMultiArray& alignmentSlice, int insertAtIndex) {
    requireHalfFloats({&alignmentTensor, &alignmentSlice}, "Alignment update");
    const auto& weightsShape = alignmentTensor.shape();
    const auto& rowShape = alignmentSlice.shape();
    if (weightsShape.size() != 2 || rowShape.size() != 2 || rowShape[1] < weightsShape[1])
        refuseCacheWrite("Alignment row shape does not match the alignment weights");
    const std::int64_t row = std::int64_t(insertAtIndex) + 1;
    if (insertAtIndex < 0 || row >= weightsShape[0])
        refuseCacheWrite("Alignment row " + std::to_string(row) + " is beyond the cache length " +
                         std::to_string(weightsShape[0]));
    Float16* weights = alignmentTensor.data<Float16>();
    const Float16* rowValues = alignmentSlice.data<Float16>();
    const auto& weightStrides = alignmentTensor.strides();
    const auto& rowStrides = alignmentSlice.strides();
    for (std::int64_t j = 0; j < weightsShape[1]; ++j)
        weights[row * weightStrides[0] + j * weightStrides[1]] = rowValues[j * rowStrides[1]];
}

bool TextDecoder::supportsWordTimestamps() const {
    return ModelDimensions::output(model().get(), FeatureNames::alignmentHeadsWeights, 0)
        .has_value();
}

std::optional<int> TextDecoder::logitsSize() const {
    return ModelDimensions::output(model().get(), FeatureNames::logits, 2);
}

std::optional<int> TextDecoder::kvCacheEmbedDim() const {
    return ModelDimensions::input(model().get(), FeatureNames::keyCache, 1);
}

std::optional<int> TextDecoder::kvCacheMaxSequenceLength() const {
    return ModelDimensions::input(model().get(), FeatureNames::keyCache, 3);
}

std::optional<int> TextDecoder::windowSize() const {
    return ModelDimensions::input(model().get(), FeatureNames::encoderOutputEmbeds, 3);
}

std::optional<int> TextDecoder::embedSize() const {
    return ModelDimensions::input(model().get(), FeatureNames::encoderOutputEmbeds, 1);
}

void TextDecoder::checkLoadedModel(const ML::MLModel& model) const {
    const auto positions = ModelDimensions::input(&model, FeatureNames::keyCache, 3);
    if (positions && *positions < minimumCacheLength)
        throw WhisperError(WhisperError::Case::modelsUnavailable,
                           "Text decoder cache holds " + std::to_string(*positions) +
                               " positions, fewer than the " + std::to_string(minimumCacheLength) +
                               " a window needs");
}

void TextDecoder::unloadModel() {
    setModel(nullptr);
    setLanguageLogitsFilter(nullptr);
}

Async::Task<std::optional<TextDecoderMLMultiArrayOutputType>> TextDecoder::predictLogits(
    TextDecoderMLMultiArrayInputType input) {
    auto loaded = model();
    if (!loaded)
        co_return TextDecoderMLMultiArrayOutputType{};
    auto output = co_await predictStep(std::move(loaded), std::move(input));
    co_return output;
}

Async::Task<std::optional<TextDecoderMLMultiArrayOutputType>> TextDecoder::predictLogits(
    MLArrayRef inputIds, MLArrayRef cacheLength, MLArrayRef keyCache, MLArrayRef valueCache,
    MLArrayRef kvCacheUpdateMask, MLArrayRef encoderOutputEmbeds,
    MLArrayRef decoderKeyPaddingMask) {
    auto loaded = model();
    if (!loaded)
        co_return std::nullopt;
    TextDecoderMLMultiArrayInputType input{std::move(inputIds),
                                           std::move(cacheLength),
                                           std::move(keyCache),
                                           std::move(valueCache),
                                           std::move(kvCacheUpdateMask),
                                           std::move(encoderOutputEmbeds),
                                           std::move(decoderKeyPaddingMask)};
    auto output = co_await predictStep(std::move(loaded), std::move(input));
    co_return output;
}

void TextDecoder::debugDecoderInputs(const DecodingInputs& inputs) const {
    using TessaronCore::Logging;
    if (!Logging::loggingEnabled(Logging::LogLevel::debug))
        return;
    Logging::debug("--------------- DECODER INPUTS DEBUG ---------------");
    Logging::debug(printed("Cache Length: %2.0f Input Token: %4.0f",
                           double(ArrayElements::get(*inputs.cacheLength(), 0)),
                           double(ArrayElements::get(*inputs.inputIds(), 0))));
    Logging::debug("Key Cache | Val Cache | Align Cache | Update Mask | Decoder Mask | Position");
    // The alignment rows are as long as the model's window; the standard models' 1500 is not
    // assumed, so smaller models are read within their arrays.
    const auto& alignment = *inputs.alignmentWeights();
    const std::int64_t rowLength = alignment.shape().size() > 1 ? alignment.shape()[1] : 1;
    const std::int64_t rows =
        std::min<std::int64_t>({4, inputs.maxSequenceLength(), inputs.keyCache()->count(),
                                inputs.valueCache()->count(), alignment.count() / rowLength});
    for (std::int64_t i = 0; i < rows; ++i) {
        Logging::debug(printed("%9.6f | %9.6f | %9.6f | %11.0f | %12.0f | %d",
                               double(ArrayElements::get(*inputs.keyCache(), i)),
                               double(ArrayElements::get(*inputs.valueCache(), i)),
                               double(ArrayElements::get(alignment, i * rowLength)),
                               double(ArrayElements::get(*inputs.kvCacheUpdateMask(), i)),
                               double(ArrayElements::get(*inputs.decoderKeyPaddingMask(), i)),
                               int(i)));
    }
}

}  // namespace Murmora
