#include "TembraCore/Sync/SyncError.h"

namespace TembraCore {

std::string_view rawValue(AccountUnavailability reason) {
    switch (reason) {
        case AccountUnavailability::noAccount:
            return "noAccount";
        case AccountUnavailability::restricted:
            return "restricted";
        case AccountUnavailability::couldNotDetermine:
            return "couldNotDetermine";
        case AccountUnavailability::temporarilyUnavailable:
            return "temporarilyUnavailable";
    }
    return "couldNotDetermine";
}

std::string_view rawValue(RetryableReason reason) {
    switch (reason) {
        case RetryableReason::zoneBusy:
            return "zoneBusy";
        case RetryableReason::serviceUnavailable:
            return "serviceUnavailable";
        case RetryableReason::requestRateLimited:
            return "requestRateLimited";
        case RetryableReason::networkUnavailable:
            return "networkUnavailable";
        case RetryableReason::networkFailure:
            return "networkFailure";
    }
    return "networkFailure";
}

SyncError SyncError::accountUnavailable(AccountUnavailability reason) {
    SyncError error(Kind::accountUnavailable);
    error.unavailability_ = reason;
    return error.described();
}

SyncError SyncError::retryable(RetryableReason reason, std::optional<double> retryAfterSeconds) {
    SyncError error(Kind::retryable);
    error.retryableReason_ = reason;
    error.retryAfterSeconds_ = retryAfterSeconds;
    return error.described();
}

SyncError SyncError::serverRecordChanged(SyncRecord server) {
    SyncError error(Kind::serverRecordChanged);
    error.serverRecord_ = std::move(server);
    return error.described();
}

SyncError SyncError::partialFailure(std::vector<std::string> failedRecordNames) {
    SyncError error(Kind::partialFailure);
    error.failedRecordNames_ = std::move(failedRecordNames);
    return error.described();
}

SyncError SyncError::permanent(std::string redactedDescription) {
    SyncError error(Kind::permanent);
    error.redactedDescription_ = std::move(redactedDescription);
    return error.described();
}

SyncError SyncError::quotaExceeded() {
    return SyncError(Kind::quotaExceeded).described();
}

SyncError SyncError::changeTokenExpired() {
    return SyncError(Kind::changeTokenExpired).described();
}

SyncError SyncError::limitExceeded() {
    return SyncError(Kind::limitExceeded).described();
}

SyncError SyncError::schemaMismatch() {
    return SyncError(Kind::schemaMismatch).described();
}

SyncError& SyncError::described() {
    switch (kind_) {
        case Kind::accountUnavailable:
            description_ = "accountUnavailable:" + std::string(rawValue(*unavailability_));
            break;
        case Kind::retryable:
            description_ = "retryable:" + std::string(rawValue(*retryableReason_));
            break;
        case Kind::serverRecordChanged:
            description_ = "serverRecordChanged";
            break;
        case Kind::partialFailure:
            description_ = "partialFailure:" + std::to_string(failedRecordNames_.size());
            break;
        case Kind::permanent:
            description_ = "permanent:" + redactedDescription_;
            break;
        case Kind::quotaExceeded:
            description_ = "quotaExceeded";
            break;
        case Kind::changeTokenExpired:
            description_ = "changeTokenExpired";
            break;
        case Kind::limitExceeded:
            description_ = "limitExceeded";
            break;
        case Kind::schemaMismatch:
            description_ = "schemaMismatch";
            break;
    }
    return *this;
}

bool SyncError::operator==(const SyncError& other) const {
    return kind_ == other.kind_ && unavailability_ == other.unavailability_ &&
           retryableReason_ == other.retryableReason_ &&
           retryAfterSeconds_ == other.retryAfterSeconds_ && serverRecord_ == other.serverRecord_ &&
           failedRecordNames_ == other.failedRecordNames_ &&
           redactedDescription_ == other.redactedDescription_;
}

}  // namespace TembraCore
