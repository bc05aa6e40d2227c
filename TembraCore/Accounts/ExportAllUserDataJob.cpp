#include "TembraCore/Accounts/ExportAllUserDataJob.h"

#include <stdexcept>
#include <utility>

#include "TembraCore/Database/Migrations/Migrations.h"
#include "TembraCore/Repositories/TranscriptImportWriter.h"
#include "TembraCore/Sync/SyncPayloadJSON.h"

namespace TembraCore {

ExportAllUserDataJob::ExportAllUserDataJob(std::vector<UserOwnedTable> tables)
    : tables_(std::move(tables)) {}

std::string ExportAllUserDataJob::quoted(std::string_view text) {
    try {
        return syncPayloadStringLiteral(text);
    } catch (const std::invalid_argument&) {
        return "\"\"";
    }
}

std::int64_t ExportAllUserDataJob::schemaVersion() {
    return static_cast<std::int64_t>(migrationsByTier(DatabaseTier::account).size());
}

std::string ExportAllUserDataJob::run(std::int64_t exportedAtMs) const {
    std::string entries;
    std::int64_t rowTotal = 0;
    for (const auto& table : tables_) {
        const auto rows = table.exportLive();
        if (!entries.empty())
            entries += ',';
        entries += quoted(table.tableName);
        entries += ":[";
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (index > 0)
                entries += ',';
            entries += isValidUTF8(rows[index]) ? rows[index] : "{}";
        }
        entries += ']';
        rowTotal += static_cast<std::int64_t>(rows.size());
    }

    std::string document;
    document.reserve(entries.size() + 128);
    document += '{';
    document += quoted("exportedAtMs") + ':' + std::to_string(exportedAtMs);
    document += ',' + quoted("format") + ':' + quoted(format);
    document += ',' + quoted("schemaVersion") + ':' + std::to_string(schemaVersion());
    document += ',' + quoted("tables") + ":{";
    document += entries;
    document += "}}";

    log_.info("export complete: " + std::to_string(rowTotal) + " rows across " +
              std::to_string(tables_.size()) + " tables");
    return document;
}

}  // namespace TembraCore
