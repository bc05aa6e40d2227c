#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Notes/NoteMarkup.h"

namespace TembraCore {

// Writes blocks back to Markdown in one canonical form: paragraph lines joined, ordered lists
// numbered from 1, marker characters escaped, "- " bullets and "> " quotes.
class NoteMarkupSerializer {
  public:
    static std::string serialize(const std::vector<NoteBlock>& blocks);

    // A backslash before every character that is one of the 14 escapable characters.
    static std::string escapeText(std::string_view text);

    // A link or image destination ready to stand between "(" and ")": in angle brackets when it
    // holds "(", ")", a blank, "<", ">", a line break or a control character. A destination the
    // angle form cannot carry (one holding ">"), and any destination holding a backslash, is
    // written bare with its backslashes and ")" escaped, so that reading it back gives it whole.
    static std::string formatDestination(std::string_view destination);
};

// Note markup as plain text: a note's excerpt, the one-line text of the note screens and the
// multi-line text of a whole body.
class PlainText {
  public:
    // Parses the body and keeps each block's text on its own line.
    static std::string fromMarkdown(std::string_view markdown);
    // The blocks' texts joined by one blank, empty ones left out.
    static std::string singleLine(const std::vector<NoteBlock>& blocks);
    // The one-line text with white space collapsed; past `limit` characters (grapheme clusters)
    // its first `limit` characters, blanks trimmed, and "…".
    static std::string excerpt(const std::vector<NoteBlock>& blocks, std::int64_t limit);
};

}  // namespace TembraCore
