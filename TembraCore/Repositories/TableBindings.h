#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Models/AccountStateRecords.h"
#include "TembraCore/Models/PeopleRecords.h"
#include "TembraCore/Models/ReminderRecords.h"
#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Models/SummaryRecords.h"
#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/Models/WikiRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

// The repositories of single user-owned tables: each binds one record type to its table and adds
// that table's own queries; the write rules are those of SyncedRepository.

class TranscriptionRepository : public SyncedRepository<Transcription> {
  public:
    TranscriptionRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                            std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                            RepositoryTelemetry telemetry);
};

// Bound to its table only for now: segment writes still go through the plain row hooks, so they
// do not yet keep the segment full-text index in step.
class TranscriptSegmentRepository : public SyncedRepository<TranscriptSegment> {
  public:
    TranscriptSegmentRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                RepositoryTelemetry telemetry);
};

// One hit of the transcript full-text search.
struct SegmentSearchRow {
    TranscriptSegment segment;
    std::string snippet;
    double rank = 0;

    bool operator==(const SegmentSearchRow&) const = default;
};

class SummaryRepository : public SyncedRepository<Summary> {
  public:
    SummaryRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                      std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                      RepositoryTelemetry telemetry);

    // The live summaries of one recording, in no particular order.
    std::vector<Summary> summaries(const std::string& transcriptionId);

    // A summary from another device is searchable at once: its full-text row is rebuilt in the
    // same transaction.
    void writeRemoteRow(Summary& record, SQLite::Connection& db) override;
};

class ActionItemRepository : public SyncedRepository<ActionItem> {
  public:
    ActionItemRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                         std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                         RepositoryTelemetry telemetry);

    // The live action items of one recording, in no particular order.
    std::vector<ActionItem> actionItems(const std::string& transcriptionId);
};

class ActionItemPrefRepository : public SyncedRepository<ActionItemPref> {
  public:
    ActionItemPrefRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                             std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                             RepositoryTelemetry telemetry);
};

class SpeakerAttributionRepository : public SyncedRepository<SpeakerAttribution> {
  public:
    SpeakerAttributionRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                 std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                 RepositoryTelemetry telemetry);

    // The live attribution of one voice of a recording.
    std::optional<SpeakerAttribution> attribution(const std::string& transcriptionId,
                                                  const std::string& subSpeakerId);
    // Every live attribution of a recording, in no particular order.
    std::vector<SpeakerAttribution> attributions(const std::string& transcriptionId);
};

class PersonRepository : public SyncedRepository<Person> {
  public:
    PersonRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                     std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                     RepositoryTelemetry telemetry);
};

class PersonParticipationRepository : public SyncedRepository<PersonParticipation> {
  public:
    PersonParticipationRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                  std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                  RepositoryTelemetry telemetry);
};

class AccountStateRepository : public SyncedRepository<AccountStateEntry> {
  public:
    AccountStateRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                           std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                           RepositoryTelemetry telemetry);
};

class ReminderPreferencesRepository : public SyncedRepository<ReminderPreferences> {
  public:
    ReminderPreferencesRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                  std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                  RepositoryTelemetry telemetry);
};

class EventReminderOverrideRepository : public SyncedRepository<EventReminderOverride> {
  public:
    EventReminderOverrideRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                    RepositoryTelemetry telemetry);
};

class EventReminderLeadTimeRepository : public SyncedRepository<EventReminderLeadTime> {
  public:
    EventReminderLeadTimeRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                    std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                    RepositoryTelemetry telemetry);
};

// Reminders scheduled on this device: stamped and soft-deleted like every user-owned row, but the
// table is not synced, so its writes queue nothing.
class ScheduledReminderRepository : public SyncedRepository<ScheduledReminder> {
  public:
    ScheduledReminderRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                                std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                                RepositoryTelemetry telemetry);
};

class WikiEntryRepository : public SyncedRepository<WikiEntry> {
  public:
    WikiEntryRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity,
                        std::shared_ptr<const AuthorizationPolicy> authorizationPolicy,
                        RepositoryTelemetry telemetry);
};

// The account's stored voiceprints: a local table without envelope, so rows are removed for good.
class KnownSpeakerRepository : public BaseRepository<KnownSpeaker> {
  public:
    using BaseRepository::BaseRepository;

    // Removes every voiceprint in one write; returns how many there were.
    std::int64_t deleteAll();
};

}  // namespace TembraCore
