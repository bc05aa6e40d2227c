#pragma once

// Focus dismissal: a press anywhere in the same window outside a focused input's frame ends its
// editing (the press still reaches whatever is under it), and `claimFocus` gives an input the focus
// reliably when it appears.

#include <QWidget>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"

namespace TembraDesignSystem {

// The widget behind the guarded content, covering exactly its frame. While active it watches the
// application's left and right presses; it never takes one itself.
class AnchorView final : public QWidget {
  public:
    explicit AnchorView(QWidget* parent = nullptr);
    ~AnchorView() override;

    bool isActive() const { return isActive_; }
    // Installing is idempotent: at most one watch per anchor.
    void setActive(bool active);
    bool hasMonitor() const { return monitor_; }
    // Watches installed by every anchor of the process (for tests).
    static int installedMonitors();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void removeMonitor();
    bool monitor_ = false;
    bool isActive_ = false;
};

// The hosted anchor as a view: active while `isActive` holds.
struct OutsideClickResigner final : UI::CompositeView {
    explicit OutsideClickResigner(bool isActive) : isActive(isActive) {}
    bool isActive;
    UI::View body(UI::Context& context) const override;
};

// Active while the bound input has the focus.
UI::View focusDismissOnOutsideClick(UI::View content, const UI::Binding<bool>& isFocused);
// Active while the caller says so.
UI::View focusDismissOnOutsideClick(UI::View content, bool isActive);

// Sets the binding true, then checks it five times, waiting 30 ms on `clock` and setting it again
// whenever it has fallen back to false. A cancelled wait ends at once and the passes go on. Runs on
// the main actor.
Async::Task<void> claimFocus(UI::Binding<bool> focus,
                             Async::Clock& clock = Async::ContinuousClock::shared());

}  // namespace TembraDesignSystem
