// Linking one more sign-in identity (Apple, Google, a local password) to an existing account: on
// the device through the link service, and on the gateway when the account has one. An identity
// whose e-mail is not verified is refused before anything is sent, so the gateway never links an
// identity the device then refuses.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "TembraCore/Auth/AccountLinkService.h"
#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Auth/AuthServiceGatewayCalls.h"
#include "TembraCore/Auth/CredentialPolicy.h"
#include "TembraCore/Auth/LocalAuthProvider.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewayClient.h"
#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/Gateway/GatewaySessionCoordinator.h"

namespace TembraCore {
namespace auth_service_links {

bool isRateLimited(const TembraError& error) {
    const auto* auth = std::get_if<TembraError::Auth>(&error.value());
    return auth != nullptr && std::holds_alternative<TembraError::Auth::RateLimited>(auth->value);
}

bool isNetworkFailed(const TembraError& error) {
    return error == TembraError(TembraError::Auth::networkFailed);
}

// The same refusal the link service makes, raised before any request.
void refuseUnverified(const AuthOutcome& outcome, const TembraLogger& log) {
    if (outcome.emailVerified)
        return;
    log.warn("account link refused: incoming identity not email-verified");
    throw TembraError(TembraError::Auth::invalidCredentials);
}

}  // namespace auth_service_links

namespace links = auth_service_links;

Async::Task<void> AuthService::link(AuthOutcome outcome, std::string targetAccountId,
                                    std::string proofAccountId) {
    co_await enter();
    const AccountLinkService service(keychain_, databaseManager_, accountIdentity_, deviceID_,
                                     installID_);
    auto linking =
        service.link(std::move(outcome), std::move(targetAccountId), std::move(proofAccountId));
    co_await std::move(linking);
}

Async::Task<void> AuthService::linkWithPasswordProof(AuthOutcome outcome,
                                                     std::string targetAccountId, std::string email,
                                                     std::string password) {
    co_await enter();
    if (gateway_) {
        auto linking = linkViaServerPasswordProof(std::move(outcome), std::move(targetAccountId),
                                                  std::move(email), std::move(password), *gateway_);
        co_await std::move(linking);
        co_return;
    }
    const auto local = localProvider();
    if (!local)
        throw TembraError(TembraError::Auth::invalidCredentials);
    std::string normalized = CredentialPolicy::normalizedEmail(email);
    if (!CredentialPolicy::isValidEmail(normalized))
        normalized.clear();
    std::optional<KnownAccount> account;
    bool failed = false;
    try {
        auto verifying = local->verifyCredentials(std::move(normalized), std::move(password));
        account = co_await std::move(verifying);
    } catch (...) {
        failed = true;
    }
    co_await enter();
    std::optional<std::string> proofAccountId;
    try {
        if (account && !failed)
            proofAccountId = accountIdentity_->accountId(
                std::string(rawValue(AuthProviderKind::local)), account->userSub);
    } catch (...) {
        proofAccountId.reset();
    }
    if (!proofAccountId) {
        log_.warn("local re-auth failed (opaque)");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    auto linking = link(std::move(outcome), std::move(targetAccountId), std::move(*proofAccountId));
    co_await std::move(linking);
}

Async::Task<void> AuthService::linkInSession(AuthOutcome outcome) {
    co_await enter();
    const std::shared_ptr<Session> session = current_;
    if (!session)
        throw TembraError(TembraError::Auth::invalidCredentials);
    std::optional<ActivePointer::Pointer> active;
    try {
        active = pointer_.read();
    } catch (...) {
        active.reset();
    }
    if (!active)
        throw TembraError(TembraError::Auth::invalidCredentials);
    const std::optional<std::string> activeAccountId =
        accountIdentity_->accountId(std::string(rawValue(active->provider)), active->userSub);
    if (!activeAccountId)
        throw TembraError(TembraError::Auth::invalidCredentials);
    const std::optional<std::string> owner = accountIdentity_->accountId(
        std::string(rawValue(outcome.provider)), outcome.principal.userSub);
    if (owner && *owner != *activeAccountId)
        throw TembraError(TembraError::Auth::identityAlreadyLinked);
    links::refuseUnverified(outcome, log_);

    auto onServer = linkIdentityOnServer(outcome, *activeAccountId);
    co_await std::move(onServer);
    auto linking = link(outcome, *activeAccountId, *activeAccountId);
    co_await std::move(linking);
    co_await enter();

    auto rebuilt = makeSession(session->principal(), session->provider(), *activeAccountId,
                               session->lockState(), false);
    std::shared_ptr<Session> swapped = co_await std::move(rebuilt);
    co_await enter();
    // A sign-out or switch meanwhile keeps its own outcome: the link stands, the swap does not.
    if (current_ != session)
        co_return;
    current_ = std::move(swapped);
    log_.info("in-session google link complete; capabilities recomputed (session swapped)");
}

Async::Task<void> AuthService::linkIdentityOnServer(AuthOutcome outcome, std::string accountId) {
    co_await enter();
    if (!gateway_ || !outcome.idpRegistration)
        co_return;
    const GatewayAuthContext gateway = *gateway_;
    if (!gateway.sessions->hasSession(accountId)) {
        log_.warn("server identity link skipped — no gateway session for the account (pre-pivot)");
        co_return;
    }
    const std::string provider(rawValue(outcome.provider));
    const IdPRegistrationPayload registration = *outcome.idpRegistration;
    const GatewaySessionHandle handle{gateway, accountId, outcome.principal.userSub,
                                      outcome.provider};
    auto request = auth_account_operations::withToken<GatewayAccountView>(
        handle, "server identity link", &log_,
        [provider, registration](const GatewayAuthContext& context, std::string token) {
            return context.client->linkIdentity(std::move(token), provider, registration.idTokenJWS,
                                                registration.rawNonce,
                                                registration.authorizationCode);
        });
    co_await std::move(request);
    co_await enter();
    log_.info("server identity link complete provider=" + provider);
}

Async::Task<void> AuthService::linkViaServerPasswordProof(AuthOutcome outcome,
                                                          std::string targetAccountId,
                                                          std::string email, std::string password,
                                                          GatewayAuthContext gateway) {
    co_await enter();
    links::refuseUnverified(outcome, log_);
    const std::string normalized = CredentialPolicy::normalizedEmail(email);

    std::optional<GatewayAuthEnvelope> envelope;
    std::optional<GatewayError> refusal;
    bool offline = false;
    try {
        auto signingIn = gateway.client->signIn(normalized, std::move(password));
        envelope = co_await std::move(signingIn);
    } catch (const GatewayError& error) {
        refusal = error;
    } catch (const TembraError& error) {
        if (!links::isNetworkFailed(error))
            throw;
        offline = true;
    }
    co_await enter();
    if (offline)
        throw TembraError(TembraError::Auth::networkRequired);
    if (refusal) {
        TembraError mapped = refusal->tembraError();
        if (links::isRateLimited(mapped))
            throw mapped;
        log_.warn("interstitial server reauth failed (opaque)");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }
    const std::string proofAccountId = envelope->account.id;
    if (proofAccountId != targetAccountId) {
        log_.warn("interstitial server reauth resolved a different account — refused");
        throw TembraError(TembraError::Auth::invalidCredentials);
    }

    if (outcome.idpRegistration) {
        const IdPRegistrationPayload& registration = *outcome.idpRegistration;
        std::optional<GatewayError> linkRefusal;
        try {
            auto linking = gateway.client->linkIdentity(
                envelope->tokens.accessToken, std::string(rawValue(outcome.provider)),
                registration.idTokenJWS, registration.rawNonce, registration.authorizationCode);
            co_await std::move(linking);
        } catch (const GatewayError& error) {
            linkRefusal = error;
        }
        co_await enter();
        if (linkRefusal) {
            log_.warn("interstitial server identity link failed code=" +
                      std::string(rawValue(linkRefusal->code)));
            throw linkRefusal->tembraError();
        }
    }

    gateway.store.save(envelope->tokens.session(now_()), proofAccountId);
    auto linking = link(std::move(outcome), std::move(targetAccountId), proofAccountId);
    co_await std::move(linking);
}

}  // namespace TembraCore
