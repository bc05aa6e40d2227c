#include "TessaronCore/Hub/CurlSupport.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace TessaronCore {

namespace curl_support_detail {

std::string trimmedField(std::string_view text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    const auto begin = std::find_if(text.begin(), text.end(), notSpace);
    const auto end = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

}  // namespace curl_support_detail

void initialiseCurlOnce() {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isCurlStatusLine(std::string_view line) {
    return line.rfind("HTTP/", 0) == 0;
}

std::optional<std::pair<std::string, std::string>> curlHeaderField(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    return std::make_pair(curl_support_detail::trimmedField(line.substr(0, colon)),
                          curl_support_detail::trimmedField(line.substr(colon + 1)));
}

}  // namespace TessaronCore
