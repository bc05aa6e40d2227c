#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/PersonRepository.h"

namespace TembraCore {

// What a person page is opened from: a person id, or an e-mail address as typed.
struct PersonTarget {
    enum class Kind { id, email };

    Kind kind = Kind::id;
    std::string value;

    static PersonTarget id(std::string personId) { return {Kind::id, std::move(personId)}; }
    static PersonTarget email(std::string address) { return {Kind::email, std::move(address)}; }

    bool operator==(const PersonTarget&) const = default;
};

// Where a reference leads.
struct PersonRouteResult {
    enum class Kind {
        resolved,   // `value` is the person id to open
        noHistory,  // no live, unmerged person has the address; `value` is the canonical address,
                    // absent when the address could not be canonicalised
        notFound,   // no live person has the id
    };

    Kind kind = Kind::notFound;
    std::optional<std::string> value;

    static PersonRouteResult resolved(std::string personId) {
        return {Kind::resolved, std::move(personId)};
    }
    static PersonRouteResult noHistory(std::optional<std::string> canonicalEmail) {
        return {Kind::noHistory, std::move(canonicalEmail)};
    }
    static PersonRouteResult notFound() { return {Kind::notFound, std::nullopt}; }

    bool operator==(const PersonRouteResult&) const = default;
};

// Turns a person reference into the person page to open, following merges to the survivor.
class PersonRouting {
  public:
    static constexpr int applicationMergeHops = 16;

    explicit PersonRouting(std::shared_ptr<PersonRepository> persons,
                           int maxMergeHops = applicationMergeHops);

    PersonRouteResult resolve(const PersonTarget& target) const;
    // Addresses (as given) that belong to a live, unmerged person, mapped to that person's id.
    std::map<std::string, std::string> resolveByEmails(
        const std::vector<std::string>& emails) const;

  private:
    PersonRouteResult resolveId(const std::string& personId) const;
    PersonRouteResult resolveEmail(const std::string& email) const;

    std::shared_ptr<PersonRepository> persons_;
    TembraLogger log_{"people"};
    int maxMergeHops_;
};

}  // namespace TembraCore

template <>
struct std::hash<TembraCore::PersonTarget> {
    std::size_t operator()(const TembraCore::PersonTarget& target) const noexcept {
        const std::size_t isEmail = target.kind == TembraCore::PersonTarget::Kind::email ? 1 : 0;
        return isEmail * 0x9e3779b97f4a7c15ULL ^ std::hash<std::string>{}(target.value);
    }
};
