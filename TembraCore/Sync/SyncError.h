#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Sync/SyncRecord.h"

namespace TembraCore {

enum class AccountUnavailability {
    noAccount,
    restricted,
    couldNotDetermine,
    temporarilyUnavailable
};
std::string_view rawValue(AccountUnavailability reason);

enum class RetryableReason {
    zoneBusy,
    serviceUnavailable,
    requestRateLimited,
    networkUnavailable,
    networkFailure
};
std::string_view rawValue(RetryableReason reason);

// Every failure of cloud sync. Built by the named factories, one per case; the payload fields that
// do not belong to the case stay empty.
class SyncError : public std::exception {
  public:
    enum class Kind {
        accountUnavailable,
        retryable,
        serverRecordChanged,
        partialFailure,
        permanent,
        quotaExceeded,
        changeTokenExpired,
        limitExceeded,
        schemaMismatch
    };

    static SyncError accountUnavailable(AccountUnavailability reason);
    // `retryAfterSeconds` is the server's advice, taken as sent; SyncBackoff decides what to use.
    static SyncError retryable(RetryableReason reason,
                               std::optional<double> retryAfterSeconds = std::nullopt);
    static SyncError serverRecordChanged(SyncRecord server);
    static SyncError partialFailure(std::vector<std::string> failedRecordNames);
    // The text must already be free of personal data: it is logged as it is.
    static SyncError permanent(std::string redactedDescription);
    static SyncError quotaExceeded();
    static SyncError changeTokenExpired();
    static SyncError limitExceeded();
    static SyncError schemaMismatch();

    Kind kind() const { return kind_; }
    std::optional<AccountUnavailability> accountUnavailability() const { return unavailability_; }
    std::optional<RetryableReason> retryableReason() const { return retryableReason_; }
    std::optional<double> retryAfterSeconds() const { return retryAfterSeconds_; }
    const std::optional<SyncRecord>& serverRecord() const { return serverRecord_; }
    const std::vector<std::string>& failedRecordNames() const { return failedRecordNames_; }
    const std::string& redactedDescription() const { return redactedDescription_; }

    // The log form: the case, and its reason, count or redacted text; never a record name.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const SyncError& other) const;

  private:
    explicit SyncError(Kind kind) : kind_(kind) {}
    SyncError& described();

    Kind kind_;
    std::optional<AccountUnavailability> unavailability_;
    std::optional<RetryableReason> retryableReason_;
    std::optional<double> retryAfterSeconds_;
    std::optional<SyncRecord> serverRecord_;
    std::vector<std::string> failedRecordNames_;
    std::string redactedDescription_;
    std::string description_;
};

}  // namespace TembraCore
