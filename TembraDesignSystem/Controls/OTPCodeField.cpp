#include "TembraDesignSystem/Controls/OTPCodeField.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "TembraDesignSystem/Controls/BoundLineEdit.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace OTPCodeModel {

std::string sanitize(std::string_view text) {
    std::string digits;
    int kept = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < size && kept < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, size, c);
        if (c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            digits.append(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            ++kept;
        }
    }
    return digits;
}

int characterCount(std::string_view text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool isComplete(std::string_view text) {
    return characterCount(text) == length;
}

int activeIndex(int count) {
    return std::clamp(count, 0, length - 1);
}

double shakeOffset(double shakes) {
    return 6 * std::sin(6 * std::numbers::pi * shakes);
}

}  // namespace OTPCodeModel

namespace {

// The one input: it holds the focus and the text, shows neither text nor caret.
class OTPHiddenLineEdit final : public BoundLineEdit {
  public:
    explicit OTPHiddenLineEdit(QWidget* parent) : BoundLineEdit(parent) {
        setObjectName("otpInput");
        QPalette colors = palette();
        for (auto role : {QPalette::Text, QPalette::Base, QPalette::Highlight,
                          QPalette::HighlightedText, QPalette::PlaceholderText}) {
            colors.setColor(role, Qt::transparent);
        }
        setPalette(colors);
    }
};

std::string otpCharacterAt(const std::string& code, int index) {
    int seen = 0;
    for (std::size_t i = 0; i < code.size();) {
        std::size_t next = i + 1;
        while (next < code.size() && (static_cast<unsigned char>(code[next]) & 0xC0) == 0x80) {
            ++next;
        }
        if (seen == index) {
            return code.substr(i, next - i);
        }
        ++seen;
        i = next;
    }
    return {};
}

UI::View otpCell(const Theme& theme, const std::string& digit, bool active, bool isError,
                 bool enabled) {
    const auto& palette = theme.palette;
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 8, nullptr, 0};
    const TokenColor border = isError  ? palette.critical
                              : active ? palette.accent
                                       : palette.lineStrong;
    auto cell =
        UI::Text(digit)
            .font(theme.tabularFont(22, TembraWeight::semibold))
            .foregroundColor(toColor(palette.ink))
            .frame(
                UI::FlexFrame{.idealWidth = 44, .maxWidth = 44, .minHeight = 52, .maxHeight = 52})
            .background(UI::Fill(toColor(palette.surface)))
            .clipShape(shape)
            .overlay(UI::ShapeView(shape, std::nullopt, toColor(border), 1, true).tag("otpBorder"));
    if (active) {
        const UI::ShapeOutline ring{UI::ShapeKind::roundedRectangle, 9.5, nullptr, 0};
        cell = cell.overlay(
            UI::ShapeView(ring, std::nullopt,
                          toColor(isError ? palette.criticalSoft : palette.accentSoft), 3, false)
                .tag("otpRing")
                .padding(-1.5)
                .allowsHitTesting(false));
    }
    return cell
        .animation(tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, theme.reduceMotion),
                   active ? 1 : 0)
        .opacity(enabled ? 1 : 0.5)
        .tag("otpCell");
}

}  // namespace

UI::View OTPCodeField::body(UI::Context& context) const {
    const Theme& theme = context.environment<TembraThemeKey>();
    const bool enabled = context.environment<UI::IsEnabledKey>();
    auto focused = context.state<bool>("focused", false);
    auto shakePulse = context.state<std::int64_t>("shakePulse", 0);
    auto reportedCode = context.state<std::optional<std::string>>("reportedCode", std::nullopt);
    const std::string current = code.get();
    const int count = OTPCodeModel::characterCount(current);
    const bool isFocused = focused.get();
    const bool looksFocused = isFocused || context.environment<PreviewFocusKey>();

    std::vector<UI::View> cells;
    for (int i = 0; i < OTPCodeModel::length; ++i) {
        const bool active = looksFocused && i == OTPCodeModel::activeIndex(count);
        cells.push_back(otpCell(theme, otpCharacterAt(current, i), active, isError, enabled));
    }

    UI::PlatformViewRecipe recipe;
    recipe.make = [](QWidget* parent) -> QWidget* { return new OTPHiddenLineEdit(parent); };
    const auto binding = code;
    recipe.update = [binding, focused, current, isFocused, enabled](QWidget* widget) {
        auto* edit = static_cast<OTPHiddenLineEdit*>(widget);
        edit->onEdit = binding.set;
        edit->onFocus = focused.set;
        edit->setEnabled(enabled);
        if (edit->text().toStdString() != current) {
            edit->setText(QString::fromStdString(current));
        }
        if (isFocused && !edit->hasFocus()) {
            edit->setFocus(Qt::OtherFocusReason);
        } else if (!isFocused && edit->hasFocus()) {
            edit->clearFocus();
        }
    };
    auto input = UI::PlatformView(recipe,
                                  [](UI::ProposedSize p) {
                                      return UI::Size{p.width.value_or(0), p.height.value_or(0)};
                                  })
                     .accessibility(UI::AccessibilityInfo{std::nullopt, true})
                     .tag("otpInput");

    // Input rules, on every change of the code after the first evaluation.
    const bool autofocus = autofocuses;
    const auto report = onComplete;
    auto onCodeChange = [binding, current, reportedCode, focused, autofocus, report] {
        const std::string clean = OTPCodeModel::sanitize(current);
        if (clean != current) {
            binding.set(clean);
            return;
        }
        if (current.empty()) {
            reportedCode.set(std::nullopt);
            if (autofocus) {
                focused.set(true);
            }
            return;
        }
        if (!OTPCodeModel::isComplete(current) || reportedCode.get() == current) {
            return;
        }
        reportedCode.set(current);
        if (report) {
            report(current);
        }
    };
    const bool error = isError;
    const bool reduceMotion = theme.reduceMotion;
    auto onErrorChange = [error, shakePulse, reduceMotion] {
        if (!error) {
            return;
        }
        const auto animation =
            reduceMotion ? std::nullopt
                         : std::optional<UI::Animation>(toAnimation(Motion::easeOut, Motion::base));
        UI::withTransaction(UI::Transaction{reduceMotion, animation},
                            [&] { shakePulse.set(shakePulse.get() + 1); });
    };

    const std::string value = Strings::localized(
        LocalizedKey{"otp.field.a11y.value %lld %lld",
                     {std::to_string(count), std::to_string(OTPCodeModel::length)}});
    return UI::HStack(UI::VerticalAlignment::center, 8, std::move(cells))
        .overlay(input)
        // Each change watch sits on its own node: one on the overlay, one on the shake.
        .onChange(isError ? 1 : 0, onErrorChange)
        .animatedOffset(static_cast<double>(shakePulse.get()),
                        [](double shakes) {
                            return UI::Point{OTPCodeModel::shakeOffset(shakes), 0};
                        })
        .onChange(std::hash<std::string>{}(current), onCodeChange)
        .onAppear([focused, autofocus] {
            if (autofocus) {
                focused.set(true);
            }
        })
        .accessibility(
            UI::AccessibilityInfo{Strings::localized(LocalizedKey{"otp.field.a11y.label", {}}),
                                  false, false, false, value})
        .tag("otpField");
}

}  // namespace TembraDesignSystem
