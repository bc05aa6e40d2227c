#pragma once

// The two meeting-flow notice cards: the auto-stop card and the meeting-detection card. Each
// controller holds at most one presentation, hands it to the notice stack under its fixed notice
// id, and keeps a content version that moves only when the card's size can have changed, so the
// stack does not measure the panel again on every countdown refresh. Main actor only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "TembraApp/LiveMeeting/AutoStopToast.h"
#include "TembraCore/MeetingFlow/MeetingAppSignals.h"

namespace TembraApp {

// What the controllers ask of the application's notice stack.
class MeetingNoticeStack {
  public:
    enum class Priority { standard, top };
    struct Surface {
        Priority priority = Priority::standard;
        bool hasLiveDeadline = false;
        std::int64_t contentVersion = 0;  // the panel is measured again when this changes
        std::function<void()> onEscape;   // none: Escape passes the card by
    };
    virtual ~MeetingNoticeStack() = default;
    // Puts the notice on screen or updates it in place.
    virtual void show(const std::string& noticeId, Surface surface) = 0;
    // Removes the notice at once, without animation.
    virtual void dismiss(const std::string& noticeId) = 0;
};

struct DetectionToastKind {
    // Nested types without member initialisers, so the variant can default to a countdown.
    struct Countdown {
        std::int64_t secondsRemaining;
        double progress;
        bool operator==(const Countdown&) const = default;
    };
    struct AppPrompt {
        TembraCore::MeetingAppTier tier;
        bool operator==(const AppPrompt&) const = default;
    };
    struct Handover {
        std::optional<std::string> currentTitle;
        bool operator==(const Handover&) const = default;
    };
    struct Switching {
        std::optional<std::string> currentTitle;
        bool operator==(const Switching&) const = default;
    };
    struct Prompt {
        bool operator==(const Prompt&) const = default;
    };
    std::variant<Countdown, AppPrompt, Handover, Switching, Prompt> value = Countdown{0, 0};
    bool operator==(const DetectionToastKind&) const = default;
};

struct DetectionToastPresentation {
    DetectionToastKind kind;
    std::string title;
    std::optional<std::int64_t> startMs;  // ms since 1970
    std::optional<std::int64_t> endMs;
    bool isAllDay = false;
    std::function<void()> onRecord;
    std::function<void()> onDecline;
};

// A card's size identity and the version that follows it.
template <class Identity>
struct NoticeContentVersion {
    std::optional<Identity> identity;
    std::int64_t version = 0;

    std::int64_t advance(Identity next) {
        if (identity && *identity == next)
            return version;
        identity = std::move(next);
        return ++version;
    }
};

class AutoStopToastController : public std::enable_shared_from_this<AutoStopToastController> {
  public:
    static constexpr const char* noticeId = "auto-stop";

    explicit AutoStopToastController(std::shared_ptr<MeetingNoticeStack> stack)
        : stack_(std::move(stack)) {}

    void show(AutoStopToastPresentation presentation);
    // Nothing happens when no card is shown.
    void hide();
    const std::optional<AutoStopToastPresentation>& presentation() const { return presentation_; }
    std::int64_t contentVersion() const { return contentVersion_.version; }

  private:
    // The kind without its countdown figures, and the register.
    struct SizeIdentity {
        std::variant<AutoStopToastKind::Advisory, AutoStopToastReason, AutoStopToastKind::Stopped>
            kind;
        CaptureRegister captureRegister = CaptureRegister::meeting;
        bool operator==(const SizeIdentity&) const = default;
    };

    std::shared_ptr<MeetingNoticeStack> stack_;
    std::optional<AutoStopToastPresentation> presentation_;
    NoticeContentVersion<SizeIdentity> contentVersion_;
};

class DetectionToastController : public std::enable_shared_from_this<DetectionToastController> {
  public:
    static constexpr const char* noticeId = "detection";

    explicit DetectionToastController(std::shared_ptr<MeetingNoticeStack> stack)
        : stack_(std::move(stack)) {}

    void show(DetectionToastPresentation presentation);
    void hide();
    const std::optional<DetectionToastPresentation>& presentation() const { return presentation_; }
    std::int64_t contentVersion() const { return contentVersion_.version; }

  private:
    // The kind without the countdown's figures, and the event's title and times.
    struct SizeIdentity {
        DetectionToastKind kind;
        std::string title;
        std::optional<std::int64_t> startMs;
        std::optional<std::int64_t> endMs;
        bool isAllDay = false;
        bool operator==(const SizeIdentity&) const = default;
    };

    std::shared_ptr<MeetingNoticeStack> stack_;
    std::optional<DetectionToastPresentation> presentation_;
    NoticeContentVersion<SizeIdentity> contentVersion_;
};

}  // namespace TembraApp
