#include "TembraCore/People/RelationshipSignalService.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/People/EmailCanonicalizer.h"

namespace TembraCore {

RelationshipSignalService::RelationshipSignalService(
    std::shared_ptr<MetBeforeQuerying> participations, std::set<std::string> selfCanonicalEmails,
    std::int64_t capacity)
    : participations_(std::move(participations)),
      selfCanonicalEmails_(std::move(selfCanonicalEmails)),
      capacity_(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1))) {}

Async::Task<bool> RelationshipSignalService::metBefore(std::vector<std::string> attendeeEmails,
                                                       std::string eventId, std::int64_t startMs) {
    co_await enter();
    const auto cached = cache_.find(eventId);
    if (cached != cache_.end()) {
        touch(eventId);
        co_return cached->second;
    }
    const bool answer = computeSignal(attendeeEmails, eventId, startMs);
    cache_[eventId] = answer;
    touch(eventId);
    evictIfNeeded();
    co_return answer;
}

Async::Task<void> RelationshipSignalService::invalidate() {
    co_await enter();
    cache_.clear();
    recency_.clear();
}

Async::Task<std::map<std::string, bool>> RelationshipSignalService::cache() {
    co_await enter();
    co_return cache_;
}

Async::Task<std::vector<std::string>> RelationshipSignalService::recency() {
    co_await enter();
    co_return recency_;
}

bool RelationshipSignalService::computeSignal(const std::vector<std::string>& attendeeEmails,
                                              const std::string& eventId, std::int64_t startMs) {
    std::vector<std::string> asked;
    for (const auto& email : attendeeEmails) {
        const auto canonical = EmailCanonicalizer::canonicalize(email);
        const auto* address = canonical.address();
        if (address == nullptr || selfCanonicalEmails_.contains(*address))
            continue;
        asked.push_back(*address);
    }
    if (asked.empty())
        return false;
    try {
        return participations_->metBefore(asked, startMs, eventId);
    } catch (const std::exception& error) {
        log_.warn("relationship signal failed (fail-quiet, no marker): event=" + eventId +
                  " attendees=" + std::to_string(asked.size()) +
                  " error=" + errorTypeName(typeid(error)));
        return false;
    }
}

void RelationshipSignalService::touch(const std::string& eventId) {
    const auto found = std::find(recency_.begin(), recency_.end(), eventId);
    if (found != recency_.end())
        recency_.erase(found);
    recency_.push_back(eventId);
}

void RelationshipSignalService::evictIfNeeded() {
    while (cache_.size() > capacity_ && !recency_.empty()) {
        cache_.erase(recency_.front());
        recency_.erase(recency_.begin());
    }
}

}  // namespace TembraCore
