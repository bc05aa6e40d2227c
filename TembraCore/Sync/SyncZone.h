#pragma once

#include <string>
#include <string_view>

namespace TembraCore {

// The account's zone in the private cloud database. Every device of an account derives the same
// name, so the rule is part of the cloud format.
namespace SyncZone {

// "tembra-" and the first 16 lowercase hexadecimal digits of SHA-256 of the account id's bytes.
std::string zoneName(std::string_view accountId);

}  // namespace SyncZone

}  // namespace TembraCore
