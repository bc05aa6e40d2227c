#include "TembraCore/Diagnostics/CrashDiagnostic.h"

#include "TembraCore/Build/BuildSHALog.h"
#include "TembraCore/Logging/PIIRedactor.h"

namespace TembraCore {

CrashDiagnostic CrashDiagnostic::redacted() const {
    CrashDiagnostic copy = *this;
    copy.exceptionType = PIIRedactor::redactIfNeeded(exceptionType);
    for (std::string& symbol : copy.callStackSymbols)
        symbol = PIIRedactor::redactIfNeeded(symbol);
    copy.osVersion = PIIRedactor::redactIfNeeded(osVersion);
    return copy;
}

std::string CrashDiagnostic::logLine() const {
    return "crash report: type=" + exceptionType +
           " frames=" + std::to_string(callStackSymbols.size()) + " " +
           BuildSHALog::fragment(buildSHA) + " app=" + appVersion;
}

}  // namespace TembraCore
