#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TembraCore/Models/TranscriptionRecords.h"
#include "TembraCore/Sync/ApplyBatch.h"

namespace TembraCore {

// How the live transcription pipeline stores and reads the segments of a recording. Calls are
// synchronous: each waits for its whole transaction.
class TranscriptSegmentPersisting {
  public:
    virtual ~TranscriptSegmentPersisting() = default;

    // Stores one segment (a fresh id when its id names no row) and returns it as stored.
    virtual TranscriptSegment upsert(TranscriptSegment segment) = 0;
    // Stores many segments in one transaction. A segment that fails is rolled back whole and
    // reported in the outcome; the others still commit.
    virtual BatchWriteOutcome<TranscriptSegment> upsertBatch(
        std::vector<TranscriptSegment> segments) = 0;
    // The live segments of one recording in transcript order.
    virtual std::vector<TranscriptSegment> segments(const std::string& transcriptionId) = 0;
    virtual void softDelete(const std::string& id) = 0;
    // Gives sub-speaker ids to live segments of one recording that have none yet (the first pair
    // of a segment id wins; an existing sub-speaker is never replaced); returns the ids written.
    virtual std::vector<std::string> enrichSubSpeakers(
        const std::string& transcriptionId,
        const std::vector<std::pair<std::string, std::string>>& assignments) = 0;
};

}  // namespace TembraCore
