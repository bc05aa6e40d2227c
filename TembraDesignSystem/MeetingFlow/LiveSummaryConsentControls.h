#pragma once

// The summary consent port over the account's services: the global opt-in from the account
// state, readiness from the summary backend, per-meeting grants from the consent table. The
// blocking database work runs on the shared pool, so a main-actor caller is never held up.

#include <memory>
#include <string>

#include "TembraCore/Summaries/AccountStateSettings.h"
#include "TembraDesignSystem/MeetingFlow/SummaryConsentControlling.h"

namespace TembraCore {
class SummaryBackendReadiness;
class SummaryConsentRepository;
}  // namespace TembraCore

namespace TembraDesignSystem {

class LiveSummaryConsentControls final : public SummaryConsentControlling {
  public:
    LiveSummaryConsentControls(TembraCore::AccountStateSettings settings,
                               std::shared_ptr<TembraCore::SummaryBackendReadiness> readiness,
                               std::shared_ptr<TembraCore::SummaryConsentRepository> consent);

    // Readiness, then the global opt-in, then the grant, each awaited before the next; the first
    // failure ends the read unchanged.
    Async::Task<SummaryConsentSnapshot> snapshot(std::string transcriptionId) override;
    // A repeated grant keeps the first grant's time.
    Async::Task<void> grant(std::string transcriptionId) override;
    // A transcription without a grant is left as it is.
    Async::Task<void> revoke(std::string transcriptionId) override;

  private:
    TembraCore::AccountStateSettings settings_;
    std::shared_ptr<TembraCore::SummaryBackendReadiness> readiness_;
    std::shared_ptr<TembraCore::SummaryConsentRepository> consent_;
};

}  // namespace TembraDesignSystem
