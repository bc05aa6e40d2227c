#include "TembraCore/Repositories/ConfigurationRepositories.h"

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

template class BaseRepository<KnownAccount>;
template class BaseRepository<AppPref>;
template class BaseRepository<CalendarSyncState>;
template class BaseRepository<EventDescriptionOverview>;
template class BaseRepository<MurmoraDownloadState>;

namespace {

// Number of characters as SQLite counts them in a text: UTF-8 lead bytes.
std::int64_t characterCount(const std::string& text) {
    std::int64_t count = 0;
    for (const unsigned char byte : text) {
        if ((byte & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

}  // namespace

std::optional<KnownAccount> KnownAccountRepository::account(const std::string& userSub) {
    return fetch(userSub);
}

void KnownAccountRepository::save(const KnownAccount& account) {
    write(MutationOp::update, [&](SQLite::Connection& db) { saveRow(db, account); });
}

std::optional<KnownAccount> KnownAccountRepository::localAccount(const std::string& email) {
    return read([&](SQLite::Connection& db) {
        return fetchRecord(
            db, "SELECT * FROM known_accounts WHERE email = ? AND provider = 'local'", {email});
    });
}

void KnownAccountRepository::rekeyLocalAccount(const std::string& from, const std::string& to) {
    write(MutationOp::update, [&](SQLite::Connection& db) {
        // local_credentials refers to known_accounts without an update action: between the two
        // updates the reference is broken, so the check waits for the commit.
        db.execute("PRAGMA defer_foreign_keys = ON");
        db.execute(
            "UPDATE known_accounts SET user_sub = ? WHERE user_sub = ? AND provider = 'local'",
            {to, from});
        db.execute("UPDATE local_credentials SET user_sub = ? WHERE user_sub = ?", {to, from});
    });
}

KnownAccountRepository::LocalAccountInsert KnownAccountRepository::insertLocalAccount(
    const KnownAccount& account, const LocalCredential& credential) {
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        try {
            insertRow(db, account);
        } catch (const SQLite::Error& error) {
            // A failed statement undoes only itself: the transaction stays open and commits empty.
            if (TembraDatabaseError::from(error).kind() ==
                TembraDatabaseError::Kind::constraintViolation)
                return LocalAccountInsert::accountConflict;
            throw;
        }
        const auto columns = credential.columnValues();
        db.execute(repositoryInsertStatement(LocalCredential::databaseTableName, columns,
                                             InsertConflict::abort),
                   bindings(columns));
        return LocalAccountInsert::inserted;
    });
}

AppPref AppPrefsRepository::insert(AppPref pref) {
    pref.updatedAt = UTCClock::nowMillis();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, pref);
        return pref;
    });
}

std::optional<std::string> AppPrefsRepository::value(const std::string& key) {
    return read([&](SQLite::Connection& db) {
        return db.fetchText("SELECT value FROM app_prefs WHERE key = ?", {key});
    });
}

Async::Task<std::optional<std::string>> AppPrefsRepository::valueAsync(std::string key) {
    return readAsync([key = std::move(key)](SQLite::Connection& db) {
        return db.fetchText("SELECT value FROM app_prefs WHERE key = ?", {key});
    });
}

std::int64_t AppPrefsRepository::deleteKeys(const std::string& accountKeySuffix) {
    return write(MutationOp::delete_, [&](SQLite::Connection& db) {
        db.execute("DELETE FROM app_prefs WHERE substr(key, -?) = ?",
                   {characterCount(accountKeySuffix) + 1, "." + accountKeySuffix});
        return static_cast<std::int64_t>(db.changes());
    });
}

CalendarSyncState CalendarSyncStateRepository::insert(CalendarSyncState state) {
    state.updatedAtMs = UTCClock::nowMillis();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, state);
        return state;
    });
}

std::optional<CalendarSyncState> CalendarSyncStateRepository::state(const std::string& sourceSub) {
    return fetch(sourceSub);
}

EventDescriptionOverview EventDescriptionOverviewRepository::insert(
    EventDescriptionOverview overview) {
    if (overview.id.empty())
        overview.id = UUIDv7::make().text();
    if (!overview.generatedAtMs)
        overview.generatedAtMs = UTCClock::nowMillis();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, overview);
        return overview;
    });
}

std::optional<EventDescriptionOverview> EventDescriptionOverviewRepository::overview(
    const std::string& eventId, const std::string& descriptionHash) {
    return read([&](SQLite::Connection& db) {
        return fetchRecord(db,
                           "SELECT * FROM event_description_overviews WHERE event_id = ? AND "
                           "description_hash = ?",
                           {eventId, descriptionHash});
    });
}

MurmoraDownloadState MurmoraDownloadStateRepository::insert(MurmoraDownloadState state) {
    state.updatedAt = UTCClock::nowMillis();
    return write(MutationOp::insert, [&](SQLite::Connection& db) {
        saveRow(db, state);
        return state;
    });
}

std::optional<MurmoraDownloadState> MurmoraDownloadStateRepository::state(
    const std::string& modelId) {
    return fetch(modelId);
}

std::vector<MurmoraDownloadState> MurmoraDownloadStateRepository::allStates() {
    return fetchAll();
}

}  // namespace TembraCore
