#pragma once

// The voices heard so far in a live recording, one row per speaker, folded from the feed rows, the
// interim lines on screen and the speaker assignments. Pure: the speakers pane runs it on every
// draw.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Transcription/TranscriptionSession.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraDesignSystem {

struct LiveSpeakerRow {
    TembraCore::Speaker speaker = TembraCore::Speaker::mic;
    std::optional<std::string> subSpeakerId;  // the first of `subSpeakerIds`
    std::vector<std::string> subSpeakerIds;   // merged ids, in order of first appearance
    std::optional<std::int64_t> subSpeakerOrdinal;
    std::optional<std::string> personId;
    std::optional<std::string> assignedLabel;  // never without `personId`
    bool isSpeaking = false;

    LiveSpeakerRow(TembraCore::Speaker speaker, std::vector<std::string> subSpeakerIds,
                   std::optional<std::int64_t> subSpeakerOrdinal,
                   std::optional<std::string> personId, std::optional<std::string> assignedLabel,
                   bool isSpeaking);

    // "system|person:<id>" with a person, otherwise "mic|" or "system|<sub-speaker id>".
    std::string id() const;
    bool isAssigned() const { return personId.has_value(); }
    friend bool operator==(const LiveSpeakerRow&, const LiveSpeakerRow&) = default;
};

struct SpeakerRosterFold {
    std::vector<LiveSpeakerRow> rows;
    std::int64_t suppressedClusterCount = 0;  // brief clusters found, revealed or not

    // Far-side voices with a cluster that nobody is assigned to yet.
    std::int64_t unassignedCount() const;
    bool hasSeveralSpeakers() const { return rows.size() > 1; }
    friend bool operator==(const SpeakerRosterFold&, const SpeakerRosterFold&) = default;
};

namespace LiveSpeakerRoster {

SpeakerRosterFold fold(const std::vector<TembraCore::FeedRow>& rows,
                       const std::vector<InterimLine>& interimLines,
                       const std::map<std::string, std::string>& labels,
                       const std::map<std::string, std::string>& personIds,
                       bool revealsBriefVoices);

}  // namespace LiveSpeakerRoster

}  // namespace TembraDesignSystem
