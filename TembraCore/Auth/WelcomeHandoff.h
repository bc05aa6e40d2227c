#pragma once

// The welcome page the product's site may show once after a sign-up: a per-account flag that says
// it is still owed, and the hand-off that asks the gateway for the address (one retry), checks
// that it is on the product's own site and opens it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/URL.h"

namespace TembraCore {

class AppPrefsRepository;

// "welcome_handoff_armed.<account id>": "1" while owed, the empty text once retired.
class WelcomeHandoffArmStore {
  public:
    WelcomeHandoffArmStore(std::shared_ptr<AppPrefsRepository> prefs, std::string accountId);

    std::string key() const;
    // Write failures are thrown.
    void arm() const;
    void disarm() const;
    // Never fails: an unreadable flag counts as not armed, so nothing is opened.
    bool isArmed() const;

  private:
    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string accountId_;
    TembraLogger log_{"auth"};
};

struct WelcomeHandoff {
    enum class Outcome { nothingToHandOff, refused, opened, notOpened, failed };

    static constexpr std::chrono::seconds defaultRetryDelay{5};
    static constexpr std::string_view defaultProductionHost = "tembra.ai";

    // The host of the product's web site, the only one a hand-off address may name; compared
    // without regard to letter case. A setting, so a deployment with its own site can name it.
    std::string productionHost = std::string(defaultProductionHost);

    // A development override of the site's host and port.
    std::optional<URL> siteOverride;
    Async::Clock::Duration retryDelay = defaultRetryDelay;
    // The hand-off address, or none when there is nothing to hand off.
    std::function<Async::Task<std::optional<URL>>()> request;
    // True when the address was opened.
    std::function<Async::Task<bool>(URL)> open;
    // The clock of the retry delay; not owned. The application passes the continuous clock.
    Async::Clock* clock = nullptr;

    struct Answer {
        std::optional<URL> address;
    };

    // Logs nothing; never fails.
    Async::Task<Outcome> run() const;
    // Two attempts, `retryDelay` apart; none when both fail.
    Async::Task<std::optional<Answer>> fetchAnswer() const;
    // https on the product's host without user info or an explicit port; with an override, the
    // override's host and port replace the product's.
    static std::optional<URL> validatedAddress(
        const URL& address, const std::optional<URL>& siteOverride,
        std::string_view productionHost = defaultProductionHost);
    // https with a host and no user info; a port is allowed.
    static std::optional<URL> validatedOverride(const URL& siteOverride);
};

// "none", "refused", "opened", "not_opened", "failed".
std::string_view rawValue(WelcomeHandoff::Outcome outcome);
std::optional<WelcomeHandoff::Outcome> welcomeHandoffOutcomeFromRawValue(std::string_view text);

}  // namespace TembraCore
