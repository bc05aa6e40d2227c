#pragma once

// Checks the model store applies to what the hub sends: the access token to send, HTML where data
// was expected, and the wait a "Retry-After" asks for.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "TessaronCore/Hub/HubHTTPClient.h"

namespace Sonarith::DownloadUtils {

// "HF_TOKEN", else "HUGGING_FACE_HUB_TOKEN", else "HUGGINGFACEHUB_API_TOKEN"; the first present
// wins, even when empty, unchanged.
std::optional<std::string> hubToken();

// The "Authorization" header for a request to `url`: the token travels over https only and only to
// the registry's own host, so a plain-http registry, a proxy or a page address pointing elsewhere
// never sees it.
std::optional<std::pair<std::string, std::string>> authorizationHeader(const std::string& url);

// Whether the first 512 bytes, decoded leniently and trimmed, begin with "<!doctype html", "<html"
// or "<?xml", in any letter case.
bool looksLikeHTML(std::string_view bytes);

// Throws DownloadError::htmlErrorResponse when the body's trimmed text begins with "<" (snippet:
// its first 100 characters; empty when the first 512 bytes are not valid UTF-8).
void rejectHTMLErrorBody(std::string_view body, const std::string& path);

// The seconds a "Retry-After" asks for: a number (negative or NaN gives 0), or an HTTP date
// ("EEE, dd MMM yyyy HH:mm:ss GMT", seconds from `now`, 0 when past); nothing otherwise.
std::optional<double> retryAfterInterval(
    const TessaronCore::HubHTTPResponse& response,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace Sonarith::DownloadUtils
