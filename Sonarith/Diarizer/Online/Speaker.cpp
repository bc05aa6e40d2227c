#include "Sonarith/Diarizer/Online/Speaker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace Sonarith {

namespace speaker_detail {

float sumOfSquares(const std::vector<float>& values) {
    float sum = 0;
    for (const float value : values)
        sum += value * value;
    return sum;
}

// Counts brought in by decoding or upserts can sit near the top of the range.
std::int64_t addCounts(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    return sum;
}

double secondsSince1970(SpeakerTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

SpeakerTime timeFromSeconds(double seconds) {
    return SpeakerTime(
        std::chrono::duration_cast<SpeakerClock::duration>(std::chrono::duration<double>(seconds)));
}

TessaronCore::UUID uuidFromText(const std::string& text) {
    TessaronCore::UUID uuid;
    std::size_t byte = 0;
    int half = 0;
    for (const char c : text) {
        if (c == '-')
            continue;
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || byte >= uuid.bytes.size())
            throw std::invalid_argument("not a segment identifier: " + text);
        uuid.bytes[byte] = static_cast<std::uint8_t>(uuid.bytes[byte] << 4 | digit);
        if (++half == 2) {
            half = 0;
            ++byte;
        }
    }
    if (byte != uuid.bytes.size() || text.size() != 36)
        throw std::invalid_argument("not a segment identifier: " + text);
    return uuid;
}

}  // namespace speaker_detail

std::vector<float> normalizeEmbedding(const std::vector<float>& embedding) {
    if (embedding.empty())
        return embedding;
    const float scale = 1.0f / std::max(std::sqrt(speaker_detail::sumOfSquares(embedding)), 1e-12f);
    std::vector<float> normalized(embedding.size());
    for (std::size_t i = 0; i < embedding.size(); ++i)
        normalized[i] = embedding[i] * scale;
    return normalized;
}

std::optional<std::int64_t> numericSpeakerId(const std::string& id) {
    const char* begin = id.data();
    const char* end = id.data() + id.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || !std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed without the sign as unsigned, so the most negative value reads too.
    std::uint64_t magnitude = 0;
    const auto [ptr, error] = std::from_chars(begin, end, magnitude);
    if (error != std::errc() || ptr != end)
        return std::nullopt;
    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int64_t>::max();
    if (!negative) {
        if (magnitude > maxPositive)
            return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive + 1)
        return std::nullopt;
    return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
}

std::string speakerNumberText(float value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

RawEmbedding::RawEmbedding(TessaronCore::UUID segmentId, const std::vector<float>& embedding,
                           SpeakerTime timestamp)
    : segmentId(segmentId), embedding(normalizeEmbedding(embedding)), timestamp(timestamp) {}

Speaker::Speaker(std::optional<std::string> id, std::optional<std::string> name,
                 const std::vector<float>& currentEmbedding, float duration,
                 std::optional<SpeakerTime> createdAt, std::optional<SpeakerTime> updatedAt,
                 bool isPermanent)
    : id(id ? std::move(*id) : TessaronCore::UUID::random().uuidString()),
      currentEmbedding(normalizeEmbedding(currentEmbedding)),
      duration(duration),
      isPermanent(isPermanent) {
    this->name = name ? std::move(*name) : this->id;
    const SpeakerTime now = SpeakerClock::now();
    this->createdAt = createdAt.value_or(now);
    this->updatedAt = updatedAt.value_or(now);
}

void Speaker::addRawEmbedding(const RawEmbedding& entry) {
    if (!(speaker_detail::sumOfSquares(entry.embedding) > 0.01f))
        return;
    if (rawEmbeddings.size() >= maxRawEmbeddings)
        rawEmbeddings.erase(rawEmbeddings.begin());
    rawEmbeddings.push_back(entry);
    recalculateMainEmbedding();
}

void Speaker::recalculateMainEmbedding() {
    if (rawEmbeddings.empty())
        return;
    const std::size_t length = rawEmbeddings.front().embedding.size();
    if (length == 0)
        return;
    std::vector<float> sum(length, 0.0f);
    std::size_t counted = 0;
    for (const RawEmbedding& entry : rawEmbeddings) {
        if (entry.embedding.size() != length)
            continue;
        for (std::size_t i = 0; i < length; ++i)
            sum[i] += entry.embedding[i];
        ++counted;
    }
    if (counted == 0)
        return;
    const float divisor = static_cast<float>(counted);
    for (float& value : sum)
        value /= divisor;
    currentEmbedding = normalizeEmbedding(sum);
    updatedAt = SpeakerClock::now();
}

void Speaker::updateMainEmbedding(float segmentDuration, const std::vector<float>& embedding,
                                  TessaronCore::UUID segmentId, float alpha) {
    if (!(speaker_detail::sumOfSquares(embedding) > 0.01f))
        return;
    const std::vector<float> normalized = normalizeEmbedding(embedding);
    addRawEmbedding(RawEmbedding(segmentId, normalized, SpeakerClock::now()));
    if (currentEmbedding.size() == normalized.size()) {
        for (std::size_t i = 0; i < normalized.size(); ++i)
            currentEmbedding[i] = alpha * currentEmbedding[i] + (1 - alpha) * normalized[i];
        currentEmbedding = normalizeEmbedding(currentEmbedding);
    }
    duration += segmentDuration;
    updatedAt = SpeakerClock::now();
    updateCount = speaker_detail::addCounts(updateCount, 1);
}

void Speaker::mergeWith(const Speaker& other, std::optional<std::string> newName) {
    std::vector<RawEmbedding> joined = rawEmbeddings;
    joined.insert(joined.end(), other.rawEmbeddings.begin(), other.rawEmbeddings.end());
    if (joined.size() > maxRawEmbeddings) {
        std::stable_sort(
            joined.begin(), joined.end(),
            [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; });
        joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(maxRawEmbeddings), joined.end());
    }
    rawEmbeddings = std::move(joined);
    duration += other.duration;
    if (newName)
        name = std::move(*newName);
    recalculateMainEmbedding();
    updatedAt = SpeakerClock::now();
    updateCount = speaker_detail::addCounts(updateCount, other.updateCount);
}

std::optional<RawEmbedding> Speaker::removeRawEmbedding(const TessaronCore::UUID& segmentId) {
    const auto found =
        std::find_if(rawEmbeddings.begin(), rawEmbeddings.end(),
                     [&](const RawEmbedding& entry) { return entry.segmentId == segmentId; });
    if (found == rawEmbeddings.end())
        return std::nullopt;
    RawEmbedding removed = *found;
    rawEmbeddings.erase(found);
    recalculateMainEmbedding();
    return removed;
}

SendableSpeaker Speaker::toSendable() const {
    return SendableSpeaker(*this);
}

SendableSpeaker::SendableSpeaker(std::int64_t id, std::string name, float duration,
                                 std::vector<float> mainEmbedding, SpeakerTime createdAt,
                                 SpeakerTime updatedAt)
    : id(id),
      name(std::move(name)),
      duration(duration),
      mainEmbedding(std::move(mainEmbedding)),
      createdAt(createdAt),
      updatedAt(updatedAt) {}

namespace speaker_detail {

std::int64_t sendableId(const std::string& id) {
    if (const auto value = numericSpeakerId(id))
        return *value;
    // Clearing the top bit keeps the value non-negative without the overflow of abs(min).
    return static_cast<std::int64_t>(
        std::hash<std::string>{}(id) &
        static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace speaker_detail

SendableSpeaker::SendableSpeaker(const Speaker& speaker)
    : SendableSpeaker(speaker_detail::sendableId(speaker.id), speaker.name, speaker.duration,
                      speaker.currentEmbedding, speaker.createdAt, speaker.updatedAt) {}

std::string SendableSpeaker::displayName() const {
    return name.empty() ? "Speaker #" + std::to_string(id) : name;
}

void to_json(nlohmann::json& json, const RawEmbedding& entry) {
    json = nlohmann::json{{"segmentId", entry.segmentId.uuidString()},
                          {"embedding", entry.embedding},
                          {"timestamp", speaker_detail::secondsSince1970(entry.timestamp)}};
}

RawEmbedding rawEmbeddingFromJSON(const nlohmann::json& json) {
    RawEmbedding entry(speaker_detail::uuidFromText(json.at("segmentId").get<std::string>()), {},
                       speaker_detail::timeFromSeconds(json.at("timestamp").get<double>()));
    entry.embedding = json.at("embedding").get<std::vector<float>>();
    return entry;
}

void to_json(nlohmann::json& json, const Speaker& speaker) {
    json = nlohmann::json{{"id", speaker.id},
                          {"name", speaker.name},
                          {"currentEmbedding", speaker.currentEmbedding},
                          {"duration", speaker.duration},
                          {"createdAt", speaker_detail::secondsSince1970(speaker.createdAt)},
                          {"updatedAt", speaker_detail::secondsSince1970(speaker.updatedAt)},
                          {"updateCount", speaker.updateCount},
                          {"rawEmbeddings", speaker.rawEmbeddings},
                          {"isPermanent", speaker.isPermanent}};
}

Speaker speakerFromJSON(const nlohmann::json& json) {
    Speaker speaker(json.at("id").get<std::string>(), json.at("name").get<std::string>(), {},
                    json.at("duration").get<float>(),
                    speaker_detail::timeFromSeconds(json.at("createdAt").get<double>()),
                    speaker_detail::timeFromSeconds(json.at("updatedAt").get<double>()),
                    json.at("isPermanent").get<bool>());
    speaker.currentEmbedding = json.at("currentEmbedding").get<std::vector<float>>();
    speaker.updateCount = json.at("updateCount").get<std::int64_t>();
    const nlohmann::json& history = json.at("rawEmbeddings");
    if (history.size() > Speaker::maxRawEmbeddings)
        throw std::length_error("a speaker record holds more than 50 raw embeddings");
    for (const nlohmann::json& entry : history)
        speaker.rawEmbeddings.push_back(rawEmbeddingFromJSON(entry));
    return speaker;
}

}  // namespace Sonarith
