#include "TembraCore/Sync/SyncZone.h"

#include <openssl/sha.h>

#include <array>
#include <cstdio>

namespace TembraCore::SyncZone {

std::string zoneName(std::string_view accountId) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(accountId.data()), accountId.size(),
           digest.data());
    std::string name = "tembra-";
    for (std::size_t i = 0; i < 8; ++i) {
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", digest[i]);
        name += hex.data();
    }
    return name;
}

}  // namespace TembraCore::SyncZone
