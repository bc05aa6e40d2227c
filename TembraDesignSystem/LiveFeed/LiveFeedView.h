#pragma once

// The live transcript of a running recording: the final rows folded into speaker turns of
// timestamped lines, and, in the inline register, the interim line of each side (or a listening
// hint) below them, all in the live feed scroll host. A far-side chip with a diarized voice opens
// the speaker-to-person picker at itself; the view keeps the assignment model's names current.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/View.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraDesignSystem {

class LiveFeedModel;
class LiveInterimModel;
class SpeakerAssignmentModel;
struct FeedTurn;
struct InterimLine;
struct Theme;

struct LiveFeedView final : UI::CompositeView {
    enum class InterimRegister {
        inlined,  // interim lines follow the turns; the column is at most 660 points wide
        docked,   // final turns only, full width; another view shows the interim lines
    };

    // The models are shared with the screen that made them; the view keeps the ones it was first
    // given while it stays at its place. Without an assignment model nothing can be named.
    LiveFeedView(std::shared_ptr<LiveFeedModel> model, std::shared_ptr<LiveInterimModel> interim,
                 std::shared_ptr<SpeakerAssignmentModel> assignment,
                 InterimRegister interimRegister)
        : model(std::move(model)),
          interim(std::move(interim)),
          assignment(std::move(assignment)),
          interimRegister(interimRegister) {}

    std::shared_ptr<LiveFeedModel> model;
    std::shared_ptr<LiveInterimModel> interim;
    std::shared_ptr<SpeakerAssignmentModel> assignment;
    InterimRegister interimRegister;

    static constexpr double inlineColumnMaxWidth = 660;  // points
    static constexpr double timestampColumnWidth = 44;   // points

    // "m:ss" of a start offset in milliseconds; negative offsets read as 0:00.
    static std::string timestampText(std::int64_t offsetMs);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
