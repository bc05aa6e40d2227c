#include "TembraDesignSystem/Controls/RecordButton.h"

namespace TembraDesignSystem {

UI::View RecordButton::body(UI::Context&) const {
    return TembraButton(LocalizedKey{"topbar.action.record", {}}, TembraButton::Role::primary, size,
                        IconName::mic, false, false, action);
}

}  // namespace TembraDesignSystem
