#pragma once

// Tells the speakers of one recording apart while it runs: cuts the system leg's audio into fixed
// windows, runs one online diarizer pass per window, keeps the speaker turns and answers which
// voice spoke a stretch. Made only by the diarizer model warmer, with its models loaded.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Channel.h"
#include "Sonarith/Diarizer/Online/DiarizerManager.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Transcription/DiarizationWindowBuffer.h"
#include "TembraCore/Transcription/SessionSpeakerSupervision.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"

namespace TembraApp {

class DiarizationSession final : public Async::Actor, public TembraCore::SubSpeakerResolving {
  public:
    using EmbeddingCallback =
        std::function<void(const std::string& speakerId, const std::vector<float>& embedding)>;
    using CoverageCallback = std::function<void(std::int64_t endMs)>;

    // The least speech a speaker needs before its embedding is handed out, in seconds.
    static constexpr float usableSpeechSeconds = 2.0f;

    DiarizationSession(std::unique_ptr<Sonarith::DiarizerManager> diarizer,
                       EmbeddingCallback onSpeakerEmbedding, CoverageCallback onCoverageAdvanced);

    // Returns when the stream ends, after the windows are closed.
    Async::Task<void> consume(Async::Channel<TembraCore::CapturedSamples> stream);
    Async::Task<std::map<std::string, std::vector<float>>> finish();
    Async::Task<TembraCore::SessionSpeakerSupervision::Receipt> applySupervision(
        std::vector<TembraCore::SessionSpeakerSupervision::Action> actions);
    Async::Task<std::int64_t> speakerCount();
    Async::Task<std::vector<TembraCore::DiarizedTurn>> currentTurns();

    Async::Task<std::optional<std::string>> resolve(std::int64_t startMs,
                                                    std::int64_t endMs) override;
    Async::Task<std::optional<std::string>> resolveLatest(std::int64_t startMs,
                                                          std::int64_t endMs) override;
    Async::Task<TembraCore::SubSpeakerCoverageReach> coverageReach() override;

    // Host times are monotonic nanoseconds here (timebase 1/1).
    static std::int64_t milliseconds(std::uint64_t hostTime);

  private:
    void consumeElement(const TembraCore::CapturedSamples& element);
    void closeWindows();
    void runPass(const TembraCore::DiarizationWindowBuffer::Window& window);
    std::map<std::string, std::vector<float>> embeddings(const std::set<std::string>& ids) const;
    std::int64_t distinctSpeakers() const;
    void mergeSpeakers(const std::set<std::string>& requested,
                       std::vector<TembraCore::SessionSpeakerSupervision::Merge>& merges);

    std::unique_ptr<Sonarith::DiarizerManager> diarizer_;
    TembraCore::DiarizationWindowBuffer windowBuffer_;
    std::vector<TembraCore::DiarizedTurn> turns_;
    std::int64_t processedWindowCount_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    EmbeddingCallback onSpeakerEmbedding_;
    CoverageCallback onCoverageAdvanced_;
    TembraCore::TembraLogger log_;
};

}  // namespace TembraApp
