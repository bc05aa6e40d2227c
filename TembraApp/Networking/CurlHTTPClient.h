#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>

#include "TembraCore/Networking/HTTPClient.h"

namespace TembraApp {

// Why no response arrived. The text names the failure only: never the address, a header or a body.
class HTTPTransportError : public std::runtime_error {
  public:
    enum class Kind { refusedRequest, transport, timedOut, bodyTooLarge };
    HTTPTransportError(Kind kind, const std::string& what)
        : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// The domain's HTTP port over libcurl. No cache, no retries, no redirects followed (a 3xx is a
// response), TLS peers and host names verified, http and https only. Each call runs its transfer
// on a thread of its own, so calls never wait for each other; cancelling the awaiting task aborts
// the transfer and throws Async::CancellationError. Logs nothing.
class CurlHTTPClient final : public TembraCore::HTTPClient {
  public:
    struct Settings {
        // Longest wait for the connection or for the next byte of the exchange.
        std::chrono::milliseconds requestTimeout{60'000};
        // Longest whole exchange.
        std::chrono::milliseconds transferTimeout{60'000};
        // A larger response body is refused rather than held.
        std::size_t maxBodyBytes = 64 * 1024 * 1024;
    };

    // The summary backends' settings: a model may think for minutes before its first byte.
    static Settings summaryBackendSettings();

    CurlHTTPClient();
    explicit CurlHTTPClient(Settings settings);

    // Throws HTTPTransportError (refusedRequest) before sending anything when a header name or
    // value holds CR, LF or NUL, or a name is empty or holds a colon.
    Async::Task<TembraCore::HTTPResponse> send(TembraCore::HTTPRequest request) override;

  private:
    Settings settings_;
};

}  // namespace TembraApp
