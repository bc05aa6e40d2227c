#include "TembraCore/Notes/NoteMarkupParser.h"

#include <optional>
#include <string>

#include "TembraCore/Notes/NoteInlineScanner.h"
#include "TembraCore/Notes/NoteText.h"

namespace TembraCore {

namespace note_markup_parser_detail {

using Lines = std::vector<std::string_view>;

bool isBlankLine(std::string_view line) {
    return NoteText::trimBlanks(line).empty();
}

std::size_t leadingSpaces(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ')
        ++count;
    return count;
}

bool isThematicBreak(std::string_view t) {
    return t == "---" || t == "***" || t == "___";
}

// The heading level of t, when t begins with 1 to 6 "#" followed by a blank or by nothing.
std::optional<int> headingLevel(std::string_view t) {
    std::size_t hashes = 0;
    while (hashes < t.size() && t[hashes] == '#')
        ++hashes;
    if (hashes == 0 || hashes > 6)
        return std::nullopt;
    if (hashes == t.size())
        return static_cast<int>(hashes);
    if (!NoteText::beginsWithCharacters(t.substr(hashes), " "))
        return std::nullopt;
    return static_cast<int>(hashes);
}

bool isFence(std::string_view t) {
    return NoteText::beginsWithCharacters(t, "```");
}

bool isQuoteLine(std::string_view t) {
    return NoteText::beginsWithCharacters(t, ">");
}

// Whether t carries a task marker, and whether it is checked.
std::optional<bool> taskMarker(std::string_view t) {
    if (t.size() < 5 || t.substr(0, 3) != "- [" || t[4] != ']')
        return std::nullopt;
    if (!NoteText::beginsWithCharacters(t, t.substr(0, 5)))
        return std::nullopt;
    if (t[3] == ' ')
        return false;
    if (t[3] == 'x' || t[3] == 'X')
        return true;
    return std::nullopt;
}

bool hasBulletMarker(std::string_view t) {
    return NoteText::beginsWithCharacters(t, "- ") || NoteText::beginsWithCharacters(t, "* ") ||
           NoteText::beginsWithCharacters(t, "+ ");
}

struct OrderedMarker {
    std::size_t width;       // numeral characters plus 2
    std::size_t byteLength;  // bytes of the marker, the trailing blank included
};

std::optional<OrderedMarker> orderedMarker(std::string_view t) {
    std::size_t offset = 0;
    std::size_t numerals = 0;
    while (true) {
        const auto codePoint = NoteText::codePointAt(t, offset);
        if (!codePoint || !NoteText::isNumeral(*codePoint))
            break;
        std::size_t next = offset + 1;
        while (next < t.size() && (static_cast<unsigned char>(t[next]) & 0xC0) == 0x80)
            ++next;
        const auto following = NoteText::codePointAt(t, next);
        if (following && NoteText::extendsCharacter(*following))
            return std::nullopt;
        offset = next;
        ++numerals;
    }
    if (numerals == 0 || !NoteText::beginsWithCharacters(t.substr(offset), ". "))
        return std::nullopt;
    return OrderedMarker{numerals + 2, offset + 2};
}

void appendText(std::vector<NoteInline>& runs, std::string text) {
    if (text.empty())
        return;
    if (!runs.empty()) {
        if (auto* last = std::get_if<NoteInline::Text>(&runs.back().value)) {
            last->text += text;
            return;
        }
    }
    runs.push_back({NoteInline::Text{std::move(text)}});
}

std::vector<NoteInline> runsOf(const std::vector<NoteInlineNode>& nodes, std::u16string_view units,
                               std::int64_t from, std::int64_t to) {
    std::vector<NoteInline> runs;
    auto textRun = [&](std::int64_t start, std::int64_t end) {
        return NoteText::utf8(
            units.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    };
    std::int64_t cursor = from;
    for (const auto& node : nodes) {
        if (cursor < node.range.lowerBound)
            appendText(runs, textRun(cursor, node.range.lowerBound));
        std::visit(
            [&](const auto& kind) {
                using K = NoteInlineNode::Kind;
                using Case = std::decay_t<decltype(kind)>;
                auto children = [&] {
                    return runsOf(node.children, units, node.content.lowerBound,
                                  node.content.upperBound);
                };
                if constexpr (std::is_same_v<Case, K::Code>) {
                    runs.push_back({NoteInline::Code{kind.code}});
                } else if constexpr (std::is_same_v<Case, K::Link>) {
                    runs.push_back({NoteInline::Link{kind.label, kind.url}});
                } else if constexpr (std::is_same_v<Case, K::Image>) {
                    runs.push_back({NoteInline::Image{kind.url, kind.alt}});
                } else if constexpr (std::is_same_v<Case, K::NoteLink>) {
                    runs.push_back({NoteInline::NoteLink{kind.noteId, kind.label}});
                } else if constexpr (std::is_same_v<Case, K::Attachment>) {
                    runs.push_back({NoteInline::Attachment{kind.attachmentId, kind.alt}});
                } else if constexpr (std::is_same_v<Case, K::Escape>) {
                    appendText(runs, kind.character);
                } else if constexpr (std::is_same_v<Case, K::Bold>) {
                    runs.push_back({NoteInline::Bold{children()}});
                } else if constexpr (std::is_same_v<Case, K::Italic>) {
                    runs.push_back({NoteInline::Italic{children()}});
                } else if constexpr (std::is_same_v<Case, K::Highlight>) {
                    runs.push_back({NoteInline::Highlight{children()}});
                } else {
                    runs.push_back({NoteInline::Strikethrough{children()}});
                }
            },
            node.kind.value);
        cursor = node.range.upperBound;
    }
    if (cursor < to)
        appendText(runs, textRun(cursor, to));
    return runs;
}

// One parse over a list of lines; nested bodies get a parser of their own one level deeper.
class BlockReader {
  public:
    BlockReader(const Lines& lines, int depth)
        : lines_(lines), depth_(depth), nests_(depth < NoteMarkupParser::maxNestingDepth) {}

    std::vector<NoteBlock> blocks() {
        std::vector<NoteBlock> result;
        while (auto block = next())
            result.push_back(std::move(*block));
        return result;
    }

  private:
    std::optional<NoteBlock> next() {
        while (index_ < lines_.size() && isBlankLine(lines_[index_]))
            ++index_;
        if (index_ >= lines_.size())
            return std::nullopt;
        const std::string_view t = NoteText::trimBlanks(lines_[index_]);
        if (isThematicBreak(t)) {
            ++index_;
            return NoteBlock{NoteBlock::ThematicBreak{}};
        }
        if (auto level = headingLevel(t)) {
            ++index_;
            return NoteBlock{NoteBlock::Heading{
                *level, NoteMarkupParser::inlines(
                            NoteText::trimBlanks(t.substr(static_cast<std::size_t>(*level))))}};
        }
        if (isFence(t))
            return codeBlock(t);
        if (nests_ && isQuoteLine(t))
            return quote();
        if (auto checked = taskMarker(t)) {
            ++index_;
            return NoteBlock{NoteBlock::TaskItem{
                *checked, NoteMarkupParser::inlines(NoteText::trimBlanks(t.substr(5)))}};
        }
        if (nests_ && hasBulletMarker(t))
            return bulletList();
        if (nests_ && orderedMarker(t))
            return orderedList();
        return paragraph();
    }

    NoteBlock codeBlock(std::string_view fence) {
        const std::string_view language = NoteText::trimBlanks(fence.substr(3));
        ++index_;
        std::string code;
        bool first = true;
        while (index_ < lines_.size()) {
            const std::string_view line = lines_[index_++];
            if (isFence(NoteText::trimBlanks(line)))
                break;
            if (!first)
                code += '\n';
            code += line;
            first = false;
        }
        NoteBlock::CodeBlock block;
        if (!language.empty())
            block.language = std::string(language);
        block.code = std::move(code);
        return NoteBlock{std::move(block)};
    }

    NoteBlock quote() {
        Lines pieces;
        while (index_ < lines_.size()) {
            const std::string_view t = NoteText::trimBlanks(lines_[index_]);
            if (!isQuoteLine(t))
                break;
            std::string_view piece = t.substr(1);
            if (!piece.empty() && piece.front() == ' ')
                piece.remove_prefix(1);
            pieces.push_back(piece);
            ++index_;
        }
        return NoteBlock{NoteBlock::Quote{BlockReader(pieces, depth_ + 1).blocks()}};
    }

    NoteBlock bulletList() {
        NoteBlock::BulletList list;
        while (index_ < lines_.size()) {
            const std::string_view t = NoteText::trimBlanks(lines_[index_]);
            if (!hasBulletMarker(t) || taskMarker(t))
                break;
            ++index_;
            list.items.push_back(item(t.substr(2), 2));
        }
        return NoteBlock{std::move(list)};
    }

    NoteBlock orderedList() {
        NoteBlock::OrderedList list;
        while (index_ < lines_.size()) {
            const std::string_view t = NoteText::trimBlanks(lines_[index_]);
            const auto marker = orderedMarker(t);
            if (!marker)
                break;
            ++index_;
            list.items.push_back(item(t.substr(marker->byteLength), marker->width));
        }
        return NoteBlock{std::move(list)};
    }

    NoteBlock::Item item(std::string_view firstLine, std::size_t indent) {
        Lines continuation;
        while (index_ < lines_.size() && !isBlankLine(lines_[index_]) &&
               leadingSpaces(lines_[index_]) >= indent) {
            continuation.push_back(lines_[index_].substr(indent));
            ++index_;
        }
        NoteBlock::Item blocks;
        blocks.push_back(NoteBlock{
            NoteBlock::Paragraph{NoteMarkupParser::inlines(NoteText::trimBlanks(firstLine))}});
        if (!continuation.empty()) {
            for (auto& block : BlockReader(continuation, depth_ + 1).blocks())
                blocks.push_back(std::move(block));
        }
        return blocks;
    }

    bool startsOtherBlock(std::string_view t) const {
        return isThematicBreak(t) || headingLevel(t) || isFence(t) || (nests_ && isQuoteLine(t)) ||
               taskMarker(t) || (nests_ && (hasBulletMarker(t) || orderedMarker(t)));
    }

    NoteBlock paragraph() {
        std::string text;
        bool first = true;
        while (index_ < lines_.size()) {
            const std::string_view t = NoteText::trimBlanks(lines_[index_]);
            if (t.empty() || startsOtherBlock(t))
                break;
            if (!first)
                text += ' ';
            text += t;
            first = false;
            ++index_;
        }
        return NoteBlock{NoteBlock::Paragraph{NoteMarkupParser::inlines(text)}};
    }

    const Lines& lines_;
    std::size_t index_ = 0;
    int depth_;
    bool nests_;  // quotes and lists are read at this depth
};

}  // namespace note_markup_parser_detail

using namespace note_markup_parser_detail;

std::vector<NoteInline> NoteMarkupParser::inlines(std::string_view text) {
    const std::u16string units = NoteText::utf16(text);
    const auto nodes = NoteInlineScanner::scan(std::u16string_view(units));
    return runsOf(nodes, units, 0, static_cast<std::int64_t>(units.size()));
}

NoteDocument NoteMarkupParser::parse(std::string_view text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        normalized += text[at];
    }
    Lines lines;
    std::string_view rest = normalized;
    while (true) {
        const auto feed = rest.find('\n');
        lines.push_back(rest.substr(0, feed));
        if (feed == std::string_view::npos)
            break;
        rest.remove_prefix(feed + 1);
    }
    return NoteDocument{BlockReader(lines, 0).blocks()};
}

}  // namespace TembraCore
