#pragma once

// A model hub on the loopback interface for tests: serves the repositories laid out under a
// folder (<root>/<owner>/<name>/<files>) through the listing and download interfaces the hub
// clients use (the revision listing, the paged tree listing and file downloads with ETag, Range
// and If-Range), answers with the faults a test queues, and records what it was asked.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TessaronCore::Testing {

// One request as the hub saw it; absent headers are empty.
struct LoopbackHubRequest {
    std::string path;  // without the query
    std::string query;
    std::string host;
    std::string authorization;
    std::string range;
    std::string ifRange;
};

// An answer a test puts in place of the hub's own.
struct LoopbackHubAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/json";
};

class LoopbackHub {
  public:
    explicit LoopbackHub(std::filesystem::path root);
    ~LoopbackHub();
    LoopbackHub(const LoopbackHub&) = delete;
    LoopbackHub& operator=(const LoopbackHub&) = delete;

    // "http://127.0.0.1:<port>"
    std::string endpoint() const;

    // Adds a file to a served repository.
    void addFile(const std::string& repoId, const std::string& path, const std::string& content);

    // Every request is refused with 401 unless it carries "Authorization: Bearer <token>".
    void requireToken(std::string token);
    // Listing entries added to (or replacing the sizes of) the real ones, for hostile listings.
    void addListedName(const std::string& name, std::optional<std::int64_t> size = std::nullopt);
    void setListedSize(const std::string& name, std::int64_t size);
    // With "?blobs=true" the listing gives weights and files of 1 MiB or more a content hash
    // ("lfs": sha256, size); this replaces the hash listed for one of them.
    void setListedSha256(const std::string& name, std::string sha256);
    // Serves this many bytes of the file's body only, while announcing the full length.
    void truncateBody(const std::string& path, std::size_t bytes);

    // Tree listings ("/api/models/<repo>/tree/main[/<folder>]") answer this many entries a page and
    // point at the next page with a "Link" header; 0 (the default) answers one page.
    void setTreePageSize(std::size_t entries);
    // The "Link" of every tree page points back at the folder's first page.
    void repeatTreeCursor();
    // An extra entry (raw JSON object text) listed first in a folder of a repository's tree.
    void addTreeEntry(const std::string& repoId, const std::string& folder,
                      const std::string& entryJSON);
    // The ETag a file is served with; by default a strong tag made from its content, so changing
    // the content changes it. An empty tag sends none.
    void setETag(const std::string& path, std::string etag);
    // Range requests of the file are answered 200 with the whole body.
    void ignoreRange(const std::string& path);
    // Range requests of the file are answered 206 with the whole body and a Content-Range that
    // starts at 0, whatever was asked.
    void misplaceRange(const std::string& path);
    // Like truncateBody, for the next `times` non-range downloads of the file only.
    void truncateBodyOnce(const std::string& path, std::size_t bytes, int times = 1);
    // File downloads answer 302 to the same file on `host` (say "localhost", another host than the
    // endpoint's "127.0.0.1"), served at ".../blob/main/...".
    void redirectDownloadsTo(std::string host);
    // The next request whose path (without query) equals `path` gets `answer`; queued answers are
    // used in order, one per request.
    void queueAnswer(const std::string& path, LoopbackHubAnswer answer);

    // How many downloads of a repository path were asked, and how many listings.
    int downloadCount(const std::string& path) const;
    int totalDownloads() const;
    int listingCount() const;
    std::vector<std::string> authorizations() const;
    std::vector<LoopbackHubRequest> requests() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace TessaronCore::Testing
