#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Task.h"

namespace TembraApp {

// Receives the one redirect that ends a browser authorization: listens on 127.0.0.1 only, at a
// port the system picks, opens the browser, answers the first GET of "/callback" that carries a
// "code" or "error" with a small page and hands back the full callback address. Anything else gets
// "404 Not Found" and the wait goes on. It gives up at its deadline (measured on the injected
// clock from the moment the browser is opened) or when cancelled; the first outcome wins. One
// receiver serves one authorization: `start()` once, then `awaitCallback()` once; `cancel()` any
// time from any thread.
class LoopbackRedirectReceiver {
  public:
    using LaunchBrowser = std::function<void(const std::string& url)>;

    // The classification of the bytes one connection sent so far.
    struct RequestParse {
        enum class Kind { callback, needMoreData, ignore, malformed };
        Kind kind = Kind::needMoreData;
        std::string url;  // the rebuilt callback address, for `callback`

        bool operator==(const RequestParse&) const = default;

        // Only the request line is read: headers and body never are.
        static RequestParse parse(std::string_view bytes, std::uint16_t port);
    };

    // A request line still incomplete after this many bytes ends its connection unanswered.
    static constexpr std::size_t maxRequestBytes = 16 * 1024;
    // Connections served at once; a further one replaces the oldest.
    static constexpr std::size_t maxConnections = 16;

    // `onResolve` runs once a callback arrived (not on failure), on the receiver's own thread.
    LoopbackRedirectReceiver(Async::Clock::Duration deadline, LaunchBrowser launchBrowser,
                             std::function<void()> onResolve,
                             Async::Clock& clock = Async::ContinuousClock::shared());
    ~LoopbackRedirectReceiver();
    LoopbackRedirectReceiver(const LoopbackRedirectReceiver&) = delete;
    LoopbackRedirectReceiver& operator=(const LoopbackRedirectReceiver&) = delete;

    // Binds and returns "http://127.0.0.1:<port>/callback". TembraError auth
    // `providerUnavailable` when no listener can be had, `userCancelled` when cancelled first.
    Async::Task<std::string> start();
    // Opens `authURL` in the browser, arms the deadline and returns the callback address.
    // `userCancelled` at the deadline or on cancel; `providerUnavailable` without a `start()`.
    Async::Task<std::string> awaitCallback(std::string authURL);
    void cancel();

    bool resolvedByDeadline() const;
    std::optional<std::uint16_t> boundPort() const;

    // "HTTP/1.1 <status>", the content type, length and "Connection: close" headers, the body.
    static std::string httpResponse(std::string_view status, std::string_view body);
    // The 280-byte page that tells the user to go back to the application.
    static const std::string& successPage();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace TembraApp
