#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "Platform/Async/Clock.h"
#include "TembraCore/Auth/SystemBrowserLaunching.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraApp {

// Runs one loopback authorization in the user's default browser: a `LoopbackRedirectReceiver`
// per call, the authorization address opened with `xdg-open`, and the flow's own "oauth stage="
// lines (redirect bound, browser opened, ended). Cancelling the awaiting task cancels the wait.
class WebAuthSystemBrowserLauncher final : public TembraCore::SystemBrowserLaunching {
  public:
    using OpenURL = std::function<void(const std::string& url)>;

    static constexpr std::chrono::seconds defaultDeadline{300};

    // `openURL` opens an address in the browser (`openWithXdgOpen` in the application);
    // `activateApplication`, when given, runs once a redirect arrived.
    explicit WebAuthSystemBrowserLauncher(OpenURL openURL = openWithXdgOpen,
                                          std::function<void()> activateApplication = {},
                                          Async::Clock& clock = Async::ContinuousClock::shared(),
                                          Async::Clock::Duration deadline = defaultDeadline);

    Async::Task<std::string> launch(BuildURL buildURL) override;

    // Hands the address to `xdg-open` as one argument, no shell; true when it started. Its exit
    // is not waited for: a browser it starts may keep it running.
    static bool openWithXdgOpen(const std::string& url);

  private:
    OpenURL openURL_;
    std::function<void()> activateApplication_;
    Async::Clock* clock_;
    Async::Clock::Duration deadline_;
    TembraCore::TembraLogger log_;
};

}  // namespace TembraApp
