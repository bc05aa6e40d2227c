#include <algorithm>
#include <limits>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace person_merge_detail {

bool isLiveUnmerged(const Person& person) {
    return !person.deletedAt && !person.mergedIntoPersonId;
}

std::string lowercasedText(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// The part after the last at sign, empty parts ignored; nothing without an address.
std::optional<std::string> domainOf(const std::optional<std::string>& canonicalEmail) {
    if (!canonicalEmail)
        return std::nullopt;
    const auto& address = *canonicalEmail;
    auto end = address.size();
    while (end > 0 && address[end - 1] == '@')
        --end;
    if (end == 0)
        return std::nullopt;
    const auto at = address.rfind('@', end - 1);
    const auto begin = at == std::string::npos ? 0 : at + 1;
    return address.substr(begin, end - begin);
}

std::optional<std::int64_t> earlier(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

std::optional<std::int64_t> later(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

// A version at the top of the range cannot be raised; the write fails and rolls back whole.
template <class Record>
void requireRaisableVersion(const Record& record) {
    if (record.version == std::numeric_limits<std::int64_t>::max())
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
}

std::optional<Person> fetchPerson(SQLite::Connection& db, const std::string& id) {
    const auto row = db.fetchOne("SELECT * FROM persons WHERE id = ?", {id});
    if (!row)
        return std::nullopt;
    return Person::fromRow(*row);
}

}  // namespace person_merge_detail

Person PersonRepository::merge(const std::string& loserId, const std::string& winnerId) {
    if (loserId == winnerId)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    return write(MutationOp::update, [&](SQLite::Connection& db) {
        auto loser = person_merge_detail::fetchPerson(db, loserId);
        if (!loser || !person_merge_detail::isLiveUnmerged(*loser))
            throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
        auto winner = person_merge_detail::fetchPerson(db, winnerId);
        if (!winner || !person_merge_detail::isLiveUnmerged(*winner))
            throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
        repointParticipations(loser->id, winner->id, db);
        markMerged(std::move(*loser), winner->id, db);
        return refreshMergedStats(std::move(*winner), db);
    });
}

void PersonRepository::mergeNaturalKeyDuplicates(const Person& winner,
                                                 const std::vector<Person>& losers) {
    const bool carriesWinner = std::any_of(losers.begin(), losers.end(),
                                           [&](const Person& p) { return p.id == winner.id; });
    if (losers.empty() || carriesWinner)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    write(MutationOp::update, [&](SQLite::Connection& db) {
        for (const auto& loser : losers) {
            auto stored = person_merge_detail::fetchPerson(db, loser.id);
            if (!stored)
                markMerged(loser, winner.id, db);
            else if (person_merge_detail::isLiveUnmerged(*stored))
                markMerged(std::move(*stored), winner.id, db);
        }
        auto storedWinner = person_merge_detail::fetchPerson(db, winner.id);
        if (!storedWinner) {
            saveRow(db, winner);
            storedWinner = winner;
        } else if (!person_merge_detail::isLiveUnmerged(*storedWinner)) {
            throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
        }
        for (const auto& loser : losers)
            repointParticipations(loser.id, winner.id, db);
        refreshMergedStats(std::move(*storedWinner), db);
    });
}

std::vector<Person> PersonRepository::mergeCandidates(const std::string& personId,
                                                      const std::string& query,
                                                      std::int64_t limit) {
    auto [subject, everyone] = read([&](SQLite::Connection& db) {
        auto person = fetchRecord(db, "SELECT * FROM persons WHERE id = ? AND deleted_at IS NULL",
                                  {personId});
        std::vector<Person> others;
        if (person)
            others = fetchRecords(db,
                                  "SELECT * FROM persons WHERE deleted_at IS NULL AND "
                                  "merged_into_person_id IS NULL AND id != ? ORDER BY updated_at "
                                  "DESC",
                                  {personId});
        return std::pair(std::move(person), std::move(others));
    });
    if (!subject)
        return {};

    const auto needle = person_merge_detail::lowercasedText(trimmedWhiteSpace(query));
    std::vector<Person> matches;
    for (auto& candidate : everyone) {
        const auto email = candidate.canonicalEmail ? candidate.canonicalEmail : candidate.rawEmail;
        if (needle.empty() ||
            person_merge_detail::lowercasedText(candidate.displayName.value_or("")).find(needle) !=
                std::string::npos ||
            person_merge_detail::lowercasedText(email.value_or("")).find(needle) !=
                std::string::npos)
            matches.push_back(std::move(candidate));
    }
    if (const auto domain = person_merge_detail::domainOf(subject->canonicalEmail))
        std::stable_partition(matches.begin(), matches.end(), [&](const Person& candidate) {
            return person_merge_detail::domainOf(candidate.canonicalEmail) == domain;
        });
    matches.resize(
        std::min(matches.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))));
    return matches;
}

void PersonRepository::writeMergeUpdate(Person& person, SQLite::Connection& db) {
    person_merge_detail::requireRaisableVersion(person);
    stampEnvelope(person, identity(), false);
    writeRow(person, false, db);
    enqueue(person, MutationOp::update, db);
}

void PersonRepository::markMerged(Person loser, const std::string& winnerId,
                                  SQLite::Connection& db) {
    loser.mergedIntoPersonId = winnerId;
    writeMergeUpdate(loser, db);
    log().debug("persons merge id=" + loser.id + " into=" + winnerId);
}

void PersonRepository::repointParticipations(const std::string& loserId,
                                             const std::string& winnerId, SQLite::Connection& db) {
    using Participations = SyncedRepository<PersonParticipation>;
    const auto rows = db.fetchAll(
        "SELECT * FROM person_participations WHERE person_id = ? AND deleted_at IS NULL",
        {loserId});
    for (const auto& row : rows) {
        auto participation = PersonParticipation::fromRow(row);
        person_merge_detail::requireRaisableVersion(participation);
        participation.personId = winnerId;
        Participations::stampEnvelope(participation, identity(), false);
        db.save(std::string(PersonParticipation::databaseTableName), participation.columnValues(),
                {"id"});
        SyncQueue::enqueue(
            db, PersonParticipation::databaseTableName, participation.id, MutationOp::update,
            [&participation] { return TembraCore::syncPayloadJSON(participation); },
            identity().accountId);
    }
}

Person PersonRepository::refreshMergedStats(Person winner, SQLite::Connection& db) {
    winner.meetingCount = distinctMeetingCount(winner.id, db);
    const auto span = meetingSpan(winner.id, db);
    winner.firstSeenAtMs = person_merge_detail::earlier(winner.firstSeenAtMs, span.firstMs);
    winner.lastSeenAtMs = person_merge_detail::later(winner.lastSeenAtMs, span.lastMs);
    writeMergeUpdate(winner, db);
    return winner;
}

}  // namespace TembraCore
