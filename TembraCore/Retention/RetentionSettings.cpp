#include "TembraCore/Retention/RetentionSettings.h"

#include <algorithm>
#include <limits>
#include <string>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

std::string_view rawValue(RetentionSettings::Key key) {
    switch (key) {
        case RetentionSettings::Key::autoDeleteAfterDays:
            return "auto_delete_after_days";
        case RetentionSettings::Key::trashAutoDeleteAfterDays:
            return "trash_auto_delete_after_days";
    }
    return {};
}

std::optional<RetentionSettings::Key> retentionKeyFromRawValue(std::string_view text) {
    for (auto key : RetentionSettings::allKeys)
        if (rawValue(key) == text)
            return key;
    return std::nullopt;
}

RetentionSettings::RetentionSettings(std::shared_ptr<AccountStateRepository> repository)
    : repository(std::move(repository)) {}

std::optional<std::int64_t> RetentionSettings::parseWholeNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulated as a negative number, whose range holds the magnitude of every int64.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value < (lowest + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == lowest)
        return std::nullopt;
    return -value;
}

std::int64_t RetentionSettings::clampDays(std::int64_t days) {
    return std::clamp<std::int64_t>(days, 0, maximumRetentionDays);
}

std::optional<AccountStateEntry> RetentionSettings::liveEntry(Key key) const {
    return repository->read([&](SQLite::Connection& db) -> std::optional<AccountStateEntry> {
        const auto row =
            db.fetchOne("SELECT * FROM account_state WHERE key = ? AND deleted_at IS NULL LIMIT 1",
                        {std::string(rawValue(key))});
        if (!row)
            return std::nullopt;
        return AccountStateEntry::fromRow(*row);
    });
}

std::int64_t RetentionSettings::window(Key key, std::int64_t fallback) const {
    const auto entry = liveEntry(key);
    if (!entry || !entry->value || entry->value->empty())
        return fallback;
    const auto number = parseWholeNumber(*entry->value);
    if (!number)
        return fallback;
    return clampDays(*number);
}

void RetentionSettings::setWindow(Key key, std::int64_t days, std::string_view logPrefix) const {
    auto stored = liveEntry(key);
    AccountStateEntry entry =
        stored ? std::move(*stored) : AccountStateEntry::make(std::string(rawValue(key)), {});
    const auto clamped = clampDays(days);
    entry.value = std::to_string(clamped);
    repository->insert(std::move(entry));
    log.debug(std::string(logPrefix) + std::to_string(clamped));
}

std::int64_t RetentionSettings::retentionDays() const {
    return window(Key::autoDeleteAfterDays, defaultRetentionDays);
}

std::int64_t RetentionSettings::trashRetentionDays() const {
    return window(Key::trashAutoDeleteAfterDays, defaultTrashRetentionDays);
}

void RetentionSettings::setRetentionDays(std::int64_t days) const {
    setWindow(Key::autoDeleteAfterDays, days, "retention window set days=");
}

void RetentionSettings::setTrashRetentionDays(std::int64_t days) const {
    setWindow(Key::trashAutoDeleteAfterDays, days, "trash retention window set days=");
}

PrivacyPosture::PrivacyPosture(const ConsentPolicySnapshot& snapshot)
    : capture(snapshot.neverRecordAudio ? Capture::recordingOff : Capture::onDevice),
      retention(snapshot.autoDeleteAfterDays >= 1 ? Retention::after(snapshot.autoDeleteAfterDays)
                                                  : Retention::off()),
      redactsPersonalEmails(snapshot.redactPersonalEmails) {}

}  // namespace TembraCore
