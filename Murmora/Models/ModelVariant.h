#pragma once

// The Whisper model sizes, and how a loaded model tells which one it is.

#include <array>
#include <string_view>

namespace Murmora {

enum class ModelVariant {
    tiny,
    tinyEn,
    base,
    baseEn,
    small,
    smallEn,
    medium,
    mediumEn,
    large,
    largev2,
    largev3,
};

// Every variant, in case order.
inline constexpr std::array<ModelVariant, 11> allModelVariants = {
    ModelVariant::tiny,  ModelVariant::tinyEn,  ModelVariant::base,    ModelVariant::baseEn,
    ModelVariant::small, ModelVariant::smallEn, ModelVariant::medium,  ModelVariant::mediumEn,
    ModelVariant::large, ModelVariant::largev2, ModelVariant::largev3,
};

// The text form: "tiny", "tiny.en", ..., "large-v2", "large-v3".
std::string_view description(ModelVariant variant);

bool isEnglishOnly(ModelVariant variant);

// The variant of a loaded model from the text decoder's vocabulary size and the audio encoder's
// output width. Never fails: an unknown vocabulary size is logged and counts as base. Large
// (version 1) shares its vocabulary and width with large-v2, so it is never the answer.
ModelVariant detectVariant(int logitsDim, int encoderDim);

}  // namespace Murmora
