#include "TembraCore/Models/PreferenceRecords.h"

#include "TembraCore/Models/RecordRowReading.h"

namespace TembraCore {

AppPref AppPref::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    return {text(row, "key"), optionalText(row, "value"), integer(row, "updated_at")};
}

ColumnValues AppPref::columnValues() const {
    return {{"key", key}, {"value", RowReading::value(value)}, {"updated_at", updatedAt}};
}

MurmoraDownloadState MurmoraDownloadState::fromRow(const SQLite::Row& row) {
    using namespace RowReading;
    return {text(row, "model_id"),
            text(row, "status"),
            integer(row, "bytes_downloaded"),
            optionalInteger(row, "bytes_total"),
            optionalText(row, "expected_sha256"),
            optionalText(row, "computed_sha256"),
            integer(row, "retry_count"),
            optionalText(row, "last_error"),
            optionalInteger(row, "updated_at")};
}

ColumnValues MurmoraDownloadState::columnValues() const {
    using RowReading::value;
    return {{"model_id", modelId},
            {"status", status},
            {"bytes_downloaded", bytesDownloaded},
            {"bytes_total", value(bytesTotal)},
            {"expected_sha256", value(expectedSha256)},
            {"computed_sha256", value(computedSha256)},
            {"retry_count", retryCount},
            {"last_error", value(lastError)},
            {"updated_at", value(updatedAt)}};
}

}  // namespace TembraCore
