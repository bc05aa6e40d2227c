#include "TembraApp/Auth/WelcomeHandoffRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Auth/WebAuthSystemBrowserLauncher.h"
#include "TembraCore/tests/Auth/AuthServiceRig.h"
#include "TembraCore/tests/Support/LogCapture.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {
namespace welcome_handoff_runner_test {

using namespace TembraCore;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// A Google account signed up through the gateway, with a browser that records what it is asked
// to open and on which thread.
struct SignedUp {
    SignedUp() {
        rig.gateway.addIdentityToken("id-token", "google", "g-sub", "ada@example.com");
        AuthOutcome outcome =
            Testing::outcomeFor(AuthProviderKind::google, "g-sub", "ada@example.com", "Ada");
        outcome.idpRegistration = IdPRegistrationPayload{"id-token", std::nullopt, std::nullopt};
        accountId = rig.signIn(outcome)->accountId();
        wiring.environment = [this](const char* name) -> const char* {
            return std::string_view(name) == "TEMBRA_WELCOME_SITE_URL" && siteOverride
                       ? siteOverride->c_str()
                       : nullptr;
        };
        wiring.openURL = [this](const std::string& url) {
            std::lock_guard lock(mutex);
            opened.push_back(url);
            openedOnMainActor.push_back(Async::MainActor::isCurrent());
            return true;
        };
        wiring.clock = &clock;
    }
    std::size_t handoffRequests() const {
        std::size_t found = 0;
        for (const auto& request : rig.gateway.requests())
            found += request.target == "/v1/attribution/handoff";
        return found;
    }
    // Runs the hand-off as the application does, with the main loop driven by this thread.
    void runOnMainActor() {
        auto handle = Async::spawn(Async::MainActor::executor(), [this] {
            return runWelcomeHandoff(rig.service, TembraLogger("auth"), wiring);
        });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        handle.get();
    }
    // For runs that never reach the browser.
    void runOffMainActor() {
        Async::spawn(Async::ThreadPool::shared(), [this] {
            return runWelcomeHandoff(rig.service, TembraLogger("auth"), wiring);
        }).get();
    }

    Testing::AuthServiceRig rig;
    std::string accountId;
    std::optional<std::string> siteOverride;
    Async::ManualClock clock;
    WelcomeHandoffWiring wiring;
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<bool> openedOnMainActor;
};

TEST(WelcomeHandoffRunner, OpensTheArmedAccountsPageOnceOnTheMainActor) {
    SignedUp app;
    app.rig.gateway.setHandoffURL("https://tembra.ai/welcome?t=1");
    Testing::LogCapture log;
    app.runOffMainActor();
    EXPECT_EQ(app.handoffRequests(), 0u) << "not armed: nothing is asked";
    EXPECT_EQ(log.text().find("welcome handoff outcome="), std::string::npos);

    app.rig.service->armWelcomeHandoff(app.accountId);
    app.siteOverride = "https://staging.example:8443";
    app.runOnMainActor();
    app.runOffMainActor();

    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_EQ(app.opened[0], "https://staging.example:8443/welcome?t=1");
    EXPECT_TRUE(app.openedOnMainActor[0]);
    EXPECT_EQ(app.handoffRequests(), 1u);
    const std::string text = log.text();
    EXPECT_EQ(count(text, "[auth] welcome handoff outcome=opened"), 1u) << text;
    EXPECT_EQ(count(text,
                    "TEMBRA_WELCOME_SITE_URL active — the welcome page opens on a "
                    "non-production site. Dev only."),
              1u)
        << text;
}

TEST(WelcomeHandoffRunner, EachOutcomeIsLoggedAndNothingUnsafeIsOpened) {
    SignedUp app;
    struct Case {
        std::optional<std::string> address;
        std::optional<std::string> siteOverride;
        std::string outcome;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "none"},
        {"http://tembra.ai/welcome", std::nullopt, "refused"},
        {"https://tembra.ai:8443/welcome", std::nullopt, "refused"},
        {"https://elsewhere.example/welcome", std::nullopt, "refused"},
        {"https://tembra.ai/welcome", "http://staging.example", "refused"},
        // An empty variable is no override: no warning, the production host.
        {"https://tembra.ai/welcome", "", "opened"},
    };
    for (const auto& c : cases) {
        Testing::LogCapture log;
        app.rig.gateway.setHandoffURL(c.address);
        app.siteOverride = c.siteOverride;
        app.rig.service->armWelcomeHandoff(app.accountId);
        if (c.outcome == "opened")
            app.runOnMainActor();
        else
            app.runOffMainActor();
        const std::string text = log.text();
        EXPECT_EQ(count(text, "welcome handoff outcome=" + c.outcome + "\n"), 1u) << text;
        const bool overridden = c.siteOverride == "http://staging.example";
        EXPECT_EQ(count(text, "non-production site"), overridden ? 1u : 0u) << text;
    }
    EXPECT_EQ(app.opened, std::vector<std::string>{"https://tembra.ai/welcome"});
}

TEST(WelcomeHandoffRunner, AGatewayFailingTwiceIsAskedTwiceFiveSecondsApart) {
    SignedUp app;
    for (int i = 0; i < 2; ++i)
        app.rig.gateway.script("POST", "/v1/attribution/handoff",
                               {500, {}, Testing::gatewayErrorBody("internal_error")});
    app.rig.service->armWelcomeHandoff(app.accountId);
    Testing::LogCapture log;
    auto run = Async::spawn(Async::ThreadPool::shared(), [&] {
        return runWelcomeHandoff(app.rig.service, TembraLogger("auth"), app.wiring);
    });
    app.clock.waitForPendingTimers(1);
    EXPECT_EQ(app.handoffRequests(), 1u);
    app.clock.advance(std::chrono::seconds(5));
    run.get();
    EXPECT_EQ(app.handoffRequests(), 2u);
    EXPECT_TRUE(app.opened.empty());
    EXPECT_NE(log.text().find("welcome handoff outcome=failed"), std::string::npos);
}

// Restores PATH however the test ends.
struct PathOverride {
    explicit PathOverride(const std::string& path) {
        if (const char* old = std::getenv("PATH"))
            saved = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathOverride() { ::setenv("PATH", saved.c_str(), 1); }
    std::string saved;
};

TEST(WelcomeHandoffRunner, TheDesktopHandlerGetsTheAddressAsOneArgument) {
    Testing::TemporaryFolder bin;
    const auto received = bin.path() / "received";
    const auto handler = bin.path() / "xdg-open";
    {
        std::ofstream script(handler);
        script << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"" << received.string()
               << ".tmp\"\nmv \"" << received.string() << ".tmp\" \"" << received.string()
               << "\"\n";
    }
    ::chmod(handler.c_str(), 0755);
    const std::string address = "https://tembra.ai/welcome?a=1&b=$(true) ;x";
    {
        PathOverride path(bin.path().string() + ":/usr/bin:/bin");
        EXPECT_TRUE(WebAuthSystemBrowserLauncher::openWithXdgOpen(address));
    }
    // The handler runs on its own; a minute covers a loaded machine.
    for (int i = 0; i < 12000 && !std::filesystem::exists(received); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Testing::readFile(received), address + "|1");

    Testing::TemporaryFolder empty;
    PathOverride path(empty.path().string());
    EXPECT_FALSE(WebAuthSystemBrowserLauncher::openWithXdgOpen(address));
}

}  // namespace welcome_handoff_runner_test
}  // namespace TembraApp
