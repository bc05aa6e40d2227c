#include "TembraDesignSystem/examples/GalleryView.h"

#include <cmath>
#include <set>
#include <string>

#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Components/Badge.h"
#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/Chips.h"
#include "TembraDesignSystem/Components/DisclosureChevron.h"
#include "TembraDesignSystem/Components/FieldText.h"
#include "TembraDesignSystem/Components/HoverWash.h"
#include "TembraDesignSystem/Components/InlineLink.h"
#include "TembraDesignSystem/Components/Kbd.h"
#include "TembraDesignSystem/Components/LevelMeterLayer.h"
#include "TembraDesignSystem/Components/LinkButton.h"
#include "TembraDesignSystem/Components/PageTitle.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/Components/PulseLayer.h"
#include "TembraDesignSystem/Controls/Controls.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/OTPCodeField.h"
#include "TembraDesignSystem/Controls/RecordButton.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/Controls/TembraIconButton.h"
#include "TembraDesignSystem/Controls/TembraRadio.h"
#include "TembraDesignSystem/Controls/TembraSecureField.h"
#include "TembraDesignSystem/Controls/TembraSelectionBar.h"
#include "TembraDesignSystem/Controls/TembraStepper.h"
#include "TembraDesignSystem/Controls/TembraTextEditor.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/Pickers/DuePanel.h"
#include "TembraDesignSystem/Pickers/HuePicker.h"
#include "TembraDesignSystem/Pickers/TembraDateTimePicker.h"
#include "TembraDesignSystem/Pickers/TembraPicker.h"
#include "TembraDesignSystem/Pickers/TembraTimeSelect.h"
#include "TembraDesignSystem/Rows/Row.h"
#include "TembraDesignSystem/Rows/RowsDivided.h"
#include "TembraDesignSystem/Select/TembraMultiSelect.h"
#include "TembraDesignSystem/Select/TembraSelect.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem::Gallery {

namespace {

using Role = TembraButton::Role;
using Size = TembraButton::Size;

UI::View label(const std::string& text, const Theme& theme) {
    return UI::Text(text)
        .font(theme.font(13, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.ink));
}

UI::View buttons() {
    auto button = [](const char* title, Role role, std::optional<IconName> icon = std::nullopt,
                     bool isOn = false) {
        return UI::View(
            TembraButton(DisplayText::verbatim(title), role, Size::md, icon, false, isOn, [] {}));
    };
    return UI::HStack(
        UI::VerticalAlignment::center, 8,
        {button("Primary", Role::primary, IconName::plus), button("Secondary", Role::secondary),
         button("Ghost", Role::ghost), button("On", Role::ghost, IconName::check, true),
         button("Danger", Role::danger, IconName::trash), button("Delete", Role::dangerSolid)});
}

UI::View chips() {
    return UI::HStack(
        UI::VerticalAlignment::center, 8,
        {Chip(DisplayText::verbatim("Design review"), TokenColor::hex(0x5E97B0)),
         Chip(DisplayText::verbatim("Tagged"), std::nullopt, IconName::tags, true, 12, [] {}),
         UI::View(CountChip(7)),
         FilterChip(DisplayText::verbatim("Unread"), true, IconName::filter),
         FilterChip(DisplayText::verbatim("All"), false)});
}

UI::View links() {
    return UI::HStack(
        UI::VerticalAlignment::center, 20,
        {LinkButton(LocalizedKey{"calendar.detail.openMeeting", {}}, IconName::meetings,
                    LinkButton::IconPlacement::leading, false, 12, [] {}),
         LinkButton(DisplayText::verbatim("Accented link"), IconName::external,
                    LinkButton::IconPlacement::trailing, true, 12, [] {})});
}

UI::View rows(const Theme& theme) {
    auto row = [&](const char* title, const char* meta, bool selected, bool highlighted,
                   IconName icon) {
        return UI::View(Row(selected, highlighted, RowDensity::list, RowCorner::rounded, [] {},
                            {UI::View(TembraIcon(icon, 16, 1.5))
                                 .foregroundColor(toColor(theme.palette.inkTertiary)),
                             UI::VStack(UI::HorizontalAlignment::leading, 2,
                                        {label(title, theme),
                                         UI::Text(meta)
                                             .font(theme.font(12, TembraWeight::regular))
                                             .foregroundColor(toColor(theme.palette.inkTertiary))}),
                             UI::Spacer(), Chip(DisplayText::verbatim("42 min"))}));
    };
    return RowsDivided(
        12, {row("Weekly planning", "Today, 09:30", false, false, IconName::calendar),
             row("Selected row", "Selected wins over everything", true, true, IconName::meetings),
             row("Highlighted row", "Washed like hover", false, true, IconName::note),
             row("Quiet row", "No wash", false, false, IconName::people)});
}

UI::View icons(const Theme& theme) {
    std::vector<UI::View> glyphs;
    for (IconName name : allIconNames()) {
        if (glyphs.size() == 28) {
            break;
        }
        glyphs.push_back(TembraIcon(name, 18, 1.6));
    }
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(glyphs))
        .foregroundColor(toColor(theme.palette.inkSecondary));
}

// A control under a small caption naming its state.
UI::View stateCell(const Theme& theme, const char* state, UI::View control) {
    return UI::VStack(UI::HorizontalAlignment::leading, 6,
                      {UI::Text(state)
                           .font(theme.font(11, TembraWeight::regular))
                           .foregroundColor(toColor(theme.palette.inkTertiary))
                           .fixedSize(),
                       control});
}

UI::View hovered(UI::View view) {
    return view.environment<PreviewHoverKey>(true);
}

UI::View focused(UI::View view) {
    return view.environment<PreviewFocusKey>(true);
}

UI::Binding<bool> constant(bool value) {
    return UI::Binding<bool>::constant(value);
}

UI::View iconButtonsAndChecks(const Theme& theme) {
    using Size = TembraButton::Size;
    auto icon = [](bool isOn) {
        return UI::View(TembraIconButton(IconName::bell, LocalizedKey{"search.clear", {}}, Size::md,
                                         isOn, [] {}));
    };
    auto badged = UI::View(TembraIconButton(
        IconName::calendar, LocalizedKey{"search.clear", {}}, Size::md, false, [] {},
        [] { return UI::View(CountBadge(7)); }));
    auto check = [](bool on) {
        return UI::View(TembraCheck(constant(on), std::optional<LocalizedKey>{}, 18));
    };
    return UI::HStack(
        UI::VerticalAlignment::bottom, 16,
        {stateCell(theme, "rest", icon(false)), stateCell(theme, "hover", hovered(icon(false))),
         stateCell(theme, "on", icon(true)),
         stateCell(theme, "disabled", icon(true).disabled(true)), stateCell(theme, "badge", badged),
         UI::Spacer(12).fixedSize(), stateCell(theme, "rest", check(false)),
         stateCell(theme, "hover", hovered(check(false))), stateCell(theme, "on", check(true)),
         stateCell(theme, "disabled", check(true).disabled(true))});
}

UI::View togglesAndLabelRows(const Theme& theme) {
    auto toggle = [](bool on) { return UI::View(TembraToggle(constant(on), std::nullopt)); };
    auto labelRow = [](bool on) {
        return UI::View(TembraCheckLabelRow(constant(on), LocalizedKey{"search.placeholder", {}}));
    };
    return UI::HStack(UI::VerticalAlignment::bottom, 16,
                      {stateCell(theme, "off", toggle(false)), stateCell(theme, "on", toggle(true)),
                       stateCell(theme, "disabled", toggle(true).disabled(true)),
                       UI::Spacer(12).fixedSize(), stateCell(theme, "rest", labelRow(false)),
                       stateCell(theme, "hover", hovered(labelRow(false))),
                       stateCell(theme, "on", labelRow(true))});
}

UI::View radiosAndWash(const Theme& theme) {
    auto radio = [](bool on) {
        return UI::View(TembraRadioRow(on, LocalizedKey{"search.placeholder", {}}, [] {}));
    };
    return UI::HStack(
        UI::VerticalAlignment::bottom, 16,
        {stateCell(theme, "off", radio(false)), stateCell(theme, "on", radio(true)),
         stateCell(theme, "disabled", radio(true).disabled(true)), UI::Spacer(12).fixedSize(),
         stateCell(theme, "hover wash",
                   hovered(hoverWash(UI::Text("Washed row")
                                         .font(theme.font(13, TembraWeight::regular))
                                         .foregroundColor(toColor(theme.palette.ink))
                                         .padding(UI::EdgeInsets{6, 10, 6, 10}),
                                     8, &Palette::surfaceHover)))});
}

UI::View codeAndSecretFields(const Theme& theme) {
    static std::string secret = "hunter2";
    UI::Binding<std::string> secretText{[] { return secret; },
                                        [](std::string v) { secret = std::move(v); }};
    auto secure = [&] {
        return UI::View(TembraSecureField(LocalizedKey{"input.password.reveal", {}}, secretText,
                                          IconName::lock))
            .frame(220, std::nullopt);
    };
    auto code = [](const char* digits, bool isError) {
        return UI::View(OTPCodeField(UI::Binding<std::string>::constant(digits), isError, false,
                                     [](const std::string&) {}));
    };
    return UI::VStack(
        UI::HorizontalAlignment::leading, 12,
        {UI::HStack(
             UI::VerticalAlignment::bottom, 14,
             {stateCell(theme, "rest", secure()), stateCell(theme, "focus", focused(secure()))}),
         UI::HStack(UI::VerticalAlignment::bottom, 14,
                    {stateCell(theme, "focus", focused(code("1234", false))),
                     stateCell(theme, "error", focused(code("4821", true)))}),
         UI::HStack(UI::VerticalAlignment::bottom, 14,
                    {stateCell(theme, "rest", code("", false)),
                     stateCell(theme, "disabled", code("12", false).disabled(true))})});
}

UI::View indicators(const Theme& theme) {
    const auto& p = theme.palette;
    auto pulse = [&](PulseLayer::Content content, PulseLayer::Motion motion, double w, double h) {
        return UI::View(PulseLayer(content, motion, PulseLayer::Rest{}, true, theme.reduceMotion))
            .frame(w, h);
    };
    std::vector<double> heights;
    for (int i = 0; i < 13; ++i) {
        heights.push_back(5 + 17 * std::abs(std::sin(i * 0.7)));
    }
    auto bar = [](std::optional<double> fraction, ProgressBar::Tint tint) {
        return UI::View(ProgressBar(fraction, tint)).frame(140, std::nullopt);
    };
    auto loops = UI::HStack(
        UI::VerticalAlignment::bottom, 20,
        {stateCell(theme, "pulse",
                   pulse(PulseLayer::Dot{p.critical},
                         PulseLayer::Opacity{0.25, 0.9, 0.55, PulseLayer::Curve::easeInOut}, 6, 6)),
         stateCell(theme, "bloom",
                   pulse(PulseLayer::Ring{p.critical, 1.5},
                         PulseLayer::Bloom{1.6, 0.5, 0, 2, PulseLayer::Curve::easeOut}, 12, 12)),
         stateCell(theme, "spin",
                   pulse(PulseLayer::Arc{p.lineSoft, p.accent, 2, 0.3},
                         PulseLayer::Spin{0, 2 * 3.141592653589793, 1, PulseLayer::Curve::linear},
                         16, 16)),
         stateCell(theme, "sweep",
                   pulse(PulseLayer::Band{p.surfaceHover, 4},
                         PulseLayer::Sweep{-1, 1, 1.4, PulseLayer::Curve::linear}, 80, 14)
                       .background(UI::RoundedRectangle(4, toColor(p.surfaceSunken)))),
         stateCell(theme, "level",
                   UI::View(LevelMeterLayer(LevelMeterLayer::VerticalBars{heights, 2.5, 2.5},
                                            p.accent, 0.08))
                       .frame(62.5, 22)),
         stateCell(theme, "level fill",
                   UI::View(LevelMeterLayer(LevelMeterLayer::HorizontalFill{0.62}, p.positive, 0.1))
                       .frame(80, 4)
                       .background(UI::Capsule(toColor(p.surfaceSunken))))});
    auto bars =
        UI::HStack(UI::VerticalAlignment::bottom, 20,
                   {stateCell(theme, "progress", bar(0.42, ProgressBar::Tint::accent)),
                    stateCell(theme, "caution", bar(0.8, ProgressBar::Tint::caution)),
                    stateCell(theme, "indeterminate", bar(std::nullopt, ProgressBar::Tint::accent)),
                    stateCell(theme, "record", RecordButton(TembraButton::Size::sm, [] {}))});
    return UI::VStack(UI::HorizontalAlignment::leading, 16, {loops, bars});
}

UI::View people(const Theme& theme) {
    using TembraCore::DeterministicTint;
    std::vector<UI::View> avatars;
    const Avatar::Size sizes[] = {Avatar::Size::sm, Avatar::Size::md, Avatar::Size::lg,
                                  Avatar::Size::xl};
    const char* names[] = {"Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra"};
    for (int i = 0; i < 4; ++i) {
        avatars.push_back(
            Avatar(DeterministicTint::monogram(std::string(names[i])), sizes[i],
                   theme.palette.eventColors(DeterministicTint::tintIndex(std::string(names[i])))));
    }
    avatars.push_back(Avatar("?", Avatar::Size::md, std::nullopt));
    std::vector<AvatarStack::Entry> stack;
    for (const char* name : names) {
        stack.push_back({DeterministicTint::monogram(std::string(name)),
                         DeterministicTint::tintIndex(std::string(name))});
    }
    avatars.push_back(AvatarStack(stack, Avatar::Size::md, std::nullopt));
    return UI::HStack(UI::VerticalAlignment::center, 12, std::move(avatars));
}

UI::View badgesAndKeys() {
    std::vector<UI::View> items;
    const std::pair<const char*, Badge::Tone> tones[] = {{"Default", Badge::Tone::neutral},
                                                         {"Synced", Badge::Tone::ok},
                                                         {"Pending", Badge::Tone::warn},
                                                         {"Failed", Badge::Tone::danger},
                                                         {"New", Badge::Tone::info}};
    for (const auto& [text, tone] : tones) {
        items.push_back(
            Badge(DisplayText::verbatim(text),
                  tone == Badge::Tone::ok ? std::optional(IconName::check) : std::nullopt, tone));
    }
    items.push_back(Kbd("K"));
    items.push_back(Kbd("Ctrl K"));
    items.push_back(TembraDisclosureChevron(false));
    items.push_back(TembraDisclosureChevron(true));
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(items));
}

UI::View formTexts() {
    return UI::VStack(
        UI::HorizontalAlignment::leading, 4,
        {PageTitle(DisplayText::verbatim("Weekly planning")),
         FieldLabel({"search.placeholder", {}}, true), FieldHint({"confirm.typed.field", {}}),
         FieldError({"date.word.yesterday", {}}),
         TembraInlineLink({"calendar.detail.openMeeting", {}}, [] {})});
}

// A short scroll view over taller content, so its knob shows.
UI::View knobbedList(const Theme& theme) {
    std::vector<UI::View> lines;
    for (int i = 1; i <= 12; ++i) {
        lines.push_back(label("Scrolled line " + std::to_string(i), theme));
    }
    static double offset = 40;
    UI::Binding<double> scrolled{[] { return offset; }, [](double v) { offset = v; }};
    return UI::ScrollView(UI::VStack(UI::HorizontalAlignment::leading, 4, std::move(lines))
                              .padding(8)
                              .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                   .alignment = UI::Alignment::topLeading()}),
                          scrolled)
        .frame(220, 90)
        .background(UI::RoundedRectangle(8, toColor(theme.palette.surfaceSunken)));
}

// A value the gallery keeps for as long as it runs, shared by both themes.
template <class T>
UI::Binding<T> kept(T& value) {
    return {[&value] { return value; }, [&value](T next) { value = std::move(next); }};
}

// The selects closed, as a form shows them; a click opens their panels. Built on every pass, so
// the triggers say what was chosen last.
struct GallerySelects final : UI::CompositeView {
    Theme theme;

    UI::View body(UI::Context&) const override {
        static std::string sort = "due";
        static int hour = 9;
        static int reminder = 10;
        static std::set<std::string> tags{"design", "hiring"};
        static Palette::EventHue hue = Palette::EventHue::teal;
        using Text = SelectOption<std::string>;
        const std::vector<Text> sorts{Text::verbatim("due", "Due date", IconName::clock),
                                      Text::verbatim("created", "Date created", IconName::calendar),
                                      Text::verbatim("owner", "Owner", IconName::user)};
        const std::vector<Text> tagOptions{
            Text::verbatim("design", "Design review", IconName::tags),
            Text::verbatim("hiring", "Hiring", IconName::people),
            Text::verbatim("research", "User research")};
        std::vector<SelectOption<int>> hours;
        for (int h = 0; h < 24; ++h) {
            hours.push_back(
                SelectOption<int>::verbatim(h, (h < 10 ? "0" : "") + std::to_string(h)));
        }
        const std::vector<std::pair<int, std::string>> reminders{
            {5, "5 min before"}, {10, "10 min before"}, {30, "30 min before"}};
        const std::string sortText =
            "Sort: " + sorts[static_cast<std::size_t>(firstOptionIndex(sorts, sort).value_or(0))]
                           .label.resolved();
        const std::string tagText =
            std::to_string(tags.size()) + (tags.size() == 1 ? " tag" : " tags");
        const std::string hourText = hours[static_cast<std::size_t>(hour)].label.resolved();
        auto sortChip = TembraSelect<std::string>(
            kept(sort), sorts, SelectTriggerStyle::chip(true), SelectDensity::regular, std::nullopt,
            SelectPanelWidth::fitsContent, [&] { return UI::Text(sortText); });
        auto tagChip = TembraMultiSelect<std::string>(
            kept(tags), tagOptions, SelectTriggerStyle::chip(false), SelectPanelWidth::fitsContent,
            {"search.placeholder", {}}, [&] { return UI::Text(tagText); });
        auto hourSelect = TembraSelect<int>(
            kept(hour), hours, SelectTriggerStyle::plain(), SelectDensity::compact, std::nullopt,
            SelectPanelWidth::fitsContent, [&] { return label(hourText, theme); });
        auto picker =
            UI::View(TembraPicker<int>(kept(reminder), reminders, {"search.placeholder", {}}))
                .frame(150, std::nullopt);
        return UI::HStack(UI::VerticalAlignment::bottom, 12,
                          {stateCell(theme, "set chip", UI::View(sortChip).fixedSize()),
                           stateCell(theme, "multi", UI::View(tagChip).fixedSize()),
                           stateCell(theme, "compact", UI::View(hourSelect).fixedSize()),
                           stateCell(theme, "form picker", picker),
                           stateCell(theme, "hue", UI::View(HuePicker(kept(hue))).fixedSize())});
    }
};

UI::View selectionBars() {
    using Bar = TembraSelectionBar;
    auto acts = [](bool boldOn) {
        return std::vector<Bar::Item>{
            Bar::Act(Bar::Glyph::text(LocalizedKey{"format.bold.glyph", {}}, TembraWeight::bold,
                                      false, false, false),
                     LocalizedKey{"format.bold", {}}, boldOn, [] {}),
            Bar::Act(Bar::Glyph::text(LocalizedKey{"format.italic.glyph", {}},
                                      TembraWeight::regular, true, false, false),
                     LocalizedKey{"format.italic", {}}, false, [] {}),
            Bar::Act(Bar::Glyph::text(LocalizedKey{"format.strikethrough.glyph", {}},
                                      TembraWeight::regular, false, true, false),
                     LocalizedKey{"format.strikethrough", {}}, false, [] {}),
            Bar::Act(Bar::Glyph::text(LocalizedKey{"format.code.glyph", {}}, TembraWeight::medium,
                                      false, false, true),
                     LocalizedKey{"format.code", {}}, false, [] {}),
            Bar::Separator{},
            Bar::Act(Bar::Glyph::icon(IconName::link), LocalizedKey{"format.link", {}}, false,
                     [] {}),
        };
    };
    const std::vector<Bar::Item> transcriptActs{
        Bar::Act(Bar::Glyph::labelled(LocalizedKey{"selectableText.menu.copy", {}}, IconName::copy),
                 LocalizedKey{"selectableText.menu.copy", {}}, false, [] {}),
        Bar::Separator{},
        Bar::Act(Bar::Glyph::labelled(LocalizedKey{"live.actions.add", {}}, IconName::plus),
                 LocalizedKey{"live.actions.add", {}}, false, [] {})};
    return UI::HStack(
        UI::VerticalAlignment::center, 16,
        {UI::View(Bar(Bar::Dress::overlay, LocalizedKey{"format.bar", {}}, acts(true))).fixedSize(),
         UI::View(Bar(Bar::Dress::floatingChrome, LocalizedKey{"format.bar", {}}, transcriptActs))
             .fixedSize()});
}

// The date, time and due controls with the stepper and the multi-line editor. The values are
// kept while the gallery runs, so the fields say what was picked last.
struct GalleryDatesAndText final : UI::CompositeView {
    Theme theme;

    UI::View body(UI::Context& context) const override {
        static std::int64_t when = 1773129900000;  // 10 March 2026, mid-morning
        static std::int64_t day = 1773129900000;
        static int start = 9 * 60;
        static int end = 10 * 60 + 30;
        static int minutes = 30;
        static std::string notes;
        auto dueOpen = context.state<bool>("dueOpen", false);
        auto phoneOpen = context.state<bool>("phoneOpen", false);
        auto dueButton = [](const char* title, UI::Binding<bool> open) {
            return UI::View(TembraButton(DisplayText::verbatim(title), Role::secondary, Size::sm,
                                         IconName::calendar, false, open.get(),
                                         [open] { InstantPresentation::toggle(open); }));
        };
        auto due = anchoredPanel(
            dueButton("Due", dueOpen), dueOpen, TembraAnchoredPanelLayout::Edge::bottom, 4,
            std::nullopt, [dueOpen] {
                auto panel = DuePanel(day, true, dueOpen,
                                      [](std::optional<std::int64_t> v) { day = v.value_or(day); });
                panel.clearLabel = LocalizedKey{"due.clear", {}};
                return UI::View(panel);
            });
        auto phone = anchoredPanel(
            dueButton("Phone due", phoneOpen), phoneOpen, TembraAnchoredPanelLayout::Edge::bottom,
            4, std::nullopt, [phoneOpen] {
                return UI::View(PhoneDuePanel(
                    day, true, phoneOpen,
                    [](std::optional<std::int64_t> v) { day = v.value_or(day); },
                    [](const PhoneDuePanelParts& parts) {
                        auto button = [](const char* key, Role role, std::function<void()> act) {
                            return UI::View(TembraButton(LocalizedKey{key, {}}, role, Size::sm,
                                                         std::nullopt, false, false,
                                                         std::move(act)));
                        };
                        return tembraOverlayCard(
                            UI::VStack(
                                UI::HorizontalAlignment::leading, 12,
                                {UI::View(parts.month),
                                 UI::HStack(
                                     UI::VerticalAlignment::center, 8,
                                     {button("due.clear", Role::danger, parts.clear), UI::Spacer(),
                                      button("common.cancel", Role::ghost, parts.cancel),
                                      button("composer.done", Role::primary, parts.done)})})
                                .padding(12),
                            12, Elevation::floating);
                    }));
            });
        const auto dueCells =
            UI::HStack(UI::VerticalAlignment::center, 10,
                       {UI::View(DueCell("Yesterday", DueTone::overdue, false, 12, true)),
                        UI::View(DueCell("Today", DueTone::today, false, 12, true)),
                        UI::View(DueCell("Fri", DueTone::plain, false, 12, true)),
                        UI::View(DueCell("Mon", DueTone::overdue, true, 12, true))});
        auto stepper = TembraStepper(
            LocalizedKey{"composer.time.later", {}}, LocalizedKey{"composer.time.earlier", {}},
            [](TembraStepper::Direction d, bool shift) {
                minutes = std::max(
                    0, minutes + (d == TembraStepper::Direction::up ? 1 : -1) * (shift ? 60 : 5));
            },
            [](TembraStepper::Direction d) {
                minutes = std::max(0, minutes + (d == TembraStepper::Direction::up ? 5 : -5));
            });
        return UI::VStack(
            UI::HorizontalAlignment::leading, 14,
            {UI::HStack(
                 UI::VerticalAlignment::bottom, 12,
                 {stateCell(theme, "date and time",
                            UI::View(TembraDateTimePicker(kept(when), true, std::nullopt))
                                .frame(210, std::nullopt)),
                  stateCell(theme, "date",
                            UI::View(TembraDateTimePicker(kept(day), false, std::nullopt))
                                .frame(150, std::nullopt)),
                  stateCell(theme, "start",
                            UI::View(TembraTimeSelect(kept(start), std::nullopt,
                                                      LocalizedKey{"composer.time.hour", {}}))
                                .frame(110, std::nullopt)),
                  stateCell(theme, "end",
                            UI::View(TembraTimeSelect(kept(end), start,
                                                      LocalizedKey{"composer.time.hour", {}}))
                                .frame(130, std::nullopt))}),
             UI::HStack(UI::VerticalAlignment::bottom, 16,
                        {stateCell(theme, "due", dueCells), stateCell(theme, "panels", due),
                         stateCell(theme, "", phone),
                         stateCell(theme, std::to_string(minutes).append(" min").c_str(),
                                   UI::View(stepper))}),
             selectionBars(),
             UI::View(
                 TembraTextEditor(kept(notes), 40, LocalizedKey{"composer.notes.placeholder", {}}))
                 .frame(UI::FlexFrame{.maxWidth = UI::infinity})});
    }
};

UI::View column(const Theme& theme, const char* title) {
    static std::string searchText = "notes";
    static std::string emptyText;
    UI::Binding<std::string> search{[] { return searchText; },
                                    [](std::string v) { searchText = std::move(v); }};
    UI::Binding<std::string> empty{[] { return emptyText; },
                                   [](std::string v) { emptyText = std::move(v); }};
    auto card = Card(
        Card::Variant::base, true,
        UI::VStack(
            UI::HorizontalAlignment::leading, 14,
            {CardHead(LocalizedKey{"settings.section.appearance", {}}, 0, UI::View(CountChip(3))),
             chips(), links(), buttons(),
             UI::View(
                 TembraTextField(LocalizedKey{"search.placeholder", {}}, search, IconName::search))
                 .frame(UI::FlexFrame{.maxWidth = UI::infinity}),
             UI::View(TembraTextField(LocalizedKey{"search.placeholder", {}}, empty,
                                      IconName::search, std::nullopt, false,
                                      TembraTextCapitalization::automatic, InputSize::lg))
                 .frame(UI::FlexFrame{.maxWidth = UI::infinity})}));
    auto list = Card(Card::Variant::flush, false, UI::View(rows(theme)).padding(6));
    auto controls =
        Card(Card::Variant::base, true,
             UI::VStack(UI::HorizontalAlignment::leading, 16,
                        {iconButtonsAndChecks(theme), togglesAndLabelRows(theme),
                         radiosAndWash(theme), codeAndSecretFields(theme), indicators(theme)}));
    auto base =
        Card(Card::Variant::base, false,
             UI::VStack(
                 UI::HorizontalAlignment::leading, 12,
                 {people(theme), badgesAndKeys(),
                  UI::HStack(UI::VerticalAlignment::top, 24, {formTexts(), knobbedList(theme)})}));
    GallerySelects selects;
    selects.theme = theme;
    GalleryDatesAndText dates;
    dates.theme = theme;
    auto pickers = Card(
        Card::Variant::base, false,
        UI::VStack(UI::HorizontalAlignment::leading, 16, {UI::View(selects), UI::View(dates)}));
    auto content = UI::VStack(UI::HorizontalAlignment::leading, 16,
                              {Eyebrow(DisplayText::verbatim(title)), card, list, controls,
                               icons(theme), base, pickers, UI::Spacer(0)})
                       .padding(24)
                       .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                            .maxHeight = UI::infinity,
                                            .alignment = UI::Alignment::topLeading()})
                       .background(UI::Fill(toColor(theme.palette.canvas)));
    return applyTheme(anchoredPanelHost(content), theme);
}

}  // namespace

UI::View galleryView() {
    return UI::HStack(UI::VerticalAlignment::top, 0,
                      {column(Theme::light(), "Light"), column(Theme::dark(), "Dark")});
}

}  // namespace TembraDesignSystem::Gallery
