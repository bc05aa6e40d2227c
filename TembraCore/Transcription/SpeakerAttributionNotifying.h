#pragma once

#include <string>
#include <string_view>

namespace TembraCore {

class NotificationCenter;

// "tembra.speakerAttributionsChanged": the voices of one recording were attributed anew; the live
// feed and the transcript view refresh their labels.
inline constexpr std::string_view speakerAttributionsChangedNotification =
    "tembra.speakerAttributionsChanged";

namespace SpeakerAttributionNotificationKey {
// User-info key holding the recording's id as text.
inline constexpr std::string_view transcriptionId = "transcriptionId";
}  // namespace SpeakerAttributionNotificationKey

// Tells the screens that the attributions of a recording changed. Callable from any thread.
class SpeakerAttributionNotifying {
  public:
    virtual ~SpeakerAttributionNotifying() = default;
    virtual void attributionsChanged(const std::string& transcriptionId) const = 0;
};

// Posts synchronously with no sender, so observers on the same centre have run on return.
class DefaultSpeakerAttributionNotifier final : public SpeakerAttributionNotifying {
  public:
    // The centre must outlive the notifier; the application passes the default centre.
    explicit DefaultSpeakerAttributionNotifier(NotificationCenter& center) : center_(&center) {}

    void attributionsChanged(const std::string& transcriptionId) const override;

  private:
    NotificationCenter* center_;
};

}  // namespace TembraCore
