#pragma once

// The fixed start of every window's token sequence: start of transcript, the language and task
// of multilingual models, the timestamp mode, and on request earlier text as context and forced
// leading text. The decoding loop feeds it one token per step before it samples, so this sequence
// settles the window's language, task and timestamp behaviour.

#include <optional>
#include <vector>

#include "Murmora/Core/DecodingOptions.h"
#include "Murmora/Inference/DecodingInputs.h"
#include "Murmora/Tokenizer/WhisperTokenizer.h"

namespace Murmora {

// Previous-context tokens kept at most, counted before special tokens are dropped.
inline constexpr int maxPromptTokens = 111;
// Forced-prefix tokens kept at most, and the length the prefix may fill the prompt up to.
inline constexpr int maxPrefixTokens = 112;
inline constexpr int maxPromptWithPrefix = 222;

// The prompt for one window; without options only the start-of-transcript token.
std::vector<int> decoderPrompt(const WhisperTokenizer& tokenizer, bool isModelMultilingual,
                               const std::optional<DecodingOptions>& options);

// The text decoders' shared prefill: stores the prompt as the inputs' initial prompt and opens
// the first cache position (update mask 1, padding mask 0 at position 0). Throws WhisperError:
// tokenizerUnavailable without a tokenizer (checked first), prepareDecoderInputsFailed when the
// inputs are not DecodingInputs. Nothing is written before both checks pass.
DecodingInputs& prefillDecoderInputs(DecodingInputsType& inputs,
                                     const std::optional<DecodingOptions>& options,
                                     const WhisperTokenizer* tokenizer, bool isModelMultilingual);

}  // namespace Murmora
