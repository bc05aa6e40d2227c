#include "TembraCore/Transcription/DiarizationWindowBuffer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace TembraCore {

namespace diarization_detail {

constexpr std::int64_t sampleRate = 16000;

std::int64_t checkedMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return (a > 0) == (b > 0) ? std::numeric_limits<std::int64_t>::max()
                                  : std::numeric_limits<std::int64_t>::min();
    return product;
}

std::int64_t overlapMs(const DiarizedTurn& turn, std::int64_t startMs, std::int64_t endMs) {
    return std::min(turn.endMs, endMs) - std::max(turn.startMs, startMs);
}

// Scans once; `better(candidate, best)` decides whether a taking-part turn replaces the best.
template <class Better>
std::optional<std::string> pick(std::int64_t startMs, std::int64_t endMs,
                                const std::vector<DiarizedTurn>& turns, Better better) {
    const DiarizedTurn* best = nullptr;
    for (const DiarizedTurn& turn : turns) {
        if (overlapMs(turn, startMs, endMs) < 1)
            continue;
        if (best == nullptr || better(turn, *best))
            best = &turn;
    }
    if (best == nullptr)
        return std::nullopt;
    return best->subSpeakerId;
}

bool earlierThenSmaller(const DiarizedTurn& a, const DiarizedTurn& b) {
    if (a.startMs != b.startMs)
        return a.startMs < b.startMs;
    return a.subSpeakerId < b.subSpeakerId;
}

}  // namespace diarization_detail

DiarizationTuning::DiarizationTuning(std::int64_t analysisWindowSeconds, float assignMaxDistance,
                                     float updateMaxDistance, float minSegmentSeconds,
                                     float minEmbeddingUpdateSeconds, float minActiveFrames)
    : analysisWindowSeconds(analysisWindowSeconds),
      assignMaxDistance(assignMaxDistance),
      updateMaxDistance(updateMaxDistance),
      minSegmentSeconds(minSegmentSeconds),
      minEmbeddingUpdateSeconds(minEmbeddingUpdateSeconds),
      minActiveFrames(minActiveFrames) {}

std::int64_t DiarizationTuning::analysisWindowSamples() const {
    return diarization_detail::checkedMultiply(analysisWindowSeconds,
                                               diarization_detail::sampleRate);
}

std::int64_t DiarizationTuning::minSegmentSamples() const {
    const double samples = std::ceil(static_cast<double>(minSegmentSeconds) * 16000.0);
    if (!std::isfinite(samples) || samples >= 9.2233720368547758e18 ||
        samples <= -9.2233720368547758e18)
        return samples > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    return static_cast<std::int64_t>(samples);
}

bool DiarizationTuning::isValid() const {
    return analysisWindowSeconds >= 1 && minSegmentSeconds > 0 && minEmbeddingUpdateSeconds > 0 &&
           minActiveFrames >= 0 && updateMaxDistance > 0 && assignMaxDistance <= 2.0f &&
           updateMaxDistance <= assignMaxDistance;
}

DiarizationWindowBuffer::DiarizationWindowBuffer(std::int64_t windowSamples,
                                                 std::int64_t sampleRate)
    : DiarizationWindowBuffer(windowSamples, sampleRate, sampleRate) {}

DiarizationWindowBuffer::DiarizationWindowBuffer(std::int64_t windowSamples,
                                                 std::int64_t sampleRate,
                                                 std::int64_t partialWindowMinimumSamples)
    : windowSamples_(windowSamples),
      sampleRate_(sampleRate),
      partialWindowMinimumSamples_(partialWindowMinimumSamples) {
    assert(windowSamples > 0 && sampleRate > 0);
}

std::int64_t DiarizationWindowBuffer::windowMs() const {
    return diarization_detail::checkedMultiply(windowSamples_, 1000) / sampleRate_;
}

std::int64_t DiarizationWindowBuffer::bufferedMs() const {
    return diarization_detail::checkedMultiply(static_cast<std::int64_t>(buffer_.size()), 1000) /
           sampleRate_;
}

std::optional<DiarizationWindowBuffer::Window> DiarizationWindowBuffer::takePartial(
    std::int64_t minimumSamples) {
    std::optional<Window> window;
    if (static_cast<std::int64_t>(buffer_.size()) >= minimumSamples && bufferStartMs_)
        window = Window{std::move(buffer_), *bufferStartMs_};
    buffer_.clear();
    bufferStartMs_.reset();
    return window;
}

void DiarizationWindowBuffer::cutWindows(std::vector<Window>& out) {
    const auto size = static_cast<std::size_t>(windowSamples_);
    std::size_t consumed = 0;
    while (buffer_.size() - consumed >= size) {
        const auto from = buffer_.begin() + static_cast<std::ptrdiff_t>(consumed);
        out.push_back(
            {std::vector<float>(from, from + static_cast<std::ptrdiff_t>(size)), *bufferStartMs_});
        consumed += size;
        if (buffer_.size() - consumed > 0)
            *bufferStartMs_ += windowMs();
        else
            bufferStartMs_.reset();
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed));
}

std::vector<DiarizationWindowBuffer::Window> DiarizationWindowBuffer::append(
    const std::vector<float>& chunk, std::int64_t startMs) {
    std::vector<Window> windows;
    if (chunk.empty())
        return windows;
    if (!buffer_.empty() && bufferStartMs_) {
        const std::int64_t gapMs = startMs - (*bufferStartMs_ + bufferedMs());
        if (gapMs > gapToleranceMs && gapMs < windowMs()) {
            const std::int64_t silence =
                diarization_detail::checkedMultiply(gapMs, sampleRate_) / 1000;
            buffer_.insert(buffer_.end(), static_cast<std::size_t>(silence), 0.0f);
            ++filledGapCount_;
            cutWindows(windows);
        } else if (gapMs >= windowMs()) {
            if (auto partial = takePartial(partialWindowMinimumSamples_))
                windows.push_back(std::move(*partial));
            ++restartedGapCount_;
        }
    }
    if (buffer_.empty())
        bufferStartMs_ = startMs;
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    cutWindows(windows);
    return windows;
}

std::optional<DiarizationWindowBuffer::Window> DiarizationWindowBuffer::drain(
    std::int64_t minimumSamples) {
    return takePartial(minimumSamples);
}

namespace DiarizationTurnAligner {

std::optional<std::string> dominantSubSpeakerId(std::int64_t startMs, std::int64_t endMs,
                                                const std::vector<DiarizedTurn>& turns) {
    return diarization_detail::pick(
        startMs, endMs, turns, [&](const DiarizedTurn& candidate, const DiarizedTurn& best) {
            const std::int64_t a = diarization_detail::overlapMs(candidate, startMs, endMs);
            const std::int64_t b = diarization_detail::overlapMs(best, startMs, endMs);
            if (a != b)
                return a > b;
            return diarization_detail::earlierThenSmaller(candidate, best);
        });
}

std::optional<std::string> latestSubSpeakerId(std::int64_t startMs, std::int64_t endMs,
                                              const std::vector<DiarizedTurn>& turns) {
    return diarization_detail::pick(
        startMs, endMs, turns, [](const DiarizedTurn& candidate, const DiarizedTurn& best) {
            if (candidate.endMs != best.endMs)
                return candidate.endMs > best.endMs;
            return diarization_detail::earlierThenSmaller(candidate, best);
        });
}

}  // namespace DiarizationTurnAligner

}  // namespace TembraCore
