#include "Platform/ML/MLModel.h"

#include "Platform/ML/Internal/Kernels.h"
#include "Platform/ML/Internal/ModelBundle.h"
#include "Platform/ML/Internal/PackedProduct.h"
#include "Platform/ML/Internal/StageModels.h"

namespace ML {

std::string MLModel::kernelDescription() {
    const std::string openBlas = "OpenBLAS " + Internal::matrixKernelName();
    const std::string products = Internal::packedProductAvailable()
                                     ? "packed AVX-512 products (" + openBlas +
                                           " for the mel, filter-bank and recurrent steps)"
                                     : openBlas;
    return products + ", " + Internal::vectorInstructionSet() + " element-wise";
}

std::unique_ptr<MLArrayBatchProvider> MLModel::predictions(
    const MLBatchProvider& inputBatch, const MLPredictionOptions& options) const {
    auto outputs = std::make_unique<MLArrayBatchProvider>();
    for (std::size_t i = 0; i < inputBatch.count(); ++i)
        outputs->append(prediction(inputBatch.features(i), options));
    return outputs;
}

std::shared_ptr<MLModel> MLModel::load(const std::string& bundlePath,
                                       const MLModelConfiguration& configuration) {
    auto bundle = Internal::ModelBundle::open(bundlePath);
    const std::string kind = bundle->kind();
    if (kind == "MelSpectrogram")
        return Internal::loadMelSpectrogram(std::move(bundle), configuration);
    if (kind == "AudioEncoder")
        return Internal::loadAudioEncoder(std::move(bundle), configuration);
    if (kind == "TextDecoder")
        return Internal::loadTextDecoder(std::move(bundle), configuration);
    if (kind == "FBank")
        return Internal::loadFilterBank(std::move(bundle), configuration);
    if (kind == "Embedding" || kind == "WaveformEmbedding")
        return Internal::loadSpeakerEmbedding(std::move(bundle), configuration);
    if (kind == "PldaRho")
        return Internal::loadPldaRho(std::move(bundle), configuration);
    if (kind == "Segmentation")
        return Internal::loadSegmentation(std::move(bundle), configuration);
    throw MLModelError(
        MLModelError::Reason::invalidBundle,
        "Invalid model bundle at " + bundlePath + ": unknown model kind \"" + kind + "\"");
}

}  // namespace ML
