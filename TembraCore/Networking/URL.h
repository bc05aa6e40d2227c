#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TembraCore {

// An absolute address in the generic syntax of RFC 3986: scheme, optional authority (user
// information, host, port), path, optional query and optional fragment. Parsing is strict: a
// character that may not stand in a URI (a space, a control, any byte outside ASCII, a "%" not
// followed by two hexadecimal digits) makes the text no address at all, rather than being guessed
// at. Scheme and host are kept lower-cased; path, query and fragment keep their escapes as written.
class URL {
  public:
    struct QueryItem {
        std::string name;
        std::optional<std::string> value;  // absent for an item without "="

        bool operator==(const QueryItem&) const = default;
    };

    // Longer texts are refused: an address is read from replies and callbacks, never a document.
    static constexpr std::size_t maxLength = 8192;

    // An absolute address (a scheme is required), or none.
    static std::optional<URL> parse(std::string_view text);

    // `reference` (absolute, network-path, absolute-path or relative) resolved against this
    // address by RFC 3986 section 5.2, dot segments removed; none when the reference is not a
    // valid URI reference.
    std::optional<URL> resolving(std::string_view reference) const;

    const std::string& scheme() const { return scheme_; }
    bool hasAuthority() const { return hasAuthority_; }
    const std::optional<std::string>& userInfo() const { return userInfo_; }
    const std::string& host() const { return host_; }  // empty without an authority
    std::optional<std::uint16_t> port() const { return port_; }
    // The explicit port, else 80 for http and 443 for https.
    std::optional<std::uint16_t> effectivePort() const;
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // The address as text (RFC 3986 section 5.3).
    std::string string() const;

    // Same scheme, host and effective port: where a credential for one may also go to the other.
    bool hasSameOrigin(const URL& other) const;

    // The query split at "&" and "=", each part percent-decoded ("+" stays "+").
    std::vector<QueryItem> queryItems() const;
    // This address with the items added to its query, names and values percent-encoded so that
    // only ASCII letters, digits and "-._~" stay as they are.
    URL appendingQueryItems(const std::vector<QueryItem>& items) const;

    bool operator==(const URL&) const = default;

  private:
    std::string scheme_;
    bool hasAuthority_ = false;
    std::optional<std::string> userInfo_;
    std::string host_;
    std::optional<std::uint16_t> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// "%XX" escapes decoded; none when an escape is malformed.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace TembraCore
