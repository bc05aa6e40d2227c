#include "TembraApp/Auth/AuthDeployment.h"

#include <cstdlib>
#include <string_view>

namespace TembraApp {

namespace auth_deployment_detail {

std::optional<std::string> setting(const AuthDeployment::Lookup& lookup, const char* name) {
    const char* value = lookup(name);
    if (value == nullptr)
        return std::nullopt;
    const std::string_view text(value);
    if (text.empty() || text.find("REPLACE_ME") != std::string_view::npos)
        return std::nullopt;
    return std::string(text);
}

}  // namespace auth_deployment_detail

AuthDeployment AuthDeployment::fromEnvironment(const Lookup& lookup) {
    using auth_deployment_detail::setting;
    AuthDeployment deployment;
    deployment.googleClientID = setting(lookup, "GOOGLE_OAUTH_CLIENT_ID");
    deployment.googleClientSecret = setting(lookup, "GOOGLE_OAUTH_CLIENT_SECRET");
    const std::optional<std::string> apple = setting(lookup, "APPLE_SIGNIN_ENABLED");
    deployment.appleSignInEnabled = apple == "1" || apple == "true";
    return deployment;
}

AuthDeployment AuthDeployment::fromProcessEnvironment() {
    return fromEnvironment([](const char* name) { return std::getenv(name); });
}

std::optional<TembraCore::GoogleAuthProvider::Config> AuthDeployment::googleConfig() const {
    if (!googleClientID)
        return std::nullopt;
    return TembraCore::GoogleAuthProvider::publishedConfig(*googleClientID, googleClientSecret);
}

std::shared_ptr<TembraCore::AppleAuthProvider> makeAppleAuthProvider(
    const AuthDeployment& deployment, std::shared_ptr<TembraCore::IDTokenVerifier> verifier,
    std::string audience) {
    using TembraCore::AppleAuthProvider;
    if (!deployment.appleSignInEnabled)
        return nullptr;
    TembraCore::IDTokenVerifier::ProviderConfig config{
        std::string(AppleAuthProvider::defaultJWKSURL),
        {std::string(AppleAuthProvider::defaultIssuer)},
        std::move(audience)};
    return std::make_shared<AppleAuthProvider>(
        std::move(verifier), std::make_shared<LinuxAppleCredentialState>(), std::move(config));
}

Async::Task<TembraCore::AppleCredentialState> LinuxAppleCredentialState::credentialState(
    std::string) {
    co_return TembraCore::AppleCredentialState::unknown;
}

}  // namespace TembraApp
