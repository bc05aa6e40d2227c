#include "TembraCore/Auth/ActivePointer.h"

#include <utility>

#include "TembraCore/Models/PreferenceRecords.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

ActivePointer::ActivePointer(std::shared_ptr<AppPrefsRepository> prefs)
    : prefs_(std::move(prefs)) {}

std::optional<ActivePointer::Pointer> ActivePointer::read() const {
    std::optional<std::string> userSub = prefs_->value(std::string(userSubKey));
    if (!userSub || userSub->empty())
        return std::nullopt;
    const std::optional<std::string> provider = prefs_->value(std::string(providerKey));
    if (!provider)
        return std::nullopt;
    const std::optional<AuthProviderKind> kind = authProviderKindFromRawValue(*provider);
    if (!kind)
        return std::nullopt;
    return Pointer{std::move(*userSub), *kind};
}

void ActivePointer::write(const std::string& userSub, AuthProviderKind provider) const {
    upsert(userSubKey, userSub);
    upsert(providerKey, std::string(rawValue(provider)));
}

void ActivePointer::clear() const {
    upsert(userSubKey, std::nullopt);
    upsert(providerKey, std::nullopt);
}

void ActivePointer::upsert(std::string_view key, std::optional<std::string> value) const {
    AppPref pref;
    pref.key = std::string(key);
    pref.value = std::move(value);
    // The repository stamps `updatedAt` with the time of this very write.
    prefs_->insert(std::move(pref));
}

}  // namespace TembraCore
