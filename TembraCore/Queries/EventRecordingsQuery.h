#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Repositories/TranscriptImportWriter.h"

namespace TembraCore {

class TranscriptionRepository;

enum class TranscriptionOrigin { recorded, imported };

// One recording made from a calendar event.
struct EventRecordingLink {
    // Settled: finished ("completed" or "captured_no_summary"); in progress: still capturing.
    enum class Lifecycle { settled, inProgress };

    std::string id;
    // 0 when the recording never started.
    std::int64_t startedAtMs = 0;
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> title;
    Lifecycle lifecycle = Lifecycle::settled;
    TranscriptionOrigin origin = TranscriptionOrigin::recorded;
    // Only for imports.
    std::optional<ImportSource> importSource;

    bool operator==(const EventRecordingLink&) const = default;
};

// The recordings of one calendar event; cancelled and failed attempts are not listed.
class EventRecordingsQuery {
  public:
    explicit EventRecordingsQuery(const TranscriptionRepository& transcriptions);

    // Newest start first (ties by newest creation); recordings without a start last.
    std::vector<EventRecordingLink> recordings(const std::string& sourceSub,
                                               const std::string& sourceEventId) const;

  private:
    const TranscriptionRepository* transcriptions_;
};

}  // namespace TembraCore
