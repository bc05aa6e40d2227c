#include "TembraCore/Repositories/PersonRepository.h"

#include <algorithm>
#include <iterator>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "TembraCore/People/EmailCanonicalizer.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore {

namespace person_repository_detail {

constexpr std::string_view liveUnmerged = "deleted_at IS NULL AND merged_into_person_id IS NULL";

std::string lowercased(const std::string& text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

bool hasName(const Person& person) {
    return person.displayName && !person.displayName->empty();
}

// Reads `values` in parts of at most `PersonRepository::maxBoundValuesPerStatement`, each part
// bound into "<prefix>(?,?,...)<suffix>".
template <class Values, class Visit>
void forEachPart(SQLite::Connection& db, const Values& values, const std::string& prefix,
                 const std::string& suffix, Visit visit) {
    auto next = values.begin();
    while (next != values.end()) {
        std::vector<SQLite::Value> arguments;
        for (; next != values.end() &&
               arguments.size() < PersonRepository::maxBoundValuesPerStatement;
             ++next)
            arguments.emplace_back(*next);
        const auto sql = prefix + "(" + placeholders(arguments.size()) + ")" + suffix;
        for (const auto& row : db.fetchAll(sql, SQLite::Arguments(std::move(arguments))))
            visit(Person::fromRow(row));
    }
}

// An empty lookup answers without a read.
Async::Task<std::map<std::string, Person>> noPersons() {
    co_return std::map<std::string, Person>();
}

}  // namespace person_repository_detail

Person PersonRepository::resolveOrCreate(const std::optional<std::string>& displayName,
                                         const std::optional<std::string>& email) {
    const auto name =
        person_repository_detail::nonEmpty(trimmedWhiteSpace(displayName.value_or("")));
    const auto trimmedEmail =
        person_repository_detail::nonEmpty(trimmedWhiteSpace(email.value_or("")));
    std::optional<std::string> canonical;
    if (email) {
        const auto canonicalized = EmailCanonicalizer::canonicalize(trimmedEmail.value_or(""));
        if (const auto* address = canonicalized.address())
            canonical = *address;
    }
    if (!name && !canonical)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);

    if (canonical) {
        if (auto existing = personFollowingMerges(*canonical)) {
            if (!name || person_repository_detail::hasName(*existing))
                return *existing;
            existing->displayName = name;
            return insert(std::move(*existing));
        }
    }

    auto fresh = Person::make(canonical, emailCanonicalizationVersion);
    fresh.rawEmail = trimmedEmail;
    fresh.displayName = name;
    try {
        return insert(std::move(fresh));
    } catch (const TembraDatabaseError&) {
        if (!canonical)
            throw;
        // Another writer created the holder of this address between the lookup and the save,
        // and the unique index refused the second row.
        auto winner = personFollowingMerges(*canonical);
        if (!winner)
            throw;
        return *winner;
    }
}

std::optional<Person> PersonRepository::person(const std::string& canonicalEmail) {
    return read([&](SQLite::Connection& db) { return person(canonicalEmail, db); });
}

std::optional<Person> PersonRepository::person(const std::string& canonicalEmail,
                                               SQLite::Connection& db) {
    return fetchRecord(db,
                       "SELECT * FROM persons WHERE canonical_email = ? AND " +
                           std::string(person_repository_detail::liveUnmerged) + " LIMIT 1",
                       {canonicalEmail});
}

std::optional<Person> PersonRepository::personFollowingMerges(const std::string& canonicalEmail) {
    return read([&](SQLite::Connection& db) -> std::optional<Person> {
        if (auto holder = person(canonicalEmail, db))
            return holder;
        return survivorOfMergedHolder(canonicalEmail, db);
    });
}

std::optional<Person> PersonRepository::survivorOfMergedHolder(const std::string& canonicalEmail,
                                                               SQLite::Connection& db) {
    auto merged = fetchRecord(db,
                              "SELECT * FROM persons WHERE canonical_email = ? AND deleted_at IS "
                              "NULL AND merged_into_person_id IS NOT NULL ORDER BY updated_at "
                              "DESC, id DESC LIMIT 1",
                              {canonicalEmail});
    auto survivor = followMerges(std::move(merged), defaultMergeHops, db);
    // A chain longer than the hop bound ends on a person that still points on; that is no
    // survivor to hand out.
    if (survivor && survivor->mergedIntoPersonId)
        return std::nullopt;
    return survivor;
}

std::optional<Person> PersonRepository::person(const std::string& id, int maxHops) {
    return read([&](SQLite::Connection& db) {
        auto start =
            fetchRecord(db, "SELECT * FROM persons WHERE id = ? AND deleted_at IS NULL", {id});
        return followMerges(std::move(start), maxHops, db);
    });
}

std::optional<Person> PersonRepository::followMerges(std::optional<Person> current, int maxHops,
                                                     SQLite::Connection& db) {
    for (int hops = 0; current && current->mergedIntoPersonId && hops < maxHops; ++hops)
        current = fetchRecord(db, "SELECT * FROM persons WHERE id = ? AND deleted_at IS NULL",
                              {*current->mergedIntoPersonId});
    return current;
}

Async::Task<std::map<std::string, Person>> PersonRepository::persons(std::set<std::string> ids) {
    if (ids.empty())
        return person_repository_detail::noPersons();
    return readAsync([ids = std::move(ids)](SQLite::Connection& db) {
        std::map<std::string, Person> found;
        person_repository_detail::forEachPart(
            db, ids, "SELECT * FROM persons WHERE id IN ",
            " AND " + std::string(person_repository_detail::liveUnmerged),
            [&](Person person) { found.insert_or_assign(person.id, std::move(person)); });
        return found;
    });
}

std::map<std::string, Person> PersonRepository::persons(
    const std::vector<std::string>& canonicalEmails) {
    if (canonicalEmails.empty())
        return {};
    return read([&](SQLite::Connection& db) {
        std::map<std::string, Person> found;
        person_repository_detail::forEachPart(
            db, canonicalEmails, "SELECT * FROM persons WHERE canonical_email IN ",
            " AND " + std::string(person_repository_detail::liveUnmerged), [&](Person person) {
                if (person.canonicalEmail)
                    found.insert_or_assign(*person.canonicalEmail, std::move(person));
            });
        return found;
    });
}

std::vector<Person> PersonRepository::persons(const std::string& matching, std::int64_t limit) {
    auto everyone = read([](SQLite::Connection& db) {
        return fetchRecords(db, "SELECT * FROM persons WHERE " +
                                    std::string(person_repository_detail::liveUnmerged) +
                                    " ORDER BY updated_at DESC");
    });
    const auto query = person_repository_detail::lowercased(trimmedWhiteSpace(matching));
    const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    std::vector<Person> matches;
    for (auto& candidate : everyone) {
        if (matches.size() >= wanted)
            break;
        const auto email = candidate.canonicalEmail ? candidate.canonicalEmail : candidate.rawEmail;
        if (query.empty() ||
            person_repository_detail::lowercased(candidate.displayName.value_or("")).find(query) !=
                std::string::npos ||
            person_repository_detail::lowercased(email.value_or("")).find(query) !=
                std::string::npos)
            matches.push_back(std::move(candidate));
    }
    return matches;
}

namespace person_repository_detail {

constexpr std::string_view selfPersonsSQL =
    "SELECT p.id AS id FROM persons p JOIN person_participations pp ON pp.person_id = p.id "
    "WHERE p.deleted_at IS NULL AND p.merged_into_person_id IS NULL AND pp.deleted_at IS NULL "
    "AND pp.is_self = 1 GROUP BY p.id ORDER BY (p.display_name IS NULL OR p.display_name = '') "
    "ASC, p.id ASC";

std::vector<std::string> selfPersonIdsInOrder(SQLite::Connection& db) {
    std::vector<std::string> ids;
    for (const auto& row : db.fetchAll(selfPersonsSQL))
        ids.push_back(row.text("id"));
    return ids;
}

}  // namespace person_repository_detail

std::set<std::string> PersonRepository::selfPersonIds() {
    const auto ids = read(person_repository_detail::selfPersonIdsInOrder);
    return {ids.begin(), ids.end()};
}

Async::Task<std::set<std::string>> PersonRepository::selfPersonIdsAsync() {
    return readAsync([](SQLite::Connection& db) {
        const auto ids = person_repository_detail::selfPersonIdsInOrder(db);
        return std::set<std::string>(ids.begin(), ids.end());
    });
}

std::optional<std::string> PersonRepository::selfPersonId() {
    const auto ids = read(person_repository_detail::selfPersonIdsInOrder);
    if (ids.empty())
        return std::nullopt;
    return ids.front();
}

std::int64_t PersonRepository::distinctMeetingCount(const std::string& personId) {
    return read([&](SQLite::Connection& db) { return distinctMeetingCount(personId, db); });
}

std::int64_t PersonRepository::distinctMeetingCount(const std::string& personId,
                                                    SQLite::Connection& db) {
    return db
        .fetchInteger(
            "SELECT COUNT(DISTINCT COALESCE(ical_uid, source_event_id, id)) AS "
            "meeting_key FROM person_participations WHERE person_id = ? AND "
            "deleted_at IS NULL",
            {personId})
        .value_or(0);
}

PersonRepository::MeetingSpan PersonRepository::meetingSpan(const std::string& personId,
                                                            SQLite::Connection& db) {
    const auto row = db.fetchOne(
        "SELECT MIN(event_snapshot_start_ms) AS first_ms, MAX(event_snapshot_start_ms) AS "
        "last_ms FROM person_participations WHERE person_id = ? AND deleted_at IS NULL",
        {personId});
    if (!row)
        return {};
    return {row->optionalInteger("first_ms"), row->optionalInteger("last_ms")};
}

Person PersonRepository::rename(const std::string& personId, const std::string& displayName) {
    const auto name = person_repository_detail::nonEmpty(trimmedWhiteSpace(displayName));
    return write(MutationOp::update, [&](SQLite::Connection& db) {
        auto person = fetchRecord(db,
                                  "SELECT * FROM persons WHERE id = ? AND " +
                                      std::string(person_repository_detail::liveUnmerged),
                                  {personId});
        if (!person)
            throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
        person->displayName = name;
        stampEnvelope(*person, identity(), false);
        writeRow(*person, false, db);
        enqueue(*person, MutationOp::update, db);
        return *person;
    });
}

}  // namespace TembraCore
