#include "TembraCore/Networking/HTTPRequest.h"

namespace TembraCore {

namespace http_request_detail {

bool isUnreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace http_request_detail

std::string_view rawValue(HTTPRequest::Method method) {
    switch (method) {
        case HTTPRequest::Method::get:
            return "GET";
        case HTTPRequest::Method::post:
            return "POST";
        case HTTPRequest::Method::put:
            return "PUT";
        case HTTPRequest::Method::patch:
            return "PATCH";
        case HTTPRequest::Method::delete_:
            return "DELETE";
    }
    return "GET";
}

std::optional<HTTPRequest::Method> httpMethodFromRawValue(std::string_view text) {
    for (const auto method : allHTTPMethods)
        if (rawValue(method) == text)
            return method;
    return std::nullopt;
}

std::string percentEncoded(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        if (http_request_detail::isUnreserved(byte)) {
            encoded += character;
            continue;
        }
        encoded += '%';
        encoded += hexDigits[byte >> 4];
        encoded += hexDigits[byte & 0x0F];
    }
    return encoded;
}

std::string HTTPRequest::formURLEncodedBody(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& field : fields) {
        if (!body.empty())
            body += '&';
        body += percentEncoded(field.first);
        body += '=';
        body += percentEncoded(field.second);
    }
    return body;
}

HTTPRequest HTTPRequest::formPost(std::string url,
                                  const std::map<std::string, std::string>& fields) {
    return HTTPRequest{Method::post,
                       std::move(url),
                       {{"Content-Type", "application/x-www-form-urlencoded"}},
                       formURLEncodedBody(fields)};
}

}  // namespace TembraCore
