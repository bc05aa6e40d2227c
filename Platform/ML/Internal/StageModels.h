#pragma once

// The Whisper stages a bundle can hold, by the kind named in its description, and the helpers they
// share for reading their inputs.

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/ML/Internal/ModelBundle.h"
#include "Platform/ML/MLModel.h"

namespace ML::Internal {

std::shared_ptr<MLModel> loadMelSpectrogram(std::shared_ptr<const ModelBundle> bundle,
                                            const MLModelConfiguration& configuration);
std::shared_ptr<MLModel> loadAudioEncoder(std::shared_ptr<const ModelBundle> bundle,
                                          const MLModelConfiguration& configuration);
std::shared_ptr<MLModel> loadTextDecoder(std::shared_ptr<const ModelBundle> bundle,
                                         const MLModelConfiguration& configuration);

// The diarization stages.
std::shared_ptr<MLModel> loadFilterBank(std::shared_ptr<const ModelBundle> bundle,
                                        const MLModelConfiguration& configuration);
std::shared_ptr<MLModel> loadSpeakerEmbedding(std::shared_ptr<const ModelBundle> bundle,
                                              const MLModelConfiguration& configuration);
std::shared_ptr<MLModel> loadPldaRho(std::shared_ptr<const ModelBundle> bundle,
                                     const MLModelConfiguration& configuration);
std::shared_ptr<MLModel> loadSegmentation(std::shared_ptr<const ModelBundle> bundle,
                                          const MLModelConfiguration& configuration);

// A batched input: the multi-array `name` whose first dimension is the batch, from 1 to
// `maximumBatch`, and which holds `rowCount` elements per batch row. Its element count must be
// exactly batch × rowCount. Returns the array and the batch size.
struct BatchedInput {
    std::shared_ptr<MLMultiArray> array;
    std::size_t batch = 0;
};
BatchedInput requireBatch(const MLFeatureProvider& input, const std::string& name,
                          std::int64_t rowCount, std::int64_t maximumBatch);

// The multi-array input `name`, which must hold `count` elements. Throws invalidInput otherwise.
std::shared_ptr<MLMultiArray> requireArray(const MLFeatureProvider& input, const std::string& name,
                                           std::int64_t count);

[[noreturn]] void throwInvalidInput(const std::string& message);

// Refuses (invalidBundle) a bundle whose description does not give the input (or output) `name`
// the default shape `shape` that its metadata and weights make: the stage reads its sizes from
// those, and a caller sizes its arrays from the description.
void requireDescribedShape(const ModelBundle& bundle, bool input, const std::string& name,
                           const std::vector<std::int64_t>& shape);

// A bundle's whole-number metadata entry that must lie in [minimum, maximum].
std::int64_t boundedInteger(const ModelBundle& bundle, const std::string& key, std::int64_t minimum,
                            std::int64_t maximum);

}  // namespace ML::Internal
