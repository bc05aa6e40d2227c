#include "TembraApp/Auth/WebAuthSystemBrowserLauncher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "Platform/Async/Cancellation.h"
#include "TembraApp/Auth/LoopbackRedirectReceiver.h"
#include "TembraCore/Auth/OAuthFlowLog.h"
#include "TembraCore/Networking/URL.h"

extern char** environ;

namespace TembraApp {

namespace web_auth_system_browser_launcher_detail {

// Removes a cancellation callback however the wait ends.
struct CancellationHook {
    std::shared_ptr<Async::CancellationState> cancellation;
    std::uint64_t id = 0;
    ~CancellationHook() {
        if (cancellation && id != 0)
            cancellation->removeCallback(id);
    }
};

}  // namespace web_auth_system_browser_launcher_detail

WebAuthSystemBrowserLauncher::WebAuthSystemBrowserLauncher(
    OpenURL openURL, std::function<void()> activateApplication, Async::Clock& clock,
    Async::Clock::Duration deadline)
    : openURL_(std::move(openURL)),
      activateApplication_(std::move(activateApplication)),
      clock_(&clock),
      deadline_(deadline),
      log_("auth") {}

Async::Task<std::string> WebAuthSystemBrowserLauncher::launch(BuildURL buildURL) {
    using TembraCore::OAuthFlowStage;
    using TembraCore::OAuthFlowLog::EndReason;
    LoopbackRedirectReceiver receiver(deadline_, openURL_, activateApplication_, *clock_);
    const Async::TaskContext context = co_await Async::currentContext();
    web_auth_system_browser_launcher_detail::CancellationHook hook{context.cancellation};
    if (hook.cancellation)
        hook.id = hook.cancellation->addCallback([&receiver] { receiver.cancel(); });

    Async::Task<std::string> starting = receiver.start();
    const std::string redirectURI = co_await std::move(starting);
    TembraCore::OAuthFlowLog::Fields fields;
    if (const std::optional<TembraCore::URL> url = TembraCore::URL::parse(redirectURI);
        url && url->port())
        fields.port = *url->port();
    log_.info(TembraCore::OAuthFlowLog::line(OAuthFlowStage::redirectBound, fields));
    const std::string authURL = buildURL(redirectURI);
    log_.info(TembraCore::OAuthFlowLog::line(OAuthFlowStage::browserOpened));

    std::optional<std::string> callback;
    std::exception_ptr failure;
    try {
        Async::Task<std::string> waiting = receiver.awaitCallback(authURL);
        callback = co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (receiver.resolvedByDeadline())
            log_.warn(TembraCore::OAuthFlowLog::ended(EndReason::deadline));
        else
            log_.info(TembraCore::OAuthFlowLog::ended(EndReason::cancelled));
        std::rethrow_exception(failure);
    }
    co_return std::move(*callback);
}

bool WebAuthSystemBrowserLauncher::openWithXdgOpen(const std::string& url) {
    std::vector<char*> arguments = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()),
                                    nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments.data(), environ) != 0)
        return false;  // no browser: the receiver's deadline ends the wait
    std::thread([child] {
        int status = 0;
        ::waitpid(child, &status, 0);
    }).detach();
    return true;
}

}  // namespace TembraApp
