#include "Murmora/Writers/ResultWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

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

// Word cues when the segment has at least one word, else one cue for the segment.
void forEachCue(const TranscriptionResult& result,
                const std::function<void(float, float, const std::string&)>& cue) {
    for (const auto& segment : result.segments()) {
        if (segment.words && !segment.words->empty()) {
            for (const auto& word : *segment.words)
                cue(word.start, word.end, word.word);
            continue;
        }
        cue(segment.start, segment.end, segment.text);
    }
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
        contents = JSONCoding::encode(result).dump(2);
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
    std::string contents;
    int index = 1;
    forEachCue(result, [&](float start, float end, const std::string& text) {
        contents += formatSegment(index++, start, end, text);
    });
    return writeFile(to, ".srt", contents);
}

std::string WriteVTT::formatTiming(float start, float end, std::string_view text) {
    return formatTime(start, false, ".") + " --> " + formatTime(end, false, ".") + "\n" +
           std::string(text) + "\n\n";
}

ResultWriteOutcome WriteVTT::write(const TranscriptionResult& result, std::string_view to,
                                   const std::map<std::string, std::string>&) {
    std::string contents = "WEBVTT\n\n";
    forEachCue(result, [&](float start, float end, const std::string& text) {
        contents += formatTiming(start, end, text);
    });
    return writeFile(to, ".vtt", contents);
}

}  // namespace Murmora
