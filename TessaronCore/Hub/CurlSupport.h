#pragma once

// libcurl pieces shared by the hub client and the application's HTTP client: one process-wide
// initialisation, owners for easy handles and header lists, and the bounded reading of response
// header lines.

#include <curl/curl.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace TessaronCore {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlHeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init once per process, before the first handle.
void initialiseCurlOnce();

// A header block bigger than this is no server's honest answer; refusing it bounds what a server
// can make us hold.
inline constexpr std::size_t maxCurlHeaderBytes = 256 * 1024;

// Whether a header callback line starts a new response ("HTTP/..."): the fields gathered so far
// belong to an interim or redirect response.
bool isCurlStatusLine(std::string_view line);
// "Name: value" with both trimmed; nothing for a line without a name (the blank end line, say).
std::optional<std::pair<std::string, std::string>> curlHeaderField(std::string_view line);

}  // namespace TessaronCore
