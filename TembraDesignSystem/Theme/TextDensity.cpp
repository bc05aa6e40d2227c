#include "TembraDesignSystem/Theme/TextDensity.h"

#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace {

struct TembraDensityLineLimit final : UI::CompositeView {
    TembraDensityLineLimit(UI::View c, int n) : content(std::move(c)), lines(n) {}
    UI::View content;
    int lines;
    UI::View body(UI::Context& context) const override {
        const auto size = context.environment<DynamicTypeSizeKey>();
        return content.lineLimit(TextDensity::lineLimit(lines, size))
            .truncation(UI::TextTruncation::tail)
            .fixedSize(false, TextDensity::fixesVerticalSize(lines, size));
    }
};

struct TembraRigidColumn final : UI::CompositeView {
    TembraRigidColumn(UI::View c, double w, UI::Alignment a)
        : content(std::move(c)), width(w), alignment(a) {}
    UI::View content;
    double width;
    UI::Alignment alignment;
    UI::View body(UI::Context& context) const override {
        if (TextDensity::columnLayout(context.environment<DynamicTypeSizeKey>()) ==
            RigidColumnLayout::fixed) {
            return content.frame(width, std::nullopt, alignment);
        }
        return content.fixedSize(false, true).frame(std::nullopt, std::nullopt, alignment);
    }
};

}  // namespace

UI::View tembraDensityLineLimit(UI::View view, int lines) {
    return TembraDensityLineLimit(std::move(view), lines);
}

UI::View tembraRigidColumn(UI::View view, double width, UI::Alignment alignment) {
    return TembraRigidColumn(std::move(view), width, alignment);
}

}  // namespace TembraDesignSystem
