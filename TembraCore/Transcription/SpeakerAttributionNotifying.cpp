#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {

void DefaultSpeakerAttributionNotifier::attributionsChanged(
    const std::string& transcriptionId) const {
    NotificationUserInfo userInfo;
    userInfo.emplace(std::string(SpeakerAttributionNotificationKey::transcriptionId),
                     transcriptionId);
    center_->post(std::string(speakerAttributionsChangedNotification), nullptr,
                  std::move(userInfo));
}

}  // namespace TembraCore
