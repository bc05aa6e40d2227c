#include "TembraDesignSystem/MeetingFlow/LiveSummaryConsentControls.h"

#include <utility>

#include "Platform/Async/Executor.h"
#include "TembraCore/Repositories/SummaryConsentRepository.h"
#include "TembraCore/Summaries/SummaryPorts.h"

namespace TembraDesignSystem {

namespace live_summary_consent_detail {

// The store's blocking work belongs off the caller's executor.
auto offCaller() {
    return Async::resumeOn(Async::ThreadPool::shared());
}

}  // namespace live_summary_consent_detail

LiveSummaryConsentControls::LiveSummaryConsentControls(
    TembraCore::AccountStateSettings settings,
    std::shared_ptr<TembraCore::SummaryBackendReadiness> readiness,
    std::shared_ptr<TembraCore::SummaryConsentRepository> consent)
    : settings_(std::move(settings)),
      readiness_(std::move(readiness)),
      consent_(std::move(consent)) {}

Async::Task<SummaryConsentSnapshot> LiveSummaryConsentControls::snapshot(
    std::string transcriptionId) {
    SummaryConsentSnapshot result;
    result.keyPresent = co_await readiness_->isReady();
    co_await live_summary_consent_detail::offCaller();
    result.globalOptIn = settings_.sendsTranscriptsToOpenAI();
    result.granted = consent_->hasConsent(transcriptionId);
    co_return result;
}

Async::Task<void> LiveSummaryConsentControls::grant(std::string transcriptionId) {
    co_await live_summary_consent_detail::offCaller();
    consent_->grant(transcriptionId);
}

Async::Task<void> LiveSummaryConsentControls::revoke(std::string transcriptionId) {
    co_await live_summary_consent_detail::offCaller();
    consent_->revoke(transcriptionId);
}

}  // namespace TembraDesignSystem
