#include "Murmora/Writers/ResultWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Murmora/Core/ResultCoding.h"

namespace Murmora {

namespace {

namespace fs = std::filesystem;

std::string fileURL(const fs::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' || c == '_' ||
                           c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0x0F];
        }
    }
    return url;
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool writeAll(int descriptor, const std::string& contents) {
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t n = ::write(descriptor, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The length of the well-formed UTF-8 character at `index`, or 0 when the bytes there are not one.
std::size_t utf8CharacterLength(std::string_view text, std::size_t index) {
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (index + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[index + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return 0;
    }
    return length;
}

// Subtitle files are UTF-8: a byte that starts no character becomes U+FFFD.
std::string wellFormedUTF8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        const std::size_t length = utf8CharacterLength(text, index);
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            ++index;
            continue;
        }
        result.append(text.substr(index, length));
        index += length;
    }
    return result;
}

bool isTokenNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Segment text keeps the decoder's control and timestamp tokens ("<|startoftranscript|>",
// "<|0.00|>") unless the options skip them; they are no words, and subtitle readers would take
// them for markup.
std::string withoutSpecialTokens(const std::string& text) {
    constexpr std::size_t longestTokenName = 32;
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        if (text.compare(index, 2, "<|") == 0) {
            std::size_t end = index + 2;
            while (end < text.size() && end - index - 2 < longestTokenName &&
                   isTokenNameCharacter(text[end]))
                ++end;
            if (end > index + 2 && text.compare(end, 2, "|>") == 0) {
                index = end + 2;
                continue;
            }
        }
        result += text[index++];
    }
    return result;
}

bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\f\v") == std::string_view::npos;
}

// The words of a cue, one line of text per line of the source: a blank line would end the cue
// early and start what a reader takes for the next one, so blank lines are left out. Empty when
// nothing but special tokens and white space was there.
std::string cueWords(const std::string& text) {
    const std::string words = wellFormedUTF8(withoutSpecialTokens(text));
    std::string result;
    std::size_t start = 0;
    while (start <= words.size()) {
        std::size_t end = words.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = words.size();
        const std::string_view line(words.data() + start, end - start);
        if (!isBlank(line)) {
            if (!result.empty())
                result += '\n';
            result.append(line);
        }
        // "\r\n" is one line break.
        start = end + (words.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return result;
}

// WebVTT cue text is markup: "&", "<" and ">" stand for themselves only escaped, which also keeps
// "-->" out of it.
std::string escapedForVTT(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

struct Cue {
    float start;
    float end;
    std::string text;
};

// Word cues when the segment has at least one word, else one cue for the segment; cues without
// words are left out and an end before its start is raised to it. An error when a time is not a
// finite number: no reader could place such a cue.
std::variant<std::vector<Cue>, ResultWriteError> cuesOf(const TranscriptionResult& result) {
    std::vector<Cue> cues;
    auto add = [&cues](float start, float end, const std::string& text) {
        if (!std::isfinite(start) || !std::isfinite(end))
            return false;
        std::string words = cueWords(text);
        if (!words.empty())
            cues.push_back({start, std::max(start, end), std::move(words)});
        return true;
    };
    for (const auto& segment : result.segments()) {
        bool finite = true;
        if (segment.words && !segment.words->empty()) {
            for (const auto& word : *segment.words)
                finite = finite && add(word.start, word.end, word.word);
        } else {
            finite = add(segment.start, segment.end, segment.text);
        }
        if (!finite)
            return ResultWriteError{"Cannot write a cue of segment " + std::to_string(segment.id) +
                                    ": its time is not a finite number"};
    }
    return cues;
}

}  // namespace

std::string ResultWriting::formatTime(float seconds, bool alwaysIncludeHours,
                                      std::string_view decimalMarker) {
    const double value = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    // Clamped far beyond any recording so the count fits in 64 bits.
    const auto total = static_cast<long long>(std::llround(std::min(value, 1e12) * 1000));
    const long long milliseconds = total % 1000;
    const long long wholeSeconds = total / 1000 % 60;
    const long long minutes = total / 60000 % 60;
    const long long hours = total / 3600000;

    char buffer[96];
    if (alwaysIncludeHours || hours > 0) {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld%.*s%03lld", hours, minutes,
                      wholeSeconds, static_cast<int>(decimalMarker.size()), decimalMarker.data(),
                      milliseconds);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02lld:%02lld%.*s%03lld", minutes, wholeSeconds,
                      static_cast<int>(decimalMarker.size()), decimalMarker.data(), milliseconds);
    }
    return buffer;
}

ResultWriteOutcome ResultWriting::writeFile(std::string_view to, std::string_view extension,
                                            const std::string& contents) const {
    const std::string name = std::string(to) + std::string(extension);
    if (to.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
        name.find("..") != std::string::npos)
        return ResultWriteError{"Invalid output file name: " + name};

    std::error_code error;
    const fs::path folder = fs::absolute(outputDir(), error);
    if (error)
        return ResultWriteError{"Invalid output folder: " + error.message()};
    const fs::path target = folder / name;

    std::string temporary = (folder / ("." + name + ".XXXXXX")).string();
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
        return ResultWriteError{systemError("Cannot create " + temporary)};
    ::fchmod(descriptor, 0644);
    const bool written = writeAll(descriptor, contents) && ::fsync(descriptor) == 0;
    const int savedErrno = errno;
    ::close(descriptor);
    if (!written) {
        ::unlink(temporary.c_str());
        errno = savedErrno;
        return ResultWriteError{systemError("Cannot write " + target.string())};
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string message = systemError("Cannot replace " + target.string());
        ::unlink(temporary.c_str());
        return ResultWriteError{message};
    }
    return fileURL(target);
}

ResultWriteOutcome WriteJSON::write(const TranscriptionResult& result, std::string_view to,
                                    const std::map<std::string, std::string>&) {
    std::string contents;
    try {
        // Text that is not well-formed UTF-8 is written with U+FFFD rather than refused.
        contents = JSONCoding::serialize(JSONCoding::encode(result), 2, true);
    } catch (const std::exception& error) {
        return ResultWriteError{std::string("Cannot encode the result: ") + error.what()};
    }
    return writeFile(to, ".json", contents);
}

std::string WriteSRT::formatSegment(int index, float start, float end, std::string_view text) {
    return std::to_string(index) + "\n" + formatTime(start, true, ",") + " --> " +
           formatTime(end, true, ",") + "\n" + std::string(text) + "\n\n";
}

ResultWriteOutcome WriteSRT::write(const TranscriptionResult& result, std::string_view to,
                                   const std::map<std::string, std::string>&) {
    auto cues = cuesOf(result);
    if (const auto* error = std::get_if<ResultWriteError>(&cues))
        return *error;
    std::string contents;
    int index = 1;
    for (const Cue& cue : std::get<std::vector<Cue>>(cues))
        contents += formatSegment(index++, cue.start, cue.end, cue.text);
    return writeFile(to, ".srt", contents);
}

std::string WriteVTT::formatTiming(float start, float end, std::string_view text) {
    return formatTime(start, false, ".") + " --> " + formatTime(end, false, ".") + "\n" +
           std::string(text) + "\n\n";
}

ResultWriteOutcome WriteVTT::write(const TranscriptionResult& result, std::string_view to,
                                   const std::map<std::string, std::string>&) {
    auto cues = cuesOf(result);
    if (const auto* error = std::get_if<ResultWriteError>(&cues))
        return *error;
    std::string contents = "WEBVTT\n\n";
    for (const Cue& cue : std::get<std::vector<Cue>>(cues))
        contents += formatTiming(cue.start, cue.end, escapedForVTT(cue.text));
    return writeFile(to, ".vtt", contents);
}

}  // namespace Murmora
