#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TembraCore {

// A run of whole transcript lines sent to the model in one map call.
struct TranscriptChunk {
    std::string scrubbedText;       // the lines joined with "\n"
    std::int64_t segmentCount = 0;  // lines in the chunk, empty ones included

    bool operator==(const TranscriptChunk&) const = default;
};

// Packs transcript lines into chunks by their token estimates. Lines are never split: a line
// larger than the budget travels alone (with the empty lines right before it).
namespace TranscriptChunker {

// Whether the lines' estimates add up to at most max(budget, 1).
bool fits(const std::vector<std::string>& lines, std::int64_t budget);
// The lines in order, each chunk closed before a line that would carry it past max(budget, 1).
std::vector<TranscriptChunk> chunk(const std::vector<std::string>& lines, std::int64_t budget);

// The same with the lines' token estimates already made (one per line, in line order), so a long
// transcript is estimated once per run.
bool fits(const std::vector<std::int64_t>& estimates, std::int64_t budget);
std::vector<TranscriptChunk> chunk(const std::vector<std::string>& lines,
                                   const std::vector<std::int64_t>& estimates, std::int64_t budget);
// One TokenEstimator estimate per line.
std::vector<std::int64_t> estimates(const std::vector<std::string>& lines);

}  // namespace TranscriptChunker

}  // namespace TembraCore
