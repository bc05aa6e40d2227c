#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TembraCore/Audio/CaptureVocabulary.h"

using namespace TembraCore;

TEST(CaptureVocabulary, RawTextsRoundTripExactly) {
    for (auto mode : {CaptureMode::micOnly, CaptureMode::dualStream, CaptureMode::systemOnly})
        EXPECT_EQ(captureModeFromRawValue(rawValue(mode)), mode);
    for (auto tier : {SystemAudioTier::coreAudioTap, SystemAudioTier::screenCaptureKit,
                      SystemAudioTier::blackHole, SystemAudioTier::unavailable})
        EXPECT_EQ(systemAudioTierFromRawValue(rawValue(tier)), tier);
    for (auto state : {CapturePermissionState::authorized, CapturePermissionState::denied,
                       CapturePermissionState::undetermined, CapturePermissionState::notApplicable})
        EXPECT_EQ(capturePermissionStateFromRawValue(rawValue(state)), state);
    for (auto source : allCaptureSources)
        EXPECT_EQ(captureSourceFromRawValue(rawValue(source)), source);

    EXPECT_EQ(captureModeFromRawValue("dualStream"), CaptureMode::dualStream);
    EXPECT_EQ(captureModeFromRawValue("dualstream"), std::nullopt);
    EXPECT_EQ(captureSourceFromRawValue("Mic"), std::nullopt);
    EXPECT_EQ(rawValue(CaptureSource::system), "system");
}

TEST(CaptureVocabulary, TiersAreOrderedBestGreatest) {
    EXPECT_GT(SystemAudioTier::coreAudioTap, SystemAudioTier::screenCaptureKit);
    EXPECT_GT(SystemAudioTier::screenCaptureKit, SystemAudioTier::blackHole);
    EXPECT_GT(SystemAudioTier::blackHole, SystemAudioTier::unavailable);
    EXPECT_FALSE(SystemAudioTier::blackHole < SystemAudioTier::blackHole);
    const std::vector<SystemAudioTier> tiers = {
        SystemAudioTier::blackHole, SystemAudioTier::coreAudioTap, SystemAudioTier::unavailable};
    EXPECT_EQ(*std::max_element(tiers.begin(), tiers.end()), SystemAudioTier::coreAudioTap);
}

TEST(CaptureVocabulary, ValuesCompareByWhatTheyCarry) {
    EXPECT_NE(CaptureDegradation::systemAudioUnavailable(true),
              CaptureDegradation::systemAudioUnavailable(false));
    EXPECT_EQ(CaptureDegradation::of(CaptureDegradation::Kind::lowDiskSpace),
              CaptureDegradation::of(CaptureDegradation::Kind::lowDiskSpace));

    AudioCapabilityBundle bundle;
    bundle.modelPresent = true;
    EXPECT_FALSE(bundle.canRecord());  // microphone undetermined
    bundle.micPermission = CapturePermissionState::authorized;
    EXPECT_TRUE(bundle.canRecord());

    const AudioInputDevice a{"usb-1", "Desk mic"};
    const AudioInputDevice b{"usb-1", "Renamed"};
    EXPECT_NE(a, b);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_TRUE((AudioInputDevice{"", "System default"}).isSystemDefault());
    EXPECT_FALSE(a.isSystemDefault());

    EXPECT_EQ((CapturedSamples{{}, 5, CaptureSource::mic}),
              (CapturedSamples{{}, 5, CaptureSource::mic}));
    EXPECT_NE((CapturedSamples{{}, 5, CaptureSource::mic}),
              (CapturedSamples{{}, 5, CaptureSource::system}));
}
