#include "TembraDesignSystem/Overlays/TembraDecisionSheet.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"

namespace TembraDesignSystem {

UI::View tembraDecisionSheet(UI::View content, bool active) {
    return content.environment<TembraSheetHasNoDragKey>(active);
}

UI::View tembraHoldsUnsavedWork(UI::View content, bool holds) {
    return content.transformPreference<TembraUnsavedWorkKey>(
        [holds](bool& reported) { reported = holds || reported; });
}

UI::View TembraConditionalDecisionSheet::body(UI::Context& context) const {
    auto holdsUnsavedWork = context.state<bool>("holdsUnsavedWork", false);
    // The observer sits one node inside the transform that hides the value from enclosing sheets.
    auto observed =
        tembraDecisionSheet(content, holdsUnsavedWork.get())
            .onPreferenceChange<TembraUnsavedWorkKey>(
                [holdsUnsavedWork](const bool& reported) { holdsUnsavedWork.set(reported); });
    return UI::ZStack(UI::Alignment::center(), {observed})
        .transformPreference<TembraUnsavedWorkKey>([](bool& reported) { reported = false; });
}

}  // namespace TembraDesignSystem
