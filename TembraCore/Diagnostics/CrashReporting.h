#pragma once

#include "TembraCore/Diagnostics/CrashDiagnostic.h"

namespace TembraCore {

// A crash reporter. Neither operation may fail towards the caller.
class CrashReporting {
  public:
    virtual ~CrashReporting() = default;

    // Starts receiving reports.
    virtual void install() = 0;

    virtual void report(const CrashDiagnostic& diagnostic) = 0;
};

}  // namespace TembraCore
