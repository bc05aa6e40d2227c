#include "TembraDesignSystem/Components/FieldText.h"

#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

UI::View FieldLabel::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const std::string label = Strings::localized(text);
    auto main = UI::Text(optional ? label + " " : label)
                    .font(theme.font(12, TembraWeight::medium))
                    .foregroundColor(toColor(theme.palette.inkSecondary))
                    .tag("fieldLabel");
    if (!optional) {
        return main;
    }
    // The view layer draws one font per text, so the lighter suffix is a second text set on the
    // same line, right after the label and its space.
    auto suffix = UI::Text(Strings::localized({"field.optionalSuffix", {}}))
                      .font(theme.font(12, TembraWeight::regular))
                      .foregroundColor(toColor(theme.palette.inkTertiary))
                      .tag("fieldOptionalSuffix");
    UI::AccessibilityInfo accessibility;
    accessibility.label = label + " " + Strings::localized({"field.optionalSuffix", {}});
    return UI::HStack(UI::VerticalAlignment::bottom, 0, {std::move(main), std::move(suffix)})
        .accessibility(accessibility);
}

UI::View FieldHint::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    return UI::Text(Strings::localized(text))
        .font(theme.font(11, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .tag("fieldHint");
}

UI::View FieldError::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const std::string message = Strings::localized(text);
    UI::AccessibilityInfo accessibility;
    accessibility.label = message;
    return UI::HStack(
               UI::VerticalAlignment::center, 4,
               {UI::View(TembraIcon(IconName::warn, 12, 1.5)).tag("fieldErrorIcon"),
                UI::Text(message).font(theme.font(11, TembraWeight::regular)).tag("fieldError")})
        .foregroundColor(toColor(theme.palette.critical))
        .accessibility(accessibility);
}

}  // namespace TembraDesignSystem
