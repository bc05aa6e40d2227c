#pragma once

// One transcript as a selectable document: per turn an empty head paragraph (the turn list puts
// the speaker chip beside it) and one paragraph per line, with identifiers made from the turn id,
// so marks, chips, line times and scroll targets all name the same blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TembraDesignSystem/SelectableText/SelectableDocument.h"
#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

struct TranscriptDocument {
    struct LineEntry {
        SelectableBlockID blockID;
        std::int64_t turnId = 0;
        std::int64_t lineIndex = 0;  // in the turn's `lines`, from 0
        TranscriptLine line;
        friend bool operator==(const LineEntry&, const LineEntry&) = default;
    };
    struct HeadEntry {
        SelectableBlockID blockID;
        std::int64_t turnId = 0;
        friend bool operator==(const HeadEntry&, const HeadEntry&) = default;
    };
    // Chooses the block styles only.
    enum class Register { work, reading, page };

    SelectableDocument document;
    std::vector<TranscriptTurn> turns;
    std::vector<LineEntry> lineEntries;  // document order
    std::vector<HeadEntry> headEntries;  // document order
    std::unordered_map<SelectableBlockID, std::int64_t> turnsByBlock;
    std::unordered_map<SelectableBlockID, LineEntry> linesByBlock;
    std::unordered_map<std::int64_t, TranscriptTurn> turnsById;  // the first turn of an id wins

    TranscriptDocument() = default;
    TranscriptDocument(std::vector<TranscriptTurn> turns, Register reg);

    static SelectableBlockID headBlockID(std::int64_t turnId);
    static SelectableBlockID lineBlockID(std::int64_t turnId, std::int64_t lineIndex);

    std::optional<TranscriptTurn> turn(std::int64_t id) const;
    std::optional<std::int64_t> turnId(const SelectableBlockID& block) const;
    std::optional<LineEntry> lineEntry(const SelectableBlockID& block) const;
    // From the start of the turn's first line block to the end of its last; the head is left out.
    std::optional<SelectableRange> lineRange(std::int64_t turnId) const;
    // A boundary between two blocks belongs to the later one. Positions are UTF-8 offsets.
    std::optional<std::int64_t> turnIdAtDocumentIndex(std::size_t position) const;
    std::vector<SelectableRange> documentRanges(const SelectableBlockID& blockID,
                                                const std::vector<SelectableRange>& localRanges,
                                                std::string_view source) const {
        return document.documentRanges(blockID, localRanges, source);
    }

    friend bool operator==(const TranscriptDocument&, const TranscriptDocument&) = default;
};

}  // namespace TembraDesignSystem
