#include "TembraCore/Sync/SyncPayloadJSON.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace TembraCore {

namespace {

std::string base64(const SQLite::Blob& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) |
                                    (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0);
        out += alphabet[(chunk >> 18) & 63];
        out += alphabet[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
    }
    return out;
}

struct ToJSON {
    nlohmann::json operator()(std::nullptr_t) const { return nullptr; }
    nlohmann::json operator()(std::int64_t value) const { return value; }
    nlohmann::json operator()(double value) const {
        if (!std::isfinite(value))
            throw std::invalid_argument("sync payload: a number that JSON cannot hold");
        return value;
    }
    nlohmann::json operator()(const std::string& value) const { return value; }
    nlohmann::json operator()(const SQLite::Blob& value) const { return base64(value); }
};

}  // namespace

std::string syncPayloadJSON(const ColumnValues& columns) {
    // nlohmann's default object is a std::map, which keeps the keys sorted.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : columns)
        object[name] = std::visit(ToJSON{}, value);
    try {
        return object.dump();
    } catch (const nlohmann::json::exception& error) {
        throw std::invalid_argument(std::string("sync payload: ") + error.what());
    }
}

}  // namespace TembraCore
