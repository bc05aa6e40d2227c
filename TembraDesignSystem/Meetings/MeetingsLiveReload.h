#pragma once

// Keeps the meetings screen current with changes made elsewhere, locally or by sync: people,
// meetings, summaries and action items that changed, and meetings that were deleted. Each signal
// writes one diagnostic line and reloads the list, the selected meeting's detail, or both; list
// reloads run one at a time with at most one queued after them.

#include <memory>

#include "Platform/UI/View.h"

namespace TembraCore {
class NotificationCenter;
}

namespace TembraDesignSystem {

class MeetingListModel;

struct MeetingsLiveReload final : UI::CompositeView {
    MeetingsLiveReload(UI::View content, std::shared_ptr<MeetingListModel> model);

    UI::View content;
    std::shared_ptr<MeetingListModel> model;
    // Where the signals come from; the process's default centre unless a test gives its own.
    TembraCore::NotificationCenter* center;

    UI::View body(UI::Context& context) const override;
};

}  // namespace TembraDesignSystem
