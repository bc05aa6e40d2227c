#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentUndo.h"

#include <optional>
#include <utility>

#include "Platform/Async/Cancellation.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/Overlays/Toast.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace speaker_assignment_undo_detail {

// The toast's expiry task, kept per toast identity. Restarting it for another token cancels the
// previous task, which then expires at once, as does a toast leaving the screen.
class ToastExpiry {
  public:
    ~ToastExpiry() { cancel(); }

    void start(std::int64_t token, Async::Clock& clock, std::function<void()> onExpire) {
        if (task_ && token_ == token)
            return;
        cancel();
        token_ = token;
        Async::Clock* sleepClock = &clock;
        const Async::Clock::Instant deadline = clock.now() + UndoableToastWindow::lifetime;
        task_ = Async::spawn(Async::MainActor::executor(), [sleepClock, deadline, onExpire] {
            return expire(*sleepClock, deadline, onExpire);
        });
    }

    void cancel() {
        if (task_)
            task_->cancel();
        task_.reset();
    }

  private:
    static Async::Task<void> expire(Async::Clock& clock, Async::Clock::Instant deadline,
                                    std::function<void()> onExpire) {
        try {
            co_await Async::sleepUntil(clock, deadline);
        } catch (const Async::CancellationError&) {
            // Cancelled: the offer's time is over all the same.
        }
        if (onExpire)
            onExpire();
    }

    std::optional<Async::TaskHandle<void>> task_;
    std::int64_t token_ = 0;
};

struct UndoWindow final : UI::CompositeView {
    UI::View content;
    std::shared_ptr<SpeakerAssignmentModel> model;

    UI::View body(UI::Context& context) const override {
        if (!model)
            return content;
        const Theme& theme = context.environment<TembraThemeKey>();
        const std::optional<UndoableAssignment>& pending = model->undoable.get();
        std::optional<UI::View> toast;
        if (pending) {
            const std::weak_ptr<SpeakerAssignmentModel> weak = model;
            const std::int64_t token = pending->token;
            UndoableToast value{token, undoToastMessage(pending->outcome), [weak] {
                                    const auto owner = weak.lock();
                                    if (!owner)
                                        return;
                                    Async::spawn(Async::MainActor::executor(),
                                                 [owner] { return owner->undo(); });
                                }};
            // Only the offer this toast was started for may be cleared by its expiry: a newer
            // offer restarts the timer, and the cancelled task must not take the newer one away.
            auto onExpire = [weak, token] {
                const auto owner = weak.lock();
                if (owner && owner->undoable.peek() && owner->undoable.peek()->token == token)
                    owner->dismissUndo();
            };
            toast = UI::View(UndoableToastWindow(std::move(value),
                                                 LocalizedKey{"transcript.assign.undo.action", {}},
                                                 std::move(onExpire)));
        }
        const std::uint64_t animatedValue =
            pending ? static_cast<std::uint64_t>(pending->token) + 1 : 0;
        UI::View overlay =
            UI::VStack(UI::HorizontalAlignment::center, 0,
                       {UI::Transitioning(std::move(toast), UI::ViewTransition::fade())})
                .animation(
                    tembraAnimation(TembraCurve::easeOut, TembraDuration::fast, theme.reduceMotion),
                    animatedValue);
        return content.overlay(std::move(overlay),
                               {UI::HorizontalAlignment::center, UI::VerticalAlignment::bottom});
    }
};

}  // namespace speaker_assignment_undo_detail

std::string undoToastMessage(const UndoableAssignment::Outcome& outcome) {
    const bool assigned = outcome.kind == UndoableAssignment::Outcome::Kind::assigned;
    if (!outcome.personLabel) {
        return Strings::localized({assigned ? "transcript.assign.undo.assigned.unnamed"
                                            : "transcript.assign.undo.nameRemoved.unnamed",
                                   {}});
    }
    return Strings::localized(
        {assigned ? "transcript.assign.undo.assigned %@" : "transcript.assign.undo.nameRemoved %@",
         {*outcome.personLabel}});
}

UI::View UndoableToastWindow::body(UI::Context& context) const {
    auto expiry = context.object<speaker_assignment_undo_detail::ToastExpiry>(
        "expiry", [] { return std::make_shared<speaker_assignment_undo_detail::ToastExpiry>(); });
    Async::Clock* hostClock = context.host().clock();
    Async::Clock* clock = hostClock != nullptr ? hostClock : &Async::ContinuousClock::shared();
    const std::int64_t token = toast.token;
    const auto start = [expiry, clock, token, onExpire = onExpire] {
        expiry->start(token, *clock, onExpire);
    };
    UI::AccessibilityInfo info;
    info.label = toast.message;
    return UI::View(Toast(DisplayText::verbatim(toast.message), IconName::check,
                          Toast::Action{actionTitle, toast.undo}))
        .padding(UI::EdgeInsets{0, 0, 24, 0})
        .accessibility(info)
        .onAppear(start)
        .onChange(static_cast<std::uint64_t>(token), start)
        .onDisappear([expiry] { expiry->cancel(); })
        .tag("undoToast");
}

UI::View speakerAssignmentUndo(UI::View content, std::shared_ptr<SpeakerAssignmentModel> model) {
    speaker_assignment_undo_detail::UndoWindow window;
    window.content = std::move(content);
    window.model = std::move(model);
    return window;
}

}  // namespace TembraDesignSystem
