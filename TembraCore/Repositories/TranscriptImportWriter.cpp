#include "TembraCore/Repositories/TranscriptImportWriter.h"

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace {

constexpr std::string_view importedByFingerprintSQL =
    "SELECT * FROM transcriptions\nWHERE import_fingerprint = ? AND deleted_at IS NULL\nORDER BY "
    "created_at DESC, id DESC\nLIMIT 1";

// Offsets come from user files, so a huge one must not wrap into a bogus wall time.
std::optional<std::int64_t> wallTime(std::optional<std::int64_t> startedAtMs,
                                     std::optional<std::int64_t> offsetMs) {
    if (!startedAtMs || !offsetMs)
        return std::nullopt;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(*startedAtMs, *offsetMs, &sum))
        return std::nullopt;
    return sum;
}

// Names the first text the sync payload could not encode, or nothing when all are UTF-8.
std::optional<std::string> firstInvalidText(const TranscriptImportWrite& write) {
    if (!isValidUTF8(write.title))
        return "title";
    if (!isValidUTF8(write.fingerprint))
        return "fingerprint";
    for (std::size_t index = 0; index < write.lines.size(); ++index)
        if (!isValidUTF8(write.lines[index].text))
            return "line " + std::to_string(index) + " text";
    return std::nullopt;
}

}  // namespace

std::string_view importSourceText(ImportSource source) {
    switch (source) {
        case ImportSource::teams:
            return "teams";
        case ImportSource::vtt:
            return "vtt";
        case ImportSource::srt:
            return "srt";
        case ImportSource::txt:
            return "txt";
        case ImportSource::md:
            return "md";
        case ImportSource::docx:
            return "docx";
        case ImportSource::pdf:
            return "pdf";
        case ImportSource::paste:
            return "paste";
    }
    return "paste";
}

std::optional<ImportSource> importSourceFromText(std::string_view text) {
    for (const ImportSource source :
         {ImportSource::teams, ImportSource::vtt, ImportSource::srt, ImportSource::txt,
          ImportSource::md, ImportSource::docx, ImportSource::pdf, ImportSource::paste})
        if (importSourceText(source) == text)
            return source;
    return std::nullopt;
}

bool isValidUTF8(std::string_view text) {
    std::size_t index = 0;
    while (index < text.size()) {
        const auto lead = static_cast<unsigned char>(text[index]);
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;  // overlong
            if (lead == 0xED)
                high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;  // overlong
            if (lead == 0xF4)
                high = 0x8F;  // past U+10FFFF
        } else {
            return false;
        }
        if (text.size() - index < length)
            return false;
        const auto second = static_cast<unsigned char>(text[index + 1]);
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[index + k]);
            if (next < 0x80 || next > 0xBF)
                return false;
        }
        index += length;
    }
    return true;
}

Transcription importedTranscription(const TranscriptImportWrite& write) {
    Transcription recording;
    recording.eventSnapshotTitle = write.title;
    recording.eventSnapshotStartMs = write.startedAtMs;
    recording.startedAtMs = write.startedAtMs;
    recording.state = "completed";
    recording.durationSeconds = write.durationSeconds;
    recording.origin = "imported";
    recording.importSource = std::string(importSourceText(write.source));
    recording.importFingerprint = write.fingerprint;
    return recording;
}

TranscriptSegment importedSegment(const Transcription& recording,
                                  const TranscriptImportDraft::Line& line, std::int64_t index) {
    TranscriptSegment segment(recording.id, line.text);
    segment.startMs = line.startMs;
    segment.endMs = line.endMs;
    segment.startWallMs = wallTime(recording.startedAtMs, line.startMs);
    segment.endWallMs = wallTime(recording.startedAtMs, line.endMs);
    segment.speaker = "system";
    if (line.speakerOrdinal)
        segment.subSpeakerId = "import-" + std::to_string(*line.speakerOrdinal);
    segment.sequence = index;
    segment.confidence = std::nullopt;
    segment.isFinal = true;
    return segment;
}

Async::Task<std::optional<Transcription>> TranscriptionRepository::importedTranscriptionAsync(
    std::string fingerprint) {
    return readAsync([fingerprint = std::move(fingerprint)](SQLite::Connection& db) {
        return fetchRecord(db, std::string(importedByFingerprintSQL), {fingerprint});
    });
}

Async::Task<Transcription> TranscriptionRepository::writeImportAsync(
    TranscriptImportWrite write, TranscriptSegmentRepository& segments) {
    // The payload encoder refuses text that is not UTF-8; refusing it here, before the
    // transaction, keeps the failure plain and the database untouched.
    if (const auto invalid = firstInvalidText(write)) {
        log().warn("transcript import refused: " + *invalid + " is not valid UTF-8");
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    }
    // The body and its task are named locals: GCC 12 destroys a lambda temporary with
    // non-trivial captures twice when it is built inside a co_await expression.
    auto body = [this, segmentWriter = &segments,
                 write = std::move(write)](SQLite::Connection& db) -> std::optional<Transcription> {
        auto recording = importedTranscription(write);
        persist(recording, db);
        for (std::size_t index = 0; index < write.lines.size(); ++index) {
            auto segment =
                importedSegment(recording, write.lines[index], static_cast<std::int64_t>(index));
            segmentWriter->persist(segment, db);
        }
        return recording;
    };
    auto task = writeAsync(MutationOp::insert, std::move(body));
    std::optional<Transcription> stored = co_await std::move(task);
    if (!stored)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    co_return std::move(*stored);
}

}  // namespace TembraCore
