#include "TembraDesignSystem/Transcript/TranscriptFind.h"

#include <QKeyEvent>
#include <QPalette>
#include <cmath>
#include <limits>

#include "Platform/UI/Painting.h"
#include "TembraDesignSystem/Controls/BoundLineEdit.h"
#include "TembraDesignSystem/Controls/PlainButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Icons/TembraIcon.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace transcript_find_detail {

std::string trimmed(std::string_view text) {
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// The find field: Return moves to the next match, Shift+Return (other modifiers allowed) to the
// previous one, and only while the caller's focus state says the field has focus.
class FindLineEdit final : public BoundLineEdit {
  public:
    using BoundLineEdit::BoundLineEdit;
    std::function<void(bool backwards)> onReturn;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (!isReturn) {
            BoundLineEdit::keyPressEvent(event);
            return;
        }
        event->accept();
        if (onReturn) {
            onReturn(event->modifiers().testFlag(Qt::ShiftModifier));
        }
    }
};

// The arrow glyph turned a quarter about its centre: +1 points down, -1 up.
UI::View turnedArrow(int quarterTurns) {
    const UI::Path& source = IconGeometry::cachedPath(IconName::arrowright);
    auto turn = [quarterTurns](UI::Point p) {
        const double dx = p.x - 12;
        const double dy = p.y - 12;
        return quarterTurns > 0 ? UI::Point{12 - dy, 12 + dx} : UI::Point{12 + dy, 12 - dx};
    };
    auto turned = std::make_shared<UI::Path>();
    for (const auto& element : source.elements()) {
        switch (element.kind) {
            case UI::PathElement::Kind::move:
                turned->moveTo(turn(element.point));
                break;
            case UI::PathElement::Kind::line:
                turned->lineTo(turn(element.point));
                break;
            case UI::PathElement::Kind::cubic:
                turned->cubicTo(turn(element.control1), turn(element.control2),
                                turn(element.point));
                break;
            case UI::PathElement::Kind::close:
                turned->closeSubpath();
                break;
        }
    }
    const TembraIcon icon(IconName::arrowright, 14, 1.5);
    const UI::ShapeOutline shape{UI::ShapeKind::path, 0, std::move(turned), 24};
    return UI::StrokedShape(shape, icon.lineWidth()).frame(14, 14);
}

}  // namespace transcript_find_detail

UI::View TranscriptFindPublisher::body(UI::View content) const {
    if (!isActive) {
        return content;
    }
    return content.preference<FocusedTranscriptFindFocusKey>(focus);
}

std::vector<SelectableRange> TranscriptHighlighter::ranges(std::string_view text,
                                                           std::string_view query) {
    const std::string term = transcript_find_detail::trimmed(query);
    if (term.empty()) {
        return {};
    }
    return SearchHighlighter::matchRanges(term, text);
}

bool TranscriptHighlighter::hasMatch(std::string_view text, std::string_view query) {
    return !ranges(text, query).empty();
}

std::string TranscriptFindBar::matchPosition(std::size_t currentMatchIndex,
                                             std::size_t matchCount) {
    return std::to_string(currentMatchIndex + 1) + "/" + std::to_string(matchCount);
}

UI::View TranscriptFindBar::body(UI::Context& context) const {
    using namespace transcript_find_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const auto& palette = theme.palette;
    const std::string placeholder =
        Strings::localized(LocalizedKey{"transcript.search.placeholder", {}});
    const UI::Font fieldFont = theme.font(13, TembraWeight::regular);
    const double fieldMinHeight = 24 * theme.scaledSize(13) / 13;
    const std::string current = query.get();
    const bool focused = isFocused.get();
    const UI::Color ink = toColor(palette.ink);
    const UI::Color prompt = toColor(palette.inkTertiary);
    const auto binding = query;
    const auto focus = isFocused;
    const auto next = onNext;
    const auto previous = onPrevious;

    UI::PlatformViewRecipe recipe;
    recipe.make = [](QWidget* parent) -> QWidget* { return new FindLineEdit(parent); };
    recipe.update = [=](QWidget* widget) {
        auto* edit = static_cast<FindLineEdit*>(widget);
        edit->onEdit = binding.set;
        edit->onFocus = focus.set;
        edit->onReturn = [focus, next, previous](bool backwards) {
            if (!focus.get()) {
                return;
            }
            const auto& move = backwards ? previous : next;
            if (move) {
                move();
            }
        };
        if (edit->text().toStdString() != current) {
            edit->setText(QString::fromStdString(current));
        }
        edit->setPlaceholderText(QString::fromStdString(placeholder));
        edit->setAccessibleName(QString::fromStdString(placeholder));
        edit->setFont(UI::toQFont(fieldFont));
        QPalette colors = edit->palette();
        colors.setColor(QPalette::Text, UI::toQColor(ink));
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::PlaceholderText, UI::toQColor(prompt));
        edit->setPalette(colors);
        if (focused && !edit->hasFocus()) {
            edit->setFocus(Qt::ShortcutFocusReason);
        } else if (!focused && edit->hasFocus()) {
            edit->clearFocus();
        }
    };
    const double lineHeight = UI::measureText("Ag", fieldFont, std::nullopt, std::nullopt).height;
    auto field = UI::PlatformView(recipe,
                                  [lineHeight](UI::ProposedSize p) {
                                      const double width =
                                          p.width && std::isfinite(*p.width) ? *p.width : 160;
                                      return UI::Size{width, lineHeight + 4};
                                  })
                     .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                                          .minHeight = fieldMinHeight})
                     .accessibility(UI::AccessibilityInfo{.label = placeholder})
                     .tag("findField");

    std::vector<UI::View> row;
    row.push_back(UI::View(TembraIcon(IconName::search, 14, 1.5)).foregroundColor(prompt));
    row.push_back(field);
    if (!current.empty()) {
        if (matchCount < 1) {
            row.push_back(
                UI::Text(Strings::localized(LocalizedKey{"transcript.search.noResults", {}}))
                    .font(theme.font(11, TembraWeight::regular))
                    .foregroundColor(prompt)
                    .tag("matchPosition"));
        } else {
            const std::string spoken = Strings::localized(
                LocalizedKey{"transcript.search.matchPosition %lld %lld",
                             {std::to_string(currentMatchIndex + 1), std::to_string(matchCount)}});
            row.push_back(UI::Text(matchPosition(currentMatchIndex, matchCount))
                              .font(theme.tabularFont(11, TembraWeight::regular))
                              .foregroundColor(prompt)
                              .accessibility(UI::AccessibilityInfo{.label = spoken})
                              .tag("matchPosition"));
        }
    }
    const UI::Color secondary = toColor(palette.inkSecondary);
    const bool hasMatches = matchCount >= 1;
    row.push_back(
        UI::View(PlainButton(turnedArrow(-1).foregroundColor(secondary), onPrevious,
                             Strings::localized(LocalizedKey{"transcript.search.previous", {}})))
            .disabled(!hasMatches)
            .tag("previousMatch"));
    row.push_back(
        UI::View(PlainButton(turnedArrow(1).foregroundColor(secondary), onNext,
                             Strings::localized(LocalizedKey{"transcript.search.next", {}})))
            .disabled(!hasMatches)
            .tag("nextMatch"));
    if (onClose) {
        row.push_back(
            UI::View(PlainButton(
                         UI::View(TembraIcon(IconName::close, 14, 1.5)).foregroundColor(secondary),
                         onClose, Strings::localized(LocalizedKey{"transcript.search.close", {}})))
                .tag("closeFind"));
    }
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 8, nullptr, 0};
    auto bar =
        UI::HStack(UI::VerticalAlignment::center, 8, std::move(row))
            .padding(UI::EdgeInsets{8, 12, 8, 12})
            .background(UI::Fill(toColor(palette.surfaceRaised)))
            .clipShape(shape)
            .overlay(UI::ShapeView(shape, std::nullopt, toColor(palette.lineStrong), 1, true));
    return tembraElevation(bar, Elevation::card, 8).tag("transcriptFindBar");
}

}  // namespace TembraDesignSystem
