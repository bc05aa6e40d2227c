#pragma once

// Whether the three stage models and the tokenizer of a model folder belong together. Bundles of
// different checkpoints load one by one without complaint and would fail, or decode nonsense, at
// the first transcription; the engine refuses them at load instead.

#include <optional>

namespace ML {
class MLModel;
}

namespace Murmora {

struct SpecialTokens;

namespace StageConsistency {

// Throws WhisperError modelsUnavailable when what one stage hands on does not have the size the
// next one takes: the mel features against the encoder's input, the encoder's output against the
// decoder's encoder input (width and frame count). Sizes a model does not declare are not checked.
void checkStageSizes(const ML::MLModel& mel, const ML::MLModel& encoder,
                     const ML::MLModel& decoder);

// Throws WhisperError modelsUnavailable when the decoder's vocabulary (`logitsSize` ids) does not
// hold every special token of `tokenizer`: the prompt feeds the decoder the start, language and
// task tokens, and the seeker reads timestamps from the logits, so such a pair fails at the first
// transcription. An unknown size is not checked.
void checkVocabulary(std::optional<int> logitsSize, const SpecialTokens& tokens);

}  // namespace StageConsistency

}  // namespace Murmora
