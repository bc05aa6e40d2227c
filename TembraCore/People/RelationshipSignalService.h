#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/PersonParticipationRepository.h"

namespace TembraCore {

// Whether an event's attendees include someone the user met before, cached per event id with the
// least recently used answer forgotten first. Never fails: a failed read answers false.
class RelationshipSignalService : public Async::Actor {
  public:
    // `capacity`: the most answers kept; below 1 means 1.
    RelationshipSignalService(std::shared_ptr<MetBeforeQuerying> participations,
                              std::set<std::string> selfCanonicalEmails, std::int64_t capacity);

    // `startMs`: the event's start, ms since 1970 UTC.
    Async::Task<bool> metBefore(std::vector<std::string> attendeeEmails, std::string eventId,
                                std::int64_t startMs);
    Async::Task<void> invalidate();

    // Snapshots for tests; read on the actor.
    Async::Task<std::map<std::string, bool>> cache();
    Async::Task<std::vector<std::string>> recency();

  private:
    bool computeSignal(const std::vector<std::string>& attendeeEmails, const std::string& eventId,
                       std::int64_t startMs);
    void touch(const std::string& eventId);
    void evictIfNeeded();

    std::shared_ptr<MetBeforeQuerying> participations_;
    std::set<std::string> selfCanonicalEmails_;
    std::size_t capacity_;
    TembraLogger log_{"people"};
    std::map<std::string, bool> cache_;
    std::vector<std::string> recency_;  // least to most recently used; each cache key once
};

}  // namespace TembraCore
