#pragma once

#include <string_view>
#include <vector>

#include "TembraCore/Notes/NoteMarkup.h"

namespace TembraCore {

// The one reading of note Markdown: a line-based block grammar with no lazy continuation (a blank
// line ends every block), inline text through the inline scanner. Any text parses.
//
// Quotes and list items parse their bodies as documents of their own. Bodies come from other
// devices and imports, so that nesting is bounded: below `maxNestingDepth` levels of quotes and
// lists, quote and list markers are read as text, which keeps the parser's stack small on a note of
// 100,000 ">" characters. Nested bodies are views into the original text, never copies.
class NoteMarkupParser {
  public:
    static constexpr int maxNestingDepth = 32;

    static NoteDocument parse(std::string_view text);

    // The inline runs of one text: scanner nodes turned into inlines, escapes resolved, adjacent
    // text runs merged.
    static std::vector<NoteInline> inlines(std::string_view text);
};

}  // namespace TembraCore
