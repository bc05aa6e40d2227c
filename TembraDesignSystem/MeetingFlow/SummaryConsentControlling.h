#pragma once

// The per-meeting summary consent port: reads the consent snapshot and writes the opt-in. The
// meeting flow host's work defines its operations; here it is passed around only.

namespace TembraDesignSystem {

class SummaryConsentControlling {
  public:
    virtual ~SummaryConsentControlling() = default;
};

}  // namespace TembraDesignSystem
