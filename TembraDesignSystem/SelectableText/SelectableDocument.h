#pragma once

// The joined text of a read-only selectable view and the table of blocks that says where each
// screen-supplied piece lies in it. Positions are UTF-8 code unit offsets into `text`; the view
// converts them to its own positions at the last moment.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraDesignSystem {

// A half-open range of UTF-8 code unit offsets.
struct SelectableRange {
    std::size_t lowerBound = 0;
    std::size_t upperBound = 0;

    std::size_t length() const { return upperBound - lowerBound; }
    friend bool operator==(const SelectableRange&, const SelectableRange&) = default;
};

struct SelectableBlockID {
    std::string rawValue;
    friend bool operator==(const SelectableBlockID&, const SelectableBlockID&) = default;
};

enum class SelectableBlockStyle {
    body,
    bodySecondary,
    heading,
    listItem,
    nestedListItem,
    denseBody,
    denseBodyGroupLead,
    readingLine,
    readingGroupLead,
    pageProse,
    pageHeading,
    pageListItem,
    pageNestedListItem,
    pageLine,
    pageGroupLead,
};

struct SelectableDocument {
    struct Input {
        SelectableBlockID id;
        std::string text;  // UTF-8; may be empty and may hold line feeds
        SelectableBlockStyle style = SelectableBlockStyle::body;
        friend bool operator==(const Input&, const Input&) = default;
    };

    struct Block {
        SelectableBlockID id;
        SelectableRange range;            // the separator after the block is not part of it
        std::int64_t paragraphIndex = 0;  // zero-based, counted by line feeds
        SelectableBlockStyle style = SelectableBlockStyle::body;
        friend bool operator==(const Block&, const Block&) = default;
    };

    static constexpr std::string_view blockSeparator = "\n";

    std::string text;
    std::vector<Block> blocks;

    SelectableDocument() = default;
    explicit SelectableDocument(const std::vector<Input>& inputs);

    // The first block with this identity wins.
    std::optional<SelectableRange> range(const SelectableBlockID& id) const;
    // The upper bound counts as inside, and later blocks win, so a separator belongs to the block
    // before it and a block's start to that block.
    std::optional<Block> blockContaining(std::size_t position) const;
    // Carries ranges found inside `source` (normally the block's own input text) into `text` by
    // offset alone; ranges that overrun the source or the block are left out.
    std::vector<SelectableRange> documentRanges(const SelectableBlockID& blockID,
                                                const std::vector<SelectableRange>& localRanges,
                                                std::string_view source) const;

    friend bool operator==(const SelectableDocument&, const SelectableDocument&) = default;
};

}  // namespace TembraDesignSystem

template <>
struct std::hash<TembraDesignSystem::SelectableBlockID> {
    std::size_t operator()(const TembraDesignSystem::SelectableBlockID& id) const noexcept {
        return std::hash<std::string>{}(id.rawValue);
    }
};
