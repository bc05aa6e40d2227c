#pragma once

// Turns a provider's word hypothesis into the interim line the live view shows for its speaker:
// the stable and volatile words as text, the edge the final rows must reach to replace it, and
// for the far end the voice diarization heard last in that stretch.

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Async/Task.h"
#include "TembraApp/Transcription/TranscriptionSessionWiring.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraApp::FeedInterimBridge {

// Milliseconds from the session start, truncated; none without words.
std::optional<std::int64_t> edgeMs(const TembraCore::InterimHypothesis& hypothesis);
std::optional<std::int64_t> startMs(const TembraCore::InterimHypothesis& hypothesis);

// `resolver`: the running diarization, or none.
Async::Task<TembraDesignSystem::InterimLine> line(
    TranscriptionAssembly::InterimTail tail,
    std::shared_ptr<TembraCore::SubSpeakerResolving> resolver);

}  // namespace TembraApp::FeedInterimBridge
