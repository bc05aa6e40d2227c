#include "Sonarith/Diarizer/DiarizationDER.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace Sonarith {

namespace diarization_der_detail {

// Speaker names in the order of their first appearance.
struct SpeakerIndex {
    std::vector<std::string> names;
    std::unordered_map<std::string, int> indices;

    int indexOf(const std::string& name) {
        const auto [it, inserted] = indices.try_emplace(name, static_cast<int>(names.size()));
        if (inserted)
            names.push_back(name);
        return it->second;
    }
};

// ⌈x⌉ clamped to [low, high]; NaN gives low.
std::int64_t clampedCeil(double x, std::int64_t low, std::int64_t high) {
    const double value = std::ceil(x);
    if (!(value > static_cast<double>(low)))
        return low;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<std::int64_t>(value);
}

std::int64_t clampedFloor(double x, std::int64_t low, std::int64_t high) {
    const double value = std::floor(x);
    if (!(value > static_cast<double>(low)))
        return low;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<std::int64_t>(value);
}

// Marks each speaker's frames [⌈start/d − ½⌉, ⌈end/d − ½⌉) in a frames × speakers grid.
void markActivity(const std::vector<DERSpeakerSegment>& segments, SpeakerIndex& speakers,
                  std::vector<std::uint8_t>& grid, std::int64_t frameCount, int speakerCount,
                  double frameStep) {
    for (const auto& segment : segments) {
        if (!(segment.start < segment.end))
            continue;
        const int speaker = speakers.indices.at(segment.speaker);
        const std::int64_t first = clampedCeil(segment.start / frameStep - 0.5, 0, frameCount);
        const std::int64_t last = clampedCeil(segment.end / frameStep - 0.5, 0, frameCount);
        for (std::int64_t frame = first; frame < last; ++frame)
            grid[static_cast<std::size_t>(frame) * speakerCount + speaker] = 1;
    }
}

}  // namespace diarization_der_detail

DERResult DiarizationDER::compute(const std::vector<DERSpeakerSegment>& reference,
                                  const std::vector<DERSpeakerSegment>& hypothesis,
                                  double frameStep, double collar) {
    using namespace diarization_der_detail;
    if (!(frameStep > 0) || !std::isfinite(frameStep))
        throw std::invalid_argument("frame length must be a positive finite number of seconds");
    if (!(collar >= 0) || !std::isfinite(collar))
        throw std::invalid_argument("collar must be a finite number of seconds, at least 0");

    SpeakerIndex refSpeakers;
    SpeakerIndex hypSpeakers;
    double lastEnd = 0;
    for (const auto& segment : reference) {
        refSpeakers.indexOf(segment.speaker);
        if (segment.end > lastEnd)
            lastEnd = segment.end;
    }
    for (const auto& segment : hypothesis) {
        hypSpeakers.indexOf(segment.speaker);
        if (segment.end > lastEnd)
            lastEnd = segment.end;
    }
    const int refCount = static_cast<int>(refSpeakers.names.size());
    const int hypCount = static_cast<int>(hypSpeakers.names.size());
    if (refCount == 0 && hypCount == 0)
        return {};

    const double frames = std::ceil(lastEnd / frameStep) + 1;
    const double cellsPerFrame = static_cast<double>(std::max(refCount + hypCount, 1));
    if (!std::isfinite(frames) || frames * cellsPerFrame > static_cast<double>(maxGridCells))
        throw std::length_error("diarization scoring grid exceeds its bound");
    const auto frameCount = static_cast<std::int64_t>(frames);
    if (frameCount < 1)
        return {};

    std::vector<std::uint8_t> refGrid(static_cast<std::size_t>(frameCount) * refCount, 0);
    std::vector<std::uint8_t> hypGrid(static_cast<std::size_t>(frameCount) * hypCount, 0);
    markActivity(reference, refSpeakers, refGrid, frameCount, refCount, frameStep);
    markActivity(hypothesis, hypSpeakers, hypGrid, frameCount, hypCount, frameStep);

    // Common frames of every hypothesis and reference speaker, collar frames included.
    std::vector<std::int64_t> overlap(static_cast<std::size_t>(hypCount) * refCount, 0);
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
        const std::uint8_t* refRow = refGrid.data() + frame * refCount;
        const std::uint8_t* hypRow = hypGrid.data() + frame * hypCount;
        for (int h = 0; h < hypCount; ++h) {
            if (!hypRow[h])
                continue;
            for (int r = 0; r < refCount; ++r)
                overlap[static_cast<std::size_t>(h) * refCount + r] += refRow[r];
        }
    }

    const int size = std::max(hypCount, refCount);
    const std::int64_t largest =
        overlap.empty() ? 0 : *std::max_element(overlap.begin(), overlap.end());
    std::vector<std::int64_t> costs(static_cast<std::size_t>(size) * size, largest);
    for (int h = 0; h < hypCount; ++h)
        for (int r = 0; r < refCount; ++r)
            costs[static_cast<std::size_t>(h) * size + r] =
                largest - overlap[static_cast<std::size_t>(h) * refCount + r];
    const std::vector<int> assignment = hungarianAssignment(costs, size);

    DERResult result;
    std::vector<int> mappedReference(hypCount, -1);
    for (int h = 0; h < hypCount; ++h) {
        const int r = assignment[h];
        if (r < refCount && overlap[static_cast<std::size_t>(h) * refCount + r] > 0) {
            mappedReference[h] = r;
            result.mapping[hypSpeakers.names[h]] = refSpeakers.names[r];
        }
    }

    const std::vector<bool> scored =
        scoredFrameMask(reference, static_cast<int>(frameCount), frameStep, collar);
    std::int64_t missed = 0;
    std::int64_t falseAlarm = 0;
    std::int64_t confusion = 0;
    std::int64_t referenceFrames = 0;
    for (std::int64_t frame = 0; frame < frameCount; ++frame) {
        if (!scored[static_cast<std::size_t>(frame)])
            continue;
        const std::uint8_t* refRow = refGrid.data() + frame * refCount;
        const std::uint8_t* hypRow = hypGrid.data() + frame * hypCount;
        std::int64_t nRef = 0;
        std::int64_t nHyp = 0;
        std::int64_t correct = 0;
        for (int r = 0; r < refCount; ++r)
            nRef += refRow[r];
        for (int h = 0; h < hypCount; ++h) {
            if (!hypRow[h])
                continue;
            ++nHyp;
            if (mappedReference[h] >= 0 && refRow[mappedReference[h]])
                ++correct;
        }
        missed += std::max<std::int64_t>(0, nRef - nHyp);
        falseAlarm += std::max<std::int64_t>(0, nHyp - nRef);
        confusion += std::min(nRef, nHyp) - correct;
        referenceFrames += nRef;
    }

    result.miss = static_cast<double>(missed) * frameStep;
    result.falseAlarm = static_cast<double>(falseAlarm) * frameStep;
    result.confusion = static_cast<double>(confusion) * frameStep;
    result.totalRefSpeech = static_cast<double>(referenceFrames) * frameStep;
    result.der = result.totalRefSpeech > 0
                     ? (result.confusion + result.falseAlarm + result.miss) / result.totalRefSpeech
                     : 0;
    return result;
}

std::vector<int> DiarizationDER::hungarianAssignment(const std::vector<std::int64_t>& costs,
                                                     int size) {
    if (size <= 0)
        return {};
    if (costs.size() < static_cast<std::size_t>(size) * static_cast<std::size_t>(size))
        throw std::invalid_argument("cost matrix holds fewer than size × size values");
    // Kuhn–Munkres with row and column potentials; index 0 is the virtual start column.
    const auto n = static_cast<std::size_t>(size);
    constexpr std::int64_t infinity = std::numeric_limits<std::int64_t>::max();
    std::vector<std::int64_t> rowPotential(n + 1, 0);
    std::vector<std::int64_t> columnPotential(n + 1, 0);
    std::vector<std::size_t> columnOwner(n + 1, 0);  // 1-based row on each column, 0 when free
    std::vector<std::size_t> previousColumn(n + 1, 0);
    for (std::size_t row = 1; row <= n; ++row) {
        columnOwner[0] = row;
        std::size_t column = 0;
        std::vector<std::int64_t> leastReduced(n + 1, infinity);
        std::vector<bool> visited(n + 1, false);
        do {
            visited[column] = true;
            const std::size_t owner = columnOwner[column];
            std::int64_t delta = infinity;
            std::size_t nextColumn = 0;
            for (std::size_t j = 1; j <= n; ++j) {
                if (visited[j])
                    continue;
                const std::int64_t reduced =
                    costs[(owner - 1) * n + (j - 1)] - rowPotential[owner] - columnPotential[j];
                if (reduced < leastReduced[j]) {
                    leastReduced[j] = reduced;
                    previousColumn[j] = column;
                }
                if (leastReduced[j] < delta) {
                    delta = leastReduced[j];
                    nextColumn = j;
                }
            }
            for (std::size_t j = 0; j <= n; ++j) {
                if (visited[j]) {
                    rowPotential[columnOwner[j]] += delta;
                    columnPotential[j] -= delta;
                } else {
                    leastReduced[j] -= delta;
                }
            }
            column = nextColumn;
        } while (columnOwner[column] != 0);
        do {
            const std::size_t previous = previousColumn[column];
            columnOwner[column] = columnOwner[previous];
            column = previous;
        } while (column != 0);
    }
    std::vector<int> assignment(n, 0);
    for (std::size_t j = 1; j <= n; ++j)
        assignment[columnOwner[j] - 1] = static_cast<int>(j - 1);
    return assignment;
}

std::vector<bool> DiarizationDER::scoredFrameMask(const std::vector<DERSpeakerSegment>& reference,
                                                  int frameCount, double frameStep, double collar) {
    using namespace diarization_der_detail;
    std::vector<bool> scored(static_cast<std::size_t>(std::max(frameCount, 0)), true);
    if (!(collar > 0))
        return scored;
    const double half = collar / 2;
    auto unscore = [&](double boundary) {
        const std::int64_t first = clampedFloor((boundary - half) / frameStep, 0, frameCount);
        const std::int64_t last = clampedCeil((boundary + half) / frameStep, 0, frameCount);
        for (std::int64_t frame = first; frame < last; ++frame)
            scored[static_cast<std::size_t>(frame)] = false;
    };
    for (const auto& segment : reference) {
        if (!(segment.start < segment.end))
            continue;
        unscore(segment.start);
        unscore(segment.end);
    }
    return scored;
}

}  // namespace Sonarith

std::size_t std::hash<Sonarith::DERSpeakerSegment>::operator()(
    const Sonarith::DERSpeakerSegment& segment) const noexcept {
    // −0 and 0 compare equal, so they hash alike.
    const auto number = [](double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); };
    std::size_t seed = std::hash<std::string>{}(segment.speaker);
    for (const std::size_t part : {number(segment.start), number(segment.end)})
        seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
