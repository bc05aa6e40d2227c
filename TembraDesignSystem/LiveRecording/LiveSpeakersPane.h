#pragma once

// The voices heard so far in a live recording, one row per speaker with the person it is assigned
// to and a dot while it speaks. A far-side voice can be named from its row, through the person
// picker anchored to the row's button. The roster variant ends with a foot counting unnamed voices
// and showing or hiding the brief ones; the desk variant is the compact list of the live desk.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"
#include "TembraDesignSystem/LiveRecording/LiveSpeakerRoster.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace TembraDesignSystem {

class Theme;

struct LiveSpeakersPane final : UI::CompositeView {
    enum class Variant { roster, desk };

    LiveSpeakersPane(std::shared_ptr<LiveFeedModel> feedModel,
                     std::shared_ptr<LiveInterimModel> interimModel,
                     std::shared_ptr<SpeakerAssignmentModel> assignment, bool showsHeader,
                     Variant variant)
        : feedModel(std::move(feedModel)),
          interimModel(std::move(interimModel)),
          assignment(std::move(assignment)),
          showsHeader(showsHeader),
          variant(variant) {}

    std::shared_ptr<LiveFeedModel> feedModel;
    std::shared_ptr<LiveInterimModel> interimModel;
    std::shared_ptr<SpeakerAssignmentModel> assignment;  // none: read-only
    bool showsHeader;
    Variant variant;

    // The name a row goes by: its assigned label, else (far side only) the meeting's only other
    // attendee.
    static std::optional<std::string> displayName(const LiveSpeakerRow& row,
                                                  const LiveFeedModel& feed);
    // What the row's name line reads.
    static DisplayText nameLine(const LiveSpeakerRow& row,
                                const std::optional<std::string>& displayName);
    // The unnamed-voices sentence of the foot; none while every far-side voice is named.
    static std::optional<LocalizedKey> unassignedKey(std::int64_t unassignedCount);

    UI::View body(UI::Context& context) const override;

  private:
    UI::View row(const Theme& theme, bool accessibilityLayout, const LiveSpeakerRow& row) const;
    UI::View header(const Theme& theme, const SpeakerRosterFold& fold) const;
    UI::View foot(const Theme& theme, const SpeakerRosterFold& fold,
                  UI::Binding<bool> revealsBriefVoices) const;
};

// The sentence and link under the roster about voices heard only briefly.
struct LiveSpeakersBriefVoicesFoot final : UI::CompositeView {
    LiveSpeakersBriefVoicesFoot(std::int64_t hidden, UI::Binding<bool> revealed)
        : hidden(hidden), revealed(std::move(revealed)) {}

    std::int64_t hidden;  // the number of brief voices, listed or not
    UI::Binding<bool> revealed;

    static LocalizedKey sentenceKey(std::int64_t hidden, bool revealed);
    static LocalizedKey linkKey(bool revealed);

    UI::View body(UI::Context& context) const override;
};

// The small dot that pulses beside a voice while it speaks; transparent otherwise.
struct SpeakingDot final : UI::CompositeView {
    explicit SpeakingDot(bool isSpeaking) : isSpeaking(isSpeaking) {}
    bool isSpeaking;
    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
