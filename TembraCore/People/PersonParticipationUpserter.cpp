#include "TembraCore/People/PersonParticipationUpserter.h"

#include "TembraCore/People/EmailCanonicalizer.h"

namespace TembraCore {

std::optional<std::string> ParticipationEventSnapshot::participationEventId() const {
    if (sourceEventId && !sourceEventId->empty())
        return sourceEventId;
    // Without either calendar key every pass would find no earlier row and add another
    // participation; the event's own id keeps one row per person and meeting.
    if (!icalUid || icalUid->empty())
        return eventId;
    return sourceEventId;
}

PersonParticipationUpserter::PersonParticipationUpserter(
    std::shared_ptr<PersonRepository> persons,
    std::shared_ptr<PersonParticipationRepository> participations,
    std::shared_ptr<ConnectedAccountRepository> accounts)
    : persons_(std::move(persons)),
      participations_(std::move(participations)),
      accounts_(std::move(accounts)) {}

std::set<std::string> PersonParticipationUpserter::selfCanonicalEmails() {
    std::set<std::string> emails;
    for (const auto& account : accounts_->all()) {
        if (!account.email)
            continue;
        const auto canonical = EmailCanonicalizer::canonicalize(*account.email);
        if (const auto* address = canonical.address())
            emails.insert(*address);
    }
    return emails;
}

std::optional<std::string> PersonParticipationUpserter::upsert(
    const RemoteAttendee& attendee, const ParticipationEventSnapshot& snapshot,
    const std::set<std::string>& selfEmails, const std::optional<std::string>& transcriptionId,
    ExtractionSummary& summary) {
    if (!attendee.email) {
        ++summary.malformedSkips;
        return std::nullopt;
    }
    const auto canonical = EmailCanonicalizer::canonicalize(*attendee.email);
    const auto* address = canonical.address();
    if (!address) {
        ++summary.malformedSkips;
        log_.debug("participation skip: uncanonicalizable attendee on event=" +
                   snapshot.sourceEventId.value_or("-"));
        return std::nullopt;
    }
    const auto personId =
        upsertPerson(*address, *attendee.email, attendee.displayName, snapshot.startMs, summary);
    const bool isSelf = attendee.isSelf || selfEmails.contains(*address);
    upsertParticipation(personId, snapshot, {attendee, isSelf, transcriptionId}, summary);
    return personId;
}

std::string PersonParticipationUpserter::upsertPerson(const std::string& canonicalEmail,
                                                      const std::string& rawEmail,
                                                      const std::optional<std::string>& displayName,
                                                      std::optional<std::int64_t> seenAtMs,
                                                      ExtractionSummary& summary) {
    const bool hasName = displayName && !displayName->empty();
    auto existing = persons_->personFollowingMerges(canonicalEmail);
    if (!existing) {
        auto fresh = Person::make(canonicalEmail, emailCanonicalizationVersion);
        fresh.rawEmail = rawEmail;
        fresh.displayName = hasName ? displayName : std::nullopt;
        fresh.firstSeenAtMs = seenAtMs;
        fresh.lastSeenAtMs = seenAtMs;
        try {
            const auto stored = persons_->insert(std::move(fresh));
            ++summary.personsCreated;
            return stored.id;
        } catch (const TembraDatabaseError&) {
            // Another writer created the holder first; the unique index refused this row.
            const auto winner = persons_->personFollowingMerges(canonicalEmail);
            if (!winner)
                throw;
            ++summary.personsReused;
            return winner->id;
        }
    }

    bool changed = false;
    if (hasName && (!existing->displayName || existing->displayName->empty())) {
        existing->displayName = displayName;
        changed = true;
    }
    if (seenAtMs) {
        if (!existing->lastSeenAtMs || *existing->lastSeenAtMs < *seenAtMs) {
            existing->lastSeenAtMs = seenAtMs;
            changed = true;
        }
        if (!existing->firstSeenAtMs || *existing->firstSeenAtMs > *seenAtMs) {
            existing->firstSeenAtMs = seenAtMs;
            changed = true;
        }
    }
    if (changed)
        persons_->insert(*existing);
    ++summary.personsReused;
    return existing->id;
}

void PersonParticipationUpserter::upsertParticipation(const std::string& personId,
                                                      const ParticipationEventSnapshot& snapshot,
                                                      const ParticipationAttendee& attendee,
                                                      ExtractionSummary& summary) {
    const auto eventId = snapshot.participationEventId();
    const auto existing =
        participations_->existingParticipation(personId, snapshot.icalUid, eventId);
    auto row = existing ? *existing : PersonParticipation::make(personId);
    row.personId = personId;

    // An earlier occurrence of a series never overwrites the facts of a later one already kept.
    const bool refresh =
        !existing || (existing->sourceEventId && eventId && *existing->sourceEventId == *eventId) ||
        !existing->eventSnapshotStartMs ||
        (snapshot.startMs && *snapshot.startMs >= *existing->eventSnapshotStartMs);
    if (refresh) {
        row.sourceEventId = eventId;
        row.icalUid = snapshot.icalUid;
        row.sourceSub = snapshot.sourceSub;
        row.eventSnapshotTitle = snapshot.title;
        row.eventSnapshotStartMs = snapshot.startMs;
        row.isOrganizer = attendee.attendee.isOrganizer;
        row.isOptional = attendee.attendee.isOptional;
        row.responseStatus = attendee.attendee.responseStatus;
        row.isSelf = attendee.isSelf;
    }
    if (attendee.transcriptionId)
        row.transcriptionId = attendee.transcriptionId;

    if (existing && row == *existing) {
        ++summary.participationsSkipped;
        return;
    }
    participations_->insert(std::move(row));
    ++summary.participationsUpserted;
}

void PersonParticipationUpserter::refreshMeetingCount(const std::string& personId) {
    auto person = persons_->fetch(personId);
    if (!person)
        return;
    const auto count = persons_->distinctMeetingCount(personId);
    if (count == person->meetingCount)
        return;
    person->meetingCount = count;
    persons_->insert(std::move(*person));
}

}  // namespace TembraCore
