#pragma once

// The strip across the top of the main window: rail toggle, breadcrumb, recording indicator, then
// at the trailing end the screen's acts, the record control, the screen's utility toggle, the
// search field and the light/dark toggle; a hairline below that turns into a thick `critical` line
// while a recording runs. A pure view: everything it shows and does comes from its fields.

#include <functional>
#include <optional>
#include <string>

#include "Platform/UI/View.h"
#include "TembraCore/MeetingFlow/MeetingFlowState.h"
#include "TembraDesignSystem/Icons/IconGeometry.h"
#include "TembraDesignSystem/Navigation/Destination.h"

namespace TembraDesignSystem {

struct TopBar final : UI::CompositeView {
    using Action = std::function<void()>;

    struct Breadcrumb {
        std::string group;  // the section's wording key
        std::string leaf;   // the destination's title key
        friend bool operator==(const Breadcrumb&, const Breadcrumb&) = default;
    };
    struct RailToggle {
        bool collapsed = false;  // the rail is collapsed now
        bool isEnabled = true;
        Action action;
    };
    struct Act {
        std::string titleKey;
        IconName icon = IconName::plus;
        std::optional<std::string> helpKey;
        Action action;
    };
    struct PrimaryAct : Act {
        static PrimaryAct newNote(Action action) {
            return {{"notes.list.newNote", IconName::plus, "notes.list.newNote.help",
                     std::move(action)}};
        }
    };
    struct SecondaryAct : Act {
        static SecondaryAct importTranscripts(Action action) {
            return {{"meetings.import.verb", IconName::upload, "meetings.import.help",
                     std::move(action)}};
        }
    };
    struct UtilityToggle {
        bool isOn = false;
        IconName icon = IconName::panelleft;
        std::string labelKey;
        std::optional<std::string> titleKey;
        Action action;
    };
    // Where a running capture stands.
    struct RecordControlTarget {
        TembraCore::MeetingFlowPhase phase = TembraCore::MeetingFlowPhase::idle;
        bool isLecture = false;
        friend bool operator==(const RecordControlTarget&, const RecordControlTarget&) = default;
    };
    struct RecordAffordance {
        // Read at every render; none: nothing is being captured.
        std::function<std::optional<RecordControlTarget>()> target;
        Destination destination = Destination::home;  // the destination the window shows
        std::function<void(bool isLecture)> goToCapture;
        Action stop;
        Action resume;
    };
    // The bottom line: 2 points of `critical` while hot, else 1 point of `line`.
    struct TopBarBottomEdge final : UI::CompositeView {
        TopBarBottomEdge(bool recording, std::function<std::optional<RecordControlTarget>()> target)
            : recording(recording), target(std::move(target)) {}
        bool recording;
        std::function<std::optional<RecordControlTarget>()> target;  // empty: no affordance
        // Hot while `recording` or while the target's phase is `recording`; paused, starting and
        // finishing keep the thin line.
        bool isHot() const;
        UI::View body(UI::Context& context) const override;
    };

    static constexpr double minHeight = 52;
    static constexpr double horizontalPadding = 20;
    static constexpr double searchFieldWidth = 260;

    Breadcrumb breadcrumb;
    std::optional<RailToggle> railToggle;
    std::optional<UtilityToggle> utilityToggle;
    bool recording = false;
    std::optional<std::string> elapsed;  // already formatted
    Action onSearch;
    Action onToggleTheme;
    Action onStartRecording;  // empty: no record control nor record button
    std::optional<RecordAffordance> recordAffordance;
    std::optional<PrimaryAct> primaryAct;
    std::optional<SecondaryAct> secondaryAct;
    bool themeIsDark = false;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
