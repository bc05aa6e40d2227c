#pragma once

// The signed-in state of one user on one local account, fixed at creation; only the shared lock
// flag changes during its life.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Platform/Async/Actor.h"
#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Auth/IdentityContext.h"
#include "TembraCore/Auth/LockState.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

// What an account may do, from the sign-in methods linked to it.
struct Capabilities {
    bool canSyncCalendar = false;
    bool canSendGmail = false;
    bool canSendWeeklyDigest = false;
    bool canTranscribe = false;
    bool canRunSummary = false;
    bool canExportData = false;
    bool canWriteCalendar = false;

    // Any method: transcription, summaries and export. Google: calendar sync, Gmail and the weekly
    // digest. Calendar writing is never granted here.
    static Capabilities make(const std::set<AuthProviderKind>& providers);
    static Capabilities make(AuthProviderKind provider) { return make(std::set{provider}); }

    bool operator==(const Capabilities&) const = default;
};

class Session final : public Async::Actor {
  public:
    // `createdAt` in milliseconds since 1970 UTC. `lockState` is shared with the lock controller
    // and the lock screen.
    Session(Principal principal, AuthProviderKind provider, std::string accountId,
            std::string accountPrimaryUserSub, Capabilities capabilities, std::int64_t createdAt,
            std::shared_ptr<LockState> lockState, bool createdAccount);

    // Never change, so they are read without entering the actor.
    const Principal& principal() const { return principal_; }
    AuthProviderKind provider() const { return provider_; }
    const std::string& accountId() const { return accountId_; }
    const std::string& accountPrimaryUserSub() const { return accountPrimaryUserSub_; }
    const Capabilities& capabilities() const { return capabilities_; }
    std::int64_t createdAt() const { return createdAt_; }
    bool createdAccount() const { return createdAccount_; }
    const std::shared_ptr<LockState>& lockState() const { return lockState_; }

    // Engages the flag on the main actor, then logs "session locked (provider=...)" on every
    // call, after the flag's own line.
    Async::Task<void> lock();
    // The mirror image; asks for no proof, which is the lock controller's.
    Async::Task<void> unlock();

    IdentityContext identityContext(const std::string& deviceId,
                                    const std::string& installId) const;

  private:
    Principal principal_;
    AuthProviderKind provider_;
    std::string accountId_;
    std::string accountPrimaryUserSub_;
    Capabilities capabilities_;
    std::int64_t createdAt_;
    bool createdAccount_;
    std::shared_ptr<LockState> lockState_;
    TembraLogger log_{"session"};
};

}  // namespace TembraCore
