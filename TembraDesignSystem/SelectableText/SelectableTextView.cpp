#include "TembraDesignSystem/SelectableText/SelectableTextView.h"

#include <QGuiApplication>
#include <cmath>

#include "Platform/UI/ScrollKnob.h"
#include "Platform/UI/Text.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"

namespace TembraDesignSystem {

SelectableTextInputs SelectableTextView::makeInputs(const Theme& theme,
                                                    DynamicTypeSize dynamicTypeSize) const {
    SelectableTextInputs inputs;
    inputs.document = document;
    inputs.style = SelectableTextStyle{theme, leading ? leading->width : 0};
    inputs.marks = marks;
    inputs.emphasizedMarks = emphasizedMarks;
    inputs.dimmedRanges = dimmedRanges;
    inputs.isSelectable = isSelectable;
    inputs.environment.dynamicTypeSize = dynamicTypeSize;
    inputs.environment.layoutDirection =
        QGuiApplication::layoutDirection() == Qt::RightToLeft
            ? SelectableTextEnvironment::LayoutDirection::rightToLeft
            : SelectableTextEnvironment::LayoutDirection::leftToRight;
    inputs.viewport = viewport;
    inputs.menuPolicy = menuPolicy;
    return inputs;
}

UI::View SelectableTextView::body(UI::Context& context) const {
    auto coordinator = context.object<SelectableTextCoordinator>(
        "coordinator", [] { return std::make_shared<SelectableTextCoordinator>(); });
    // The stack is made with the first build, before the window places it, so a content-sized
    // text can be measured in the layout pass that comes first.
    if (!coordinator->stack()) {
        coordinator->install(makeSelectableTextStack(sizing));
    }
    const SelectableTextStack& stack = *coordinator->stack();
    const bool enabled = context.environment<UI::IsEnabledKey>();
    if (stack.body->claimsPointer() != enabled) {
        stack.body->setClaimsPointer(enabled);
    }
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto inputs = makeInputs(theme, context.environment<DynamicTypeSizeKey>());
    coordinator->setClock(context.host().clock());
    coordinator->connect(commands);
    coordinator->setLeading(leading);
    coordinator->setOnVisibleTopBlock(onVisibleTopBlock);
    coordinator->apply(inputs, onSelectionChange);
    if (stack.scrollArea != nullptr) {
        updateDocumentCursor(enabled, *stack.scrollArea);
        stack.scrollArea->setKnobStyle(context.environment<UI::ScrollKnobStyleKey>());
    }

    UI::PlatformViewRecipe recipe;
    const SelectableTextSizing madeSizing = stack.sizing;
    recipe.make = [coordinator, madeSizing](QWidget* parent) -> QWidget* {
        if (!coordinator->stack() || coordinator->stack()->root.isNull()) {
            // The stack went with an earlier window: start again with a new one.
            coordinator->install(makeSelectableTextStack(madeSizing));
        }
        QWidget* root = coordinator->stack()->root.data();
        root->setParent(parent);
        return root;
    };
    const bool contentSized = sizing == SelectableTextSizing::contentSized;
    return UI::PlatformView(recipe, [coordinator, contentSized](UI::ProposedSize proposal) {
        if (contentSized) {
            if (const auto size = coordinator->measureContent(proposal.width)) {
                return *size;
            }
        }
        // A scrolling text takes whatever it is offered.
        const auto offered = [](std::optional<double> length) {
            return length && std::isfinite(*length) ? *length : 0.0;
        };
        return UI::Size{offered(proposal.width), offered(proposal.height)};
    });
}

}  // namespace TembraDesignSystem
