#include "TembraDesignSystem/Components/FocusDismiss.h"

#include <QApplication>
#include <QMouseEvent>

#include "Platform/Async/Actor.h"

namespace TembraDesignSystem {

namespace {

int liveFocusDismissMonitors = 0;

bool isDismissingPress(const QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto button = static_cast<const QMouseEvent*>(event)->button();
    return button == Qt::LeftButton || button == Qt::RightButton;
}

}  // namespace

AnchorView::AnchorView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

AnchorView::~AnchorView() {
    removeMonitor();
}

int AnchorView::installedMonitors() {
    return liveFocusDismissMonitors;
}

void AnchorView::setActive(bool active) {
    if (active == isActive_) {
        return;
    }
    isActive_ = active;
    if (!active) {
        removeMonitor();
        return;
    }
    if (monitor_ || qApp == nullptr) {
        return;
    }
    // The application sees every press before its target does, as a local event monitor would.
    qApp->installEventFilter(this);
    monitor_ = true;
    ++liveFocusDismissMonitors;
}

void AnchorView::removeMonitor() {
    if (!monitor_) {
        return;
    }
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    monitor_ = false;
    --liveFocusDismissMonitors;
}

bool AnchorView::eventFilter(QObject* watched, QEvent* event) {
    if (!isDismissingPress(event)) {
        return false;
    }
    auto* target = qobject_cast<QWidget*>(watched);
    QWidget* ownWindow = window();
    // Presses in other windows never dismiss.
    if (target == nullptr || ownWindow == nullptr || target->window() != ownWindow) {
        return false;
    }
    const QPointF inTarget = static_cast<const QMouseEvent*>(event)->position();
    const QPoint inWindow = target->mapTo(ownWindow, inTarget.toPoint());
    if (!rect().contains(mapFrom(ownWindow, inWindow))) {
        if (QWidget* focused = ownWindow->focusWidget(); focused != nullptr) {
            focused->clearFocus();
        }
    }
    // The press goes on to its target either way.
    return false;
}

UI::View OutsideClickResigner::body(UI::Context&) const {
    UI::PlatformViewRecipe recipe;
    recipe.make = [](QWidget* parent) -> QWidget* { return new AnchorView(parent); };
    const bool active = isActive;
    recipe.update = [active](QWidget* widget) {
        static_cast<AnchorView*>(widget)->setActive(active);
    };
    return UI::PlatformView(recipe,
                            [](UI::ProposedSize p) {
                                return UI::Size{p.width.value_or(0), p.height.value_or(0)};
                            })
        .allowsHitTesting(false);
}

UI::View focusDismissOnOutsideClick(UI::View content, const UI::Binding<bool>& isFocused) {
    return content.background(OutsideClickResigner(isFocused.get()));
}

UI::View focusDismissOnOutsideClick(UI::View content, bool isActive) {
    return content.background(OutsideClickResigner(isActive));
}

Async::Task<void> claimFocus(UI::Binding<bool> focus, Async::Clock& clock) {
    co_await Async::enterMainActor();
    focus.set(true);
    for (int pass = 0; pass < 5; ++pass) {
        const bool holds = focus.get();
        if (holds) {
            continue;
        }
        try {
            co_await Async::sleep(clock, std::chrono::milliseconds(30));
        } catch (const Async::CancellationError&) {
            // A cancelled wait ends at once; the remaining passes still run.
        }
        focus.set(true);
    }
}

}  // namespace TembraDesignSystem
