#include "TembraDesignSystem/Notices/NoticeHoverState.h"

namespace TembraDesignSystem {

UI::View NoticeOverflowMenu::body(UI::Context&) const {
    return TembraContextMenuPanel(onDismiss, items);
}

}  // namespace TembraDesignSystem
