#include "TembraDesignSystem/TranscriptImport/EditableMeetingTitle.h"

#include "TembraDesignSystem/Controls/EditableTitle.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingListValues.h"

namespace TembraDesignSystem {

void EditableMeetingTitle::commit(std::string_view text,
                                  const std::function<void(std::string)>& onCommit) {
    std::string trimmed = MeetingText::trimmed(text);
    if (trimmed.empty() || !onCommit)
        return;
    onCommit(std::move(trimmed));
}

UI::View EditableMeetingTitle::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const double size = designSize(compact);
    const auto forward = onCommit;
    return UI::View(EditableTitle(
                        title, theme.font(size, TembraWeight::semibold),
                        TitleTracking{trackingEm, size}, "meetings.detail.rename.hint",
                        "meetings.detail.rename.field", "meetings.detail.rename.save",
                        [forward](std::string text) { commit(text, forward); }, startEditing))
        .tag("editableMeetingTitle");
}

}  // namespace TembraDesignSystem
