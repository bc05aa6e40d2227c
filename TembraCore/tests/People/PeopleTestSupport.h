#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/People/MeetingParticipationRecorder.h"
#include "TembraCore/Repositories/ConnectedAccountRepository.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore::Testing {

// A migrated account file with the person store's repositories, all over one pool.
struct PeopleStore {
    AccountDatabase database;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    std::shared_ptr<PersonRepository> persons = std::make_shared<PersonRepository>(
        database.pool, testIdentity(), policy, database.telemetry());
    std::shared_ptr<PersonParticipationRepository> participations =
        std::make_shared<PersonParticipationRepository>(database.pool, testIdentity(), policy,
                                                        database.telemetry());
    std::shared_ptr<ConnectedAccountRepository> accounts =
        std::make_shared<ConnectedAccountRepository>(database.pool, testIdentity(), policy, false,
                                                     database.telemetry());
    TranscriptionRepository transcriptions{database.pool, testIdentity(), policy,
                                           database.telemetry()};

    ~PeopleStore() { SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared); }

    MeetingParticipationRecorder recorder(std::optional<SelfIdentity> self = std::nullopt) {
        return MeetingParticipationRecorder(persons, participations, accounts, std::move(self));
    }

    void connectAccount(const std::string& sourceSub, const std::string& email) {
        accounts->insert(ConnectedAccount::make(sourceSub, email, std::nullopt));
    }

    // A live person stored through the repository, shaped by the caller.
    Person person(const std::string& email, const std::function<void(Person&)>& shape = {}) {
        auto value = Person::make(email, 1);
        if (shape)
            shape(value);
        return persons->insert(value);
    }

    // Marks `loser` as merged into `survivor`, as a merge or a sync pull leaves it.
    void merge(const Person& loser, const std::string& survivorId) {
        auto merged = *persons->fetch(loser.id);
        merged.mergedIntoPersonId = survivorId;
        persons->applyRemote(merged, false);
    }

    PersonParticipation participation(const std::string& personId,
                                      const std::function<void(PersonParticipation&)>& shape) {
        auto value = PersonParticipation::make(personId);
        shape(value);
        return participations->insert(value);
    }

    std::string recording(const std::function<void(Transcription&)>& shape = {}) {
        Transcription value;
        value.state = "completed";
        if (shape)
            shape(value);
        return transcriptions.insert(value).id;
    }

    std::int64_t outboxRows(const std::string& table) {
        return database.count("SELECT COUNT(*) FROM sync_queue WHERE table_name = ?", {table});
    }
};

}  // namespace TembraCore::Testing
