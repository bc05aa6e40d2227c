#include "TembraCore/Sync/CloudKitDatabase.h"

#include <array>

#include "TembraCore/Database/UUIDv7.h"

namespace TembraCore {

namespace cloudkit_database_detail {

constexpr std::array<std::pair<CloudKitAccountStatus, std::string_view>, 5> statusTexts = {{
    {CloudKitAccountStatus::available, "available"},
    {CloudKitAccountStatus::noAccount, "noAccount"},
    {CloudKitAccountStatus::restricted, "restricted"},
    {CloudKitAccountStatus::couldNotDetermine, "couldNotDetermine"},
    {CloudKitAccountStatus::temporarilyUnavailable, "temporarilyUnavailable"},
}};

}  // namespace cloudkit_database_detail

std::string_view rawValue(CloudKitAccountStatus status) {
    for (const auto& [known, text] : cloudkit_database_detail::statusTexts)
        if (known == status)
            return text;
    return "couldNotDetermine";
}

std::optional<CloudKitAccountStatus> cloudKitAccountStatusFromRawValue(std::string_view text) {
    for (const auto& [known, knownText] : cloudkit_database_detail::statusTexts)
        if (knownText == text)
            return known;
    return std::nullopt;
}

namespace SyncRecordType {

std::string assetRecordName(std::string_view attachmentId) {
    return std::string(attachmentId) + ".asset";
}

const std::set<std::string, std::less<>>& deviceLocalTypes() {
    static const std::set<std::string, std::less<>> types = {"scheduled_reminders"};
    return types;
}

std::string newLineageId() {
    return UUIDv7::make().text();
}

}  // namespace SyncRecordType

}  // namespace TembraCore
