#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Repositories/TableBinding.h"

namespace TembraCore {

// One key/value preference. Keys of one account end with "." and the account key.
struct AppPref {
    static constexpr std::string_view databaseTableName = "app_prefs";
    static constexpr std::string_view primaryKeyColumn = "key";

    std::string key;
    std::optional<std::string> value;
    std::int64_t updatedAt = 0;

    static AppPref fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const AppPref&) const = default;
};

// The download and verification state of one speech model; `status` holds the stored text of the
// model manager's download status and is kept as it is, known or not.
struct MurmoraDownloadState {
    static constexpr std::string_view databaseTableName = "murmora_download_state";
    static constexpr std::string_view primaryKeyColumn = "model_id";

    std::string modelId;
    std::string status;
    std::int64_t bytesDownloaded = 0;
    std::optional<std::int64_t> bytesTotal;
    std::optional<std::string> expectedSha256;
    std::optional<std::string> computedSha256;
    std::int64_t retryCount = 0;
    std::optional<std::string> lastError;
    std::optional<std::int64_t> updatedAt;

    static MurmoraDownloadState fromRow(const SQLite::Row& row);
    ColumnValues columnValues() const;

    bool operator==(const MurmoraDownloadState&) const = default;
};

static_assert(ConfigRecord<AppPref>);
static_assert(ConfigRecord<MurmoraDownloadState>);

}  // namespace TembraCore
