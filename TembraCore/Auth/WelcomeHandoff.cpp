#include "TembraCore/Auth/WelcomeHandoff.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <utility>

#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {
namespace welcome_handoff {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

constexpr std::array<std::pair<WelcomeHandoff::Outcome, std::string_view>, 5> outcomeNames{{
    {WelcomeHandoff::Outcome::nothingToHandOff, "none"},
    {WelcomeHandoff::Outcome::refused, "refused"},
    {WelcomeHandoff::Outcome::opened, "opened"},
    {WelcomeHandoff::Outcome::notOpened, "not_opened"},
    {WelcomeHandoff::Outcome::failed, "failed"},
}};

}  // namespace welcome_handoff

namespace wh = welcome_handoff;

WelcomeHandoffArmStore::WelcomeHandoffArmStore(std::shared_ptr<AppPrefsRepository> prefs,
                                               std::string accountId)
    : prefs_(std::move(prefs)), accountId_(std::move(accountId)) {}

std::string WelcomeHandoffArmStore::key() const {
    return "welcome_handoff_armed." + accountId_;
}

void WelcomeHandoffArmStore::arm() const {
    prefs_->insert(AppPref{key(), "1", 0});
}

void WelcomeHandoffArmStore::disarm() const {
    prefs_->insert(AppPref{key(), "", 0});
}

bool WelcomeHandoffArmStore::isArmed() const {
    try {
        return prefs_->value(key()) == "1";
    } catch (...) {
        log_.warn("welcome-handoff arm read failed; treating as not armed so nothing is opened");
        return false;
    }
}

std::string_view rawValue(WelcomeHandoff::Outcome outcome) {
    for (const auto& [value, name] : wh::outcomeNames)
        if (value == outcome)
            return name;
    return "failed";
}

std::optional<WelcomeHandoff::Outcome> welcomeHandoffOutcomeFromRawValue(std::string_view text) {
    for (const auto& [value, name] : wh::outcomeNames)
        if (name == text)
            return value;
    return std::nullopt;
}

Async::Task<WelcomeHandoff::Outcome> WelcomeHandoff::run() const {
    const std::optional<Answer> answer = co_await fetchAnswer();
    if (!answer)
        co_return Outcome::failed;
    if (!answer->address)
        co_return Outcome::nothingToHandOff;
    const std::optional<URL> address =
        validatedAddress(*answer->address, siteOverride, productionHost);
    if (!address)
        co_return Outcome::refused;
    const bool opened = co_await open(*address);
    co_return opened ? Outcome::opened : Outcome::notOpened;
}

Async::Task<std::optional<WelcomeHandoff::Answer>> WelcomeHandoff::fetchAnswer() const {
    bool firstFailed = false;
    try {
        std::optional<URL> address = co_await request();
        co_return Answer{std::move(address)};
    } catch (...) {
        firstFailed = true;
    }
    if (firstFailed) {
        try {
            if (clock)
                co_await Async::sleep(*clock, retryDelay);
            else
                co_await Async::sleep(retryDelay);
        } catch (...) {
            // A cancelled sleep still leaves the one retry.
        }
    }
    try {
        std::optional<URL> address = co_await request();
        co_return Answer{std::move(address)};
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<URL> WelcomeHandoff::validatedAddress(const URL& address,
                                                    const std::optional<URL>& siteOverride,
                                                    std::string_view productionHost) {
    if (wh::lowercased(address.scheme()) != "https")
        return std::nullopt;
    if (address.host().empty() ||
        wh::lowercased(address.host()) != wh::lowercased(std::string(productionHost)))
        return std::nullopt;
    if (address.userInfo() || address.port())
        return std::nullopt;
    if (!siteOverride)
        return address;
    const std::optional<URL> site = validatedOverride(*siteOverride);
    if (!site)
        return std::nullopt;
    std::string text = address.scheme() + "://" + site->host();
    if (site->port())
        text += ":" + std::to_string(*site->port());
    text += address.path();
    if (address.query())
        text += "?" + *address.query();
    if (address.fragment())
        text += "#" + *address.fragment();
    return URL::parse(text);
}

std::optional<URL> WelcomeHandoff::validatedOverride(const URL& siteOverride) {
    if (wh::lowercased(siteOverride.scheme()) != "https" || siteOverride.host().empty() ||
        siteOverride.userInfo())
        return std::nullopt;
    return siteOverride;
}

void AuthService::armWelcomeHandoff(const std::string& accountId) const {
    try {
        WelcomeHandoffArmStore(prefs_, accountId).arm();
    } catch (...) {
        log_.warn("welcome-handoff arm not saved; this sign-up's welcome page will not open");
    }
}

Async::Task<std::optional<std::string>> AuthService::takeWelcomeHandoffAccount() {
    co_await enter();
    if (!current_)
        co_return std::nullopt;
    const std::string accountId = current_->accountId();
    const WelcomeHandoffArmStore store(prefs_, accountId);
    if (!store.isArmed())
        co_return std::nullopt;
    // Retired before anything is asked or opened: a failure later never opens a second page.
    try {
        store.disarm();
    } catch (...) {
        log_.warn(
            "welcome-handoff arm not retired; nothing is opened rather than risk a second page");
        co_return std::nullopt;
    }
    co_return accountId;
}

}  // namespace TembraCore
