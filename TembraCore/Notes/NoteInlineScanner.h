#pragma once

#include <string_view>
#include <vector>

#include "TembraCore/Notes/NoteMarkup.h"

namespace TembraCore {

// The 14 characters a backslash escapes, in the scanner and in the serializer alike.
inline constexpr std::u32string_view noteEscapableCharacters = U"\\`*_[]()#=!>-~";
bool isNoteEscapableCharacter(char32_t codePoint);

// Finds the inline constructs of one line of note text (a heading, paragraph, task or list-item
// text): escapes, code spans, bold, italic, highlight, strikethrough, links, images, note links and
// attachments. Markers are matched left to right without look-behind or flanking rules; a span
// either closes or is plain text. Positions are UTF-16 offsets that fall on character boundaries.
//
// Note bodies come from other devices and imports, so the scan must stay linear on any input:
// whether an attempt at a position succeeds depends only on the text from there on, so every
// position's answer, and where each delimiter would close from it, is worked out once, from the
// end of the text backwards, with no recursion. A span whose spans nest more than
// `maxNestingDepth` levels deep inside it is not a span (its markers stay text), which bounds the
// depth of every node tree; no real note nests emphasis anywhere near that deep.
class NoteInlineScanner {
  public:
    static constexpr int maxNestingDepth = 32;

    static std::vector<NoteInlineNode> scan(std::string_view text);
    static std::vector<NoteInlineNode> scan(std::u16string_view text);
};

}  // namespace TembraCore
