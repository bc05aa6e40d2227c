#include "TembraDesignSystem/Overlays/TypedDeleteConfirm.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace typed_delete_detail {

// Longer input than any word a user could be asked to type is never a match; it is not examined.
constexpr std::size_t maximumTypedBytes = 4096;

icu::UnicodeString trimmedNFC(const std::string& text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0;
    int32_t end = s.length();
    while (start < end && u_isUWhiteSpace(s.char32At(start))) {
        start = s.moveIndex32(start, 1);
    }
    while (end > start) {
        const int32_t previous = s.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(s.char32At(previous))) {
            break;
        }
        end = previous;
    }
    icu::UnicodeString trimmed(s, start, end - start);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return trimmed;
    }
    icu::UnicodeString normalized = nfc->normalize(trimmed, status);
    return U_FAILURE(status) ? trimmed : normalized;
}

UI::Font headingFont(const Theme& theme) {
    UI::Font font = theme.font(15, TembraWeight::semibold);
    font.tracking = -0.15;
    return font;
}

// Paragraphs stand at a line height of 1.62 of their design size (not scaled with the font).
UI::View paragraph(const Theme& theme, const LocalizedKey& key, double size, TokenColor color) {
    return DisplayText::catalog(key)
        .text()
        .font(theme.font(size, TembraWeight::regular))
        .foregroundColor(toColor(color))
        .lineLimit(std::nullopt)
        .lineSpacing(size * 0.62);
}

UI::View topPadded(UI::View view, double top) {
    return view.padding(UI::EdgeInsets{top, 0, 0, 0});
}

}  // namespace typed_delete_detail

std::string TypedDeleteConfirmConfig::word() const {
    return Strings::localized({wordKey, {}});
}

bool TypedDeleteConfirm::matches(const std::string& typed, const std::string& word) {
    using namespace typed_delete_detail;
    if (typed.size() > maximumTypedBytes || word.size() > maximumTypedBytes) {
        return false;
    }
    const icu::UnicodeString target = trimmedNFC(word);
    if (target.isEmpty()) {
        return false;
    }
    return trimmedNFC(typed) == target;
}

UI::View TypedConfirmPrompt::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const std::string sentence = Strings::localized({"confirm.typed.prompt %@", {word}});
    UI::AccessibilityInfo info;
    info.label = sentence;
    return UI::Text(sentence)
        .font(theme.font(13, TembraWeight::semibold))
        .foregroundColor(toColor(theme.palette.ink))
        .lineLimit(std::nullopt)
        .fixedSize(false, true)
        .accessibility(info)
        .tag("typedPrompt");
}

UI::View TypedDeleteConfirm::body(UI::Context& context) const {
    using namespace typed_delete_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto fieldFocused = context.state<bool>("fieldFocused", false);
    const std::string word = config.word();
    std::vector<UI::View> column{
        UI::Text(Strings::localized(config.title))
            .font(headingFont(theme))
            .foregroundColor(toColor(theme.palette.ink))
            .lineLimit(std::nullopt)
            .tag("typedTitle"),
        topPadded(paragraph(theme, config.message, 13, theme.palette.inkSecondary), 8)};
    for (std::size_t i = 0; i < config.consequences.size(); ++i) {
        column.push_back(
            topPadded(paragraph(theme, config.consequences[i], 13, theme.palette.inkSecondary)
                          .fixedSize(false, true)
                          .tag("typedConsequence"),
                      8));
    }
    if (config.alternatives) {
        column.push_back(
            topPadded(paragraph(theme, *config.alternatives, 12, theme.palette.inkTertiary)
                          .tag("typedAlternatives"),
                      12));
    }
    UI::AccessibilityInfo fieldLabel;
    fieldLabel.label = Strings::localized({"confirm.typed.prompt %@", {word}});
    auto field =
        UI::View(TembraTextField({"confirm.typed.field", {}}, typed, std::nullopt, fieldFocused,
                                 true, TembraTextCapitalization::characters, InputSize::md))
            .accessibility(fieldLabel)
            .tag("typedField");
    column.push_back(
        topPadded(UI::VStack(UI::HorizontalAlignment::leading, 8, {TypedConfirmPrompt(word), field})
                      .onAppear([fieldFocused] { fieldFocused.set(true); }),
                  20));
    const bool enabled = matches(typed.get(), word);
    column.push_back(topPadded(
        UI::HStack(
            UI::VerticalAlignment::center, 8,
            {UI::Spacer(0),
             UI::View(TembraButton(LocalizedKey{"confirm.typed.cancel", {}},
                                   TembraButton::Role::ghost, TembraButton::Size::sm, std::nullopt,
                                   false, false, onCancel))
                 .tag("typedCancel"),
             UI::View(TembraButton(config.actionTitle, TembraButton::Role::dangerSolid,
                                   TembraButton::Size::sm, std::nullopt, false, false, onConfirm))
                 .disabled(!enabled)
                 .tag("typedAction")}),
        24));
    return modalCardChrome(UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(column)),
                           ModalCardSize::confirm);
}

UI::View TypedDeleteConfirmPresentation::body(UI::Context& context) const {
    const bool reduceMotion = context.environment<TembraThemeKey>().reduceMotion;
    auto typed = context.state<std::string>("typed", "");
    const auto flag = isPresented;
    const auto cancel = [flag, typed, reduceMotion] {
        dismissPresentation(flag, reduceMotion);
        typed.set("");
    };
    const auto confirmAction = onConfirm;
    const auto confirm = [flag, typed, confirmAction] {
        if (confirmAction) {
            confirmAction();
        }
        flag.set(false);
        typed.set("");
    };
    const auto configuration = config;
    const bool presented = isPresented.get();
    return UI::View(TembraModalPresenter(content, presented, presentationModalID(context), cancel,
                                         [configuration, typed, cancel, confirm]() -> UI::View {
                                             return TypedDeleteConfirm(configuration, typed, cancel,
                                                                       confirm);
                                         }))
        .onChange(presented ? 1 : 0, [typed, presented] {
            if (presented) {
                typed.set("");
            }
        });
}

}  // namespace TembraDesignSystem
