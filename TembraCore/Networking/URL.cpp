#include "TembraCore/Networking/URL.h"

#include <cctype>

#include "TembraCore/Networking/HTTPRequest.h"

namespace TembraCore {

namespace url_detail {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isUnreservedChar(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or the start of a valid "%XX".
bool isValidComponent(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (isUnreservedChar(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos)
            continue;
        return false;
    }
    return true;
}

bool isValidScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front()))
        return false;
    for (const char c : text)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

struct Authority {
    std::optional<std::string> userInfo;
    std::string host;
    std::optional<std::uint16_t> port;
};

std::optional<Authority> parseAuthority(std::string_view text) {
    Authority authority;
    const auto at = text.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = text.substr(0, at);
        if (!isValidComponent(userInfo, ":"))
            return std::nullopt;
        authority.userInfo = std::string(userInfo);
        text.remove_prefix(at + 1);
    }
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(0, close + 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
        }
        if (!isValidComponent(host.substr(1, host.size() - 2), ":"))
            return std::nullopt;
    } else {
        const auto colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
        if (!isValidComponent(host, ""))
            return std::nullopt;
    }
    if (!port.empty()) {
        std::uint32_t value = 0;
        for (const char c : port) {
            if (!isDigit(c))
                return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 65535)
                return std::nullopt;
        }
        authority.port = static_cast<std::uint16_t>(value);
    }
    authority.host = lowered(host);
    return authority;
}

// A URI reference split by the expression of RFC 3986 appendix B, each part validated.
struct Reference {
    std::optional<std::string> scheme;
    std::optional<Authority> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

std::optional<Reference> parseReference(std::string_view text) {
    if (text.size() > URL::maxLength)
        return std::nullopt;
    Reference reference;
    const auto hash = text.find('#');
    if (hash != std::string_view::npos) {
        const std::string_view fragment = text.substr(hash + 1);
        if (!isValidComponent(fragment, ":@/?"))
            return std::nullopt;
        reference.fragment = std::string(fragment);
        text = text.substr(0, hash);
    }
    const auto question = text.find('?');
    if (question != std::string_view::npos) {
        const std::string_view query = text.substr(question + 1);
        if (!isValidComponent(query, ":@/?"))
            return std::nullopt;
        reference.query = std::string(query);
        text = text.substr(0, question);
    }
    const auto colon = text.find(':');
    if (colon != std::string_view::npos &&
        text.substr(0, colon).find('/') == std::string_view::npos) {
        // A colon before any "/" ends a scheme; a relative path may not hold one there.
        const std::string_view scheme = text.substr(0, colon);
        if (!isValidScheme(scheme))
            return std::nullopt;
        reference.scheme = lowered(scheme);
        text.remove_prefix(colon + 1);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const auto slash = text.find('/');
        auto authority = parseAuthority(text.substr(0, slash));
        if (!authority)
            return std::nullopt;
        reference.authority = std::move(*authority);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    if (!isValidComponent(text, ":@/"))
        return std::nullopt;
    reference.path = std::string(text);
    return reference;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    std::string output;
    const auto dropLastSegment = [&output] {
        const auto slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    std::string buffer(input);
    std::string_view rest = buffer;
    std::string pending;  // holds a rewritten head ("/" + rest) when one is needed
    while (!rest.empty()) {
        if (rest.substr(0, 3) == "../") {
            rest.remove_prefix(3);
        } else if (rest.substr(0, 2) == "./") {
            rest.remove_prefix(2);
        } else if (rest.substr(0, 3) == "/./") {
            rest.remove_prefix(2);
        } else if (rest == "/.") {
            pending = "/";
            rest = pending;
        } else if (rest.substr(0, 4) == "/../") {
            rest.remove_prefix(3);
            dropLastSegment();
        } else if (rest == "/..") {
            dropLastSegment();
            pending = "/";
            rest = pending;
        } else if (rest == "." || rest == "..") {
            rest = {};
        } else {
            const auto next = rest.find('/', 1);
            const std::string_view segment = rest.substr(0, next);
            output += segment;
            rest.remove_prefix(segment.size());
        }
    }
    return output;
}

std::string mergePaths(const URL& base, std::string_view relative) {
    if (base.hasAuthority() && base.path().empty())
        return "/" + std::string(relative);
    const auto slash = base.path().rfind('/');
    if (slash == std::string::npos)
        return std::string(relative);
    return base.path().substr(0, slash + 1) + std::string(relative);
}

char hexValue(char c) {
    if (isDigit(c))
        return static_cast<char>(c - '0');
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

}  // namespace url_detail

std::optional<std::string> percentDecoded(std::string_view text) {
    using namespace url_detail;
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return std::nullopt;
        decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    return decoded;
}

std::optional<URL> URL::parse(std::string_view text) {
    auto reference = url_detail::parseReference(text);
    if (!reference || !reference->scheme)
        return std::nullopt;
    URL url;
    url.scheme_ = std::move(*reference->scheme);
    if (reference->authority) {
        url.hasAuthority_ = true;
        url.userInfo_ = std::move(reference->authority->userInfo);
        url.host_ = std::move(reference->authority->host);
        url.port_ = reference->authority->port;
    }
    url.path_ = std::move(reference->path);
    url.query_ = std::move(reference->query);
    url.fragment_ = std::move(reference->fragment);
    return url;
}

std::optional<URL> URL::resolving(std::string_view text) const {
    using namespace url_detail;
    auto reference = parseReference(text);
    if (!reference)
        return std::nullopt;
    URL target;
    target.fragment_ = std::move(reference->fragment);
    const auto takeReferenceAuthority = [&] {
        target.hasAuthority_ = true;
        target.userInfo_ = std::move(reference->authority->userInfo);
        target.host_ = std::move(reference->authority->host);
        target.port_ = reference->authority->port;
    };
    if (reference->scheme) {
        target.scheme_ = std::move(*reference->scheme);
        if (reference->authority) {
            takeReferenceAuthority();
        }
        target.path_ = removeDotSegments(reference->path);
        target.query_ = std::move(reference->query);
        return target;
    }
    target.scheme_ = scheme_;
    if (reference->authority) {
        takeReferenceAuthority();
        target.path_ = removeDotSegments(reference->path);
        target.query_ = std::move(reference->query);
        return target;
    }
    target.hasAuthority_ = hasAuthority_;
    target.userInfo_ = userInfo_;
    target.host_ = host_;
    target.port_ = port_;
    if (reference->path.empty()) {
        target.path_ = path_;
        target.query_ = reference->query ? std::move(reference->query) : query_;
        return target;
    }
    target.path_ = reference->path.front() == '/'
                       ? removeDotSegments(reference->path)
                       : removeDotSegments(mergePaths(*this, reference->path));
    target.query_ = std::move(reference->query);
    return target;
}

std::optional<std::uint16_t> URL::effectivePort() const {
    if (port_)
        return port_;
    if (scheme_ == "http")
        return 80;
    if (scheme_ == "https")
        return 443;
    return std::nullopt;
}

std::string URL::string() const {
    std::string text = scheme_ + ":";
    if (hasAuthority_) {
        text += "//";
        if (userInfo_)
            text += *userInfo_ + "@";
        text += host_;
        if (port_)
            text += ":" + std::to_string(*port_);
    }
    text += path_;
    if (query_)
        text += "?" + *query_;
    if (fragment_)
        text += "#" + *fragment_;
    return text;
}

bool URL::hasSameOrigin(const URL& other) const {
    return hasAuthority_ && other.hasAuthority_ && scheme_ == other.scheme_ &&
           host_ == other.host_ && effectivePort() == other.effectivePort();
}

std::vector<URL::QueryItem> URL::queryItems() const {
    std::vector<QueryItem> items;
    if (!query_ || query_->empty())
        return items;
    std::string_view rest = *query_;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        const auto equals = part.find('=');
        QueryItem item;
        // Escapes were checked when the address was parsed, so decoding cannot fail here.
        item.name = percentDecoded(part.substr(0, equals)).value_or(std::string());
        if (equals != std::string_view::npos)
            item.value = percentDecoded(part.substr(equals + 1)).value_or(std::string());
        items.push_back(std::move(item));
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

URL URL::appendingQueryItems(const std::vector<QueryItem>& items) const {
    URL url = *this;
    std::string query = query_.value_or(std::string());
    for (const auto& item : items) {
        if (!query.empty())
            query += '&';
        query += percentEncoded(item.name);
        if (item.value)
            query += "=" + percentEncoded(*item.value);
    }
    url.query_ = std::move(query);
    return url;
}

}  // namespace TembraCore
