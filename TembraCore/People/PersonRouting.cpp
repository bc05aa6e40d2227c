#include "TembraCore/People/PersonRouting.h"

#include <set>
#include <utility>

#include "TembraCore/People/EmailCanonicalizer.h"

namespace TembraCore {

PersonRouting::PersonRouting(std::shared_ptr<PersonRepository> persons, int maxMergeHops)
    : persons_(std::move(persons)), maxMergeHops_(maxMergeHops) {}

PersonRouteResult PersonRouting::resolve(const PersonTarget& target) const {
    if (target.kind == PersonTarget::Kind::id)
        return resolveId(target.value);
    return resolveEmail(target.value);
}

PersonRouteResult PersonRouting::resolveId(const std::string& personId) const {
    auto current = persons_->fetch(personId);
    if (!current) {
        log_.debug("navigateToPerson: id not found");
        return PersonRouteResult::notFound();
    }
    for (int hops = 0; current->mergedIntoPersonId && hops < maxMergeHops_; ++hops) {
        auto survivor = persons_->fetch(*current->mergedIntoPersonId);
        // A survivor that is gone leaves the reference on the last live person of the chain.
        if (!survivor)
            break;
        current = std::move(survivor);
    }
    const bool followedMerge = current->id != personId;
    log_.debug(std::string("navigateToPerson resolved by id (followedMerge=") +
               (followedMerge ? "true" : "false") + ")");
    return PersonRouteResult::resolved(current->id);
}

PersonRouteResult PersonRouting::resolveEmail(const std::string& email) const {
    const auto canonical = EmailCanonicalizer::canonicalize(email);
    const auto* address = canonical.address();
    if (!address) {
        log_.debug("navigateToPerson: uncanonicalizable email");
        return PersonRouteResult::noHistory(std::nullopt);
    }
    const auto holder = persons_->person(*address);
    if (!holder) {
        log_.debug("navigateToPerson: no history for canonical email");
        return PersonRouteResult::noHistory(*address);
    }
    log_.debug("navigateToPerson resolved by email");
    return PersonRouteResult::resolved(holder->id);
}

std::map<std::string, std::string> PersonRouting::resolveByEmails(
    const std::vector<std::string>& emails) const {
    std::map<std::string, std::string> resolved;
    if (emails.empty())
        return resolved;
    std::vector<std::pair<std::string, std::string>> pairs;  // (as given, canonical)
    std::set<std::string> distinct;
    for (const auto& email : emails) {
        const auto canonical = EmailCanonicalizer::canonicalize(email);
        if (const auto* address = canonical.address()) {
            pairs.emplace_back(email, *address);
            distinct.insert(*address);
        }
    }
    const auto found =
        persons_->persons(std::vector<std::string>(distinct.begin(), distinct.end()));
    for (const auto& pair : pairs) {
        const auto holder = found.find(pair.second);
        if (holder != found.end())
            resolved[pair.first] = holder->second.id;
    }
    log_.debug("navigateToPerson resolved by email batch=" + std::to_string(emails.size()) +
               " resolved=" + std::to_string(resolved.size()));
    return resolved;
}

}  // namespace TembraCore
