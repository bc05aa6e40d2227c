#include "TessaronCore/Text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <map>
#include <memory>

namespace TessaronCore {

std::vector<std::string> graphemeClusters(const std::string& text) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<std::string> clusters;
    if (U_FAILURE(status))
        return clusters;
    breaks->setText(unicode);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        std::string cluster;
        unicode.tempSubStringBetween(start, end).toUTF8String(cluster);
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

bool isLonePunctuation(const std::string& text) {
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    int32_t start = 0;
    int32_t end = unicode.length();
    while (start < end && u_isblank(unicode.char32At(start)))
        start = unicode.moveIndex32(start, 1);
    while (end > start && u_isblank(unicode.char32At(unicode.moveIndex32(end, -1))))
        end = unicode.moveIndex32(end, -1);
    if (start == end || unicode.moveIndex32(start, 1) != end)
        return false;
    return u_ispunct(unicode.char32At(start));
}

std::optional<std::string> dominantScript(const std::string& text) {
    std::map<UScriptCode, int> letters;
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    for (int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
        const UChar32 scalar = unicode.char32At(index);
        if (!u_isalpha(scalar))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(scalar, &status);
        if (U_SUCCESS(status))
            ++letters[script];
    }
    const int kana = letters[USCRIPT_HIRAGANA] + letters[USCRIPT_KATAKANA];
    if (kana > 0) {
        letters[USCRIPT_JAPANESE] = kana + letters[USCRIPT_HAN];
        letters.erase(USCRIPT_HIRAGANA);
        letters.erase(USCRIPT_KATAKANA);
        letters.erase(USCRIPT_HAN);
    }
    const auto dominant =
        std::max_element(letters.begin(), letters.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    if (dominant == letters.end() || dominant->second == 0)
        return std::nullopt;
    return std::string(uscript_getShortName(dominant->first));
}

}  // namespace TessaronCore
