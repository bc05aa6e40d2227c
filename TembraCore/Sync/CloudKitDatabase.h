#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Async/Task.h"
#include "TembraCore/Sync/SyncRecord.h"

namespace TembraCore {

// A server change token in the form the implementation produces: opaque bytes, stored unchanged
// as a cursor's change token.
struct SyncToken {
    std::vector<std::uint8_t> data;

    bool operator==(const SyncToken&) const = default;
};

struct DatabaseChanges {
    std::vector<std::string> changedZoneNames;
    std::optional<SyncToken> newToken;

    bool operator==(const DatabaseChanges&) const = default;
};

// One page of a zone's changes.
struct ZoneChanges {
    std::vector<SyncRecord> changedRecords;  // in the server's delivery order
    std::vector<std::string> deletedRecordNames;
    std::optional<SyncToken> newToken;
    bool moreComing = false;

    bool operator==(const ZoneChanges&) const = default;
};

enum class CloudKitAccountStatus {
    available,
    noAccount,
    restricted,
    couldNotDetermine,
    temporarilyUnavailable
};
std::string_view rawValue(CloudKitAccountStatus status);
// Exact, case-sensitive; any other text gives nothing.
std::optional<CloudKitAccountStatus> cloudKitAccountStatusFromRawValue(std::string_view text);

// Record-type constants every sync component shares.
namespace SyncRecordType {

inline constexpr std::string_view noteAttachmentAsset = "note_attachment_asset";
inline constexpr std::string_view zoneLineage = "zone_lineage";
inline constexpr std::string_view lineageIdField = "lineage_id";
// The one field of an asset record that holds the bytes.
inline constexpr std::string_view assetField = "asset";

// The attachment id followed by ".asset", whatever the id holds.
std::string assetRecordName(std::string_view attachmentId);
// Record types that belong to one device and are ignored when pulled.
const std::set<std::string, std::less<>>& deviceLocalTypes();
// A fresh time-ordered UUID in lowercase hyphenated text.
std::string newLineageId();

}  // namespace SyncRecordType

// The private cloud database of the signed-in cloud user. Every failure is a SyncError.
class CloudKitDatabase {
  public:
    virtual ~CloudKitDatabase() = default;

    // Never fails; a probe without an answer in time reports `couldNotDetermine`.
    virtual Async::Task<CloudKitAccountStatus> accountStatus() = 0;
    // Stable for one cloud user.
    virtual Async::Task<std::string> currentUserRecordName() = 0;
    // Creates the zone when it is missing.
    virtual Async::Task<void> ensureZone(std::string zoneName) = 0;
    // The lineage id the zone holds; `candidate` when the zone had none. The first writer wins.
    virtual Async::Task<std::string> ensureZoneLineage(std::string zoneName,
                                                       std::string candidate) = 0;
    // Never fails: a refusal leaves pushes off and the heartbeat pull covers for them.
    virtual Async::Task<void> registerChangeSubscription() = 0;
    // One atomic request that saves whole records and deletes; returns the saved names.
    virtual Async::Task<std::vector<std::string>> modifyRecords(
        std::vector<SyncRecord> saving, std::vector<SyncRecordID> deleting) = 0;
    // The zones changed since the token (all history without one).
    virtual Async::Task<DatabaseChanges> fetchDatabaseChanges(std::optional<SyncToken> since) = 0;
    // One page of the zone's changes since the token; `changeTokenExpired` for a token the server
    // no longer accepts.
    virtual Async::Task<ZoneChanges> fetchZoneChanges(std::string zoneName,
                                                      std::optional<SyncToken> since) = 0;
    virtual Async::Task<void> saveAttachmentAsset(std::filesystem::path fileURL,
                                                  std::string attachmentId,
                                                  std::string zoneName) = 0;
    // Nothing when the asset record or its bytes do not exist.
    virtual Async::Task<std::optional<std::vector<std::uint8_t>>> fetchAttachmentAsset(
        std::string attachmentId, std::string zoneName) = 0;
};

}  // namespace TembraCore
