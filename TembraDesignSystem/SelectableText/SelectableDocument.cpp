#include "TembraDesignSystem/SelectableText/SelectableDocument.h"

namespace TembraDesignSystem {

namespace selectable_document_detail {

// A line feed is a paragraph break only when it stands as a character of its own: after a
// carriage return the two form one character, which is not a line feed.
std::int64_t lineFeedCharacters(std::string_view text) {
    std::int64_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            ++count;
    }
    return count;
}

}  // namespace selectable_document_detail

SelectableDocument::SelectableDocument(const std::vector<Input>& inputs) {
    std::size_t totalLength = inputs.empty() ? 0 : inputs.size() - 1;
    for (const auto& input : inputs)
        totalLength += input.text.size();
    text.reserve(totalLength);
    blocks.reserve(inputs.size());

    std::int64_t paragraph = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        if (i > 0) {
            text.append(blockSeparator);
            ++paragraph;
        }
        const std::size_t start = text.size();
        text.append(input.text);
        blocks.push_back(Block{input.id, {start, text.size()}, paragraph, input.style});
        paragraph += selectable_document_detail::lineFeedCharacters(input.text);
    }
}

std::optional<SelectableRange> SelectableDocument::range(const SelectableBlockID& id) const {
    for (const auto& block : blocks) {
        if (block.id == id)
            return block.range;
    }
    return std::nullopt;
}

std::optional<SelectableDocument::Block> SelectableDocument::blockContaining(
    std::size_t position) const {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        if (it->range.lowerBound <= position && position <= it->range.upperBound)
            return *it;
    }
    return std::nullopt;
}

std::vector<SelectableRange> SelectableDocument::documentRanges(
    const SelectableBlockID& blockID, const std::vector<SelectableRange>& localRanges,
    std::string_view source) const {
    std::vector<SelectableRange> mapped;
    if (localRanges.empty())
        return mapped;
    const auto blockRange = range(blockID);
    if (!blockRange)
        return mapped;

    const std::size_t blockLength = blockRange->length();
    for (const auto& local : localRanges) {
        if (local.upperBound > source.size())
            continue;
        if (local.lowerBound > local.upperBound || local.upperBound > blockLength)
            continue;
        mapped.push_back(
            {blockRange->lowerBound + local.lowerBound, blockRange->lowerBound + local.upperBound});
    }
    return mapped;
}

}  // namespace TembraDesignSystem
