#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Summaries/SummaryFTS.h"
#include "TembraCore/Sync/SyncQueueGate.h"
#include "TembraCore/tests/Repositories/RepositoryTestSupport.h"

namespace TembraCore::Testing {

// A migrated account file with a repository per recording table, and one-line writers for the
// rows a recording owns. Every writer goes through its repository, so rows carry real envelopes,
// index entries and outbox rows.
struct RecordingStore {
    AccountDatabase database;
    std::shared_ptr<AuthorizationPolicy> policy = std::make_shared<PermissiveLoggingPolicy>();
    TranscriptionRepository transcriptions{database.pool, testIdentity(), policy,
                                           database.telemetry()};
    TranscriptSegmentRepository segments{database.pool, testIdentity(), policy,
                                         database.telemetry()};
    SummaryRepository summaries{database.pool, testIdentity(), policy, database.telemetry()};
    ActionItemRepository actionItems{database.pool, testIdentity(), policy, database.telemetry()};
    PersonRepository persons{database.pool, testIdentity(), policy, database.telemetry()};
    PersonParticipationRepository participations{database.pool, testIdentity(), policy,
                                                 database.telemetry()};
    SpeakerAttributionRepository attributions{database.pool, testIdentity(), policy,
                                              database.telemetry()};

    ~RecordingStore() { SyncQueueGate::declare(SyncQueueGate::DrainAvailability::undeclared); }

    std::string recording(const std::function<void(Transcription&)>& shape = {}) {
        Transcription value;
        value.state = "completed";
        if (shape)
            shape(value);
        return transcriptions.insert(value).id;
    }

    std::string segment(const std::string& transcriptionId, const std::string& text,
                        std::int64_t sequence = 0) {
        TranscriptSegment value(transcriptionId, text);
        value.sequence = sequence;
        return segments.insert(value).id;
    }

    // A summary with a searchable body when completed.
    std::string summary(const std::string& transcriptionId, const std::string& status,
                        std::optional<std::string> bodyJson = std::nullopt,
                        std::optional<std::int64_t> generatedAtMs = std::nullopt) {
        Summary value(transcriptionId, status);
        value.bodyJson = std::move(bodyJson);
        value.generatedAtMs = generatedAtMs;
        const auto id = summaries.insert(value).id;
        database.pool->write([&](SQLite::Connection& db) { reindexSummaryFTS(id, db); });
        return id;
    }

    std::string actionItem(const std::string& transcriptionId,
                           const std::function<void(ActionItem&)>& shape = {}) {
        ActionItem value(std::string("item"));
        value.transcriptionId = transcriptionId;
        if (shape)
            shape(value);
        return actionItems.insert(value).id;
    }

    std::string person(const std::string& name, const std::string& email,
                       std::int64_t meetingCount = 0) {
        auto value = Person::make(email, 1);
        value.displayName = name;
        value.meetingCount = meetingCount;
        return persons.insert(value).id;
    }

    std::string participation(const std::string& personId,
                              const std::function<void(PersonParticipation&)>& shape) {
        auto value = PersonParticipation::make(personId);
        shape(value);
        return participations.insert(value).id;
    }

    std::string attribution(const std::string& transcriptionId, const std::string& subSpeakerId,
                            const std::string& personId) {
        return attributions.insert(SpeakerAttribution(transcriptionId, subSpeakerId, personId)).id;
    }

    // Sets columns of one row directly, for states the writers do not produce.
    void set(const std::string& table, const std::string& assignments, const std::string& id,
             std::vector<SQLite::Value> values = {}) {
        values.emplace_back(id);
        database.pool->write([&](SQLite::Connection& db) {
            db.execute("UPDATE " + table + " SET " + assignments + " WHERE id = ?",
                       SQLite::Arguments(std::move(values)));
        });
    }

    void clearOutbox() {
        database.pool->write([](SQLite::Connection& db) { db.execute("DELETE FROM sync_queue"); });
    }

    std::int64_t count(const std::string& sql, const SQLite::Arguments& arguments = {}) {
        return database.count(sql, arguments);
    }
};

}  // namespace TembraCore::Testing
