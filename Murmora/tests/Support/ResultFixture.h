#pragma once

// A small result used by the record, utility and writer tests (and their golden files).

#include <memory>

#include "Murmora/Core/TranscriptionResult.h"

namespace MurmoraTestSupport {

inline Murmora::TranscriptionSegment segment(
    int id, float start, float end, std::string text,
    std::optional<std::vector<Murmora::WordTiming>> words) {
    Murmora::TranscriptionSegment s;
    s.id = id;
    s.seek = 0;
    s.start = start;
    s.end = end;
    s.text = std::move(text);
    s.tokens = {50364, 2425, 11, 50489};
    s.tokenLogProbs = {{{50364, -0.1f}}, {{2425, -0.25f}}, {{11, -0.5f}}, {{50489, -0.75f}}};
    s.temperature = 0;
    s.avgLogprob = -0.4f;
    s.compressionRatio = 1.2f;
    s.noSpeechProb = 0.01f;
    s.words = std::move(words);
    return s;
}

// Two segments: the first with word timings, the second without; times include 2.3 s, whose
// float value lies just below 2.3.
inline std::shared_ptr<Murmora::TranscriptionResult> resultFixture() {
    Murmora::TranscriptionTimings timings;
    timings.pipelineStart = 1000;
    timings.firstTokenTime = 1000.5;
    timings.inputAudioSeconds = 5;
    timings.fullPipeline = 2;
    std::vector<Murmora::WordTiming> words = {{" Hello", {2425}, 0.0f, 0.5f, 0.9f},
                                              {" world.", {1002, 13}, 0.5f, 2.3f, 0.75f}};
    return std::make_shared<Murmora::TranscriptionResult>(
        " Hello world. Second line, here.",
        std::vector<Murmora::TranscriptionSegment>{
            segment(0, 0.0f, 2.3f, " Hello world.", words),
            segment(1, 2.3f, 3725.25f, " Second line, here.", std::nullopt)},
        "en", timings, std::nullopt);
}

}  // namespace MurmoraTestSupport
