#include "TembraCore/Auth/Session.h"

namespace TembraCore {

Capabilities Capabilities::make(const std::set<AuthProviderKind>& providers) {
    Capabilities capabilities;
    const bool any = !providers.empty();
    const bool google = providers.contains(AuthProviderKind::google);
    capabilities.canSyncCalendar = google;
    capabilities.canSendGmail = google;
    capabilities.canSendWeeklyDigest = google;
    capabilities.canTranscribe = any;
    capabilities.canRunSummary = any;
    capabilities.canExportData = any;
    return capabilities;
}

Session::Session(Principal principal, AuthProviderKind provider, std::string accountId,
                 std::string accountPrimaryUserSub, Capabilities capabilities,
                 std::int64_t createdAt, std::shared_ptr<LockState> lockState, bool createdAccount)
    : principal_(std::move(principal)),
      provider_(provider),
      accountId_(std::move(accountId)),
      accountPrimaryUserSub_(std::move(accountPrimaryUserSub)),
      capabilities_(capabilities),
      createdAt_(createdAt),
      createdAccount_(createdAccount),
      lockState_(std::move(lockState)) {}

Async::Task<void> Session::lock() {
    co_await Async::enterMainActor();
    lockState_->lock();
    co_await enter();
    log_.info("session locked (provider=" + std::string(rawValue(provider_)) + ")");
}

Async::Task<void> Session::unlock() {
    co_await Async::enterMainActor();
    lockState_->unlock();
    co_await enter();
    log_.info("session unlocked (provider=" + std::string(rawValue(provider_)) + ")");
}

IdentityContext Session::identityContext(const std::string& deviceId,
                                         const std::string& installId) const {
    return IdentityContext{accountId_,         accountPrimaryUserSub_,
                           principal_.userSub, std::string(rawValue(provider_)),
                           deviceId,           installId,
                           principal_.role};
}

}  // namespace TembraCore
