#pragma once

// The not-yet-final line of each channel of the live recording. A line stays until a final row of
// its channel reaches its edge; the microphone's line is withdrawn when the pipeline drops the
// microphone's words as bleed of the far side, but no sooner than 250 ms after it last changed,
// so a line does not flicker away the moment it appeared. Main actor only; build it with
// std::make_shared, since its retraction task holds it weakly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/Observable.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraDesignSystem {

struct InterimLine {
    TembraCore::Speaker speaker = TembraCore::Speaker::mic;  // also the line's identity
    std::optional<std::string> subSpeakerId;
    // Only ever true for a system line without a label.
    bool subSpeakerPending = false;
    std::string stableText;    // words that will not change any more
    std::string volatileText;  // words that may still change
    // The non-empty ones of the two, joined by one space.
    std::string text;
    std::int64_t edgeMs = 0;  // end of the last heard word, from the start of the recording

    InterimLine() = default;
    InterimLine(TembraCore::Speaker speaker, std::optional<std::string> subSpeakerId,
                bool subSpeakerPending, std::string stableText, std::string volatileText,
                std::int64_t edgeMs);
    // `text` as the stable part, with no volatile words.
    static InterimLine settled(TembraCore::Speaker speaker, std::optional<std::string> subSpeakerId,
                               bool subSpeakerPending, std::string text, std::int64_t edgeMs);

    bool operator==(const InterimLine&) const = default;
};

class LiveInterimModel : public std::enable_shared_from_this<LiveInterimModel> {
  public:
    // How long the microphone's line stays at least once it changed, before bleed may retract it.
    static constexpr std::int64_t micRetractGraceMs = 250;

    // `now`: milliseconds on a clock that keeps counting while the computer sleeps; `sleepClock`
    // is what the retraction waits on, the same time base.
    explicit LiveInterimModel(std::function<std::int64_t()> now,
                              Async::Clock& sleepClock = Async::ContinuousClock::shared());
    ~LiveInterimModel();
    LiveInterimModel(const LiveInterimModel&) = delete;
    LiveInterimModel& operator=(const LiveInterimModel&) = delete;

    // One shared instance on the system uptime, for screens the application gives no model.
    static const std::shared_ptr<LiveInterimModel>& fallback();

    // The present lines by edge, the microphone first on equal edges.
    std::vector<InterimLine> lines() const;

    // Shows or replaces the channel's line; a line with empty text removes it.
    void show(InterimLine line);
    // A final row of the channel ended at `endOffsetMs`: a line it reaches goes.
    void finalize(TembraCore::Speaker speaker, std::int64_t endOffsetMs);
    // The microphone's words were bleed: its line goes once the grace is over.
    void retractMic();
    void reset();
    void clear(TembraCore::Speaker speaker);
    // At most one line per channel; a later line of the same channel wins.
    void replaceLines(const std::vector<InterimLine>& lines);

    UI::Published<std::map<TembraCore::Speaker, InterimLine>> interim;
    // When each channel's line last received text (ms on `now`).
    UI::Published<std::map<TembraCore::Speaker, std::int64_t>> shownAtMs;
    // True from a retraction until the next turn of the main actor, for the views' animation.
    UI::Published<bool> retractingMic{false};

    bool isRetractionPending() const { return pendingMicRetract_.has_value(); }

  private:
    friend struct MicRetraction;

    void forgetShown(TembraCore::Speaker speaker);
    void cancelPendingRetraction();
    void performMicRetraction();

    std::function<std::int64_t()> now_;
    Async::Clock& sleepClock_;
    std::optional<Async::TaskHandle<void>> pendingMicRetract_;
};

}  // namespace TembraDesignSystem
