#pragma once

// The narrow column beside the live transcript while a meeting or lecture records: a top block
// saying what records (status, title, calendar or lecture line, elapsed clock, pause, stop,
// pop-out) with the capture caution under it, as the header of the live cards. The rail keeps no
// state: every value comes from the host and every control calls the host back.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/LiveDesk/LiveSessionFacts.h"
#include "TembraDesignSystem/LiveRecording/AudioSpineModel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Settings/SettingsTarget.h"

namespace TembraDesignSystem {

class LiveFeedModel;
class LiveInterimModel;
class SpeakerAssignmentModel;

// What the rail's top block shows and calls.
struct LiveSessionRailSession {
    std::string title;  // verbatim
    std::optional<LiveSessionFacts> facts;
    std::optional<LectureRailIdentity> lectureIdentity;
    std::shared_ptr<const LiveSessionClockReading> clock;
    bool isPaused = false;
    std::function<void()> onStop;
    std::function<void()> onPauseResume;  // empty: no pause button
    std::function<void()> onPopOut;       // empty: no pop-out button
    std::function<void(SettingsSection)> onOpenSettingsRoute;
    std::function<void()> onDismissEchoHint;
    std::function<void()> onClose;  // empty: no close button
};

// The session block over the caution block.
struct LiveSessionRailHeader final : UI::CompositeView {
    explicit LiveSessionRailHeader(LiveSessionRailSession session) : session(std::move(session)) {}

    LiveSessionRailSession session;

    // The pause button's title key and icon while recording or paused.
    struct PauseControl {
        const char* titleKey;
        IconName icon;
        friend bool operator==(const PauseControl&, const PauseControl&) = default;
    };
    static PauseControl pauseControl(bool isPaused);

    UI::View body(UI::Context& context) const override;
};

struct LiveSessionRail final : UI::CompositeView {
    LiveSessionRailSession session;
    std::shared_ptr<LiveFeedModel> feedModel;
    std::shared_ptr<LiveInterimModel> interimModel;
    std::shared_ptr<SpeakerAssignmentModel> assignment;  // none: voices cannot be named
    UI::Binding<bool> actionsCollapsed = UI::Binding<bool>::constant(false);
    UI::Binding<bool> speakersCollapsed = UI::Binding<bool>::constant(false);
    bool showsActionsCard = false;
    bool showsLectureEndsCard = false;
    std::optional<LocalizedKey> speakersFootnoteKey;
    UI::Binding<bool> endsCollapsed = UI::Binding<bool>::constant(false);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
