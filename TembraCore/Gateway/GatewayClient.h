#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Actor.h"
#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/Gateway/GatewayRecords.h"
#include "TembraCore/Gateway/GatewayRequestBody.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/HTTPClient.h"
#include "TembraCore/Networking/URL.h"
#include "TembraCore/Summaries/Gateway/GatewayConfig.h"

namespace TembraCore {

// The one JSON client of the gateway's account and authentication endpoints. It keeps no session:
// each call that needs authorisation is handed the access token by its caller, and nothing is
// stored, refreshed or retried here. Failures are a GatewayError (a status outside 200 to 299, a
// reply that does not decode, a request refused before sending) or, when no reply arrives at all,
// TembraError auth `networkFailed`.
//
// Requests go only to the gateway's own origin (the base address's scheme, host and port), and
// only over https or to this machine's loopback address, so a bearer token, a password or a code
// never leaves for another host.
class GatewayClient final : public Async::Actor {
  public:
    GatewayClient(GatewayConfig config, std::shared_ptr<HTTPClient> http);

    const GatewayConfig& config() const { return config_; }

    // The request step of every operation: `path` resolved against the base address (a path
    // beginning with "/" replaces the base's own path), "Content-Type" "application/json" only with
    // a body, "Authorization" "Bearer <token>" only with a token. Returns a 2xx reply unread.
    // Refused before anything is sent, with status 0: a path that does not resolve or leaves the
    // gateway's origin (`unrecognized`), a body whose text is not UTF-8 (`validationFailed`).
    Async::Task<HTTPResponse> send(HTTPRequest::Method method, std::string path,
                                   std::optional<GatewayRequestBody> body,
                                   std::optional<std::string> bearer);

    // Authentication and account.
    Async::Task<GatewayAuthEnvelope> signUp(std::string email, std::string password,
                                            std::optional<std::string> displayName,
                                            std::optional<GatewayRegionSignal> regionSignal,
                                            std::optional<std::string> signupChannel,
                                            std::optional<std::string> adMeasurementNotice);
    Async::Task<GatewayAuthEnvelope> signIn(std::string email, std::string password);
    Async::Task<GatewayTokenPair> refresh(std::string refreshToken);
    Async::Task<void> signOut(std::string accessToken, std::string refreshToken);
    // The reauth token.
    Async::Task<std::string> reauthenticate(std::string accessToken, std::string password);
    Async::Task<GatewayIdPEnvelope> signInWithIdP(GatewayIdPSignInRequest request);
    Async::Task<std::string> reauthenticateWithIdP(std::string accessToken, std::string provider,
                                                   std::string idToken,
                                                   std::optional<std::string> rawNonce);
    Async::Task<GatewayAccountView> fetchAccount(std::string accessToken);
    Async::Task<GatewayAccountView> linkIdentity(std::string accessToken, std::string provider,
                                                 std::string idToken,
                                                 std::optional<std::string> rawNonce,
                                                 std::optional<std::string> authorizationCode);
    // Only "google", "apple" and "local" are sent: the provider becomes part of the path.
    Async::Task<GatewayAccountView> unlinkIdentity(std::string accessToken, std::string provider);
    Async::Task<GatewayAccountView> setPassword(std::string accessToken, std::string reauthToken,
                                                std::string newPassword);
    Async::Task<void> deleteAccount(std::string accessToken, std::string reauthToken);

    // Account settings.
    Async::Task<GatewayAdMeasurementView> fetchAdMeasurementConsent(std::string accessToken);
    Async::Task<GatewayAdMeasurementView> setAdMeasurementConsent(std::string accessToken,
                                                                  bool granted);
    Async::Task<GatewayMarketingView> fetchMarketingConsent(std::string accessToken);
    Async::Task<GatewayMarketingView> setMarketingConsent(std::string accessToken, bool granted);
    Async::Task<GatewayAccountView> changePassword(std::string accessToken,
                                                   std::string currentPassword,
                                                   std::string newPassword,
                                                   std::string refreshToken);
    Async::Task<void> requestEmailVerification(std::string accessToken);
    Async::Task<GatewayAccountView> confirmEmailVerification(std::string accessToken,
                                                             std::string code);
    Async::Task<void> requestPasswordReset(std::string email);
    Async::Task<GatewayAuthEnvelope> confirmPasswordReset(std::string email, std::string code,
                                                          std::string newPassword);
    Async::Task<void> requestEmailChange(std::string accessToken, std::string reauthToken,
                                         std::string newEmail);
    Async::Task<GatewayAccountView> confirmEmailChange(std::string accessToken, std::string code);
    // The address to open, when the reply names one that parses as an absolute address.
    Async::Task<std::optional<URL>> requestAttributionHandoff(std::string accessToken,
                                                              std::string path);

  private:
    GatewayConfig config_;
    std::shared_ptr<HTTPClient> http_;
    TembraLogger log_;

    // A reply of the authentication group that does not decode: logged, with the actual status.
    template <class T>
    T authenticationReply(const HTTPResponse& response, std::string_view path,
                          std::optional<T> decoded) const;
};

// "gateway response decode failed path=<path>"
std::string gatewayDecodeFailedMessage(std::string_view path);
// "gateway transport failure path=<path>"
std::string gatewayTransportFailureMessage(std::string_view path);
// "gateway error path=<path> status=<status> code=<wire code>"
std::string gatewayErrorMessage(std::string_view path, std::int64_t status,
                                GatewayError::Code code);

}  // namespace TembraCore
