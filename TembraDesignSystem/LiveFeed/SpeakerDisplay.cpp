#include "TembraDesignSystem/LiveFeed/SpeakerDisplay.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <vector>

#include "TembraCore/Presentation/DeterministicTint.h"

namespace TembraDesignSystem {

namespace speaker_display_detail {

// The first user-perceived character of a word.
icu::UnicodeString firstCharacter(const icu::UnicodeString& word) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || word.isEmpty()) {
        return word.tempSubString(0, word.isEmpty() ? 0 : 1);
    }
    it->setText(word);
    const std::int32_t end = it->next();
    return word.tempSubString(0, end == icu::BreakIterator::DONE ? word.length() : end);
}

// Words split at the space character only: tabs and other blanks stay inside a word.
std::vector<std::string> spaceSeparatedWords(const std::string& name) {
    std::vector<std::string> words;
    std::string current;
    for (const char c : name) {
        if (c == ' ') {
            if (!current.empty()) {
                words.push_back(std::move(current));
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

}  // namespace speaker_display_detail

DisplayText SpeakerDisplay::displayName(TembraCore::Speaker speaker, Surface surface,
                                        const std::optional<std::string>& resolvedName,
                                        std::optional<std::int64_t> ordinal, bool pending) {
    if (speaker == TembraCore::Speaker::mic) {
        return DisplayText::catalog({"transcript.speaker.you", {}});
    }
    // A name of spaces is still a name the user typed: it is shown as it is.
    if (resolvedName && !resolvedName->empty()) {
        return DisplayText::verbatim(*resolvedName);
    }
    if (ordinal) {
        return DisplayText::catalog(
            {"transcript.speaker.diarized %lld", {std::to_string(*ordinal)}});
    }
    if (pending) {
        return DisplayText::catalog({"transcript.speaker.pending", {}});
    }
    return DisplayText::catalog({surface == Surface::transcript ? "transcript.speaker.otherSide"
                                                                : "transcript.speaker.others",
                                 {}});
}

std::optional<std::string> SpeakerDisplay::initials(const std::optional<std::string>& name) {
    using namespace speaker_display_detail;
    if (!name || name->empty()) {
        return std::nullopt;
    }
    const auto words = spaceSeparatedWords(*name);
    icu::UnicodeString picked;
    for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
        picked.append(firstCharacter(icu::UnicodeString::fromUTF8(words[i])));
    }
    if (picked.isEmpty()) {
        return std::nullopt;
    }
    std::string result;
    picked.toUpper(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

std::string SpeakerDisplay::initials(TembraCore::Speaker speaker,
                                     const std::optional<std::string>& resolvedName,
                                     std::optional<std::int64_t> ordinal) {
    if (auto fromName = initials(resolvedName)) {
        return *fromName;
    }
    if (speaker == TembraCore::Speaker::mic) {
        return "YO";
    }
    if (ordinal) {
        // Three characters at most keep the plate legible: S1 to S99 whole, 123 as S12.
        return ("S" + std::to_string(*ordinal)).substr(0, 3);
    }
    return "\u00B7\u00B7";
}

std::optional<TokenColor> SpeakerDisplay::tint(TembraCore::Speaker speaker,
                                               const std::optional<std::string>& assignedPersonId,
                                               const Palette& palette) {
    if (speaker != TembraCore::Speaker::system || !assignedPersonId || palette.data.empty()) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(palette.data.size());
    const std::int64_t slot = TembraCore::DeterministicTint::tintIndex(*assignedPersonId);
    return palette.data[static_cast<std::size_t>(((slot % count) + count) % count)];
}

}  // namespace TembraDesignSystem
