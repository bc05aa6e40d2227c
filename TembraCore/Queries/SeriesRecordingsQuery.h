#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TembraCore {

class TranscriptionRepository;

// One meeting of a recurring series.
struct SeriesRecordingRow {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::int64_t> startMs;
    bool hasCompletedSummary = false;
    bool hasPendingSummary = false;
    std::optional<std::string> state;

    bool operator==(const SeriesRecordingRow&) const = default;
};

// The meetings recorded from one recurring series (by iCal uid).
class SeriesRecordingsQuery {
  public:
    explicit SeriesRecordingsQuery(const TranscriptionRepository& transcriptions);

    // Live meetings of every state, newest event start first; none for the empty uid.
    std::vector<SeriesRecordingRow> recordings(const std::string& icalUid) const;

    // How many other rows began before the current one; a row without a start counts as the
    // earliest. 0 when the current row is missing or has no start.
    static std::int64_t earlierInSeriesCount(const std::vector<SeriesRecordingRow>& rows,
                                             const std::string& currentId);

  private:
    const TranscriptionRepository* transcriptions_;
};

}  // namespace TembraCore
