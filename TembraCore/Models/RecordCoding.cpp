#include "TembraCore/Models/RecordCoding.h"

#include <limits>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "TembraCore/Models/RecordRowReading.h"

namespace TembraCore {

namespace {

SQLite::Value columnValue(const std::string& key, const nlohmann::json& member) {
    switch (member.type()) {
        case nlohmann::json::value_t::null:
            return nullptr;
        case nlohmann::json::value_t::boolean:
            return std::int64_t{member.get<bool>()};
        case nlohmann::json::value_t::number_integer:
            return member.get<std::int64_t>();
        case nlohmann::json::value_t::number_unsigned: {
            const auto number = member.get<std::uint64_t>();
            if (number > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                throw RowDecodingError(key);
            return static_cast<std::int64_t>(number);
        }
        case nlohmann::json::value_t::number_float:
            return member.get<double>();
        case nlohmann::json::value_t::string:
            return member.get<std::string>();
        default:
            throw RowDecodingError(key);
    }
}

}  // namespace

SQLite::Row codedFormRow(std::string_view json, const ColumnValues& keys) {
    const auto object = nlohmann::json::parse(json, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        throw CodedFormError("coded form is not a JSON object");
    auto columns = std::make_shared<std::vector<std::string>>();
    std::vector<SQLite::Value> values;
    for (const auto& [key, unused] : keys) {
        const auto member = object.find(key);
        if (member == object.end())
            continue;
        values.push_back(columnValue(key, *member));
        columns->push_back(key);
    }
    return SQLite::Row(std::move(columns), std::move(values));
}

}  // namespace TembraCore
