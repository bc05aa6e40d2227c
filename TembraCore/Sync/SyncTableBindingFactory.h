#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Models/NotesRecords.h"
#include "TembraCore/Models/StudentRecords.h"
#include "TembraCore/Notes/NoteAttachmentRepository.h"
#include "TembraCore/Notes/NoteRepository.h"
#include "TembraCore/Notes/NotebookRepository.h"
#include "TembraCore/Repositories/StudentTableBindings.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Sync/SyncTableRegistry.h"

namespace TembraCore {

// The repositories of the twenty synced tables of one account, in table order.
struct SyncBindingDependencies {
    std::shared_ptr<TranscriptionRepository> transcriptions;
    std::shared_ptr<TranscriptSegmentRepository> segments;
    std::shared_ptr<SummaryRepository> summaries;
    std::shared_ptr<ActionItemRepository> actionItems;
    std::shared_ptr<PersonRepository> persons;
    std::shared_ptr<PersonParticipationRepository> participations;
    std::shared_ptr<WikiEntryRepository> wikiEntries;
    std::shared_ptr<ReminderPreferencesRepository> reminderPreferences;
    std::shared_ptr<EventReminderOverrideRepository> eventReminderOverrides;
    std::shared_ptr<EventReminderLeadTimeRepository> eventReminderLeadTimes;
    std::shared_ptr<AccountStateRepository> accountState;
    std::shared_ptr<TermRepository> terms;
    std::shared_ptr<CourseRepository> courses;
    std::shared_ptr<ClassSessionRepository> classSessions;
    std::shared_ptr<CourseworkRepository> coursework;
    std::shared_ptr<NotebookRepository> notebooks;
    std::shared_ptr<NoteRepository> notes;
    std::shared_ptr<NoteAttachmentRepository> noteAttachments;
    std::shared_ptr<SpeakerAttributionRepository> speakerAttributions;
    std::shared_ptr<ActionItemPrefRepository> actionItemPrefs;

    // Every repository over one account file, with one identity and policy.
    static SyncBindingDependencies make(std::shared_ptr<SQLite::Pool> pool,
                                        const IdentityContext& identity,
                                        std::shared_ptr<const AuthorizationPolicy> policy,
                                        RepositoryTelemetry telemetry = {});
};

namespace SyncTableBindingFactory {

// The largest page `enumerateAll` reads at once; a larger limit reads this many.
inline constexpr std::int64_t maxEnumerationPage = 10'000;

// The twenty bindings in table order, the six natural keys placed, and the zone's name.
SyncTableRegistry makeRegistry(std::string zoneName, const SyncBindingDependencies& dependencies);

// The natural keys of persons, person_participations, account_state, event_reminder_overrides,
// event_reminder_lead_times and action_item_prefs, keyed by table name.
std::map<std::string, SyncNaturalKeyBinding> naturalKeyBindings(
    const SyncBindingDependencies& dependencies);

}  // namespace SyncTableBindingFactory

}  // namespace TembraCore
