#include "TembraCore/Diagnostics/LoggingCrashReporter.h"

#include <utility>

namespace TembraCore {

LoggingCrashReporter::LoggingCrashReporter(TembraLogger log) : log_(std::move(log)) {}

void LoggingCrashReporter::report(const CrashDiagnostic& diagnostic) {
    log_.error(diagnostic.redacted().logLine());
}

}  // namespace TembraCore
