#pragma once

#include <filesystem>

namespace TembraCore::AccountRekeyRelocation {

// Gives every known sign-in identity an account record and renames its folder in "accounts" from
// the legacy key ("<user_sub>:<provider>") to the account identifier, once per installation (flag
// "account_rekey_completed"). Where both folders exist, the one without user data is retired as a
// ".stub-" folder and the other takes the account's name; with data in both, both stay and the
// flag is withheld. Returns true when the run ended without error (also when it withheld the
// flag), false when it failed and logged why; never throws.
bool run(const std::filesystem::path& dataRoot);

}  // namespace TembraCore::AccountRekeyRelocation
