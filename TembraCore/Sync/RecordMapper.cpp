#include "TembraCore/Sync/RecordMapper.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "TembraCore/Sync/SyncError.h"

namespace TembraCore {

namespace record_mapper_detail {

constexpr double twoToThe53 = 9007199254740992.0;

// The 2^53 rule: whole and below 2^53 in magnitude reads as an integer.
SyncValue numberValue(double number) {
    if (std::round(number) == number && std::fabs(number) < twoToThe53)
        return SyncValue::integer(static_cast<std::int64_t>(number));
    return SyncValue::real(number);
}

nlohmann::json parseStrict(std::string_view text) {
    if (text.size() > RecordMapper::maxPayloadBytes)
        throw SyncPayloadParseError("sync payload longer than a record can hold");
    const nlohmann::json::parser_callback_t depthGuard =
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > static_cast<int>(RecordMapper::maxNestingDepth))
                throw SyncPayloadParseError("sync payload nested too deeply");
            return true;
        };
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text.begin(), text.end(), depthGuard);
    } catch (const nlohmann::json::parse_error& error) {
        throw SyncPayloadParseError(error.what());
    }
    if (!parsed.is_object() && !parsed.is_array())
        throw SyncPayloadParseError("sync payload is a bare JSON value");
    return parsed;
}

}  // namespace record_mapper_detail

namespace SyncBooleanColumns {

const std::set<std::string, std::less<>>& names() {
    static const std::set<std::string, std::less<>> columns = {"is_archived",
                                                               "is_canceled",
                                                               "is_default",
                                                               "is_enabled",
                                                               "is_favorite",
                                                               "is_final",
                                                               "is_optional",
                                                               "is_organizer",
                                                               "is_pinned",
                                                               "is_self",
                                                               "meeting_detector_enabled",
                                                               "sound_enabled",
                                                               "suppress_extraction"};
    return columns;
}

}  // namespace SyncBooleanColumns

namespace RecordMapper {

SyncRecord record(std::string recordType, std::string recordName, std::string zoneName,
                  std::string_view payloadJSON) {
    using record_mapper_detail::numberValue;
    const auto parsed = record_mapper_detail::parseStrict(payloadJSON);
    if (!parsed.is_object())
        throw SyncError::permanent("malformed sync payload (not a JSON object)");
    SyncRecord result{std::move(recordType), std::move(recordName), std::move(zoneName), {}};
    for (const auto& [name, member] : parsed.items()) {
        if (member.is_null())
            result.fields.emplace(name, SyncValue::null());
        else if (member.is_string())
            result.fields.emplace(name, SyncValue::text(member.get<std::string>()));
        else if (member.is_boolean())
            result.fields.emplace(name, SyncValue::boolean(member.get<bool>()));
        else if (member.is_number())
            result.fields.emplace(name, numberValue(member.get<double>()));
    }
    return result;
}

std::string payloadJSON(const SyncRecord& record) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : record.fields) {
        switch (value.kind()) {
            case SyncValue::Kind::text:
                object[name] = *value.textValue();
                break;
            case SyncValue::Kind::integer:
                object[name] = *value.integerValue();
                break;
            case SyncValue::Kind::real:
                if (!std::isfinite(*value.realValue()))
                    throw std::invalid_argument("sync record holds a non-finite number");
                object[name] = *value.realValue();
                break;
            case SyncValue::Kind::boolean:
                object[name] = *value.booleanValue();
                break;
            case SyncValue::Kind::null:
                object[name] = nullptr;
                break;
        }
    }
    try {
        return object.dump();
    } catch (const nlohmann::json::type_error&) {
        throw SyncError::permanent("sync payload re-encode produced non-UTF-8 bytes");
    }
}

SyncFields cloudStoredFields(const SyncFields& fields) {
    SyncFields stored;
    for (const auto& [name, value] : fields) {
        if (value.kind() == SyncValue::Kind::null)
            continue;
        if (const auto flag = value.booleanValue())
            stored.emplace(name, SyncValue::integer(*flag ? 1 : 0));
        else
            stored.emplace(name, value);
    }
    return stored;
}

SyncFields fieldsReadFromCloud(const SyncFields& stored) {
    using record_mapper_detail::numberValue;
    SyncFields fields;
    for (const auto& [name, value] : stored) {
        const auto integer = value.integerValue();
        const auto real = value.realValue();
        const bool isNumber = integer.has_value() || real.has_value();
        if (isNumber && SyncBooleanColumns::names().contains(name)) {
            fields.emplace(name, SyncValue::boolean(integer ? *integer != 0 : *real != 0));
        } else if (value.textValue() != nullptr) {
            fields.emplace(name, value);
        } else if (integer) {
            const double magnitude = std::fabs(static_cast<double>(*integer));
            fields.emplace(name, magnitude < record_mapper_detail::twoToThe53
                                     ? value
                                     : SyncValue::real(static_cast<double>(*integer)));
        } else if (real) {
            fields.emplace(name, numberValue(*real));
        }
    }
    return fields;
}

}  // namespace RecordMapper

}  // namespace TembraCore
