#pragma once

#include <string>

namespace TembraCore {

// Whether the user allowed one meeting's summary. Throws when the answer cannot be read.
class SummaryConsentReading {
  public:
    virtual ~SummaryConsentReading() = default;
    virtual bool hasConsent(const std::string& transcriptionId) = 0;
};

}  // namespace TembraCore
