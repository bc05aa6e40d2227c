#pragma once

// The records of one known voice: the stored speaker with its main embedding and the history of
// segment embeddings it is recalculated from, one history entry, a flat snapshot with a numeric
// identifier, and how a list of known speakers meets the speakers already stored.

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "TessaronCore/Foundation/UUID.h"

namespace Sonarith {

using SpeakerClock = std::chrono::system_clock;
using SpeakerTime = SpeakerClock::time_point;

// Each value times 1 / max(‖x‖, 1e-12); an empty list stays empty and a zero vector stays zero.
std::vector<float> normalizeEmbedding(const std::vector<float>& embedding);

// The value of an identifier that is an optional sign and decimal digits within the 64-bit range.
std::optional<std::int64_t> numericSpeakerId(const std::string& id);

// The shortest decimal text of a float as the package's messages write numbers ("2.0", "inf").
std::string speakerNumberText(float value);

struct RawEmbedding {
    RawEmbedding(TessaronCore::UUID segmentId, const std::vector<float>& embedding,
                 SpeakerTime timestamp);

    TessaronCore::UUID segmentId;
    std::vector<float> embedding;  // stored L2-normalised
    SpeakerTime timestamp;

    bool operator==(const RawEmbedding&) const = default;
};

struct Speaker {
    // The longest history the speaker's own operations keep.
    static constexpr std::size_t maxRawEmbeddings = 50;

    Speaker(std::optional<std::string> id, std::optional<std::string> name,
            const std::vector<float>& currentEmbedding, float duration,
            std::optional<SpeakerTime> createdAt = std::nullopt,
            std::optional<SpeakerTime> updatedAt = std::nullopt, bool isPermanent = false);

    std::string id;
    std::string name;
    std::vector<float> currentEmbedding;  // unit length after every operation that sets it
    float duration = 0;                   // seconds of speech attributed so far
    SpeakerTime createdAt;
    SpeakerTime updatedAt;
    std::int64_t updateCount = 1;
    std::vector<RawEmbedding> rawEmbeddings;  // oldest first as a rule, at most 50
    bool isPermanent = false;

    void updateMainEmbedding(float duration, const std::vector<float>& embedding,
                             TessaronCore::UUID segmentId, float alpha);
    void addRawEmbedding(const RawEmbedding& entry);
    void recalculateMainEmbedding();
    void mergeWith(const Speaker& other, std::optional<std::string> newName = std::nullopt);
    std::optional<RawEmbedding> removeRawEmbedding(const TessaronCore::UUID& segmentId);
    struct SendableSpeaker toSendable() const;

    // A speaker is known by its identifier alone.
    bool operator==(const Speaker& other) const { return id == other.id; }
};

struct SendableSpeaker {
    SendableSpeaker(std::int64_t id, std::string name, float duration,
                    std::vector<float> mainEmbedding, SpeakerTime createdAt, SpeakerTime updatedAt);
    // A non-numeric identifier becomes a non-negative hash of its text, not stable across runs.
    explicit SendableSpeaker(const Speaker& speaker);

    std::int64_t id;
    std::string name;
    float duration;  // seconds
    std::vector<float> mainEmbedding;
    SpeakerTime createdAt;
    SpeakerTime updatedAt;

    std::string displayName() const;
    bool operator==(const SendableSpeaker& other) const {
        return id == other.id && name == other.name;
    }
};

enum class SpeakerInitializationMode { reset, merge, overwrite, skip };

// Keyed records named after the fields; times are seconds since 1970 and segment identifiers
// their canonical text. Decoding requires every key and throws nlohmann::json::exception.
void to_json(nlohmann::json& json, const RawEmbedding& entry);
RawEmbedding rawEmbeddingFromJSON(const nlohmann::json& json);
void to_json(nlohmann::json& json, const Speaker& speaker);
Speaker speakerFromJSON(const nlohmann::json& json);

}  // namespace Sonarith

template <>
struct std::hash<Sonarith::Speaker> {
    std::size_t operator()(const Sonarith::Speaker& speaker) const noexcept {
        return std::hash<std::string>{}(speaker.id);
    }
};
