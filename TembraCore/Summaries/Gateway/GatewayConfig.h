#pragma once

#include <string>
#include <string_view>

namespace TembraCore {

// Where the product's gateway lives.
struct GatewayConfig {
    std::string baseURL;  // absolute address; its own path, if any, stays in front of ours

    bool operator==(const GatewayConfig&) const = default;

    // `path` appended as path components: one "/" between the base and the path, whatever the
    // base ends with.
    std::string url(std::string_view path) const;
    // The session request carries the account's access token and every other call a gateway
    // token, so nothing is sent over plain http except to this machine's own loopback address.
    bool allowsSending() const;
};

}  // namespace TembraCore
