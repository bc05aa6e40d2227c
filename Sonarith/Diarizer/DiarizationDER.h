#pragma once

// Diarization error rate: scores hypothesis speaker turns against reference turns on a grid of
// fixed-length frames, after mapping hypothesis speakers one to one onto reference speakers so
// that their common speaking time is largest. A collar around every reference boundary can be
// left out of the score.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Sonarith {

struct DERSpeakerSegment {
    std::string speaker;
    double start = 0;  // seconds
    double end = 0;    // seconds
    bool operator==(const DERSpeakerSegment&) const = default;
};

struct DERResult {
    double der = 0;
    double confusion = 0;                        // seconds
    double falseAlarm = 0;                       // seconds
    double miss = 0;                             // seconds
    double totalRefSpeech = 0;                   // seconds, once per speaker per frame
    std::map<std::string, std::string> mapping;  // hypothesis speaker → reference speaker
    bool operator==(const DERResult&) const = default;
};

struct DiarizationDER {
    DiarizationDER() = delete;

    // The largest frame grid (frames × speakers of both lists) one scoring builds; a longer or
    // finer input is refused with std::length_error rather than allocating without bound.
    static constexpr std::size_t maxGridCells = std::size_t{1} << 28;

    // Throws std::invalid_argument for a frame length that is not a positive finite number or a
    // collar that is negative or not finite.
    static DERResult compute(const std::vector<DERSpeakerSegment>& reference,
                             const std::vector<DERSpeakerSegment>& hypothesis, double frameStep,
                             double collar);

    // For each row of a square, row-major cost matrix, the column that makes the total least.
    static std::vector<int> hungarianAssignment(const std::vector<std::int64_t>& costs, int size);

    // One flag per frame, true when the frame is scored.
    static std::vector<bool> scoredFrameMask(const std::vector<DERSpeakerSegment>& reference,
                                             int frameCount, double frameStep, double collar);
};

}  // namespace Sonarith

template <>
struct std::hash<Sonarith::DERSpeakerSegment> {
    std::size_t operator()(const Sonarith::DERSpeakerSegment& segment) const noexcept;
};
