#pragma once

#include <string>
#include <vector>

namespace TembraCore {

// The summary of one crash of an earlier run.
struct CrashDiagnostic {
    // "sig-<n>" for a fatal signal, "exc-<n>" for a machine exception, else "unknown".
    std::string exceptionType;
    // One entry per call stack of the report; only their count reaches the log.
    std::vector<std::string> callStackSymbols;
    std::string buildSHA;
    std::string appVersion;
    std::string osVersion;

    // A copy whose exception type, call-stack entries and OS version are cleaned of personal
    // data; the revision and version are copied unchanged.
    CrashDiagnostic redacted() const;

    // "crash report: type=<type> frames=<count> sha=g<sha> app=<version>".
    std::string logLine() const;

    bool operator==(const CrashDiagnostic&) const = default;
};

}  // namespace TembraCore
