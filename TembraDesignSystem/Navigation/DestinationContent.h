#pragma once

// The main window's content area: the screen of the selected destination, built from the account's
// screen composition, one screen per evaluation. The router keeps nothing between evaluations and
// never consumes a pending target; the screen that uses one clears it.
//
// A destination whose screen is not part of this build yet shows a placeholder naming it. Home and
// the daily brief have a branch of their own for the student mode, transcripts one for the student
// and notes modes (a single lecture transcript); every destination shows in every mode.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Chrome/ScreenComposition.h"
#include "TembraDesignSystem/Navigation/Destination.h"

namespace TembraDesignSystem {

struct DestinationContent final : UI::CompositeView {
    DestinationContent(Destination destination, ScreenComposition composition)
        : destination(destination), composition(std::move(composition)) {}

    Destination destination;
    ScreenComposition composition;  // read, never changed

    // The message a placeholder shows under the destination's title; the student home and brief and
    // the single lecture transcript say theirs. A placeholder is tagged "placeholder." and the
    // destination's raw value, with ".student" or ".lecture" for those three branches.
    static constexpr const char* placeholderMessageKey = "nav.placeholder.body";
    static constexpr const char* studentPlaceholderMessageKey = "nav.placeholder.student.body";

    // The settings screen's composition: the composition's own, with the student and notes
    // sections listed when those modes are enabled and meeting detection when it has a reader and
    // the meetings mode is enabled.
    static SettingsComposition settingsComposition(const ScreenComposition& composition);
    // The meetings screen's way to the summary settings: the live settings route at `summaries`,
    // or nothing without that route. Captures the composition it is given.
    static std::function<void()> openSummarySettings(const ScreenComposition& composition);

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
