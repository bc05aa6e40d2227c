#pragma once

#include <filesystem>

namespace TembraCore::AccountAliasRelocation {

// Merges the folders an account's further sign-in identities left in "accounts" into the account's
// own folder, and its per-identity preference keys into the account's keys, once per installation
// (flag "account_alias_relocation_completed"). Two databases are never merged: an account with data
// in more than one folder stays as it is and the flag is withheld. Returns true when the run ended
// without error (also when it withheld the flag), false when it failed and logged why; never
// throws.
bool run(const std::filesystem::path& dataRoot);

// Whether the folder's account database holds user data; throws when it cannot be opened or read.
bool hasUserData(const std::filesystem::path& folder);

}  // namespace TembraCore::AccountAliasRelocation
