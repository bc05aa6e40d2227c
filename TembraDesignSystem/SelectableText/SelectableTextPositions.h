#pragma once

// The document counts UTF-8 code units; the Qt text counts UTF-16 code units. Both the text and
// the table between the two are made in one walk over the UTF-8, so they can never disagree,
// also where the input holds malformed sequences (each malformed byte becomes one U+FFFD).

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "TembraDesignSystem/SelectableText/SelectableDocument.h"

namespace TembraDesignSystem {

// A range of UTF-16 code units of the shown text.
struct SelectableUTF16Range {
    int location = 0;
    int length = 0;
    friend bool operator==(const SelectableUTF16Range&, const SelectableUTF16Range&) = default;
};

class SelectableTextPositions {
  public:
    SelectableTextPositions() = default;
    explicit SelectableTextPositions(std::string_view utf8);

    const QString& text() const { return text_; }
    // The UTF-16 offset of a UTF-8 offset; none inside a sequence or past the end.
    std::optional<int> utf16Offset(std::size_t utf8Offset) const;
    // None when either end does not convert or the range is reversed.
    std::optional<SelectableUTF16Range> utf16Range(const SelectableRange& range) const;

  private:
    QString text_;
    // utf16ByUTF8_[i] is the UTF-16 offset of UTF-8 offset i, or -1 inside a sequence; one entry
    // past the last byte for the end of the text.
    std::vector<std::int32_t> utf16ByUTF8_;
};

}  // namespace TembraDesignSystem
