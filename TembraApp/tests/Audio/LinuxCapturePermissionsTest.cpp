#include "TembraApp/Audio/LinuxCapturePermissions.h"

#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "Platform/Audio/tests/Support/SoundServer.h"
#include "TembraCore/Audio/MockSystemAudioCaptureEngine.h"

namespace {

using TembraApp::LinuxCapturePermissions;
using TembraCore::CapturePermissionState;
using TembraCore::SystemAudioTier;

struct Probe {
    std::shared_ptr<TembraApp::TapOutcomeRecord> tapOutcome =
        std::make_shared<TembraApp::TapOutcomeRecord>();
    std::shared_ptr<LinuxCapturePermissions> permissions;

    explicit Probe(SystemAudioTier tier = SystemAudioTier::coreAudioTap, bool model = true)
        : permissions(std::make_shared<LinuxCapturePermissions>(
              std::make_shared<TembraCore::MockSystemAudioCaptureEngine>(tier),
              [model]() -> Async::Task<bool> { co_return model; }, tapOutcome)) {}

    CapturePermissionState microphone() {
        return Async::blockOn([p = permissions] { return p->microphonePermission(); });
    }
    CapturePermissionState request() {
        return Async::blockOn([p = permissions] { return p->requestMicrophonePermission(); });
    }
    CapturePermissionState screen() {
        return Async::blockOn([p = permissions] { return p->screenRecordingPermission(); });
    }
    TembraCore::AudioCapabilityBundle capabilities() {
        return Async::blockOn([p = permissions] { return p->capabilities(); });
    }
};

TEST(LinuxCapturePermissions, AnOpenableSourceIsAuthorised) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.loadRemappedSource("desk", "speakers.monitor");
    server.setDefaultSource("desk");
    Probe probe;
    EXPECT_EQ(probe.microphone(), CapturePermissionState::authorized);
    EXPECT_EQ(probe.request(), CapturePermissionState::authorized);
    EXPECT_EQ(probe.screen(), CapturePermissionState::authorized);
    EXPECT_EQ(probe.permissions->microphoneSettingsURL(), std::nullopt);
}

TEST(LinuxCapturePermissions, ARefusedConnectionIsDenied) {
    Audio::Testing::UnreachableSoundServer nowhere;
    Probe probe(SystemAudioTier::unavailable, true);
    EXPECT_EQ(probe.microphone(), CapturePermissionState::denied);
    EXPECT_EQ(probe.request(), CapturePermissionState::denied);
    EXPECT_EQ(probe.screen(), CapturePermissionState::denied);

    TembraCore::AudioCapabilityBundle expected;
    expected.micPermission = CapturePermissionState::denied;
    expected.modelPresent = true;
    expected.audioCapturePermission = CapturePermissionState::undetermined;
    expected.screenRecordingPermission = CapturePermissionState::denied;
    expected.systemAudioAvailability = SystemAudioTier::unavailable;
    expected.hasUsableInputDevice = false;
    EXPECT_EQ(probe.capabilities(), expected);
}

TEST(LinuxCapturePermissions, AServerWithoutAnySourceLeavesTheMicrophoneUndetermined) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    Probe probe;
    EXPECT_EQ(probe.microphone(), CapturePermissionState::undetermined);
}

TEST(LinuxCapturePermissions, CapabilitiesGatherEveryProbe) {
    Audio::Testing::SoundServer server;
    TEMBRA_REQUIRE_SOUND_SERVER(server);
    server.loadNullSink("speakers");
    server.setDefaultSource("speakers.monitor");
    struct Case {
        bool microphoneDevice;
        CapturePermissionState tapOutcome;
        SystemAudioTier tier;
        bool model;
    };
    const std::vector<Case> cases = {
        {false, CapturePermissionState::undetermined, SystemAudioTier::coreAudioTap, false},
        {true, CapturePermissionState::authorized, SystemAudioTier::blackHole, true},
        {true, CapturePermissionState::denied, SystemAudioTier::unavailable, true},
    };
    bool deskLoaded = false;
    for (const Case& c : cases) {
        if (c.microphoneDevice && !deskLoaded) {
            server.loadRemappedSource("desk", "speakers.monitor");
            deskLoaded = true;
        }
        Probe probe(c.tier, c.model);
        probe.tapOutcome->set(c.tapOutcome);
        TembraCore::AudioCapabilityBundle expected;
        expected.micPermission = CapturePermissionState::authorized;
        expected.modelPresent = c.model;
        expected.audioCapturePermission = c.tapOutcome;
        expected.screenRecordingPermission = CapturePermissionState::authorized;
        expected.systemAudioAvailability = c.tier;
        // A monitor of an output is no microphone.
        expected.hasUsableInputDevice = c.microphoneDevice;
        EXPECT_EQ(probe.capabilities(), expected) << c.microphoneDevice;
        EXPECT_EQ(Async::blockOn([p = probe.permissions] { return p->audioCapturePermission(); }),
                  c.tapOutcome);
    }
}

}  // namespace
