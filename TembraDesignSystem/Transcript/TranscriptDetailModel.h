#pragma once

// The screen model behind every view of one transcript: loads its metadata and turns through a
// `TranscriptReading`, hands out the document in the register a view asks for, and runs find:
// the query, the matches in document order, the turns that hold one and the current match.
// Main thread only; one model per transcription id for its whole life.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/Transcript/TranscriptDocument.h"
#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

// One match: the line it is in and its place among that line's matches.
struct TranscriptMatchRef {
    std::int64_t turnId = 0;
    std::int64_t lineIndex = 0;  // in the turn's `lines`
    std::int64_t ordinal = 0;    // among the matches of the line, left to right, from 0
    friend bool operator==(const TranscriptMatchRef&, const TranscriptMatchRef&) = default;
};

class TranscriptDetailModel {
  public:
    struct State {
        enum class Kind { loaded, loading, empty, failed };
        Kind kind = Kind::loading;
        // Only a loaded state carries data.
        TranscriptMetadata metadata;
        std::vector<TranscriptTurn> turns;

        static State loaded(TranscriptMetadata metadata, std::vector<TranscriptTurn> turns) {
            return {Kind::loaded, std::move(metadata), std::move(turns)};
        }
        static State of(Kind kind) { return {kind, {}, {}}; }
        friend bool operator==(const State&, const State&) = default;
    };

    // The reader must outlive the model's loads.
    TranscriptDetailModel(std::shared_ptr<TranscriptReading> reader,
                          std::optional<std::string> transcriptionId);

    // Metadata, then turns; any failure ends in `failed`. Never throws. The model must outlive it.
    Async::Task<void> load();
    // Built at most once per completed load and register.
    const TranscriptDocument& document(TranscriptDocument::Register reg);

    const State& state() const { return state_.get(); }
    const std::string& query() const { return query_.get(); }
    void setQuery(std::string query);
    const std::set<std::int64_t>& matchingTurnIds() const { return matchingTurnIds_.get(); }
    const std::vector<TranscriptMatchRef>& matchOrder() const { return matchOrder_.get(); }
    std::size_t currentMatchIndex() const { return currentMatchIndex_.get(); }
    void setCurrentMatchIndex(std::size_t index) { currentMatchIndex_.set(index); }

    void nextMatch();
    void previousMatch();
    std::optional<TranscriptMatchRef> currentMatch() const;
    std::optional<std::int64_t> currentMatchTurnId() const;
    std::size_t matchCount() const { return matchOrder_.peek().size(); }
    // The turns' texts joined by a blank line; empty unless loaded.
    std::string plainText() const;

    const std::optional<std::string>& transcriptionId() const { return transcriptionId_; }
    const std::string& matchedQuery() const { return matchedQuery_; }
    std::int64_t loadGeneration() const { return loadGeneration_; }
    // Lines searched since the model was made: tells how much of the transcript a keystroke read.
    std::size_t linesScanned() const { return linesScanned_; }

  private:
    struct BuiltDocument {
        std::int64_t generation = 0;
        TranscriptDocument::Register reg = TranscriptDocument::Register::reading;
        TranscriptDocument document;
    };

    void completeLoad(State state);
    // `afterLoad`: the turns were replaced, so earlier references mean nothing any more.
    void refreshMatches(bool afterLoad);
    void clearMatches();
    std::vector<TranscriptMatchRef> searchAll(const std::vector<TranscriptTurn>& turns,
                                              const std::string& query);
    std::vector<TranscriptMatchRef> searchWithin(const std::vector<TranscriptTurn>& turns,
                                                 const std::string& query,
                                                 const std::vector<TranscriptMatchRef>& previous);
    void appendMatches(const TranscriptTurn& turn, std::size_t lineIndex, const std::string& query,
                       std::vector<TranscriptMatchRef>& out);

    std::shared_ptr<TranscriptReading> reader_;
    std::optional<std::string> transcriptionId_;
    UI::Published<State> state_;
    UI::Published<std::string> query_;
    UI::Published<std::set<std::int64_t>> matchingTurnIds_;
    UI::Published<std::vector<TranscriptMatchRef>> matchOrder_;
    UI::Published<std::size_t> currentMatchIndex_;
    std::string matchedQuery_;
    std::optional<BuiltDocument> builtDocument_;
    std::int64_t loadGeneration_ = 0;
    std::size_t linesScanned_ = 0;
};

}  // namespace TembraDesignSystem
