#include "TembraDesignSystem/examples/GalleryView.h"

#include "TembraDesignSystem/Components/Card.h"
#include "TembraDesignSystem/Components/Chips.h"
#include "TembraDesignSystem/Components/LinkButton.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Rows/Row.h"
#include "TembraDesignSystem/Rows/RowsDivided.h"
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
    auto content =
        UI::VStack(UI::HorizontalAlignment::leading, 16,
                   {Eyebrow(DisplayText::verbatim(title)), card, list, icons(theme), UI::Spacer(0)})
            .padding(24)
            .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                 .maxHeight = UI::infinity,
                                 .alignment = UI::Alignment::topLeading()})
            .background(UI::Fill(toColor(theme.palette.canvas)));
    return applyTheme(content, theme);
}

}  // namespace

UI::View galleryView() {
    return UI::HStack(UI::VerticalAlignment::top, 0,
                      {column(Theme::light(), "Light"), column(Theme::dark(), "Dark")});
}

}  // namespace TembraDesignSystem::Gallery
