#include "Murmora/Models/ModelVariant.h"

#include "TessaronCore/Logging/Logging.h"

namespace Murmora {

namespace {

// Vocabulary sizes of the three model families.
constexpr int englishOnlyVocabulary = 51864;
constexpr int multilingualVocabulary = 51865;
constexpr int largeV3Vocabulary = 51866;

}  // namespace

std::string_view description(ModelVariant variant) {
    switch (variant) {
        case ModelVariant::tiny:
            return "tiny";
        case ModelVariant::tinyEn:
            return "tiny.en";
        case ModelVariant::base:
            return "base";
        case ModelVariant::baseEn:
            return "base.en";
        case ModelVariant::small:
            return "small";
        case ModelVariant::smallEn:
            return "small.en";
        case ModelVariant::medium:
            return "medium";
        case ModelVariant::mediumEn:
            return "medium.en";
        case ModelVariant::large:
            return "large";
        case ModelVariant::largev2:
            return "large-v2";
        case ModelVariant::largev3:
            return "large-v3";
    }
    return "base";
}

bool isEnglishOnly(ModelVariant variant) {
    switch (variant) {
        case ModelVariant::tinyEn:
        case ModelVariant::baseEn:
        case ModelVariant::smallEn:
        case ModelVariant::mediumEn:
            return true;
        default:
            return false;
    }
}

ModelVariant detectVariant(int logitsDim, int encoderDim) {
    switch (logitsDim) {
        case largeV3Vocabulary:
            return ModelVariant::largev3;
        case englishOnlyVocabulary:
            switch (encoderDim) {
                case 384:
                    return ModelVariant::tinyEn;
                case 768:
                    return ModelVariant::smallEn;
                case 1024:
                    return ModelVariant::mediumEn;
                default:
                    return ModelVariant::baseEn;
            }
        case multilingualVocabulary:
            switch (encoderDim) {
                case 384:
                    return ModelVariant::tiny;
                case 768:
                    return ModelVariant::small;
                case 1024:
                    return ModelVariant::medium;
                case 1280:
                    return ModelVariant::largev2;
                default:
                    return ModelVariant::base;
            }
        default:
            TessaronCore::Logging::error(
                "Unrecognized vocabulary size: " + std::to_string(logitsDim) +
                ", defaulting to base variant");
            return ModelVariant::base;
    }
}

}  // namespace Murmora
