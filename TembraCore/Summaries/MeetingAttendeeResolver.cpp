#include "TembraCore/Summaries/MeetingAttendeeResolver.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace attendee_resolver_detail {

std::string branch(const std::string& condition, const std::string& placeholders) {
    return "SELECT t.id AS transcription_id, pp.person_id AS person_id, pp.is_self AS is_self\n"
           "FROM transcriptions t\n"
           "JOIN person_participations pp ON " +
           condition + "\nWHERE t.id IN (" + placeholders + ") AND t.deleted_at IS NULL";
}

std::string attendeeStatement(std::size_t idCount) {
    std::string placeholders;
    for (std::size_t i = 0; i < idCount; ++i)
        placeholders += i == 0 ? "?" : ",?";
    const std::string linked =
        branch("pp.transcription_id = t.id AND pp.deleted_at IS NULL", placeholders) +
        "\nUNION ALL\n" +
        branch(
            "t.source_event_id IS NOT NULL AND pp.source_event_id = t.source_event_id AND "
            "pp.deleted_at IS NULL",
            placeholders) +
        "\nUNION ALL\n" +
        branch("t.ical_uid IS NOT NULL AND pp.ical_uid = t.ical_uid AND pp.deleted_at IS NULL",
               placeholders);
    return "    WITH linked AS (" + linked +
           ")\nSELECT l.transcription_id, p.id AS person_id, p.display_name, p.canonical_email, "
           "MAX(l.is_self) AS is_self\nFROM linked l\nJOIN persons p ON p.id = l.person_id\n"
           "WHERE p.deleted_at IS NULL AND p.merged_into_person_id IS NULL AND p.user_sub = ?\n"
           "GROUP BY l.transcription_id, p.id, p.display_name, p.canonical_email";
}

std::string trimmedWhiteSpace(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(start, end - start);
}

std::unique_ptr<icu::Collator> caseInsensitiveCollator() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !collator)
        throw std::runtime_error("attendees: no collation for the current locale");
    collator->setStrength(icu::Collator::SECONDARY);
    return collator;
}

}  // namespace attendee_resolver_detail

std::string MeetingAttendeeResolver::attendeeLabel(const std::optional<std::string>& displayName,
                                                   const std::optional<std::string>& email) {
    if (displayName) {
        auto trimmed = attendee_resolver_detail::trimmedWhiteSpace(*displayName);
        if (!trimmed.empty())
            return trimmed;
    }
    if (email) {
        std::size_t start = 0;
        while (start <= email->size()) {
            const auto at = std::min(email->find('@', start), email->size());
            if (at > start)
                return email->substr(start, at - start);
            start = at + 1;
        }
    }
    return {};
}

std::map<std::string, std::vector<ResolvedAttendee>>
MeetingAttendeeResolver::attendeesByTranscription(SQLite::Connection& db,
                                                  const std::vector<std::string>& transcriptionIds,
                                                  const std::string& userSub) {
    using namespace attendee_resolver_detail;
    std::map<std::string, std::vector<ResolvedAttendee>> result;
    if (transcriptionIds.empty())
        return result;
    std::vector<SQLite::Value> arguments;
    arguments.reserve(transcriptionIds.size() * 3 + 1);
    for (int branchIndex = 0; branchIndex < 3; ++branchIndex)
        for (const auto& id : transcriptionIds)
            arguments.emplace_back(id);
    arguments.emplace_back(userSub);
    for (const auto& row :
         db.fetchAll(attendeeStatement(transcriptionIds.size()), std::move(arguments))) {
        ResolvedAttendee attendee;
        attendee.personId = row.text("person_id");
        attendee.label =
            attendeeLabel(row.optionalText("display_name"), row.optionalText("canonical_email"));
        attendee.isSelf = row.optionalInteger("is_self").value_or(0) != 0;
        result[row.text("transcription_id")].push_back(std::move(attendee));
    }
    const auto collator = caseInsensitiveCollator();
    for (auto& [id, attendees] : result) {
        std::ranges::stable_sort(
            attendees, [&](const ResolvedAttendee& a, const ResolvedAttendee& b) {
                UErrorCode status = U_ZERO_ERROR;
                const auto order = collator->compareUTF8(a.label, b.label, status);
                if (order != UCOL_EQUAL)
                    return order == UCOL_LESS;
                return a.personId < b.personId;
            });
    }
    return result;
}

std::vector<ResolvedAttendee> MeetingAttendeeResolver::attendees(
    const Transcription& transcription) const {
    const auto& userSub = persons->identity().userSub;
    auto byTranscription = persons->read([&](SQLite::Connection& db) {
        return attendeesByTranscription(db, {transcription.id}, userSub);
    });
    auto found = byTranscription.find(transcription.id);
    if (found == byTranscription.end())
        return {};
    return std::move(found->second);
}

ConfirmedOneToOne::ConfirmedOneToOne(const std::vector<ResolvedAttendee>& attendees) {
    if (attendees.empty())
        return;
    const ResolvedAttendee* onlyOther = nullptr;
    std::int64_t others = 0;
    for (const auto& attendee : attendees) {
        if (attendee.isSelf)
            continue;
        ++others;
        onlyOther = &attendee;
    }
    otherAttendeeCount = others;
    if (others == 1 && !onlyOther->label.empty())
        otherAttendeeName = onlyOther->label;
}

}  // namespace TembraCore
