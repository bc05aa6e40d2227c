#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Sonarith/Diarizer/Online/Speaker.h"

namespace speaker_records_test {

using namespace Sonarith;
using namespace std::chrono_literals;

RawEmbedding entryAt(std::vector<float> embedding, SpeakerTime time) {
    return RawEmbedding(TessaronCore::UUID::random(), embedding, time);
}

Speaker speakerWithHistory(const std::string& id, int entries, SpeakerTime start) {
    Speaker speaker(id, std::nullopt, {1, 0}, 0);
    for (int i = 0; i < entries; ++i)
        speaker.rawEmbeddings.push_back(entryAt({1, static_cast<float>(i)}, start + i * 1s));
    return speaker;
}

TEST(SpeakerRecords, MadeNormalisedNamedAfterTheIdentifierAndTimedOnce) {
    const Speaker made(std::nullopt, std::nullopt, {3, 4}, 1.5f);
    EXPECT_EQ(made.currentEmbedding, (std::vector<float>{0.6f, 0.8f}));
    EXPECT_EQ(made.id.size(), 36u);
    EXPECT_EQ(made.name, made.id);
    EXPECT_EQ(made.createdAt, made.updatedAt);
    EXPECT_EQ(made.updateCount, 1);
    EXPECT_TRUE(Speaker("a", "A", {}, 0).currentEmbedding.empty());
    EXPECT_EQ(Speaker("z", "Z", {0, 0}, 0).currentEmbedding, (std::vector<float>{0, 0}));
    // Identity is the identifier alone.
    EXPECT_EQ(Speaker("same", "x", {1, 0}, 1), Speaker("same", "y", {0, 1}, 9));
}

TEST(SpeakerRecords, HistoryKeepsFiftyIgnoresWeakEntriesAndAveragesTheFirstLength) {
    Speaker speaker = speakerWithHistory("1", 50, SpeakerClock::now());
    const TessaronCore::UUID firstId = speaker.rawEmbeddings.front().segmentId;
    speaker.addRawEmbedding(entryAt({0, 1}, SpeakerClock::now()));
    EXPECT_EQ(speaker.rawEmbeddings.size(), 50u);
    EXPECT_NE(speaker.rawEmbeddings.front().segmentId, firstId);

    // An entry normalises itself on construction, so a weak one is written in by hand.
    RawEmbedding weak = entryAt({1, 0}, SpeakerClock::now());
    weak.embedding = {0.05f, 0.05f};
    Speaker unchanged("2", std::nullopt, {1, 0}, 0);
    unchanged.addRawEmbedding(weak);
    EXPECT_TRUE(unchanged.rawEmbeddings.empty());

    // Lengths 256, 128 and 256: the two of the first entry's length count.
    Speaker mixed("3", std::nullopt, {}, 0);
    std::vector<float> a(256, 0), b(256, 0);
    a[0] = 1;
    b[1] = 1;
    mixed.rawEmbeddings.push_back(entryAt(a, SpeakerClock::now()));
    mixed.rawEmbeddings.push_back(entryAt(std::vector<float>(128, 1), SpeakerClock::now()));
    mixed.rawEmbeddings.push_back(entryAt(b, SpeakerClock::now()));
    mixed.recalculateMainEmbedding();
    ASSERT_EQ(mixed.currentEmbedding.size(), 256u);
    EXPECT_NEAR(mixed.currentEmbedding[0], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(mixed.currentEmbedding[1], std::sqrt(0.5f), 1e-6);
}

TEST(SpeakerRecords, UpdateBlendsTheHistoryMeanWithTheNewEmbedding) {
    Speaker seeded("7", std::nullopt, {1, 0}, 0);
    // A seeded speaker without history: its first update's mean is the new embedding itself.
    seeded.updateMainEmbedding(2, {0, 2}, TessaronCore::UUID::random(), 0.9f);
    EXPECT_NEAR(seeded.currentEmbedding[0], 0, 1e-6);
    EXPECT_NEAR(seeded.currentEmbedding[1], 1, 1e-6);
    EXPECT_EQ(seeded.duration, 2);
    EXPECT_EQ(seeded.updateCount, 2);

    seeded.updateMainEmbedding(1, {1, 0}, TessaronCore::UUID::random(), 0.9f);
    // Mean of (0,1) and (1,0) is (s,s); blended 0.9 with (1,0) and normalised.
    const float s = std::sqrt(0.5f);
    const float x = 0.9f * s + 0.1f, y = 0.9f * s;
    const float norm = std::sqrt(x * x + y * y);
    EXPECT_NEAR(seeded.currentEmbedding[0], x / norm, 1e-6);
    EXPECT_NEAR(seeded.currentEmbedding[1], y / norm, 1e-6);

    const Speaker before = seeded;
    seeded.updateMainEmbedding(5, {0, 0}, TessaronCore::UUID::random(), 0.9f);
    EXPECT_EQ(seeded.duration, before.duration);
    EXPECT_EQ(seeded.updateCount, before.updateCount);
    EXPECT_EQ(seeded.rawEmbeddings.size(), before.rawEmbeddings.size());
}

TEST(SpeakerRecords, MergeKeepsTheFiftyNewestOrBothHistoriesInOrder) {
    const SpeakerTime base = SpeakerClock::now();
    Speaker kept = speakerWithHistory("1", 25, base);
    const Speaker other = speakerWithHistory("2", 30, base + 100s);
    kept.mergeWith(other, "Merged");
    ASSERT_EQ(kept.rawEmbeddings.size(), 50u);
    EXPECT_EQ(kept.rawEmbeddings.front().timestamp, base + 129s);
    EXPECT_TRUE(std::is_sorted(
        kept.rawEmbeddings.begin(), kept.rawEmbeddings.end(),
        [](const RawEmbedding& a, const RawEmbedding& b) { return a.timestamp > b.timestamp; }));
    EXPECT_EQ(kept.name, "Merged");
    EXPECT_EQ(kept.id, "1");
    EXPECT_EQ(kept.updateCount, 2);

    Speaker small = speakerWithHistory("3", 10, base + 500s);
    const Speaker older = speakerWithHistory("4", 10, base);
    small.mergeWith(older);
    ASSERT_EQ(small.rawEmbeddings.size(), 20u);
    EXPECT_EQ(small.rawEmbeddings.front().timestamp, base + 500s);

    Speaker bare("5", std::nullopt, {1, 0}, 1);
    bare.mergeWith(Speaker("6", std::nullopt, {0, 1}, 2));
    EXPECT_EQ(bare.currentEmbedding, (std::vector<float>{1, 0}));
    EXPECT_EQ(bare.duration, 3);
    EXPECT_EQ(bare.updateCount, 2);
}

TEST(SpeakerRecords, RemovingAnEntryRecalculatesOnlyWhenOneWasFound) {
    Speaker speaker = speakerWithHistory("1", 1, SpeakerClock::now());
    speaker.currentEmbedding = {0, 1};
    const SpeakerTime updated = speaker.updatedAt;
    EXPECT_FALSE(speaker.removeRawEmbedding(TessaronCore::UUID::random()));
    EXPECT_EQ(speaker.updatedAt, updated);
    const auto removed = speaker.removeRawEmbedding(speaker.rawEmbeddings.front().segmentId);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(speaker.rawEmbeddings.empty());
    EXPECT_EQ(speaker.currentEmbedding, (std::vector<float>{0, 1}));
}

TEST(SpeakerRecords, SendableIdentifiersAndDisplayNames) {
    const struct {
        const char* id;
        std::optional<std::int64_t> value;
    } cases[] = {{"12", 12},
                 {"+12", 12},
                 {"-3", -3},
                 {"9223372036854775807", INT64_MAX},
                 {"-9223372036854775808", INT64_MIN},
                 {"9223372036854775808", std::nullopt},
                 {" 1", std::nullopt},
                 {"+", std::nullopt},
                 {"", std::nullopt},
                 {"Ada Lovelace", std::nullopt}};
    for (const auto& item : cases) {
        EXPECT_EQ(numericSpeakerId(item.id), item.value) << item.id;
        const SendableSpeaker sendable(Speaker(item.id, std::nullopt, {1}, 0));
        if (item.value)
            EXPECT_EQ(sendable.id, *item.value);
        else
            EXPECT_GE(sendable.id, 0) << item.id;
    }
    const SendableSpeaker unnamed(7, "", 0, {}, SpeakerTime{}, SpeakerTime{});
    EXPECT_EQ(unnamed.displayName(), "Speaker #7");
}

TEST(SpeakerRecords, RecordsRoundTripAndRequireEveryKey) {
    Speaker speaker = speakerWithHistory("4", 2, SpeakerClock::now());
    speaker.isPermanent = true;
    speaker.currentEmbedding = {2, 0};  // decoding stores values as read
    const nlohmann::json json = speaker;
    const Speaker decoded = speakerFromJSON(json);
    EXPECT_EQ(decoded.currentEmbedding, (std::vector<float>{2, 0}));
    EXPECT_TRUE(decoded.isPermanent);
    ASSERT_EQ(decoded.rawEmbeddings.size(), 2u);
    EXPECT_EQ(decoded.rawEmbeddings[1].segmentId, speaker.rawEmbeddings[1].segmentId);
    EXPECT_EQ(decoded.rawEmbeddings[1].embedding, speaker.rawEmbeddings[1].embedding);

    for (const char* key : {"isPermanent", "rawEmbeddings", "updateCount", "createdAt"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_THROW(speakerFromJSON(missing), nlohmann::json::exception) << key;
    }
    nlohmann::json tooLong = json;
    for (int i = 0; i < 50; ++i)
        tooLong["rawEmbeddings"].push_back(json["rawEmbeddings"][0]);
    EXPECT_THROW(speakerFromJSON(tooLong), std::length_error);
}

}  // namespace speaker_records_test
