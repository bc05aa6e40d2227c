#pragma once
// Connects a further calendar source (another Google account or the local calendar store) from
// consent to first data: records it, creates its cache, registers its sync manager with the
// coordinator, runs the first pass and announces the change.
#include <functional>
#include <memory>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class CalendarEventRepository;
class CalendarNotifying;
class CalendarSyncCoordinator;
class CalendarSyncing;
class ConnectedAccountRepository;
class SourceDatabaseManager;

struct SourceConsentResult {
    ConnectedSourceRegistration registration;
    std::string accessToken;  // not kept by the connection

    bool operator==(const SourceConsentResult&) const = default;
};

// The platform's consent flow for a new source. Throws TembraError auth insufficientScope when
// the user declined the calendar scope.
class SourceConsentProviding {
  public:
    virtual ~SourceConsentProviding() = default;
    virtual Async::Task<SourceConsentResult> requestConsent() = 0;
};

class ConnectSourceService {
  public:
    struct Result {
        enum class Kind { connected, scopeDeclined };
        Kind kind = Kind::scopeDeclined;
        std::string sourceSub;  // only for `connected`

        bool operator==(const Result&) const = default;
    };
    using MakeManager = std::function<Async::Task<std::shared_ptr<CalendarSyncing>>(
        std::string, std::shared_ptr<CalendarEventRepository>)>;

    ConnectSourceService(std::shared_ptr<SourceConsentProviding> consent,
                         std::shared_ptr<ConnectedAccountRepository> accounts,
                         std::shared_ptr<SourceDatabaseManager> sources,
                         std::shared_ptr<CalendarSyncCoordinator> coordinator,
                         MakeManager makeManager,
                         std::shared_ptr<const CalendarNotifying> notifier);

    // A failed first pass is the coordinator's to log and does not fail the connection; any
    // failure after the row is saved leaves the row (a later connection saves it again).
    Async::Task<Result> connect();

  private:
    std::shared_ptr<SourceConsentProviding> consent_;
    std::shared_ptr<ConnectedAccountRepository> accounts_;
    std::shared_ptr<SourceDatabaseManager> sources_;
    std::shared_ptr<CalendarSyncCoordinator> coordinator_;
    MakeManager makeManager_;
    std::shared_ptr<const CalendarNotifying> notifier_;
    TembraLogger log_{"calendar"};
};

}  // namespace TembraCore
