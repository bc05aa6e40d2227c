#pragma once

// The per-meeting summary consent port: reads the consent state of one transcription and writes
// its per-meeting grant. Every operation may throw the error of the underlying store.

#include <string>

#include "Platform/Async/Task.h"

namespace TembraDesignSystem {

struct SummaryConsentSnapshot {
    bool globalOptIn = false;  // the account sends every transcript for summarising
    bool granted = false;      // this transcription has a per-meeting grant
    bool keyPresent = false;   // the summary backend is ready to run

    bool willSummarize() const { return (globalOptIn || granted) && keyPresent; }
    friend bool operator==(const SummaryConsentSnapshot&, const SummaryConsentSnapshot&) = default;
};

class SummaryConsentControlling {
  public:
    virtual ~SummaryConsentControlling() = default;
    virtual Async::Task<SummaryConsentSnapshot> snapshot(std::string transcriptionId) = 0;
    virtual Async::Task<void> grant(std::string transcriptionId) = 0;
    virtual Async::Task<void> revoke(std::string transcriptionId) = 0;
};

}  // namespace TembraDesignSystem
