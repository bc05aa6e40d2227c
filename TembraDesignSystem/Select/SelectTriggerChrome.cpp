#include "TembraDesignSystem/Select/SelectTriggerChrome.h"

#include <algorithm>

#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace select_trigger_detail {

struct SelectTriggerWidthKey {
    using Value = double;  // points
    static Value defaultValue() { return 0; }
    static void reduce(Value& value, Value next) { value = std::max(value, next); }
};
struct MultiSelectTriggerWidthKey {
    using Value = double;  // points
    static Value defaultValue() { return 0; }
    static void reduce(Value& value, Value next) { value = std::max(value, next); }
};

template <class Key>
UI::View measured(UI::View chromed, UI::Binding<double> width) {
    auto reporter = UI::Fill(UI::Color::clear())
                        .allowsHitTesting(false)
                        .template anchorPreference<Key>([](double& value, const UI::Rect& frame) {
                            Key::reduce(value, frame.width);
                        });
    return chromed.background(reporter).template onPreferenceChange<Key>(
        [width](const double& next) { width.set(next); });
}

// Row index -1 is the stack itself and -2 the scroll view's visible area.
struct SelectRowFramesKey {
    using Value = std::vector<std::pair<int, UI::Rect>>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) {
        value.insert(value.end(), next.begin(), next.end());
    }
};
constexpr int stackEntry = -1;
constexpr int viewportEntry = -2;

UI::View framed(UI::View view, int index) {
    return view.anchorPreference<SelectRowFramesKey>(
        [index](SelectRowFramesKey::Value& frames, const UI::Rect& frame) {
            frames.emplace_back(index, frame);
        });
}

std::optional<UI::Rect> frameOf(const SelectRowFramesKey::Value& frames, int index) {
    for (const auto& [i, frame] : frames) {
        if (i == index) {
            return frame;
        }
    }
    return std::nullopt;
}

}  // namespace select_trigger_detail

UI::View SelectTriggerChrome::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& p = theme.palette;
    switch (style.kind) {
        case SelectTriggerStyle::Kind::plain:
            return content;
        case SelectTriggerStyle::Kind::field:
            return UI::View(InputChrome(content, isFocused, true, false, InputSize::md))
                .tag("selectTriggerField");
        case SelectTriggerStyle::Kind::chip:
            break;
    }
    const bool set = style.isSet;
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 6, nullptr, 0};
    auto chip = content.font(theme.font(12, TembraWeight::regular))
                    .foregroundColor(toColor(set ? p.accent : p.ink))
                    .padding(UI::EdgeInsets{0, 12, 0, 12})
                    .frame(UI::FlexFrame{.minHeight = 26});
    return hoverWash(chip, 6, set ? &Palette::accentSoft : &Palette::surfaceHover)
        .background(UI::ShapeView(shape, toColor(set ? p.accentSoft : p.surface)).tag("chipFill"))
        .overlay(
            UI::ShapeView(shape, std::nullopt, toColor(set ? p.accentLine : p.lineStrong), 1, true)
                .tag("chipBorder")
                .allowsHitTesting(false))
        .contentShape(shape)
        .tag("selectTriggerChip");
}

SelectChevron selectChevron(SelectTriggerStyle style) {
    if (style.kind != SelectTriggerStyle::Kind::chip) {
        return {IconName::chevdown, &Palette::inkTertiary};
    }
    return {IconName::chevupdown, style.isSet ? &Palette::accent : &Palette::inkTertiary};
}

void writeOverlayDiagnostics(const TembraDiagnosticsSink& diagnostics, const std::string& kind,
                             bool presented) {
    if (diagnostics.sink) {
        diagnostics.sink("overlay " + kind + " -> " + (presented ? "true" : "false"));
    }
}

void toggleWithoutAnimation(const UI::Binding<bool>& presented) {
    UI::withTransaction({true, std::nullopt}, [&] { presented.set(!presented.get()); });
}

int wrappedPreviousIndex(int index, int count) {
    if (count <= 0) {
        return 0;
    }
    return (std::clamp(index, 0, count - 1) + count - 1) % count;
}

int wrappedNextIndex(int index, int count) {
    if (count <= 0) {
        return 0;
    }
    return (std::clamp(index, 0, count - 1) + 1) % count;
}

UI::View selectTriggerButton(UI::Context& context, const SelectTriggerButton& button) {
    using namespace select_trigger_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto chevron = selectChevron(button.style);
    std::vector<UI::View> parts{button.trigger};
    if (button.style.kind == SelectTriggerStyle::Kind::field) {
        parts.push_back(UI::Spacer(0));
    }
    parts.push_back(UI::View(TembraIcon(chevron.icon, 14, 1.5))
                        .foregroundColor(toColor(theme.palette.*chevron.colour))
                        .tag("selectChevron"));
    auto chromed =
        UI::View(SelectTriggerChrome(UI::HStack(UI::VerticalAlignment::center, 8, std::move(parts)),
                                     button.style, button.presented));
    chromed = button.report == WidthReport::single
                  ? measured<SelectTriggerWidthKey>(chromed, button.triggerWidth)
                  : measured<MultiSelectTriggerWidthKey>(chromed, button.triggerWidth);
    auto labelled = chromed.contentShape({}).accessibility(UI::AccessibilityInfo{
        button.accessibilityLabel, false, true, false, button.accessibilityValue});
    if (!context.environment<UI::IsEnabledKey>()) {
        return labelled.tag("selectTrigger");
    }
    return labelled.onTapGesture(button.toggle).tag("selectTrigger");
}

UI::View selectPanelBody(UI::Context& context, SelectPanelBody panel) {
    using namespace select_trigger_detail;
    auto focused = context.state<bool>("focused", false);
    auto offset = context.state<double>("offset", 0);
    // The highlight the list was last centred on; a change of highlight scrolls once, so the
    // user's own scrolling is left alone in between.
    auto centred = context.state<std::optional<int>>("centredOn", std::nullopt);
    std::vector<UI::View> rows;
    rows.reserve(panel.rows.size());
    for (std::size_t i = 0; i < panel.rows.size(); ++i) {
        rows.push_back(framed(std::move(panel.rows[i]), static_cast<int>(i)));
    }
    auto stack = UI::VStack(UI::HorizontalAlignment::leading, 4, std::move(rows)).padding(8);
    if (panel.width == SelectPanelWidth::fitsContent) {
        stack = stack.fixedSize(true, false);
    }
    const auto target = panel.highlighted;
    auto centre = [offset, centred, target](const SelectRowFramesKey::Value& frames) {
        if (!target || centred.get() == target) {
            return;
        }
        const auto row = frameOf(frames, *target);
        const auto content = frameOf(frames, stackEntry);
        const auto viewport = frameOf(frames, viewportEntry);
        if (!row || !content || !viewport) {
            return;
        }
        const double middle = row->y - content->y + row->height / 2;
        offset.set(std::max(0.0, middle - viewport->height / 2));
        centred.set(target);
    };
    auto scroll = UI::ScrollView(framed(stack, stackEntry), offset)
                      .anchorPreference<SelectRowFramesKey>(
                          [](SelectRowFramesKey::Value& frames, const UI::Rect& frame) {
                              frames.emplace_back(viewportEntry, frame);
                          })
                      .onLayoutPreference<SelectRowFramesKey>(centre)
                      .tag("selectPanelScroll");
    return UI::View(SelectPanelChrome(scroll, panel.minWidth, panel.triggerWidth, panel.width, 320,
                                      true))
        .focused(focused)
        .onKeyPress(panel.keys)
        .onAppear([focused] { focused.set(true); });
}

UI::View selectRowLabel(const Theme& theme, const SelectLabel& label, bool medium) {
    return label.text()
        .font(theme.font(13, medium ? TembraWeight::medium : TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.ink));
}

}  // namespace TembraDesignSystem
