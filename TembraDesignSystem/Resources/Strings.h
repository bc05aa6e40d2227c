#pragma once

// The design system's localized texts: dotted keys looked up in the module's strings table. A key
// that takes arguments ends in one placeholder per argument ("%@" text, "%lld" or "%d" integer).

#include <string>
#include <variant>
#include <vector>

#include "Platform/UI/View.h"

namespace TembraDesignSystem {

struct LocalizedKey {
    std::string key;
    std::vector<std::string> arguments;  // already formatted, in placeholder order
    friend bool operator==(const LocalizedKey&, const LocalizedKey&) = default;
};

// A text to show: a catalog key, or a verbatim string never looked up.
struct DisplayText {
    struct Catalog {
        LocalizedKey key;
        friend bool operator==(const Catalog&, const Catalog&) = default;
    };
    struct Verbatim {
        std::string text;
        friend bool operator==(const Verbatim&, const Verbatim&) = default;
    };
    std::variant<Catalog, Verbatim> value;

    static DisplayText catalog(LocalizedKey key) { return {Catalog{std::move(key)}}; }
    static DisplayText verbatim(std::string text) { return {Verbatim{std::move(text)}}; }
    std::string resolved() const;
    UI::View text() const;
    friend bool operator==(const DisplayText&, const DisplayText&) = default;
};

namespace Strings {
// The text of a key with its arguments filled in; the key itself when the table lacks it.
std::string localized(const LocalizedKey& key);
// Whether the table holds the key (for the completeness test).
bool contains(const std::string& key);
// The raw table entry, or empty.
std::string entry(const std::string& key);
}  // namespace Strings

}  // namespace TembraDesignSystem
