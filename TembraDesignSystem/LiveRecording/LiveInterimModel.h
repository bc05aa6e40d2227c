#pragma once

// The not-yet-final line of each speaker of the live recording. A line stays until the final rows
// of its speaker reach its edge, the microphone's line is withdrawn when it turned out to be bleed
// of the far end, and everything goes at the end of the recording. Main actor only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Platform/UI/Observable.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraDesignSystem {

struct InterimLine {
    TembraCore::Speaker speaker = TembraCore::Speaker::mic;
    std::optional<std::string> subSpeakerId;
    bool subSpeakerPending = false;
    std::string stableText;
    std::string volatileText;
    std::string text;
    std::int64_t edgeMs = 0;  // end of the line's last word, from the start of the recording

    bool operator==(const InterimLine&) const = default;
};

class LiveInterimModel {
  public:
    // `now`: wall-clock milliseconds since 1970, for when each line was first shown.
    explicit LiveInterimModel(std::function<std::int64_t()> now);

    // A line with empty text is ignored.
    void show(InterimLine line);
    // Drops the speaker's line once a final row ends at or after its edge.
    void settle(TembraCore::Speaker speaker, std::int64_t throughMs);
    void retractMic();
    void reset();

    UI::Published<std::map<TembraCore::Speaker, InterimLine>> lines;
    // When each speaker's current line was first shown (ms since 1970).
    std::optional<std::int64_t> shownAtMs(TembraCore::Speaker speaker) const;

  private:
    void remove(TembraCore::Speaker speaker);

    std::function<std::int64_t()> now_;
    std::map<TembraCore::Speaker, std::int64_t> shownAt_;
};

}  // namespace TembraDesignSystem
