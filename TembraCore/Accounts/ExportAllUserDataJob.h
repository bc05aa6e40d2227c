#pragma once

// The account data export: every live row of every user-owned table as one JSON document of
// format "tembra.account-export.v1". The bytes are fixed exactly (member order, escapes, no
// whitespace), so the document is assembled here rather than by a JSON library.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Accounts/UserOwnedTables.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class ExportAllUserDataJob {
  public:
    static constexpr std::string_view format = "tembra.account-export.v1";

    explicit ExportAllUserDataJob(std::vector<UserOwnedTable> tables);

    // The whole document for the export instant `exportedAtMs` (milliseconds since 1970, written
    // as passed). Throws the first error of any table's read or row encoding, with nothing
    // returned and nothing logged. Synchronous; changes no stored data.
    std::string run(std::int64_t exportedAtMs) const;

    // The JSON string literal of a text, quotes included; "\"\"" for text that is not UTF-8.
    static std::string quoted(std::string_view text);

    // The account file's schema generation: the length of its ordered migration list.
    static std::int64_t schemaVersion();

  private:
    std::vector<UserOwnedTable> tables_;
    TembraLogger log_{"account"};
};

}  // namespace TembraCore
