#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"

namespace TembraCore {

class AppPrefsRepository;

// The marker as an `app_prefs` row of the global file, one key per account.
class AppPrefsRecoveryStore final : public RecoveryStoring {
  public:
    // `keySuffix`: the signed-in account's id, so one account never sees another's marker.
    AppPrefsRecoveryStore(std::shared_ptr<AppPrefsRepository> prefs, const std::string& keySuffix);

    const std::string& markerKey() const { return markerKey_; }

    Async::Task<void> save(MidFlowMarker marker) override;
    // Keeps the row, with no value.
    Async::Task<void> clear() override;
    Async::Task<std::optional<MidFlowMarker>> load() override;

  private:
    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string markerKey_;
    TembraLogger log_;
};

class InMemoryRecoveryStore final : public RecoveryStoring {
  public:
    explicit InMemoryRecoveryStore(std::optional<MidFlowMarker> marker = std::nullopt)
        : marker_(std::move(marker)) {}

    Async::Task<void> save(MidFlowMarker marker) override;
    Async::Task<void> clear() override;
    Async::Task<std::optional<MidFlowMarker>> load() override;

  private:
    std::mutex lock_;
    std::optional<MidFlowMarker> marker_;
};

class InertRecoveryStore final : public RecoveryStoring {
  public:
    Async::Task<void> save(MidFlowMarker) override;
    Async::Task<void> clear() override;
    Async::Task<std::optional<MidFlowMarker>> load() override;
};

}  // namespace TembraCore
