#pragma once

// A model hub on the loopback interface for tests: serves the repositories laid out under a
// folder (<root>/<owner>/<name>/<files>) through the listing and download interfaces the hub
// client uses, and counts what it was asked.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TessaronCore::Testing {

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
    // Serves this many bytes of the file's body only, while announcing the full length.
    void truncateBody(const std::string& path, std::size_t bytes);

    // How many downloads of a repository path were asked, and how many listings.
    int downloadCount(const std::string& path) const;
    int totalDownloads() const;
    int listingCount() const;
    std::vector<std::string> authorizations() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace TessaronCore::Testing
