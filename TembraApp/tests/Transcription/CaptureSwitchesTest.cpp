#include <gtest/gtest.h>

#include <cmath>

#include "TembraApp/Transcription/CaptureFlags.h"
#include "TembraApp/Transcription/StreamingConfig.h"
#include "TembraCore/Preferences/DevicePreferences.h"
#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace TembraApp {
namespace capture_switches_test {

enum class Stored { nothing, boolFalse, boolTrue, textFalse };

void store(TembraCore::DevicePreferences& preferences, const char* key, Stored stored) {
    switch (stored) {
        case Stored::nothing:
            break;
        case Stored::boolFalse:
            preferences.setBool(key, false);
            break;
        case Stored::boolTrue:
            preferences.setBool(key, true);
            break;
        case Stored::textFalse:
            preferences.setString(key, "false");
            break;
    }
}

TEST(CaptureSwitchesTest, OnlyAStoredFalseTurnsASwitchOff) {
    struct Case {
        Stored stored;
        bool on;
    };
    const Case cases[] = {{Stored::nothing, true},
                          {Stored::boolFalse, false},
                          {Stored::boolTrue, true},
                          {Stored::textFalse, true}};
    for (const Case& c : cases) {
        TembraCore::Testing::TemporaryFolder folder;
        TembraCore::DevicePreferences preferences(folder.path() / "preferences.json");
        store(preferences, AECFlag::key(), c.stored);
        store(preferences, BleedReconciliationFlag::key(), c.stored);
        store(preferences, TranscriptionStreamingFlag::key(), c.stored);
        SCOPED_TRACE(static_cast<int>(c.stored));
        EXPECT_EQ(AECFlag::isEnabled(preferences), c.on);
        EXPECT_EQ(BleedReconciliationFlag::isEnabled(preferences), c.on);
        EXPECT_EQ(TranscriptionStreamingFlag::isEnabled(preferences), c.on);
        EXPECT_EQ(TranscriptionStreamingFlag::streamingMode(preferences),
                  c.on ? StreamingMode::streaming(StreamingConfig(1.5, 15, 6, 0.6))
                       : StreamingMode::legacyWindow());
        EXPECT_EQ(TranscriptionStreamingFlag::crossChannelSkewMs(preferences), c.on ? 4000 : 35000);
    }
    EXPECT_STREQ(AECFlag::key(), "tembra.transcription.aec");
    EXPECT_STREQ(BleedReconciliationFlag::key(), "tembra.transcription.bleedReconciliation");
    EXPECT_STREQ(TranscriptionStreamingFlag::key(), "tembra.transcription.streaming");
}

TEST(CaptureSwitchesTest, StreamingConfigurationsOutOfOrderAreRefused) {
    struct Case {
        double hop, maximum, reset, threshold;
        bool accepted;
    };
    const Case cases[] = {{1.5, 15, 6, 0.6, true},   {0, 15, 6, 0.6, false},
                          {1.5, 15, 20, 0.6, false}, {1.5, 15, 6, 1.2, false},
                          {NAN, 15, 6, 0.6, false},  {1.5, 15, 6, NAN, false},
                          {7, 15, 6, 0.6, false},    {1.5, 15, 15, 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(!StreamingConfig::violation(c.hop, c.maximum, c.reset, c.threshold), c.accepted)
            << c.hop << " " << c.maximum << " " << c.reset << " " << c.threshold;
    EXPECT_DEATH(StreamingConfig(0, 15, 6, 0.6), "streaming hop must be positive");
}

TEST(CaptureSwitchesTest, SecondsBecomeSampleCountsByTruncation) {
    EXPECT_EQ(sampleCount(1.5), 24000);
    EXPECT_EQ(sampleCount(30), 480000);
    EXPECT_EQ(sampleCount(0.00003), 0);
    EXPECT_EQ(sampleCount(-0.00009), -1);
    EXPECT_DEATH(sampleCount(INFINITY), "sample count out of range");
}

}  // namespace capture_switches_test
}  // namespace TembraApp
