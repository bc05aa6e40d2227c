#pragma once

// The last stage of the whole-recording diarizer: lays every window's local speaker activity on
// one frame grid, lets each window vote for the global speakers its slots were clustered into,
// picks as many speakers per frame as were estimated to talk, and turns the picks into "S1",
// "S2", … segments with merged gaps, a minimum length and, by default, no overlap.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Sonarith/Diarizer/DiarizerTypes.h"
#include "Sonarith/Diarizer/Offline/OfflineDiarizerConfig.h"
#include "Sonarith/Diarizer/Offline/OfflinePipelineRecords.h"
#include "Sonarith/Logging/AppLogger.h"

namespace Sonarith {

class OfflineReconstruction {
  public:
    // An embedding of the audio from `startSeconds` to `endSeconds`, or nothing when none could
    // be made.
    using ReembedSpan =
        std::function<std::optional<std::vector<float>>(double startSeconds, double endSeconds)>;

    // The longest frame grid one reconstruction builds (frames × speaker columns).
    static constexpr std::int64_t maxGridCells = std::int64_t{1} << 28;

    OfflineReconstruction(OfflineDiarizerConfig config, AppLogger logger);

    // `assignments`: [window][slot] cluster index, −2 (or anything outside the centroids) for
    // none. Ordered by start; never throws; an empty list for degenerate input.
    std::vector<TimedSpeakerSegment> reconstruct(const SegmentationOutput& segmentation,
                                                 const std::vector<std::vector<int>>& assignments,
                                                 const std::vector<std::vector<double>>& centroids,
                                                 const ReembedSpan& reembedSpan = {}) const;

    // Each speaker's mean segment embedding.
    static std::map<std::string, std::vector<float>> speakerDatabase(
        const std::vector<TimedSpeakerSegment>& segments);

    // The two closing passes of `reconstruct`: same-speaker neighbours in start order within the
    // gap threshold become one; then segments below the minimum length go and, with exclusive
    // segments, each later start is clipped to the end of the segment kept before it.
    std::vector<TimedSpeakerSegment> mergeGaps(std::vector<TimedSpeakerSegment> segments) const;
    std::vector<TimedSpeakerSegment> applyMinimumAndExclusivity(
        std::vector<TimedSpeakerSegment> segments) const;

  private:
    OfflineDiarizerConfig config_;
    AppLogger logger_;
};

}  // namespace Sonarith
