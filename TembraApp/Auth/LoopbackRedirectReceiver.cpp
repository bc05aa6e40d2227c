#include "TembraApp/Auth/LoopbackRedirectReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "Platform/Async/Continuation.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Networking/URL.h"

namespace TembraApp {

namespace loopback_redirect_receiver_detail {

using TembraCore::TembraError;

// A whole number of well-formed UTF-8 sequences.
bool isUTF8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > bytes.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, 1000) > 0)
                continue;
        }
        return;  // the peer is gone or stuck: it gets what it took
    }
}

struct Connection {
    int fd = -1;
    std::string buffer;
};

}  // namespace loopback_redirect_receiver_detail

struct LoopbackRedirectReceiver::State : std::enable_shared_from_this<State> {
    using Outcome = std::variant<std::string, std::exception_ptr>;

    Async::Clock::Duration deadline;
    LaunchBrowser launchBrowser;
    std::function<void()> onResolve;
    Async::Clock* clock;

    mutable std::mutex mutex;
    bool didResolve = false;
    bool resolvedByDeadline = false;
    std::optional<Outcome> pendingResult;
    std::optional<Async::Continuation<std::string>> continuation;
    std::optional<std::uint64_t> deadlineTimer;
    std::optional<std::uint16_t> boundPort;
    int listenFd = -1;
    int wakeFd = -1;  // written to stop the listening thread
    std::thread listener;

    ~State() {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    static Outcome failure(TembraCore::TembraError::Auth::Plain plain) {
        return std::make_exception_ptr(TembraCore::TembraError(plain));
    }

    // The first outcome wins; everything after it is dropped.
    void resolve(Outcome outcome) {
        std::optional<Async::Continuation<std::string>> waiting;
        std::optional<std::uint64_t> timer;
        {
            std::lock_guard guard(mutex);
            if (didResolve)
                return;
            didResolve = true;
            timer = std::exchange(deadlineTimer, std::nullopt);
            waiting = std::exchange(continuation, std::nullopt);
            if (!waiting)
                pendingResult = outcome;
        }
        wakeListener();
        if (timer)
            clock->cancelTimer(*timer);
        const bool succeeded = std::holds_alternative<std::string>(outcome);
        if (succeeded && onResolve)
            onResolve();
        if (!waiting)
            return;
        if (succeeded)
            waiting->resume(std::get<std::string>(std::move(outcome)));
        else
            waiting->resumeThrowing(std::get<std::exception_ptr>(outcome));
    }

    void fireDeadline() {
        {
            std::lock_guard guard(mutex);
            if (didResolve)
                return;
            resolvedByDeadline = true;
        }
        resolve(failure(TembraCore::TembraError::Auth::userCancelled));
    }

    void armDeadline() {
        std::weak_ptr<State> weak = weak_from_this();
        const std::uint64_t id = clock->scheduleTimer(clock->now() + deadline, [weak] {
            if (auto self = weak.lock())
                self->fireDeadline();
        });
        std::lock_guard guard(mutex);
        if (didResolve)
            clock->cancelTimer(id);
        else
            deadlineTimer = id;
    }

    void wakeListener() const {
        const std::uint64_t one = 1;
        if (wakeFd >= 0) [[maybe_unused]]
            const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    bool resolved() const {
        std::lock_guard guard(mutex);
        return didResolve;
    }

    // Reads what arrived on one connection; false when it is done with (answered or dropped).
    bool serve(loopback_redirect_receiver_detail::Connection& connection, std::uint16_t port) {
        using loopback_redirect_receiver_detail::sendAll;
        char chunk[65536];
        const ssize_t received = ::recv(connection.fd, chunk, sizeof chunk, 0);
        if (received < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (resolved())
            return false;
        connection.buffer.append(chunk, static_cast<std::size_t>(received));
        const RequestParse parsed = RequestParse::parse(connection.buffer, port);
        switch (parsed.kind) {
            case RequestParse::Kind::needMoreData:
                return received > 0 && connection.buffer.size() <= maxRequestBytes;
            case RequestParse::Kind::ignore:
            case RequestParse::Kind::malformed:
                sendAll(connection.fd, httpResponse("404 Not Found", ""));
                return false;
            case RequestParse::Kind::callback:
                sendAll(connection.fd, httpResponse("200 OK", successPage()));
                resolve(parsed.url);
                return false;
        }
        return false;
    }

    // The listening thread: accepts and serves connections until the outcome is fixed.
    void listen(std::uint16_t port) {
        using loopback_redirect_receiver_detail::Connection;
        std::vector<Connection> connections;
        while (!resolved()) {
            std::vector<pollfd> watched = {{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
            for (const Connection& connection : connections)
                watched.push_back({connection.fd, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (watched[0].revents != 0)
                break;
            for (std::size_t i = connections.size(); i-- > 0;) {
                if (watched[i + 2].revents == 0)
                    continue;
                if (!serve(connections[i], port)) {
                    ::close(connections[i].fd);
                    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
            if ((watched[1].revents & POLLIN) != 0 && !resolved()) {
                const int accepted =
                    ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (accepted >= 0) {
                    if (connections.size() >= maxConnections) {
                        ::close(connections.front().fd);
                        connections.erase(connections.begin());
                    }
                    connections.push_back({accepted, {}});
                }
            }
        }
        // The listener first: once a peer sees its connection end, nobody listens any more.
        ::close(listenFd);
        for (const Connection& connection : connections)
            ::close(connection.fd);
    }
};

LoopbackRedirectReceiver::RequestParse LoopbackRedirectReceiver::RequestParse::parse(
    std::string_view bytes, std::uint16_t port) {
    using Kind = RequestParse::Kind;
    const std::size_t lineEnd = bytes.find("\r\n");
    if (!loopback_redirect_receiver_detail::isUTF8(bytes))
        return {lineEnd == std::string_view::npos ? Kind::needMoreData : Kind::malformed, {}};
    if (lineEnd == std::string_view::npos)
        return {Kind::needMoreData, {}};
    const std::string_view requestLine = bytes.substr(0, lineEnd);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = requestLine.find(' ', start);
        pieces.push_back(requestLine.substr(start, space - start));
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    if (pieces.size() != 3 || !pieces[2].starts_with("HTTP/"))
        return {Kind::malformed, {}};
    if (pieces[0] != "GET")
        return {Kind::ignore, {}};
    const std::string_view target = pieces[1];
    const std::size_t question = target.find('?');
    if (target.substr(0, question) != "/callback")
        return {Kind::ignore, {}};
    std::string text = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    if (question != std::string_view::npos)
        text += "?" + std::string(target.substr(question + 1));
    const std::optional<TembraCore::URL> url = TembraCore::URL::parse(text);
    if (!url)
        return {Kind::malformed, {}};
    for (const TembraCore::URL::QueryItem& item : url->queryItems()) {
        if (item.name == "code" || item.name == "error")
            return {Kind::callback, text};
    }
    return {Kind::ignore, {}};
}

std::string LoopbackRedirectReceiver::httpResponse(std::string_view status, std::string_view body) {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

const std::string& LoopbackRedirectReceiver::successPage() {
    static const std::string page =
        "<!doctype html>\n"
        "<html lang=\"en\">\n"
        "<head><meta charset=\"utf-8\"><title>Tembra</title></head>\n"
        "<body style=\"font-family: -apple-system, system-ui, sans-serif; padding: 3rem; color: "
        "#2a2a2a;\">\n"
        "<p>"
        "Tembra sign-in complete. You can close this tab and return to the app."
        "</p>\n</body>\n</html>";
    return page;
}

LoopbackRedirectReceiver::LoopbackRedirectReceiver(Async::Clock::Duration deadline,
                                                   LaunchBrowser launchBrowser,
                                                   std::function<void()> onResolve,
                                                   Async::Clock& clock)
    : state_(std::make_shared<State>()) {
    state_->deadline = deadline;
    state_->launchBrowser = std::move(launchBrowser);
    state_->onResolve = std::move(onResolve);
    state_->clock = &clock;
}

LoopbackRedirectReceiver::~LoopbackRedirectReceiver() {
    state_->resolve(State::failure(TembraCore::TembraError::Auth::userCancelled));
    if (!state_->listener.joinable())
        return;
    // The last owner may be let go on the listening thread itself, from the outcome's callbacks.
    if (state_->listener.get_id() == std::this_thread::get_id())
        state_->listener.detach();
    else
        state_->listener.join();
}

Async::Task<std::string> LoopbackRedirectReceiver::start() {
    using TembraCore::TembraError;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw TembraError(TembraError::Auth::providerUnavailable);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        if (wake >= 0)
            ::close(wake);
        throw TembraError(TembraError::Auth::providerUnavailable);
    }
    const std::uint16_t port = ntohs(address.sin_port);
    {
        std::lock_guard guard(state_->mutex);
        if (state_->didResolve) {
            ::close(fd);
            ::close(wake);
            throw TembraError(TembraError::Auth::userCancelled);
        }
        state_->listenFd = fd;
        state_->wakeFd = wake;
        state_->boundPort = port;
    }
    state_->listener = std::thread([state = state_, port] { state->listen(port); });
    co_return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

Async::Task<std::string> LoopbackRedirectReceiver::awaitCallback(std::string authURL) {
    using TembraCore::TembraError;
    {
        std::lock_guard guard(state_->mutex);
        if (!state_->boundPort)
            throw TembraError(TembraError::Auth::providerUnavailable);
        if (state_->didResolve && state_->pendingResult) {
            if (const auto* url = std::get_if<std::string>(&*state_->pendingResult))
                co_return *url;
            std::rethrow_exception(std::get<std::exception_ptr>(*state_->pendingResult));
        }
    }
    state_->launchBrowser(authURL);
    state_->armDeadline();
    std::shared_ptr<State> state = state_;
    auto wait = [state](Async::Continuation<std::string> continuation) {
        std::optional<State::Outcome> ready;
        {
            std::lock_guard guard(state->mutex);
            if (state->pendingResult)
                ready = state->pendingResult;
            else
                state->continuation = continuation;
        }
        if (!ready)
            return;
        if (const auto* url = std::get_if<std::string>(&*ready))
            continuation.resume(*url);
        else
            continuation.resumeThrowing(std::get<std::exception_ptr>(*ready));
    };
    std::string callback = co_await Async::withContinuation<std::string>(std::move(wait));
    co_return callback;
}

void LoopbackRedirectReceiver::cancel() {
    state_->resolve(State::failure(TembraCore::TembraError::Auth::userCancelled));
}

bool LoopbackRedirectReceiver::resolvedByDeadline() const {
    std::lock_guard guard(state_->mutex);
    return state_->resolvedByDeadline;
}

std::optional<std::uint16_t> LoopbackRedirectReceiver::boundPort() const {
    std::lock_guard guard(state_->mutex);
    return state_->boundPort;
}

}  // namespace TembraApp
