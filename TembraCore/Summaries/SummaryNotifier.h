#pragma once

#include <string_view>

#include "TembraCore/Summaries/SummaryPorts.h"

namespace TembraCore {

class NotificationCenter;

// Posted once a recording's summary is stored; the screens that show summaries reload on it.
inline constexpr std::string_view summaryGeneratedNotification = "tembra.summaryGenerated";

namespace SummaryNotificationKey {
inline constexpr std::string_view transcriptionId = "transcriptionId";
inline constexpr std::string_view summaryId = "summaryId";  // only when the poster knows it
}  // namespace SummaryNotificationKey

// Posts on the caller's thread, so observers that touch the screens hop to the main actor.
class DefaultSummaryNotifier final : public SummaryNotifying {
  public:
    // The centre must outlive the notifier; the application passes the process's default centre.
    explicit DefaultSummaryNotifier(NotificationCenter& center) : center_(&center) {}

    void summaryGenerated(const std::string& transcriptionId,
                          const std::optional<std::string>& summaryId) override;

  private:
    NotificationCenter* center_;
};

}  // namespace TembraCore
