#pragma once

// The one-line facts under a transcript's title, and the measures the transcript surfaces share.

#include <cstdint>
#include <string>

#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

struct TranscriptMetadataFormat {
    TranscriptMetadataFormat() = delete;
    // How it was made, how long it is, the model and the captured sides, joined by " · ".
    static std::string parts(const TranscriptMetadata& metadata);
};

// Lengths in points unless said otherwise.
namespace TranscriptMetrics {

enum class NumericFace { sansTabular, mono };

inline constexpr double readingColumnMaxWidth = 760;
inline constexpr double timeGutterWidth = 44;
inline constexpr double lineTimeTopOffset = 3;  // below the top of the line's block
inline constexpr double lineTimeOpacity = 0.75;
inline constexpr double speakerHeadLift = 30;  // above the bottom of the head block
inline constexpr double dimmedChipOpacity = 0.35;
inline constexpr double marginWidth = 300;
inline constexpr double minuteTimeColumnWidth = 34;
inline constexpr double wideReaderMinWidth = 1140;
inline constexpr double deskMarginDockWidth = 992;  // the margin docks above this desk width
inline constexpr double deskListDockWidth = 752;    // the list docks above this desk width
inline constexpr double liveFeedMaxWidth = 660;
inline constexpr double liveFeedRowSpacing = 20;
inline constexpr std::int64_t anonymousTurnGapMs = 6000;

}  // namespace TranscriptMetrics

}  // namespace TembraDesignSystem
