#pragma once

#include <string>

#include "Platform/SQLite/SQLite.h"

namespace TembraCore {

// Rebuilds one summary's full-text row inside the caller's write transaction: the old row goes, and
// a new one is written only for a completed summary with a body and a recording. Does nothing for
// an unknown id; failures are thrown and fail the caller's write.
void reindexSummaryFTS(const std::string& summaryId, SQLite::Connection& db);

}  // namespace TembraCore
