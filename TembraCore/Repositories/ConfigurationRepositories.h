#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Models/AccountRecords.h"
#include "TembraCore/Models/CalendarRecords.h"
#include "TembraCore/Models/PreferenceRecords.h"
#include "TembraCore/Repositories/BaseRepository.h"

namespace TembraCore {

// Compiled once, in ConfigurationRepositories.cpp.
extern template class BaseRepository<KnownAccount>;
extern template class BaseRepository<AppPref>;
extern template class BaseRepository<CalendarSyncState>;
extern template class BaseRepository<EventDescriptionOverview>;
extern template class BaseRepository<MurmoraDownloadState>;

// Accounts known on this device (global file). `delete_(userSub)` of the base removes an account
// and, by the cascade, its local credential.
class KnownAccountRepository final : public BaseRepository<KnownAccount> {
  public:
    using BaseRepository::BaseRepository;

    std::optional<KnownAccount> account(const std::string& userSub);
    // Updates the row of the same subject in place, inserting it when there is none; the row is
    // never replaced, so its local credential stays.
    void save(const KnownAccount& account);
    // The local account with exactly this e-mail text; other providers' accounts are not found.
    std::optional<KnownAccount> localAccount(const std::string& email);
    // Moves a local account and its credential to a new subject in one transaction; a subject
    // that is already taken fails with the constraint case and changes nothing.
    void rekeyLocalAccount(const std::string& from, const std::string& to);

    enum class LocalAccountInsert { inserted, accountConflict };
    // A new local account with its credential, both or neither, in one transaction. An account
    // row that breaks a constraint (its address is taken) writes nothing and answers
    // `accountConflict`; any other failure, the credential's included, is thrown.
    LocalAccountInsert insertLocalAccount(const KnownAccount& account,
                                          const LocalCredential& credential);
};

// Key-value preferences (global file). Keys of one account end with "." and the account key.
class AppPrefsRepository final : public BaseRepository<AppPref> {
  public:
    using BaseRepository::BaseRepository;

    // Stamps `updatedAt` with now and saves, replacing the key's value.
    AppPref insert(AppPref pref) override;
    std::optional<std::string> value(const std::string& key);
    Async::Task<std::optional<std::string>> valueAsync(std::string key);
    // Removes every preference of one account, no device-wide key; returns how many.
    std::int64_t deleteKeys(const std::string& accountKeySuffix);
};

// The incremental-sync position of each calendar source.
class CalendarSyncStateRepository final : public BaseRepository<CalendarSyncState> {
  public:
    using BaseRepository::BaseRepository;

    CalendarSyncState insert(CalendarSyncState state) override;
    std::optional<CalendarSyncState> state(const std::string& sourceSub);
};

// Generated overviews of event descriptions, found by event and description hash.
class EventDescriptionOverviewRepository final : public BaseRepository<EventDescriptionOverview> {
  public:
    using BaseRepository::BaseRepository;

    // Gives an empty id a new identifier and an absent generation time now, then saves.
    EventDescriptionOverview insert(EventDescriptionOverview overview) override;
    std::optional<EventDescriptionOverview> overview(const std::string& eventId,
                                                     const std::string& descriptionHash);
};

// Speech-model download state (global file). `delete_(modelId)` of the base removes a model's row.
class MurmoraDownloadStateRepository final : public BaseRepository<MurmoraDownloadState> {
  public:
    using BaseRepository::BaseRepository;

    MurmoraDownloadState insert(MurmoraDownloadState state) override;
    std::optional<MurmoraDownloadState> state(const std::string& modelId);
    std::vector<MurmoraDownloadState> allStates();
};

}  // namespace TembraCore
