#include "TembraCore/Notifications/RecordingReminderArmer.h"

#include <utility>

#include "TembraCore/Repositories/AuthorizationPolicy.h"
#include "TembraCore/Repositories/ReminderRepositories.h"

namespace TembraCore {

RecordingReminderArmer::RecordingReminderArmer(
    std::shared_ptr<EventReminderOverrideRepository> overrides,
    std::shared_ptr<EventReminderLeadTimeRepository> leadTimes)
    : overrides_(std::move(overrides)), leadTimes_(std::move(leadTimes)) {}

std::string RecordingReminderArmer::arm(const std::string& eventId) const {
    // The lead write rides in the override's transaction, so it is authorized for its own table
    // here.
    const AuthorizationRequest leadRequest{MutationOp::insert, leadTimes_->identity(),
                                           leadTimes_->tableName(), leadTimes_->hasAuditLog()};
    auto overrideId = overrides_->write(MutationOp::insert, [&](SQLite::Connection& db) {
        leadTimes_->authorizationPolicy().authorize(leadRequest);
        leadTimes_->authorizationPolicy().record(leadRequest, AuthorizationDecision::allow, db);
        auto armed = overrides_->arm(eventId, db);
        leadTimes_->ensureZeroLeadTime(armed.id, db);
        return armed.id;
    });
    log_.info("armed record-when-it-starts reminder override=" + overrideId + " event=" + eventId);
    return overrideId;
}

}  // namespace TembraCore
