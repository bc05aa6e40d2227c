#include "TembraCore/Calendar/CalendarWriteResolution.h"

#include "TembraCore/Calendar/CalendarWriteCapability.h"
#include "TembraCore/Calendar/RemoteCalendarEvent.h"
#include "TembraCore/Notifications/EventReminderLeads.h"

namespace TembraCore::CalendarWriteResolution {

namespace calendar_write_resolution_detail {

const LocalCalendarSourceFacts* factsOf(
    const std::string& sourceSub, const std::map<std::string, LocalCalendarSourceFacts>& facts) {
    const auto found = facts.find(localSourceIdentifier(sourceSub));
    return found == facts.end() ? nullptr : &found->second;
}

bool isWritable(const Source& source, std::optional<LocalCalendarAuthorization> authorization,
                const ConnectedAccount& account,
                const std::map<std::string, LocalCalendarSourceFacts>& localFacts) {
    if (source.isGoogle())
        return CalendarWriteCapability::canWrite(account);
    const LocalCalendarSourceFacts* facts = factsOf(source.sourceSub, localFacts);
    return authorization == LocalCalendarAuthorization::fullAccess && facts != nullptr &&
           facts->isWritable;
}

}  // namespace calendar_write_resolution_detail

std::string Source::label() const {
    if (email && !email->empty())
        return *email;
    if (displayName && !displayName->empty())
        return *displayName;
    return sourceSub;
}

std::vector<std::int64_t> Source::defaultReminderLeads() const {
    const auto reminders = RemoteReminder::decodeList(defaultRemindersJson);
    if (!reminders)
        return {};
    return EventReminderLeads::leads(*reminders);
}

bool Snapshot::canWrite(const std::string& sourceSub) const {
    const auto found = capabilityBySourceSub.find(sourceSub);
    return found != capabilityBySourceSub.end() && found->second;
}

Source source(const ConnectedAccount& account,
              const std::map<std::string, LocalCalendarSourceFacts>& localFacts) {
    Source result;
    result.sourceSub = account.sourceSub;
    result.email = account.email;
    result.defaultRemindersJson = account.defaultRemindersJson;
    result.provider = account.provider == "apple" ? CalendarSourceProvider::apple
                                                  : CalendarSourceProvider::google;
    if (!result.isGoogle())
        if (const auto* facts =
                calendar_write_resolution_detail::factsOf(account.sourceSub, localFacts))
            result.displayName = facts->title;
    return result;
}

Snapshot snapshot(const std::vector<ConnectedAccount>& accounts,
                  std::optional<LocalCalendarAuthorization> localAuthorization,
                  const std::map<std::string, LocalCalendarSourceFacts>& localFacts) {
    Snapshot result;
    for (const ConnectedAccount& account : accounts) {
        Source entry = source(account, localFacts);
        const bool writable = calendar_write_resolution_detail::isWritable(
            entry, localAuthorization, account, localFacts);
        const auto [slot, inserted] =
            result.capabilityBySourceSub.try_emplace(entry.sourceSub, writable);
        if (!inserted)
            slot->second = slot->second && writable;
        result.sources.push_back(std::move(entry));
    }
    return result;
}

std::string resolve(const ConnectedAccount& account,
                    const std::map<std::string, LocalCalendarSourceFacts>& localFacts) {
    return source(account, localFacts).label();
}

}  // namespace TembraCore::CalendarWriteResolution
