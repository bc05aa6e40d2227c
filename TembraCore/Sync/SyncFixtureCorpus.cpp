#include "TembraCore/Sync/SyncFixtureCorpus.h"

#include <utility>
#include <vector>

#include "Platform/SQLite/SQLite.h"
#include "TembraCore/Sync/NaturalKeyQueries.h"
#include "TembraCore/Sync/SyncTableBindingFactory.h"

namespace TembraCore::SyncFixtureCorpus {

namespace sync_fixture_detail {

constexpr std::string_view meetingUid = "tembra-fixture-meeting-uid";
// Reserved for documentation: it can never reach a real person.
constexpr std::string_view personEmail = "tembra-fixture@example.invalid";
constexpr std::string_view attachmentText = "tembra-fixture attachment bytes";

void plantMeeting(SyncBindingDependencies& r, std::int64_t nowMs, std::set<std::string>& tables) {
    Transcription meeting;
    meeting.eventSnapshotTitle = "tembra-fixture meeting";
    meeting.startedAtMs = nowMs - 3'600'000;
    meeting.endedAtMs = nowMs - 3'540'000;
    meeting.state = "captured_no_summary";
    meeting = r.transcriptions->insert(meeting);
    tables.insert("transcriptions");

    TranscriptSegment segment(meeting.id, "tembra-fixture segment");
    segment.sequence = 0;
    segment.isFinal = true;
    r.segments->insert(segment);
    tables.insert("transcript_segments");

    r.summaries->insert(Summary(meeting.id, "pending"));
    tables.insert("summaries");

    ActionItem item;
    item.description = "tembra-fixture action item";
    r.actionItems->insert(item);
    tables.insert("action_items");

    r.speakerAttributions->insert(SpeakerAttribution(meeting.id, "s0", std::nullopt));
    tables.insert("speaker_attributions");

    r.actionItemPrefs->insert(ActionItemPref(std::string(meetingUid), true));
    tables.insert("action_item_prefs");
}

void plantPeople(SyncBindingDependencies& r, std::set<std::string>& tables) {
    const auto person = r.persons->insert(Person::make(std::string(personEmail), 1));
    tables.insert("persons");
    auto participation = PersonParticipation::make(person.id);
    participation.icalUid = std::string(meetingUid);
    r.participations->insert(participation);
    tables.insert("person_participations");
}

void plantReminders(SyncBindingDependencies& r, std::set<std::string>& tables) {
    r.reminderPreferences->insert(ReminderPreferences::make(false, 2, true, std::nullopt));
    tables.insert("reminder_preferences");
    const auto reminderOverride = r.eventReminderOverrides->insert(
        EventReminderOverride::make(std::string("tembra-fixture-event"), true));
    tables.insert("event_reminder_overrides");
    r.eventReminderLeadTimes->insert(EventReminderLeadTime::make(reminderOverride.id, 5));
    tables.insert("event_reminder_lead_times");
}

void plantStudent(SyncBindingDependencies& r, std::int64_t nowMs, std::set<std::string>& tables) {
    const auto term = r.terms->insert(Term("tembra-fixture term", TermKind::semester, 0, 0));
    tables.insert("terms");
    const auto course = r.courses->insert(Course(term.id, "tembra-fixture course", "teal"));
    tables.insert("courses");
    r.classSessions->insert(ClassSession(course.id, nowMs - 7'200'000, nowMs - 3'600'000));
    tables.insert("class_sessions");
    r.coursework->insert(
        Coursework(course.id, "tembra-fixture coursework", CourseworkKind::assignment));
    tables.insert("coursework");
}

void plantNotes(SyncBindingDependencies& r, const std::filesystem::path& attachmentsDirectory,
                std::set<std::string>& tables) {
    const auto notebook =
        r.notebooks->insert(Notebook::make("tembra-fixture notebook", "graphite", std::nullopt));
    tables.insert("notebooks");
    const auto note =
        r.notes->createNote(notebook.id, std::string("tembra-fixture note"), "A fixture note.");
    tables.insert("notes");
    const std::vector<std::uint8_t> bytes(attachmentText.begin(), attachmentText.end());
    r.noteAttachments->storeAttachment(
        NoteAttachment::make(note.id, "", "text/plain", "",
                             static_cast<std::int64_t>(bytes.size())),
        bytes, "txt", attachmentsDirectory);
    tables.insert("note_attachments");
}

}  // namespace sync_fixture_detail

bool isRequested(const std::optional<std::string>& environmentValue) {
    return environmentValue == "1";
}

std::set<std::string> plant(std::shared_ptr<SQLite::Pool> pool, const IdentityContext& identity,
                            std::shared_ptr<const AuthorizationPolicy> policy,
                            const std::filesystem::path& attachmentsDirectory, std::int64_t nowMs) {
    const std::string marker(markerKey);
    const bool planted = pool->read([&](SQLite::Connection& db) {
        return !NaturalKeyQueries::liveAccountState(db, marker).empty();
    });
    if (planted)
        return {};
    auto repositories = SyncBindingDependencies::make(pool, identity, std::move(policy));
    std::set<std::string> tables;
    sync_fixture_detail::plantMeeting(repositories, nowMs, tables);
    sync_fixture_detail::plantPeople(repositories, tables);
    sync_fixture_detail::plantReminders(repositories, tables);
    sync_fixture_detail::plantStudent(repositories, nowMs, tables);
    sync_fixture_detail::plantNotes(repositories, attachmentsDirectory, tables);
    repositories.wikiEntries->insert(WikiEntry{});
    tables.insert("wiki_entries");
    repositories.accountState->insert(
        AccountStateEntry::make(std::string(sampleKey), std::string("planted")));
    tables.insert("account_state");
    repositories.accountState->insert(AccountStateEntry::make(marker, std::to_string(nowMs)));
    return tables;
}

}  // namespace TembraCore::SyncFixtureCorpus
