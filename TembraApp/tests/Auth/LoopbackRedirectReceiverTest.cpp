#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraApp/Auth/LoopbackRedirectReceiver.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraApp {
namespace loopback_redirect_receiver_test {

using Parse = LoopbackRedirectReceiver::RequestParse;
using Kind = LoopbackRedirectReceiver::RequestParse::Kind;
using TembraCore::TembraError;

// One client connection to the receiver; answers are read until the receiver closes.
class RawClient {
  public:
    explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval timeout{60, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }

    bool connected() const { return connected_; }
    void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void finishSending() { ::shutdown(fd_, SHUT_WR); }
    // Everything until the receiver closes the connection.
    std::string answer() {
        std::string text;
        char chunk[4096];
        ssize_t received = 0;
        while ((received = ::recv(fd_, chunk, sizeof chunk, 0)) > 0)
            text.append(chunk, static_cast<std::size_t>(received));
        return text;
    }

  private:
    int fd_;
    bool connected_ = false;
};

std::string exchange(std::uint16_t port, const std::string& request) {
    RawClient client(port);
    client.send(request);
    return client.answer();
}

std::optional<TembraError> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TembraError& error) {
        return error;
    }
    return std::nullopt;
}

const TembraError cancelled{TembraError::Auth::userCancelled};

TEST(LoopbackRedirectReceiver, ClassifiesRequestLinesOnly) {
    const std::string base = "http://127.0.0.1:4711/callback";
    const std::pair<std::string, Parse> cases[] = {
        {"GET /callback?code=abc&state=x HTTP/1.1\r\nHost: a\r\n\r\n",
         {Kind::callback, base + "?code=abc&state=x"}},
        {"GET /callback?error=access_denied HTTP/1.0\r\n",
         {Kind::callback, base + "?error=access_denied"}},
        {"GET /callback?code= HTTP/1.1\r\n", {Kind::callback, base + "?code="}},
        {"GET /callback?co%64e=1 HTTP/1.1\r\n", {Kind::callback, base + "?co%64e=1"}},
        {"GET /callback?code=abc HTTP/1.1", {Kind::needMoreData, ""}},
        {"GET /callback?state=x HTTP/1.1\r\n", {Kind::ignore, ""}},
        {"GET /callback HTTP/1.1\r\n", {Kind::ignore, ""}},
        {"GET /favicon.ico HTTP/1.1\r\n", {Kind::ignore, ""}},
        {"POST /callback?code=abc HTTP/1.1\r\n", {Kind::ignore, ""}},
        {"get /callback?code=abc HTTP/1.1\r\n", {Kind::ignore, ""}},
        {"GET /callback/?code=abc HTTP/1.1\r\n", {Kind::ignore, ""}},
        {"GET  /callback?code=abc HTTP/1.1\r\n", {Kind::malformed, ""}},
        {"GET /callback?code=abc\r\n", {Kind::malformed, ""}},
        {"GET /callback?code=abc FTP/1.1\r\n", {Kind::malformed, ""}},
        {"GET /callback?code=%zz HTTP/1.1\r\n", {Kind::malformed, ""}},
        {"GET /callback?code=a b HTTP/1.1\r\n", {Kind::malformed, ""}},
        {"GET /callback?code=\xff HTTP/1.1\r\n", {Kind::malformed, ""}},
        {"GET /callback?code=\xff", {Kind::needMoreData, ""}},
        {"", {Kind::needMoreData, ""}},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(Parse::parse(bytes, 4711), expected) << bytes;
}

TEST(LoopbackRedirectReceiver, BuildsItsTwoAnswersByteForByte) {
    EXPECT_EQ(LoopbackRedirectReceiver::successPage().size(), 280u);
    const std::string ok =
        LoopbackRedirectReceiver::httpResponse("200 OK", LoopbackRedirectReceiver::successPage());
    EXPECT_EQ(ok.size(), 99u + 280u);
    EXPECT_TRUE(
        ok.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                       "Content-Length: 280\r\nConnection: close\r\n\r\n<!doctype html>"));
    EXPECT_EQ(LoopbackRedirectReceiver::httpResponse("404 Not Found", "").size(), 104u);
}

TEST(LoopbackRedirectReceiver, AnswersStrayRequestsAndHandsBackTheRedirect) {
    Async::ManualClock clock;
    std::atomic<int> resolved{0};
    std::vector<std::string> opened;
    LoopbackRedirectReceiver receiver(
        std::chrono::seconds(300), [&](const std::string& url) { opened.push_back(url); },
        [&] { ++resolved; }, clock);
    const std::string redirectURI = Async::blockOn([&] { return receiver.start(); });
    const std::uint16_t port = *receiver.boundPort();
    EXPECT_EQ(redirectURI, "http://127.0.0.1:" + std::to_string(port) + "/callback");

    auto waiting = Async::spawn(Async::ThreadPool::shared(), [&] {
        return receiver.awaitCallback("https://idp.test/authorize");
    });
    clock.waitForPendingTimers(1);  // the browser is open and the deadline armed
    EXPECT_EQ(opened, std::vector<std::string>{"https://idp.test/authorize"});

    EXPECT_TRUE(exchange(port, "GET /favicon.ico HTTP/1.1\r\n\r\n")
                    .starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_TRUE(exchange(port, "\xff\xfe\r\n").starts_with("HTTP/1.1 404 Not Found\r\n"));
    {
        // A peer that leaves before its request line is complete gets nothing.
        RawClient quitter(port);
        quitter.send("GET /callback?code=");
        quitter.finishSending();
        EXPECT_EQ(quitter.answer(), "");
    }
    {
        // A request line that never ends is cut off unanswered.
        RawClient flood(port);
        flood.send("GET /callback?code=" +
                   std::string(LoopbackRedirectReceiver::maxRequestBytes, 'a'));
        EXPECT_EQ(flood.answer(), "");
    }
    // A request line that arrives in pieces is read to its end.
    RawClient slow(port);
    slow.send("GET /callback?co");
    RawClient idle(port);  // stays silent; the redirect is served anyway
    slow.send("de=4%2F0A&state=s1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string answer = slow.answer();
    EXPECT_EQ(answer, LoopbackRedirectReceiver::httpResponse(
                          "200 OK", LoopbackRedirectReceiver::successPage()));
    EXPECT_EQ(waiting.get(), redirectURI + "?code=4%2F0A&state=s1");
    EXPECT_EQ(resolved.load(), 1);
    EXPECT_FALSE(receiver.resolvedByDeadline());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // The silent connection is let go unanswered, and nobody is listening any more.
    EXPECT_EQ(idle.answer(), "");
    EXPECT_FALSE(RawClient(port).connected());
}

TEST(LoopbackRedirectReceiver, GivesUpAtItsDeadline) {
    Async::ManualClock clock;
    LoopbackRedirectReceiver receiver(
        std::chrono::seconds(300), [](const std::string&) {}, {}, clock);
    Async::blockOn([&] { return receiver.start(); });
    auto waiting = Async::spawn(Async::ThreadPool::shared(),
                                [&] { return receiver.awaitCallback("https://a"); });
    clock.waitForPendingTimers(1);
    clock.advance(std::chrono::seconds(299));
    EXPECT_FALSE(waiting.isFinished());
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(errorOf([&] { waiting.get(); }), cancelled);
    EXPECT_TRUE(receiver.resolvedByDeadline());
}

TEST(LoopbackRedirectReceiver, ACancelEndsTheWaitAndClosesTheListener) {
    Async::ManualClock clock;
    LoopbackRedirectReceiver receiver(
        std::chrono::seconds(300), [](const std::string&) {}, {}, clock);
    Async::blockOn([&] { return receiver.start(); });
    const std::uint16_t port = *receiver.boundPort();
    auto waiting = Async::spawn(Async::ThreadPool::shared(),
                                [&] { return receiver.awaitCallback("https://a"); });
    clock.waitForPendingTimers(1);
    RawClient idle(port);
    receiver.cancel();
    EXPECT_EQ(errorOf([&] { waiting.get(); }), cancelled);
    EXPECT_FALSE(receiver.resolvedByDeadline());
    EXPECT_EQ(idle.answer(), "");
    EXPECT_FALSE(RawClient(port).connected());

    // Cancelled before the wait: the browser never opens.
    bool opened = false;
    LoopbackRedirectReceiver early(
        std::chrono::seconds(300), [&](const std::string&) { opened = true; }, {}, clock);
    Async::blockOn([&] { return early.start(); });
    early.cancel();
    EXPECT_EQ(errorOf([&] { Async::blockOn([&] { return early.awaitCallback("https://a"); }); }),
              cancelled);
    EXPECT_FALSE(opened);

    LoopbackRedirectReceiver unstarted(
        std::chrono::seconds(300), [](const std::string&) {}, {}, clock);
    EXPECT_EQ(
        errorOf([&] { Async::blockOn([&] { return unstarted.awaitCallback("https://a"); }); }),
        TembraError(TembraError::Auth::providerUnavailable));
}

}  // namespace loopback_redirect_receiver_test
}  // namespace TembraApp
