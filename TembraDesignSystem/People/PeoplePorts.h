#pragma once

// How the people screens read people, as far as the shell's composition carries them: the person
// reader with its attendee lookup, the merge port served by the same object, the people workbench's
// reader, the met-before marking of calendar events and the people routes.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/People/PersonRouting.h"

namespace TembraDesignSystem {

class PersonReading {
  public:
    virtual ~PersonReading() = default;
    // The person id of each address that belongs to a known person, keyed by the address as given.
    // May fail with an exception.
    virtual Async::Task<std::map<std::string, std::string>> personIds(
        std::vector<std::string> emails) = 0;
};

class PersonMerging {
  public:
    virtual ~PersonMerging() = default;
};

// One object serving the person pages and merges; the people screens hold it so.
class PersonReadingMerging : public PersonReading, public PersonMerging {};

class PeopleReading {
  public:
    virtual ~PeopleReading() = default;
};

// Marks calendar events whose attendees the user has met before.
class MetBeforeMarking {
  public:
    virtual ~MetBeforeMarking() = default;
};

// One person a people search found.
struct PeoplePerson {
    std::string id;
    std::string displayName;
    std::string email;
    friend bool operator==(const PeoplePerson&, const PeoplePerson&) = default;
};

// Callbacks run on the main thread.
struct PeopleRoutes {
    std::optional<TembraCore::PersonTarget> pendingTarget;
    std::function<void()> onConsume = [] {};
    // Empty: no people search.
    std::function<Async::Task<std::vector<PeoplePerson>>(std::string query)> searchPeople;
};

}  // namespace TembraDesignSystem
