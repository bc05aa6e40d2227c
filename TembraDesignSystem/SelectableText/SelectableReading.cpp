#include "TembraDesignSystem/SelectableText/SelectableReading.h"

#include "Platform/UI/ViewHost.h"

namespace TembraDesignSystem {

namespace selectable_reading_detail {

// The target seen at the last evaluation; absent before the first.
struct SeenTarget {
    bool seen = false;
    std::optional<SelectableBlockID> target;
};

}  // namespace selectable_reading_detail

UI::View SelectableReading::body(UI::Context& context) const {
    using selectable_reading_detail::SeenTarget;
    // Made once per identity: the text view installs its scroller on it.
    auto commands = context.object<SelectableTextCommandBus>(
        "commands", [] { return std::make_shared<SelectableTextCommandBus>(); });
    auto seen =
        context.object<SeenTarget>("seenTarget", [] { return std::make_shared<SeenTarget>(); });
    if (seen->seen && seen->target != scrollTarget && scrollTarget) {
        // After layout, so the text view has taken this pass's document first.
        context.host().enqueueAfterLayout([commands, target = *scrollTarget] {
            if (commands->scroller) {
                commands->scroller(target, SelectableScrollPlacement::centred);
            }
        });
    }
    seen->seen = true;
    seen->target = scrollTarget;

    SelectableTextView text;
    text.document = document;
    text.sizing = sizing == Sizing::contentSized ? SelectableTextSizing::contentSized
                                                 : SelectableTextSizing::viewportScrolling;
    text.isSelectable = isSelectable;
    text.marks = marks;
    text.commands = commands;
    return UI::View(std::move(text));
}

}  // namespace TembraDesignSystem
