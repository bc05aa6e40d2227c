#include "Sonarith/Download/HubResponseChecks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "Sonarith/Download/DownloadError.h"
#include "Sonarith/Models/ModelNames.h"

namespace Sonarith {

namespace {

constexpr std::size_t sniffedBytes = 512;
constexpr std::size_t snippetCharacters = 100;

// Code points of UTF-8 text; nothing when the text is not valid UTF-8 and `lenient` is false, the
// replacement character for every invalid sequence otherwise.
std::optional<std::vector<char32_t>> decodeUTF8(std::string_view bytes, bool lenient) {
    std::vector<char32_t> points;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xe  ? 3
                     : (lead >> 3) == 0x1e ? 4
                                           : 0;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1f
                         : length == 3 ? lead & 0x0f
                                       : lead & 0x07;
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xc0) == 0x80;
            point = (point << 6) | (next & 0x3f);
        }
        if (valid) {
            static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = point >= smallest[length] && point <= 0x10ffff &&
                    !(point >= 0xd800 && point <= 0xdfff);
        }
        if (!valid) {
            if (!lenient)
                return std::nullopt;
            points.push_back(0xfffd);
            i += 1;
            continue;
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

std::vector<char32_t> trimmed(const std::vector<char32_t>& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isWhiteSpaceOrNewline(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpaceOrNewline(text[end - 1]))
        --end;
    return std::vector<char32_t>(text.begin() + static_cast<std::ptrdiff_t>(begin),
                                 text.begin() + static_cast<std::ptrdiff_t>(end));
}

bool startsWithCaseless(const std::vector<char32_t>& text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char32_t c = text[i];
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != static_cast<char32_t>(prefix[i]))
            return false;
    }
    return true;
}

std::string encodeUTF8(const std::vector<char32_t>& points) {
    std::string text;
    for (const char32_t c : points) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xc0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xe0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            text += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            text += static_cast<char>(0xf0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            text += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return text;
}

std::optional<double> secondsNumber(const std::string& value) {
    if (value.empty() || isWhiteSpaceOrNewline(static_cast<unsigned char>(value.front())) ||
        isWhiteSpaceOrNewline(static_cast<unsigned char>(value.back())))
        return std::nullopt;
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end != value.c_str() + value.size())
        return std::nullopt;
    if (std::isnan(number) || number < 0)
        return 0.0;
    return number;
}

std::optional<std::chrono::system_clock::time_point> httpDate(const std::string& value) {
    std::tm parts{};
    const char* end = ::strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S ", &parts);
    if (end == nullptr || std::string_view(end) != "GMT")
        return std::nullopt;
    const std::time_t seconds = ::timegm(&parts);
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(seconds);
}

// Host and port of a web address, lower-cased ("" for none).
std::string lowercasedAuthority(const std::string& url) {
    const auto separator = url.find("://");
    if (separator == std::string::npos)
        return {};
    const auto begin = separator + 3;
    std::string authority = url.substr(begin, url.find_first_of("/?#", begin) - begin);
    std::transform(authority.begin(), authority.end(), authority.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return authority;
}

}  // namespace

std::optional<std::string> DownloadUtils::hubToken() {
    for (const char* name : {"HF_TOKEN", "HUGGING_FACE_HUB_TOKEN", "HUGGINGFACEHUB_API_TOKEN"}) {
        if (const char* value = std::getenv(name))
            return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> DownloadUtils::authorizationHeader(
    const std::string& url) {
    if (url.rfind("https://", 0) != 0 ||
        lowercasedAuthority(url) != lowercasedAuthority(ModelRegistry::baseURL()))
        return std::nullopt;
    const auto token = hubToken();
    if (!token)
        return std::nullopt;
    return std::pair<std::string, std::string>("Authorization", "Bearer " + *token);
}

bool DownloadUtils::looksLikeHTML(std::string_view bytes) {
    const auto text = trimmed(*decodeUTF8(bytes.substr(0, sniffedBytes), true));
    return startsWithCaseless(text, "<!doctype html") || startsWithCaseless(text, "<html") ||
           startsWithCaseless(text, "<?xml");
}

void DownloadUtils::rejectHTMLErrorBody(std::string_view body, const std::string& path) {
    const auto decoded = decodeUTF8(body.substr(0, sniffedBytes), false);
    if (!decoded) {
        if (looksLikeHTML(body))
            throw DownloadError::htmlErrorResponse(path, "");
        return;
    }
    auto text = trimmed(*decoded);
    if (text.empty() || text.front() != U'<')
        return;
    if (text.size() > snippetCharacters)
        text.resize(snippetCharacters);
    throw DownloadError::htmlErrorResponse(path, encodeUTF8(text));
}

std::optional<double> DownloadUtils::retryAfterInterval(
    const TessaronCore::HubHTTPResponse& response, std::chrono::system_clock::time_point now) {
    const auto value = response.header("Retry-After");
    if (!value)
        return std::nullopt;
    if (const auto seconds = secondsNumber(*value))
        return seconds;
    const auto date = httpDate(*value);
    if (!date)
        return std::nullopt;
    const double ahead = std::chrono::duration<double>(*date - now).count();
    return ahead > 0 ? ahead : 0.0;
}

}  // namespace Sonarith
