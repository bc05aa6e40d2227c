#include "TembraDesignSystem/Resources/Strings.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraDesignSystem {

extern const std::string_view embeddedEnglishStrings;

namespace {

const std::map<std::string, std::string>& stringTable() {
    static const std::map<std::string, std::string> strings = [] {
        std::map<std::string, std::string> result;
        const auto json = nlohmann::json::parse(embeddedEnglishStrings);
        for (const auto& [key, value] : json.items()) {
            result.emplace(key, value.get<std::string>());
        }
        return result;
    }();
    return strings;
}

// Fills the placeholders of `format` in order with `arguments`.
std::string fill(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        for (std::string_view placeholder : {"%lld", "%@", "%d", "%%"}) {
            if (format.compare(i, placeholder.size(), placeholder) != 0) {
                continue;
            }
            if (placeholder == "%%") {
                out += '%';
            } else if (next < arguments.size()) {
                out += arguments[next++];
            }
            i += placeholder.size() - 1;
            break;
        }
    }
    return out;
}

}  // namespace

namespace Strings {

std::string localized(const LocalizedKey& key) {
    const auto& strings = stringTable();
    const auto found = strings.find(key.key);
    if (found == strings.end()) {
        TembraCore::TembraLogger("designsystem").error("no text for key " + key.key);
        return key.key;
    }
    return fill(found->second, key.arguments);
}

bool contains(const std::string& key) {
    return stringTable().count(key) != 0;
}

std::string entry(const std::string& key) {
    const auto found = stringTable().find(key);
    return found != stringTable().end() ? found->second : std::string();
}

}  // namespace Strings

std::string DisplayText::resolved() const {
    if (const auto* catalog = std::get_if<Catalog>(&value)) {
        return Strings::localized(catalog->key);
    }
    return std::get<Verbatim>(value).text;
}

UI::View DisplayText::text() const {
    return UI::Text(resolved());
}

}  // namespace TembraDesignSystem
