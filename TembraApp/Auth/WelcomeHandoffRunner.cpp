#include "TembraApp/Auth/WelcomeHandoffRunner.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "Platform/Async/Executor.h"
#include "TembraApp/Auth/WebAuthSystemBrowserLauncher.h"
#include "TembraCore/Auth/AuthService.h"

namespace TembraApp {

namespace welcome_handoff_runner {

constexpr const char* siteOverrideVariable = "TEMBRA_WELCOME_SITE_URL";
constexpr std::string_view handoffPath = "/v1/attribution/handoff";

}  // namespace welcome_handoff_runner

std::optional<TembraCore::URL> welcomeSiteOverride(const AuthDeployment::Lookup& environment) {
    const char* value = environment(welcome_handoff_runner::siteOverrideVariable);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return TembraCore::URL::parse(value);
}

Async::Task<bool> openOnMainActor(std::function<bool(const std::string& url)> openURL,
                                  TembraCore::URL url) {
    co_await Async::resumeOn(Async::MainActor::executor());
    const std::string address = url.string();
    if (!openURL)
        co_return WebAuthSystemBrowserLauncher::openWithXdgOpen(address);
    co_return openURL(address);
}

Async::Task<void> runWelcomeHandoff(std::shared_ptr<TembraCore::AuthService> auth,
                                    TembraCore::TembraLogger log, WelcomeHandoffWiring wiring) {
    using TembraCore::WelcomeHandoff;
    auto taking = auth->takeWelcomeHandoffAccount();
    const std::optional<std::string> accountId = co_await std::move(taking);
    if (!accountId)
        co_return;

    WelcomeHandoff handoff;
    handoff.siteOverride = welcomeSiteOverride(wiring.environment);
    if (handoff.siteOverride)
        log.warn(std::string(welcome_handoff_runner::siteOverrideVariable) +
                 " active — the welcome page opens on a non-production site. Dev only.");
    handoff.retryDelay = WelcomeHandoff::defaultRetryDelay;
    handoff.productionHost = wiring.productionHost;
    handoff.clock = wiring.clock;
    // Fails once the signed-in account is no longer the one that was armed.
    handoff.request = [auth, id = *accountId]() {
        return auth->attributionHandoff(std::string(welcome_handoff_runner::handoffPath), id);
    };
    handoff.open = [openURL = wiring.openURL](TembraCore::URL url) {
        return openOnMainActor(openURL, std::move(url));
    };
    auto running = handoff.run();
    const WelcomeHandoff::Outcome outcome = co_await std::move(running);
    log.info("welcome handoff outcome=" + std::string(TembraCore::rawValue(outcome)));
}

}  // namespace TembraApp
