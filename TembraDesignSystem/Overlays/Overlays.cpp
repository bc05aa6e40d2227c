#include "TembraDesignSystem/Overlays/Overlays.h"

#include <algorithm>

#include "Platform/UI/CustomLayout.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace {

// Offers its child the smaller of the offered width and `maximum`, and is as wide as the child's
// answer: content with a flexible element fills up to the maximum, other content hugs.
class CardWidthLimit final : public UI::Layout {
  public:
    explicit CardWidthLimit(double maximum) : maximum_(maximum) {}
    UI::Size sizeThatFits(const UI::ProposedSize& proposal,
                          const UI::LayoutSubviews& subviews) const override {
        if (subviews.empty()) {
            return {};
        }
        return subviews.front().sizeThatFits({offered(proposal.width), proposal.height});
    }
    void placeSubviews(const UI::Rect& bounds, const UI::ProposedSize&,
                       const UI::LayoutSubviews& subviews) const override {
        if (!subviews.empty()) {
            subviews.front().place(bounds.origin(), UI::ProposedSize::of(bounds.size()));
        }
    }

  private:
    double offered(std::optional<double> width) const {
        return std::min(width.value_or(UI::infinity), maximum_);
    }
    double maximum_;
};

struct ModalCardChrome final : UI::CompositeView {
    ModalCardChrome(UI::View content, ModalCardSize size)
        : content(std::move(content)), size(size) {}
    UI::View content;
    ModalCardSize size;

    UI::View body(UI::Context& context) const override {
        const Theme& theme = context.environment<TembraThemeKey>();
        const UI::ShapeOutline outline{UI::ShapeKind::roundedRectangle, 16, nullptr, 0};
        UI::AccessibilityInfo modal;
        modal.isModal = true;
        auto card =
            UI::CustomLayout(std::make_shared<CardWidthLimit>(maximumWidth(size)),
                             {content.padding(24)})
                .background(UI::Fill(toColor(theme.palette.surface)).tag("modalCardFill"))
                .clipShape(outline)
                .overlay(UI::ShapeView(outline, std::nullopt, toColor(theme.palette.line), 1, true)
                             .tag("modalCardBorder"));
        return tembraElevation(card, Elevation::overlay, 16)
            .zIndex(90)
            .accessibility(modal)
            .tag("modalCard");
    }
};

UI::Font titleFont(const Theme& theme) {
    UI::Font font = theme.font(15, TembraWeight::semibold);
    font.tracking = -0.15;
    return font;
}

UI::View cardBody(const Theme& theme, UI::View title, UI::View message,
                  std::vector<UI::View> actions) {
    std::vector<UI::View> row{UI::Spacer(0)};
    for (auto& action : actions) {
        row.push_back(std::move(action));
    }
    auto stack = UI::VStack(UI::HorizontalAlignment::leading, 0,
                            {title.font(titleFont(theme))
                                 .foregroundColor(toColor(theme.palette.ink))
                                 .lineLimit(std::nullopt)
                                 .tag("modalTitle"),
                             message.font(theme.font(13, TembraWeight::regular))
                                 .foregroundColor(toColor(theme.palette.inkSecondary))
                                 .lineLimit(std::nullopt)
                                 .lineSpacing(13 * 1.62 - 13)
                                 .tag("modalMessage")
                                 .padding(UI::EdgeInsets{8, 0, 0, 0}),
                             UI::HStack(UI::VerticalAlignment::center, 8, std::move(row))
                                 .tag("modalActions")
                                 .padding(UI::EdgeInsets{24, 0, 0, 0})});
    return modalCardChrome(stack, ModalCardSize::confirm);
}

TembraButton cardButton(LocalizedKey title, TembraButton::Role role, std::function<void()> action) {
    return TembraButton(std::move(title), role, TembraButton::Size::sm, std::nullopt, false, false,
                        std::move(action));
}

}  // namespace

double maximumWidth(ModalCardSize size) {
    switch (size) {
        case ModalCardSize::confirm:
            return OverlayMetrics::confirmWidth;
        case ModalCardSize::small:
            return OverlayMetrics::smallWidth;
        case ModalCardSize::dialog:
            return OverlayMetrics::dialogWidth;
    }
    return OverlayMetrics::confirmWidth;
}

UI::View modalCardChrome(UI::View content, ModalCardSize size) {
    return ModalCardChrome(std::move(content), size);
}

UI::View Scrim::body(UI::Context& context) const {
    const auto dismiss = onDismiss;
    auto dimming =
        UI::Rectangle(isPresented ? toColor(context.environment<TembraThemeKey>().palette.scrim)
                                  : UI::Color::clear())
            .allowsHitTesting(isPresented)
            .onTapGesture([dismiss] {
                if (dismiss) {
                    dismiss();
                }
            })
            .tag("scrim");
    std::optional<UI::View> front;
    if (isPresented && content) {
        // The card takes its own clicks, so none falls through to the dimming layer behind it.
        front = content->onTapGesture([] {}).padding(32);
    }
    return UI::ZStack(UI::Alignment::center(),
                      {dimming, UI::Transitioning(std::move(front), transition)})
        .zIndex(80);
}

UI::View defaultAction(UI::View button, std::function<void()> action) {
    return button.keyboardShortcut(UI::Key::enter, "", 0, std::move(action));
}

UI::View Modal::body(UI::Context& context) const {
    return cardBody(context.environment<TembraThemeKey>(), DisplayText::catalog(title).text(),
                    DisplayText::catalog(message).text(), actions);
}

UI::View NoticeModal::body(UI::Context& context) const {
    return cardBody(context.environment<TembraThemeKey>(), DisplayText::catalog(title).text(),
                    DisplayText::verbatim(message).text(),
                    {defaultAction(cardButton(dismissTitle, TembraButton::Role::primary, onDismiss),
                                   onDismiss)});
}

std::function<void()> animatedUnlessReduced(bool reduceMotion, std::function<void()> change) {
    return [reduceMotion, change] {
        const auto animation =
            tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, reduceMotion);
        UI::withTransaction(UI::Transaction{!animation.has_value(), animation}, change);
    };
}

bool themeReducesMotion(UI::Context& context) {
    return context.environment<TembraThemeKey>().reduceMotion;
}

void dismissPresentation(const UI::Binding<bool>& isPresented, bool reduceMotion) {
    animatedUnlessReduced(reduceMotion, [isPresented] { isPresented.set(false); })();
}

std::int64_t presentationModalID(UI::Context& context) {
    return *context.object<std::int64_t>("modalID", [] {
        return std::make_shared<std::int64_t>(TembraModalPresenter::nextModalID());
    });
}

UI::View noticePresentationBody(UI::Context& context, UI::View content, bool isPresented,
                                std::function<void()> dismiss, std::function<UI::View()> card) {
    return TembraModalPresenter(std::move(content), isPresented, presentationModalID(context),
                                std::move(dismiss), std::move(card));
}

UI::View ConfirmPresentation::body(UI::Context& context) const {
    const bool reduceMotion = themeReducesMotion(context);
    const auto flag = isPresented;
    const auto dismiss = [flag, reduceMotion] { dismissPresentation(flag, reduceMotion); };
    const auto confirmAction = onConfirm;
    const auto confirm = [flag, confirmAction] {
        if (confirmAction) {
            confirmAction();
        }
        flag.set(false);
    };
    const auto titleKey = title;
    const auto messageKey = message;
    const auto cancelKey = cancelTitle;
    const auto confirmKey = confirmTitle;
    const auto role = confirmRole;
    return TembraModalPresenter(
        content, isPresented.get(), presentationModalID(context), dismiss, [=]() -> UI::View {
            return Modal(titleKey, messageKey,
                         {UI::View(cardButton(cancelKey, TembraButton::Role::ghost, dismiss))
                              .tag("modalCancel"),
                          defaultAction(cardButton(confirmKey, role, confirm), confirm)
                              .tag("modalConfirm")});
        });
}

UI::View StaticNoticePresentation::body(UI::Context& context) const {
    const bool reduceMotion = themeReducesMotion(context);
    const auto flag = isPresented;
    const auto dismiss = [flag, reduceMotion] { dismissPresentation(flag, reduceMotion); };
    const auto titleKey = title;
    const auto messageKey = message;
    const auto dismissKey = dismissTitle;
    return TembraModalPresenter(
        content, isPresented.get(), presentationModalID(context), dismiss, [=]() -> UI::View {
            return Modal(
                titleKey, messageKey,
                {defaultAction(cardButton(dismissKey, TembraButton::Role::primary, dismiss),
                               dismiss)});
        });
}

}  // namespace TembraDesignSystem
