#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace TembraCore {

// One exchange as every network client of the domain describes it. Plain data: no authentication
// logic of its own, so any client can build it.
struct HTTPRequest {
    enum class Method { get, post, put, patch, delete_ };

    Method method = Method::get;
    std::string url;  // absolute address
    // Name to value; each name at most once.
    std::map<std::string, std::string> headers;
    // Absent sends no body; present but empty is a different request.
    std::optional<std::string> body;

    bool operator==(const HTTPRequest&) const = default;

    // A form submission: POST, "Content-Type" "application/x-www-form-urlencoded" and the encoded
    // fields as body (present even when there are none).
    static HTTPRequest formPost(std::string url, const std::map<std::string, std::string>& fields);
    // "name=value" pairs joined with "&"; every byte but ASCII letters, digits and "-._~" becomes
    // "%XX", so a space is "%20" and never "+".
    static std::string formURLEncodedBody(const std::map<std::string, std::string>& fields);
};

inline constexpr std::array<HTTPRequest::Method, 5> allHTTPMethods = {
    HTTPRequest::Method::get, HTTPRequest::Method::post, HTTPRequest::Method::put,
    HTTPRequest::Method::patch, HTTPRequest::Method::delete_};

// The wire text: "GET", "POST", "PUT", "PATCH", "DELETE".
std::string_view rawValue(HTTPRequest::Method method);
// Exact, case-sensitive match of the wire text.
std::optional<HTTPRequest::Method> httpMethodFromRawValue(std::string_view text);

// "%XX" for every byte but ASCII letters, digits and "-._~" (upper-case hexadecimal digits).
std::string percentEncoded(std::string_view text);

struct HTTPResponse {
    std::int64_t status = 0;
    // Name as received to value.
    std::map<std::string, std::string> headers;
    std::string body;  // possibly empty

    bool operator==(const HTTPResponse&) const = default;

    // 200 to 299.
    bool isSuccess() const { return status >= 200 && status <= 299; }
};

}  // namespace TembraCore
