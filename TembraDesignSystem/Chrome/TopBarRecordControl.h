#pragma once

// The top bar's record button: start a recording when nothing is captured, and while one runs
// stop it, resume it or lead back to it. Stateless: at every render it reads the record target,
// derives one of seven modes from it, the destination shown and whether the bar has a primary act,
// and draws that mode's button.

#include <functional>

#include "Platform/UI/View.h"
#include "TembraDesignSystem/Chrome/TopBar.h"

namespace TembraDesignSystem {

struct RecordControlMode {
    enum class Kind {
        recordingElsewhere,
        pausedElsewhere,
        finishingElsewhere,
        readyToStart,
        stopHere,
        resumeHere,
        hidden,
    };
    Kind kind = Kind::hidden;
    bool isLecture = false;  // the three `...Elsewhere` cases only

    RecordControlMode() = default;
    RecordControlMode(Kind kind, bool isLecture = false) : kind(kind), isLecture(isLecture) {}
    RecordControlMode(const std::optional<TopBar::RecordControlTarget>& target,
                      Destination destination, bool primaryActPresent);

    // `record` for a lecture, `live` for a meeting.
    static Destination captureDestination(bool isLecture);
    friend bool operator==(const RecordControlMode&, const RecordControlMode&) = default;
};

struct TopBarRecordControl final : UI::CompositeView {
    TopBarRecordControl(TopBar::RecordAffordance affordance, std::function<void()> start,
                        bool primaryActPresent)
        : affordance(std::move(affordance)),
          start(std::move(start)),
          primaryActPresent(primaryActPresent) {}

    TopBar::RecordAffordance affordance;
    std::function<void()> start;
    bool primaryActPresent;  // the top bar also shows a primary act

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
