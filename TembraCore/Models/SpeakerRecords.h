#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// Which person one voice (sub-speaker) of one recording is. A row without a person names nobody.
struct SpeakerAttribution : UserOwnedEnvelope {
    static constexpr std::string_view databaseTableName = "speaker_attributions";

    std::string transcriptionId;
    std::string subSpeakerId;
    std::optional<std::string> personId;

    SpeakerAttribution() = default;
    SpeakerAttribution(std::string transcriptionId, std::string subSpeakerId,
                       std::optional<std::string> personId)
        : transcriptionId(std::move(transcriptionId)),
          subSpeakerId(std::move(subSpeakerId)),
          personId(std::move(personId)) {}

    static SpeakerAttribution fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const SpeakerAttribution&) const = default;
};

// A stored voiceprint of this account, never synced. An empty id means not stored yet. The
// embedding is kept as the voiceprint layer wrote it; a blob of the wrong length still reads.
struct KnownSpeaker {
    static constexpr std::string_view databaseTableName = "known_speakers";

    std::string id;
    std::string name;
    SQLite::Blob embedding;
    std::optional<std::string> personId;
    std::int64_t createdAtMs = 0;
    std::int64_t updatedAtMs = 0;

    KnownSpeaker() = default;
    KnownSpeaker(std::string id, std::string name, SQLite::Blob embedding,
                 std::optional<std::string> personId)
        : id(std::move(id)),
          name(std::move(name)),
          embedding(std::move(embedding)),
          personId(std::move(personId)) {}

    static KnownSpeaker fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const KnownSpeaker&) const = default;
};

static_assert(UserOwnedRecord<SpeakerAttribution>);
static_assert(ConfigRecord<KnownSpeaker>);

}  // namespace TembraCore
