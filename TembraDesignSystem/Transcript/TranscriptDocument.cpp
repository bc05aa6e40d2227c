#include "TembraDesignSystem/Transcript/TranscriptDocument.h"

namespace TembraDesignSystem {

namespace transcript_document_detail {

struct RegisterStyles {
    SelectableBlockStyle head;
    SelectableBlockStyle line;
};

RegisterStyles stylesOf(TranscriptDocument::Register reg) {
    switch (reg) {
        case TranscriptDocument::Register::work:
            return {SelectableBlockStyle::denseBodyGroupLead, SelectableBlockStyle::denseBody};
        case TranscriptDocument::Register::reading:
            return {SelectableBlockStyle::readingGroupLead, SelectableBlockStyle::readingLine};
        case TranscriptDocument::Register::page:
            break;
    }
    return {SelectableBlockStyle::pageGroupLead, SelectableBlockStyle::pageLine};
}

}  // namespace transcript_document_detail

TranscriptDocument::TranscriptDocument(std::vector<TranscriptTurn> givenTurns, Register reg)
    : turns(std::move(givenTurns)) {
    const auto styles = transcript_document_detail::stylesOf(reg);
    std::vector<SelectableDocument::Input> inputs;
    for (const auto& turn : turns) {
        const SelectableBlockID head = headBlockID(turn.id);
        headEntries.push_back({head, turn.id});
        inputs.push_back({head, "", styles.head});
        turnsByBlock.try_emplace(head, turn.id);
        for (std::size_t k = 0; k < turn.lines.size(); ++k) {
            const auto index = static_cast<std::int64_t>(k);
            const SelectableBlockID id = lineBlockID(turn.id, index);
            lineEntries.push_back({id, turn.id, index, turn.lines[k]});
            inputs.push_back({id, turn.lines[k].text, styles.line});
            turnsByBlock.try_emplace(id, turn.id);
        }
        turnsById.try_emplace(turn.id, turn);
    }
    document = SelectableDocument(inputs);
    for (const auto& entry : lineEntries) {
        linesByBlock.try_emplace(entry.blockID, entry);
    }
}

SelectableBlockID TranscriptDocument::headBlockID(std::int64_t turnId) {
    return {"turn-" + std::to_string(turnId) + "-head"};
}

SelectableBlockID TranscriptDocument::lineBlockID(std::int64_t turnId, std::int64_t lineIndex) {
    return {"turn-" + std::to_string(turnId) + "-line-" + std::to_string(lineIndex)};
}

std::optional<TranscriptTurn> TranscriptDocument::turn(std::int64_t id) const {
    const auto found = turnsById.find(id);
    return found == turnsById.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::int64_t> TranscriptDocument::turnId(const SelectableBlockID& block) const {
    const auto found = turnsByBlock.find(block);
    return found == turnsByBlock.end() ? std::nullopt : std::optional(found->second);
}

std::optional<TranscriptDocument::LineEntry> TranscriptDocument::lineEntry(
    const SelectableBlockID& block) const {
    const auto found = linesByBlock.find(block);
    return found == linesByBlock.end() ? std::nullopt : std::optional(found->second);
}

std::optional<SelectableRange> TranscriptDocument::lineRange(std::int64_t id) const {
    std::optional<SelectableRange> covered;
    for (const auto& entry : lineEntries) {
        if (entry.turnId != id) {
            continue;
        }
        const auto range = document.range(entry.blockID);
        if (!range) {
            continue;
        }
        if (!covered) {
            covered = *range;
        } else {
            covered->upperBound = range->upperBound;
        }
    }
    return covered;
}

std::optional<std::int64_t> TranscriptDocument::turnIdAtDocumentIndex(std::size_t position) const {
    const auto block = document.blockContaining(position);
    if (!block) {
        return std::nullopt;
    }
    return turnId(block->id);
}

}  // namespace TembraDesignSystem
