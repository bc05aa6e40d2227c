#include "TembraCore/Sync/SyncRecord.h"

namespace TembraCore {

std::optional<std::int64_t> SyncValue::integerValue() const {
    if (const auto* value = std::get_if<std::int64_t>(&storage_))
        return *value;
    return std::nullopt;
}

std::optional<double> SyncValue::realValue() const {
    if (const auto* value = std::get_if<double>(&storage_))
        return *value;
    return std::nullopt;
}

std::optional<bool> SyncValue::booleanValue() const {
    if (const auto* value = std::get_if<bool>(&storage_))
        return *value;
    return std::nullopt;
}

bool SyncRecord::isTombstone() const {
    const auto found = fields.find("deleted_at");
    return found != fields.end() && found->second.kind() == SyncValue::Kind::integer;
}

std::string SyncRecord::originDeviceId() const {
    const auto found = fields.find("origin_device_id");
    if (found == fields.end() || found->second.textValue() == nullptr)
        return {};
    return *found->second.textValue();
}

std::int64_t SyncRecord::int64Field(const std::string& name) const {
    const auto found = fields.find(name);
    if (found == fields.end())
        return 0;
    return found->second.integerValue().value_or(0);
}

}  // namespace TembraCore
