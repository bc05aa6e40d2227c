#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace TembraCore {

// A body text could not be written as JSON (it is not UTF-8). The message names no content.
class GatewayBodyEncodingError : public std::runtime_error {
  public:
    GatewayBodyEncodingError() : std::runtime_error("gateway request body is not valid UTF-8") {}
};

// One JSON object of a gateway request: text members and nested objects, written in the order they
// were set (setting a key again replaces its value in place). An absent optional member is left
// out, never written as null.
class GatewayRequestBody {
  public:
    GatewayRequestBody& set(std::string key, std::string value);
    GatewayRequestBody& set(std::string key, std::optional<std::string> value);
    GatewayRequestBody& set(std::string key, const char* value);
    GatewayRequestBody& set(std::string key, GatewayRequestBody object);
    GatewayRequestBody& set(std::string key, std::optional<GatewayRequestBody> object);

    bool empty() const { return members_.empty(); }

    // The compact JSON text. Throws GatewayBodyEncodingError when a key or text is not UTF-8.
    std::string encoded() const;

  private:
    using Value = std::variant<std::string, std::shared_ptr<const GatewayRequestBody>>;
    std::vector<std::pair<std::string, Value>> members_;

    void put(std::string key, Value value);
    friend struct GatewayRequestBodyWriter;
};

}  // namespace TembraCore
