#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Models/TranscriptionRecords.h"

namespace TembraCore {

// The kind of input a transcript was imported from.
enum class ImportSource { teams, vtt, srt, txt, md, docx, pdf, paste };

// The stored text of a source: "teams", "vtt", "srt", "txt", "md", "docx", "pdf" or "paste".
std::string_view importSourceText(ImportSource source);
// The stored text of an import source as the enumeration; nothing for any other text.
std::optional<ImportSource> importSourceFromText(std::string_view text);

struct TranscriptImportDraft {
    // One parsed line; times are offsets from the start of the transcript.
    struct Line {
        std::optional<std::int64_t> speakerOrdinal;
        std::optional<std::int64_t> startMs;
        std::optional<std::int64_t> endMs;
        std::string text;

        bool operator==(const Line&) const = default;
    };
};

// A whole imported transcript, as handed to TranscriptionRepository::writeImportAsync.
struct TranscriptImportWrite {
    std::string title;
    std::int64_t startedAtMs = 0;
    std::optional<std::int64_t> durationSeconds;
    ImportSource source = ImportSource::paste;
    std::string fingerprint;
    std::vector<TranscriptImportDraft::Line> lines;

    bool operator==(const TranscriptImportWrite&) const = default;
};

// The finished recording of an import, before its envelope is stamped.
Transcription importedTranscription(const TranscriptImportWrite& write);

// The segment of the line at `index`, for the stored recording. A wall time that would leave the
// 64-bit range is left absent rather than wrapped.
TranscriptSegment importedSegment(const Transcription& recording,
                                  const TranscriptImportDraft::Line& line, std::int64_t index);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool isValidUTF8(std::string_view text);

}  // namespace TembraCore
