#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TembraCore {

class TranscriptionRepository;

// The size of the meetings archive (live recordings that are not lectures).
struct LibraryArchiveTotals {
    std::int64_t recordings = 0;
    // The sum of the known durations; never estimated from start and end.
    std::int64_t durationSeconds = 0;
    // False when a meeting has no stored duration.
    bool durationIsComplete = true;

    bool operator==(const LibraryArchiveTotals&) const = default;
};

struct LibraryMeetingFacts {
    std::optional<std::int64_t> durationSeconds;
    std::int64_t openActionCount = 0;

    bool operator==(const LibraryMeetingFacts&) const = default;
};

class LibraryArchiveQuery {
  public:
    static constexpr std::size_t batchSize = 500;

    explicit LibraryArchiveQuery(const TranscriptionRepository& transcriptions);

    LibraryArchiveTotals totals() const;
    // Live meetings among the ids, each with its duration and live, uncompleted action items;
    // read in batches of at most 500 ids, all in one read.
    std::map<std::string, LibraryMeetingFacts> meetingFacts(
        const std::vector<std::string>& ids) const;

  private:
    const TranscriptionRepository* transcriptions_;
};

}  // namespace TembraCore
