#include "TembraDesignSystem/Transcript/TranscriptMetadataFormat.h"

#include <optional>
#include <vector>

#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Wording/DurationWords.h"

namespace TembraDesignSystem {

namespace transcript_metadata_format_detail {

std::optional<std::string> durationFact(const std::optional<std::int64_t>& seconds) {
    if (!seconds || *seconds < 1) {
        return std::nullopt;
    }
    if (*seconds < 60) {
        return DurationWords::seconds(*seconds);
    }
    return DurationWords::roundedMinutes(*seconds);
}

std::string captureFact(TembraCore::CaptureMode mode) {
    switch (mode) {
        case TembraCore::CaptureMode::micOnly:
            return "your mic only";
        case TembraCore::CaptureMode::dualStream:
            return "both sides captured";
        case TembraCore::CaptureMode::systemOnly:
            break;
    }
    return "other side only";
}

}  // namespace transcript_metadata_format_detail

std::string TranscriptMetadataFormat::parts(const TranscriptMetadata& metadata) {
    using namespace transcript_metadata_format_detail;
    std::vector<std::string> facts;
    const auto duration = durationFact(metadata.durationSeconds);
    if (metadata.origin == TembraCore::TranscriptionOrigin::imported) {
        facts.push_back(Strings::localized(LocalizedKey{"transcript.meta.imported", {}}));
        if (duration) {
            facts.push_back(*duration);
        }
    } else {
        facts.emplace_back("Recorded on-device");
        if (duration) {
            facts.push_back(*duration);
        }
        if (metadata.modelId) {
            facts.push_back(*metadata.modelId +
                            (metadata.modelTier ? " (" + *metadata.modelTier + ")" : ""));
        }
        if (metadata.captureMode) {
            facts.push_back(captureFact(*metadata.captureMode));
        }
    }
    std::string line;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        if (i > 0) {
            line += " \xC2\xB7 ";
        }
        line += facts[i];
    }
    return line;
}

}  // namespace TembraDesignSystem
