#pragma once

// E-mail and password sign-in served by the product's gateway: the gateway owns the account and
// the password; the provider adopts the gateway account on the device and hands back the token
// pair to keep. Registered as the provider of kind `local` in place of the device-only one. A
// serialised service.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Actor.h"
#include "TembraCore/Auth/AuthProvider.h"
#include "TembraCore/Build/BuildChannel.h"
#include "TembraCore/Gateway/GatewayRecords.h"
#include "TembraCore/Gateway/GatewaySession.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class GatewayClient;
class AccountIdentityRepository;

class RemoteAuthProvider final : public Async::Actor, public AuthProvider {
  public:
    // `regionSignal` is called once per sign-up. `adMeasurementDisclosure` is the version label of
    // the notice shown at sign-up. `now` is the clock of token expiry.
    RemoteAuthProvider(std::shared_ptr<GatewayClient> client,
                       std::shared_ptr<AccountIdentityRepository> accountIdentity,
                       std::function<GatewayRegionSignal()> regionSignal,
                       std::optional<BuildChannel> signupChannel,
                       std::optional<std::string> adMeasurementDisclosure,
                       std::function<GatewayInstant()> now);

    AuthProviderKind kind() const override { return AuthProviderKind::local; }
    // `localSignIn`, `localSignUp` and `passwordReset`; `apple` and `google` fail with
    // `providerUnavailable`. Gateway refusals arrive as their TembraError, a transport failure as
    // `networkRequired`.
    Async::Task<AuthOutcome> authenticate(AuthMethod method) override;

  private:
    Async::Task<AuthOutcome> signIn(std::string email, std::string password);
    Async::Task<AuthOutcome> signUp(std::string name, std::string email, std::string password);
    Async::Task<AuthOutcome> resetPassword(std::string email, std::string code,
                                           std::string newPassword);
    // Adopts the gateway account locally, then the principal and the three token writes. A
    // refused adoption returns nothing, so no token of the pair is kept.
    AuthOutcome outcome(const GatewayAuthEnvelope& envelope, bool createdAccount);

    std::shared_ptr<GatewayClient> client_;
    std::shared_ptr<AccountIdentityRepository> accountIdentity_;
    std::function<GatewayRegionSignal()> regionSignal_;
    std::optional<BuildChannel> signupChannel_;
    std::optional<std::string> adMeasurementDisclosure_;
    std::function<GatewayInstant()> now_;
    TembraLogger log_{"auth"};
};

}  // namespace TembraCore
