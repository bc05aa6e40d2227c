#pragma once

// A summary's overview and sections as one read-only selectable document: one block per
// paragraph with a stable id, a bullet prefix where needed and a block style, plus the mapping of
// find matches from the summary's own texts to ranges of the whole document.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraDesignSystem/Meetings/MeetingDetail.h"
#include "TembraDesignSystem/SelectableText/SelectableDocument.h"

namespace TembraDesignSystem {

class SummaryDocument {
  public:
    // `outline` is the meeting overview's compact register; `page` sets a reading page, where
    // headings show upper-cased.
    enum class Register { outline, page };

    SummaryDocument(std::string_view overview, const std::vector<MeetingSummarySection>& sections,
                    Register reg);

    const SelectableDocument& document() const { return document_; }
    bool isEmpty() const { return entries_.empty(); }
    std::vector<SelectableBlockID> blockIDs() const;
    // Ranges of the document text matching the trimmed query, in entry order and left to right
    // within an entry. Prefixes are never searched; a heading shown upper-cased is searched as
    // shown.
    std::vector<SelectableRange> matchRanges(std::string_view query) const;

    friend bool operator==(const SummaryDocument&, const SummaryDocument&) = default;

  private:
    struct Entry {
        SelectableBlockID id;
        std::string prefix;                   // empty, or a bullet glyph and a tab
        std::string content;                  // as stored
        std::optional<std::string> rendered;  // shown instead of `content` when present
        SelectableBlockStyle style = SelectableBlockStyle::body;

        const std::string& shown() const { return rendered ? *rendered : content; }
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::vector<Entry> entries_;
    SelectableDocument document_;
};

}  // namespace TembraDesignSystem
