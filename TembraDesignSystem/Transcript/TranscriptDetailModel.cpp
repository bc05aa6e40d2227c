#include "TembraDesignSystem/Transcript/TranscriptDetailModel.h"

#include <exception>
#include <unordered_map>

#include "Platform/Async/Actor.h"
#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"

namespace TembraDesignSystem {

namespace transcript_detail_model_detail {

std::string trimmedQuery(const std::string& text) {
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace transcript_detail_model_detail

TranscriptDetailModel::TranscriptDetailModel(std::shared_ptr<TranscriptReading> reader,
                                             std::optional<std::string> transcriptionId)
    : reader_(std::move(reader)), transcriptionId_(std::move(transcriptionId)) {}

Async::Task<void> TranscriptDetailModel::load() {
    co_await Async::enterMainActor();
    if (!transcriptionId_) {
        state_.set(State::of(State::Kind::empty));
        co_return;
    }
    state_.set(State::of(State::Kind::loading));
    const std::string id = *transcriptionId_;
    bool failed = false;
    TranscriptMetadata metadata;
    std::vector<TranscriptTurn> turns;
    try {
        metadata = co_await reader_->metadata(id);
        turns = co_await reader_->turns(id);
    } catch (...) {
        failed = true;
    }
    // The reader may have answered on its own executor.
    co_await Async::enterMainActor();
    completeLoad(failed ? State::of(State::Kind::failed)
                        : State::loaded(std::move(metadata), std::move(turns)));
}

void TranscriptDetailModel::completeLoad(State state) {
    state_.set(std::move(state));
    ++loadGeneration_;
    refreshMatches(true);
}

const TranscriptDocument& TranscriptDetailModel::document(TranscriptDocument::Register reg) {
    if (builtDocument_ && builtDocument_->generation == loadGeneration_ &&
        builtDocument_->reg == reg) {
        return builtDocument_->document;
    }
    const State& current = state_.peek();
    std::vector<TranscriptTurn> turns;
    if (current.kind == State::Kind::loaded) {
        turns = current.turns;
    }
    builtDocument_ = BuiltDocument{loadGeneration_, reg, TranscriptDocument(std::move(turns), reg)};
    return builtDocument_->document;
}

void TranscriptDetailModel::setQuery(std::string query) {
    if (query_.set(std::move(query))) {
        refreshMatches(false);
    }
}

void TranscriptDetailModel::refreshMatches(bool afterLoad) {
    const std::string trimmed = transcript_detail_model_detail::trimmedQuery(query_.peek());
    const State& current = state_.peek();
    if (trimmed.empty() || current.kind != State::Kind::loaded) {
        clearMatches();
        return;
    }
    if (afterLoad) {
        // References into the turns of an earlier load may name lines these turns no longer
        // have: a completed load always searches its own turns again.
        matchOrder_.set(searchAll(current.turns, trimmed));
        matchedQuery_ = trimmed;
    } else if (trimmed != matchedQuery_) {
        const bool extends = !matchedQuery_.empty() && trimmed.starts_with(matchedQuery_);
        matchOrder_.set(extends ? searchWithin(current.turns, trimmed, matchOrder_.peek())
                                : searchAll(current.turns, trimmed));
        matchedQuery_ = trimmed;
    }
    std::set<std::int64_t> turnIds;
    for (const auto& match : matchOrder_.peek()) {
        turnIds.insert(match.turnId);
    }
    matchingTurnIds_.set(std::move(turnIds));
    currentMatchIndex_.set(0);
}

void TranscriptDetailModel::clearMatches() {
    matchedQuery_.clear();
    matchingTurnIds_.set({});
    matchOrder_.set({});
    currentMatchIndex_.set(0);
}

void TranscriptDetailModel::appendMatches(const TranscriptTurn& turn, std::size_t lineIndex,
                                          const std::string& query,
                                          std::vector<TranscriptMatchRef>& out) {
    ++linesScanned_;
    const auto ranges = SearchHighlighter::matchRanges(query, turn.lines[lineIndex].text);
    for (std::size_t j = 0; j < ranges.size(); ++j) {
        out.push_back(
            {turn.id, static_cast<std::int64_t>(lineIndex), static_cast<std::int64_t>(j)});
    }
}

std::vector<TranscriptMatchRef> TranscriptDetailModel::searchAll(
    const std::vector<TranscriptTurn>& turns, const std::string& query) {
    std::vector<TranscriptMatchRef> matches;
    for (const auto& turn : turns) {
        for (std::size_t k = 0; k < turn.lines.size(); ++k) {
            appendMatches(turn, k, query, matches);
        }
    }
    return matches;
}

std::vector<TranscriptMatchRef> TranscriptDetailModel::searchWithin(
    const std::vector<TranscriptTurn>& turns, const std::string& query,
    const std::vector<TranscriptMatchRef>& previous) {
    std::unordered_map<std::int64_t, const TranscriptTurn*> byId;
    for (const auto& turn : turns) {
        byId.try_emplace(turn.id, &turn);
    }
    std::vector<TranscriptMatchRef> matches;
    const TranscriptMatchRef* before = nullptr;
    for (const auto& reference : previous) {
        const bool sameLine = before != nullptr && before->turnId == reference.turnId &&
                              before->lineIndex == reference.lineIndex;
        before = &reference;
        if (sameLine) {
            continue;
        }
        const auto found = byId.find(reference.turnId);
        if (found == byId.end() || reference.lineIndex < 0 ||
            static_cast<std::size_t>(reference.lineIndex) >= found->second->lines.size()) {
            continue;
        }
        appendMatches(*found->second, static_cast<std::size_t>(reference.lineIndex), query,
                      matches);
    }
    return matches;
}

void TranscriptDetailModel::nextMatch() {
    const std::size_t count = matchCount();
    if (count == 0) {
        return;
    }
    currentMatchIndex_.set((currentMatchIndex_.peek() + 1) % count);
}

void TranscriptDetailModel::previousMatch() {
    const std::size_t count = matchCount();
    if (count == 0) {
        return;
    }
    currentMatchIndex_.set((currentMatchIndex_.peek() % count + count - 1) % count);
}

std::optional<TranscriptMatchRef> TranscriptDetailModel::currentMatch() const {
    const auto& matches = matchOrder_.get();
    const std::size_t index = currentMatchIndex_.get();
    if (index >= matches.size()) {
        return std::nullopt;
    }
    return matches[index];
}

std::optional<std::int64_t> TranscriptDetailModel::currentMatchTurnId() const {
    const auto match = currentMatch();
    return match ? std::optional(match->turnId) : std::nullopt;
}

std::string TranscriptDetailModel::plainText() const {
    const State& current = state_.get();
    if (current.kind != State::Kind::loaded) {
        return {};
    }
    std::string text;
    for (std::size_t i = 0; i < current.turns.size(); ++i) {
        if (i > 0) {
            text += "\n\n";
        }
        text += current.turns[i].text;
    }
    return text;
}

}  // namespace TembraDesignSystem
