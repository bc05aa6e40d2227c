#include "TembraCore/Sync/SyncTableBindingFactory.h"

#include "TembraCore/Sync/NaturalKeyQueries.h"
#include "TembraCore/Sync/SyncTableBindingBuilder.h"

namespace TembraCore {

SyncBindingDependencies SyncBindingDependencies::make(
    std::shared_ptr<SQLite::Pool> pool, const IdentityContext& identity,
    std::shared_ptr<const AuthorizationPolicy> policy, RepositoryTelemetry telemetry) {
    const auto make = [&]<class Repository>(std::shared_ptr<Repository>& field) {
        field = std::make_shared<Repository>(pool, identity, policy, telemetry);
    };
    SyncBindingDependencies out;
    make(out.transcriptions);
    make(out.segments);
    make(out.summaries);
    make(out.actionItems);
    make(out.persons);
    make(out.participations);
    make(out.wikiEntries);
    make(out.reminderPreferences);
    make(out.eventReminderOverrides);
    make(out.eventReminderLeadTimes);
    make(out.accountState);
    make(out.terms);
    make(out.courses);
    make(out.classSessions);
    make(out.coursework);
    make(out.notebooks);
    make(out.notes);
    make(out.noteAttachments);
    make(out.speakerAttributions);
    make(out.actionItemPrefs);
    return out;
}

namespace SyncTableBindingFactory {

namespace binding_factory_detail {

// The natural key of a row of `Record`; nothing for a row of another table.
template <class Record, class KeyOf>
std::function<std::optional<std::string>(const AnyUserOwnedRecord&)> keyOfRecord(KeyOf keyOf) {
    return [keyOf](const AnyUserOwnedRecord& row) -> std::optional<std::string> {
        const Record* record = row.as<Record>();
        if (!record)
            return std::nullopt;
        return keyOf(*record);
    };
}

// Runs one natural-key query in a read of the repository and type-erases its rows.
template <class Repository, class Query>
auto readRows(std::shared_ptr<Repository> repository, Query query) {
    return [repository, query](const std::string& key) {
        auto rows = repository->read([&](SQLite::Connection& db) { return query(db, key); });
        return std::vector<AnyUserOwnedRecord>(std::make_move_iterator(rows.begin()),
                                               std::make_move_iterator(rows.end()));
    };
}

template <class Repository, class Query>
auto readKeys(std::shared_ptr<Repository> repository, Query query) {
    return [repository, query] {
        return repository->read([&](SQLite::Connection& db) { return query(db); });
    };
}

// The record type a repository stores, for deduction only.
template <class Record>
Record recordTypeOf(const SyncedRepository<Record>*);

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

}  // namespace binding_factory_detail

using namespace binding_factory_detail;
namespace Keys = NaturalKeyQueries;

std::map<std::string, SyncNaturalKeyBinding> naturalKeyBindings(
    const SyncBindingDependencies& dependencies) {
    std::map<std::string, SyncNaturalKeyBinding> keys;

    const auto persons = dependencies.persons;
    keys["persons"] = {
        // A person merged into another no longer stands for its address: the live lookups and
        // the duplicate query pass it over, so grouping it would fold the survivor into itself.
        keyOfRecord<Person>([](const Person& p) -> std::optional<std::string> {
            if (p.mergedIntoPersonId)
                return std::nullopt;
            return p.canonicalEmail;
        }),
        readRows(persons, [](SQLite::Connection& db,
                             const std::string& key) { return Keys::livePersons(db, key); }),
        readKeys(persons,
                 [](SQLite::Connection& db) { return Keys::duplicateCanonicalEmails(db); }),
        [persons](const AnyUserOwnedRecord& survivor,
                  const std::vector<AnyUserOwnedRecord>& twins) {
            const auto mismatch = [] {
                return SyncError::permanent("natural-key merge type mismatch for persons");
            };
            const Person* winner = survivor.as<Person>();
            if (!winner)
                throw mismatch();
            std::vector<Person> losers;
            for (const auto& twin : twins) {
                const Person* loser = twin.as<Person>();
                if (!loser)
                    throw mismatch();
                losers.push_back(*loser);
            }
            persons->mergeNaturalKeyDuplicates(*winner, losers);
        },
    };

    keys["person_participations"] = {
        keyOfRecord<PersonParticipation>(
            [](const PersonParticipation& p) -> std::optional<std::string> {
                // A present but empty UID is no key at all, not a fall-back to the source event.
                if (p.icalUid && p.icalUid->empty())
                    return std::nullopt;
                return Keys::participationNaturalKey(p.personId, p.icalUid,
                                                     nonEmpty(p.sourceEventId));
            }),
        readRows(dependencies.participations,
                 [](SQLite::Connection& db, const std::string& key) {
                     return Keys::liveParticipations(db, key);
                 }),
        readKeys(dependencies.participations,
                 [](SQLite::Connection& db) { return Keys::duplicateParticipationKeys(db); }),
        {},
    };

    keys["account_state"] = {
        keyOfRecord<AccountStateEntry>(
            [](const AccountStateEntry& e) -> std::optional<std::string> {
                if (e.key.empty())
                    return std::nullopt;
                return e.key;
            }),
        readRows(dependencies.accountState,
                 [](SQLite::Connection& db, const std::string& key) {
                     return Keys::liveAccountState(db, key);
                 }),
        readKeys(dependencies.accountState,
                 [](SQLite::Connection& db) { return Keys::duplicateAccountStateKeys(db); }),
        {},
    };

    keys["event_reminder_overrides"] = {
        keyOfRecord<EventReminderOverride>(
            [](const EventReminderOverride& o) { return o.calendarEventId; }),
        readRows(dependencies.eventReminderOverrides,
                 [](SQLite::Connection& db, const std::string& key) {
                     return Keys::liveOverrides(db, key);
                 }),
        readKeys(dependencies.eventReminderOverrides,
                 [](SQLite::Connection& db) { return Keys::duplicateOverrideEventIds(db); }),
        {},
    };

    keys["event_reminder_lead_times"] = {
        keyOfRecord<EventReminderLeadTime>(
            [](const EventReminderLeadTime& l) -> std::optional<std::string> {
                const auto overrideId = nonEmpty(l.overrideId);
                if (!overrideId)
                    return std::nullopt;
                return Keys::leadTimeNaturalKey(*overrideId, l.leadMinutes);
            }),
        readRows(dependencies.eventReminderLeadTimes,
                 [](SQLite::Connection& db, const std::string& key) {
                     return Keys::liveLeadTimes(db, key);
                 }),
        readKeys(dependencies.eventReminderLeadTimes,
                 [](SQLite::Connection& db) { return Keys::duplicateLeadTimeKeys(db); }),
        {},
    };

    keys["action_item_prefs"] = {
        keyOfRecord<ActionItemPref>([](const ActionItemPref& p) -> std::optional<std::string> {
            if (p.icalUid.empty())
                return std::nullopt;
            return p.icalUid;
        }),
        readRows(dependencies.actionItemPrefs,
                 [](SQLite::Connection& db, const std::string& key) {
                     return Keys::liveActionItemPrefs(db, key);
                 }),
        readKeys(dependencies.actionItemPrefs,
                 [](SQLite::Connection& db) { return Keys::duplicateActionItemPrefUids(db); }),
        {},
    };
    return keys;
}

SyncTableRegistry makeRegistry(std::string zoneName, const SyncBindingDependencies& dependencies) {
    auto keys = naturalKeyBindings(dependencies);
    const auto keyFor = [&](const char* table) -> std::optional<SyncNaturalKeyBinding> {
        const auto found = keys.find(table);
        if (found == keys.end())
            return std::nullopt;
        return found->second;
    };
    const auto bind = [&]<class Repository>(const std::shared_ptr<Repository>& repository) {
        using Record = decltype(recordTypeOf(repository.get()));
        std::shared_ptr<SyncedRepository<Record>> base = repository;
        return binding<Record>(std::move(base),
                               keyFor(std::string(Record::databaseTableName).c_str()));
    };
    std::vector<SyncTableBinding> bindings;
    bindings.reserve(20);
    bindings.push_back(bind(dependencies.transcriptions));
    bindings.push_back(bind(dependencies.segments));
    bindings.push_back(bind(dependencies.summaries));
    bindings.push_back(bind(dependencies.actionItems));
    bindings.push_back(bind(dependencies.persons));
    bindings.push_back(bind(dependencies.participations));
    bindings.push_back(bind(dependencies.wikiEntries));
    bindings.push_back(bind(dependencies.reminderPreferences));
    bindings.push_back(bind(dependencies.eventReminderOverrides));
    bindings.push_back(bind(dependencies.eventReminderLeadTimes));
    bindings.push_back(bind(dependencies.accountState));
    bindings.push_back(bind(dependencies.terms));
    bindings.push_back(bind(dependencies.courses));
    bindings.push_back(bind(dependencies.classSessions));
    bindings.push_back(bind(dependencies.coursework));
    bindings.push_back(bind(dependencies.notebooks));
    bindings.push_back(bind(dependencies.notes));
    bindings.push_back(bind(dependencies.noteAttachments));
    bindings.push_back(bind(dependencies.speakerAttributions));
    bindings.push_back(bind(dependencies.actionItemPrefs));
    return SyncTableRegistry(std::move(zoneName), std::move(bindings));
}

}  // namespace SyncTableBindingFactory

}  // namespace TembraCore
