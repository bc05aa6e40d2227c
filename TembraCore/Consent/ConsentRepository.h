#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "TembraCore/Consent/ConsentModel.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Retention/RetentionSettings.h"

namespace TembraCore {

class ConsentPolicyRepository;
class NotificationCenter;

// "tembra.consentChanged": posted after every committed change of a consent policy or a retention
// window, so open consent screens reload.
inline constexpr std::string_view consentChangedNotification = "tembra.consentChanged";

// The user-info keys of "tembra.consentChanged".
namespace ConsentNotificationKey {
inline constexpr std::string_view scope = "scope";        // the ConsentPolicyScope raw value
inline constexpr std::string_view scopeKey = "scopeKey";  // only when the change had a key
}  // namespace ConsentNotificationKey

// Told after each committed policy change.
class ConsentNotifying {
  public:
    virtual ~ConsentNotifying() = default;
    virtual void consentChanged(ConsentPolicyScope scope,
                                const std::optional<std::string>& scopeKey) const = 0;
};

// Posts "tembra.consentChanged" with no sender, synchronously on the caller's thread.
class DefaultConsentNotifier final : public ConsentNotifying {
  public:
    // The centre must outlive the notifier; the application passes the process's default centre.
    explicit DefaultConsentNotifier(NotificationCenter& center) : center_(&center) {}

    void consentChanged(ConsentPolicyScope scope,
                        const std::optional<std::string>& scopeKey) const override;

    NotificationCenter& center() const { return *center_; }

  private:
    NotificationCenter* center_;
};

// The user's recording-consent policies ("consent_policies") gathered into one snapshot with the
// retention windows, and written one policy at a time. Every write that succeeds is followed by
// exactly one notification; a failure (TembraDatabaseError) posts nothing.
struct ConsentRepository {
    std::shared_ptr<ConsentPolicyRepository> policies;
    RetentionSettings retention;
    std::shared_ptr<const ConsentNotifying> notifier;
    TembraLogger log{"consent"};

    ConsentRepository(std::shared_ptr<ConsentPolicyRepository> policies,
                      RetentionSettings retention,
                      std::shared_ptr<const ConsentNotifying> notifier);

    ConsentPolicySnapshot snapshot() const;
    // The snapshot and the stored override of the meeting with that key (its calendar event id).
    std::pair<ConsentPolicySnapshot, std::optional<ConsentRule>> snapshot(
        const std::optional<std::string>& meetingKey) const;

    void setGlobalDefault(ConsentRule rule) const;
    void setPersonRule(const std::string& personId, ConsentRule rule) const;
    void removePersonRule(const std::string& personId) const;
    void setMeetingOverride(const std::string& meetingKey, ConsentRule rule) const;
    void clearMeetingOverride(const std::string& meetingKey) const;
    void setNeverRecordAudio(bool enabled) const;
    void setRedactPersonalEmails(bool enabled) const;
    void setAutoDeleteAfterDays(std::int64_t days) const;
    void setTrashAutoDeleteAfterDays(std::int64_t days) const;

  private:
    void upsert(ConsentPolicyScope scope, const std::optional<std::string>& scopeKey,
                std::string rule) const;
    void remove(ConsentPolicyScope scope, const std::optional<std::string>& scopeKey) const;
};

}  // namespace TembraCore
