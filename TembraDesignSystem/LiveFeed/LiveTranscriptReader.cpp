#include "TembraDesignSystem/LiveFeed/LiveTranscriptReader.h"

#include <set>
#include <utility>

#include "Platform/Async/Executor.h"
#include "TembraCore/Audio/CaptureVocabulary.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/Repositories/SpeakerRepositories.h"
#include "TembraCore/Repositories/TableBindings.h"
#include "TembraCore/Repositories/TranscriptImportWriter.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"
#include "TembraCore/Transcription/TranscriptText.h"
#include "TembraCore/Transcription/TranscriptWord.h"
#include "TembraCore/Voiceprints/VoiceprintRecognitionCoordinator.h"

namespace TembraDesignSystem {

namespace live_transcript_reader_detail {

std::string trimmed(const std::optional<std::string>& text) {
    if (!text)
        return {};
    namespace Text = TembraCore::TranscriptText;
    return Text::utf8(Text::trimmedWhiteSpace(Text::codePoints(*text)));
}

// The store's blocking work belongs off the caller's executor.
auto offCaller() {
    return Async::resumeOn(Async::ThreadPool::shared());
}

}  // namespace live_transcript_reader_detail

LiveTranscriptReader::LiveTranscriptReader(Services services)
    : services_(std::move(services)),
      search_(*services_.segments),
      attendeeResolver_{services_.persons},
      attributionResolver_{services_.attributions, services_.persons} {}

std::vector<TranscriptTurn> LiveTranscriptReader::foldTurns(
    const std::vector<TembraCore::TranscriptSegment>& segments) {
    std::vector<std::optional<std::string>> ids;
    ids.reserve(segments.size());
    for (const auto& segment : segments)
        ids.push_back(segment.subSpeakerId);
    const TembraCore::SubSpeakerDisplayOrder order(ids);

    std::vector<TranscriptTurn> turns;
    std::optional<std::int64_t> previousEndMs;
    for (const auto& segment : segments) {
        const TembraCore::Speaker speaker =
            segment.speaker == "system" ? TembraCore::Speaker::system : TembraCore::Speaker::mic;
        const std::string text = live_transcript_reader_detail::trimmed(segment.text);
        if (text.empty())
            continue;
        std::vector<std::string> sentences = TembraCore::TranscriptSentences::split(text);
        const std::int64_t startMs = segment.startMs.value_or(0);
        const bool timed = segment.startMs.has_value();

        const bool continues = !turns.empty() && turns.back().speaker == speaker &&
                               turns.back().subSpeakerId == segment.subSpeakerId;
        std::vector<TranscriptLine> fresh;
        std::size_t first = 0;
        if (continues) {
            TranscriptTurn& turn = turns.back();
            if (!turn.lines.empty() && previousEndMs && timed && !sentences.empty() &&
                TembraCore::TranscriptLineJoin::shouldJoin(turn.lines.back().text, *previousEndMs,
                                                           startMs, sentences.front())) {
                turn.lines.back().text += " " + sentences.front();
                first = 1;
            }
            for (std::size_t i = first; i < sentences.size(); ++i)
                turn.lines.push_back({startMs, sentences[i], timed});
            turn.text += " " + text;
        } else {
            for (const auto& sentence : sentences)
                fresh.push_back({startMs, sentence, timed});
            const std::int64_t id =
                segment.sequence.value_or(static_cast<std::int64_t>(turns.size()));
            turns.push_back(TranscriptTurn::make(id, speaker, segment.subSpeakerId,
                                                 order.ordinal(segment.subSpeakerId), startMs, text,
                                                 std::move(fresh)));
        }
        previousEndMs = segment.endMs;
    }
    return turns;
}

Async::Task<TranscriptMetadata> LiveTranscriptReader::metadata(std::string transcriptionId) {
    co_await live_transcript_reader_detail::offCaller();
    const auto transcription = services_.transcriptions->fetch(transcriptionId);
    if (!transcription)
        throw TembraCore::TembraDatabaseError(TembraCore::TembraDatabaseError::Kind::notFound);
    TranscriptMetadata metadata;
    metadata.title = transcription->eventSnapshotTitle.value_or("");
    metadata.durationSeconds = transcription->durationSeconds;
    metadata.modelId = transcription->modelId;
    if (transcription->modelId && services_.tierForModelId)
        metadata.modelTier = services_.tierForModelId(*transcription->modelId);
    if (transcription->captureMode)
        metadata.captureMode = TembraCore::captureModeFromRawValue(*transcription->captureMode);
    try {
        const TembraCore::ConfirmedOneToOne oneToOne(attendeeResolver_.attendees(*transcription));
        metadata.otherAttendeeCount = oneToOne.otherAttendeeCount;
        metadata.otherAttendeeName = oneToOne.otherAttendeeName;
    } catch (const std::exception&) {
        // The attendee facts are a garnish of the header; a failed read leaves them out.
    }
    metadata.isClassSessionLinked = transcription->classSessionId.has_value();
    metadata.origin = transcription->origin == "imported"
                          ? TembraCore::TranscriptionOrigin::imported
                          : TembraCore::TranscriptionOrigin::recorded;
    if (transcription->importSource)
        metadata.importSource = TembraCore::importSourceFromText(*transcription->importSource);
    co_return metadata;
}

Async::Task<std::vector<TranscriptTurn>> LiveTranscriptReader::turns(std::string transcriptionId) {
    co_await live_transcript_reader_detail::offCaller();
    co_return foldTurns(services_.segments->segments(transcriptionId));
}

Async::Task<std::map<std::string, std::int64_t>> LiveTranscriptReader::voiceCounts(
    std::vector<std::string> transcriptionIds) {
    co_await live_transcript_reader_detail::offCaller();
    co_return services_.segments->voiceCounts(transcriptionIds);
}

Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>>
LiveTranscriptReader::contentHits(std::string query) {
    co_await live_transcript_reader_detail::offCaller();
    co_return search_.contentHits(query);
}

Async::Task<std::vector<TembraCore::ResolvedAttendee>> LiveTranscriptReader::attendees(
    std::string transcriptionId) {
    co_await live_transcript_reader_detail::offCaller();
    const auto transcription = services_.transcriptions->fetch(transcriptionId);
    if (!transcription)
        co_return std::vector<TembraCore::ResolvedAttendee>{};
    co_return TembraCore::SpeakerAssignmentRoster::assignable(
        attendeeResolver_.attendees(*transcription));
}

Async::Task<std::vector<TembraCore::Person>> LiveTranscriptReader::searchPeople(std::string query) {
    co_await live_transcript_reader_detail::offCaller();
    co_return services_.persons->persons(query, searchLimit);
}

Async::Task<std::string> LiveTranscriptReader::createPerson(std::optional<std::string> name,
                                                            std::optional<std::string> email) {
    co_await live_transcript_reader_detail::offCaller();
    co_return services_.persons->resolveOrCreate(name, email).id;
}

Async::Task<void> LiveTranscriptReader::assign(std::string transcriptionId,
                                               std::string subSpeakerId,
                                               std::optional<std::string> personId) {
    co_await live_transcript_reader_detail::offCaller();
    services_.attributions->assign(transcriptionId, subSpeakerId, personId);
    if (services_.enroller)
        co_await services_.enroller->confirm(transcriptionId, subSpeakerId, personId);
    if (services_.reattributeSummary)
        co_await services_.reattributeSummary(transcriptionId);
}

Async::Task<std::string> LiveTranscriptReader::splitBlock(std::string transcriptionId,
                                                          std::vector<std::int64_t> sequences,
                                                          std::optional<std::string> personId) {
    co_await live_transcript_reader_detail::offCaller();
    const std::set<std::int64_t> wanted(sequences.begin(), sequences.end());
    if (wanted.empty())
        throw TembraCore::TembraDatabaseError(
            TembraCore::TembraDatabaseError::Kind::invariantViolation);
    std::vector<std::string> segmentIds;
    std::optional<std::string> oldSubSpeakerId;
    for (const auto& segment : services_.segments->segments(transcriptionId)) {
        if (!segment.sequence || !wanted.contains(*segment.sequence))
            continue;
        if (segmentIds.empty())
            oldSubSpeakerId = segment.subSpeakerId;
        segmentIds.push_back(segment.id);
    }
    if (segmentIds.size() != wanted.size())
        throw TembraCore::TembraDatabaseError(TembraCore::TembraDatabaseError::Kind::notFound);

    const std::string newId = services_.segments->reclusterSubSpeakers(transcriptionId, segmentIds);
    if (oldSubSpeakerId && services_.enroller)
        co_await services_.enroller->evictSplitCluster(transcriptionId, *oldSubSpeakerId);
    if (personId) {
        services_.attributions->assign(transcriptionId, newId, personId);
        if (services_.enroller)
            co_await services_.enroller->confirm(transcriptionId, newId, personId);
        if (services_.reattributeSummary)
            co_await services_.reattributeSummary(transcriptionId);
    }
    if (services_.attributionNotifier)
        services_.attributionNotifier->attributionsChanged(transcriptionId);
    co_return newId;
}

Async::Task<std::map<std::string, std::string>> LiveTranscriptReader::assignedLabels(
    std::string transcriptionId) {
    co_await live_transcript_reader_detail::offCaller();
    co_return attributionResolver_.labels(transcriptionId);
}

Async::Task<std::map<std::string, std::string>> LiveTranscriptReader::assignedEmails(
    std::string transcriptionId) {
    co_await live_transcript_reader_detail::offCaller();
    co_return attributionResolver_.emails(transcriptionId);
}

Async::Task<std::map<std::string, std::string>> LiveTranscriptReader::assignedPersonIds(
    std::string transcriptionId) {
    co_await live_transcript_reader_detail::offCaller();
    co_return attributionResolver_.personIds(transcriptionId);
}

Async::Task<void> LiveTranscriptReader::declinePerson(std::string transcriptionId,
                                                      std::string personId,
                                                      std::vector<std::string> subSpeakerIds) {
    if (services_.enroller)
        co_await services_.enroller->declinePerson(transcriptionId, personId, subSpeakerIds);
}

}  // namespace TembraDesignSystem
