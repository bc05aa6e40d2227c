#pragma once

// The application's side of the welcome page owed after a sign-up: it takes the signed-in
// account's armed flag, asks the gateway for the page through the account's own session, checks
// the address and opens it with the desktop's URL handler from the GUI thread, then logs how it
// went. Nothing here is shown to the user.

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Task.h"
#include "TembraApp/Auth/AuthDeployment.h"
#include "TembraCore/Auth/WelcomeHandoff.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/URL.h"

namespace TembraCore {
class AuthService;
}

namespace TembraApp {

struct WelcomeHandoffWiring {
    // Reads "TEMBRA_WELCOME_SITE_URL"; the process environment in the application.
    AuthDeployment::Lookup environment = [](const char* name) { return std::getenv(name); };
    // Opens an address on the GUI thread; true when the desktop's handler started.
    std::function<bool(const std::string& url)> openURL;
    // The clock of the wait before the one retry; not owned.
    Async::Clock* clock = &Async::ContinuousClock::shared();
    // The product's web site, the only host a hand-off address may name.
    std::string productionHost = std::string(TembraCore::WelcomeHandoff::defaultProductionHost);
};

// The development override of the site's host and port: "TEMBRA_WELCOME_SITE_URL" when set, not
// empty and an address; none otherwise.
std::optional<TembraCore::URL> welcomeSiteOverride(const AuthDeployment::Lookup& environment);

// Awaits `openURL` (xdg-open when empty) on the main actor and hands its answer back on the
// caller's executor.
Async::Task<bool> openOnMainActor(std::function<bool(const std::string& url)> openURL,
                                  TembraCore::URL url);

// Runs the hand-off for the signed-in account when a welcome page is still owed, and logs
// "welcome handoff outcome=" with the outcome on `log`. Never throws; the authentication
// coordinator starts it in a task of its own and nobody waits for it.
Async::Task<void> runWelcomeHandoff(std::shared_ptr<TembraCore::AuthService> auth,
                                    TembraCore::TembraLogger log, WelcomeHandoffWiring wiring = {});

}  // namespace TembraApp
