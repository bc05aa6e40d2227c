#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Calendar/CalendarSourceProvider.h"
#include "TembraCore/Calendar/LocalCalendarStore.h"
#include "TembraCore/Models/AccountRecords.h"

// Where edits can go: every connected source as a write target, with its label, its default
// reminders and whether it can be written now.
namespace TembraCore::CalendarWriteResolution {

struct Source {
    std::string sourceSub;  // a local source's is "apple:" + its identifier
    std::optional<std::string> email;
    CalendarSourceProvider provider = CalendarSourceProvider::google;
    std::optional<std::string> defaultRemindersJson;  // Google's reminder list, as stored
    std::optional<std::string> displayName;           // a local source's title

    bool operator==(const Source&) const = default;

    // The e-mail, else the display name, else the subject (empty texts skipped).
    std::string label() const;
    // The pop-up leads of the default reminders; none when absent or unreadable.
    std::vector<std::int64_t> defaultReminderLeads() const;
    bool isGoogle() const { return provider == CalendarSourceProvider::google; }
};

struct Snapshot {
    std::vector<Source> sources;  // one per account, in account order, duplicates kept
    // Two accounts of one subject can be written only when both can.
    std::map<std::string, bool> capabilityBySourceSub;

    bool operator==(const Snapshot&) const = default;

    // False for a subject the snapshot does not know.
    bool canWrite(const std::string& sourceSub) const;
};

// A local source is writable with full access and a writable calendar in its facts; a Google one
// with the events scope granted. Facts are keyed by the local identifier (no "apple:").
Snapshot snapshot(const std::vector<ConnectedAccount>& accounts,
                  std::optional<LocalCalendarAuthorization> localAuthorization,
                  const std::map<std::string, LocalCalendarSourceFacts>& localFacts);
Source source(const ConnectedAccount& account,
              const std::map<std::string, LocalCalendarSourceFacts>& localFacts);
// The account's label as a write target.
std::string resolve(const ConnectedAccount& account,
                    const std::map<std::string, LocalCalendarSourceFacts>& localFacts);

}  // namespace TembraCore::CalendarWriteResolution
