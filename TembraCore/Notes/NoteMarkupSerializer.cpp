#include "TembraCore/Notes/NoteMarkupSerializer.h"

#include <algorithm>

#include "TembraCore/Notes/NoteInlineScanner.h"
#include "TembraCore/Notes/NoteMarkupParser.h"
#include "TembraCore/Notes/NoteText.h"

namespace TembraCore {

namespace note_markup_serializer_detail {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (true) {
        const auto feed = text.find('\n');
        lines.push_back(text.substr(0, feed));
        if (feed == std::string_view::npos)
            return lines;
        text.remove_prefix(feed + 1);
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            result += separator;
        result += parts[index];
    }
    return result;
}

// Calls visit(codePoint, byteLength) for each code point of UTF-8 text; invalid bytes read as
// U+FFFD, one byte each.
template <class Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto lead = static_cast<unsigned char>(text[offset]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (offset + length > text.size())
            length = text.size() - offset;
        visit(NoteText::codePointAt(text, offset).value_or(U'\uFFFD'), offset, length);
        offset += length;
    }
}

bool wrapsDestination(char32_t c) {
    return c == U'(' || c == U')' || c == U' ' || c == U'<' || c == U'>' ||
           (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || c <= 0x1F ||
           c == 0x7F;
}

std::string serializeBlocks(const std::vector<NoteBlock>& blocks, std::string_view separator);

// Emphasis is written with "*" unless its parent emphasis is, then with "_": a span closes at the
// first occurrence of its own delimiter, so bold directly inside bold, or bold inside "*" italic,
// would otherwise close its parent on reading back.
// Whether a paragraph written from these inlines would open with "* ", which reads as a bullet.
bool opensWithStarBlank(const std::vector<NoteInline>& inlines) {
    if (inlines.empty())
        return false;
    const auto* italic = std::get_if<NoteInline::Italic>(&inlines.front().value);
    if (italic == nullptr || italic->inlines.empty())
        return false;
    const auto* text = std::get_if<NoteInline::Text>(&italic->inlines.front().value);
    return text != nullptr && !text->text.empty() && text->text.front() == ' ';
}

std::string serializeInlines(const std::vector<NoteInline>& inlines, char parentEmphasis = 0,
                             bool leadsParagraph = false) {
    std::string out;
    const bool underscoreFirst = leadsParagraph && opensWithStarBlank(inlines);
    for (const auto& run : inlines) {
        const bool first = &run == &inlines.front();
        const char emphasis = parentEmphasis == '*' || (first && underscoreFirst) ? '_' : '*';
        std::visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, NoteInline::Text>) {
                    out += NoteMarkupSerializer::escapeText(value.text);
                } else if constexpr (std::is_same_v<Case, NoteInline::Bold>) {
                    const std::string marker(2, emphasis);
                    out += marker + serializeInlines(value.inlines, emphasis) + marker;
                } else if constexpr (std::is_same_v<Case, NoteInline::Italic>) {
                    const std::string marker(1, emphasis);
                    out += marker + serializeInlines(value.inlines, emphasis) + marker;
                } else if constexpr (std::is_same_v<Case, NoteInline::Code>) {
                    out += "`" + value.code + "`";
                } else if constexpr (std::is_same_v<Case, NoteInline::Highlight>) {
                    out += "==" + serializeInlines(value.inlines) + "==";
                } else if constexpr (std::is_same_v<Case, NoteInline::Strikethrough>) {
                    out += "~~" + serializeInlines(value.inlines) + "~~";
                } else if constexpr (std::is_same_v<Case, NoteInline::Link>) {
                    out += "[" + NoteMarkupSerializer::escapeText(value.label) + "](" +
                           NoteMarkupSerializer::formatDestination(value.url) + ")";
                } else if constexpr (std::is_same_v<Case, NoteInline::Image>) {
                    out += "![" + NoteMarkupSerializer::escapeText(value.alt) + "](" +
                           NoteMarkupSerializer::formatDestination(value.url) + ")";
                } else if constexpr (std::is_same_v<Case, NoteInline::NoteLink>) {
                    out += "[" + NoteMarkupSerializer::escapeText(value.label) + "](" +
                           NoteMarkupSerializer::formatDestination(
                               std::string(NoteMarkupScheme::noteLinkScheme) + value.noteId) +
                           ")";
                } else {
                    out +=
                        "![" + NoteMarkupSerializer::escapeText(value.alt) + "](" +
                        NoteMarkupSerializer::formatDestination(
                            std::string(NoteMarkupScheme::attachmentScheme) + value.attachmentId) +
                        ")";
                }
            },
            run.value);
    }
    return out;
}

// The length of a list marker that escaping leaves in place at the start of a paragraph ("+" or a
// numeral followed by "."), when `text` begins with one followed by a blank; 0 otherwise.
std::size_t unescapableMarkerLength(std::string_view text) {
    if (text.substr(0, 2) == "+ ")
        return 1;
    std::size_t offset = 0;
    while (true) {
        const auto codePoint = NoteText::codePointAt(text, offset);
        if (!codePoint || !NoteText::isNumeral(*codePoint))
            break;
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
            ++offset;
    }
    if (offset == 0 || text.substr(offset, 2) != ". ")
        return 0;
    return offset + 1;
}

// A paragraph whose joined lines begin like a list item ("12. x" from the lines "12." and "x")
// is written with a line break after the marker, which reading joins back with a blank.
std::string paragraphText(const std::string& text) {
    std::string out;
    std::string_view rest = text;
    while (const std::size_t marker = unescapableMarkerLength(rest)) {
        const auto following = NoteText::codePointAt(rest, marker + 1);
        if (!following || NoteText::isBlank(*following))
            break;
        out += rest.substr(0, marker);
        out += '\n';
        rest.remove_prefix(marker + 1);
    }
    out += rest;
    return out;
}

std::string serializeBlock(const NoteBlock& block, bool leadsItem = false);

std::string listItem(std::string_view marker, std::size_t indent, const NoteBlock::Item& blocks) {
    std::string body;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (index > 0)
            body += '\n';
        // The item's first line is never read as a block of its own, so its paragraph needs no
        // protection from looking like one.
        body += serializeBlock(blocks[index], index == 0);
    }
    const std::string padding(indent, ' ');
    std::string out;
    bool first = true;
    for (const auto line : splitLines(body)) {
        if (first) {
            out += marker;
            out += line;
            first = false;
            continue;
        }
        out += '\n';
        if (!line.empty()) {
            out += padding;
            out += line;
        }
    }
    return out;
}

std::string serializeBlock(const NoteBlock& block, bool leadsItem) {
    return std::visit(
        [leadsItem](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, NoteBlock::Heading>) {
                const int level = std::clamp(value.level, 1, 6);
                return std::string(static_cast<std::size_t>(level), '#') + " " +
                       serializeInlines(value.inlines);
            } else if constexpr (std::is_same_v<Case, NoteBlock::Paragraph>) {
                if (leadsItem)
                    return serializeInlines(value.inlines);
                return paragraphText(serializeInlines(value.inlines, 0, true));
            } else if constexpr (std::is_same_v<Case, NoteBlock::BulletList>) {
                std::vector<std::string> items;
                for (const auto& item : value.items)
                    items.push_back(listItem("- ", 2, item));
                return joined(items, "\n");
            } else if constexpr (std::is_same_v<Case, NoteBlock::OrderedList>) {
                std::vector<std::string> items;
                for (std::size_t k = 0; k < value.items.size(); ++k) {
                    const std::string marker = std::to_string(k + 1) + ". ";
                    items.push_back(listItem(marker, marker.size(), value.items[k]));
                }
                return joined(items, "\n");
            } else if constexpr (std::is_same_v<Case, NoteBlock::TaskItem>) {
                return std::string("- [") + (value.checked ? "x" : " ") + "] " +
                       serializeInlines(value.inlines);
            } else if constexpr (std::is_same_v<Case, NoteBlock::Quote>) {
                std::vector<std::string> lines;
                const std::string inner = serializeBlocks(value.blocks, "\n\n");
                for (const auto line : splitLines(inner))
                    lines.push_back(line.empty() ? std::string(">") : "> " + std::string(line));
                return joined(lines, "\n");
            } else if constexpr (std::is_same_v<Case, NoteBlock::CodeBlock>) {
                return "```" + value.language.value_or("") + "\n" + value.code + "\n```";
            } else {
                return "---";
            }
        },
        block.value);
}

std::string serializeBlocks(const std::vector<NoteBlock>& blocks, std::string_view separator) {
    std::vector<std::string> parts;
    parts.reserve(blocks.size());
    for (const auto& block : blocks)
        parts.push_back(serializeBlock(block));
    return joined(parts, separator);
}

std::string plainInlines(const std::vector<NoteInline>& inlines) {
    std::string out;
    for (const auto& run : inlines) {
        std::visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, NoteInline::Text>) {
                    out += value.text;
                } else if constexpr (std::is_same_v<Case, NoteInline::Code>) {
                    out += value.code;
                } else if constexpr (std::is_same_v<Case, NoteInline::Link> ||
                                     std::is_same_v<Case, NoteInline::NoteLink>) {
                    out += value.label;
                } else if constexpr (std::is_same_v<Case, NoteInline::Image> ||
                                     std::is_same_v<Case, NoteInline::Attachment>) {
                    out += value.alt;
                } else {
                    out += plainInlines(value.inlines);
                }
            },
            run.value);
    }
    return out;
}

std::string plainBlock(const NoteBlock& block, std::string_view separator) {
    return std::visit(
        [&](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, NoteBlock::CodeBlock>) {
                return value.code;
            } else if constexpr (std::is_same_v<Case, NoteBlock::ThematicBreak>) {
                return {};
            } else if constexpr (std::is_same_v<Case, NoteBlock::Quote>) {
                std::vector<std::string> parts;
                for (const auto& inner : value.blocks)
                    parts.push_back(plainBlock(inner, separator));
                return joined(parts, separator);
            } else if constexpr (std::is_same_v<Case, NoteBlock::BulletList> ||
                                 std::is_same_v<Case, NoteBlock::OrderedList>) {
                std::vector<std::string> items;
                for (const auto& item : value.items) {
                    std::vector<std::string> parts;
                    for (const auto& inner : item)
                        parts.push_back(plainBlock(inner, separator));
                    items.push_back(joined(parts, separator));
                }
                return joined(items, separator);
            } else {
                return plainInlines(value.inlines);
            }
        },
        block.value);
}

}  // namespace note_markup_serializer_detail

using namespace note_markup_serializer_detail;

std::string NoteMarkupSerializer::serialize(const std::vector<NoteBlock>& blocks) {
    return serializeBlocks(blocks, "\n\n");
}

std::string NoteMarkupSerializer::escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        // A marker joined by a combining mark is another character, which the scanner reads as
        // text; escaping it would leave the backslash in the text.
        if (isNoteEscapableCharacter(c)) {
            const auto next = NoteText::codePointAt(text, offset + length);
            if (!next || !NoteText::extendsCharacter(*next))
                out += '\\';
        }
        out += text.substr(offset, length);
    });
    return out;
}

std::string NoteMarkupSerializer::formatDestination(std::string_view destination) {
    bool wraps = false;
    forEachCodePoint(destination, [&](char32_t c, std::size_t, std::size_t) {
        wraps = wraps || wrapsDestination(c);
    });
    const bool angleFormHolds = destination.find('>') == std::string_view::npos;
    if (wraps && angleFormHolds)
        return "<" + std::string(destination) + ">";
    if (!wraps && destination.find('\\') == std::string_view::npos)
        return std::string(destination);
    std::string out;
    for (std::size_t index = 0; index < destination.size(); ++index) {
        const char c = destination[index];
        if (c == '\\' || c == ')' || (index == 0 && c == '<'))
            out += '\\';
        out += c;
    }
    return out;
}

std::string PlainText::fromMarkdown(std::string_view markdown) {
    const NoteDocument document = NoteMarkupParser::parse(markdown);
    std::vector<std::string> parts;
    for (const auto& block : document.blocks)
        parts.push_back(plainBlock(block, "\n"));
    return joined(parts, "\n");
}

std::string PlainText::singleLine(const std::vector<NoteBlock>& blocks) {
    std::vector<std::string> parts;
    for (const auto& block : blocks) {
        auto text = plainBlock(block, " ");
        if (!text.empty())
            parts.push_back(std::move(text));
    }
    return joined(parts, " ");
}

std::string PlainText::excerpt(const std::vector<NoteBlock>& blocks, std::int64_t limit) {
    const std::string line = singleLine(blocks);
    std::string collapsed;
    collapsed.reserve(line.size());
    bool pendingBlank = false;
    forEachCodePoint(line, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (NoteText::isWhiteSpaceOrNewline(c)) {
            pendingBlank = !collapsed.empty();
            return;
        }
        if (pendingBlank)
            collapsed += ' ';
        pendingBlank = false;
        collapsed += std::string_view(line).substr(offset, length);
    });
    if (static_cast<std::int64_t>(collapsed.size()) <= limit ||
        NoteText::characterCount(collapsed) <= limit)
        return collapsed;
    return std::string(NoteText::trimBlanks(NoteText::firstCharacters(collapsed, limit))) + "…";
}

}  // namespace TembraCore
