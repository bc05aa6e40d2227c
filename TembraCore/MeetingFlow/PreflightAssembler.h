#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"

namespace TembraCore {

// `desktop` carries the rules of a computer that can capture other applications' audio (capture
// modes); `mobile` those of a device that records the microphone only.
enum class PreflightPlatform { desktop, mobile };
std::string_view rawValue(PreflightPlatform platform);
std::optional<PreflightPlatform> preflightPlatformFromRawValue(std::string_view raw);

namespace DiskSpacePolicy {
inline constexpr std::int64_t blockThresholdBytes = 20'000'000;
inline constexpr std::int64_t cautionThresholdBytes = 200'000'000;
enum class Verdict { ok, caution, block };
// Unknown space never blocks.
Verdict verdict(std::optional<std::int64_t> freeBytes);
}  // namespace DiskSpacePolicy

// Whether the configured summary backend can run now; a failing question answers no.
class SummaryAvailabilityReader final : public SummaryAvailabilityReading {
  public:
    explicit SummaryAvailabilityReader(std::shared_ptr<SummaryBackendReadiness> readiness)
        : readiness_(std::move(readiness)) {}
    Async::Task<bool> isSummaryAvailable() override;

  private:
    std::shared_ptr<SummaryBackendReadiness> readiness_;
};

// The verdict on a start from the capabilities, summary availability and free space.
class PreflightAssembler final : public PreflightAssembling {
  public:
    // Free bytes of the volume holding a path; nothing when unknown. Called from any thread.
    using FreeSpaceProvider = std::function<std::optional<std::int64_t>(const std::string& path)>;

    // `recordingVolumePath`: a path on the volume that will hold the recording; absent skips the
    // disk check.
    PreflightAssembler(std::shared_ptr<MeetingCapabilityReading> capabilities,
                       std::shared_ptr<SummaryAvailabilityReading> summaryAvailability,
                       PreflightPlatform platform, std::optional<std::string> recordingVolumePath,
                       FreeSpaceProvider freeSpaceProvider);

    // The event is not consulted.
    Async::Task<PreflightResult> assemble(ResolvedMeetingEvent event) override;

  private:
    std::shared_ptr<MeetingCapabilityReading> capabilities_;
    std::shared_ptr<SummaryAvailabilityReading> summaryAvailability_;
    PreflightPlatform platform_;
    std::optional<std::string> recordingVolumePath_;
    FreeSpaceProvider freeSpaceProvider_;
};

}  // namespace TembraCore
