#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TembraCore/Auth/AppleAuthProvider.h"
#include "TembraCore/Auth/GoogleAuthProvider.h"

namespace TembraApp {

// The sign-in settings of one deployment, read from its environment when the application starts:
// never built into the program, so no copy carries a client secret and none lands in the
// repository. Values are never logged.
//
// "GOOGLE_OAUTH_CLIENT_ID": the installed-application client; without it no Google provider is
// built. "GOOGLE_OAUTH_CLIENT_SECRET": only where the registration demands one.
// "APPLE_SIGNIN_ENABLED": "1" or "true" turns Sign in with Apple on; it is off by default, as this
// desktop has no Apple sign-in sheet and the web flow needs a registered https return address.
struct AuthDeployment {
    std::optional<std::string> googleClientID;
    std::optional<std::string> googleClientSecret;
    bool appleSignInEnabled = false;

    // Returns the variable's value or null, like std::getenv.
    using Lookup = std::function<const char*(const char* name)>;
    // An empty value, or one still holding "REPLACE_ME", counts as absent.
    static AuthDeployment fromEnvironment(const Lookup& lookup);
    static AuthDeployment fromProcessEnvironment();

    // Google's published endpoints with the deployment's client; none without a client id.
    std::optional<TembraCore::GoogleAuthProvider::Config> googleConfig() const;
};

// The Apple provider of the composition, or null while Sign in with Apple is off. `audience` is
// the application's identifier as registered with Apple.
std::shared_ptr<TembraCore::AppleAuthProvider> makeAppleAuthProvider(
    const AuthDeployment& deployment, std::shared_ptr<TembraCore::IDTokenVerifier> verifier,
    std::string audience = std::string(TembraCore::AppleAuthProvider::fallbackAudience));

// This desktop cannot ask Apple about a credential: every state is `unknown`, which restore
// treats as transient.
class LinuxAppleCredentialState final : public TembraCore::AppleCredentialStateProviding {
  public:
    Async::Task<TembraCore::AppleCredentialState> credentialState(std::string userID) override;
};

}  // namespace TembraApp
