#include "TembraCore/Summaries/SummaryNotifier.h"

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

void DefaultSummaryNotifier::summaryGenerated(const std::string& transcriptionId,
                                              const std::optional<std::string>& summaryId) {
    NotificationUserInfo userInfo{
        {std::string(SummaryNotificationKey::transcriptionId), transcriptionId}};
    if (summaryId)
        userInfo.emplace(std::string(SummaryNotificationKey::summaryId), *summaryId);
    center_->post(std::string(summaryGeneratedNotification), nullptr, std::move(userInfo));
}

}  // namespace TembraCore
