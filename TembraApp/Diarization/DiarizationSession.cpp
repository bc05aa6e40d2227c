#include "TembraApp/Diarization/DiarizationSession.h"

#include <algorithm>
#include <cmath>

namespace TembraApp {

namespace diarization_session_detail {

constexpr std::int64_t sampleRate = 16000;

std::int64_t truncatedMs(double seconds) {
    return static_cast<std::int64_t>(seconds * 1000.0);
}

}  // namespace diarization_session_detail

namespace dsd = diarization_session_detail;
namespace supervision = TembraCore::SessionSpeakerSupervision;

DiarizationSession::DiarizationSession(std::unique_ptr<Sonarith::DiarizerManager> diarizer,
                                       EmbeddingCallback onSpeakerEmbedding,
                                       CoverageCallback onCoverageAdvanced)
    : diarizer_(std::move(diarizer)),
      windowBuffer_(TembraCore::DiarizationTuning::standard().analysisWindowSamples(),
                    dsd::sampleRate),
      onSpeakerEmbedding_(std::move(onSpeakerEmbedding)),
      onCoverageAdvanced_(std::move(onCoverageAdvanced)),
      log_("transcription") {}

std::int64_t DiarizationSession::milliseconds(std::uint64_t hostTime) {
    return static_cast<std::int64_t>(static_cast<double>(hostTime) * 1.0 / 1.0 / 1000000.0);
}

Async::Task<void> DiarizationSession::consume(Async::Channel<TembraCore::CapturedSamples> stream) {
    co_await enter();
    while (auto element = co_await stream.next()) {
        co_await enter();
        consumeElement(*element);
    }
    co_await enter();
    closeWindows();
}

void DiarizationSession::consumeElement(const TembraCore::CapturedSamples& element) {
    if (finished_ || failed_)
        return;
    const auto windows = windowBuffer_.append(element.samples, milliseconds(element.hostTime));
    for (const auto& window : windows) {
        if (failed_)
            return;
        runPass(window);
    }
}

void DiarizationSession::runPass(const TembraCore::DiarizationWindowBuffer::Window& window) {
    ++processedWindowCount_;
    Sonarith::DiarizationResult result;
    try {
        result =
            diarizer_->performCompleteDiarization(window.samples, static_cast<int>(dsd::sampleRate),
                                                  static_cast<double>(window.startMs) / 1000.0);
    } catch (const std::exception& error) {
        failed_ = true;
        log_.error(std::string("diarization pass failed — disabled for this session: ") +
                   error.what());
        return;
    }
    std::set<std::string> ids;
    for (const auto& segment : result.segments) {
        turns_.push_back({segment.speakerId,
                          dsd::truncatedMs(static_cast<double>(segment.startTimeSeconds)),
                          dsd::truncatedMs(static_cast<double>(segment.endTimeSeconds))});
        ids.insert(segment.speakerId);
    }
    if (onSpeakerEmbedding_) {
        for (const auto& [id, embedding] : embeddings(ids))
            onSpeakerEmbedding_(id, embedding);
    }
    if (onCoverageAdvanced_)
        onCoverageAdvanced_(window.startMs + static_cast<std::int64_t>(window.samples.size()) *
                                                 1000 / dsd::sampleRate);
}

std::map<std::string, std::vector<float>> DiarizationSession::embeddings(
    const std::set<std::string>& ids) const {
    std::map<std::string, std::vector<float>> usable;
    for (const std::string& id : ids) {
        const auto speaker = diarizer_->speakerManager.getSpeaker(id);
        if (!speaker || !(speaker->duration >= usableSpeechSeconds) ||
            speaker->currentEmbedding.size() != supervision::embeddingSize)
            continue;
        usable.emplace(id, speaker->currentEmbedding);
    }
    return usable;
}

std::int64_t DiarizationSession::distinctSpeakers() const {
    std::set<std::string> ids;
    for (const auto& turn : turns_)
        ids.insert(turn.subSpeakerId);
    return static_cast<std::int64_t>(ids.size());
}

void DiarizationSession::closeWindows() {
    if (finished_)
        return;
    finished_ = true;
    if (!failed_) {
        const auto minimum = TembraCore::DiarizationTuning::standard().minSegmentSamples();
        if (const auto last = windowBuffer_.drain(minimum))
            runPass(*last);
    }
    log_.info("diarization session finished turns=" + std::to_string(turns_.size()) +
              " speakers=" + std::to_string(distinctSpeakers()));
}

Async::Task<std::map<std::string, std::vector<float>>> DiarizationSession::finish() {
    co_await enter();
    closeWindows();
    std::set<std::string> ids;
    for (const auto& turn : turns_)
        ids.insert(turn.subSpeakerId);
    co_return embeddings(ids);
}

void DiarizationSession::mergeSpeakers(const std::set<std::string>& requested,
                                       std::vector<supervision::Merge>& merges) {
    Sonarith::SpeakerManager& database = diarizer_->speakerManager;
    std::vector<Sonarith::Speaker> known;
    for (const std::string& id : requested) {
        if (auto speaker = database.getSpeaker(id))
            known.push_back(std::move(*speaker));
    }
    if (known.size() < 2)
        return;
    const bool anyPermanent = std::any_of(known.begin(), known.end(),
                                          [](const auto& speaker) { return speaker.isPermanent; });
    const Sonarith::Speaker* survivor = nullptr;
    for (const auto& speaker : known) {
        if (anyPermanent && !speaker.isPermanent)
            continue;
        if (!survivor || speaker.createdAt < survivor->createdAt ||
            (speaker.createdAt == survivor->createdAt && speaker.id < survivor->id))
            survivor = &speaker;
    }
    supervision::Merge merge{survivor->id, {}};
    // `known` follows the set's ascending order.
    for (const auto& speaker : known) {
        if (speaker.id == merge.survivor)
            continue;
        database.mergeSpeaker(speaker.id, merge.survivor, std::nullopt, true);
        if (!database.hasSpeaker(speaker.id))
            merge.absorbed.push_back(speaker.id);
    }
    if (!merge.absorbed.empty())
        merges.push_back(std::move(merge));
}

Async::Task<supervision::Receipt> DiarizationSession::applySupervision(
    std::vector<supervision::Action> actions) {
    co_await enter();
    if (finished_) {
        log_.info("speaker supervision refused — session finished actions=" +
                  std::to_string(actions.size()));
        co_return supervision::Receipt::empty();
    }
    supervision::Receipt receipt;
    Sonarith::SpeakerManager& database = diarizer_->speakerManager;
    for (const auto& action : actions) {
        if (const auto* seed = std::get_if<supervision::Seed>(&action)) {
            if (database.hasSpeaker(seed->id) ||
                seed->embedding.size() != supervision::embeddingSize)
                continue;
            database.upsertSpeaker(seed->id, seed->id, seed->embedding, 0, {}, 1, std::nullopt,
                                   std::nullopt, true);
            if (database.hasSpeaker(seed->id))
                receipt.seeded.push_back(seed->id);
            continue;
        }
        mergeSpeakers(std::get<supervision::MergeRequest>(action).ids, receipt.merged);
    }
    turns_ = supervision::relabel(std::move(turns_), receipt.merged);
    std::size_t absorbed = 0;
    for (const auto& merge : receipt.merged)
        absorbed += merge.absorbed.size();
    log_.info("speaker supervision applied actions=" + std::to_string(actions.size()) + " merged=" +
              std::to_string(receipt.merged.size()) + " absorbed=" + std::to_string(absorbed) +
              " seeded=" + std::to_string(receipt.seeded.size()));
    co_return receipt;
}

Async::Task<std::int64_t> DiarizationSession::speakerCount() {
    co_await enter();
    co_return distinctSpeakers();
}

Async::Task<std::vector<TembraCore::DiarizedTurn>> DiarizationSession::currentTurns() {
    co_await enter();
    co_return turns_;
}

Async::Task<std::optional<std::string>> DiarizationSession::resolve(std::int64_t startMs,
                                                                    std::int64_t endMs) {
    co_await enter();
    co_return TembraCore::DiarizationTurnAligner::dominantSubSpeakerId(startMs, endMs, turns_);
}

Async::Task<std::optional<std::string>> DiarizationSession::resolveLatest(std::int64_t startMs,
                                                                          std::int64_t endMs) {
    co_await enter();
    co_return TembraCore::DiarizationTurnAligner::latestSubSpeakerId(startMs, endMs, turns_);
}

Async::Task<TembraCore::SubSpeakerCoverageReach> DiarizationSession::coverageReach() {
    co_await enter();
    co_return TembraCore::SubSpeakerCoverageReach{processedWindowCount_,
                                                  static_cast<std::int64_t>(turns_.size())};
}

}  // namespace TembraApp
