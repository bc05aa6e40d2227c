#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

// Who acts on this machine: the optional subject with the device and install ids.
struct IdentityTriplet {
    std::optional<std::string> userSub;
    UUID deviceId;
    UUID installId;

    bool operator==(const IdentityTriplet&) const = default;
};

// The device id and install id, kept in the keychain and reused on every launch. Run once at
// launch, after the keychain store migration and before any repository is built.
class IdentityBootstrap {
  public:
    explicit IdentityBootstrap(std::shared_ptr<KeychainManaging> keychain);

    // (device id, install id). A keychain failure is passed on; the device id may then be stored
    // already although it is not returned.
    std::pair<UUID, UUID> bootstrap() const;

    // The id kept under `deviceId()` or `installId()`: stored text that parses as a UUID is
    // reused as it is; otherwise a new version 7 id is stored as upper-case text, replacing
    // whatever was there. Read and write failures are passed on.
    UUID reuseOrCreate(const KeychainKey& key) const;

  private:
    std::shared_ptr<KeychainManaging> keychain_;
    TembraLogger logger_;
};

// The canonical 8-4-4-4-12 hexadecimal form in either letter case, and nothing else.
std::optional<UUID> parseCanonicalUUID(std::string_view text);
// The canonical form in upper case, as identity ids are stored and carried.
std::string upperCaseUUIDText(const UUID& uuid);

// The shared keychain group.
namespace AppGroup {

// The group of the keychain items. Not `AppGroup::identifier` (DatabaseManager.h), which names the
// data container "group.ai.tembra.shared".
inline constexpr std::string_view keychainGroupIdentifier = "ai.tembra.shared";
// Every keychain item name begins with it.
inline constexpr std::string_view keychainItemPrefix = "ai.tembra.shared.";
inline constexpr std::string_view teamPrefixInfoKey = "TEMBRA_KEYCHAIN_TEAM_PREFIX";

// "<trimmed prefix>.ai.tembra.shared"; nothing for an absent prefix or one of only white space.
std::optional<std::string> keychainAccessGroup(const std::optional<std::string>& teamPrefix);

}  // namespace AppGroup

namespace ForegroundRefreshPolicy {

inline constexpr std::int64_t minimumIntervalMs = 60000;

// Both in milliseconds since 1970. Due with no last refresh, when the clock moved back, or once
// a minute has passed.
constexpr bool shouldRefresh(std::int64_t nowMs, std::optional<std::int64_t> lastRefreshMs) {
    if (!lastRefreshMs)
        return true;
    if (nowMs < *lastRefreshMs)
        return true;
    // The unsigned difference of two ordered values is exact, however far apart they are.
    return static_cast<std::uint64_t>(nowMs) - static_cast<std::uint64_t>(*lastRefreshMs) >=
           static_cast<std::uint64_t>(minimumIntervalMs);
}

}  // namespace ForegroundRefreshPolicy

}  // namespace TembraCore
