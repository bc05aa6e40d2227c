#pragma once

#include "TembraCore/Diagnostics/CrashReporting.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

// Writes each crash summary to the log as one error line, cleaned of personal data.
class LoggingCrashReporter : public CrashReporting {
  public:
    explicit LoggingCrashReporter(TembraLogger log = TembraLogger("diagnostics"));

    const TembraLogger& log() const { return log_; }

    void install() override {}
    void report(const CrashDiagnostic& diagnostic) override;

  private:
    TembraLogger log_;
};

}  // namespace TembraCore
