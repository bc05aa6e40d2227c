#pragma once

// Which files a hub repository holds: the tree listing read page by page (following "Link"),
// descending into the folders the caller wants, flattened in depth-first order.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Sonarith/Download/DownloadSession.h"
#include "Sonarith/Download/FileDownload.h"

namespace Sonarith::HFTreeLister {

// Whether a file belongs in the result, or whether a folder is listed too.
using Include = std::function<bool(const std::string& path, bool isDirectory)>;
// Requests one page: its body and response.
using Fetch =
    std::function<std::pair<std::string, TessaronCore::HubHTTPResponse>(const std::string& url)>;

// What a listing accepts from the hub before it gives up.
inline constexpr std::size_t maxPagesPerFolder = 10000;
inline constexpr std::size_t maxFolderDepth = 32;
inline constexpr std::size_t maxListedFiles = 100000;
inline constexpr std::size_t maxPageBytes = 16 * 1024 * 1024;

// Lists `path` ("" for the root) of the repository. Throws ModelRegistry::Error, DownloadError
// (rateLimited for 429 and 503, htmlErrorResponse, invalidResponse), the JSON reader's error and
// whatever `fetch` throws.
std::vector<RemoteFile> listTree(const std::string& repoId, const std::string& path,
                                 const Include& include, const Fetch& fetch);

// One page through the session: GET with the hub token (see authorizationHeader); a body over
// maxPageBytes is an invalid response.
std::pair<std::string, TessaronCore::HubHTTPResponse> fetchPage(
    const std::string& url, const DownloadSessionConfiguration& session,
    const CancellationCheck& isCancelled = {});

// The address of the "Link" value whose "rel" names "next", or nothing.
std::optional<std::string> nextPageURL(const TessaronCore::HubHTTPResponse& response);

}  // namespace Sonarith::HFTreeLister
