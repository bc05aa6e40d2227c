#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Async/Task.h"
#include "TembraCore/Auth/IdentityContext.h"

namespace TembraCore {

class DatabaseManager;

// The three retention passes the sign-in coordinator runs each time an account becomes signed in:
// transcripts, then the trash, then the operational logs, each with the time taken afresh. Their
// results are only logged. Never throws.
struct AccountRetentionPasses {
    // `nowMs`: the wall clock in ms since 1970 UTC, rounded down.
    static Async::Task<void> run(std::shared_ptr<DatabaseManager> databases,
                                 IdentityContext identity, std::function<std::int64_t()> nowMs);
};

}  // namespace TembraCore
