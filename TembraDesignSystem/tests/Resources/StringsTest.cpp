#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "TembraDesignSystem/Resources/Strings.h"

namespace {

using namespace TembraDesignSystem;
namespace fs = std::filesystem;

// The placeholders of a text, in order ("%@", "%lld", "%d").
std::vector<std::string> placeholders(const std::string& text) {
    std::vector<std::string> out;
    static const std::regex pattern("%(lld|@|d)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        out.push_back(it->str());
    }
    return out;
}

// Every key written in the library's code as LocalizedKey{"..."}.
std::set<std::string> keysUsedInCode() {
    std::set<std::string> keys;
    static const std::regex use(R"(LocalizedKey\{"([^"]+)\")");
    const fs::path root = fs::path(TEMBRA_SOURCE_DIR) / "TembraDesignSystem";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto path = entry.path().string();
        if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos ||
            (entry.path().extension() != ".cpp" && entry.path().extension() != ".h")) {
            continue;
        }
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        const std::string text = content.str();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), use);
             it != std::sregex_iterator(); ++it) {
            keys.insert((*it)[1]);
        }
    }
    return keys;
}

TEST(StringsTest, EveryKeyUsedInCodeHasATextWithMatchingPlaceholders) {
    const auto keys = keysUsedInCode();
    EXPECT_FALSE(keys.empty());
    for (const auto& key : keys) {
        EXPECT_TRUE(Strings::contains(key)) << "no text for " << key;
    }
}

TEST(StringsTest, EveryEntryCarriesTheKeysPlaceholdersInOrder) {
    std::ifstream file(fs::path(TEMBRA_SOURCE_DIR) /
                       "TembraDesignSystem/Resources/en.strings.json");
    const auto table = nlohmann::json::parse(file);
    for (const auto& [key, value] : table.items()) {
        EXPECT_EQ(placeholders(key), placeholders(value.get<std::string>())) << key;
    }
}

TEST(StringsTest, LookupFillsArgumentsAndVerbatimIsNeverLookedUp) {
    EXPECT_EQ(
        Strings::localized(LocalizedKey{"notes.search.summary.matchScoped %lld %lld", {"3", "12"}}),
        "3 of 12 notes match");
    EXPECT_EQ(DisplayText::verbatim("chip.remove").resolved(), "chip.remove");
    EXPECT_EQ(DisplayText::catalog(LocalizedKey{"chip.remove", {}}).resolved(), "Remove");
    EXPECT_NE(DisplayText::verbatim("chip.remove"),
              DisplayText::catalog(LocalizedKey{"chip.remove", {}}));
}

}  // namespace
