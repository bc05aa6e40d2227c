#include "TembraApp/Audio/LinuxSystemAudioCapture.h"

#include <gtest/gtest.h>

#include <atomic>

#include "TembraApp/Audio/LinuxCapturePermissions.h"

#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Audio/CaptureTestSupport.h"

using namespace TembraApp;
using TembraCore::CaptureDegradation;
using TembraCore::CapturedSamples;
using TembraCore::CapturePermissionState;
using TembraCore::SystemAudioTier;
using TembraCore::TembraError;
using TembraCore::Testing::await;
using TembraCore::Testing::drain;
using TembraCore::Testing::nextOf;
using Kind = CaptureDegradation::Kind;

namespace {

// A scripted tier: starts or refuses, and counts what the capture asks of it.
struct ScriptedTier {
    struct Counts {
        std::atomic<int> made{0};
        std::atomic<int> suspends{0};
        std::atomic<int> resumes{0};
        std::atomic<int> stops{0};
    };

    class Engine final : public SystemAudioTierEngine {
      public:
        Engine(bool starts, std::shared_ptr<Counts> counts)
            : starts_(starts), counts_(std::move(counts)) {}

        Async::Task<Async::Channel<CapturedSamples>> start(std::uint64_t) override {
            if (!starts_)
                throw TembraError(TembraError::Audio::systemAudioCaptureFailed);
            levels_.yield(0.25f);
            co_return samples_;
        }
        Async::Channel<float> levelStream() const override { return levels_; }
        Async::Task<void> suspend() override {
            ++counts_->suspends;
            co_return;
        }
        Async::Task<void> resume() override {
            ++counts_->resumes;
            co_return;
        }
        Async::Task<void> stop() override {
            ++counts_->stops;
            samples_.finish();
            co_return;
        }

      private:
        const bool starts_;
        std::shared_ptr<Counts> counts_;
        Async::Channel<CapturedSamples> samples_;
        Async::Channel<float> levels_{Async::BufferingPolicy::bufferingNewest(1)};
    };

    bool available = true;
    bool starts = true;
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();

    std::unique_ptr<SystemAudioTierEngine> make() const {
        ++counts->made;
        return std::make_unique<Engine>(starts, counts);
    }
};

struct Script {
    ScriptedTier tap;
    ScriptedTier sink;
    ScriptedTier loopback;
    bool screenRecordingAllowed = true;

    LinuxSystemAudioCapture::Tiers tiers() const {
        LinuxSystemAudioCapture::Tiers tiers;
        tiers.tapAvailable = [tap = tap] { return tap.available; };
        tiers.makeTap = [tap = tap] { return tap.make(); };
        tiers.sinkCaptureAvailable = [sink = sink] { return sink.available; };
        tiers.makeSinkCapture = [sink = sink] { return sink.make(); };
        tiers.findLoopbackSource = [loopback = loopback]() -> std::optional<std::string> {
            if (!loopback.available)
                return std::nullopt;
            return "BlackHole_2ch";
        };
        tiers.makeLoopback = [loopback = loopback](const std::string& source) {
            EXPECT_EQ(source, "BlackHole_2ch");
            return loopback.make();
        };
        return tiers;
    }

    std::unique_ptr<LinuxSystemAudioCapture> capture(
        std::shared_ptr<TapOutcomeRecord> outcome = nullptr) const {
        return std::make_unique<LinuxSystemAudioCapture>(
            [allowed = screenRecordingAllowed] { return allowed; }, std::move(outcome), tiers());
    }
};

ScriptedTier tier(bool available, bool starts) {
    ScriptedTier scripted;
    scripted.available = available;
    scripted.starts = starts;
    return scripted;
}

}  // namespace

TEST(LinuxSystemAudioCapture, StartKeepsTheFirstTierThatStarts) {
    const auto tapDenied = CaptureDegradation::of(Kind::audioCaptureTapDenied);
    const auto blackHoleOnly = CaptureDegradation::of(Kind::blackHoleOnly);
    struct Case {
        const char* name;
        bool tapStarts;
        bool allowed;
        bool sinkStarts;
        bool loopbackFound;
        bool loopbackStarts;
        std::optional<SystemAudioTier> tier;  // none: start throws
        std::optional<CaptureDegradation> degradation;
        int sinkEnginesMade;
    };
    const Case cases[] = {
        {"tap", true, true, true, true, true, SystemAudioTier::coreAudioTap, std::nullopt, 0},
        {"output capture", false, true, true, true, true, SystemAudioTier::screenCaptureKit,
         tapDenied, 1},
        {"loopback without screen access", false, false, true, true, true,
         SystemAudioTier::blackHole, blackHoleOnly, 0},
        {"loopback after output capture failed", false, true, false, true, true,
         SystemAudioTier::blackHole, blackHoleOnly, 1},
        {"nothing installed", false, false, true, false, true, std::nullopt, tapDenied, 0},
        {"loopback fails", false, true, false, true, false, std::nullopt, tapDenied, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.tap = tier(true, c.tapStarts);
        script.sink = tier(true, c.sinkStarts);
        script.loopback = tier(c.loopbackFound, c.loopbackStarts);
        script.screenRecordingAllowed = c.allowed;
        auto outcome = std::make_shared<TapOutcomeRecord>();
        auto capture = script.capture(outcome);

        if (c.tier) {
            const auto streams = await([&] { return capture->start(42); });
            EXPECT_EQ(nextOf(streams.levels), 0.25f);
        } else {
            EXPECT_THROW(await([&] { return capture->start(42); }), TembraError);
        }
        EXPECT_EQ(await([&] { return capture->activeTier(); }),
                  c.tier.value_or(SystemAudioTier::unavailable));
        EXPECT_EQ(await([&] { return capture->lastDegradation(); }), c.degradation);
        EXPECT_EQ(outcome->get(), c.tapStarts ? CapturePermissionState::authorized
                                              : CapturePermissionState::denied);
        EXPECT_EQ(script.sink.counts->made, c.sinkEnginesMade);
        await([&] { return capture->stop(); });
        EXPECT_EQ(await([&] { return capture->activeTier(); }), std::nullopt);
        // The degradation of the last start outlives the stop.
        EXPECT_EQ(await([&] { return capture->lastDegradation(); }), c.degradation);
    }
}

TEST(LinuxSystemAudioCapture, AFailedStartLeavesNothingToPause) {
    Script script;
    script.tap = tier(true, false);
    script.sink = tier(true, false);
    script.loopback = tier(false, false);
    auto capture = script.capture();
    EXPECT_THROW(await([&] { return capture->start(0); }), TembraError);
    // Suspend and resume only toggle the flag after a failed start.
    await([&] { return capture->suspend(); });
    await([&] { return capture->resume(); });
    EXPECT_EQ(script.tap.counts->suspends, 0);
}

TEST(LinuxSystemAudioCapture, ProbeAnswersTheFirstTierThatWouldStart) {
    struct Case {
        bool tap;
        bool allowed;
        bool sink;
        bool loopback;
        SystemAudioTier expected;
    };
    const Case cases[] = {
        {true, false, false, false, SystemAudioTier::coreAudioTap},
        {false, true, true, true, SystemAudioTier::screenCaptureKit},
        {false, false, true, true, SystemAudioTier::blackHole},
        {false, true, false, true, SystemAudioTier::blackHole},
        {false, true, false, false, SystemAudioTier::unavailable},
    };
    for (const auto& c : cases) {
        Script script;
        script.tap = tier(c.tap, true);
        script.sink = tier(c.sink, true);
        script.loopback = tier(c.loopback, true);
        script.screenRecordingAllowed = c.allowed;
        auto capture = script.capture();
        EXPECT_EQ(await([&] { return capture->probeTier(); }), c.expected)
            << c.tap << c.allowed << c.sink << c.loopback;
        // Probing starts nothing.
        EXPECT_EQ(script.tap.counts->made + script.sink.counts->made + script.loopback.counts->made,
                  0);
    }
}

TEST(LinuxSystemAudioCapture, PausesReachTheRunningTierOnce) {
    Script script;
    auto capture = script.capture();
    const auto streams = await([&] { return capture->start(0); });
    EXPECT_EQ(nextOf(streams.levels), 0.25f);

    await([&] { return capture->resume(); });
    await([&] { return capture->suspend(); });
    await([&] { return capture->suspend(); });
    await([&] { return capture->resume(); });
    await([&] { return capture->resume(); });
    EXPECT_EQ(script.tap.counts->suspends, 1);
    EXPECT_EQ(script.tap.counts->resumes, 1);

    await([&] { return capture->stop(); });
    EXPECT_EQ(script.tap.counts->stops, 1);
    EXPECT_TRUE(drain(streams.samples).empty());
    EXPECT_EQ(nextOf(streams.levels), std::nullopt);
}

TEST(LinuxSystemAudioCapture, ThePermissionProviderReportsWhatTheCaptureFound) {
    Script script;
    script.tap = tier(false, false);
    script.sink = tier(false, false);
    script.loopback = tier(false, false);
    auto outcome = std::make_shared<TapOutcomeRecord>();
    std::shared_ptr<LinuxSystemAudioCapture> capture = script.capture(outcome);
    LinuxCapturePermissions permissions(
        capture, []() -> Async::Task<bool> { co_return true; }, outcome);
    EXPECT_THROW(await([&] { return capture->start(0); }), TembraError);

    EXPECT_EQ(await([&] { return permissions.audioCapturePermission(); }),
              CapturePermissionState::denied);
    // No system audio is promised where no tier would start.
    const auto bundle = await([&] { return permissions.capabilities(); });
    EXPECT_EQ(bundle.systemAudioAvailability, SystemAudioTier::unavailable);
    EXPECT_EQ(bundle.audioCapturePermission, CapturePermissionState::denied);
}
