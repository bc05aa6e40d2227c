#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TembraCore {

class WikiEntryRepository;

// One live wiki entry as the wiki screen lists it.
struct WikiEntryRow {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> kind;  // as stored
    std::optional<std::string> bodyMarkdown;
    std::optional<std::string> sourceSummaryIds;  // as stored, not split
    bool isPinned = false;
    std::int64_t updatedAtMs = 0;

    bool operator==(const WikiEntryRow&) const = default;
};

class WikiEntriesProviding {
  public:
    virtual ~WikiEntriesProviding() = default;
    virtual std::vector<WikiEntryRow> allEntries() = 0;
};

// Every live entry in display order: pinned first, then the latest update, then the greater id.
// One blocking read; failures leave as TembraDatabaseError.
class WikiListQuery final : public WikiEntriesProviding {
  public:
    // The repository must outlive the query.
    explicit WikiListQuery(WikiEntryRepository& entries) : entries_(&entries) {}

    std::vector<WikiEntryRow> allEntries() override;

  private:
    WikiEntryRepository* entries_;
};

}  // namespace TembraCore
