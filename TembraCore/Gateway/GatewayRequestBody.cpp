#include "TembraCore/Gateway/GatewayRequestBody.h"

#include <nlohmann/json.hpp>

namespace TembraCore {

struct GatewayRequestBodyWriter {
    static nlohmann::ordered_json object(const GatewayRequestBody& body) {
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        for (const auto& member : body.members_) {
            if (const auto* text = std::get_if<std::string>(&member.second))
                json[member.first] = *text;
            else
                json[member.first] =
                    object(*std::get<std::shared_ptr<const GatewayRequestBody>>(member.second));
        }
        return json;
    }
};

void GatewayRequestBody::put(std::string key, Value value) {
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    members_.emplace_back(std::move(key), std::move(value));
}

GatewayRequestBody& GatewayRequestBody::set(std::string key, std::string value) {
    put(std::move(key), std::move(value));
    return *this;
}

GatewayRequestBody& GatewayRequestBody::set(std::string key, const char* value) {
    return set(std::move(key), std::string(value));
}

GatewayRequestBody& GatewayRequestBody::set(std::string key, std::optional<std::string> value) {
    if (value)
        put(std::move(key), std::move(*value));
    return *this;
}

GatewayRequestBody& GatewayRequestBody::set(std::string key, GatewayRequestBody object) {
    put(std::move(key), std::make_shared<const GatewayRequestBody>(std::move(object)));
    return *this;
}

GatewayRequestBody& GatewayRequestBody::set(std::string key,
                                            std::optional<GatewayRequestBody> object) {
    if (object)
        set(std::move(key), std::move(*object));
    return *this;
}

std::string GatewayRequestBody::encoded() const {
    try {
        return GatewayRequestBodyWriter::object(*this).dump();
    } catch (const nlohmann::json::type_error&) {
        throw GatewayBodyEncodingError();
    }
}

}  // namespace TembraCore
