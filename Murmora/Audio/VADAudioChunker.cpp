#include "Murmora/Audio/VADAudioChunker.h"

#include <algorithm>

#include "Murmora/Core/Constants.h"
#include "Murmora/Core/WhisperError.h"
#include "Murmora/Utilities/TextUtilities.h"
#include "Murmora/Utilities/TranscriptionUtilities.h"
#include "TessaronCore/Logging/Logging.h"
#include "TessaronCore/Models/ErrorDescription.h"

namespace Murmora {

namespace {

using TessaronCore::Logging;

std::string seconds(std::int64_t sample) {
    return TextUtilities::twoDecimals(static_cast<float>(sample) / Constants::sampleRate);
}

}  // namespace

std::vector<std::shared_ptr<TranscriptionResult>> AudioChunking::updateSeekOffsetsForResults(
    const std::vector<TranscriptionOutcome>& chunkedResults,
    const std::vector<AudioChunk>& audioChunks) const {
    std::vector<std::shared_ptr<TranscriptionResult>> merged;
    for (std::size_t i = 0; i < chunkedResults.size() && i < audioChunks.size(); ++i) {
        const TranscriptionOutcome& outcome = chunkedResults[i];
        if (!outcome.succeeded()) {
            Logging::debug("Error transcribing chunk " + std::to_string(i) + ": " +
                           TessaronCore::errorDescription(outcome.error));
            continue;
        }
        // Whole samples: a chunk at sample 251 moves its segments by exactly 251.
        const std::int64_t offset = audioChunks[i].seekOffsetIndex;
        for (const std::shared_ptr<TranscriptionResult>& result : outcome.results) {
            std::vector<TranscriptionSegment> segments = result->segments();
            for (TranscriptionSegment& segment : segments)
                segment = TranscriptionUtilities::updateSegmentTimings(segment, offset);
            result->setSegments(std::move(segments));
            result->setSeekTime(static_cast<float>(offset) / Constants::sampleRate);
            merged.push_back(result);
        }
    }
    return merged;
}

VADAudioChunker::VADAudioChunker(std::int64_t windowPadding,
                                 std::shared_ptr<VoiceActivityDetector> vad)
    : windowPadding_(windowPadding), vad_(vad ? std::move(vad) : std::make_shared<EnergyVAD>()) {}

std::int64_t VADAudioChunker::cutPoint(const std::vector<float>& samples, std::int64_t start,
                                       std::int64_t end) const {
    const std::int64_t mid = start + (end - start) / 2;
    const std::vector<float> secondHalf(samples.begin() + mid, samples.begin() + end);
    const auto silence = vad_->findLongestSilence(vad_->voiceActivity(secondHalf));
    if (!silence)
        return end;
    const std::int64_t middleFrame = silence->first + (silence->second - silence->first) / 2;
    return mid + middleFrame * vad_->frameLengthSamples();
}

std::vector<AudioChunk> VADAudioChunker::chunkAll(
    const std::vector<float>& audioArray, std::int64_t maxChunkLength,
    const std::optional<DecodingOptions>& decodeOptions) {
    const auto count = static_cast<std::int64_t>(audioArray.size());
    if (count <= maxChunkLength)
        return {AudioChunk{0, audioArray}};

    const DecodingOptions options = decodeOptions.value_or(DecodingOptions());
    std::vector<AudioChunk> chunks;
    auto append = [&](std::int64_t start, std::int64_t end) {
        Logging::debug("Found chunk from", seconds(start), "to", seconds(end));
        chunks.push_back(AudioChunk{
            start, std::vector<float>(audioArray.begin() + start, audioArray.begin() + end)});
    };
    for (const auto& clip : options.prepareSeekClips(count)) {
        std::int64_t start = clip.first;
        if (start < clip.second - windowPadding_ && start >= count)
            throw WhisperError(WhisperError::Case::audioProcessingFailed,
                               "startIndex is outside the buffer size");
        // A clip that runs past the audio ends with it.
        const std::int64_t clipEnd = std::min(clip.second, count);
        bool cut = false;
        while (start < clipEnd - windowPadding_) {
            const std::int64_t proposed = start + maxChunkLength;
            const std::int64_t end =
                proposed < clipEnd ? cutPoint(audioArray, start, proposed) : clipEnd;
            if (end <= start)
                break;
            append(start, end);
            start = end;
            cut = true;
        }
        if (cut && start < clipEnd)
            append(start, clipEnd);
    }
    return chunks;
}

}  // namespace Murmora
