#include "TembraCore/Summaries/Gateway/GatewayConfig.h"

#include <algorithm>
#include <cctype>

namespace TembraCore {

namespace gateway_config_detail {

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The host part of an authority ("user@host:port"), brackets of an IPv6 literal kept.
std::string hostOf(std::string_view authority) {
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? std::string()
                                               : lowered(authority.substr(0, close + 1));
    }
    return lowered(authority.substr(0, authority.find(':')));
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8 written as four decimal parts.
    if (host.rfind("127.", 0) != 0)
        return false;
    int parts = 0;
    std::size_t digits = 0;
    for (const char c : host) {
        if (c == '.') {
            if (digits == 0 || digits > 3)
                return false;
            ++parts;
            digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 3 && digits > 0 && digits <= 3;
}

}  // namespace gateway_config_detail

std::string GatewayConfig::url(std::string_view path) const {
    std::string result = baseURL;
    while (!result.empty() && result.back() == '/')
        result.pop_back();
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    result += '/';
    result += path;
    return result;
}

bool GatewayConfig::allowsSending() const {
    using namespace gateway_config_detail;
    const auto schemeEnd = baseURL.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    const std::string scheme = lowered(std::string_view(baseURL).substr(0, schemeEnd));
    const std::string_view rest = std::string_view(baseURL).substr(schemeEnd + 3);
    const std::string host = hostOf(rest.substr(0, rest.find_first_of("/?#")));
    if (host.empty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && isLoopbackHost(host);
}

}  // namespace TembraCore
