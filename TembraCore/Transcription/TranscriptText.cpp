#include "TembraCore/Transcription/TranscriptText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace TembraCore::TranscriptText {

namespace transcript_text_detail {

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string fromUnicode(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::u32string codePointsOf(const icu::UnicodeString& text) {
    std::u32string out;
    out.reserve(static_cast<std::size_t>(text.length()));
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

// One character iterator per thread: building one costs far more than using it.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return iterator.get();
}

}  // namespace transcript_text_detail

std::u32string codePoints(std::string_view utf8Text) {
    std::u32string out;
    out.reserve(utf8Text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8Text.data());
    const auto length = static_cast<int32_t>(utf8Text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
        if (error) {
            out += "\xEF\xBF\xBD";
            continue;
        }
        out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    }
    return out;
}

std::vector<std::u32string> graphemes(std::string_view utf8Text) {
    const icu::UnicodeString text = transcript_text_detail::toUnicode(utf8Text);
    std::vector<std::u32string> out;
    icu::BreakIterator* iterator = transcript_text_detail::characterIterator();
    if (iterator == nullptr) {
        for (char32_t c : transcript_text_detail::codePointsOf(text))
            out.emplace_back(1, c);
        return out;
    }
    iterator->setText(text);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE;
         start = end, end = iterator->next()) {
        icu::UnicodeString cluster;
        text.extract(start, end - start, cluster);
        out.push_back(transcript_text_detail::codePointsOf(cluster));
    }
    return out;
}

bool isWhiteSpace(char32_t codePoint) {
    return u_hasBinaryProperty(static_cast<UChar32>(codePoint), UCHAR_WHITE_SPACE);
}

bool isPunctuationOrSymbol(char32_t codePoint) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
    return (mask & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

bool isAlphanumeric(char32_t codePoint) {
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(codePoint));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLetter(char32_t codePoint) {
    return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_L_MASK) != 0;
}

std::string lowercased(std::string_view utf8Text) {
    icu::UnicodeString text = transcript_text_detail::toUnicode(utf8Text);
    text.toLower(icu::Locale::getRoot());
    return transcript_text_detail::fromUnicode(text);
}

std::string composed(std::string_view utf8Text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(utf8Text);
    const icu::UnicodeString result =
        nfc->normalize(transcript_text_detail::toUnicode(utf8Text), status);
    if (U_FAILURE(status))
        return std::string(utf8Text);
    return transcript_text_detail::fromUnicode(result);
}

bool containsAlphanumeric(std::u32string_view text) {
    for (char32_t c : text) {
        if (isAlphanumeric(c))
            return true;
    }
    return false;
}

std::u32string trimmedWhiteSpace(std::u32string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1]))
        --end;
    return std::u32string(text.substr(begin, end - begin));
}

std::vector<std::u32string> splitOnWhiteSpace(std::u32string_view text) {
    std::vector<std::u32string> pieces;
    std::u32string current;
    for (char32_t c : text) {
        if (isWhiteSpace(c)) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

std::u32string joined(const std::vector<std::u32string>& pieces, std::u32string_view separator) {
    std::u32string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += separator;
        out += pieces[i];
    }
    return out;
}

}  // namespace TembraCore::TranscriptText
